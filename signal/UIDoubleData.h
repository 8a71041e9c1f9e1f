#pragma once
// The four scaled channels of one block: reference (UData), test (IData), noise or mains
// (MainsData) and power amplifier (AmpData). A channel may be missing (null), owned by the
// bundle, or borrowed from another owner (a holder for a phase evaluation).
#include <memory>

#include "platform/Sync.h"
#include "signal/DoubleData.h"

namespace jx::signal {

class TUIData;

enum class TUIChannel { U = 0, I = 1, Mains = 2, Amp = 3 };

class TUIDoubleData : public platform::TCriticalSection {
public:
    TUIDoubleData(int32_t ANrOfValues, bool NullValues);
    ~TUIDoubleData();
    TUIDoubleData(const TUIDoubleData&) = delete;
    TUIDoubleData& operator=(const TUIDoubleData&) = delete;

    // A holder without channels (each channel is set later with SetChannel).
    static std::unique_ptr<TUIDoubleData> CreateHolder();
    static std::unique_ptr<TUIDoubleData> CreateCopyOfUIData(const TUIDoubleData& UIData);
    // Makes ACopy what CreateCopyOfUIData(UIData) gives, writing into the channels ACopy owns
    // where they already are of that copy's sizes (no new memory then).
    static void RefreshCopyOfUIData(std::unique_ptr<TUIDoubleData>& ACopy, const TUIDoubleData& UIData);
    static std::unique_ptr<TUIDoubleData> CreateCopyOfUIChData(const TUIData& UIChData);
    static std::unique_ptr<TUIDoubleData> CreateCopyOfUIChDataSized(const TUIData& UIData, int32_t iStart,
                                                                    int32_t iEnd);

    void Acquire() { Enter(); }
    void Release() { Leave(); }

    void Assign(const TUIDoubleData& UIData);
    void AssignSized(const TUIDoubleData& UIData, int32_t iStart, int32_t iEnd);
    void AssignSized(const TUIData& UIData, int32_t iStart, int32_t iEnd);
    int32_t GetNrOfValues() const;
    int32_t GetNrOfValids() const;
    double GetDeltaX() const;
    // The scaled four-channel text file. Raises EInOutError.
    void WriteDataToASCIIFile(const QString& AnOutFileName) const;

    TDoubleData* Channel(TUIChannel AChannel) const;
    // Puts a channel into its slot; the previous one is released when the bundle owned it.
    void SetChannel(TUIChannel AChannel, TDoubleData* AData, bool AOwned);
    void SetChannel(TUIChannel AChannel, std::unique_ptr<TDoubleData> AData);
    // True when the bundle releases the channel in that slot.
    bool IsOwned(TUIChannel AChannel) const;

    // The channels (read them freely; change them only with SetChannel).
    TDoubleData* UData = nullptr;
    TDoubleData* IData = nullptr;
    TDoubleData* AmpData = nullptr;
    TDoubleData* MainsData = nullptr;

private:
    TUIDoubleData() = default;
    TDoubleData*& Slot(TUIChannel AChannel);
    bool FOwned[4] = {false, false, false, false};
};

} // namespace jx::signal
