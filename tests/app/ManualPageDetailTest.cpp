// The manual page in detail: connection pictures, what the model and remote
// control enable, the current booster's fields, refused maxima, automatic
// recording outside the measuring mode, the remote record and the tools.
#include "AppFixture.h"

#include "document/QVXML.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "foundation/JXConsts.h"
#include "platform/MessageIds.h"

using namespace jx::app;
using namespace jx::apptest;
namespace JXConsts = jx::foundation::JXConsts;

// One frame serves every case in turn, so each DoUpdate has to replace all three indices. After
// connection 6 leaves 7, 7, 8, connection 7 must turn them into -1; a number outside 0 to 6 has no
// picture.
TEST(ConnectionFrameTest, PicturesOfEveryConnection)
{
    struct TCase { int Connection, A, B, G; };
    const TCase Cases[] = {{0, 8, 7, 7}, {1, 7, 8, 7}, {2, 8, 8, 7}, {3, 8, 8, 8}, {4, 7, 8, 8},
                           {5, 8, 7, 8}, {6, 7, 7, 8}, {7, -1, -1, -1}, {-1, -1, -1, -1}};
    TConnectionFrame F;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Connection);
        F.DoUpdate(C.Connection);
        EXPECT_EQ(F.ImA, C.A);
        EXPECT_EQ(F.ImB, C.B);
        EXPECT_EQ(F.ImHVGND, C.G);
    }
}

// Remote control switches off the connection button and the entry fields but hides nothing: the
// last case is the first one made remote, and its pnJX6145 stays shown. What is shown depends on
// the model, and the 6125 loses the connection button even when operated locally.
TEST_F(TAppFixture, ManualModelAndRemoteControlDecideWhatIsEnabled)
{
    struct TCase { const char* Model; bool Remote; bool Conn, Fields, Zavra, Second; };
    const TCase Cases[] = {
        {"/6145", false, true, true, true, false},
        {"/6125", false, false, true, false, false},
        {"/6105", false, true, true, false, true},
        {"/6145", true, false, false, true, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Model << " remote " << C.Remote);
        // Each case needs a program of its own, because the model is given at the start. The old
        // one goes first, and FirstMeasurement is put back by hand since a static value outlives
        // the program.
        Program.reset();
        jx::views::TJXMeasList::FirstMeasurement = true;
        Start({"/SIM", C.Model});
        // The callback answers in place of a real remote connection. It is set before
        // DataToFields, which reads the state and applies it to the controls.
        Program->Adapter()->OnRemoteControlled = [&C] { return C.Remote; };
        Manual().DataToFields();
        EXPECT_EQ(Manual().bnConnection->isEnabled(), C.Conn);
        EXPECT_EQ(Manual().edRefVoltage->isEnabled(), C.Fields);
        EXPECT_EQ(Manual().edFrequency->isEnabled(), C.Fields);
        EXPECT_EQ(Manual().edMaxACVoltage->isEnabled(), C.Fields);
        // The page has not been shown here, so isVisible would be false for all its controls.
        // isHidden tells whether the control itself was hidden.
        EXPECT_EQ(!Manual().pnJX6145->isHidden(), C.Zavra);
        EXPECT_EQ(!Manual().edRiseSpeed->isHidden(), C.Zavra);
        EXPECT_EQ(!Manual().bnConnection1->isHidden(), C.Second);
        EXPECT_EQ(!Manual().ConnectionFrame2->isHidden(), C.Second);
    }
}

