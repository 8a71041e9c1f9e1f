// The current sensors' calibration factors written in the main thread while the processing
// cycle runs in the capture thread: the calibration run puts factors and phase shifts in
// through the sensors' setters (its steps, the "Stop Test " restore), the calibration page's
// table edits a whole shunt or gain stage, and the configuration loader reads a sensor section
// anew, many times while every block is calculated. The cycle must scale each block with the
// tables published last; under the thread checker the run must be free of reports.
#include "tests/instrument/ETHNetNsFixture.h"

#include <cmath>
#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "instrument/CurrentSensor.h"
#include "tests/support/TempDir.h"

using namespace jx::instrument;
using namespace jx::testsupport;

namespace {

class SensorTablesAgainstCycleNetNsTest : public jx::instrument::test::TETHNetNsFixture {};

// Every shunt and gain stage of the sensor with the given gain factor (phase shifts kept).
void SetAllGainFactors(TCurrentSensor& S, double AFact)
{
    for (int k = 0; k < int(S.Shunts.size()); ++k)
        S.SetShuntFactors(k, AFact, S.Shunts[size_t(k)]->Phase);
}

} // namespace

TEST_F(SensorTablesAgainstCycleNetNsTest, CalibrationFactorsReachTheCycleWithoutARace)
{
    jx::testsupport::TTempDir Tmp;
    auto emu = StartUnit(OneNanoFarad());
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        TFWGlobal& g = *Global;
        ASSERT_TRUE(SwitchOn(*emu, 10000));
        const auto Cx = [&] { return Served(jx::signal::rlTestCapPar); };
        ASSERT_TRUE(RunUntil([&] { return std::abs(Cx() - 1e-9) < 1e-9 * 1e-3; }, 120)) << "Cx " << Cx();
        TCurrentSensor& Ref = *g.Ref();
        TCurrentSensor& Test = *g.Test();
        // The sections as the configuration holds them now, to load back at the end.
        jx::platform::TMemIniFile Stored(Tmp.File("stored.cfg"));
        Ref.StoreSettings(Stored, "RefSensor");
        Test.StoreSettings(Stored, "TestSensor");
        const uint32_t meas0 = g.Cycle().NrOfTotMeas();
        constexpr int cRounds = 300;
        for (int i = 0; i < cRounds; ++i) {
            const double f = 1 + 0.001 * (i % 7);
            switch (i % 4) {
            case 0: // a calibration step: factor and phase of one element
                Test.SetShuntFactors(i % int(Test.Shunts.size()), f, 1e-5 * (i % 3));
                Ref.SetGainFactors(i % int(Ref.Gains.size()), f, -1e-5 * (i % 5));
                break;
            case 1: // the calibration page's table: every value of an element
                Ref.EditShunt(i % int(Ref.Shunts.size()), [&](TShunt& S) {
                    S.GainFact = f;
                    S.PhaseExt = 1e-6 * (i % 4);
                    S.Ls = 0;
                });
                Test.EditGain(i % int(Test.Gains.size()), [&](TAmplifier& G) { G.GainFact = f; });
                break;
            case 2: // the loader, from a section with other factors
            {
                jx::platform::TMemIniFile Ini(Tmp.File("edit.cfg"));
                Test.StoreSettings(Ini, "TestSensor");
                for (int k = 0; k < int(Test.Shunts.size()); ++k)
                    Ini.WriteFloat("TestSensor", QStringLiteral("Shunt[%1].GainFact").arg(k), f);
                Test.LoadSettings(Ini, "TestSensor");
                break;
            }
            default: // the auto-range levels
                Test.SetAutoRangeLevels(0.25 - 0.01 * (i % 3), 0.9 - 0.01 * (i % 2));
                break;
            }
            EXPECT_TRUE(std::isfinite(Cx()));
            if (i % 4 == 0) {
                Clock.Advance(50);
                jx::instrument::test::ProcessPosted();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        EXPECT_GT(g.Cycle().NrOfTotMeas(), meas0) << "no block was calculated while the factors changed";
        // The stored sections back through the loader: the test object's 1 nF again ...
        Ref.LoadSettings(Stored, "RefSensor");
        Test.LoadSettings(Stored, "TestSensor");
        EXPECT_TRUE(RunUntil([&] { return std::abs(Cx() - 1e-9) < 1e-9 * 1e-3; }, 120)) << "Cx " << Cx();
        // ... and with every shunt of the test sensor reading twice its current, 2 nF.
        SetAllGainFactors(Test, 0.5);
        EXPECT_TRUE(RunUntil([&] { return std::abs(Cx() - 2e-9) < 2e-9 * 1e-3; }, 120)) << "Cx " << Cx();
        Test.LoadSettings(Stored, "TestSensor");
        EXPECT_TRUE(RunUntil([&] { return std::abs(Cx() - 1e-9) < 1e-9 * 1e-3; }, 120)) << "Cx " << Cx();
        g.SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    emu->Stop();
}
