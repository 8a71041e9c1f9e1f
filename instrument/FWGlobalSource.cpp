// The high-voltage source of the instrument data module: switching, set-points, limits,
// transformer taps, frequency, the DAC mapping and the voltage and current regulators that
// the processing cycle runs once per block.
#include "instrument/FWGlobal.h"

#include <algorithm>
#include <cmath>

#include "foundation/JXConsts.h"
#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"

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
    if (IsZavra) {
        if (Device && Device->CapSwitch() == capCurrentBooster)
            return MaxCBVoltage;
        const int Idx = JXModelRegStr.trimmed().isEmpty() ? 3 : int(JXModelList.indexOf(JXModelRegStr));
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
    if (IsOilTester || JXModel == 6115)
        return 2500;
    return 15000;
}

double TFWGlobal::GetMaxSystemACCurrent() const
{
    if (ExternalACSource)
        return 15;
    if (NominalCapSwitch == capCurrentBooster)
        return MaxCBCurrent;
    return 0.3;
}

double TFWGlobal::RefCapacitor() const
{
    const int i = int(NominalCapSwitch);
    return i >= 0 && i < CapSwitchCount ? CalcSettings.RefComponent[i] : 0;
}

TFWTrafoSelection TFWGlobal::GetTrafoSelection() const
{
    return Device ? Device->TrafoSelection() : TrafoSelection;
}

void TFWGlobal::SetTrafoSelection(TFWTrafoSelection Value)
{
    TrafoSelection = Value;
    if (Device)
        Device->SetTrafoSelection(Value);
    switch (Value) {
    case tsOff:
        MaxTrafoACVoltage = 0;
        break;
    case ts200V:
        MaxTrafoACVoltage = 200;
        break;
    case ts10kV:
        MaxTrafoACVoltage = 10000;
        break;
    case ts15kV:
        MaxTrafoACVoltage = 15000;
        break;
    }
}

void TFWGlobal::SetRunVoltageLimits(double AMax)
{
    if (!FRunLimits) {
        FStoredMaxACVoltage = MaxACVoltage;
        FStoredUserMaxACVoltage = UserMaxACVoltage;
        FRunLimits = true;
    }
    SetMaxACVoltage(AMax);
    UserMaxACVoltage = MaxACVoltage.load();
}

void TFWGlobal::SetMaxACVoltage(double Value)
{
    if (ExternalACSource) {
        MaxACVoltage = 2000000;
        return;
    }
    // An undefined limit is no limit to rely on: take the lowest.
    const double v = std::isnan(Value) ? 0.0 : std::min(Value, 15000.0);
    MaxACVoltage = v;
    TFWTrafoSelection Tap;
    if (Device && Device->CapSwitch() == capCurrentBooster) {
        MaxACVoltage = 100;
        Tap = ts200V;
    } else
        Tap = v <= 10000 ? ts10kV : ts15kV;
    const bool Changed = Tap != GetTrafoSelection();
    const bool MustSwitchOff = Changed && IsHVOn && !ExternalACSource && FOpMode == opMeasure && Device &&
                               Device->StartupState() == 0;
    // The tap is never switched under high voltage: off first, then the new tap, and only then
    // the operator is told (a message box may stay open for a long time).
    if (MustSwitchOff)
        SetHVOff();
    SetTrafoSelection(Tap);
    if (MustSwitchOff && !DiscardTrafoSwitchMsg)
        ShowMessage(jx::foundation::JXConsts::SErrMsgChangeTrafoSwitch());
}

// ---- switching ---------------------------------------------------------------------------------

void TFWGlobal::SetHVOn()
{
    DebugStr(QStringLiteral("SetHVOn"));
    DiscardNoSignalMsgCn = DiscardNoSignalMsgCx = DiscardAccuracyMsg = false;
    if (FSimulation || IsZavra || IsOilTester) {
        EnableAutoRange = true;
        StopExtAveraging();
        AutoDetectNoiseReduction = true;
        // The operator's switch-on ends an alarm of the supervision; the unit's own
        // alarms and a channel that is still broken keep the high voltage off.
        FSupervisionAlarm = saNone;
        if (!IsAlarm()) {
            FHVOnTick = jx::platform::GetTickCount();
            if (IsZavra)
                CheckNoiseReduction();
            if (Device)
                Device->SetHVOn(true);
            IsHVOn = true;
            SetACVoltage(RefACVoltage, true);
        }
    }
    PwrAmpResetError(FSimulation);
}

