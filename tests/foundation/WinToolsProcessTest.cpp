// Starting programs and ending other instances, with real processes.
#include "foundation/WinTools.h"

#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace jx::foundation;
using jx::testsupport::TTempDir;

namespace {

TEST(ShellExecute, MissingProgramFailsAtOnce)
{
    EXPECT_FALSE(ShellExecuteWait(nullptr, "/nonexistent/program", ""));
    EXPECT_FALSE(ShellExecuteWait(nullptr, "", ""));
}

TEST(ShellExecute, WaitsAndPassesArgumentsWithoutShell)
{
    TTempDir D;
    const QString Odd = D.File("a file;touch injected");
    EXPECT_TRUE(ShellExecuteWait(nullptr, "/usr/bin/touch", "\"" + Odd + "\""));
    EXPECT_TRUE(QFile::exists(Odd));
    EXPECT_FALSE(QFile::exists("injected"));
    // waits for the end of the program
    const QString Late = D.File("late");
    EXPECT_TRUE(ShellExecuteWait(nullptr, "/bin/sh", "-c \"sleep 0.2; touch '" + Late + "'\""));
    EXPECT_TRUE(QFile::exists(Late));
}

#ifdef JX_INSTANCE_HELPER
// Copies the helper under a name of its own, so that only the processes of
// this test count as "the same program".
class OtherInstances : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(JX_INSTANCE_HELPER)) << JX_INSTANCE_HELPER;
        Exe = D.File(QStringLiteral("jxinst%1").arg(QCoreApplication::applicationPid()));
        ASSERT_TRUE(QFile::copy(JX_INSTANCE_HELPER, Exe));
        QFile::setPermissions(Exe, QFile::permissions(Exe) | QFileDevice::ExeOwner);
        Sleeper.start(Exe, {"sleep"});
        ASSERT_TRUE(Sleeper.waitForStarted(10000));
        ASSERT_TRUE(Sleeper.waitForReadyRead(10000));
    }
    void TearDown() override
    {
        if (Sleeper.state() != QProcess::NotRunning) {
            Sleeper.kill();
            Sleeper.waitForFinished(5000);
        }
    }
    QString RunTerminator(const QString& Answer)
    {
        QProcess P;
        P.start(Exe, {"terminate", Answer});
        EXPECT_TRUE(P.waitForFinished(30000));
        return QString::fromUtf8(P.readAllStandardOutput());
    }

    TTempDir D;
    QString Exe;
    QProcess Sleeper;
};

TEST_F(OtherInstances, NoKeepsTheOtherProcess)
{
    const QString Out = RunTerminator("no");
    EXPECT_TRUE(Out.contains("result=0")) << Out.toStdString();
    const QString Name = QFileInfo(Exe).fileName();
    EXPECT_TRUE(Out.contains("question=There is another process \"" + Name + "\" running|Do you want to kill it?"))
        << Out.toStdString();
    EXPECT_EQ(Out.count("question="), 1);
    EXPECT_TRUE(Out.contains("default=no")) << "No is the default button";
    EXPECT_FALSE(Sleeper.waitForFinished(200));
}

TEST_F(OtherInstances, AnotherSessionsCopyIsNotOffered)
{
    QFile Login("/proc/self/sessionid");
    if (Login.open(QIODevice::ReadOnly) && Login.readAll().trimmed() != "4294967295")
        GTEST_SKIP() << "a login session holds every process session here";
    Sleeper.kill();
    Sleeper.waitForFinished(5000);
    QProcess Other;
    Other.start(Exe, {"setsid-sleep"});
    ASSERT_TRUE(Other.waitForStarted(10000));
    ASSERT_TRUE(Other.waitForReadyRead(10000));
    const QString Out = RunTerminator("yes");
    EXPECT_TRUE(Out.contains("result=0")) << Out.toStdString();
    EXPECT_EQ(Out.count("question="), 0) << Out.toStdString();
    EXPECT_FALSE(Other.waitForFinished(200)) << "the other session's copy runs on";
    Other.kill();
    Other.waitForFinished(5000);
}

TEST_F(OtherInstances, YesEndsTheOtherProcess)
{
    const QString Out = RunTerminator("yes");
    EXPECT_TRUE(Out.contains("result=1")) << Out.toStdString();
    EXPECT_TRUE(Sleeper.waitForFinished(10000));
    EXPECT_NE(Sleeper.exitCode(), 3);  // ended, not run to its end
}
#endif


} // namespace
