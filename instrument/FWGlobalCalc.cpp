// Result calculation: the measuring circuit around the two inputs turned into the impedance
// of the test object and the values derived from it; and the phase sensor.
#include "instrument/FWGlobal.h"

#include <cmath>
#include <complex>

#include "foundation/WinTools.h"

namespace jx::instrument {

using namespace jx::signal;
using C = std::complex<long double>;

namespace {
constexpr long double cPi = 3.14159265358979323846264338327950288L;
// Ratio of peak to effective value of a sine. The circuit phasors in CalcComponents are peak
// values, so each effective result divides by this.
const long double cSqrt2 = std::sqrt(2.0L);

TComplexData ToData(const C& z)
{
    return TComplexData(z.real(), z.imag());
}

// Gives 0 for zero and also for NaN, as both comparisons are then false.
long double SignOf(long double x)
{
    return x > 0 ? 1 : x < 0 ? -1 : 0;
}

// Angle of a phasor, 0 unless both parts are non-zero; Inverted: of the negated phasor.
TExtended PhasorAngle(TExtended Re, TExtended Im, bool Inverted)
{
    if (Re == 0 || Im == 0)
        return 0;
    return Inverted ? std::atan2(-Im, -Re) : std::atan2(Im, Re);
}

// Keeps a phase next to the last averaged value across the +-pi boundary.
TExtended Unwrap(TExtended p, TExtended Last)
{
    // Moves by one full turn at most, and only when the last value has the other sign. With Last =
    // 3.1, p = -3.1 becomes about 3.183; averaging 3.1 with -3.1 would give a phase near 0.
    if (p < -cPi / 2 && Last > 0)
        return p + 2 * cPi;
    if (p > cPi / 2 && Last < 0)
        return p - 2 * cPi;
    return p;
}
} // namespace

// Takes the remainder of X / Y, which keeps the sign of X, then folds it by one turn into -pi to
// pi. With Y = 2 pi, X = 3.5 gives 3.5 - 6.283 = -2.783. The fold is 2 pi whatever Y is; Y = 0
// returns X unchanged.
TExtended TFWGlobal::NormalizeAngle(TExtended X, TExtended Y)
{
    if (Y == 0)
        return X;
    const TExtended r = X - Y * std::trunc(X / Y);
    if (r >= cPi)
        return r - 2 * cPi;
    if (r <= -cPi)
        return r + 2 * cPi;
    return r;
}

// Stores the phase of the reference minus that of the test input, raw and corrected, in the
// working record, whichever record the caller is filling. A NaN reference returns False before
// anything is changed.
bool TFWGlobal::CalcPhiSensor(TExtended URefRe, TExtended URefIm, TExtended UTestRe, TExtended UTestIm)
{
    if (std::isnan(double(URefRe)) || std::isnan(double(URefIm)))
        return false;
    TJXResultsExt& W = *FRecords.FWorking;
    RJXgDResults& v = W.Values;
    TExtended pr = PhasorAngle(URefRe, URefIm, false);
    TExtended pt = PhasorAngle(UTestRe, UTestIm, MeasSet().InverseSignal);
    v.PhiSensor = double(NormalizeAngle(pr - pt, 2 * cPi));
    // The phase shifts of gain and shunt are taken as proportional to frequency: 0.001 rad at a
    // calibration frequency of 50 becomes 0.0012 at 60. Without a calibration frequency they apply
    // unscaled.
    const double f = std::fabs(MeasSet().CalFrequency) > 1e-12 ? v.Frequency / MeasSet().CalFrequency : 1.0;
    if (FMeasDev && FMeasDev->OpMode() == opMeasure) {
        const double df = std::fabs(MeasSet().CalFrequency) > 1e-12 ? v.Frequency - MeasSet().CalFrequency : 0;
        // The shunt's inductance counts only for the distance from the calibration frequency; at
        // that frequency df is 0 and, for a positive shunt, so is this angle.
        const TExtended ar = std::arg(C(FRef->ActShunt(), FRef->ActLs() * 2 * cPi * df));
        const TExtended at = std::arg(C(FTest->ActShunt(), FTest->ActLs() * 2 * cPi * df));
        pr = (FRef->GainPhaseShift() + FRef->ShuntPhaseShift()) * f + pr - ar;
        pt = (FTest->GainPhaseShift() + FTest->ShuntPhaseShift()) * f + pt - at;
    } else {
        pr = FRef->GainPhaseShift() * f + pr;
        pt = FTest->GainPhaseShift() * f + pt;
    }
    W.AvgPhiSensor->NoAverage = !W.EnableAveraging;
    const TExtended p = Unwrap(NormalizeAngle(pr - pt, 2 * cPi), W.AvgPhiSensor->LastVal);
    // The corrected phase goes either to the min/max detection or to the running average, never to
    // both in one call.
    if (FMain.MinMaxDetection()) {
        W.MinMaxPhiSensor->AddPhiVal(p);
        v.PhiSensorCorr = double(W.MinMaxPhiSensor->TotalPhi);
    } else
        v.PhiSensorCorr = double(W.AvgPhiSensor->AddVal(p));
    return true;
}

// The variant for one phasor per period: every period feeds the min/max detection of the working
// record, whose totals then become the phase and the effective voltages.
bool TFWGlobal::CalcPhiSensorPerPeriod(const RVecResults& AVec)
{
    TJXResultsExt& W = *FRecords.FWorking;
    RJXgDResults& v = W.Values;
    auto Phase = [&](TExtended rr, TExtended ri, TExtended tr, TExtended ti) {
        TExtended pr = PhasorAngle(rr, ri, false);
        TExtended pt = PhasorAngle(tr, ti, MeasSet().InverseSignal);
        const TExtended raw = NormalizeAngle(pr - pt, 2 * cPi);
        if (FMeasDev && FMeasDev->OpMode() == opMeasure) {
            pr += FRef->GainPhaseShift() + FRef->ShuntPhaseShift();
            pt += FTest->GainPhaseShift() + FTest->ShuntPhaseShift();
        } else {
            pr += FRef->GainPhaseShift();
            pt += FTest->GainPhaseShift();
        }
        return std::pair{raw, Unwrap(NormalizeAngle(pr - pt, 2 * cPi), W.AvgPhiSensor->LastVal)};
    };
    // The phasors of the whole block give the raw phase. The corrected phase stored with it is
    // replaced by the min/max total at the end.
    const auto [Raw, Corr] = Phase(v.URefRe, v.URefIm, v.UTestRe, v.UTestIm);
    v.PhiSensor = double(Raw);
    v.PhiSensorCorr = double(Corr);
    // The shortest of the four vectors sets the count, so that no index runs past an end. With no
    // periods the totals are read as they already stood.
    const size_t n = std::min({AVec.RefRe.size(), AVec.RefIm.size(), AVec.TestRe.size(), AVec.TestIm.size()});
    for (size_t i = 0; i < n; ++i) {
        const auto [pr, pc] = Phase(AVec.RefRe[i], AVec.RefIm[i], AVec.TestRe[i], AVec.TestIm[i]);
        (void)pr;
        W.MinMaxPhiSensor->AddPhiVal(pc);
        // A gain of 0 means not set and counts as 1, since the gain is a divisor below.
        const TExtended gR = MeasSet().CalcSettings.RefGain == 0 ? 1 : MeasSet().CalcSettings.RefGain;
        const TExtended gT = MeasSet().CalcSettings.TestGain == 0 ? 1 : MeasSet().CalcSettings.TestGain;
        // Peak magnitude to effective value, with the gain taken out: a magnitude of 1.414 at gain
        // 10 gives 0.1 before scaling.
        const TExtended RefEff = std::hypot(AVec.RefRe[i], AVec.RefIm[i]) / (cSqrt2 * gR) * W.RefScale;
        const TExtended TestEff = std::hypot(AVec.TestRe[i], AVec.TestIm[i]) / (cSqrt2 * gT) * W.TestScale;
        W.MinMaxPhiSensor->AddEffVals(RefEff, TestEff);
    }
    v.URefSensorEff1st = double(W.MinMaxPhiSensor->TotalURefEff);
    v.UTestSensorEff1st = double(W.MinMaxPhiSensor->TotalUTestEff);
    v.PhiSensorCorr = double(W.MinMaxPhiSensor->TotalPhi);
    return true;
}

// Works from the fundamentals of the two inputs to sensor currents, then outwards through shunts,
// cables and comparator to the voltage and current of the test object, whose quotient is Zx.
// Returns False when Cn or the frequency is practically zero, with the values stored so far left
// in R, and also after an exception, which clears the values.
bool TFWGlobal::CalcComponents(TJXResultsExt& R, bool CalcMixed)
{
    try {
        RJXgDResults& v = R.Values;
        const bool Measure = FSource.OpMode() == opMeasure || FSim.Simulation();
        // A replayed recording is calculated as it was recorded: the live sweep's test voltage
        // and phase are not its own.
        const bool ExtAveraging = FCycle.W.EnableExtAveraging && !FRawStore->IsReplayBlock();
        // 1. The gain stages the unit reports (a replay's are the recording's).
        if (FMeasDev && !FRawStore->IsReplayBlock()) {
            // An index beyond the sensor's gain table is held at its last stage: 9 with eight
            // stages becomes 7.
            FRef->SetGainIdx(std::min<int>(FMeasDev->GainREF(), FRef->GainCount() - 1));
            FTest->SetGainIdx(std::min<int>(FMeasDev->GainDUT(), FTest->GainCount() - 1));
        }
        // 2.
        TFWMeasSettings& Own = CycleMeasSet();
        // Must precede DCalcPhase, which is handed these settings. Simulation counts as measuring
        // here.
        Own.CalcSettings.RefGain = Measure ? FRef->CorrGain() : FRef->CalCorrGain();
        Own.CalcSettings.TestGain = Measure ? FTest->CorrGain() : FTest->CalCorrGain();
        R.RefScale = R.TestScale = 1;
        // With shunts and scales of 1 the fundamentals stay voltages at the sensors; step 9
        // divides by the shunts, including their inductance.
        Own.CalcSettings.RefShunt = Own.CalcSettings.TestShunt = 1;
        v.Phi = 0;
        Own.CalcOptions.cTestFreq = Own.FreqFromTestSensor;
        v.Frequency = 0;
        // 3. Fundamentals.
        FCycle.W.JXgDCalc->DCalcPhase(FUIData.get(), MeasSet().CalcSettings, MeasSet().CalcOptions, 0, v);
        // 4. Continuous phase.
        RJXgDResults Cont;
        // Read once, as two places below depend on it: a switch in between would otherwise use
        // Cont before it is filled.
        const bool WithCont = FMain.ContPhiSensor();
        if (WithCont) {
            Cont = v;
            FRecords.FWorking->CalcContPhaseShift(FUIData.get(), MeasSet().CalcSettings, Cont);
        }
        // 5.
        if (MeasSet().MinMaxCalcPerPeriod && FMeasDev && FMeasDev->StartupState() == 0) {
            R.CalcEffVoltages(MeasSet().CalcSettings, FUIData.get());
            R.CalcVKDRatios();
            RVecResults Vec;
            double F = v.Frequency;
            // F is a copy, so a failed calculation leaves the frequency of step 3 in place.
            if (FCycle.W.JXgDCalc->CalcPhasePerPeriod(FUIData.get(), MeasSet().CalcSettings, MeasSet().CalcOptions, 0, F, Vec))
                v.Frequency = F;
            CalcPhiSensorPerPeriod(Vec);
        } else {
            CalcPhiSensor(v.URefRe, v.URefIm, v.UTestRe, v.UTestIm);
            // This second call overwrites the phase just stored, so the continuous one stands
            // unless its reference is NaN.
            if (WithCont)
                CalcPhiSensor(Cont.URefRe, Cont.URefIm, Cont.UTestRe, Cont.UTestIm);
            // CalcPhiSensor writes to the working record only; any other record needs the two
            // phases copied.
            if (&R != FRecords.FWorking.get()) {
                R.Values.PhiSensor = FRecords.FWorking->Values.PhiSensor;
                R.Values.PhiSensorCorr = FRecords.FWorking->Values.PhiSensorCorr;
            }
            R.CalcEffVoltages(MeasSet().CalcSettings, FUIData.get());
            R.CalcVKDRatios();
            R.MinMaxPhiSensor->AddEffVals(v.URefSensorEff1st, v.UTestSensorEff1st);
        }
        // 6.
        if (FMain.MinMaxDetection())
            v.UTestSensorEff1st = double(R.MinMaxPhiSensor->TotalUTestEff);
        // Comes after the min/max value and so takes precedence over it.
        if (ExtAveraging || (FMain.MixedPhiSensor() && CalcMixed))
            v.UTestSensorEff1st = R.MixedUEffTest;
        // 7. ADC levels and DC parts.
        const double DYR = FCycle.W.UIRawData && FCycle.W.UIRawData->ChRef->DeltaY != 0 ? double(FCycle.W.UIRawData->ChRef->DeltaY) : 1.0;
        const double DYT = FCycle.W.UIRawData && FCycle.W.UIRawData->ChTest->DeltaY != 0 ? double(FCycle.W.UIRawData->ChTest->DeltaY) : 1.0;
        const double RefF = Measure ? FRef->ActGainCorr() * FRef->ActShuntCorr() : FRef->ActGain();
        const double TestF = Measure ? FTest->ActGainCorr() * FTest->ActShuntCorr() : FTest->ActGain();
        v.RefADCEff = RefF * v.URefSensorEff1st / DYR;
        v.TestADCEff = TestF * v.UTestSensorEff1st / DYT;
        // Scaled in place, so this may run only once for each calculation of the fundamentals.
        v.URefSensorDC = RefF * v.URefSensorDC;
        v.UTestSensorDC = TestF * v.UTestSensorDC;
        // 8.
        R.AvgFreq->AddVal(v.Frequency);
        // 9. Input currents.
        const long double w = 2 * cPi * v.Frequency;
        const long double dw = MeasSet().CalFrequency != 0 ? 2 * cPi * (v.Frequency - MeasSet().CalFrequency) : 0;
        // The reference current is the phase reference, with only the shunt's inductance turning
        // it. Both currents are peak phasors; the test current gets its angle in step 10.
        C IRef = cSqrt2 * (long double)v.URefSensorEff1st / C(FRef->ActShunt(), FRef->ActLs() * dw);
        C ITest = cSqrt2 * (long double)v.UTestSensorEff1st / C(FTest->ActShunt(), FTest->ActLs() * dw);
        v.IRefEff = double(std::abs(IRef) / cSqrt2);
        v.ITestEff = double(std::abs(ITest) / cSqrt2);
        // 10. Test phase.
        long double phx = ExtAveraging && FCycle.W.ExtCalc ? -FCycle.W.ExtCalc->CurrentPhase() : FMain.MixedPhiSensor() && CalcMixed ? -v.MixedPhiSensor : -FRecords.FWorking->Values.PhiSensorCorr;
        // The phase was taken from the negated test phasor; half a turn restores the real
        // direction of the current.
        if (MeasSet().InverseSignal)
            phx -= cPi;
        ITest *= C(std::cos(phx), std::sin(phx));
        // 11.
        const long double Cn = GetCn();
        // Both are divisors in step 14.
        if (std::fabs(Cn) <= 1e-12L || std::fabs(w) <= 1e-16L)
            return false;
        // 12.
        long double Corr2 = std::abs(ITest) > 1e-10L ? std::arg(IRef / ITest) : 0;
        // With the half turn of step 10 the quotient's angle is the phase plus pi; another pi and
        // the normalization lead back to the phase itself.
        if (MeasSet().InverseSignal)
            Corr2 = NormalizeAngle(Corr2 + cPi, 2 * cPi);
        v.PhiSensorCorr2 = double(Corr2);
        // 13. Comparator ratio.
        const bool CTRatio = MeasSet().CT_XEnable && MeasSet().CT_XRatioLow != 0;
        // Without a comparator, or with a low side of 0, the ratio is 1 and the scaling below has
        // no effect; 1000 to 5 gives 200.
        const long double k = CTRatio ? (long double)MeasSet().CT_XRatioHgh / MeasSet().CT_XRatioLow : 1;
        if (CTRatio && (MeasSet().CCMeasuringMode == ccConfA || MeasSet().CCMeasuringMode == ccConfB) && !FSim.Simulation())
            ITest -= IRef / k;
        // 14. Standard capacitor.
        R.Cn = Cn;
        const double TgCn = MeasSet().CalcSettings.RefTgDelta[MeasSet().CalcSettings.CapSwitch];
        // The parallel loss resistance, 1 / (w C tan delta) with w = 2 pi 50. For 100 pF and 1e-5
        // it is about 3.18e12 ohm. A value of 0 stands for no loss, and Zn is then a pure
        // capacitance.
        R.RParCn = TgCn != 0 ? 1.0L / (100 * cPi * Cn * TgCn) : 0;
        const C jw(0, w);
        const C Zn = R.RParCn != 0 ? 1.0L / (1.0L / R.RParCn + jw * Cn) : 1.0L / (jw * Cn);
        // 15. Cables.
        const TCableParams CN = R.CalcCableParams(true, MeasSet().CalcSettings);
        TCableParams CX = R.CalcCableParams(false, MeasSet().CalcSettings);
        // Clears only the local copy; the cable terms of steps 20 and 21 then drop out.
        if (MeasSet().CT_XEnable)
            CX.TotalRes = CX.TotalCap = 0;
        const long double RN = CN.TotalRes, CNc = CN.TotalCap, RX = CX.TotalRes, CXc = CX.TotalCap;
        // 16.
        const C Is = (FRef->ShuntOnSensor() ? IRef : C(0)) + (FTest->ShuntOnSensor() ? ITest : C(0));
        const C V1 = (long double)FRef->Rsv() * Is;
        // 17.
        C UN = IRef * C(FRef->ActShuntInCircuit() + FRef->ActRs(), FRef->ActLs() * dw);
        if (FRef->ShuntOnSensor())
            UN += V1;
        C UX = ITest * C(FTest->ActShuntInCircuit() + FTest->ActRs(), FTest->ActLs() * dw);
        if (FTest->ShuntOnSensor())
            UX += V1;
        // 18.
        const C Icnx = (UN - UX) * jw * (long double)MeasSet().Cnx;
        // 19. Cn path.
        const C Un1 = UN + (RN / 2) * (IRef + Icnx);
        const C IN = IRef + Icnx + Un1 * jw * CNc;
        const C Un = IN * (Zn + RN / 2) + Un1;
        const C UZn = Un - Un1 - IN * RN / 2.0L;
        // 20. Cx path.
        const C Ux1 = UX + (RX / 2) * (ITest - Icnx);
        C IX = ITest - Icnx + Ux1 * jw * CXc;
        // 21.
        C UZx;
        if (!MeasSet().CT_XEnable)
            UZx = Un - IX * RX / 2.0L - Ux1;
        else {
            const C Ud = (RX / 2) * IX - Ux1;
            C Uct = Ud / k;
            if (MeasSet().CCMeasuringMode == ccConfA || MeasSet().CCMeasuringMode == ccConfB)
                UZx = Un;
            else {
                if (MeasSet().CT_XPhaseShift180)
                    Uct = -Uct;
                UZx = Un - Uct;
            }
            // The comparator's secondary current becomes the primary one: at k = 200, 5 A counts
            // as 1000 A.
            IX *= k;
            if (MeasSet().CT_XPhaseShift180)
                IX = -IX;
        }
        // 22.
        C Zx = std::norm(IX) > 1e-20L ? UZx / IX : C(0);
        // 23. Stray correction.
        if (MeasSet().StrayCalcWithParams && std::abs(Zx) > 1e-15L) {
            // The stray path lies in parallel with the object, so it is subtracted as an
            // admittance, before the series resistance of step 24 comes off.
            const C Y = 1.0L / Zx - C(MeasSet().StrayY.Real(), MeasSet().StrayY.Imaginary());
            Zx = std::abs(Y) > 1e-10L ? 1.0L / Y : C(0);
        }
        // 24.
        if (MeasSet().CT_XEnable) {
            if (MeasSet().CCMeasuringMode == ccConfC)
                Zx -= (long double)MeasSet().TestCableResistor;
            else if (MeasSet().CCMeasuringMode == ccConfD)
                Zx -= (long double)MeasSet().HVCableResistor;
        }
        // 25. Powers.
        long double Phi = std::arg(Zx);
        // UZx is a peak value, hence the 2. Only the magnitude of S is used; the split into real
        // and reactive power comes from the angle of Zx.
        const C S = std::abs(Zx) > 1e-10L ? UZx * UZx / (2.0L * Zx) : C(0);
        v.ApparentPower = double(std::abs(S));
        v.RealPower = double(std::fabs(std::cos(Phi) * std::abs(S)));
        v.ReactivePower = double(std::fabs(std::sin(Phi) * std::abs(S)));
        v.FrequencyCorrection = 1;
        // 26. Dissipation factor (no offset of any kind is added).
        long double Tg = std::fabs(Phi) > 1e-20L ? std::tan(Phi - cPi / 2) : 0;
        Phi = NormalizeAngle(Phi, 2 * cPi);
        if (Phi > 0)
            Tg = -Tg;
        v.Phi = double(Phi);
        v.TgDelta = double(Tg);
        // 27.
        v.UEff = double(std::abs(Un) / cSqrt2);
        const long double t2 = Tg * Tg;
        // A capacitive object has a negative angle and gets a positive capacitance, an inductive
        // one a negative. At 50 Hz a reactance of 1000 ohm gives about 3.18e-6 F.
        const long double Den = SignOf(-Phi) * std::fabs(Zx.imag()) * w;
        v.TestCapSer = Den != 0 ? double(1.0L / Den) : 0;
        v.TestCapPar = double(v.TestCapSer / (t2 + 1));
        // pi / (2 sqrt 2), about 1.111, is the form factor of a sine: with a mean of 0.9003 times
        // the effective value, UMean equals UEff.
        v.UMean = v.URefSensorEff1st != 0 ? double(v.UEff * v.URefSensorMean / v.URefSensorEff1st * cPi / (2 * cSqrt2))
                                          : v.UEff;
        v.TestResSer = double(Zx.real());
        // As the loss goes to zero the parallel resistance grows without bound, so below a tan
        // delta of 1e-8 the series value stands in.
        v.TestResPar = t2 > 1e-16L ? double(v.TestResSer * (t2 + 1) / t2) : v.TestResSer;
        const TExtended Ind = SignOf(Phi) * std::fabs(Zx.imag() / w);
        const TExtended M1 = R.AvgIndVal->AddVal(Ind);
        v.TestIndSer = double(R.AvgIndVal->AddVal(M1));
        v.TestIndPar = double((t2 + 1) * v.TestIndSer);
        v.Ife = v.TestResPar != 0 ? double(std::abs(UZx) / (cSqrt2 * v.TestResPar)) : 0;
        v.Imagn = v.TestIndPar != 0 ? double(std::abs(UZx) / (cSqrt2 * w * v.TestIndPar)) : 0;
        v.AvgTgDelta = double(R.AvgTg->AddVal(v.TgDelta));
        // Needs the sensor current of step 9, so it must come before ITestEff is overwritten
        // below.
        v.ITestMean = v.UTestSensorEff1st != 0
                          ? double(v.ITestEff * v.UTestSensorMean / v.UTestSensorEff1st * cPi / (2 * cSqrt2))
                          : v.ITestEff;
        // From here the two currents are those through Cn and the test object, with cable, Cnx and
        // comparator accounted for, no longer those at the sensors.
        v.IRefEff = double(std::abs(IN) / cSqrt2);
        v.ITestEff = double(std::abs(IX) / cSqrt2);
        // 28.
        if (!FIsZavra) {
            // Averaged only after the impedance is formed, so Zx and the values derived from it
            // rest on the unaveraged voltage and currents.
            v.UEff = double(R.AvgUEff->AddVal(v.UEff));
            v.IRefEff = double(R.AvgIRefEff->AddVal(v.IRefEff));
            v.ITestEff = double(R.AvgITestEff->AddVal(v.ITestEff));
            if (v.IRefEff != 0)
                v.ISensorDiffEff = 1 - v.ITestEff / v.IRefEff;
        }
        R.Zn = ToData(Zn);
        R.Un = ToData(Un);
        R.UZn = ToData(UZn);
        R.UZx = ToData(UZx);
        R.Zx = ToData(Zx);
        return true;
    } catch (...) {
        jx::foundation::DebugStr(QStringLiteral("CalcComponents failed"));
        // The temperature correction is the operator's setting, not a result of the block.
        const double K = R.Values.TemperatureCorrection;
        R.SetValues(0);
        R.Values.TemperatureCorrection = K;
        return false;
    }
}

} // namespace jx::instrument