void TFWGlobal::SetHVOff()
{
    if (!(FSimulation || IsZavra || IsOilTester))
        return;
    IsHVOn = false;
    SetACVoltage(0, ResetACRefVoltage);
    // Whatever mode, model or error state the device is in, the source goes to zero and the
    // switch opens: the set-point handling above does not send a zero amplitude in every case.
    if (Device) {
        Device->SetDACAmplitude(0);
        Device->SetHVOn(false);
    }
    if (ACSDevice && ACSDevice != Device)
        ACSDevice->SetDACAmplitude(0);
    StopExtAveraging();
}

void TFWGlobal::StopExtAveraging()
{
    SetEnableExtAveraging(false);
    EnableExtAveraging = false; // also without an extended-calculation window
}

bool TFWGlobal::IsCBConnectedNow() const
{
    if (FSimulation || !Device)
        return IsCBConnected;
    return Device->IsCBConnected();
}

// ---- set-points --------------------------------------------------------------------------------

void TFWGlobal::SendDACAmplitude(double Value)
{
    if (!Device)
        return;
    // Every amplitude sent is limited to the DAC range; an undefined value sends zero.
    double a = std::isnan(Value) ? 0.0 : std::trunc(Value);
    a = std::clamp(a, 0.0, double(Device->DACFullScale()));
    // On the models with a program-switched high voltage the source stays at zero while it is
    // off: a regulator step computed before a switch-off from another thread must not bring
    // the amplitude back.
    if (a > 0 && (IsZavra || IsOilTester) && !FSimulation && FOpMode == opMeasure && !IsHVOn)
        a = 0;
    Device->SetDACAmplitude(uint32_t(a));
}

void TFWGlobal::SetACVoltage(double AValue, bool AdjustRef)
{
    const bool Same = SameValue(RefACVoltage, AValue);
    if (AdjustRef) {
        double V = AValue;
        if (FOpMode == opMeasure || FSimulation)
            V = std::min(V, std::min(UserMaxACVoltage.load(), MaxACVoltage.load()));
        else if (ACSDevice)
            V = std::min(V, ACSDevice->DACMaxVoltageEff());
        // A negative or undefined set-point would become a huge DAC amplitude.
        if (!(V > 0))
            V = 0;
        RefACVoltage = V;
        oldACRefVolt = -1.0;
        // A noise calibration that has already saved the set-point brings back, at its end, the
        // one given meanwhile, not the older one.
        const TNoiseHandling::TNoiseState NS = Noise.State();
        if (NS == TNoiseHandling::nsDoAutoRange || NS == TNoiseHandling::nsDetectRatio ||
            NS == TNoiseHandling::nsOnlineReset)
            Noise.VoltageSaved = V;
    }
    if (FSimulation) {
        // The simulated source follows the set-point while the high voltage is on, so that the
        // supervision looking at the source amplitude sees a fed reference.
        if (Device) {
            const double Max = std::max(1.0, GetMaxSystemACVoltage());
            const double V = RefACVoltage;
            SendDACAmplitude(IsHVOn && V > 0 ? std::max(1.0, std::round(std::min(1.0, V / Max) * Device->DACFullScale()))
                                             : 0.0);
        }
        SimulateRawData();
    } else if (FOpMode != opMeasure) {
        if (ACSDevice)
            ACSDevice->SetDACVoltageEff(RefACVoltage);
    } else if (IsZavra && (!IsHVOn || ExternalACSource))
        SendDACAmplitude(0);
    if (!Same)
        SettingsChanged(false, 0);
}

