// Results calculations of the results record beside the calculator: input voltages, amplifier
// current, mains frequency, sensor phase, continuous and mixed-frequency phase measurement,
// instrument-transformer ratios, cable model and the diagnostic log line.
#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>

#include "platform/DelphiFormat.h"
#include "signal/JXResultsExt.h"
#include "signal/StageTimes.h"
#include "signal/IIRFilter.h"
#include "signal/MixDown.h"

namespace jx::signal {

namespace {

constexpr TExtended cPi = 3.141592653589793238462643383279502884L;
constexpr TExtended cTwoPi = 2 * cPi;
constexpr double cBlockStampStep = 153; // frames per block: the stamp step of consecutive blocks

// The tolerance is absolute. NaN compares false and so does not count as zero; in CalcEffVoltages
// a NaN frequency gets past this test and is stopped by the isfinite check on the samples per
// period.
bool IsZero(double x)
{
    return std::fabs(x) <= 1e-12;
}

bool Finite(std::initializer_list<TExtended> AValues)
{
    for (TExtended v : AValues)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The quotient is cut toward zero, so the result keeps the sign of d and lies within one turn
// either side of 0, not within half a turn: 7 gives 0.717, -7 gives -0.717, and 4 stays 4.
// CalcPhiSensor does the last folding into half a turn itself.
TExtended ReduceTurns(TExtended d)
{
    return d - cTwoPi * std::trunc(d / cTwoPi);
}

// Both counts must be above 0, because CalcAmpCurrentEff divides by the smaller of the two.
bool HasValids(const TDoubleData* D)
{
    return D != nullptr && D->NrOfValids > 0 && D->NrOfValues > 0;
}

// RMS, rectified mean and mean of samples 1 .. n of D divided by g.
// The samples are read in place (GetValue would be a call per sample, and a call empties the
// x87 stack: the three extended sums would go through memory on every sample).
void ChannelSums(const TDoubleData& D, int32_t n, double g, TExtended& AEff, TExtended& AMean, TExtended& ADC)
{
    TExtended Sq = 0, Abs = 0, Sum = 0;
    const double* d = D.Data();
    const int32_t stored = D.NrOfValues;
    for (int32_t i = 1; i <= n; ++i) {
        // A position past the stored samples counts as 0 instead of reading beyond the array.
        const TExtended u = (i <= stored ? d[i - 1] : 0.0) / g;
        Sq += u * u;
        Abs += std::fabs(u);
        Sum += u;
    }
    // n must be at least 1 here; CalcEffVoltages rejects shorter spans before it calls.
    AEff = std::sqrt(Sq / n);
    AMean = Abs / n;
    ADC = Sum / n;
}

// Releases what a holder got during an evaluation: borrowed channels are only dropped, a copy
// that the calculator put into the holder is released.
void ClearHolder(TUIDoubleData& AHolder)
{
    for (TUIChannel C : {TUIChannel::U, TUIChannel::I, TUIChannel::Mains, TUIChannel::Amp})
        AHolder.SetChannel(C, nullptr, false);
}

QString G(TExtended v)
{
    return jx::platform::FloatToStr(v);
}

} // namespace

// Needs Values.Frequency and the phasors URefRe .. UTestIm from an earlier calculator run, as well
// as RefScale and TestScale. Results go into Values step by step, so after a false return some
// fields are already from the new block and the others still from an older one. The record is not
// locked here; a caller that shares it with other threads has to hold the lock.
bool TJXResultsExt::CalcEffVoltages(const TCalcSettings& CalcSettings, TUIDoubleData* UIData)
{
    const TStageTimer timer(TCalcStage::EffValues);
    RJXgDResults& v = Values;
    const double f = v.Frequency;
    const double gR = CalcSettings.RefGain;
    const double gT = CalcSettings.TestGain;
    if (IsZero(f) || !UIData || !UIData->UData || !UIData->IData || UIData->GetNrOfValids() < 100)
        return false;
    const TDoubleData& U = *UIData->UData;
    const TDoubleData& I = *UIData->IData;
    if (U.DeltaX == 0 || I.DeltaX == 0 || gT == 0)
        return false;

    v.URefStart = U.GetValue(1);
    v.UTestStart = I.GetValue(1);
    v.UTestSensorPP = double((I.Max - I.Min) / gT * TestScale);
    // The zero reference gain is tested only here, so the start values and the test channel's
    // peak-to-peak value are updated even then.
    if (gR == 0)
        return false; // division by a zero reference gain
    v.URefSensorPP = double((U.Max - U.Min) / gR * RefScale);

    // Reference channel over its whole periods.
    NrOfSamplesAPeriode_N = 1 / (U.DeltaX * f);
    if (!std::isfinite(NrOfSamplesAPeriode_N) || NrOfSamplesAPeriode_N <= 0)
        return false;
    // Only whole periods are summed, because a cut period would shift the rms and the means. With
    // DeltaX 0.001 and 50 Hz a period has 20 samples; 153 valid samples hold 7.65 periods, so 7
    // are used and nN is 140.
    NrOfPeriodes_N = std::trunc(U.NrOfValids / NrOfSamplesAPeriode_N);
    // Cut once more because a period need not be a whole number of samples: 7 periods of 20.5
    // samples give 143.5, so 143 are summed.
    SmplsPerPeriodes_N = int32_t(std::trunc(NrOfPeriodes_N * NrOfSamplesAPeriode_N));
    const int32_t nN = SmplsPerPeriodes_N;
    if (nN < 1 || nN > U.NrOfValids || nN > U.NrOfValues)
        return false; // shorter than one period
    TExtended Eff = 0, Mean = 0, DC = 0;
    ChannelSums(U, nN, gR, Eff, Mean, DC);
    if (!Finite({Eff, Mean, DC}))
        return false;
    v.URefSensorEff = double(Eff * RefScale);
    v.URefSensorMean = double(Mean * RefScale);
    // Only the gain is divided out of the DC value; unlike the rms and the mean it is not
    // multiplied by RefScale. The test channel does the same with TestScale.
    v.URefSensorDC = double(DC);

    // Test channel over the reference channel's whole periods.
    NrOfSamplesAPeriode_X = 1 / (I.DeltaX * f);
    if (!std::isfinite(NrOfSamplesAPeriode_X) || NrOfSamplesAPeriode_X <= 0)
        return false;
    // The period count comes from the reference channel on purpose, so that both channels cover
    // the same number of periods. Only the samples per period are the test channel's own: 7
    // reference periods at 40 test samples each make nX 280.
    NrOfPeriodes_X = std::trunc(U.NrOfValids / NrOfSamplesAPeriode_N);
    SmplsPerPeriodes_X = int32_t(std::trunc(NrOfPeriodes_X * NrOfSamplesAPeriode_X));
    const int32_t nX = SmplsPerPeriodes_X;
    if (nX < 1 || nX > I.NrOfValids || nX > I.NrOfValues)
        return false; // the test channel does not hold those periods
    ChannelSums(I, nX, gT, Eff, Mean, DC);
    if (!Finite({Eff, Mean, DC}))
        return false;
    v.UTestSensorEff = double(Eff * TestScale);
    v.UTestSensorMean = double(Mean * TestScale);
    v.UTestSensorDC = double(DC);

    // Fundamentals from the calculator's phasors.
    const TExtended Ref1st = std::hypot(v.URefRe, v.URefIm) / (std::sqrt(2.0L) * gR) * RefScale;
    // The square root of 2 turns the phasor's peak magnitude into an rms value: magnitude 1.414 at
    // gain 1 and scale 1 gives 1.
    const TExtended Test1st = std::hypot(v.UTestRe, v.UTestIm) / (std::sqrt(2.0L) * gT) * TestScale;
    if (!Finite({Ref1st, Test1st}))
        return false;
    v.URefSensorEff1st = double(Ref1st);
    v.UTestSensorEff1st = double(Test1st);
    // The offset is divided by the total gain of its channel before it is added: 0.002 with a
    // shunt gain of 2 and a gain of 10 adds 0.0001. Each channel is skipped on its own if its gain
    // product is 0, and without a host neither is corrected.
    if (CalcSettings.UseADCCompensation && FHost) {
        const double RefDiv = FHost->RefActShuntGain() * FHost->RefActGain();
        const double TestDiv = FHost->TestActShuntGain() * FHost->TestActGain();
        if (RefDiv != 0)
            v.URefSensorEff1st += CalcSettings.ADCOfsCompensation / RefDiv;
        if (TestDiv != 0)
            v.UTestSensorEff1st += CalcSettings.ADCOfsCompensation / TestDiv;
    }

    // These three answer 0 when their channel or the host is missing, so a block without amplifier
    // or mains data still counts as evaluated.
    v.AmpCurrentEff = CalcAmpCurrentEff(UIData);
    v.AmpCurrentPhi = CalcAmpCurrentPhi(UIData);
    v.MainsFrequency = CalcMainsFrequency(UIData);
    return true;
}

// Takes the rms over the whole valid part of the amplifier channel, not cut to whole periods, and
// divides it by a scale built from the host's converter data. A missing channel, a missing host or
// an unusable scale gives 0.
double TJXResultsExt::CalcAmpCurrentEff(TUIDoubleData* UIData)
{
    if (!UIData || !HasValids(UIData->AmpData) || IsZero(Values.Frequency) || UIData->AmpData->DeltaX == 0 || !FHost)
        return 0;
    const TDoubleData& A = *UIData->AmpData;
    // A maximum voltage of 0 would divide by zero; it makes the scale 0 instead, which the next
    // test turns into a result of 0.
    const double Scale = FHost->ADCMaxVolt() == 0 ? 0 : FHost->ADCFullScale() / FHost->ADCMaxVolt() * 100 / 6.6;
    if (Scale == 0 || !std::isfinite(Scale))
        return 0;
    const int32_t n = std::min(A.NrOfValids, A.NrOfValues);
    TExtended Sq = 0;
    const double* a = A.Data(); // n <= NrOfValues: the samples GetValue gives
    for (int32_t i = 1; i <= n; ++i)
        Sq += TExtended(a[i - 1]) * a[i - 1];
    const TExtended Result = std::sqrt(Sq / n) / Scale;
    return std::isfinite(Result) ? double(Result) : 0;
}

namespace {

// Runs the host's calculator on a pair of channels that the holder borrows, with the frequency
// to be estimated; the holder is emptied again afterwards.
bool CalcPair(IJXResultsHost& AHost, TUIDoubleData& AHolder, TDoubleData* AFirst, TDoubleData* ASecond,
              RJXgDResults& ARes)
{
    AHolder.SetChannel(TUIChannel::U, AFirst, false);
    AHolder.SetChannel(TUIChannel::I, ASecond, false);
    // Frequency 0 asks the calculator to estimate the frequency; a value left from an earlier run
    // would be taken as given.
    ARes.Frequency = 0;
    const bool Ok = AHost.DCalcPhase(AHolder, ARes);
    // The holder is emptied on failure too, as it only borrows the channels and must not keep
    // pointers to them beyond the call.
    ClearHolder(AHolder);
    return Ok;
}

} // namespace

// Runs the calculator with the reference channel as first and the amplifier channel as second
// signal. The result goes into a local record, so Values stays untouched. A failure returns 0,
// which the caller cannot tell from a true phase of 0.
double TJXResultsExt::CalcAmpCurrentPhi(TUIDoubleData* UIData)
{
    if (!UIData || !FHost || !HasValids(UIData->UData) || !HasValids(UIData->AmpData))
        return 0;
    RJXgDResults r;
    if (!CalcPair(*FHost, *AmpCurrData, UIData->UData, UIData->AmpData, r) || !std::isfinite(r.Phi))
        return 0;
    double Phi = r.Phi;
    // The half turn is added or taken off depending on the sign, which keeps the angle within half
    // a turn either side of 0: 0.5 becomes -2.64 and -3 becomes 0.14.
    if (FHost->InductancePhaseShift180())
        Phi = Phi > 0 ? Phi - double(cPi) : Phi + double(cPi);
    return Phi;
}

// The mains channel takes the first place of the pair, so the frequency the calculator estimates
// is read as the mains frequency. The test channel only fills the second place, but without valid
// samples in it the answer is 0.
double TJXResultsExt::CalcMainsFrequency(TUIDoubleData* UIData)
{
    if (!UIData || !FHost || !HasValids(UIData->MainsData) || !HasValids(UIData->IData))
        return 0;
    RJXgDResults r;
    const bool Ok = CalcPair(*FHost, *AmpCurrData, UIData->MainsData, UIData->IData, r);
    return Ok && std::isfinite(r.Frequency) ? r.Frequency : 0;
}

// Angle of the reference phasor minus angle of the test phasor, in radians from -pi to pi.
// Non-finite input gives 0 instead of spreading NaN into the sums and averages built on it.
TExtended TJXResultsExt::CalcPhiSensor(TExtended URefRe, TExtended URefIm, TExtended UTestRe, TExtended UTestIm)
{
    if (!Finite({URefRe, URefIm, UTestRe, UTestIm}))
        return 0;
    // The difference of two atan2 results can reach almost a full turn, so it is folded back:
    // reference 170 degrees and test -170 degrees differ by 340, which becomes -20.
    TExtended d = ReduceTurns(std::atan2(URefIm, URefRe) - std::atan2(UTestIm, UTestRe));
    if (d < -cPi)
        d += cTwoPi;
    if (d > cPi)
        d -= cTwoPi;
    return d;
}

// Appends the block to the two sliding windows in ContData and runs the host's calculator on them
// once they are full. False therefore also means that the windows are still filling, as they do at
// the start and after each gap. AValues is handed to the calculator only with full windows.
bool TJXResultsExt::CalcContPhaseShift(TUIDoubleData* UIData, const TCalcSettings& /*CalcSettings*/,
                                       RJXgDResults& AValues)
{
    if (!UIData || !UIData->UData || !UIData->IData)
        return false;
    TDoubleData& WU = *ContData->UData;
    TDoubleData& WI = *ContData->IData;
    // The first block fixes the window size for both channels, at 16 times the reference channel's
    // valid samples. With blocks of 1000 samples the window holds 16000 and the first result comes
    // with the sixteenth consecutive block.
    if (WU.NrOfValues == 0) {
        WU.SetNrOfValues(16 * UIData->UData->NrOfValids);
        WI.SetNrOfValues(16 * UIData->UData->NrOfValids);
    }
    // A block that does not follow the last appended one directly restarts the window before
    // it is appended, so that no window ever spans a gap.
    const double Stamp = UIData->UData->RecordTime;
    // The step must match exactly: after stamp 1000 only 1153 continues the window, while 1306 or
    // a repeated 1000 restarts it. An empty window has no predecessor and skips the test.
    if (WU.NrOfValids > 0 && Stamp - FContLastTime != cBlockStampStep) {
        const double Step = Stamp - FContLastTime;
        // Resetting the valid counts empties the windows but keeps their size, so the first-block
        // sizing above is not repeated.
        WU.NrOfValids = 0;
        WI.NrOfValids = 0;
        SignalTrace(jx::platform::Format(QStringLiteral("Cont Failed %g"), {Step}));
    }
    FContLastTime = Stamp;
    {
        const TStageTimer timer(TCalcStage::WindowAppend);
        WU.Append(*UIData->UData);
        WI.Append(*UIData->IData);
    }
    if (WU.NrOfValids != WU.OriNrOfValues || WU.NrOfValids == 0 || !FHost)
        return false;
    // The calculator aligns, filters and may replace the channels it is given: unless it is
    // known to leave them alone it works on a copy, so that the sliding windows keep the
    // samples as they came.
    if (FHost->DCalcPhaseKeepsInput(*ContData))
        return FHost->DCalcPhase(*ContData, AValues);
    TUIDoubleData::RefreshCopyOfUIData(FContCopy, *ContData);
    return FHost->DCalcPhase(*FContCopy, AValues);
}

bool TJXResultsExt::ResampleBlock(const TDoubleData& U, const TDoubleData& I)
{
    // The filter's full-rate outputs are not kept: only the samples the decimation takes are
    // stored (two block-sized arrays less, the same bits).
    return IIRFilterDecimate(IIRResample, &U, YU1, 1, 32, *ResU) && IIRFilterDecimate(IIRResample, &I, YI1, 1, 32, *ResI);
}

// The four mixer outputs run through the same low pass, each with its own state matrix. ASnap
// selects the sample whose state is kept for the next call, so it has to match the point where the
// next call's data starts.
bool TJXResultsExt::LowPassMixerOutputs(int32_t ASnap, const TDoubleData& U, const TDoubleData& I, double ADeltaXU,
                                        double ADeltaXI)
{
    if (!IIRFilterData(IIRMatrix, CosU.get(), YCosU1, ASnap, 1, CosU1)
        || !IIRFilterData(IIRMatrix, SinU.get(), YSinU1, ASnap, 1, SinU1)
        || !IIRFilterData(IIRMatrix, CosI.get(), YCosI1, ASnap, 1, CosI1)
        || !IIRFilterData(IIRMatrix, SinI.get(), YSinI1, ASnap, 1, SinI1))
        return false;
    StampMixerOutputs(U, I, ADeltaXU, ADeltaXI);
    return true;
}

// Has to run before EvaluateMixerOutputs, which takes the step of Phases from CosU1; the FIR path
// also computes its beat period from that step. The four outputs must already exist.
void TJXResultsExt::StampMixerOutputs(const TDoubleData& U, const TDoubleData& I, double ADeltaXU, double ADeltaXI)
{
    CosU1->RecordTime = SinU1->RecordTime = U.RecordTime;
    CosI1->RecordTime = SinI1->RecordTime = I.RecordTime;
    CosU1->DeltaX = SinU1->DeltaX = ADeltaXU;
    CosI1->DeltaX = SinI1->DeltaX = ADeltaXI;
}

// Turns the mixer outputs into one phase for each sample and returns their mean in PhaseShift.
// AFirst and ALast count from 1 and both belong to the range, so 3 .. 7 covers 5 samples.
// PhaseShift is written only on success; Phases, and with ACount the phase sum, may already have
// changed when the call fails.
bool TJXResultsExt::EvaluateMixerOutputs(const TCalcSettings& CalcSettings, int32_t AFirst, int32_t ALast,
                                         double ACorrection, bool AReduce, bool AAverage, bool ACount,
                                         double& PhaseShift)
{
    const int32_t n = ALast - AFirst + 1;
    if (n < 1 || AFirst < 1
        || ALast > std::min({CosU1->NrOfValids, SinU1->NrOfValids, CosI1->NrOfValids, SinI1->NrOfValids}))
        return false;
    const double gR = CalcSettings.RefGain;
    const double gT = CalcSettings.TestGain;
    if (gR == 0 || gT == 0)
        return false;
    Phases->SetNrOfValues(n);
    Phases->NrOfValids = n;
    Phases->DeltaX = CosU1->DeltaX;
    TExtended Su = 0, Si = 0, Sum = 0;
    for (int32_t k = AFirst; k <= ALast; ++k) {
        const double cu = CosU1->GetValue(k), su = SinU1->GetValue(k);
        const double ci = CosI1->GetValue(k), si = SinI1->GetValue(k);
        Su += TExtended(cu) * cu + TExtended(su) * su;
        Si += TExtended(ci) * ci + TExtended(si) * si;
        const TExtended Phi = CalcPhiSensor(cu, su, ci, si);
        // Sum and count take the phase as CalcPhiSensor gives it, before any correction is added.
        if (ACount) {
            FMixedPhiSensSum += double(Phi);
            FMixedPhiSensCount += 1;
        }
        // With AReduce the value of ACorrection is ignored.
        const TExtended Value = AReduce ? ReduceTurns(Phi) : Phi + ACorrection;
        Phases->SetValue(k - AFirst + 1, double(Value));
        Sum += Value;
    }
    const TExtended aU = std::sqrt(Su) / gR * RefScale / n / std::sqrt(2.0L);
    const TExtended aI = std::sqrt(Si) / gT * TestScale / n / std::sqrt(2.0L);
    if (!Finite({aU, aI, Sum}))
        return false;
    // If either reference amplitude is 0 no ratio can be formed, and MixedRefRatio and
    // MixedUEffTest keep their previous values.
    if (Values.URefSensorEff != 0 && aU != 0) {
        MixedRefRatio = double(aU / Values.URefSensorEff);
        // The reference channel's known rms calibrates the test amplitude. With aU 0.5 and
        // URefSensorEff 2 the ratio is 0.25, and aI 0.1 gives 0.4. The divisions by n and the
        // square root of 2 are the same in aU and aI and cancel in this result.
        const TExtended Test = aI / MixedRefRatio;
        MixedUEffTest = AAverage ? double(AvgMixedUEffTest->AddVal(Test)) : double(Test);
    }
    PhaseShift = double(Sum / n);
    return true;
}

// Decimates the block, appends it to the two long windows, mixes each whole window with the mixed
// frequency, low-passes the products and averages their phase. As in CalcContPhaseShift, false is
// also the normal answer while the windows fill.
bool TJXResultsExt::CalcMixedPhaseShift(const TCalcSettings& CalcSettings, double MixedFrequency,
                                        TUIDoubleData* UIData, int32_t NrOfResampleBuf, double& PhaseShift,
                                        double& /*PhShiftDev*/, bool /*Reset*/)
{
    if (!UIData || !UIData->UData || !UIData->IData || NrOfResampleBuf < 1)
        return false;
    const TDoubleData& U = *UIData->UData;
    const TDoubleData& I = *UIData->IData;
    // Sized once, from the first block: 1000 valid samples give 31.25, rounded to 31, and with 10
    // buffers a capacity of 310. A different NrOfResampleBuf in a later call has no effect while
    // the window keeps its size.
    if (FullResU->NrOfValues == 0) {
        const int32_t Capacity = int32_t(std::nearbyint(U.NrOfValids / 32.0)) * NrOfResampleBuf;
        FullResU->SetNrOfValues(Capacity);
        FullResI->SetNrOfValues(Capacity);
    }
    // Continuity: a gap before this block restarts the windows and the mixer phase.
    const double Stamp = U.RecordTime;
    if (FullResU->NrOfValids > 0 && Stamp - FMixedLastTime != cBlockStampStep) {
        const double Step = Stamp - FMixedLastTime;
        FullResU->NrOfValids = 0;
        FullResI->NrOfValids = 0;
        FMixedPhaseU = 0;
        FMixedPhaseI = 0;
        // The filters' states hold the signal from before the gap (another range, set-point or
        // frequency): filtered on from them, the first windows after it would carry that signal's
        // phase. They start again from rest with the windows.
        for (TDoubleMatrix* S : {&YU1, &YI1, &YCosU1, &YSinU1, &YCosI1, &YSinI1})
            S->clear();
        SignalTrace(jx::platform::Format(QStringLiteral("Mixed Failed %g"), {Step}));
    }
    FMixedLastTime = Stamp;

    if (!ResampleBlock(U, I))
        return false;
    FullResU->Append(*ResU);
    FullResI->Append(*ResI);
    // Up to this point neither the mixer counters nor the low-pass states have moved, so both
    // start with the first full window.
    if (FullResU->NrOfValids != FullResU->OriNrOfValues || FullResU->NrOfValids <= 0 || FullResU->DeltaX <= 0)
        return false;

    const double fs = 1 / FullResU->DeltaX;
    // The whole window is mixed anew for each block, although only its last part is new. The
    // counters must therefore advance by one block, not by one window: with 310 samples in the
    // window and 31 in a block, 279 are taken off again below.
    MixDownContinuous(FullResU.get(), CosU.get(), SinU.get(), FMixedPhaseU, fs, MixedFrequency);
    MixDownContinuous(FullResI.get(), CosI.get(), SinI.get(), FMixedPhaseI, fs, MixedFrequency);
    // The next call filters the window shifted by one block: start its counters at the phase of
    // the window's new first sample.
    FMixedPhaseU -= FullResU->OriNrOfValues - ResU->NrOfValids;
    FMixedPhaseI -= FullResU->OriNrOfValues - ResU->NrOfValids;
    // The state is kept at the last sample of the window's oldest block, because the next window
    // starts right behind it: with 31 samples in a block ASnap is 30, counted from 0.
    if (!LowPassMixerOutputs(ResU->NrOfValids - 1, U, I, CosU->DeltaX, CosU->DeltaX))
        return false;
    PhaseShiftCorr = 0;
    const int32_t n = std::min(CosU1->NrOfValids, CosI1->NrOfValids);
    return n > 1 && EvaluateMixerOutputs(CalcSettings, 1, n, 0, true, true, true, PhaseShift);
}

// Evaluates each block on its own, without sliding window or running mixer phase, and neither
// averages the test amplitude nor counts the phase. It shares the work buffers and filter states
// with CalcMixedPhaseShift, so a call here changes the states from which that method continues.
bool TJXResultsExt::CalcMixedPhaseShiftIIR00(const TCalcSettings& CalcSettings, double MixedFrequency,
                                             TUIDoubleData* UIData, double& PhaseShift)
{
    if (!UIData || !UIData->UData || !UIData->IData || Values.Frequency == 0 || UIData->UData->DeltaX == 0
        || UIData->IData->DeltaX == 0)
        return false;
    const TDoubleData& U = *UIData->UData;
    const TDoubleData& I = *UIData->IData;
    if (!ResampleBlock(U, I))
        return false;
    if (ResU->DeltaX <= 0 || ResI->DeltaX <= 0)
        return false;
    MixDown(ResU.get(), CosU.get(), SinU.get(), 1 / ResU->DeltaX, MixedFrequency);
    MixDown(ResI.get(), CosI.get(), SinI.get(), 1 / ResI->DeltaX, MixedFrequency);
    if (!LowPassMixerOutputs(0, U, I, ResU->DeltaX, ResI->DeltaX))
        return false;
    PhaseShiftCorr = 0;
    const int32_t n = std::min(CosU1->NrOfValids, CosI1->NrOfValids);
    return n > 1 && EvaluateMixerOutputs(CalcSettings, 1, n, 0, true, false, false, PhaseShift);
}

namespace {

// History prefix: AOut := AHistory followed by ABlock; AHistory := the last ATaps samples of ABlock.
void PrefixHistory(const TDoubleData& ABlock, TDoubleData& AHistory, TDoubleData& AOut, int32_t ATaps)
{
    // On the first call the history is empty and the output is the block alone.
    const int32_t h = AHistory.NrOfValids;
    const int32_t b = ABlock.NrOfValids;
    AOut.SetNrOfValues(h + b);
    for (int32_t i = 1; i <= h; ++i)
        AOut.SetValue(i, AHistory.GetValue(i));
    for (int32_t i = 1; i <= b; ++i)
        AOut.SetValue(h + i, ABlock.GetValue(i));
    AOut.NrOfValids = h + b;
    AOut.DeltaX = ABlock.DeltaX;
    AOut.RecordTime = ABlock.RecordTime;
    // The old history is already in AOut and may be overwritten now. With 4 taps and a block of 10
    // samples, 7 .. 10 are kept; a block shorter than the taps is kept whole, without filling up
    // from the older history.
    const int32_t keep = std::min(ATaps, b);
    AHistory.SetNrOfValues(keep);
    for (int32_t i = 1; i <= keep; ++i)
        AHistory.SetValue(i, ABlock.GetValue(b - keep + i));
    AHistory.NrOfValids = keep;
}

// Direct convolution with the taps: out k := sum over t of taps t x in (k + T - t), k = 1 .. N - T + 1.
void Convolve(const TDoubleData& AIn, const TDoubleData& ATaps, std::unique_ptr<TDoubleData>& AOut)
{
    if (!AOut)
        AOut = std::make_unique<TDoubleData>(0, true);
    const int32_t T = ATaps.NrOfValids;
    const int32_t N = AIn.NrOfValids;
    // Only positions where the taps lie fully on the input give an output: 10 samples and 3 taps
    // give 8, the first of them from samples 3, 2 and 1. Input shorter than the taps gives an
    // empty output, not a negative size.
    const int32_t M = std::max(0, N - T + 1);
    AOut->SetNrOfValues(M);
    for (int32_t k = 1; k <= M; ++k) {
        TExtended Sum = 0;
        for (int32_t t = 1; t <= T; ++t)
            Sum += TExtended(ATaps.GetValue(t)) * AIn.GetValue(k + T - t);
        AOut->SetValue(k, double(Sum));
    }
    AOut->NrOfValids = M;
}

} // namespace

// Decimates by 20, puts the end of the previous block in front of the new one so that the
// convolution has input from its first sample, then mixes, low-passes with the taps in TPValues
// and evaluates a selected part of the outputs. It moves the same mixer counters as
// CalcMixedPhaseShift.
bool TJXResultsExt::CalcMixedPhaseShiftFIR(const TCalcSettings& CalcSettings, double MixedFrequency,
                                           TUIDoubleData* UIData, double& PhaseShift)
{
    if (!UIData || !UIData->UData || !UIData->IData || !(Values.Frequency > 0) || UIData->UData->DeltaX == 0
        || UIData->IData->DeltaX == 0)
        return false;
    // Without taps the low pass delivers nothing to evaluate.
    const int32_t T = TPValues->NrOfValids;
    if (T < 1)
        return false;
    const TDoubleData& U = *UIData->UData;
    const TDoubleData& I = *UIData->IData;
    if (!DecimateData(&U, 20, ResU.get()) || !DecimateData(&I, 20, ResI.get()))
        return false;
    if (ResU->DeltaX <= 0 || ResI->DeltaX <= 0)
        return false;
    PrefixHistory(*ResU, *DatUR, *DatUC, T);
    PrefixHistory(*ResI, *DatIR, *DatIC, T);
    MixDownContinuous(DatUC.get(), CosU.get(), SinU.get(), FMixedPhaseU, 1 / ResU->DeltaX, MixedFrequency);
    MixDownContinuous(DatIC.get(), CosI.get(), SinI.get(), FMixedPhaseI, 1 / ResI->DeltaX, MixedFrequency);
    Convolve(*CosU, *TPValues, CosU1);
    Convolve(*SinU, *TPValues, SinU1);
    Convolve(*CosI, *TPValues, CosI1);
    Convolve(*SinI, *TPValues, SinI1);
    StampMixerOutputs(U, I, ResU->DeltaX, ResI->DeltaX);
    if (CosU1->NrOfValids <= 1)
        return false;
    // The channels may start at different sample offsets, and this turns the difference into a
    // phase: 2 samples at DeltaX 0.0001 and 50 Hz are 0.01 of a turn, or 0.0628 rad. It is added
    // to each phase in EvaluateMixerOutputs.
    PhaseShiftCorr = double((U.XOffset - I.XOffset) * U.DeltaX * Values.Frequency * cTwoPi);
    const double Mains = FHost ? double(FHost->WorkingMainsFrequency()) : 0;
    const int32_t L = std::min({CosU1->NrOfValids, CosI1->NrOfValids, SinU1->NrOfValids, SinI1->NrOfValids});
    int32_t First = 1, Last = L;
    // This close to the mains frequency one beat lasts two seconds or longer, so no whole beats
    // are sought and the last six outputs are used: 35 .. 40 of 40, or all of them if there are
    // fewer.
    if (std::fabs(Values.Frequency - Mains) <= 0.5) {
        First = std::max(1, L - 5);
    } else {
        // The longest whole number of beat periods within the shorter output.
        const double p = std::fabs(1 / ((Values.Frequency - Mains) * CosU1->DeltaX));
        // For 52 Hz against 50 Hz mains and a step of 0.01 a beat has 50 samples; 130 outputs hold
        // 2 whole beats, so Last is 100. If not even one beat fits, n stays 0 and the whole output
        // is used.
        int32_t n = 0;
        if (std::isfinite(p) && p > 0)
            n = int32_t(std::trunc(std::trunc(L / p) * p));
        Last = n >= 1 && n <= L ? n : L;
    }
    return EvaluateMixerOutputs(CalcSettings, First, Last, PhaseShiftCorr, false, false, false, PhaseShift);
}

// Derives the transformer errors from the running averages and the currents in Values, so both
// must be up to date for the block. The order matters: the ratio error gives the correction
// factor, which in turn goes into TransformerCorrectionFactor and IPXAbs.
bool TJXResultsExt::CalcVKDRatios()
{
    RJXgDResults& v = Values;
    const TExtended m = AvgPhiSensor->MeanVal;
    const TExtended l = AvgPhiSensor->LastVal;
    // A mean phase of 0.001 rad gives 0.1 here and 3.44 minutes in the next line.
    v.PhaseErrorCRad = double(m * 100);
    v.PhaseErrorMin = double(m * 60 * 180 / cPi);
    const TExtended N = NRatio();
    const TExtended X = XRatioSoll();
    // A ratio whose divisor is zero keeps the previous ratio error; the other quotients fall
    // back to 0.
    if (AvgIRefEff->LastVal != 0 && N != 0) {
        // Compares the measured current ratio with the nominal one, in percent: X and N both 100,
        // test current 0.99 and reference current 1 give -1. The correction factor below is then 1
        // / 0.99, or 1.0101.
        const TExtended E = (X / N * AvgITestEff->LastVal / AvgIRefEff->LastVal - 1) * 100;
        if (std::isfinite(E))
            v.RatioErrorPC = double(E);
    }
    const double d = v.RatioErrorPC / 100 + 1;
    v.RatioCorrectionFactor = d != 0 ? 1 / d : 0;
    // Uses the latest phase, not the mean that the two phase errors take: 0.001 rad is 3.438
    // minutes, which lowers a factor of 1.0101 to 1.0088.
    v.TransformerCorrectionFactor = double(v.RatioCorrectionFactor - l * 60 * 180 / cPi / 2600);
    const double XHgh = FHost ? FHost->CT_XRatioHgh() : 0;
    const double XLow = FHost ? FHost->CT_XRatioLow() : 0;
    v.IPXAbs = double(X * v.ITestEff * v.RatioCorrectionFactor);
    v.IPXRel = XHgh != 0 ? v.IPXAbs * 100 / XHgh : 0;
    v.ISXAbs = v.ITestEff;
    v.ISXRel = XLow != 0 ? v.ITestEff * 100 / XLow : 0;
    v.IPNAbs = double(N * v.IRefEff);
    v.IPNRel = XHgh != 0 ? v.IPNAbs * 100 / XHgh : 0;
    v.ISNAbs = v.IRefEff;
    v.ISNRel = XLow != 0 ? v.IRefEff * 100 / XLow : 0;
    return true;
}

TCableParams TJXResultsExt::CalcCableParams(bool IsNPath, const TCalcSettings& CalcSettings)
{
    // Clamped because the switch value indexes CableCnLen.
    const int Switch = std::clamp(int(CalcSettings.CapSwitch), 0, CapSwitchCount - 1);
    // The external Cn cable takes its length from the capacitor switch for the
    // calculation only: the record keeps the configured "CnExt.Len", which a
    // later store writes back unchanged.
    TCableParams CnExt = CableParams[ciCnExt];
    CnExt.Len = double(CableCnLen[Switch]);
    auto Cable = [&](int i) -> const TCableParams& { return i == ciCnExt ? CnExt : CableParams[i]; };
    std::vector<int> Cables;
    // DoCalc goes first: it selects the spare cable of the path whatever the capacitor switch or
    // connection says.
    if (CalcSettings.DoCalc)
        Cables = {IsNPath ? ciSpareN : ciSpareX};
    else if (IsNPath)
        Cables = {CalcSettings.CapSwitch == capExtern ? ciCnExt : ciCnInt};
    else {
        // Without a host the connection counts as cnUSTA. A connection value not listed below
        // leaves the list empty, and both totals come out as 0.
        const TConnection C = FHost ? FHost->ActConnection() : cnUSTA;
        switch (C) {
        case cnUSTA: Cables = {ciInputA}; break;
        case cnUSTB: Cables = {ciInputB}; break;
        case cnUSTA_B: Cables = {ciInputA, ciInputB}; break;
        case cnGSTA_B: Cables = {ciInputA, ciInputB, ciInpHVGnd}; break;
        case cnGSTgA: Cables = {ciInputB, ciInpHVGnd}; break;
        case cnGSTgB: Cables = {ciInputA, ciInpHVGnd}; break;
        case cnGSTgA_B: Cables = {ciInpHVGnd}; break;
        }
    }
    TCableParams R;
    // A single cable passes on its own data, and the totals are length times coating value: 20 x
    // 0.0041 = 0.082 and 20 x 1.57e-10 = 3.14e-9 with the defaults of input A.
    if (Cables.size() == 1) {
        const TCableParams& P = Cable(Cables[0]);
        R.Len = P.Len;
        R.CapCoating = P.CapCoating;
        R.ResCoating = P.ResCoating;
        R.TotalRes = P.Len * P.ResCoating;
        R.TotalCap = P.Len * P.CapCoating;
        return R;
    }
    // Several cables count as connected in parallel: resistances add as reciprocals, capacitances
    // directly. Two default input cables give 0.041 and 6.28e-9. Only the totals are filled in
    // this case.
    bool ResOk = true, CapOk = true;
    double InvRes = 0, Cap = 0;
    for (int i : Cables) {
        const TCableParams& P = Cable(i);
        if (P.Len != 0 && P.ResCoating != 0)
            InvRes += 1 / (P.Len * P.ResCoating);
        else
            ResOk = false;
        if (P.Len != 0 && P.CapCoating != 0)
            Cap += P.Len * P.CapCoating;
        else
            CapOk = false;
    }
    // One cable with a length or coating value of 0 voids that total, so the result is 0 and not a
    // sum over the remaining cables.
    R.TotalRes = ResOk && InvRes != 0 ? 1 / InvRes : 0;
    R.TotalCap = CapOk ? Cap : 0;
    return R;
}

// Sets only the entries named here; the two spare cables and the other places of CableCnLen keep
// what they hold.
void TJXResultsExt::DefaultCableParams()
{
    CableCxLen = 20.0;
    CableCnLen[capIntern] = 1.0;
    CableCnLen[capExtern] = 0.3;
    auto Set = [this](int i, double Cap, double Res, double Len) {
        CableParams[i].CapCoating = Cap;
        CableParams[i].ResCoating = Res;
        CableParams[i].Len = Len;
    };
    Set(ciInputA, 1.57e-10, 0.0041, 20);
    Set(ciInputB, 1.57e-10, 0.0041, 20);
    Set(ciInpHVGnd, 1.57e-10, 0.0061, 20);
    Set(ciCnInt, 7e-11, 0, 1.0);
    // CalcCableParams replaces this length with the one in CableCnLen, whereas it uses the length
    // of ciCnInt as it stands here.
    Set(ciCnExt, 1.55e-10, 0.0045, 0.3);
}

QString TJXResultsExt::LocalDataLine() const
{
    const TExtended Deg = 180 / cPi;
    // Writes magnitude, "exp " and the angle in degrees, with the separator at the end. The other
    // values end the same way, so the line closes with a separator too.
    auto Cplx = [&](const TComplexData& z) { return G(z.GetAbs()) + QStringLiteral("exp ") + G(z.GetAngle() * Deg) + QStringLiteral(", "); };
    QString Line;
    for (const TComplexData* z : {&ZSn, &ZSx, &USn, &USx, &Udelta})
        Line += Cplx(*z);
    Line += G(Values.PhiSensor * Deg) + QStringLiteral(", ");
    for (const TComplexData* z : {&Zn, &Zx, &UZn, &UZx, &Un})
        Line += Cplx(*z);
    Line += G(Values.TgDelta) + QStringLiteral(", ") + G(Values.Phi * Deg) + QStringLiteral(", ") + G(Values.TestCapPar)
        + QStringLiteral(", ") + G(Values.TestResPar) + QStringLiteral(", ");
    return Line;
}

void TJXResultsExt::WriteLocalData()
{
    const QString Folder = FHost ? FHost->ProgramFolder() : QString();
    if (Folder.isEmpty())
        return;
    const QString Name = QDir(Folder).filePath(QStringLiteral("JXTools.log"));
    QFile F(Name);
    // Has to be tested before F is opened for appending, because that creates the file and the
    // column titles would then be left out.
    const bool Exists = QFile(Name).open(QIODevice::ReadOnly);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Append))
        return; // the diagnostic log is optional
    if (!Exists)
        F.write("ZSn, ZSx, Usr, Ust, Udelta, PhiSensor,Zn, Zx, UZn, UZx, Un, HVSum, LVSum, tgD, Phi, TCap, TRes\r\n");
    F.write(LocalDataLine().toLatin1() + "\r\n");
}

} // namespace jx::signal
