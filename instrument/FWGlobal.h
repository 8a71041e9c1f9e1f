#pragma once
// The instrument data module: exists once for the whole program. It composes the objects below
// (each on its own view of the module, its link: FWGlobalLinks.h), owns the device, the two
// current sensors, the notification bus and the simulation timer, runs the start-up check and
// tells every registered window about changes.
//
// Who owns what (threads, records, objects and their locks): docs/architecture.md, "Threads and
// what each owns" and the lock tables after it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include <QObject>
#include <QString>

#include "instrument/ConfigFiles.h"
#include "instrument/FWTypes.h"
#include "instrument/FWUnitGlobals.h"
#include "instrument/HVSupervision.h"
#include "instrument/InstrumentConfig.h"
#include "instrument/MainSettings.h"
#include "instrument/MeasSettingsStore.h"
#include "instrument/NoiseHandling.h"
#include "instrument/PageOps.h"
#include "instrument/ProcessingCycle.h"
#include "instrument/Ranging.h"
#include "instrument/ResultsRecords.h"
#include "instrument/Simulation.h"
#include "instrument/SourceControl.h"
#include "signal/CalcTypes.h"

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
class TUIDoubleData;
}

namespace jx::instrument {

class T61xxDeviceAbstract;
class TCurrentSensor;
class TRawDataStore;
class TValueCatalogue;

class TFWGlobal : public QObject {
    Q_OBJECT
public:
    // The creation handler: the module is complete when the constructor returns. The unit
    // globals (InitFWUnit) must be set before.
    explicit TFWGlobal(const TFWGlobalOptions& AOptions = {}, QObject* AParent = nullptr);
    // The shutdown handler.
    ~TFWGlobal() override;

    // ---- the composed objects ------------------------------------------------------------------
    TMainSettings& Main() { return FMain; } // the main thread's settings, hooks and switches
    const TMainSettings& Main() const { return FMain; }
    TInstrumentConfig& Config() { return FConfig; } // identity, model, command line, operator
    const TInstrumentConfig& Config() const { return FConfig; }
    TConfigFiles& ConfigFiles() { return FFiles; } // companion files, defaults, folders
    TValueCatalogue& Catalogue() { return *FCatalogue; }
    const TValueCatalogue& Catalogue() const { return *FCatalogue; }
    TSimulation& Sim() { return FSim; }
    const TSimulation& Sim() const { return FSim; }
    THVSupervision& Supervision() { return FSupervision; }
    const THVSupervision& Supervision() const { return FSupervision; }
    TSourceControl& Source() { return FSource; }
    const TSourceControl& Source() const { return FSource; }
    // The ranging is the cycle's: other threads read it; its stores are the operations below.
    const TRanging& Range() const { return FRange; }
    TProcessingCycle& Processing() { return FProcessing; }
    const TProcessingCycle& Processing() const { return FProcessing; }
    TCycleState& Cycle() { return FProcessing.Cycle(); }
    const TCycleState& Cycle() const { return FProcessing.Cycle(); }
    const TNoiseHandling& Noise() const { return FNoise; }
    // The three results records: a page changes them only through their named operations and
    // reads them only as copies taken under the record's lock.
    TResultsRecords& Records() { return FRecords; }
    const TResultsRecords& Records() const { return FRecords; }
    TRawDataStore& RawStore() { return *FRawStore; }
    const TRawDataStore& RawStore() const { return *FRawStore; }
    TPageOps& PageOps() { return FPageOps; }
    const TPageOps& PageOps() const { return FPageOps; }
    // The measurement settings as the calling thread sees them (the main thread its own, the
    // cycle the copy of its block, any other thread a copy taken under the lock), and the main
    // thread's setters, each published to the cycle at once.
    const TFWMeasSettings& MeasSet() const;
    TMeasSettingsSetters& MeasSettings() { return FMeasSettings; }

    T61xxDeviceAbstract* Device() const { return FMeasDev; }   // measuring device
    T61xxDeviceAbstract* ACSDevice() const { return FACSDev; } // calibration-source device
    // The notification bus (null only before it is created and after shutdown begins).
    jx::foundation::TWinMsgList* WinMsgList() const { return FWinMsgList.get(); }
    TCurrentSensor* Ref() const { return FRef.get(); }
    TCurrentSensor* Test() const { return FTest.get(); }
    const jx::signal::TUIDoubleData* UIData() const { return FUIData.get(); }
    jx::foundation::TLangManager* LM() const { return FLMRef; } // the language manager

