// Shared main of every test executable: a QApplication on the offscreen
// platform, so that event loops, timers and widgets work in every test; the
// language manager and the trace output reach the widgets as in the program.
#include "foundation/ui/QtFormWidgets.h"
#include "platform/ui/ProgramFont.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    jx::platform::InstallProgramFont();
    jx::foundation::InstallQtFormWidgets();
    return RUN_ALL_TESTS();
}
