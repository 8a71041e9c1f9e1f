#pragma once
// Integer ADC samples of one measuring channel of one sample block, with the time base and
// the count-to-physical scaling. Indexes are 1-based.
#include <cstdint>
#include <vector>

#include <QString>

#include "platform/Sync.h"
#include "signal/Series.h"
#include "signal/SignalTypes.h"

class QTextStream;

namespace jx::signal {

class TChannelData : public platform::TCriticalSection,
                     public TSeries<int32_t, TExtended, TSeriesBound::Values> {
public:
    explicit TChannelData(int32_t ANrOfValues = 0);
    ~TChannelData() = default;
    TChannelData(const TChannelData&) = delete;
    TChannelData& operator=(const TChannelData&) = delete;

    // The channel's lock; no operation of the class takes it by itself.
    void Acquire() { Enter(); }
    void Release() { Leave(); }

    void ResetValues();
    // Grows the array when ANrOfValues exceeds the capacity; the old samples are not kept.
    void SetNrOfValues(int32_t ANrOfValues);
    // Stores a count at ii (1 .. NrOfValues), updates Min/Max and sets NrOfValids := ii.
    // An index outside the array is ignored.
    void SetValue(int32_t ii, int32_t AValue);
    // GetValue, GetXDiff and GetX (TSeries) read the whole capacity, 1 .. NrOfValues.
    // The physical value at ii; 0 outside 1 .. NrOfValues.
    double GetY(int32_t ii) const;

    void Assign(const TChannelData& ASource);
    // Copies the samples APos .. min(ASize, source NrOfValues, source NrOfValids).
    void AssignSized(const TChannelData& ASource, int32_t APos, int32_t ASize);
    // Fills samples from iStart with the comma-separated counts of AString.
    bool SetValues(int32_t iStart, int32_t iEnd, const QString& AString);

    // Parameter block (two lines) of the channel text files. Raise EInOutError on I/O errors.
    void WriteParToASCIIFile(QTextStream& AFile) const;
    void ReadParFromASCIIFile(QTextStream& AFile);

    // Cuts the next comma-separated token off BasicString.
    static bool ParseString(QString& BasicString, QString& FoundString);

    // Raw sample storage (sample ii at Data()[ii - 1]).
    const int32_t* Data() const { return FValues.data(); }

    TExtended DeltaY = 0;
    TExtended YOffset = 0;
    TExtended YZero = 0;
    int32_t Min = 2147483647;
    int32_t Max = -2147483647;
    double StartTime = 0;
    int32_t TrgPos = 0;
    int32_t TrgLevel = 0;
};

// Writes a line with CR LF and raises EInOutError when the stream failed.
void WriteTextLine(QTextStream& AFile, const QString& ALine);
// Reads one line (without its end); raises EInOutError on a read error.
QString ReadTextLine(QTextStream& AFile);

} // namespace jx::signal