// In current regulation the two voltage fields hold amperes. The test follows small currents
// through entry, refusal and the change back, and checks that none of them lands in a voltage
// setting of the source or the document.
TEST_F(TAppFixture, ManualCurrentBoosterFieldsNeverBecomeVoltages)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    FW().Source().SetMaxACVoltage(9000);
    FW().SetNominalCapSwitch(jx::signal::capCurrentBooster);
    FW().Source().SetRegulationMode(jx::instrument::rmCurrent);
    FW().Source().SetRefACCurrent(2);
    FW().Source().SetMaxACCurrent(10);
    // Source and document start with the same voltage maximum. A current written to either by
    // mistake, such as 10 or 8, would then differ from MaxU in the checks below.
    const double MaxU = FW().Source().MaxACVoltage();
    Program->Document()->JX().Setup().MaxACVoltage().SetValue(MaxU);
    Manual().DataToFields();
    EXPECT_EQ(Manual().lbSetVoltage->text(), QStringLiteral("Set Current (CB)"));
    EXPECT_EQ(Manual().edRefVoltage->LabelStr(), QStringLiteral("Set Current (CB)"));
    EXPECT_EQ(Manual().edRefVoltage->UnitStr(), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(Manual().edRefVoltage->Value(), 2);
    EXPECT_FALSE(Manual().edMaxACVoltage->isHidden());
    EXPECT_EQ(Manual().edMaxACVoltage->LabelStr(), QStringLiteral("Max Current (CB)"));
    EXPECT_EQ(Manual().edMaxACVoltage->UnitStr(), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(Manual().edMaxACVoltage->Value(), 10);
    EXPECT_FALSE(Manual().bnCBMode->isHidden());
    EXPECT_EQ(Manual().bnCBMode->State(), 1);
    EXPECT_EQ(Manual().bnCBMode->GetCaptionOf(1), QStringLiteral("Current Mode[A]"));

    // A current above the maximum current is refused.
    const int Asked = Ui.QuestionCount();
    // The maximum current is 10, so 12 is turned down: the source keeps 2 and one question is
    // asked. The message shows the limit divided by 1000, hence 0.01.
    Manual().edRefVoltage->SetValue(12);
    EXPECT_DOUBLE_EQ(FW().Source().RefACCurrent(), 2);
    ASSERT_EQ(Ui.QuestionCount(), Asked + 1);
    EXPECT_TRUE(Ui.LastQuestion().Text.startsWith(QStringLiteral("Value must be between 0 and 0.01 kV")))
        << Ui.LastQuestion().Text.toStdString();
    // 4 lies within 0 to 10, so it reaches the source and the question count stays where the
    // refusal left it.
    Manual().edRefVoltage->SetValue(4);
    EXPECT_DOUBLE_EQ(FW().Source().RefACCurrent(), 4);
    EXPECT_EQ(Ui.QuestionCount(), Asked + 1);

    // The maximum field sets the maximum current, not the maximum voltage.
    Manual().edMaxACVoltage->SetValue(8);
    EXPECT_DOUBLE_EQ(FW().Source().MaxACCurrent(), 8);
    EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), MaxU);
    EXPECT_DOUBLE_EQ(Program->Document()->JX().Setup().MaxACVoltage().GetValue(), MaxU);
    // One above the system's own current limit is refused too. The maximum stays at the 8 just
    // accepted, and this is the second question since Asked was read.
    Manual().edMaxACVoltage->SetValue(FW().Source().GetMaxSystemACCurrent() + 1);
    EXPECT_DOUBLE_EQ(FW().Source().MaxACCurrent(), 8);
    EXPECT_EQ(Ui.QuestionCount(), Asked + 2);

    // Back to voltage regulation: the shown currents stay out of the voltage settings.
    Manual().bnCBMode->SetState(0);
    // The test sets the button's state itself and then calls the handler, which puts the source
    // into voltage regulation. Had the maximum field's 8 been carried over, the two checks against
    // MaxU would fail.
    Manual().bnCBModeClick();
    EXPECT_EQ(FW().Source().RegulationMode(), jx::instrument::rmVoltage);
    EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), MaxU);
    EXPECT_DOUBLE_EQ(Program->Document()->JX().Setup().MaxACVoltage().GetValue(), MaxU);
    Manual().DataToFields();
    // The booster is still selected, so the set value is now a percentage and the maximum field is
    // hidden, although its label is already the voltage one again.
    EXPECT_EQ(Manual().lbSetVoltage->text(), QStringLiteral("Set Voltage (CurrentBooster)"));
    EXPECT_EQ(Manual().edRefVoltage->UnitStr(), QStringLiteral("%"));
    EXPECT_TRUE(Manual().edMaxACVoltage->isHidden());
    EXPECT_EQ(Manual().edMaxACVoltage->LabelStr(), QStringLiteral("Max Voltage"));

    // Without the booster the voltage field has its own label back.
    FW().SetNominalCapSwitch(jx::signal::capIntern);
    FW().Source().SetAutoVoltageEnabled(true);
    Manual().DataToFields();
    EXPECT_EQ(Manual().lbSetVoltage->text(), QStringLiteral("Set Voltage"));
    EXPECT_EQ(Manual().edRefVoltage->UnitStr(), QStringLiteral("V"));
    EXPECT_EQ(Manual().edMaxACVoltage->LabelStr(), QStringLiteral("Max Voltage"));
    EXPECT_EQ(Manual().edMaxACVoltage->UnitStr(), QStringLiteral("V"));
}

