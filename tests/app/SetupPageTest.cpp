// The setup page in the simulated program: the exchange with the test
// document and the instrument data module in metre and feet mode, new
// documents, the reference capacitor choices, refused values, the
// temperature correction and the mandatory-field wizard.
#include "app/JXSetup.h"
#include "remote/JXRemote.h"
#include "remote/ui/JXI3ESetupDlg.h"
#include "platform/IniFile.h"
#include "foundation/JXConsts.h"
#include "tests/app/SetupFixture.h"
#include "platform/MessageIds.h"
#include "tests/support/ResultsRecordsSeam.h"

#include <QGridLayout>
#include <QLabel>
#include <pugixml.hpp>

using namespace jx::app;
using namespace jx::apptest;
namespace JXConsts = jx::foundation::JXConsts;
namespace sig = jx::signal;

namespace {

using SetupPage = TSetupFixture;

// Each row makes the whole round: the ambient temperature in the document decides the unit, the
// record's metres fill the field, and an entry of 3 goes back as metres to the record and the
// document.
TEST_F(SetupPage, DocumentToFieldsToDocumentInMetresAndFeet)
{
    StartOn({"/SIM"});
    struct Case {
        const char* Ambient;
        double StoredLen; // metres in the data module
        double Shown;     // the field
        const char* Unit;
    };
    // In the second row 0.6096 m / 0.3048 = 2 ft, so both rows show the same number in the field
    // and only the unit tells them apart.
    const Case Cases[] = {{"20.0 \u00b0C", 2.0, 2.0, "m"}, {"68.0 \u00b0F", 0.6096, 2.0, "ft"}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Ambient);
        FW().SetNominalCapSwitch(sig::capExtern);
        {
            // The lock ends with this block, so it is not held while DocRead sends its message and
            // the handlers run.
            std::lock_guard<sig::TJXResultsExt> G(*WorkingRecordOf(FW()));
            WorkingRecordOf(FW())->CableCnLen[sig::capExtern] = C.StoredLen;
        }
        SetSetupValue("AmbientTemp", QString::fromUtf8(C.Ambient));
        DocRead(1);
        EXPECT_EQ(S().edExtCableCnLen->UnitStr(), QString::fromLatin1(C.Unit));
        EXPECT_NEAR(S().edExtCableCnLen->Value(), C.Shown, 1e-9);
        // Storing writes metres into the data module and the document.
        S().edExtCableCnLen->SetValue(3);
        S().FieldsToData(nullptr);
        // 3 ft are 0.9144 m; in metre mode the entry is taken as it stands.
        const double Metres = QString::fromLatin1(C.Unit) == "ft" ? 3 * 0.3048 : 3.0;
        {
            std::lock_guard<sig::TJXResultsExt> G(*WorkingRecordOf(FW()));
            EXPECT_NEAR(WorkingRecordOf(FW())->CableCnLen[sig::capExtern], Metres, 1e-12);
        }
        // The document keeps the length in metres in both modes, so a file written in feet mode
        // needs no unit for it.
        EXPECT_NEAR(SetupValue("StandardCapCableLen").toDouble(), Metres, 1e-12);
    }
}

TEST_F(SetupPage, UnitSwitchConvertsFieldsAndRecord)
{
    StartOn({"/SIM"});
    SetSetupValue("AmbientTemp", QString::fromUtf8("20.0 \u00b0C"));
    SetSetupValue("InsulationTemp", QString::fromUtf8("20.0 \u00b0C"));
    DocRead(1);
    S().edCableCxLength->SetValue(20);
    {
        std::lock_guard<sig::TJXResultsExt> G(*WorkingRecordOf(FW()));
        // The temperature is put straight into the record, so the check for 68 further down
        // concerns the conversion of the record, apart from that of the field.
        WorkingRecordOf(FW())->Values.InsulationTemperature = 20;
    }
    // The button's state and its handler go together here: the state says which unit is wanted,
    // and the handler carries out the change.
    S().bnTempUnit->SetState(1);
    S().bnTempUnitClick();
    EXPECT_EQ(Unit(), QString::fromUtf8("\u00b0F"));
    EXPECT_DOUBLE_EQ(S().edInsulationTemp->Value(), 68);
    EXPECT_TRUE(S().edInsulationTemp->Text().contains(QString::fromUtf8("\u00b0F")));
    // The field shows whole feet.
    EXPECT_NEAR(S().edCableCxLength->Value(), 20 / 0.3048, 0.5);
    EXPECT_EQ(S().edCableCxLength->UnitStr(), "ft");
    {
        std::lock_guard<sig::TJXResultsExt> G(*WorkingRecordOf(FW()));
        EXPECT_DOUBLE_EQ(WorkingRecordOf(FW())->Values.InsulationTemperature, 68);
    }
    // Back to Celsius.
    S().bnTempUnit->SetState(0);
    S().bnTempUnitClick();
    // The temperature must return almost exactly, whereas the length field shows whole units and
    // is allowed half a metre.
    EXPECT_NEAR(S().edInsulationTemp->Value(), 20, 1e-12);
    EXPECT_NEAR(S().edCableCxLength->Value(), 20, 0.5);
}