void TFWGlobal::SetACCurrent(double AValue, bool AdjustRef)
{
    DbgLog(0, nullptr, QStringLiteral("SetACCurrent\t %s\r\n"), {jx::platform::FloatToStr(AValue)});
    if (AdjustRef) {
        double I = std::min(AValue, MaxACCurrent);
        if (!(I > 0))
            I = 0;
        RefACCurrent = I;
        oldACRefCurr = -1.0;
    }
    if (FOpMode == opMeasure && !FSimulation) {
        if (!IsHVOn || ExternalACSource)
            SendDACAmplitude(0);
    } else
        // The limited set-point, not the raw request, reaches the source.
        SendDACAmplitude(GetDACValue(AdjustRef ? RefACCurrent.load() : std::max(0.0, AValue)));
    SettingsChanged(false, 0);
}

void TFWGlobal::SetRegulationMode(TRegulationMode Value)
{
    if (Value == RegulationMode)
        return;
    RegulationMode = Value;
    SettingsChanged(true, 31);
}

// ---- frequency ---------------------------------------------------------------------------------

void TFWGlobal::SetACSourceFrequency(double Value)
{
    if (!(Value >= MinFrequency && Value <= MaxFrequency))
        return;
    const double Old = ACSourceFrequency;
    if (Value == Old)
        return;
    ACSourceFrequency = Value;
    if (FSimulation) {
        if (Device)
            Device->SetDACFrequency(GetDACFrequency());
        SimulateRawData();
        return;
    }
    if (std::fabs(Value - Old) > 6 && ACSDevice)
        ACSDevice->SetDACAmplitude(0);
    if (HasNoise()) {
        if (Device)
            Device->SetDACFrequency(GetDACFrequency());
    } else if (ACSDevice)
        ACSDevice->SetDACFrequency(Value);
    ResetAverages();
}

double TFWGlobal::GetDACFrequency() const
{
    if (HasNoise() && AutoDetectNoiseReduction) {
        const double m = double(JXResults->Values.MainsFrequency);
        const double d = MinDeltaFreq;
        const double c = std::fabs(m - ACSourceFrequency);
        if (1.5 * d >= c)
            return m + std::max(c, d);
    }
    return ACSourceFrequency;
}

void TFWGlobal::SetACFrequencyDirect(double Value, bool ReduceVoltage)
{
    if (!Device || Device->DACFrequency() == Value || FOpMode != opMeasure)
        return;
    if (ReduceVoltage)
        Device->SetDACAmplitude(Device->DACAmplitude() * 3 / 5);
    Device->SetDACFrequency(Value);
}

// ---- operating mode, reference and connection ---------------------------------------------------

void TFWGlobal::SetOpMode(TFWOPMode Value)
{
    if (!Device || Value == FOpMode)
        return;
    FOpMode = Value;
    if (!FSimulation)
        Device->SetOpMode(Value);
    if (Value == opMeasure) {
        SetMaxACVoltage(MaxACVoltage);
        SetNominalCapSwitch(NominalCapSwitch);
        Device->SetCapSwitch(NominalCapSwitch);
        Device->SetConnection(actConnection);
        if (!Ref->Shunts.empty()) {
            Device->SetShuntGainREF(Ref->Shunts[0]->GainIdx);
            Device->SetRangeREF(Ref->Shunts[0]->ShuntIdx);
        }
        if (!Test->Shunts.empty()) {
            Device->SetShuntGainDUT(Test->Shunts[0]->GainIdx);
            Device->SetRangeDUT(Test->Shunts[0]->ShuntIdx);
        }
        Device->SetTrafoSelection(GetTrafoSelection());
        // The source frequency is sent again through its setter.
        const double F = ACSourceFrequency;
        ACSourceFrequency = 0;
        SetACSourceFrequency(F);
        if (ACSourceFrequency == 0)
            ACSourceFrequency = F;
    }
    ResetAverages();
    if (WinMsgList)
        WinMsgList->PostNotifyAll(WM_SETTINGS_CHANGED, 30, 0);
}

