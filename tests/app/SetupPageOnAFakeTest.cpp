// The setup page on a fake of its instrument (ISetupInstrument): the fields
// from the instrument and back, the reference capacitor's switch, the
// temperature unit, the external AC supply, the stored settings, and the
// refusals of the page.
#include "app/JXSetup.h"
#include "document/QVXML.h"
#include "foundation/JXConsts.h"
#include "instrument/FWUnitGlobals.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/MessageIds.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace jx::app;
namespace JXConsts = jx::foundation::JXConsts;
namespace sig = jx::signal;

namespace {

// The u prefix makes these literals UTF-16, so the degree sign does not depend on the compiler's
// narrow character set.
const QString DegC = QString::fromUtf16(u"\u00b0C");
const QString DegF = QString::fromUtf16(u"\u00b0F");

// Plain fields the tests set, and a log of what the page tells the instrument.
class TFakeSetupInstrument : public ISetupInstrument {
public:
    // State() hands out a copy of this, while the setters write into it. A test can therefore
    // preset what the page reads and later look up what the page applied.
    TSetupState St;
    bool Alarm = false, Remote = false, Printer = false;
    double Mains = 0;
    QString Cfg;
    jx::document::TQVXML Doc;
    QStringList Log;
    // Counts only calls that store with code 0; Open sets it back to 0 once the page is filled.
    int Stores = 0; // SettingsChanged with storing

    // Each capacitor gets a value, loss factor and cable length of its own, so a field that reads
    // the wrong entry fails its check. The two cable resistances differ for the same reason, and
    // the ratio currents give 100 / 5 = 20.
    TFakeSetupInstrument()
    {
        St.Model = 6105;
        St.TemperatureUnit = DegC;
        St.NominalCap = sig::capExtern;
        St.Cn[sig::capIntern] = {100e-12, 0, 0};
        St.Cn[sig::capExtern] = {1e-9, 0.0002, 2};
        St.Cn[sig::capCurrentBooster] = {5e-6, 0.001, 3};
        St.CxLen = 20;
        St.CC.XEnable = true;
        St.CC.XRatioLow = 5;
        St.CC.XRatioHgh = 100;
        St.CC.Mode = jx::instrument::ccConfC;
        St.CC.TestCableResistor = 2.5;
        St.CC.HVCableResistor = 7;
        St.SerialNr = QStringLiteral("4711");
        St.LastCalibrationDate = QStringLiteral("2026-01-02");
        Doc.New();
    }

    TSetupState State() const override { return St; }
    double MainsFrequency() const override { return Mains; }
    bool IsAlarm() override { return Alarm; }
    QString UnitHostAddress() const override { return QStringLiteral("192.168.0.2"); }
    TSetupLanguages Languages() const override { return {}; }
    int MeasValueIndex(const QString&) const override { return -1; }

    jx::document::TQVXML* Document() override { return &Doc; }
    bool RemoteControlled() const override { return Remote; }
    QString ModelName() const override { return QStringLiteral("JX6105"); }
    QString CFGFileName() const override { return Cfg; }
    bool HasActiveLinePrinter() const override { return Printer; }

    void SelectCapacitor(sig::TCapSwitch C) override { St.NominalCap = C; }
    void SetCapacitance(sig::TCapSwitch C, double V) override { St.Cn[C].Value = V; }
    // The loss factor and Cn cable length go to the chosen capacitor, but the test cable length is
    // one value for the whole state. A caller that changes just the loss factor must pass both
    // lengths as they are.
    void SetCapacitorEntry(sig::TCapSwitch C, double TanD, double CnLen, double CxLen) override
    {
        St.Cn[C].TanD = TanD;
        St.Cn[C].CableLen = CnLen;
        St.CxLen = CxLen;
    }
    void SetCnCableLength(sig::TCapSwitch C, double L) override { St.Cn[C].CableLen = L; }
    // Logged without any effect on the state: CxLen is written by SetCapacitorEntry alone.
    void ApplyTestCableLength() override { Log << QStringLiteral("ApplyTestCableLength"); }

