/*
 * Builds, connects and takes down the measuring program's central object, and spreads its changes
 * of state. The constructor creates link objects through which the parts see the module, sets
 * defaults, opens the devices and then lets the stored settings replace the defaults. Later
 * changes follow one path: a setter compares, stores the value and posts a message through
 * FWinMsgList, so that windows read the new state themselves. The working record and the message
 * texts have locks of their own, as other threads use them too.
 */
#include "instrument/FWGlobalLinks.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <QFileInfo>
#include <QThread>

#include "foundation/JXConsts.h"
#include "foundation/WinTools.h"
#include "platform/DebugOutput.h"
#include "platform/FormatSettings.h"
#include "platform/UiServices.h"
#include "signal/MatrixFiles.h"
#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/RawDataStore.h"
#include "instrument/ValueCatalogue.h"
#include "platform/InputMode.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;
using jx::platform::TMessage;

// Set early in the constructor and cleared at the end of the destructor, so during both it points
// to a module that is only partly there.
TFWGlobal* FWGlobal = nullptr;

// The devices' view of the module: the unit's addresses and the window procedure.
namespace {
class TDeviceHost final : public IDeviceHost {
public:
    explicit TDeviceHost(TFWGlobal& AOwner) : FOwner(AOwner) {}
    QString ETHDeviceIPAddrLocal() const override { return FOwner.Main().ETHDeviceIPAddrLocal(); }
    QString ETHDeviceIPAddrHost() const override { return FOwner.Main().ETHDeviceIPAddrHost(); }
    // The device's messages enter the same window procedure as those that arrive through
    // OnFWNotify.
    void DeviceNotify(TMessage& Msg) override { FOwner.WndProc(Msg); }

private:
    TFWGlobal& FOwner;
};
} // namespace

// The supervision's view of the module: the unit's stream, the switch-off, the shown records.
class TFWGlobal::TLinks::TSupervisionLink final : public IHVSupervisionHost {
public:
    explicit TSupervisionLink(TFWGlobal& AOwner) : G(AOwner) {}
    bool Applies() const override { return !G.FSim.Simulation() && (G.IsZavra() || G.IsOilTester()); }
    TStreamSupervision::TStream Stream() const override
    {
        TStreamSupervision::TStream S;
        // FMeasDev is null during the teardown and can be set to null by SetDevices; the record
        // then keeps its initial values.
        if (T61xxDeviceAbstract* D = G.FMeasDev) {
            S.Supervised = D->SupervisesStream();
            S.LinkBroken = D->IsLinkBroken();
            S.LastFrameTick = D->LastFrameTick();
            S.LastBlockTick = D->LastBlockTick();
            S.Blocks = D->BlockCount();
            S.Gaps = D->FrameGaps();
        }
        return S;
    }
    bool IsHVOn() const override { return G.FIsHVOn; }
    // As SetHVOff, but the set-point stays: the voltage comes back only with the operator's next
    // switch-on, and then at the set-point the test was running at.
    void SwitchHVOff() override { G.SwitchHVOff(false); }
    void ClearShownRecords() override
    {
        // The working record is left alone. Each of the two others is locked by itself while its
        // values are replaced, so a thread that takes the lock never sees a half-cleared record.
        for (TJXResultsExt* R : {G.FRecords.FReader.get(), G.FRecords.FMixed.get()}) {
            if (!R)
                continue;
            std::lock_guard<TJXResultsExt> Lock(*R);
            R->Values = jx::signal::RJXgDResults{};
            R->Zx = {};
        }
    }
    void PostNotifyAll(uint32_t AMsg) override
    {
        // The list does not exist until step 14 of the constructor and is the first object the
        // destructor frees, which is why every post in the module tests it.
        if (G.FWinMsgList)
            G.FWinMsgList->PostNotifyAll(AMsg, 0, 0);
    }
    void SettingsChanged() override { G.SettingsChanged(false, 0); }

private:
    TFWGlobal& G;
};

// The link keeps a reference to the module, which is sound because the module owns the TLinks that
// holds it. Callers see the interface only.
std::unique_ptr<IHVSupervisionHost> TFWGlobal::TLinks::MakeSupervisionLink(TFWGlobal& G)
{
    return std::make_unique<TSupervisionLink>(G);
}

