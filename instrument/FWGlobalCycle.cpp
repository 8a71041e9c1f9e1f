// The processing cycle of the instrument data module: the device's notifications to the cycle,
// and the link through which the cycle (ProcessingCycle.h) reaches the rest of the module.
#include "instrument/FWGlobalLinks.h"

#include "instrument/MixedFreq.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::platform::TMessage;

void TFWGlobal::WndProc(TMessage& Msg)
{
    switch (Msg.Msg) {
    case WM_CH_FAST_RAW_DATA:
        FProcessing.WMChFastRawData(Msg);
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

bool TFWGlobal::IsUSTConnection(TConnection AConnection)
{
    return AConnection == cnUSTA || AConnection == cnUSTB || AConnection == cnUSTA_B;
}

bool TFWGlobal::IsFahrenheidt() const
{
    return FRecords.FWorking->TemperatureUnit.contains(QStringLiteral("°F"));
}

// ---- the cycle's view of the module ---------------------------------------------------------------

class TFWGlobal::TLinks::TProcessingLink final : public IProcessingHost {
public:
    explicit TProcessingLink(TFWGlobal& AOwner) : G(AOwner) {}
    T61xxDeviceAbstract* MeasDevice() const override { return G.FMeasDev; }
    TCurrentSensor& Ref() const override { return *G.FRef; }
    TCurrentSensor& Test() const override { return *G.FTest; }
    TUIDoubleData* UIData() const override { return G.FUIData.get(); }
    TResultsRecords& Records() const override { return G.FRecords; }
    TSourceControl& Source() const override { return G.FSource; }
    TRanging& Range() const override { return G.FRange; }
    TMainSettings& Main() const override { return G.FMain; }
    TNoiseHandling& Noise() const override { return G.FNoise; }
    TRawDataStore& RawStore() const override { return *G.FRawStore; }
    jx::foundation::TWinMsgList* WinMsgList() const override { return G.FWinMsgList.get(); }
    const TFWMeasSettings& MeasSet() const override { return G.MeasSet(); }
    TFWMeasSettings& CycleMeasSet() override { return G.FMeasSettings.Own(); }
    void TakeMeasSettings() override { G.TakeMeasSettings(); }
    bool Simulation() const override { return G.FSim.Simulation(); }
    bool IsZavra() const override { return G.IsZavra(); }
    bool IsOilTester() const override { return G.IsOilTester(); }
    bool Is6125() const override { return G.Is6125(); }
    bool Is6105() const override { return G.Is6105(); }
    bool Is6085() const override { return G.Is6085(); }
    bool IsHVOn() const override { return G.FIsHVOn; }
    void SetHVOnState(bool Value) override { G.FIsHVOn = Value; }
    bool InService() const override { return G.FInService; }
    bool ExternalACSource() const override { return G.FExternalACSource; }
    TCapSwitch NominalCapSwitch() const override { return G.FNominalCapSwitch; }
    TConnection ActConnection() const override { return G.FActConnection; }
    bool IsUSTConnection(TConnection AConnection) const override { return TFWGlobal::IsUSTConnection(AConnection); }
    double Cn() const override { return G.GetCn(); }
    double ADCFullScale() const override { return G.ADCFullScale(); }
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
    void SetEnableExtAveraging(bool Value) override { G.SetEnableExtAveraging(Value); }
    void SetPwrAmpSuperVisionError(TPwrAmpErrorStates Value) override { G.SetPwrAmpSuperVisionError(Value); }
    void Resimulate() override { G.SimulateRawData(); }
    void ExtractLoadedRawData() override { G.ExtractLoadedRawData(); }
    void SweepBlockStep(TJXResultsExt& AWorking) override { G.FCycle.W.ExtCalc->BlockStep(G, AWorking); }
    void SweepCheckRestart() override { G.FCycle.W.ExtCalc->CheckRestart(G); }

private:
    TFWGlobal& G;
};

std::unique_ptr<IProcessingHost> TFWGlobal::TLinks::MakeProcessingLink(TFWGlobal& G)
{
    return std::make_unique<TProcessingLink>(G);
}

} // namespace jx::instrument
