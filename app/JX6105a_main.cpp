// JX6105a program entry.
#include "app/HeadlessMonitor.h"
#include "app/HeadlessUiServices.h"
#include "app/JXProgram.h"
#ifdef JX_CHART_MODULE
#include "app/ChartModule.h"
#endif
#include "foundation/ui/QtFormWidgets.h"
#include "platform/ui/ProgramFont.h"
#include "platform/ui/ProgramStyle.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/QtUiServices.h"

#include <QApplication>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// How the C library's allocator gives memory back. By default it grows the
// heap by 128 KB more than asked each time, and calloc clears that untouched
// part when it later hands it out, so that the sample arrays' zeros, which
// are never written, would be resident after all; it keeps the heap's free
// top until a threshold that rises with the largest block it once mapped
// apart and gave back; and it keeps free pages between pieces in use for
// good. The program makes its large arrays once and runs for hours: the heap
// grows by what is asked, its free top goes back above 64 KB, and once a
// minute the free pages inside it go back as well (at 2 kV, a row recorded
// every 10 s: about 1 MB less resident after two minutes, another 0.4 MB of
// free pages inside the heap after ten; the trim walks the free lists).
void TuneHeap()
{
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, 0);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024);
#endif
}

void TrimHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display the program still runs on Qt's offscreen platform; the
    // start-up report says whether the remote-control port is open.
    TuneHeap();
    bool Headless = false;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::fprintf(stderr, "JX6105a: no display found\n");
    }
    QApplication App(argc, argv);
    // Qt fills large areas of a window in parallel on its global thread pool,
    // one thread per processor, each with its own stack and allocation arena
    // for as long as the screen keeps changing. The instrument's 800 x 600
    // screen needs no such help: the painting runs on one pooled thread, and
    // the program's own threads are the capture and remote threads.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    jx::platform::InstallProgramStyle();
    jx::platform::InstallProgramFont();
    jx::foundation::InstallQtFormWidgets();
    jx::platform::InstallQtDesktopServices();
    Headless = QGuiApplication::platformName() == QLatin1String("offscreen");
    if (Headless)
        std::fprintf(stderr, "JX6105a: running on the offscreen platform (no window is shown)\n");
    std::unique_ptr<jx::platform::IUiServices> Ui;
    if (Headless)
        Ui = std::make_unique<jx::app::THeadlessUiServices>();
    else
        Ui = std::make_unique<jx::platform::TQtUiServices>();
    jx::platform::SetUiServices(Ui.get());
#ifdef JX_CHART_MODULE
    // The charts come from the module beside the program when the first one
    // is made: without it the program does not start.
    QString ModuleError;
    if (!jx::app::ChartModulePresent(jx::app::ChartModulePath(), &ModuleError)) {
        std::fprintf(stderr, "JX6105a: %s\n", qPrintable(ModuleError));
        jx::platform::UiServices().MessageBox(ModuleError, QString(), {jx::platform::mbOK}, jx::platform::mtError,
                                              jx::platform::mbOK);
        jx::platform::SetUiServices(nullptr);
        return 1;
    }
#endif

    int Rc = 0;
    {
        jx::app::TJXProgram Program;
        if (!Program.Start(App.arguments().mid(1))) {
            jx::platform::SetUiServices(nullptr);
            return 0;
        }
        std::fprintf(stderr, "JX6105a: started%s\n", Program.Instrument()->IsSimulation() ? " in simulation" : "");
        for (const QString& L : Program.StartReport())
            std::fprintf(stderr, "JX6105a: %s\n", qPrintable(L));
        std::unique_ptr<jx::app::THeadlessMonitor> Monitor;
        if (Headless)
            Monitor = std::make_unique<jx::app::THeadlessMonitor>(*Program.Instrument(), stdout);
        QTimer HeapTrim;
        QObject::connect(&HeapTrim, &QTimer::timeout, &TrimHeap);
        HeapTrim.start(60 * 1000);
        if (qEnvironmentVariableIsSet("JX_QUIT_AFTER_MS"))
            QTimer::singleShot(qEnvironmentVariableIntValue("JX_QUIT_AFTER_MS"), &App, &QApplication::quit);
        Rc = Program.Run();
    }
    jx::platform::SetUiServices(nullptr);
    return Rc;
}