std::unique_ptr<IDeviceHost> TFWGlobal::TLinks::MakeDeviceLink(TFWGlobal& G)
{
    return std::make_unique<TDeviceHost>(G);
}

// This runs while the module is still in its initializer list. A link may keep the reference G
// here, but must not yet use the parts that are built from these links.
TFWGlobal::TLinks::TLinks(TFWGlobal& G)
    : Records(MakeRecordsLink(G)), Results(MakeResultsLink(G)), MeasSettings(MakeMeasSettingsLink(G)),
      Config(MakeConfigLink(G)), ConfigFiles(MakeConfigFilesLink(G)), Processing(MakeProcessingLink(G)),
      Noise(MakeNoiseLink(G)), Source(MakeSourceLink(G)), Range(MakeRangeLink(G)),
      Supervision(MakeSupervisionLink(G)), Catalogue(MakeCatalogueLink(G)), RawData(MakeRawDataLink(G)),
      Sim(MakeSimLink(G)), Device(MakeDeviceLink(G))
{
}

// FLinks has to be constructed before the members that take a link out of it. In the body the
// order carries meaning as well: defaults come first, then the devices, then the stored settings
// that override the defaults, and last the model, the timers and the language, which depend on
// those settings.
TFWGlobal::TFWGlobal(const TFWGlobalOptions& AOptions, QObject* AParent)
    : QObject(AParent), FLinks(std::make_unique<TLinks>(*this)), FRecords(*FLinks->Records),
      FMeasSettings(*FLinks->MeasSettings), FConfig(*FLinks->Config), FFiles(*FLinks->ConfigFiles),
      FProcessing(*FLinks->Processing), FCycle(FProcessing.Cycle()), FNoise(*FLinks->Noise),
      FSource(*FLinks->Source), FRange(*FLinks->Range), FSupervision(*FLinks->Supervision),
      FSim(*FLinks->Sim)
{
    FMain.SetOptions(AOptions);
    // Published before the parts below are built, so code they call can already find the module
    // through the global pointer.
    FWGlobal = this;
    FCatalogue = std::make_unique<TValueCatalogue>(*FLinks->Catalogue);
    FRawStore = std::make_unique<TRawDataStore>(*FLinks->RawData);
    TFWUnitGlobals& U = FWUnit();
    // The language manager of the module's form description.
    FMain.SetLangManager(std::make_unique<jx::foundation::TLangManager>());
    // A borrowed pointer: FMain owns the manager, and the destructor clears FLMRef before it has
    // FMain free it.
    FLMRef = FMain.LangManager();
    FLMRef->SetLangExtension(QStringLiteral(".lan"));
    FLMRef->SetOptions(jx::foundation::lmNumUnits);
    FLMRef->SetApplicationTitle(FMain.Options().ApplicationTitle);
    // The handler initializes the catalogue, so FCatalogue has to exist before a language is set.
    FLMRef->SetOnBeforeLanguageChanged([this](QObject*) { LMBeforeLanguageChanged(); });
    FLMRef->SetLanguage(QStringLiteral("English"));
    jx::foundation::SetServiceEMail(FMain.Options().SupportAddress);
    // 1. Process-wide number format: "." and ";" whatever the system says.
    {
        jx::platform::TFormatSettings S = jx::platform::FormatSettings();
        // The system's own separator is kept in the catalogue first, because the process-wide
        // settings lose it two lines further down.
        FCatalogue->SetDecimalSeparator(S.DecimalSeparator);
        S.DecimalSeparator = u'.';
        jx::platform::SetFormatSettings(S);
    }
    // 2. Identity placeholders.
    FConfig.SetSerialNr(FMain.Options().DefaultSerialNr);
    FConfig.SetJXModelValue(U.DefaultJXModel);
    // 3. Companion names are fixed by the unit initialization.
    DbgLog(3, nullptr, QStringLiteral("JXWinCFGFileName:%s"), {U.CFGFileName});
    DbgLog(3, nullptr, QStringLiteral("JXWinORIFileName:%s"), {U.ORIFileName});
    // 4.
    FFiles.CopyCFGFilesToAppFolder();
    // 5. Defaults that hold until the configuration is read.
    jx::foundation::DbgLevel = 0;
    FMain.SetContPhiSensor(false);
    FMeasSettings.Main().StrayCalcWithParams = false;
    FMeasSettings.Main().StrayY = TComplexData(0, 0);
    FMeasSettings.Main().StrayTestVoltage = 10000;
    FMeasSettings.Main().CalFrequency = 0;
    FCycle.W.IdleCount = -1;
    FMain.SetMinDeltaFreq(0.3);
    FMeasSettings.Main().VoltStabRange = 0.001;
    FMeasSettings.Main().FreqFromTestSensor = false;
    FMeasSettings.Main().CalcOptions.cMainFreq = 0;
    FMeasSettings.Main().CalcOptions.cMaxFreq = 2500;
    FSource.SetAutoVoltageEnabled(true);
    FSource.SetMaxACCurrent(15);
    FConfig.SetIsDefaultConfigFile(false);
    FConfig.SetLoadSettingsFromXML(false);
    FConfig.SetSetupCFGIsValid(false);
    FMain.SetCalibrationMode(calOff);
    FMeasSettings.Main().Cnx = 0;
    FMeasSettings.Main().CalcSettings.ADCOfsCompensation = 0;
    FMeasSettings.Main().CalcSettings.UseADCCompensation = true;
    // GetCn picks one of these by CapSwitch, so until the configuration is read it answers with
    // these stand-by values.
    FMeasSettings.Main().CalcSettings.RefComponent[capIntern] = FMeasSettings.Main().CalcSettings.RefComponent[capExtern] = 1.2345e-10;
    FMeasSettings.Main().CalcSettings.RefComponent[capCurrentBooster] = 1e-7;
    // Sensors exist before the records, which ask for their gains.
    DefaultSensorValues(rsAll, false);
    // 6. The three results records.
    FRecords.Create(FLinks->Results.get());
    // 7.
    FProcessing.CreateExtractedData();
    // The simulation timer lives on the module's (main) thread.
    FSimTimer = new QTimer(this);
    // The timer is only prepared here; SetSimulation(true) starts it, and only if the options
    // allow timers.
    FSimTimer->setInterval(300);
    connect(FSimTimer, &QTimer::timeout, this, &TFWGlobal::SimTimerTimer);
    // 8.
    FConfig.DetectCmdLineParams();
    // 9.
    FMain.SetIsETHDevice(!FSim.Simulation());
    FSource.SetIsAutoVoltageActive(true);
    FMain.SetFrequencyVariation(true);
    FMain.SetMinMaxDetection(IsZavra());
    FMain.SetMixedPhiSensor(IsZavra());
    FSource.SetResetACRefVoltage(true);
    FCycle.W.AutoDetectNoiseReduction = true;
    // 10. The device; the LAN unit is supplied by the factory when one is installed.
    if (!FSim.Simulation()) {
        // Both addresses must be known before the next two steps: the adapter search looks for the
        // local one, and the device gets them through its host link.
        FMain.SetETHDeviceIPAddrs(QStringLiteral("192.168.0.44"), QStringLiteral("192.168.0.80"));
    }
    if (!FSim.Simulation())
        ReadAdapterList();
    if (!FSim.Simulation() && FMain.Options().Devices.Measuring)
        FDevice = FMain.Options().Devices.Measuring(*FLinks->Device);
    // In simulation, without a factory or when the factory delivers nothing, a plain base object
    // takes the place of the unit. The calls on FMeasDev below therefore need no null test.
    if (!FDevice)
        FDevice = std::make_unique<T61xxDeviceAbstract>();
    // The measuring unit also serves as the source until a separate source device, if there is
    // one, replaces it in FACSDev.
    FMeasDev = FACSDev = FDevice.get();
    if (!FSim.Simulation() && FMain.Options().Devices.Source)
        FACSDevice = FMain.Options().Devices.Source(*FLinks->Device);
    if (FACSDevice)
        FACSDev = FACSDevice.get();
    // The unit is opened before the two callbacks are assigned, so nothing raised through them
    // while opening reaches the module.
    if (!FSim.Simulation())
        FMeasDev->Open();
    FMeasDev->OnFWNotify = [this](TMessage& M) { WndProc(M); };
    FMeasDev->OnError = [this](T61xxDeviceAbstract* S, uint32_t St) { OnDeviceError(S, St); };
    // 11.
    FMain.SetDiscardTrafoSwitchMsg(false);
    FCycle.W.DiscardNoSignalMsgCx = FCycle.W.DiscardNoSignalMsgCn = FCycle.W.DiscardAccuracyMsg = false;
    // 12.
    FMeasDev->SetTxChannel(0);
    FMeasDev->SetRvChannel(2);
    FMeasDev->SetName(QStringLiteral("FW6125"));
    // 13.
    FInService = false;
    DefaultSensorValues(rsAll, false);
    // 14.
    FWinMsgList = std::make_unique<jx::foundation::TWinMsgList>();
    // 15.
    FCycle.W.EnableExtAveraging = false;
    // The working record must exist by now, as the matrix is stored only into an existing one. If
    // the matrix file is missing, termination is requested and the constructor still runs to its
    // end.
    SetIIRFilter(iir0_153Hz);
    // 16.
    FMeasSettings.Main().CT_XEnable = FMeasSettings.Main().CT_NEnable = false;
    FMeasSettings.Main().CT_XRatioHgh = FMeasSettings.Main().CT_XRatioLow = FMeasSettings.Main().CT_NRatioHgh = FMeasSettings.Main().CT_NRatioLow = 1.0;
    FMeasSettings.Main().CT_XPhaseShift180 = FMeasSettings.Main().CT_NPhaseShift180 = false;
    FMeasSettings.Main().CCMeasuringMode = ccConfB;
    FMeasSettings.Publish();
    FConfig.SetPrnComPort(0);
    // 17.
    FCycle.W.JXgDCalc = std::make_unique<TJXgDCalculator>();
    // 18.
    if (FRecords.FWorking->AvgPhiSensor) {
        FRecords.FWorking->AvgPhiSensor->ClearRange = 1.0;
        FRecords.FWorking->AvgPhiSensor->SetNrOfData(100);
    }
    // 20.
    FCatalogue->Init();
    // 21.
    FMeasSettings.Main().MaxCBCurrent = 10;
    FMeasSettings.Main().MaxCBVoltage = 100;
    // 22.
    FConfig.SetLanguage(255);
    FLMRef->SetLanguageFolder(U.CFGFolder + QStringLiteral("Language/"));
    LMBeforeLanguageChanged();
    // 23.
    FCycle.W.UIRawData = std::make_unique<TUIData>(0);
    FUIData = std::make_unique<TUIDoubleData>(0, true);
    // 24.
    FMeasSettings.Main().EnableNoiseReductionUST = FMeasSettings.Main().EnableNoiseReductionGST = true;
    // The noise state starts at nsOff (Noise), so that the first block of a Zavra model with the
    // high voltage off starts a calibration.
    FCycle.W.NoiseDoHVOn = false;
    // 25.
    FSource.SetACSourceFrequencyValue(50);
    FSim.SetPhiValue(0.0004);
    FSim.SetCapacitanceValue(1.23456e-9);
    // 26.
    FNominalCapSwitch = capNone;
    FMeasSettings.Main().IRefHVOnLevel = 5e-7;
    FMeasSettings.Main().NoSignalCxLevel = FMeasSettings.Main().NoSignalCnLevel = 2e-6;
    FRange.SetNoSignalCn(true);
    FRange.SetNoSignalCx(true);
    FMain.SetMinFrequency(5);
    FMain.SetMaxFrequency(1000);
    // 27.
    FSource.SetMaxSystemACVoltage(FSource.GetMaxSystemACVoltage());
    FSource.SetMaxACVoltage(1000000);
    FMeasSettings.Main().AutoRangeDelay = 800;
    // The operator's limit starts at the system limit, which therefore has to be set first.
    FSource.SetUserMaxACVoltage(FSource.MaxSystemACVoltage());
    FConfig.SetUserPWD(QString()); // none stored: the serial number serves
    // 28.
    FFiles.CheckMissingConfiguration();
    // 29.
    FCycle.W.PwrAmpLastOnTime = 0;
    FCycle.W.PwrAmpSuperVisionError = pwaOK;
    // PwrAmpResetError puts back this same value, 20.0 / 24.0 or about 0.833; a change here
    // belongs there too.
    FCycle.W.PwrAmpOnDuration = 20.0 / 24.0;
    FMeasSettings.Main().PwrAmpOffDuration = 1.0 / 24.0;
    // 30, 31.
    if (!FSim.Simulation() && !LoadSettings())
        FFiles.RestoreBackupAndLoad();
    else
        LoadSettings();
    // 32.
    FConfig.DetectModel(FMain.JXModelList());
    // The instrument type is derived from the model, so this has to follow DetectModel.
    FMeasDev->SetInstrumentType(FConfig.InstrumentTypeOfModel());
    FMeasSettings.Main().EnablePwrAmpSuperVision = IsZavra();
    // The defaults above and the model's supervision switch reach the cycle.
    FMeasSettings.Publish();
    if (!FFiles.CheckCFGFile(IsZavra()))
        FFiles.LoadFactorySettings();
    // Initialized a second time, because the settings and the model have been read since step 20.
    FCatalogue->Init();
    FRecords.FWorking->SetAverageParams(false);
    // 33. The strip printer on its port, also with the simulated unit (the
    // printer is real either way).
    FMain.SetLinePrinter(std::make_unique<jx::bus::TGPTPrinter>());
    // The stored number is forced into the range 0 to 19: a stored 25 opens port 19 and a -1 opens
    // port 0.
    FMain.LinePrinter()->SetRS232Port(jx::bus::TRs232Port(std::clamp(FConfig.PrnComPort(), 0, 19)));
    FMain.LinePrinter()->Open();
    // 34.
    FSim.SetInductanceValue(0.1);
    // 35. The simulated source runs at the set frequency; its device says so.
    if (FSim.Simulation()) {
        FSource.SetOpModeValue(opEmergency);
        FMeasDev->SetDACFrequency(FSource.GetDACFrequency());
        SimulatedIdentification();
    }
    else if (FMain.Options().StartTimers) {
        // With a real unit this timer drives the processing every 300 ms. When StartTimers is off,
        // neither it nor the supervision timer is started here.
        FStatusTimer = new QTimer(this);
        FStatusTimer->setInterval(300);
        connect(FStatusTimer, &QTimer::timeout, this, [this] { FProcessing.TimerProc(); });
        FStatusTimer->start();
        FSupervision.StartTimer();
    }
    // 37. The stored language is applied (and stored) once.
    const int Stored = FConfig.Language() == 255 ? 0 : FConfig.Language();
    // SetLanguage returns at once when the value is unchanged, so the stored number is first
    // replaced by 255, the mark for none. With 2 stored and three languages present, the call
    // compares 2 with 255, goes on, and applies and stores 2.
    FConfig.SetLanguage(255);
    SetLanguage(Stored);
    // The first simulated block exists from the start, so the timer has data to work on.
    if (FSim.Simulation())
        SimulateRawData();
}