TEST_F(TAppFixture, ManualMaximumAboveFifteenKilovoltsIsRefused)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    const double Before = FW().Source().MaxACVoltage();
    const int Asked = Ui.QuestionCount();
    // 16000 exceeds the model's 15000. The setting keeps its former value, and the message names
    // the limit in kilovolts, 15000 / 1000 = 15.
    Manual().edMaxACVoltage->SetValue(16000);
    EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), Before);
    ASSERT_EQ(Ui.QuestionCount(), Asked + 1);
    const QString Expected = jx::platform::Format(
        JXConsts::SErrValBetween(), {jx::platform::FloatToStr(FW().Source().GetMaxSystemACVoltage() / 1000)});
    EXPECT_EQ(Ui.LastQuestion().Text, Expected);
}

TEST_F(TAppFixture, ManualPageActsOnlyWhileShowing)
{
    Start({"/SIM", "/6145"});
    const double F = FW().Source().ACSourceFrequency();
    // The value is picked to differ from the present frequency, 55 if that is 60 and otherwise 60,
    // so a write from the unseen page could not go unnoticed.
    Manual().edFrequency->SetValue(F == 60 ? 55 : 60);
    EXPECT_DOUBLE_EQ(FW().Source().ACSourceFrequency(), F);
    ShowOn(pgManual);
    Manual().edFrequency->SetValue(55);
    EXPECT_DOUBLE_EQ(FW().Source().ACSourceFrequency(), 55);
}

TEST_F(TAppFixture, ManualAutomaticRecordingRunsInCalibrationModesWithoutHighVoltage)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    jx::views::TJXMeasList& ML = *Manual().List();
    FW().SetOpMode(jx::instrument::opCalAC);
    ASSERT_FALSE(FW().IsHVOn());
    // The interval is in seconds while the clock advances in milliseconds: 5 matches the 5000
    // below. The tick before the advance gives the interval its starting point, and the progress
    // bar takes the same 5 as its maximum.
    ML.RecordTime = 5;
    ML.RecordTimeEnabled = true;
    Manual().Timer1Timer();
    Clock.Advance(5000);
    Manual().Timer1Timer();
    ASSERT_EQ(ML.sgMeasData->Cells(2, 1), JXConsts::SAutoRecord());
    EXPECT_EQ(Manual().pbRecord->maximum(), 5);

    // Nothing while a sequence runs; the interval starts again afterwards.
    bool Running = true;
    // The lambda holds a reference to Running, so changing the variable later is enough to end the
    // sequence for the page.
    Manual().IsSequenceRunning = [&] { return Running; };
    const int Rows = ML.sgMeasData->RowCount();
    // Two whole intervals pass during the sequence without a row. The tick made meanwhile moves
    // the starting point, so the waiting time does not count later.
    Clock.Advance(10000);
    Manual().Timer1Timer();
    EXPECT_EQ(ML.sgMeasData->RowCount(), Rows);
    EXPECT_FALSE(Manual().pbRecord->isVisible());
    Running = false;
    // 4 seconds after the sequence is too early, and one more completes the 5. Had the 10 seconds
    // of waiting counted, this first tick would already have recorded.
    Clock.Advance(4000);
    Manual().Timer1Timer();
    EXPECT_EQ(ML.sgMeasData->RowCount(), Rows);
    Clock.Advance(1000);
    Manual().Timer1Timer();
    EXPECT_EQ(ML.sgMeasData->RowCount(), Rows + 1);
}

