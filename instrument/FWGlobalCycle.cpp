// The processing cycle of the instrument data module: the device's notifications to the cycle,
// and the link through which the cycle (ProcessingCycle.h) reaches the rest of the module.
#include "instrument/FWGlobalLinks.h"

#include "instrument/MixedFreq.h"
#include "instrument/RawDataStore.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::platform::TMessage;

// The module takes its own step before it forwards a notification, so a window that reacts to the
// message finds that step already run. Messages without a case of their own are left alone here
// but still forwarded.
void TFWGlobal::WndProc(TMessage& Msg)
{
    switch (Msg.Msg) {
    case WM_CH_FAST_RAW_DATA:
        FProcessing.WMChFastRawData(Msg);
        // A raw data block also drives the startup step, after the block has gone through the
        // cycle; WM_FW_STARTUP_STATE asks for the same step without a block.
        WMFWStartupState();
        break;
    case WM_FW_DEVICE_STATUS:
        FProcessing.WMFWDeviceStatus(Msg);
        break;
    case WM_FW_STARTUP_STATE:
        WMFWStartupState();
        break;
    default:
        break;
    }
    if (FWinMsgList)
        FWinMsgList->PostNotifyAll(Msg.Msg, Msg.WParam, Msg.LParam);
}

// The answer depends on the argument alone, so the links can call it without a module object. The
// combined cnUSTA_B counts just like the two single connections.
bool TFWGlobal::IsUSTConnection(TConnection AConnection)
{
    return AConnection == cnUSTA || AConnection == cnUSTB || AConnection == cnUSTA_B;
}

// Decided from the unit text of the working record: °F may stand anywhere in it, so "20 °F" would
// give true and "°C" gives false.
bool TFWGlobal::IsFahrenheidt() const
{
    return FRecords.FWorking->TemperatureUnit.contains(QStringLiteral("°F"));
}

// ---- the cycle's view of the module ---------------------------------------------------------------

// The module's source, ranging and noise calibration as the cycle sees them.
class TCycleSourceView final : public IProcessingSource {
public:
    // Keeps only a reference and caches nothing, so two calls within one block can return
    // different values if the source changes in between.
    explicit TCycleSourceView(TSourceControl& AOwner) : S(AOwner) {}
    TFWOPMode OpMode() const override { return S.OpMode(); }
    TRegulationMode RegulationMode() const override { return S.RegulationMode(); }
    double RefACVoltage() const override { return S.RefACVoltage(); }
    double RefACCurrent() const override { return S.RefACCurrent(); }
    double ACSourceFrequency() const override { return S.ACSourceFrequency(); }
    bool ACVoltInRange(double ARange) const override { return S.ACVoltInRange(ARange); }
    bool ACVoltageInStabRange() const override { return S.ACVoltageInStabRange(); }
    bool ACVoltageStabilized() const override { return S.ACVoltageStabilized(); }
    bool ResonatingInductanceEnabled() const override { return S.ResonatingInductanceEnabled(); }
    void SetMaxACVoltage(double Value) override { S.SetMaxACVoltage(Value); }
    bool DoRegulation() override { return S.DoRegulation(); }

private:
    TSourceControl& S;
};

// The no-signal marks for Cn and Cx are kept in TRanging and not in this view; the results of
// DoAutoRange and SetHWRanges are passed on unchanged for the cycle to act on.
class TCycleRangingView final : public IProcessingRanging {
public:
    explicit TCycleRangingView(TRanging& AOwner) : R(AOwner) {}
    bool DoAutoRange() override { return R.DoAutoRange(); }
    bool SetHWRanges() override { return R.SetHWRanges(); }
    bool NoSignalCn() const override { return R.NoSignalCn(); }
    bool NoSignalCx() const override { return R.NoSignalCx(); }
    void SetNoSignalCn(bool Value) override { R.SetNoSignalCn(Value); }
    void SetNoSignalCx(bool Value) override { R.SetNoSignalCx(Value); }
    int32_t RangeSkipCount() const override { return R.RangeSkipCount(); }
    void SetAutoRangeTicks(uint32_t Value) override { R.SetAutoRangeTicks(Value); }

private:
    TRanging& R;
};

class TCycleNoiseView final : public IProcessingNoise {
public:
    explicit TCycleNoiseView(TNoiseHandling& AOwner) : N(AOwner) {}
    TNoiseState State() const override { return N.State(); }
    void SetState(TNoiseState S) override { N.SetState(S); }
    void Reset(TNoiseResetMode Mode) override { N.Reset(Mode); }
    // The detection is handed on as a callable and not as a result, so this view runs no detection
    // itself.
    void Step(uint32_t ANow, const std::function<TNoiseDetection()>& ADetect) override { N.Step(ANow, ADetect); }

private:
    TNoiseHandling& N;
};

