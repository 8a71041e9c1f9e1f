#include "instrument/MixedFreq.h"

#include <cmath>

#include <QFile>

#include "foundation/WinTools.h"
#include "instrument/FWGlobal.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "instrument/JX61xxDevices.h"

namespace jx::instrument {

using jx::signal::TRunningAverage;

TExtCalcSweep::TExtCalcSweep()
    : FAvgPhi(std::make_unique<TRunningAverage>(10, 0)), FAvgTest(std::make_unique<TRunningAverage>(10, 0)),
      FAvgRef(std::make_unique<TRunningAverage>(10, 0))
{
    SetSweepTable({-1.5, -0.75, 0.75, 1.5});
}

TExtCalcSweep::~TExtCalcSweep() = default;

void TExtCalcSweep::SetSweepTable(const std::vector<double>& AOffsets, const std::vector<uint32_t>& AAmplitudes)
{
    FOffsets = AOffsets;
    FAmps.assign(FOffsets.size(), 0);
    for (size_t i = 0; i < FOffsets.size() && i < AAmplitudes.size(); ++i)
        FAmps[i] = AAmplitudes[i];
    FFreqs.assign(FOffsets.size(), 0);
    FStepPhi.assign(FOffsets.size(), 0);
    FStepTest.assign(FOffsets.size(), 0);
    FStepRef.assign(FOffsets.size(), 0);
    FStep = 0;
}

void TExtCalcSweep::Emit(TExtCalcDisplay& D)
{
    if (OnDisplay)
        OnDisplay(D);
}

void TExtCalcSweep::ResetDisplay()
{
    TExtCalcDisplay D;
    D.Reset = true;
    if (FFreqs.size() >= 2) {
        D.AxisMin = std::min(FFreqs[0], FFreqs[1]);
        D.AxisMax = std::max(FFreqs[0], FFreqs[1]);
    } else if (!FFreqs.empty())
        D.AxisMin = D.AxisMax = FFreqs[0];
    D.Progress = Progress();
    Emit(D);
}

void TExtCalcSweep::ClearSweepAverages()
{
    for (TRunningAverage* A : {FAvgPhi.get(), FAvgTest.get(), FAvgRef.get()}) {
        A->Clear(0, 0);
        A->ResetError();
    }
}

void TExtCalcSweep::Show(TFWGlobal& G, const jx::signal::TJXResultsExt& AWorking)
{
    const double Centre = G.Processing().HasNoise() ? AWorking.Values.NoiseFreq[0] : G.Source().ACSourceFrequency();
    for (size_t i = 0; i < FOffsets.size(); ++i) {
        FFreqs[i] = Centre + FOffsets[i];
        FStepPhi[i] = FStepTest[i] = FStepRef[i] = 0;
    }
    FStep = 0;
    if (!FFreqs.empty() && G.Device())
        G.Device()->SetDACFrequency(FFreqs[0]);
    FPoints = 0;
    FStepBlocks = 0;
    ResetDisplay();
    FAccuracy = false;
    G.Source().SetIsAutoVoltageActive(true);
    FPhaseAvgHasValues = false;
    ClearSweepAverages();
    FResetPending = true;
    FSweepActive = true;
    FStable = false;
    FStepTick = jx::platform::GetTickCount();
    TExtCalcDisplay D;
    const bool Expert = G.Main().UserMode() == usrExpert;
    D.Visibility = Expert ? 1 : 0;
    D.ChartVisible = Expert;
    D.Progress = Progress();
    if (!FFreqs.empty())
        D.Status = jx::platform::Format(QStringLiteral("%.3f Hz"), {FFreqs[0]});
    Emit(D);
}

void TExtCalcSweep::Hide()
{
    FSweepActive = false;
    TExtCalcDisplay D;
    D.Visibility = 0;
    Emit(D);
}

void TExtCalcSweep::CheckRestart(TFWGlobal& G)
{
    if (FFreqs.empty())
        return;
    // Every change of the measured state (a range step, another set-point, the load or the end
    // of a recording, ...) starts the sweep again: its steps and averages hold blocks of the
    // state before. The sweep's own steps move only the source's frequency, no noted change.
    const uint32_t Epoch = G.Cycle().MeasEpoch();
    const bool Start = FResetPending || !G.IsHVOn() || G.Source().RefACVoltage() != FLastSetPoint;
    const bool Restart = G.Cycle().EnableExtAveraging() && (Start || Epoch != FLastEpoch);
    FResetPending = Restart;
    if (Restart) {
        FAccuracy = FPhaseAvgHasValues = FReady = false;
        FStep = 0;
        FPoints = 0;
        FStepBlocks = 0;
        ClearSweepAverages();
        ResetDisplay();
        FStepChangePending = true;
        FResetPending = false;
        // A start, a switch-on or a new set-point hands the ranges to the auto range; a range the
        // operator has stepped with the auto range off stays.
        if (Start)
            G.SetEnableAutoRangeValue(true);
    }
    FLastSetPoint = G.Source().RefACVoltage();
    FLastEpoch = Epoch;
}

void TExtCalcSweep::RestartStep(TFWGlobal& G, bool Within)
{
    G.ResetAverages();
    FPoints = 0;
    FStepBlocks = 0;
    FStepTick = jx::platform::GetTickCount();
    FStable = Within && (FAmps[size_t(FStep)] != 0 || G.Source().ACVoltageStabilized());
    FReady = false;
}

void TExtCalcSweep::BlockStep(TFWGlobal& G, jx::signal::TJXResultsExt& AWorking)
{
    ++FBlocks;
    CheckRestart(G);
    if (FFreqs.empty())
        return;
    auto& v = AWorking.Values;
    if (!FSweepActive) {
        if (G.Device())
            G.Device()->SetDACFrequency(G.Source().ACSourceFrequency());
        v.PhiSensor = v.MixedPhiSensor;
        FCurrentPhase = v.MixedPhiSensor;
        FAccuracy = !G.Source().IsAutoVoltageActive();
        FReady = true;
        return;
    }
    const double StepF = FFreqs[size_t(FStep)];
    const double f = double(v.Frequency);
    const bool Within = std::fabs(f - StepF) <= 0.01 * std::fabs(StepF);
    const bool Pending = FStepChangePending;
    FStepChangePending = false;
    if (Pending || !(G.Source().ACVoltageStabilized() || FStable) || !Within) {
        RestartStep(G, Within);
        return;
    }
    FStable = true;
    ++FStepBlocks;
    // Settling: 2 s, and until the mixed-frequency window holds blocks of this step only (a
    // window that still holds blocks at the frequency of the step before, or of the state before
    // a restart, gives a phase off in proportion to the step).
    if (jx::platform::GetTickCount() - FStepTick < 2000 || FStepBlocks <= WindowBlocks) {
        AWorking.AvgMixedPhiSensor->Clear(0, 0);
        AWorking.AvgMixedUEffTest->Clear(0, 0);
        FReady = false;
        return;
    }
    if (!AWorking.AvgMixedPhiSensor->Accuracy) {
        FReady = false;
        return;
    }
    const double Phase = v.MixedPhiSensor;
    TExtCalcDisplay D;
    D.Points.push_back({StepF, Phase, TExtCalcDisplay::clDefault});
    ++FPoints;
    D.Progress = Progress();
    Emit(D);
    RecordStep(G, AWorking, Phase);
}

void TExtCalcSweep::RecordStep(TFWGlobal& G, const jx::signal::TJXResultsExt& AWorking, double APhase)
{
    const size_t s = size_t(FStep);
    auto& v = AWorking.Values;
    jx::foundation::DebugStr(jx::platform::Format(QStringLiteral("f %g :%g "), {FFreqs[s], APhase * 180 / M_PI}));
    FStepPhi[s] = APhase;
    FStepTest[s] = AWorking.MixedUEffTest;
    FStepRef[s] = v.URefSensorEff;
    TExtCalcDisplay D;
    D.Points.push_back({FFreqs[s], APhase, TExtCalcDisplay::clBlue});
    if (G.Device())
        FAmps[s] = G.Device()->DACAmplitude();
    FStepTick = jx::platform::GetTickCount();
    FPoints = 0;
    FStepBlocks = 0;
    if (s + 1 >= FFreqs.size()) {
        CompleteSweep(G);
        FStep = 0;
    } else
        ++FStep;
    D.Progress = Progress();
    D.Status = jx::platform::Format(QStringLiteral("%.3f Hz"), {FFreqs[size_t(FStep)]});
    Emit(D);
    G.Source().ResetAutoVoltage();
    const size_t n = size_t(FStep);
    if (FAmps[n] != 0) {
        G.Source().SetIsAutoVoltageActive(false);
        if (G.Device())
            G.Device()->SetDACAmplitude(FAmps[n]);
    }
    if (G.Device())
        G.Device()->SetDACFrequency(FFreqs[n]);
    FStable = false;
    G.ResetAverages();
}

void TExtCalcSweep::CompleteSweep(TFWGlobal& G)
{
    double P = 0, T = 0, R = 0;
    const double n = double(FFreqs.size());
    for (size_t i = 0; i < FFreqs.size(); ++i) {
        P += FStepPhi[i];
        T += FStepTest[i];
        R += FStepRef[i];
    }
    FAvgPhi->AddVal(P / n);
    FAvgTest->AddVal(T / n);
    FAvgRef->AddVal(R / n);
    FPhaseAvgHasValues = true;
    FCurrentPhase = double(FAvgPhi->LastAvg);
    FAccuracy = FAvgPhi->Accuracy;
    if (!LogFileName.isEmpty()) {
        QFile F(LogFileName);
        if (F.open(QIODevice::Append | QIODevice::Text))
            F.write(jx::platform::Format(QStringLiteral("Calc: Ref: %g, Test %g, Phi %g"),
                                         {MeanRefVoltage(), MeanTestVoltage(), FCurrentPhase})
                        .toUtf8() +
                    "\n");
    }
    TExtCalcDisplay D;
    D.Points.push_back({G.Source().ACSourceFrequency(), FCurrentPhase, TExtCalcDisplay::clGreen});
    Emit(D);
    FReady = true;
}

double TExtCalcSweep::CurrentPhase() const
{
    if (FPhaseAvgHasValues && FAvgPhi->Count > 0)
        return double(FAvgPhi->LastAvg);
    return FFreqs.empty() ? FCurrentPhase : FStepPhi[size_t(FStep)];
}

} // namespace jx::instrument