TEST_F(SetupPage, HumidityZeroReadsAsFifty)
{
    StartOn({"/SIM"});
    // Text that is not a number must end in the same default as a plain zero.
    for (const char* H : {"0", "abc"}) {
        SCOPED_TRACE(H);
        SetSetupValue("RelHumidity", QString::fromLatin1(H));
        DocRead(1);
        // The document itself is corrected, not just the display: the unusable text is replaced by
        // 50.
        EXPECT_EQ(SetupValue("RelHumidity"), "50");
        EXPECT_DOUBLE_EQ(S().edHumidity->Value(), 50);
    }
}

TEST_F(SetupPage, NewDocumentDefaults)
{
    StartOn({"/SIM"});
    // The serial number and the switched-on button give the new document something to clear; the
    // last two checks would prove little on an untouched page.
    S().edSerialNo->setText("SN-1");
    S().FieldsToData(nullptr);
    S().bnEnableMandats->SetState(1);
    FW().WinMsgList()->SendNotifyAll(jx::WM_NEW_DOC, 0, 0);
    Pump();
    // The default temperatures are stored as bare numbers, without the unit sign that the other
    // tests write into the document.
    EXPECT_EQ(SetupValue("InsulationTemp"), "20");
    EXPECT_EQ(SetupValue("AmbientTemp"), "20");
    EXPECT_EQ(SetupValue("RelHumidity"), "50");
    EXPECT_EQ(SetupValue("InsulationDefinition"), JXConsts::SInsNotDefined());
    EXPECT_EQ(SetupValue("TempCorrection"), "1");
    EXPECT_EQ(SetupValue("MaxACVoltage"), "10000");
    EXPECT_EQ(SetupValue("CheckMandatories"), "0");
    EXPECT_EQ(QString::fromUtf8(Program->Document()->JX().Sequence().Node().child("FieldSelection").attribute("Value").value()),
              "10, 0, 21, 15, 14") << "U rms, DF (tan δ), I fe (Rp), Frequency and Ix rms of this model's catalogue";
    EXPECT_TRUE(S().edSerialNo->text().isEmpty());
    EXPECT_FALSE(S().SetupWiz->Active());
}

TEST_F(SetupPage, InternalCnStoreLeavesTheInternalCapacitorAlone)
{
    StartOn({"/SIM", "/6145"});
    FW().SetNominalCapSwitch(sig::capIntern);
    // The internal capacitor's three values are taken before the page is used. They are compared
    // for exact equality later, so even a conversion there and back would be noticed.
    const double IntCn = FW().GetCalcSettings().RefComponent[sig::capIntern];
    const double IntTanD = FW().GetCalcSettings().RefTgDelta[sig::capIntern];
    double IntLen = 0;
    {
        std::lock_guard<sig::TJXResultsExt> G(*WorkingRecordOf(FW()));
        IntLen = WorkingRecordOf(FW())->CableCnLen[sig::capIntern];
    }
    S().DataToFields(false);
    EXPECT_EQ(S().bnExtCn->State(), 0);
    EXPECT_FALSE(S().edExtCnValue->isEnabled());
    // With the internal capacitor in use these fields still belong to the external one. The 7 must
    // arrive at the external entry, while the internal loss factor and cable length keep their
    // values.
    S().edTgDCn50Hz->SetValue(0.5);
    S().edExtCableCnLen->SetValue(7);
    S().FieldsToData(nullptr);
    EXPECT_EQ(FW().NominalCapSwitch(), sig::capIntern);
    EXPECT_EQ(SetupValue("StandardCapacitor"), "Intern");
    EXPECT_EQ(FW().GetCalcSettings().RefComponent[sig::capIntern], IntCn);
    EXPECT_EQ(FW().GetCalcSettings().RefTgDelta[sig::capIntern], IntTanD);
    // The lock is taken after the last call into the page and is held until the test ends.
    std::lock_guard<sig::TJXResultsExt> G(*WorkingRecordOf(FW()));
    EXPECT_EQ(WorkingRecordOf(FW())->CableCnLen[sig::capIntern], IntLen);
    EXPECT_DOUBLE_EQ(WorkingRecordOf(FW())->CableCnLen[sig::capExtern], 7);
}

