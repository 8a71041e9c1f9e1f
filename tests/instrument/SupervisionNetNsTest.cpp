// The high voltage goes off when the program loses sight of the unit (the
// stream stops, frames are lost so that no block completes, the command
// channel breaks, answers come too late, the unit reports its output stage
// unsafe); the device brings the unit back by itself and never switches the
// high voltage on again. Times are taken on the emulator's clock, which is
// the program's manual clock, so a slow machine stretches the run but not
// the measured delays.
#include "tests/instrument/ETHNetNsFixture.h"

#include <gtest/gtest.h>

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
            Global->CheckSupervision();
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
    const char* Name;
    TFault Kind;
    uint32_t Clear = 0; // status bits the unit clears ...
    uint32_t Set = 0;   // ... and sets
    bool LinkBreaks = false;
};

} // namespace

TEST_F(SupervisionNetNsTest, FaultsSwitchTheHighVoltageOffWithinOneSecondAndNothingSwitchesItOnAgain)
{
    const TFaultCase cases[] = {
        {"stream silent", TFault::Silence},
        {"10 % of the frames lost", TFault::FrameLoss},
        {"unit killed and started again", TFault::KilledUnit, 0, 0, true},
        {"connection reset", TFault::ConnectionReset, 0, 0, true},
        {"answers 1.5 s late", TFault::DelayedReplies, 0, 0, true},
        {"power supply failed", TFault::StatusBit, 0x1u},
        {"safety circuit open", TFault::StatusBit, 0x10u},
        {"emergency stop", TFault::StatusBit, 0x20u},
        {"hand-held switch", TFault::StatusBit, 0x40u},
        {"HV ground", TFault::StatusBit, 0x80u},
        {"power stage failed", TFault::StatusBit, 0, 0x400u},
    };
    auto emu = StartClockedUnit();
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        TFWGlobal& g = *Global;
        for (const TFaultCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // The operator switches on; that also ends the previous alarm.
            ASSERT_TRUE(SwitchOn(*emu, 2000));
            ASSERT_TRUE(emu->State().HVOn);
            ASSERT_EQ(g.SupervisionAlarm(), TFWGlobal::saNone);
            // The program's clock runs with the wall clock from here on; the
            // stream alone keeps the high voltage on.
            Drive(dev, [] { return false; }, 1500, emu.get());
            ASSERT_TRUE(g.IsHVOn()) << "switched off without a fault";
            const size_t from = emu->Lines().size();
            uint64_t start = 0;
            switch (c.Kind) {
            case TFault::Silence: {
                // The emulator numbers its frames from 1: the frame AtSeq is held back.
                TUnitFaults f;
                const uint64_t at = emu->FramesSent() + 40;
                f.SilenceAtSeq = uint32_t(at);
                f.SilenceMs = 4000;
                emu->SetFaults(f);
                ASSERT_TRUE(emu->WaitForFrames(at - 1, 5000));
                start = Clock.GetTickCount64();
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
                EXPECT_LE(hvOff - start, 1000u);
                EXPECT_TRUE(Drive(dev, [&] { return !emu->State().HVOn && emu->State().SourceAmplitude == 0; }, 3000));
            }
            // Why: an alarm the windows and the remote port see.
            EXPECT_TRUE(g.IsAlarm());
            if (c.Kind == TFault::Silence || c.Kind == TFault::FrameLoss)
                EXPECT_EQ(g.SupervisionAlarm(), TFWGlobal::saStreamLost);
            if (c.LinkBreaks)
                EXPECT_NE(g.SupervisionAlarm(), TFWGlobal::saNone);
            jx::instrument::test::ProcessPosted();
            EXPECT_GT(Recorder.Count(jx::WM_ALARMS_CHANGED) + Recorder.Count(jx::WM_SETTINGS_CHANGED), 0);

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
            // The alarm stays, and nothing switches the high voltage on again.
            ASSERT_TRUE(Drive(dev, [&] { return dev->Passed() > 0 && !g.IsHVOn() && emu->State().Streaming; }, 5000));
            ASSERT_TRUE(WaitBlocks(dev, 5));
            EXPECT_FALSE(g.IsHVOn());
            EXPECT_FALSE(emu->State().HVOn);
            EXPECT_FALSE(HasLineSince(*emu, "HVON 1", back));
            if (c.Kind != TFault::StatusBit)
                EXPECT_NE(g.SupervisionAlarm(), TFWGlobal::saNone);
            else
                EXPECT_TRUE(Drive(dev, [&] { return !dev->OutputStageUnsafe() && !dev->IsEmergencyAlarm()
                                                    && !dev->IsHandHeldAlarm() && !dev->IsHVGNDAlarm(); }, 3000));
        }
        g.SetHVOff();
        dev->StopMeasurement();
    });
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