    void SetExternalACSource(bool A) override { St.ExternalACSource = A; }
    // Both directions give up the external source; the argument decides only which text is logged.
    void SwitchBoosterSupply(bool B) override
    {
        St.ExternalACSource = false;
        Log << (B ? QStringLiteral("booster supply") : QStringLiteral("internal supply"));
    }
    void SimulateBoosterCable(bool A) override { St.CBConnected = A; }
    void SetHVOff() override
    {
        St.HVOn = false;
        Log << QStringLiteral("HV off");
    }
    void SetResonatingInductanceEnabled(bool A) override { St.ResonatingInductance = A; }

    // Replaces the whole struct, so a member the page fails to carry over would be lost. That is
    // why a test checks that HVCableResistor stays 7 when TestCableResistor changes.
    void SetCurrentComparator(const TSetupCurrentComparator& C) override { St.CC = C; }
    void SetStray(const TSetupStray& S) override { St.Stray = S; }
    void SetMainFreq(double F) override { St.MainFreq = F; }
    void SetOptions(const TSetupOptions& O) override { St.Options = O; }
    void SetLanguage(int L) override { St.Language = L; }
    void StopLoadingSettingsFromXML() override
    {
        St.LoadSettingsFromXML = false;
        Log << QStringLiteral("StopLoadingSettingsFromXML");
    }

    // Climate values are dropped, since the tests on this fake read them from the page's fields.
    void SetClimate(std::optional<double>, std::optional<double>, std::optional<double>) override {}
    void SetTemperatureCorrection(double K) override { St.TemperatureCorrection = K; }
    void SetTemperatureUnit(const QString& U) override { St.TemperatureUnit = U; }
    // Only the unit string changes. The lengths in St stay in metres, so converting what the
    // fields show is left to the page.
    void ChangeTemperatureUnit(bool ToCelsius) override
    {
        St.TemperatureUnit = ToCelsius ? DegC : DegF;
        Log << QStringLiteral("ChangeTemperatureUnit %1").arg(ToCelsius ? "C" : "F");
    }

    // The condition adds 1 or 0 to the count. The flag is logged as a number, so an ordinary store
    // reads "SettingsChanged 1 0".
    void SettingsChanged(bool AStore, int ACode) override
    {
        Stores += AStore && ACode == 0;
        Log << QStringLiteral("SettingsChanged %1 %2").arg(int(AStore)).arg(ACode);
    }
    void LoadFactorySettings() override { Log << QStringLiteral("LoadFactorySettings"); }
    // The log keeps the message and its first parameter and leaves out the second one. A request
    // to write the document thus appears as "send", the number of WM_DOC_WRITE, and 2.
    void SendNotifyAll(uint32_t M, intptr_t W, intptr_t) override
    {
        Log << QStringLiteral("send %1 %2").arg(M).arg(W);
    }
    void PostNotifyAll(uint32_t M, intptr_t W, intptr_t) override
    {
        Log << QStringLiteral("post %1 %2").arg(M).arg(W);
    }
};

// A test presets the fake, calls Open, works the page's fields and buttons, and then compares the
// fake's state, its log, the document and the questions asked.
class SetupPageOnAFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        jx::instrument::InitFWUnit(Tmp.File("prog/JX6105a"), Tmp.File("appdata"), 1);
        // The page gets this path through CFGFileName(); ExternalCnListStoresItsChoice writes the
        // file before it opens the page.
        Fake.Cfg = Tmp.File("JX6105a.cfg");
    }
    void TearDown() override
    {
        // The page is destroyed first, while the globals set up by InitFWUnit still exist.
        Page.reset();
        jx::instrument::FinalizeFWUnit();
    }
    // The page, showing, with the fields read from the fake.
    TJXSetupFrame& Open()
    {
        // The new page is built before the assignment destroys an old one. After a second Open in
        // the same test, references returned by the first one are dangling.
        Page = std::make_unique<TJXSetupFrame>(nullptr, Fake);
        Page->resize(800, 500);
        Page->show();
        Page->DataToFields(false);
        // What the page reports while it is built and filled is discarded, so a test's log starts
        // with its own first action. The fake's state is not reset, so changes made to it during
        // opening stay visible.
        Fake.Log.clear();
        Fake.Stores = 0;
        return *Page;
    }
    // A missing node or attribute yields an empty string, because pugixml's empty handles can be
    // chained.
    QString SetupValue(const char* Name, const char* Attr = "Value")
    {
        return QString::fromUtf8(Fake.Doc.JX().Setup().Node().child(Name).attribute(Attr).value());
    }
    // Compares the complete text and returns a number instead of a yes or no, so a message shown
    // twice for one refusal also fails.
    int Count(const QString& Text)
    {
        int N = 0;
        for (const auto& Q : Ui.Questions())
            N += Q.Text == Text;
        return N;
    }

    // Members are destroyed from the bottom up: the page before the fake it refers to, and the
    // override before the services it was given.
    jx::testsupport::TTempDir Tmp;
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride UiGuard{Ui};
    TFakeSetupInstrument Fake;
    std::unique_ptr<TJXSetupFrame> Page;
};

} // namespace

