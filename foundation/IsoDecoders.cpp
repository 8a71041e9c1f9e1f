#include "foundation/IsoDecoders.h"

#include <cmath>

namespace jx::foundation {

namespace {
inline uint32_t Bits(uint32_t Q, int From, int To)
{
    const int n = To - From + 1;
    const uint32_t mask = n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u);
    return (Q >> From) & mask;
}
} // namespace

void DecodeCycleTime(uint32_t Q, TCycleTime& R)
{
    R.CycleOffset = Bits(Q, 0, 11);
    R.CycleCount = Bits(Q, 12, 24);
    R.CycleSeconds = Bits(Q, 25, 31);
}

double CycleTimeToTicks(uint32_t Q)
{
    TCycleTime c;
    DecodeCycleTime(Q, c);
    return double(c.CycleSeconds) * cCycleTicksPerSecond + double(c.CycleCount) * 3072.0 + double(c.CycleOffset);
}

void DecodeIRHeader(uint32_t Q, TIR_HEADER& R)
{
    R.SY = Bits(Q, 0, 3);
    R.TCODE = Bits(Q, 4, 7);
    R.CHANNUM = Bits(Q, 8, 13);
    R.TAG = Bits(Q, 14, 15);
    R.DATALENGTH = Bits(Q, 16, 31);
}

void DecodeIRTrailer(uint32_t Q, TIR_TRAILER& R)
{
    R.RUN = Bits(Q, 0, 0);
    R.SPARE1 = Bits(Q, 1, 2);
    R.WAKE = Bits(Q, 3, 3);
    R.DEAD = Bits(Q, 4, 4);
    R.ACTIVE = Bits(Q, 5, 5);
    R.SPARE2 = Bits(Q, 6, 7);
    R.SPD = Bits(Q, 8, 10);
    R.EVENTCODE = Bits(Q, 11, 15);
    R.CycleOffset = Bits(Q, 16, 24);
    R.CYCLESECOND = Bits(Q, 29, 30);
}

void DecodeCIP1(uint32_t Q, TCIP_1& R)
{
    R.DBC = Bits(Q, 0, 7);
    R.RSV1 = Bits(Q, 8, 9);
    R.SPH = Bits(Q, 10, 10);
    R.QPC = Bits(Q, 11, 13);
    R.FN = Bits(Q, 14, 15);
    R.DBS = Bits(Q, 16, 23);
    R.SID = Bits(Q, 24, 29);
    R.RSV00 = Bits(Q, 30, 31);
}

void DecodeCIP2(uint32_t Q, TCIP_2& R)
{
    R.SYT = Bits(Q, 0, 15);
    R.FDF = Bits(Q, 16, 23);
    R.FMT = Bits(Q, 24, 29);
    R.RSV01 = Bits(Q, 30, 31);
}

uint32_t SwapQuadlet(uint32_t Q)
{
    return (Q >> 24) | ((Q >> 8) & 0xFF00u) | ((Q << 8) & 0xFF0000u) | (Q << 24);
}

int FindMarker(uint8_t Marker, uint32_t Q, int& Count)
{
    Count = 0;
    int pos = 0;
    for (int p = 1; p <= 4; ++p) {
        if (((Q >> (8 * (p - 1))) & 0xFFu) == Marker) {
            ++Count;
            pos = p;
        }
    }
    return pos;
}

bool CheckMarker(uint32_t Q, int Pos, uint8_t Marker)
{
    if (Pos < 1 || Pos > 4)
        return false;
    return ((Q >> (8 * (Pos - 1))) & 0xFFu) == Marker;
}

int32_t SignExtend24(uint32_t V)
{
    if (V < 0x800000u)
        return static_cast<int32_t>(V);
    return static_cast<int32_t>(V | 0xFF000000u);
}

bool IsValidIsoHeaderTag(uint32_t Q)
{
    const uint32_t hi = Q >> 16;
    return hi == 0x0280u || hi == 0x8431u || hi == 0xC500u;
}

