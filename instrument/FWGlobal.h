#pragma once
// The instrument data module: exists once for the whole program. It owns the device, the three
// results records, the two current sensors, the measured-value catalogue, the calculator, the
// notification bus and the simulation timer; it holds the instrument settings of the
// configuration file, runs the start-up check and the processing cycle and tells every
// registered window about changes.
//
// Who owns what. Threads: main (pages, timers, the script hand-over; remote commands are
// carried out here too), cycle (the processing cycle: the LAN unit's capture thread, or the
// simulation timer in the main thread), remote poll (the remote server's thread, which only
// reads). A field is written by its owner; every other thread reads it as stated.
//
// | Group                                   | Owner        | Others                               |
// |-----------------------------------------|--------------|--------------------------------------|
// | configuration, limits, model, catalogue | main         | cycle reads; written only while no   |
// |   (LoadSettings, SetMaxACVoltage, ...)  |              |   block is processed or as atomics   |
// | set-points and switches the cycle reads | main         | atomics: RefACVoltage, IsHVOn,        |
// |   and may reset (SetHVOff from the cycle)|  and cycle   |   EnableAutoRange, EnableExtAveraging,|
// |                                         |              |   oldACRefVolt, IsRegulating, ...     |
// | working results record JXResults        | cycle        | under the record's lock               |
// | reader copies CopyJXResults, Mixed...   | cycle        | snapshot under the copy's lock        |
// |   (AssignValues)                        |              |   (GetMeasValue, remote queries)      |
// | regulator, auto-range, noise, amplifier | cycle        | main only through the operations that |
// |   supervision state (FSourceReg, ...)   |              |   name them (ResetAutoRange: atomic)  |
// | current sensors' shunt and gain indices | cycle        | atomics inside TCurrentSensor         |
// | debug and message texts                 | any          | under FTextLock                       |
// | supervision (FSupervisionAlarm, ...)    | main, cycle  | atomics                               |
// | the device's state                      | see ETHDevice.h: status under its lock, the rest      |
// |                                         | atomics                                              |
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "foundation/FWRawData.h"
#include "bus/GPTPrinters.h"
#include "bus/IPSettings.h"
#include "foundation/LangManager.h"
#include "foundation/WinMsgList.h"
#include "instrument/CurrentSensor.h"
#include "instrument/FWTypes.h"
#include "instrument/FWUnitGlobals.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/MeasItem.h"
#include "instrument/MixedFreq.h"
#include "instrument/NoiseHandling.h"
#include "instrument/PwrAmpSupervision.h"
#include "instrument/WavePower.h"
#include "platform/InputMode.h"
#include "signal/CalcTypes.h"
#include "signal/JXResultsExt.h"
#include "signal/JXResultsHost.h"
#include "signal/JXgDCalculator.h"
#include "signal/MeasValues.h"
#include "signal/UIData.h"
#include "signal/UIDoubleData.h"
#include "signal/VarExtCmplx.h"

namespace jx::platform {
class TCustomIniFile;
}

namespace jx::instrument {

// Start-up parameters of the data module (the program passes its own; tests inject folders).
struct TFWGlobalOptions {
    QStringList Arguments;            // command-line arguments without the program name
    QString DocumentsFolder;          // the user's documents folder (default document root)
    QString DefaultSerialNr = QStringLiteral("OFFICE"); // serial number until a configuration names one
    QString SupportAddress = QStringLiteral("service@kestrow.example"); // completes the support messages
    QString FileVersion = QStringLiteral("1.0.0.0");
    QString ProductVersion = QStringLiteral("1.0.0.0");
    bool StartTimers = true;          // start the simulation / status timers
    QString ApplicationTitle = QStringLiteral("6105a"); // header section of the language files
};

// One caption of the catalogue with its entry (no item for a separator).
struct TMeasListEntry {
    QString Caption;
    std::unique_ptr<TMeasItem> Item;
};

using TOnGetMeasValue = std::function<void(QString& ACaption, jx::signal::TMeasValues AMeasVal, int& FontSize,
                                           int& InvFigure)>;

class TFWGlobal : public QObject, public jx::signal::IJXResultsHost {
    Q_OBJECT
public:
    // The creation handler: the module is complete when the constructor returns. The unit
    // globals (InitFWUnit) must be set before.
    explicit TFWGlobal(const TFWGlobalOptions& AOptions = {}, QObject* AParent = nullptr);
    // The shutdown handler.
    ~TFWGlobal() override;

