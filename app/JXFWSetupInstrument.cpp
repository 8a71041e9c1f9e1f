// The setup page's adapter over the instrument data module.
#include "app/JXFWSetupInstrument.h"

#include "app/JXFWInstrument.h"
#include "foundation/LangManager.h"
#include "foundation/WinMsgList.h"
#include "instrument/FWGlobal.h"

namespace jx::app {

using jx::signal::TCapSwitch;

TSetupState TJXFWSetupInstrument::State() const
{
    const jx::instrument::TFWGlobal& FW = FI.FW;
    TSetupState S;
    S.Model = FW.JXModel();
    S.Zavra = FW.IsZavra();
    S.OilTester = FW.IsOilTester();
    S.Simulation = FW.Simulation();
    S.UserMode = FW.UserMode();
    S.SerialNr = FW.SerialNr();
    S.LastCalibrationDate = FW.LastCalibrationDate();
    S.HVOn = FW.IsHVOn();
    S.CBConnected = FW.IsCBConnected();
    S.NominalCap = FW.NominalCapSwitch();
    const jx::signal::TCalcSettings& Calc = FW.GetCalcSettings();
    const jx::instrument::TResultsRecords::TCableLengths L = FW.Records().CableLengths();
    for (int i = 0; i < jx::signal::CapSwitchCount; ++i)
        S.Cn[i] = {Calc.RefComponent[i], Calc.RefTgDelta[i], L.CnLen[i]};
    S.CxLen = L.CxLen;
    S.ExternalACSource = FW.ExternalACSource();
    S.ResonatingInductance = FW.ResonatingInductanceEnabled();
    S.CC.XEnable = FW.CT_XEnable();
    S.CC.XPhaseShift180 = FW.CT_XPhaseShift180();
    S.CC.NEnable = FW.CT_NEnable();
    S.CC.XRatioLow = FW.CT_XRatioLow();
    S.CC.XRatioHgh = FW.CT_XRatioHgh();
    S.CC.NRatioLow = FW.CT_NRatioLow();
    S.CC.NRatioHgh = FW.CT_NRatioHgh();
    S.CC.Mode = FW.CCMeasuringMode();
    S.CC.TestCableResistor = FW.TestCableResistor();
    S.CC.HVCableResistor = FW.HVCableResistor();
    S.Stray.Y = FW.StrayY();
    S.Stray.TestVoltage = FW.StrayTestVoltage();
    S.Stray.WithParams = FW.StrayCalcWithParams();
    S.MainFreq = FW.GetCalcOptions().cMainFreq;
    S.Language = FW.Language();
    S.Options.StartupMode = FW.StartupMode();
    S.Options.LinePrinterMode = FW.LinePrinterMode();
    S.Options.UserInterface = FW.UserInterface();
    S.Options.UserInputList = FW.UserInputList();
    S.LoadSettingsFromXML = FW.LoadSettingsFromXML();
    S.TemperatureUnit = FW.Records().TemperatureUnit();
    S.TemperatureCorrection = FW.Records().TemperatureCorrection();
    return S;
}

double TJXFWSetupInstrument::MainsFrequency() const { return double(FI.FW.Records().WorkingValues().MainsFrequency); }

bool TJXFWSetupInstrument::IsAlarm() { return FI.FW.IsAlarm(); }

QString TJXFWSetupInstrument::UnitHostAddress() const { return FI.FW.ETHDeviceIPAddrHost(); }

TSetupLanguages TJXFWSetupInstrument::Languages() const
{
    TSetupLanguages L;
    if (const jx::foundation::TLangManager* M = FI.FW.LM()) {
        L.Names = M->LanguageList();
        L.AppFile = M->AppFileName();
        L.Folder = M->LanguageFolder();
    }
    return L;
}

int TJXFWSetupInstrument::MeasValueIndex(const QString& ACaption) const { return FI.FW.GetMeasValueIdx(ACaption); }

jx::document::TQVXML* TJXFWSetupInstrument::Document() { return FI.Document(); }
bool TJXFWSetupInstrument::RemoteControlled() const { return FI.RemoteControlled(); }
QString TJXFWSetupInstrument::ModelName() const { return FI.ModelName(); }
QString TJXFWSetupInstrument::CFGFileName() const { return FI.CFGFileName(); }
bool TJXFWSetupInstrument::HasActiveLinePrinter() const { return FI.HasActiveLinePrinter(); }

void TJXFWSetupInstrument::SelectCapacitor(TCapSwitch C) { FI.FW.SetNominalCapSwitch(C); }
void TJXFWSetupInstrument::SetCapacitance(TCapSwitch C, double AValue) { FI.FW.SetRefComponent(C, AValue); }

void TJXFWSetupInstrument::SetCapacitorEntry(TCapSwitch C, double ATanD, double ACnLen, double ACxLen)
{
    FI.FW.Records().SetCableLengths(C, ACnLen, ACxLen);
    FI.FW.SetRefTgDelta(C, ATanD);
}

void TJXFWSetupInstrument::SetCnCableLength(TCapSwitch C, double ALen) { FI.FW.Records().SetCnCableLength(C, ALen); }
void TJXFWSetupInstrument::ApplyTestCableLength() { FI.FW.Records().ApplyTestCableLength(); }

void TJXFWSetupInstrument::SetExternalACSource(bool A) { FI.FW.SetExternalACSource(A); }

void TJXFWSetupInstrument::SwitchBoosterSupply(bool ABooster)
{
    FI.FW.SetExternalACSource(false);
    if (ABooster)
        FI.FW.SetIsAutoVoltageActive(false);
    else
        FI.FW.SetAutoVoltageEnabled(true);
}

void TJXFWSetupInstrument::SimulateBoosterCable(bool AConnected) { FI.FW.SetIsCBConnected(AConnected); }
void TJXFWSetupInstrument::SetHVOff() { FI.FW.SetHVOff(); }
void TJXFWSetupInstrument::SetResonatingInductanceEnabled(bool A) { FI.FW.SetResonatingInductanceEnabled(A); }

void TJXFWSetupInstrument::SetCurrentComparator(const TSetupCurrentComparator& ACC)
{
    jx::instrument::TFWGlobal& FW = FI.FW;
    FW.SetCT_XEnable(ACC.XEnable);
    FW.SetCT_XRatioLow(ACC.XRatioLow);
    FW.SetCT_XRatioHgh(ACC.XRatioHgh);
    FW.SetCT_XPhaseShift180(ACC.XPhaseShift180);
    FW.SetCT_NEnable(ACC.NEnable);
    FW.SetCT_NRatioLow(ACC.NRatioLow);
    FW.SetCT_NRatioHgh(ACC.NRatioHgh);
    FW.SetCCMeasuringMode(ACC.Mode);
    FW.SetTestCableResistor(ACC.TestCableResistor);
    FW.SetHVCableResistor(ACC.HVCableResistor);
}

void TJXFWSetupInstrument::SetStray(const TSetupStray& AStray)
{
    FI.FW.SetStrayY(AStray.Y);
    FI.FW.SetStrayTestVoltage(AStray.TestVoltage);
    FI.FW.SetStrayCalcWithParams(AStray.WithParams);
}

void TJXFWSetupInstrument::SetMainFreq(double AFreq) { FI.FW.SetMainFreq(AFreq); }

void TJXFWSetupInstrument::SetOptions(const TSetupOptions& AOptions)
{
    FI.FW.SetStartupMode(AOptions.StartupMode);
    FI.FW.SetLinePrinterMode(AOptions.LinePrinterMode);
    FI.FW.SetUserInterface(AOptions.UserInterface);
    FI.FW.SetUserInputList(AOptions.UserInputList);
}

void TJXFWSetupInstrument::SetLanguage(int ALanguage)
{
    if (ALanguage != FI.FW.Language())
        FI.FW.SetLanguage(ALanguage);
}

void TJXFWSetupInstrument::StopLoadingSettingsFromXML()
{
    FI.FW.SetLoadSettingsFromXML(false);
    FI.FW.StoreSettings();
}

void TJXFWSetupInstrument::SetClimate(std::optional<double> AInsulationTemp, std::optional<double> AAmbientTemp,
                                      std::optional<double> ARelHumidity)
{
    FI.FW.Records().SetClimate(AInsulationTemp, AAmbientTemp, ARelHumidity);
}

void TJXFWSetupInstrument::SetTemperatureCorrection(double K) { FI.FW.Records().SetTemperatureCorrection(K); }
void TJXFWSetupInstrument::SetTemperatureUnit(const QString& AUnit) { FI.FW.Records().SetTemperatureUnit(AUnit); }
void TJXFWSetupInstrument::ChangeTemperatureUnit(bool ToCelsius) { FI.FW.Records().ChangeTemperatureUnit(ToCelsius); }

void TJXFWSetupInstrument::SettingsChanged(bool AStore, int ACode) { FI.FW.SettingsChanged(AStore, uint16_t(ACode)); }
void TJXFWSetupInstrument::LoadFactorySettings() { FI.FW.LoadFactorySettings(); }

void TJXFWSetupInstrument::SendNotifyAll(uint32_t AMsg, intptr_t AWParam, intptr_t ALParam)
{
    FI.FW.PageOps().NotifyPages(AMsg, AWParam, ALParam);
}

void TJXFWSetupInstrument::PostNotifyAll(uint32_t AMsg, intptr_t AWParam, intptr_t ALParam)
{
    FI.FW.PageOps().PostToPages(AMsg, AWParam, ALParam);
}

} // namespace jx::app