bool TFWGlobal::ReadAdapterList()
{
    QStringList List;
    QString Text, Error;
    const bool Ok = jx::bus::GetAdapterList(List, FMain.AdapterList(), Text, &Error);
    // The index is worked out anew even when the list could not be read completely, so it always
    // belongs to the present list and not to an earlier one.
    FMain.SetAdapterIndex(jx::bus::FindAdapterByIP(FMain.ETHDeviceIPAddrLocal(), FMain.AdapterList()));
    if (!Ok)
        jx::platform::OutputDebugString(QStringLiteral("Network adapters: ") + Error);
    return Ok;
}

TFWGlobal::~TFWGlobal()
{
    // 1.
    if (FStatusTimer)
        FStatusTimer->stop();
    // The timers stop before anything is freed, so that no tick works on a module that is half
    // taken down.
    FSupervision.StopTimer();
    if (FSimTimer)
        FSimTimer->stop();
    // 2. No notification after this point.
    FWinMsgList.reset();
    // The printer's send thread ends before its port closes.
    FMain.SetLinePrinter(nullptr);
    // 3.
    FRef.reset();
    FTest.reset();
    // The borrowed pointers are cleared before their owners free the devices. IsAlarm and the ADC
    // queries test FMeasDev and so never follow it to a freed object.
    FMeasDev = FACSDev = nullptr;
    FDevice.reset();
    FACSDevice.reset();
    // 4.
    FCatalogue->Free();
    // 5.
    FProcessing.PutRawData(nullptr);
    FRecords.FWorking.reset();
    FRecords.FMixed.reset();
    FCycle.W.UIRawData.reset();
    FCycle.W.JXgDCalc.reset();
    FUIData.reset();
    FMain.JXModelList().clear();
    FMain.AdapterList().clear();
    FRecords.FReader.reset();
    FLMRef = nullptr;
    FMain.SetLangManager(nullptr);
    // A module created later may have put itself into the global pointer; that entry must survive
    // the end of this one.
    if (FWGlobal == this)
        FWGlobal = nullptr;
}


