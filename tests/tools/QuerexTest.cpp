// The command tester against real peers: a TCP peer on 127.0.0.1 and the
// measurement program's remote server, a pseudo-terminal as its serial port,
// the simulated GPIB board with an instrument at address 3; settings and
// command files in a temporary folder.
#include "bus/LANServer.h"
#include "platform/GpibSim.h"
#include "remote/Parser488.h"
#include "platform/TntIniFiles.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ScreenGeometry.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"
#include "tools/cmdtester/ChatForm.h"
#include "tools/cmdtester/I3ESetupFrm.h"
#include "bus/ui/I3ESetupFrames.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTextBlock>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace jx::cmdtester;
using namespace jx::platform;
using jx::testsupport::ReadFileBytes;
using jx::testsupport::TPtyPair;
using jx::testsupport::TTempDir;

namespace {

// Processes events until Done or Ms passed; returns Done().
bool PumpUntil(const std::function<bool()>& Done, int Ms = 5000)
{
    // Measured on the steady clock, so the limit still runs in tests that replace the program's
    // clock with a TManualClock.
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!Done() && std::chrono::steady_clock::now() < End)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more after the loop, so a condition met by the last round of events still counts
    // as success.
    return Done();
}

// The condition is never true, so events are processed for the full Ms. Used where a test must
// show that nothing further happens.
void Pump(int Ms)
{
    PumpUntil([] { return false; }, Ms);
}

QStringList Answers(const TChatForm& F)
{
    // Splitting an empty text still gives one empty string, which would count as an answer. The
    // price is that a single empty answer also reads as none; the tests look for empty answers
    // only after others.
    QStringList L = F.mmRcv->toPlainText().split(u'\n');
    if (L.size() == 1 && L[0].isEmpty())
        L.clear();
    return L;
}

// A peer at the other end of a descriptor (an accepted TCP connection or a
// pseudo-terminal's master side), in a thread of its own: it takes lines
// (LF ends one, CR is dropped), answers each through Reply after Delay ms,
// and records whether a line came while the one before was unanswered.
class TScriptedPeer {
public:
    // Runs on the peer's thread, so set it and Delay before Listen() or Attach() and make captured
    // counters atomic. An empty result means the line gets no answer.
    std::function<QByteArray(const QByteArray&)> Reply = [](const QByteArray&) { return QByteArray(); };
    int Delay = 0;

    // Destroying a std::thread that is still joinable ends the program, so the thread has to be
    // joined here even when a test leaves early on a failed assertion.
    ~TScriptedPeer() { Stop(); }

    // TCP: listens on 127.0.0.1 and serves the first connection.
    uint16_t Listen()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // sin_port stays 0, which lets the system choose a free port; getsockname() below reads
        // back the one chosen.
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&A), sizeof A);
        ::listen(FListen, 1);
        socklen_t L = sizeof A;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&A), &L);
        FThread = std::thread([this] {
            while (!FStop) {
                // A blocking accept() would never notice FStop if no client came, so the wait is
                // cut into 20 ms slices.
                pollfd P{FListen, POLLIN, 0};
                if (::poll(&P, 1, 20) > 0) {
                    // FFd is stored before FConnected is set, so a test that has seen Connected()
                    // can call Push() with a valid descriptor.
                    FFd = ::accept(FListen, nullptr, nullptr);
                    FConnected = true;
                    Serve();
                    return;
                }
            }
        });
        return ntohs(A.sin_port);
    }
    // Serial: serves the pty master (not owned).
    void Attach(int Fd)
    {
        FFd = Fd;
        // Set before the thread starts, because Serve() reads it without a lock. It also tells
        // Serve() that a failed read does not end the session.
        FOwnFd = false;
        FThread = std::thread([this] { Serve(); });
    }
    void Stop()
    {
        // The order matters: raise the flag, join, and only then close, so the thread never polls
        // a descriptor that is already closed. A second call does nothing, as the thread is joined
        // and both descriptors are -1.
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        if (FFd >= 0 && FOwnFd)
            ::close(FFd);
        if (FListen >= 0)
            ::close(FListen);
        FFd = FListen = -1;
    }
    // Sends bytes unasked (from the test thread).
    void Push(const QByteArray& B)
    {
        // Both Serve() and the test thread write through here; the lock keeps two messages from
        // being mixed.
        std::lock_guard L(FWriteMutex);
        [[maybe_unused]] ssize_t N = ::write(FFd, B.constData(), size_t(B.size()));
    }
    // Closes the connection (TCP).
    void Hangup() { FHangup = true; }

    bool Connected() const { return FConnected; }
    QList<QByteArray> Lines() const
    {
        // Returns a copy taken under the lock, since the serving thread may append at the same
        // moment.
        std::lock_guard L(FMutex);
        return FLines;
    }
    int Overlaps() const { return FOverlaps; }

