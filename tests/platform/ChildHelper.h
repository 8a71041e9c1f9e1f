#pragma once
// Runs this test executable again as a helper process: the child runs only
// the named helper test, which does its work when JX_HELPER_ARG is set.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <gtest/gtest.h>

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

// Runs the helper test with Arg to its end; a failure names Arg and carries
// what the helper printed.
inline ::testing::AssertionResult RunHelper(const QString& HelperTest, const QString& Arg, int TimeOutMs = 60000)
{
    QProcess P;
    StartHelper(P, HelperTest, Arg);
    if (!P.waitForFinished(TimeOutMs))
        return ::testing::AssertionFailure() << Arg.toStdString() << ": did not end";
    if (P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
        return ::testing::AssertionFailure() << Arg.toStdString() << ": exit " << P.exitCode() << ":\n"
                                             << P.readAllStandardOutput().toStdString();
    return ::testing::AssertionSuccess();
}

// True when a file whose name contains Name is mapped into this process.
inline bool Mapped(const char* Name)
{
    QFile F(QStringLiteral("/proc/self/maps"));
    return F.open(QIODevice::ReadOnly) && F.readAll().contains(Name);
}

} // namespace jx::platform::testing
