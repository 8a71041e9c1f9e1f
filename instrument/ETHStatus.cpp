#include "instrument/ETHStatus.h"

namespace jx::instrument {

TETHStatus TETHStatus::Decode(uint32_t AWord)
{
    TETHStatus s;
    const auto bit = [AWord](int ABit) { return (AWord >> ABit & 1u) != 0; };
    s.Word = AWord;
    s.IsPowerOk = bit(0);
    s.IsWatchDogOn = bit(1);
    s.IsSafetyOk = bit(4);
    s.IsEmergencyAlarm = !bit(5);
    s.IsHandHeldAlarm = !bit(6);
    s.IsHVGNDAlarm = !bit(7);
    s.IsHVOn = bit(8);
    s.IsPWMEnabled = bit(9);
    s.IsPWMFailed = bit(10);
    s.IsCBConnected = bit(11);
    s.IsResIndConnected = bit(12);
    return s;
}

bool TETHStatus::Overload(int AChannel) const
{
    return AChannel >= 1 && AChannel <= 4 && (Word >> (15 + AChannel) & 1u) != 0;
}

bool TETHStatus::StatusFlag(int AIndex) const
{
    return AIndex >= 1 && AIndex <= 4 && (Word >> (19 + AIndex) & 1u) != 0;
}

bool TETHOverloadHold::Query(int AChannel, bool ABit, uint32_t ANow, bool& AExpired)
{
    AExpired = false;
    if (AChannel < 1 || AChannel > 4)
        return false;
    const int i = AChannel - 1;
    if (ABit && !FPrevBit[i]) {
        FHolding[i] = true;
        FStart[i] = ANow;
    }
    FPrevBit[i] = ABit;
    if (!FHolding[i])
        return false;
    if (ANow - FStart[i] <= cHoldMs) // wrapping tick arithmetic
        return true;
    FHolding[i] = false;
    AExpired = true;
    return false;
}

} // namespace jx::instrument