private:
    // One loop reads, splits and answers. A delayed answer is held in Pending until Due instead of
    // sleeping, so lines that arrive in the meantime are still read and can be counted as
    // overlaps.
    void Serve()
    {
        QByteArray In;
        std::chrono::steady_clock::time_point Due{};
        QByteArray Pending;
        bool Waiting = false;
        while (!FStop) {
            if (FHangup) {
                ::shutdown(FFd, SHUT_RDWR);
                return;
            }
            pollfd P{FFd, POLLIN, 0};
            // The short wait also sets how quickly a due answer, Hangup() or Stop() is noticed.
            const int Ready = ::poll(&P, 1, 5);
            // poll() reports a hang-up at once on each call, so without the pause this loop would
            // spin at full load.
            if (Ready > 0 && !(P.revents & POLLIN))
                std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the other side is closed
            if (Ready > 0 && (P.revents & POLLIN)) {
                char Buf[1024];
                const ssize_t N = ::read(FFd, Buf, sizeof Buf);
                // On TCP this is the end of the connection. On a pseudo-terminal a read can fail
                // merely because no one has the slave side open, so there the loop goes on.
                if (N <= 0 && FOwnFd)
                    return;
                if (N > 0)
                    In.append(Buf, N);
            }
            qsizetype Lf;
            // One read may hold several lines or part of one. From "*RST\r\n*ID" the line "*RST"
            // is taken and "*ID" stays in In until its LF arrives.
            while ((Lf = In.indexOf('\n')) >= 0) {
                QByteArray Line = In.left(Lf);
                In.remove(0, Lf + 1);
                if (Line.endsWith('\r'))
                    Line.chop(1);
                {
                    std::lock_guard L(FMutex);
                    FLines << Line;
                }
                // Waiting is cleared only when the answer has been pushed, so being set here means
                // the sender did not wait for it. The new reply then replaces the one still
                // pending.
                if (Waiting)
                    ++FOverlaps;
                Pending = Reply(Line);
                Waiting = !Pending.isEmpty();
                Due = std::chrono::steady_clock::now() + std::chrono::milliseconds(Delay);
            }
            // With Delay 0 the answer is already due in the pass that read the line.
            if (Waiting && std::chrono::steady_clock::now() >= Due) {
                Push(Pending);
                Waiting = false;
            }
        }
    }

    int FListen = -1;
    // Atomic because the peer's thread sets it after accept() while the test thread reads it in
    // Push().
    std::atomic<int> FFd{-1};
    bool FOwnFd = true;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FHangup{false};
    std::atomic<bool> FConnected{false};
    std::atomic<int> FOverlaps{0};
    mutable std::mutex FMutex;
    std::mutex FWriteMutex;
    QList<QByteArray> FLines;
    std::thread FThread;
};

// A settings file chosen before the form starts, scripted answers for its questions.
struct TQuerexFixture : ::testing::Test {
    // Members are destroyed in reverse order: the form goes first, then the override, then the
    // scripted services it points to, and the temporary folder last.
    TTempDir Tmp;
    TScriptedUiServices Ui;
    TUiServicesOverride UiOn{Ui};
    // Empty until Start(), so that a test can write its settings before the form reads them.
    std::unique_ptr<TChatForm> Form;