TEST_F(TAppFixture, ManualRemoteRecordIsTheRecordButton)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    jx::views::TJXMeasList& ML = *Manual().List();
    FW().WinMsgList()->SendNotifyAll(jx::WM_REMOTE_RECORD, 0, 0);
    ASSERT_EQ(ML.sgMeasData->Cells(2, 1), JXConsts::SManual());
    const int Rows = ML.sgMeasData->RowCount();
    // With automatic recording on, the same message takes the other branch: it clears the flag and
    // adds no row, whereas the first message added a manual record.
    ML.RecordTimeEnabled = true;
    FW().WinMsgList()->SendNotifyAll(jx::WM_REMOTE_RECORD, 0, 0);
    EXPECT_EQ(ML.sgMeasData->RowCount(), Rows) << "it only stops the automatic recording";
    EXPECT_FALSE(ML.RecordTimeEnabled);
}

namespace {
// The data module as a unit run has it: no limits raised for the run.
class TNoRunLimits : public TJXFWInstrument {
public:
    using TJXFWInstrument::TJXFWInstrument;
    // A frame built on this module lets the document's maximum through to the source when a
    // document is read.
    bool HasRunVoltageLimits() const override { return false; }
};
} // namespace

TEST_F(TAppFixture, ManualDocumentMaximumVoltageIsTakenOnRead)
{
    Start({"/SIM", "/6145"});
    auto Setup = Program->Document()->JX().Setup();
    Setup.MaxACVoltage().SetValue(8000);
    // In simulation the model's limit holds for the run against a document's.
    ASSERT_TRUE(FW().Source().HasRunVoltageLimits());
    FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_READ, 0, 0);
    EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), 15000);

    // Unit is built from the program's module and the effect is read back through FW().Source(),
    // so both work on the same source. Frame has to be registered to receive the broadcast.
    TNoRunLimits Unit(FW());
    Unit.SetDocument(Program->Document());
    TJXManualFrame Frame(nullptr, Unit);
    FW().WinMsgList()->RegisterHWND(Frame.Handle());
    FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_READ, 0, 0);
    EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), 8000);
    // A blank entry leaves the setting alone.
    Setup.Node().child("MaxACVoltage").attribute("Value").set_value("");
    // 7000 differs from the 8000 taken before and from the model's 15000, so a setting that was
    // touched again would show.
    FW().Source().SetMaxACVoltage(7000);
    FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_READ, 0, 0);
    EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), 7000);
    // Frame is a local object, so it must leave the message list before it is destroyed at the end
    // of the test.
    FW().WinMsgList()->UnRegisterHWND(Frame.Handle());
}

TEST_F(TAppFixture, ManualToolsEndAtRecordTimerAndRunTheListActions)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    EXPECT_EQ(Manual().bnTools->StateMax(), 8) << "no strip printer in simulation";
    EXPECT_EQ(Manual().bnTools->GetCaptionOf(3), QStringLiteral("New Meas. Serie"));
    jx::views::TJXMeasList& ML = *Manual().List();
    Manual().bnRecDataClick();
    const int Rows = ML.sgMeasData->RowCount();
    // Choosing the popup state selects the tool and the click runs it. Afterwards the button is
    // back at state 0, ready for the next choice.
    Manual().bnTools->ChoosePopupState(3);
    Manual().bnToolsClick();
    EXPECT_EQ(ML.sgMeasData->RowCount(), Rows + 1) << "New Meas. Serie";
    EXPECT_EQ(Manual().bnTools->State(), 0);

    // -1 is no interval the list would pass, so the 0 found later proves that the dialog was
    // called and was given the current RecordTime.
    int Asked = -1;
    // The callback replaces the dialog. It receives interval and switch by reference, and
    // returning true makes the list take over the changed values.
    ML.OnRecordTimerDialog = [&](int& S, bool& E) {
        Asked = S;
        S = 20;
        E = true;
        return true;
    };
    Manual().bnTools->ChoosePopupState(8);
    Manual().bnToolsClick();
    EXPECT_EQ(Asked, 0);
    EXPECT_EQ(ML.RecordTime, 20);
    EXPECT_TRUE(ML.RecordTimeEnabled);
}

