// Power-amplifier supervision: load bands, current rules, budgets and cool-down on the manual
// clock.
#include <gtest/gtest.h>

#include <vector>

#include "instrument/FWTypes.h"
#include "instrument/PwrAmpSupervision.h"
#include "platform/Clock.h"
#include "tests/support/ManualClock.h"

namespace jx::instrument::test {

using S = TPwrAmpSupervision;

// The fixture feeds hand-made blocks to a supervision object and records what its callbacks ask
// for, so a test compares lists and counts instead of driving hardware. Time moves only when a
// test or Run advances the manual clock.
class PwrAmpSupervision : public ::testing::Test {
protected:
    void SetUp() override
    {
        P.OnSetError = [this](S::TErrorState E) { Errors.push_back(E); };
        P.OnSetMaxACVoltage = [this](double V) { MaxVoltage.push_back(V); };
        // Clearing HVOn in the shared block closes the loop: the blocks after a switch-off report
        // the high voltage as off until a test sets it again.
        P.OnSetHVOff = [this] {
            ++HVOffCount;
            Block.HVOn = false;
        };
        P.OnPostAll = [this](uint32_t M) { Posts.push_back(M); };
        Block.HVOn = Block.Valid = Block.Enabled = Block.MeasureOrSimulation = true;
    }
    // n blocks 200 ms apart at the given load.
    void Run(int n, double VA, double ITest = 0.1, double AmpCurrent = 0)
    {
        for (int i = 0; i < n; ++i) {
            Block.ApparentPower = VA;
            Block.ITestEff = ITest;
            Block.AmpCurrentEff = AmpCurrent;
            P.DoPowerAmpSuperVision(Block);
            // The clock moves after the block, so the seventh block of a run comes 1200 ms after
            // the first and the clock ends 200 ms past the last block.
            Clock.Advance(200);
        }
    }
    int Count(uint32_t M) const { return int(std::count(Posts.begin(), Posts.end(), M)); }

    jx::platform::TManualClock Clock{1000};
    // The guard refers to Clock and must be declared after it, so that it is destroyed first.
    jx::platform::TClockOverride Guard{Clock};
    S P;
    TPwrAmpBlock Block;
    std::vector<S::TErrorState> Errors;
    std::vector<double> MaxVoltage;
    std::vector<uint32_t> Posts;
    int HVOffCount = 0;
};

TEST(PwrAmpBands, EveryLoadFrom1500VAHasABand)
{
    // An upper limit belongs to the band below it: 2000 VA is still band 1, 2000.1 VA is band 2.
    // Only the lowest limit, 1500 VA, opens its own band.
    struct {
        double VA;
        int Band;
    } Cases[] = {{1499.9, 0}, {1500, 1}, {2000, 1}, {2000.1, 2}, {3000, 2}, {3000.1, 3},
                 {4000, 3},   {4000.1, 4}, {10000, 4}, {0, 0}};
    for (const auto& C : Cases)
        EXPECT_EQ(S::PowerBand(C.VA), C.Band) << C.VA;
    // Steps of 0.5 are exact in binary, so the loop hits 2000, 3000 and 4000 themselves, where a
    // gap between two bands would show.
    for (double VA = 1500; VA < 6000; VA += 0.5)
        ASSERT_NE(S::PowerBand(VA), 0) << VA;
}

TEST_F(PwrAmpSupervision, SixLoadedBlocksThenLowLoadLeaveTheBudget)
{
    Run(6, 2500);
    Run(1, 1000);
    EXPECT_TRUE(Errors.empty());
    EXPECT_DOUBLE_EQ(P.OnDuration, S::cFullBudget);
    EXPECT_EQ(P.BandCount, 0);
}

TEST_F(PwrAmpSupervision, LoadBeyondTheBudgetRaisesTheBandErrorAndSwitchesOff)
{
    // Six blocks leave the budget alone; the seventh cuts it to the band's time. OnDuration is in
    // days, so 5.0 / 1440 is five minutes.
    Run(7, 2500);
    EXPECT_LE(P.OnDuration, 5.0 / 1440 + 1e-12);
    EXPECT_NE(P.LastOnTime, 0);
    EXPECT_TRUE(Errors.empty());
    // Together with the 200 ms Run has already added, this puts the next block just beyond five
    // minutes after the seventh one.
    Clock.Advance(5 * 60 * 1000);
    Run(1, 2500);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], S::pwa3kVA);
    EXPECT_EQ(HVOffCount, 1);
    EXPECT_FALSE(Block.HVOn);
}

