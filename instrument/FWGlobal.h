#pragma once
// The instrument data module: exists once for the whole program. It owns the device, the three
// results records, the two current sensors, the measured-value catalogue, the calculator, the
// notification bus and the simulation timer; it holds the instrument settings of the
// configuration file, runs the start-up check and the processing cycle and tells every
// registered window about changes.
//
// Who owns what (threads, records, objects and their locks): docs/architecture.md, "Threads and
// what each owns" and the lock tables after it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>
#include <QString>

#include "instrument/ConfigFiles.h"
#include "instrument/CurrentSensor.h"
#include "instrument/FWTypes.h"
#include "instrument/FWUnitGlobals.h"
#include "instrument/HVSupervision.h"
#include "instrument/InstrumentConfig.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/MainSettings.h"
#include "instrument/MeasSettingsStore.h"
#include "instrument/MeasItem.h"
#include "instrument/NoiseHandling.h"
#include "instrument/PageOps.h"
#include "instrument/ProcessingCycle.h"
#include "instrument/Ranging.h"
#include "instrument/ResultsRecords.h"
#include "instrument/RawDataStore.h"
#include "instrument/Simulation.h"
#include "instrument/SourceControl.h"
#include "instrument/ValueCatalogue.h"
#include "signal/CalcTypes.h"
#include "signal/MeasValues.h"

class QTimer;
namespace jx::platform {
class TCustomIniFile;
struct TMessage;
}
namespace jx::foundation {
class TLangManager;
class TWinMsgList;
}
namespace jx::signal {
class IJXResultsHost;
class TUIDoubleData;
}
namespace jx::instrument {
class IDeviceHost;
}

namespace jx::instrument {

class TFWGlobal : public QObject {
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
    // The main thread's settings, the program's hooks and the calculator's switches.
    TMainSettings& Main() { return FMain; }
    const TMainSettings& Main() const { return FMain; }
    void SetSimulation(bool Value);
    // The simulation: its switch and the simulated test object (main thread).
    TSimulation& Sim() { return FSim; }
    const TSimulation& Sim() const { return FSim; }
    void SetLanguage(int Value);
    void OnDeviceError(T61xxDeviceAbstract* Sender, uint32_t Status);
    // Before every language change: the catalogue texts and the measured-value captions follow.
    void LMBeforeLanguageChanged();
    // Zavra models: a unit alarm, an amplifier error, an unsafe output stage, a broken channel
    // or a supervision trip whose cause lasts.
    bool IsAlarm();
    // Supervision of the unit while the high voltage is on (HVSupervision.h).
    THVSupervision& Supervision() { return FSupervision; }
    const THVSupervision& Supervision() const { return FSupervision; }
    void PwrAmpResetError(bool ForceIt);
    static bool RunOnTouchScreen(int AWorkAreaWidth);
    double GetCn() const;
    double Cn() const { return GetCn(); }
    // Sets the voltage limit (and the user limit to the accepted one) for this
    // run only: the configuration keeps the limits it had before.
    void SetNominalCapSwitch(jx::signal::TCapSwitch Value);
    void SetOpMode(TFWOPMode Value);
    void SetEnableAutoRange(bool Value);
    void SetIsMeasuringStopped(bool Value);
    // Stores the error state; a change is posted to all windows as WM_ALARMS_CHANGED.
    void SetPwrAmpSuperVisionError(TPwrAmpErrorStates Value);

    // ---- command line and model -----------------------------------------------------
    // Identity, model and its flags, the command line and the operator's settings of the
    // configuration (main thread).
    TInstrumentConfig& Config() { return FConfig; }
    const TInstrumentConfig& Config() const { return FConfig; }

    // ---- configuration ---------------------------------------------------------------
    bool LoadSettings();
    // The same from a configuration text already read.
    bool LoadSettings(jx::platform::TCustomIniFile& Ini);
    bool StoreSettings();
    // The configuration's companion files, the default and factory settings, the check of the
    // configuration and the program's folders (ConfigFiles.h).
    TConfigFiles& ConfigFiles() { return FFiles; }

