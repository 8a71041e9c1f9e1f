// The program entry: its identity texts, the refusal while another copy
// holds the lock, the offer to end another copy (real processes of a
// program of its own name), and the end of the message loop with the main
// window.
#include "AppFixture.h"
#include "ChildProcesses.h"

#include "platform/Process.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

using namespace jx::app;
using namespace jx::apptest;

TEST_F(TAppFixture, RefusedWhileAnotherCopyHoldsTheLock)
{
    jx::platform::TSingleInstanceLock Other{QString::fromLatin1(SingleInstanceName)};
    ASSERT_TRUE(Other.TryLock());
    Program = std::make_unique<TJXProgram>();
    Program->ProgramFile = ProgramDir + "/JX6105a";
    Program->AppDataRoot = Tmp.Path() + "/appdata";
    Program->DocumentsFolder = Tmp.Path() + "/docs";
    Program->StartTimers = false;
    Program->OfferToEndOthers = false;
    EXPECT_FALSE(Program->Start({"/SIM"}));
    ASSERT_EQ(Ui.QuestionCount(), 1);
    const jx::platform::TUiQuestion Q = Ui.LastQuestion();
    EXPECT_EQ(Q.Text, QStringLiteral("The application is already running ! \r\nMultiple startup not possible."));
    EXPECT_EQ(Q.Caption, QStringLiteral("Warning"));
    EXPECT_EQ(Q.Buttons, jx::platform::TMsgDlgButtons({jx::platform::mbOK}));
    // Nothing was created, and the title is still the first one.
    EXPECT_EQ(Program->FWGlobal(), nullptr);
    EXPECT_EQ(Program->MainForm(), nullptr);
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("JX 6105a"));
    EXPECT_FALSE(QFileInfo::exists(ProgramDir + "/JX6105a.cfg")) << "no file was installed";
    // Once the other copy is gone the program starts.
    Other.Unlock();
    Program.reset();
    Start({"/SIM"});
    EXPECT_NE(Program->MainForm(), nullptr);
}

TEST_F(TAppFixture, IdentityTextsAndTheDocumentRoot)
{
    Start({"/SIM"});
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("6105a"));
    EXPECT_EQ(FW().Config().JXModel(), 6107) << "the default model without a model switch";
    // The documents' root folder ends with the program's folder suffix.
    EXPECT_TRUE(jx::instrument::FWUnit().QVOXPath.endsWith(QStringLiteral("/QVOX/6105a/")))
        << jx::instrument::FWUnit().QVOXPath.toStdString();
}

TEST_F(TAppFixture, MessageLoopEndsWhenTheMainWindowCloses)
{
    Start({"/SIM", "/6145"});
    ASSERT_TRUE(Main().isVisible());
    // Another window of the program stays open.
    QWidget Other;
    Other.show();
    bool TimedOut = false;
    QTimer Guard;
    Guard.setSingleShot(true);
    QObject::connect(&Guard, &QTimer::timeout, [&] {
        TimedOut = true;
        qApp->quit();
    });
    Guard.start(60000);
    QTimer::singleShot(0, &Main(), [this] { Main().close(); });
    Program->Run();
    EXPECT_FALSE(TimedOut) << "the loop ended with the main window";
    EXPECT_FALSE(FW().IsHVOn());
}

// ---- the offer to end another copy, with real processes ------------------------------------

namespace {

// Runs inside a child process of a linked copy of this test program: role
// "hold" starts the program and keeps running, role "start" starts it with
// the offer to end other copies answered as JX_HELPER_ANSWER says.
void RunHelper()
{
    const QString Role = qEnvironmentVariable("JX_HELPER_ROLE");
    const QString Dir = qEnvironmentVariable("JX_HELPER_DIR");
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride Override{Ui};
    Ui.QueueResult(qEnvironmentVariable("JX_HELPER_ANSWER") == QLatin1String("yes") ? jx::platform::mrYes
                                                                                     : jx::platform::mrNo);
    CopyDelivered(Dir);
    QFile(Dir + "/JX6105a").open(QIODevice::WriteOnly);
    TJXProgram P;
    P.ProgramFile = Dir + "/JX6105a";
    P.AppDataRoot = Dir + "/appdata";
    P.DocumentsFolder = Dir + "/docs";
    P.StartTimers = false;
    P.OfferToEndOthers = Role == QLatin1String("start");
    const bool Started = P.Start({"/SIM"});
    for (const jx::platform::TUiQuestion& Q : Ui.Questions())
        std::printf("question: %s\n", qPrintable(QString(Q.Text).replace("\r\n", " ")));
    std::printf("%s\n", Started ? "started" : "refused");
    std::fflush(stdout);
    if (Started && Role == QLatin1String("hold")) {
        QElapsedTimer T;
        T.start();
        while (T.elapsed() < 120000) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
    }
}

class OfferToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.IsValid());
        // A name of its own, so that only these children are offered.
        Exe = QCoreApplication::applicationDirPath() + QStringLiteral("/jxentry%1").arg(::getpid());
        QFile::remove(Exe);
        if (::link(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(),
                   QFile::encodeName(Exe).constData()) != 0) {
            ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), Exe));
        }
        QDir().mkpath(Tmp.Path() + "/run");
    }
    void TearDown() override { QFile::remove(Exe); }
    // AUid: the user the child runs as (-1: this one), with folders of its own.
    QProcess& Launch(const QString& Role, const QString& Answer, int AUid = -1)
    {
        const QString Own = AUid < 0 ? QString() : QStringLiteral("-%1").arg(AUid);
        for (const QString& D : {"/run" + Own, "/" + Role + Own}) {
            QDir().mkpath(Tmp.Path() + D);
            if (AUid >= 0)
                QFile(Tmp.Path() + D).setPermissions(QFileDevice::Permissions(0x7777));
        }
        std::function<void()> InChild;
        if (AUid >= 0)
            InChild = [AUid] {
                if (::setgid(gid_t(AUid)) != 0 || ::setuid(uid_t(AUid)) != 0)
                    ::_exit(99);
            };
        return Children.Launch(Exe, {"--gtest_also_run_disabled_tests", "--gtest_filter=OfferToEndHelper.DISABLED_Run"},
                               {{"XDG_RUNTIME_DIR", Tmp.Path() + "/run" + Own},
                                {"HOME", Tmp.Path() + "/" + Role + Own},
                                {"JX_HELPER_ROLE", Role},
                                {"JX_HELPER_ANSWER", Answer},
                                {"JX_HELPER_DIR", Tmp.Path() + "/" + Role + Own + "/prog"}},
                               {}, InChild);
    }

    jx::testsupport::TTempDir Tmp;
    QString Exe;
    TChildProcesses Children;
};

} // namespace

