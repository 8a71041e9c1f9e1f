// The high-voltage source: limits, taps, set-points, frequency, the DAC mapping, the
// stabilisation tests and the voltage and current regulators.
#include "instrument/SourceControl.h"

#include <algorithm>
#include <cmath>

#include "foundation/JXConsts.h"
#include "foundation/WinTools.h"
#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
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
    // The tolerance is relative to the smaller magnitude but at least 1e-12: about 1e-8 for values
    // near 10000. NaN equals nothing, itself included.
    const double Eps = std::max(std::min(std::fabs(A), std::fabs(B)) * 1e-12, 1e-12);
    return std::fabs(A - B) <= Eps;
}

// |Delta / Ref| below a relative tolerance, or |Delta| below an absolute one.
bool WithinTolerance(double Delta, double Ref, double Rel, double Abs)
{
    // Either test suffices: at Ref = 500 with Rel 0.001 and Abs 1, a Delta of 0.8 fails the
    // relative test (0.0016) but passes the absolute one. With Ref = 0 the absolute test decides.
    return std::fabs(Delta / Ref) < Rel || std::fabs(Delta) < Abs;
}

double Seconds(uint32_t Ms)
{
    return double(Ms) / 1000.0;
}

} // namespace

// ---- the ramp ----------------------------------------------------------------------------------

double TSetPointRamp::Next(double ATarget, double ARiseSpeed, uint32_t ANow)
{
    if (FHold)
        return FValue;
    // Milliseconds times volts per second: 500 ms at 1000 V/s allow a step of 500 V. From 9800 V
    // towards 10000 V the min below stops the ramp at 10000 V instead of 10300 V.
    const double s = double(ANow - FTick) * ARiseSpeed / 1000.0;
    // Without a rise speed (none configured) the set-point applies at once; a ramp that never
    // moves would hold the regulator at 0 V.
    if (!(ARiseSpeed > 0))
        FValue = ATarget;
    else if (FValue >= ATarget)
        FValue = std::max(ATarget, FValue - s);
    else
        FValue = std::min(ATarget, FValue + s);
    FTick = ANow;
    return FValue;
}

// ---- limits ------------------------------------------------------------------------------------

