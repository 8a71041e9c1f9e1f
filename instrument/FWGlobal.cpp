#include "instrument/FWGlobal.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <QFileInfo>
#include <QThread>

#include "foundation/JXConsts.h"
#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/FormatSettings.h"
#include "platform/UiServices.h"
#include "signal/SignalTools.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;
using jx::platform::TMessage;

TFWGlobal* FWGlobal = nullptr;

TFWGlobal::TFWGlobal(const TFWGlobalOptions& AOptions, QObject* AParent) : QObject(AParent), Options(AOptions)
{
    FWGlobal = this;
    TFWUnitGlobals& U = FWUnit();
    // The language manager of the module's form description.
    FLM = std::make_unique<jx::foundation::TLangManager>();
    LM = FLM.get();
    LM->SetLangExtension(QStringLiteral(".lan"));
    LM->SetOptions(jx::foundation::lmNumUnits);
    LM->SetApplicationTitle(Options.ApplicationTitle);
    LM->SetOnBeforeLanguageChanged([this](QObject*) { LMBeforeLanguageChanged(); });
    LM->SetLanguage(QStringLiteral("English"));
    jx::foundation::SetServiceEMail(Options.SupportAddress);
    // 1. Process-wide number format: "." and ";" whatever the system says.
    {
        jx::platform::TFormatSettings S = jx::platform::FormatSettings();
        SystemDecimalSeparator = S.DecimalSeparator;
        S.DecimalSeparator = u'.';
        jx::platform::SetFormatSettings(S);
    }
    // 2. Identity placeholders.
    SerialNr = Options.DefaultSerialNr;
    JXModel = U.DefaultJXModel;
    // 3. Companion names are fixed by the unit initialization.
    DbgLog(3, nullptr, QStringLiteral("JXWinCFGFileName:%s"), {U.CFGFileName});
    DbgLog(3, nullptr, QStringLiteral("JXWinORIFileName:%s"), {U.ORIFileName});
    // 4.
    CopyCFGFilesToAppFolder();
    // 5. Defaults that hold until the configuration is read.
    jx::foundation::DbgLevel = 0;
    ContPhiSensor = false;
    StrayCalcWithParams = false;
    StrayY = TComplexData(0, 0);
    StrayTestVoltage = 10000;
    CalFrequency = 0;
    IdleCount = -1;
    MinDeltaFreq = 0.3;
    VoltStabRange = 0.001;
    FreqFromTestSensor = false;
    CalcOptions.cMainFreq = 0;
    CalcOptions.cMaxFreq = 2500;
    AutoVoltageEnabled = true;
    MaxACCurrent = 15;
    IsDefaultConfigFile = LoadSettingsFromXML = SetupCFGIsValid = false;
    CalibrationMode = calOff;
    Cnx = 0;
    CalcSettings.ADCOfsCompensation = 0;
    CalcSettings.UseADCCompensation = true;
    CalcSettings.RefComponent[capIntern] = CalcSettings.RefComponent[capExtern] = 1.2345e-10;
    CalcSettings.RefComponent[capCurrentBooster] = 1e-7;
    // Sensors exist before the records, which ask for their gains.
    DefaultSensorValues(rsAll, false);
    // 6. The three results records.
    JXResults = std::make_unique<TJXResultsExt>(this);
    MixedResults = std::make_unique<TJXResultsExt>(this);
    CopyJXResults = std::make_unique<TJXResultsExt>(this);
    // 7.
    CreateExtractedData();
    // The simulation timer lives on the module's (main) thread.
    FSimTimer = new QTimer(this);
    FSimTimer->setInterval(300);
    connect(FSimTimer, &QTimer::timeout, this, &TFWGlobal::SimTimerTimer);
    // 8.
    DetectCmdLineParams();
    // 9.
    IsETHDevice = !FSimulation;
    IsAutoVoltageActive = true;
    FrequencyVariation = true;
    MinMaxDetection = MixedPhiSensor = IsZavra;
    ResetACRefVoltage = true;
    AutoDetectNoiseReduction = true;
    // 10. The device; the LAN unit is supplied by the factory when one is installed.
    if (!FSimulation) {
        ETHDeviceIPAddrLocal = QStringLiteral("192.168.0.44");
        ETHDeviceIPAddrHost = QStringLiteral("192.168.0.80");
    }
    if (!FSimulation)
        ReadAdapterList();
    if (!FSimulation && LANDeviceFactory)
        FDevice = LANDeviceFactory(*this);
    if (!FDevice)
        FDevice = std::make_unique<T61xxDeviceAbstract>();
    Device = ACSDevice = FDevice.get();
    if (!FSimulation && ACSDeviceFactory)
        FACSDevice = ACSDeviceFactory(*this);
    if (FACSDevice)
        ACSDevice = FACSDevice.get();
    if (!FSimulation)
        Device->Open();
    Device->OnFWNotify = [this](TMessage& M) { WndProc(M); };
    Device->OnError = [this](T61xxDeviceAbstract* S, uint32_t St) { OnDeviceError(S, St); };
    // 11.
    DiscardTrafoSwitchMsg = DiscardNoSignalMsgCx = DiscardNoSignalMsgCn = DiscardAccuracyMsg = false;
    // 12.
    Device->SetTxChannel(0);
    Device->SetRvChannel(2);
    Device->SetName(QStringLiteral("FW6125"));
    // 13.
    InService = false;
    DefaultSensorValues(rsAll, false);
    // 14.
    WinMsgList = std::make_unique<jx::foundation::TWinMsgList>();
    // 15.
    EnableExtAveraging = false;
    SetIIRFilter(iir0_153Hz);
    // 16.
    CT_XEnable = CT_NEnable = false;
    FCT_XRatioHgh = FCT_XRatioLow = FCT_NRatioHgh = FCT_NRatioLow = 1.0;
    CT_XPhaseShift180 = CT_NPhaseShift180 = false;
    CCMeasuringMode = ccConfB;
    PrnComPort = 0;
    // 17.
    JXgDCalc = std::make_unique<TJXgDCalculator>();
    // 18.
    if (JXResults->AvgPhiSensor) {
        JXResults->AvgPhiSensor->ClearRange = 1.0;
        JXResults->AvgPhiSensor->SetNrOfData(100);
    }
    // 20.
    InitMeasValList();
    // 21.
    MaxCBCurrent = 10;
    MaxCBVoltage = 100;
    // 22.
    FLanguage = 255;
    LM->SetLanguageFolder(U.CFGFolder + QStringLiteral("Language/"));
    LMBeforeLanguageChanged();
    // 23.
    UIRawData = std::make_unique<TUIData>(0);
    UIData = std::make_unique<TUIDoubleData>(0, true);
    // 24.
    EnableNoiseReductionUST = EnableNoiseReductionGST = true;
    // The noise state starts at nsOff (Noise), so that the first block of a Zavra model with the
    // high voltage off starts a calibration.
    NoiseDoHVOn = false;
    // 25.
    ACSourceFrequency = 50;
    FSimPhi = 0.0004;
    FSimCapacitance = 1.23456e-9;
    // 26.
    NominalCapSwitch = capNone;
    IRefHVOnLevel = 5e-7;
    NoSignalCxLevel = NoSignalCnLevel = 2e-6;
    NoSignalCn = NoSignalCx = true;
    MinFrequency = 5;
    MaxFrequency = 1000;
    // 27.
    MaxSystemACVoltage = GetMaxSystemACVoltage();
    SetMaxACVoltage(1000000);
    AutoRangeDelay = 800;
    UserMaxACVoltage = MaxSystemACVoltage;
    UserPWD.clear(); // none stored: the serial number serves
    // 28.
    CheckMissingConfiguration();
    // 29.
    PwrAmpLastOnTime = 0;
    PwrAmpSuperVisionError = pwaOK;
    PwrAmpOnDuration = 20.0 / 24.0;
    PwrAmpOffDuration = 1.0 / 24.0;
    // 30, 31.
    if (!FSimulation && !LoadSettings())
        RestoreBackupAndLoad();
    else
        LoadSettings();
    // 32.
    DetectModel();
    Device->SetInstrumentType(InstrumentTypeOfModel());
    EnablePwrAmpSuperVision = IsZavra;
    if (!CheckCFGFile(IsZavra))
        LoadFactorySettings();
    InitMeasValList();
    JXResults->SetAverageParams(false);
    // 33. The strip printer on its port, also with the simulated unit (the
    // printer is real either way).
    LinePrinter = std::make_unique<jx::bus::TGPTPrinter>();
    LinePrinter->SetRS232Port(jx::bus::TRs232Port(std::clamp(PrnComPort, 0, 19)));
    LinePrinter->Open();
    // 34.
    FSimInductance = 0.1;
    // 35. The simulated source runs at the set frequency; its device says so.
    if (FSimulation) {
        FOpMode = opEmergency;
        Device->SetDACFrequency(GetDACFrequency());
    }
    else if (Options.StartTimers) {
        FStatusTimer = new QTimer(this);
        FStatusTimer->setInterval(300);
        connect(FStatusTimer, &QTimer::timeout, this, &TFWGlobal::TimerProc);
        FStatusTimer->start();
        FSupervisionTimer = new QTimer(this);
        FSupervisionTimer->setInterval(int(cSupervisionCheckMs));
        connect(FSupervisionTimer, &QTimer::timeout, this, &TFWGlobal::CheckSupervision);
        FSupervisionTimer->start();
    }
    // 37. The stored language is applied (and stored) once.
    const int Stored = FLanguage == 255 ? 0 : FLanguage;
    FLanguage = 255;
    SetLanguage(Stored);
    // The first simulated block exists from the start, so the timer has data to work on.
    if (FSimulation)
        SimulateRawData();
}

