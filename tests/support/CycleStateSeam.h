#pragma once
// Tests and benchmarks only: the processing cycle's state itself (its blocks, the calculator,
// the scaled block, the waveform power channels, the amplifier supervision, the noise
// calibration), to set it up before a step of the cycle or to look into what the cycle left. The program reads it only
// through TCycleState's readers and sets it through its named operations (CycleState.h).
#include <memory>
#include <utility>

#include "instrument/FWGlobal.h"
#include "tests/support/ResultsRecordsSeam.h"

namespace jx::instrument {

class TCycleStateTestSeam {
public:
    static TCycleState::TWork& Work(const TFWGlobal& G) { return const_cast<TFWGlobal&>(G).FCycle.W; }
    // A processing cycle of its own (on a fake host).
    static TCycleState::TWork& Work(TProcessingCycle& P) { return P.Cycle().W; }
    static TNoiseHandling& Noise(const TFWGlobal& G) { return const_cast<TFWGlobal&>(G).FNoise; }
    static jx::signal::TUIDoubleData* UIData(const TFWGlobal& G) { return G.FUIData.get(); }
    static void PutRawData(const TFWGlobal& G, std::unique_ptr<jx::foundation::TFWRawData> ARaw)
    {
        const_cast<TFWGlobal&>(G).Processing().PutRawData(std::move(ARaw));
    }
};

// A module given as itself, a pointer or a smart pointer (records_seam::Module).
template <class P> jx::foundation::TFWRawData* RawDataOf(const P& AModule)
{
    return TCycleStateTestSeam::Work(records_seam::Module(AModule)).RawDataPtr.load();
}
template <class P> void SetRawDataOf(const P& AModule, std::unique_ptr<jx::foundation::TFWRawData> ARaw)
{
    TCycleStateTestSeam::PutRawData(records_seam::Module(AModule), std::move(ARaw));
}
template <class P> jx::signal::TUIData* UIRawDataOf(const P& AModule)
{
    return TCycleStateTestSeam::Work(records_seam::Module(AModule)).UIRawData.get();
}
template <class P> jx::signal::TChannelDataArray& ExtractedDataOf(const P& AModule)
{
    return TCycleStateTestSeam::Work(records_seam::Module(AModule)).ExtractedData;
}
template <class P> jx::signal::TJXgDCalculator* JXgDCalcOf(const P& AModule)
{
    return TCycleStateTestSeam::Work(records_seam::Module(AModule)).JXgDCalc.get();
}
template <class P> TLamdaChannels& LamdaChannelsOf(const P& AModule)
{
    return TCycleStateTestSeam::Work(records_seam::Module(AModule)).LamdaChannels;
}
template <class P> TPwrAmpSupervision& PwrAmpOf(const P& AModule)
{
    return TCycleStateTestSeam::Work(records_seam::Module(AModule)).PwrAmp;
}
template <class P> TNoiseHandling& NoiseOf(const P& AModule)
{
    return TCycleStateTestSeam::Noise(records_seam::Module(AModule));
}
// The scaled block the cycle calculates on.
template <class P> jx::signal::TUIDoubleData* UIDataOf(const P& AModule)
{
    return TCycleStateTestSeam::UIData(records_seam::Module(AModule));
}
template <class P> void SetCycleTimeOf(const P& AModule, uint32_t AValue)
{
    TCycleStateTestSeam::Work(records_seam::Module(AModule)).CycleTime = AValue;
}

} // namespace jx::instrument
