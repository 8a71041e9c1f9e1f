// The instrument data module outside simulation with the LAN unit, inside
// network namespaces: the program's side at 192.168.0.44 creates its device,
// identifies and starts the emulated unit at 192.168.0.80, processes the
// captured blocks, polls the status and runs the start-up calibration check
// until it ends.
#include "tests/instrument/ETHNetNsFixture.h"
#include "instrument/CurrentSensor.h"

#include <chrono>
#include <memory>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace jx::instrument;
using namespace jx::testsupport;

namespace {

class ETHEndToEndNetNsTest : public jx::instrument::test::TETHNetNsFixture {};

size_t Count(const std::vector<std::string>& ALines, const std::string& ALine)
{
    return size_t(std::count(ALines.begin(), ALines.end(), ALine));
}

} // namespace

// A known Cx and tan δ through the whole cycle; the voltage regulator alone brings the
// source to the set-point, through the unit's amplitude commands and the measured voltage.
TEST_F(ETHEndToEndNetNsTest, MeasuresTheEmulatedTestObject)
{
    auto emu = StartUnit(OneNanoFarad());
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        ASSERT_TRUE(SwitchOn(*emu, 10000)) << "U = " << Served(jx::signal::rlUEff) << " V, amplitude "
                                           << emu->State().SourceAmplitude;
        ASSERT_TRUE(WaitBlocks(dev, 40)); // the averages settle
        QString text;
        EXPECT_NEAR(Served(jx::signal::rlTestCapPar, &text), 1e-9, 1e-9 * 1e-3) << text.toStdString();
        EXPECT_NEAR(Served(jx::signal::rlTgDelta), 0.002, 1e-4);
        EXPECT_NEAR(Served(jx::signal::rlUEff), 10000, 10000 * 2e-3);
        EXPECT_NEAR(Served(jx::signal::rlFrequency), 50, 0.05);
        Global->SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    EXPECT_FALSE(emu->State().HVOn);
    EXPECT_EQ(emu->State().SourceAmplitude, 0u);
    emu->Stop();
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
        dev = dynamic_cast<TETHDevice*>(g.Device());
        ASSERT_NE(dev, nullptr) << "outside simulation the module must use the LAN unit";
        EXPECT_EQ(dev->IPHostAddress(), QString("192.168.0.80"));
        EXPECT_EQ(dev->IPLocalAddress(), QString("192.168.0.44"));
        ASSERT_TRUE(dev->LanDevice()->Present());
        dev->Timer()->stop();
        // The handshake, 5 s after the first tick.
        dev->OnTimer();
        Clock.Advance(5001);
        dev->OnTimer();
        dev->Timer()->stop();
        ASSERT_TRUE(Session.Identified(dev));
        ASSERT_TRUE(dev->PCap()->IsOpen()) << dev->PCap()->MonitorPCap()->LastError().toStdString();
        dev->OnTimer();
        ASSERT_EQ(dev->StartupState(), 4);
        // The first block starts the calibration check with 1.00 V from the source.
        EXPECT_TRUE(RunUntil([&] { return dev->StartupState() != 4; }));
        EXPECT_TRUE(emu.WaitForLine("OPM 4", 5000));
        // The source's amplitude follows on the next line.
        EXPECT_TRUE(WaitStill([&] { return emu.State().SourceAmplitude > 18000u; })) << emu.State().SourceAmplitude;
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
    EXPECT_GE(Recorder.Count(jx::WM_NEW_RESULTS), 1);
    EXPECT_GE(Recorder.Count(jx::WM_STARTUP_FINISHED), 1);
    // The cycle runs in the capture thread: while it processes a block, the
    // frames wait in the kernel's capture buffer. Under the thread checker a
    // block takes longer than the stream needs to fill that buffer, and every
    // sequence gap must then be a frame the kernel reports as dropped; a gap
    // without one was lost by the program itself. Built normally the cycle
    // keeps pace and no frame is lost.
    const uint32_t dropped = dev->PCap()->MonitorPCap()->KernelDrops();
#if defined(__SANITIZE_THREAD__)
    EXPECT_LE(dev->Failed(), dropped) << "gaps in the stream that the kernel did not drop";
#else
    EXPECT_EQ(dev->Failed(), 0u) << dropped << " frames dropped by the kernel";
#endif
    emu.Stop();
}

