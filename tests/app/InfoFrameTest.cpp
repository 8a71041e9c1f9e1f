// The "ETH Info" service page: address rule and traffic text, the command
// line over the LAN unit's command channel (unit emulator on 127.0.0.1),
// the paced counters, the group visibility, and the register, bus-reset and
// host-controller controls through their interfaces.
#include "app/JX1394InfoFrames.h"
#include "foundation/WinTools.h"
#include "platform/FormatSettings.h"
#include "instrument/FW6125s.h"
#include "platform/SimFw1394Bus.h"
#include "platform/Fw1394Service.h"
#include "tests/support/FW6125UnitModel.h"
#include "platform/NotifyTarget.h"
#include "tests/app/UnitDeviceFixture.h"
#include "tests/support/CycleStateSeam.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace jx::app;
using namespace jx::apptest;
using namespace jx::instrument;

namespace {

// Tests the info page in two settings: in simulation without a LAN unit, and against the unit
// emulator. Window messages sent to the frame refresh its labels and group visibility, while
// button handlers are called directly and their effect is read from the frame, the simulated bus
// or the lines the emulator received. The counter of new results is static and shared by the
// tests, so those that depend on it set it to zero first. Traffic with the emulator reaches the
// memos only after a Pump.
void Send(TJX1394InfoFrame& F, uint32_t Msg) { jx::platform::SendMessage(F.Handle(), Msg, 0, 0); }

// Takes out carriage returns and drops empty lines at the end only, so "A\r\n\r\nB\r\n" gives "A",
// "", "B". An empty memo gives an empty list and not one empty string, which the cases without
// output rely on.
QStringList MemoLines(const QPlainTextEdit* M)
{
    QStringList L = M->toPlainText().split(u'\n');
    for (QString& S : L)
        S.remove(u'\r');
    while (!L.isEmpty() && L.back().isEmpty())
        L.pop_back();
    return L;
}

class TInfoFrameFixture : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        Start({"/SIM", "/6145"});
        // The frame is built on demand here, before the tests use the pointer to it.
        Main().BuildPage(pgETHInfo);
        ASSERT_NE(Main().JX1394InfoFrame1, nullptr);
    }
    TJX1394InfoFrame& Frame() { return *Main().JX1394InfoFrame1; }
};

class TInfoFrameUnitFixture : public TUnitDeviceFixture {
protected:
    // Calls BuildPage each time it is used, so the tests rely on getting the same frame back: they
    // set a text through one call and click through the next.
    TJX1394InfoFrame& Frame() { return *static_cast<TJX1394InfoFrame*>(Main().BuildPage(pgETHInfo)); }
};

} // namespace

// A 0x anywhere in the text starts a hexadecimal number and what stands before it is ignored, so
// "a0x10" is 16. Without it the whole text must be a decimal number: "16" is 16 and not 22.
TEST(RegisterAddress, TextsOfTheComboBox)
{
    struct Case {
        const char* Text;
        bool Ok;
        uint32_t Address;
    } const Cases[] = {
        {"HW_ID            0x00", true, 0},   {"STATUS_1         0x10", true, 0x10},
        {"HV_ON            0x44", true, 0x44}, {"16", true, 16},
        {"abc", false, 0},                    {"", false, 0},
        {"OP_MODE 0x", false, 0},             {"0x1c", true, 0x1C},
        {"x 0xZZ", false, 0},                 {"a0x10", true, 0x10},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        // Preset to a value that no case expects, so that address 0 of the first entry proves that
        // the function wrote it.
        uint32_t A = 0xFFFF;
        EXPECT_EQ(RegisterAddress(QString::fromLatin1(C.Text), A), C.Ok);
        if (C.Ok)
            EXPECT_EQ(A, C.Address);
    }
}