double TSourceControl::GetMaxSystemACVoltage() const
{
    const TSourceModel M = FHost.Model();
    if (M.Zavra) {
        T61xxDeviceAbstract* Dev = FHost.MeasDevice();
        // The limit goes by the switch position the device reports, whereas the current limit
        // below goes by the nominal position.
        if (Dev && Dev->CapSwitch() == capCurrentBooster)
            return FHost.MeasSet().MaxCBVoltage;
        switch (M.Variant) {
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
    if (M.OilTester || M.Code == 6115)
        return 2500;
    return 15000;
}

double TSourceControl::GetMaxSystemACCurrent() const
{
    // The external source is tested first, so its limit holds even with the booster selected.
    if (FHost.ExternalACSource())
        return 15;
    if (FHost.NominalCapSwitch() == capCurrentBooster)
        return FHost.MeasSet().MaxCBCurrent;
    return 0.3;
}

double TSourceControl::RefCapacitor() const
{
    // A switch position outside the table gives 0, which GetDACValue turns into amplitude 0 in the
    // simulated voltage mode.
    const int i = int(FHost.NominalCapSwitch());
    return i >= 0 && i < CapSwitchCount ? FHost.MeasSet().CalcSettings.RefComponent[i] : 0;
}

TFWTrafoSelection TSourceControl::GetTrafoSelection() const
{
    // The device's own tap counts while there is one; the stored selection answers without it.
    T61xxDeviceAbstract* Dev = FHost.MeasDevice();
    return Dev ? Dev->TrafoSelection() : FTrafoSelection.load();
}

void TSourceControl::SetTrafoSelection(TFWTrafoSelection Value)
{
    FTrafoSelection = Value;
    if (T61xxDeviceAbstract* Dev = FHost.MeasDevice())
        Dev->SetTrafoSelection(Value);
    // The voltage limit of the transformer follows the tap, so both must change together here.
    switch (Value) {
    case tsOff:
        FMaxTrafoACVoltage = 0;
        break;
    case ts200V:
        FMaxTrafoACVoltage = 200;
        break;
    case ts10kV:
        FMaxTrafoACVoltage = 10000;
        break;
    case ts15kV:
        FMaxTrafoACVoltage = 15000;
        break;
    }
}

void TSourceControl::SetRunVoltageLimits(double AMax)
{
    // The limits are saved on the first call only. A second call during the run would otherwise
    // overwrite the saved ones with the run's own limits.
    if (!FRunLimits) {
        FStoredMaxACVoltage = FMaxACVoltage;
        FStoredUserMaxACVoltage = FUserMaxACVoltage;
        FRunLimits = true;
    }
    SetMaxACVoltage(AMax);
    // The user limit takes what SetMaxACVoltage really stored: 15000 for a request of 20000, or
    // 100 with the booster.
    FUserMaxACVoltage = FMaxACVoltage.load();
}

void TSourceControl::SetMaxACVoltage(double Value)
{
    // With an external source the limit is set far above the system's own voltages, and the tap is
    // left as it is.
    if (FHost.ExternalACSource()) {
        FMaxACVoltage = 2000000;
        return;
    }
    // An undefined limit is no limit to rely on: take the lowest.
    const double v = std::isnan(Value) ? 0.0 : std::min(Value, 15000.0);
    FMaxACVoltage = v;
    T61xxDeviceAbstract* Dev = FHost.MeasDevice();
    TFWTrafoSelection Tap;
    // The booster overrides the requested limit with 100 V on the 200 V tap. Otherwise 10000 V
    // still belongs to the 10 kV tap, and anything above it takes the 15 kV tap.
    if (Dev && Dev->CapSwitch() == capCurrentBooster) {
        FMaxACVoltage = 100;
        Tap = ts200V;
    } else
        Tap = v <= 10000 ? ts10kV : ts15kV;
    // This must be compared before SetTrafoSelection, after which GetTrafoSelection returns the
    // new tap.
    const bool Changed = Tap != GetTrafoSelection();
    const bool MustSwitchOff = Changed && FHost.IsHVOn() && !FHost.ExternalACSource() && FOpMode == opMeasure && Dev &&
                               Dev->StartupState() == 0;
    // The tap is never switched under high voltage: off first, then the new tap, and only then
    // the operator is told (a message box may stay open for a long time).
    if (MustSwitchOff)
        FHost.SwitchHVOff();
    SetTrafoSelection(Tap);
    if (MustSwitchOff && !FHost.DiscardTrafoSwitchMsg())
        FHost.ShowMessage(jx::foundation::JXConsts::SErrMsgChangeTrafoSwitch());
}

void TSourceControl::LimitCurrentToSystem()
{
    // This lowers a current limit to the system's but does not raise one; in voltage mode the
    // limit stays as it is.
    if (FRegulationMode == rmCurrent && FMaxACCurrent >= GetMaxSystemACCurrent())
        FMaxACCurrent = GetMaxSystemACCurrent();
}

bool TSourceControl::IsCBConnectedNow() const
{
    T61xxDeviceAbstract* Dev = FHost.MeasDevice();
    // In the simulation, or without a device, the stored flag stands in for the device's report.
    if (FHost.Simulation() || !Dev)
        return FIsCBConnected;
    return Dev->IsCBConnected();
}

// ---- set-points --------------------------------------------------------------------------------

void TSourceControl::SendDACAmplitude(double Value)
{
    T61xxDeviceAbstract* Dev = FHost.MeasDevice();
    if (!Dev)
        return;
    // Every amplitude sent is limited to the DAC range; an undefined value sends zero.
    double a = std::isnan(Value) ? 0.0 : std::trunc(Value);
    a = std::clamp(a, 0.0, double(Dev->DACFullScale()));
    // On the models with a program-switched high voltage the source stays at zero while it is
    // off: a regulator step computed before a switch-off from another thread must not bring
    // the amplitude back.
    const TSourceModel M = FHost.Model();
    if (a > 0 && (M.Zavra || M.OilTester) && !FHost.Simulation() && FOpMode == opMeasure && !FHost.IsHVOn())
        a = 0;
    // The clamp above makes this conversion well defined: the value is finite, not negative and at
    // most the DAC's full scale.
    Dev->SetDACAmplitude(uint32_t(a));
}

void TSourceControl::SetACVoltage(double AValue, bool AdjustRef)
{
    // The raw request is compared with the old set-point, before that is overwritten. A request of
    // 20000 V limited to 15000 V therefore gives a change notice even if the set-point was 15000 V
    // already.
    const bool Same = SameValue(FRefACVoltage, AValue);
    const bool Sim = FHost.Simulation();
    T61xxDeviceAbstract* Dev = FHost.MeasDevice();
    T61xxDeviceAbstract* Src = FHost.SourceDevice();
    // Without AdjustRef the set-point stays as it is, and the call just applies it to the output
    // again.
    if (AdjustRef) {
        double V = AValue;
        // Measuring and simulation obey the lower of the user's and the system's limit; the other
        // modes are bound by what the source's DAC can give.
        if (FOpMode == opMeasure || Sim)
            V = std::min(V, std::min(FUserMaxACVoltage.load(), FMaxACVoltage.load()));
        else if (Src)
            V = std::min(V, Src->DACMaxVoltageEff());
        // A negative or undefined set-point would become a huge DAC amplitude.
        if (!(V > 0))
            V = 0;
        if (!SameValue(FRefACVoltage, V))
            FHost.NoteMeasChange();
        FRefACVoltage = V;
        // FOldACRefVolt holds the set-point last found stable. A set-point is not negative, so -1
        // cannot match it and DoAutoVoltage regulates again.
        FOldACRefVolt = -1.0;
        FHost.NoteVoltageSetPoint(V);
    }
    // The simulation and the calibration modes put the set-point out directly. When measuring, the
    // amplitude is at most zeroed here; raising it is left to DoAutoVoltage.
    if (Sim) {
        // The simulated source follows the set-point while the high voltage is on, so that the
        // supervision looking at the source amplitude sees a fed reference.
        if (Dev) {
            // The lower bound of 1 keeps the division below defined. For Max = 15000, a set-point
            // of 3000 V gives 20 % of full scale, and a tiny one still gives one count.
            const double Max = std::max(1.0, GetMaxSystemACVoltage());
            const double V = FRefACVoltage;
            SendDACAmplitude(FHost.IsHVOn() && V > 0
                                 ? std::max(1.0, std::round(std::min(1.0, V / Max) * Dev->DACFullScale()))
                                 : 0.0);
        }
        FHost.Resimulate(true);
    } else if (FOpMode != opMeasure) {
        if (Src)
            Src->SetDACVoltageEff(FRefACVoltage);
    } else if (FHost.Model().Zavra && (!FHost.IsHVOn() || FHost.ExternalACSource()))
        SendDACAmplitude(0);
    if (!Same)
        FHost.SettingsChanged(false, 0);
}

void TSourceControl::SetACCurrent(double AValue, bool AdjustRef)
{
    DbgLog(0, nullptr, QStringLiteral("SetACCurrent\t %s\r\n"), {jx::platform::FloatToStr(AValue)});
    if (AdjustRef) {
        // A negative or NaN request ends as 0, as in SetACVoltage.
        double I = std::min(AValue, FMaxACCurrent.load());
        if (!(I > 0))
            I = 0;
        if (!SameValue(FRefACCurrent, I))
            FHost.NoteMeasChange();
        FRefACCurrent = I;
        // As with the voltage, -1 cannot match a set-point, so DoAutoCurrent does not take the new
        // one for stable already.
        FOldACRefCurr = -1.0;
    }
    // When measuring with the high voltage on, the new set-point is just stored, and DoAutoCurrent
    // moves the amplitude towards it.
    if (FOpMode == opMeasure && !FHost.Simulation()) {
        if (!FHost.IsHVOn() || FHost.ExternalACSource())
            SendDACAmplitude(0);
    } else
        // The limited set-point, not the raw request, reaches the source.
        SendDACAmplitude(GetDACValue(AdjustRef ? FRefACCurrent.load() : std::max(0.0, AValue)));
    FHost.SettingsChanged(false, 0);
}

void TSourceControl::SetRegulationMode(TRegulationMode Value)
{
    if (Value == FRegulationMode)
        return;
    FRegulationMode = Value;
    FHost.SettingsChanged(true, 31);
}

void TSourceControl::NominalCapSwitchChanged(TCapSwitch Value)
{
    if (!FHost.Model().Zavra)
        return;
    // The closed voltage loop runs neither with an external source nor with the booster. Current
    // regulation survives a switch change only when the new position is the booster, which also
    // brings its own current limit; otherwise voltage mode is restored, without the notice
    // SetRegulationMode gives.
    if (FAutoVoltageEnabled) {
        FIsAutoVoltageActive = !(FHost.ExternalACSource() || Value == capCurrentBooster);
        if (Value == capCurrentBooster && FRegulationMode == rmCurrent)
            FMaxACCurrent = GetMaxSystemACCurrent();
        else
            FRegulationMode = rmVoltage;
    } else
        FIsAutoVoltageActive = false;
}

// ---- frequency ---------------------------------------------------------------------------------

void TSourceControl::SetACSourceFrequency(double Value)
{
    // The negated test also rejects NaN. A rejected value leaves the frequency unchanged, and the
    // caller is not told.
    if (!(Value >= FHost.MinFrequency() && Value <= FHost.MaxFrequency()))
        return;
    const double Old = FACSourceFrequency;
    if (Value == Old)
        return;
    FACSourceFrequency = Value;
    FHost.NoteMeasChange();
    T61xxDeviceAbstract* Dev = FHost.MeasDevice();
    T61xxDeviceAbstract* Src = FHost.SourceDevice();
    if (FHost.Simulation()) {
        if (Dev)
            Dev->SetDACFrequency(GetDACFrequency());
        FHost.Resimulate(false);
        return;
    }
    // A jump of more than 6 Hz, such as 50 to 60 Hz, takes the amplitude to zero before the
    // frequency changes; 50 to 55 Hz keeps it.
    if (std::fabs(Value - Old) > 6 && Src)
        Src->SetDACAmplitude(0);
    // With noise present the measuring device gets the frequency from GetDACFrequency, which may
    // be moved off the mains; without noise the source device gets the set value itself.
    if (FHost.HasNoise()) {
        if (Dev)
            Dev->SetDACFrequency(GetDACFrequency());
    } else if (Src)
        Src->SetDACFrequency(Value);
    FHost.ResetAverages();
}

void TSourceControl::ResendACSourceFrequency()
{
    const double F = FACSourceFrequency;
    // Zero makes the same frequency look new, since SetACSourceFrequency returns early on an equal
    // value. It also makes the change larger than 6 Hz for a usual frequency, so outside the
    // simulation the source's amplitude is zeroed too.
    FACSourceFrequency = 0;
    SetACSourceFrequency(F);
    // If the frequency was rejected as out of range, the zero is still there and the old value
    // must be put back.
    if (FACSourceFrequency == 0)
        FACSourceFrequency = F;
}

double TSourceControl::GetDACFrequency() const
{
    if (FHost.HasNoise() && FHost.AutoDetectNoiseReduction()) {
        const double m = FHost.Measured().MainsFrequency;
        const double d = FHost.MinDeltaFreq();
        const double c = std::fabs(m - FACSourceFrequency);
        // Near the mains the output moves above it by at least d. With m = 50 and d = 0.4, a
        // setting of 50.3 (c = 0.3) gives 50.4, and 49.5 (c = 0.5) gives 50.5. At 51 Hz, c = 1
        // exceeds 0.6 and the setting is used unchanged.
        if (1.5 * d >= c)
            return m + std::max(c, d);
    }
    return FACSourceFrequency;
}

void TSourceControl::SetACFrequencyDirect(double Value, bool ReduceVoltage)
{
    T61xxDeviceAbstract* Dev = FHost.MeasDevice();
    // FACSourceFrequency is not touched, so the set frequency remains what the user chose while
    // the output runs at another.
    if (!Dev || Dev->DACFrequency() == Value || FOpMode != opMeasure)
        return;
    // The amplitude drops to 60 % first, 1000 to 600 for example, so that the new frequency starts
    // at the lower level.
    if (ReduceVoltage)
        Dev->SetDACAmplitude(Dev->DACAmplitude() * 3 / 5);
    Dev->SetDACFrequency(Value);
}

// ---- DAC mapping -------------------------------------------------------------------------------

double TSourceControl::GetDACValue(double ACValue) const
{
    T61xxDeviceAbstract* Dev = FHost.MeasDevice();
    if (!Dev)
        return 0;
    // An undefined value asks for no output (for the DC branch: the zero point).
    if (std::isnan(ACValue))
        ACValue = 0;
    const double DACFS = Dev->DACFullScale();
    const double ADCFS = FHost.ADCFullScale();
    const double ADCMax = FHost.ADCMaxVolt();
    double r;
    if (FHost.Simulation()) {
        // The amplitude of the simulated ADC signal.
        const TCurrentSensor& Ref = FHost.Ref();
        const TCurrentSensor& Test = FHost.Test();
        if (FRegulationMode == rmCurrent)
            r = ACValue * Test.ActShunt() * Test.ActGainRec().GainFact * ADCFS / ADCMax;
        else {
            // e is the reference shunt's voltage per volt of source voltage, with its gain factor.
            // The 1 + e below accounts for the shunt lying in series with the capacitor.
            const double e = RefCapacitor() * Ref.ActShunt() * 2 * M_PI * FHost.Measured().Frequency *
                             Ref.ActShuntRec().GainFact;
            if (std::fabs(e) < 1e-15)
                r = 0;
            else
                r = std::sqrt(2.0) * 2 * ACValue * e / (1 + e) * ADCFS / ADCMax * Ref.ActGainRec().GainFact;
        }
        // Negative values end as 0 here and in the last return, so the regulators pass the
        // magnitude of a correction and put the sign back themselves.
        return std::isnan(r) ? 0 : std::clamp(r, 0.0, ADCFS - 1);
    }
    const double MaxEff = Dev->DACMaxVoltageEff();
    if (FOpMode == opCalDC || FOpMode == opCalAC) {
        // Frequency 0 means DC. -MaxEff gives 0, 0 V gives 32767 and +MaxEff gives 65534, so the
        // zero point and not 0 is the answer for an undefined result.
        if (FACSourceFrequency == 0) {
            // Offset-binary DC value: the two halves of the 16-bit range.
            r = MaxEff > 0 ? ACValue / MaxEff * 32767 + 32767 : 32767;
            return std::isnan(r) ? 32767 : std::clamp(r, 0.0, 2.0 * 32767);
        }
        r = MaxEff > 0 ? ACValue / MaxEff * DACFS : 0;
    } else if (FHost.NominalCapSwitch() == capCurrentBooster)
        r = DACFS * 0.97 * ACValue / 100;
    else {
        // The system's maximum corresponds to full scale: with a maximum of 12000 V, 3000 V asks
        // for a quarter of it. In the booster case above, 100 V gives 97 %.
        const double Max = GetMaxSystemACVoltage();
        r = Max > 0 ? ACValue / Max * DACFS : 0;
    }
    return std::isnan(r) ? 0 : std::clamp(r, 0.0, DACFS);
}

// ---- stabilisation tests -----------------------------------------------------------------------

bool TSourceControl::ACVoltInRange(double AValue) const
{
    // Without a set-point nothing is in range here, whereas the stabilisation range tests below
    // return true for that case.
    if (!(FRefACVoltage > 0))
        return false;
    return std::fabs((FRefACVoltage - FHost.Measured().UEff) / FRefACVoltage) < AValue;
}

bool TSourceControl::ACVoltageStabilized() const
{
    const double Ref = FRefACVoltage;
    const TSourceModel M = FHost.Model();
    // The oil tester needs a set-point to count as stable. At 2000 V the band is 2 V by the
    // relative limit; at 500 V the absolute 1 V is the wider one.
    if (M.OilTester)
        return Ref > 0 && WithinTolerance(Ref - FHost.Measured().UEff, Ref, 0.001, 1);
    if (M.Zavra) {
        // With no set-point, or a source that is not controlled here, there is nothing to wait
        // for.
        if (Ref <= 0 || FHost.ExternalACSource())
            return true;
        double t = FHost.MeasSet().VoltStabRange;
        if (FHost.EnableExtAveraging() || FHost.HasNoise())
            t *= 2;
        return WithinTolerance(Ref - FHost.Measured().UEff, Ref, t, 1);
    }
    return false;
}

bool TSourceControl::ACVoltageInStabRange() const
{
    if (FRefACVoltage <= 0)
        return true;
    // This band is three times the configured one and does not depend on the model or on
    // averaging.
    return WithinTolerance(FRefACVoltage - FHost.Measured().UEff, FRefACVoltage, 3 * FHost.MeasSet().VoltStabRange, 1);
}

bool TSourceControl::ACCurrentInStabRange() const
{
    if (FRefACCurrent <= 0)
        return true;
    // This is the wide band in which a settled current is left alone. At 0.1 A the absolute limit
    // of 0.01 A decides, since 1 % would be just 0.001 A.
    return WithinTolerance(FRefACCurrent - FHost.Measured().ITestEff, FRefACCurrent, 0.01, 0.01);
}

bool TSourceControl::ACCurrentStabilized() const
{
    if (FRefACCurrent <= 0)
        return true;
    // The narrow band for declaring the current settled. The absolute part decides for small
    // currents: below 0.2 mA with these values, below 0.2 A with the booster's. The simulation's
    // values take precedence over the booster's.
    double a = 0.0001, b = 2e-8;
    if (FHost.Simulation()) {
        a = 0.001;
        b = 2e-8;
    } else if (FHost.NominalCapSwitch() == capCurrentBooster) {
        a = 0.005;
        b = 0.001;
    }
    return WithinTolerance(FRefACCurrent - FHost.Measured().ITestEff, FRefACCurrent, a, b);
}

// ---- regulators --------------------------------------------------------------------------------

bool TSourceControl::DoRegulation()
{
    // Both regulators return false on every path. Their result lies in FIsRegulating and in the
    // FOldACRef values, which equal the set-point once it has been reached.
    return FRegulationMode == rmCurrent ? DoAutoCurrent() : DoAutoVoltage();
}

double TSourceControl::RampSetPoint(double Target)
{
    return FReg.Ramp.Next(Target, FACVoltRiseSpeed, jx::platform::GetTickCount());
}

bool TSourceControl::DoAutoVoltage()
{
    TRegulatorState& S = FReg;
    const uint32_t Now = jx::platform::GetTickCount();
    // The first call starts the step timer and the ramp at the present tick, so that neither
    // counts the time before regulation began.
    if (!S.VoltStarted) {
        S.VoltStarted = true;
        S.StepTick = Now;
        S.Ramp.Start(Now);
    }
    T61xxDeviceAbstract* Dev = FHost.MeasDevice();
    if (!FHost.Model().Zavra || FOpMode != opMeasure || !Dev)
        return false;
    const bool Sim = FHost.Simulation();
    const RJXgDResults& v = FHost.Block();
    const bool Valid = FHost.DataValid();
    if (!Valid || !FHost.IsHVOn() || FOldACRefVolt != FRefACVoltage) {
        S.VoltIntegral = 0;
        if (!Valid)
            return false;
    }
    const double FS = Dev->DACFullScale();
    // Open loop: the amplitude follows the set-point through the DAC mapping.
    if (!FIsAutoVoltageActive && !FHost.EnableExtAveraging()) {
        // The ramp rests while the open loop applies the whole set-point at once; the closed loop
        // releases it again further down.
        S.Ramp.SetHold(true);
        // The device's amplitude is a whole number of counts. Without the truncation a value such
        // as 1234.6 would differ from it on each pass and be sent again.
        const double a = std::trunc(GetDACValue(FRefACVoltage));
        if (FHost.IsHVOn()) {
            if (a != double(Dev->DACAmplitude()))
                SendDACAmplitude(a);
        } else if (v.ITestEff > 0.01)
            SendDACAmplitude(0);
        return false;
    }
    // Closed loop.
    double e = RampSetPoint(FRefACVoltage) - v.UEff;
    // With the high voltage off or no set-point the ramp starts over, so switching on again does
    // not continue from the old ramp value. Clearing FOldACRefVolt makes the next set-point count
    // as not yet reached.
    if (!FHost.IsHVOn() || FRefACVoltage <= 0) {
        S.Ramp.Restart(Now);
        if (FOpMode == opMeasure && Dev->DACAmplitude() != 0) {
            FOldACRefVolt = 0;
            SendDACAmplitude(0);
            FIsRegulating = false;
        }
        return false;
    }
    if (!FHost.DataValid()) {
        DebugStr(QStringLiteral("AutoVoltage:IsAutoRanging"));
        if (FHost.IsOverflow())
            DebugStr(QStringLiteral("AutoVoltage:IsOverflow"));
        return false;
    }
    // The unit reports its output stage off or unsafe: the measured voltage says
    // nothing about the amplitude, and raising it would overshoot when the output
    // comes back. Regulation starts afresh from then on.
    if (!Sim && Dev->OutputOff()) {
        S.PreSelectionDone = false;
        S.StepTick = Now;
        S.StepBlock = Dev->BlockCount();
        FIsRegulating = false;
        return false;
    }
    if (FOldACRefVolt == FRefACVoltage && !ACVoltageStabilized())
        FOldACRefVolt = 0; // drifted away: regulate again
    // The set-point was reached and still holds, so the amplitude is left alone.
    if (FOldACRefVolt == FRefACVoltage)
        return false;
    S.Ramp.SetHold(false);
    // A large error must persist for three cycles before it is acted upon.
    if (std::fabs(e / FRefACVoltage) > 0.2 && S.VoltBigErrCount <= 1) {
        ++S.VoltBigErrCount;
        return false;
    }
    // The count starts over once an error is acted upon, so the next large error must again
    // persist. The error is measured from the ramp: at a set-point of 10000 V, ramp 3000 V and
    // 2500 V measured it is 5 %, not 75 %.
    S.VoltBigErrCount = 0;
    // Stability is judged against the final set-point, not the ramp, so an unfinished ramp does
    // not pass for a settled voltage.
    if (ACVoltageStabilized()) {
        FOldACRefVolt = FRefACVoltage.load();
        FHost.ResetBlockAverages();
        FIsRegulating = false;
        return false;
    }
    // More than 3 % from the set-point, averages would mix values from different voltages.
    if (!ACVoltInRange(0.03))
        FHost.ResetBlockAverages();
    FIsRegulating = true;
    const double Amp = Dev->DACAmplitude();
    if (Sim) {
        // The simulated source responds at once, so it needs no waiting for blocks: the step is at
        // least one count and at most 30 % of full scale, with the sign of the error.
        const double c = std::copysign(std::max(1.0, std::min(GetDACValue(std::fabs(e)), 0.3 * FS)), e);
        SendDACAmplitude(std::min(std::max(0.0, Amp + c), FS));
        return false;
    }
    const double P = FResonatingInductanceEnabled ? FRegVoltIndPPart : FRegVoltPPart;
    // Q is the loop gain: the share of the maximum voltage reached per share of full scale. 6000 V
    // of 12000 V at a quarter of full scale gives 0.5 / 0.25 = 2. At amplitude 0 it cannot be
    // measured and stays 10.
    double Q = 10.0;
    const double MaxSys = GetMaxSystemACVoltage();
    if (Amp != 0 && MaxSys > 0)
        Q = std::max(0.5, (v.UEff / MaxSys) / (Amp / FS));
    // Kick start until a frequency is measured and the amplitude is usable.
    if (!FHost.HasFrequency() || Amp < 20) {
        // The kick is 5 counts from amplitude 0 (Q = 10) and at most 100 counts, at the lower
        // bound Q = 0.5. The ranges must be preset again afterwards, and the step timer restarts.
        SendDACAmplitude(std::min(Amp + 50 / Q, FS));
        S.PreSelectionDone = false;
        S.StepTick = Now;
        S.StepBlock = Dev->BlockCount();
        return false;
    }
    // Preset the ranges once for the currents the set-point will give.
    if (!S.PreSelectionDone && Amp > 50) {
        // Both currents are w * C * U at the final set-point, not the ramp's present value: 100 pF
        // at 10000 V and 50 Hz gives about 0.31 mA.
        const double w = 2 * M_PI * FACSourceFrequency;
        const double In = RefCapacitor() * FRefACVoltage * w;
        const double Ix = w * FRefACVoltage * v.TestCapPar;
        if (FHost.FindRanges(In, Ix)) {
            const uint32_t Ticks = Now + FHost.MeasSet().AutoRangeDelay;
            FHost.ApplyPresetRanges(Ticks);
            DbgLog(3, nullptr, QStringLiteral("ExpIn %g %g %d %d"), {In, Ix, int(Ticks), int(Now - Ticks)});
            FHost.SettingsChanged(false, 0);
        }
        FHost.SetDbgAutoVoltageStr(jx::platform::Format(
            QStringLiteral("Amp %f, %f, %d Time %f Err %f %f PPart %f In, Ix %.3g %.3g Cx %.3g QVal %f"),
            {v.UEff, v.Frequency, int(Dev->DACAmplitude()), Seconds(Now - S.StepTick), e, S.VoltIntegral, P, In, Ix,
             v.TestCapPar, Q}));
        S.PreSelectionDone = true;
        // Presetting counts as a step, so the regulator waits before judging values measured with
        // the new ranges.
        S.StepTick = Now;
        S.StepBlock = Dev->BlockCount();
    }
    // A step acts on a block measured wholly under the present amplitude: the
    // block that was being collected when the amplitude changed is mixed, so the
    // second complete block after the step is the first one to judge it by (the
    // loop gain Q above would come out too small and the step too large).
    const uint32_t Blocks = Dev->BlockCount();
    // More than 500 ms must pass as well as the required blocks. A block count of 0 is taken as no
    // information, and the time alone decides.
    if (Now - S.StepTick <= 500 || (Blocks != 0 && Blocks - S.StepBlock < cBlocksAfterStep))
        return false;
    // Regulation step.
    double PP;
    // The proportional part shrinks as the loop gain grows, so a circuit that answers strongly
    // gets smaller steps: Q = 2 leaves a quarter of P, Q = 10 a tenth.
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
    // At 20 % or more from the final set-point, such as 7000 V measured for 10000 V, the
    // proportional part is doubled and works without the integral.
    if (std::fabs(v.UEff - FRefACVoltage) >= 0.2 * FRefACVoltage) {
        S.VoltIntegral = 0;
        u = 2 * PP * e;
    } else {
        u = PP * e;
        S.VoltIntegral = (S.VoltIntegral + u) * dt;
    }
    S.VoltIntegralTick = Now;
    // From here on e is the correction in volts, no longer the control error; the debug text shows
    // this value.
    e = S.VoltIntegral + u;
    // The correction becomes DAC counts: at least one, so that a small error still moves the
    // amplitude, and at most a tenth of full scale per step.
    const double Mag = std::max(1.0, std::min(GetDACValue(std::fabs(e)), 0.1 * FS));
    const double c = e > 0 ? Mag : -Mag;
    const double New = std::max(0.0, Amp + c);
    // The wait starts anew only if the amplitude really changes; a step that is limited to the
    // present value costs no waiting time.
    if (std::round(New) != Amp) {
        S.StepTick = Now;
        S.StepBlock = Dev->BlockCount();
    }
    // Rounding comes first because SendDACAmplitude truncates: 1234.7 becomes 1235, not 1234.
    SendDACAmplitude(std::min(std::trunc(std::round(New)), FS));
    FHost.SetDbgAutoVoltageStr(jx::platform::Format(QStringLiteral("Amp %f, %f, %d Time %f Err %f %f PPart %f QVal %f"),
                                                    {v.UEff, v.Frequency, int(Dev->DACAmplitude()),
                                                     Seconds(Now - S.StepTick), e, S.VoltIntegral, PP, Q}));
    return false;
}

bool TSourceControl::DoAutoCurrent()
{
    TRegulatorState& S = FReg;
    const uint32_t Now = jx::platform::GetTickCount();
    // Cleared on entry and set again only once a correction is due, so each early return leaves it
    // false.
    FIsRegulating = false;
    T61xxDeviceAbstract* Dev = FHost.MeasDevice();
    if (!Dev)
        return false;
    const RJXgDResults& v = FHost.Block();
    if (!FHost.DataValid() || !FHost.IsHVOn()) {
        S.CurrIntegral = 0;
        // Moving the tick along keeps a pause without valid data out of the integral's next time
        // step.
        S.CurrIntegralTick = Now;
        if (!FHost.IsHVOn())
            FOldACRefCurr = 0;
        return false;
    }
    // Over-current trip.
    if (FHost.IsHVOn() && FRefACCurrent > 0 && v.ITestEff > 1.5 * FMaxACCurrent)
        FHost.SwitchHVOff();
    double e = FRefACCurrent - v.ITestEff;
    // IsHVOn is asked again because the over-current trip above may just have switched it off; the
    // amplitude then goes to zero in the same pass.
    if (!FHost.IsHVOn() || FRefACCurrent <= 0) {
        if (Dev->DACAmplitude() != 0) {
            FOldACRefCurr = 0;
            SendDACAmplitude(0);
            S.CurrIntegral = 0;
            FIsRegulating = false;
        }
        return false;
    }
    // Leaving the settled state takes the wide band, entering it below takes the narrow one. At
    // 0.1 A without booster or simulation the current settles within 0.00001 A and is regulated
    // again from 0.01 A off, which keeps the regulator from starting and stopping.
    if (FOldACRefCurr == FRefACCurrent && !ACCurrentInStabRange())
        FOldACRefCurr = 0;
    if (FOldACRefCurr == FRefACCurrent)
        return false;
    if (std::fabs(e / FRefACCurrent) > 0.2 && S.CurrBigErrCount <= 1) {
        // The first two passes with an error above 20 % are let go by, and the third acts, as in
        // the voltage regulator.
        ++S.CurrBigErrCount;
        return false;
    }
    S.CurrBigErrCount = 0;
    if (ACCurrentStabilized()) {
        FOldACRefCurr = FRefACCurrent.load();
        FHost.ResetBlockAverages();
        FIsRegulating = false;
        S.CurrIntegral = 0;
        FHost.SetDbgAutoVoltageStr(QStringLiteral("Current Stabilized"));
        return false;
    }
    const bool Sim = FHost.Simulation();
    // Nothing is raised while the unit reports its output stage off or unsafe.
    if (!Sim && Dev->OutputOff()) {
        S.CurrIntegral = 0;
        S.CurrIntegralTick = Now;
        return false;
    }
    // Unlike the voltage regulator, this one restarts the averages on each pass that gets here,
    // however small the error.
    FHost.ResetBlockAverages();
    FIsRegulating = true;
    const double FS = Dev->DACFullScale();
    const double Amp = Dev->DACAmplitude();
    const bool InBand = std::fabs(e / FRefACCurrent) <= 0.2;
    const double dt = Seconds(Now - S.CurrIntegralTick);
    // The captures are references, so the text shows the amplitude, error and integral as they
    // stand when it is called, after the new amplitude has been sent.
    auto Line = [&](double u, double c, const QString& QPart) {
        using jx::platform::FloatToStr;
        return QStringLiteral(" Amp: ") + FloatToStr(Dev->DACAmplitude()) + QStringLiteral(" Err: ") +
               FloatToStr(e) + QStringLiteral(" ErrSum: ") + FloatToStr(S.CurrIntegral) +
               QStringLiteral(" ErrPPart: ") + FloatToStr(u) + QPart + QStringLiteral(" Corr: ") + FloatToStr(c);
    };
    if (Sim) {
        // Within 20 % the integral adds up; further away it is dropped and the error is doubled
        // instead.
        if (InBand)
            S.CurrIntegral += e * FRegCurrIPart * dt;
        else {
            e = 2 * e;
            S.CurrIntegral = 0;
        }
        S.CurrIntegralTick = Now;
        double P;
        // At 5 % of the set-point or less the measured impedance UEff / ITestEff is no use as a
        // divisor result, so a fixed gain is taken.
        if (v.ITestEff <= 0.05 * FRefACCurrent)
            P = FRegCurrPPart * 0.05;
        else
            P = (v.UEff / v.ITestEff / 110 + 1.0 / 11) * FRegCurrPPart;
        // The cap of a tenth is reached at an impedance of 1 ohm (1/110 + 1/11 = 0.1); larger
        // impedances do not raise the gain further.
        const double PP = std::min(P, FRegCurrPPart / 10);
        const double u = PP * e;
        const double t = S.CurrIntegral + u;
        // The step is limited to the present amplitude, so one pass at most doubles it or takes it
        // to zero.
        const double Mag = std::min(std::max(1.0, GetDACValue(std::fabs(t))), Amp);
        const double c = t > 0 ? Mag : -Mag;
        SendDACAmplitude(std::min(std::max(0.0, Amp + c), FS));
        FHost.SetDbgAutoVoltageStr(Line(u, c, QString()));
        return false;
    }
    if (!FHost.HasFrequency()) {
        // Until a frequency is measured the amplitude creeps up by 10 counts a pass, without
        // regard to the error.
        SendDACAmplitude(std::min(Amp + 10, FS));
        return false;
    }
    if (InBand)
        S.CurrIntegral += e * FRegCurrIPart * dt;
    else
        S.CurrIntegral = 0;
    S.CurrIntegralTick = Now;
    double P = 7 * FRegCurrPPart;
    double Q = 0;
    const double MaxSys = GetMaxSystemACVoltage();
    // The loop gain is formed as in DoAutoVoltage but bounded at 0.6. It stays 0 at amplitude 0,
    // where P is then set to 1 to avoid the division.
    if (Amp != 0 && MaxSys > 0)
        Q = std::max(0.6, (v.UEff / MaxSys) / (Amp / FS));
    P = Q == 0 ? 1.0 : P / (Q * Q);
    // The cap limits the gain where a small Q would inflate it: at Q = 0.6 the division by 0.36
    // nearly triples P.
    const double PP = std::min(P, 50.0);
    const double u = PP * e;
    const double t = S.CurrIntegral + u;
    // One step changes the amplitude by at most a tenth of full scale. There is no minimum of one
    // count as in the voltage regulator.
    const double Mag = std::max(0.0, std::min(GetDACValue(std::fabs(t)), 0.1 * FS));
    const double c = t > 0 ? Mag : -Mag;
    SendDACAmplitude(std::min(std::max(0.0, Amp + c), FS));
    const QString Text = Line(u, c, QStringLiteral(" QVal: ") + jx::platform::FloatToStr(Q));
    FHost.SetDbgAutoVoltageStr(Text);
    DbgLog(3, nullptr, QStringLiteral("AutoCurr\t %s\r\n"), {Text});
    return false;
}

} // namespace jx::instrument
