// The instrument data module outside simulation with the LAN unit, inside
// network namespaces: the program's side at 192.168.0.44 creates its device,
// identifies and starts the emulated unit at 192.168.0.80, processes the
// captured blocks, polls the status and runs the start-up calibration check
// until it ends.
#include "instrument/ETHDevice.h"
#include "tests/instrument/InstrumentFixture.h"
#include "tests/support/NetNsPair.h"
#include "tests/support/UnitEmulator.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace jx::instrument;
using namespace jx::testsupport;

namespace {

class ETHEndToEndNetNsTest : public jx::instrument::test::TInstrumentFixture {
protected:
    void SetUp() override
    {
        if (!TNetNsPair::CanCreate())
            GTEST_SKIP() << "needs root: creates network namespaces with a veth pair (runs in CI)";
        if (!Ns.Create())
            GTEST_SKIP() << "network namespaces not available here: " << Ns.Error.toStdString();
        TInstrumentFixture::SetUp();
        TETHDevice::InstallAsLANDevice();
    }
    void TearDown() override
    {
        // The module and its device go while the thread is still in the namespace.
        if (Global)
            TNetNsPair::RunHere(Ns.PcNs, [&] { Release(); });
        TFWGlobal::LANDeviceFactory = nullptr;
        TInstrumentFixture::TearDown();
    }
    // Lets the manual clock run while blocks come in, until ADone holds.
    bool RunUntil(const std::function<bool()>& ADone, int ASeconds = 60)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
        while (std::chrono::steady_clock::now() < end) {
            if (ADone())
                return true;
            Clock.Advance(250); // blocks are taken at most every 500 ms
            jx::instrument::test::ProcessPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ADone();
    }
    TNetNsPair Ns;
};

size_t Count(const std::vector<std::string>& ALines, const std::string& ALine)
{
    return size_t(std::count(ALines.begin(), ALines.end(), ALine));
}

} // namespace

TEST_F(ETHEndToEndNetNsTest, MeasuresTheEmulatedTestObject)
{
    TUnitEmulatorConfig c;
    c.BindAddress = "192.168.0.80";
    c.CommandPort = 23;
    TUnitEmulator emu(c);
    TUnitCircuit circuit;
    circuit.Cn = 1.2345e-10; // the program's default standard capacitor
    circuit.Cx = 1e-9;
    circuit.TanDelta = 0.002;
    emu.SetCircuit(circuit);
    emu.SetFrameLimit(0);
    ASSERT_TRUE(Ns.RunInUnit([&] { ASSERT_TRUE(emu.Start()) << emu.Error(); }));
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TFWGlobal& g = Create({"/6145"});
        auto* dev = dynamic_cast<TETHDevice*>(g.Device);
        ASSERT_NE(dev, nullptr);
        dev->Timer()->stop();
        dev->OnTimer();
        Clock.Advance(5001);
        dev->OnTimer();
        dev->OnTimer();
        ASSERT_TRUE(RunUntil([&] { return dev->StartupState() == 0 && dev->CalibrationDone(); }));
        g.RegVoltPPart = 0.5; // the factor of the delivered configuration
        g.SetACSourceFrequency(50);
        g.SetACVoltage(10000, true);
        g.SetHVOn();
        ASSERT_TRUE(emu.WaitForLine("HVON 1", 5000));
        // The voltage regulator brings the source to 10 kV; then the averages settle.
        ASSERT_TRUE(RunUntil([&] { return std::abs(Served(jx::signal::rlUEff) - 10000) < 10000 * 1e-3; }, 120));
        const uint32_t blocks0 = dev->Passed() / 153;
        ASSERT_TRUE(RunUntil([&] { return dev->Passed() / 153 > blocks0 + 40; }));
        QString text;
        EXPECT_NEAR(Served(jx::signal::rlTestCapPar, &text), 1e-9, 1e-9 * 1e-3) << text.toStdString();
        EXPECT_NEAR(Served(jx::signal::rlTgDelta), 0.002, 1e-4);
        EXPECT_NEAR(Served(jx::signal::rlUEff), 10000, 10000 * 2e-3);
        EXPECT_NEAR(Served(jx::signal::rlFrequency), 50, 0.05);
        g.SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    EXPECT_FALSE(emu.State().HVOn);
    EXPECT_EQ(emu.State().SourceAmplitude, 0u);
    emu.Stop();
}