TEST_F(SetupPageOnAFake, FieldsShowTheInstrument)
{
    TJXSetupFrame& P = Open();
    EXPECT_DOUBLE_EQ(P.edCableCxLength->Value(), 20);
    EXPECT_DOUBLE_EQ(P.edExtCableCnLen->Value(), 2);
    EXPECT_DOUBLE_EQ(P.edExtCnValue->Value(), 1e-9);
    EXPECT_DOUBLE_EQ(P.edTgDCn50Hz->Value(), 0.0002);
    EXPECT_EQ(P.bnExtCn->State(), 1);
    EXPECT_EQ(P.edCableCxLength->UnitStr(), QStringLiteral("m"));
    EXPECT_EQ(P.bnTempUnit->State(), 0);
    // Current comparator: model 6105 shows the "Enable" states, the ratio and
    // the test cable's resistance of configuration C.
    EXPECT_EQ(P.cbCT_XEnable->State(), 3);
    EXPECT_DOUBLE_EQ(P.edCT_XRatioLow->Value(), 5);
    EXPECT_DOUBLE_EQ(P.edCT_XRatioHgh->Value(), 100);
    // 100 / 5 = 20, worked out by the page from the two ratio currents.
    EXPECT_EQ(P.lbXRatio->text(), QStringLiteral("20"));
    EXPECT_EQ(P.bnCCConfiguration->State(), 3);
    EXPECT_FALSE(P.edCableResistor->isHidden());
    EXPECT_DOUBLE_EQ(P.edCableResistor->Value(), 2.5);
    // In configuration C this label has the caption for the test cable, whatever its name says, to
    // match the 2.5 shown beside it.
    EXPECT_EQ(P.lbHVCableResistor->text(), JXConsts::STestCableResistance());
    // With the internal capacitor the fields show the external one.
    Fake.St.NominalCap = sig::capIntern;
    Fake.St.Zavra = true;
    // The page reads the fake again here, so the changed state has to be in place before the call.
    P.DataToFields(false);
    EXPECT_EQ(P.bnExtCn->State(), 0);
    // This is the external capacitor's value and not the internal one's 100e-12; the field is only
    // locked against entry.
    EXPECT_DOUBLE_EQ(P.edExtCnValue->Value(), 1e-9);
    EXPECT_FALSE(P.edExtCnValue->isEnabled());
    // A low ratio current of 0 reads "Error".
    Fake.St.CC.XRatioLow = 0;
    P.DataToFields(false);
    EXPECT_EQ(P.lbXRatio->text(), QStringLiteral("Error"));
}