    QString Settings() const { return Tmp.File("Querex.INI"); }
    // Loads the file, changes one key and saves it again, so calls add up. An ASSERT in a helper
    // like this one leaves only the helper; the test body goes on after the failure.
    void Write(const QString& Section, const QString& Key, const QString& Value)
    {
        TTntMemIniFile Ini(Settings());
        Ini.WriteString(Section, Key, Value);
        ASSERT_TRUE(Ini.UpdateFile());
    }
    void Start()
    {
        Form = std::make_unique<TChatForm>(Settings());
        Form->show();
    }
    void StartLan(TScriptedPeer& Peer)
    {
        // The peer must listen before the settings are written, since its port is known only then.
        const uint16_t Port = Peer.Listen();
        Write("Global", "Server", "127.0.0.1");
        Write("Client", "Port", QString::number(Port));
        // The device numbers used in these tests are 0 for the serial port, 1 for GPIB and 2 for
        // TCP.
        Write("Frame", "ActDevice", "2");
        Start();
        ASSERT_TRUE(PumpUntil([&] { return Peer.Connected() && Form->ClientSocket->IsConnected(); }));
    }
    void StartSerial(TPtyPair& Pty)
    {
        ASSERT_TRUE(Pty.IsValid());
        // Maps the name COM1 to the pseudo-terminal's slave side. TearDown() resets the mapping,
        // which belongs to the class and not to this form.
        Write("ComPorts", "COM1", QString::fromLatin1(Pty.SlavePath()));
        Write("Frame", "ActDevice", "0");
        Start();
        ASSERT_EQ(Form->RS232Device->ErrorCode, 0) << "the pty opens as COM1";
        // Kept short so that reads without data fail quickly; a test with a slow peer has to raise
        // it again.
        Form->RS232Device->SetTimeOut(20);
    }
    // Caret on line Row, optionally selecting Len characters from Col.
    void Caret(int Row, int Col = 0, int Len = 0)
    {
        QTextCursor C(Form->Memo1->document()->findBlockByNumber(Row));
        // Col counts from the start of the row's block, while the cursor works in positions of the
        // whole document.
        C.setPosition(C.position() + Col);
        if (Len > 0)
            C.setPosition(C.position() + Len, QTextCursor::KeepAnchor);
        Form->Memo1->setTextCursor(C);
    }
    bool WaitIdle(int Ms = 5000)
    {
        return PumpUntil([&] { return Form->Idle(); }, Ms);
    }
    // Runs after the test body's locals are gone, so a form not yet reset there is still up while
    // its peer closes. Continuous mode is switched off before the form is destroyed.
    void TearDown() override
    {
        if (Form) {
            Form->cbContinous->setChecked(false);
            Form.reset();
        }
        jx::bus::TRS232Device::ResetComPortPaths();
    }
};

// ---------------------------------------------------------------- TCP

TEST_F(TQuerexFixture, TcpAnswersAreSplitAtLineEndsAndJoinedAcrossReads)
{
    TScriptedPeer Peer;
    StartLan(Peer);
    EXPECT_EQ(Form->StatusPanel->text(), "Connected to: 127.0.0.1");
    EXPECT_TRUE(Form->edPort->isVisible());
    EXPECT_FALSE(Form->lbDevSettings->isVisible());

    Peer.Push("1\r\n");
    ASSERT_TRUE(PumpUntil([&] { return Answers(*Form).size() == 1; }));
    EXPECT_EQ(Form->LastAnswer(), "1");
    // Three pushes make three answers across read borders: "ab" and "c" join to "abc", "de" and
    // "f" to "def", and the final CR LF with nothing before it gives an empty answer. A lone LF
    // ends a line just as CR LF does.
    Peer.Push("ab");
    Pump(100);
    EXPECT_EQ(Answers(*Form).size(), 1) << "a partial line waits for its end";
    Peer.Push("c\r\nde");
    Pump(50);
    Peer.Push("f\n\r\n");
    ASSERT_TRUE(PumpUntil([&] { return Answers(*Form).size() == 4; }));
    EXPECT_EQ(Answers(*Form), QStringList({"1", "abc", "def", ""}));

    // The lost connection adds a fifth line to the answers and clears the status line.
    Peer.Hangup();
    ASSERT_TRUE(PumpUntil([&] { return Answers(*Form).size() == 5; }));
    EXPECT_EQ(Answers(*Form).last(), "Error connecting to : 127.0.0.1");
    EXPECT_TRUE(Form->StatusPanel->text().isEmpty());
}

// The measurement program's remote server (its LAN server and parser on a
// free port) answers the command tester's lines, which end with LF only,
// one answer per line.
TEST_F(TQuerexFixture, TheRemoteServerAnswersEveryLineItSends)
{
    jx::bus::TLANServer Lan;
    // Port 0 asks for any free port, so GetPort() below gives the real one only once the parser
    // has been activated.
    Lan.SetPort(0);
    Lan.SetEOS(jx::bus::eosCRLF);
    Lan.MaxWaitTime = 2000;
    jx::remote::TParser488 P;
    P.OnBuildCommandTree = [](jx::remote::TParser488* S, jx::remote::TCommandBase*& Tree) {
        Tree = S->NewCommonCommands(S->NewDebugCommands(nullptr, nullptr));
    };
    P.SetActDevice(&Lan);
    P.SetActive(true);
    ASSERT_TRUE(P.IsRunning()) << P.LastError().toStdString();
    Write("Global", "Server", "127.0.0.1");
    Write("Client", "Port", QString::number(Lan.GetPort()));
    Write("Frame", "ActDevice", "2");
    Start();
    ASSERT_TRUE(PumpUntil([&] { return Form->ClientSocket->IsConnected(); }));
    Form->Memo1->setPlainText("*IDN?\nDBG:RPER ON\n*TST?\n");
    const QStringList Expected = {"Kestrow Test AG, TParser488, 0, 1.0", "\"RePlyERror\" Done", "0"};
    // Each line waits for its answer and for the idle state before the next one goes out, so a
    // missing answer is reported with its row.
    for (int Row = 0; Row < Expected.size(); ++Row) {
        Caret(Row);
        Form->bnSendLineClick();
        ASSERT_TRUE(PumpUntil([&] { return Answers(*Form).size() == Row + 1; })) << Row;
        ASSERT_TRUE(WaitIdle());
    }
    // Leaves time for a surplus answer, which the exact comparison below would then show.
    Pump(100);
    EXPECT_EQ(Answers(*Form), Expected);
    // The client goes first, while the server it is connected to still runs; the parser and its
    // LAN device are locals that end with this body.
    Form.reset();
    P.SetActive(false);
}

