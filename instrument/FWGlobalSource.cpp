// The high-voltage source of the instrument data module: switching, set-points, limits,
// transformer taps, frequency, the DAC mapping and the voltage and current regulators that
// the processing cycle runs once per block.
#include "instrument/FWGlobal.h"

#include <algorithm>
#include <cmath>

#include <QThread>

#include "foundation/JXConsts.h"
#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "platform/QueuedCall.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;
using jx::foundation::DebugStr;

namespace {

// Equality within the default floating-point tolerance.
bool SameValue(double A, double B)
{
    const double Eps = std::max(std::min(std::fabs(A), std::fabs(B)) * 1e-12, 1e-12);
    return std::fabs(A - B) <= Eps;
}

// |Delta / Ref| below a relative tolerance, or |Delta| below an absolute one.
bool WithinTolerance(double Delta, double Ref, double Rel, double Abs)
{
    return std::fabs(Delta / Ref) < Rel || std::fabs(Delta) < Abs;
}

double Seconds(uint32_t Ms)
{
    return double(Ms) / 1000.0;
}

} // namespace

// ---- limits ------------------------------------------------------------------------------------

double TFWGlobal::GetMaxSystemACVoltage() const
{
    if (FIsZavra) {
        if (FMeasDev && FMeasDev->CapSwitch() == capCurrentBooster)
            return MeasSet().MaxCBVoltage;
        const int Idx = FMain.JXModelRegStr.trimmed().isEmpty() ? 3 : int(FMain.JXModelList.indexOf(FMain.JXModelRegStr));
        switch (Idx) {
        case 1:
        case 2:
        case 4:
        case 5:
            return 12000;
        default:
            return 15000;
        }
    }
    // The model code decides before the model detection has set the flag.
    if (FIsOilTester || FMain.JXModel == 6115)
        return 2500;
    return 15000;
}

double TFWGlobal::GetMaxSystemACCurrent() const
{
    if (FExternalACSource)
        return 15;
    if (FNominalCapSwitch == capCurrentBooster)
        return MeasSet().MaxCBCurrent;
    return 0.3;
}

double TFWGlobal::RefCapacitor() const
{
    const int i = int(FNominalCapSwitch);
    return i >= 0 && i < CapSwitchCount ? MeasSet().CalcSettings.RefComponent[i] : 0;
}

TFWTrafoSelection TFWGlobal::GetTrafoSelection() const
{
    return FMeasDev ? FMeasDev->TrafoSelection() : FSource.TrafoSelection.load();
}

void TFWGlobal::SetTrafoSelection(TFWTrafoSelection Value)
{
    FSource.TrafoSelection = Value;
    if (FMeasDev)
        FMeasDev->SetTrafoSelection(Value);
    switch (Value) {
    case tsOff:
        FSource.MaxTrafoACVoltage = 0;
        break;
    case ts200V:
        FSource.MaxTrafoACVoltage = 200;
        break;
    case ts10kV:
        FSource.MaxTrafoACVoltage = 10000;
        break;
    case ts15kV:
        FSource.MaxTrafoACVoltage = 15000;
        break;
    }
}

void TFWGlobal::SetRunVoltageLimits(double AMax)
{
    if (!FSource.FRunLimits) {
        FSource.FStoredMaxACVoltage = FSource.MaxACVoltage;
        FSource.FStoredUserMaxACVoltage = FSource.UserMaxACVoltage;
        FSource.FRunLimits = true;
    }
    SetMaxACVoltage(AMax);
    FSource.UserMaxACVoltage = FSource.MaxACVoltage.load();
}

void TFWGlobal::SetMaxACVoltage(double Value)
{
    if (FExternalACSource) {
        FSource.MaxACVoltage = 2000000;
        return;
    }
    // An undefined limit is no limit to rely on: take the lowest.
    const double v = std::isnan(Value) ? 0.0 : std::min(Value, 15000.0);
    FSource.MaxACVoltage = v;
    TFWTrafoSelection Tap;
    if (FMeasDev && FMeasDev->CapSwitch() == capCurrentBooster) {
        FSource.MaxACVoltage = 100;
        Tap = ts200V;
    } else
        Tap = v <= 10000 ? ts10kV : ts15kV;
    const bool Changed = Tap != GetTrafoSelection();
    const bool MustSwitchOff = Changed && FIsHVOn && !FExternalACSource && FSource.FOpMode == opMeasure && FMeasDev &&
                               FMeasDev->StartupState() == 0;
    // The tap is never switched under high voltage: off first, then the new tap, and only then
    // the operator is told (a message box may stay open for a long time).
    if (MustSwitchOff)
        SetHVOff();
    SetTrafoSelection(Tap);
    if (MustSwitchOff && !FMain.DiscardTrafoSwitchMsg)
        ShowMessage(jx::foundation::JXConsts::SErrMsgChangeTrafoSwitch());
}