    // ---- catalogue (TValueCatalogue) -------------------------------------------------
    // The measured-value catalogue (main thread; its display query also runs in the remote
    // server's thread).
    TValueCatalogue& Catalogue() { return *FCatalogue; }
    const TValueCatalogue& Catalogue() const { return *FCatalogue; }

    // ---- ranges ---------------------------------------------------------------
    void DefaultSensorValues(TResetSensorMode Mode, bool LoadDefault);
    bool SetHWRanges() { return FRange.SetHWRanges(); }
    bool DoAutoRange() { return FRange.DoAutoRange(); }
    // The ranging is the cycle's: other threads read it; its stores are the operations here.
    const TRanging& Range() const { return FRange; }

    // ---- start-up --------------------------------------------------------------------
    void WMFWStartupState();

    // ---- processing -------------------------------------------------------------
    // The device's notifications, for the cycle and the windows.
    void WndProc(jx::platform::TMessage& Msg);
    // The processing cycle (ProcessingCycle.h): its steps, its state and the state of the
    // measurement; the operations below are the ones many callers use.
    TProcessingCycle& Processing() { return FProcessing; }
    const TProcessingCycle& Processing() const { return FProcessing; }
    bool DataValid() { return FProcessing.DataValid(); }
    bool IsMeasuringAccurate() const { return FProcessing.IsMeasuringAccurate(); }
    bool IsOverflow() { return FProcessing.IsOverflow(); }
    void NoteMeasChange() { FProcessing.NoteMeasChange(); } // any thread
    void ResetAverages() { FProcessing.ResetAverages(); }
    static bool IsUSTConnection(jx::signal::TConnection AConnection);
    bool IsFahrenheidt() const;
    bool OnNoiseCalibration() const { return NoiseCalibrationRunning(); }
    void SetHVOn();
    void SetHVOff();

    // ---- simulation --------------------------------------------------------------------
    void SimTimerTimer();
    void SimulateRawData();
    // The simulated unit's identification answer: maker, model, serial number
    // and firmware (the program's version), as a unit answers "*IDN?".
    void SimulatedIdentification();

    // ---- plain reads (the results records reach them through their link, FWGlobalOps.cpp) ----
    const jx::signal::TCalcSettings& GetCalcSettings() const { return MeasSet().CalcSettings; }
    const jx::signal::TCalcOptRec& GetCalcOptions() const { return MeasSet().CalcOptions; }
    double ADCFullScale() const;
    double ADCMaxVolt() const;
    jx::signal::TConnection ActConnection() const { return FActConnection.load(); }
    QString ModelName() const { return FWUnit().InstrumentName; }
    QString ConfigFileName() const { return FWUnit().CFGFileName; }
    QString ProgramFolder() const { return FWUnit().CFGFolder; }

    // ---- measurement settings (TFWMeasSettings) ----------------------------------------------
    // The settings as the calling thread sees them: the main thread its own, the cycle the
    // copy it took at the start of its block, any other thread a copy taken under the lock.
    const TFWMeasSettings& MeasSet() const;
    // The main thread's setters (MeasSettingsStore.h): each change is published to the cycle
    // at once.
    TMeasSettingsSetters& MeasSettings() { return FMeasSettings; }

    // ---- owned objects -------------------------------------------------------------------------
    T61xxDeviceAbstract* Device() const { return FMeasDev; }     // measuring device
    T61xxDeviceAbstract* ACSDevice() const { return FACSDev; }   // calibration-source device
    // The notification bus (null only before it is created and after shutdown begins).
    jx::foundation::TWinMsgList* WinMsgList() const { return FWinMsgList.get(); }
    TCurrentSensor* Ref() const { return FRef.get(); }
    TCurrentSensor* Test() const { return FTest.get(); }
    const jx::signal::TUIDoubleData* UIData() const { return FUIData.get(); }
    jx::foundation::TLangManager* LM() const { return FLMRef; } // the language manager
    bool IsZavra() const { return FConfig.IsZavra(); }
    bool Is6125() const { return FConfig.Is6125(); }
    bool Is6105() const { return FConfig.Is6105(); }
    bool Is6085() const { return FConfig.Is6085(); }
    bool IsOilTester() const { return FConfig.IsOilTester(); }
    bool IsHVOn() const { return FIsHVOn; }
    bool InService() const { return FInService.load(); }
    void SetInService(bool Value) { FInService = Value; } // the service page is active
    bool ExternalACSource() const { return FExternalACSource.load(); }
    jx::signal::TCapSwitch NominalCapSwitch() const { return FNominalCapSwitch.load(); }
    // The connection alone (SetConnection also switches the unit).
    void SetActConnection(jx::signal::TConnection Value)
    {
        if (Value != FActConnection)
            NoteMeasChange();
        FActConnection = Value;
    }
    // Plain stores without any device action, for a state the unit has reported or a
    // device put in place of the module's own (the measuring and the source device).
    void SetHVOnState(bool Value) { FIsHVOn = Value; }
    void SetNominalCapSwitchValue(jx::signal::TCapSwitch Value) { FNominalCapSwitch = Value; }
    void SetDevices(T61xxDeviceAbstract* AMeasuring, T61xxDeviceAbstract* ASource)
    {
        FMeasDev = AMeasuring;
        FACSDev = ASource;
    }

