#include "tests/instrument/InstrumentFixture.h"

using namespace jx::instrument;
using jx::instrument::test::ProcessPosted;

class PwrAmpErrorState : public jx::instrument::test::TInstrumentFixture {};

// A change of the power-amplifier error state is announced once; setting the same state
// again and a reset of a current error each behave as the windows expect.
TEST_F(PwrAmpErrorState, ChangeIsPostedAsAlarmChange)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    ProcessPosted();
    const int Before = Recorder.Count(jx::WM_ALARMS_CHANGED);
    G.SetPwrAmpSuperVisionError(pwa3kVA);
    G.SetPwrAmpSuperVisionError(pwa3kVA);
    ProcessPosted();
    EXPECT_EQ(Recorder.Count(jx::WM_ALARMS_CHANGED), Before + 1);
    EXPECT_TRUE(G.IsAlarm());
    G.PwrAmpResetError(false); // a power error is cleared only when forced
    EXPECT_EQ(G.Cycle().PwrAmpSuperVisionError(), pwa3kVA);
    G.PwrAmpResetError(true);
    ProcessPosted();
    EXPECT_EQ(G.Cycle().PwrAmpSuperVisionError(), pwaOK);
    EXPECT_EQ(Recorder.Count(jx::WM_ALARMS_CHANGED), Before + 2);
}
