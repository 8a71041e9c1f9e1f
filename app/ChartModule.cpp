// The loader of the program's chart module. The charts (and every class that
// draws with Qt Charts) lie in JX6105aCharts.so beside the program, so that a
// start and a measurement without a chart on screen never map Qt Charts and the
// OpenGL libraries it brings. The program calls the module's functions through
// generated stubs (cmake/chart-stubs.sh): the first call of any of them lands
// here, the module is opened and every stub's slot filled; the call then goes on
// into the function it was meant for.
#include "app/ChartModule.h"

#include "platform/LazyLibrary.h"

#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
extern void* jx_chart_slots[];
extern const unsigned long jx_chart_count;
extern const char jx_chart_names[];
void* jx_chart_module_resolve(unsigned long AIndex);
}

namespace jx::app {

QString ChartModulePath()
{
    const QString Exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(Exe).absolutePath() + QStringLiteral("/JX6105aCharts.so");
}

bool ChartModulePresent(const QString& APath, QString* AError)
{
    const QFileInfo F(APath);
    if (F.isFile() && F.isReadable())
        return true;
    if (AError)
        *AError = QStringLiteral("The chart module %1 is missing: the program cannot show its charts.").arg(APath);
    return false;
}

} // namespace jx::app

extern "C" void* jx_chart_module_resolve(unsigned long AIndex)
{
    static const QString Path = jx::app::ChartModulePath();
    static jx::platform::TLazyLibrary Module(QStringLiteral("Unable to load the chart module: "), {&Path});
    using TTable = std::vector<void*>;
    static TTable Table;
    QString Error;
    const bool Ok = Module.Load(Table, &Error, [](jx::platform::TSymbolResolver& R, TTable& T) {
        T.resize(jx_chart_count);
        const char* Name = jx_chart_names;
        for (unsigned long i = 0; i < jx_chart_count; ++i) {
            R.Function(0, Name, T[i]);
            Name += std::strlen(Name) + 1;
        }
    });
    if (!Ok) {
        // No chart can be drawn and the caller cannot go on without its call.
        std::fprintf(stderr, "JX6105a: %s\n", Error.toLocal8Bit().constData());
        std::abort();
    }
    static const bool Filled = [] {
        for (unsigned long i = 0; i < jx_chart_count; ++i)
            jx_chart_slots[i] = Table[i];
        return true;
    }();
    (void)Filled;
    return Table[AIndex];
}
