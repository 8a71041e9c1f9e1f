/*
 * Declares the thin classes through which service pages and tool windows reach the data module.
 * Each holds only a reference to TFWGlobal and caches nothing, so several adapters over one module
 * always agree. Simple queries and commands are forwarded inline, while those that copy structures
 * or choose between calls are defined in the source file. Modes, connections and gains cross these
 * interfaces as plain integers and are cast back to the module's enums without a range check.
 */
#pragma once
// The program's adapters of the service pages and tool windows over the
// instrument data module: the hand control of the control frame and the
// voltage selector, the interface information of the "ETH Info" page, and the
// host of the debug and extended-calculation windows. Each reaches the module
// through its operations for the pages only.
#include "app/JXHandControl.h"
#include "app/JXLinkInfo.h"
#include "instrument/FWGlobal.h"
#include "instrument/ui/FrmExtCalc.h"
#include "instrument/ui/JXDebugWindow.h"

// Only pointers to these classes are used here, so declarations are enough. They must stay outside
// jx::app, or they would name new classes in that namespace instead of the Qt ones.
class QLabel;
class QSlider;

namespace jx::app {

// What the track bars read of the data module, taken at once.
TVoltDialState VoltDialStateOf(const jx::instrument::TFWGlobal& FW);
// Overloads of the voltage selector functions that take the module instead of a ready state. Each
// call takes a fresh state first.
void SetVoltTrackBar(const jx::instrument::TFWGlobal& FW, QLabel* Title, QLabel* Value, QSlider* TrackBar);
double GetVoltTrackBar(const jx::instrument::TFWGlobal& FW, QLabel* Title, QLabel* Value, QSlider* TrackBar);

// Does not own the module, which must outlive it. Some setters go to Source() and others directly
// to the unit through PageOps(), so similar names can have different targets.
class TJXFWHandControl : public IJXHandControl {
public:
    explicit TJXFWHandControl(jx::instrument::TFWGlobal& AFW) : FW(AFW) {}

    THandUnit Unit() const override;
    THandInput Input(bool ARef) const override;
    THandOptions Options() const override;
    // Builds the state anew on each call; keep the result when several values have to match.
    TVoltDialState VoltDialState() const override { return VoltDialStateOf(FW); }
    int OpMode() const override { return int(FW.Source().OpMode()); }
    int Connection() const override { return int(FW.ActConnection()); }
    bool Simulation() const override { return FW.Sim().Simulation(); }
    bool IsZavra() const override { return FW.IsZavra(); }
    bool IsHVOn() const override { return FW.IsHVOn(); }
    bool EnableAutoRange() const override { return FW.Range().EnableAutoRange(); }
    // Any state except nsOff counts as on, so a state added to the enum later reads as on without
    // a change here.
    bool NoiseReductionOn() const override { return FW.Noise().State() != jx::instrument::nsOff; }
    bool OnNoiseCalibration() const override { return FW.OnNoiseCalibration(); }
    bool SetupCFGIsValid() const override { return FW.Config().SetupCFGIsValid(); }
    bool IsMeasuringStopped() const override { return FW.Cycle().IsMeasuringStopped(); }
    double MaxACVoltage() const override { return FW.Source().MaxACVoltage(); }
    double MaxSystemACVoltage() const override { return FW.Source().MaxSystemACVoltage(); }
    double ACSourceFrequency() const override { return FW.Source().ACSourceFrequency(); }
    double DACValueOf(double AVolts) const override { return FW.Source().GetDACValue(AVolts); }
    jx::signal::RJXgDResults ReaderValues() const override { return FW.Records().ReaderValues(); }
    int ScaledBlockValids() const override { return int(FW.Records().ScaledBlockValids()); }
    QString ConfigFileName() const override { return FW.ConfigFileName(); }