TEST_F(TQuerexFixture, DisconnectByMenuClearsTheStatusLine)
{
    TScriptedPeer Peer;
    StartLan(Peer);
    ASSERT_EQ(Form->StatusPanel->text(), "Connected to: 127.0.0.1");
    Form->Disconnect1->trigger();
    // Events of the closing socket may still come after the click; the status line has to stay
    // empty through them too.
    Pump(50);
    EXPECT_FALSE(Form->ClientSocket->Active());
    EXPECT_TRUE(Form->StatusPanel->text().isEmpty()) << Form->StatusPanel->text().toStdString();
}

// The command tester's window and its setup dialog on the instrument's
// 800 x 600 screen.
TEST_F(TQuerexFixture, TheWindowAndItsSetupFitTheScreen)
{
    TScriptedPeer Peer;
    StartLan(Peer);
    // Lets the window be laid out and painted before its geometry is judged.
    Pump(20);
    QStringList G = jx::screencheck::ShotFaults(Form.get(), "Tool-Querex", jx::screencheck::TextOf);
    EXPECT_TRUE(G.isEmpty()) << G.join("\n  ").toStdString();
    // Opened with show(), which returns at once; a modal call would hold the test until someone
    // closed the dialog.
    Form->SetupFrm->show();
    Pump(20);
    G = jx::screencheck::ShotFaults(Form->SetupFrm, "Tool-Querex-Setup", jx::screencheck::TextOf);
    EXPECT_TRUE(G.isEmpty()) << G.join("\n  ").toStdString();
    Form->SetupFrm->hide();
}

TEST_F(TQuerexFixture, SendLineSendsTheCaretLineOrTheSelection)
{
    TScriptedPeer Peer;
    StartLan(Peer);
    // The final LF creates an empty fifth block, which is the row 4 used below.
    Form->Memo1->setPlainText("*IDN?\nSOUR:VOLT 10\nSTAT? #WAIT x=1\n#WAIT *OPC?=1\n");
    struct {
        // Len 0 selects nothing, so the whole caret line counts. In row 1, column 5 with length 4
        // picks "VOLT" out of "SOUR:VOLT 10". The Enter case has to stay last, because it changes
        // the text that the other rows rely on.
        int Row, Col, Len;
        bool Enter;
        QByteArray Sent; // empty: nothing
    } const Cases[] = {
        {0, 0, 0, false, "*IDN?"},
        {1, 5, 4, false, "VOLT"},        // the selection only
        {2, 0, 0, false, ""},            // #WAIT not at the start
        {4, 0, 0, false, ""},            // beyond the last line
        {3, 0, 0, true, "#WAIT *OPC?=1"}, // Enter sends the line unchanged
    };
    int Expected = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Row);
        Caret(C.Row, C.Col, C.Len);
        if (C.Enter)
            QTest::keyClick(Form->Memo1, Qt::Key_Return);
        else
            Form->bnSendLineClick();
        ASSERT_TRUE(WaitIdle());
        if (!C.Sent.isEmpty())
            ++Expected;
        // Gives an unwanted line time to reach the peer before the exact count is checked.
        Pump(100);
        ASSERT_EQ(Peer.Lines().size(), Expected);
        if (!C.Sent.isEmpty()) {
            EXPECT_EQ(Peer.Lines().last(), C.Sent);
        }
    }
    EXPECT_TRUE(Form->Modified()) << "Enter is a typed character";
}

struct TWaitCase {
    const char* Name;
    // With 3 the peer sends "0", "0" and then " 1 ", so the wait ends on the third send.
    int AnswerOneAfter; // the peer answers "1" from this send on; 0: never
    QString Expected;
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const TWaitCase& C, std::ostream* Os) { *Os << C.Name; }

class TQuerexWait : public TQuerexFixture, public ::testing::WithParamInterface<TWaitCase> {};

