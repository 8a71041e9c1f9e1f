// The program's data module with the IEEE 1394 wiring: the measuring unit's
// model on the simulated bus streams a known test object; the results come
// through the whole chain (scan, start commands, listener, bus window,
// processing cycle) as with the LAN unit, across a bus reset and the unit's
// removal and return.
#include "instrument/FW6125s.h"
#include "instrument/FWACSourceDevice.h"
#include "tests/instrument/InstrumentFixture.h"
#include "tests/support/FW6125UnitModel.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace jx::instrument::test {

using jx::platform::TSimFw1394Bus;
using jx::testsupport::TFW6125UnitModel;

namespace {

template <class F>
bool WaitUntil(F Done, int Ms = 5000)
{
    QElapsedTimer T;
    T.start();
    while (!Done() && T.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return Done();
}

} // namespace

class FW1394EndToEnd : public TInstrumentFixture {
protected:
    void SetUp() override
    {
        TInstrumentFixture::SetUp();
        QDir().mkpath(DocsDir + "/root");
        WriteText(ProgramDir + "/JX6105a.cfg", "[Globals]\r\nQVOXPath=" + QFile::encodeName(DocsDir) + "/root/\r\n");
        Devices = TFW6125::DeviceFactory1394(&Sim);
    }
    void TearDown() override
    {
        FSource.reset();
        TInstrumentFixture::TearDown();
    }
    // The unit's inputs: the standard capacitor's current on the reference
    // input, the test object's (lagging it by its loss angle) on the test input.
    void Circuit(TFW6125UnitModel& M)
    {
        M.Stream.Sample = [this](int Ch, int64_t N) {
            const double Ph = 2 * M_PI * Freq * double(N) / 48000.0 + M_PI / 2;
            double V = 0;
            if (Ch == 0)
                V = RefPeak * std::sin(Ph);
            else if (Ch == 1)
                V = CalMode ? RefPeak * std::sin(Ph) : RefPeak * Ratio * std::sin(Ph - std::atan(TanDelta));
            else if (Ch == 3)
                V = 1e6 * std::sin(Ph - M_PI / 2);
            return int32_t(std::lround(V));
        };
    }
    // One buffer of the unit's stream (one fast block), taken by the cycle.
    bool Block(TFW6125UnitModel& M)
    {
        const int Before = Recorder.Count(WM_NEW_RESULTS);
        Clock.Advance(600);
        M.SetPacketBudget(1650);
        Sim.Pump();
        return WaitUntil([&] {
            ProcessPosted();
            return Recorder.Count(WM_NEW_RESULTS) > Before;
        });
    }
    TFW6125& Unit() { return *static_cast<TFW6125*>(Global->Device()); }

    // The program with the unit on the bus, through its start-up (the
    // calibration check with both inputs on the source) to measuring.
    std::unique_ptr<TFW6125UnitModel> StartUp()
    {
        auto Model = std::make_unique<TFW6125UnitModel>(Sim);
        Model->SetPacketBudget(0);
        Circuit(*Model);
        Sim.SetTransmitCapacity(0);   // the PC's source stream is not looked at here
        TFWGlobal& G = Create({"/6105"});
        EXPECT_FALSE(G.Sim().Simulation());
        EXPECT_EQ(G.ACSDevice()->Name(), "ACCalDevice");
        EXPECT_EQ(G.ACSDevice()->DACChannel(), 2u);
        TFWBus* Bus = TFWBus::Bus();
        if (!Bus || !dynamic_cast<TFW6125*>(G.Device()) || !Unit().IsConnected())
            return nullptr;   // the first scan runs at creation
        Bus->OnScanTimer();
        Unit().WatchdogTimer().stop();   // ticked by hand
        if (!Model->Streaming())
            return nullptr;
        // The unit's start-up waits for a calibration source.
        FSource = std::make_unique<TFWACSourceDevice>(Bus);
        Unit().SetACSource(FSource.get());
        for (int I = 0; I < 60 && !(Unit().StartupState() == 0 && I > 20); ++I) {
            CalMode = Unit().OpMode() == opCalAC;
            if (!Block(*Model))
                return nullptr;
            Unit().OnWatchdogTimer();
        }
        CalMode = false;
        EXPECT_EQ(Unit().StartupState(), 0);
        EXPECT_EQ(Unit().OpMode(), opMeasure);
        for (int I = 0; I < 4; ++I)
            if (!Block(*Model))
                return nullptr;
        return Model;
    }
    // Cx and tan delta of the circuit, scaled as the LAN unit's inputs are:
    // the transimpedance of each input's range (the program's default range
    // model), the standard capacitor of the setup.
    void ExpectTheTestObject()
    {
        const double Shunts[] = {0.11, 1, 150, 2200};
        const double Cn = Global->GetCalcSettings().RefComponent[Global->GetCalcSettings().CapSwitch];
        const double Cx = Cn * Ratio * Shunts[Unit().RangeREF()] / Shunts[Unit().RangeDUT()];
        QString Text;
        EXPECT_NEAR(Served(jx::signal::rlTestCapPar, &Text), Cx, Cx * 1e-3) << Text.toStdString();
        EXPECT_NEAR(Served(jx::signal::rlTgDelta), TanDelta, 1e-5);
        EXPECT_NEAR(Served(jx::signal::rlFrequency), 50, 0.05);
    }

