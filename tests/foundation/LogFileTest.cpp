// Log files in a temporary folder.
#include "foundation/LogFile.h"

#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "tests/support/ScriptedUiServices.h"
#include "platform/TextCodec.h"
#include "tests/support/TempDir.h"
#include "tests/support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <thread>

using namespace jx::foundation;
using namespace jx::platform;
using jx::testsupport::TTempDir;

namespace {

QStringList ReadLines(const QString& Path)
{
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        return {};
    const QString Text = Cp1252ToString(F.readAll());
    QStringList L = Text.split(QStringLiteral("\r\n"));
    if (!L.isEmpty() && L.last().isEmpty())
        L.removeLast();
    return L;
}

class LogFileTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TManualClock Clock{0, EncodeDate(2026, 3, 7) + EncodeTime(9, 5, 4, 0)};
    TClockOverride ClockGuard{Clock};
    TScriptedUiServices Ui;
    TUiServicesOverride UiGuard{Ui};
};

TEST_F(LogFileTest, LineColumnsFollowTheSwitches)
{
    struct {
        bool Date, Time, Memory;
        const char* Pattern;
    } Cases[] = {
        {false, true, false, "^09:05:04\\tshort {25}$"},
        {true, true, false, "^07\\.03\\.26\\t09:05:04\\tshort {25}$"},
        {false, false, false, "^short {25}$"},
        {false, true, true, "^09:05:04\\tshort {25}\\tMemavail: -?\\d+$"},
    };
    int N = 0;
    for (const auto& C : Cases) {
        TLogFile Log(Dir.File(QStringLiteral("case%1.log").arg(N++)), false);
        Log.SetWithDate(C.Date);
        Log.SetWithTime(C.Time);
        Log.SetWithMemory(C.Memory);
        ASSERT_TRUE(Log.WriteLog("short"));
        const QStringList L = ReadLines(Log.FileName());
        ASSERT_EQ(L.size(), 1);
        EXPECT_TRUE(QRegularExpression(C.Pattern).match(L[0]).hasMatch()) << L[0].toStdString();
    }
}

TEST_F(LogFileTest, LongTextIsWrittenWholeAndLinesAreAppended)
{
    const QString Path = Dir.File("app.log");
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("old line\r\n");
    }
    TLogFile Log(Path, false);
    Log.SetWithTime(false);
    const QString Long = QString(40, QChar('x'));
    ASSERT_TRUE(Log.WriteLog(Long));
    ASSERT_TRUE(Log.WriteLog(QStringLiteral("Gr\u00FC\u00DFe")));
    const QStringList L = ReadLines(Path);
    ASSERT_EQ(L.size(), 3);
    EXPECT_EQ(L[0], "old line");
    EXPECT_TRUE(L[1].startsWith(Long + QStringLiteral("\tMemavail: "))) << L[1].toStdString();
    EXPECT_TRUE(L[2].startsWith(QStringLiteral("Gr\u00FC\u00DFe"))) << L[2].toStdString();
    // cp1252 on disk
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_TRUE(F.readAll().contains("Gr\xFC\xDF" "e"));
}

TEST_F(LogFileTest, DeleteOldFileAndDeleteLogFile)
{
    const QString Path = Dir.File("Startup.log");
    {
        TLogFile Log(Path, false);
        ASSERT_TRUE(Log.WriteLog("first"));
    }
    TLogFile Log(Path, true);
    EXPECT_FALSE(QFile::exists(Path));
    ASSERT_TRUE(Log.WriteLog("second"));
    EXPECT_EQ(ReadLines(Path).size(), 1);
    Log.DeleteLogFile();
    EXPECT_FALSE(QFile::exists(Path));
    Log.DeleteLogFile();  // missing: nothing
    TLogFile Missing(Dir.File("never.log"), true);
}

TEST_F(LogFileTest, BareNameLandsInProgramFolder)
{
    TLogFile Bare("jx_bare_name_test.log", false);
    EXPECT_EQ(Bare.FileName(), GetExePath() + "jx_bare_name_test.log");
    TLogFile Given(Dir.File("given.log"), false);
    EXPECT_EQ(Given.FileName(), Dir.File("given.log"));
}

TEST_F(LogFileTest, DisabledWritesNothing)
{
    TLogFile Log(Dir.File("off.log"), false);
    Log.SetEnabled(false);
    EXPECT_FALSE(Log.WriteLog("text"));
    EXPECT_FALSE(QFile::exists(Log.FileName()));
    EXPECT_EQ(Ui.QuestionCount(), 0);
}

TEST_F(LogFileTest, MissingFolderAsksInMainThread)
{
    TLogFile Log(Dir.File("no/such/folder/x.log"), false);
    Ui.QueueResult(mrCancel);
    EXPECT_FALSE(Log.WriteLog("text"));
    EXPECT_TRUE(Log.Abort);
    ASSERT_EQ(Ui.QuestionCount(), 1);
    const TUiQuestion Q = Ui.LastQuestion();
    EXPECT_EQ(Q.Text, "Cannot open Log file: " + Log.FileName() + ".\r\n");
    EXPECT_TRUE(Q.Caption.isEmpty());
    EXPECT_TRUE(Q.Buttons.Contains(mbRetry) && Q.Buttons.Contains(mbCancel));

    Ui.QueueResult(mrRetry);
    EXPECT_FALSE(Log.WriteLog("text"));
    EXPECT_FALSE(Log.Abort);
    EXPECT_TRUE(Log.WriteFailed());
}

TEST_F(LogFileTest, WorkerFailureNeverAsks)
{
    TLogFile Log(Dir.File("no/folder/w.log"), false);
    bool Result = true;
    std::thread W([&] { Result = Log.WriteLog("from worker"); });
    W.join();
    EXPECT_FALSE(Result);
    EXPECT_TRUE(Log.WriteFailed());
    EXPECT_FALSE(Log.Abort);
    EXPECT_EQ(Ui.QuestionCount(), 0);
}

TEST_F(LogFileTest, ThreadsWriteWholeLines)
{
    TLogFile Log(Dir.File("mt.log"), false);
    Log.SetWithMemory(false);
    std::vector<std::thread> Ts;
    for (int T = 0; T < 4; ++T)
        Ts.emplace_back([&, T] {
            for (int I = 0; I < 50; ++I)
                Log.WriteLog(QStringLiteral("thread %1 line %2").arg(T).arg(I));
        });
    for (auto& T : Ts)
        T.join();
    const QStringList L = ReadLines(Log.FileName());
    ASSERT_EQ(L.size(), 200);
    for (const QString& Line : L)
        EXPECT_TRUE(QRegularExpression("^09:05:04\\tthread \\d line \\d+ *$").match(Line).hasMatch());
}

} // namespace