    // ---- what the pages do to the cycle's records, and what they read of them -------------
    // The three results records and their named operations (ResultsRecords.h): a page changes
    // the cycle's records only through these, and reads them only as copies taken under the
    // record's lock.
    TResultsRecords& Records() { return FRecords; }
    const TResultsRecords& Records() const { return FRecords; }
    // The extended-averaging switch alone (set under the working record's lock), then the
    // averages start again.
    void SwitchExtAveraging(bool AOn);
    // In simulation: an empty scaled block gets ANrOfValues valid values in its voltage and
    // current channels (under the block's lock), so that the simulation window has a block.
    void SizeEmptySimulatedBlock(int32_t ANrOfValues);

private:
    // What the devices see of the module (FWGlobal.cpp); it outlives them.
    std::unique_ptr<IDeviceHost> FDeviceHost;
    // The devices the module made itself (FMeasDev and FACSDev point at them unless
    // SetDevices put others in their place).
    std::unique_ptr<T61xxDeviceAbstract> FDevice, FACSDevice;

public:
    // Reads AdapterList again and finds AdapterIndex; False when the list could not be read.
    bool ReadAdapterList();

    // The state of the noise calibration (held by Noise, which the cycle steps).
    TNoiseState GetNoiseState() const { return FNoise.State(); }
    void SetNoiseState(TNoiseState Value) { FNoise.SetState(Value); }

private:
    void ShowMessage(const QString& AText, bool ErrorBox = false);
    void SetIIRFilter(TIIRFilterMode Value);
    double SimAmplitudeFactor(const TCurrentSensor& S) const;

    // Owned objects: the three results records (ResultsRecords.h, with their lock order), the
    // device (one object, referenced as the measuring and the calibration-source device), the
    // bus, the sensors, the scaled data.
    class TRecordsLink;
    class TResultsLink; // the records' calculator host (IJXResultsHost)
    std::unique_ptr<IResultsRecordsHost> MakeRecordsLink();
    std::unique_ptr<jx::signal::IJXResultsHost> MakeResultsLink();
    std::unique_ptr<IResultsRecordsHost> FRecordsLink{MakeRecordsLink()};
    std::unique_ptr<jx::signal::IJXResultsHost> FResultsLink{MakeResultsLink()};
    TResultsRecords FRecords{*FRecordsLink};
    friend class TResultsRecordsTestSeam; // the tests' view of the records
    friend class TCycleStateTestSeam;     // and of the cycle's state
    T61xxDeviceAbstract* FMeasDev = nullptr;
    T61xxDeviceAbstract* FACSDev = nullptr;
    std::unique_ptr<jx::foundation::TWinMsgList> FWinMsgList;
    std::unique_ptr<TCurrentSensor> FRef, FTest;
    std::unique_ptr<jx::signal::TUIDoubleData> FUIData;
    jx::foundation::TLangManager* FLMRef = nullptr;
    // Source state: FIsHVOn is written by the main thread and by the cycle (switching off).
    std::atomic<bool> FIsHVOn{false};
    // Switches of the pages (main thread) that the cycle reads.
    std::atomic<bool> FInService{false};
    std::atomic<bool> FExternalACSource{false};
    std::atomic<jx::signal::TCapSwitch> FNominalCapSwitch{jx::signal::capNone};
    std::atomic<jx::signal::TConnection> FActConnection{jx::signal::cnUSTA};