TEST_F(SetupPage, ExternalAndBoosterCn)
{
    StartOn({"/SIM", "/6145"});
    // Starting from the internal capacitor makes the click below a real change to the external
    // one.
    FW().SetNominalCapSwitch(sig::capIntern);
    S().DataToFields(false);
    // External Cn chosen: the value field reaches the external capacitor.
    S().bnExtCn->SetState(1);
    S().bnExtCnClick();
    EXPECT_EQ(FW().NominalCapSwitch(), sig::capExtern);
    S().edExtCnValue->SetValue(1.5e-9);
    Pump();
    EXPECT_DOUBLE_EQ(FW().GetCalcSettings().RefComponent[sig::capExtern], 1.5e-9);
    EXPECT_EQ(SetupValue("StandardCapacitor"), "Extern");
    // In simulation the booster button is the cable.
    S().bnCurrentBooster->SetState(1);
    S().bnCurrentBoosterClick();
    // The cable is also seen as plugged in by the simulated source, not only by the page.
    EXPECT_TRUE(FW().Source().IsCBConnected());
    EXPECT_EQ(FW().NominalCapSwitch(), sig::capCurrentBooster);
    EXPECT_EQ(SetupValue("StandardCapacitor"), "CurrentBooster");
    EXPECT_EQ(S().gbExtCn->title(), "Standard Capacitor Cn (Current Booster)");
    S().bnCurrentBooster->SetState(0);
    S().bnCurrentBoosterClick();
    // Pulling the cable selects the internal capacitor, not the external one that was in use
    // before the booster.
    EXPECT_EQ(FW().NominalCapSwitch(), sig::capIntern);
    EXPECT_TRUE(FW().Source().AutoVoltageEnabled());
    // With an external supply the internal Cn is refused.
    FW().SetExternalACSource(true);
    S().bnExtCn->SetState(0);
    S().bnExtCnClick();
    // The refused button does not stay at 0 but returns to the external setting.
    EXPECT_EQ(S().bnExtCn->State(), 1);
    EXPECT_TRUE(Asked(JXConsts::SErrInternalNomCap()));
}

TEST_F(SetupPage, ZeroRatioCurrentKeepsTheRatioInUse)
{
    StartOn({"/SIM"});
    S().edCT_XRatioLow->SetValue(5);
    Pump();
    // The 5 must have arrived first; otherwise finding it again after the refused 0 would prove
    // nothing.
    ASSERT_DOUBLE_EQ(FW().MeasSet().CT_XRatioLow, 5);
    S().edCT_XRatioLow->SetValue(0);
    Pump();
    EXPECT_TRUE(Asked(JXConsts::SErrCurrentRatio()));
    EXPECT_DOUBLE_EQ(FW().MeasSet().CT_XRatioLow, 5);
    EXPECT_DOUBLE_EQ(S().edCT_XRatioLow->Value(), 5);
}

// Loading is all or nothing: one value out of range keeps the valid ones beside it from being
// applied, and the same document loads completely once that value is replaced.
TEST_F(SetupPage, BadDocumentSettingAppliesNothing)
{
    StartOn({"/SIM"});
    FW().Config().SetLoadSettingsFromXML(true);
    const double Cn = FW().GetCalcSettings().RefComponent[sig::capExtern];
    const double XLow = FW().MeasSet().CT_XRatioLow;
    auto CC = Doc().Node().child("CurrentComparator");
    if (!CC)
        CC = Doc().Node().append_child("CurrentComparator");
    // Reuses a child that is already there, so the later call for XRatioHigh replaces the bad
    // value instead of adding a second element.
    auto SetChild = [&](const char* N, const char* V) {
        auto C = CC.child(N);
        if (!C)
            C = CC.append_child(N);
        C.text().set(V);
    };
    SetChild("XEnable", "1");
    SetChild("Mode", "B");
    SetChild("XRatioLow", "2");
    SetChild("XRatioHigh", "-1"); // ratio currents must be above 0
    SetSetupValue("StandardCapacitorValue", "2e-9");
    SetSetupValue("StandardCapacitorTanD", "0.001");
    SetSetupValue("StandardCapCableLen", "5");
    SetSetupValue("MeasCableLen", "10");
    // Taken after the edits above, so the comparison shows that the failed load writes nothing
    // into the document.
    const QString Before = Program->Document()->XML();
    EXPECT_FALSE(S().LoadSettingsFromXML());
    EXPECT_EQ(FW().GetCalcSettings().RefComponent[sig::capExtern], Cn);
    EXPECT_EQ(FW().MeasSet().CT_XRatioLow, XLow);
    EXPECT_EQ(Program->Document()->XML(), Before);
    EXPECT_TRUE(Ui.LastQuestion().Text.startsWith("Error Loading File"));
    // Mended, everything is taken.
    SetChild("XRatioHigh", "4");
    // Only the one ratio current differs from the refused document, so nothing else in it stood in
    // the way.
    EXPECT_TRUE(S().LoadSettingsFromXML());
    EXPECT_DOUBLE_EQ(FW().GetCalcSettings().RefComponent[sig::capExtern], 2e-9);
    EXPECT_DOUBLE_EQ(FW().MeasSet().CT_XRatioHgh, 4);
    EXPECT_EQ(FW().MeasSet().CCMeasuringMode, jx::instrument::ccConfB);
}

