/*
 * Lets the pages read and steer the instrument data module through one abstract interface. Most
 * inline methods hand the call straight to the part of TFWGlobal that holds the value, such as
 * Source(), Config() or Cycle(), so the adapter itself keeps hardly any state: a document pointer,
 * a remote-control callback and five helper adapters. The helpers work on the same TFWGlobal, so a
 * change made through one of them is seen through the others. Page registration and notification
 * come from the base template, which passes them to PageOps(). The program has to call
 * SetDocument() before Document() gives the pages anything but null.
 */
#pragma once
// The pages' view of the instrument data module TFWGlobal.
#include "app/JXFWPageBus.h"
#include "app/JXFWPageUnits.h"
#include "app/JXFWSignalSource.h"
#include "app/JXInstrument.h"
#include "instrument/CalibrationRunDevices.h"
#include "instrument/FWGlobal.h"
#include "instrument/RawDataStore.h"
#include "instrument/ValueCatalogue.h"

#include <functional>

namespace jx::app {

// The remaining on or off time of the power amplifier as the alarm label shows
// it ("mm:ss"); empty when no time runs. Times are TDateTime days.
QString PwrAmpRemainingText(int AError, double ALastOnTime, double AOnDuration, double AOffDuration, double ANow);

// The text of ASection/AName in the data module's language (see
// IJXInstrument::MakeText); false without a language manager.
bool MakeLanguageText(const jx::instrument::TFWGlobal& AFW, const QString& ASection, const QString& AName,
                      QString& AValue);

// Holds the data module by reference and never deletes it, so the module must outlive this object
// and every helper adapter inside it.
class TJXFWInstrument : public TJXFWPageBus<IJXInstrument> {
public:
    // The base class keeps its own reference to the same module. FW is bound next, before the
    // helper adapters, whose initialisers all read it.
    explicit TJXFWInstrument(jx::instrument::TFWGlobal& AFW) : TJXFWPageBus(AFW), FW(AFW) {}
    // Public because the setup page's adapter works on the module directly through it. It has to
    // stay declared above the helper members at the end of the class: members are initialised in
    // declaration order, and the helpers take FW as their argument.
    jx::instrument::TFWGlobal& FW;
    // The remote state of the remote-control parser.
    std::function<bool()> OnRemoteControlled;

    int CatalogCount() const override { return FW.Catalogue().Count(); }
    QString CatalogCaption(int i) const override;
    bool CatalogIsFormula(int i) const override;
    int GetMeasValueIdx(const QString& C) const override { return FW.Catalogue().IndexOf(C); }
    QString GetMeasValueText(int i) const override;
    QString GetConnectionText() const override;
    bool IsZavra() const override { return FW.IsZavra(); }
    bool IsSimulation() const override { return FW.Sim().Simulation(); }
    bool GetMeasuringStopped() const override { return FW.Cycle().IsMeasuringStopped(); }
    // The write goes through the module itself although the getter above reads Cycle(). Keep that
    // route, since a direct write to Cycle() would go round the module.
    void SetMeasuringStopped(bool A) override { FW.SetIsMeasuringStopped(A); }
    // Looks at the mode of Source() only. A running simulation does not count here, whereas
    // VoltDialStateOf() treats simulation as measuring.
    bool InMeasureMode() const override { return FW.Source().OpMode() == jx::instrument::opMeasure; }
    void SetMaxACCurrent(double A) override { FW.Source().SetMaxACCurrent(A); }
    void AssignCatalogCaptions(const QStringList& Captions) override { FW.Catalogue().AssignCaptions(Captions); }
    void PwrAmpResetError(bool ForceIt) override { FW.PwrAmpResetError(ForceIt); }
    void SetRawDataTrgLevel(double ALevel) override { FW.RawStore().SetTrgLevel(ALevel); }
    double RawDataTrgLevel() const override { return FW.RawStore().TrgLevel(); }
    jx::views::TLinePrinterMode GetLinePrinterMode() const override;
    jx::views::TMeasListInfo GetMeasListInfo() const override;
    // The strip printer of the data module.
    bool HasActiveLinePrinter() const override { return FW.PageOps().HasActiveLinePrinter(); }
    bool LinePrinterPaperEnd() const override;
    void LinePrintLn(const QString& AText, uint8_t ASize) override;
    void LinePrintLowPowerMode() override;
    bool LinePrintPicture(const QString& AFileName, QString* AWhy) override;
    void LinePrintPause(int AMs) override;
    // The same number as JXModel(), offered to the printing code under its own name; the two must
    // not drift apart.
    int PrintModelCode() const override { return FW.Config().JXModel(); }
    QString PrintSerialNr() const override { return FW.Config().SerialNr(); }
    QString PrintLogoFile() const override;
    QString PrintLabelOf(const QString& Caption) const override;

