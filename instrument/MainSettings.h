#pragma once
// The main thread's part of the instrument data module: its start-up parameters, the program's
// hooks, the strip printer, the network adapters, the model list, the language manager, the
// unit's addresses, the calculator's switches the control page sets, the filter choice, the
// calibration mode, the session's user mode and the start-up check's state.
//
// Threads. Written by the main thread. What the processing cycle reads of it is an atomic (the
// calculator's switches, the filter choice, the calibration mode, the user mode, the trafo
// message switch and the terminate request, which the cycle also sets); the rest is the main
// thread's alone. No lock of its own (docs/architecture.md, the owner table).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

#include "bus/GPTPrinters.h"
#include "bus/IPSettings.h"
#include "foundation/LangManager.h"
#include "instrument/DeviceHost.h"
#include "instrument/FWTypes.h"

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
    TDeviceFactory Devices;           // the devices outside simulation (default: the bare device)
};

class TMainSettings {
public:
    using TLanguageHook = std::function<void(jx::foundation::TLangManager*)>;
    using TRemoteHook = std::function<bool()>;
    using TStoreCalibrationHook = std::function<void(jx::platform::TCustomIniFile&)>;

    TMainSettings() = default;
    TMainSettings(const TMainSettings&) = delete;
    TMainSettings& operator=(const TMainSettings&) = delete;

    // ---- start-up parameters and the program's hooks --------------------------------------------
    const TFWGlobalOptions& Options() const { return FOptions; }
    void SetOptions(const TFWGlobalOptions& Value) { FOptions = Value; }
    // After every language change, for the user-interface layer (the touch controls' base data
    // module takes the manager there).
    void SetOnLanguageManagerChanged(TLanguageHook Value) { FOnLanguageManagerChanged = std::move(Value); }
    void LanguageManagerChanged(jx::foundation::TLangManager* ALM) const;
    // True while a host has the instrument under remote control (the hook is asked; none: false).
    bool IsRemoteControlled() const { return FIsRemoteControlled && FIsRemoteControlled(); }
    bool HasRemoteControlHook() const { return bool(FIsRemoteControlled); }
    void SetIsRemoteControlled(TRemoteHook Value) { FIsRemoteControlled = std::move(Value); }
    // While set (a calibration run, until its results are taken), writes into the stored
    // configuration the calibration values it must keep in place of the sensors' present ones.
    bool HasStoreCalibrationHook() const { return bool(FOnStoreCalibration); }
    void SetOnStoreCalibration(TStoreCalibrationHook Value) { FOnStoreCalibration = std::move(Value); }
    void StoreCalibration(jx::platform::TCustomIniFile& Ini) const;
    // Also asked for by the cycle (a missing filter file).
    bool TerminateRequested() const { return FTerminateRequested.load(); }
    void RequestTerminate() { FTerminateRequested = true; }

    // ---- owned objects of the main thread -------------------------------------------------------
    // The strip printer on the configuration's port; opened at start.
    jx::bus::TGPTPrinter* LinePrinter() const { return FLinePrinter.get(); }
    void SetLinePrinter(std::unique_ptr<jx::bus::TGPTPrinter> Value) { FLinePrinter = std::move(Value); }
    // The language manager (made first, freed last).
    jx::foundation::TLangManager* LangManager() const { return FLM.get(); }
    void SetLangManager(std::unique_ptr<jx::foundation::TLangManager> Value) { FLM = std::move(Value); }
    // The computer's network adapters, read at start outside simulation, and the position of
    // the one carrying ETHDeviceIPAddrLocal (-1: none). The network settings tool is left to
    // the operator.
    const jx::bus::TAdapterConfigAr& AdapterList() const { return FAdapterList; }
    jx::bus::TAdapterConfigAr& AdapterList() { return FAdapterList; }
    int AdapterIndex() const { return FAdapterIndex; }
    void SetAdapterIndex(int Value) { FAdapterIndex = Value; }
    const QStringList& JXModelList() const { return FJXModelList; }
    QStringList& JXModelList() { return FJXModelList; }
    // The debug window's edit while the "/DBG" window is open.
    QObject* DbgMemo() const { return FDbgMemo; }
    void SetDbgMemo(QObject* Value) { FDbgMemo = Value; }