TEST_F(TAppFixture, ManualReferenceCapacitorText)
{
    Start({"/SIM", "/6145"});
    struct TCase { jx::signal::TCapSwitch Switch; const char* Prefix; };
    const TCase Cases[] = {{jx::signal::capIntern, "Cn(int)= "},
                           {jx::signal::capExtern, "Cn(ext)= "},
                           {jx::signal::capCurrentBooster, "Cn(CB 7716)= "}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Prefix);
        FW().SetNominalCapSwitch(C.Switch);
        const QString Text = GetCnInfoText(*Program->Adapter());
        EXPECT_TRUE(Text.startsWith(QString::fromLatin1(C.Prefix))) << Text.toStdString();
        EXPECT_TRUE(Text.contains(QStringLiteral("F, Temp. Correction:= "))) << Text.toStdString();
        EXPECT_FALSE(Text.contains(QStringLiteral("Stray")));
    }
    // The stray part appears after these settings, with the ratio written as high:low, here
    // 1000:5. The capacitor is still the booster from the last pass of the loop.
    FW().MeasSettings().SetStrayCalcWithParams(true);
    FW().MeasSettings().SetCT_XEnable(true);
    FW().MeasSettings().SetCT_XRatioHgh(1000);
    FW().MeasSettings().SetCT_XRatioLow(5);
    const QString Text = GetCnInfoText(*Program->Adapter());
    EXPECT_TRUE(Text.endsWith(QStringLiteral(", with Stray Error Correction, CC= 1000:5"))) << Text.toStdString();
    Manual().DataToFields();
    EXPECT_EQ(Manual().lbTestInfo->text(), Text);
}

TEST_F(TAppFixture, ManualRecordTimeSurvivesStoredSettings)
{
    Start({"/SIM", "/6145"});
    // The page has not been shown, so this call to List makes the list.
    jx::views::TJXMeasList& ML = *Manual().List();
    ML.OnRecordTimerDialog = [](int& S, bool& E) {
        S = 45;
        E = true;
        return true;
    };
    ML.acRecordTimerExecute();
    FW().SettingsChanged(true, 0);
    Pump();
    jx::platform::TMemIniFile Ini(Program->Adapter()->CFGFileName());
    // The default of -1 tells a missing key apart from a stored interval.
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("JXManual"), QStringLiteral("RecordTime"), -1), 45);
    // A second list on the same file stands for the next start. It takes over the 45 seconds but
    // not the running state, so recording does not begin by itself.
    jx::views::TJXMeasList Again(nullptr, *Program->Adapter(), Program->Document(), nullptr,
                                 Program->Adapter()->CFGFileName());
    EXPECT_EQ(Again.RecordTime, 45);
    EXPECT_FALSE(Again.RecordTimeEnabled);
}

// The 6145 G allows 15 kV; a new test document limits its test to 10 kV,
// but in simulation the model's limit holds for the run. The operator may
// lower the limit and raise it again up to the model's maximum.
TEST_F(TAppFixture, MaxVoltageIsTheDocumentLimitUpToTheModelMaximum)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    EXPECT_DOUBLE_EQ(FW().Source().GetMaxSystemACVoltage(), 15000);
    EXPECT_DOUBLE_EQ(Manual().edMaxACVoltage->Max(), 15000);
    EXPECT_DOUBLE_EQ(Manual().edMaxACVoltage->Value(), 15000);
    // The document holds 10000 while the field shows 15000, so the two limits differ here and the
    // model's is the one in force.
    EXPECT_EQ(QString::fromUtf8(Program->Document()->JX().Setup().Node().child("MaxACVoltage").attribute("Value").value()),
              QStringLiteral("10000"));
    // 12000 is above the document's 10000 and still accepted. Going back to 15000 shows that the
    // lowered value is no new ceiling and that the maximum itself is allowed.
    Manual().edMaxACVoltage->SetValue(12000);
    Pump();
    EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), 12000);
    Manual().edMaxACVoltage->SetValue(15000);
    Pump();
    EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), 15000);
}