    void SetOptions(const THandOptions& AOptions) override;
    void StoreSettings() override;
    // The number is cast unchecked, so the caller must pass a value of TFWOPMode, for instance one
    // obtained from OpMode().
    void SetOpMode(int AMode) override { FW.SetOpMode(jx::instrument::TFWOPMode(AMode)); }
    void SetConnection(int AConnection) override { FW.SetConnection(jx::signal::TConnection(AConnection)); }
    void SetUnitGain(THandGainStage AStage, int AGain) override;
    // This setter and the next two address the unit through PageOps(), whereas SetACVoltage() and
    // SetACSourceFrequency() go through Source(). They are not interchangeable.
    void SetDACAmplitude(uint32_t AValue) override { FW.PageOps().SetUnitDACAmplitude(AValue); }
    void SetDACVoltageEff(double AValue) override { FW.PageOps().SetUnitDACVoltageEff(AValue); }
    void SetDACFrequency(double AValue) override { FW.PageOps().SetUnitDACFrequency(AValue); }
    bool SelectShunt(bool ARef, int AIdx) override { return FW.PageOps().SelectShunt(ARef, AIdx); }
    void ResetAverages() override { FW.ResetAverages(); }
    void SetAutoDetectNoiseReduction(bool AOn) override { FW.Cycle().SetAutoDetectNoiseReduction(AOn); }
    void SetEnableAutoRange(bool AOn) override { FW.SetEnableAutoRange(AOn); }
    // The flag ends up in the same parameter of Source().SetACVoltage() that the instrument
    // adapter calls ApplyNow.
    void SetACVoltage(double AValue, bool AAdjustRef) override { FW.Source().SetACVoltage(AValue, AAdjustRef); }
    void SetMaxACVoltage(double AValue) override { FW.Source().SetMaxACVoltage(AValue); }
    void SetACSourceFrequency(double AValue) override { FW.Source().SetACSourceFrequency(AValue); }
    // The hand control has no change code to report and always passes 0.
    void SettingsChanged(bool AStoring) override { FW.SettingsChanged(AStoring, 0); }
    void SetHVOn(bool AOn) override;
    void NoiseReset() override;
    // Sets the state to nsOff directly, while NoiseReset() goes through the module's own reset
    // call.
    void NoiseReductionOff() override { FW.SetNoiseState(jx::instrument::nsOff); }
    // A page should unregister with the same handle before it is destroyed, as the handle is
    // passed on as a bare pointer.
    void RegisterPage(jx::platform::TNotifyTarget* AHandle) override { FW.PageOps().RegisterPage(AHandle); }
    void UnRegisterPage(jx::platform::TNotifyTarget* AHandle) override { FW.PageOps().UnRegisterPage(AHandle); }

private:
    jx::instrument::TFWGlobal& FW;
};

// Reads the link state and gives low-level access to the unit for the interface page. It holds the
// module by reference and must not outlive it.
class TJXFWLinkInfo : public IJXLinkInfo {
public:
    explicit TJXFWLinkInfo(jx::instrument::TFWGlobal& AFW) : FW(AFW) {}

    uint32_t CycleTime() const override { return FW.Cycle().CycleTime(); }
    TLinkCounters Counters() const override;
    QString DeviceId() const override;
    bool InService() const override { return FW.InService(); }
    // Output comes first and input second, here as in ReleaseTraceWindows(). The release should
    // name the same two objects before they are destroyed.
    void SetTraceWindows(QObject* AOutput, QObject* AInput) override { FW.PageOps().SetLinkTraceWindows(AOutput, AInput); }
    void ReleaseTraceWindows(QObject* AOutput, QObject* AInput) override
    {
        FW.PageOps().ReleaseLinkTraceWindows(AOutput, AInput);
    }
    bool SendLine(const QByteArray& ALine, bool AQuery) override { return FW.PageOps().SendLinkLine(ALine, AQuery); }
    // The register's content comes back through AValue, the outcome through the return value.
    // WriteRegister() returns nothing, so reading the register again is the way to confirm a
    // write.
    bool ReadRegister(uint32_t AAddress, uint32_t& AValue) override { return FW.PageOps().ReadUnitRegister(AAddress, AValue); }
    void WriteRegister(uint32_t AAddress, uint32_t AValue) override { FW.PageOps().WriteUnitRegister(AAddress, AValue); }
    void ForceBusReset() override;
    QStringList RestartHostController() override;
    // This interface offers no matching RegisterPage(); registration has to go through another
    // adapter, such as the hand control or the page bus, which use the same PageOps().
    void UnRegisterPage(jx::platform::TNotifyTarget* AHandle) override { FW.PageOps().UnRegisterPage(AHandle); }

private:
    jx::instrument::TFWGlobal& FW;
};

// The host of the debug window and of the extended-calculation window.
class TJXFWToolHost : public jx::instrument::ui::IDebugWindowHost, public jx::instrument::IExtCalcHost {
public:
    // One object serves both windows, so both work on the same module.
    explicit TJXFWToolHost(jx::instrument::TFWGlobal& AFW) : FW(AFW) {}

    bool DebugWindowWanted() const override { return FW.Config().DebugWindow(); }
    void SetDebugMemo(QObject* AMemo) override { FW.Main().SetDbgMemo(AMemo); }
    // Attaching hands the pointer to the measuring cycle, but releasing goes through PageOps().
    // The window must release the same sweep before destroying it.
    void AttachExtCalc(jx::instrument::TExtCalcSweep* ASweep) override { FW.Cycle().SetExtCalc(ASweep); }
    void ReleaseExtCalc(jx::instrument::TExtCalcSweep* ASweep) override { FW.PageOps().ReleaseExtCalc(ASweep); }

private:
    jx::instrument::TFWGlobal& FW;
};

} // namespace jx::app
