// The start-up states and the calibration check at their end.
#include "tests/instrument/InstrumentFixture.h"
#include "tests/support/ResultsRecordsSeam.h"

#include "platform/IniFile.h"
#include "instrument/JX61xxDevices.h"

namespace jx::instrument::test {

// Drives the start-up state machine by hand: a test puts the device into a state, calls
// WMFWStartupState once per step, and checks the new state, the message and the source. Time
// passes only where a test advances the clock, and the two sensor voltages are written straight
// into the working record, so no measuring is needed. Live must come first, because the other
// helpers work through Global.
class StartupCheck : public TInstrumentFixture {
protected:
    TFWGlobal& Live(const QStringList& Extra = {})
    {
        QDir().mkpath(DocsDir + "/root");
        WriteText(ProgramDir + "/JX6105a.cfg", "[Globals]\r\nQVOXPath=" + QFile::encodeName(DocsDir) + "/root/\r\n");
        // The .ori file gets the same bytes as the .cfg, and both exist before Create runs.
        WriteText(ProgramDir + "/JX6105a.ori", ReadText(ProgramDir + "/JX6105a.cfg"));
        return Create(QStringList{"/6105"} + Extra);
    }
    void Inputs(double URef, double UTest)
    {
        WorkingRecordOf(Global)->Values.URefSensorEff1st = URef;
        WorkingRecordOf(Global)->Values.UTestSensorEff1st = UTest;
    }
    int State() const { return Global->Device()->StartupState(); }
};

TEST_F(StartupCheck, HealthyUnitPassesAfterFourSecondsAndFinishesOnTheNextBlock)
{
    TFWGlobal& G = Live();
    G.Device()->SetStartupState(4);
    G.WMFWStartupState();
    EXPECT_EQ(State(), 5);
    EXPECT_EQ(G.Source().OpMode(), opCalAC);
    EXPECT_DOUBLE_EQ(G.ACSDevice()->GetDACVoltageEff(), 1.0);
    Inputs(0, 0);
    Clock.Advance(1000);
    G.WMFWStartupState();
    EXPECT_TRUE(G.StartupMessage().startsWith("Applying Voltage "));
    EXPECT_NEAR(G.ACSDevice()->GetDACVoltageEff(), 0.999, 1e-12); // no reference yet: a changed value
    // A deviation of (1.0 - 0.99996) / 1.0 = 40 ppm, which passes. The call below comes 5000 ms
    // after state 5 was entered.
    Inputs(1.0, 0.99996);
    Clock.Advance(4000);
    G.WMFWStartupState();
    EXPECT_EQ(G.StartupMessage(), "Verify Calibration ..Diff 40 ppm");
    EXPECT_EQ(State(), 6);
    EXPECT_TRUE(ReadText(FWUnit().ProgramLog->FileName()).contains("System calibrated 40 ppm"));
    // Dropping the earlier messages makes the count below cover the finishing call alone.
    Recorder.Messages.clear();
    G.WMFWStartupState();
    ProcessPosted();
    EXPECT_EQ(Recorder.Count(WM_STARTUP_FINISHED), 1);
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(G.Source().OpMode(), opMeasure);
    EXPECT_DOUBLE_EQ(G.ACSDevice()->GetDACVoltageEff(), 0);
    EXPECT_TRUE(G.Range().EnableAutoRange());
    EXPECT_TRUE(G.Device()->CalibrationDone());
}

TEST_F(StartupCheck, LimitAndTimeOut)
{
    // After is the time in ms since state 5 was entered. The first row deviates by 50.0001 ppm and
    // keeps waiting in state 5. The 0.4 rows agree exactly but still fail, so equal inputs alone
    // are not enough. At 9000 ms a 10 % deviation is not yet an error; at 10001 ms the wait ends
    // with state 6 and a message that depends on /EXPERT.
    const struct {
        double URef, UTest;
        bool Expert;
        uint32_t After;
        int State;
        const char* Error;
    } Cases[] = {
        {1.0, 1.0 - 5.00001e-5, false, 5000, 5, nullptr}, // 50 ppm does not pass
        {0.4, 0.4, false, 10001, 6, "System not calibrated !\r\nPlease Contact "},
        {0.4, 0.4, true, 10001, 6, "System not calibrated !\r\nPlease use internal Calibration"},
        {1.0, 0.9, false, 9000, 5, nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.After);
        // /EXPERT is a start argument, so each case creates the program anew.
        TFWGlobal& G = Live(C.Expert ? QStringList{"/EXPERT"} : QStringList{});
        G.Device()->SetStartupState(4);
        G.WMFWStartupState();
        Inputs(C.URef, C.UTest);
        Clock.Advance(C.After);
        Recorder.Messages.clear();
        G.WMFWStartupState();
        ProcessPosted();
        EXPECT_EQ(State(), C.State);
        if (C.Error) {
            // Stops the test on a missing message, since the next line dereferences the pointer.
            ASSERT_NE(Recorder.Last(WM_ERROR_MESSAGE), nullptr);
            EXPECT_TRUE(Recorder.Last(WM_ERROR_MESSAGE)->Data.toString().startsWith(C.Error));
            EXPECT_TRUE(ReadText(FWUnit().ProgramLog->FileName()).contains("System not calibrated"));
        } else
            EXPECT_EQ(Recorder.Count(WM_ERROR_MESSAGE), 0);
    }
}

TEST_F(StartupCheck, EarlyStatesShowTheirTexts)
{
    TFWGlobal& G = Live();
    const struct {
        int State;
        const char* Text;
    } Cases[] = {{1, "Waiting for 6105 .."}, {2, "Initialize 6105 .."}, {3, "Initialize 6105 Calibrator.."}};
    for (const auto& C : Cases) {
        G.Device()->SetStartupState(C.State);
        G.WMFWStartupState();
        EXPECT_EQ(G.StartupMessage(), C.Text);
    }
    EXPECT_FALSE(G.Cycle().IsMeasuringStopped());
}

TEST_F(StartupCheck, InSimulationEveryCallOnlyClearsTheState)
{
    // State 4 would lead to 5 and opCalAC with a live unit; here it goes straight to 0.
    TFWGlobal& G = Create({"/SIM"});
    G.Device()->SetStartupState(4);
    G.WMFWStartupState();
    EXPECT_EQ(State(), 0);
    EXPECT_NE(G.Source().OpMode(), opCalAC);
}

} // namespace jx::instrument::test
