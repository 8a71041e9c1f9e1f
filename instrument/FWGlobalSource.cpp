// The high-voltage source of the instrument data module, as the module wires it: switching on
// and off (with the supervision, the replay, the noise handling and the extended averaging that
// go with it), the operating mode, the standard capacitor and the connection, the model sent
// to the unit, and the link through which the source control (SourceControl.h) reaches the
// rest of the module.
#include "instrument/FWGlobalLinks.h"

#include <cmath>

#include <QThread>

#include "foundation/WinTools.h"
#include "platform/QueuedCall.h"
#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/RawDataStore.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DebugStr;

// ---- the source control's view of the module ---------------------------------------------------

class TFWGlobal::TLinks::TSourceLink final : public ISourceHost {
public:
    explicit TSourceLink(TFWGlobal& AOwner) : G(AOwner) {}
    T61xxDeviceAbstract* MeasDevice() const override { return G.FMeasDev; }
    T61xxDeviceAbstract* SourceDevice() const override { return G.FACSDev; }
    TSourceModel Model() const override
    {
        TSourceModel M;
        M.Zavra = G.IsZavra();
        M.OilTester = G.IsOilTester();
        M.Code = G.FConfig.JXModel();
        M.Variant = G.FConfig.JXModelRegStr().trimmed().isEmpty() ? 3 : int(G.FMain.JXModelList().indexOf(G.FConfig.JXModelRegStr()));
        return M;
    }
    bool Simulation() const override { return G.FSim.Simulation(); }
    bool IsHVOn() const override { return G.FIsHVOn; }
    bool ExternalACSource() const override { return G.FExternalACSource; }
    TCapSwitch NominalCapSwitch() const override { return G.FNominalCapSwitch; }
    const TFWMeasSettings& MeasSet() const override { return G.MeasSet(); }
    double MinFrequency() const override { return G.FMain.MinFrequency(); }
    double MaxFrequency() const override { return G.FMain.MaxFrequency(); }
    double MinDeltaFreq() const override { return G.FMain.MinDeltaFreq(); }
    bool DiscardTrafoSwitchMsg() const override { return G.FMain.DiscardTrafoSwitchMsg(); }
    double ADCFullScale() const override { return G.ADCFullScale(); }
    double ADCMaxVolt() const override { return G.ADCMaxVolt(); }
    TCurrentSensor& Ref() const override { return *G.FRef; }
    TCurrentSensor& Test() const override { return *G.FTest; }
    TSourceMeasured Measured() const override
    {
        TSourceMeasured M;
        M.UEff = G.FProcessing.WorkingUEff();
        M.ITestEff = G.FProcessing.WorkingITestEff();
        M.Frequency = G.FProcessing.WorkingFrequency();
        M.MainsFrequency = double(G.FProcessing.WorkingMainsFrequency());
        return M;
    }
    const RJXgDResults& Block() const override { return G.FRecords.FWorking->Values; }
    void ResetBlockAverages() override { G.FRecords.FWorking->ResetAverage(); }
    bool DataValid() override { return G.DataValid(); }
    bool IsOverflow() override { return G.IsOverflow(); }
    bool HasFrequency() const override { return G.FProcessing.HasFrequency(); }
    bool HasNoise() const override { return G.FProcessing.HasNoise(); }
    bool AutoDetectNoiseReduction() const override { return G.FCycle.W.AutoDetectNoiseReduction; }
    bool EnableExtAveraging() const override { return G.FCycle.W.EnableExtAveraging; }
    void NoteMeasChange() override { G.NoteMeasChange(); }
    void SettingsChanged(bool Storing, uint16_t LParam) override { G.SettingsChanged(Storing, LParam); }
    void ResetAverages() override { G.ResetAverages(); }
    void ShowMessage(const QString& AText) override { G.ShowMessage(AText); }
    void SwitchHVOff() override { G.SetHVOff(); }
    void Resimulate(bool AnyThread) override
    {
        // The simulated block belongs to the thread of the simulation timer; a set-point from
        // the remote host's thread is simulated there, next.
        if (!AnyThread || QThread::currentThread() == G.thread())
            G.SimulateRawData();
        else
            jx::platform::InvokeQueued(&G, [Owner = &G] { Owner->SimulateRawData(); }, Qt::QueuedConnection);
    }
    void NoteVoltageSetPoint(double AValue) override
    {
        // A noise calibration that has already saved the set-point brings back, at its end, the
        // one given meanwhile, not the older one.
        const TNoiseHandling::TNoiseState NS = G.FNoise.State();
        if (NS == TNoiseHandling::nsDoAutoRange || NS == TNoiseHandling::nsDetectRatio ||
            NS == TNoiseHandling::nsOnlineReset)
            G.FNoise.SetVoltageSaved(AValue);
    }
    bool FindRanges(double ARefCurrent, double ATestCurrent) override
    {
        const bool RefNew = G.FRef->FindRange(ARefCurrent, std::sqrt(2.0) * ARefCurrent);
        const bool TestNew = G.FTest->FindRange(ATestCurrent, std::sqrt(2.0) * ATestCurrent);
        return RefNew || TestNew;
    }
    void ApplyPresetRanges(uint32_t ATicks) override
    {
        G.FRange.SetHWRanges();
        G.FRange.SetAutoRangeTicks(ATicks);
    }
    void SetDbgAutoVoltageStr(const QString& AText) override { G.FCycle.W.DbgAutoVoltageStr = AText; }

private:
    TFWGlobal& G;
};