TEST_F(SetupPage, InsulationTypeAndTemperatureGiveTheFactor)
{
    StartOn({"/SIM"});
    // Makes sure the table was loaded before its first group is used below.
    ASSERT_GT(S().tvTempCorr->topLevelItemCount(), 0);
    // Taking whatever group and type come first keeps the test independent of the names in the
    // table. The group and the type are joined with " : " into the name the page uses.
    const auto& G = S().TempCorr().Groups()[0];
    const QString Type = G.Name + " : " + G.Types[0].Name;
    EXPECT_TRUE(S().IsInTempCorrList(Type));
    EXPECT_EQ(S().lbInsulation->text(), Type);
    S().edInsulationTemp->SetValue(20);
    S().CalcTempCorrFact(S().edInsulationTemp);
    EXPECT_TRUE(S().TempCorrFactIsValid);
    // For this type 20 degrees give the factor 1, which the label and the document both show
    // without decimals.
    EXPECT_EQ(S().lbCorrFact->text(), "1");
    EXPECT_EQ(SetupValue("TempCorrection"), "1");
    S().edInsulationTemp->SetValue(40);
    // There is no direct call to CalcTempCorrFact this time: changing the field has to be enough
    // to bring the new factor.
    Pump();
    EXPECT_TRUE(S().TempCorrFactIsValid);
    // Only the direction is checked, because the exact factor depends on the table's contents.
    EXPECT_GT(WorkingRecordOf(FW())->Values.TemperatureCorrection, 1.0);
    EXPECT_EQ(SetupValue("InsulationDefinition"), Type);
    // Both halves of the name have to match: an unknown type in a known group is refused, and so
    // is a group without a type.
    EXPECT_FALSE(S().IsInTempCorrList(G.Name + " : no such type"));
    EXPECT_FALSE(S().IsInTempCorrList(G.Name));
}

TEST_F(SetupPage, MissingTableIsReported)
{
    // The file has to be gone before StartOn, because the page fills its tree while the program
    // starts.
    QFile::remove(ProgramDir + "/TempCorrFactors.csv");
    StartOn({"/SIM"});
    EXPECT_EQ(S().tvTempCorr->topLevelItemCount(), 0);
    bool Found = false;
    // All questions are searched, since the start may ask others too, and only the beginning of
    // the text is compared.
    for (const auto& Q : Ui.Questions())
        Found = Found || Q.Text.startsWith("The file with temperature correction factors:");
    EXPECT_TRUE(Found);
}

TEST_F(SetupPage, WizardRefusesIncompleteTabs)
{
    StartOn({"/SIM"});
    Main().resize(800, 600); // the screen the memo has to be read on
    Pump();
    // A row names the tab to be left, what has been entered, and whether leaving is allowed. Line
    // is the memo line expected for a refusal and null where the change is allowed.
    struct Case {
        // A pointer to member lets the table name a tab without a page object; S().*C.Tab finds
        // the widget on the running page.
        QWidget* TJXSetupFrame::*Tab;
        const char* Serial;
        const char* Op;
        bool TempSet;
        bool CnEntered;
        bool HVOn;
        bool Allowed;
        const char* Line;
    };
    // The rows go through one missing entry at a time, followed by the complete tab. The fourth
    // row leaves both fields empty but has the high voltage on, which lifts the check, and the
    // options tab demands nothing at all.
    const Case Cases[] = {
        {&TJXSetupFrame::tbEUTInfo, "", "Op", false, false, false, false, "Please enter Value in Field 'Serial No.'"},
        {&TJXSetupFrame::tbEUTInfo, "SN", "", false, false, false, false, "Please enter Value in Field 'Operator'"},
        {&TJXSetupFrame::tbEUTInfo, "SN", "Op", false, false, false, true, nullptr},
        {&TJXSetupFrame::tbEUTInfo, "", "", false, false, true, true, nullptr},
        {&TJXSetupFrame::tbCondition, "", "", false, false, false, false, "Please set DUT Insulation Temperature "},
        {&TJXSetupFrame::tbCondition, "", "", true, false, false, true, nullptr},
        {&TJXSetupFrame::tbSettings, "", "", false, false, false, false, "Please check Cn Settings, esp. Value"},
        {&TJXSetupFrame::tbSettings, "", "", false, true, false, true, nullptr},
        {&TJXSetupFrame::tbOptions, "", "", false, false, false, true, nullptr},
    };
    int n = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(n++);
        FW().SetHVOnState(C.HVOn);
        S().SetupWiz->SetActive(true);
        // Each row starts with a reset wizard, so a tab marked as done in an earlier row does not
        // count in this one.
        S().SetupWiz->Reset();
        S().edSerialNo->setText(QString::fromLatin1(C.Serial));
        S().edOperator->setText(QString::fromLatin1(C.Op));
        QWidget* Tab = S().*C.Tab;
        // The tab is made current directly; the refusal under test is the one ChangePage reports
        // for leaving it.
        S().PageControl1->setCurrentWidget(Tab);
        if (C.TempSet)
            S().SetupWiz->SetDone(S().tbCondition);
        if (C.CnEntered)
            S().SetupWiz->SetDone(S().tbSettings);
        // The target has to differ from the current tab: from tab 4 the change goes to 0, from the
        // others to 4.
        const int To = S().PageControl1->indexOf(Tab) == 4 ? 0 : 4;
        EXPECT_EQ(S().PageControl1->ChangePage(To), C.Allowed);
        if (C.Line) {
            // The memo can hold several lines, and one of them has to match completely, including
            // the space at the end of the temperature line.
            EXPECT_TRUE(S().txSetupWiz->toPlainText().split('\n').contains(QString::fromLatin1(C.Line)));
            EXPECT_TRUE(S().txSetupWiz->isVisible());
            // Over the tab pages, clear of the tab labels, every line whole.
            QPlainTextEdit* M = S().txSetupWiz;
            // The tab bar's position is mapped to the page's coordinates, because its own geometry
            // is relative to the tab control and could not be compared with the memo's.
            const QRect Tabs(S().PageControl1->tabBar()->mapTo(&S(), QPoint(0, 0)), S().PageControl1->tabBar()->size());
            EXPECT_FALSE(M->geometry().intersects(Tabs));
            EXPECT_TRUE(S().PageControl1->geometry().contains(M->geometry()));
            for (const QString& L : M->toPlainText().split('\n'))
                EXPECT_LE(M->fontMetrics().horizontalAdvance(L), M->viewport()->width()) << L.toStdString();
            // The number of lines times the line spacing has to fit the visible area, so no line
            // needs scrolling.
            EXPECT_GE(M->viewport()->height(), int(M->toPlainText().split('\n').size()) * M->fontMetrics().lineSpacing());
        }
    }
    FW().SetHVOnState(false);
    // Inactive: every change is allowed, no images, no asterisks.
    S().SetupWiz->SetActive(false);
    // The empty serial number would be refused by an active wizard, so the change that follows
    // shows that the inactive one checks nothing.
    S().edSerialNo->clear();
    S().PageControl1->setCurrentWidget(S().tbEUTInfo);
    EXPECT_TRUE(S().PageControl1->ChangePage(1));
    S().SetTabImages();
    // The tab data holds the number of the tab's image, and -1 means there is none.
    EXPECT_EQ(S().PageControl1->tabBar()->tabData(0).toInt(), -1);
    EXPECT_TRUE(S().PageControl1->tabIcon(0).isNull());
    EXPECT_FALSE(S().lbSrNrStar->isVisible());
}