// On the Zavra models the automatic noise calibration waits until the start-up has ended:
// it would switch the source off and move the ranges under the calibration check.
TEST_F(ETHEndToEndNetNsTest, ZavraStartUpPassesTheCalibrationCheck)
{
    auto emu = StartUnit(OneNanoFarad());
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev, {"/6145"}));
        EXPECT_EQ(Global->StartupMessage(), QString("Verify Calibration ..Diff 0 ppm"));
        EXPECT_TRUE(Global->ErrorMessage().isEmpty()) << Global->ErrorMessage().toStdString();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    emu->Stop();
}

TEST_F(ETHEndToEndNetNsTest, CalibrationMismatchIsReportedAndMeasuringGoesOn)
{
    TUnitCircuit circuit = OneNanoFarad();
    circuit.CalErrorPpm = 300; // the test input reads 300 ppm high in calibration
    auto emu = StartUnit(circuit);
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        // The check runs out its 10 s and ends the start-up all the same.
        ASSERT_TRUE(StartUp(dev, {}));
        TFWGlobal& g = *Global;
        EXPECT_TRUE(g.ErrorMessage().startsWith("System not calibrated !\r\n")) << g.ErrorMessage().toStdString();
        EXPECT_EQ(g.StartupMessage().toStdString(), "Verify Calibration ..Diff 300 ppm");
        jx::instrument::test::ProcessPosted();
        const jx::platform::TMessage* m = Recorder.Last(jx::WM_ERROR_MESSAGE);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->Data.toString().startsWith("System not calibrated !")) << m->Data.toString().toStdString();
        EXPECT_GE(Recorder.Count(jx::WM_STARTUP_FINISHED), 1);
        // Back to measuring, with the source off.
        EXPECT_TRUE(emu->WaitForLine("OPM 1", 5000));
        EXPECT_EQ(emu->State().OpMode, 1);
        EXPECT_EQ(emu->State().SourceAmplitude, 0u);
        EXPECT_TRUE(g.Range().EnableAutoRange());
        const int results0 = Recorder.Count(jx::WM_NEW_RESULTS);
        ASSERT_TRUE(WaitBlocks(dev, 5));
        jx::instrument::test::ProcessPosted();
        EXPECT_GT(Recorder.Count(jx::WM_NEW_RESULTS), results0);
        // The message is posted once, not again with every block.
        EXPECT_EQ(Recorder.Count(jx::WM_ERROR_MESSAGE), 1);
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    emu->Stop();
}

TEST_F(ETHEndToEndNetNsTest, AlarmSwitchesTheHighVoltageOff)
{
    struct TCase {
        const char* Name;
        uint32_t Bit; // cleared in the status word: the alarm is raised
        bool (T61xxDeviceAbstract::*Flag)() const;
    };
    const TCase cases[] = {
        {"emergency stop", 0x20u, &T61xxDeviceAbstract::IsEmergencyAlarm},
        {"hand-held switch", 0x40u, &T61xxDeviceAbstract::IsHandHeldAlarm},
        {"HV ground", 0x80u, &T61xxDeviceAbstract::IsHVGNDAlarm},
    };
    auto emu = StartUnit(OneNanoFarad());
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        TFWGlobal& g = *Global;
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            ASSERT_TRUE(SwitchOn(*emu, 2000));
            ASSERT_TRUE(emu->State().HVOn);
            ASSERT_GT(emu->State().SourceAmplitude, 0u);
            const size_t from = emu->Lines().size();
            const int settings0 = Recorder.Count(jx::WM_SETTINGS_CHANGED);
            TUnitFaults f;
            f.StatusClear = c.Bit;
            emu->SetFaults(f);
            // The next status poll sees the alarm and the program switches off.
            EXPECT_TRUE(RunUntil([&] { return HasLineSince(*emu, "HVON 0", from) && !emu->State().HVOn; }));
            EXPECT_TRUE(RunUntil([&] { return emu->State().SourceAmplitude == 0; }));
            EXPECT_TRUE((dev->*c.Flag)());
            EXPECT_TRUE(g.IsAlarm());
            EXPECT_FALSE(g.IsHVOn());
            jx::instrument::test::ProcessPosted();
            EXPECT_GT(Recorder.Count(jx::WM_SETTINGS_CHANGED), settings0); // the windows show the alarm
            // While the alarm lasts the high voltage stays off.
            const size_t from2 = emu->Lines().size();
            g.SetHVOn();
            ASSERT_TRUE(WaitBlocks(dev, 3));
            EXPECT_FALSE(HasLineSince(*emu, "HVON 1", from2));
            EXPECT_FALSE(emu->State().HVOn);
            // The alarm ends.
            emu->SetFaults({});
            EXPECT_TRUE(RunUntil([&] { return !g.IsAlarm(); }));
        }
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    EXPECT_FALSE(emu->State().HVOn);
    EXPECT_EQ(emu->State().SourceAmplitude, 0u);
    emu->Stop();
}

