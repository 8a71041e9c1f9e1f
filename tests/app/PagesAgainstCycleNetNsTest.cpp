// The program outside simulation with the LAN unit (the emulator inside network
// namespaces): the processing cycle runs on the unit's capture thread while the
// setup page and the control frame apply their fields through their own apply
// paths, round after round. The cycle must take what the pages applied (the
// results follow the standard capacitor's loss factor and the stray correction
// set in the setup page's fields), and under the thread checker the run must be
// free of reports.
#include "app/ControlFrame.h"
#include "app/JXSetup.h"
#include "instrument/ETHDevice.h"
#include "tests/app/AppFixture.h"
#include "tests/support/LanUnitSession.h"
#include "tests/support/NetNsFixture.h"
#include "tests/support/NetNsPair.h"
#include "tests/support/UnitEmulator.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

using namespace jx::apptest;
using namespace jx::testsupport;
namespace sig = jx::signal;

namespace {

class PagesAgainstCycleNetNs : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        JX_CREATE_NETNS_OR_SKIP(Ns);
    }
    void TearDown() override
    {
        // The program and its device go while the thread is still in the namespace.
        if (Program)
            TNetNsPair::RunHere(Ns.PcNs, [&] { Program.reset(); });
        TAppFixture::TearDown();
    }
    bool RunUntil(const std::function<bool()>& ADone, int ASeconds = 60) const
    {
        return Session.RunUntil(ADone, ASeconds);
    }
    double Served(sig::TMeasValues AKind)
    {
        QString Caption;
        int Font = 0, Inv = 0;
        return FW().Catalogue().DisplayValue(Caption, AKind, Font, Inv);
    }
    // The emulated unit at its real address, streaming without a frame limit.
    std::unique_ptr<TUnitEmulator> StartUnit()
    {
        TUnitCircuit circuit;
        circuit.Cn = cCn;
        circuit.Cx = 1e-9;
        circuit.TanDelta = 0.002;
        return TLanUnitSession::StartUnit(Ns, circuit);
    }
    // The program's start-up handshake with the unit; True once it has ended.
    bool StartUp(jx::instrument::TETHDevice*& ADev)
    {
        Start({"/6145"});
        if (!Program || !Program->FWGlobal())
            return false;
        ADev = dynamic_cast<jx::instrument::TETHDevice*>(FW().Device());
        return Session.Handshake(ADev);
    }
    // High voltage on at AVolts (50 Hz), waiting until the regulator holds it.
    bool SwitchOn(TUnitEmulator& AEmu, double AVolts) { return Session.SwitchOn(FW(), AEmu, AVolts); }
    // The setup page's fields of the standard capacitor and the stray correction, applied
    // as the page applies an edited field.
    void ApplySetup(double ACnTanD, double AStrayCap, double AStrayTanDPercent, bool AStrayOn, double ATestFreq)
    {
        jx::app::TJXSetupFrame& S = *Main().JXSetupFrame1;
        S.bnExtCn->SetState(1);
        S.edExtCnValue->SetValue(cCn);
        S.edTgDCn50Hz->SetValue(ACnTanD);
        S.edStrayCap->SetValue(AStrayCap);
        S.edStrayTanD->SetValue(AStrayTanDPercent);
        S.edStrayVolt->SetValue(10000);
        S.bnStrayCalc->SetState(AStrayOn ? 1 : 0);
        S.edTestFreq->SetValue(ATestFreq);
        S.DoChangeFields(nullptr);
    }

    static constexpr double cCn = 1.2345e-10; // the program's default standard capacitor
    TNetNsPair Ns;
    TLanUnitSession Session{Clock, [] { Pump(); }};
};

} // namespace