    // ---- notifications and messages ------------------------------------------------------------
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
    // Shows a message of the cycle later, in the main thread, outside every lock.
    void PostUserMessage(const QString& AText);
    // The device's notifications, for the cycle and the windows.
    void WndProc(jx::platform::TMessage& Msg);
    void OnDeviceError(T61xxDeviceAbstract* Sender, uint32_t Status);
    void WMFWStartupState();

    // ---- the module's own operations -----------------------------------------------------------
    void SetUserMode(TJXUserMode Value);
    void SetSimulation(bool Value); // also starts the simulation timer
    void SetLanguage(int Value);    // applies, notifies and stores
    // Before every language change: the catalogue texts and the measured-value captions follow.
    void LMBeforeLanguageChanged();
    bool LoadSettings();
    bool LoadSettings(jx::platform::TCustomIniFile& Ini); // from a configuration text read
    bool StoreSettings();
    // Reads AdapterList again and finds AdapterIndex; False when the list could not be read.
    bool ReadAdapterList();
    // Zavra models: a unit alarm, an amplifier error, an unsafe output stage, a broken channel
    // or a supervision trip whose cause lasts.
    bool IsAlarm();
    void PwrAmpResetError(bool ForceIt);
    // Stores the error state; a change is posted to all windows as WM_ALARMS_CHANGED.
    void SetPwrAmpSuperVisionError(TPwrAmpErrorStates Value);
    static bool RunOnTouchScreen(int AWorkAreaWidth);
    void DefaultSensorValues(TResetSensorMode Mode, bool LoadDefault);
    void SetHVOn();
    void SetHVOff();
    // Sets the voltage limit (and the user limit to the accepted one) for this run only: the
    // configuration keeps the limits it had before.
    void SetNominalCapSwitch(jx::signal::TCapSwitch Value);
    void SetConnection(jx::signal::TConnection AConnection); // also switches the unit
    void SetHWModel();
    void SetOpMode(TFWOPMode Value);
    void SetEnableAutoRange(bool Value);
    void SetIsMeasuringStopped(bool Value);
    // The extended calculation: its switch alone, and the switch set under the working
    // record's lock with the averages started again.
    void SetEnableExtAveraging(bool Value);
    void SwitchExtAveraging(bool AOn);
    void NoiseReset(TNoiseHandling::TNoiseResetMode Mode);
    bool OnNoiseCalibration() const;
    void SetNoiseState(TNoiseState Value) { FNoise.SetState(Value); }
    bool SetHWRanges() { return FRange.SetHWRanges(); }
    bool DoAutoRange() { return FRange.DoAutoRange(); }
    // The ranging's stores (the cycle, and the simulated cycle in the main thread).
    void SetEnableAutoRangeValue(bool Value) { FRange.SetEnableAutoRange(Value); }
    void SetNoSignalCnValue(bool Value) { FRange.SetNoSignalCn(Value); }
    void SetNoSignalCx(bool Value) { FRange.SetNoSignalCx(Value); }
    void SetRangeSkipCount(int32_t Value) { FRange.SetRangeSkipCount(Value); }

    // ---- the simulation ------------------------------------------------------------------------
    void SimTimerTimer();
    void SimulateRawData();
    // The simulated unit's identification answer: maker, model, serial number and firmware
    // (the program's version), as a unit answers "*IDN?".
    void SimulatedIdentification();
    // In simulation: cuts a loaded block into the extracted channels (no device decoder then).
    void ExtractLoadedRawData();
    // In simulation: an empty scaled block gets ANrOfValues valid values in its voltage and
    // current channels (under the block's lock), so that the simulation window has a block.
    void SizeEmptySimulatedBlock(int32_t ANrOfValues);

    // ---- reads many callers use ----------------------------------------------------------------
    bool IsZavra() const { return FConfig.IsZavra(); }
    bool Is6125() const { return FConfig.Is6125(); }
    bool Is6105() const { return FConfig.Is6105(); }
    bool Is6085() const { return FConfig.Is6085(); }
    bool IsOilTester() const { return FConfig.IsOilTester(); }
    bool DataValid() { return FProcessing.DataValid(); }
    bool IsMeasuringAccurate() const { return FProcessing.IsMeasuringAccurate(); }
    bool IsOverflow() { return FProcessing.IsOverflow(); }
    void NoteMeasChange() { FProcessing.NoteMeasChange(); } // any thread
    void ResetAverages() { FProcessing.ResetAverages(); }
    double GetCn() const;
    static bool IsUSTConnection(jx::signal::TConnection AConnection);
    bool IsFahrenheidt() const;
    const jx::signal::TCalcSettings& GetCalcSettings() const { return MeasSet().CalcSettings; }
    const jx::signal::TCalcOptRec& GetCalcOptions() const { return MeasSet().CalcOptions; }
    double ADCFullScale() const;
    double ADCMaxVolt() const;
    QString ModelName() const { return FWUnit().InstrumentName; }
    QString ConfigFileName() const { return FWUnit().CFGFileName; }
    QString ProgramFolder() const { return FWUnit().CFGFolder; }
    QString IIRFilterName() const { return IIRFilterFileName(FMain.IIRFilter()); }
    static QString IIRFilterFileName(TIIRFilterMode AMode); // the filter's matrix file