// ---- switching ---------------------------------------------------------------------------------

void TFWGlobal::SetHVOn()
{
    DebugStr(QStringLiteral("SetHVOn"));
    FCycle.DiscardNoSignalMsgCn = FCycle.DiscardNoSignalMsgCx = FCycle.DiscardAccuracyMsg = false;
    if (FSim.FSimulation || FIsZavra || FIsOilTester) {
        FRange.EnableAutoRange = true;
        StopExtAveraging();
        FCycle.AutoDetectNoiseReduction = true;
        // A live measurement takes the place of a replayed recording.
        EndReplay();
        // The operator's switch-on ends an alarm of the supervision whose cause has gone;
        // while it lasts, like the unit's own alarms, the high voltage stays off.
        if (!IsAlarm()) {
            FSupervision.Clear();
            FSupervision.NoteSwitchedOn(jx::platform::GetTickCount());
            if (FIsZavra)
                CheckNoiseReduction();
            if (FMeasDev)
                FMeasDev->SetHVOn(true);
            FIsHVOn = true;
            NoteMeasChange();
            SetACVoltage(FSource.RefACVoltage, true);
        }
    }
    PwrAmpResetError(FSim.FSimulation);
}

void TFWGlobal::SetHVOff() { SwitchHVOff(FSource.ResetACRefVoltage); }