TEST(OfferToEndHelper, DISABLED_Run)
{
    RunHelper();
}

TEST_F(OfferToEndTest, YesEndsTheRunningCopyAndStartsNoEndsTheNewOne)
{
    struct TCase { const char* Answer; const char* Result; bool FirstRuns; };
    for (const TCase C : {TCase{"no", "refused", true}, TCase{"yes", "started", false}}) {
        SCOPED_TRACE(C.Answer);
        QProcess& First = Launch("hold", "no");
        QByteArray FirstOut;
        ASSERT_TRUE(TChildProcesses::WaitForText(First, FirstOut, "started", 60000, QProcess::StandardOutput)) << FirstOut.toStdString();
        QProcess& Second = Launch("start", C.Answer);
        ASSERT_TRUE(Second.waitForFinished(90000));
        const QByteArray Out = Second.readAllStandardOutput();
        const QByteArray Question = "question: There is another process \"" + QFileInfo(Exe).fileName().toUtf8()
                                    + "\" running Do you want to kill it?";
        EXPECT_TRUE(Out.contains(Question)) << Out.toStdString();
        EXPECT_TRUE(Out.contains(C.Result)) << Out.toStdString();
        EXPECT_EQ(Out.contains("already running"), C.FirstRuns) << Out.toStdString();
        if (C.FirstRuns) {
            EXPECT_EQ(First.state(), QProcess::Running);
            First.kill();
        }
        EXPECT_TRUE(First.waitForFinished(30000));
    }
}

TEST(InstallConfigurationTest, FirstStartMakesAWritableConfigurationFromTheDeliveredFiles)
{
    struct TCase {
        const char* Name;
        bool Default, Factory, Existing;
        const char* Expected; // content afterwards, nullptr: no file
    };
    const TCase Cases[] = {
        {"default settings", true, true, false, "default"},
        {"factory settings when no default", false, true, false, "factory"},
        {"nothing delivered", false, false, false, nullptr},
        {"an existing configuration stays", true, true, true, "mine"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        jx::testsupport::TTempDir Tmp;
        const QString Prog = Tmp.Path() + "/prog/", Cfg = Tmp.Path() + "/user/JX6105a.cfg";
        QDir().mkpath(Prog);
        auto Write = [](const QString& F, const char* Text) {
            QFile Out(F);
            ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
            Out.write(Text);
            Out.close();
        };
        if (C.Default)
            Write(Prog + "JX6105a.default", "default");
        if (C.Factory)
            Write(Prog + "JX6105a.ori", "factory");
        if (C.Existing) {
            QDir().mkpath(Tmp.Path() + "/user");
            Write(Cfg, "mine");
        }
        // The delivered files are read-only, as in an installed program folder.
        for (const char* N : {"JX6105a.default", "JX6105a.ori"})
            QFile(Prog + N).setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        EXPECT_EQ(InstallConfigurationFile(Cfg, Prog + "JX6105a.default", Prog + "JX6105a.ori"), C.Expected != nullptr);
        QFile In(Cfg);
        ASSERT_EQ(In.exists(), C.Expected != nullptr);
        if (!C.Expected)
            continue;
        ASSERT_TRUE(In.open(QIODevice::ReadWrite)) << "the configuration can be stored";
        EXPECT_EQ(In.readAll(), QByteArray(C.Expected));
        EXPECT_TRUE(QDir(Tmp.Path() + "/user").entryList({"*.tmp*", ".*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(OfferToEndTest, CopyOfAnotherUserIsNeitherOfferedNorInTheWay)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "starting a copy as another user needs root";
    const passwd* Nobody = ::getpwnam("nobody");
    if (!Nobody)
        GTEST_SKIP() << "no user \"nobody\" here";
    // The other user's copy reads the linked program and writes below the temporary folder.
    QFile(Tmp.Path()).setPermissions(QFileDevice::Permissions(0x7755));
    QFile(Exe).setPermissions(QFileDevice::Permissions(0x7755));
    QProcess& Other = Launch("hold", "no", int(Nobody->pw_uid));
    QByteArray OtherOut;
    if (!TChildProcesses::WaitForText(Other, OtherOut, "started", 60000, QProcess::StandardOutput))
        GTEST_SKIP() << "the copy of the other user did not start here: " << OtherOut.toStdString();
    QProcess& Mine = Launch("start", "yes");
    ASSERT_TRUE(Mine.waitForFinished(90000));
    const QByteArray Out = Mine.readAllStandardOutput();
    EXPECT_FALSE(Out.contains("question:")) << Out.toStdString();
    EXPECT_TRUE(Out.contains("started")) << Out.toStdString();
    EXPECT_EQ(Other.state(), QProcess::Running) << "the other user's copy was left alone";
}