void TFWGlobal::SetNominalCapSwitch(TCapSwitch Value)
{
    NominalCapSwitch = Value;
    CalcSettings.CapSwitch = Value;
    if (Device)
        Device->SetCapSwitch(Value);
    if (!IsZavra)
        return;
    if (AutoVoltageEnabled) {
        IsAutoVoltageActive = !(ExternalACSource || Value == capCurrentBooster);
        if (Value == capCurrentBooster && RegulationMode == rmCurrent)
            MaxACCurrent = GetMaxSystemACCurrent();
        else
            RegulationMode = rmVoltage;
    } else
        IsAutoVoltageActive = false;
}

void TFWGlobal::SetConnection(TConnection AConnection)
{
    const bool Changed = AConnection != actConnection;
    actConnection = AConnection;
    if (Device)
        Device->SetConnection(AConnection);
    if (Changed) {
        ResetAutoVoltage();
        ResetAverages();
    }
}

void TFWGlobal::SetHWModel()
{
    if (!Device)
        return;
    switch (JXModel) {
    case 0:
        Device->SetInstrumentType(itNone);
        break;
    case 6085:
        Device->SetInstrumentType(it6085);
        break;
    case 6105:
        Device->SetInstrumentType(it6105);
        break;
    case 6106:
    case 6107:
        Device->SetInstrumentType(it6105a);
        break;
    case 6115:
        Device->SetInstrumentType(it6115);
        break;
    case 6125:
    case 6126:
        Device->SetInstrumentType(it6125);
        break;
    case 6145:
    case 6146:
        Device->SetInstrumentType(it6145);
        break;
    default:
        break;
    }
}

// ---- DAC mapping -------------------------------------------------------------------------------

double TFWGlobal::GetDACValue(double ACValue) const
{
    if (!Device)
        return 0;
    // An undefined value asks for no output (for the DC branch: the zero point).
    if (std::isnan(ACValue))
        ACValue = 0;
    const double DACFS = Device->DACFullScale();
    const double ADCFS = ADCFullScale();
    const double ADCMax = ADCMaxVolt();
    double r;
    if (FSimulation) {
        // The amplitude of the simulated ADC signal.
        if (RegulationMode == rmCurrent)
            r = ACValue * Test->ActShunt() * Test->ActGainRec().GainFact * ADCFS / ADCMax;
        else {
            const double e = RefCapacitor() * Ref->ActShunt() * 2 * M_PI * JXResults->Values.Frequency *
                             Ref->ActShuntRec().GainFact;
            if (std::fabs(e) < 1e-15)
                r = 0;
            else
                r = std::sqrt(2.0) * 2 * ACValue * e / (1 + e) * ADCFS / ADCMax * Ref->ActGainRec().GainFact;
        }
        return std::isnan(r) ? 0 : std::clamp(r, 0.0, ADCFS - 1);
    }
    const double MaxEff = Device->DACMaxVoltageEff();
    if (FOpMode == opCalDC || FOpMode == opCalAC) {
        if (ACSourceFrequency == 0) {
            // Offset-binary DC value: the two halves of the 16-bit range.
            r = MaxEff > 0 ? ACValue / MaxEff * 32767 + 32767 : 32767;
            return std::isnan(r) ? 32767 : std::clamp(r, 0.0, 2.0 * 32767);
        }
        r = MaxEff > 0 ? ACValue / MaxEff * DACFS : 0;
    } else if (NominalCapSwitch == capCurrentBooster)
        r = DACFS * 0.97 * ACValue / 100;
    else {
        const double Max = GetMaxSystemACVoltage();
        r = Max > 0 ? ACValue / Max * DACFS : 0;
    }
    return std::isnan(r) ? 0 : std::clamp(r, 0.0, DACFS);
}

// ---- stabilisation tests -----------------------------------------------------------------------

bool TFWGlobal::ACVoltInRange(double AValue) const
{
    if (!(RefACVoltage > 0))
        return false;
    return std::fabs((RefACVoltage - JXResults->Values.UEff) / RefACVoltage) < AValue;
}