// The steps build on each other: every entry goes into the same fake and document, the log is
// cleared between the checks, and the store count at the end adds up all five entries.
TEST_F(SetupPageOnAFake, FieldsGoBackToTheInstrumentAndTheDocument)
{
    TJXSetupFrame& P = Open();
    const QString DocWrite = QStringLiteral("send %1 2").arg(jx::WM_DOC_WRITE);
    // The first store writes the Cn text into the new document, which asks
    // for the document to be written.
    P.edCableCxLength->SetValue(30);
    EXPECT_DOUBLE_EQ(Fake.St.CxLen, 30);
    // Comparing the whole list checks the order as well: the request to write the document, then
    // the new test cable length, then the store.
    EXPECT_EQ(Fake.Log, (QStringList{DocWrite, "ApplyTestCableLength", "SettingsChanged 1 0"}));
    EXPECT_EQ(SetupValue("MeasCableLen"), QStringLiteral("30"));
    Fake.Log.clear();
    P.edExtCableCnLen->SetValue(4);
    EXPECT_DOUBLE_EQ(Fake.St.Cn[sig::capExtern].CableLen, 4);
    // Neither a document write nor ApplyTestCableLength appears, because the Cn text and the test
    // cable length are the same as before.
    EXPECT_EQ(Fake.Log, QStringList{"SettingsChanged 1 0"});
    EXPECT_EQ(SetupValue("StandardCapCableLen"), QStringLiteral("4"));
    Fake.Log.clear();
    P.edExtCnValue->SetValue(2.2e-9);
    EXPECT_DOUBLE_EQ(Fake.St.Cn[sig::capExtern].Value, 2.2e-9);
    EXPECT_EQ(SetupValue("StandardCapacitor"), QStringLiteral("Extern"));
    EXPECT_EQ(SetupValue("StandardCapacitorValue", "Text"), P.edExtCnValue->Text());
    // The new capacitance changes the Cn text, so the request to write the document is back.
    EXPECT_EQ(Fake.Log, (QStringList{DocWrite, "SettingsChanged 1 0"}));
    P.edCT_XRatioHgh->SetValue(250);
    EXPECT_DOUBLE_EQ(Fake.St.CC.XRatioHgh, 250);
    EXPECT_DOUBLE_EQ(Fake.St.CC.XRatioLow, 5);
    // 250 / 5 = 50, with the low current left as it was.
    EXPECT_EQ(P.lbXRatio->text(), QStringLiteral("50"));
    // The comparator's settings are stored as the text of child elements, not as Value attributes,
    // so SetupValue cannot read them.
    EXPECT_EQ(QString::fromUtf8(Fake.Doc.JX().Setup().Node().child("CurrentComparator").child_value("XRatioHigh")),
              QStringLiteral("250"));
    // The resistance field belongs to configuration C.
    P.edCableResistor->SetValue(3.5);
    EXPECT_DOUBLE_EQ(Fake.St.CC.TestCableResistor, 3.5);
    EXPECT_DOUBLE_EQ(Fake.St.CC.HVCableResistor, 7);
    // Every change stored the settings.
    EXPECT_EQ(Fake.Stores, 5);
    // No field was edited for these two; the values are the ones in the instrument's state.
    EXPECT_EQ(SetupValue("SerialNr"), QStringLiteral("4711"));
    EXPECT_EQ(SetupValue("CalibrationDate"), QStringLiteral("2026-01-02"));
}

TEST_F(SetupPageOnAFake, ARatioCurrentOfZeroIsRefused)
{
    TJXSetupFrame& P = Open();
    P.edCT_XRatioLow->SetValue(0);
    EXPECT_EQ(Count(JXConsts::SErrCurrentRatio()), 1);
    EXPECT_DOUBLE_EQ(Fake.St.CC.XRatioLow, 5);
    // The field shows the ratio current in use again.
    EXPECT_DOUBLE_EQ(P.edCT_XRatioLow->Value(), 5);
    // The document holds the value that was kept, not the refused 0.
    EXPECT_EQ(QString::fromUtf8(Fake.Doc.JX().Setup().Node().child("CurrentComparator").child_value("XRatioLow")),
              QStringLiteral("5"));
}

TEST_F(SetupPageOnAFake, FeetModeShowsAndStoresMetres)
{
    // The length unit follows the temperature unit: Fahrenheit means feet. The 0.6096 m set here
    // appear as 0.6096 / 0.3048 = 2 ft, and the 3 ft entered later return as 0.9144 m.
    Fake.St.TemperatureUnit = DegF;
    Fake.St.Cn[sig::capExtern].CableLen = 0.6096;
    TJXSetupFrame& P = Open();
    EXPECT_EQ(P.bnTempUnit->State(), 1);
    EXPECT_EQ(P.edExtCableCnLen->UnitStr(), QStringLiteral("ft"));
    EXPECT_NEAR(P.edExtCableCnLen->Value(), 2, 1e-9);
    P.edExtCableCnLen->SetValue(3);
    EXPECT_NEAR(Fake.St.Cn[sig::capExtern].CableLen, 3 * 0.3048, 1e-12);
}

