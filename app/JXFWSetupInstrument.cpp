// The setup page's adapter over the instrument data module.
#include "app/JXFWSetupInstrument.h"

#include "app/JXFWInstrument.h"
#include "foundation/LangManager.h"
#include "foundation/WinMsgList.h"
#include "instrument/FWGlobal.h"

namespace jx::app {

using jx::signal::TCapSwitch;

// Fills one structure with everything the setup page shows. The result is a copy: later changes in
// the module do not reach it, and edits take effect only when the page passes them to the matching
// setter below. The fields are read one after another, not under a common lock.
TSetupState TJXFWSetupInstrument::State() const
{
    // The const reference keeps this method to reading, although FI.FW itself would allow changes.
    const jx::instrument::TFWGlobal& FW = FI.FW;
    TSetupState S;
    S.Model = FW.Config().JXModel();
    S.Zavra = FW.IsZavra();
    S.OilTester = FW.IsOilTester();
    S.Simulation = FW.Sim().Simulation();
    S.UserMode = FW.Main().UserMode();
    S.SerialNr = FW.Config().SerialNr();
    S.LastCalibrationDate = FW.Config().LastCalibrationDate();
    S.HVOn = FW.IsHVOn();
    S.CBConnected = FW.Source().IsCBConnected();
    S.NominalCap = FW.NominalCapSwitch();
    const jx::signal::TCalcSettings& Calc = FW.GetCalcSettings();
    // Fetched once before the loop, so that all lengths come from the same answer.
    const jx::instrument::TResultsRecords::TCableLengths L = FW.Records().CableLengths();
    // The index is the numeric value of TCapSwitch, and the same position is used in all three
    // arrays. Entry 1, for example, combines RefComponent[1], RefTgDelta[1] and CnLen[1]. All of
    // them need at least CapSwitchCount entries.
    for (int i = 0; i < jx::signal::CapSwitchCount; ++i)
        S.Cn[i] = {Calc.RefComponent[i], Calc.RefTgDelta[i], L.CnLen[i]};
    // There is one Cx length for all capacitors, while each capacitor has its own Cn length.
    S.CxLen = L.CxLen;
    S.ExternalACSource = FW.ExternalACSource();
    S.ResonatingInductance = FW.Source().ResonatingInductanceEnabled();
    // The CC group goes back to the module through SetCurrentComparator(). A field added here
    // needs its setter there, or the page's edits to it would be lost.
    S.CC.XEnable = FW.MeasSet().CT_XEnable;
    S.CC.XPhaseShift180 = FW.MeasSet().CT_XPhaseShift180;
    S.CC.NEnable = FW.MeasSet().CT_NEnable;
    S.CC.XRatioLow = FW.MeasSet().CT_XRatioLow;
    S.CC.XRatioHgh = FW.MeasSet().CT_XRatioHgh;
    S.CC.NRatioLow = FW.MeasSet().CT_NRatioLow;
    S.CC.NRatioHgh = FW.MeasSet().CT_NRatioHgh;
    S.CC.Mode = FW.MeasSet().CCMeasuringMode;
    S.CC.TestCableResistor = FW.MeasSet().TestCableResistor;
    S.CC.HVCableResistor = FW.MeasSet().HVCableResistor;
    S.Stray.Y = FW.MeasSet().StrayY;
    S.Stray.TestVoltage = FW.MeasSet().StrayTestVoltage;
    S.Stray.WithParams = FW.MeasSet().StrayCalcWithParams;
    // The frequency chosen in the settings. MainsFrequency() returns the one from the working
    // values, and the two need not be equal.
    S.MainFreq = FW.GetCalcOptions().cMainFreq;
    S.Language = FW.Config().Language();
    S.Options.StartupMode = FW.Config().StartupMode();
    S.Options.LinePrinterMode = FW.Config().LinePrinterMode();
    S.Options.UserInterface = FW.Config().UserInterface();
    S.Options.UserInputList = FW.Config().UserInputList();
    S.LoadSettingsFromXML = FW.Config().LoadSettingsFromXML();
    S.TemperatureUnit = FW.Records().TemperatureUnit();
    S.TemperatureCorrection = FW.Records().TemperatureCorrection();
    return S;
}

// Asked separately from State() and taken from the current working values, so it can change
// between calls.
double TJXFWSetupInstrument::MainsFrequency() const { return double(FI.FW.Records().WorkingValues().MainsFrequency); }

bool TJXFWSetupInstrument::IsAlarm() { return FI.FW.IsAlarm(); }

QString TJXFWSetupInstrument::UnitHostAddress() const { return FI.FW.Main().ETHDeviceIPAddrHost(); }

TSetupLanguages TJXFWSetupInstrument::Languages() const
{
    TSetupLanguages L;
    // Without a language manager the structure goes back as it was created, with no language names
    // filled in.
    if (const jx::foundation::TLangManager* M = FI.FW.LM()) {
        L.Names = M->LanguageList();
        L.AppFile = M->AppFileName();
        L.Folder = M->LanguageFolder();
    }
    return L;
}

int TJXFWSetupInstrument::MeasValueIndex(const QString& ACaption) const { return FI.FW.Catalogue().IndexOf(ACaption); }

// This group asks the instrument adapter instead of the module, because the answers are formed
// there: the document pointer and the remote-control callback, for instance, are members of the
// adapter.
jx::document::TQVXML* TJXFWSetupInstrument::Document() { return FI.Document(); }
bool TJXFWSetupInstrument::RemoteControlled() const { return FI.RemoteControlled(); }
QString TJXFWSetupInstrument::ModelName() const { return FI.ModelName(); }
QString TJXFWSetupInstrument::CFGFileName() const { return FI.CFGFileName(); }
bool TJXFWSetupInstrument::LanguageBuildMode() const { return FI.LanguageBuildMode(); }
bool TJXFWSetupInstrument::HasActiveLinePrinter() const { return FI.HasActiveLinePrinter(); }

void TJXFWSetupInstrument::SelectCapacitor(TCapSwitch C) { FI.FW.SetNominalCapSwitch(C); }
// Changes the capacitance value only. The loss factor and the cable lengths of the same capacitor
// go through SetCapacitorEntry().
void TJXFWSetupInstrument::SetCapacitance(TCapSwitch C, double AValue) { FI.FW.MeasSettings().SetRefComponent(C, AValue); }

// Despite its name it leaves the capacitance itself alone. ACxLen is not specific to C, since
// State() reads back a single Cx length, so the last entry written decides it.
void TJXFWSetupInstrument::SetCapacitorEntry(TCapSwitch C, double ATanD, double ACnLen, double ACxLen)
{
    FI.FW.Records().SetCableLengths(C, ACnLen, ACxLen);
    FI.FW.MeasSettings().SetRefTgDelta(C, ATanD);
}

void TJXFWSetupInstrument::SetCnCableLength(TCapSwitch C, double ALen) { FI.FW.Records().SetCnCableLength(C, ALen); }
void TJXFWSetupInstrument::ApplyTestCableLength() { FI.FW.Records().ApplyTestCableLength(); }

void TJXFWSetupInstrument::SetExternalACSource(bool A) { FI.FW.SetExternalACSource(A); }

void TJXFWSetupInstrument::SwitchBoosterSupply(bool ABooster)
{
    // The external source is switched off for either choice, before the automatic voltage is
    // touched.
    FI.FW.SetExternalACSource(false);
    // The two branches set different flags. With ABooster true the automatic voltage becomes
    // inactive but its enabled flag is not written here; with false it is enabled but its active
    // flag is not written here. Calling the method with true and then false therefore does not
    // simply undo the first call.
    if (ABooster)
        FI.FW.Source().SetIsAutoVoltageActive(false);
    else
        FI.FW.Source().SetAutoVoltageEnabled(true);
}

// Sets the very flag that State() reports as CBConnected, so the page sees the simulated cable
// like a connected one.
void TJXFWSetupInstrument::SimulateBoosterCable(bool AConnected) { FI.FW.Source().SetIsCBConnected(AConnected); }
void TJXFWSetupInstrument::SetHVOff() { FI.FW.SetHVOff(); }
void TJXFWSetupInstrument::SetResonatingInductanceEnabled(bool A) { FI.FW.Source().SetResonatingInductanceEnabled(A); }

// Writes all ten values, even unchanged ones, so ACC should be based on the CC group of State().
// The change is not announced here; that is left to SettingsChanged().
void TJXFWSetupInstrument::SetCurrentComparator(const TSetupCurrentComparator& ACC)
{
    jx::instrument::TFWGlobal& FW = FI.FW;
    FW.MeasSettings().SetCT_XEnable(ACC.XEnable);
    FW.MeasSettings().SetCT_XRatioLow(ACC.XRatioLow);
    FW.MeasSettings().SetCT_XRatioHgh(ACC.XRatioHgh);
    FW.MeasSettings().SetCT_XPhaseShift180(ACC.XPhaseShift180);
    FW.MeasSettings().SetCT_NEnable(ACC.NEnable);
    FW.MeasSettings().SetCT_NRatioLow(ACC.NRatioLow);
    FW.MeasSettings().SetCT_NRatioHgh(ACC.NRatioHgh);
    FW.MeasSettings().SetCCMeasuringMode(ACC.Mode);
    FW.MeasSettings().SetTestCableResistor(ACC.TestCableResistor);
    FW.MeasSettings().SetHVCableResistor(ACC.HVCableResistor);
}

// The three stray values are written together, so a caller who changes one must supply the current
// values of the others.
void TJXFWSetupInstrument::SetStray(const TSetupStray& AStray)
{
    FI.FW.MeasSettings().SetStrayY(AStray.Y);
    FI.FW.MeasSettings().SetStrayTestVoltage(AStray.TestVoltage);
    FI.FW.MeasSettings().SetStrayCalcWithParams(AStray.WithParams);
}

void TJXFWSetupInstrument::SetMainFreq(double AFreq) { FI.FW.MeasSettings().SetMainFreq(AFreq); }

// Updates the configuration only. Storing it is a separate step for the caller.
void TJXFWSetupInstrument::SetOptions(const TSetupOptions& AOptions)
{
    FI.FW.Config().SetStartupMode(AOptions.StartupMode);
    FI.FW.Config().SetLinePrinterMode(AOptions.LinePrinterMode);
    FI.FW.Config().SetUserInterface(AOptions.UserInterface);
    FI.FW.Config().SetUserInputList(AOptions.UserInputList);
}

void TJXFWSetupInstrument::SetLanguage(int ALanguage)
{
    // Choosing the current language again does nothing. The comparison reads Config(), but the
    // change goes through the module rather than straight into the configuration.
    if (ALanguage != FI.FW.Config().Language())
        FI.FW.SetLanguage(ALanguage);
}

void TJXFWSetupInstrument::StopLoadingSettingsFromXML()
{
    // The flag has to be cleared before StoreSettings(), so that the cleared value is the one
    // stored. In the other order it would change only in memory.
    FI.FW.Config().SetLoadSettingsFromXML(false);
    FI.FW.StoreSettings();
}

// An empty optional stands for a value that was not given. It is passed on as empty and not
// replaced by 0, which would be a real temperature or humidity.
void TJXFWSetupInstrument::SetClimate(std::optional<double> AInsulationTemp, std::optional<double> AAmbientTemp,
                                      std::optional<double> ARelHumidity)
{
    FI.FW.Records().SetClimate(AInsulationTemp, AAmbientTemp, ARelHumidity);
}

void TJXFWSetupInstrument::SetTemperatureCorrection(double K) { FI.FW.Records().SetTemperatureCorrection(K); }
void TJXFWSetupInstrument::SetTemperatureUnit(const QString& AUnit) { FI.FW.Records().SetTemperatureUnit(AUnit); }
// A separate operation from SetTemperatureUnit(): this one takes a direction, the other a unit
// text.
void TJXFWSetupInstrument::ChangeTemperatureUnit(bool ToCelsius) { FI.FW.Records().ChangeTemperatureUnit(ToCelsius); }

// Only the low 16 bits of the code are passed on, as in the instrument adapter, so 65537 would
// arrive as 1.
void TJXFWSetupInstrument::SettingsChanged(bool AStore, int ACode) { FI.FW.SettingsChanged(AStore, uint16_t(ACode)); }
// A structure obtained from State() before this call is out of date afterwards and has to be
// fetched again.
void TJXFWSetupInstrument::LoadFactorySettings() { FI.FW.ConfigFiles().LoadFactorySettings(); }

// Reaches the same PageOps() call as the NotifyPages() that the instrument adapter inherits, so
// both address the same pages.
void TJXFWSetupInstrument::SendNotifyAll(uint32_t AMsg, intptr_t AWParam, intptr_t ALParam)
{
    FI.FW.PageOps().NotifyPages(AMsg, AWParam, ALParam);
}

// The counterpart for posting, using PostToPages(). The parameters are handed on unchanged, so any
// pointer packed into them must still be valid when the message is handled.
void TJXFWSetupInstrument::PostNotifyAll(uint32_t AMsg, intptr_t AWParam, intptr_t ALParam)
{
    FI.FW.PageOps().PostToPages(AMsg, AWParam, ALParam);
}

} // namespace jx::app