    // ---- notifications --------------------------------------------------------------
    void SettingsChanged(bool Storing, uint16_t LParam);
    void SettingsChangedRemote();
    // Copies UserInterface and UserInputList into the controls' input flags.
    void ApplyInputFlags();
    // The texts travel by value in the message payload.
    void PostErrorMessage(const QString& AMessage, intptr_t LParam);
    void SetErrorMessage(const QString& Value);
    void SetStartupMessage(const QString& Value);
    QString ErrorMessage() const;
    QString StartupMessage() const;
    void SetUserMode(TJXUserMode Value);
    TJXUserMode UserMode() const { return FUserMode; }
    void SetSimulation(bool Value);
    bool Simulation() const { return FSimulation; }
    void SetLanguage(int Value);
    int Language() const { return FLanguage; }
    void OnDeviceError(T61xxDeviceAbstract* Sender, uint32_t Status);
    void AppIdle() { ++IdleCount; }
    // Before every language change: the catalogue texts and the measured-value captions follow.
    void LMBeforeLanguageChanged();
    // Called after LMBeforeLanguageChanged, for the user-interface layer (the touch controls'
    // base data module takes the manager there).
    std::function<void(jx::foundation::TLangManager*)> OnLanguageManagerChanged;
    bool IsAlarm();
    // Supervision of the unit while the high voltage is on: no complete block for
    // cSupervisionMs or a broken command channel switches the high voltage off and
    // raises the alarm, which stays until the operator switches on again.
    enum TSupervisionAlarm { saNone = 0, saStreamLost = 1, saLinkBroken = 2 };
    static constexpr uint32_t cSupervisionMs = 800;
    static constexpr uint32_t cSupervisionCheckMs = 100;
    void CheckSupervision();
    int SupervisionAlarm() const { return FSupervisionAlarm.load(); }
    QString SupervisionAlarmText() const;
    void PwrAmpResetError(bool ForceIt);
    static bool RunOnTouchScreen(int AWorkAreaWidth);
    double GetCn() const;
    double Cn() const { return GetCn(); }
    double GetMaxSystemACVoltage() const;
    double GetMaxSystemACCurrent() const;
    void SetMaxACVoltage(double Value);
    // Sets the voltage limit (and the user limit to the accepted one) for this
    // run only: the configuration keeps the limits it had before.
    void SetRunVoltageLimits(double AMax);
    bool HasRunVoltageLimits() const { return FRunLimits; }
    void SetNominalCapSwitch(jx::signal::TCapSwitch Value);
    void SetOpMode(TFWOPMode Value);
    TFWOPMode GetOpMode() const { return FOpMode; }
    void SetEnableAutoRange(bool Value);
    void SetIsMeasuringStopped(bool Value);
    // Stores the error state; a change is posted to all windows as WM_ALARMS_CHANGED.
    void SetPwrAmpSuperVisionError(TPwrAmpErrorStates Value);

    // ---- command line and model -----------------------------------------------------
    void DetectCmdLineParams();
    bool DetectModel();
    void DetectSWVersion(bool WithName);
    QString GetModelStr(uint16_t AModel) const;
    void SetJXModel(const QString& AModel);
    TFWInstrType InstrumentTypeOfModel() const;

    // ---- configuration ---------------------------------------------------------------
    bool LoadSettings();
    // The same from a configuration text already read.
    bool LoadSettings(jx::platform::TCustomIniFile& Ini);
    void ReadUserPassword(const QString& AStored);
    bool StoreSettings();
    void LoadDefaultSettings(bool KeepSerialNr);
    void LoadFactorySettings();
    bool SaveToFactorySettings();
    bool CheckCFGFile(bool CheckRefComponent);
    bool CheckCalibrated() const;
    void SetFolders(bool CreateFolders);
    QString DefaultQVOXPath() const;
    bool CopyCFGFilesToAppFolder();
    bool DoCopyFile(const QString& Src, const QString& Dst);
    void CheckMissingConfiguration();
    void RestoreBackupAndLoad();

