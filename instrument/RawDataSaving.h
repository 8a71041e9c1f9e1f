#pragma once
// Raw blocks of the simulation and the checks of a saved block's settings companion. The
// simulation has no measuring unit and so no unit block: its four generated channels are
// kept as one quadlet block (a header, then the samples of every channel) that the raw-data
// files save and load like any other block.
#include <cstdint>
#include <vector>

#include <QString>

#include "foundation/FWRawData.h"
#include "signal/RawDataFiles.h"
#include "signal/UIData.h"

namespace jx::instrument {

constexpr uint32_t cSimBlockMagic = 0x4D53584Au; // "JXSM"
constexpr int32_t cSimBlockHeader = 4;            // magic, samples per channel, channels, sample rate
constexpr int32_t cSimBlockMaxSamples = 1 << 22;  // per channel

// Packs the valid samples of the four channels into ABlock (resized). False without channels.
bool PackSimRawBlock(const jx::signal::TChannelDataArray& AChannels, jx::foundation::TFWRawData& ABlock);
// Cuts a packed block into the four channels (made or grown as needed). False, and the
// channels untouched, for a block that is not a complete simulation block.
bool UnpackSimRawBlock(const uint32_t* AData, int32_t ACount, jx::signal::TChannelDataArray& AChannels);

// Limits of the range models against which a companion is checked.
struct TRawDataLimits {
    int32_t RefShunts = 0, RefGains = 0, TestShunts = 0, TestGains = 0;
};

// Takes the values of ARead that are plausible into ASettings (the current values) and
// names every rejected key in ARejected. True when nothing was rejected.
bool AcceptRawDataSettings(const jx::signal::TRawDataSettings& ARead, const TRawDataLimits& ALimits,
                           jx::signal::TRawDataSettings& ASettings, QStringList* ARejected = nullptr);

} // namespace jx::instrument