TEST_F(ETHEndToEndNetNsTest, InputOverloadIsHeldAndMeasuringGoesOnAfterIt)
{
    auto emu = StartUnit(OneNanoFarad());
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        TFWGlobal& g = *Global;
        ASSERT_TRUE(SwitchOn(*emu, 10000));
        ASSERT_TRUE(WaitBlocks(dev, 20));
        const int32_t shunt0 = g.Test()->ShuntIdx();
        const int hw0 = emu->State().Range[1];
        ASSERT_GT(shunt0, 0);
        const size_t from = emu->Lines().size();
        // The unit reports an overload of the test input (channel 2) from now on.
        TUnitFaults f;
        f.OverloadBits = 0x20000u;
        emu->SetFaults(f);
        bool lowest = false;
        ASSERT_TRUE(RunUntil([&] {
            lowest = lowest || g.Test()->IsLowestSensitivity();
            return dev->GetCH_OVL(2);
        }));
        const uint32_t rise = jx::platform::GetTickCount();
        // Held for 3 s from its rise, though the bit stays set ...
        while (jx::platform::GetTickCount() - rise < 2500) {
            Clock.Advance(250);
            jx::instrument::test::ProcessPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            lowest = lowest || g.Test()->IsLowestSensitivity();
            ASSERT_TRUE(dev->GetCH_OVL(2)) << "after " << jx::platform::GetTickCount() - rise << " ms";
        }
        // ... then released once, and a bit that stays set does not raise it again.
        ASSERT_TRUE(RunUntil([&] { return !dev->GetCH_OVL(2); }));
        EXPECT_GE(jx::platform::GetTickCount() - rise, 2750u);
        ASSERT_TRUE(WaitBlocks(dev, 3));
        EXPECT_FALSE(dev->GetCH_OVL(2));
        // The program took the test input to its least sensitive range.
        EXPECT_TRUE(lowest || HasLineSince(*emu, "MRANGE 2, 0, 0", from));
        // The overload ends: auto range brings the input back and the result is right.
        emu->SetFaults({});
        // The running averages still hold values of the overload for a while:
        // the dissipation factor, the finer of the two, settles last.
        EXPECT_TRUE(RunUntil([&] {
            return g.Test()->ShuntIdx() == shunt0
                   && std::abs(Served(jx::signal::rlTestCapPar) - 1e-9) < 1e-9 * 1e-3
                   && std::abs(Served(jx::signal::rlTgDelta) - 0.002) < 1e-4;
        }, 120)) << "shunt " << g.Test()->ShuntIdx() << ", Cx " << Served(jx::signal::rlTestCapPar);
        EXPECT_EQ(emu->State().Range[1], hw0);
        EXPECT_NEAR(Served(jx::signal::rlTgDelta), 0.002, 1e-4);
        g.SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    emu->Stop();
}