TEST_P(TQuerexWait, WaitRepeatsTheCommandUntilTheAnswerOrTheTimeOut)
{
    const TWaitCase& C = GetParam();
    // The clock stands still unless the test advances it, so the wait cannot time out by itself on
    // a slow computer.
    TManualClock Clock(1000);
    TClockOverride ClockOn(Clock);
    TScriptedPeer Peer;
    // Counted on the peer's thread and read on the test's thread.
    std::atomic<int> Sends{0};
    // The blanks around 1 check that the answer is trimmed before it is compared. Any other
    // command gets ERR, which would not end the wait.
    Peer.Reply = [&](const QByteArray& L) -> QByteArray {
        if (L != "*OPC?")
            return "ERR\r\n";
        const int N = ++Sends;
        return C.AnswerOneAfter > 0 && N >= C.AnswerOneAfter ? " 1 \r\n" : "0\r\n";
    };
    StartLan(Peer);
    Form->Memo1->setPlainText("#wait *OPC?=1");
    Caret(0);
    Form->bnSendLineClick();
    EXPECT_TRUE(Form->LineBusy());
    // Both cases reach three sends: in Done the third one is answered with 1, in TimedOut the
    // repeats are running by then.
    ASSERT_TRUE(PumpUntil([&] { return Sends >= 3; }));
    // Moves the clock one step past the limit, so the timeout comes without any real waiting.
    if (C.AnswerOneAfter == 0)
        Clock.Advance(TChatForm::cWaitTimeOut + 1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Answers(*Form).last(), C.Expected);
    EXPECT_EQ(Peer.Overlaps(), 0);
    // The peer sees only the query: the "#wait" prefix, accepted here in lower case, and the
    // expected "=1" stay in the form.
    for (const QByteArray& L : Peer.Lines())
        EXPECT_EQ(L, "*OPC?");
}

INSTANTIATE_TEST_SUITE_P(Outcomes, TQuerexWait,
                         ::testing::Values(TWaitCase{"Done", 3, "#Wait *OPC? done"},
                                           TWaitCase{"TimedOut", 0, "#Wait Timeout"}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(TQuerexFixture, SecondClickStopsARunningWait)
{
    TScriptedPeer Peer;
    Peer.Reply = [](const QByteArray&) { return QByteArray("0\r\n"); };
    StartLan(Peer);
    Form->Memo1->setPlainText("#WAIT *OPC?=1");
    Caret(0);
    Form->bnSendLineClick();
    // A second send shows that the command is being repeated, so the next click meets a running
    // wait and not one that is just starting.
    ASSERT_TRUE(PumpUntil([&] { return Peer.Lines().size() >= 2; }));
    Form->bnSendLineClick();
    ASSERT_TRUE(WaitIdle());
    // A wait stopped by hand ends with the same text as one that ran out of time.
    EXPECT_EQ(Answers(*Form).last(), "#Wait Timeout");
}

// ---------------------------------------------------------------- continuous

TEST_F(TQuerexFixture, ContinuousTcpAgainstASlowPeerNeverHasTwoSendsOut)
{
    TScriptedPeer Peer;
    // Twice the 60 ms between the ticks below, so some of them fall while an answer is still due.
    Peer.Delay = 120;
    Peer.Reply = [](const QByteArray&) { return QByteArray("1\r\n"); };
    StartLan(Peer);
    Form->Memo1->setPlainText("MEAS?");
    Caret(0);
    Form->cbContinous->setChecked(true);
    Form->bnSendLineClick();
    // Timer ticks and clicks meanwhile start nothing.
    for (int i = 0; i < 5; ++i) {
        Form->Timer1Timer();
        Pump(60);
    }
    ASSERT_TRUE(PumpUntil([&] { return Peer.Lines().size() >= 5; }));
    Form->cbContinous->setChecked(false);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Peer.Overlaps(), 0);
    // Counted only after the form is idle, since one send may still have been out when the box was
    // unchecked. The 300 ms that follow are longer than a full send and its 120 ms answer.
    const int Sent = int(Peer.Lines().size());
    Pump(300);
    EXPECT_EQ(int(Peer.Lines().size()), Sent) << "unchecked: no further send";
}

TEST_F(TQuerexFixture, ContinuousSerialAgainstASlowPeerNeverHasTwoSendsOut)
{
    // Declared before Peer, so the peer's thread is joined before the pseudo-terminal it serves
    // goes away.
    TPtyPair Pty;
    TScriptedPeer Peer;
    Peer.Delay = 80;
    Peer.Reply = [](const QByteArray&) { return QByteArray("1\r\n"); };
    StartSerial(Pty);
    // Has to exceed the peer's 80 ms delay; with the 20 set by StartSerial() reads would give up
    // before the answer came.
    Form->RS232Device->SetTimeOut(300);
    Peer.Attach(Pty.MasterFd());
    Form->Memo1->setPlainText("MEAS?");
    Caret(0);
    Form->cbContinous->setChecked(true);
    Form->bnSendLineClick();
    ASSERT_TRUE(PumpUntil([&] { return Peer.Lines().size() >= 6; }, 10000));
    Form->cbContinous->setChecked(false);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Peer.Overlaps(), 0);
    EXPECT_TRUE(Answers(*Form).contains("1"));
}