bool TFWGlobal::ReadAdapterList()
{
    QStringList List;
    QString Text, Error;
    const bool Ok = jx::bus::GetAdapterList(List, AdapterList, Text, &Error);
    AdapterIndex = jx::bus::FindAdapterByIP(ETHDeviceIPAddrLocal, AdapterList);
    if (!Ok)
        jx::platform::OutputDebugString(QStringLiteral("Network adapters: ") + Error);
    return Ok;
}

TFWGlobal::~TFWGlobal()
{
    // 1.
    if (FStatusTimer)
        FStatusTimer->stop();
    if (FSupervisionTimer)
        FSupervisionTimer->stop();
    if (FSimTimer)
        FSimTimer->stop();
    // 2. No notification after this point.
    WinMsgList.reset();
    // The printer's send thread ends before its port closes.
    LinePrinter.reset();
    // 3.
    Ref.reset();
    Test.reset();
    Device = ACSDevice = nullptr;
    FDevice.reset();
    FACSDevice.reset();
    // 4.
    FreeMeasValList();
    // 5.
    RawData.reset();
    JXResults.reset();
    MixedResults.reset();
    UIRawData.reset();
    JXgDCalc.reset();
    UIData.reset();
    JXModelList.clear();
    AdapterList.clear();
    CopyJXResults.reset();
    LM = nullptr;
    FLM.reset();
    if (FWGlobal == this)
        FWGlobal = nullptr;
}