    // ---- catalogue -------------------------------------------------------------------
    void InitMeasValList();
    void FreeMeasValList();
    void AssignMVListSpaceLess();
    // The catalogue becomes the given captions (documents of the other model
    // family name their own columns); a caption the catalogue knows keeps its
    // value format.
    void AssignMeasValCaptions(const QStringList& ACaptions);
    int GetMeasValueIdx(const QString& MeasValTitle) const;
    QString GetMeasValueStr(const QString& MeasValTitle, double r, const QString& ADefault = {}) const;
    double GetMeasValue(QString& ACaption, jx::signal::TMeasValues AMeasVal, int& FontSize, int& InvFigure);
    QString GetMeasValue(double Value, jx::signal::TMeasValues AMeasVal);
    void GetMeasValue(jx::signal::TMeasValues AMeasVal, QString& Text, double Value) { Text = GetMeasValue(Value, AMeasVal); }
    QString ShowVal(double Value, double Resolution, double MinValue, const QString& SUnit, bool& IsUpper) const;
    QString ShowCurr(double Value, int& FontSize, bool& IsUpper) const;
    QString ShowVolt(double Value, int& FontSize, bool& IsUpper, double MinVal) const;
    QString ShowCap(double Value, const QString& SUnit, int& FontSize, bool& IsUpper) const;
    QString ShowPwr(double Value, const QString& SUnit, int& FontSize, bool& IsUpper) const;
    QString ShowTg(double Value, const QString& SUnit, int& FontSize) const;
    static QString GetExtAccuracyLbl();
    int MeasValCount() const { return int(MeasValList.size()); }
    QString MeasValCaption(int i) const { return MeasValList[size_t(i)].Caption; }
    const TMeasItem* MeasValItem(int i) const { return MeasValList[size_t(i)].Item.get(); }

    // ---- ranges ---------------------------------------------------------------
    void DefaultSensorValues(TResetSensorMode Mode, bool LoadDefault);
    bool SetHWRanges();
    bool DoAutoRange();

    // ---- start-up --------------------------------------------------------------------
    void WMFWStartupState();

    // ---- processing -------------------------------------------------------------
    void WndProc(jx::platform::TMessage& Msg);
    void WMChFastRawData(jx::platform::TMessage& Msg);
    bool DoProcessData();
    bool DoUpdateStatus();
    void TimerProc();
    bool UpdateHVState();
    void CheckNoSignal();
    void WMFWDeviceStatus(jx::platform::TMessage& Msg);
    bool DataValid();
    bool IsMeasuringAccurate() const;
    bool IsOverflow();
    bool IsOverflowRef();
    bool IsOverFlowTest();
    bool NoSignal() const;
    bool HasFrequency() const;
    static bool IsUSTConnection(jx::signal::TConnection AConnection);
    bool IsFahrenheidt() const;
    bool IsDC() const { return false; }
    bool IsSoftAlarm() const { return false; }
    bool OnNoiseCalibration() const { return NoiseCalibrationRunning(); }
    bool HasNoise() const;
    void ResetAverages();
    void ResetAutoRange();
    void ResetAutoVoltage() { oldACRefVolt = 0; }
    void ResetMixedBuffer();
    void CreateExtractedData();
    void ScaleExtractedData();
    bool CalcComponents(jx::signal::TJXResultsExt& AResults, bool CalcMixed);
    bool CalcPhiSensor(jx::signal::TExtended URefRe, jx::signal::TExtended URefIm, jx::signal::TExtended UTestRe,
                       jx::signal::TExtended UTestIm);
    static jx::signal::TExtended NormalizeAngle(jx::signal::TExtended X, jx::signal::TExtended Y);
    bool ACVoltInRange(double ARange) const;
    bool ACVoltageInStabRange() const;
    bool ACVoltageStabilized() const;
    void SetACVoltage(double AValue, bool AdjustRef);
    void SetHVOn();
    void SetHVOff();

    // ---- simulation --------------------------------------------------------------------
    void SimTimerTimer();
    void SimulateRawData();
    void SetSimCapacitance(double Value);
    void SetSimInductance(double Value);
    void SetSimIsInductance(bool Value) { FSimIsInductance = Value; }
    void SetSimPhi(double Value);
    void SetSimFreqVariation(bool Value) { FSimFreqVariation = Value; }
    void SetSimHarmonics(bool Value);
    void SetACSourceFrequency(double Value);
    double SimCapacitance() const { return FSimCapacitance; }
    double SimInductance() const { return FSimInductance; }
    bool SimIsInductance() const { return FSimIsInductance; }
    double SimPhi() const { return FSimPhi; }
    bool SimFreqVariation() const { return FSimFreqVariation; }
    bool SimHarmonics() const { return FSimHarmonics; }
    QTimer* SimTimer() const { return FSimTimer; }

