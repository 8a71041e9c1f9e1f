#pragma once
// Sample stream of the IEEE 1394 measuring unit: the quadlet parser, the
// trigger test and the extraction of a raw block into its channels.
//
// A block holds the unit's packets one after the other, each quadlet as the
// listener delivers it: the receive header (recognised by its top half
// masked with 0xF0F0 being 0xA040; byte-swapped it carries the data length,
// at most 168 bytes), two CIP quadlets, groups of one cycle-time stamp and
// four channel quadlets (tag 1-4 in the top byte, 24-bit two's-complement
// sample below) and the receive trailer.
#include "foundation/FWRawData.h"
#include "foundation/IsoDecoders.h"
#include "signal/UIData.h"

#include <array>
#include <cstdint>

namespace jx::instrument {

constexpr uint32_t cFW6125MaxDataLength = 168;   // bytes of one packet after its header
constexpr int32_t cFW6125TicksPerSample = 512;    // 24.576 MHz / 48 kHz

// True when Q is a receive header of the unit's stream.
bool IsFW6125Header(uint32_t Q);
// True when Q is a receive trailer.
bool IsFW6125Trailer(uint32_t Q);

// One step of the stream state machine (state in Info.Next). Sample gets a
// channel quadlet's sample, TimeStamp a time stamp in seconds; Info.Channel
// the 0-based channel of a sample.
jx::bus::TFWAVState ParseFW6125Quadlet(uint32_t Q, jx::bus::TFWIsoInfo& Info, int32_t& Sample, long double& TimeStamp);

// A block's first time stamp (seconds within the bus's 128 s) joined with
// the block's bus time B: the whole seconds of B, one less when the stamp
// would lie more than 0.2 s behind.
long double JoinTimeStamp(long double A, long double B);

// Trigger test of the extraction: fires on a rise above the level that
// follows a trough below level - hysteresis.
class TFWTrigger {
public:
    TFWTrigger(int32_t ALevel = 0, int32_t AHysteresis = 100000) : FLevel(ALevel), FHysteresis(AHysteresis) {}
    bool Test(int32_t AValue);

private:
    int32_t FLevel, FHysteresis;
    bool FLow = false, FHigh = false;
};
bool DetectTriggerFW(TFWTrigger& Trigger, int32_t AValue);

// Extracts the raw block into the channels (created with the block's size
// when missing): four channels (hysteresis 100000) or, without FourChannels,
// one channel of 16-bit samples (hysteresis 600). Counts gets the samples
// per channel added. True when the block was extracted cleanly; False
// without data, on invalid data (a tag outside the channels, a packet too
// long, a missing header) or on a time gap; the channels then hold what was
// found before the fault and the block must not be processed.
bool ExtractFWChannels(const jx::bus::TFWRawData& RawData, bool FourChannels, double TrgLevel,
                       jx::signal::TChannelDataArray& ExtData, std::array<int32_t, 4>& Counts);

} // namespace jx::instrument