TEST_F(SetupPage, WizardImagesAndDocumentFlag)
{
    StartOn({"/SIM"});
    SetSetupValue("CheckMandatories", "1");
    DocRead(1);
    EXPECT_TRUE(S().SetupWiz->Active());
    EXPECT_EQ(S().bnEnableMandats->State(), 1);
    // Switching the wizard on through the document also brings its first tab to the front.
    EXPECT_EQ(S().PageControl1->currentWidget(), S().tbEUTInfo);
    S().edSerialNo->setText("SN");
    S().edOperator->setText("Op");
    S().SetTabImages();
    // The first tab has both its entries and gets image 1; the second is still incomplete and gets
    // image 0.
    EXPECT_EQ(S().PageControl1->tabBar()->tabData(0).toInt(), 1);
    EXPECT_EQ(S().PageControl1->tabBar()->tabData(1).toInt(), 0);
    EXPECT_FALSE(S().PageControl1->tabIcon(0).isNull());
    // isHidden asks for the label's own flag, whereas isVisible would also be false as long as the
    // label's tab is not in front.
    EXPECT_FALSE(S().lbTempStar->isHidden());
    QFont F = S().lbSrNr->font();
    EXPECT_TRUE(F.bold());
    // Abort switches it off and stores 0.
    S().bnAbortMandatoryClick();
    EXPECT_FALSE(S().SetupWiz->Active());
    EXPECT_EQ(SetupValue("CheckMandatories"), "0");
}

} // namespace