TEST_F(PagesAgainstCycleNetNs, SetupAndControlPagesApplyWhileTheCycleRuns)
{
    auto emu = StartUnit();
    ASSERT_TRUE(emu);
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        jx::instrument::TETHDevice* dev = nullptr;
        ASSERT_TRUE(StartUp(dev));
        ASSERT_FALSE(FW().Sim().Simulation());
        ShowOn(jx::app::pgSetup); // the setup page applies only while it shows
        ASSERT_TRUE(Main().JXSetupFrame1->isVisible());
        Main().BuildPage(jx::app::pgScope); // the control frame stands on the scope page
        ASSERT_NE(Main().ControlFrame1, nullptr);
        jx::app::TControlFrame& C = *Main().ControlFrame1;
        ASSERT_TRUE(SwitchOn(*emu, 10000));
        // The external standard capacitor of the same value, chosen on the page.
        ApplySetup(0, 0, 0, false, 0);
        ASSERT_EQ(FW().NominalCapSwitch(), sig::capExtern);

        const uint32_t meas0 = FW().Cycle().NrOfTotMeas();
        const bool minMax0 = C.cbMinMax->isChecked(), cont0 = C.cbContPhiSensor->isChecked();
        const bool var0 = C.cbFreqVariation->isChecked(), mixed0 = C.cbMixedPhiSensor->isChecked();
        const double vp0 = C.edVPPart->Value(), vi0 = C.edVIPart->Value();
        // At least cRounds rounds, and on until the cycle has calculated cBlocks blocks meanwhile.
        constexpr int cRounds = 150;
        constexpr uint32_t cBlocks = 10;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        for (int i = 0; (i < cRounds || FW().Cycle().NrOfTotMeas() - meas0 < cBlocks) && std::chrono::steady_clock::now() < end;
             ++i) {
            ApplySetup((i % 3) * 1e-4, (i % 10) * 1e-12, i % 4, i % 2 == 1, i % 2 ? 50 : 0);
            // The control frame's switches and regulator fields, applied by its own handler.
            C.cbMinMax->setChecked(i % 3 == 1);
            C.cbContPhiSensor->setChecked(i % 5 == 2);
            C.cbFreqVariation->setChecked(i % 2 == 0);
            C.cbMixedPhiSensor->setChecked(i % 7 == 3);
            C.edVPPart->SetValue(vp0 * (1 + 0.01 * (i % 3)));
            C.edVIPart->SetValue(vi0 * (1 + 0.01 * (i % 4)));
            C.bnChangeFields();
            EXPECT_TRUE(std::isfinite(Served(sig::rlTestCapPar)));
            if (i % 2 == 0) {
                Clock.Advance(250);
                Pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        EXPECT_GE(FW().Cycle().NrOfTotMeas() - meas0, cBlocks) << "too few blocks were calculated while the pages applied";
        C.cbMinMax->setChecked(minMax0);
        C.cbContPhiSensor->setChecked(cont0);
        C.cbFreqVariation->setChecked(var0);
        C.cbMixedPhiSensor->setChecked(mixed0);
        C.edVPPart->SetValue(vp0);
        C.edVIPart->SetValue(vi0);
        C.bnChangeFields();

        // The last fields hold: without a stray correction the test object's 1 nF ...
        ApplySetup(0, 0, 0, false, 0);
        EXPECT_TRUE(RunUntil([&] { return std::abs(Served(sig::rlTestCapPar) - 1e-9) < 1e-9 * 1e-3; }, 120))
            << "Cx " << Served(sig::rlTestCapPar);
        // ... and with a stray capacitance of 0.2 nF taken off, 0.8 nF.
        ApplySetup(0, 0.2e-9, 0, true, 0);
        EXPECT_TRUE(RunUntil([&] { return std::abs(Served(sig::rlTestCapPar) - 0.8e-9) < 0.8e-9 * 1e-3; }, 120))
            << "Cx " << Served(sig::rlTestCapPar);
        // The standard capacitor's loss factor of the page moves the measured one by as much.
        ApplySetup(0, 0, 0, false, 0);
        double tan0 = 0;
        EXPECT_TRUE(RunUntil(
            [&] {
                tan0 = Served(sig::rlTgDelta);
                return std::abs(tan0 - 0.002) < 1e-4 && std::abs(Served(sig::rlTestCapPar) - 1e-9) < 1e-9 * 1e-3;
            },
            120))
            << "tan delta " << tan0;
        ApplySetup(1e-3, 0, 0, false, 0);
        EXPECT_TRUE(RunUntil([&] { return std::abs(std::abs(Served(sig::rlTgDelta) - tan0) - 1e-3) < 1e-4; }, 120))
            << "tan delta " << Served(sig::rlTgDelta) << " from " << tan0;
        FW().SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    emu->Stop();
}