// ---------------------------------------------------------------- serial

TEST_F(TQuerexFixture, FiftiethFailedSerialReadShowsTimeout)
{
    TPtyPair Pty;
    StartSerial(Pty);
    EXPECT_TRUE(Form->lbDevSettings->isVisible());
    EXPECT_FALSE(Form->edPort->isVisible());
    // From here on reads happen only when the test calls Timer1Timer(), so failures can be counted
    // one by one.
    Form->Timer1->stop();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Form->FailCount(), 1);
    // One tick starts one read, and waiting for idle lets it finish before the next.
    auto Tick = [&] {
        Form->Timer1Timer();
        return WaitIdle();
    };
    // The count starts at 1, so 49 failed reads bring it to 50 without a message; the fiftieth, in
    // the tick after this loop, shows "Timeout".
    for (int i = 1; i <= 49; ++i)
        ASSERT_TRUE(Tick());
    EXPECT_EQ(Form->FailCount(), 50);
    EXPECT_TRUE(Answers(*Form).isEmpty()) << "49 failed reads show nothing";
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Answers(*Form), QStringList({"Timeout"}));
    EXPECT_EQ(Form->Timer1->interval(), 50);

    // Written before the tick, so the data is already waiting when the read starts.
    Pty.Write("JX6105a,1.0\r\n");
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Answers(*Form).last(), "JX6105a,1.0");
    EXPECT_EQ(Form->FailCount(), 1) << "an answer starts the count again";

    // Send Line through the port: the peer gets the line with CR LF.
    Form->Memo1->setPlainText("*IDN?");
    Caret(0);
    Form->bnSendLineClick();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Pty.ReadUntil("\r\n", 2000), "*IDN?\r\n");
}

TEST_F(TQuerexFixture, SerialPortThatCannotOpenIsNamed)
{
    // Points COM2 at a path that does not exist, so opening it must fail.
    Write("ComPorts", "COM2", Tmp.File("no-such-tty"));
    // The stored port number counts from 0, so 1 means COM2 and the message names port 2.
    Write("RS232Device", "Port", "1");
    Write("Frame", "ActDevice", "0");
    Start();
    ASSERT_GE(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.LastQuestion().Text, "Com Port 2 not installed");
}

// ---------------------------------------------------------------- GPIB

TEST_F(TQuerexFixture, GpibSendAllReachesTheInstrumentWithEveryLine)
{
    TSimGpibBoard Board;
    TSimGpibDevice Instrument;
    // Address 3 has to match the one the form uses when the settings name none, which is checked
    // after Start().
    Board.AddDevice(3, &Instrument);
    TGpibBoardOverride BoardOn(Board);
    Write("Frame", "ActDevice", "1");
    Start();
    EXPECT_EQ(Ui.QuestionCount(), 0) << "the board opens";
    EXPECT_EQ(Form->PC488Device1->GetGPIBAddress(), 3);
    Form->Timer1->stop();
    ASSERT_TRUE(WaitIdle());
    // Blanks inside the #WAIT line are accepted, so "#WAIT  *OPC? = 1" sends "*OPC?". The line
    // with blanks before its #WAIT sends nothing, which is why the message list below holds
    // "*OPC?" once.
    Form->Memo1->setPlainText("*RST\nCONF:VOLT:AC 10\n#WAIT  *OPC? = 1\n  #WAIT *OPC?=1\n*IDN?");
    // The single reply is used up by "*OPC?" and ends the wait on its first try.
    Instrument.QueueReply("1");
    Ui.QueueResult(mrOk);
    Form->bnSendAllClick();
    EXPECT_TRUE(Form->SendAllBusy());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Ui.LastQuestion().Text, "Do want to send all commands?");
    EXPECT_EQ(Instrument.Messages(), QList<QByteArray>({"*RST", "CONF:VOLT:AC 10", "*OPC?", "*IDN?"}));
    // Send All writes a colon before the command, unlike the "#Wait *OPC? done" that Send Line
    // shows.
    EXPECT_EQ(Answers(*Form).filter("#Wait"), QStringList({"#Wait :*OPC? done"}));

    // Cancel sends nothing.
    Instrument.ClearMessages();
    Ui.QueueResult(mrCancel);
    Form->bnSendAllClick();
    EXPECT_FALSE(Form->SendAllBusy());
    EXPECT_TRUE(Instrument.Messages().isEmpty());
}