// ---- notifications ------------------------------------------------------------------------------

void TFWGlobal::SettingsChanged(bool Storing, uint16_t LParam)
{
    // The input flags and the current limit are brought up to date before the message goes out, so
    // a window that reads them in response finds the final values. Storing comes last and is left
    // out by callers that only announce a change.
    ApplyInputFlags();
    FSource.LimitCurrentToSystem();
    if (FWinMsgList)
        FWinMsgList->PostNotifyAll(WM_SETTINGS_CHANGED, 0, LParam);
    if (FSim.Simulation())
        SimulateRawData();
    if (Storing)
        StoreSettings();
}

void TFWGlobal::ApplyInputFlags()
{
    // Copies two configuration choices into process-wide flags, which can be read without access
    // to the module.
    jx::platform::TouchOperation = FConfig.UserInterface() == uiTouchScreen;
    jx::platform::UseInputLists = FConfig.UserInputList() == uiInputLists;
}

void TFWGlobal::SettingsChangedRemote()
{
    // Only the message is posted here, without limiting, simulating or storing. The 10 in WParam,
    // where SettingsChanged sends 0, lets a window tell the two apart.
    if (FWinMsgList)
        FWinMsgList->PostNotifyAll(WM_SETTINGS_CHANGED, 10, 0);
}

