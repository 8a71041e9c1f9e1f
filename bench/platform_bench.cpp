// Platform layer: INI lookups on a language-file sized INI, and Delphi
// Format against Qt's printf-style formatting as the reference.
#include "bench/PairTiming.h"
#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"

#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace jx::platform;

namespace {

QString MakeLanguageFile(const QTemporaryDir& Dir, int Keys)
{
    QByteArray text;
    for (int s = 0; s < 50; ++s) {
        text += "[Form" + QByteArray::number(s) + "]\r\n";
        for (int k = 0; k < Keys / 50; ++k)
            text += "Label" + QByteArray::number(k) + ".Caption=\"Text number " + QByteArray::number(k) + "\"\r\n";
    }
    const QString f = Dir.filePath("lang.lng");
    WriteFileAtomic(f, text);
    return f;
}

// The file loaded and every key read.
void ReadAllMemIni(const QString& AFile, int AKeys)
{
    TMemIniFile ini(AFile);
    int n = 0;
    for (int s = 0; s < 50; ++s)
        for (int k = 0; k < AKeys / 50; ++k)
            n += int(ini.ReadString(QString("Form%1").arg(s), QString("Label%1.Caption").arg(k), {}).size());
    benchmark::DoNotOptimize(n);
}

void ReadAllQSettings(const QString& AFile, int AKeys)
{
    QSettings ini(AFile, QSettings::IniFormat);
    int n = 0;
    for (int s = 0; s < 50; ++s)
        for (int k = 0; k < AKeys / 50; ++k)
            n += int(ini.value(QString("Form%1/Label%2.Caption").arg(s).arg(k)).toString().size());
    benchmark::DoNotOptimize(n);
}

void BM_MemIniLoadAndReadAll(benchmark::State& State)
{
    QTemporaryDir dir;
    const QString f = MakeLanguageFile(dir, int(State.range(0)));
    for (auto _ : State)
        ReadAllMemIni(f, int(State.range(0)));
}
BENCHMARK(BM_MemIniLoadAndReadAll)->Arg(2000)->Arg(20000);

// Reference: QSettings on the same file (it folds and escapes keys, which
// is why the program does not use it, but it is the obvious alternative).
void BM_QSettingsLoadAndReadAll(benchmark::State& State)
{
    QTemporaryDir dir;
    const QString f = MakeLanguageFile(dir, int(State.range(0)));
    for (auto _ : State)
        ReadAllQSettings(f, int(State.range(0)));
}
BENCHMARK(BM_QSettingsLoadAndReadAll)->Arg(2000)->Arg(20000);

void BM_DelphiFormat(benchmark::State& State)
{
    for (auto _ : State)
        benchmark::DoNotOptimize(Format("%-30s\tMemavail: %d %8.3f", {QString("Start"), 123456, 3.14159}));
}
BENCHMARK(BM_DelphiFormat);

void BM_QtAsprintfReference(benchmark::State& State)
{
    for (auto _ : State)
        benchmark::DoNotOptimize(QString::asprintf("%-30s\tMemavail: %d %8.3f", "Start", 123456, 3.14159));
}
BENCHMARK(BM_QtAsprintfReference);

} // namespace

// The ratios to the references, from calls of the two that alternate, each timed alone (the
// formats in runs of 1000 calls).
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    for (int Keys : {2000, 20000}) {
        QTemporaryDir dir;
        const QString f = MakeLanguageFile(dir, Keys);
        const auto T = jx::bench::TimePair(
            Keys < 10000 ? 41 : 9, [&] { ReadAllMemIni(f, Keys); }, [&] { ReadAllQSettings(f, Keys); });
        std::printf("INI load and read of %d keys: TMemIniFile %.2f ms, QSettings %.2f ms: %.2fx\n", Keys, 1e3 * T.A,
                    1e3 * T.B, T.Ratio());
    }
    const auto T = jx::bench::TimePair(
        101,
        [] {
            for (int i = 0; i < 1000; ++i)
                benchmark::DoNotOptimize(Format("%-30s\tMemavail: %d %8.3f", {QString("Start"), 123456, 3.14159}));
        },
        [] {
            for (int i = 0; i < 1000; ++i)
                benchmark::DoNotOptimize(QString::asprintf("%-30s\tMemavail: %d %8.3f", "Start", 123456, 3.14159));
        });
    std::printf("Format: %.3f us, QString::asprintf %.3f us: %.2fx\n", 1e3 * T.A, 1e3 * T.B, T.Ratio());
    benchmark::Shutdown();
    return 0;
}