    // ---- IJXResultsHost ------------------------------------------------------------------------
    bool DCalcPhase(jx::signal::TUIDoubleData& AUIData, jx::signal::RJXgDResults& ARes) override;
    bool DCalcPhaseKeepsInput(const jx::signal::TUIDoubleData& AUIData) const override;
    const jx::signal::TCalcSettings& GetCalcSettings() const override { return CalcSettings; }
    const jx::signal::TCalcOptRec& GetCalcOptions() const override { return CalcOptions; }
    double ADCFullScale() const override;
    double ADCMaxVolt() const override;
    bool InductancePhaseShift180() const override { return FInductancePhaseShift180; }
    jx::signal::TConnection ActConnection() const override { return actConnection; }
    double RefActShuntGain() const override { return Ref->ActShuntGain(); }
    double RefActGain() const override { return Ref->ActGain(); }
    double TestActShuntGain() const override { return Test->ActShuntGain(); }
    double TestActGain() const override { return Test->ActGain(); }
    double CT_XRatioHgh() const override { return FCT_XRatioHgh; }
    double CT_XRatioLow() const override { return FCT_XRatioLow; }
    double CT_NRatioHgh() const override { return FCT_NRatioHgh; }
    double CT_NRatioLow() const override { return FCT_NRatioLow; }
    jx::signal::TExtended WorkingMainsFrequency() const override { return JXResults->Values.MainsFrequency; }
    QString ModelName() const override { return FWUnit().InstrumentName; }
    QString CFGSWVersion() const override { return FCFGSWVersion; }
    QString ConfigFileName() const override { return FWUnit().CFGFileName; }
    QString ProgramFolder() const override { return FWUnit().CFGFolder; }
    void RequestTerminate() override { TerminateRequested = true; }

    // Supplies the LAN measuring unit outside simulation (none: the bare device).
    static std::function<std::unique_ptr<T61xxDeviceAbstract>(TFWGlobal&)> LANDeviceFactory;
    // A calibration-source device of its own beside the measuring device (none: the
    // measuring device is the source too).
    static std::function<std::unique_ptr<T61xxDeviceAbstract>(TFWGlobal&)> ACSDeviceFactory;
    // True while a host has the instrument under remote control (no message box then).
    std::function<bool()> IsRemoteControlled;
    // While set (a calibration run, until its results are taken), writes into the stored
    // configuration the calibration values it must keep in place of the sensors' present ones.
    std::function<void(jx::platform::TCustomIniFile&)> OnStoreCalibration;
    // Simulation with the outside calibrator (calExtern): its AC current (A, RMS) and
    // frequency while its output is on, the current through both inputs; false: no current.
    std::function<bool(double& ACurrent, double& AFrequency)> SimExternCurrent;

    // ---- owned objects -------------------------------------------------------------------------
    std::unique_ptr<jx::signal::TJXResultsExt> JXResults, MixedResults, CopyJXResults;
    std::unique_ptr<T61xxDeviceAbstract> FDevice, FACSDevice;
    T61xxDeviceAbstract* Device = nullptr;   // measuring device
    T61xxDeviceAbstract* ACSDevice = nullptr; // calibration-source device (the same object)
    std::unique_ptr<jx::foundation::TWinMsgList> WinMsgList;
    std::unique_ptr<jx::signal::TJXgDCalculator> JXgDCalc;
    std::vector<TMeasListEntry> MeasValList;
    QStringList MVListSpaceLess;
    std::unique_ptr<TCurrentSensor> Ref, Test;
    std::unique_ptr<jx::signal::TUIData> UIRawData;
    std::unique_ptr<jx::signal::TUIDoubleData> UIData;
    jx::signal::TChannelDataArray ExtractedData;
    std::unique_ptr<jx::bus::TFWRawData> RawData;
    // The strip printer on PrnComPort; opened at start.
    std::unique_ptr<jx::bus::TGPTPrinter> LinePrinter;
    // The computer's network adapters, read at start outside simulation, and
    // the position of the one carrying ETHDeviceIPAddrLocal (-1: none). The
    // network settings tool is left to the operator.
    jx::bus::TAdapterConfigAr AdapterList;
    int AdapterIndex = -1;
    bool AdapterIPChanged = false;
    // Reads AdapterList again and finds AdapterIndex; False when the list could not be read.
    bool ReadAdapterList();
    double FRawDataTrgLevel = 0;
    QStringList JXModelList;
    std::unique_ptr<jx::foundation::TLangManager> FLM;
    jx::foundation::TLangManager* LM = nullptr; // the language manager

