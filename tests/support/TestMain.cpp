// Shared main of every test executable: a QApplication on the offscreen
// platform, so that event loops, timers and widgets work in every test; the
// language manager and the trace output reach the widgets as in the program.
#include "foundation/ui/QtFormWidgets.h"
#include "platform/ui/ProgramFont.h"
#include "platform/ui/ProgramStyle.h"

#include <QApplication>
#include <QDir>
#include <unistd.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The offscreen platform's screen is the instrument's: 800 x 600 at 96 dpi
    // (its own default is 800 x 800).
    // The file is this process's own (parallel test processes never meet in
    // it) and goes as soon as the platform has read it; a child started from
    // a test writes its own.
    QString Config;
    const QByteArray Platform = qgetenv("QT_QPA_PLATFORM");
    if (Platform.isEmpty() || Platform.startsWith("offscreen")) {
        Config = QDir::tempPath() + QStringLiteral("/jx-offscreen-800x600-%1.json").arg(::getpid());
        QFile F(Config);
        if (F.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            F.write(R"({"synthesizedDpi": false, "screens": [{"name": "Screen800x600", "x": 0, "y": 0,
                        "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            F.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(Config));
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    if (!Config.isEmpty())
        QFile::remove(Config);
    jx::platform::InstallProgramStyle();
    jx::platform::InstallProgramFont();
    jx::foundation::InstallQtFormWidgets();
    return RUN_ALL_TESTS();
}