namespace {

TEST_F(SetupPage, OilTesterHasNoConditionsAndNoRemoteAccess)
{
    struct Case {
        const char* Model;
        bool Conditions;
    };
    for (const Case& C : {Case{"/6115", false}, Case{"/6107", true}}) {
        SCOPED_TRACE(C.Model);
        StartOn({"/SIM", C.Model});
        S().DataToFields(false);
        // The oil tester loses both the conditions tab and the remote access group, so one flag
        // per row describes the two.
        EXPECT_EQ(S().PageControl1->isTabVisible(S().PageControl1->indexOf(S().tbCondition)), C.Conditions);
        EXPECT_EQ(!S().gbRemoteAccess->isHidden(), C.Conditions);
        // The XML tab only for the expert.
        EXPECT_FALSE(S().PageControl1->isTabVisible(S().PageControl1->indexOf(S().tbXML)));
        // Ends the program so that the next round can start another model. S() must not be used
        // again until StartOn has run.
        Program.reset();
    }
}

TEST_F(SetupPage, ChangedCnTextAsksForOneDocumentWrite)
{
    StartOn({"/SIM"});
    int Writes = 0;
    jx::platform::TNotifyTarget Probe;
    // Adds 1 for each request to write the document and 0 for every other message the list sends.
    Probe.SetHandler([&](jx::platform::TMessage& M) { Writes += M.Msg == jx::WM_DOC_WRITE && M.WParam == 2; });
    FW().WinMsgList()->RegisterHWND(&Probe);
    S().FieldsToData(nullptr); // the document takes the current text
    // The first store may itself ask for a write while the document still lacks the text, so
    // counting starts after it.
    Writes = 0;
    S().FieldsToData(nullptr);
    EXPECT_EQ(Writes, 0);
    S().edExtCnValue->SetValue(2.2e-9);
    Pump();
    // Exactly one request: a changed Cn text must not ask again with every step of the store.
    EXPECT_EQ(Writes, 1);
    EXPECT_EQ(SetupValue("StandardCapacitorValue", "Text"), S().edExtCnValue->Text());
    // The probe is a local object and has to leave the list before it is destroyed. The checks
    // above are EXPECT and not ASSERT, so this line is reached even after a failure.
    FW().WinMsgList()->UnRegisterHWND(&Probe);
}

TEST_F(SetupPage, LanguageChangeKeepsUnitsAndReloadsTheTable)
{
    StartOn({"/SIM"});
    SetSetupValue("AmbientTemp", QString::fromUtf8("68.0 \u00b0F"));
    DocRead(1);
    // Metres would pass the later checks even if the language change had reset the units, so the
    // test insists on feet first.
    ASSERT_EQ(S().edCableCxLength->UnitStr(), "ft");
    const int Groups = S().tvTempCorr->topLevelItemCount();
    FW().WinMsgList()->SendNotifyAll(jx::WM_LANGUAGE_CHANGED, 0, 0);
    Pump();
    EXPECT_EQ(S().edCableCxLength->UnitStr(), "ft");
    EXPECT_EQ(S().edInsulationTemp->UnitStr(), QString::fromUtf8("\u00b0F"));
    EXPECT_EQ(S().bnTempUnit->State(), 1);
    // The same number of groups shows that the reload neither doubled the tree nor left it empty.
    EXPECT_EQ(S().tvTempCorr->topLevelItemCount(), Groups);
}

TEST_F(SetupPage, MissingLinePrinterKeepsTheStoredMode)
{
    StartOn({"/SIM"});
    FW().Config().SetLinePrinterMode(jx::instrument::lpManual);
    S().DataToFields(false);
    EXPECT_TRUE(S().bnLinePrinter->isHidden());
    EXPECT_TRUE(S().lbLinePrint->isHidden());
    // The store runs while the printer button is hidden; the button's own state must not replace
    // lpManual in the configuration.
    S().FieldsToData(nullptr);
    EXPECT_EQ(FW().Config().LinePrinterMode(), jx::instrument::lpManual);
}

TEST_F(SetupPage, NPathOfTheTwoPathModel)
{
    StartOn({"/SIM", "/6085"});
    FW().MeasSettings().SetCT_NRatioLow(0);
    FW().MeasSettings().SetCT_NRatioHgh(5);
    S().DataToFields(false);
    EXPECT_FALSE(S().pnNPath->isHidden());
    EXPECT_EQ(S().lbNRatio->text(), "Error");
    // This model's button ends at state 1, whereas the one of model 6105 goes up to 3.
    EXPECT_EQ(S().cbCT_XEnable->StateMax(), 1);
    // A refused N ratio keeps the one in use.
    FW().MeasSettings().SetCT_NRatioLow(2);
    S().DataToFields(false);
    // 5 / 2 = 2.5; with the low current at 0 the same label read "Error".
    EXPECT_EQ(S().lbNRatio->text(), "2.5");
    S().edCT_NRatioLow->SetValue(0);
    Pump();
    EXPECT_DOUBLE_EQ(FW().MeasSet().CT_NRatioLow, 2);
    EXPECT_DOUBLE_EQ(S().edCT_NRatioLow->Value(), 2);
    EXPECT_TRUE(Asked(JXConsts::SErrCurrentRatio()));
}

TEST_F(SetupPage, StrayAdmittanceShownAsCapacitanceAndTanDelta)
{
    StartOn({"/SIM"});
    struct Case {
        double Re, Im;
        double Cap, TanD;
    };
    // At 50 Hz a capacitance of 1e-12 F has the susceptance 2 * pi * 50 * 1e-12 = 314.16e-12 S,
    // and a real part of one hundredth of it is a loss factor of 1 %. The zero row requires 0 for
    // both fields, although the loss factor is a quotient of two zeros there.
    for (const Case& C : {Case{0, 0, 0, 0}, Case{314.1592653589793e-12 * 0.01, 314.1592653589793e-12, 1e-12, 1}}) {
        FW().MeasSettings().SetStrayY(sig::TComplexData(C.Re, C.Im));
        S().DataToFields(false);
        EXPECT_NEAR(S().edStrayCap->Value(), C.Cap, 1e-15);
        EXPECT_NEAR(S().edStrayTanD->Value(), C.TanD, 1e-9);
    }
}

TEST_F(SetupPage, LanguageButtonListsTheLanguages)
{
    StartOn({"/SIM"});
    ASSERT_NE(FW().LM(), nullptr);
    const QStringList Names = FW().LM()->LanguageList();
    ASSERT_FALSE(Names.isEmpty());
    ASSERT_EQ(S().bnLanguage->StateCount(), Names.size());
    // The button's caption is only the start of the list entry, so the two are not compared for
    // equality.
    EXPECT_TRUE(Names[0].startsWith(S().bnLanguage->GetCaptionOf(0)));
}

} // namespace

