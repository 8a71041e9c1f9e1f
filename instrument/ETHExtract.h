#pragma once
// Cuts the LAN unit's raw block into the four channels, with the trigger
// position of each channel. The caller holds the raw block's lock.
#include "instrument/ETHRawData.h"
#include "signal/UIData.h"

#include <cstdint>

namespace jx::instrument {

// Trigger detector of one channel: fires on a rise above the level that
// follows a trough below level - 2 * hysteresis, provided the rising sample
// is not itself above level + 2 * hysteresis.
class TETHTrigger {
public:
    static constexpr int32_t cHysteresis = 100000;
    explicit TETHTrigger(int32_t ALevel = 0) : FLevel(ALevel) {}
    bool Test(int32_t AValue);

private:
    int32_t FLevel;
    bool FLow = false, FHigh = false;
};

// Fills ExtData (channels created when missing, capacity at least
// 64 * AFastBufferSize, never shrunk) from the frames of ARawData. The
// channels hold exactly the block's samples; StartTime is the number of
// the block's first frame. True when a block was there to extract (the
// processing cycle scales the channels only then).
bool ETHExtractData(const TETHRawData& ARawData, uint32_t AFastBufferSize, jx::signal::TChannelDataArray& ExtData);

} // namespace jx::instrument
