// The processing cycle in the capture thread against the main thread's setters: while
// the emulated unit streams and every block runs through the cycle, the main thread
// switches the high voltage, moves the set-point, the ranges and the gains, feeds back
// hardware ranges and reads the measured values, a bounded number of times. The
// module must come out whole: a valid selection, a source that follows the last
// switch, and measuring that goes on with the right result. Under the thread checker
// the run must be free of reports.
#include "tests/instrument/ETHNetNsFixture.h"
#include "instrument/CurrentSensor.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace jx::instrument;
using namespace jx::testsupport;

namespace {

class CycleStressNetNsTest : public jx::instrument::test::TETHNetNsFixture {};

} // namespace

TEST_F(CycleStressNetNsTest, SettersAgainstTheRunningCycle)
{
    auto emu = StartUnit(OneNanoFarad());
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        TFWGlobal& g = *Global;
        ASSERT_TRUE(SwitchOn(*emu, 10000));
        // Blocks taken across a range step are counted apart from the calculated ones.
        auto cycles = [&] { return g.Cycle().NrOfTotMeas() + g.Cycle().NrOfSkippedRangeBlocks(); };
        const uint32_t cycles0 = cycles();
        const int shunts = int(g.Test()->Shunts.size()), gains = int(g.Test()->Gains.size());
        constexpr int cRounds = 400;
        for (int i = 0; i < cRounds; ++i) {
            switch (i % 8) {
            case 0: g.Source().SetACVoltage(2000 + 100 * (i % 50), true); break;
            case 1: g.SetHVOff(); break;
            case 2: g.SetHVOn(); break;
            case 3: g.Test()->SetWithHWRanges(i % shunts, i % gains); break;
            case 4: g.Ref()->SetShuntIdx(i % int(g.Ref()->Shunts.size())); break;
            case 5: g.Test()->SetGainIdx(i % gains); break;
            case 6: dev->SetRangeDUT(i % shunts); break;
            case 7: dev->SetGainDUT(TFWGains(i % gains)); break;
            }
            for (const auto kind : {jx::signal::rlTestCapPar, jx::signal::rlUEff, jx::signal::rlTgDelta})
                EXPECT_TRUE(std::isfinite(Served(kind)));
            if (i % 4 == 0) {
                // The manual clock runs a little faster than the stream: blocks
                // are taken, and the stream supervision still sees them in time.
                Clock.Advance(50);
                jx::instrument::test::ProcessPosted();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        // Blocks went through the cycle while the setters ran.
        EXPECT_GT(cycles(), cycles0);
        for (const TCurrentSensor* s : {g.Ref(), g.Test()}) {
            EXPECT_GE(s->ShuntIdx(), 0);
            EXPECT_LT(s->ShuntIdx(), int32_t(s->Shunts.size()));
            EXPECT_GE(s->GainIdx(), 0);
            EXPECT_LT(s->GainIdx(), int32_t(s->Gains.size()));
        }
        EXPECT_FALSE(g.IsAlarm());
        // Off, and on again: measuring settles on the test object.
        g.SetHVOff();
        EXPECT_TRUE(RunUntil([&] { return !emu->State().HVOn && emu->State().SourceAmplitude == 0; }));
        ASSERT_TRUE(SwitchOn(*emu, 10000)) << "U = " << Served(jx::signal::rlUEff) << " V";
        EXPECT_TRUE(RunUntil([&] { return std::abs(Served(jx::signal::rlTestCapPar) - 1e-9) < 1e-9 * 1e-3; }, 120))
            << "Cx " << Served(jx::signal::rlTestCapPar);
        g.SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    EXPECT_FALSE(emu->State().HVOn);
    EXPECT_EQ(emu->State().SourceAmplitude, 0u);
    emu->Stop();
}