// The remote-interface setup dialog is made when it is first shown. Until
// then the page reads the interfaces' settings, shows the serial ones, stores
// them and moves the server to the chosen interface as the dialog's frame
// would; made, the dialog shows them with the stored address list.
TEST_F(SetupPage, RemoteInterfaceDialogIsMadeWhenFirstShown)
{
    StartOn({"/SIM"});
    EXPECT_EQ(S().I3ESetupDlg, nullptr);
    auto* R = jx::remote::JXRemote;
    ASSERT_NE(R, nullptr);
    const QString Cfg = FW().ConfigFileName();
    // The settings are filed under the object's name, or under the given default when the object
    // has none.
    auto Sec = [](QObject* O, const char* D) { return O->objectName().isEmpty() ? QString::fromLatin1(D) : O->objectName(); };
    const QString RS = Sec(R->RS232Device, "RS232Device"), LAN = Sec(R->LANServer, "LANServer");
    {
        jx::platform::TMemIniFile Ini(Cfg);
        Ini.WriteInteger("I3ESetupFrame1", "ActDevice", int(jx::bus::dvRS232));
        // The port is stored counting from 0, so 2 is shown as "Com 3".
        Ini.WriteInteger(RS, "Port", 2);
        Ini.WriteInteger(RS, "BaudRate", 19200);
        Ini.WriteInteger(RS, "Parity", int(jx::bus::rsEven));
        Ini.WriteInteger(RS, "Protocol", int(jx::bus::rsRTS_CTS));
        Ini.WriteInteger(LAN, "IPList.Count", 2);
        Ini.WriteString(LAN, "IPList[0]", "10.0.0.5");
        Ini.WriteString(LAN, "IPList[1]", "10.0.0.6");
        ASSERT_TRUE(Ini.UpdateFile());
    }
    // After these two calls the interface has the stored baud rate and is the parser's active
    // device, and neither call may create the dialog.
    S().LoadSettings();
    S().DoChangeSettings();
    EXPECT_EQ(S().I3ESetupDlg, nullptr);
    EXPECT_EQ(R->RS232Device->GetBaudRate(), 19200u);
    // The cast compares both sides as pointers to the base class, whose part of the object may lie
    // at another address.
    EXPECT_EQ(R->Parser->GetActDevice(), static_cast<jx::bus::TCommIFace*>(R->RS232Device));
    EXPECT_EQ(S().lbRS232Info->text(), "RS 232:\r\n\tCom 3, 19200, 8, 1, Even, RTS / CTS, CR&LF");
    // Stored without the dialog: the interfaces as they are now, the address list as it was.
    R->RS232Device->SetBaudRate(38400);
    S().StoreSettings();
    {
        jx::platform::TMemIniFile Ini(Cfg);
        EXPECT_EQ(Ini.ReadInteger(RS, "BaudRate", 0), 38400);
        // Storing without the dialog writes back every setting: the port keeps the value it was
        // loaded with, and the addresses survive although no list widget holds them.
        EXPECT_EQ(Ini.ReadInteger(RS, "Port", -1), 2);
        EXPECT_EQ(Ini.ReadInteger("I3ESetupFrame1", "ActDevice", -1), int(jx::bus::dvRS232));
        EXPECT_EQ(Ini.ReadString(LAN, "IPList[1]", ""), "10.0.0.6");
    }
    // First shown: the dialog of the page, with what the page kept.
    jx::remote::ui::TJXI3ESetupDlg* D = nullptr;
    // The hook takes the place of showing the dialog. It makes the dialog through
    // RemoteSetupDialog(), keeps the pointer for the checks and returns false, and the dialog
    // stays invisible.
    S().OnRemoteSetupDialog = [&] {
        D = S().RemoteSetupDialog();
        return false;
    };
    S().bnRemoteSetupClick();
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(S().I3ESetupDlg, D);
    // The page is the dialog's parent, so Qt deletes the dialog together with the page.
    EXPECT_EQ(D->parent(), &S());
    EXPECT_FALSE(D->isVisible());
    auto* F = D->I3ESetupFrame1;
    EXPECT_EQ(F->ActDevice(), jx::bus::dvRS232);
    EXPECT_TRUE(F->rbRS232->isChecked());
    EXPECT_EQ(F->cbRSBaud->currentText().trimmed(), "38400");
    EXPECT_EQ(F->GetRS232Settings(", "), "Com 3, 38400, 8, 1, Even, RTS / CTS, CR&LF");
    ASSERT_EQ(F->cbIPList->count(), 2);
    EXPECT_EQ(F->cbIPList->itemText(0), "10.0.0.5");
    // A second call returns the same dialog and does not build another.
    EXPECT_EQ(S().RemoteSetupDialog(), D);
    // From now on the page reads and stores through the dialog's frame.
    F->cbRSParity->setCurrentIndex(int(jx::bus::rsOdd));
    // The choice in the list reaches the interface only through this call; StoreSettings then
    // writes it to the file.
    F->FieldsToData(jx::bus::dvRS232);
    S().StoreSettings();
    jx::platform::TMemIniFile Ini(Cfg);
    EXPECT_EQ(Ini.ReadInteger(RS, "Parity", -1), int(jx::bus::rsOdd));
    R->Parser->SetActive(false);
}