    // ---- the pages' switches the cycle reads, and plain stores without any device action -------
    bool IsHVOn() const { return FIsHVOn; }
    bool InService() const { return FInService; }
    bool ExternalACSource() const { return FExternalACSource; }
    jx::signal::TCapSwitch NominalCapSwitch() const { return FNominalCapSwitch; }
    jx::signal::TConnection ActConnection() const { return FActConnection; }
    void SetHVOnState(bool Value) { FIsHVOn = Value; } // a state the unit has reported
    void SetInService(bool Value) { FInService = Value; } // the service page is active
    void SetExternalACSource(bool Value) { FExternalACSource = Value; }
    void SetNominalCapSwitchValue(jx::signal::TCapSwitch Value) { FNominalCapSwitch = Value; }
    void SetActConnection(jx::signal::TConnection Value); // the connection alone
    // Devices put in place of the module's own (the measuring and the source device).
    void SetDevices(T61xxDeviceAbstract* AMeasuring, T61xxDeviceAbstract* ASource);

private:
    void ShowMessage(const QString& AText, bool ErrorBox = false);
    void SetIIRFilter(TIIRFilterMode Value);
    void SwitchHVOff(bool AResetRef);
    void StopExtAveraging();
    // At the start of a block in a thread of its own: takes the published settings and the
    // sensors' tables.
    void TakeMeasSettings();

    // The members are made in this order (the constructor's initializer list follows it) and
    // destroyed in the reverse one. Each object's view of the module comes first and goes last,
    // as the objects hold references to them.
    struct TLinks;
    std::unique_ptr<TLinks> FLinks;
    // The devices the module made itself (FMeasDev and FACSDev point at them unless SetDevices
    // put others in their place).
    std::unique_ptr<T61xxDeviceAbstract> FDevice, FACSDevice;
    TResultsRecords FRecords;
    friend class TResultsRecordsTestSeam; // the tests' view of the records
    friend class TCycleStateTestSeam;     // and of the cycle's state
    T61xxDeviceAbstract* FMeasDev = nullptr;
    T61xxDeviceAbstract* FACSDev = nullptr;
    std::unique_ptr<jx::foundation::TWinMsgList> FWinMsgList;
    std::unique_ptr<TCurrentSensor> FRef, FTest;
    std::unique_ptr<jx::signal::TUIDoubleData> FUIData;
    jx::foundation::TLangManager* FLMRef = nullptr;
    std::atomic<bool> FIsHVOn{false}; // written by the main thread and the cycle (switching off)
    // The pages' switches (main thread) that the cycle reads.
    std::atomic<bool> FInService{false};
    std::atomic<bool> FExternalACSource{false};
    std::atomic<jx::signal::TCapSwitch> FNominalCapSwitch{jx::signal::capNone};
    std::atomic<jx::signal::TConnection> FActConnection{jx::signal::cnUSTA};
    TMeasSettingsStore FMeasSettings;
    mutable std::mutex FMessageTextsLock; // the two texts, each use alone
    QString FErrorMessage, FStartupMessage;
    QTimer* FSimTimer = nullptr;
    QTimer* FStatusTimer = nullptr;
    TMainSettings FMain;
    TInstrumentConfig FConfig;
    TConfigFiles FFiles;
    TProcessingCycle FProcessing;
    TCycleState& FCycle; // FProcessing's working state, for the module's own code
    TNoiseHandling FNoise;
    TSourceControl FSource;
    TRanging FRange;
    THVSupervision FSupervision;
    std::unique_ptr<TValueCatalogue> FCatalogue; // made first in the constructor's body
    std::unique_ptr<TRawDataStore> FRawStore;
    TSimulation FSim;
    TPageOps FPageOps{*this};
};

// The one instance (null before creation and after shutdown).
extern TFWGlobal* FWGlobal;

} // namespace jx::instrument