    int JXModel() const override { return FW.Config().JXModel(); }
    QString ModelName() const override { return FW.ModelName(); }
    QString JXModelStr() const override { return FW.Config().JXModelStr(); }
    QString SerialNr() const override { return FW.Config().SerialNr(); }
    QString SWVersion() const override { return FW.Config().SWVersion(); }
    QString LastCalibrationDate() const override { return FW.Config().LastCalibrationDate(); }
    void SetLastCalibrationDate(const QString& ADate) override { FW.Config().SetLastCalibrationDate(ADate); }
    bool SaveToFactorySettings() override { return FW.ConfigFiles().SaveToFactorySettings(); }
    QString TitleText() const override;
    bool IsOilTester() const override { return FW.IsOilTester(); }
    bool IsETHDevice() const override { return FW.Main().IsETHDevice(); }
    // Identity, connection and calibration each ask PageUnitState() anew. A caller that needs them
    // to agree cannot take it for granted that three calls describe the same moment.
    QString DeviceIdentification() const override { return FW.PageOps().PageUnitState().DeviceId; }
    bool DeviceConnected() const override { return FW.PageOps().PageUnitState().Connected; }
    bool DeviceCalibrated() const override { return FW.PageOps().PageUnitState().CalibrationDone; }
    void CloseDevice() override;
    TJXStartupMode StartupMode() const override { return FW.Config().StartupMode(); }
    bool InService() const override { return FW.InService(); }
    void SetInService(bool A) override { FW.SetInService(A); }
    TJXUserMode UserMode() const override { return FW.Main().UserMode(); }
    void SetUserMode(TJXUserMode A) override { FW.SetUserMode(A); }
    bool IsHVOn() const override { return FW.IsHVOn(); }
    void SetHVOn(bool A) override;
    bool ExternalACSource() const override { return FW.ExternalACSource(); }
    bool ResonatingInductanceEnabled() const override { return FW.Source().ResonatingInductanceEnabled(); }
    bool EnableExtAveraging() const override { return FW.Cycle().EnableExtAveraging(); }
    void SetEnableExtAveraging(bool A) override;
    bool IsAlarm() const override { return FW.IsAlarm(); }
    TAlarmState AlarmState() const override;
    bool RunOnTouchScreen() const override;
    void SubscribeLanguage(jx::foundation::TLangComponent* AComponent) override;
    // AValue is an output parameter. The return value tells whether it may be used, because
    // without a language manager the answer is false.
    bool MakeText(const QString& ASection, const QString& AName, QString& AValue) override
    {
        return MakeLanguageText(FW, ASection, AName, AValue);
    }
    bool LanguageBuildMode() const override;
    QString HelpFile() const override { return FW.Config().HelpFile(); }
    // True for uiTouchScreen alone; every other user interface setting counts as input without the
    // screen.
    bool OnScreenInput() const override { return FW.Config().UserInterface() == jx::instrument::uiTouchScreen; }
    // The callback is tested before it is called, because calling an empty std::function throws.
    // Until the program sets OnRemoteControlled, the instrument therefore reports that it is not
    // remote controlled.
    bool RemoteControlled() const override { return OnRemoteControlled && OnRemoteControlled(); }
    bool CheckUserPassword(const QString& ACandidate) const override { return FW.Config().CheckUserPassword(ACandidate); }
    void SetUserPassword(const QString& APlain) override { FW.Config().SetUserPassword(APlain); }
    double RefACVoltage() const override { return FW.Source().RefACVoltage(); }
    void SetACVoltage(double V, bool ApplyNow) override { FW.Source().SetACVoltage(V, ApplyNow); }
    double RefACCurrent() const override { return FW.Source().RefACCurrent(); }
    void SetACCurrent(double I, bool ApplyNow) override { FW.Source().SetACCurrent(I, ApplyNow); }
    // This limit, UserMaxACVoltage() and GetMaxSystemACVoltage() are three separate values of
    // Source(). The adapter neither compares nor clamps them; a new limit is passed on exactly as
    // given.
    double MaxACVoltage() const override { return FW.Source().MaxACVoltage(); }
    void SetMaxACVoltage(double V) override { FW.Source().SetMaxACVoltage(V); }
    bool HasRunVoltageLimits() const override { return FW.Source().HasRunVoltageLimits(); }
    bool IsReplayingRawData() const override { return FW.RawStore().IsReplaying(); }
    double UserMaxACVoltage() const override { return FW.Source().UserMaxACVoltage(); }
    void SetUserMaxACVoltage(double V) override { FW.Source().SetUserMaxACVoltage(V); }
    double GetMaxSystemACVoltage() const override { return FW.Source().GetMaxSystemACVoltage(); }
    double MaxACCurrent() const override { return FW.Source().MaxACCurrent(); }
    double GetMaxSystemACCurrent() const override { return FW.Source().GetMaxSystemACCurrent(); }
    // The frequency limits come from Main(), but the set frequency belongs to Source().
    // SetACSourceFrequency() does not compare its argument with these limits before passing it on.
    double MinFrequency() const override { return FW.Main().MinFrequency(); }
    double MaxFrequency() const override { return FW.Main().MaxFrequency(); }
    double ACSourceFrequency() const override { return FW.Source().ACSourceFrequency(); }
    void SetACSourceFrequency(double F) override { FW.Source().SetACSourceFrequency(F); }
    double ACVoltRiseSpeed() const override { return FW.Source().ACVoltRiseSpeed(); }
    void SetACVoltRiseSpeed(double V) override { FW.Source().SetACVoltRiseSpeed(V); }
    TRegulationMode RegulationMode() const override { return FW.Source().RegulationMode(); }
    void SetRegulationMode(TRegulationMode M) override;
    // The connection leaves as the number of its enum value and SetConnection() takes an int as
    // well, so renumbering the enum changes what the pages see.
    int actConnection() const override { return int(FW.ActConnection()); }
    void SetConnection(int C) override;
    bool AutoVoltageEnabled() const override { return FW.Source().AutoVoltageEnabled(); }
    TCapSwitch NominalCapSwitch() const override { return FW.NominalCapSwitch(); }
    double RefCapacitance() const override { return FW.GetCn(); }
    double TempCorrectionFactor() const override;
    double NoiseFrequency() const override;
    // This call and the two below can only switch the discarding on, as they take no argument. Of
    // the three, only the Cx flag can also be cleared through this class, with
    // SetDiscardNoSignalMsgCxTo(false).
    void SetDiscardAccuracyMsg() override { FW.Cycle().SetDiscardAccuracyMsg(true); }
    void SetDiscardNoSignalMsgCn() override { FW.Cycle().SetDiscardNoSignalMsgCn(true); }
    void SetDiscardNoSignalMsgCx() override { FW.Cycle().SetDiscardNoSignalMsgCx(true); }
    void ResetAverages() override { FW.ResetAverages(); }
    // The code is cut to its low 16 bits: 5 arrives as 5, but 65541 also arrives as 5 and -1 as
    // 65535. Callers should keep codes within 0 to 65535.
    void SettingsChanged(bool AStore, int ACode) override { FW.SettingsChanged(AStore, uint16_t(ACode)); }
    QString CFGFileName() const override { return jx::instrument::FWUnit().CFGFileName; }
    void UnRegisterAllPages() override;
    // Null until SetDocument() has been called with a document, so pages have to check the pointer
    // before using it.
    jx::document::TQVXML* Document() override { return FDocument; }
    // The open test document: the program owns it and hands it to the pages here.
    void SetDocument(jx::document::TQVXML* ADocument)
    {
        // The pointer goes to both places in one step, otherwise the pages and the signal source
        // could work on different documents. It is a bare pointer, so the owner must call this
        // method again before it destroys or replaces the document.
        FDocument = ADocument;
        FSignal.SetDocument(ADocument);
    }

