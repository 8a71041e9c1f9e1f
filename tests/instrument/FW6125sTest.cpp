// The IEEE 1394 bus, its nodes, the measuring unit and the PC's calibration
// source on the simulated bus with the unit's model as node.
#include "instrument/FW6125s.h"
#include "instrument/FWACSourceDevice.h"
#include "tests/support/FW6125UnitModel.h"
#include "platform/Fw1394Linux.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

using namespace jx::instrument;
using namespace jx::platform;
using jx::testsupport::TFW6125UnitModel;

namespace {

// Runs the event loop until Done or 5 s passed.
template <class F>
bool WaitFor(F Done, int Ms = 5000)
{
    QElapsedTimer T;
    T.start();
    while (!Done() && T.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more after the loop, so that a condition met by the last round of events still
    // counts when the time is up.
    return Done();
}

class FW1394Fixture : public ::testing::Test {
protected:
    // The order of the members matters: the override refers to the clock, so it is built after it
    // and destroyed before it. A bus made in a test body is gone before any of the three.
    TManualClock Clock{100000};
    TClockOverride ClockGuard{Clock};
    TSimFw1394Bus Sim;
};

class FW1394Bus : public FW1394Fixture {};
class FW1394Device : public FW1394Fixture {};
class FW6125Unit : public FW1394Fixture {};
class FWACSource : public FW1394Fixture {};

} // namespace

TEST_F(FW1394Bus, OnlyOneBusAndNoDeviceWithoutOne)
{
    try {
        TFWDevice D(nullptr);
        FAIL() << "a device without bus";
    } catch (const std::logic_error& E) {
        EXPECT_STREQ(E.what(), "TFWDevice.Create: at one TFWBus has to be available");
    }
    {
        TFWBus Bus(&Sim);
        EXPECT_EQ(TFWBus::Bus(), &Bus);
        try {
            TFWBus Second(&Sim);
            FAIL() << "a second bus";
        } catch (const std::logic_error& E) {
            EXPECT_STREQ(E.what(), "TFWBus.Create: only one TFWBus possible");
        }
        EXPECT_EQ(TFWBus::Bus(), &Bus);
        // Declared after the bus, so it is destroyed first and does not outlive the bus it refers
        // to.
        TFWDevice D;   // takes the program's bus
        EXPECT_EQ(&D.Bus(), &Bus);
    }
    EXPECT_EQ(TFWBus::Bus(), nullptr);
    // Creating a bus again shows that neither the refused second one nor the destroyed first one
    // still occupies the single place.
    TFWBus Again(&Sim);
}

TEST_F(FW1394Bus, ScanFindsTheUnitByItsUniqueId)
{
    TSimFw1394NodeInfo Other;
    Other.Guid = 0x0011223344556677ull;
    Other.NodeNumber = 2;
    Sim.AddNode(Other);
    TFW6125UnitModel Model(Sim);
    TFWBus Bus(&Sim);
    TFW6125 Unit(&Bus);
    Unit.SetName(QStringLiteral("FW6125"));
    TFWDevice Foreign(&Bus);
    // No node carries this GUID, so the device stays unconnected although the scan finds two
    // nodes.
    Foreign.SetGUID(0x12345678, 0x9ABCDEF0);

    Bus.ScanDevices();
    EXPECT_EQ(Bus.NumDevices(), 2);
    EXPECT_TRUE(Unit.IsConnected());
    EXPECT_FALSE(Foreign.IsConnected());
    ASSERT_EQ(Bus.ActDevices().size(), 1u);
    EXPECT_EQ(Bus.ActDevices()[0], &Unit);
    EXPECT_EQ(Unit.UniqID(), TFW6125UnitModel::cGuid);
    // A 1394 node address has the bus number in its upper 10 bits and the node in the lower 6: the
    // local bus 0x3FF gives 0xFFC0, and node 1 makes it 0xFFC1.
    EXPECT_EQ(Unit.NodeAdr().NodeNmb, 0xFFC1);
    // The driver lists the nodes by GUID: the unit is the second of the two.
    EXPECT_EQ(Unit.FWDeviceId(), 1);
    EXPECT_TRUE(Unit.Vhpd().IsOpen());
    ASSERT_NE(Bus.SelDevice(), nullptr);
    EXPECT_TRUE(Bus.ScanTimer().isActive());
    EXPECT_EQ(Bus.ScanTimer().interval(), 2000);
    EXPECT_GE(Bus.BusCycleTimeSeconds(), 0.0);
}

TEST_F(FW1394Bus, EmptyScanResetsTheHostControllerAndLeavesNoActiveDevice)
{
    TFWBus Bus(&Sim);
    TFW6125 Unit(&Bus);
    TFWACSourceDevice Source(&Bus);   // the PC itself needs no node
    // Counted before the scan, so that the check below sees the one reset the empty scan causes
    // and not those from setting up.
    const uint32_t Resets = Sim.BusResetCount();
    Bus.ScanDevices();
    EXPECT_FALSE(Bus.HasDevices());
    EXPECT_FALSE(Unit.IsConnected());
    EXPECT_TRUE(Source.IsConnected());
    EXPECT_TRUE(Bus.ActDevices().empty());
    EXPECT_EQ(Bus.SelDevice(), nullptr);
    EXPECT_EQ(Bus.OHCIResetCount(), 1);
    EXPECT_EQ(Sim.BusResetCount(), Resets + 1);   // the long reset of the card
    // An empty scan sets 5000 ms, against the 2000 ms of a scan that found nodes.
    EXPECT_EQ(Bus.ScanTimer().interval(), 5000);
    // Without an open node there is no cycle timer to read: -1 stands for that in seconds, while
    // the raw value is 0.
    EXPECT_DOUBLE_EQ(Bus.BusCycleTimeSeconds(), -1.0);
    EXPECT_EQ(Bus.BusCycleTimeRaw(), 0u);
    EXPECT_FALSE(Bus.ForceBusReset(true));
}

TEST_F(FW1394Bus, AFailedScanRaisesAndReleasesItsLock)
{
    TFW6125UnitModel Model(Sim);
    TFWBus Bus(&Sim);
    TFW6125 Unit(&Bus);
    const struct {
        uint32_t Code;
        const char* Text;
    } Cases[] = {
        {IOCTL_VHPD_GET_ADDR_FROM_DEVICE_OBJECT, "Failed to get address for device 0 ("},
        {IOCTL_VHPD_GET_CONFIG_INFO_PARAMS, "Failed to get Config ROM for device 0 ("},
    };
    for (const auto& C : Cases) {
        // The fault has to be used up by the one scan that follows, since the scan at the end of
        // the round is expected to succeed.
        Sim.FailRequest(C.Code, VHPD_STATUS_DEVICE_NOT_WORKING);
        try {
            Bus.ScanDevices();
            // Unlike FAIL this does not leave the test, so the lock is still checked when the scan
            // did not throw.
            ADD_FAILURE() << C.Text;
        } catch (const std::runtime_error& E) {
            // rfind with position 0 matches at the start only, which leaves the part after the
            // parenthesis open.
            EXPECT_EQ(std::string(E.what()).rfind(C.Text, 0), 0u) << E.what();
        }
        // The lock is free again, and the next scan goes through.
        auto Taken = std::async(std::launch::async, [&] {
            // Taken in another thread, because a lock that its owner may take repeatedly would let
            // this thread through even if the scan had kept it.
            Bus.Lock();
            Bus.Unlock();
        });
        if (Taken.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // The future's destructor waits for the task, so leaving the test with the lock still
            // held would hang. Unlocking here lets the task finish first.
            Bus.Unlock();
            FAIL() << "the scan lock was kept after " << C.Text;
        }
        EXPECT_TRUE(Bus.TryScanDevices());
        EXPECT_TRUE(Unit.IsConnected());
    }
}

TEST_F(FW1394Bus, BroadcastsArrivalRemovalAndShortNames)
{
    TFWBus Bus(&Sim);
    TFW6125 Unit(&Bus);
    std::vector<uint32_t> Seen;
    Bus.OnFWNotify = [&](TMessage& M) { Seen.push_back(uint32_t(M.WParam)); };
    const int Params = Sim.RequestCount(IOCTL_VHPD_GET_CONFIG_INFO_PARAMS);

    // A name shorter than 5 characters only gets the result.
    TMessage Short;
    Short.Msg = jx::WM_DEVICECHANGE;
    Short.WParam = jx::DBT_DEVICEARRIVAL;
    Short.Data = QStringLiteral("fw1");
    Bus.MsgWnd()->Dispatch(Short);
    EXPECT_EQ(Short.Result, 1);
    EXPECT_TRUE(Seen.empty());
    EXPECT_FALSE(Unit.CancelIO());

    // Arrival: a scan finds the unit.
    auto Model = std::make_unique<TFW6125UnitModel>(Sim);
    // With no packets to send, the model only shows whether the start commands reached it; no
    // measuring blocks get in the way.
    Model->SetPacketBudget(0);
    Bus.PollDeviceInterfaces();
    EXPECT_EQ(Seen, std::vector<uint32_t>{jx::DBT_DEVICEARRIVAL});
    EXPECT_GT(Sim.RequestCount(IOCTL_VHPD_GET_CONFIG_INFO_PARAMS), Params);
    EXPECT_TRUE(Unit.IsConnected());
    EXPECT_TRUE(Unit.CancelIO());   // until the scan has settled
    EXPECT_FALSE(Unit.ScanFinished());
    // Called by hand in place of the 2 s timer. It ends the time in which transfers are cancelled
    // and starts the measurement, so the stream is off until here.
    Bus.OnScanTimer();
    EXPECT_FALSE(Unit.CancelIO());
    EXPECT_TRUE(Unit.ScanFinished());
    EXPECT_TRUE(Model->Streaming());

    // Removal: the unit stops measuring and is not connected any more.
    Sim.RemoveNode(TFW6125UnitModel::cGuid);
    // The poll reports differences from its previous look: the missing node gives one removal, and
    // the repeated poll below gives nothing.
    Bus.PollDeviceInterfaces();
    EXPECT_EQ(Seen.back(), jx::DBT_DEVICEREMOVECOMPLETE);
    EXPECT_FALSE(Unit.IsConnected());
    EXPECT_EQ(Unit.ListenThread(), nullptr);
    // The raw data belongs to the listener, so it goes with it; a reader has to expect null once
    // the unit is gone.
    EXPECT_EQ(Unit.RawData(), nullptr);
    EXPECT_TRUE(Bus.ActDevices().empty());
    Bus.PollDeviceInterfaces();   // nothing changed
    EXPECT_EQ(Seen.size(), 2u);
}

TEST_F(FW1394Bus, BusResetFromTheResetThreadRescansInTheMainThread)
{
    TFW6125UnitModel Model(Sim);
    TFWBus Bus(&Sim);
    TFW6125 Unit(&Bus);
    Bus.ScanDevices();   // starts the reset thread
    const int Before = Sim.RequestCount(IOCTL_VHPD_GET_CONFIG_INFO_PARAMS);
    // Let the thread open node 0 and wait.
    ASSERT_TRUE(WaitFor([&] { return Sim.RequestCount(IOCTL_VHPD_WAIT_FOR_RESET_NOTIFICATION) > 0; }));
    // Raised only after the thread's wait request was seen, as a reset before that would have
    // nobody waiting for it.
    Sim.BusReset();
    // The rescan runs in this thread, from the event loop that WaitFor drives; merely sleeping
    // here would not let it happen.
    EXPECT_TRUE(WaitFor([&] { return Sim.RequestCount(IOCTL_VHPD_GET_CONFIG_INFO_PARAMS) > Before; }));
    EXPECT_TRUE(Unit.IsConnected());

    // A reset the program asks for: the devices stop their transfers first.
    const uint32_t Resets = Sim.BusResetCount();
    EXPECT_TRUE(Bus.ForceBusReset(true));
    EXPECT_EQ(Sim.BusResetCount(), Resets + 1);
    // The cancelled state outlasts the call, so transfers stay blocked after the forced reset has
    // been sent.
    EXPECT_TRUE(Unit.CancelIO());
}

TEST_F(FW1394Device, CommandWritesAndStatusReadsOnTheRegisters)
{
    TFW6125UnitModel Model(Sim);
    TFWBus Bus(&Sim);
    TFW6125 Unit(&Bus);
    Bus.ScanDevices();
    // Command 20 <- 257 lands at 0xFFFF:F0000B14; without swapping the unit
    // gets the host's bytes as they lie.
    const struct {
        bool SwapBytes;
        uint32_t Written, Seen, Status, Read;
    } Cases[] = {
        {true, 257, 257, 0x31214352, 0x31214352},
        {false, 257, 0x01010000, 0x31214352, 0x52432131},
    };
    for (const auto& C : Cases) {
        Unit.SetDoAsyncSwapBytes(C.SwapBytes);
        EXPECT_EQ(Unit.AsyncWriteCmd(20, C.Written), 0u);
        EXPECT_EQ(Model.Command(20), C.Seen);
        uint32_t Back = 0;
        EXPECT_EQ(Unit.AsyncReadCmd(20, Back), 0u);
        // Reading back gives the written value in both modes, since the swap is either done on
        // both ways or on neither. It therefore cannot show a wrong setting; the model's view
        // above can.
        EXPECT_EQ(Back, C.Written);
        Model.SetStatus(20, C.Status);
        uint32_t Q = 0;
        EXPECT_EQ(Unit.AsyncReadStatus(20, Q), 0u);
        EXPECT_EQ(Q, C.Read);
        EXPECT_EQ(Unit.AsyncReadCSR(0x400, Q), 0u) << "CSR space";
        Unit.AsyncWriteCmd(20, C.SwapBytes ? 0 : 0);
    }
    Unit.SetDoAsyncSwapBytes(true);

    // Driver errors are reported to the device's error event.
    std::vector<uint32_t> Errors;
    Unit.FOnError = [&](TFWDevice*, uint32_t S) { Errors.push_back(S); };
    Sim.FailRequest(IOCTL_VHPD_ASYNC_WRITE, VHPD_STATUS_DEVICE_NOT_WORKING);
    EXPECT_EQ(Unit.AsyncWriteCmd(24, 2), VHPD_STATUS_DEVICE_NOT_WORKING);
    // Preset to a value other than 0, to show that a failed read clears the result instead of
    // leaving the old one.
    uint32_t Q = 77;
    EXPECT_EQ(Unit.AsyncReadStatus(0x100, Q), VHPD_STATUS_UNIT_BUSY);   // nothing there
    EXPECT_EQ(Q, 0u);
    EXPECT_EQ(Errors, (std::vector<uint32_t>{VHPD_STATUS_DEVICE_NOT_WORKING, VHPD_STATUS_UNIT_BUSY}));

    // No transaction while transfers are cancelled.
    const int Writes = Sim.RequestCount(IOCTL_VHPD_ASYNC_WRITE);
    Unit.SetCancelIO(true);
    // A cancelled transaction also returns 0, so a result of 0 does not prove that the value
    // reached the unit. The unchanged request count shows that the driver was not asked.
    EXPECT_EQ(Unit.AsyncWriteCmd(24, 3), 0u);
    EXPECT_EQ(Unit.AsyncReadStatus(20, Q), 0u);
    EXPECT_EQ(Sim.RequestCount(IOCTL_VHPD_ASYNC_WRITE), Writes);
}

TEST_F(FW1394Device, ATransactionNeverRunsBesideAnotherOnTheNode)
{
    TFW6125UnitModel Model(Sim);
    TFWBus Bus(&Sim);
    TFW6125 Unit(&Bus);
    Bus.ScanDevices();
    std::vector<uint32_t> Errors;
    Unit.FOnError = [&](TFWDevice*, uint32_t S) { Errors.push_back(S); };
    // The first write holds the node for 2600 ms after it was sent.
    std::thread First([&] { Unit.AsyncWriteCmd(8, 1, 2600); });
    // The second write may start only when the first is known to hold the node; otherwise it could
    // get in ahead of it.
    ASSERT_TRUE(WaitFor([&] { return Model.Command(8) == 1; }));
    // This write gives up while the 2600 ms are still running, and its value does not reach the
    // register.
    EXPECT_EQ(Unit.AsyncWriteCmd(12, 5), VHPD_STATUS_REQUEST_TIMEOUT);
    EXPECT_EQ(Model.Command(12), 0u);
    // After the join the first write has let go of the node, and the error list is no longer
    // shared with another thread.
    First.join();
    EXPECT_EQ(Errors, std::vector<uint32_t>{VHPD_STATUS_REQUEST_TIMEOUT});
    EXPECT_EQ(Unit.AsyncWriteCmd(12, 5), 0u);
    EXPECT_EQ(Model.Command(12), 5u);
}

TEST_F(FW6125Unit, ScanFinishedStartsTheStreamWithTheStartCommands)
{
    TFW6125UnitModel Model(Sim);
    Model.SetPacketBudget(1650);
    TFWBus Bus(&Sim);
    TFW6125 Unit(&Bus);
    Unit.SetName(QStringLiteral("FW6125"));
    EXPECT_EQ(Unit.StartupState(), 1);
    EXPECT_TRUE(Unit.Is6125());
    std::vector<std::pair<uint64_t, uint32_t>> Writes;
    // Records the address and the quadlet as the node receives them; the returned 0 reports
    // success to the writer.
    Sim.SetWriteHandler(TFW6125UnitModel::cGuid, [&](uint64_t A, uint32_t Q) {
        Writes.push_back({A, Q});
        return 0u;
    });
    Bus.ScanDevices();
    Bus.OnScanTimer();
    EXPECT_EQ(Unit.StartupState(), 2);
    // 0xB10 is command 16 and 0xB14 command 20. Both are written twice, first with the bare value
    // (0 and 1), then with 256 added (256 and 257), and the order is part of the check.
    const std::vector<std::pair<uint64_t, uint32_t>> Start = {
        {0xFFFFF0000B10, 0}, {0xFFFFF0000B10, 256}, {0xFFFFF0000B14, 1}, {0xFFFFF0000B14, 257}};
    EXPECT_EQ(Writes, Start);
    ASSERT_NE(Unit.ListenThread(), nullptr);
    EXPECT_TRUE(Unit.ListenThread()->IsRunning());
    EXPECT_EQ(Unit.ListenThread()->MaxBytesPerIsoFrame(), 176u);
    EXPECT_EQ(Unit.ListenThread()->NumberOfBuffers(), 16u);
    // The data module reads the listener's fast block as the device's raw data.
    EXPECT_EQ(Unit.RawData(), &Unit.ListenThread()->FastRawData());
    EXPECT_EQ(Unit.RangeREF(), 2);
    EXPECT_TRUE(Unit.WatchdogTimer().isActive());
}

// Traced on 0x31214352: the low byte 0x52 gives reference range 2, and its upper digit 5 is gain 1
// plus the overload bit 4. The next byte 0x43 gives test range 3, gain 0 and overload. The upper
// digits of 0x21 and 0x31 are the line gain 2 and the PA gain 3.
TEST_F(FW6125Unit, Status20Decoding)
{
    TFW6125UnitModel Model(Sim);
    TFWBus Bus(&Sim);
    TFW6125 Unit(&Bus);
    Bus.ScanDevices();
    int Posted = 0;
    Bus.OnFWNotify = [&](TMessage& M) { Posted += M.Msg == jx::WM_FW_DEVICE_STATUS; };
    const struct {
        TFWOPMode Mode;
        uint32_t Q;
        int RangeREF, GainREF, RangeDUT, GainDUT, GainLINE, GainPA;
        bool OvlRef, OvlDut;
    } Cases[] = {
        {opMeasure, 0x31214352, 2, 1, 3, 0, 2, 3, true, true},
        {opMeasure, 0x00000000, 0, 0, 0, 0, 0, 0, false, false},
        {opMeasure, 0x00003015, 5, 1, 0, 3, 0, 0, false, false},
        // Outside the measuring mode the ranges stay as set.
        {opEmergency, 0x00000703, 0, 0, 0, 0, 0, 0, false, false},
    };
    for (const auto& C : Cases) {
        Unit.SetOpMode(C.Mode);
        // Both inputs go back to range 0 before each case, so a decoded range cannot be left over
        // from the one before. In the last case, 0x703 must not change them.
        Unit.SetShuntREF(0, gnGain1, gnGain1);
        Unit.SetShuntDUT(0, gnGain1, gnGain1);
        Model.SetStatus(20, C.Q);
        Posted = 0;
        // Longer than the 3 s an overload is held, so the flags of the first case have run out
        // before the second expects them clear.
        Clock.Advance(3500);
        Unit.UpdateStatus();
        EXPECT_TRUE(WaitFor([&] { return Posted > 0; })) << std::hex << C.Q;
        EXPECT_EQ(Unit.RangeREF(), C.RangeREF) << std::hex << C.Q;
        EXPECT_EQ(int(Unit.GainREF()), C.GainREF) << std::hex << C.Q;
        EXPECT_EQ(Unit.RangeDUT(), C.RangeDUT) << std::hex << C.Q;
        EXPECT_EQ(int(Unit.GainDUT()), C.GainDUT) << std::hex << C.Q;
        EXPECT_EQ(int(Unit.GainLINE()), C.GainLINE) << std::hex << C.Q;
        EXPECT_EQ(int(Unit.GainPA()), C.GainPA) << std::hex << C.Q;
        EXPECT_EQ(Unit.HW_OVL_REF(), C.OvlRef) << std::hex << C.Q;
        EXPECT_EQ(Unit.HW_OVL_DUT(), C.OvlDut) << std::hex << C.Q;
        EXPECT_EQ(Unit.LastStatusUpdate(), Clock.GetTickCount());
    }
    // An unchanged quadlet posts nothing.
    Posted = 0;
    Unit.UpdateStatus();
    // The result is ignored because running into the 100 ms limit is the good case; the wait gives
    // a wrongly posted message time to arrive.
    WaitFor([&] { return Posted > 0; }, 100);
    EXPECT_EQ(Posted, 0);
}

TEST_F(FW6125Unit, OverloadIsHeldFor3sFromItsRisingEdge)
{
    TFW6125UnitModel Model(Sim);
    TFWBus Bus(&Sim);
    TFW6125 Unit(&Bus);
    Bus.ScanDevices();
    Unit.SetOpMode(opMeasure);
    // Bit 6 is the reference input's overload, the same bit that is set in 0x52 of the decoding
    // test.
    Model.SetStatus(20, 1u << 6);
    Unit.UpdateStatus();
    EXPECT_TRUE(Unit.HW_OVL_REF());
    Model.SetStatus(20, 0);
    Unit.UpdateStatus();
    // The status is already clear, so only the hold time keeps the flag up: still set after 2999
    // ms, gone at 3000. The manual clock makes this limit exact.
    Clock.Advance(2999);
    EXPECT_TRUE(Unit.HW_OVL_REF());
    Clock.Advance(1);
    EXPECT_FALSE(Unit.HW_OVL_REF());
    EXPECT_FALSE(Unit.HW_OVL_DUT());
}

TEST_F(FW6125Unit, StartupStatesAndTheSourceCheck)
{
    TFW6125UnitModel Model(Sim);
    Model.SetPacketBudget(0);
    TFWBus Bus(&Sim);
    TFW6125 Unit(&Bus);
    Bus.ScanDevices();
    // The end of the scan takes the unit from state 1 to 2. From there the ticks, called by hand,
    // lead through 3 and 4 to 0, the measuring state.
    Bus.OnScanTimer();
    ASSERT_EQ(Unit.StartupState(), 2);
    Unit.OnWatchdogTimer();
    EXPECT_EQ(Unit.StartupState(), 3);
    EXPECT_EQ(Unit.WatchdogTimer().interval(), 4000);
    Unit.OnWatchdogTimer();   // without a source the unit waits in 3
    EXPECT_EQ(Unit.StartupState(), 3);
    {
        // The source lives in this inner scope only, so that its destruction while the unit still
        // refers to it is tested as well.
        TFWACSourceDevice Source(&Bus);
        Unit.SetACSource(&Source);
        Unit.OnWatchdogTimer();
        EXPECT_EQ(Unit.StartupState(), 4);
        Unit.OnWatchdogTimer();
        EXPECT_EQ(Unit.StartupState(), 0);
        EXPECT_TRUE(Unit.CalibrationDone());
    }
    EXPECT_EQ(Unit.ACSource(), nullptr);   // the freed source is forgotten
    Unit.OnWatchdogTimer();
    // The tick interval depends on the state: 4000 ms while the calibration check is under way,
    // 500 ms once measuring.
    EXPECT_EQ(Unit.WatchdogTimer().interval(), 500);
    // A unit whose calibration is done goes from 2 straight to 0.
    Bus.OnScanTimer();
    ASSERT_EQ(Unit.StartupState(), 2);
    Unit.OnWatchdogTimer();
    EXPECT_EQ(Unit.StartupState(), 0);
}

TEST_F(FW6125Unit, TransmissionStartedThenStopped)
{
    TFW6125UnitModel Model(Sim);
    Model.SetPacketBudget(2 * 1650);   // two buffers, two fast blocks
    TFWBus Bus(&Sim);
    TFW6125 Unit(&Bus);
    std::vector<uint32_t> Notes, Errors;
    Unit.OnNotification = [&](TFWDevice*, TMessage& M) { Notes.push_back(M.Msg); };
    Unit.FOnError = [&](TFWDevice*, uint32_t S) { Errors.push_back(S); };
    Bus.ScanDevices();
    Bus.OnScanTimer();
    ASSERT_TRUE(WaitFor([&] { return Unit.FastMeasCount() >= 2; }));
    // The tick compares the block count with the one it kept last time. Here 2 blocks against none
    // report the start; at the next tick 2 against 2 means that the stream has stopped.
    Unit.OnWatchdogTimer();
    EXPECT_EQ(std::count(Notes.begin(), Notes.end(), jx::WM_FW_TRANSMISSION_STARTED), 1);
    EXPECT_EQ(Unit.LastMeasCount(), 2);
    EXPECT_EQ(Unit.Error(), 0);
    // No block since the last tick: the stream stopped.
    Unit.OnWatchdogTimer();
    EXPECT_EQ(Unit.Error(), 100);
    EXPECT_EQ(Errors, std::vector<uint32_t>{100});
    EXPECT_EQ(Unit.WatchdogTimer().interval(), 5000);
    // The next start replaces the listener, and blocks come again.
    ASSERT_GT(Unit.ListenThread()->TotalBytesTransferred(), 0);
    Unit.StartMeasurement();
    ASSERT_NE(Unit.ListenThread(), nullptr);
    EXPECT_EQ(Unit.ListenThread()->TotalBytesTransferred(), 0);
    // The first budget is used up, so without a new one the restarted stream would stay silent.
    Model.SetPacketBudget(1650);
    Sim.Pump();
    EXPECT_TRUE(WaitFor([&] { return Unit.FastMeasCount() >= 1; }));
    EXPECT_EQ(Unit.Error(), 0);
}

// The source's voltage maps onto its DAC's range, 0 .. full scale: beyond either end it is set
// at that end.
TEST_F(FWACSource, VoltageIsSetWithinTheDACRange)
{
    TFWBus Bus(&Sim);
    TFWACSourceDevice Source(&Bus);
    // The effective value of a sine of 5 V from peak to peak, about 1.768 V. Half of it maps to
    // 16384 of 32768.
    const double Full = 5.0 / (2 * std::sqrt(2.0)); // V at full scale
    const struct {
        double U;
        uint32_t Amplitude;
    } Cases[] = {
        {0, 0}, {Full / 2, 16384}, {Full, 32768}, {Full * 1.5, 32768}, {1e30, 32768}, {-1, 0}, {-1e30, 0}, {NAN, 0},
    };
    for (const auto& C : Cases) {
        // The voltage has to be limited before it becomes an integer: converting 1e30, a negative
        // value or NAN to an unsigned type directly is undefined. NAN also fails every comparison,
        // yet must end at 0.
        Source.SetVoltageEff(C.U);
        EXPECT_EQ(Source.Amplitude(), C.Amplitude) << C.U;
    }
}

TEST_F(FWACSource, StartStreamsTheSineAndReInitStopsIt)
{
    TFW6125UnitModel Model(Sim);
    TFWBus Bus(&Sim);
    TFWACSourceDevice Source(&Bus);
    Source.SetName(QStringLiteral("ACSource"));
    EXPECT_TRUE(Source.LocalNode());
    EXPECT_EQ(Source.Channel(), 2);
    // Without nodes on the bus nothing happens.
    Source.Start();
    EXPECT_EQ(Source.Talker(), nullptr);

    Bus.ScanDevices();
    Sim.SetTransmitCapacity(5);
    Source.SetVoltageEff(1.0);
    EXPECT_EQ(Source.Amplitude(), uint32_t(std::lround(2 * std::sqrt(2.0) / 5.0 * 32768)));
    // 1 V becomes step 18536. One step is about 0.054 mV, so the rounding stays well within the
    // tolerance.
    EXPECT_NEAR(Source.VoltageEff(), 1.0, 1e-4);
    Source.SetFrequency(60);
    Source.Start();
    ASSERT_NE(Source.Talker(), nullptr);
    EXPECT_EQ(Source.Talker()->Channel(), 2u);
    // The talker takes the frequency in tenths of a hertz: 60 Hz is 600.
    EXPECT_EQ(Source.Talker()->NewFrequency(), 600u);
    ASSERT_TRUE(WaitFor([&] { return Sim.Transmitted(2).size() >= 5; }));
    // Running: the talker's time stamps moved since the previous look.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The result is dropped on purpose: the call only stores the time stamps that the next one is
    // compared with.
    Source.IsRunning();
    // Room for five more buffers, which is why ten in all are awaited next.
    Sim.SetTransmitCapacity(5);
    EXPECT_TRUE(WaitFor([&] { return Sim.Transmitted(2).size() >= 10; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // the talker refills
    EXPECT_TRUE(Source.IsRunning());
    // A bus that takes no more buffers stalls it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Again only sets the mark. With the bus full the stamps no longer move, so the second call
    // finds the source stalled.
    Source.IsRunning();
    EXPECT_FALSE(Source.IsRunning());
    // On the source, command 24 sets the running talker's frequency directly, here 55.5 Hz,
    // without a restart.
    Source.AsyncWriteCmd(24, 555);
    EXPECT_EQ(Source.Talker()->NewFrequency(), 555u);
    uint32_t Q = 9;
    // The PC's own device has no registers to read on the bus: the call succeeds and replaces the
    // preset 9 by 0.
    EXPECT_EQ(Source.AsyncReadCSR(0, Q), 0u);
    EXPECT_EQ(Q, 0u);

    // The talker's request for a restart: error 101 and a stop.
    std::vector<uint32_t> Errors;
    Source.FOnError = [&](TFWDevice*, uint32_t S) { Errors.push_back(S); };
    // Posted to the bus's window, so the source handles it when the event loop runs and not within
    // this call.
    PostMessage(Bus.MsgWnd(), WM_PCACReInit, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return Source.Talker() == nullptr; }));
    EXPECT_EQ(Errors, std::vector<uint32_t>{101});
    EXPECT_FALSE(Source.IsRunning());

    // Channel 5 is no source channel.
    Source.AsyncWriteCmd(12, 5);
    // Command 12 sets the channel without complaint; it is the start that refuses it, by creating
    // no talker.
    Source.Start();
    EXPECT_EQ(Source.Talker(), nullptr);
}

TEST(FW1394LinuxBus, WithoutAnyNodeTheScanEndsCleanly)
{
    // Two empty directories take the place of the system's own, so the result does not depend on
    // the machine running the test. Declared first, they outlast the bus.
    jx::testsupport::TTempDir Sys, Dev;
    TLinuxFw1394 Linux(Sys.Path(), Dev.Path());
    TFWBus Bus(&Linux);
    TFW6125 Unit(&Bus);
    // Finding no node counts as a completed scan, not as a failure; only the device count tells
    // the two apart.
    EXPECT_TRUE(Bus.TryScanDevices());
    EXPECT_FALSE(Bus.HasDevices());
    EXPECT_FALSE(Unit.IsConnected());
    EXPECT_EQ(Bus.SelDevice(), nullptr);
    EXPECT_TRUE(Bus.ActDevices().empty());
    EXPECT_TRUE(Bus.EnableOHCIController(true).startsWith("OHCI enable failed"));
    EXPECT_FALSE(Bus.ForceBusReset(false));
    // With no connected unit the end of the scan sends no start commands, and the unit stays in
    // state 1.
    Bus.OnScanTimer();   // nothing to start
    EXPECT_EQ(Unit.StartupState(), 1);
}
