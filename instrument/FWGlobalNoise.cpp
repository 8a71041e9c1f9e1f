// Noise handling of the data module: the operations that start and query the noise calibration,
// and the link through which it (NoiseHandling.h) reaches the module; the cycle steps it
// (ProcessingCycleSteps.cpp).
#include "instrument/FWGlobalLinks.h"

#include <mutex>

#include <QMetaObject>

#include "foundation/JXConsts.h"
#include "foundation/WinTools.h"
#include "platform/QueuedCall.h"
#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"

namespace jx::instrument {

using namespace jx::signal;
using NS = TNoiseHandling;

void TFWGlobal::NoiseReset(TNoiseHandling::TNoiseResetMode Mode) { FNoise.Reset(Mode); }

bool TFWGlobal::OnNoiseCalibration() const
{
    if (FSim.Simulation() || !FMeasDev || FMeasDev->StartupState() != 0)
        return false;
    return NS::IsCalibrationState(FNoise.State());
}

void TFWGlobal::PostUserMessage(const QString& AText)
{
    // The cycle may run in the capture thread and holds the working record's lock: the box is
    // shown later by the main thread's event loop.
    jx::platform::InvokeQueued(this, [this, AText] { ShowMessage(AText); }, Qt::QueuedConnection);
}

// What the noise calibration sees of the module.
class TFWGlobal::TLinks::TNoiseLink : public INoiseHost {
public:
    explicit TNoiseLink(TFWGlobal& AOwner) : G(AOwner) {}
    // While the unit starts up (its calibration check runs in the calibration mode) a noise
    // calibration would switch the source off and move the ranges under the check.
    bool Measuring() const override
    {
        return G.FSim.Simulation() || !G.FMeasDev || (G.FMeasDev->StartupState() == 0 && G.FSource.OpMode() == opMeasure);
    }
    bool AutoRange() const override { return G.FRange.EnableAutoRange(); }
    void SetAutoRange(bool Value) override { G.FRange.SetEnableAutoRange(Value); }
    bool IsHVOn() const override { return G.FIsHVOn; }
    uint32_t HVOffCount() const override { return G.FSupervision.HVOffCount(); }
    void ContinueMeasuring() override { G.FCycle.W.IsMeasuringStopped = false; }
    double SourceVoltage() const override { return G.FSource.RefACVoltage(); }
    void SilenceSource() override
    {
        if (G.FMeasDev)
            G.FMeasDev->SetDACAmplitude(0);
    }
    int32_t MaxFreq() const override { return G.MeasSet().CalcOptions.cMaxFreq; }
    void HoldMaxFreq(int32_t Value) override
    {
        G.FMeasSettings.Own().CalcOptions.cMaxFreq = Value;
        G.FMeasSettings.SetMaxFreqHeld(true);
    }
    void ReleaseMaxFreq(int32_t Value) override
    {
        G.FMeasSettings.Own().CalcOptions.cMaxFreq = Value;
        G.FMeasSettings.SetMaxFreqHeld(false);
    }
    bool BlockUsable() override { return !G.IsOverflow() && G.DataValid(); }
    void ClearNoiseFrequency() override { G.FRecords.FWorking->Values.NoiseFreq[0] = 0; }
    void RangeForDetection() override
    {
        if (G.FTest->IsLowestSensitivity())
            G.FTest->SetToHighestSensitivity();
        G.FRange.SetHWRanges();
    }
    void PostUserMessage(const QString& AText) override { G.PostUserMessage(AText); }
    bool ExtAveraging() const override { return G.FCycle.W.EnableExtAveraging; }
    void StopExtAveraging() override { G.SetEnableExtAveraging(false); }
    void SettingsChanged() override { G.SettingsChanged(false, 0); }
    bool HVOnRequested() const override { return G.FCycle.W.NoiseDoHVOn; }
    void ClearHVOnRequest() override { G.FCycle.W.NoiseDoHVOn = false; }
    void SetHVOn() override { G.SetHVOn(); }
    void NotifyStatus() override
    {
        if (G.FWinMsgList)
            G.FWinMsgList->PostNotifyAll(WM_STATUS_CHANGED, 0, 0);
    }
    bool OnCurrentBooster() const override { return G.FNominalCapSwitch == capCurrentBooster; }
    void LeastSensitiveTestRange() override
    {
        G.FTest->SetToLowestSensitivity();
        G.FRange.SetHWRanges();
    }
    void RestoreSourceFrequency() override
    {
        if (G.FMeasDev)
            G.FMeasDev->SetDACFrequency(G.FSource.ACSourceFrequency());
    }
    void SetSourceVoltage(double AValue) override { G.FSource.SetACVoltage(AValue, true); }
    void ResetAverages() override { G.ResetAverages(); }

private:
    TFWGlobal& G;
};

std::unique_ptr<INoiseHost> TFWGlobal::TLinks::MakeNoiseLink(TFWGlobal& G)
{
    return std::make_unique<TNoiseLink>(G);
}

} // namespace jx::instrument
