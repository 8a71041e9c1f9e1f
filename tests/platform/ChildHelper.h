#pragma once
// Runs this test executable again as a helper process: the child runs only
// the named helper test, which does its work when JX_HELPER_ARG is set.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace jx::platform::testing {

inline void StartHelper(QProcess& P, const QString& HelperTest, const QString& Arg)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("JX_HELPER_ARG", Arg);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    P.setProcessEnvironment(env);
    P.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    P.start(QCoreApplication::applicationFilePath(),
            {"--gtest_filter=" + HelperTest, "--gtest_also_run_disabled_tests"});
}

inline QString HelperArg() { return qEnvironmentVariable("JX_HELPER_ARG"); }

} // namespace jx::platform::testing