TEST_F(SetupPageOnAFake, TemperatureUnitSwitchConvertsTheFields)
{
    TJXSetupFrame& P = Open();
    P.edInsulationTemp->SetValue(20);
    Fake.Log.clear();
    // The test sets the state a click would leave behind and then calls the handler itself.
    P.bnTempUnit->SetState(1);
    P.bnTempUnitClick();
    EXPECT_EQ(Fake.St.TemperatureUnit, DegF);
    EXPECT_TRUE(Fake.Log.contains(QStringLiteral("ChangeTemperatureUnit F")));
    // 20 * 9 / 5 + 32 = 68.
    EXPECT_DOUBLE_EQ(P.edInsulationTemp->Value(), 68);
    EXPECT_EQ(P.edInsulationTemp->UnitStr(), DegF);
    // The field shows whole feet.
    EXPECT_NEAR(P.edCableCxLength->Value(), 20 / 0.3048, 0.5);
    EXPECT_EQ(P.edCableCxLength->UnitStr(), QStringLiteral("ft"));
    // The data module keeps metres.
    EXPECT_DOUBLE_EQ(Fake.St.CxLen, 20);
    P.bnTempUnit->SetState(0);
    P.bnTempUnitClick();
    EXPECT_EQ(Fake.St.TemperatureUnit, DegC);
    EXPECT_NEAR(P.edInsulationTemp->Value(), 20, 1e-9);
}

TEST_F(SetupPageOnAFake, ReferenceCapacitorSwitch)
{
    Fake.St.Zavra = true;
    Fake.St.Simulation = true;
    TJXSetupFrame& P = Open();
    // "use external Cn" off: the internal capacitor.
    P.bnExtCn->SetState(0);
    P.bnExtCnClick();
    EXPECT_EQ(Fake.St.NominalCap, sig::capIntern);
    EXPECT_EQ(SetupValue("StandardCapacitor"), QStringLiteral("Intern"));
    P.bnExtCn->SetState(1);
    P.bnExtCnClick();
    EXPECT_EQ(Fake.St.NominalCap, sig::capExtern);
    // Going to the internal capacitor and back has left the external value untouched.
    EXPECT_DOUBLE_EQ(P.edExtCnValue->Value(), 1e-9);
    // The booster in simulation: the button is its cable.
    P.bnCurrentBooster->SetState(1);
    P.bnCurrentBoosterClick();
    EXPECT_TRUE(Fake.St.CBConnected);
    EXPECT_EQ(Fake.St.NominalCap, sig::capCurrentBooster);
    EXPECT_TRUE(Fake.Log.contains(QStringLiteral("booster supply")));
    // The same field now shows the booster's own capacitance in place of the external one.
    EXPECT_DOUBLE_EQ(P.edExtCnValue->Value(), 5e-6);
    EXPECT_EQ(SetupValue("StandardCapacitor"), QStringLiteral("CurrentBooster"));
    P.bnCurrentBooster->SetState(0);
    P.bnCurrentBoosterClick();
    // Unplugging the booster selects the internal capacitor, even though the external one was in
    // use before the cable was plugged in.
    EXPECT_EQ(Fake.St.NominalCap, sig::capIntern);
    EXPECT_TRUE(Fake.Log.contains(QStringLiteral("internal supply")));
}

TEST_F(SetupPageOnAFake, ReferenceCapacitorRefusals)
{
    Fake.St.Zavra = true;
    Fake.St.ExternalACSource = true;
    TJXSetupFrame& P = Open();
    // With the external supply the internal capacitor is refused.
    P.bnExtCn->SetState(0);
    P.bnExtCnClick();
    // A refusal is checked on four sides: one message, the button back in its old state, the same
    // capacitor in use, and nothing stored.
    EXPECT_EQ(Count(JXConsts::SErrInternalNomCap()), 1);
    EXPECT_EQ(P.bnExtCn->State(), 1);
    EXPECT_EQ(Fake.St.NominalCap, sig::capExtern);
    EXPECT_EQ(Fake.Stores, 0);
    // The booster's cable plugged in on the unit: the external Cn and the
    // booster's button follow the cable.
    Fake.St.ExternalACSource = false;
    // The fake changes without a new DataToFields call, so the click handlers have to ask the
    // instrument for its present state instead of relying on what the page last showed.
    Fake.St.CBConnected = true;
    P.bnExtCn->SetState(0);
    P.bnExtCnClick();
    EXPECT_EQ(Count(JXConsts::SErrSelectExtCn()), 1);
    EXPECT_EQ(Fake.St.NominalCap, sig::capExtern);
    P.bnCurrentBooster->SetState(0);
    P.bnCurrentBoosterClick();
    EXPECT_EQ(Count(JXConsts::SErrCurrentBoosterUnPlug()), 1);
    EXPECT_EQ(P.bnCurrentBooster->State(), 1);
    EXPECT_EQ(Fake.Stores, 0);
}

