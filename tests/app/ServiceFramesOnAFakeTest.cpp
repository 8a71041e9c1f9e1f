// The instrument control frame, the voltage selector and the "ETH Info" page
// on fakes of their interfaces: what they show of the instrument, what an
// operator action sends back, and what they refuse.
#include "app/ControlFrame.h"
#include "app/JX1394InfoFrames.h"
#include "app/JXVoltageSelectors.h"
#include "instrument/FWTypes.h"
#include "platform/Clock.h"
#include "platform/MessageIds.h"
#include "platform/NotifyTarget.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace jx::app;

namespace {

// Puts three pages on fakes of the interfaces they talk to and checks both directions of that
// traffic. Towards the page, a test fills the fake's fields, sends a bus message with Send and
// reads the widgets. Towards the instrument, it changes a widget, calls the click handler where
// there is one, and compares the fake's log with the expected lines, so that an extra call or a
// changed order also fails. The log is cleared before each action, since one page usually serves a
// whole table. Pages that do work in their destructor are created with new and deleted inside the
// test.
void Send(jx::platform::TNotifyTarget* H, uint32_t Msg) { jx::platform::SendMessage(H, Msg, 0, 0); }

// Every change arrives as one line of the log.
class TFakeHand : public IJXHandControl {
public:
    // The unit's own report, with its own OpMode. The field Mode below is the data module's mode,
    // and tests let the two differ to see which one a page shows.
    THandUnit U;
    THandInput In[2]; // [0] the reference input, [1] the test input
    THandOptions O;
    TVoltDialState Dial;
    int Mode = jx::instrument::opMeasure, Conn = 0;
    bool Sim = false, Zavra = false, HV = false, AutoRange = false, Noise = false, NoiseCal = false, SetupValid = true,
         Stopped = false;
    // With DACPerVolt at 2, a limit of 10000 V corresponds to a DAC amplitude of 20000.
    double MaxAC = 10000, MaxSystemAC = 12000, Freq = 50, DACPerVolt = 2;
    jx::signal::RJXgDResults Values{};
    int Valids = 0;
    QString Cfg;
    QStringList Log;
    // Kept apart from Log, so that a page registering itself does not disturb the comparisons of
    // the log.
    QList<jx::platform::TNotifyTarget*> Registered;

    THandUnit Unit() const override { return U; }
    THandInput Input(bool ARef) const override { return In[ARef ? 0 : 1]; }
    THandOptions Options() const override { return O; }
    TVoltDialState VoltDialState() const override { return Dial; }
    int OpMode() const override { return Mode; }
    int Connection() const override { return Conn; }
    bool Simulation() const override { return Sim; }
    bool IsZavra() const override { return Zavra; }
    bool IsHVOn() const override { return HV; }
    bool EnableAutoRange() const override { return AutoRange; }
    bool NoiseReductionOn() const override { return Noise; }
    bool OnNoiseCalibration() const override { return NoiseCal; }
    bool SetupCFGIsValid() const override { return SetupValid; }
    bool IsMeasuringStopped() const override { return Stopped; }
    double MaxACVoltage() const override { return MaxAC; }
    double MaxSystemACVoltage() const override { return MaxSystemAC; }
    double ACSourceFrequency() const override { return Freq; }
    double DACValueOf(double AVolts) const override { return AVolts * DACPerVolt; }
    jx::signal::RJXgDResults ReaderValues() const override { return Values; }
    int ScaledBlockValids() const override { return Valids; }
    QString ConfigFileName() const override { return Cfg; }

