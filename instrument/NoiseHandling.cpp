#include "instrument/NoiseHandling.h"

#include <cmath>

#include "foundation/JXConsts.h"
#include "foundation/WinTools.h"

namespace jx::instrument {

namespace {
constexpr double c5Deg = 0.0872664626;
constexpr double c22_5Deg = 0.3926990817;

bool Within(double v, double Limit) { return v >= -Limit && v <= Limit; }
} // namespace

TNoiseMethodChoice ChooseNoiseMethod(const TNoiseMethodInput& In)
{
    TNoiseMethodChoice C;
    C.MinMaxDetection = In.MinMaxDetection;
    C.MixedPhiSensor = In.MixedPhiSensor;
    const bool MinMax5 = In.MinMaxCount > 0 && Within(In.MinMaxMax, c5Deg) && Within(In.MinMaxMin, c5Deg);
    if (std::fabs(In.NoiseFreq) <= 1e-12) {
        C.MinMaxDetection = C.MixedPhiSensor = false;
    } else if (In.Delta < In.MinDeltaFreq && MinMax5) {
        if (In.VoltageWithin10) {
            C.MinMaxDetection = true;
            C.MixedPhiSensor = false;
        }
    } else if (In.Delta > 20) {
        C.MinMaxDetection = C.MixedPhiSensor = false;
    } else if (In.Delta >= 2.75) {
        C.Filter = TNoiseFilterChoice::Filter1Hz;
        C.MinMaxDetection = false;
        C.MixedPhiSensor = true;
    } else {
        C.Filter = TNoiseFilterChoice::Filter0_153Hz;
        if (In.VoltageStabilized && !In.ExtAveraging && C.MinMaxDetection && !In.NoSignalCx && In.MinMaxCount > 0) {
            if (Within(In.MinMaxMax, c22_5Deg) && Within(In.MinMaxMin, c22_5Deg)) {
                if (In.Delta < In.MinDeltaFreq && MinMax5) {
                    C.MinMaxDetection = true;
                    C.MixedPhiSensor = false;
                } else {
                    C.MinMaxDetection = false;
                    C.MixedPhiSensor = true;
                }
            } else if (!In.DiscardAccuracyMsg)
                C.PostAccuracyMessage = true;
        } else if (!In.VoltageStabilized && In.VoltageWithin10 && In.Delta < In.MinDeltaFreq) {
            C.MinMaxDetection = true;
            C.MixedPhiSensor = false;
        }
    }
    return C;
}

void TNoiseHandling::Step(uint32_t Now, const std::function<TNoiseDetection()>& ADetect)
{
    if (!FHost.Measuring())
        return;
    switch (State()) {
    case nsSaveActualState:
        FAutoRangeSave = FHost.AutoRange();
        FHVOnSaved = FHost.IsHVOn();
        FHVOffsSaved = FHost.HVOffCount();
        FHost.ContinueMeasuring();
        FHost.SetAutoRange(true);
        FVoltageSaved = FHost.SourceVoltage();
        FHost.SilenceSource();
        FMaxFreqSaved = FHost.MaxFreq();
        FHost.HoldMaxFreq(200);
        SetState(nsDoAutoRange);
        FStageTick = Now;
        break;
    case nsDoAutoRange:
        if (Now - FStageTick > 2000) {
            if (FHost.BlockUsable()) {
                SetState(nsDetectRatio);
                FHost.ClearNoiseFrequency();
            }
            FStageTick = Now;
        } else if (Now - FStageTick > 1200) {
            FHost.RangeForDetection();
        }
        break;
    case nsDetectRatio:
    case nsOnlineReset: {
        FHost.ContinueMeasuring();
        const TNoiseDetection D = ADetect ? ADetect() : TNoiseDetection::NoSignal;
        if (D == TNoiseDetection::NoSignal) {
            SetState(nsOff);
            FHost.PostUserMessage(jx::foundation::JXConst(jx::foundation::jcSErrMsgNoNoiseSignal));
            break;
        }
        if (D == TNoiseDetection::NotFound) {
            SetState(nsRestore);
            if (FHost.ExtAveraging()) {
                FHost.StopExtAveraging();
                FAutoRangeSave = true;
            }
        }
        if (Now - FStageTick > 1000) {
            SetState(nsRestore);
            FHost.SettingsChanged();
        }
        break;
    }
    case nsRestore:
        FHost.ContinueMeasuring();
        // The high voltage comes back as it was, unless it was switched off meanwhile (by
        // the operator, an alarm or the supervision): then only an explicit switch-on may.
        if ((FHVOnSaved || FHost.HVOnRequested()) && FHost.HVOffCount() == FHVOffsSaved) {
            FHost.SetHVOn();
            jx::foundation::DebugStr(QStringLiteral("NS SetHVOn"));
        }
        FHost.ClearHVOnRequest();
        FHost.NotifyStatus();
        if (FHost.OnCurrentBooster())
            FHost.LeastSensitiveTestRange();
        FHost.ReleaseMaxFreq(FMaxFreqSaved);
        FHost.RestoreSourceFrequency();
        FHost.SetSourceVoltage(FVoltageSaved);
        FHost.SetAutoRange(FAutoRangeSave);
        SetState(nsOnlineOn);
        FHost.ResetAverages();
        break;
    default:
        break;
    }
}

} // namespace jx::instrument