    // ---- settings and state --------------------------------------------------------------------
    TFWGlobalOptions Options;
    jx::signal::TCalcSettings CalcSettings;
    jx::signal::TCalcOptRec CalcOptions;
    bool TerminateRequested = false;

    // Device and source.
    std::atomic<TFWOPMode> FOpMode{opEmergency};
    TFWTrafoSelection TrafoSelection = tsOff;
    std::atomic<bool> IsHVOn{false};
    std::atomic<bool> IsRegulating{false};
    TRegulationMode RegulationMode = rmVoltage;
    std::atomic<double> RefACVoltage{0};
    std::atomic<double> RefACCurrent{0};
    double MaxACCurrent = 15;
    std::atomic<double> MaxACVoltage{15000};
    double MaxSystemACVoltage = 15000;
    bool FRunLimits = false;
    double FStoredMaxACVoltage = 0, FStoredUserMaxACVoltage = 0; // kept for the configuration
    std::atomic<double> UserMaxACVoltage{15000};
    std::atomic<double> ACSourceFrequency{50};
    double ACVoltRiseSpeed = 0;
    double VoltStabRange = 0.001;
    double RegVoltPPart = 0, RegVoltIPart = 0, RegVoltIndPPart = 0, RegCurrPPart = 0, RegCurrIPart = 0;
    bool AutoVoltageEnabled = true, ResetACRefVoltage = true;
    std::atomic<bool> IsAutoVoltageActive{true};
    bool ExternalACSource = false;
    bool IsCBConnected = false;
    double MaxCBVoltage = 100, MaxCBCurrent = 10;
    bool ResonatingInductanceEnabled = false;
    bool FInductancePhaseShift180 = false;
    jx::signal::TCapSwitch NominalCapSwitch = jx::signal::capNone;
    double Cnx = 0;
    jx::signal::TConnection actConnection = jx::signal::cnUSTA;
    bool IsETHDevice = false;
    QString ETHDeviceIPAddrLocal, ETHDeviceIPAddrHost;
    std::atomic<double> oldACRefVolt{0};

    // Ranging.
    std::atomic<bool> EnableAutoRange{false};
    uint32_t AutoRangeDelay = 800;
    std::atomic<uint32_t> AutoRangeTicks{0};
    std::atomic<bool> NoSignalCn{true};
    std::atomic<bool> NoSignalCx{true};
    double NoSignalCnLevel = 2e-6, NoSignalCxLevel = 2e-6;
    double IRefHVOnLevel = 5e-7;
    bool CT_XEnable = false, CT_XPhaseShift180 = false, CT_NEnable = false, CT_NPhaseShift180 = false;
    double FCT_XRatioHgh = 1.0, FCT_XRatioLow = 1.0, FCT_NRatioHgh = 1.0, FCT_NRatioLow = 1.0;
    TCCMeasuringMode CCMeasuringMode = ccConfB;
    // Auto-range state.
    double RefADCPeak = 0, TestADCPeak = 0;
    bool RangeChanged = false;
    int32_t RangeSkipCount = 0;
    int32_t RefIncCount = 0, TestIncCount = 0;