// Three digits are kept from the first unit on: 51712 / 1024 is 50.5, and 5000000 / 1048576 is
// 4.768, shown as 4.77M. Below 1024 the plain count is shown.
TEST(TrafficText, BytesInUnitsOf1024)
{
    struct Case {
        uint64_t Bytes;
        const char* Text;
    } const Cases[] = {
        {0, "0"},           {500, "500"},          {1023, "1023"},        {1024, "1.00K"},
        {1536, "1.50K"},    {51712, "50.5K"},      {153600, "150K"},      {5000000, "4.77M"},
        {3ULL << 30, "3.00G"}, {(1ULL << 30) * 250, "250G"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(TrafficBytesText(C.Bytes), QString::fromLatin1(C.Text)) << C.Bytes;
    jx::platform::TFormatSettings S = jx::platform::FormatSettings();
    // Fixed to a comma so that the expected 1,234,567 does not depend on the regional settings of
    // the machine.
    S.ThousandSeparator = u',';
    jx::platform::TFormatSettingsGuard G(S);
    EXPECT_EQ(TrafficText(1536, 500, 1234567, 12),
              QStringLiteral("Traffic: Sent 1.50K, Received 500\r\nPackets Sent 1,234,567, Received 12"));
}

TEST_F(TInfoFrameFixture, ReplacesThePlaceholderAndShowsTheRegisterGroupsInSimulation)
{
    EXPECT_EQ(Main().Pages[pgETHInfo], &Frame());
    Send(Frame(), jx::WM_STARTUP_FINISHED);
    // isHidden is used instead of isVisible because it tells whether the group itself was hidden,
    // even when its window has not been shown.
    EXPECT_FALSE(Frame().gbAsyncRead->isHidden());
    EXPECT_FALSE(Frame().gbAsyncWrite->isHidden());
    EXPECT_FALSE(Frame().bnFWReset->isHidden());
    EXPECT_FALSE(Frame().bnReInitOHCI->isHidden());
    EXPECT_TRUE(Frame().gbEthernet->isHidden());
    // Neither LAN nor 1394 device: the register buttons do nothing.
    Frame().cbAsyncRead->SetCaption(QStringLiteral("16"));
    // The address above is valid, so the value 7 can survive only because there is no device to
    // read from.
    Frame().HexEdit2->SetValue(7);
    Frame().bnReadClick();
    Frame().bnWriteClick();
    Frame().bnFWResetClick();
    Frame().bnEthSendClick();
    EXPECT_EQ(Frame().HexEdit2->Value(), 7u);
}

TEST_F(TInfoFrameFixture, UpdateRateOnEverySecondNewResults)
{
    // The label changes on every second message, so the count must start at a known place: 120 is
    // shown, 130 is skipped, 140 is shown, 150 is skipped.
    TJX1394InfoFrame::NewResultsCount = 0;
    const int Rates[] = {120, 130, 140, 150};
    const char* Shown[] = {"120 ms", "120 ms", "140 ms", "140 ms"};
    for (int i = 0; i < 4; ++i) {
        SetCycleTimeOf(FW(), uint32_t(Rates[i]));
        Send(Frame(), jx::WM_NEW_RESULTS);
        EXPECT_EQ(Frame().lbUpdateRate->text(), QString::fromLatin1(Shown[i])) << i;
    }
}

TEST_F(TInfoFrameFixture, SimulatedUnitShowsItsRateAndIdentification)
{
    // The simulated unit delivers a block every 300 ms and names itself as a
    // unit answers the identification query: maker, model, serial, firmware.
    Tick(4);
    // Makes the next message one that updates the label, whatever the ticks before it have
    // counted.
    TJX1394InfoFrame::NewResultsCount = 0;
    Send(Frame(), jx::WM_NEW_RESULTS);
    EXPECT_EQ(Frame().lbUpdateRate->text(), QStringLiteral("300 ms"));
    Send(Frame(), jx::WM_SETTINGS_CHANGED);
    EXPECT_EQ(Frame().lbDeviceID->text(), QStringLiteral("ZAVRA,") + FW().Config().JXModelStr() + QLatin1Char(',') +
                                              FW().Config().SerialNr() + QLatin1Char(',') + FW().Config().SWVersion());
    EXPECT_FALSE(FW().Config().JXModelStr().isEmpty());
}

TEST_F(TInfoFrameFixture, RegistersAndBusResetOnThe1394Unit)
{
    // The unit's model on the simulated bus, its device in the data module.
    jx::platform::TSimFw1394Bus Sim;
    jx::testsupport::TFW6125UnitModel Model(Sim);
    TFWBus Bus(&Sim);
    TFW6125 Unit(&Bus);
    // The scan comes after the model is on the simulated bus; the unit is connected only once it
    // has been found there.
    Bus.ScanDevices();
    ASSERT_TRUE(Unit.IsConnected());
    // Kept to be put back at the end, because Unit lives on this stack frame and the data module
    // outlives it.
    T61xxDeviceAbstract* Old = FW().Device();
    FW().SetDevices(&Unit, FW().ACSDevice());

    struct Case {
        const char* Text;
        bool Reads;
        uint32_t Address;
    } const Cases[] = {{"HW_ID            0x00", true, 0}, {"16", true, 16}, {"no number", false, 0},
                       {"STATUS_5         0x20", true, 0x20}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        // The address is part of the stored value, so reading the wrong register shows: "16" must
        // bring 0xC0DE0010.
        if (C.Reads)
            Model.SetStatus(C.Address, 0xC0DE0000 | C.Address);
        // Preset so that a refused address can be told from a read one; "no number" must leave the
        // 7.
        Frame().HexEdit2->SetValue(7);
        Frame().cbAsyncRead->SetCaption(QString::fromLatin1(C.Text));
        Frame().bnReadClick();
        EXPECT_EQ(Frame().HexEdit2->Value(), C.Reads ? 0xC0DE0000 | C.Address : 7u);
    }
    // Picks the entry from the box's own list, and the next line makes sure that position 11 still
    // is the register whose value is checked on the model.
    Frame().cbAsyncWrite->SetCaption(Frame().cbAsyncWrite->Items().at(11));
    EXPECT_EQ(Frame().cbAsyncWrite->Caption(), QStringLiteral("HV_ON            0x44"));
    Frame().HexEdit1->SetValue(0x1234);
    Frame().bnWriteClick();
    EXPECT_EQ(Model.Command(0x44), 0x1234u);

    const uint32_t Resets = Sim.BusResetCount();
    Frame().bnFWResetClick();
    EXPECT_EQ(Sim.BusResetCount(), Resets + 1);
    // With a bus its host controller is enabled again (a long reset of the card).
    jx::platform::SimOhciController().Clear();
    Frame().bnReInitOHCIClick();
    EXPECT_EQ(Bus.OHCIResetCount(), 1);
    // With a bus present the reset goes through the bus object, so the direct controller calls
    // must stay empty.
    EXPECT_TRUE(jx::platform::SimOhciController().Calls().empty());
    FW().SetDevices(Old, FW().ACSDevice());
}

TEST_F(TInfoFrameFixture, HostControllerCallWithoutBusIsRecorded)
{
    // The direct path is taken only without a bus, so a bus left over from another test would make
    // this one meaningless.
    ASSERT_EQ(TFWBus::Bus(), nullptr);
    jx::platform::SimOhciController().Clear();
    Frame().bnReInitOHCIClick();
    EXPECT_EQ(jx::platform::SimOhciController().Calls(), (std::vector<bool>{false, true}));
}

TEST_F(TInfoFrameFixture, DebugTraceSwitchesTheThreshold)
{
    // The threshold is global to the process, so the old value is put back for the tests that
    // follow.
    const int Old = jx::foundation::DbgLevel;
    Frame().cbTrace->SetState(1);
    Frame().cbTraceClick();
    EXPECT_EQ(jx::foundation::DbgLevel.load(), 0);
    Frame().cbTrace->SetState(0);
    Frame().cbTraceClick();
    EXPECT_EQ(jx::foundation::DbgLevel.load(), 5);
    jx::foundation::DbgLevel = Old;
}

// ---- on the unit emulator ------------------------------------------------------------

TEST_F(TInfoFrameUnitFixture, LanUnitShowsTheEthernetGroupAndItsCounters)
{
    Send(Frame(), jx::WM_STARTUP_FINISHED);
    EXPECT_TRUE(Frame().gbAsyncRead->isHidden());
    EXPECT_TRUE(Frame().gbAsyncWrite->isHidden());
    EXPECT_TRUE(Frame().bnFWReset->isHidden());
    EXPECT_TRUE(Frame().bnReInitOHCI->isHidden());
    EXPECT_FALSE(Frame().gbEthernet->isHidden());
    TJX1394InfoFrame::NewResultsCount = 0;
    Send(Frame(), jx::WM_NEW_RESULTS);
    EXPECT_EQ(Frame().lbPassed->text(), QStringLiteral("0/0"));
    // Compared only up to the sent packets; the number received is left open.
    EXPECT_TRUE(Frame().lbTraffic->text().startsWith(QStringLiteral("Traffic: Sent 0, Received 0\r\nPackets Sent 0")));
    Dev.SetDeviceId(QStringLiteral("Unit 42"));
    Send(Frame(), jx::WM_SETTINGS_CHANGED);
    EXPECT_EQ(Frame().lbDeviceID->text(), QStringLiteral("Unit 42"));
}

TEST_F(TInfoFrameUnitFixture, CommandLineIsEchoedAndQueriesReadOneAnswer)
{
    // The expected answer comes from the emulator's default configuration, so a change of that
    // text needs no change here.
    const std::string Idn = jx::testsupport::TUnitEmulatorConfig().IdnText;
    struct Case {
        const char* Line;
        QStringList Sent, Received;
        std::vector<std::string> UnitGot;
    } const Cases[] = {
        {"GAIN 3, 1", {"GAIN 3, 1"}, {}, {"GAIN 3, 1"}},
        {"*IDN?", {"*IDN?"}, {QString::fromStdString(Idn)}, {"*IDN?"}},
        {"   ", {}, {}, {}},
        {"", {}, {}, {}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Line);
        // Marks the emulator's log so that LinesSince returns only what this case has sent.
        const size_t From = Mark();
        // Delivers what is still queued before the memos are cleared; a late line would otherwise
        // land in this case.
        Pump();
        Frame().bnClearWindowsClick();
        Frame().edEthWrite->setText(QString::fromLatin1(C.Line));
        Frame().bnEthSendClick();
        Pump();
        EXPECT_EQ(MemoLines(Frame().mm6125), C.Sent);
        EXPECT_EQ(MemoLines(Frame().mmACS), C.Received);
        EXPECT_EQ(LinesSince(From), C.UnitGot);
    }
}

TEST_F(TInfoFrameUnitFixture, UnansweredQuerySaysTimeOut)
{
    jx::testsupport::TUnitFaults F;
    // The emulator stays silent, so the query must end by its time limit, shortened below to keep
    // the test quick.
    F.Mute = true;
    Emu.SetFaults(F);
    Dev.LanDevice()->SetTimeOut(200);
    Frame().edEthWrite->setText(QStringLiteral("STATUS?"));
    Frame().bnEthSendClick();
    Pump();
    EXPECT_TRUE(MemoLines(Frame().mmACS).contains(QStringLiteral("TimeOut")));
}

TEST_F(TInfoFrameUnitFixture, LineSentDuringTheStatusPollGetsItsOwnAnswer)
{
    const QString Idn = QString::fromStdString(jx::testsupport::TUnitEmulatorConfig().IdnText);
    Frame().edEthWrite->setText(QStringLiteral("*IDN?"));
    Frame().bnEthSendClick();
    Pump();
    Frame().bnClearWindowsClick();
    std::atomic<bool> Stop{false};
    std::atomic<int> Polls{0};
    // From here to the join no fatal assertion may be added: leaving the body while the thread is
    // still joinable would end the whole process.
    std::thread Poll([&] {
        while (!Stop) {
            Dev.UpdateStatus();
            ++Polls;
        }
    });
    // Lines go out until the poll has run beside them a few times, bounded by
    // what the memos keep (a starved poll thread gets time, not more lines).
    int N = 0;
    const int MaxLines = jx::app::TJX1394InfoFrame::cTraceLines / 2;
    // At least 20 lines go out. After that it goes on only while fewer than 5 polls have run, and
    // never past MaxLines, so that the memos still hold the complete exchange for the exact
    // comparison.
    while (N < 20 || (Polls < 5 && N < MaxLines)) {
        Frame().bnEthSendClick();
        ++N;
        if (N >= 20 && Polls < 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Stop = true;
    Poll.join();
    Pump();
    EXPECT_GT(Polls.load(), 0);
    const QStringList Got = MemoLines(Frame().mmACS);
    // Exactly N identical answers: one lost, mixed up with a status answer or added by the poll
    // would change the list.
    EXPECT_EQ(Got, QStringList(N, Idn)) << "the poll stays out of the memos";
    EXPECT_EQ(MemoLines(Frame().mm6125), QStringList(N, QStringLiteral("*IDN?")));
}
