// Single instance with real processes of the program: a second copy is
// offered to end the first (the headless program declines), then refused.
#include "AppFixture.h"
#include "ChildProcesses.h"
#include "tests/remote/RemoteTestClient.h"

#include <QElapsedTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

using namespace jx::apptest;

namespace {

// Launched copies share one program folder, one run folder and one home below Tmp, which makes
// them copies of the same installation for the length of a test. SetUp builds these folders,
// Launch starts a program in them, and the tests judge it by its error output, exit code, log and
// remote port.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString Exe = QCoreApplication::applicationDirPath() + "/../app/JX6105a";
        // GTEST_SKIP returns from SetUp and the test body is not run, so ProgramDir may stay unset
        // here.
        if (!QFileInfo::exists(Exe))
            GTEST_SKIP() << "the program is not built: " << Exe.toStdString();
        ProgramDir = Tmp.Path() + "/prog";
        CopyDelivered(ProgramDir);
        // QFile::copy does not overwrite, so this also fails if CopyDelivered has already put a
        // file of that name there.
        ASSERT_TRUE(QFile::copy(Exe, ProgramDir + "/JX6105a"));
        QFile(ProgramDir + "/JX6105a").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The chart module goes with the program where the build makes one.
        const QString Module = QCoreApplication::applicationDirPath() + "/../app/JX6105aCharts.so";
        // The link needs an absolute target, as a relative one would be looked up from the link's
        // own folder.
        if (QFileInfo::exists(Module))
            ASSERT_TRUE(QFile::link(QFileInfo(Module).absoluteFilePath(), ProgramDir + "/JX6105aCharts.so"));
        QDir().mkpath(Tmp.Path() + "/run");
        QDir().mkpath(Tmp.Path() + "/home");
    }
    // Tests keep the returned reference while they launch further copies, so Children must hold
    // its processes where they do not move.
    QProcess& Launch(int QuitAfterMs, const QStringList& Args = {"/SIM"},
                     QMap<QString, QString> Env = {})
    {
        // Env is the caller's map by value. The four inserts replace entries of the same name, so
        // a caller cannot point a program outside the test's folders by these variables.
        Env.insert("XDG_RUNTIME_DIR", Tmp.Path() + "/run");
        Env.insert("HOME", Tmp.Path() + "/home");
        Env.insert("XDG_CONFIG_HOME", Tmp.Path() + "/home/.config");
        Env.insert("JX_QUIT_AFTER_MS", QString::number(QuitAfterMs));
        return Children.Launch(ProgramDir + "/JX6105a", Args, Env, ProgramDir);
    }
    // Seen belongs to the caller and holds the text read while waiting; the tests search it
    // afterwards for other lines than the awaited one.
    static bool WaitForText(QProcess& P, QByteArray& Seen, const char* Text, int TimeoutMs)
    {
        return TChildProcesses::WaitForText(P, Seen, Text, TimeoutMs);
    }

    // Members are destroyed in reverse order: Children goes first, while the folder its programs
    // run in still exists.
    jx::testsupport::TTempDir Tmp;
    QString ProgramDir;
    TChildProcesses Children;
};

} // namespace

TEST_F(SingleInstanceTest, SecondCopyIsOfferedToEndTheFirstThenRefused)
{
    // 120000 ms is the two 60 s waits below put together, so the quit time should not end the
    // first copy before its state is checked.
    QProcess& First = Launch(120000);
    QByteArray FirstErr;
    // The first copy must have reported its start before the second is launched, or either of them
    // could be the one refused.
    ASSERT_TRUE(WaitForText(First, FirstErr, "started in simulation", 60000)) << FirstErr.toStdString();

    QProcess& Second = Launch(120000);
    ASSERT_TRUE(Second.waitForFinished(60000)) << "the second copy ends by itself";
    const QByteArray Err = Second.readAllStandardError();
    // A refusal is no error exit, so only the texts below tell it from a normal run.
    EXPECT_EQ(Second.exitCode(), 0);
    EXPECT_TRUE(Err.contains("There is another process \"JX6105a\" running")) << Err.toStdString();
    EXPECT_TRUE(Err.contains("The application is already running !")) << Err.toStdString();
    EXPECT_TRUE(Err.contains("[answered No without a display]")) << Err.toStdString();
    EXPECT_FALSE(Err.contains("started")) << Err.toStdString();
    EXPECT_EQ(First.state(), QProcess::Running) << "declining leaves the first copy running";
}