TEST_F(ETHEndToEndNetNsTest, LostFramesAndSilenceDuringMeasuring)
{
    auto emu = StartUnit(OneNanoFarad());
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        TFWGlobal& g = *Global;
        ASSERT_TRUE(SwitchOn(*emu, 10000));
        ASSERT_TRUE(WaitBlocks(dev, 40));
        ASSERT_NEAR(Served(jx::signal::rlTestCapPar), 1e-9, 1e-9 * 1e-3);

        // Gaps in the numbering and datagrams of a wrong size, ahead of the stream.
        const uint32_t failed0 = dev->Failed();
        const uint32_t base = uint32_t(emu->FramesSent()) + 1000;
        TUnitFaults f;
        f.DropSeq = {base, base + 500, base + 501, base + 1200};
        f.BadSizeBefore = {{base + 300, 1027}, {base + 800, 1029}};
        emu->SetFaults(f);
        double worst = 0;
        ASSERT_TRUE(RunUntil([&] {
            worst = std::max(worst, std::abs(Served(jx::signal::rlTestCapPar) - 1e-9) / 1e-9);
            return emu->FramesSent() > base + 1400;
        }));
        ASSERT_TRUE(WaitBlocks(dev, 10));
        EXPECT_GE(dev->Failed(), failed0 + 3);
        EXPECT_LT(worst, 1e-3) << "a block with a gap reached the results";
        EXPECT_NEAR(Served(jx::signal::rlTestCapPar), 1e-9, 1e-9 * 1e-3);

        // Silence: the stream pauses for some seconds.
        TUnitFaults s;
        s.SilenceAtSeq = uint32_t(emu->FramesSent()) + 200;
        s.SilenceMs = 6000;
        emu->SetFaults(s);
        const int settings0 = Recorder.Count(jx::WM_SETTINGS_CHANGED);
        // The emulator holds back the frame numbered SilenceAtSeq.
        ASSERT_TRUE(RunUntil([&] { return emu->FramesSent() + 1 >= s.SilenceAtSeq; }));
        // No frame for a while ...
        uint64_t sent = emu->FramesSent();
        int quiet = 0;
        for (int i = 0; i < 100 && quiet < 4; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const uint64_t now = emu->FramesSent();
            quiet = now == sent ? quiet + 1 : 0;
            sent = now;
        }
        ASSERT_EQ(quiet, 4) << "the stream did not pause";
        ASSERT_EQ(dev->Error(), 0);
        // ... and more than 10 s on the program's clock: the watchdog reports it.
        Clock.Advance(TETHDevice::cWatchdogMs + 1000);
        dev->OnTimer();
        EXPECT_EQ(dev->Error(), 1);
        jx::instrument::test::ProcessPosted();
        EXPECT_GT(Recorder.Count(jx::WM_SETTINGS_CHANGED), settings0);
        // The frames come back: measuring resumes with the right result.
        ASSERT_TRUE(emu->WaitForFrames(sent + 1000, 30000));
        ASSERT_TRUE(WaitBlocks(dev, 20));
        EXPECT_NEAR(Served(jx::signal::rlTestCapPar), 1e-9, 1e-9 * 1e-3);
        EXPECT_NEAR(Served(jx::signal::rlUEff), 10000, 10000 * 2e-3);
        g.SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    emu->Stop();
}

