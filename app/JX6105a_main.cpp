// JX6105a program entry. The full start-up (single instance, data module,
// main window and pages) is wired in by the app library; until the pages
// exist this opens the bare main window frame.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Without a display the program still runs: Qt's offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::fprintf(stderr, "JX6105a: no display found, running on the offscreen platform\n");
    }
    QApplication app(argc, argv);
    QMainWindow w;
    w.setObjectName("JXMainForm");
    w.setWindowTitle("JX6105a");
    w.setCentralWidget(new QLabel("JX6105a"));
    w.resize(800, 600);
    w.show();
    if (qEnvironmentVariableIsSet("JX_QUIT_AFTER_MS"))
        QTimer::singleShot(qEnvironmentVariableIntValue("JX_QUIT_AFTER_MS"), &app, &QApplication::quit);
    return app.exec();
}