    // ---- the unit -------------------------------------------------------------------------------
    bool IsETHDevice() const { return FIsETHDevice; }
    void SetIsETHDevice(bool Value) { FIsETHDevice = Value; }
    QString ETHDeviceIPAddrLocal() const { return FETHDeviceIPAddrLocal; }
    QString ETHDeviceIPAddrHost() const { return FETHDeviceIPAddrHost; }
    void SetETHDeviceIPAddrs(const QString& ALocal, const QString& AHost)
    {
        FETHDeviceIPAddrLocal = ALocal;
        FETHDeviceIPAddrHost = AHost;
    }

    // ---- the calculator's switches the control page sets while the cycle runs -------------------
    bool FrequencyVariation() const { return FFrequencyVariation; }
    void SetFrequencyVariation(bool Value) { FFrequencyVariation = Value; }
    bool MinMaxDetection() const { return FMinMaxDetection; }
    void SetMinMaxDetection(bool Value) { FMinMaxDetection = Value; }
    bool ContPhiSensor() const { return FContPhiSensor; }
    void SetContPhiSensor(bool Value) { FContPhiSensor = Value; }
    bool MixedPhiSensor() const { return FMixedPhiSensor; }
    void SetMixedPhiSensor(bool Value) { FMixedPhiSensor = Value; }
    double MinDeltaFreq() const { return FMinDeltaFreq; }
    void SetMinDeltaFreq(double Value) { FMinDeltaFreq = Value; }
    double MinFrequency() const { return FMinFrequency; }
    void SetMinFrequency(double Value) { FMinFrequency = Value; }
    double MaxFrequency() const { return FMaxFrequency; }
    void SetMaxFrequency(double Value) { FMaxFrequency = Value; }
    // The filter of the mixed-frequency calculation: chosen by the cycle's noise handling and by
    // the extended calculation's switch (its matrix is in the working record).
    TIIRFilterMode IIRFilter() const { return FIIRFilter.load(); }
    void SetIIRFilterValue(TIIRFilterMode Value) { FIIRFilter = Value; }
    TCalibrationMode CalibrationMode() const { return FCalibrationMode; }
    void SetCalibrationMode(TCalibrationMode Value) { FCalibrationMode = Value; }
    // The session's user mode (never stored: the command line and the service page set it);
    // the cycle, the value formatting and the supervision read it.
    TJXUserMode UserMode() const { return FUserMode.load(); }
    void SetUserModeValue(TJXUserMode Value) { FUserMode = Value; }
    // Read when the cycle's supervision lowers the limit.
    bool DiscardTrafoSwitchMsg() const { return FDiscardTrafoSwitchMsg.load(); }
    void SetDiscardTrafoSwitchMsg(bool Value) { FDiscardTrafoSwitchMsg = Value; }

    // ---- the start-up check ---------------------------------------------------------------------
    bool StartupBusy() const { return FStartupBusy; }
    void SetStartupBusy(bool Value) { FStartupBusy = Value; }
    uint32_t CalStartTicks() const { return FCalStartTicks; }
    void SetCalStartTicks(uint32_t Value) { FCalStartTicks = Value; }
    double CalDiff() const { return FCalDiff; }
    void SetCalDiff(double Value) { FCalDiff = Value; }

private:
    TLanguageHook FOnLanguageManagerChanged;
    TRemoteHook FIsRemoteControlled;
    TStoreCalibrationHook FOnStoreCalibration;
    std::unique_ptr<jx::bus::TGPTPrinter> FLinePrinter;
    jx::bus::TAdapterConfigAr FAdapterList;
    int FAdapterIndex = -1;
    QStringList FJXModelList;
    std::unique_ptr<jx::foundation::TLangManager> FLM;
    TFWGlobalOptions FOptions;
    std::atomic<bool> FTerminateRequested{false};
    bool FIsETHDevice = false;
    QString FETHDeviceIPAddrLocal, FETHDeviceIPAddrHost;
    std::atomic<bool> FFrequencyVariation{true}, FMinMaxDetection{false};
    std::atomic<bool> FContPhiSensor{false}, FMixedPhiSensor{false};
    std::atomic<double> FMinDeltaFreq{0.3}, FMinFrequency{5}, FMaxFrequency{1000};
    std::atomic<TIIRFilterMode> FIIRFilter{iir0_153Hz};
    std::atomic<TCalibrationMode> FCalibrationMode{calOff};
    QObject* FDbgMemo = nullptr;
    std::atomic<TJXUserMode> FUserMode{usrNormal};
    std::atomic<bool> FDiscardTrafoSwitchMsg{false};
    uint32_t FCalStartTicks = 0;
    double FCalDiff = 0;
    bool FStartupBusy = false;
};

} // namespace jx::instrument