void InitIsoInfo(TFWIsoInfo& Info)
{
    Info.Next = fwIsEndBuf;
    Info.DataLen = 0;
    Info.actData = 0;
    Info.pos5x = 0;
    Info.ulPrev = 0;
    Info.TSCnt = 0;
    Info.xferStatus = TIR_TRAILER{};
    Info.FirstTS = 0;
    Info.LastTS = 0;
    Info.SensorFreq = 0;
    Info.RecordLen = 0;
    Info.SamplingRate = 48000.0;
    Info.IsLeftRight = false;
}

namespace {

// Marker test on a look-ahead quadlet that may lie outside the buffer.
inline bool AheadHas(const uint32_t* Q, size_t Avail, size_t Index, int Pos, uint8_t Marker)
{
    return Index < Avail && CheckMarker(Q[Index], Pos, Marker);
}

// After a packet's last payload quadlet the trailer comes next.
inline void CountPayload(TFWIsoInfo& Info)
{
    Info.actData -= 1;
    if (Info.actData <= 0) {
        Info.actData = 0;
        Info.Next = fwIsEndBuf;
    }
}

// A receive header is expected: check it and start the packet.
TFWAVState ParseHeader(uint32_t q, TFWIsoInfo& Info)
{
    if (((q >> 16) & 0xF0F0u) != 0xA040u) {
        Info.Next = fwIsStartBuf;
        return fwIsInvalidData;
    }
    TIR_HEADER h;
    DecodeIRHeader(SwapQuadlet(q), h);
    // A packet holds at least the two CIP quadlets and whole quadlets only;
    // anything else is a damaged header and the parser waits for the next.
    if (h.DATALENGTH > cIsoMaxDataLength || h.DATALENGTH < 8 || (h.DATALENGTH % 4) != 0) {
        Info.Next = fwIsStartBuf;
        return fwIsInvalidData;
    }
    Info.startBuf = h;
    Info.Channel = static_cast<int32_t>(h.CHANNUM);
    Info.DataLen = Info.actData = static_cast<int32_t>(h.DATALENGTH / 4);
    Info.Next = fwIsCIP1;
    return fwIsStartBuf;
}

} // namespace

