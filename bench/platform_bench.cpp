// Platform layer: INI lookups on a language-file sized INI, and Delphi
// Format against Qt's printf-style formatting as the reference.
#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"

#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

void BM_MemIniLoadAndReadAll(benchmark::State& State)
{
    QTemporaryDir dir;
    const QString f = MakeLanguageFile(dir, int(State.range(0)));
    for (auto _ : State) {
        TMemIniFile ini(f);
        int n = 0;
        for (int s = 0; s < 50; ++s)
            for (int k = 0; k < State.range(0) / 50; ++k)
                n += int(ini.ReadString(QString("Form%1").arg(s), QString("Label%1.Caption").arg(k), {}).size());
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_MemIniLoadAndReadAll)->Arg(2000)->Arg(20000);

// Reference: QSettings on the same file (it folds and escapes keys, which
// is why the program does not use it, but it is the obvious alternative).
void BM_QSettingsLoadAndReadAll(benchmark::State& State)
{
    QTemporaryDir dir;
    const QString f = MakeLanguageFile(dir, int(State.range(0)));
    for (auto _ : State) {
        QSettings ini(f, QSettings::IniFormat);
        int n = 0;
        for (int s = 0; s < 50; ++s)
            for (int k = 0; k < State.range(0) / 50; ++k)
                n += int(ini.value(QString("Form%1/Label%2.Caption").arg(s).arg(k)).toString().size());
        benchmark::DoNotOptimize(n);
    }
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

BENCHMARK_MAIN();
