// The setup page applies the standard capacitor's loss factor and the stray
// correction while the processing cycle runs in a thread of its own (as it does
// with the LAN unit, whose capture thread calculates every block): the cycle
// works on the settings it took under the module's lock, the page goes through
// the module's setters, and the last values applied are the ones the
// calculation uses. Under the thread checker the run must be free of reports.
#include "tests/app/SetupFixture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace jx::apptest;
namespace sig = jx::signal;

namespace {

class SetupAgainstCycle : public TSetupFixture {};

} // namespace

TEST_F(SetupAgainstCycle, PageAppliesTanDeltaAndStrayWhileTheCycleCalculates)
{
    StartOn({"/SIM", "/6145"});
    // The cycle leaves the main thread: its timer stops, a thread of its own runs it.
    ASSERT_NE(FW().SimTimer(), nullptr);
    FW().SimTimer()->stop();
    const uint32_t Meas0 = FW().NrOfTotMeas();
    std::atomic<bool> Stop{false};
    std::thread Cycle([&] {
        while (!Stop.load()) {
            FW().SimTimerTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    S().DataToFields(false);
    for (int i = 0; i < 40; ++i) {
        S().edTgDCn50Hz->SetValue(0.01 * (i % 5));
        S().edStrayCap->SetValue(1e-12 * (i % 7));
        S().edStrayTanD->SetValue(0.1 * (i % 3));
        S().FieldsToData(nullptr);
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The last values the page applied.
    S().edTgDCn50Hz->SetValue(0.03);
    S().edStrayCap->SetValue(2e-12);
    S().edStrayTanD->SetValue(0.5);
    S().FieldsToData(nullptr);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FW().NrOfTotMeas() < Meas0 + 20 && std::chrono::steady_clock::now() < Deadline) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Stop = true;
    Cycle.join();
    Pump();

    EXPECT_GE(FW().NrOfTotMeas(), Meas0 + 20) << "the cycle calculated no blocks while the page applied";
    // The page's fields show the external capacitor beside the internal one.
    const sig::TCapSwitch N = FW().NominalCapSwitch();
    const sig::TCapSwitch Shown = N == sig::capIntern || N == sig::capNone ? sig::capExtern : N;
    EXPECT_DOUBLE_EQ(double(FW().GetCalcSettings().RefTgDelta[Shown]), S().edTgDCn50Hz->Value());
    const double Omega50 = 2 * M_PI * 50;
    const double Cs = S().edStrayCap->Value();
    EXPECT_GT(Cs, 0);
    EXPECT_DOUBLE_EQ(double(FW().StrayY().Imaginary()), Omega50 * Cs);
    EXPECT_DOUBLE_EQ(double(FW().StrayY().Real()), S().edStrayTanD->Value() / 100 * Omega50 * Cs);
}