void TFWGlobal::SwitchHVOff(bool AResetRef)
{
    if (!(FSim.FSimulation || FIsZavra || FIsOilTester))
        return;
    FIsHVOn = false;
    ++FHVOffCount;
    NoteMeasChange();
    SetACVoltage(0, AResetRef);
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

void TFWGlobal::SupervisionHVOff()
{
    // As SetHVOff, but the set-point stays: the voltage comes back only with the
    // operator's next switch-on, and then at the set-point the test was running at.
    SwitchHVOff(false);
}

void TFWGlobal::StopExtAveraging()
{
    SetEnableExtAveraging(false);
    FCycle.EnableExtAveraging = false; // also without an extended-calculation window
}

bool TFWGlobal::IsCBConnectedNow() const
{
    if (FSim.FSimulation || !FMeasDev)
        return FSource.IsCBConnected;
    return FMeasDev->IsCBConnected();
}

// ---- set-points --------------------------------------------------------------------------------

void TFWGlobal::SendDACAmplitude(double Value)
{
    if (!FMeasDev)
        return;
    // Every amplitude sent is limited to the DAC range; an undefined value sends zero.
    double a = std::isnan(Value) ? 0.0 : std::trunc(Value);
    a = std::clamp(a, 0.0, double(FMeasDev->DACFullScale()));
    // On the models with a program-switched high voltage the source stays at zero while it is
    // off: a regulator step computed before a switch-off from another thread must not bring
    // the amplitude back.
    if (a > 0 && (FIsZavra || FIsOilTester) && !FSim.FSimulation && FSource.FOpMode == opMeasure && !FIsHVOn)
        a = 0;
    FMeasDev->SetDACAmplitude(uint32_t(a));
}

void TFWGlobal::SetACVoltage(double AValue, bool AdjustRef)
{
    const bool Same = SameValue(FSource.RefACVoltage, AValue);
    if (AdjustRef) {
        double V = AValue;
        if (FSource.FOpMode == opMeasure || FSim.FSimulation)
            V = std::min(V, std::min(FSource.UserMaxACVoltage.load(), FSource.MaxACVoltage.load()));
        else if (FACSDev)
            V = std::min(V, FACSDev->DACMaxVoltageEff());
        // A negative or undefined set-point would become a huge DAC amplitude.
        if (!(V > 0))
            V = 0;
        if (!SameValue(FSource.RefACVoltage, V))
            NoteMeasChange();
        FSource.RefACVoltage = V;
        FSource.oldACRefVolt = -1.0;
        // A noise calibration that has already saved the set-point brings back, at its end, the
        // one given meanwhile, not the older one.
        const TNoiseHandling::TNoiseState NS = FCycle.Noise.State();
        if (NS == TNoiseHandling::nsDoAutoRange || NS == TNoiseHandling::nsDetectRatio ||
            NS == TNoiseHandling::nsOnlineReset)
            FCycle.Noise.VoltageSaved = V;
    }
    if (FSim.FSimulation) {
        // The simulated source follows the set-point while the high voltage is on, so that the
        // supervision looking at the source amplitude sees a fed reference.
        if (FMeasDev) {
            const double Max = std::max(1.0, GetMaxSystemACVoltage());
            const double V = FSource.RefACVoltage;
            SendDACAmplitude(FIsHVOn && V > 0 ? std::max(1.0, std::round(std::min(1.0, V / Max) * FMeasDev->DACFullScale()))
                                             : 0.0);
        }
        // The simulated block belongs to the thread of the simulation timer;
        // a set-point from the remote host's thread is simulated there, next.
        if (QThread::currentThread() == thread())
            SimulateRawData();
        else
            jx::platform::InvokeQueued(this, [this] { SimulateRawData(); }, Qt::QueuedConnection);
    } else if (FSource.FOpMode != opMeasure) {
        if (FACSDev)
            FACSDev->SetDACVoltageEff(FSource.RefACVoltage);
    } else if (FIsZavra && (!FIsHVOn || FExternalACSource))
        SendDACAmplitude(0);
    if (!Same)
        SettingsChanged(false, 0);
}

void TFWGlobal::SetACCurrent(double AValue, bool AdjustRef)
{
    DbgLog(0, nullptr, QStringLiteral("SetACCurrent\t %s\r\n"), {jx::platform::FloatToStr(AValue)});
    if (AdjustRef) {
        double I = std::min(AValue, FSource.MaxACCurrent.load());
        if (!(I > 0))
            I = 0;
        if (!SameValue(FSource.RefACCurrent, I))
            NoteMeasChange();
        FSource.RefACCurrent = I;
        FSource.oldACRefCurr = -1.0;
    }
    if (FSource.FOpMode == opMeasure && !FSim.FSimulation) {
        if (!FIsHVOn || FExternalACSource)
            SendDACAmplitude(0);
    } else
        // The limited set-point, not the raw request, reaches the source.
        SendDACAmplitude(GetDACValue(AdjustRef ? FSource.RefACCurrent.load() : std::max(0.0, AValue)));
    SettingsChanged(false, 0);
}

void TFWGlobal::SetRegulationMode(TRegulationMode Value)
{
    if (Value == FSource.RegulationMode)
        return;
    FSource.RegulationMode = Value;
    SettingsChanged(true, 31);
}

// ---- frequency ---------------------------------------------------------------------------------

void TFWGlobal::SetACSourceFrequency(double Value)
{
    if (!(Value >= FMain.MinFrequency && Value <= FMain.MaxFrequency))
        return;
    const double Old = FSource.ACSourceFrequency;
    if (Value == Old)
        return;
    FSource.ACSourceFrequency = Value;
    NoteMeasChange();
    if (FSim.FSimulation) {
        if (FMeasDev)
            FMeasDev->SetDACFrequency(GetDACFrequency());
        SimulateRawData();
        return;
    }
    if (std::fabs(Value - Old) > 6 && FACSDev)
        FACSDev->SetDACAmplitude(0);
    if (HasNoise()) {
        if (FMeasDev)
            FMeasDev->SetDACFrequency(GetDACFrequency());
    } else if (FACSDev)
        FACSDev->SetDACFrequency(Value);
    ResetAverages();
}

double TFWGlobal::GetDACFrequency() const
{
    if (HasNoise() && FCycle.AutoDetectNoiseReduction) {
        const double m = double(WorkingMainsFrequency());
        const double d = FMain.MinDeltaFreq;
        const double c = std::fabs(m - FSource.ACSourceFrequency);
        if (1.5 * d >= c)
            return m + std::max(c, d);
    }
    return FSource.ACSourceFrequency;
}

void TFWGlobal::SetACFrequencyDirect(double Value, bool ReduceVoltage)
{
    if (!FMeasDev || FMeasDev->DACFrequency() == Value || FSource.FOpMode != opMeasure)
        return;
    if (ReduceVoltage)
        FMeasDev->SetDACAmplitude(FMeasDev->DACAmplitude() * 3 / 5);
    FMeasDev->SetDACFrequency(Value);
}

// ---- operating mode, reference and connection ---------------------------------------------------

void TFWGlobal::SetOpMode(TFWOPMode Value)
{
    if (!FMeasDev || Value == FSource.FOpMode)
        return;
    FSource.FOpMode = Value;
    NoteMeasChange();
    if (!FSim.FSimulation)
        FMeasDev->SetOpMode(Value);
    if (Value == opMeasure) {
        SetMaxACVoltage(FSource.MaxACVoltage);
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
        FMeasDev->SetTrafoSelection(GetTrafoSelection());
        // The source frequency is sent again through its setter.
        const double F = FSource.ACSourceFrequency;
        FSource.ACSourceFrequency = 0;
        SetACSourceFrequency(F);
        if (FSource.ACSourceFrequency == 0)
            FSource.ACSourceFrequency = F;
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
    SetCapSwitch(Value);
    if (FMeasDev)
        FMeasDev->SetCapSwitch(Value);
    if (!FIsZavra)
        return;
    if (FSource.AutoVoltageEnabled) {
        FSource.IsAutoVoltageActive = !(FExternalACSource || Value == capCurrentBooster);
        if (Value == capCurrentBooster && FSource.RegulationMode == rmCurrent)
            FSource.MaxACCurrent = GetMaxSystemACCurrent();
        else
            FSource.RegulationMode = rmVoltage;
    } else
        FSource.IsAutoVoltageActive = false;
}

void TFWGlobal::SetConnection(TConnection AConnection)
{
    const bool Changed = AConnection != FActConnection;
    SetActConnection(AConnection);
    if (FMeasDev)
        FMeasDev->SetConnection(AConnection);
    if (Changed) {
        ResetAutoVoltage();
        ResetAverages();
    }
}

void TFWGlobal::SetHWModel()
{
    if (!FMeasDev)
        return;
    switch (FMain.JXModel) {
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

// ---- DAC mapping -------------------------------------------------------------------------------

double TFWGlobal::GetDACValue(double ACValue) const
{
    if (!FMeasDev)
        return 0;
    // An undefined value asks for no output (for the DC branch: the zero point).
    if (std::isnan(ACValue))
        ACValue = 0;
    const double DACFS = FMeasDev->DACFullScale();
    const double ADCFS = ADCFullScale();
    const double ADCMax = ADCMaxVolt();
    double r;
    if (FSim.FSimulation) {
        // The amplitude of the simulated ADC signal.
        if (FSource.RegulationMode == rmCurrent)
            r = ACValue * FTest->ActShunt() * FTest->ActGainRec().GainFact * ADCFS / ADCMax;
        else {
            const double e = RefCapacitor() * FRef->ActShunt() * 2 * M_PI * WorkingFrequency() *
                             FRef->ActShuntRec().GainFact;
            if (std::fabs(e) < 1e-15)
                r = 0;
            else
                r = std::sqrt(2.0) * 2 * ACValue * e / (1 + e) * ADCFS / ADCMax * FRef->ActGainRec().GainFact;
        }
        return std::isnan(r) ? 0 : std::clamp(r, 0.0, ADCFS - 1);
    }
    const double MaxEff = FMeasDev->DACMaxVoltageEff();
    if (FSource.FOpMode == opCalDC || FSource.FOpMode == opCalAC) {
        if (FSource.ACSourceFrequency == 0) {
            // Offset-binary DC value: the two halves of the 16-bit range.
            r = MaxEff > 0 ? ACValue / MaxEff * 32767 + 32767 : 32767;
            return std::isnan(r) ? 32767 : std::clamp(r, 0.0, 2.0 * 32767);
        }
        r = MaxEff > 0 ? ACValue / MaxEff * DACFS : 0;
    } else if (FNominalCapSwitch == capCurrentBooster)
        r = DACFS * 0.97 * ACValue / 100;
    else {
        const double Max = GetMaxSystemACVoltage();
        r = Max > 0 ? ACValue / Max * DACFS : 0;
    }
    return std::isnan(r) ? 0 : std::clamp(r, 0.0, DACFS);
}

// ---- stabilisation tests -----------------------------------------------------------------------

double TFWGlobal::WorkingUEff() const
{
    return ReadsWorkingRecordDirectly() ? double(FJXResults->Values.UEff) : FCycle.LastUEff.load();
}

double TFWGlobal::WorkingITestEff() const
{
    return ReadsWorkingRecordDirectly() ? double(FJXResults->Values.ITestEff) : FCycle.LastITestEff.load();
}

double TFWGlobal::WorkingFrequency() const
{
    return ReadsWorkingRecordDirectly() ? double(FJXResults->Values.Frequency) : FCycle.LastFrequency.load();
}

TExtended TFWGlobal::WorkingMainsFrequency() const
{
    return ReadsWorkingRecordDirectly() ? FJXResults->Values.MainsFrequency : TExtended(FCycle.LastMainsFrequency.load());
}

void TFWGlobal::PublishWorkingValues()
{
    const RJXgDResults& V = FJXResults->Values;
    FCycle.LastUEff = double(V.UEff);
    FCycle.LastITestEff = double(V.ITestEff);
    FCycle.LastFrequency = double(V.Frequency);
    FCycle.LastMainsFrequency = double(V.MainsFrequency);
    FCycle.LastNoiseFreq = double(V.NoiseFreq[0]);
}

bool TFWGlobal::ACVoltInRange(double AValue) const
{
    if (!(FSource.RefACVoltage > 0))
        return false;
    return std::fabs((FSource.RefACVoltage - WorkingUEff()) / FSource.RefACVoltage) < AValue;
}

bool TFWGlobal::ACVoltageStabilized() const
{
    const double Delta = FSource.RefACVoltage - WorkingUEff();
    if (FIsOilTester)
        return FSource.RefACVoltage > 0 && WithinTolerance(Delta, FSource.RefACVoltage, 0.001, 1);
    if (FIsZavra) {
        if (FSource.RefACVoltage <= 0 || FExternalACSource)
            return true;
        double t = MeasSet().VoltStabRange;
        if (FCycle.EnableExtAveraging || HasNoise())
            t *= 2;
        return WithinTolerance(Delta, FSource.RefACVoltage, t, 1);
    }
    return false;
}

bool TFWGlobal::ACVoltageInStabRange() const
{
    if (FSource.RefACVoltage <= 0)
        return true;
    return WithinTolerance(FSource.RefACVoltage - WorkingUEff(), FSource.RefACVoltage, 3 * MeasSet().VoltStabRange, 1);
}

bool TFWGlobal::ACCurrentInStabRange() const
{
    if (FSource.RefACCurrent <= 0)
        return true;
    return WithinTolerance(FSource.RefACCurrent - WorkingITestEff(), FSource.RefACCurrent, 0.01, 0.01);
}

bool TFWGlobal::ACCurrentStabilized() const
{
    if (FSource.RefACCurrent <= 0)
        return true;
    double a = 0.0001, b = 2e-8;
    if (FSim.FSimulation) {
        a = 0.001;
        b = 2e-8;
    } else if (FNominalCapSwitch == capCurrentBooster) {
        a = 0.005;
        b = 0.001;
    }
    return WithinTolerance(FSource.RefACCurrent - WorkingITestEff(), FSource.RefACCurrent, a, b);
}

// ---- regulators --------------------------------------------------------------------------------

bool TFWGlobal::DoRegulation()
{
    return FSource.RegulationMode == rmCurrent ? DoAutoCurrent() : DoAutoVoltage();
}

double TFWGlobal::RampSetPoint(double Target)
{
    TSourceRegState& S = FSource.FSourceReg;
    const uint32_t Now = jx::platform::GetTickCount();
    if (S.RampHold)
        return S.RampValue;
    const double s = double(Now - S.RampTick) * FSource.ACVoltRiseSpeed / 1000.0;
    // Without a rise speed (none configured) the set-point applies at once; a ramp that never
    // moves would hold the regulator at 0 V.
    if (!(FSource.ACVoltRiseSpeed > 0))
        S.RampValue = Target;
    else if (S.RampValue >= Target)
        S.RampValue = std::max(Target, S.RampValue - s);
    else
        S.RampValue = std::min(Target, S.RampValue + s);
    S.RampTick = Now;
    return S.RampValue;
}

bool TFWGlobal::DoAutoVoltage()
{
    TSourceRegState& S = FSource.FSourceReg;
    const uint32_t Now = jx::platform::GetTickCount();
    if (!S.VoltStarted) {
        S.VoltStarted = true;
        S.StepTick = S.RampTick = Now;
    }
    if (!FIsZavra || FSource.FOpMode != opMeasure || !FMeasDev)
        return false;
    const RJXgDResults& v = FJXResults->Values;
    const bool Valid = DataValid();
    if (!Valid || !FIsHVOn || FSource.oldACRefVolt != FSource.RefACVoltage) {
        S.VoltIntegral = 0;
        if (!Valid)
            return false;
    }
    const double FS = FMeasDev->DACFullScale();
    // Open loop: the amplitude follows the set-point through the DAC mapping.
    if (!FSource.IsAutoVoltageActive && !FCycle.EnableExtAveraging) {
        S.RampHold = true;
        const double a = std::trunc(GetDACValue(FSource.RefACVoltage));
        if (FIsHVOn) {
            if (a != double(FMeasDev->DACAmplitude()))
                SendDACAmplitude(a);
        } else if (v.ITestEff > 0.01)
            SendDACAmplitude(0);
        return false;
    }
    // Closed loop.
    double e = RampSetPoint(FSource.RefACVoltage) - v.UEff;
    if (!FIsHVOn || FSource.RefACVoltage <= 0) {
        S.RampValue = 0;
        S.RampHold = true;
        S.RampTick = Now;
        if (FSource.FOpMode == opMeasure && FMeasDev->DACAmplitude() != 0) {
            FSource.oldACRefVolt = 0;
            SendDACAmplitude(0);
            FSource.IsRegulating = false;
        }
        return false;
    }
    if (!DataValid()) {
        DebugStr(QStringLiteral("AutoVoltage:IsAutoRanging"));
        if (IsOverflow())
            DebugStr(QStringLiteral("AutoVoltage:IsOverflow"));
        return false;
    }
    // The unit reports its output stage off or unsafe: the measured voltage says
    // nothing about the amplitude, and raising it would overshoot when the output
    // comes back. Regulation starts afresh from then on.
    if (!FSim.FSimulation && FMeasDev->OutputOff()) {
        S.PreSelectionDone = false;
        S.StepTick = Now;
        S.StepBlock = FMeasDev->BlockCount();
        FSource.IsRegulating = false;
        return false;
    }
    if (FSource.oldACRefVolt == FSource.RefACVoltage && !ACVoltageStabilized())
        FSource.oldACRefVolt = 0; // drifted away: regulate again
    if (FSource.oldACRefVolt == FSource.RefACVoltage)
        return false;
    S.RampHold = false;
    // A large error must persist for three cycles before it is acted upon.
    if (std::fabs(e / FSource.RefACVoltage) > 0.2 && S.VoltBigErrCount <= 1) {
        ++S.VoltBigErrCount;
        return false;
    }
    S.VoltBigErrCount = 0;
    if (ACVoltageStabilized()) {
        FSource.oldACRefVolt = FSource.RefACVoltage.load();
        FJXResults->ResetAverage();
        FSource.IsRegulating = false;
        return false;
    }
    if (!ACVoltInRange(0.03))
        FJXResults->ResetAverage();
    FSource.IsRegulating = true;
    const double Amp = FMeasDev->DACAmplitude();
    if (FSim.FSimulation) {
        const double c = std::copysign(std::max(1.0, std::min(GetDACValue(std::fabs(e)), 0.3 * FS)), e);
        SendDACAmplitude(std::min(std::max(0.0, Amp + c), FS));
        return false;
    }
    const double P = FSource.ResonatingInductanceEnabled ? FSource.RegVoltIndPPart : FSource.RegVoltPPart;
    double Q = 10.0;
    const double MaxSys = GetMaxSystemACVoltage();
    if (Amp != 0 && MaxSys > 0)
        Q = std::max(0.5, (v.UEff / MaxSys) / (Amp / FS));
    // Kick start until a frequency is measured and the amplitude is usable.
    if (!HasFrequency() || Amp < 20) {
        SendDACAmplitude(std::min(Amp + 50 / Q, FS));
        S.PreSelectionDone = false;
        S.StepTick = Now;
        S.StepBlock = FMeasDev->BlockCount();
        return false;
    }
    // Preset the ranges once for the currents the set-point will give.
    if (!S.PreSelectionDone && Amp > 50) {
        const double w = 2 * M_PI * FSource.ACSourceFrequency;
        const double In = RefCapacitor() * FSource.RefACVoltage * w;
        const double Ix = w * FSource.RefACVoltage * v.TestCapPar;
        const bool RefNew = FRef->FindRange(In, std::sqrt(2.0) * In);
        const bool TestNew = FTest->FindRange(Ix, std::sqrt(2.0) * Ix);
        if (RefNew || TestNew) {
            SetHWRanges();
            FRange.AutoRangeTicks = Now + MeasSet().AutoRangeDelay;
            DbgLog(3, nullptr, QStringLiteral("ExpIn %g %g %d %d"),
                   {In, Ix, int(FRange.AutoRangeTicks), int(Now - FRange.AutoRangeTicks)});
            SettingsChanged(false, 0);
        }
        FCycle.DbgAutoVoltageStr = jx::platform::Format(
            QStringLiteral("Amp %f, %f, %d Time %f Err %f %f PPart %f In, Ix %.3g %.3g Cx %.3g QVal %f"),
            {v.UEff, v.Frequency, int(FMeasDev->DACAmplitude()), Seconds(Now - S.StepTick), e, S.VoltIntegral, P, In,
             Ix, v.TestCapPar, Q});
        S.PreSelectionDone = true;
        S.StepTick = Now;
        S.StepBlock = FMeasDev->BlockCount();
    }
    // A step acts on a block measured wholly under the present amplitude: the
    // block that was being collected when the amplitude changed is mixed, so the
    // second complete block after the step is the first one to judge it by (the
    // loop gain Q above would come out too small and the step too large).
    const uint32_t Blocks = FMeasDev->BlockCount();
    if (Now - S.StepTick <= 500 || (Blocks != 0 && Blocks - S.StepBlock < cBlocksAfterStep))
        return false;
    // Regulation step.
    double PP;
    if (Q == 0)
        PP = 1.0;
    else if (Q > 7)
        PP = P / Q;
    else
        PP = P / (Q * Q);
    // The integral's time step is the regulator's own step time: a step after a long
    // wait (the first one after a new set-point, or one held back for clean blocks)
    // would otherwise multiply the correction by the whole wait and overshoot.
    const double dt = std::min(Seconds(Now - S.VoltIntegralTick), cRegStepSeconds);
    double u;
    if (std::fabs(v.UEff - FSource.RefACVoltage) >= 0.2 * FSource.RefACVoltage) {
        S.VoltIntegral = 0;
        u = 2 * PP * e;
    } else {
        u = PP * e;
        S.VoltIntegral = (S.VoltIntegral + u) * dt;
    }
    S.VoltIntegralTick = Now;
    e = S.VoltIntegral + u;
    const double Mag = std::max(1.0, std::min(GetDACValue(std::fabs(e)), 0.1 * FS));
    const double c = e > 0 ? Mag : -Mag;
    const double New = std::max(0.0, Amp + c);
    if (std::round(New) != Amp) {
        S.StepTick = Now;
        S.StepBlock = FMeasDev->BlockCount();
    }
    SendDACAmplitude(std::min(std::trunc(std::round(New)), FS));
    FCycle.DbgAutoVoltageStr = jx::platform::Format(QStringLiteral("Amp %f, %f, %d Time %f Err %f %f PPart %f QVal %f"),
                                             {v.UEff, v.Frequency, int(FMeasDev->DACAmplitude()),
                                              Seconds(Now - S.StepTick), e, S.VoltIntegral, PP, Q});
    return false;
}

bool TFWGlobal::DoAutoCurrent()
{
    TSourceRegState& S = FSource.FSourceReg;
    const uint32_t Now = jx::platform::GetTickCount();
    FSource.IsRegulating = false;
    if (!FMeasDev)
        return false;
    const RJXgDResults& v = FJXResults->Values;
    if (!DataValid() || !FIsHVOn) {
        S.CurrIntegral = 0;
        S.CurrIntegralTick = Now;
        if (!FIsHVOn)
            FSource.oldACRefCurr = 0;
        return false;
    }
    // Over-current trip.
    if (FIsHVOn && FSource.RefACCurrent > 0 && v.ITestEff > 1.5 * FSource.MaxACCurrent)
        SetHVOff();
    double e = FSource.RefACCurrent - v.ITestEff;
    if (!FIsHVOn || FSource.RefACCurrent <= 0) {
        if (FMeasDev->DACAmplitude() != 0) {
            FSource.oldACRefCurr = 0;
            SendDACAmplitude(0);
            S.CurrIntegral = 0;
            FSource.IsRegulating = false;
        }
        return false;
    }
    if (FSource.oldACRefCurr == FSource.RefACCurrent && !ACCurrentInStabRange())
        FSource.oldACRefCurr = 0;
    if (FSource.oldACRefCurr == FSource.RefACCurrent)
        return false;
    if (std::fabs(e / FSource.RefACCurrent) > 0.2 && S.CurrBigErrCount <= 1) {
        ++S.CurrBigErrCount;
        return false;
    }
    S.CurrBigErrCount = 0;
    if (ACCurrentStabilized()) {
        FSource.oldACRefCurr = FSource.RefACCurrent.load();
        FJXResults->ResetAverage();
        FSource.IsRegulating = false;
        S.CurrIntegral = 0;
        FCycle.DbgAutoVoltageStr = QStringLiteral("Current Stabilized");
        return false;
    }
    // Nothing is raised while the unit reports its output stage off or unsafe.
    if (!FSim.FSimulation && FMeasDev->OutputOff()) {
        S.CurrIntegral = 0;
        S.CurrIntegralTick = Now;
        return false;
    }
    FJXResults->ResetAverage();
    FSource.IsRegulating = true;
    const double FS = FMeasDev->DACFullScale();
    const double Amp = FMeasDev->DACAmplitude();
    const bool InBand = std::fabs(e / FSource.RefACCurrent) <= 0.2;
    const double dt = Seconds(Now - S.CurrIntegralTick);
    auto Line = [&](double u, double c, const QString& QPart) {
        using jx::platform::FloatToStr;
        return QStringLiteral(" Amp: ") + FloatToStr(FMeasDev->DACAmplitude()) + QStringLiteral(" Err: ") +
               FloatToStr(e) + QStringLiteral(" ErrSum: ") + FloatToStr(S.CurrIntegral) +
               QStringLiteral(" ErrPPart: ") + FloatToStr(u) + QPart + QStringLiteral(" Corr: ") + FloatToStr(c);
    };
    if (FSim.FSimulation) {
        if (InBand)
            S.CurrIntegral += e * FSource.RegCurrIPart * dt;
        else {
            e = 2 * e;
            S.CurrIntegral = 0;
        }
        S.CurrIntegralTick = Now;
        double P;
        if (v.ITestEff <= 0.05 * FSource.RefACCurrent)
            P = FSource.RegCurrPPart * 0.05;
        else
            P = (v.UEff / v.ITestEff / 110 + 1.0 / 11) * FSource.RegCurrPPart;
        const double PP = std::min(P, FSource.RegCurrPPart / 10);
        const double u = PP * e;
        const double t = S.CurrIntegral + u;
        const double Mag = std::min(std::max(1.0, GetDACValue(std::fabs(t))), Amp);
        const double c = t > 0 ? Mag : -Mag;
        SendDACAmplitude(std::min(std::max(0.0, Amp + c), FS));
        FCycle.DbgAutoVoltageStr = Line(u, c, QString());
        return false;
    }
    if (!HasFrequency()) {
        SendDACAmplitude(std::min(Amp + 10, FS));
        return false;
    }
    if (InBand)
        S.CurrIntegral += e * FSource.RegCurrIPart * dt;
    else
        S.CurrIntegral = 0;
    S.CurrIntegralTick = Now;
    double P = 7 * FSource.RegCurrPPart;
    double Q = 0;
    const double MaxSys = GetMaxSystemACVoltage();
    if (Amp != 0 && MaxSys > 0)
        Q = std::max(0.6, (v.UEff / MaxSys) / (Amp / FS));
    P = Q == 0 ? 1.0 : P / (Q * Q);
    const double PP = std::min(P, 50.0);
    const double u = PP * e;
    const double t = S.CurrIntegral + u;
    const double Mag = std::max(0.0, std::min(GetDACValue(std::fabs(t)), 0.1 * FS));
    const double c = t > 0 ? Mag : -Mag;
    SendDACAmplitude(std::min(std::max(0.0, Amp + c), FS));
    FCycle.DbgAutoVoltageStr = Line(u, c, QStringLiteral(" QVal: ") + jx::platform::FloatToStr(Q));
    DbgLog(3, nullptr, QStringLiteral("AutoCurr\t %s\r\n"), {FCycle.DbgAutoVoltageStr});
    return false;
}

} // namespace jx::instrument