    // Calculation.
    bool FreqFromTestSensor = false, FrequencyVariation = true, MinMaxDetection = false;
    bool MinMaxCalcPerPeriod = false, ContPhiSensor = false, MixedPhiSensor = false;
    double MinDeltaFreq = 0.3, MinFrequency = 5, MaxFrequency = 1000, CalFrequency = 0;
    TIIRFilterMode IIRFilter = iir0_153Hz;
    QString IIRFilterName;
    std::atomic<bool> EnableExtAveraging{false};
    std::atomic<bool> AutoDetectNoiseReduction{true};
    // The state of the noise calibration (held by Noise, which the cycle steps).
    TNoiseState GetNoiseState() const { return Noise.State(); }
    void SetNoiseState(TNoiseState Value) { Noise.SetState(Value); }
    std::atomic<bool> NoiseDoHVOn{false};
    bool EnableNoiseReductionUST = true, EnableNoiseReductionGST = true;
    double PhaseShiftCorrection = 0; // the instrument's own phase error at the mixed frequency
    bool StrayCalcWithParams = false;
    jx::signal::TComplexData StrayY;
    double StrayTestVoltage = 10000;
    double HVCableResistor = 0, TestCableResistor = 0;
    std::atomic<bool> ProcessDataValid{false};
    std::atomic<uint32_t> CycleTime{0};
    std::atomic<uint32_t> NrOfTotMeas{0};
    std::atomic<uint32_t> NrOfSkippedRangeBlocks{0}; // blocks taken across a range step
    std::atomic<uint32_t> NrOfWaitedBlocks{0}; // blocks complete while the cycle still ran
    std::atomic<uint32_t> NrOfFailedExtractions{0};  // unit blocks with invalid data or a time gap
    std::atomic<int32_t> IdleCount{-1};
    bool InverseSignal = false;
    TCalibrationMode CalibrationMode = calOff;

    // Power-amplifier supervision.
    bool EnablePwrAmpSuperVision = false;
    std::atomic<TPwrAmpErrorStates> PwrAmpSuperVisionError{pwaOK};
    double PwrAmpOffDuration = 1.0 / 24.0;
    std::atomic<double> PwrAmpOnDuration{20.0 / 24.0};
    std::atomic<double> PwrAmpLastOnTime{0};

    // Simulation.
    bool FSimulation = false;
    double FSimPhi = 0.0004, FSimCapacitance = 1.23456e-9, FSimInductance = 0;
    bool FSimIsInductance = false, FSimFreqVariation = false, FSimHarmonics = false, DoubleIntegrator = false;

    // Model and identity.
    uint16_t JXModel = 0;
    QString JXModelStr, JXModelRegStr;
    bool IsZavra = false, Is6125 = false, Is6105 = false, Is6085 = false, IsOilTester = false;
    QString SerialNr, SWVersion, FCFGSWVersion, LastCalibrationDate;
    QString HelpFile;
    bool ExpertMode = false, NoCalibration = false, LanguageBuildMode = false, DebugWindow = false;
    QObject* DbgMemo = nullptr; // the debug window's edit while the "/DBG" window is open

    // Operator settings.
    TJXUserMode FUserMode = usrNormal;
    TJXUserInterface UserInterface = uiStandard;
    TJXUserInputList UserInputList = uiNoList;
    // The user password as a salted digest (the stored text of TSecretDigest); empty while
    // none was set, and then the serial number serves. Never held in the clear.
    QString UserPWD;
    // Case-insensitive, as the operator types it on the touch keyboard.
    bool CheckUserPassword(const QString& ACandidate) const;
    void SetUserPassword(const QString& APlain);
    TJXStartupMode StartupMode = smSelect;
    TJXLinePrinterMode LinePrinterMode = lpNoPrint;
    int FLanguage = 255;
    int PrnComPort = 0;
    bool InService = false;
    bool LoadSettingsFromXML = false, SetupCFGIsValid = false, IsDefaultConfigFile = false;

    // Catalogue and display.
    int MeasUEffIdx = -1, MeasIEffIdx = -1;
    std::array<bool, jx::signal::MeasValuesCount> MeasUpper{};
    TOnGetMeasValue OnGetMeasValue;
    QChar SystemDecimalSeparator = u'.';

    // Messages and start-up.
    std::atomic<bool> IsMeasuringStopped{false};
    std::atomic<bool> DiscardNoSignalMsgCn{false}, DiscardNoSignalMsgCx{false}, DiscardAccuracyMsg{false};
    bool DiscardTrafoSwitchMsg = false;
    QString DbgAutoVoltageStr, DbgAutoRangeStr;
    uint32_t CalStartTicks = 0;
    double CalDiff = 0;
    bool StartupBusy = false;