    TSimFw1394Bus Sim;
    std::unique_ptr<TFWACSourceDevice> FSource;
    std::atomic<bool> CalMode{false};   // both inputs on the source in the calibration check
    double Freq = 50, RefPeak = 4e6, Ratio = 1.5, TanDelta = 0.004;
};

TEST_F(FW1394EndToEnd, MeasuresTheModelsTestObject)
{
    auto Model = StartUp();
    ASSERT_TRUE(Model);
    ExpectTheTestObject();
    // The block came from the unit's listener, through the bus window.
    EXPECT_GT(Unit().FastMeasCount(), 20);
    EXPECT_EQ(Global->Cycle().NrOfFailedExtractions(), 0u);
}

TEST_F(FW1394EndToEnd, MeasuringGoesOnAcrossABusReset)
{
    auto Model = StartUp();
    ASSERT_TRUE(Model);
    TFWBus& Bus = *TFWBus::Bus();
    const int Scans = Sim.RequestCount(jx::platform::IOCTL_VHPD_GET_CONFIG_INFO_PARAMS);
    ASSERT_TRUE(WaitUntil([&] { return Sim.RequestCount(jx::platform::IOCTL_VHPD_WAIT_FOR_RESET_NOTIFICATION) > 0; }));
    Sim.BusReset();
    ASSERT_TRUE(WaitUntil([&] { return Sim.RequestCount(jx::platform::IOCTL_VHPD_GET_CONFIG_INFO_PARAMS) > Scans; }));
    EXPECT_TRUE(Unit().IsConnected());
    EXPECT_NE(std::find(Bus.ActDevices().begin(), Bus.ActDevices().end(), &Unit()), Bus.ActDevices().end());
    // The scan ends (by hand, as the bus's timer ends it 2 s later): the unit starts
    // measuring again with its start ranges, calibrated before, so straight back to
    // measuring. Left to the timer, that restart would fall among the blocks below
    // whenever they take longer than the timer.
    Bus.OnScanTimer();
    Unit().WatchdogTimer().stop();
    for (int I = 0; I < 8 && !(Unit().StartupState() == 0 && I >= 2); ++I) {
        ASSERT_TRUE(Block(*Model)) << I;
        Unit().OnWatchdogTimer();
    }
    ASSERT_EQ(Unit().StartupState(), 0);
    const uint32_t Measured = Global->Cycle().NrOfTotMeas();
    for (int I = 0; I < 4; ++I)
        ASSERT_TRUE(Block(*Model)) << I;
    EXPECT_EQ(Global->Cycle().NrOfTotMeas(), Measured + 4);
    ExpectTheTestObject();
}

TEST_F(FW1394EndToEnd, UnitRemovedAndBack)
{
    auto Model = StartUp();
    ASSERT_TRUE(Model);
    TFWBus& Bus = *TFWBus::Bus();
    Sim.RemoveNode(TFW6125UnitModel::cGuid);
    Model.reset();
    Bus.PollDeviceInterfaces();
    ProcessPosted();
    EXPECT_FALSE(Unit().IsConnected());
    EXPECT_TRUE(Unit().CancelIO());
    EXPECT_EQ(Unit().RawData(), nullptr);   // no block to take
    EXPECT_GE(Recorder.Count(WM_DEVICECHANGE), 1);
    const uint32_t Measured = Global->Cycle().NrOfTotMeas();
    Clock.Advance(600);
    ProcessPosted();
    EXPECT_EQ(Global->Cycle().NrOfTotMeas(), Measured);

    // Back on the bus: found again, started at the end of the scan, measuring.
    Model = std::make_unique<TFW6125UnitModel>(Sim);
    Model->SetPacketBudget(0);
    Circuit(*Model);
    Bus.PollDeviceInterfaces();
    EXPECT_TRUE(Unit().IsConnected());
    Bus.OnScanTimer();
    Unit().WatchdogTimer().stop();
    EXPECT_FALSE(Unit().CancelIO());
    ASSERT_TRUE(Model->Streaming());
    EXPECT_EQ(Unit().FastMeasCount(), 0);
    for (int I = 0; I < 8; ++I) {
        ASSERT_TRUE(Block(*Model)) << I;
        Unit().OnWatchdogTimer();
    }
    EXPECT_EQ(Unit().StartupState(), 0);   // calibrated before: straight to measuring
    EXPECT_EQ(Unit().FastMeasCount(), 8);
    EXPECT_GE(Global->Cycle().NrOfTotMeas(), Measured + 7);
    ExpectTheTestObject();
}

} // namespace jx::instrument::test