TEST_F(SetupPageOnAFake, ExternalSupply)
{
    Fake.St.Zavra = true;
    Fake.St.NominalCap = sig::capIntern;
    Fake.St.HVOn = true;
    TJXSetupFrame& P = Open();
    // The switch is not offered while the high voltage is on.
    EXPECT_FALSE(P.bnExtACSupply->isEnabled());
    Fake.St.HVOn = false;
    // Ending the high voltage in the fake does not enable the button by itself; the page has to
    // read the state again.
    P.DataToFields(false);
    EXPECT_TRUE(P.bnExtACSupply->isEnabled());
    // Refused while an alarm stands: the high voltage is off all the same.
    Fake.Alarm = true;
    P.bnExtACSupply->SetState(1);
    P.bnExtACSupplyClick();
    EXPECT_EQ(Count(JXConsts::SErrExternalCn()), 1);
    // The single entry shows that neither a store nor a request to write the document follows the
    // refusal.
    EXPECT_EQ(Fake.Log, QStringList{"HV off"});
    EXPECT_FALSE(Fake.St.ExternalACSource);
    EXPECT_EQ(Fake.St.NominalCap, sig::capIntern);
    EXPECT_EQ(P.bnExtACSupply->State(), 0);
    // Without the alarm the external supply takes the external Cn.
    Fake.Alarm = false;
    Fake.Log.clear();
    P.bnExtACSupply->SetState(1);
    P.bnExtACSupplyClick();
    // The fake logs neither SetExternalACSource nor SelectCapacitor, so their effect has to be
    // read from its state.
    EXPECT_TRUE(Fake.St.ExternalACSource);
    EXPECT_EQ(Fake.St.NominalCap, sig::capExtern);
    EXPECT_EQ(P.bnExtCn->State(), 1);
    // The Cn shown changes from the internal to the external: the document is written too.
    EXPECT_EQ(Fake.Log, (QStringList{"HV off", QStringLiteral("send %1 2").arg(jx::WM_DOC_WRITE), "SettingsChanged 1 0"}));
}

TEST_F(SetupPageOnAFake, ExternalCnListStoresItsChoice)
{
    Fake.St.LoadSettingsFromXML = true;
    {
        // The block ends the writing object's life before the page opens the same file.
        jx::platform::TMemIniFile Ini(Fake.Cfg);
        Ini.WriteInteger("JXSetup", "ExternalCnList.Count", 2);
        // Entries in the file count from 1: the first gets 5 m and 1e-9, the second 10 m and 2e-9.
        for (int i = 1; i <= 2; ++i) {
            Ini.WriteFloat("JXSetup", QStringLiteral("ExternalCnList[%1].len").arg(i), i * 5.0);
            Ini.WriteFloat("JXSetup", QStringLiteral("ExternalCnList[%1].Value").arg(i), i * 1e-9);
        }
        ASSERT_TRUE(Ini.UpdateFile());
    }
    TJXSetupFrame& P = Open();
    // A configured list ends the documents' own Cn.
    EXPECT_FALSE(Fake.St.LoadSettingsFromXML);
    ASSERT_EQ(P.bnCnList->StateCount(), 2);
    // The button's states count from 0 while the file's entries count from 1, so state 1 picks
    // ExternalCnList[2].
    P.bnCnList->SetState(1);
    P.bnCnListClick();
    EXPECT_DOUBLE_EQ(Fake.St.Cn[sig::capExtern].Value, 2e-9);
    EXPECT_DOUBLE_EQ(Fake.St.Cn[sig::capExtern].CableLen, 10);
    EXPECT_EQ(Fake.Log, QStringList{"SettingsChanged 1 0"});
    jx::platform::TMemIniFile Ini(Fake.Cfg);
    // A newly made object reads the file from disk. The selection is kept as the button's state,
    // hence 1 for the second entry.
    EXPECT_EQ(Ini.ReadInteger("JXSetup", "ExternalCnList.Selected", -1), 1);
}