TEST_F(SingleInstanceTest, OfTwoCopiesStartedTogetherExactlyOneRuns)
{
    // Which copy wins is open, so both get a short quit time and the winner ends by itself; 90 s
    // leaves room for its start and the 8 s.
    QProcess& A = Launch(8000);
    QProcess& B = Launch(8000);
    ASSERT_TRUE(A.waitForFinished(90000));
    ASSERT_TRUE(B.waitForFinished(90000));
    // Counting over both outputs makes the winner irrelevant. Two running copies would give 2
    // starts and 0 refusals, two refused ones 0 and 2.
    const QByteArray All = A.readAllStandardError() + B.readAllStandardError();
    EXPECT_EQ(All.count("started in simulation"), 1) << All.toStdString();
    EXPECT_EQ(All.count("The application is already running !"), 1) << All.toStdString();
}

namespace {

// A port that was free a moment ago (the kernel's choice for port 0).
int FreePort()
{
    const int S = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t L = sizeof(A);
    // Stays 0 when bind or getsockname fails; the tests assert a port above 0 before they use it.
    int Port = 0;
    if (::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof(A)) == 0
        && ::getsockname(S, reinterpret_cast<sockaddr*>(&A), &L) == 0)
        Port = ntohs(A.sin_port);
    ::close(S);
    // The socket was bound but never connected, so closing it leaves no lingering connection that
    // would keep the program from binding the port.
    return Port;
}

// One question line to 127.0.0.1:APort; the answer line or empty.
QByteArray Ask(int APort, const QByteArray& ALine, int TimeoutMs)
{
    // The time limits the attempts to connect. Once connected, the wait for the answer has its own
    // limit of 10 s for each piece.
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < TimeoutMs) {
        // A new socket for each attempt, because the state of a socket after a failed connect is
        // unspecified.
        const int S = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_port = htons(uint16_t(APort));
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(S, reinterpret_cast<sockaddr*>(&A), sizeof(A)) == 0) {
            const QByteArray Out = ALine + "\r\n";
            QByteArray In;
            if (::send(S, Out.constData(), size_t(Out.size()), 0) == Out.size()) {
                pollfd P{S, POLLIN, 0};
                // An answer may come in several pieces, so they are collected until the line end,
                // 10 s of silence, an error or the end of the connection.
                while (!In.contains("\r\n") && ::poll(&P, 1, 10000) > 0) {
                    char B[256];
                    const ssize_t n = ::recv(S, B, sizeof(B), 0);
                    if (n <= 0)
                        break;
                    In.append(B, int(n));
                }
            }
            ::close(S);
            // A made connection is not tried again: whatever came is returned, even a part of a
            // line or nothing.
            return In.trimmed();
        }
        ::close(S);
        QThread::msleep(20); // the server is not listening yet
    }
    return {};
}

} // namespace

TEST_F(SingleInstanceTest, WithoutDisplayTheRemotePortIsTheWayIn)
{
    const int Port = FreePort();
    ASSERT_GT(Port, 0);
    // The delivered defaults with the remote server on a port of this test.
    QFile::copy(ProgramDir + "/JX6105a.default", ProgramDir + "/JX6105a.cfg");
    QFile Cfg(ProgramDir + "/JX6105a.cfg");
    ASSERT_TRUE(Cfg.open(QIODevice::Append));
    // Appending keeps the delivered settings, and the leading line break separates the section
    // from a last line without one. Port 40123 gives "LANPort=40123".
    Cfg.write(QStringLiteral("\r\n[JXRemote]\r\nLANPort=%1\r\nEnabled=1\r\n").arg(Port).toLatin1());
    Cfg.close();
    QProcess& P = Launch(120000);
    QByteArray Err;
    ASSERT_TRUE(WaitForText(P, Err, "started in simulation", 60000)) << Err.toStdString();
    EXPECT_TRUE(Err.contains("running on the offscreen platform")) << Err.toStdString();
    // Ask repeats its connect for up to 30 s, so the server may begin to listen after the start
    // line.
    const QByteArray Idn = Ask(Port, "*IDN?", 30000);
    EXPECT_TRUE(Idn.contains("6105a")) << Idn.toStdString();
}

