#include "signal/StageTimes.h"

namespace jx::signal {

namespace {
thread_local TStageTimes* GThreadStageTimes = nullptr;
}

TStageTimes* ThreadStageTimes()
{
    return GThreadStageTimes;
}

void SetThreadStageTimes(TStageTimes* ATimes)
{
    GThreadStageTimes = ATimes;
}

const char* StageName(TCalcStage AStage)
{
    switch (AStage) {
    case TCalcStage::ForwardTransform: return "forward transform";
    case TCalcStage::InverseTransform: return "inverse transform";
    case TCalcStage::Crossings: return "crossings";
    case TCalcStage::WindowWeights: return "window weights";
    case TCalcStage::Phasors: return "phasors";
    case TCalcStage::WindowAppend: return "window append";
    case TCalcStage::EffValues: return "effective values";
    case TCalcStage::Count: break;
    }
    return "?";
}

} // namespace jx::signal
