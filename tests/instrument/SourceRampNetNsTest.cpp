// Ramps of the voltage regulator against the emulated unit, whose output
// follows the converter amplitude at once: no ramp overshoots its set-point
// by more than 5 %, with and without a rise speed. The program's clock runs
// faster than the stream here, so a regulator that judged a step by a block
// measured partly before it would overshoot.
#include "tests/instrument/ETHNetNsFixture.h"
#include "instrument/CurrentSensor.h"

#include <gtest/gtest.h>

using namespace jx::instrument;
using namespace jx::testsupport;

namespace {

class SourceRampNetNsTest : public jx::instrument::test::TETHNetNsFixture {};

} // namespace

TEST_F(SourceRampNetNsTest, RampsDoNotOvershootTheSetPoint)
{
    struct TCase {
        double Volts;
        double RiseSpeed; // V/s; 0: the set-point applies at once
    };
    const TCase cases[] = {{2000, 0}, {2000, 1000}, {5000, 0}, {10000, 2000}, {1000, 0}, {2500, 0}};
    auto emu = StartUnit(OneNanoFarad());
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        TFWGlobal& g = *Global;
        const double fs = emu->Circuit().DACFullScale;
        const double maxSys = emu->Circuit().SystemMaxVoltage;
        auto diag = [&] {
            return testing::Message() << "HV " << g.IsHVOn() << " unit " << emu->State().HVOn << " amplitude "
                                      << emu->State().SourceAmplitude << " alarm " << g.IsAlarm() << " output off "
                                      << dev->OutputOff() << " valid " << g.DataValid() << " ranging "
                                      << dev->IsRanging() << " overflow " << g.IsOverflow() << " noise cal "
                                      << g.OnNoiseCalibration() << " spans " << dev->BlockSpansRangeStep()
                                      << " old " << g.Source().oldACRefVolt() << " ref " << g.Source().RefACVoltage() << " skipped "
                                      << g.Cycle().NrOfSkippedRangeBlocks() << " blocks " << dev->BlockCount()
                                      << " dbg " << g.Cycle().DbgAutoVoltageStr().toStdString();
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Volts << " V at " << c.RiseSpeed << " V/s");
            g.SetHVOff();
            ASSERT_TRUE(RunUntil([&] {
                return !emu->State().HVOn && emu->State().SourceAmplitude == 0 && Served(jx::signal::rlUEff) < 1;
            }));
            emu->ResetPeak();
            g.Source().SetACVoltRiseSpeed(c.RiseSpeed);
            // Every voltage the program reports on the way stays below the
            // set-point's tolerance too (no block scaled with the wrong range).
            g.Source().SetRegVoltPPart(0.5);
            g.Source().SetACSourceFrequency(50);
            g.Source().SetACVoltage(c.Volts, true);
            g.SetHVOn();
            double servedMax = 0;
            std::string at;
            ASSERT_TRUE(RunUntil([&] {
                const double u = Served(jx::signal::rlUEff);
                if (u > servedMax) {
                    servedMax = u;
                    const TUnitState st = emu->State();
                    at = testing::PrintToString(std::vector<int>{g.Ref()->ShuntIdx(), g.Ref()->GainIdx(), dev->RangeREF(),
                                                                 int(dev->ShuntGainREF()), int(dev->GainREF()), st.Range[0],
                                                                 st.ShuntGain[0], st.Gain[0], int(st.SourceAmplitude)});
                }
                return std::abs(u - c.Volts) < c.Volts * 1e-3;
            }, 120)) << diag();
            EXPECT_LE(servedMax, c.Volts * 1.05) << at;
            // Held for a while at the set-point.
            ASSERT_TRUE(WaitBlocks(dev, 10));
            // The auto range may still step once the current has settled: the
            // values it holds back meanwhile are no reading of the voltage, and
            // until the first block after the step the value shows " ... ".
            ASSERT_TRUE(RunUntil([&] { return g.DataValid() && !dev->IsRanging() && Served(jx::signal::rlUEff) > 0; }, 60))
                << diag();
            EXPECT_NEAR(Served(jx::signal::rlUEff), c.Volts, c.Volts * 2e-3) << diag();
            // The emulator's output is the amplitude's share of its full voltage.
            const double peak = emu->PeakAmplitude() / fs * maxSys;
            EXPECT_LE(peak, c.Volts * 1.05) << "peak output " << peak << " V";
        }
        g.SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    emu->Stop();
}
