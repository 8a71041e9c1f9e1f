#pragma once
// The 1-based sample series both sample containers are made of: the
// capacity (NrOfValues), the count of valid samples (NrOfValids), the time
// base and the accessors by index. TChannelData (integer counts) and
// TDoubleData (Doubles) derive from it.
//
// The two differ in one documented point, the bound up to which an index
// reads as a sample of the series (ABound): a raw channel reads its whole
// capacity, since its files and copies carry every allocated sample; a scaled
// series only its valid samples, since its capacity holds room for half as
// many again. GetXDiff, GetX and GetY share that bound; GetValue always reads
// the whole capacity.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace jx::signal {

enum class TSeriesBound { Values, Valids };

// The samples of a series: an array of zeros when allocated, which remembers how far it may
// have been written (Written()); the samples behind that are zero. A zero-filled array is
// taken from calloc, which hands out memory the system gives as zero without writing to it,
// so that the pages of room a series holds but never writes (the capacity rule's half again,
// the tail behind a shorter block) take no memory; filling them with zeros again writes only
// where something else was written. Whoever writes through Writable(n) writes samples before
// n only.
template <class TValue>
class TSampleStore {
public:
    TSampleStore() = default;
    ~TSampleStore() { std::free(FData); }
    TSampleStore(const TSampleStore&) = delete;
    TSampleStore& operator=(const TSampleStore&) = delete;

    // ACount zeros in place of the old samples (std::bad_alloc when there is no room).
    void Allocate(size_t ACount)
    {
        std::free(FData);
        FData = nullptr;
        FSize = 0;
        FWritten = 0;
        if (ACount == 0)
            return;
        FData = static_cast<TValue*>(std::calloc(ACount, sizeof(TValue)));
        if (!FData)
            throw std::bad_alloc();
        FSize = ACount;
    }
    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    const TValue* data() const { return FData; }
    const TValue* begin() const { return FData; }
    const TValue* end() const { return FData + FSize; }
    const TValue& operator[](size_t i) const { return FData[i]; }
    // The samples from Written() on are zero.
    size_t Written() const { return FWritten; }
    // The array for writing samples before AEnd (at most the size).
    TValue* Writable(size_t AEnd)
    {
        FWritten = std::max(FWritten, std::min(AEnd, FSize));
        return FData;
    }
    TValue* Writable() { return Writable(FSize); }
    // Samples AFrom .. ATo - 1 := 0 (only those that may have been written are touched).
    void ZeroRange(size_t AFrom, size_t ATo)
    {
        ATo = std::min(ATo, FSize);
        if (AFrom >= ATo)
            return;
        const size_t e = std::min(ATo, FWritten);
        if (AFrom < e)
            std::fill(FData + AFrom, FData + e, TValue(0));
        if (ATo >= FWritten)
            FWritten = std::min(FWritten, AFrom);
    }
    // The first ACount samples := those of ASource from AFirst on (0-based), reading only what
    // ASource may have written (the rest of them is zero).
    void CopyFront(const TSampleStore& ASource, size_t AFirst, size_t ACount)
    {
        const size_t w = ASource.FWritten > AFirst ? std::min(ACount, ASource.FWritten - AFirst) : 0;
        std::copy_n(ASource.FData + AFirst, w, Writable(w));
        ZeroRange(w, ACount);
    }
    // Samples AFrom .. the end := 0 (only those that may have been written are touched).
    void ZeroFrom(size_t AFrom)
    {
        if (AFrom < FWritten) {
            std::fill(FData + AFrom, FData + FWritten, TValue(0));
            FWritten = AFrom;
        }
    }

private:
    TValue* FData = nullptr;
    size_t FSize = 0;
    size_t FWritten = 0;
};

template <class TValue, class TTime, TSeriesBound ABound>
class TSeries {
public:
    // The count at ii; 0 outside 1 .. NrOfValues.
    TValue GetValue(int32_t ii) const
    {
        if (ii < 1 || ii > NrOfValues)
            return 0;
        return FValues[static_cast<size_t>(ii - 1)];
    }
    // (ii - iStart) x DeltaX; 0 outside the series' bound.
    double GetXDiff(int32_t ii, double iStart) const
    {
        if (!InBound(ii))
            return 0;
        return static_cast<double>((ii - iStart) * DeltaX);
    }
    // The time of sample ii.
    double GetX(int32_t ii) const { return GetXDiff(ii, static_cast<double>(XOffset + 1)); }

    // The last index that reads as a sample of the series.
    int32_t Bound() const { return ABound == TSeriesBound::Values ? NrOfValues : NrOfValids; }
    bool InBound(int32_t ii) const { return ii >= 1 && ii <= Bound(); }

    int32_t NrOfValues = 0;
    int32_t NrOfValids = 0;
    TTime DeltaX = 0;
    TTime XOffset = 0;

protected:
    TSampleStore<TValue> FValues;
};

} // namespace jx::signal