    void SetOptions(const THandOptions& A) override
    {
        // Auto ranging exists twice, in the options and as a value of its own; both are updated so
        // that a page reading either one gets the same answer.
        O = A;
        AutoRange = A.EnableAutoRange;
        Log << QStringLiteral("SetOptions");
    }
    void StoreSettings() override { Log << QStringLiteral("StoreSettings"); }
    // Only noted: Mode stays as the test set it, so a page that reads the mode back still gets the
    // old one. SetConnection and SetHVOn work the same way.
    void SetOpMode(int A) override { Log << QStringLiteral("SetOpMode %1").arg(A); }
    void SetConnection(int A) override { Log << QStringLiteral("SetConnection %1").arg(A); }
    void SetUnitGain(THandGainStage S, int G) override { Log << QStringLiteral("SetUnitGain %1 %2").arg(S).arg(G); }
    void SetDACAmplitude(uint32_t A) override { Log << QStringLiteral("SetDACAmplitude %1").arg(A); }
    void SetDACVoltageEff(double A) override { Log << QStringLiteral("SetDACVoltageEff %1").arg(A); }
    void SetDACFrequency(double A) override { Log << QStringLiteral("SetDACFrequency %1").arg(A); }
    // Accepts only an index within the input's shunt list. A refused index changes nothing and
    // leaves no line in the log, which is how the tests recognise a refusal.
    bool SelectShunt(bool ARef, int AIdx) override
    {
        THandInput& I = In[ARef ? 0 : 1];
        if (AIdx < 0 || AIdx >= I.ShuntNames.size())
            return false;
        I.ShuntIdx = AIdx;
        Log << QStringLiteral("SelectShunt %1 %2").arg(ARef).arg(AIdx);
        return true;
    }
    void ResetAverages() override { Log << QStringLiteral("ResetAverages"); }
    void SetAutoDetectNoiseReduction(bool A) override { Log << QStringLiteral("SetAutoDetectNoiseReduction %1").arg(A); }
    void SetEnableAutoRange(bool A) override
    {
        AutoRange = A;
        Log << QStringLiteral("SetEnableAutoRange %1").arg(A);
    }
    void SetACVoltage(double A, bool R) override { Log << QStringLiteral("SetACVoltage %1 %2").arg(A).arg(R); }
    void SetMaxACVoltage(double A) override { Log << QStringLiteral("SetMaxACVoltage %1").arg(A); }
    void SetACSourceFrequency(double A) override { Log << QStringLiteral("SetACSourceFrequency %1").arg(A); }
    void SettingsChanged(bool S) override { Log << QStringLiteral("SettingsChanged %1").arg(S); }
    void SetHVOn(bool A) override { Log << QStringLiteral("SetHVOn %1").arg(A); }
    void NoiseReset() override { Log << QStringLiteral("NoiseReset"); }
    void NoiseReductionOff() override { Log << QStringLiteral("NoiseReductionOff"); }
    void RegisterPage(jx::platform::TNotifyTarget* H) override { Registered << H; }
    void UnRegisterPage(jx::platform::TNotifyTarget* H) override
    {
        Registered.removeAll(H);
        Log << QStringLiteral("UnRegisterPage");
    }
};

// A measuring unit with five shunts on both inputs, in the measuring mode.
void FillUnit(TFakeHand& F)
{
    // Without a present unit the control frame's amplitude bar sends nothing.
    F.U.Present = true;
    F.U.OpMode = jx::instrument::opMeasure;
    F.U.GainREF = 2;
    F.U.GainDUT = 1;
    F.U.DACAmplitude = 1234;
    F.U.DACVoltageEff = 0.5;
    F.U.DACFrequency = 60;
    F.U.DACFullScale = 32000;
    F.U.ACSMaxVoltageEff = 2.0;
    // Full scale of the excitation display: a peak of 1 shows as 25.0% and a peak of 2 as 50.0%.
    F.U.ADCFullScale = 4;
    F.U.DeviceStatus = 0xAB;
    for (int k = 0; k < 2; ++k) {
        F.In[k].Present = true;
        F.In[k].ShuntNames = {QStringLiteral("S0"), QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3"),
                              QStringLiteral("S4")};
        // The two inputs get different ranges, 3 for REF and 1 for DUT, so that a mix-up of the
        // two would be seen.
        F.In[k].ShuntIdx = k == 0 ? 3 : 1;
        F.In[k].ChainValid = true;
        // The four gain values appear in this order in the factor label, as 1/(150*1*2*1).
        F.In[k].ShuntGainInit = 150;
        F.In[k].ShuntGainFact = 1;
        F.In[k].StageGainInit = 2;
        F.In[k].StageGainFact = 1;
    }
    F.O.MainFreq = 60;
    F.O.RegVoltPPart = 1.5;
    F.O.InverseSignal = true;
    F.O.MinMaxDetection = true;
    F.Conn = 4;
}

} // namespace

// ---- instrument control frame -----------------------------------------------------------