void TFWGlobal::PostErrorMessage(const QString& AMessage, intptr_t LParam)
{
    {
        // The lock covers the copy of the text alone and is released before the post, so the
        // message list never works while this mutex is held.
        std::lock_guard<std::mutex> G(FMessageTextsLock);
        FErrorMessage = AMessage;
    }
    if (FWinMsgList)
        FWinMsgList->PostNotifyAll(WM_ERROR_MESSAGE, 0, LParam, AMessage);
}

void TFWGlobal::SetErrorMessage(const QString& Value)
{
    PostErrorMessage(Value, 0);
    // Handling events here lets the text appear while the caller is still busy. User input is left
    // out, so that no click or key starts another action in the middle of the caller's work.
    if (jx::platform::IsMainThread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFWGlobal::SetStartupMessage(const QString& Value)
{
    {
        std::lock_guard<std::mutex> G(FMessageTextsLock);
        FStartupMessage = Value;
    }
    if (FWinMsgList)
        FWinMsgList->PostNotifyAll(WM_STARTUP_MESSAGE, 0, 0, Value);
    // Only the main thread shows the text at once; another thread never pumps messages.
    if (jx::platform::IsMainThread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TFWGlobal::ErrorMessage() const
{
    // The result is copied while the lock is held; returning a reference would let the caller read
    // the text without it.
    std::lock_guard<std::mutex> G(FMessageTextsLock);
    return FErrorMessage;
}

QString TFWGlobal::StartupMessage() const
{
    std::lock_guard<std::mutex> G(FMessageTextsLock);
    return FStartupMessage;
}

void TFWGlobal::ShowMessage(const QString& AText, bool ErrorBox)
{
    // Outside the main thread, or while a host controls the instrument, nothing may block:
    // the text goes to the main window as a posted message.
    if (!jx::platform::IsMainThread() || FMain.IsRemoteControlled()) {
        // The posted form carries the text only, so the ErrorBox choice has no effect on this
        // path.
        PostErrorMessage(AText, 0);
        return;
    }
    jx::platform::UiServices().MessageBox(AText, QString(), {jx::platform::mbOK},
                                          ErrorBox ? jx::platform::mtError : jx::platform::mtInformation,
                                          jx::platform::mbOK);
}

void TFWGlobal::SetUserMode(TJXUserMode Value)
{
    if (Value == FMain.UserMode())
        return;
    // The mode is stored first and the catalogue rebuilt from it before the windows are told, so
    // they do not meet a catalogue that belongs to the old mode.
    FMain.SetUserModeValue(Value);
    FCatalogue->Init();
    SettingsChanged(false, 20);
}

void TFWGlobal::SetSimulation(bool Value)
{
    FSim.SetSimulation(Value);
    // Only switching on has further effects; switching off leaves the timer and the automatic
    // range as they are.
    if (Value) {
        if (FSimTimer && FMain.Options().StartTimers)
            FSimTimer->start();
        FRange.SetEnableAutoRange(true);
    }
}

void TFWGlobal::LMBeforeLanguageChanged()
{
    if (!FLMRef)
        return;
    jx::foundation::JXConstsRegister(*FLMRef, true);
    FMain.LanguageManagerChanged(FLMRef);
    FCatalogue->Init();
}

void TFWGlobal::SetLanguage(int Value)
{
    // Valid values run from 0 to Count() - 1. With three languages, 3 and 255 are both ignored,
    // and the present language stays.
    if (Value == FConfig.Language() || !FLMRef || Value < 0 || Value >= FLMRef->Count())
        return;
    FLMRef->SetLanguage(FLMRef->GetLanguageName(Value));
    // The configuration has to hold the new number before StoreSettings below, or the old language
    // would be stored.
    FConfig.SetLanguage(Value);
    if (FWinMsgList)
        FWinMsgList->PostNotifyAll(jx::WM_LANGUAGE_CHANGED, 0, 0);
    StoreSettings();
}

void TFWGlobal::OnDeviceError(T61xxDeviceAbstract*, uint32_t)
{
    // Sender and status are not passed on. The settings message only prompts the windows to read
    // the state again.
    SettingsChanged(false, 0);
}

bool TFWGlobal::IsAlarm()
{
    // Other models never report an alarm. For a Zavra model one true condition is enough, and the
    // amplifier error counts only while its supervision is enabled.
    if (!IsZavra() || !FMeasDev)
        return false;
    // A supervision trip counts while its cause lasts; its reason stays visible until the
    // operator switches on again.
    return FMeasDev->IsHVGNDAlarm() || FMeasDev->IsEmergencyAlarm() || FMeasDev->IsHandHeldAlarm() ||
           (MeasSet().EnablePwrAmpSuperVision && FCycle.W.PwrAmpSuperVisionError != pwaOK) || FMeasDev->OutputStageUnsafe() ||
           FMeasDev->IsLinkBroken() || FSupervision.CauseLasts();
}

void TFWGlobal::SetPwrAmpSuperVisionError(TPwrAmpErrorStates Value)
{
    // Setting the same state again posts nothing, so repeated checks do not flood the windows with
    // alarm messages.
    if (Value == FCycle.W.PwrAmpSuperVisionError)
        return;
    FCycle.W.PwrAmpSuperVisionError = Value;
    if (FWinMsgList)
        FWinMsgList->PostNotifyAll(WM_ALARMS_CHANGED, 0, 0);
}

void TFWGlobal::PwrAmpResetError(bool ForceIt)
{
    if (!IsZavra())
        return;
    const TPwrAmpErrorStates E = FCycle.W.PwrAmpSuperVisionError;
    // Without ForceIt only the states listed here are reset; any other error stays until a forced
    // call. In state pwaOK no message is posted, but the two times below still start afresh.
    if (ForceIt || E == pwaOK || E == pwa300mA || E == pwa450mA || E == pwaCB5A || E == pwaCB10A) {
        SetPwrAmpSuperVisionError(pwaOK);
        FCycle.W.PwrAmpLastOnTime = 0;
        FCycle.W.PwrAmpOnDuration = 20.0 / 24.0;
    }
}

bool TFWGlobal::RunOnTouchScreen(int AWorkAreaWidth)
{
    // The limit is inclusive: a work area 800 wide counts as a touch screen, one of 801 does not.
    return AWorkAreaWidth <= 800;
}

double TFWGlobal::GetCn() const
{
    const int i = MeasSet().CalcSettings.CapSwitch;
    // A switch position outside the table, such as -1, gives 0, so a caller that divides by the
    // result has to check it first.
    return i >= 0 && i < CapSwitchCount ? MeasSet().CalcSettings.RefComponent[i] : 0;
}

void TFWGlobal::SetEnableAutoRange(bool Value)
{
    if (Value == FRange.EnableAutoRange())
        return;
    FRange.SetEnableAutoRange(Value);
    SettingsChanged(false, 0);
}

void TFWGlobal::SetIsMeasuringStopped(bool Value)
{
    // The early return keeps an unchanged value from causing another round of settings messages
    // and, in simulation, another simulated block.
    if (Value == FCycle.W.IsMeasuringStopped)
        return;
    FCycle.W.IsMeasuringStopped = Value;
    SettingsChanged(false, 0);
}

QString TFWGlobal::IIRFilterFileName(TIIRFilterMode AMode)
{
    // Every mode other than iir_1Hz uses the second matrix.
    return AMode == iir_1Hz ? QStringLiteral("IIRMatrix 1.0.prn") : QStringLiteral("IIRMatrix 0.15349.prn");
}

void TFWGlobal::SetIIRFilter(TIIRFilterMode Value)
{
    // The cycle (its noise handling) and the main thread (switching the extended calculation
    // off) both choose the filter: its matrix changes under the working record's lock, which
    // the cycle holds while it calculates.
    FMain.SetIIRFilterValue(Value);
    TDoubleMatrix M;
    // The file is read into a local matrix before the lock is taken, so the cycle does not wait
    // for the disk, only for the move below. Without a working record the file is still checked,
    // but its matrix is dropped.
    if (ReadDoubleMatrixFile(FWUnit().CFGFolder + IIRFilterFileName(Value), M, u' ', 0) > 0) {
        if (FRecords.FWorking) {
            std::lock_guard<TJXResultsExt> Lock(*FRecords.FWorking);
            FRecords.FWorking->IIRMatrix = std::move(M);
        }
        return;
    }
    ShowMessage(jx::platform::Format(QStringLiteral("\"%s\" can not start \r\nFollowing file is missing: \"%s\""),
                                     {FWUnit().InstrumentName, QStringLiteral("IIRMatrix.PRN")}),
                true);
    // Reached only when no matrix could be read; on the main thread the message box comes first,
    // so the operator sees the reason.
    FMain.RequestTerminate();
}

void TFWGlobal::SetActConnection(TConnection Value)
{
    // The change is noted while FActConnection still holds the old value, and setting the same
    // connection again notes nothing.
    if (Value != FActConnection)
        NoteMeasChange();
    FActConnection = Value;
}

void TFWGlobal::SetDevices(T61xxDeviceAbstract* AMeasuring, T61xxDeviceAbstract* ASource)
{
    // Both pointers are borrowed: the caller keeps ownership and must keep the devices alive while
    // they are set. The callbacks assigned in the constructor are not carried over to the new
    // devices.
    FMeasDev = AMeasuring;
    FACSDev = ASource;
}

double TFWGlobal::ADCFullScale() const
{
    // Without a device the default is 8388608, which is 2 to the power of 23. Together with the
    // 2.5 of ADCMaxVolt that makes about 2.98e-7 per count.
    return FMeasDev ? double(FMeasDev->ADCFullScale()) : 8388608.0;
}

double TFWGlobal::ADCMaxVolt() const
{
    return FMeasDev ? FMeasDev->ADCMaxVolt() : 2.5;
}

} // namespace jx::instrument