    // Process-wide flags of the touch controls that SettingsChanged sets
    // (the same flags the control set reads).
    static inline std::atomic<bool>& TouchScreenMode = jx::platform::TouchOperation;
    static inline std::atomic<bool>& UseInputLists = jx::platform::UseInputLists;

private:
    void ReadSettings(jx::platform::TCustomIniFile& Ini);
    void WriteSettings(jx::platform::TCustomIniFile& Ini);
    void ShowMessage(const QString& AText, bool ErrorBox = false);
    bool CopyFileReport(const QString& Src, const QString& Dst, bool Overwrite);
    bool CopyFileToAppFolder(const QString& AName);
    void CopyOldCFGFile(const QString& AOld, const QString& ANew);
    void SetNoSignalCn();
    void SetIIRFilter(TIIRFilterMode Value);
    bool CalcPhiSensorPerPeriod(const jx::signal::RVecResults& AVec);
    double SimAmplitudeFactor(const TCurrentSensor& S) const;

    mutable jx::platform::TCriticalSection FTextLock;
    QString FErrorMessage, FStartupMessage;
    QTimer* FSimTimer = nullptr;
    QTimer* FStatusTimer = nullptr;
    QTimer* FSupervisionTimer = nullptr;
    std::atomic<int> FSupervisionAlarm{saNone};
    std::atomic<uint32_t> FHVOnTick{0};
    void SupervisionLost(int Reason);
    // Cycle state.
    uint32_t FLastBlockTick = 0;
    uint32_t FLastCalcBlock = 0; // the device's block count of the working record's block
    int64_t FLastCalcBlockStartUs = 0; // and the capture time of its first frame
    int64_t FCycleEndUs = 0; // end of the last processing, on the capture's clock
    bool FCalcSkipped = false;
    bool FCycleBusy = false;
    bool FStatusPollStarted = false;
    uint32_t FLastStatusPoll = 0;
    bool FNoSignalBusy = false;
    bool FNoSignalStarted = false;
    uint32_t FCnStartTick = 0, FCxStartTick = 0;
    bool FSimBusy = false;
    bool FStoringFactory = false;
    uint64_t FSimSampleCounter = 0;
    double FSimVoltCorr = 1.0;

    // ==== waveform power, noise handling, mixed frequency, power-amplifier supervision and
    // ==== raw-data saving (FWGlobalWavePower.cpp, FWGlobalNoise.cpp, FWGlobalMixedFreq.cpp,
    // ==== FWGlobalPwrAmp.cpp, FWGlobalRawData.cpp) ============================================
public:
    // Waveform power values of the working record and their three display channels.
    bool CalcLamdaValues(jx::signal::TCalcSettings ACalcSettings, jx::signal::TUIDoubleData& AUIData);
    void AddLamdaValues();
    TLamdaChannels LamdaChannels;

    // Power-amplifier supervision (state mirrored into the PwrAmp* fields above).
    void DoPowerAmpSuperVision();
    TPwrAmpSupervision PwrAmp;

    // Noise handling.
    bool DoNoiseReduction(jx::signal::TCalcSettings ACalcSettings, jx::signal::TUIDoubleData& AUIData);
    bool DoExtendedNoiseCalibration();
    void NoiseReset(TNoiseHandling::TNoiseResetMode Mode);
    bool CheckNoiseReduction();
    bool NoiseCalibrationRunning() const;
    // Shows a message of the cycle later, in the main thread, outside every lock.
    void PostUserMessage(const QString& AText);
    TNoiseHandling Noise;
    bool EnableNoiseReduction = false;
    bool LastMixedResult = true;

    // Mixed-frequency results and the extended calculation (the sweep exists only while the
    // program gives one; it is not owned).
    bool CalcMixedData();
    void SetEnableExtAveraging(bool Value);
    TExtCalcSweep* ExtCalc = nullptr;

