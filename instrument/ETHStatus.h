#pragma once
// The status word of the LAN measuring unit and the held overload
// indication of its four channels.
#include <cstdint>

namespace jx::instrument {

struct TETHStatus {
    // Decodes a status word (bit 0 is the least significant).
    static TETHStatus Decode(uint32_t AWord);

    uint32_t Word = 0;
    bool IsPowerOk = false;        // bit 0
    bool IsWatchDogOn = false;     // bit 1
    bool IsSafetyOk = false;       // bit 4
    bool IsEmergencyAlarm = true;  // bit 5 clear
    bool IsHandHeldAlarm = true;   // bit 6 clear
    bool IsHVGNDAlarm = true;      // bit 7 clear
    bool IsHVOn = false;           // bit 8
    bool IsPWMEnabled = false;     // bit 9
    bool IsPWMFailed = false;      // bit 10
    bool IsCBConnected = false;    // bit 11
    bool IsResIndConnected = false; // bit 12

    // Hardware overload of channel 1..4 (bits 16..19); False outside.
    bool Overload(int AChannel) const;
    // Further flags 1..4 (bits 20..23); False for any other index.
    bool StatusFlag(int AIndex) const;
};

// Overload bits held for a while, so that a short overload stays visible:
// a rising bit reads True for HoldMs from the moment it was seen; at the
// first query after that the hold ends (Expired reports it once) and the
// channel reads False until its bit clears and rises again.
class TETHOverloadHold {
public:
    static constexpr uint32_t cHoldMs = 3000;

    // Result for channel 1..4 with the overload bit as now read, at tick ANow.
    // AExpired becomes True when this call ended a hold.
    bool Query(int AChannel, bool ABit, uint32_t ANow, bool& AExpired);

private:
    bool FPrevBit[4] = {};
    bool FHolding[4] = {};
    uint32_t FStart[4] = {};
};

} // namespace jx::instrument
