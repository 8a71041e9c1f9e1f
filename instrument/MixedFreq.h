#pragma once
// The extended calculation: a sweep of the source through test frequencies around the noise
// frequency, recording the averaged mixed-frequency phase and the voltages at each step and
// forming the result from the complete sweep. The sweep runs in the thread of the processing
// cycle; what it shows travels as display updates to a view that applies them in the main
// thread (see instrument/ui/FrmExtCalc.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "signal/JXResultsExt.h"
#include "signal/RunningAverage.h"

namespace jx::instrument {

class TFWGlobal;

// One change of the window's display.
struct TExtCalcDisplay {
    enum TColor : uint8_t { clDefault, clBlue, clGreen };
    struct TPoint {
        double X = 0, Y = 0;
        TColor Color = clDefault;
    };
    bool Reset = false;           // clear the series and set the axis range first
    double AxisMin = 0, AxisMax = 0;
    std::vector<TPoint> Points;   // points to add to the point series
    int Progress = -1;            // progress bar position (-1: unchanged)
    QString Status;               // status-bar text (empty: unchanged)
    int Visibility = -1;          // -1 unchanged, 0 hide, 1 show
    bool ChartVisible = true;     // with Visibility 1: chart shown (expert) or only the progress
};

class TExtCalcSweep {
public:
    // The blocks of the mixed-frequency window (the data module's CalcMixedData): a step's
    // phase is taken only from windows that hold no block from before the step.
    static constexpr int WindowBlocks = 15;

    TExtCalcSweep();
    ~TExtCalcSweep();

    // The sweep table: offsets from the centre frequency (Hz) and optional amplitudes
    // (0: the automatic voltage), and the points per step that scale the progress bar.
    void SetSweepTable(const std::vector<double>& AOffsets, const std::vector<uint32_t>& AAmplitudes = {});
    int PointsPerStep = 4;

    // Operations of the data module's cycle; AWorking: its working record (under its lock).
    void Show(TFWGlobal& G, const jx::signal::TJXResultsExt& AWorking);
    void Hide();
    void CheckRestart(TFWGlobal& G);
    void BlockStep(TFWGlobal& G, jx::signal::TJXResultsExt& AWorking);
    // A block without a mixed-frequency result (the window refills): no result is ready for it.
    void NoMixedResult() { FReady = false; }
    double CurrentPhase() const;

    // Read-only state.
    bool Accuracy() const { return FAccuracy; }
    bool Ready() const { return FReady; }
    // A sweep has been completed since the last restart.
    bool HasResult() const { return FPhaseAvgHasValues; }
    bool SweepActive() const { return FSweepActive; }
    int StepIndex() const { return FStep; }
    int StepCount() const { return int(FFreqs.size()); }
    double StepFrequency(int i) const { return FFreqs[size_t(i)]; }
    double MeanRefVoltage() const { return double(FAvgRef->LastAvg); }
    double MeanTestVoltage() const { return double(FAvgTest->LastAvg); }
    double MeanPhase() const { return double(FAvgPhi->LastAvg); }
    int BlockCount() const { return FBlocks; }

    // Display updates (called in the cycle's thread; the view must hand them to its thread).
    std::function<void(const TExtCalcDisplay&)> OnDisplay;
    // Window log file (the sweep's result lines); empty: none.
    QString LogFileName;

private:
    void ResetDisplay();
    void Emit(TExtCalcDisplay& D);
    void RestartStep(TFWGlobal& G, bool Within);
    void RecordStep(TFWGlobal& G, const jx::signal::TJXResultsExt& AWorking, double APhase);
    void CompleteSweep(TFWGlobal& G);
    void ClearSweepAverages();
    int Progress() const { return FStep * PointsPerStep + FPoints; }

    std::vector<double> FOffsets, FFreqs, FStepPhi, FStepTest, FStepRef;
    std::vector<uint32_t> FAmps;
    std::unique_ptr<jx::signal::TRunningAverage> FAvgPhi, FAvgTest, FAvgRef;
    int FStep = 0, FPoints = 0, FBlocks = 0;
    // Mixed-frequency results since the step (or the sweep) began.
    int FStepBlocks = 0;
    // The count of measurement changes the sweep has seen last.
    uint32_t FLastEpoch = 0;
    uint32_t FStepTick = 0;
    double FCurrentPhase = 0;
    bool FAccuracy = false, FReady = false, FResetPending = false, FStepChangePending = false;
    bool FStable = false, FSweepActive = false, FPhaseAvgHasValues = false;
    double FLastSetPoint = 0;
};

} // namespace jx::instrument
