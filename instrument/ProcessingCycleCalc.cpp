// Result calculation: the measuring circuit around the two inputs turned into the impedance
// of the test object and the values derived from it; and the phase sensor.
#include "instrument/ProcessingCycle.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "foundation/WinTools.h"
#include "instrument/CurrentSensor.h"
#include "instrument/FWMeasSettings.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/MainSettings.h"
#include "instrument/MixedFreq.h"
#include "instrument/RawDataStore.h"
#include "instrument/ResultsRecords.h"
#include "instrument/SourceControl.h"
#include "signal/RunningAverage.h"
#include "signal/UIDoubleData.h"

namespace jx::instrument {

using namespace jx::signal;
using C = std::complex<long double>;

namespace {
constexpr long double cPi = 3.14159265358979323846264338327950288L;
// Links peak and rms values: the circuit is calculated with peak phasors, and results divide by
// this factor to become rms.
const long double cSqrt2 = std::sqrt(2.0L);

TComplexData ToData(const C& z)
{
    return TComplexData(z.real(), z.imag());
}

// Zero, and NaN too, gives 0. CalcComponents relies on that: a phase of exactly 0 makes its
// capacitance denominator 0, which is then caught before the division.
long double SignOf(long double x)
{
    return x > 0 ? 1 : x < 0 ? -1 : 0;
}

// Angle of a phasor, 0 unless both parts are non-zero; Inverted: of the negated phasor.
TExtended PhasorAngle(TExtended Re, TExtended Im, bool Inverted)
{
    if (Re == 0 || Im == 0)
        return 0;
    // Negating both parts turns the phasor by half a turn while atan2 still returns an angle
    // within +-pi.
    return Inverted ? std::atan2(-Im, -Re) : std::atan2(Im, Re);
}

// Keeps a phase next to the last averaged value across the +-pi boundary.
TExtended Unwrap(TExtended p, TExtended Last)
{
    // Example: the last value is 3.1 and p is -3.1. The result is 3.183, next to the last value,
    // where averaging the two as they stand would give about 0. The result may therefore lie
    // outside +-pi.
    if (p < -cPi / 2 && Last > 0)
        return p + 2 * cPi;
    if (p > cPi / 2 && Last < 0)
        return p - 2 * cPi;
    return p;
}
} // namespace

TExtended TProcessingCycle::NormalizeAngle(TExtended X, TExtended Y)
{
    if (Y == 0)
        return X;
    // The remainder keeps the sign of X. With Y = 2 pi, X = 5 leaves 5, which is above pi and
    // becomes -1.283. The fold below is a full turn whatever Y is, so only Y = 2 pi gives a proper
    // angle within +-pi.
    const TExtended r = X - Y * std::trunc(X / Y);
    if (r >= cPi)
        return r - 2 * cPi;
    if (r <= -cPi)
        return r + 2 * cPi;
    return r;
}

bool TProcessingCycle::CalcPhiSensor(TExtended URefRe, TExtended URefIm, TExtended UTestRe, TExtended UTestIm)
{
    // Leaves before anything is written, so the working record keeps its previous phase and the
    // average takes in no NaN.
    if (std::isnan(double(URefRe)) || std::isnan(double(URefIm)))
        return false;
    // Results go to the working record whichever record CalcComponents is filling; it copies the
    // phases across afterwards.
    TJXResultsExt& W = *Recs().FWorking;
    RJXgDResults& v = W.Values;
    TExtended pr = PhasorAngle(URefRe, URefIm, false);
    TExtended pt = PhasorAngle(UTestRe, UTestIm, FHost.MeasSet().InverseSignal);
    // The uncorrected phase, reference minus test. Only PhiSensorCorr below contains the sensors'
    // phase shifts.
    v.PhiSensor = double(NormalizeAngle(pr - pt, 2 * cPi));
    // A phase shift caused by a fixed delay grows with frequency, so the calibrated shifts are
    // scaled: calibrated at 50 Hz and measured at 60 Hz gives 1.2. Without a calibration frequency
    // they are used unscaled.
    const double f = std::fabs(FHost.MeasSet().CalFrequency) > 1e-12 ? v.Frequency / FHost.MeasSet().CalFrequency : 1.0;
    if (MeasDev() && MeasDev()->OpMode() == opMeasure) {
        // Only the deviation from the calibration frequency counts for the shunts' inductance, as
        // the calibrated shunt phase shift already holds the part at that frequency. At 60 Hz with
        // a 50 Hz calibration the angle is that of ActShunt + j 2 pi 10 ActLs.
        const double df = std::fabs(FHost.MeasSet().CalFrequency) > 1e-12 ? v.Frequency - FHost.MeasSet().CalFrequency : 0;
        const TExtended ar = std::arg(C(FHost.Ref().ActShunt(), FHost.Ref().ActLs() * 2 * cPi * df));
        const TExtended at = std::arg(C(FHost.Test().ActShunt(), FHost.Test().ActLs() * 2 * cPi * df));
        pr = (FHost.Ref().GainPhaseShift() + FHost.Ref().ShuntPhaseShift()) * f + pr - ar;
        pt = (FHost.Test().GainPhaseShift() + FHost.Test().ShuntPhaseShift()) * f + pt - at;
    } else {
        pr = FHost.Ref().GainPhaseShift() * f + pr;
        pt = FHost.Test().GainPhaseShift() * f + pt;
    }
    // Must be set before AddVal below, which takes this block's phase into the average.
    W.AvgPhiSensor->NoAverage = !W.EnableAveraging;
    const TExtended p = Unwrap(NormalizeAngle(pr - pt, 2 * cPi), W.AvgPhiSensor->LastVal);
    if (FHost.Main().MinMaxDetection()) {
        W.MinMaxPhiSensor->AddPhiVal(p);
        v.PhiSensorCorr = double(W.MinMaxPhiSensor->TotalPhi);
    } else
        v.PhiSensorCorr = double(W.AvgPhiSensor->AddVal(p));
    return true;
}

bool TProcessingCycle::CalcPhiSensorPerPeriod(const RVecResults& AVec)
{
    TJXResultsExt& W = *Recs().FWorking;
    RJXgDResults& v = W.Values;
    // Returns the raw and the corrected phase of one phasor pair. The shifts are added as they
    // stand, without the frequency factor and shunt inductance angle that CalcPhiSensor applies.
    auto Phase = [&](TExtended rr, TExtended ri, TExtended tr, TExtended ti) {
        TExtended pr = PhasorAngle(rr, ri, false);
        TExtended pt = PhasorAngle(tr, ti, FHost.MeasSet().InverseSignal);
        const TExtended raw = NormalizeAngle(pr - pt, 2 * cPi);
        if (MeasDev() && MeasDev()->OpMode() == opMeasure) {
            pr += FHost.Ref().GainPhaseShift() + FHost.Ref().ShuntPhaseShift();
            pt += FHost.Test().GainPhaseShift() + FHost.Test().ShuntPhaseShift();
        } else {
            pr += FHost.Ref().GainPhaseShift();
            pt += FHost.Test().GainPhaseShift();
        }
        return std::pair{raw, Unwrap(NormalizeAngle(pr - pt, 2 * cPi), W.AvgPhiSensor->LastVal)};
    };
    const auto [Raw, Corr] = Phase(v.URefRe, v.URefIm, v.UTestRe, v.UTestIm);
    v.PhiSensor = double(Raw);
    // Provisional: the total over the periods replaces it at the end of the method.
    v.PhiSensorCorr = double(Corr);
    // The shortest of the four vectors limits the loop, so unequal lengths cannot be indexed past
    // their end. With no periods the loop is skipped and the totals are read as earlier blocks
    // left them.
    const size_t n = std::min({AVec.RefRe.size(), AVec.RefIm.size(), AVec.TestRe.size(), AVec.TestIm.size()});
    for (size_t i = 0; i < n; ++i) {
        const auto [pr, pc] = Phase(AVec.RefRe[i], AVec.RefIm[i], AVec.TestRe[i], AVec.TestIm[i]);
        (void)pr;
        W.MinMaxPhiSensor->AddPhiVal(pc);
        // A gain of 0 counts as 1 to keep the divisions below finite.
        const TExtended gR = FHost.MeasSet().CalcSettings.RefGain == 0 ? 1 : FHost.MeasSet().CalcSettings.RefGain;
        const TExtended gT = FHost.MeasSet().CalcSettings.TestGain == 0 ? 1 : FHost.MeasSet().CalcSettings.TestGain;
        // Peak amplitude to rms at the sensor: parts 3 and 4 give 5, divided by the square root of
        // 2 and a gain of 1 that is 3.536, then times the record's scale.
        const TExtended RefEff = std::hypot(AVec.RefRe[i], AVec.RefIm[i]) / (cSqrt2 * gR) * W.RefScale;
        const TExtended TestEff = std::hypot(AVec.TestRe[i], AVec.TestIm[i]) / (cSqrt2 * gT) * W.TestScale;
        W.MinMaxPhiSensor->AddEffVals(RefEff, TestEff);
    }
    v.URefSensorEff1st = double(W.MinMaxPhiSensor->TotalURefEff);
    v.UTestSensorEff1st = double(W.MinMaxPhiSensor->TotalUTestEff);
    v.PhiSensorCorr = double(W.MinMaxPhiSensor->TotalPhi);
    return true;
}

bool TProcessingCycle::CalcComponents(TJXResultsExt& R, bool CalcMixed)
{
    try {
        RJXgDResults& v = R.Values;
        // Simulation counts as measuring. In the other operating modes the calibration gains and
        // plain gain factors are used instead of the corrected ones.
        const bool Measure = FHost.Source().OpMode() == opMeasure || FHost.Simulation();
        // A replayed recording is calculated as it was recorded: the live sweep's test voltage
        // and phase are not its own.
        const bool ExtAveraging = FCycle.W.EnableExtAveraging && !FHost.IsReplayBlock();
        // 1. The gain stages the unit reports (a replay's are the recording's).
        if (MeasDev() && !FHost.IsReplayBlock()) {
            // Limits a reported stage to the last one the sensor has: with 4 stages, a reported 5
            // selects index 3.
            FHost.Ref().SetGainIdx(std::min<int>(MeasDev()->GainREF(), FHost.Ref().GainCount() - 1));
            FHost.Test().SetGainIdx(std::min<int>(MeasDev()->GainDUT(), FHost.Test().GainCount() - 1));
        }
        // 2.
        TFWMeasSettings& Own = FHost.CycleMeasSet();
        // The gains go into the cycle's own settings before step 3, because the calculations from
        // there on take them from the settings.
        Own.CalcSettings.RefGain = Measure ? FHost.Ref().CorrGain() : FHost.Ref().CalCorrGain();
        Own.CalcSettings.TestGain = Measure ? FHost.Test().CorrGain() : FHost.Test().CalCorrGain();
        R.RefScale = R.TestScale = 1;
        // Shunts and scales of 1 keep the sensor values as voltages; the real shunts divide them
        // only in step 9.
        Own.CalcSettings.RefShunt = Own.CalcSettings.TestShunt = 1;
        v.Phi = 0;
        Own.CalcOptions.cTestFreq = Own.FreqFromTestSensor;
        // If no frequency is found it stays 0, and step 11 ends the calculation.
        v.Frequency = 0;
        // 3. Fundamentals.
        FCycle.W.JXgDCalc->DCalcPhase(FHost.UIData(), FHost.MeasSet().CalcSettings, FHost.MeasSet().CalcOptions, 0, v);
        // 4. Continuous phase.
        RJXgDResults Cont;
        const bool WithCont = FHost.Main().ContPhiSensor();
        if (WithCont) {
            Cont = v;
            Recs().FWorking->CalcContPhaseShift(FHost.UIData(), FHost.MeasSet().CalcSettings, Cont);
        }
        // 5.
        if (FHost.MeasSet().MinMaxCalcPerPeriod && MeasDev() && MeasDev()->StartupState() == 0) {
            // The rms voltages come first because CalcPhiSensorPerPeriod then replaces the
            // fundamental ones in the working record with its totals over the periods.
            R.CalcEffVoltages(FHost.MeasSet().CalcSettings, FHost.UIData());
            R.CalcVKDRatios();
            RVecResults Vec;
            // A separate variable, so the block's frequency is replaced only when the calculation
            // per period succeeds.
            double F = v.Frequency;
            if (FCycle.W.JXgDCalc->CalcPhasePerPeriod(FHost.UIData(), FHost.MeasSet().CalcSettings, FHost.MeasSet().CalcOptions, 0, F, Vec))
                v.Frequency = F;
            CalcPhiSensorPerPeriod(Vec);
        } else {
            CalcPhiSensor(v.URefRe, v.URefIm, v.UTestRe, v.UTestIm);
            // The second call overwrites the phases of the first, so the continuous phase stands.
            // If its reference parts are NaN the call returns early and the first result remains.
            if (WithCont)
                CalcPhiSensor(Cont.URefRe, Cont.URefIm, Cont.UTestRe, Cont.UTestIm);
            if (&R != Recs().FWorking.get()) {
                R.Values.PhiSensor = Recs().FWorking->Values.PhiSensor;
                R.Values.PhiSensorCorr = Recs().FWorking->Values.PhiSensorCorr;
            }
            R.CalcEffVoltages(FHost.MeasSet().CalcSettings, FHost.UIData());
            R.CalcVKDRatios();
            // This path gives the min/max detection one pair of values per block; the path above
            // gives it one per period.
            R.MinMaxPhiSensor->AddEffVals(v.URefSensorEff1st, v.UTestSensorEff1st);
        }
        // 6.
        if (FHost.Main().MinMaxDetection())
            v.UTestSensorEff1st = double(R.MinMaxPhiSensor->TotalUTestEff);
        // Comes after the min/max choice, so the mixed-frequency voltage wins when both apply.
        if (ExtAveraging || (FHost.Main().MixedPhiSensor() && CalcMixed))
            v.UTestSensorEff1st = R.MixedUEffTest;
        // 7. ADC levels and DC parts.
        const double DYR = FCycle.W.UIRawData && FCycle.W.UIRawData->ChRef->DeltaY != 0 ? double(FCycle.W.UIRawData->ChRef->DeltaY) : 1.0;
        const double DYT = FCycle.W.UIRawData && FCycle.W.UIRawData->ChTest->DeltaY != 0 ? double(FCycle.W.UIRawData->ChTest->DeltaY) : 1.0;
        const double RefF = Measure ? FHost.Ref().ActGainCorr() * FHost.Ref().ActShuntCorr() : FHost.Ref().ActGain();
        const double TestF = Measure ? FHost.Test().ActGainCorr() * FHost.Test().ActShuntCorr() : FHost.Test().ActGain();
        // Dividing by DeltaY turns a voltage into converter steps: 2 V at 0.001 V per step is
        // 2000. Without a raw block, or with a DeltaY of 0, the divisor is 1.
        v.RefADCEff = RefF * v.URefSensorEff1st / DYR;
        v.TestADCEff = TestF * v.UTestSensorEff1st / DYT;
        // Scaled in place, so this may run only once on a freshly calculated value.
        v.URefSensorDC = RefF * v.URefSensorDC;
        v.UTestSensorDC = TestF * v.UTestSensorDC;
        // 8.
        R.AvgFreq->AddVal(v.Frequency);
        // 9. Input currents.
        const long double w = 2 * cPi * v.Frequency;
        const long double dw = FHost.MeasSet().CalFrequency != 0 ? 2 * cPi * (v.Frequency - FHost.MeasSet().CalFrequency) : 0;
        // The reference voltage is taken as real, which makes it the zero of all angles. With 0.1
        // V rms on 10 ohms at the calibration frequency the peak current is 0.01414 A and IRefEff
        // 0.01 A.
        C IRef = cSqrt2 * (long double)v.URefSensorEff1st / C(FHost.Ref().ActShunt(), FHost.Ref().ActLs() * dw);
        C ITest = cSqrt2 * (long double)v.UTestSensorEff1st / C(FHost.Test().ActShunt(), FHost.Test().ActLs() * dw);
        // Input currents for now; the currents through the two capacitor paths replace them in
        // step 27. They stay if step 11 returns early.
        v.IRefEff = double(std::abs(IRef) / cSqrt2);
        v.ITestEff = double(std::abs(ITest) / cSqrt2);
        // 10. Test phase.
        long double phx = ExtAveraging && FCycle.W.ExtCalc ? -FCycle.W.ExtCalc->CurrentPhase() : FHost.Main().MixedPhiSensor() && CalcMixed ? -v.MixedPhiSensor : -Recs().FWorking->Values.PhiSensorCorr;
        // CalcPhiSensor takes the angle of the negated test phasor when the signal is inverted;
        // half a turn back gives the current its true direction.
        if (FHost.MeasSet().InverseSignal)
            phx -= cPi;
        // The sensor phase is reference minus test, so its negative is the test current's angle
        // against the real reference.
        ITest *= C(std::cos(phx), std::sin(phx));
        // 11.
        const long double Cn = FHost.Cn();
        // Both are divisors from here on. The record keeps the sensor values set so far, and its
        // later values are not updated.
        if (std::fabs(Cn) <= 1e-12L || std::fabs(w) <= 1e-16L)
            return false;
        // 12.
        long double Corr2 = std::abs(ITest) > 1e-10L ? std::arg(IRef / ITest) : 0;
        // Adds the half turn again, so that PhiSensorCorr2 follows the same convention as
        // PhiSensorCorr.
        if (FHost.MeasSet().InverseSignal)
            Corr2 = NormalizeAngle(Corr2 + cPi, 2 * cPi);
        v.PhiSensorCorr2 = double(Corr2);
        // 13. Comparator ratio.
        const bool CTRatio = FHost.MeasSet().CT_XEnable && FHost.MeasSet().CT_XRatioLow != 0;
        const long double k = CTRatio ? (long double)FHost.MeasSet().CT_XRatioHgh / FHost.MeasSet().CT_XRatioLow : 1;
        // Done after PhiSensorCorr2 was taken, which therefore still describes the measured
        // current. With a ratio of 1000 to 1, a thousandth of the reference current is taken off.
        if (CTRatio && (FHost.MeasSet().CCMeasuringMode == ccConfA || FHost.MeasSet().CCMeasuringMode == ccConfB) && !FHost.Simulation())
            ITest -= IRef / k;
        // 14. Standard capacitor.
        R.Cn = Cn;
        const double TgCn = FHost.MeasSet().CalcSettings.RefTgDelta[FHost.MeasSet().CalcSettings.CapSwitch];
        // The loss factor becomes a parallel resistance using the angular frequency of 50 Hz (100
        // pi), not the measured one. For 100 pF and 1e-5 that is about 3.18e12 ohms. A value of 0
        // stands for a lossless capacitor and must not be used as a divisor.
        R.RParCn = TgCn != 0 ? 1.0L / (100 * cPi * Cn * TgCn) : 0;
        const C jw(0, w);
        const C Zn = R.RParCn != 0 ? 1.0L / (1.0L / R.RParCn + jw * Cn) : 1.0L / (jw * Cn);
        // 15. Cables.
        const TCableParams CN = R.CalcCableParams(true, FHost.MeasSet().CalcSettings);
        TCableParams CX = R.CalcCableParams(false, FHost.MeasSet().CalcSettings);
        // With the ratio enabled the test cable drops out of the circuit below; step 24 takes off
        // a configured cable resistance instead.
        if (FHost.MeasSet().CT_XEnable)
            CX.TotalRes = CX.TotalCap = 0;
        const long double RN = CN.TotalRes, CNc = CN.TotalCap, RX = CX.TotalRes, CXc = CX.TotalCap;
        // 16.
        const C Is = (FHost.Ref().ShuntOnSensor() ? IRef : C(0)) + (FHost.Test().ShuntOnSensor() ? ITest : C(0));
        // Sensors whose shunt is on the sensor share the resistance Rsv, so the sum of their
        // currents shifts both input voltages by the same V1.
        const C V1 = (long double)FHost.Ref().Rsv() * Is;
        // 17.
        C UN = IRef * C(FHost.Ref().ActShuntInCircuit() + FHost.Ref().ActRs(), FHost.Ref().ActLs() * dw);
        if (FHost.Ref().ShuntOnSensor())
            UN += V1;
        C UX = ITest * C(FHost.Test().ActShuntInCircuit() + FHost.Test().ActRs(), FHost.Test().ActLs() * dw);
        if (FHost.Test().ShuntOnSensor())
            UX += V1;
        // 18.
        const C Icnx = (UN - UX) * jw * (long double)FHost.MeasSet().Cnx;
        // 19. Cn path.
        const C Un1 = UN + (RN / 2) * (IRef + Icnx);
        // Each cable is a T circuit: half its resistance, its capacitance at the middle node, then
        // the other half. The current through Cnx is added on this side and subtracted on the Cx
        // side.
        const C IN = IRef + Icnx + Un1 * jw * CNc;
        // Un is the high voltage, built up from the input through the cable and the standard
        // capacitor. It feeds both branches, so the Cx path starts from it.
        const C Un = IN * (Zn + RN / 2) + Un1;
        const C UZn = Un - Un1 - IN * RN / 2.0L;
        // 20. Cx path.
        const C Ux1 = UX + (RX / 2) * (ITest - Icnx);
        C IX = ITest - Icnx + Ux1 * jw * CXc;
        // 21.
        C UZx;
        if (!FHost.MeasSet().CT_XEnable)
            UZx = Un - IX * RX / 2.0L - Ux1;
        else {
            const C Ud = (RX / 2) * IX - Ux1;
            // The drop on the secondary side is divided by the ratio to refer it to the primary
            // side.
            C Uct = Ud / k;
            if (FHost.MeasSet().CCMeasuringMode == ccConfA || FHost.MeasSet().CCMeasuringMode == ccConfB)
                UZx = Un;
            else {
                if (FHost.MeasSet().CT_XPhaseShift180)
                    Uct = -Uct;
                UZx = Un - Uct;
            }
            // Refers the current to the primary side: 1 mA at a ratio of 1000 is 1 A through the
            // object.
            IX *= k;
            if (FHost.MeasSet().CT_XPhaseShift180)
                IX = -IX;
        }
        // 22.
        C Zx = std::norm(IX) > 1e-20L ? UZx / IX : C(0);
        // 23. Stray correction.
        if (FHost.MeasSet().StrayCalcWithParams && std::abs(Zx) > 1e-15L) {
            // Stray paths lie in parallel with the object, so their admittance is subtracted. If
            // almost nothing remains, the impedance is set to 0 rather than to a huge quotient.
            const C Y = 1.0L / Zx - C(FHost.MeasSet().StrayY.Real(), FHost.MeasSet().StrayY.Imaginary());
            Zx = std::abs(Y) > 1e-10L ? 1.0L / Y : C(0);
        }
        // 24.
        if (FHost.MeasSet().CT_XEnable) {
            // A series resistance, so it comes off the impedance, after the parallel stray part
            // has been removed.
            if (FHost.MeasSet().CCMeasuringMode == ccConfC)
                Zx -= (long double)FHost.MeasSet().TestCableResistor;
            else if (FHost.MeasSet().CCMeasuringMode == ccConfD)
                Zx -= (long double)FHost.MeasSet().HVCableResistor;
        }
        // 25. Powers.
        long double Phi = std::arg(Zx);
        // The 2 is there because UZx is a peak value: 14142 V peak on 1 megohm gives 100 VA. Only
        // the magnitude of S is used; the split into real and reactive power comes from Phi, both
        // without sign.
        const C S = std::abs(Zx) > 1e-10L ? UZx * UZx / (2.0L * Zx) : C(0);
        v.ApparentPower = double(std::abs(S));
        v.RealPower = double(std::fabs(std::cos(Phi) * std::abs(S)));
        v.ReactivePower = double(std::fabs(std::sin(Phi) * std::abs(S)));
        v.FrequencyCorrection = 1;
        // 26. Dissipation factor (no offset of any kind is added).
        long double Tg = std::fabs(Phi) > 1e-20L ? std::tan(Phi - cPi / 2) : 0;
        Phi = NormalizeAngle(Phi, 2 * cPi);
        // Makes the factor positive for a lossy object of either kind. A capacitor at -pi/2 + 0.01
        // gives tan(-pi + 0.01) = 0.01 directly; an inductor at pi/2 - 0.01 gives -0.01 and is
        // negated.
        if (Phi > 0)
            Tg = -Tg;
        v.Phi = double(Phi);
        v.TgDelta = double(Tg);
        // 27.
        v.UEff = double(std::abs(Un) / cSqrt2);
        const long double t2 = Tg * Tg;
        // A negative phase gives a positive capacitance, an inductive object a negative one. A
        // reactance of 31831 ohms at 50 Hz gives 100 nF.
        const long double Den = SignOf(-Phi) * std::fabs(Zx.imag()) * w;
        v.TestCapSer = Den != 0 ? double(1.0L / Den) : 0;
        // Series to parallel equivalent: 100 nF with a factor of 0.1 becomes 99.01 nF.
        v.TestCapPar = double(v.TestCapSer / (t2 + 1));
        // The factor pi / (2 sqrt 2), about 1.111, is the ratio of rms to mean of a sine, so UMean
        // equals UEff for a pure sine and departs from it as the waveform distorts.
        v.UMean = v.URefSensorEff1st != 0 ? double(v.UEff * v.URefSensorMean / v.URefSensorEff1st * cPi / (2 * cSqrt2))
                                          : v.UEff;
        v.TestResSer = double(Zx.real());
        // With a factor of 0.1, 1 ohm in series equals 101 ohms in parallel. For a factor near 0
        // the quotient would grow without limit, so the series value is kept.
        v.TestResPar = t2 > 1e-16L ? double(v.TestResSer * (t2 + 1) / t2) : v.TestResSer;
        const TExtended Ind = SignOf(Phi) * std::fabs(Zx.imag() / w);
        const TExtended M1 = R.AvgIndVal->AddVal(Ind);
        v.TestIndSer = double(R.AvgIndVal->AddVal(M1));
        v.TestIndPar = double((t2 + 1) * v.TestIndSer);
        v.Ife = v.TestResPar != 0 ? double(std::abs(UZx) / (cSqrt2 * v.TestResPar)) : 0;
        v.Imagn = v.TestIndPar != 0 ? double(std::abs(UZx) / (cSqrt2 * w * v.TestIndPar)) : 0;
        v.AvgTgDelta = double(R.AvgTg->AddVal(v.TgDelta));
        // Uses ITestEff while it is still the input current of step 9, matching the sensor
        // voltages in the quotient; it is overwritten just below.
        v.ITestMean = v.UTestSensorEff1st != 0
                          ? double(v.ITestEff * v.UTestSensorMean / v.UTestSensorEff1st * cPi / (2 * cSqrt2))
                          : v.ITestEff;
        v.IRefEff = double(std::abs(IN) / cSqrt2);
        v.ITestEff = double(std::abs(IX) / cSqrt2);
        // Keeps this block's own values before averaging, and only for the working record, so
        // calculating another record leaves them alone.
        if (&R == Recs().FWorking.get()) {
            FCycle.W.BlockUEff = v.UEff;
            FCycle.W.BlockITestEff = v.ITestEff;
        }
        // 28.
        if (!FHost.IsZavra()) {
            v.UEff = double(R.AvgUEff->AddVal(v.UEff));
            v.IRefEff = double(R.AvgIRefEff->AddVal(v.IRefEff));
            v.ITestEff = double(R.AvgITestEff->AddVal(v.ITestEff));
            // Taken from the averaged currents: 0.9 A against 1 A gives 0.1. With no reference
            // current the old value stays.
            if (v.IRefEff != 0)
                v.ISensorDiffEff = 1 - v.ITestEff / v.IRefEff;
        }
        // The stored phasors and impedances are this block's own, not averaged.
        R.Zn = ToData(Zn);
        R.Un = ToData(Un);
        R.UZn = ToData(UZn);
        R.UZx = ToData(UZx);
        R.Zx = ToData(Zx);
        return true;
    } catch (...) {
        // No exception leaves this method: a failed block ends with zeroed values and false, so
        // the caller has to check the result.
        jx::foundation::DebugStr(QStringLiteral("CalcComponents failed"));
        // The temperature correction is the operator's setting, not a result of the block.
        const double K = R.Values.TemperatureCorrection;
        if (&R == Recs().FWorking.get())
            FCycle.W.BlockUEff = FCycle.W.BlockITestEff = 0;
        R.SetValues(0);
        R.Values.TemperatureCorrection = K;
        return false;
    }
}

} // namespace jx::instrument