TEST(ControlFrameOnAFake, ShowsTheInstrumentWithoutWritingAnythingBack)
{
    TFakeHand F;
    FillUnit(F);
    TControlFrame C(nullptr, F);
    Send(C.Handle(), jx::WM_STARTUP_FINISHED);
    Send(C.Handle(), jx::WM_SETTINGS_CHANGED);
    // Filling the widgets changes their values, and those changes must not come back as commands
    // to the instrument.
    EXPECT_TRUE(F.Log.isEmpty()) << F.Log.join(u", ").toStdString();
    // The count comes from the input's five shunt names, filled in by the messages above.
    EXPECT_EQ(C.bnRangeREF->StateCount(), 5);
    EXPECT_EQ(C.bnRangeREF->GetCaptionOf(4).trimmed(), QStringLiteral("S4"));
    EXPECT_EQ(C.bnRangeREF->State(), 3);
    EXPECT_EQ(C.bnRangeDUT->State(), 1);
    EXPECT_EQ(C.bnGainREF->State(), 2);
    EXPECT_EQ(C.bnGainDUT->State(), 1);
    EXPECT_EQ(C.bnOpMode->State(), int(jx::instrument::opMeasure));
    EXPECT_EQ(C.bnConnection->State(), 4);
    EXPECT_EQ(C.tbACVoltage->value(), 1234);
    EXPECT_DOUBLE_EQ(C.edFreq->Value(), 60);
    EXPECT_DOUBLE_EQ(C.edMainFrq->Value(), 60);
    EXPECT_DOUBLE_EQ(C.edVPPart->Value(), 1.5);
    EXPECT_TRUE(C.cbInverse->isChecked());
    EXPECT_TRUE(C.cbMinMax->isChecked());
    EXPECT_EQ(C.lbAmplitude->text(), QStringLiteral("0.50000 V"));

    // In simulation the unit is never told the mode: the data module's shows.
    F.Sim = true;
    F.Mode = jx::instrument::opCalAC;
    Send(C.Handle(), jx::WM_FW_DEVICE_STATUS);
    EXPECT_EQ(C.bnOpMode->State(), int(jx::instrument::opCalAC));
    EXPECT_TRUE(F.Log.isEmpty());
}

// Results are taken over only while measuring runs. The same message is sent twice with only
// Stopped changed, so the first pass proves that the labels stay empty because of that flag.
TEST(ControlFrameOnAFake, LiveValuesFromTheReaderAndNoneWhileStopped)
{
    TFakeHand F;
    FillUnit(F);
    TControlFrame C(nullptr, F);
    // Chosen to need rounding: 0.0123456 V is 12.3456 mV and is shown as 12.346mV.
    F.Values.RefADCEff = 0.0123456;
    F.Values.TestADCMax = 1;
    F.Values.RefADCMax = 2;
    F.Valids = 4800;
    F.Stopped = true;
    Send(C.Handle(), jx::WM_NEW_RESULTS);
    EXPECT_EQ(C.lbSize->text(), QString()) << "stopped: nothing shown";
    F.Stopped = false;
    Send(C.Handle(), jx::WM_NEW_RESULTS);
    EXPECT_EQ(C.lbAC1->text(), QStringLiteral("12.346mV"));
    EXPECT_EQ(C.lbExitationN->text(), QStringLiteral("50.0%"));
    EXPECT_EQ(C.lbExitationX->text(), QStringLiteral("25.0%"));
    // The status 0xAB is padded to eight hexadecimal digits.
    EXPECT_EQ(C.lbStatus->text(), QStringLiteral("0x000000AB"));
    EXPECT_EQ(C.lbACFact1->text(), QStringLiteral("1/(150*1*2*1)"));
    EXPECT_EQ(C.lbSize->text(), QStringLiteral("4800"));
}