TEST_F(TQuerexFixture, GpibWithoutBoardAndAbsentInstrument)
{
    TSimGpibBoard Board;
    TSimGpibDevice Instrument;
    // The device stays registered at address 3 but behaves as if nothing were connected there.
    Instrument.SetMode(sdAbsent);
    Board.AddDevice(3, &Instrument);
    TGpibBoardOverride BoardOn(Board);
    Write("Frame", "ActDevice", "1");
    Start();
    Form->Timer1->stop();
    ASSERT_TRUE(WaitIdle());
    auto Tick = [&] {
        Form->Timer1Timer();
        return WaitIdle();
    };
    // As with the serial port, 49 failed ticks stay silent and the next one shows the message.
    for (int i = 1; i <= 49; ++i)
        ASSERT_TRUE(Tick());
    EXPECT_TRUE(Answers(*Form).isEmpty());
    ASSERT_TRUE(Tick());
    // One count per tick for an absent instrument: its own message, no second one for the read.
    EXPECT_EQ(Answers(*Form), QStringList({"Device not present"}));

    Board.SetBoardPresent(false);
    // Called directly because the timer is stopped, so no tick would bring up the message about
    // the lost board.
    Form->SetCaption();
    ASSERT_GE(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.LastQuestion().Text, "GPIB Port not installed, Error 12");
}

// ---------------------------------------------------------------- files

TEST_F(TQuerexFixture, SettingsAreWrittenAsWideIniBesideTheProgram)
{
    Write("Frame", "ActDevice", "2");
    Write("Global", "Server", "");
    Start();
    Form->edPort->setText("4711");
    // Called by hand after each setText(). The second text is not a number and must leave the port
    // at 4711.
    Form->edPortChange();
    Form->edPort->setText("no port");
    Form->edPortChange();
    EXPECT_EQ(Form->ServerPort(), 4711);
    EXPECT_EQ(Form->ClientSocket->Port, 4711);
    // The settings are written when the form goes away, so the file is read only after this.
    Form.reset();
    TTntMemIniFile Ini(Settings());
    EXPECT_EQ(Ini.Encoding(), teUtf16LE);
    EXPECT_EQ(Ini.ReadInteger("Client", "Port", 0), 4711);
    // The one port of the form is stored under both Client and Server.
    EXPECT_EQ(Ini.ReadInteger("Server", "Port", 0), 4711);
    EXPECT_EQ(Ini.ReadInteger("Frame", "ActDevice", -1), 2);
    EXPECT_EQ(Ini.ReadInteger("PC488Device1", "Port", 0), 3);
    EXPECT_EQ(Ini.ReadInteger("RS232Device", "BaudRate", 0), 9600);

    EXPECT_EQ(QuerexSettingsFile(Tmp.Path()), Tmp.File("Querex.INI"));
    // Qt's test mode moves the per-user folders elsewhere, so the test does not touch the user's
    // own settings. It is switched off again at once because it applies to the whole process.
    QStandardPaths::setTestModeEnabled(true);
    const QString User = QuerexSettingsFile(Tmp.File("missing/folder"));
    QStandardPaths::setTestModeEnabled(false);
    EXPECT_TRUE(User.endsWith("/Querex.INI"));
    EXPECT_FALSE(User.startsWith(Tmp.Path())) << "a folder that cannot be written: the per-user one";
}

TEST_F(TQuerexFixture, CommandFileLoadedAtStartAndCaption)
{
    const QString Cmd = Tmp.File("probe.cmd");
    ASSERT_TRUE(jx::testsupport::WriteFileBytes(Cmd, StringToUtf16LE(QString::fromUtf8("*IDN?\r\nSYST:ERR?\r\n"), true)));
    Write("Global", "FileName", Cmd);
    Write("Global", "Server", "");
    Start();
    EXPECT_EQ(Form->Lines(), QStringList({"*IDN?", "SYST:ERR?"}));
    // The title carries only the file's name, whatever folder it was loaded from.
    EXPECT_EQ(Form->windowTitle(), "IEEE Command Tester -..\\probe.cmd");
    // Saving keeps the file's encoding.
    Form->Memo1->appendPlainText(QString::fromUtf8("DISP:TEXT \"Ω\""));
    // The appended line has no line end of its own; saving writes CR LF after each line, the last
    // included. The Ω would not survive a change to Latin-1.
    ASSERT_TRUE(Form->SaveCommandFile(Cmd));
    EXPECT_EQ(ReadFileBytes(Cmd), StringToUtf16LE(QString::fromUtf8("*IDN?\r\nSYST:ERR?\r\nDISP:TEXT \"Ω\"\r\n"), true));
}

