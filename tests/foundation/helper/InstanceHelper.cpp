// Helper program of the other-instance tests.
//   InstanceHelper sleep            waits (up to a minute) to be ended
//   InstanceHelper setsid-sleep     the same in a session of its own
//   InstanceHelper terminate yes|no ends other copies of itself, answering
//                                   every question with Yes or No; prints
//                                   the result and the questions asked
#include "foundation/WinTools.h"
#include "tests/support/ScriptedUiServices.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    if (Args.value(1) == "setsid-sleep")
        ::setsid();
    if (Args.value(1) == "sleep" || Args.value(1) == "setsid-sleep") {
        std::printf("ready\n");
        std::fflush(stdout);
        for (int I = 0; I < 600; ++I)
            QThread::msleep(100);
        return 3;
    }
    if (Args.value(1) == "terminate") {
        jx::platform::TScriptedUiServices Ui;
        jx::platform::TUiServicesOverride Guard(Ui);
        const int Answer = Args.value(2) == "yes" ? jx::platform::mrYes : jx::platform::mrNo;
        for (int I = 0; I < 50; ++I)
            Ui.QueueResult(Answer);
        const bool Result = jx::foundation::TerminateOtherInstances();
        std::printf("result=%d\n", Result ? 1 : 0);
        for (const auto& Q : Ui.Questions()) {
            std::printf("question=%s\n", Q.Text.toUtf8().replace("\r\n", "|").constData());
            std::printf("default=%s\n", Q.DefaultButton == jx::platform::mbNo ? "no" : "other");
        }
        return 0;
    }
    return 2;
}