// One frame runs through the whole table, so later entries see what earlier ones left behind. The
// checks after the loop depend on that: auto ranging was switched on by its entry and is still on.
TEST(ControlFrameOnAFake, OperatorActionsGoBackAsNamedCalls)
{
    TFakeHand F;
    FillUnit(F);
    TControlFrame C(nullptr, F);
    // The frame is filled first, so that the actions start from the instrument's values and not
    // from those of the design.
    Send(C.Handle(), jx::WM_STARTUP_FINISHED);
    Send(C.Handle(), jx::WM_SETTINGS_CHANGED);
    struct Case {
        const char* Name;
        std::function<void()> Act;
        QStringList Expected;
    } const Cases[] = {
        {"mode", [&] { C.bnOpMode->SetState(2); C.bnOpModeClick(); }, {"SetOpMode 2"}},
        {"connection", [&] { C.bnConnection->SetState(3); C.bnConnectionClick(); }, {"SetConnection 3"}},
        {"line gain", [&] { C.bnGainCh3->SetState(1); C.bnGainCh3Click(); }, {"SetUnitGain 0 1"}},
        {"amplifier gain", [&] { C.bnGainCh4->SetState(2); C.bnGainCh4Click(); }, {"SetUnitGain 1 2"}},
        {"REF gain", [&] { C.bnGainREF->SetState(3); C.bnGainREFClick(); }, {"SetUnitGain 2 3", "ResetAverages"}},
        {"DUT gain", [&] { C.bnGainDUT->SetState(0); C.bnGainDUTClick(); }, {"SetUnitGain 3 0", "ResetAverages"}},
        {"range", [&] { C.bnRangeDUT->SetState(4); C.bnRangeClick(false); }, {"SelectShunt 0 4", "ResetAverages"}},
        {"frequency bar", [&] { C.tbFreq->setValue(600); }, {"SetDACFrequency 60"}},
        {"voltage", [&] { C.edVoltage->SetValue(1.25); }, {"SetDACVoltageEff 1.25"}},
        {"auto ranging", [&] { C.cbEnableAutoRange->setChecked(true); }, {"SetOptions", "StoreSettings"}},
        {"mixed phi sensor",
         [&] { C.cbMixedPhiSensor->setChecked(true); },
         {"SetAutoDetectNoiseReduction 0", "ResetAverages", "SetOptions", "StoreSettings"}},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        F.Log.clear();
        K.Act();
        EXPECT_EQ(F.Log, K.Expected);
    }
    // The bar was set to 600 and sent 60: its positions are tenths of a hertz.
    EXPECT_EQ(C.lbFreqPos->text(), QStringLiteral("60 Hz"));
    EXPECT_TRUE(F.O.EnableAutoRange);
    EXPECT_TRUE(F.O.MixedPhiSensor);
    EXPECT_FALSE(C.bnRangeREF->isEnabled()) << "auto ranging: the ranges are the instrument's";
    EXPECT_FALSE(C.bnGainDUT->isEnabled());
}

TEST(ControlFrameOnAFake, RefusesARangeBeyondTheShuntList)
{
    TFakeHand F;
    FillUnit(F);
    F.In[0].ShuntNames.removeLast(); // four shunts, five design items
    TControlFrame C(nullptr, F);
    // No message has refreshed the frame yet, so the button still offers its fifth item although
    // the input has only four shunts.
    C.bnRangeREF->SetState(4);
    C.bnRangeClick(true);
    // The fake refused index 4 and logged no SelectShunt, but the averages are reset all the same.
    EXPECT_EQ(F.Log, QStringList{QStringLiteral("ResetAverages")});
    EXPECT_EQ(C.bnRangeREF->State(), 3) << "the button shows the input's range again";
}

// The bar is moved to 25000 in each case, beyond the 20000 that the voltage limit allows. Only
// measuring mode together with high voltage cuts it down; with either one absent, the full value
// goes out.
TEST(ControlFrameOnAFake, HandAmplitudeStopsAtTheVoltageLimitOnlyWhileMeasuringWithHV)
{
    struct Case {
        int Mode;
        bool HV;
        const char* Sent;
    } const Cases[] = {{jx::instrument::opMeasure, true, "SetDACAmplitude 20000"},
                       {jx::instrument::opMeasure, false, "SetDACAmplitude 25000"},
                       {jx::instrument::opCalAC, true, "SetDACAmplitude 25000"}};
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Sent);
        // A new fake and frame per case, so that the bar really changes when it is set to 25000;
        // setting a slider to the value it already has sends no signal.
        TFakeHand F;
        FillUnit(F);
        F.Mode = K.Mode;
        F.HV = K.HV;
        F.MaxAC = 10000; // two DAC steps a volt: the limit is amplitude 20000
        TControlFrame C(nullptr, F);
        C.tbACVoltage->setValue(25000);
        // Stops here if nothing was sent, because first() must not be called on an empty list.
        ASSERT_FALSE(F.Log.isEmpty());
        EXPECT_EQ(F.Log.first(), QString::fromLatin1(K.Sent));
        EXPECT_TRUE(F.Log.contains(QStringLiteral("SetUnitGain 2 0"))) << "the reference path follows";
    }
    TFakeHand None; // without a unit the bar sends nothing
    TControlFrame C(nullptr, None);
    C.tbACVoltage->setValue(100);
    EXPECT_TRUE(None.Log.isEmpty());
}

TEST(ControlFrameOnAFake, UnregistersItsHandleWhenItGoes)
{
    TFakeHand F;
    auto* C = new TControlFrame(nullptr, F);
    delete C;
    // Leaving the bus is all that happens: unlike the voltage selector, this frame stores no
    // settings at its end.
    EXPECT_EQ(F.Log, QStringList{QStringLiteral("UnRegisterPage")});
}