TEST_F(PwrAmpSupervision, BorderLoadsAreSupervisedToo)
{
    // Each border load has to get the budget of the band it closes: 3000 VA five minutes, 4000 VA
    // one minute.
    struct {
        double VA;
        S::TErrorState State;
        int Seconds;
    } Cases[] = {{3000, S::pwa3kVA, 5 * 60}, {4000, S::pwa4kVA, 60}, {4500, S::pwa5kVA, 10}, {1500, S::pwa2kVA, 30 * 60}};
    for (const auto& C : Cases) {
        // A new object loses the callbacks along with its state, so SetUp has to install them
        // again. It also sets HVOn, which the previous case's switch-off cleared.
        P = S();
        SetUp();
        Errors.clear();
        Run(7, C.VA);
        Clock.Advance(uint64_t(C.Seconds) * 1000 + 1000);
        Run(1, C.VA);
        ASSERT_EQ(Errors.size(), 1u) << C.VA;
        EXPECT_EQ(Errors[0], C.State) << C.VA;
    }
}

TEST_F(PwrAmpSupervision, CurrentRules)
{
    // 0.4 A at low power: no rule.
    Run(20, 1000, 0.4);
    EXPECT_EQ(P.CurrentCount, 0);
    EXPECT_DOUBLE_EQ(P.OnDuration, S::cFullBudget);
    // 0.4 A in the lowest band: the 5 min rule after the band rule has fired.
    Run(14, 1800, 0.4);
    EXPECT_LE(P.OnDuration, 5.0 / 1440 + 1e-12);
    Clock.Advance(5 * 60 * 1000 + 1000);
    Run(1, 1800, 0.4);
    ASSERT_FALSE(Errors.empty());
    // The last error counts here, because the current rule has to win over the 30 minute budget of
    // the 1500 to 2000 VA band.
    EXPECT_EQ(Errors.back(), S::pwa300mA);
    EXPECT_EQ(P.LastOnTime, 0); // a current error does not wait for a cool-down
}

TEST_F(PwrAmpSupervision, PowerErrorCoolsDownAfterTheOffDuration)
{
    Run(7, 4500);
    Clock.Advance(11 * 1000);
    Run(1, 4500);
    ASSERT_EQ(Errors.back(), S::pwa5kVA);
    Block.HVOn = true; // the operator switches on again: the next block switches off again
    Posts.clear();
    // Low load blocks every 200 ms for 3 s: alarms at most once per second.
    Run(15, 500);
    EXPECT_GE(Count(WM_ALARMS_CHANGED), 1);
    // The 15 blocks span 2.8 s, which leaves room for three posts at one per second, for instance
    // at 0, 1 and 2 s.
    EXPECT_LE(Count(WM_ALARMS_CHANGED), 3);
    EXPECT_EQ(P.Error, S::pwa5kVA);
    Clock.Advance(60 * 60 * 1000);
    Run(1, 500);
    EXPECT_EQ(P.Error, S::pwaOK);
    // Posts was last cleared before the low load blocks, so this also proves that no status change
    // was posted while the error was still cooling down.
    EXPECT_EQ(Count(WM_STATUS_CHANGED), 1);
    EXPECT_DOUBLE_EQ(P.OnDuration, S::cFullBudget);
}

TEST_F(PwrAmpSupervision, SwitchedOffSupervisionClearsTheError)
{
    P.Error = S::pwa3kVA;
    Block.Enabled = false;
    Run(1, 2500);
    EXPECT_EQ(P.Error, S::pwaOK);
}

TEST_F(PwrAmpSupervision, LowFrequencyLimitsTheVoltageOutsideExpertMode)
{
    Block.SourceFrequency = 35;
    Run(3, 100);
    // The limit is requested again with each block, hence three entries for three blocks.
    EXPECT_EQ(MaxVoltage, (std::vector<double>{5000, 5000, 5000}));
    MaxVoltage.clear();
    Block.ExpertMode = true;
    Run(1, 100);
    EXPECT_TRUE(MaxVoltage.empty());
}

TEST_F(PwrAmpSupervision, BoosterCurrentsRaiseTheirErrorsFromTheSeventhBlock)
{
    Block.CurrentBooster = true;
    Run(6, 100, 11);
    EXPECT_TRUE(Errors.empty());
    Run(1, 100, 11);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], S::pwaCB10A);
    // No time budget is granted here: the duration is zero and the error comes with the seventh
    // block itself.
    EXPECT_EQ(P.OnDuration, 0);

    P = S();
    SetUp();
    Errors.clear();
    Block.CurrentBooster = true;
    // The test current is now only 1 A; the 6 A amplifier current alone has to raise the other
    // error.
    Run(7, 100, 1, 6);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], S::pwaCB5A);
}

TEST_F(PwrAmpSupervision, InvalidBlocksRestartTheCounters)
{
    // Twelve loaded blocks in total would be enough to cut the budget, but the invalid one between
    // them leaves two runs of six, each one short of the seventh.
    Run(6, 2500);
    Block.Valid = false;
    Run(1, 2500);
    Block.Valid = true;
    Run(6, 2500);
    EXPECT_DOUBLE_EQ(P.OnDuration, S::cFullBudget);
}

} // namespace jx::instrument::test
