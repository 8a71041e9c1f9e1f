#pragma once
// A 1-based array of Double samples with a time base: scaled samples of one channel,
// a spectrum, a filtered or decimated signal, or a sliding window of several blocks.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "signal/Series.h"
#include "signal/SignalTypes.h"

class QTextStream;

namespace jx::signal {

class TChannelData;

class TDoubleData : public TSeries<double, double, TSeriesBound::Valids> {
public:
    explicit TDoubleData(int32_t ANrOfValues = 0, bool NullValues = true);
    ~TDoubleData() = default;
    TDoubleData(const TDoubleData&) = delete;
    TDoubleData& operator=(const TDoubleData&) = delete;

    static std::unique_ptr<TDoubleData> CreateSimilarArray(const TDoubleData& AnArray);
    static std::unique_ptr<TDoubleData> CreateReducedCopy(const TDoubleData& AnArray, int32_t iStart,
                                                          int32_t iEnd);
    static std::unique_ptr<TDoubleData> CreateCopyOfChData(const TChannelData& AChData, int32_t iStart,
                                                           int32_t iEnd);

    void ResetValues();
    void SetValuesNull();
    // Grows to ANrOfValues * 15 div 10 samples when ANrOfValues exceeds the capacity
    // (old samples are not kept, the new ones are zero).
    void SetNrOfValues(int32_t ANrOfValues);
    // NrOfValues after SetNrOfValues(ANrOfValues) on an empty array (room for half as many again).
    static int32_t CapacityFor(int32_t ANrOfValues);
    // Stores a sample (ii in 1 .. NrOfValues; others are ignored). NrOfValids is not changed.
    void SetValue(int32_t ii, double AValue);
    // GetValue (TSeries) reads the whole capacity, 1 .. NrOfValues; GetXDiff and
    // GetX only the valid samples, 1 .. NrOfValids.
    // The sample at ii; 0 outside 1 .. NrOfValids.
    double GetY(int32_t ii) const;
    double GetInterpolation(double ii) const;
    double GetYAtX(double iStart, double xx, bool& ok) const;

    void Assign(const TDoubleData& AnArray);
    void AssignSized(const TDoubleData& AnArray, int32_t iStart, int32_t iEnd);
    // AssignSized(AnArray, 1, n) for n <= AnArray.NrOfValues, except that the values behind the
    // first n are left as they are (for a scratch array nobody reads beyond n).
    void AssignFront(const TDoubleData& AnArray, int32_t n);
    // AssignFront's header and counts without its samples, for a caller that writes the first n
    // samples itself: true when AssignFront would copy them straight; otherwise false and
    // nothing changed.
    bool AssignFrontHeader(const TDoubleData& AnArray, int32_t n);
    void AssignSized(const TChannelData& AnArray, int32_t iStart, int32_t iEnd);
    // Appends to a window of the most recent OriNrOfValues samples.
    void Append(const TDoubleData& AnArray);
    void InsertData(int32_t pos, const TDoubleData& Source, int32_t iStart, int32_t iEnd);
    void GetYMinYMax(double& YMax, double& YMin) const;

    void WriteParToASCIIFile(QTextStream& AFile) const;
    void WriteDataToASCIIFile(const QString& AnOutFileName) const;

    // Raw sample storage (sample ii at Data()[ii - 1]); NrOfValues elements.
    double* Data() { return FValues.Writable(); }
    const double* Data() const { return FValues.data(); }
    // The same storage for a writer of the first n samples only (the samples behind them keep
    // what they hold): the room behind what is written is never touched.
    double* DataFront(int32_t n) { return FValues.Writable(static_cast<size_t>(std::max(n, 0))); }

    int32_t OriNrOfValues = 0;
    TExtended Min = 0;
    TExtended Max = 0;
    double RecordTime = 0;
    int32_t TrgPos = 0;
    double TrgLevel = 0;

private:
    void CopyHeader(const TDoubleData& AnArray);
};

} // namespace jx::signal