TEST_F(SetupPageOnAFake, WizardRefusesATabOnlyWhileTheHighVoltageIsOff)
{
    TJXSetupFrame& P = Open();
    P.SetupWiz->SetActive(true);
    P.edSerialNo->setText(QString());
    const int Dut = P.PageControl1->indexOf(P.tbEUTInfo), Cond = P.PageControl1->indexOf(P.tbCondition);
    P.PageControl1->setCurrentIndex(Dut);
    // The return value tells whether the tab may be left; the empty serial number forbids it, and
    // the memo names the field.
    EXPECT_FALSE(P.PageControl1Changing(Dut, Cond));
    EXPECT_TRUE(P.txSetupWiz->toPlainText().contains(QStringLiteral("Serial No.")));
    Fake.St.HVOn = true;
    Fake.Log.clear();
    // The serial number is still empty, but with the high voltage on the change is allowed, and
    // the page asks for the document to be written.
    EXPECT_TRUE(P.PageControl1Changing(Dut, Cond));
    EXPECT_EQ(Fake.Log, QStringList{QStringLiteral("send %1 2").arg(jx::WM_DOC_WRITE)});
}

// A cable length the fields show rounded to their whole metres or feet stays
// the module's own length when the page stores another field.
TEST_F(SetupPageOnAFake, ShownCableLengthsKeepTheirMetres)
{
    struct Case {
        const char* Name;
        QString Unit;
        double CnLen, CxLen;
    };
    // None of these lengths is a whole number in the unit shown: 2.5 m and 12.4 m in metres, and 2
    // m = 6.56 ft and 20 m = 65.6 ft in feet. Rounding in the fields would therefore be noticed.
    for (const Case& C : {Case{"list entry in metres", DegC, 2.5, 12.4}, Case{"metres in feet", DegF, 2, 20}}) {
        SCOPED_TRACE(C.Name);
        Fake.St.TemperatureUnit = C.Unit;
        Fake.St.Cn[sig::capExtern].CableLen = C.CnLen;
        Fake.St.CxLen = C.CxLen;
        // The first round leaves 0.0005 in the fake; putting the old loss factor back makes the
        // entry below a real change in both rounds.
        Fake.St.Cn[sig::capExtern].TanD = 0.0002;
        TJXSetupFrame& P = Open();
        // The loss factor reaches the fake only through SetCapacitorEntry, which carries both
        // cable lengths along. A length taken from its rounded field would therefore overwrite the
        // exact one here.
        P.edTgDCn50Hz->SetValue(0.0005);
        EXPECT_DOUBLE_EQ(Fake.St.Cn[sig::capExtern].TanD, 0.0005);
        EXPECT_DOUBLE_EQ(Fake.St.Cn[sig::capExtern].CableLen, C.CnLen);
        EXPECT_DOUBLE_EQ(Fake.St.CxLen, C.CxLen);
        // The document also gets the exact metres, even while the field shows feet.
        EXPECT_EQ(SetupValue("MeasCableLen"), jx::platform::FloatToStr(C.CxLen));
        // A length the operator enters is taken as entered.
        P.edCableCxLength->SetValue(P.edCableCxLength->Value() + 1);
        // The expected length is derived from the number now in the field. In feet, 66 becomes 67,
        // and 67 * 0.3048 = 20.4216 m.
        EXPECT_NEAR(Fake.St.CxLen, (P.edCableCxLength->Value()) * (C.Unit == DegF ? 0.3048 : 1), 1e-12);
    }
    // A unit switch and back leaves the lengths alone.
    Fake.St.TemperatureUnit = DegC;
    Fake.St.CxLen = 20;
    TJXSetupFrame& P = Open();
    P.bnTempUnit->SetState(1);
    P.bnTempUnitClick();
    // A store while the page shows feet is the critical moment: the lengths are passed on with the
    // loss factor although nobody edited them.
    P.edTgDCn50Hz->SetValue(0.0007);
    EXPECT_DOUBLE_EQ(Fake.St.CxLen, 20);
    P.bnTempUnit->SetState(0);
    P.bnTempUnitClick();
    P.edTgDCn50Hz->SetValue(0.0008);
    EXPECT_DOUBLE_EQ(Fake.St.CxLen, 20);
    EXPECT_DOUBLE_EQ(P.edCableCxLength->Value(), 20);
}
