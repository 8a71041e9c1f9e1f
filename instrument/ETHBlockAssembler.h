#pragma once
// Collects the unit's sample frames into blocks. Frames must follow each
// other by sequence number; a gap drops the block being collected and the
// next frame starts a new one. A complete block is copied into the raw
// block buffer under its lock. Runs in the capture thread.
#include "instrument/ETHFrameBuf.h"
#include "instrument/ETHRawData.h"

#include <atomic>
#include <cstdint>

namespace jx::instrument {

class TETHBlockAssembler {
public:
    enum TResult { arRejected, arStored, arGap, arBlock };

    explicit TETHBlockAssembler(TETHRawData* ARawData) : FRawData(ARawData) {}

    // Frames per block (at least 1); restarts the block being collected.
    void SetFastBufferSize(uint32_t AFrames);
    uint32_t GetFastBufferSize() const { return FFastBufferSize; }
    // Longest block: one minute of samples.
    static constexpr uint32_t cMaxFrames = 45776;
    // Frames per block for a block time in seconds (halves to even), 1 .. cMaxFrames.
    static uint32_t FramesFor(double AFastRecordTime);
    // A new stream: the next frame is taken without a gap test.
    void Restart();

    // One received payload. arRejected for any size but 1028 bytes; arGap
    // when its number does not follow the previous one; arBlock when it
    // completed a block (the raw buffer holds it now).
    // ATimeUs: the frame's capture time (0: unknown).
    TResult AddFrame(const uint8_t* AData, size_t ALen, int64_t ATimeUs = 0);
    // Capture time of the first frame of the last complete block (0: unknown).
    int64_t BlockStartUs() const { return FBlockStartUs.load(); }
    int64_t BlockEndUs() const { return FBlockEndUs.load(); }

    uint32_t Passed() const { return FPassed.load(); }
    uint32_t Failed() const { return FFailed.load(); }
    uint32_t Lost() const { return FLost.load(); }
    uint32_t PrevIdx() const { return FPrevIdx; }
    uint32_t FastBufDataPos() const { return FFastBufDataPos; }

private:
    TETHRawData* FRawData;
    TETHFrameBufAr FFastRawData = TETHFrameBufAr(153);
    uint32_t FFastBufferSize = 153;
    uint32_t FFastBufDataPos = 0;
    uint32_t FPrevIdx = 0;
    int64_t FCollectStartUs = 0; // first frame of the block being collected
    std::atomic<int64_t> FBlockStartUs{0}, FBlockEndUs{0};
    std::atomic<uint32_t> FPassed{0}, FFailed{0}, FLost{0};
};

} // namespace jx::instrument