// ---- voltage selector ---------------------------------------------------------------

namespace {
class TSelectorOnAFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        // The configuration name lies in a temporary folder, so a file that the selector might
        // place beside it goes away with the test.
        F.Cfg = Tmp.filePath(QStringLiteral("JX6105a.cfg"));
        FillUnit(F);
        F.Dial.Mode = jx::instrument::opMeasure;
        F.Dial.Measuring = true;
        F.Dial.MaxACVoltage = 10000;
        // A quarter of the maximum. On the bar this is 1000 * (1 - 2500 / 10000) = 750, because
        // position 0 at the top stands for the full voltage.
        F.Dial.RefACVoltage = 2500;
    }
    void Refresh(TJXVoltageSelector& W) { Send(W.Handle(), jx::WM_SETTINGS_CHANGED); }
    QTemporaryDir Tmp;
    TFakeHand F;
};
} // namespace

TEST_F(TSelectorOnAFake, ShowsTheInstrumentAndRegistersOnTheBus)
{
    F.HV = true;
    F.Noise = true;
    F.AutoRange = true;
    F.Freq = 60;
    TJXVoltageSelector W(F);
    // The selector registers in its constructor, before any message has been handled.
    EXPECT_EQ(F.Registered, QList<jx::platform::TNotifyTarget*>{W.Handle()});
    QApplication::processEvents(); // the queued start-up message fills the ranges
    Refresh(W);
    EXPECT_TRUE(F.Log.isEmpty()) << F.Log.join(u", ").toStdString();
    EXPECT_EQ(W.bnRangeREF->StateCount(), 5);
    EXPECT_EQ(W.bnRangeREF->State(), 3);
    EXPECT_EQ(W.bnRangeDUT->State(), 1);
    EXPECT_EQ(W.bnHVOn->State(), 1);
    EXPECT_EQ(W.bnNoise->State(), 1);
    EXPECT_EQ(W.bnAutoRange->State(), 1);
    EXPECT_EQ(W.bnGainREF->State(), 2);
    EXPECT_DOUBLE_EQ(W.edFrequency->Value(), 60);
    EXPECT_EQ(W.tbVoltScale->value(), 750) << "2.5 kV of 10 kV on the vertical bar";
    EXPECT_TRUE(W.isEnabled());
}

// The edit takes its upper bound from the mode and then shows the smaller of that bound and the
// current limit: 20000 under a bound of 12000 shows 12000, and 8000 shows 8000. In calibration the
// bound is the source's maximum, 2 from FillUnit. Simulation lifts it to 6000000, except for a
// Zavra, which keeps the system's value.
TEST_F(TSelectorOnAFake, TheLimitEditStopsAtTheSystemMaximum)
{
    struct Case {
        const char* Name;
        int UnitMode;
        bool Sim, Zavra;
        double MaxAC, Max, Shown;
    } const Cases[] = {
        {"measuring: the system's maximum", jx::instrument::opMeasure, false, false, 20000, 12000, 12000},
        {"measuring: the limit below it", jx::instrument::opMeasure, false, false, 8000, 12000, 8000},
        {"calibration: the source's maximum", jx::instrument::opCalAC, false, false, 20000, 2, 2},
        {"simulation asks for more", jx::instrument::opMeasure, true, false, 20000, 6000000, 20000},
        {"not a simulated Zavra", jx::instrument::opMeasure, true, true, 20000, 12000, 12000},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        // Sets the mode reported by the unit; the data module's Mode stays at measuring for all
        // cases.
        F.U.OpMode = K.UnitMode;
        F.Sim = K.Sim;
        F.Zavra = K.Zavra;
        F.MaxAC = K.MaxAC;
        // Built after the fake is set and dropped at the end of each case, so no bound or value is
        // carried over into the next one.
        TJXVoltageSelector W(F);
        Refresh(W);
        EXPECT_DOUBLE_EQ(W.edMaxACVoltage->Max(), K.Max);
        EXPECT_DOUBLE_EQ(W.edMaxACVoltage->Value(), K.Shown);
    }
}