bool TFWGlobal::ACVoltageStabilized() const
{
    const double Delta = RefACVoltage - JXResults->Values.UEff;
    if (IsOilTester)
        return RefACVoltage > 0 && WithinTolerance(Delta, RefACVoltage, 0.001, 1);
    if (IsZavra) {
        if (RefACVoltage <= 0 || ExternalACSource)
            return true;
        double t = VoltStabRange;
        if (EnableExtAveraging || HasNoise())
            t *= 2;
        return WithinTolerance(Delta, RefACVoltage, t, 1);
    }
    return false;
}

bool TFWGlobal::ACVoltageInStabRange() const
{
    if (RefACVoltage <= 0)
        return true;
    return WithinTolerance(RefACVoltage - JXResults->Values.UEff, RefACVoltage, 3 * VoltStabRange, 1);
}

bool TFWGlobal::ACCurrentInStabRange() const
{
    if (RefACCurrent <= 0)
        return true;
    return WithinTolerance(RefACCurrent - JXResults->Values.ITestEff, RefACCurrent, 0.01, 0.01);
}

bool TFWGlobal::ACCurrentStabilized() const
{
    if (RefACCurrent <= 0)
        return true;
    double a = 0.0001, b = 2e-8;
    if (FSimulation) {
        a = 0.001;
        b = 2e-8;
    } else if (NominalCapSwitch == capCurrentBooster) {
        a = 0.005;
        b = 0.001;
    }
    return WithinTolerance(RefACCurrent - JXResults->Values.ITestEff, RefACCurrent, a, b);
}

// ---- regulators --------------------------------------------------------------------------------

bool TFWGlobal::DoRegulation()
{
    return RegulationMode == rmCurrent ? DoAutoCurrent() : DoAutoVoltage();
}

