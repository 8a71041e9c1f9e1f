/*
 * Holds the settings and ranging state of a measuring unit. A changed range goes from its setter
 * through SetIsRanging, which marks time and block count, to NotifyDeviceStatus; GetIsRanging
 * later lets the state expire, while the block checks in the header keep using the marks.
 */
#include "instrument/JX61xxDevices.h"
#include "instrument/FWIso.h"

#include <chrono>
#include <cmath>

#include "platform/Clock.h"

namespace jx::instrument {

T61xxDeviceAbstract::T61xxDeviceAbstract()
{
    // Peak-to-peak to effective value of a sine: the default 5.0 gives about 1.768.
    FACSMaxVoltageEff = FACSMaxVoltagePP / (2.0 * std::sqrt(2.0));
}

T61xxDeviceAbstract::~T61xxDeviceAbstract() = default;

void T61xxDeviceAbstract::SetRangeDUT(int32_t Value)
{
    if (Value == FRangeDUT)
        return;
    FRangeDUT = Value;
    // Set before notifying, so a handler, run at once in this thread, already finds the device
    // ranging.
    SetIsRanging(true);
    NotifyDeviceStatus(1);
}

void T61xxDeviceAbstract::SetRangeREF(int32_t Value)
{
    if (Value == FRangeREF)
        return;
    FRangeREF = Value;
    SetIsRanging(true);
    NotifyDeviceStatus(1);
}

bool T61xxDeviceAbstract::GetStatusFlag(int)
{
    return false;
}

bool T61xxDeviceAbstract::GetCH_OVL(int)
{
    return false;
}

bool T61xxDeviceAbstract::ExtractData(jx::signal::TChannelDataArray& ExtData)
{
    // The IEEE 1394 unit's block format. The bare device has no block (the
    // simulation fills the channels itself).
    if (!FRawData)
        return false;
    std::array<int32_t, 4> Counts{};
    const double Level = ExtData[0] ? double(ExtData[0]->TrgLevel) : 0.0;
    return ExtractFWChannels(*FRawData, true, Level, ExtData, Counts);
}

void T61xxDeviceAbstract::SetRecordTime(double, double) {}

void T61xxDeviceAbstract::SetShuntREF(int32_t AShunt, TFWGains AShuntGain, TFWGains AGain)
{
    FRangeREF = AShunt;
    FShuntGainREF = AShuntGain;
    FGainREF = AGain;
}

void T61xxDeviceAbstract::SetShuntDUT(int32_t AShunt, TFWGains AShuntGain, TFWGains AGain)
{
    FRangeDUT = AShunt;
    FShuntGainDUT = AShuntGain;
    FGainDUT = AGain;
}

void T61xxDeviceAbstract::SetError(int32_t Value)
{
    FError = Value;
    if (OnError)
        OnError(this, uint32_t(Value));
}

int64_t T61xxDeviceAbstract::CaptureClockUs()
{
    // The capture stamps its packets with the system's real time.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void T61xxDeviceAbstract::SetIsRanging(bool Value)
{
    FIsRangingTicks = jx::platform::GetTickCount();
    if (Value) {
        FRangingUs = CaptureClockUs();
        // With count 7 here, block 8 counts as mixed (8 - 7 < 2) and 9 is the first that can pass.
        // Clearing the ranging state keeps these marks.
        FRangingBlock = BlockCount();
        FRangingBlockSet = true;
    }
    FIsRanging = Value;
}

bool T61xxDeviceAbstract::GetIsRanging()
{
    bool Ranging = true;
    // The state expires only when queried: with the default 500, a call after 501 ticks clears it.
    if (FIsRanging && jx::platform::TicksSince(FIsRangingTicks) > FRangingTicks)
        FIsRanging.compare_exchange_strong(Ranging, false);
    return FIsRanging;
}

// Passes the stored values through the virtual setters, so overrides receive them; the base range
// setters return early because the value is unchanged.
void T61xxDeviceAbstract::SetSettings()
{
    SetOpMode(FOpMode);
    SetGainREF(FGainREF);
    SetGainDUT(FGainDUT);
    SetRangeREF(FRangeREF);
    SetRangeDUT(FRangeDUT);
}

void T61xxDeviceAbstract::NotifyDeviceStatus(int32_t Reason)
{
    if (!OnFWNotify)
        return;
    jx::platform::TMessage Msg;
    Msg.Msg = WM_FW_DEVICE_STATUS;
    Msg.WParam = Reason;
    Msg.LParam = 0;
    OnFWNotify(Msg);
}

} // namespace jx::instrument
