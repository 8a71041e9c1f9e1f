#pragma once
// Wall time per stage of the calculation, for the benchmarks: a thread that has set its record
// (SetThreadStageTimes) gets each stage's time added to it; without one a stage costs one
// read of a thread-local pointer. A stage inside another (the effective values run the
// calculator on further channels) is charged to itself alone: each time counts once.
#include <chrono>

namespace jx::signal {

enum class TCalcStage : int {
    ForwardTransform, // the frequency estimate's forward transform
    InverseTransform, // its band and inverse transform
    Crossings,        // its zero crossings
    WindowWeights,    // the window's weight table
    Phasors,          // the windowed DFT's pass
    WindowAppend,     // the sliding window's move and append
    EffValues,        // effective values, means, DC
    Count
};

struct TStageTimes {
    double Seconds[int(TCalcStage::Count)] = {};
    // The stage running now (-1: none) and since when it is charged.
    int Current = -1;
    std::chrono::steady_clock::time_point Since{};
};

// The calling thread's record (null: not timed).
TStageTimes* ThreadStageTimes();
void SetThreadStageTimes(TStageTimes* ATimes);
const char* StageName(TCalcStage AStage);

class TStageTimer {
public:
    explicit TStageTimer(TCalcStage AStage) : FTimes(ThreadStageTimes())
    {
        if (FTimes) {
            FOuter = FTimes->Current;
            Switch(int(AStage));
        }
    }
    ~TStageTimer()
    {
        if (FTimes)
            Switch(FOuter);
    }
    TStageTimer(const TStageTimer&) = delete;
    TStageTimer& operator=(const TStageTimer&) = delete;

private:
    // Charges the time since the last switch to the stage running, then runs AStage.
    void Switch(int AStage)
    {
        const auto Now = std::chrono::steady_clock::now();
        if (FTimes->Current >= 0)
            FTimes->Seconds[FTimes->Current] += std::chrono::duration<double>(Now - FTimes->Since).count();
        FTimes->Current = AStage;
        FTimes->Since = Now;
    }

    TStageTimes* FTimes;
    int FOuter = -1;
};

} // namespace jx::signal