namespace {

// The delivered defaults with the remote server on APort.
void EnableRemoteOn(const QString& AProgramDir, int APort)
{
    QFile::copy(AProgramDir + "/JX6105a.default", AProgramDir + "/JX6105a.cfg");
    QFile Cfg(AProgramDir + "/JX6105a.cfg");
    // A failed assertion leaves only this function, the calling test goes on. On success the
    // destructor of Cfg closes the file, so it is complete before the program is launched.
    ASSERT_TRUE(Cfg.open(QIODevice::Append));
    Cfg.write(QStringLiteral("\r\n[JXRemote]\r\nLANPort=%1\r\nEnabled=1\r\n").arg(APort).toLatin1());
}

QByteArray ReadAllOf(const QString& AFile)
{
    QFile F(AFile);
    // An unreadable file gives an empty array, which then fails the caller's search for a text.
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

} // namespace

TEST_F(SingleInstanceTest, StartReportNamesModelPortAndFolders)
{
    const int Port = FreePort();
    ASSERT_GT(Port, 0);
    EnableRemoteOn(ProgramDir, Port);
    QProcess& P = Launch(120000, {"/SIM", "/6145"});
    QByteArray Err;
    // The other lines are searched in what has arrived by now, so the report has to give them
    // before the documents line.
    ASSERT_TRUE(WaitForText(P, Err, "test documents in", 60000)) << Err.toStdString();
    EXPECT_TRUE(Err.contains("model Zavra 6145 G(15 kV), simulated measuring unit")) << Err.toStdString();
    EXPECT_TRUE(Err.contains(QStringLiteral("remote control listens on TCP port %1").arg(Port).toLatin1()))
        << Err.toStdString();
    EXPECT_TRUE(Err.contains(("configuration " + ProgramDir + "/JX6105a.cfg").toUtf8())) << Err.toStdString();
    EXPECT_TRUE(Err.contains(("logs in " + ProgramDir).toUtf8())) << Err.toStdString();
    // No user-dirs file: the documents folder below the home folder.
    EXPECT_TRUE(Err.contains(("test documents in " + Tmp.Path() + "/home/Documents/QVOX/").toUtf8()))
        << Err.toStdString();
    EXPECT_FALSE(Err.contains("is the way in")) << Err.toStdString();
    EXPECT_TRUE(Ask(Port, "*IDN?", 30000).contains("Zavra 6145"));
    // The same lines in the program log.
    const QByteArray Log = ReadAllOf(ProgramDir + "/JX6105a.log");
    EXPECT_TRUE(Log.contains(QStringLiteral("remote control listens on TCP port %1").arg(Port).toLatin1()))
        << Log.toStdString();
}

TEST_F(SingleInstanceTest, DocumentsFolderFollowsTheDesktopsUserDirs)
{
    const QString Docs = Tmp.Path() + "/home/Dokumente";
    QDir().mkpath(Docs);
    QDir().mkpath(Tmp.Path() + "/home/.config");
    QFile Dirs(Tmp.Path() + "/home/.config/user-dirs.dirs");
    ASSERT_TRUE(Dirs.open(QIODevice::WriteOnly));
    // "$HOME" is written literally. The program has to put in the HOME that Launch sets, which
    // leads to the folder in Docs.
    Dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    Dirs.close();
    QProcess& P = Launch(120000);
    QByteArray Err;
    ASSERT_TRUE(WaitForText(P, Err, "test documents in", 60000)) << Err.toStdString();
    EXPECT_TRUE(Err.contains(("test documents in " + Docs + "/QVOX/").toUtf8())) << Err.toStdString();
    // The test made only Dokumente; the subfolder is the program's work.
    EXPECT_TRUE(QFileInfo(Docs + "/QVOX").isDir());
    EXPECT_FALSE(QFileInfo::exists(Tmp.Path() + "/home/Documents"));
}

TEST_F(SingleInstanceTest, AHeldRemotePortIsReportedAndTheProgramRunsOn)
{
    // Another program holds the port.
    const int Holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    // Bound to every local address, so the port is taken whichever one the program's server uses.
    A.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t L = sizeof(A);
    ASSERT_EQ(::bind(Holder, reinterpret_cast<sockaddr*>(&A), sizeof(A)), 0);
    ASSERT_EQ(::listen(Holder, 1), 0);
    ASSERT_EQ(::getsockname(Holder, reinterpret_cast<sockaddr*>(&A), &L), 0);
    const int Port = ntohs(A.sin_port);
    EnableRemoteOn(ProgramDir, Port);
    QProcess& P = Launch(120000);
    QByteArray Err;
    // Holder stays open until the start report is through. Closed earlier, the port could be free
    // when the program tries it.
    ASSERT_TRUE(WaitForText(P, Err, "test documents in", 60000)) << Err.toStdString();
    ::close(Holder);
    const QByteArray Said = QStringLiteral("the remote-control port %1 could not be opened").arg(Port).toLatin1();
    EXPECT_TRUE(Err.contains(Said)) << Err.toStdString();
    EXPECT_FALSE(Err.contains("remote control listens")) << Err.toStdString();
    EXPECT_TRUE(ReadAllOf(ProgramDir + "/JX6105a.log").contains(Said));
    // The program goes on without its server: a second copy still finds it and is refused.
    QProcess& Second = Launch(120000);
    ASSERT_TRUE(Second.waitForFinished(60000)) << "the second copy ends by itself";
    EXPECT_TRUE(Second.readAllStandardError().contains("The application is already running !"));
    EXPECT_EQ(P.state(), QProcess::Running) << "the program goes on without the server";
}

// The demo host's session against the whole program in simulation, on one
// connection: identification, remote enable, a set-point, high voltage on and
// off, the connection and the selected values.
TEST_F(SingleInstanceTest, DemoHostSessionOnOneConnection)
{
    const int Port = FreePort();
    ASSERT_GT(Port, 0);
    EnableRemoteOn(ProgramDir, Port);
    QProcess& P = Launch(120000, {"/SIM", "/6145"});
    QByteArray Err;
    ASSERT_TRUE(WaitForText(P, Err, "test documents in", 60000)) << Err.toStdString();
    // This question uses a connection of its own and waits for the server, so the single Connect
    // below needs no retries.
    ASSERT_TRUE(Ask(Port, "*IDN?", 30000).startsWith("Kestrow Test AG, Zavra 6145"));
    jx::remote::test::TRemoteTestClient C;
    ASSERT_TRUE(C.Connect(uint16_t(Port)));
    struct TStep {
        QByteArray Line;
        const char* Answer; // exact answer bytes; nullptr: no answer line
    };
    // The steps build on one another and their order matters: the set-point is refused before REN
    // and accepted after it. Queries joined by a semicolon on one line are answered on one line,
    // as in "4;0".
    const TStep Steps[] = {
        {"ACS:REFV 2000", nullptr}, // the local state refuses it
        {"EXR?", "4"},
        {"REN '5716'", nullptr},
        {"ISR?;CMR?", "4;0"},
        {"ACS:REFV 2000;REFV?", "2000"},
        {"HV ON;HV?", "ON"},
        {"CONN GSTgA;CONN?", "GSTGA"},
        {"MSET 'URMS,CONN';MSET?", "\"URMS,CONN\""},
    };
    for (const TStep& S : Steps) {
        ASSERT_TRUE(C.Send(S.Line + "\r\n"));
        // The 300 ms of silence also make sure that no late answer is read as the next step's.
        if (!S.Answer) {
            EXPECT_TRUE(C.Quiet(300)) << "answer to " << S.Line.toStdString() << ": " << C.Pending.toStdString();
            continue;
        }
        bool Ok = false;
        const QByteArray A = C.ReadLine(20000, &Ok);
        ASSERT_TRUE(Ok) << "no answer to " << S.Line.toStdString();
        EXPECT_EQ(A.toStdString(), S.Answer) << S.Line.toStdString();
    }
    // Live values: two display texts in one quoted string.
    const QByteArray Values = C.Ask("MDAT?");
    // The measured values vary, so only the form is checked: one separator means two values,
    // matching the two names selected by MSET.
    EXPECT_TRUE(Values.startsWith('"') && Values.endsWith('"') && Values.count(", ") == 1) << Values.toStdString();
    EXPECT_EQ(C.Ask("HV OFF;HV?").toStdString(), "OFF");
    // EXR? answered 4 after the refused set-point and has to be 0 now, so the accepted commands
    // since then left no new entry.
    EXPECT_EQ(C.Ask("CMR?;EXR?;DDR?").toStdString(), "0;0;0");
    EXPECT_EQ(C.Ask("GTL;ISR?").toStdString(), "0");
}