std::unique_ptr<ISourceHost> TFWGlobal::TLinks::MakeSourceLink(TFWGlobal& G)
{
    return std::make_unique<TSourceLink>(G);
}

// ---- switching ---------------------------------------------------------------------------------

void TFWGlobal::SetHVOn()
{
    DebugStr(QStringLiteral("SetHVOn"));
    FCycle.W.DiscardNoSignalMsgCn = FCycle.W.DiscardNoSignalMsgCx = FCycle.W.DiscardAccuracyMsg = false;
    if (FSim.Simulation() || IsZavra() || IsOilTester()) {
        FRange.SetEnableAutoRange(true);
        StopExtAveraging();
        FCycle.W.AutoDetectNoiseReduction = true;
        // A live measurement takes the place of a replayed recording.
        FRawStore->EndReplay();
        // The operator's switch-on ends an alarm of the supervision whose cause has gone;
        // while it lasts, like the unit's own alarms, the high voltage stays off.
        if (!IsAlarm()) {
            FSupervision.SwitchedOn();
            if (IsZavra())
                FProcessing.CheckNoiseReduction();
            if (FMeasDev)
                FMeasDev->SetHVOn(true);
            FIsHVOn = true;
            NoteMeasChange();
            FSource.SetACVoltage(FSource.RefACVoltage(), true);
        }
    }
    PwrAmpResetError(FSim.Simulation());
}

void TFWGlobal::SetHVOff() { SwitchHVOff(FSource.ResetACRefVoltage()); }

void TFWGlobal::SwitchHVOff(bool AResetRef)
{
    if (!(FSim.Simulation() || IsZavra() || IsOilTester()))
        return;
    FIsHVOn = false;
    FSupervision.NoteSwitchedOff();
    NoteMeasChange();
    FSource.SetACVoltage(0, AResetRef);
    // Whatever mode, model or error state the device is in, the source goes to zero and the
    // switch opens: the set-point handling above does not send a zero amplitude in every case.
    if (FMeasDev) {
        FMeasDev->SetDACAmplitude(0);
        FMeasDev->SetHVOn(false);
    }
    if (FACSDev && FACSDev != FMeasDev)
        FACSDev->SetDACAmplitude(0);
    StopExtAveraging();
}

void TFWGlobal::StopExtAveraging()
{
    SetEnableExtAveraging(false);
    FCycle.W.EnableExtAveraging = false; // also without an extended-calculation window
}

// ---- operating mode, reference and connection ---------------------------------------------------

void TFWGlobal::SetOpMode(TFWOPMode Value)
{
    if (!FMeasDev || Value == FSource.OpMode())
        return;
    FSource.SetOpModeValue(Value);
    NoteMeasChange();
    if (!FSim.Simulation())
        FMeasDev->SetOpMode(Value);
    if (Value == opMeasure) {
        FSource.SetMaxACVoltage(FSource.MaxACVoltage());
        SetNominalCapSwitch(FNominalCapSwitch);
        FMeasDev->SetCapSwitch(FNominalCapSwitch);
        FMeasDev->SetConnection(FActConnection);
        if (FRef->ShuntCount() > 0) {
            FMeasDev->SetShuntGainREF(FRef->ShuntRec(0).GainIdx);
            FMeasDev->SetRangeREF(FRef->ShuntRec(0).ShuntIdx);
        }
        if (FTest->ShuntCount() > 0) {
            FMeasDev->SetShuntGainDUT(FTest->ShuntRec(0).GainIdx);
            FMeasDev->SetRangeDUT(FTest->ShuntRec(0).ShuntIdx);
        }
        FMeasDev->SetTrafoSelection(FSource.GetTrafoSelection());
        // The source frequency is sent again through its setter.
        FSource.ResendACSourceFrequency();
    }
    ResetAverages();
    if (FWinMsgList)
        FWinMsgList->PostNotifyAll(WM_SETTINGS_CHANGED, 30, 0);
}

void TFWGlobal::SetNominalCapSwitch(TCapSwitch Value)
{
    if (Value != FNominalCapSwitch)
        NoteMeasChange();
    FNominalCapSwitch = Value;
    FMeasSettings.SetCapSwitch(Value);
    if (FMeasDev)
        FMeasDev->SetCapSwitch(Value);
    FSource.NominalCapSwitchChanged(Value);
}

void TFWGlobal::SetConnection(TConnection AConnection)
{
    const bool Changed = AConnection != FActConnection;
    SetActConnection(AConnection);
    if (FMeasDev)
        FMeasDev->SetConnection(AConnection);
    if (Changed) {
        FSource.ResetAutoVoltage();
        ResetAverages();
    }
}

void TFWGlobal::SetHWModel()
{
    if (!FMeasDev)
        return;
    switch (FConfig.JXModel()) {
    case 0:
        FMeasDev->SetInstrumentType(itNone);
        break;
    case 6085:
        FMeasDev->SetInstrumentType(it6085);
        break;
    case 6105:
        FMeasDev->SetInstrumentType(it6105);
        break;
    case 6106:
    case 6107:
        FMeasDev->SetInstrumentType(it6105a);
        break;
    case 6115:
        FMeasDev->SetInstrumentType(it6115);
        break;
    case 6125:
    case 6126:
        FMeasDev->SetInstrumentType(it6125);
        break;
    case 6145:
    case 6146:
        FMeasDev->SetInstrumentType(it6145);
        break;
    default:
        break;
    }
}

} // namespace jx::instrument
