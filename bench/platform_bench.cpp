// Platform layer: INI lookups on a language-file sized INI, and Delphi
// Format against Qt's printf-style formatting as the reference.
#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"

#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <cstdio>
#include <map>
#include <string>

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

// The ratios to the references, from the times of the runs above.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    struct TTimes : benchmark::ConsoleReporter {
        // Colours only on a terminal, as the default reporter does.
        TTimes() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
        std::map<std::string, double> Times;
        void ReportRuns(const std::vector<Run>& ARuns) override
        {
            ConsoleReporter::ReportRuns(ARuns);
            for (const Run& R : ARuns)
                Times[R.benchmark_name()] = R.GetAdjustedRealTime();
        }
    } Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    auto ratio = [&](const std::string& AOurs, const std::string& ARef, const char* ALabel) {
        const double Ours = Reporter.Times[AOurs], Ref = Reporter.Times[ARef];
        if (Ours > 0 && Ref > 0)
            std::printf("%s: %.2fx the reference's time\n", ALabel, Ours / Ref);
    };
    ratio("BM_MemIniLoadAndReadAll/2000", "BM_QSettingsLoadAndReadAll/2000",
          "INI load and read of 2000 keys, TMemIniFile / QSettings");
    ratio("BM_MemIniLoadAndReadAll/20000", "BM_QSettingsLoadAndReadAll/20000",
          "INI load and read of 20000 keys, TMemIniFile / QSettings");
    ratio("BM_DelphiFormat", "BM_QtAsprintfReference", "Format / QString::asprintf");
    benchmark::Shutdown();
    return 0;
}
