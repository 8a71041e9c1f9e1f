// The high voltage goes off when the program loses sight of the unit (the
// stream stops, frames are lost so that no block completes, the command
// channel breaks, answers come too late, the unit reports its output stage
// unsafe); while the cause lasts a switch-on is refused; the device brings the
// unit back by itself, nothing switches the high voltage on again, and the
// operator's switch-on is accepted once the cause has gone. A stream without a
// fault never trips. Times are taken on the emulator's clock, which is the
// program's manual clock, so a slow machine stretches the run but not the
// measured delays.
#include "tests/instrument/ETHNetNsFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace jx::instrument;
using namespace jx::testsupport;

namespace {

// The program's clock steps per 10 ms of wall time: about the wall clock's pace, slower
// under ThreadSanitizer, where a block takes many times longer to process.
#if defined(__SANITIZE_THREAD__)
constexpr uint64_t cClockStepMs = 2;
#else
constexpr uint64_t cClockStepMs = 10;
#endif

class SupervisionNetNsTest : public jx::instrument::test::TETHNetNsFixture {
protected:
    // Runs the program's clock about as fast as the wall clock, with the
    // supervision check and the device timer as the program's timers call
    // them, until ADone holds or AMaxMs have passed on the program's clock
    // (the wall-clock limit only stops a run that hangs).
    // With AKeepUpWith (a stream without faults) the clock also waits while the program has
    // not yet taken more than a block of the frames the unit sent: a machine too busy to
    // keep up (the thread checker beside other tests) must not look like a stream that
    // stopped, and the unit sends by the same clock.
    bool Drive(TETHDevice* ADev, const std::function<bool()>& ADone, uint64_t AMaxMs,
               const TUnitEmulator* AKeepUpWith = nullptr)
    {
        const uint64_t end = Clock.GetTickCount64() + AMaxMs;
        const auto wallEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        uint64_t nextTimer = Clock.GetTickCount64();
        const uint64_t sent0 = AKeepUpWith ? AKeepUpWith->FramesSent() : 0;
        const uint64_t taken0 = ADev->Passed();
        auto behind = [&] {
            return AKeepUpWith && AKeepUpWith->FramesSent() - sent0 > ADev->Passed() - taken0 + 153;
        };
        while (Clock.GetTickCount64() < end && std::chrono::steady_clock::now() < wallEnd) {
            if (ADone())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (int i = 0; i < 500 && behind(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Clock.Advance(cClockStepMs);
            Global->Supervision().CheckSupervision();
            if (Clock.GetTickCount64() >= nextTimer) {
                ADev->Timer()->stop();
                ADev->OnTimer();
                ADev->Timer()->stop();
                nextTimer = Clock.GetTickCount64() + 500;
            }
            jx::instrument::test::ProcessPosted();
        }
        return ADone();
    }
    // The unit's command lines from AFrom on, for a failure's message.
    static std::string LinesSince(const TUnitEmulator& AEmu, size_t AFrom)
    {
        const std::vector<std::string> lines = AEmu.Lines();
        std::string s;
        for (size_t i = AFrom; i < lines.size(); ++i)
            if (lines[i] != "STATUS" && lines[i].rfind("MRANGE?", 0) != 0 && lines[i].rfind("GAIN?", 0) != 0)
                s += lines[i] + "; ";
        return s;
    }
    std::unique_ptr<TUnitEmulator> StartClockedUnit()
    {
        auto emu = StartUnit(OneNanoFarad());
        if (emu)
            emu->SetClock([this] { return Clock.GetTickCount64(); });
        return emu;
    }
};

enum class TFault { Silence, FrameLoss, KilledUnit, ConnectionReset, DelayedReplies, StatusBit };

struct TFaultCase {
    const char* Name; // the test's name
    TFault Kind;
    uint32_t Clear = 0; // status bits the unit clears ...
    uint32_t Set = 0;   // ... and sets
    bool LinkBreaks = false;
};

const TFaultCase cFaults[] = {
    {"StreamSilent", TFault::Silence},
    {"TenPercentOfTheFramesLost", TFault::FrameLoss},
    {"UnitKilledAndStartedAgain", TFault::KilledUnit, 0, 0, true},
    {"ConnectionReset", TFault::ConnectionReset, 0, 0, true},
    {"AnswersOnePointFiveSecondsLate", TFault::DelayedReplies, 0, 0, true},
    {"PowerSupplyFailed", TFault::StatusBit, 0x1u},
    {"SafetyCircuitOpen", TFault::StatusBit, 0x10u},
    {"EmergencyStop", TFault::StatusBit, 0x20u},
    {"HandHeldSwitch", TFault::StatusBit, 0x40u},
    {"HVGround", TFault::StatusBit, 0x80u},
    {"PowerStageFailed", TFault::StatusBit, 0, 0x400u},
};

void PrintTo(const TFaultCase& A, std::ostream* AOut) { *AOut << A.Name; }

// One program and one unit per fault, so that each case runs apart (and in parallel).
class SupervisionFaultNetNsTest : public SupervisionNetNsTest, public ::testing::WithParamInterface<TFaultCase> {};

} // namespace

TEST_P(SupervisionFaultNetNsTest, OffWithinOneSecondAndTheOperatorGoesOnOnceTheCauseHasGone)
{
    const TFaultCase& c = GetParam();
    auto emu = StartClockedUnit();
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        TFWGlobal& g = *Global;
        // The operator switches on.
        const size_t on0 = emu->Lines().size();
        ASSERT_TRUE(SwitchOn(*emu, 2000));
        ASSERT_TRUE(emu->State().HVOn) << LinesSince(*emu, on0);
        ASSERT_EQ(g.Supervision().Alarm(), THVSupervision::saNone);
        // The program's clock runs with the wall clock from here on; the
        // stream alone keeps the high voltage on.
        Drive(dev, [] { return false; }, 1500, emu.get());
        ASSERT_TRUE(g.IsHVOn()) << "switched off without a fault";
        const size_t from = emu->Lines().size();
        uint64_t start = 0;
        switch (c.Kind) {
        case TFault::Silence: {
            // The stream stops until the fault is cleared.
            TUnitFaults f;
            f.StreamPaused = true;
            emu->SetFaults(f);
            start = emu->FaultTick();
            break;
        }
        case TFault::FrameLoss: {
            TUnitFaults f;
            f.LossPercent = 10;
            emu->SetFaults(f);
            start = emu->FaultTick();
            break;
        }
        case TFault::KilledUnit:
            start = Clock.GetTickCount64();
            emu->Stop();
            break;
        case TFault::ConnectionReset:
            start = Clock.GetTickCount64();
            emu->ResetConnection();
            break;
        case TFault::DelayedReplies: {
            TUnitFaults f;
            f.ReplyDelayMs = 1500;
            emu->SetFaults(f);
            start = emu->FaultTick();
            break;
        }
        case TFault::StatusBit: {
            TUnitFaults f;
            f.StatusClear = c.Clear;
            f.StatusSet = c.Set;
            emu->SetFaults(f);
            start = emu->FaultTick();
            break;
        }
        }
        // Off within 1 s of the fault, on the emulator's clock.
        ASSERT_TRUE(Drive(dev, [&] { return !g.IsHVOn(); }, 3000));
        const uint64_t off = Clock.GetTickCount64();
        EXPECT_LE(off - start, 1000u);
        if (c.Kind != TFault::KilledUnit) {
            // The unit got the switch-off, in order, within the second.
            uint64_t hvOff = 0;
            ASSERT_TRUE(Drive(dev, [&] { return emu->LineTick("HVON 0", from, hvOff); }, 3000));
            EXPECT_GE(hvOff, start);
            // A unit that answers late takes the line when it has sent the late answer it is
            // busy with: within its delay and the second (the program decided within the
            // second, above; the main thread no longer stops the clock while it identifies
            // the unit).
            EXPECT_LE(hvOff - start, 1000u + (c.Kind == TFault::DelayedReplies ? 1500u : 0u));
            EXPECT_TRUE(Drive(dev, [&] { return !emu->State().HVOn && emu->State().SourceAmplitude == 0; }, 3000));
        }
        // Why: an alarm the windows and the remote port see.
        EXPECT_TRUE(g.IsAlarm());
        if (c.Kind == TFault::Silence || c.Kind == TFault::FrameLoss) {
            EXPECT_EQ(g.Supervision().Alarm(), THVSupervision::saStreamLost);
        }
        if (c.LinkBreaks) {
            EXPECT_NE(g.Supervision().Alarm(), THVSupervision::saNone);
        }
        jx::instrument::test::ProcessPosted();
        EXPECT_GT(Recorder.Count(jx::WM_ALARMS_CHANGED) + Recorder.Count(jx::WM_SETTINGS_CHANGED), 0);

        const bool streamGone = c.Kind == TFault::Silence || c.Kind == TFault::FrameLoss || c.Kind == TFault::KilledUnit;
        if (c.Kind != TFault::StatusBit) {
            // The reason is shown and logged with the stream's ages and counts.
            EXPECT_FALSE(g.Supervision().AlarmText().isEmpty());
            const QByteArray log = ReadText(FWUnit().AppDataFolder + "JX6105a.log");
            EXPECT_TRUE(log.contains("High voltage switched off: " + g.Supervision().AlarmText().toLatin1()));
            EXPECT_TRUE(log.contains("Supervision: last frame ")) << log.right(600).constData();
        }
        // Once the stream is gone its last values are no longer shown as measured.
        if (streamGone) {
            EXPECT_TRUE(Drive(dev, [&] { return std::abs(Served(jx::signal::rlUEff)) < 1.0; }, 1000))
                << "U = " << Served(jx::signal::rlUEff) << " V";
        }
        // While the cause lasts, switching on is refused.
        if (c.Kind != TFault::ConnectionReset) {
            ASSERT_TRUE(g.IsAlarm());
            const size_t before = emu->Lines().size();
            g.SetHVOn();
            EXPECT_FALSE(g.IsHVOn());
            Drive(dev, [] { return false; }, 300);
            EXPECT_FALSE(HasLineSince(*emu, "HVON 1", before));
            if (c.Kind != TFault::KilledUnit) {
                EXPECT_FALSE(emu->State().HVOn);
            }
        }

        // The fault ends; the unit comes back by itself.
        if (c.Kind == TFault::KilledUnit) {
            emu = StartClockedUnit();
            ASSERT_TRUE(emu);
        } else {
            emu->SetFaults({});
        }
        const size_t back = c.Kind == TFault::KilledUnit ? 0 : from;
        if (c.LinkBreaks) {
            EXPECT_TRUE(Drive(dev, [&] { return !dev->IsLinkBroken() && dev->Error() == 0; }, 20000));
            // Identified, started and polled again.
            uint64_t idn = 0, udp = 0, status = 0;
            EXPECT_TRUE(emu->LineTick("*IDN?", back, idn));
            EXPECT_TRUE(emu->LineTick("UDP 1", back, udp));
            EXPECT_TRUE(Drive(dev, [&] { return emu->LineTick("STATUS", back, status); }, 3000));
            EXPECT_LE(idn, udp);
        }
        // The cause has gone: the unit streams, answers and reports no alarm. The alarm
        // no longer refuses the switch-on, but nothing switches the high voltage on again,
        // and the trip's reason stays until the operator does.
        ASSERT_TRUE(Drive(dev, [&] { return !g.IsAlarm() && emu->State().Streaming; }, 20000));
        ASSERT_TRUE(WaitBlocks(dev, 5));
        EXPECT_FALSE(g.IsHVOn());
        EXPECT_FALSE(emu->State().HVOn);
        EXPECT_FALSE(HasLineSince(*emu, "HVON 1", back));
        if (c.Kind != TFault::StatusBit) {
            EXPECT_NE(g.Supervision().Alarm(), THVSupervision::saNone);
        }
        jx::instrument::test::ProcessPosted();
        EXPECT_GT(Recorder.Count(jx::WM_ALARMS_CHANGED), 0);
        // The operator switches on: accepted, and the voltage comes back to the set-point the
        // trip left (the unit's own alarms switch off as the operator does, which clears it).
        if (c.Kind == TFault::StatusBit)
            g.Source().SetACVoltage(2000, true);
        const size_t on = emu->Lines().size();
        g.SetHVOn();
        EXPECT_TRUE(g.IsHVOn());
        EXPECT_EQ(g.Supervision().Alarm(), THVSupervision::saNone);
        EXPECT_TRUE(emu->WaitForLine("HVON 1", 5000, on));
        EXPECT_TRUE(RunUntil([&] { return std::abs(Served(jx::signal::rlUEff) - 2000) < 2000 * 0.03; }, 120))
            << "U = " << Served(jx::signal::rlUEff) << " V";
        g.SetHVOff();
        EXPECT_TRUE(Drive(dev, [&] { return !emu->State().HVOn; }, 3000));
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    emu->Stop();
}

INSTANTIATE_TEST_SUITE_P(Faults, SupervisionFaultNetNsTest, ::testing::ValuesIn(cFaults),
                         [](const ::testing::TestParamInfo<TFaultCase>& AInfo) { return std::string(AInfo.param.Name); });

// No fault, minutes of unit time with the high voltage on: range steps (blocks skipped
// across them), frame numbers that wrap and jump (blocks dropped for the gap), a capture
// thread held up as by a long cycle (blocks that waited and are not processed) and busy
// processors beside it. The program's clock follows the unit's stream (its frames sent,
// at four times the real rate), so a loaded machine stretches the run but no part of
// it; the clock moves by every number of milliseconds, so a block stamped in the
// millisecond the supervision reads its clock is judged as well. Nothing trips.
TEST_F(SupervisionNetNsTest, AStreamWithoutFaultNeverTrips)
{
#if defined(__SANITIZE_THREAD__)
    constexpr double cPace = 2;
    constexpr uint64_t cSoakMs = 120000;
#else
    constexpr double cPace = 4;
    constexpr uint64_t cSoakMs = 180000;
#endif
    auto emu = StartClockedUnit();
    ASSERT_TRUE(emu);
    emu->SetPace(cPace);
    std::atomic<bool> stopLoad{false};
    std::vector<std::thread> load;
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        TFWGlobal& g = *Global;
        ASSERT_TRUE(SwitchOn(*emu, 2000));
        const size_t from = emu->Lines().size();
        const uint32_t skipped0 = g.Cycle().NrOfSkippedRangeBlocks(), waited0 = g.Cycle().NrOfWaitedBlocks();
        const uint32_t gaps0 = dev->Failed(), meas0 = g.Cycle().NrOfTotMeas();
        for (int i = 0; i < 2; ++i)
            load.emplace_back([&] {
                while (!stopLoad.load()) {
                    volatile double x = 1;
                    for (int k = 0; k < 200000; ++k)
                        x = x * 1.0000001 + 1e-9;
                    std::this_thread::yield();
                }
            });
        // Unit time of the frames sent since t0, in ms.
        const uint64_t sent0 = emu->FramesSent(), passed0 = dev->Passed(), tick0 = Clock.GetTickCount64();
        auto unitMs = [&](uint64_t frames) { return uint64_t(double(frames) * 64 / 48828.125 * 1000); };
        uint64_t nextStep = 2000, nextWrap = 0, nextHold = 5000, nextTimer = 0;
        bool tripped = false;
        while (Clock.GetTickCount64() - tick0 < cSoakMs && !tripped) {
            // The clock keeps to the unit's time, but not ahead of what the program has
            // taken by more than a block: a capture that cannot keep pace is no silence.
            const uint64_t sent = emu->FramesSent() - sent0, taken = dev->Passed() - passed0;
            const uint64_t to = tick0 + unitMs(std::min(sent, taken + 153));
            if (to > Clock.GetTickCount64())
                Clock.SetTick(to);
            const uint64_t t = Clock.GetTickCount64() - tick0;
            g.Supervision().CheckSupervision();
            tripped = !g.IsHVOn();
            if (t >= nextTimer) {
                dev->Timer()->stop();
                dev->OnTimer();
                dev->Timer()->stop();
                nextTimer = t + 500;
            }
            if (t >= nextWrap) {
                // Near the end of the 24-bit numbers: the stream wraps within a second.
                emu->SetNextSeq(0xFFFFFF - 600);
                nextWrap = t + 20000;
            }
            if (t >= nextStep) {
                // A gain step of the test input, the next one back (each skips the blocks across it).
                dev->SetGainDUT(dev->GainDUT() == gnGain1 ? gnGain2 : gnGain1);
                nextStep = t + 2500;
            }
            if (t >= nextHold) {
                // The capture thread held up for 400 ms of unit time, as by a long cycle.
                dev->RawData()->Lock();
                const uint64_t holdEnd = Clock.GetTickCount64() + 400;
                while (Clock.GetTickCount64() < holdEnd && !tripped) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    Clock.SetTick(std::min(holdEnd, tick0 + unitMs(emu->FramesSent() - sent0)));
                    g.Supervision().CheckSupervision();
                    tripped = !g.IsHVOn();
                }
                dev->RawData()->Signal();
                nextHold = t + 7000;
            }
            jx::instrument::test::ProcessPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        stopLoad = true;
        EXPECT_FALSE(tripped) << "tripped after " << Clock.GetTickCount64() - tick0 << " ms: "
                              << ReadText(FWUnit().AppDataFolder + "JX6105a.log").right(800).constData();
        EXPECT_EQ(g.Supervision().Alarm(), THVSupervision::saNone);
        EXPECT_FALSE(HasLineSince(*emu, "HVON 0", from));
        // The run went through what it is meant to: wraps and jumps, range steps, waited blocks.
        EXPECT_GE(dev->Failed() - gaps0, 3u);
        EXPECT_GT(g.Cycle().NrOfSkippedRangeBlocks(), skipped0);
        EXPECT_GT(g.Cycle().NrOfWaitedBlocks(), waited0);
        EXPECT_GT(g.Cycle().NrOfTotMeas() - meas0, 100u);
        g.SetHVOff();
        dev->StopMeasurement();
    });
    stopLoad = true;
    for (auto& t : load)
        t.join();
    ASSERT_TRUE(ran);
    emu->Stop();
}

// With the output stage reported off or unsafe the regulator does not raise the
// amplitude, so nothing overshoots when the output comes back.
TEST_F(SupervisionNetNsTest, RegulatorHoldsWhileTheUnitReportsItsOutputOff)
{
    auto emu = StartClockedUnit();
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        TFWGlobal& g = *Global;
        ASSERT_TRUE(SwitchOn(*emu, 2000));
        // The unit says its high voltage is off (the power stage went off by
        // itself): the measured voltage falls to 0; from the poll that reports
        // it on, the amplitude must not grow.
        TUnitFaults f;
        f.StatusClear = 0x100u;
        emu->SetFaults(f);
        ASSERT_TRUE(RunUntil([&] { return dev->OutputOff(); }));
        const uint32_t held = emu->State().SourceAmplitude;
        ASSERT_TRUE(WaitBlocks(dev, 10));
        EXPECT_LE(emu->State().SourceAmplitude, held);
        EXPECT_TRUE(g.IsHVOn()); // not an alarm: the output is merely off
        g.SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    emu->Stop();
}
