#include "bus/GPTPrinters.h"
#include "platform/IniFile.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PtyPair.h"
#include "tests/support/PrinterModel.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace jx::bus;
using jx::testsupport::TPtyPair;
using jx::testsupport::MakePcx;
using jx::testsupport::TPrinterEvent;
using jx::testsupport::TPrinterModel;

namespace {

constexpr int cPort = 15; // COM15, mapped to the pty

class PrinterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Pty.IsValid());
        TRS232Device::SetComPortPath(cPort, Pty.SlavePath());
        Model = std::make_unique<TPrinterModel>(Pty.MasterFd());
        Printer = std::make_unique<TGPTPrinter>();
        Printer->SetRS232Port(TRs232Port(cPort - 1));
        Printer->SetOnStatusChanged([this](TPrintStatus S) { LastStatus = S; ++StatusCalls; });
        Printer->Open();
        ASSERT_TRUE(Printer->Active());
    }
    void TearDown() override
    {
        Printer.reset();
        Model.reset();
        TRS232Device::ResetComPortPaths();
    }
    // Waits until the printer has taken up the status byte just sent.
    bool WaitStatus(TPrintStatus S, int Ms = 3000)
    {
        const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        while (std::chrono::steady_clock::now() < End) {
            if (LastStatus == S)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Waits until the send thread has started N more status polls; the
    // pass of the first of them then lies wholly after the call.
    bool WaitPolls(uint64_t N = 2, int Ms = 3000)
    {
        const uint64_t Target = Printer->Thread()->Polls() + N;
        const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        while (std::chrono::steady_clock::now() < End) {
            if (Printer->Thread()->Polls() >= Target)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    QString WritePcx(const QString& Name, const QByteArray& Bytes)
    {
        const QString P = Tmp.File(Name);
        QFile F(P);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
        return P;
    }
    QList<TPrinterEvent> Pictures() const
    {
        QList<TPrinterEvent> Out;
        for (const auto& E : Model->Events())
            if (E.Kind == TPrinterEvent::pePicture)
                Out.append(E);
        return Out;
    }

    TPtyPair Pty;
    jx::testsupport::TTempDir Tmp;
    std::unique_ptr<TPrinterModel> Model;
    std::unique_ptr<TGPTPrinter> Printer;
    std::atomic<int> LastStatus{-1};
    std::atomic<int> StatusCalls{0};
};

} // namespace

TEST_F(PrinterFixture, PrintLnSendsSizeTextAndCarriageReturn)
{
    EXPECT_EQ(Printer->PrintLn(QStringLiteral("Hello"), 1), 1);
    ASSERT_TRUE(Model->WaitRaw(9));
    EXPECT_EQ(Model->Raw(), QByteArray("\x1bP\x01Hello\r", 9));
}

TEST_F(PrinterFixture, CommandsAreDecodedInCallOrder)
{
    Printer->PrintLowPowerMode();
    Printer->PrintSingleSize(QStringLiteral("one"));
    Printer->PrintDoubleSize(QStringLiteral("two"));
    Printer->PaperFeed();
    Printer->PrintLn(QString::fromUtf8("\xc2\xb5" "F"), 2); // µ in the printer code page
    ASSERT_TRUE(Model->WaitEvents(5));
    const auto E = Model->Events();
    ASSERT_EQ(E.size(), 5);
    EXPECT_EQ(E[0].Kind, TPrinterEvent::peLowPower);
    EXPECT_EQ(E[1].Data, "one");
    EXPECT_EQ(E[1].Size, 0);
    EXPECT_EQ(E[2].Data, "two");
    EXPECT_EQ(E[2].Size, 1);
    EXPECT_EQ(E[3].Kind, TPrinterEvent::peFeed);
    EXPECT_EQ(E[4].Data, QByteArray("\xb5" "F"));
    EXPECT_EQ(E[4].Size, 2);
    EXPECT_TRUE(Model->Garbage().isEmpty());
}

// Every text goes out in the printer's 8-bit code page, one byte a
// character; what the code page lacks has its documented replacement and
// never the bytes of UTF-8.
TEST_F(PrinterFixture, TextsGoOutInThePrinterCodePage)
{
    const struct {
        const char* Text; // UTF-8
        QByteArray Bytes;
    } Cases[] = {
        {"DF (tan \u03b4)", QByteArray("DF (tan d)")},
        {"PF (cos \u03c6)@ 20\u00b0C", QByteArray("PF (cos f)@ 20\xb0" "C")},
        {"Cx 12.5 \u00b5F", QByteArray("Cx 12.5 \xb5" "F")},
        {"\u03bc \u03a9 \u20ac \u00e4\u00f6\u00fc", QByteArray("\xb5 Ohm \x80 \xe4\xf6\xfc")},
        {"\u4e2d\u2713", QByteArray("??")},
        {"\xf0\x9f\x98\x80", QByteArray("??")}, // outside the BMP: one '?' per UTF-16 unit
    };
    QByteArray Want;
    for (const auto& C : Cases) {
        Printer->PrintLn(QString::fromUtf8(C.Text), 2);
        Want += QByteArray("\x1bP\x02", 3) + C.Bytes + '\r';
        EXPECT_EQ(PrinterBytes(QString::fromUtf8(C.Text)), C.Bytes) << C.Text;
    }
    ASSERT_TRUE(Model->WaitRaw(int(Want.size())));
    EXPECT_EQ(Model->Raw(), Want);
    for (char B : Model->Raw())
        EXPECT_FALSE(uint8_t(B) == 0xc3 || uint8_t(B) == 0xce || uint8_t(B) == 0xcf) << "a UTF-8 lead byte went out";
}

// The printer said XOFF: nothing goes out, however long it stays silent,
// until it says XON. The clock runs well past any silence time-out, then
// the send thread goes round its loop with the queue still held.
TEST_F(PrinterFixture, XOffHoldsTheQueueUntilXOn)
{
    jx::platform::TManualClock Clock(1000);
    jx::platform::TClockOverride Use(Clock);
    Model->SendStatus(19);
    ASSERT_TRUE(WaitStatus(psXOff));
    Printer->PrintLn(QStringLiteral("held"), 1);
    Clock.Advance(5600);
    ASSERT_TRUE(WaitPolls());
    EXPECT_EQ(Printer->Thread()->Pending(), 8);
    EXPECT_TRUE(Model->Raw().isEmpty());
    EXPECT_TRUE(Printer->Busy());
    Model->SendStatus(17);
    ASSERT_TRUE(Model->WaitRaw(8));
    EXPECT_EQ(Model->Raw(), QByteArray("\x1bP\x01held\r", 8));
    EXPECT_EQ(LastStatus, psXOn);
}

TEST_F(PrinterFixture, PaperEndHoldsAndIsReportedInEitherCase)
{
    for (char Status : {'P', 'p'}) {
        SCOPED_TRACE(Status);
        StatusCalls = 0;
        Model->SendStatus(Status);
        ASSERT_TRUE(WaitStatus(psPaperEnd));
        EXPECT_TRUE(Printer->IsPaperEnd());
        const qsizetype Before = Model->Raw().size();
        Printer->PrintLn(QStringLiteral("x"), 2);
        ASSERT_TRUE(WaitPolls());
        EXPECT_EQ(Printer->Thread()->Pending(), 5);
        EXPECT_EQ(Model->Raw().size(), Before);
        Model->SendStatus(17);
        ASSERT_TRUE(Model->WaitRaw(Before + 5));
        EXPECT_FALSE(Printer->IsPaperEnd());
        EXPECT_EQ(StatusCalls, 2); // paper end, then XON; each reported once
    }
}

TEST_F(PrinterFixture, PictureLinesCarryEveryDot)
{
    // 384 pixels: left half black (value 0 prints), right half white.
    const QByteArray Pcx = MakePcx(384, 3, 1, [](int x, int) { return x < 192 ? 0 : 1; });
    const QString File = WritePcx("logo.pcx", Pcx);
    for (bool Invers : {false, true}) {
        SCOPED_TRACE(Invers);
        const qsizetype Before = Pictures().size();
        QString Why;
        ASSERT_TRUE(Printer->PrintGrafik(File, Invers, &Why)) << Why.toStdString();
        ASSERT_TRUE(Model->WaitEvents(Model->Events().size() + 3));
        const auto P = Pictures().mid(Before);
        ASSERT_EQ(P.size(), 3);
        for (const auto& L : P) {
            EXPECT_EQ(L.Count, 48);
            ASSERT_EQ(L.Data.size(), 48);
            EXPECT_EQ(L.Data.left(24), QByteArray(24, Invers ? '\0' : '\xff'));
            EXPECT_EQ(L.Data.mid(24), QByteArray(24, Invers ? '\xff' : '\0'));
        }
    }
}

TEST_F(PrinterFixture, PictureGeometry)
{
    struct Case {
        const char* Name;
        int Width, Bits, Xmin;
        QByteArray Line; // expected dot bytes of every line
    };
    const Case Cases[] = {
        // A single printing pixel at x 0 lands at dot Xmin.
        {"offset", 8, 1, 4, QByteArray("\x08\x00", 2)},
        // Width not a multiple of 8: the last partial byte is sent.
        {"partial byte", 10, 1, 0, QByteArray("\x80\x00", 2)},
        // Pictures of more than one bit per pixel print blank lines.
        {"four bits", 16, 4, 0, QByteArray(2, '\0')},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QByteArray Pcx = MakePcx(C.Width, 2, C.Bits, [](int x, int) { return x == 0 ? 0 : 1; }, C.Xmin);
        const qsizetype Before = Pictures().size();
        QString Why;
        ASSERT_TRUE(Printer->PrintGrafik(WritePcx(QString::fromLatin1(C.Name) + ".pcx", Pcx), false, &Why))
            << Why.toStdString();
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (Pictures().size() < Before + 2 && std::chrono::steady_clock::now() < End)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto P = Pictures().mid(Before);
        ASSERT_EQ(P.size(), 2);
        for (const auto& L : P)
            EXPECT_EQ(L.Data, C.Line);
    }
}

TEST_F(PrinterFixture, MalformedPicturesPrintNothingAndSayWhy)
{
    const QByteArray Good = MakePcx(16, 2, 1, [](int, int) { return 0; });
    auto Patch = [&](int At, std::initializer_list<uint8_t> Bytes) {
        QByteArray B = Good;
        int i = At;
        for (uint8_t b : Bytes)
            B[i++] = char(b);
        return B;
    };
    struct Case {
        const char* Name;
        QByteArray Bytes;
    };
    const Case Cases[] = {
        {"short header", Good.left(60)},
        {"not pcx", Patch(0, {11})},
        {"not run-length", Patch(2, {0})},
        {"three bits", Patch(3, {3})},
        {"no planes", Patch(65, {0})},
        {"xmax below xmin", Patch(4, {20, 0})},
        {"too wide", Patch(8, {0x40, 0x08})},                // Xmax 2112
        {"line bytes too short", Patch(66, {1, 0})},
        {"huge scan line", Patch(65, {255, 0xFF, 0x0F})},   // 255 planes of 4095 bytes
        {"ends inside line", Good.left(128 + 1)},
        {"ends inside run", Good.left(128) + QByteArray("\xc1", 1)},
        {"run past line end", Good.left(128) + QByteArray("\xc5\x00\xc5\x00", 4)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        QString Why;
        EXPECT_FALSE(Printer->PrintGrafik(WritePcx(QString::fromLatin1(C.Name) + ".pcx", C.Bytes), false, &Why));
        EXPECT_FALSE(Why.isEmpty());
    }
    QString Why;
    EXPECT_FALSE(Printer->PrintGrafik(Tmp.File("missing.pcx"), false, &Why));
    EXPECT_TRUE(Why.contains("missing.pcx"));
    // Nothing of the bad pictures reached the printer.
    Printer->PrintLn(QStringLiteral("end"), 1);
    ASSERT_TRUE(Model->WaitRaw(7));
    EXPECT_EQ(Model->Raw(), QByteArray("\x1bP\x01" "end\r", 7));
}

TEST_F(PrinterFixture, TextAndPicturesKeepCallOrderUnderFlowControl)
{
    const QString File = WritePcx("p.pcx", MakePcx(8, 2, 1, [](int, int) { return 0; }));
    Model->SendStatus(19);
    ASSERT_TRUE(WaitStatus(psXOff));
    Printer->PrintLn(QStringLiteral("A"), 1);
    ASSERT_TRUE(Printer->PrintGrafik(File, false));
    Printer->PrintLn(QStringLiteral("B"), 1);
    const qsizetype Queued = Printer->Thread()->Pending();
    ASSERT_TRUE(WaitPolls());
    EXPECT_EQ(Printer->Thread()->Pending(), Queued);
    EXPECT_TRUE(Model->Raw().isEmpty()); // pictures obey XOFF like text
    Model->SendStatus(17);
    ASSERT_TRUE(Model->WaitEvents(4));
    const auto E = Model->Events();
    ASSERT_EQ(E.size(), 4);
    EXPECT_EQ(E[0].Data, "A");
    EXPECT_EQ(E[1].Kind, TPrinterEvent::pePicture);
    EXPECT_EQ(E[2].Kind, TPrinterEvent::pePicture);
    EXPECT_EQ(E[3].Data, "B");
}

TEST_F(PrinterFixture, ClosedPortIsAbsentAndQueuesUntilOpenAgain)
{
    Printer->Close();
    EXPECT_FALSE(Printer->Active());
    QString Why;
    EXPECT_FALSE(Printer->PrintGrafik(Tmp.File("none.pcx"), false, &Why));
    Printer->PrintLn(QStringLiteral("later"), 1);
    // The queued line woke the thread: a held thread stays parked, one that
    // ran on would poll at once and lose the line into the closed port.
    EXPECT_FALSE(WaitPolls(1, 50));
    EXPECT_EQ(Printer->Thread()->Pending(), 9);
    EXPECT_TRUE(Model->Raw().isEmpty());
    Printer->Open();
    ASSERT_TRUE(Printer->Active());
    ASSERT_TRUE(Model->WaitRaw(9));
    EXPECT_EQ(Model->Raw(), QByteArray("\x1bP\x01later\r", 9));
}

// The send thread was in the middle of a pass (here: reporting a status
// byte) when the port closed and a line was queued: the pass must not take
// the line and write it into the closed port, it waits for the port to be
// open again.
TEST_F(PrinterFixture, LineQueuedWhileAPassRunsSurvivesCloseAndReopen)
{
    std::mutex M;
    std::condition_variable Cv;
    bool InHandler = false, Go = false;
    Printer->SetOnStatusChanged([&](TPrintStatus) {
        std::unique_lock<std::mutex> l(M);
        InHandler = true;
        Cv.notify_all();
        Cv.wait(l, [&] { return Go; });
    });
    Model->SendStatus(prn::XOn);
    {
        std::unique_lock<std::mutex> l(M);
        ASSERT_TRUE(Cv.wait_for(l, std::chrono::seconds(5), [&] { return InHandler; }));
    }
    Printer->Close();
    Printer->PrintLn(QStringLiteral("later"), 1);
    {
        std::lock_guard<std::mutex> l(M);
        Go = true;
    }
    Cv.notify_all();
    // Give a faulty pass the chance to take the line (it would empty the queue).
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (Printer->Thread()->Pending() != 0 && std::chrono::steady_clock::now() < End)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Printer->Thread()->Pending(), 9);
    Printer->Open();
    ASSERT_TRUE(Printer->Active());
    ASSERT_TRUE(Model->WaitRaw(9));
    EXPECT_EQ(Model->Raw(), QByteArray("\x1bP\x01later\r", 9));
    Printer->SetOnStatusChanged(nullptr);
}

TEST(ComPortMap, ConfigurationSectionMapsPortsToDevices)
{
    jx::testsupport::TTempDir Tmp;
    const QString Cfg = Tmp.File("jx.cfg");
    QFile F(Cfg);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("[ComPorts]\r\ncom2=/dev/ttyUSB0\r\nCOM30=/dev/nope\r\nCOMx=/dev/bad\r\nCOM4= \r\n");
    F.close();
    jx::platform::TMemIniFile Ini(Cfg);
    TRS232Device::ResetComPortPaths();
    TRS232Device::LoadComPortPaths(Ini);
    EXPECT_EQ(TRS232Device::ComPortPath(2), "/dev/ttyUSB0");
    EXPECT_EQ(TRS232Device::ComPortPath(1), "/dev/ttyS0");
    EXPECT_EQ(TRS232Device::ComPortPath(4), "/dev/ttyS3");
    TRS232Device::ResetComPortPaths();
}