    // The measurement settings (MeasSettingsStore.h): the main thread's, the published copy and
    // the cycle's copy per block; it asks the link which thread is the module's.
    class TMeasSettingsLink;
    std::unique_ptr<IMeasSettingsHost> MakeMeasSettingsLink();
    std::unique_ptr<IMeasSettingsHost> FMeasSettingsLink{MakeMeasSettingsLink()};
    TMeasSettingsStore FMeasSettings{*FMeasSettingsLink};
    bool OnMainThread() const;
    // Writes of the main thread (and of the cycle to its own members, which are never
    // published): the calling thread's copy.
    TFWMeasSettings& CycleMeasSet() { return FMeasSettings.Own(); }
    // At the start of a block in a thread of its own: takes the published settings and the
    // sensors' tables.
    void TakeMeasSettings();
    template <class F> void EditMeasSet(F AEdit) { FMeasSettings.Edit(AEdit); }

    // The error and start-up message texts (any thread writes and reads them, each use alone).
    mutable std::mutex FMessageTextsLock;
    QString FErrorMessage, FStartupMessage;
    QTimer* FSimTimer = nullptr;
    QTimer* FStatusTimer = nullptr;
    void SwitchHVOff(bool AResetRef);

    // ==== noise calibration, extended calculation and raw-data saving (FWGlobalNoise.cpp,
    // ==== FWGlobalMixedFreq.cpp, FWGlobalRawData.cpp) ==========================================
public:
    // Noise handling (the cycle steps it).
    void NoiseReset(TNoiseHandling::TNoiseResetMode Mode);
    bool NoiseCalibrationRunning() const;
    // Shows a message of the cycle later, in the main thread, outside every lock.
    void PostUserMessage(const QString& AText);

    // The extended calculation (the sweep exists only while the program gives one; it is not
    // owned).
    void SetEnableExtAveraging(bool Value);

    // Raw-data saving and loading, the replay of a recording in simulation and the scope's
    // trigger level (TRawDataStore, RawDataStore.h).
    TRawDataStore& RawStore() { return *FRawStore; }
    const TRawDataStore& RawStore() const { return *FRawStore; }
    // In simulation: cuts a loaded block into the extracted channels (no device decoder then).
    void ExtractLoadedRawData();

