// The data module's operations for the pages on a simulated module: the
// readings are copies of the unit and the sensors, the shunt choice sets
// sensor and unit together or refuses, the bus calls reach the registered
// windows.
#include "tests/instrument/InstrumentFixture.h"
#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"

namespace jx::instrument::test {

class FWGlobalPageOps : public TInstrumentFixture {};

TEST_F(FWGlobalPageOps, ReadingsAreTheUnitsAndTheSensorsState)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    ASSERT_NE(G.Device(), nullptr);
    G.Device()->SetDACFrequency(55);
    const TPageOps::TPageUnitState U = G.PageOps().PageUnitState();
    EXPECT_TRUE(U.Present);
    EXPECT_DOUBLE_EQ(U.DACFrequency, 55);
    EXPECT_EQ(U.OpMode, int(G.Device()->OpMode()));
    EXPECT_DOUBLE_EQ(U.DACFullScale, G.Device()->DACFullScale());

    // True picks the reference input, false the test input, both here and in the SelectShunt calls
    // of the next test.
    for (bool Ref : {true, false}) {
        SCOPED_TRACE(Ref);
        const TCurrentSensor& S = *(Ref ? G.Ref() : G.Test());
        const TPageOps::TPageInputState I = G.PageOps().PageInputState(Ref);
        EXPECT_TRUE(I.Present);
        // Fatal on a mismatch, because the loop below indexes the name list by the sensor's shunt
        // count.
        ASSERT_EQ(I.ShuntNames.size(), qsizetype(S.Shunts.size()));
        for (size_t k = 0; k < S.Shunts.size(); ++k)
            EXPECT_EQ(I.ShuntNames[qsizetype(k)], S.Shunts[k]->Name);
        EXPECT_EQ(I.ShuntIdx, S.ShuntIdx());
        // Must hold before the next lines use the sensor's shunt and gain indices. The initial
        // gain then comes from the selected shunt and the stage factor from the selected gain.
        ASSERT_TRUE(I.ChainValid);
        EXPECT_DOUBLE_EQ(I.ShuntGainInit, S.Shunts[size_t(S.ShuntIdx())]->GainInit);
        EXPECT_DOUBLE_EQ(I.StageGainFact, S.Gains[size_t(S.GainIdx())]->GainFact);
        EXPECT_DOUBLE_EQ(I.ActShunt, S.ActShunt());
    }
}

TEST_F(FWGlobalPageOps, AShuntBeyondTheListIsRefusedAndChangesNothing)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    const int Count = int(G.Test()->Shunts.size());
    // Two shunts are the least this test can work with, because the accepted choice at the end has
    // to differ from the current one.
    ASSERT_GT(Count, 1);
    const int Old = G.Test()->ShuntIdx();
    const int OldRange = G.Device()->RangeDUT();
    // Creation may already have sent such messages, so the refusals are judged by the difference
    // to this count and not by zero.
    const int Before = Recorder.Count(jx::WM_SETTINGS_CHANGED);
    // Count is one past the last valid index and -1 lies just below the first, so both ends of the
    // range check are tried.
    for (int Idx : {Count, -1}) {
        EXPECT_FALSE(G.PageOps().SelectShunt(false, Idx));
        EXPECT_EQ(G.Test()->ShuntIdx(), Old);
        EXPECT_EQ(G.Device()->RangeDUT(), OldRange);
    }
    ProcessPosted();
    EXPECT_EQ(Recorder.Count(jx::WM_SETTINGS_CHANGED), Before) << "a refusal tells nobody";

    const int New = Old == 0 ? 1 : 0;
    EXPECT_TRUE(G.PageOps().SelectShunt(false, New));
    EXPECT_EQ(G.Test()->ShuntIdx(), New);
    // The device's range is compared with the number stored in the shunt itself, not with the
    // shunt's position in the list.
    EXPECT_EQ(G.Device()->RangeDUT(), G.Test()->Shunts[size_t(New)]->ShuntIdx);
}

TEST_F(FWGlobalPageOps, BusCallsReachTheRegisteredWindowsOnly)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    // A second window beside the fixture's own recorder, so that one can be unregistered while the
    // other keeps receiving.
    TMessageRecorder Other;
    G.PageOps().RegisterPage(&Other.Target);
    // The count is checked right after this call without processing events, so NotifyPages has to
    // deliver before it returns. PostToPages further down is checked after ProcessPosted.
    G.PageOps().NotifyPages(jx::WM_STATUS_CHANGED, 1, 2);
    EXPECT_EQ(Other.Count(jx::WM_STATUS_CHANGED), 1);
    G.PageOps().UnRegisterPage(&Other.Target);
    G.PageOps().PostToPages(jx::WM_STATUS_CHANGED);
    ProcessPosted();
    EXPECT_EQ(Other.Count(jx::WM_STATUS_CHANGED), 1) << "unregistered: no more messages";
    // The fixture's recorder stayed registered and saw both calls. The check is a lower bound, so
    // further status messages do not disturb it.
    EXPECT_GE(Recorder.Count(jx::WM_STATUS_CHANGED), 2);
}

TEST_F(FWGlobalPageOps, WithoutALanOr1394UnitTheLinkCallsDoNothing)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    const TPageOps::TPageLinkState L = G.PageOps().PageLinkState();
    EXPECT_FALSE(L.Lan);
    EXPECT_FALSE(L.FireWire);
    EXPECT_FALSE(G.PageOps().SendLinkLine("*IDN?", true));
    // A value other than 0 makes it visible that a failed read leaves the caller's variable as it
    // was.
    uint32_t V = 7;
    EXPECT_FALSE(G.PageOps().ReadUnitRegister(0, V));
    EXPECT_EQ(V, 7u);
    EXPECT_FALSE(G.PageOps().WriteUnitRegister(0, 1));
    G.PageOps().SetLinkTraceWindows(nullptr, nullptr); // nothing to crash on
    G.PageOps().ReleaseLinkTraceWindows(nullptr, nullptr);
}

} // namespace jx::instrument::test