TEST_F(TQuerexFixture, MissingCommandFileIsSaidAndTheSetUpGoesOn)
{
    TPtyPair Pty;
    Write("Global", "FileName", Tmp.File("gone.cmd"));
    StartSerial(Pty);
    ASSERT_FALSE(Answers(*Form).isEmpty());
    // The message about the file comes first among the answers and gives its full path.
    EXPECT_TRUE(Answers(*Form).first().contains(Tmp.File("gone.cmd"))) << Answers(*Form).first().toStdString();
    EXPECT_EQ(Form->windowTitle(), "IEEE Command Tester -..\\gone.cmd");
    EXPECT_TRUE(Form->RS232Device->IsOpen()) << "the port is opened all the same";
}

struct TCloseCase {
    const char* Name;
    // Queued in this order and used up one per question, so a case holds exactly as many answers
    // as the form asks for.
    std::vector<TUiAnswer> Answers; // the question, then the file name
    bool Closes;
    bool Written;
};

void PrintTo(const TCloseCase& C, std::ostream* Os) { *Os << C.Name; }

class TQuerexClose : public TQuerexFixture, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(TQuerexClose, ClosingAModifiedListAsksAndSavesUnderAName)
{
    const TCloseCase& C = GetParam();
    Write("Global", "Server", "");
    Start();
    // Typed key by key, so the text counts as changed by the user.
    QTest::keyClicks(Form->Memo1, "*CLS");
    ASSERT_TRUE(Form->Modified());
    for (TUiAnswer A : C.Answers) {
        if (A.Value == "<file>")
            A.Value = Tmp.File("new.cmd");
        Ui.QueueAnswer(A);
    }
    // Without a saved file the form closes only on No; cancelling either the question or the file
    // name keeps it open.
    EXPECT_EQ(Form->close(), C.Closes);
    EXPECT_EQ(Ui.Questions().first().Text, "Command File is modifed. \r\nDo you want to save it");
    EXPECT_EQ(QFile::exists(Tmp.File("new.cmd")), C.Written);
    if (C.Written) {
        // A new command file is written with one byte per character, unlike the UTF-16 settings
        // file.
        EXPECT_EQ(ReadFileBytes(Tmp.File("new.cmd")), "*CLS\r\n");
        // close() only hides the form, which the fixture still owns, so its state can be read
        // here.
        EXPECT_EQ(Form->FileName(), Tmp.File("new.cmd"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TQuerexClose,
    ::testing::Values(TCloseCase{"Cancel", {TUiAnswer{mrCancel, true, {}}}, false, false},
                      TCloseCase{"No", {TUiAnswer{mrNo, true, {}}}, true, false},
                      TCloseCase{"YesAsksForAName", {TUiAnswer{mrYes, true, {}}, TUiAnswer{mrOk, true, "<file>"}}, true, true},
                      TCloseCase{"YesNameCancelled", {TUiAnswer{mrYes, true, {}}, TUiAnswer{mrCancel, false, {}}}, false,
                                 false}),
    [](const auto& I) { return std::string(I.param.Name); });

} // namespace

namespace {

// The setup dialog at its own size: every address field shows its text whole,
// and the dialog fits an 800 x 600 screen.
TEST(QuerexSetupDialog, AddressFieldsShowTheirTextsWhole)
{
    jx::cmdtester::TI3ESetupFrm Dlg(nullptr);
    // Selects the LAN page, so that pnLAN and its fields are visible and can be measured.
    Dlg.Frame->rbLAN->setChecked(true);
    Dlg.show();
    QApplication::processEvents();
    EXPECT_LE(Dlg.frameGeometry().width(), 800);
    EXPECT_LE(Dlg.frameGeometry().height(), 600);
    ASSERT_TRUE(Dlg.Frame->pnLAN->isVisible());
    for (QLineEdit* E : Dlg.Frame->pnLAN->findChildren<QLineEdit*>()) {
        if (!E->isVisible())
            continue;
        // Each field is tried with its present text and with a 13-character address, so a field
        // that is wide enough only for its start value is found.
        for (const QString& T : {E->text(), QStringLiteral("192.168.0.190")}) {
            // This field is measured with texts of up to three characters, so the full address is
            // left out.
            if (E == Dlg.Frame->edLast && T.size() > 3)
                continue;
            // This field is held only to the text it shows.
            if (E->objectName() == QLatin1String("edAddress") && T != E->text())
                continue;
            // Four pixels are held back from the contents width: a field 100 pixels wide inside
            // passes with a text of at most 96.
            EXPECT_LE(E->fontMetrics().horizontalAdvance(T), E->contentsRect().width() - 4)
                << E->objectName().toStdString() << ": " << T.toStdString();
        }
    }
}

} // namespace