    // Sequence page.
    bool DataValid() const override { return FW.PageOps().PageUnitState().Present && FW.DataValid(); }
    bool IsRegulating() const override { return FW.Source().IsRegulating(); }
    bool IsMeasuringAccurate() const override;
    bool ACVoltageStabilized() const override { return FW.Source().ACVoltageStabilized(); }
    bool OnNoiseCalibration() const override { return FW.OnNoiseCalibration(); }
    bool DiscardNoSignalMsgCx() const override { return FW.Cycle().DiscardNoSignalMsgCx(); }
    // Takes the wanted value, so a page can read the flag with DiscardNoSignalMsgCx(), change it
    // for a while and then put the old value back.
    void SetDiscardNoSignalMsgCxTo(bool A) override { FW.Cycle().SetDiscardNoSignalMsgCx(A); }
    double DACAmplitude() const override { return double(FW.PageOps().PageUnitState().DACAmplitude); }
    bool EnableAutoRange() const override { return FW.Range().EnableAutoRange(); }
    void SetEnableAutoRange(bool A) override { FW.SetEnableAutoRange(A); }
    TSeqResults SeqResults() const override;
    double SeqMeasData(int ASelector) const override;
    QString CatalogValueStr(const QString& ACaption, double AValue) const override
    {
        return FW.Catalogue().ValueText(ACaption, AValue);
    }
    QString CatalogUnit(int AIndex) const override;
    QStringList CommandLineArguments() const override { return FW.Main().Options().Arguments; }
    int CatalogFracLen(int AIndex) const override;
    int CatalogFixedLen(int AIndex) const override;
    void ResetPhiSensorError() override;
    void SetStrayY(std::complex<double> Y) override;
    QChar SystemDecimalSeparator() const override { return FW.Catalogue().DecimalSeparator(); }
    bool ResonancePhase(double& ADeg) const override;
    bool InductancePhaseShift180() const override { return FW.MeasSet().InductancePhaseShift180; }
    void SetInductancePhaseShift180(bool A) override
    {
        // The new phase setting is written before the change is announced, so that whatever reacts
        // to SettingsChanged() reads the new value. The first argument asks for the settings to be
        // stored as well.
        FW.MeasSettings().SetInductancePhaseShift180(A);
        FW.SettingsChanged(true, 0);
    }
    // The file names and folders here come from FWUnit(), not from the FW reference.
    // SetDefaultDocName() writes there directly and announces nothing, so readers see the new name
    // only when they ask again.
    QString BitmapPath() const override { return jx::instrument::FWUnit().BitmapPath; }
    QString DefaultDocName() const override { return jx::instrument::FWUnit().DefaultDocName; }
    void SetDefaultDocName(const QString& A) override { jx::instrument::FWUnit().DefaultDocName = A; }
    QString DataFolder() const override { return jx::instrument::FWUnit().DataPath; }
    // Not the same folder as DataFolder(): documents use QVOXPath, data uses DataPath.
    QString DocumentRootFolder() const override { return jx::instrument::FWUnit().QVOXPath; }
    QString ConfigFolder() const override;
    // The address of a member, hence never null and valid as long as this adapter lives. The
    // caller must not delete it.
    jx::views::IJXSignalSource* SignalSource() override { return &FSignal; }
    // Also a member's address, with the same lifetime as SignalSource().
    jx::instrument::ICalibPageUnit* CalibrationUnit() override { return &FCalibUnit; }
    TVoltDialState VoltDialState() const override;
    double SimPhi() const override { return FW.Sim().Phi(); }
    void SetSimPhi(double APhi) override { FW.Sim().SetPhi(APhi); }
    TSimObject SimObject() const override;
    void SetSimObject(const TSimObject& AObject) override;
    void SetRunVoltageLimits(double AMax) override { FW.Source().SetRunVoltageLimits(AMax); }
    void SizeEmptySimulatedBlock(int ANrOfValues) override { FW.SizeEmptySimulatedBlock(ANrOfValues); }

    // The interfaces of the service pages and tool windows.
    IJXHandControl& HandControl() { return FHand; }
    IJXLinkInfo& LinkInfo() { return FLink; }
    // Returns the concrete class rather than an interface because the object implements two of
    // them, one for the debug window and one for the extended-calculation window. The caller picks
    // the one it needs by conversion.
    TJXFWToolHost& ToolHost() { return FTools; }

private:
    // The helpers are built in this order from FW and destroyed in reverse, together with the
    // adapter.
    TJXFWSignalSource FSignal{FW};
    TJXFWHandControl FHand{FW};
    TJXFWLinkInfo FLink{FW};
    TJXFWToolHost FTools{FW};
    jx::instrument::TFWCalibPageUnit FCalibUnit{FW};
    // Not owned. It stays null until the program hands a document over.
    jx::document::TQVXML* FDocument = nullptr;
};

} // namespace jx::app