class TFWGlobal::TLinks::TProcessingLink final : public IProcessingHost {
public:
    // Runs while the module is still being constructed, as the links are made before its other
    // members. It may therefore only bind references to FSource, FRange and FNoise and must not
    // call them. G is declared before the views because they are initialized from it.
    explicit TProcessingLink(TFWGlobal& AOwner) : G(AOwner), FSourceView(G.FSource), FRangingView(G.FRange), FNoiseView(G.FNoise) {}
    // Can be null, as in a module without a device, so the caller has to test it before use.
    T61xxDeviceAbstract* MeasDevice() const override { return G.FMeasDev; }
    // Ref and Test are dereferenced without a test: both sensors must exist before the cycle asks
    // for them.
    TCurrentSensor& Ref() const override { return *G.FRef; }
    TCurrentSensor& Test() const override { return *G.FTest; }
    TUIDoubleData* UIData() const override { return G.FUIData.get(); }
    TResultsRecords& Records() const override { return G.FRecords; }
    IProcessingSource& Source() const override { return FSourceView; }
    IProcessingRanging& Range() const override { return FRangingView; }
    TMainSettings& Main() const override { return G.FMain; }
    IProcessingNoise& Noise() const override { return FNoiseView; }
    bool IsReplayBlock() const override { return G.FRawStore->IsReplayBlock(); }
    void ApplyReplaySettings() override { G.FRawStore->ApplyReplaySettings(); }
    double RawTrgLevel() const override { return G.FRawStore->TrgLevel(); }
    void PostNotifyAll(uint32_t Msg, intptr_t WParam, intptr_t LParam) override
    {
        // Without a window list the notification is dropped, so the cycle need not know whether
        // one exists.
        if (G.FWinMsgList)
            G.FWinMsgList->PostNotifyAll(Msg, WParam, LParam);
    }
    void SendNotifyAll(uint32_t Msg, intptr_t WParam, intptr_t LParam) override
    {
        if (G.FWinMsgList)
            G.FWinMsgList->SendNotifyAll(Msg, WParam, LParam);
    }
    const TFWMeasSettings& MeasSet() const override { return G.MeasSet(); }
    // Writable, unlike MeasSet. The noise calibration holds its cMaxFreq through the same Own(),
    // so replacing the settings as a whole here would also replace a held limit.
    TFWMeasSettings& CycleMeasSet() override { return G.FMeasSettings.Own(); }
    // Does nothing on the main thread, where the simulation's cycle runs. On another thread it
    // takes the sensors' tables and then the settings; until it is called, the block works with
    // what was taken before.
    void TakeMeasSettings() override { G.TakeMeasSettings(); }
    bool Simulation() const override { return G.FSim.Simulation(); }
    bool IsZavra() const override { return G.IsZavra(); }
    bool IsOilTester() const override { return G.IsOilTester(); }
    bool Is6125() const override { return G.Is6125(); }
    bool Is6105() const override { return G.Is6105(); }
    bool Is6085() const override { return G.Is6085(); }
    bool IsHVOn() const override { return G.FIsHVOn; }
    // Changes only the flag that IsHVOn reads; the request to switch off goes through SetHVOff.
    void SetHVOnState(bool Value) override { G.FIsHVOn = Value; }
    bool InService() const override { return G.FInService; }
    bool ExternalACSource() const override { return G.FExternalACSource; }
    TCapSwitch NominalCapSwitch() const override { return G.FNominalCapSwitch; }
    TConnection ActConnection() const override { return G.FActConnection; }
    bool IsUSTConnection(TConnection AConnection) const override { return TFWGlobal::IsUSTConnection(AConnection); }
    double Cn() const override { return G.GetCn(); }
    double ADCFullScale() const override { return G.ADCFullScale(); }
    // False in simulation, without a device or while StartupState is not 0, whatever the noise
    // state says, so it can differ from a test of Noise().State().
    bool OnNoiseCalibration() const override { return G.OnNoiseCalibration(); }
    bool IsAlarm() override { return G.IsAlarm(); }
    void NoteSkipped(TStreamSupervision::TSkip AWhy) override { G.FSupervision.NoteSkipped(AWhy); }
    void NoteProcessed(uint32_t ATick, uint32_t ABlocks, uint32_t AGaps) override
    {
        G.FSupervision.NoteProcessed(ATick, ABlocks, AGaps);
    }
    void SettingsChanged(bool Storing, uint16_t LParam) override { G.SettingsChanged(Storing, LParam); }
    void SetHVOff() override { G.SetHVOff(); }
    void LinkBroken() override { G.FSupervision.SupervisionLost(THVSupervision::saLinkBroken); }
    void SetNominalCapSwitch(TCapSwitch Value) override { G.SetNominalCapSwitch(Value); }
    void SetIIRFilter(TIIRFilterMode Value) override { G.SetIIRFilter(Value); }
    // Calls the setter directly and not SwitchExtAveraging, which locks the working record: the
    // cycle already holds that lock.
    void SetEnableExtAveraging(bool Value) override { G.SetEnableExtAveraging(Value); }
    void SetPwrAmpSuperVisionError(TPwrAmpErrorStates Value) override { G.SetPwrAmpSuperVisionError(Value); }
    void Resimulate() override { G.SimulateRawData(); }
    void ExtractLoadedRawData() override { G.ExtractLoadedRawData(); }
    // ExtCalc must exist here and in SweepCheckRestart; SetEnableExtAveraging switches the
    // extended calculation on only if it does.
    void SweepBlockStep(TJXResultsExt& AWorking) override { G.FCycle.W.ExtCalc->BlockStep(G, AWorking); }
    void SweepCheckRestart() override { G.FCycle.W.ExtCalc->CheckRestart(G); }

private:
    TFWGlobal& G;
    // The views are mutable because the const accessors hand them out as non-const interfaces.
    mutable TCycleSourceView FSourceView;
    mutable TCycleRangingView FRangingView;
    mutable TCycleNoiseView FNoiseView;
};

// The caller owns the link, which keeps G by reference and must not outlive it.
std::unique_ptr<IProcessingHost> TFWGlobal::TLinks::MakeProcessingLink(TFWGlobal& G)
{
    return std::make_unique<TProcessingLink>(G);
}

} // namespace jx::instrument