TEST_F(ETHEndToEndNetNsTest, AutoRangeFollowsTheTestCurrent)
{
    auto emu = StartUnit(OneNanoFarad());
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        TFWGlobal& g = *Global;
        ASSERT_TRUE(SwitchOn(*emu, 10000));
        ASSERT_TRUE(WaitBlocks(dev, 40));
        ASSERT_NEAR(Served(jx::signal::rlTestCapPar), 1e-9, 1e-9 * 1e-3);
        // The test object changes: the test current grows or falls tenfold.
        for (const double cx : {1e-8, 1e-10}) {
            SCOPED_TRACE(cx);
            const int32_t shunt0 = g.Test()->ShuntIdx();
            const int hw0 = emu->State().Range[1];
            const size_t from = emu->Lines().size();
            TUnitCircuit c = emu->Circuit();
            const double cx0 = c.Cx;
            c.Cx = cx;
            emu->SetCircuit(c);
            // Between the old and the new value only: a block measured across a
            // range step, scaled with the new range, would be a multiple.
            double outside = 0;
            auto note = [&](double v) {
                const double lo = std::min(cx0, cx) * 0.98, hi = std::max(cx0, cx) * 1.02;
                if (v > hi || (v > 0 && v < lo))
                    outside = v;
            };
            EXPECT_TRUE(RunUntil([&] {
                note(Served(jx::signal::rlTestCapPar));
                return g.Test()->ShuntIdx() != shunt0 && emu->State().Range[1] != hw0
                       && std::abs(Served(jx::signal::rlTestCapPar) - cx) < cx * 1e-3;
            }, 120)) << "shunt " << g.Test()->ShuntIdx() << ", Cx " << Served(jx::signal::rlTestCapPar);
            EXPECT_EQ(outside, 0) << "reported Cx " << outside;
            EXPECT_GT(g.Cycle().NrOfSkippedRangeBlocks(), 0u);
            // The new range reached the unit, and the unit reports it back.
            const std::vector<std::string> lines = emu->Lines();
            bool sent = false;
            for (size_t i = from; i < lines.size(); ++i)
                sent = sent || lines[i].rfind("MRANGE 2, ", 0) == 0;
            EXPECT_TRUE(sent);
            EXPECT_NE(emu->State().Range[1], hw0);
            EXPECT_TRUE(RunUntil([&] { return dev->RangeDUT() == emu->State().Range[1]; }));
            // Measuring goes on with the right result.
            ASSERT_TRUE(WaitBlocks(dev, 20));
            EXPECT_TRUE(RunUntil([&] {
                note(Served(jx::signal::rlTestCapPar));
                return std::abs(Served(jx::signal::rlTestCapPar) - cx) < cx * 1e-3
                       && std::abs(Served(jx::signal::rlTgDelta) - 0.002) < 1e-4;
            })) << "Cx " << Served(jx::signal::rlTestCapPar) << ", tan delta " << Served(jx::signal::rlTgDelta);
            EXPECT_EQ(outside, 0) << "reported Cx " << outside;
        }
        g.SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    emu->Stop();
}

// The cycle runs in the capture thread: while it is held (here by the raw block's
// lock, as a long cycle would hold it), the stream waits in the capture's buffer.
// The blocks that were complete meanwhile are not processed: the cycle goes on with
// the newest one and does not fall behind the unit, and no frame is lost.
TEST_F(ETHEndToEndNetNsTest, BlocksThatWaitedWhileTheCycleWasHeldAreNotProcessed)
{
    auto emu = StartUnit(OneNanoFarad());
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        TFWGlobal& g = *Global;
        ASSERT_TRUE(SwitchOn(*emu, 10000)); // at the set-point every block is taken
        ASSERT_TRUE(WaitBlocks(dev, 3));
        const uint32_t waited0 = g.Cycle().NrOfWaitedBlocks(), failed0 = dev->Failed();
        // Held while the unit sends 7 blocks of 153 frames.
        const uint64_t sent0 = emu->FramesSent();
        dev->RawData()->Lock();
        const bool streamed = emu->WaitForFrames(sent0 + 7 * 153, 20000);
        dev->RawData()->Signal();
        ASSERT_TRUE(streamed);
        ASSERT_TRUE(WaitBlocks(dev, 10));
        EXPECT_GE(g.Cycle().NrOfWaitedBlocks() - waited0, 4u);
        EXPECT_EQ(dev->Failed(), failed0) << "frames lost while the cycle was held";
        // Measuring goes on with fresh blocks.
        const uint32_t meas0 = g.Cycle().NrOfTotMeas();
        EXPECT_TRUE(RunUntil([&] { return g.Cycle().NrOfTotMeas() >= meas0 + 3; }));
        EXPECT_NEAR(Served(jx::signal::rlTestCapPar), 1e-9, 1e-9 * 1e-3);
        g.SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    emu->Stop();
}