std::function<std::unique_ptr<T61xxDeviceAbstract>(TFWGlobal&)> TFWGlobal::LANDeviceFactory;
std::function<std::unique_ptr<T61xxDeviceAbstract>(TFWGlobal&)> TFWGlobal::ACSDeviceFactory;

// ---- notifications ------------------------------------------------------------------------------

void TFWGlobal::SettingsChanged(bool Storing, uint16_t LParam)
{
    ApplyInputFlags();
    if (RegulationMode == rmCurrent && MaxACCurrent >= GetMaxSystemACCurrent())
        MaxACCurrent = GetMaxSystemACCurrent();
    if (WinMsgList)
        WinMsgList->PostNotifyAll(WM_SETTINGS_CHANGED, 0, LParam);
    if (FSimulation)
        SimulateRawData();
    if (Storing)
        StoreSettings();
}

void TFWGlobal::ApplyInputFlags()
{
    TouchScreenMode = UserInterface == uiTouchScreen;
    UseInputLists = UserInputList == uiInputLists;
}

void TFWGlobal::SettingsChangedRemote()
{
    if (WinMsgList)
        WinMsgList->PostNotifyAll(WM_SETTINGS_CHANGED, 10, 0);
}

void TFWGlobal::PostErrorMessage(const QString& AMessage, intptr_t LParam)
{
    {
        jx::platform::TCriticalSectionGuard G(FTextLock);
        FErrorMessage = AMessage;
    }
    if (WinMsgList)
        WinMsgList->PostNotifyAll(WM_ERROR_MESSAGE, 0, LParam, AMessage);
}