// The XML tab's memo is made when the tab is first shown (in the normal user
// mode never: the tab is hidden), with the document as it is then; from then
// on it follows the document as before.
TEST_F(SetupPage, XMLMemoIsMadeWhenItsTabIsFirstShown)
{
    StartOn({"/SIM"});
    ASSERT_TRUE(S().tbXML->isHidden());
    // Every tab except the XML one is opened once, to show that the memo does not appear along
    // with another tab.
    for (int i = 0; i < S().PageControl1->count(); ++i)
        if (S().PageControl1->widget(i) != S().tbXML) {
            S().PageControl1->setCurrentIndex(i);
            Pump();
        }
    EXPECT_EQ(S().mmXML, nullptr);
    SetSetupValue("AmbientTemp", QString::fromUtf8("21.5 \u00b0C"));
    // Reading a document must not create the memo either; the new temperature is picked up later,
    // when the tab is opened.
    DocRead(0);
    EXPECT_EQ(S().mmXML, nullptr);
    FW().SetUserMode(jx::instrument::usrExpert);
    // The tab becomes available to the expert only when the page has read the changed user mode.
    S().DataToFields(false);
    S().PageControl1->setCurrentWidget(S().tbXML);
    Pump();
    ASSERT_NE(S().mmXML, nullptr);
    EXPECT_TRUE(S().mmXML->isVisible());
    EXPECT_EQ(S().mmXML->parentWidget(), S().tbXML);
    // The memo starts with the document as it stands now, including the change made while there
    // was no memo.
    EXPECT_EQ(S().mmXML->toPlainText(), Program->Document()->XMLFormat());
    EXPECT_TRUE(S().mmXML->toPlainText().contains("21.5"));
    SetSetupValue("AmbientTemp", QString::fromUtf8("22.5 \u00b0C"));
    DocRead(0);
    EXPECT_TRUE(S().mmXML->toPlainText().contains("22.5"));
}

namespace {

// The caption of a field of a grid: a label left of it in the same row.
QString RowCaption(QWidget* AField)
{
    QWidget* Cell = AField->parentWidget(); // the field's click panel
    auto* Grid = qobject_cast<QGridLayout*>(Cell->parentWidget()->layout());
    // A field that does not sit in a grid has no row to search and gets an empty caption, which
    // fails the caller's comparison.
    if (!Grid || Grid->indexOf(Cell) < 0)
        return QString();
    // The spans are not used, but getItemPosition fills all four values.
    int Row, Col, RS, CS;
    Grid->getItemPosition(Grid->indexOf(Cell), &Row, &Col, &RS, &CS);
    // The search runs from the left edge up to the field's own column, and the first visible label
    // with text wins. The asterisk of a mandatory field is passed over, because it is no caption.
    for (int c = 0; c < Col; ++c)
        if (QLayoutItem* It = Grid->itemAtPosition(Row, c))
            if (auto* L = qobject_cast<QLabel*>(It->widget()); L && L->isVisibleTo(Cell->window()) &&
                                                                !L->text().trimmed().isEmpty() && L->text() != "*")
                return L->text();
    return QString();
}

} // namespace

// The conditions and the auxiliary pairs read without guessing: every field
// has its caption, the factor stands clear of its red field's edge, and the
// empty auxiliary edits say what goes into them.
TEST_F(SetupPage, ConditionAndAuxiliaryFieldsHaveCaptions)
{
    StartOn({"/SIM", "/6145"});
    Main().resize(800, 600);
    S().PageControl1->setCurrentWidget(S().tbCondition);
    Pump();
    const struct {
        QWidget* Field;
        const char* Caption;
    } Cases[] = {
        {S().edInsulationTemp, "Temperature"},
        {S().edAmbientTemp, "Ambient temp."},
        {S().edHumidity, "Humidity"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(RowCaption(C.Field), QString::fromUtf8(C.Caption)) << C.Field->objectName().toStdString();
    // No factor for the temperature: "1" and the message on red, the whole text inside the field.
    S().edInsulationTemp->SetValue(99);
    // The factor for 99 degrees is worked out at once, so the label can be checked after the next
    // pump.
    S().CalcTempCorrFact(S().edInsulationTemp);
    Pump();
    ASSERT_FALSE(S().TempCorrFactIsValid);
    QLabel* K = S().lbCorrFact;
    EXPECT_EQ(K->text(), "1 " + JXConsts::SInsNotDefined());
    EXPECT_GT(K->indent(), 0);
    // The indent and the text together must fit the label's width, or the end of the message would
    // be cut off.
    EXPECT_LE(K->indent() + K->fontMetrics().horizontalAdvance(K->text()), K->contentsRect().width())
        << K->width();

    S().PageControl1->setCurrentWidget(S().tbAuxiliary);
    Pump();
    for (int i = 0; i < 7; ++i) {
        // A placeholder is visible only in an empty edit, so both are cleared first, as an
        // operator would find them.
        S().edAuxTitle[i]->clear();
        S().edAuxText[i]->clear();
        EXPECT_EQ(S().edAuxTitle[i]->placeholderText(), "Auxiliary Title") << i;
        EXPECT_EQ(S().edAuxText[i]->placeholderText(), "Please Enter Text") << i;
    }
}