    // Raw-data saving and loading.
    bool SaveRawData();
    bool SaveRawDataTo(const QString& AFileName);
    bool LoadRawData(const QString& fn);
    // In simulation a loaded block is processed at every tick for the rest of
    // the run in place of the simulated signal.
    bool IsReplayingRawData() const { return FSimulation && RawData != nullptr; }
    // In simulation: cuts a loaded block into the extracted channels (no device decoder then).
    void ExtractLoadedRawData();
    uint32_t RawDataLockTimeout = 3000; // ms a raw-data operation waits for the running cycle
    // Trigger level of the raw-data block (ADC counts), as the scope sets it; kept
    // across new blocks.
    void SetRawDataTrgLevel(double ALevel);
    double RawDataTrgLevel() const { return FRawDataTrgLevel; }
    QString RawDataFolder;              // proposed folder of a save (empty: documents folder)

    // ---- high-voltage source: set-points, limits, taps, DAC mapping, regulators ---------------
public:
    double RefCapacitor() const;
    TFWTrafoSelection GetTrafoSelection() const; // the device's tap
    void SetTrafoSelection(TFWTrafoSelection Value);
    bool IsCBConnectedNow() const;
    void SetACCurrent(double AValue, bool AdjustRef);
    void SetRegulationMode(TRegulationMode Value);
    double GetDACFrequency() const;
    void SetACFrequencyDirect(double Value, bool ReduceVoltage);
    void SetConnection(jx::signal::TConnection AConnection);
    void SetHWModel();
    // DAC counts for an AC value (volts, amperes in current regulation), always within the
    // range of the branch taken.
    double GetDACValue(double ACValue) const;
    bool ACCurrentInStabRange() const;
    bool ACCurrentStabilized() const;
    // The regulator of the regulation mode, once per processing cycle.
    bool DoRegulation();
    bool DoAutoVoltage();
    bool DoAutoCurrent();
    double RampSetPoint(double Target);
    // Plain stores (no device action, no notification).
    void SetRefACVoltage(double Value) { RefACVoltage = Value; }
    void SetRefACCurrent(double Value) { RefACCurrent = Value; }
    void SetMaxACCurrent(double Value) { MaxACCurrent = Value; }
    void SetMaxSystemACVoltage(double Value) { MaxSystemACVoltage = Value; }
    void SetACVoltRiseSpeed(double Value) { ACVoltRiseSpeed = Value; }
    void SetRegVoltPPart(double Value) { RegVoltPPart = Value; }
    void SetRegVoltIPart(double Value) { RegVoltIPart = Value; }
    void SetRegVoltIndPPart(double Value) { RegVoltIndPPart = Value; }
    void SetRegCurrPPart(double Value) { RegCurrPPart = Value; }
    void SetRegCurrIPart(double Value) { RegCurrIPart = Value; }
    void SetExternalACSource(bool Value) { ExternalACSource = Value; }
    void SetResonatingInductanceEnabled(bool Value) { ResonatingInductanceEnabled = Value; }
    void SetResetACRefVoltage(bool Value) { ResetACRefVoltage = Value; }
    void SetAutoVoltageEnabled(bool Value) { AutoVoltageEnabled = Value; }
    void SetIsAutoVoltageActive(bool Value) { IsAutoVoltageActive = Value; }
    void SetIsCBConnected(bool Value) { IsCBConnected = Value; }

    double MaxTrafoACVoltage = 0;
    double oldACRefCurr = 0;

    // Regulator state, touched only by the processing cycle.
    struct TSourceRegState {
        bool VoltStarted = false;
        double VoltIntegral = 0;
        uint32_t VoltIntegralTick = 0;
        int VoltBigErrCount = 0;
        double RampValue = 0;
        uint32_t RampTick = 0;
        bool RampHold = false;
        bool PreSelectionDone = false;
        uint32_t StepTick = 0;
        uint32_t StepBlock = 0; // the device's block count at the last amplitude step
        double CurrIntegral = 0;
        uint32_t CurrIntegralTick = 0;
        int CurrBigErrCount = 0;
    };
    TSourceRegState FSourceReg;
    // Complete blocks after an amplitude step before the voltage regulator steps again
    // (devices without a block count report 0 and are not held).
    static constexpr uint32_t cBlocksAfterStep = 2;
    // Longest time step of the voltage regulator's integral (s): its step time.
    static constexpr double cRegStepSeconds = 0.5;

private:
    // Sends an amplitude limited to 0 .. DACFullScale (an undefined value sends 0).
    void SendDACAmplitude(double Value);
    void StopExtAveraging();
};

// The one instance (null before creation and after shutdown).
extern TFWGlobal* FWGlobal;

} // namespace jx::instrument
