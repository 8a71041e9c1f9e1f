/*
 * Keeps one channel's samples and lets them be resized, filled, copied and byte-swapped in place.
 * The methods that change the data don't take the lock, so threads sharing a block must hold it
 * around those calls and then signal.
 */
#include "foundation/FWRawData.h"

#include "foundation/IsoDecoders.h"

#include <algorithm>

namespace jx::foundation {

TFWRawData::TFWRawData(int32_t AChannel, int32_t ANrOfElements)
    : Channel(AChannel), FData(static_cast<size_t>(std::max(0, ANrOfElements)), 0u)
{
}

TFWRawData::~TFWRawData() = default;

void TFWRawData::Lock() { evData.WaitFor(jx::platform::INFINITE); }

bool TFWRawData::TryLock(uint32_t Milliseconds)
{
    return evData.WaitFor(Milliseconds) == jx::platform::wrSignaled;
}

void TFWRawData::Signal() { evData.SetEvent(); }

void TFWRawData::Clear() { std::fill(FData.begin(), FData.end(), 0u); }

void TFWRawData::SetNrOfElements(int32_t Value)
{
    const size_t n = static_cast<size_t>(std::max(0, Value));
    // Only a new size replaces the buffer; pointers from Data or GetChsArray then become invalid.
    if (n != FData.size()) {
        std::vector<uint32_t> fresh(n, 0u);
        FData.swap(fresh);
    }
    Clear();
}

void TFWRawData::AssignRawData(const uint32_t* AData, int32_t NrOfUlongs)
{
    SetNrOfElements(NrOfUlongs);
    if (AData && !FData.empty())
        std::copy(AData, AData + FData.size(), FData.begin());
}

void TFWRawData::Assign(const TFWRawData& AData)
{
    // Without this check, a self-copy would zero the samples before reading them.
    if (&AData == this)
        return;
    Channel = AData.Channel;
    FWTimeStamp = AData.FWTimeStamp;
    AssignRawData(AData.Data(), AData.GetNrOfElements());
}

TChsArray TFWRawData::GetChsArray() { return TChsArray{FData.data()}; }

void TFWRawData::SwapAllBytes()
{
    for (auto& q : FData)
        q = SwapQuadlet(q);
}

} // namespace jx::foundation
