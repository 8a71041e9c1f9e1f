// Memory held per recorded row: a test document with a measurement table of
// 30 columns, the lists the program shows it in (the recording list, a
// second list as the sequence page has, the Analysis page with its own list
// and chart) on one notification bus, and 10,000 records made as the Record
// action makes them, each followed by what it sets off. Prints the heap in
// use and the resident memory the records added, per row, against the goal of
// at most 1 KiB of resident memory per row.
//   bench_views_record_memory [--rows N] [--cols N]
#include "tests/support/PagesOnList.h"
#include "document/QVXML.h"
#include "foundation/WinMsgList.h"
#include "platform/ui/ProgramFont.h"
#include "views/JXAnalysisFrame.h"
#include "views/JXMeasList.h"
#include "bench/BenchMeasSource.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>

using namespace jx::views;

namespace {

// The instrument side: a catalogue of 40 values whose texts change with every
// reading, as measured values do.
class TRecordSource : public jx::bench::TBenchMeasSource {
public:
    TRecordSource() : TBenchMeasSource(40, -1, [](int i, int Serial) {
        if (i == 1)
            return QStringLiteral("%1.%2 kV").arg(10 + Serial % 7).arg(Serial % 1000, 3, 10, QLatin1Char('0'));
        return QStringLiteral("%1.%2 nF").arg(1 + i % 9).arg(Serial % 10000, 4, 10, QLatin1Char('0'));
    }) {}
};

struct TMemory {
    double Heap = 0;     // bytes in use by malloc
    double Resident = 0; // bytes
};

TMemory Measure()
{
    malloc_trim(0);
    TMemory M;
    const struct mallinfo2 I = mallinfo2();
    M.Heap = double(I.uordblks) + double(I.hblkhd);
    std::ifstream S("/proc/self/statm");
    long Size = 0, Res = 0;
    S >> Size >> Res;
    M.Resident = double(Res) * double(sysconf(_SC_PAGESIZE));
    return M;
}

std::string LoadAverage()
{
    std::ifstream F("/proc/loadavg");
    std::string A, B, C;
    F >> A >> B >> C;
    return A + " " + B + " " + C;
}

} // namespace

int main(int argc, char** argv)
{
    int Rows = 10000, Cols = 30;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows"))
            Rows = std::max(100, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--cols"))
            Cols = std::clamp(std::atoi(argv[++i]), 7, 40);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    jx::platform::InstallProgramFont();

    TRecordSource Src;
    QTemporaryDir Dir;
    jx::document::TQVXML Doc;
    Doc.New();
    Doc.SetFileName(Dir.filePath(QStringLiteral("Record.xml")));
    // Five fixed columns, the measured values, the comment column.
    QStringList Entries;
    for (int i = 0; i < Cols - 6; ++i)
        Entries << QString::number(i == 0 ? 11 : i == 1 ? 1 : i == 2 ? 24 : i + 10);
    Doc.JX().Sequence().FieldSelection().SetValue(Entries.join(QStringLiteral(", ")));

    jx::testsupport::TPagesOnList<> Pages;
    jx::foundation::TWinMsgList& Bus = Pages.Bus;
    TJXMeasList::FirstMeasurement = false;
    auto Manual = std::make_unique<TJXMeasList>(nullptr, Src, &Doc, &Pages, QString());
    auto Second = std::make_unique<TJXMeasList>(nullptr, Src, &Doc, &Pages, QString());
    auto Frame = std::make_unique<TJXAnalysisFrame>(nullptr, Src, &Doc, &Pages, QString());
    Frame->resize(800, 500);
    Bus.RegisterHWND(Manual->Handle());
    Bus.RegisterHWND(Second->Handle());
    Bus.RegisterHWND(Frame->Handle());
    Manual->LoadFromXML(1);
    Second->LoadFromXML(1);
    Frame->ML->LoadFromXML(1);
    Frame->LoadXMLDoc();
    Frame->Chart()->SetXSelection(0);
    Frame->Chart()->SetYSelection(5);

    auto Record = [&] {
        TJXMeasList::FirstMeasurement = false;
        Manual->acRecordExecute();
        QCoreApplication::processEvents();
    };
    // The first records make what every later one reuses (widths, chart series).
    for (int i = 0; i < 100; ++i)
        Record();
    const TMemory Before = Measure();
    for (int i = 0; i < Rows; ++i)
        Record();
    const TMemory After = Measure();

    const int Shown = Manual->sgMeasData->ColCount();
    const double HeapPerRow = (After.Heap - Before.Heap) / Rows;
    const double ResPerRow = (After.Resident - Before.Resident) / Rows;
    std::printf("Recorded %d rows of %d columns (lists: recording, second, Analysis page; table rows %d / %d / %d)\n",
                Rows, Shown, Manual->sgMeasData->RowCount(), Second->sgMeasData->RowCount(),
                Frame->ML->sgMeasData->RowCount());
    std::printf("heap in use: %.1f MB -> %.1f MB, %.0f bytes per row\n", Before.Heap / 1e6, After.Heap / 1e6,
                HeapPerRow);
    std::printf("resident:    %.1f MB -> %.1f MB, %.0f bytes per row\n", Before.Resident / 1e6,
                After.Resident / 1e6, ResPerRow);
    std::printf("resident memory per recorded row: %.0f bytes (goal <= 1024): %s\n", ResPerRow,
                ResPerRow <= 1024 ? "met" : "MISSED");
    std::printf("load average: %s\n", LoadAverage().c_str());
    Frame.reset();
    Second.reset();
    Manual.reset();
    return 0;
}