double TFWGlobal::RampSetPoint(double Target)
{
    TSourceRegState& S = FSourceReg;
    const uint32_t Now = jx::platform::GetTickCount();
    if (S.RampHold)
        return S.RampValue;
    const double s = double(Now - S.RampTick) * ACVoltRiseSpeed / 1000.0;
    // Without a rise speed (none configured) the set-point applies at once; a ramp that never
    // moves would hold the regulator at 0 V.
    if (!(ACVoltRiseSpeed > 0))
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
    TSourceRegState& S = FSourceReg;
    const uint32_t Now = jx::platform::GetTickCount();
    if (!S.VoltStarted) {
        S.VoltStarted = true;
        S.StepTick = S.RampTick = Now;
    }
    if (!IsZavra || FOpMode != opMeasure || !Device)
        return false;
    const RJXgDResults& v = JXResults->Values;
    const bool Valid = DataValid();
    if (!Valid || !IsHVOn || oldACRefVolt != RefACVoltage) {
        S.VoltIntegral = 0;
        if (!Valid)
            return false;
    }
    const double FS = Device->DACFullScale();
    // Open loop: the amplitude follows the set-point through the DAC mapping.
    if (!IsAutoVoltageActive && !EnableExtAveraging) {
        S.RampHold = true;
        const double a = std::trunc(GetDACValue(RefACVoltage));
        if (IsHVOn) {
            if (a != double(Device->DACAmplitude()))
                SendDACAmplitude(a);
        } else if (v.ITestEff > 0.01)
            SendDACAmplitude(0);
        return false;
    }
    // Closed loop.
    double e = RampSetPoint(RefACVoltage) - v.UEff;
    if (!IsHVOn || RefACVoltage <= 0) {
        S.RampValue = 0;
        S.RampHold = true;
        S.RampTick = Now;
        if (FOpMode == opMeasure && Device->DACAmplitude() != 0) {
            oldACRefVolt = 0;
            SendDACAmplitude(0);
            IsRegulating = false;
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
    if (!FSimulation && Device->OutputOff()) {
        S.PreSelectionDone = false;
        S.StepTick = Now;
        S.StepBlock = Device->BlockCount();
        IsRegulating = false;
        return false;
    }
    if (oldACRefVolt == RefACVoltage && !ACVoltageStabilized())
        oldACRefVolt = 0; // drifted away: regulate again
    if (oldACRefVolt == RefACVoltage)
        return false;
    S.RampHold = false;
    // A large error must persist for three cycles before it is acted upon.
    if (std::fabs(e / RefACVoltage) > 0.2 && S.VoltBigErrCount <= 1) {
        ++S.VoltBigErrCount;
        return false;
    }
    S.VoltBigErrCount = 0;
    if (ACVoltageStabilized()) {
        oldACRefVolt = RefACVoltage.load();
        JXResults->ResetAverage();
        IsRegulating = false;
        return false;
    }
    if (!ACVoltInRange(0.03))
        JXResults->ResetAverage();
    IsRegulating = true;
    const double Amp = Device->DACAmplitude();
    if (FSimulation) {
        const double c = std::copysign(std::max(1.0, std::min(GetDACValue(std::fabs(e)), 0.3 * FS)), e);
        SendDACAmplitude(std::min(std::max(0.0, Amp + c), FS));
        return false;
    }
    const double P = ResonatingInductanceEnabled ? RegVoltIndPPart : RegVoltPPart;
    double Q = 10.0;
    const double MaxSys = GetMaxSystemACVoltage();
    if (Amp != 0 && MaxSys > 0)
        Q = std::max(0.5, (v.UEff / MaxSys) / (Amp / FS));
    // Kick start until a frequency is measured and the amplitude is usable.
    if (!HasFrequency() || Amp < 20) {
        SendDACAmplitude(std::min(Amp + 50 / Q, FS));
        S.PreSelectionDone = false;
        S.StepTick = Now;
        S.StepBlock = Device->BlockCount();
        return false;
    }
    // Preset the ranges once for the currents the set-point will give.
    if (!S.PreSelectionDone && Amp > 50) {
        const double w = 2 * M_PI * ACSourceFrequency;
        const double In = RefCapacitor() * RefACVoltage * w;
        const double Ix = w * RefACVoltage * v.TestCapPar;
        const bool RefNew = Ref->FindRange(In, std::sqrt(2.0) * In);
        const bool TestNew = Test->FindRange(Ix, std::sqrt(2.0) * Ix);
        if (RefNew || TestNew) {
            SetHWRanges();
            AutoRangeTicks = Now + AutoRangeDelay;
            DbgLog(3, nullptr, QStringLiteral("ExpIn %g %g %d %d"),
                   {In, Ix, int(AutoRangeTicks), int(Now - AutoRangeTicks)});
            SettingsChanged(false, 0);
        }
        DbgAutoVoltageStr = jx::platform::Format(
            QStringLiteral("Amp %f, %f, %d Time %f Err %f %f PPart %f In, Ix %.3g %.3g Cx %.3g QVal %f"),
            {v.UEff, v.Frequency, int(Device->DACAmplitude()), Seconds(Now - S.StepTick), e, S.VoltIntegral, P, In,
             Ix, v.TestCapPar, Q});
        S.PreSelectionDone = true;
        S.StepTick = Now;
        S.StepBlock = Device->BlockCount();
    }
    // A step acts on a block measured wholly under the present amplitude: the
    // block that was being collected when the amplitude changed is mixed, so the
    // second complete block after the step is the first one to judge it by (the
    // loop gain Q above would come out too small and the step too large).
    const uint32_t Blocks = Device->BlockCount();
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
    if (std::fabs(v.UEff - RefACVoltage) >= 0.2 * RefACVoltage) {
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
        S.StepBlock = Device->BlockCount();
    }
    SendDACAmplitude(std::min(std::trunc(std::round(New)), FS));
    DbgAutoVoltageStr = jx::platform::Format(QStringLiteral("Amp %f, %f, %d Time %f Err %f %f PPart %f QVal %f"),
                                             {v.UEff, v.Frequency, int(Device->DACAmplitude()),
                                              Seconds(Now - S.StepTick), e, S.VoltIntegral, PP, Q});
    return false;
}

bool TFWGlobal::DoAutoCurrent()
{
    TSourceRegState& S = FSourceReg;
    const uint32_t Now = jx::platform::GetTickCount();
    IsRegulating = false;
    if (!Device)
        return false;
    const RJXgDResults& v = JXResults->Values;
    if (!DataValid() || !IsHVOn) {
        S.CurrIntegral = 0;
        S.CurrIntegralTick = Now;
        if (!IsHVOn)
            oldACRefCurr = 0;
        return false;
    }
    // Over-current trip.
    if (IsHVOn && RefACCurrent > 0 && v.ITestEff > 1.5 * MaxACCurrent)
        SetHVOff();
    double e = RefACCurrent - v.ITestEff;
    if (!IsHVOn || RefACCurrent <= 0) {
        if (Device->DACAmplitude() != 0) {
            oldACRefCurr = 0;
            SendDACAmplitude(0);
            S.CurrIntegral = 0;
            IsRegulating = false;
        }
        return false;
    }
    if (oldACRefCurr == RefACCurrent && !ACCurrentInStabRange())
        oldACRefCurr = 0;
    if (oldACRefCurr == RefACCurrent)
        return false;
    if (std::fabs(e / RefACCurrent) > 0.2 && S.CurrBigErrCount <= 1) {
        ++S.CurrBigErrCount;
        return false;
    }
    S.CurrBigErrCount = 0;
    if (ACCurrentStabilized()) {
        oldACRefCurr = RefACCurrent;
        JXResults->ResetAverage();
        IsRegulating = false;
        S.CurrIntegral = 0;
        DbgAutoVoltageStr = QStringLiteral("Current Stabilized");
        return false;
    }
    // Nothing is raised while the unit reports its output stage off or unsafe.
    if (!FSimulation && Device->OutputOff()) {
        S.CurrIntegral = 0;
        S.CurrIntegralTick = Now;
        return false;
    }
    JXResults->ResetAverage();
    IsRegulating = true;
    const double FS = Device->DACFullScale();
    const double Amp = Device->DACAmplitude();
    const bool InBand = std::fabs(e / RefACCurrent) <= 0.2;
    const double dt = Seconds(Now - S.CurrIntegralTick);
    auto Line = [&](double u, double c, const QString& QPart) {
        using jx::platform::FloatToStr;
        return QStringLiteral(" Amp: ") + FloatToStr(Device->DACAmplitude()) + QStringLiteral(" Err: ") +
               FloatToStr(e) + QStringLiteral(" ErrSum: ") + FloatToStr(S.CurrIntegral) +
               QStringLiteral(" ErrPPart: ") + FloatToStr(u) + QPart + QStringLiteral(" Corr: ") + FloatToStr(c);
    };
    if (FSimulation) {
        if (InBand)
            S.CurrIntegral += e * RegCurrIPart * dt;
        else {
            e = 2 * e;
            S.CurrIntegral = 0;
        }
        S.CurrIntegralTick = Now;
        double P;
        if (v.ITestEff <= 0.05 * RefACCurrent)
            P = RegCurrPPart * 0.05;
        else
            P = (v.UEff / v.ITestEff / 110 + 1.0 / 11) * RegCurrPPart;
        const double PP = std::min(P, RegCurrPPart / 10);
        const double u = PP * e;
        const double t = S.CurrIntegral + u;
        const double Mag = std::min(std::max(1.0, GetDACValue(std::fabs(t))), Amp);
        const double c = t > 0 ? Mag : -Mag;
        SendDACAmplitude(std::min(std::max(0.0, Amp + c), FS));
        DbgAutoVoltageStr = Line(u, c, QString());
        return false;
    }
    if (!HasFrequency()) {
        SendDACAmplitude(std::min(Amp + 10, FS));
        return false;
    }
    if (InBand)
        S.CurrIntegral += e * RegCurrIPart * dt;
    else
        S.CurrIntegral = 0;
    S.CurrIntegralTick = Now;
    double P = 7 * RegCurrPPart;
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
    DbgAutoVoltageStr = Line(u, c, QStringLiteral(" QVal: ") + jx::platform::FloatToStr(Q));
    DbgLog(3, nullptr, QStringLiteral("AutoCurr\t %s\r\n"), {DbgAutoVoltageStr});
    return false;
}

} // namespace jx::instrument