    // ---- high-voltage source: set-points, limits, taps, DAC mapping, regulators ---------------
    // The source control (FSource, SourceControl.h): callers reach it through Source(); the
    // operations here also switch the unit.
public:
    TSourceControl& Source() { return FSource; }
    const TSourceControl& Source() const { return FSource; }
    void SetConnection(jx::signal::TConnection AConnection);
    void SetHWModel();
    // A plain store (no device action, no notification).
    void SetExternalACSource(bool Value) { FExternalACSource = Value; }

private:
    void StopExtAveraging();

public:
    // ---- plain reads and stores of the records ----------------------------------------------------
    // The filter's matrix file.
    QString IIRFilterName() const { return IIRFilterFileName(FMain.IIRFilter()); }
    static QString IIRFilterFileName(TIIRFilterMode AMode);
    // The ranging's stores (the cycle, and the simulated cycle in the main thread)
    void SetEnableAutoRangeValue(bool Value) { FRange.SetEnableAutoRange(Value); }
    void SetNoSignalCnValue(bool Value) { FRange.SetNoSignalCn(Value); }
    void SetNoSignalCx(bool Value) { FRange.SetNoSignalCx(Value); }
    void SetRangeSkipCount(int32_t Value) { FRange.SetRangeSkipCount(Value); }

private:
    // ---- the state, one record per owner -------------------------------------------------------
    // The main thread's settings, hooks and switches (MainSettings.h); the cycle reads only
    // its atomics.
    TMainSettings FMain;
    // Identity and the operator's settings of the configuration (InstrumentConfig.h); it
    // reaches the rest of the module through the link (FWGlobalConfig.cpp).
    class TConfigLink;
    std::unique_ptr<IConfigHost> MakeConfigLink();
    std::unique_ptr<IConfigHost> FConfigLink{MakeConfigLink()};
    TInstrumentConfig FConfig{*FConfigLink};
    // The configuration's companion files and the folders, on their view of the module
    // (FWGlobalConfig.cpp).
    class TConfigFilesLink;
    std::unique_ptr<IConfigFilesHost> MakeConfigFilesLink();
    std::unique_ptr<IConfigFilesHost> FFilesLink{MakeConfigFilesLink()};
    TConfigFiles FFiles{*FFilesLink};
    // The processing cycle (ProcessingCycle.h) with its working state (CycleState.h), on its view
    // of the module (FWGlobalCycle.cpp). The state is written by the cycle, read by the other
    // threads through its readers and set by the pages through its named operations; the
    // module's own code reaches it as FCycle.
    class TProcessingLink;
    std::unique_ptr<IProcessingHost> MakeProcessingLink();
    std::unique_ptr<IProcessingHost> FProcessingLink{MakeProcessingLink()};
    TProcessingCycle FProcessing{*FProcessingLink};
    TCycleState& FCycle{FProcessing.Cycle()};
public:
    const TCycleState& Cycle() const { return FProcessing.Cycle(); }
    TCycleState& Cycle() { return FProcessing.Cycle(); }
    const TNoiseHandling& Noise() const { return FNoise; }
private:
    // The noise calibration (NoiseHandling.h), stepped by the cycle, on its view of the module
    // (FWGlobalNoise.cpp).
    class TNoiseLink;
    std::unique_ptr<INoiseHost> MakeNoiseLink();
    std::unique_ptr<INoiseHost> FNoiseLink{MakeNoiseLink()};
    TNoiseHandling FNoise{*FNoiseLink};
    // The source control and the ranging, each an object of its own with its state; they reach
    // the rest of the module through the links (FWGlobalSource.cpp, FWGlobalRange.cpp).
    class TSourceLink;
    class TRangeLink;
    std::unique_ptr<ISourceHost> MakeSourceLink();
    std::unique_ptr<IRangingHost> MakeRangeLink();
    std::unique_ptr<ISourceHost> FSourceLink{MakeSourceLink()};
    std::unique_ptr<IRangingHost> FRangeLink{MakeRangeLink()};
    TSourceControl FSource{*FSourceLink};
    TRanging FRange{*FRangeLink};
    // The high-voltage supervision, on its view of the module (FWGlobal.cpp).
    class TSupervisionLink;
    std::unique_ptr<IHVSupervisionHost> MakeSupervisionLink();
    std::unique_ptr<IHVSupervisionHost> FSupervisionLink{MakeSupervisionLink()};
    THVSupervision FSupervision{*FSupervisionLink};
    // The measured-value catalogue and its display state (main thread), on its view of the
    // module (FWGlobalCatalogue.cpp); made first of all.
    std::unique_ptr<ICatalogueHost> FCatalogueHost;
    std::unique_ptr<TValueCatalogue> FCatalogue;
    void CreateCatalogue();
    // The raw data: saves, loads and the replay of a recording, its trigger level (any thread
    // through the store's atomics), on its view of the module (FWGlobalRawData.cpp).
    class TRawDataHost;
    std::unique_ptr<IRawDataHost> FRawStoreHost;
    std::unique_ptr<TRawDataStore> FRawStore;
    void CreateRawDataStore();
    // The simulation: its switch, the simulated test object, the outside calibrator and the
    // generator (Simulation.h; main thread, the simulated cycle runs there too), on its view of
    // the module (FWGlobalSim.cpp).
    class TSimLink;
    std::unique_ptr<ISimulationHost> MakeSimLink();
    std::unique_ptr<ISimulationHost> FSimLink{MakeSimLink()};
    TSimulation FSim{*FSimLink};

    // ---- operations for the pages (PageOps.h) ---------------------------------------------
public:
    TPageOps& PageOps() { return FPageOps; }
    const TPageOps& PageOps() const { return FPageOps; }

private:
    TPageOps FPageOps{*this};
};

// The one instance (null before creation and after shutdown).
extern TFWGlobal* FWGlobal;

} // namespace jx::instrument
