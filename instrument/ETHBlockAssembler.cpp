#include "instrument/ETHBlockAssembler.h"

#include <cmath>

namespace jx::instrument {

uint32_t TETHBlockAssembler::FramesFor(double AFastRecordTime)
{
    const double f = AFastRecordTime * cETHSampleRate / cETHSamplesPerFrame;
    if (!(f > 0))
        return 1;
    const double r = std::nearbyint(f); // current rounding mode: halves to even
    return r < 1 ? 1 : r > cMaxFrames ? cMaxFrames : uint32_t(r);
}

void TETHBlockAssembler::SetFastBufferSize(uint32_t AFrames)
{
    // An empty block buffer would be written past its end.
    FFastBufferSize = AFrames < 1 ? 1 : AFrames;
    FFastBufDataPos = 0;
    FFastRawData.resize(FFastBufferSize);
}

void TETHBlockAssembler::Restart()
{
    FPrevIdx = 0;
    FFastBufDataPos = 0;
}

TETHBlockAssembler::TResult TETHBlockAssembler::AddFrame(const uint8_t* AData, size_t ALen, int64_t ATimeUs)
{
    TETHFrameBuf frame;
    if (!frame.FromWire(AData, ALen))
        return arRejected;
    const uint32_t seq = frame.Seq();
    FFastRawData[FFastBufDataPos] = frame;
    if (FPrevIdx != 0 && seq - FPrevIdx != 1) {
        FLost = seq - FPrevIdx;
        FPrevIdx = seq;
        FFastBufDataPos = 0;
        ++FFailed;
        return arGap;
    }
    TResult result = arStored;
    if (FFastBufDataPos == 0)
        FCollectStartUs = ATimeUs;
    if (++FFastBufDataPos >= FFastBufferSize) {
        FBlockStartUs = FCollectStartUs;
        FBlockEndUs = ATimeUs;
        if (FRawData) {
            FRawData->Lock();
            FRawData->Assign(FFastRawData);
            FRawData->Signal();
        }
        FFastBufDataPos = 0;
        result = arBlock;
    }
    FPrevIdx = seq;
    ++FPassed;
    return result;
}

} // namespace jx::instrument