TEST_F(TSelectorOnAFake, OperatorActionsGoBackAsNamedCalls)
{
    TJXVoltageSelector W(F);
    Refresh(W);
    // The HV entries set F.HV themselves, since the fake does not follow SetHVOn: a click sends
    // the opposite of what the instrument reports.
    struct Case {
        const char* Name;
        std::function<void()> Act;
        QStringList Expected;
    } const Cases[] = {
        {"HV on", [&] { F.HV = false; W.bnHVOnClick(); }, {"SetHVOn 1"}},
        {"HV off", [&] { F.HV = true; W.bnHVOnClick(); }, {"SetHVOn 0"}},
        {"limit", [&] { W.edMaxACVoltage->SetValue(5000); }, {"SetMaxACVoltage 5000", "SettingsChanged 1"}},
        {"frequency", [&] { W.edFrequency->SetValue(55); }, {"SetACSourceFrequency 55"}},
        {"auto range", [&] { W.bnAutoRange->SetState(1); W.bnAutoRangeClick(); }, {"SetEnableAutoRange 1"}},
        {"noise reset", [&] { W.bnNoise->SetState(1); W.bnNoiseClick(); }, {"NoiseReset"}},
        {"noise off", [&] { W.bnNoise->SetState(0); W.bnNoiseClick(); }, {"NoiseReductionOff"}},
        {"mode", [&] { W.bnOpMode->SetState(4); W.bnOpModeClick(); }, {"SetOpMode 4"}},
        {"connection", [&] { W.bnConnection->SetState(6); W.bnConnectionClick(); }, {"SetConnection 6"}},
        {"REF gain",
         [&] { W.bnGainREF->SetState(3); W.bnGainREFClick(); },
         {"SetUnitGain 2 3", "ResetAverages", "SetEnableAutoRange 0"}},
        {"DUT gain",
         [&] { W.bnGainDUT->SetState(1); W.bnGainDUTClick(); },
         {"SetUnitGain 3 1", "SetEnableAutoRange 0", "ResetAverages"}},
        {"range",
         [&] { W.bnRangeREF->SetState(2); W.bnRangeClick(true); },
         {"SelectShunt 1 2", "ResetAverages", "SetEnableAutoRange 0"}},
        {"slider",
         [&] {
             // The tick is static and therefore shared by all selectors. Set one second back, it
             // keeps a recent slider move from having an effect on this one.
             TJXVoltageSelector::LastSliderTick = jx::platform::GetTickCount() - 1000;
             // Position 0 is the top of the vertical bar, so the full 10000 V is sent.
             W.tbVoltScale->setValue(0);
         },
         {"SetACVoltage 10000 1"}},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        F.Log.clear();
        K.Act();
        // The order counts as well. Each gain or range chosen by hand switches auto ranging off,
        // but the REF gain and the range reset the averages before that, the DUT gain after it.
        EXPECT_EQ(F.Log, K.Expected);
    }
}

TEST_F(TSelectorOnAFake, RefusesARangeBeyondTheShuntListAndStaysStillInANoiseCalibration)
{
    F.In[1].ShuntNames.removeLast();
    TJXVoltageSelector W(F);
    Refresh(W);
    W.bnRangeDUT->SetState(4);
    W.bnRangeClick(false);
    // Here a refusal ends the action: neither the averages nor auto ranging are touched, whereas
    // the control frame still resets the averages.
    EXPECT_TRUE(F.Log.isEmpty()) << "no range, no auto-range change";
    EXPECT_EQ(W.bnRangeDUT->State(), 1);

    F.NoiseCal = true;
    // Half of the maximum would move the bar to 500. It has to stay at 750, which shows that a
    // refresh during the noise calibration leaves the slider alone.
    F.Dial.RefACVoltage = 5000;
    Refresh(W);
    EXPECT_FALSE(W.isEnabled());
    EXPECT_EQ(W.tbVoltScale->value(), 750) << "the slider is not repositioned";
}

TEST_F(TSelectorOnAFake, ItsEndStoresTheSettingsAndLeavesTheBus)
{
    auto* W = new TJXVoltageSelector(F);
    ASSERT_EQ(F.Registered.size(), 1);
    delete W;
    // The settings are reported as changed first and the page leaves the bus afterwards; a swapped
    // order would fail here.
    EXPECT_EQ(F.Log, (QStringList{QStringLiteral("SettingsChanged 1"), QStringLiteral("UnRegisterPage")}));
    EXPECT_TRUE(F.Registered.isEmpty());
}

// ---- ETH Info page ---------------------------------------------------------------------

namespace {
// A link whose kind is chosen by the flags in C: Lan opens the command line, FireWire the register
// groups. With neither set, both refuse to send.
class TFakeLink : public IJXLinkInfo {
public:
    uint32_t Cycle = 0;
    TLinkCounters C;
    QString Id;
    bool Service = false, SendOk = true;
    uint32_t RegisterValue = 0;
    // The page's own text windows, noted here but not owned.
    QObject *Out = nullptr, *In = nullptr;
    QStringList Log;