TFWAVState ParseIsoQuadlet(const uint32_t* Q, size_t Avail, TFWIsoInfo& Info, int32_t& Sample, long double& Time)
{
    if (!Q || Avail == 0)
        return fwIsInvalidData;
    const uint32_t q = Q[0];
    switch (Info.Next) {
    case fwIsStartBuf:
        return ParseHeader(q, Info);
    case fwIsCIP1:
        DecodeCIP1(q, Info.cip1);
        Info.Next = fwIsCIP2;
        CountPayload(Info);
        return fwIsCIP1;
    case fwIsCIP2: {
        DecodeCIP2(q, Info.cip2);
        if (Info.IsLeftRight && AheadHas(Q, Avail, 2, Info.pos5x, cMarkerT))
            Info.Next = fwIsTimeStamp54;
        else if (AheadHas(Q, Avail, 2, Info.pos5x, cMarkerU))
            Info.Next = fwIsTimeStamp55;
        else {
            Info.Next = fwIsTimeStamp55;
            if (Info.IsLeftRight && CheckMarker(Info.ulPrev, Info.pos5x, cMarkerU))
                Info.Next = fwIsTimeStamp54;
        }
        CountPayload(Info);
        return fwIsCIP2;
    }
    case fwIsEndBuf:
        if ((q & 0xFFEFu) != 0x84u) {
            // No trailer where one belongs: the packet was shorter than its
            // header said, or the buffer starts mid-stream. The quadlet may
            // already be the next header, so it is examined as one.
            return ParseHeader(q, Info);
        }
        DecodeIRTrailer(q, Info.xferStatus);
        Info.Next = fwIsStartBuf;
        return fwIsEndBuf;
    case fwIsTimeStamp55:
    case fwIsTimeStamp54: {
        TCycleTime c;
        DecodeCycleTime(q, c);
        Time = static_cast<long double>(c.CycleSeconds) + static_cast<long double>(c.CycleCount) * 0.000125L
               + static_cast<long double>(c.CycleOffset) / 24576000.0L;
        double T = CycleTimeToTicks(q);
        const TFWAVState was = Info.Next;
        if (Info.IsLeftRight && was == fwIsTimeStamp54) {
            Info.Next = fwIsData54;
            CountPayload(Info);
            return fwIsTimeStamp54;
        }
        Info.Next = fwIsData55;
        CountPayload(Info);
        int64_t step = 0;
        if (Info.SamplingRate > 0 && std::isfinite(Info.SamplingRate))
            step = static_cast<int64_t>(cCycleTicksPerSecond / Info.SamplingRate);
        double last = std::isfinite(Info.LastTS) ? Info.LastTS : 0.0;
        const int64_t previous = static_cast<int64_t>(std::fmod(std::trunc(last), cCycleTicksPerSecond));
        if (double(previous) > T)
            T += cCycleTicksPerSecond;
        const int64_t delta = static_cast<int64_t>(std::trunc(T)) - previous;
        if (Info.FirstTS > 0 && Info.TSCnt > 30 && step > 0 && delta >= step && delta - step > 10)
            return fwTimeDiscontinuity;
        Info.LastTS += double(delta);
        Info.SensorFreq = Info.TSCnt > 1 ? (Info.LastTS - Info.FirstTS) / Info.TSCnt : 0.0;
        Info.TSCnt += 1;
        return fwIsTimeStamp55;
    }
    case fwIsData55:
    case fwIsData54: {
        const TFWAVState was = Info.Next;
        Info.Next = (Info.IsLeftRight && was == fwIsData55) ? fwIsTimeStamp54 : fwIsTimeStamp55;
        if (Info.ulPrev == 0) {
            Info.ulPrev = q;
            CountPayload(Info);
            return fwIsInvalidData;
        }
        const uint32_t m = Info.ulPrev;
        uint32_t v;
        switch (Info.pos5x) {
        case 1: v = q >> 8; break;
        case 2: v = (m & 0xFFu) * 65536u + (q >> 16); break;
        case 3: v = (m & 0xFFFFu) * 256u + (q >> 24); break;
        case 4: v = m & 0xFFFFFFu; break;
        default:
            Info.pos5x = 0;
            v = q >> 8;
            break;
        }
        Sample = SignExtend24(v);
        Info.ulPrev = q;
        CountPayload(Info);
        return was;
    }
    default:
        // Unknown state: look for the next receive header instead of
        // staying lost for the rest of the stream.
        Info.Next = fwIsStartBuf;
        return fwIsInvalidData;
    }
}

void SyncIsoStream(const uint32_t* Quadlets, TFWIsoInfo& Info, size_t Count)
{
    Info.Next = fwIsEndBuf;
    Info.ulPrev = 0;
    Info.pos5x = 0;
    if (!Quadlets)
        return;
    bool found = false;
    const size_t n = Count < 100 ? Count : 100;
    auto at = [&](size_t i, uint32_t& out) {
        if (i >= Count)
            return false;
        out = Quadlets[i];
        return true;
    };
    for (size_t i = 0; i < n; ++i) {
        Info.IsLeftRight = false;
        int32_t sample = 0;
        long double time = 0;
        if (ParseIsoQuadlet(Quadlets + i, Count - i, Info, sample, time) != fwIsCIP2)
            continue;
        uint32_t d0 = 0, d1 = 0, d2 = 0;
        if (!at(i + 2, d0))
            continue;
        const bool has1 = at(i + 4, d1);
        const bool has2 = at(i + 6, d2);
        int cnt = 0;
        int pos = FindMarker(cMarkerU, d0, cnt);
        if (cnt == 1) {
            Info.pos5x = pos;
            Info.IsLeftRight = has1 && has2 && CheckMarker(d1, pos, cMarkerT) && CheckMarker(d2, pos, cMarkerU);
            found = has2 && CheckMarker(d2, pos, cMarkerU);
        } else if (cnt == 0) {
            pos = FindMarker(cMarkerT, d0, cnt);
            if (cnt == 1) {
                Info.pos5x = pos;
                found = has2 && CheckMarker(d2, pos, cMarkerT);
                Info.IsLeftRight = has1 && has2 && CheckMarker(d1, pos, cMarkerU) && CheckMarker(d2, pos, cMarkerT);
            }
        }
        if (found && Info.pos5x != 0)
            break;
        found = false;
    }
}

} // namespace jx::foundation