TEST_F(ETHEndToEndNetNsTest, VoltageRegulationReachesTheSetPoint)
{
    TUnitEmulatorConfig c;
    c.BindAddress = "192.168.0.80";
    c.CommandPort = 23;
    TUnitEmulator emu(c);
    TUnitCircuit circuit;
    circuit.Cn = 1.2345e-10;
    circuit.Cx = 1e-9;
    circuit.TanDelta = 0.002;
    emu.SetCircuit(circuit);
    emu.SetFrameLimit(0);
    ASSERT_TRUE(Ns.RunInUnit([&] { ASSERT_TRUE(emu.Start()) << emu.Error(); }));
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TFWGlobal& g = Create({"/6145"});
        auto* dev = dynamic_cast<TETHDevice*>(g.Device);
        ASSERT_NE(dev, nullptr);
        dev->Timer()->stop();
        dev->OnTimer();
        Clock.Advance(5001);
        dev->OnTimer();
        dev->OnTimer();
        ASSERT_TRUE(RunUntil([&] { return dev->StartupState() == 0 && dev->CalibrationDone(); }));
        // The factors of the delivered configuration.
        g.RegVoltPPart = 0.5;
        g.RegVoltIndPPart = 0.5;
        g.SetACSourceFrequency(50);
        g.SetACVoltage(5000, true);
        g.SetHVOn();
        ASSERT_TRUE(emu.WaitForLine("HVON 1", 5000));
        // The regulator alone brings the source to the set-point, through the unit's
        // amplitude commands and the measured voltage of each block.
        EXPECT_TRUE(RunUntil([&] { return std::abs(Served(jx::signal::rlUEff) - 5000) < 5000 * 5e-3; }, 120))
            << "U = " << Served(jx::signal::rlUEff) << " V, amplitude " << emu.State().SourceAmplitude;
        EXPECT_GT(emu.State().SourceAmplitude, 0u);
        g.SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    EXPECT_FALSE(emu.State().HVOn);
    EXPECT_EQ(emu.State().SourceAmplitude, 0u);
    emu.Stop();
}

TEST_F(ETHEndToEndNetNsTest, StartUpThroughTheCalibrationCheck)
{
    TUnitEmulatorConfig c;
    c.BindAddress = "192.168.0.80";
    c.CommandPort = 23;
    TUnitEmulator emu(c);
    emu.SetFrameLimit(0);
    ASSERT_TRUE(Ns.RunInUnit([&] { ASSERT_TRUE(emu.Start()) << emu.Error(); }));

    TETHDevice* dev = nullptr;
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TFWGlobal& g = Create({});
        dev = dynamic_cast<TETHDevice*>(g.Device);
        ASSERT_NE(dev, nullptr) << "outside simulation the module must use the LAN unit";
        EXPECT_EQ(dev->IPHostAddress(), QString("192.168.0.80"));
        EXPECT_EQ(dev->IPLocalAddress(), QString("192.168.0.44"));
        ASSERT_TRUE(dev->LanDevice()->Present());
        dev->Timer()->stop();
        // The handshake, 5 s after the first tick.
        dev->OnTimer();
        Clock.Advance(5001);
        dev->OnTimer();
        ASSERT_EQ(dev->StartupState(), 2);
        ASSERT_TRUE(dev->PCap()->IsOpen()) << dev->PCap()->MonitorPCap()->LastError().toStdString();
        dev->OnTimer();
        ASSERT_EQ(dev->StartupState(), 4);
        // The first block starts the calibration check with 1.00 V from the source.
        EXPECT_TRUE(RunUntil([&] { return dev->StartupState() != 4; }));
        EXPECT_TRUE(emu.WaitForLine("OPM 4", 5000));
        EXPECT_GT(emu.State().SourceAmplitude, 18000u);
        // Both inputs see the same source: the check passes and the start-up ends.
        EXPECT_TRUE(RunUntil([&] { return dev->StartupState() == 0 && dev->CalibrationDone(); }));
        EXPECT_EQ(g.StartupMessage(), QString("Verify Calibration ..Diff 0 ppm"));
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    ASSERT_NE(dev, nullptr);
    jx::instrument::test::ProcessPosted(); // the notifications posted by the capture thread
    const std::vector<std::string> lines = emu.Lines();
    EXPECT_EQ(Count(lines, "*IDN?"), 1u);
    EXPECT_EQ(Count(lines, "UDP 1"), 1u);
    EXPECT_GE(Count(lines, "STATUS"), 1u);
    EXPECT_GE(Count(lines, "MRANGE? 2"), 1u);
    EXPECT_GE(Count(lines, "OPM 1"), 1u); // back to measuring
    EXPECT_EQ(emu.State().SourceAmplitude, 0u);
    EXPECT_GE(Recorder.Count(WM_NEW_RESULTS), 1);
    EXPECT_GE(Recorder.Count(WM_STARTUP_FINISHED), 1);
    EXPECT_EQ(dev->Failed(), 0u);
    emu.Stop();
}