    uint32_t CycleTime() const override { return Cycle; }
    TLinkCounters Counters() const override { return C; }
    QString DeviceId() const override { return Id; }
    bool InService() const override { return Service; }
    void SetTraceWindows(QObject* AOut, QObject* AIn) override
    {
        Out = AOut;
        In = AIn;
    }
    void ReleaseTraceWindows(QObject* AOut, QObject* AIn) override
    {
        // Clears a window only if it is the one attached, so a page that goes cannot detach the
        // windows of another page.
        if (Out == AOut)
            Out = nullptr;
        if (In == AIn)
            In = nullptr;
        Log << QStringLiteral("ReleaseTraceWindows");
    }
    bool SendLine(const QByteArray& L, bool Q) override
    {
        // The flag tells whether the line is a query: "*IDN?" is logged with 1, "OUT 1" with 0.
        Log << QStringLiteral("SendLine %1 %2").arg(QString::fromLatin1(L)).arg(Q);
        return SendOk;
    }
    bool ReadRegister(uint32_t A, uint32_t& V) override
    {
        Log << QStringLiteral("ReadRegister %1").arg(A);
        V = RegisterValue;
        return true;
    }
    void WriteRegister(uint32_t A, uint32_t V) override { Log << QStringLiteral("WriteRegister %1 %2").arg(A).arg(V); }
    void ForceBusReset() override { Log << QStringLiteral("ForceBusReset"); }
    // Leaves no line in the log; its effect is seen in the text that the page shows from the
    // returned lines.
    QStringList RestartHostController() override { return {QStringLiteral("off"), QStringLiteral("on")}; }
    void UnRegisterPage(jx::platform::TNotifyTarget*) override { Log << QStringLiteral("UnRegisterPage"); }
};
} // namespace

TEST(InfoFrameOnAFake, ShowsTheCountersEverySecondResultAndTheGroupsOfItsInterface)
{
    TFakeLink L;
    L.C.Lan = true;
    L.C.Passed = 7;
    L.C.Failed = 2;
    L.C.SentBytes = 2048;
    L.C.RecvBytes = 100;
    L.C.SentPackets = 3;
    L.C.RecvPackets = 4;
    L.Cycle = 120;
    L.Id = QStringLiteral("JX-ETH 1.0");
    TJX1394InfoFrame P(nullptr, L);
    Send(P.Handle(), jx::WM_STARTUP_FINISHED);
    // The page itself is not shown here, so isVisible would be false for each group. isHidden
    // tells whether the page has hidden the group explicitly.
    EXPECT_FALSE(P.gbEthernet->isHidden());
    EXPECT_TRUE(P.gbAsyncRead->isHidden());
    EXPECT_TRUE(P.bnFWReset->isHidden());
    // The counter is static and would carry over from pages used before. From 0, the first message
    // updates the labels and the second is skipped.
    TJX1394InfoFrame::NewResultsCount = 0;
    Send(P.Handle(), jx::WM_NEW_RESULTS);
    EXPECT_EQ(P.lbUpdateRate->text(), QStringLiteral("120 ms"));
    EXPECT_EQ(P.lbPassed->text(), QStringLiteral("7/2"));
    // Bytes are scaled by 1024: 2048 becomes 2.00K, while 100 is below one K and stays a plain
    // number.
    EXPECT_TRUE(P.lbTraffic->text().startsWith(QStringLiteral("Traffic: Sent 2.00K, Received 100")));
    L.Cycle = 80;
    Send(P.Handle(), jx::WM_NEW_RESULTS);
    EXPECT_EQ(P.lbUpdateRate->text(), QStringLiteral("120 ms")) << "every second message only";
    Send(P.Handle(), jx::WM_SETTINGS_CHANGED);
    EXPECT_EQ(P.lbDeviceID->text(), L.Id);

    // A second page with the other flag set: now the Ethernet group is hidden and the register
    // groups are shown.
    TFakeLink W; // an IEEE 1394 unit
    W.C.FireWire = true;
    TJX1394InfoFrame Q(nullptr, W);
    Send(Q.Handle(), jx::WM_STARTUP_FINISHED);
    EXPECT_TRUE(Q.gbEthernet->isHidden());
    EXPECT_FALSE(Q.gbAsyncWrite->isHidden());
}

