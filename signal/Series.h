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
#include <cstdint>
#include <vector>

namespace jx::signal {

enum class TSeriesBound { Values, Valids };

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
    std::vector<TValue> FValues;
};

} // namespace jx::signal
