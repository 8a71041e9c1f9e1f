/*
 * Holds, copies and edits a run of scaled samples, keeping apart how many samples there is room
 * for (NrOfValues), how many carry data (NrOfValids) and how many were asked for (OriNrOfValues).
 * The Create functions start from an empty array and let an assignment or a sample loop size and
 * fill it. SetNrOfValues discards the old samples when it grows, so code that needs them has to
 * save them first and set NrOfValids itself. The header fields (time base, trigger, Min, Max,
 * record time) travel separately from the samples through CopyHeader. Append alone uses
 * OriNrOfValues, as the length of its sliding window.
 */
#include "signal/DoubleData.h"

#include <algorithm>
#include <cmath>
#include <span>

#include <QIODevice>
#include <QTextStream>

#include "platform/AtomicFile.h"

#include "signal/ChannelData.h"
#include "signal/SignalErrors.h"
#include "platform/DelphiFormat.h"

namespace jx::signal {

namespace {
// Range iStart .. iEnd clamped to a source of ACapacity samples: first s, last e, count n.
bool ClampRange(int32_t iStart, int32_t iEnd, int32_t ACapacity, int32_t& s, int32_t& e, int32_t& n)
{
    // A range wholly outside the source still yields the nearest sample: 20 .. 30 of 10 samples
    // gives s = e = 10 and n = 1. A reversed range inside it, such as 5 .. 3, gives n = -1, and an
    // empty source gives n = 0; both return false.
    e = std::max(std::min(iEnd, ACapacity), 1);
    s = std::min(std::max(iStart, 1), ACapacity);
    n = std::min(ACapacity, e - s + 1);
    return n >= 1;
}
} // namespace

TDoubleData::TDoubleData(int32_t ANrOfValues, bool NullValues)
{
    ResetValues();
    TrgPos = 0;
    TrgLevel = 0;
    SetNrOfValues(ANrOfValues);
    if (NullValues)
        SetValuesNull();
}

std::unique_ptr<TDoubleData> TDoubleData::CreateSimilarArray(const TDoubleData& AnArray)
{
    auto r = std::make_unique<TDoubleData>(0, true);
    r->Assign(AnArray);
    return r;
}

std::unique_ptr<TDoubleData> TDoubleData::CreateReducedCopy(const TDoubleData& AnArray, int32_t iStart,
                                                            int32_t iEnd)
{
    auto r = std::make_unique<TDoubleData>(0, true);
    r->AssignSized(AnArray, iStart, iEnd);
    return r;
}

std::unique_ptr<TDoubleData> TDoubleData::CreateCopyOfChData(const TChannelData& AChData, int32_t iStart,
                                                             int32_t iEnd)
{
    auto r = std::make_unique<TDoubleData>(0, true);
    // The range ends at the channel's last valid sample, not at its capacity. With 100 valid
    // samples, 91 .. 200 gives e = 100 and n = 10, and channel sample 91 becomes sample 1 here. A
    // start behind the valid samples gives n = 0, and the loop below does not run.
    const int32_t e = std::min(iEnd, AChData.NrOfValids);
    const int32_t n = std::max(0, std::min(AChData.NrOfValids - iStart + 1, e - iStart + 1));
    r->SetNrOfValues(n);
    r->NrOfValids = n;
    r->TrgPos = AChData.TrgPos;
    r->TrgLevel = AChData.TrgLevel;
    r->DeltaX = static_cast<double>(AChData.DeltaX);
    r->XOffset = static_cast<double>(AChData.XOffset);
    r->RecordTime = AChData.StartTime;
    r->Min = AChData.Min;
    r->Max = AChData.Max;
    r->SetValuesNull();
    for (int32_t i = iStart; i <= e; ++i)
        r->SetValue(i - iStart + 1, AChData.GetY(i));
    return r;
}

void TDoubleData::ResetValues()
{
    NrOfValids = 0;
    DeltaX = 0;
    XOffset = 0;
    Min = 0;
    Max = 0;
    RecordTime = 0;
}

void TDoubleData::SetValuesNull()
{
    FValues.ZeroFrom(0);
}

int32_t TDoubleData::CapacityFor(int32_t ANrOfValues)
{
    if (ANrOfValues <= 0)
        return 0;
    // Half as much room again is reserved, rounded down: 100 gives 150 and 3 gives 4. The product
    // is formed in 64 bits because 15 times a large count does not fit in int32_t.
    const int64_t cap = static_cast<int64_t>(ANrOfValues) * 15 / 10;
    return static_cast<int32_t>(std::min<int64_t>(cap, 2147483647));
}

void TDoubleData::SetNrOfValues(int32_t ANrOfValues)
{
    // A request that fits changes nothing, OriNrOfValues included: after a request for 100 the
    // capacity is 150, and a later request for 120 leaves the window length at 100. Callers must
    // therefore not expect the array to shrink or to be cleared here.
    if (ANrOfValues <= NrOfValues)
        return;
    const int32_t n = CapacityFor(ANrOfValues);
    FValues.Allocate(static_cast<size_t>(n));
    OriNrOfValues = ANrOfValues;
    NrOfValues = n;
}

void TDoubleData::SetValue(int32_t ii, double AValue)
{
    if (ii >= 1 && ii <= NrOfValues)
        FValues.Writable(static_cast<size_t>(ii))[ii - 1] = AValue;
}

double TDoubleData::GetY(int32_t ii) const
{
    if (!InBound(ii))
        return 0;
    return GetValue(ii);
}

// Interpolates linearly between the samples around the fractional index: with 10 at index 2 and 14
// at index 3, 2.25 gives 10 + 0.25 * 4 = 11.
double TDoubleData::GetInterpolation(double ii) const
{
    // Keeps the conversion to int32_t below, and i0 + 1, within range; NaN and infinity also end
    // here.
    if (!std::isfinite(ii) || std::fabs(ii) > 2.0e9)
        return 0;
    const int32_t i0 = static_cast<int32_t>(std::trunc(ii));
    const double v = GetValue(i0);
    const double d = ii - i0;
    // A whole index needs no right neighbour, so the last sample can be read without touching the
    // place behind it.
    if (d <= 1e-12)
        return v;
    return v + d * (GetValue(i0 + 1) - v);
}

double TDoubleData::GetYAtX(double iStart, double xx, bool& ok) const
{
    ok = false;
    if (std::fabs(DeltaX) <= 0) // no time base: no position can be computed
        return 0;
    // xx is a distance from sample iStart, not an absolute position, and XOffset plays no part.
    // With DeltaX 0.5, iStart 1 and xx 2 the index is 5.
    const double idx = xx / DeltaX + iStart;
    // Written as a negated range test so that a NaN index is rejected too.
    if (!(idx >= 1 && idx <= NrOfValues))
        return 0;
    ok = true;
    return GetInterpolation(idx);
}

void TDoubleData::CopyHeader(const TDoubleData& AnArray)
{
    DeltaX = AnArray.DeltaX;
    XOffset = AnArray.XOffset;
    TrgPos = AnArray.TrgPos;
    TrgLevel = AnArray.TrgLevel;
    Min = AnArray.Min;
    Max = AnArray.Max;
    RecordTime = AnArray.RecordTime;
}

void TDoubleData::Assign(const TDoubleData& AnArray)
{
    if (&AnArray == this)
        return;
    ResetValues();
    SetNrOfValues(AnArray.NrOfValues);
    CopyHeader(AnArray);
    AssignSized(AnArray, 1, NrOfValues);
}

void TDoubleData::AssignSized(const TDoubleData& AnArray, int32_t iStart, int32_t iEnd)
{
    // An empty source only clears the valid count; the header and the stored samples of this array
    // stay as they were.
    if (AnArray.NrOfValues <= 0 || AnArray.NrOfValids <= 0) {
        NrOfValids = 0;
        return;
    }
    CopyHeader(AnArray);
    int32_t s = 0, e = 0, n = 0;
    if (!ClampRange(iStart, iEnd, AnArray.NrOfValues, s, e, n)) {
        NrOfValids = 0;
        return;
    }
    const int32_t valids = std::min(AnArray.NrOfValids, n);
    if (&AnArray == this) {
        // a range of itself: move it to the front
        double* v = FValues.Writable(static_cast<size_t>(n));
        // The move has to come before ZeroFrom, which would wipe source samples lying behind n.
        // For the range 4 .. 6, samples 4 to 6 go to places 1 to 3, and the places from 4 on
        // become zero.
        std::copy_n(v + (s - 1), n, v);
        FValues.ZeroFrom(static_cast<size_t>(n));
        NrOfValids = valids;
        return;
    }
    SetNrOfValues(n);
    NrOfValids = valids;
    // the copied range, then zeros behind it (written once, not zeroed first)
    FValues.CopyFront(AnArray.FValues, static_cast<size_t>(s - 1), static_cast<size_t>(n));
    FValues.ZeroFrom(static_cast<size_t>(n));
}

void TDoubleData::AssignFront(const TDoubleData& AnArray, int32_t n)
{
    // Cases the straight copy cannot serve, among them a range of itself, go through AssignSized
    // with its clamping.
    if (&AnArray == this || n < 1 || n > AnArray.NrOfValues || AnArray.NrOfValids <= 0) {
        AssignSized(AnArray, 1, n);
        return;
    }
    CopyHeader(AnArray);
    SetNrOfValues(n);
    NrOfValids = std::min(AnArray.NrOfValids, n);
    FValues.CopyFront(AnArray.FValues, 0, static_cast<size_t>(n));
}

bool TDoubleData::AssignFrontHeader(const TDoubleData& AnArray, int32_t n)
{
    // This must stay the same test as in AssignFront: on true the caller fills the first n
    // samples, on false it has to use another route.
    if (&AnArray == this || n < 1 || n > AnArray.NrOfValues || AnArray.NrOfValids <= 0)
        return false;
    CopyHeader(AnArray);
    SetNrOfValues(n);
    NrOfValids = std::min(AnArray.NrOfValids, n);
    return true;
}

void TDoubleData::AssignSized(const TChannelData& AnArray, int32_t iStart, int32_t iEnd)
{
    if (iEnd < iStart || AnArray.NrOfValids <= 0) {
        NrOfValids = 0;
        return;
    }
    DeltaX = static_cast<double>(AnArray.DeltaX);
    XOffset = static_cast<double>(AnArray.XOffset);
    Min = AnArray.Min;
    Max = AnArray.Max;
    TrgPos = AnArray.TrgPos;
    TrgLevel = AnArray.TrgLevel;
    RecordTime = AnArray.StartTime;
    int32_t s = 0, e = 0, n = 0;
    if (!ClampRange(iStart, iEnd, AnArray.NrOfValues, s, e, n)) {
        NrOfValids = 0;
        return;
    }
    SetNrOfValues(n);
    NrOfValids = std::min(AnArray.NrOfValids, n);
    // The samples behind the n written below := 0.
    FValues.ZeroFrom(static_cast<size_t>(n));
    double* v = FValues.Writable(static_cast<size_t>(n));
    // GetY(i) with the scaling read once: a call per sample would move the three extended
    // factors through memory every time.
    const int32_t* raw = AnArray.Data();
    const int32_t stored = AnArray.NrOfValues;
    const TExtended offset = AnArray.YOffset, step = AnArray.DeltaY, zero = AnArray.YZero;
    // Example: a count of 120 with YOffset 20, DeltaY 0.5 and YZero 1 becomes (120 - 20) * 0.5 + 1
    // = 51.
    for (int32_t i = s; i <= e; ++i)
        v[i - s] =
            i < 1 || i > stored ? 0.0 : static_cast<double>((raw[i - 1] - offset) * step + zero);
}

void TDoubleData::Append(const TDoubleData& AnArray)
{
    // The block is read where it is (a copy only when it is this window itself): a sliding
    // window appends every block of a stream.
    std::vector<double> own;
    const double* first = AnArray.FValues.data();
    const int32_t k = std::clamp(AnArray.NrOfValids, 0, AnArray.NrOfValues);
    // Shifting the window below would overwrite the samples still to be appended, hence the copy.
    if (&AnArray == this) {
        own.assign(first, first + k);
        first = own.data();
    }
    const std::span<const double> src(first, static_cast<size_t>(k));
    // The window holds the most recent OriNrOfValues samples, also when the blocks do not
    // divide it evenly: a block that overfills it drops the oldest samples.
    const int32_t Window = std::clamp(OriNrOfValues, 0, NrOfValues);
    const int32_t Valid = std::clamp(NrOfValids, 0, NrOfValues);
    // the window writes only its first Window samples
    double* v = FValues.Writable(static_cast<size_t>(Window));
    if (Valid > Window) // a longer valid range set elsewhere: keep its newest part
        std::copy(v + (Valid - Window), v + Valid, v);
    const int32_t Old = std::min(Valid, Window);
    if (Old + k <= Window) {
        std::copy(src.begin(), src.end(), v + Old);
        NrOfValids = Old + k;
    } else if (Window > 0) {
        // With a window of 100 holding 90 samples, a block of 30 gives Drop = 20: samples 21 .. 90
        // move to the front and the block follows them. A block of 250 gives Drop = 240, more than
        // the 90 held, so only its last 100 samples remain.
        const int32_t Drop = Old + k - Window;
        if (Drop >= Old) {
            std::copy(src.end() - Window, src.end(), v);
        } else {
            std::copy(v + Drop, v + Old, v);
            std::copy(src.begin(), src.end(), v + (Old - Drop));
        }
        NrOfValids = Window;
    }
    // The time base and record time follow the newest block, even one without valid samples; the
    // other header fields keep their values.
    DeltaX = AnArray.DeltaX;
    RecordTime = AnArray.RecordTime;
}

void TDoubleData::InsertData(int32_t pos, const TDoubleData& Source, int32_t iStart, int32_t iEnd)
{
    // pos must name an existing valid sample, so nothing can be inserted into an empty array or
    // directly behind the last sample.
    if (pos < 1 || pos > NrOfValids || Source.NrOfValids <= 0 || iEnd < iStart)
        return;
    const int64_t a64 = static_cast<int64_t>(iEnd) - iStart + 1;
    if (a64 + NrOfValids > 2147483647 / 2)
        return;
    const int32_t a = static_cast<int32_t>(a64);
    // The inserted samples are gathered first, since Source may be this array and both growing and
    // shifting change its contents.
    std::vector<double> ins(static_cast<size_t>(a));
    for (int32_t i = 0; i < a; ++i)
        ins[static_cast<size_t>(i)] = Source.GetValue(iStart + i);
    // Growing drops the contents, so the valid samples are saved and put back; it also makes the
    // new total the window length of Append.
    if (NrOfValues < NrOfValids + a) {
        std::vector<double> saved(FValues.begin(), FValues.begin() + NrOfValids);
        SetNrOfValues(NrOfValids + a);
        SetValuesNull();
        std::copy(saved.begin(), saved.end(), FValues.Writable(saved.size()));
    }
    double* v = FValues.Writable(static_cast<size_t>(NrOfValids + a));
    // The tail moves right over itself, so it is copied from its end. Inserting 2 samples at pos 3
    // of 5 moves samples 3 .. 5 to 5 .. 7 and fills 3 and 4.
    std::copy_backward(v + (pos - 1), v + NrOfValids, v + NrOfValids + a);
    std::copy(ins.begin(), ins.end(), v + (pos - 1));
    NrOfValids += a;
}

void TDoubleData::GetYMinYMax(double& YMax, double& YMin) const
{
    // Without elements minmax_element returns end iterators, which must not be dereferenced.
    if (FValues.empty()) {
        YMax = 0;
        YMin = 0;
        return;
    }
    const auto [mn, mx] = std::minmax_element(FValues.begin(), FValues.end());
    YMax = *mx;
    YMin = *mn;
}

void TDoubleData::WriteParToASCIIFile(QTextStream& AFile) const
{
    WriteTextLine(AFile, QStringLiteral("NrOfValues,NrOfValids,DeltaX,XOffset"));
    WriteTextLine(AFile, QStringLiteral("%1,%2,%3,%4")
                             .arg(NrOfValues)
                             .arg(NrOfValids)
                             .arg(platform::FloatToStr(DeltaX), platform::FloatToStr(XOffset)));
}

void TDoubleData::WriteDataToASCIIFile(const QString& AnOutFileName) const
{
    if (AnOutFileName.isEmpty())
        return;
    QByteArray bytes;
    QTextStream out(&bytes, QIODevice::WriteOnly);
    WriteTextLine(out, QStringLiteral("Values"));
    // NrOfValids can be set from outside the class, so it is limited to the samples that exist.
    const int32_t n = std::min(NrOfValids, NrOfValues);
    for (int32_t i = 0; i < n; ++i)
        out << platform::FloatToStr(FValues[static_cast<size_t>(i)]) << "\r\n";
    // The stream buffers its text; bytes is complete only after the flush.
    out.flush();
    QString error;
    if (!platform::WriteFileAtomic(AnOutFileName, bytes, &error))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(AnOutFileName, error));
}

} // namespace jx::signal
