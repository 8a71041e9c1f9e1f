#pragma once
// Raw sample block of one channel: a buffer of 32-bit quadlets with its
// acquisition parameters and a lock. The lock is an auto-reset event: set
// means free, Lock() waits for it and takes it, Signal() releases it. A new
// block is created taken; its creator releases it once with Signal().
#include "platform/Sync.h"

#include <cstdint>
#include <vector>

namespace jx::foundation {

struct TChParams {
    int32_t Channel = 0;
    double SamplingRate = 0, CalcSampRate = 0, DeltaFreq = 0, Freq = 0;
    int32_t FunctionId = 0;
    double Amplitude = 0, Phi = 0, Noise = 0, Offset = 0;
    uint32_t PreTrigger = 0;
    double TrgLevel = 0;
    uint32_t TrgPos = 0, prevSample = 0;
    double MinVal = 0, MaxVal = 0, dT = 0, dTIdx = 0, FWCalcClockRate = 0, actTime = 0;
    int32_t RecordTime = 0;
    uint32_t DataDiscontinuity = 0;
};

using TULongArray = uint32_t;          // element type of a quadlet block
using PULongArray = uint32_t*;
using TChsArray = std::vector<PULongArray>;
using TChsBoolArray = std::vector<bool>;
using TChsDoubleArray = std::vector<double>;

class TFWRawData {
public:
    TFWRawData(int32_t AChannel, int32_t ANrOfElements);
    virtual ~TFWRawData();
    TFWRawData(const TFWRawData&) = delete;
    TFWRawData& operator=(const TFWRawData&) = delete;

    void Lock();
    // Waits at most Milliseconds; True when the block was taken.
    bool TryLock(uint32_t Milliseconds);
    void Signal();
    void Clear();

    uint32_t* Data() { return FData.data(); }
    const uint32_t* Data() const { return FData.data(); }
    int32_t GetNrOfElements() const { return static_cast<int32_t>(FData.size()); }
    void SetNrOfElements(int32_t Value);

    void AssignRawData(const uint32_t* AData, int32_t NrOfUlongs);
    void Assign(const TFWRawData& AData);
    TChsArray GetChsArray();
    void SwapAllBytes();

    TChParams Params;
    long double FWTimeStamp = 0;
    int32_t Channel = 0;

private:
    std::vector<uint32_t> FData;
    jx::platform::TEvent evData{false, false}; // auto reset, created taken
};

} // namespace jx::foundation
