// The measurement settings applied in the main thread while the processing cycle runs
// in the capture thread: the setup page's standard-capacitor loss factor, the stray
// correction, the current comparator's ratios and the cable resistors, and the control
// page's calculator switches and regulator parameters, go through the data module's
// setters while every block is calculated. The cycle must calculate each
// block with one consistent set and take the last one applied; under the thread checker
// the run must be free of reports.
#include "tests/instrument/ETHNetNsFixture.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace jx::instrument;
using namespace jx::testsupport;

namespace {

class SettingsAgainstCycleNetNsTest : public jx::instrument::test::TETHNetNsFixture {};

} // namespace

TEST_F(SettingsAgainstCycleNetNsTest, PageSettingsReachTheCycleWithoutARace)
{
    auto emu = StartUnit(OneNanoFarad());
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        TFWGlobal& g = *Global;
        ASSERT_TRUE(SwitchOn(*emu, 10000));
        const jx::signal::TCapSwitch cap = g.GetCalcSettings().CapSwitch;
        const double w50 = 2 * M_PI * 50;
        const uint32_t meas0 = g.Cycle().NrOfTotMeas();
        // The control page's switches and the regulator's parameters, set back at the end.
        const bool minMax0 = g.Main().MinMaxDetection(), cont0 = g.Main().ContPhiSensor(), var0 = g.Main().FrequencyVariation();
        const double vp0 = g.Source().RegVoltPPart(), vi0 = g.Source().RegVoltIPart();
        constexpr int cRounds = 300;
        for (int i = 0; i < cRounds; ++i) {
            // What the setup page's apply does, in the order it does it.
            g.MeasSettings().SetRefTgDelta(cap, (i % 3) * 1e-4);
            g.MeasSettings().SetCT_XRatioLow(1 + i % 5);
            g.MeasSettings().SetCT_XRatioHgh(10 + i % 7);
            g.MeasSettings().SetHVCableResistor((i % 4) * 0.5);
            g.MeasSettings().SetTestCableResistor((i % 3) * 0.25);
            g.MeasSettings().SetStrayY(jx::signal::TComplexData(0, w50 * 1e-12 * (i % 10)));
            g.MeasSettings().SetStrayTestVoltage(10000 + i);
            g.MeasSettings().SetStrayCalcWithParams(i % 2 == 1);
            g.MeasSettings().SetMainFreq(i % 2 ? 50 : 0);
            // What the control page's apply does beside it.
            g.Main().SetMinMaxDetection(i % 3 == 1);
            g.Main().SetContPhiSensor(i % 5 == 2);
            g.Main().SetFrequencyVariation(i % 2 == 0);
            g.Source().SetRegVoltPPart(vp0 * (1 + 0.01 * (i % 3)));
            g.Source().SetRegVoltIPart(vi0 * (1 + 0.01 * (i % 4)));
            EXPECT_TRUE(std::isfinite(Served(jx::signal::rlTestCapPar)));
            if (i % 4 == 0) {
                Clock.Advance(50);
                jx::instrument::test::ProcessPosted();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        EXPECT_GT(g.Cycle().NrOfTotMeas(), meas0) << "no block was calculated while the settings changed";
        g.Main().SetMinMaxDetection(minMax0);
        g.Main().SetContPhiSensor(cont0);
        g.Main().SetFrequencyVariation(var0);
        g.Source().SetRegVoltPPart(vp0);
        g.Source().SetRegVoltIPart(vi0);
        // The last settings hold: without a stray correction the test object's 1 nF ...
        g.MeasSettings().SetRefTgDelta(cap, 0);
        g.MeasSettings().SetMainFreq(0);
        g.MeasSettings().SetStrayCalcWithParams(false);
        EXPECT_TRUE(RunUntil([&] { return std::abs(Served(jx::signal::rlTestCapPar) - 1e-9) < 1e-9 * 1e-3; }, 120))
            << "Cx " << Served(jx::signal::rlTestCapPar);
        // ... and with a stray capacitance of 0.2 nF taken off, 0.8 nF.
        g.MeasSettings().SetStrayY(jx::signal::TComplexData(0, w50 * 0.2e-9));
        g.MeasSettings().SetStrayCalcWithParams(true);
        EXPECT_TRUE(RunUntil([&] { return std::abs(Served(jx::signal::rlTestCapPar) - 0.8e-9) < 0.8e-9 * 1e-3; }, 120))
            << "Cx " << Served(jx::signal::rlTestCapPar);
        g.SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    emu->Stop();
}
