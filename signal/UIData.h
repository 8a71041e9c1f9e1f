#pragma once
// The four raw channels of one sample block: reference, test, noise (mains), amplifier.
#include <array>
#include <memory>

#include "platform/Sync.h"
#include "signal/ChannelData.h"

namespace jx::signal {

// Four raw channels in the device order: reference, test, noise, amplifier.
using TChannelDataArray = std::array<std::unique_ptr<TChannelData>, 4>;

class TUIData : public platform::TCriticalSection {
public:
    explicit TUIData(int32_t ANrOfValues = 0);
    ~TUIData();
    TUIData(const TUIData&) = delete;
    TUIData& operator=(const TUIData&) = delete;

    void Acquire() { Enter(); }
    void Release() { Leave(); }

    void Assign(const TUIData& ASource);
    void AssignSized(const TUIData& ASource, int32_t APos, int32_t ASize);
    // As AssignSized; a source channel with fewer than ASize valid samples ends at
    // its NrOfValids - APos.
    void AssignValids(const TUIData& ASource, int32_t APos, int32_t ASize);
    int32_t GetNrOfValids() const;
    int32_t GetNrOfValues() const;
    double GetDeltaX() const;

    // The two-channel text file (reference and test). Raise EInOutError / EConvertError.
    void WriteDataToASCIIFile(const QString& AnOutFileName) const;
    void ReadDataFromASCIIFile(const QString& AnOutFileName);

    // Owned channels; never null for a bundle made by the constructor.
    TChannelData* ChRef = nullptr;
    TChannelData* ChTest = nullptr;
    TChannelData* ChMains = nullptr;
    TChannelData* ChAmp = nullptr;
};

// round(x * 1e9) with halves to even, as used to compare sampling intervals.
long long RoundDeltaX(long double ADeltaX);

} // namespace jx::signal