TEST(InfoFrameOnAFake, CommandLinesGoOutOnlyOnTheLanUnitAndAFailureShowsAsTimeOut)
{
    TFakeLink L;
    TJX1394InfoFrame P(nullptr, L);
    P.edEthWrite->setText(QStringLiteral("*IDN?"));
    P.bnEthSendClick();
    EXPECT_TRUE(L.Log.isEmpty()) << "no LAN unit: nothing goes out";
    L.C.Lan = true;
    P.bnEthSendClick();
    // The page attaches its two windows when a command is sent, the upper check for outgoing text
    // and the next one for incoming.
    EXPECT_EQ(L.Out, P.mm6125);
    EXPECT_EQ(L.In, P.mmACS);
    P.edEthWrite->setText(QStringLiteral("OUT 1"));
    P.bnEthSendClick();
    // A line of blanks counts as empty and is not sent, so the log below holds two lines for the
    // four clicks made so far.
    P.edEthWrite->setText(QStringLiteral("   "));
    P.bnEthSendClick();
    EXPECT_EQ(L.Log, (QStringList{QStringLiteral("SendLine *IDN? 1"), QStringLiteral("SendLine OUT 1 0")}));
    EXPECT_FALSE(P.mmACS->toPlainText().contains(QStringLiteral("TimeOut")));
    // The link refuses the next line. The page cannot tell why and reports it as a time-out in the
    // window for incoming text.
    L.SendOk = false;
    P.edEthWrite->setText(QStringLiteral("*IDN?"));
    P.bnEthSendClick();
    EXPECT_TRUE(P.mmACS->toPlainText().contains(QStringLiteral("TimeOut")));
}

TEST(InfoFrameOnAFake, RegistersByNameOrNumberOnlyOnAnIEEE1394Unit)
{
    TFakeLink L;
    TJX1394InfoFrame P(nullptr, L);
    P.cbAsyncRead->SetCaption(QStringLiteral("16"));
    P.bnReadClick();
    EXPECT_TRUE(L.Log.isEmpty()) << "no 1394 unit: the groups do nothing";
    L.C.FireWire = true;
    L.RegisterValue = 0xCAFE;
    // A text with 0x is read as hexadecimal from there, so 0x14 is register 20; a text without it
    // must be a decimal number, so "16" is register 16. A name alone, or 0x without digits, gives
    // no address, and nothing is read.
    struct Case {
        const char* Text;
        const char* Expected; // empty: nothing read
    } const Cases[] = {{"HW_ID            0x00", "ReadRegister 0"},
                       {"16", "ReadRegister 16"},
                       {"STATUS_2         0x14", "ReadRegister 20"},
                       {"STATUS", ""},
                       {"x 0x", ""}};
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Text);
        L.Log.clear();
        P.cbAsyncRead->SetCaption(QString::fromLatin1(K.Text));
        P.bnReadClick();
        EXPECT_EQ(L.Log.join(QString()), QString::fromLatin1(K.Expected));
    }
    // The last two texts were refused, and the edit still holds the value from the last read that
    // went out.
    EXPECT_EQ(P.HexEdit2->Value(), 0xCAFEu);
    L.Log.clear();
    // The address is again taken from the end of the text: 0x44 is 68 in the log.
    P.cbAsyncWrite->SetCaption(QStringLiteral("HV_ON            0x44"));
    P.HexEdit1->SetValue(uint32_t(1));
    P.bnWriteClick();
    P.bnFWResetClick();
    P.bnReInitOHCIClick();
    EXPECT_EQ(L.Log, (QStringList{QStringLiteral("WriteRegister 68 1"), QStringLiteral("ForceBusReset")}));
    // Split at any run of line breaks, so the check does not depend on how the text window
    // separates its lines.
    const QStringList Lines = P.mmFWBus->toPlainText().split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    EXPECT_EQ(Lines, (QStringList{QStringLiteral("off"), QStringLiteral("on")}));
}

TEST(InfoFrameOnAFake, ItsEndReleasesTheTraceWindows)
{
    TFakeLink L;
    L.C.Lan = true;
    auto* P = new TJX1394InfoFrame(nullptr, L);
    // Clicked only to attach the windows: the log below has no SendLine, so no command went out
    // with it.
    P->bnEthSendClick();
    ASSERT_NE(L.Out, nullptr);
    delete P;
    EXPECT_EQ(L.Out, nullptr);
    EXPECT_EQ(L.In, nullptr);
    // The page leaves the bus before it gives up the windows. Both steps are needed, because the
    // link outlives the page and would keep pointers to deleted windows.
    EXPECT_EQ(L.Log, (QStringList{QStringLiteral("UnRegisterPage"), QStringLiteral("ReleaseTraceWindows")}));
}