void TFWGlobal::SetErrorMessage(const QString& Value)
{
    PostErrorMessage(Value, 0);
    if (jx::platform::IsMainThread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFWGlobal::SetStartupMessage(const QString& Value)
{
    {
        jx::platform::TCriticalSectionGuard G(FTextLock);
        FStartupMessage = Value;
    }
    if (WinMsgList)
        WinMsgList->PostNotifyAll(WM_STARTUP_MESSAGE, 0, 0, Value);
    // Only the main thread shows the text at once; another thread never pumps messages.
    if (jx::platform::IsMainThread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TFWGlobal::ErrorMessage() const
{
    jx::platform::TCriticalSectionGuard G(FTextLock);
    return FErrorMessage;
}

QString TFWGlobal::StartupMessage() const
{
    jx::platform::TCriticalSectionGuard G(FTextLock);
    return FStartupMessage;
}

void TFWGlobal::ShowMessage(const QString& AText, bool ErrorBox)
{
    // Outside the main thread, or while a host controls the instrument, nothing may block:
    // the text goes to the main window as a posted message.
    if (!jx::platform::IsMainThread() || (IsRemoteControlled && IsRemoteControlled())) {
        PostErrorMessage(AText, 0);
        return;
    }
    jx::platform::UiServices().MessageBox(AText, QString(), {jx::platform::mbOK},
                                          ErrorBox ? jx::platform::mtError : jx::platform::mtInformation,
                                          jx::platform::mbOK);
}

void TFWGlobal::SetUserMode(TJXUserMode Value)
{
    if (Value == FUserMode)
        return;
    FUserMode = Value;
    InitMeasValList();
    SettingsChanged(false, 20);
}

void TFWGlobal::SetSimulation(bool Value)
{
    FSimulation = Value;
    if (Value) {
        if (FSimTimer && Options.StartTimers)
            FSimTimer->start();
        EnableAutoRange = true;
    }
}

void TFWGlobal::LMBeforeLanguageChanged()
{
    if (!LM)
        return;
    jx::foundation::JXConstsRegister(*LM, true);
    if (OnLanguageManagerChanged)
        OnLanguageManagerChanged(LM);
    InitMeasValList();
}

void TFWGlobal::SetLanguage(int Value)
{
    if (Value == FLanguage || !LM || Value < 0 || Value >= LM->Count())
        return;
    LM->SetLanguage(LM->GetLanguageName(Value));
    FLanguage = Value;
    if (WinMsgList)
        WinMsgList->PostNotifyAll(jx::WM_LANGUAGE_CHANGED, 0, 0);
    StoreSettings();
}

void TFWGlobal::OnDeviceError(T61xxDeviceAbstract*, uint32_t)
{
    SettingsChanged(false, 0);
}

bool TFWGlobal::IsAlarm()
{
    if (!IsZavra || !Device)
        return false;
    return Device->IsHVGNDAlarm() || Device->IsEmergencyAlarm() || Device->IsHandHeldAlarm() ||
           (EnablePwrAmpSuperVision && PwrAmpSuperVisionError != pwaOK) || Device->OutputStageUnsafe() ||
           Device->IsLinkBroken() || FSupervisionAlarm.load() != saNone;
}

QString TFWGlobal::SupervisionAlarmText() const
{
    switch (FSupervisionAlarm.load()) {
    case saStreamLost:
        return QStringLiteral("no data from the measuring unit");
    case saLinkBroken:
        return QStringLiteral("command channel to the measuring unit broken");
    default:
        return QString();
    }
}

void TFWGlobal::CheckSupervision()
{
    if (FSimulation || !Device || !IsHVOn || !(IsZavra || IsOilTester) || !Device->SupervisesStream())
        return;
    if (Device->IsLinkBroken()) {
        SupervisionLost(saLinkBroken);
        return;
    }
    // Blocks come every 0.2 s; the switch-on gives the stream the same grace.
    const uint32_t Now = jx::platform::GetTickCount();
    const uint32_t Last = Device->LastBlockTick();
    const uint32_t Age = std::min(Last ? Now - Last : UINT32_MAX, Now - FHVOnTick.load());
    if (Age > cSupervisionMs)
        SupervisionLost(saStreamLost);
}

void TFWGlobal::SupervisionLost(int Reason)
{
    if (!IsHVOn)
        return;
    FSupervisionAlarm = Reason;
    SetHVOff();
    const QString Text = QStringLiteral("High voltage switched off: ") + SupervisionAlarmText();
    jx::foundation::DebugStr(Text);
    if (FWUnit().ProgramLog)
        FWUnit().ProgramLog->WriteLog(Text);
    if (WinMsgList)
        WinMsgList->PostNotifyAll(WM_ALARMS_CHANGED, 0, 0);
    SettingsChanged(false, 0);
}

void TFWGlobal::SetPwrAmpSuperVisionError(TPwrAmpErrorStates Value)
{
    if (Value == PwrAmpSuperVisionError)
        return;
    PwrAmpSuperVisionError = Value;
    if (WinMsgList)
        WinMsgList->PostNotifyAll(WM_ALARMS_CHANGED, 0, 0);
}

void TFWGlobal::PwrAmpResetError(bool ForceIt)
{
    if (!IsZavra)
        return;
    const TPwrAmpErrorStates E = PwrAmpSuperVisionError;
    if (ForceIt || E == pwaOK || E == pwa300mA || E == pwa450mA || E == pwaCB5A || E == pwaCB10A) {
        SetPwrAmpSuperVisionError(pwaOK);
        PwrAmpLastOnTime = 0;
        PwrAmpOnDuration = 20.0 / 24.0;
    }
}

bool TFWGlobal::RunOnTouchScreen(int AWorkAreaWidth)
{
    return AWorkAreaWidth <= 800;
}

double TFWGlobal::GetCn() const
{
    const int i = CalcSettings.CapSwitch;
    return i >= 0 && i < CapSwitchCount ? CalcSettings.RefComponent[i] : 0;
}

void TFWGlobal::SetEnableAutoRange(bool Value)
{
    if (Value == EnableAutoRange)
        return;
    EnableAutoRange = Value;
    SettingsChanged(false, 0);
}

void TFWGlobal::SetIsMeasuringStopped(bool Value)
{
    if (Value == IsMeasuringStopped)
        return;
    IsMeasuringStopped = Value;
    SettingsChanged(false, 0);
}

void TFWGlobal::SetIIRFilter(TIIRFilterMode Value)
{
    IIRFilter = Value;
    IIRFilterName = Value == iir_1Hz ? QStringLiteral("IIRMatrix 1.0.prn") : QStringLiteral("IIRMatrix 0.15349.prn");
    TDoubleMatrix M;
    if (ReadDoubleMatrixFile(FWUnit().CFGFolder + IIRFilterName, M, u' ', 0) > 0) {
        if (JXResults)
            JXResults->IIRMatrix = M;
        return;
    }
    ShowMessage(jx::platform::Format(QStringLiteral("\"%s\" can not start \r\nFollowing file is missing: \"%s\""),
                                     {FWUnit().InstrumentName, QStringLiteral("IIRMatrix.PRN")}),
                true);
    RequestTerminate();
}

double TFWGlobal::ADCFullScale() const
{
    return Device ? double(Device->ADCFullScale()) : 8388608.0;
}

double TFWGlobal::ADCMaxVolt() const
{
    return Device ? Device->ADCMaxVolt() : 2.5;
}

bool TFWGlobal::DCalcPhase(TUIDoubleData& AUIData, RJXgDResults& ARes)
{
    return JXgDCalc && JXgDCalc->DCalcPhase(&AUIData, CalcSettings, CalcOptions, 0, ARes);
}

bool TFWGlobal::DCalcPhaseKeepsInput(const TUIDoubleData& AUIData) const
{
    return TJXgDCalculator::KeepsInput(AUIData, CalcOptions);
}

} // namespace jx::instrument
