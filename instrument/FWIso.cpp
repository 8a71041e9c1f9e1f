#include "instrument/FWIso.h"

#include "foundation/WinTools.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace jx::instrument {

using namespace jx::bus;

namespace {
constexpr double cTicksPerSecond = 24576000.0;

// Ticks of a cycle-time quadlet within its second.
double TicksInSecond(uint32_t Q)
{
    TCycleTime C;
    DecodeCycleTime(Q, C);
    return double(C.CycleCount) * 3072.0 + double(C.CycleOffset);
}

TFWAVState ParseHeader(uint32_t Q, TFWIsoInfo& Info)
{
    if (!IsFW6125Header(Q)) {
        Info.Next = fwIsStartBuf;
        return fwIsInvalidData;
    }
    TIR_HEADER H;
    DecodeIRHeader(SwapQuadlet(Q), H);
    if (H.DATALENGTH > cFW6125MaxDataLength) {
        Info.Next = fwIsStartBuf;
        return fwIsInvalidData;
    }
    Info.startBuf = H;
    Info.Channel = int32_t(H.CHANNUM);
    Info.DataLen = int32_t(H.DATALENGTH);
    Info.actData = int32_t(H.DATALENGTH / 4);
    Info.Next = fwIsCIP1;
    return fwIsStartBuf;
}
} // namespace

bool IsFW6125Header(uint32_t Q) { return ((Q >> 16) & 0xF0F0u) == 0xA040u; }

bool IsFW6125Trailer(uint32_t Q) { return (Q & 0xEFu) == 0x84u || (Q & 0xFFFFu) == 0; }

TFWAVState ParseFW6125Quadlet(uint32_t Q, TFWIsoInfo& Info, int32_t& Sample, long double& TimeStamp)
{
    switch (Info.Next) {
    case fwIsStartBuf:
        return ParseHeader(Q, Info);
    case fwIsCIP1:
        DecodeCIP1(Q, Info.cip1);
        --Info.actData;
        Info.Next = fwIsCIP2;
        return fwIsCIP1;
    case fwIsCIP2:
        DecodeCIP2(Q, Info.cip2);
        --Info.actData;
        Info.Next = Info.actData > 0 ? fwIsTimeStamp : fwIsEndBuf;
        return fwIsCIP2;
    case fwIsEndBuf:
        if (IsFW6125Trailer(Q)) {
            DecodeIRTrailer(Q, Info.xferStatus);
            Info.Next = fwIsStartBuf;
            return fwIsEndBuf;
        }
        if (IsFW6125Header(Q))
            return ParseHeader(Q, Info);
        Info.Next = fwIsStartBuf;
        return fwIsInvalidData;
    case fwIsTimeStamp: {
        TCycleTime C;
        DecodeCycleTime(Q, C);
        TimeStamp = (long double)C.CycleSeconds + (long double)C.CycleCount * 125e-6L
            + (long double)C.CycleOffset / (long double)cTicksPerSecond;
        --Info.actData;
        Info.Next = Info.actData > 0 ? fwIsChData : fwIsEndBuf;
        const int32_t Period = Info.SamplingRate != 0 ? int32_t(cTicksPerSecond / Info.SamplingRate) : 0;
        const double Previous = std::fmod(Info.LastTS, cTicksPerSecond);
        double Current = TicksInSecond(Q);
        if (Current < Previous)
            Current += cTicksPerSecond;
        const double Diff = Current - Previous;
        if (Info.FirstTS > 0 && Info.TSCnt > 30 && Period != 0 && Diff >= Period && Diff - Period >= 11)
            return fwTimeDiscontinuity;
        Info.LastTS += Diff;
        Info.SensorFreq = Info.TSCnt > 1 ? (Info.LastTS - Info.FirstTS) / Info.TSCnt : 0;
        ++Info.TSCnt;
        return fwIsTimeStamp;
    }
    case fwIsChData: {
        Info.Next = fwIsInvalidData;
        if (Info.ulPrev == 0) {
            Info.ulPrev = Q;
            if (--Info.actData <= 0)
                Info.Next = fwIsEndBuf;
            return fwIsInvalidData;
        }
        const uint32_t Tag = Q >> 24;
        // A tag outside 1..4 belongs to no channel.
        if (Tag < 1 || Tag > 4)
            return fwIsInvalidData;
        Info.Channel = int32_t(Tag);
        Sample = SignExtend24(Q & 0xFFFFFFu);
        Info.ulPrev = Q;
        --Info.actData;
        if (Info.actData <= 0)
            Info.Next = fwIsEndBuf;
        else
            Info.Next = Tag == 4 ? fwIsTimeStamp : fwIsChData;
        Info.Channel -= 1;
        return fwIsChData;
    }
    default:
        Info.Next = fwIsInvalidData;
        return fwIsInvalidData;
    }
}

long double JoinTimeStamp(long double A, long double B)
{
    long double E = std::floor(B);
    if (B > 0 && !(B - 0.2L > A + E))
        E -= 1;
    return A + E;
}

bool TFWTrigger::Test(int32_t AValue)
{
    const int64_t V = AValue, L = FLevel, H = FHysteresis;
    const bool Armed = FLow && !FHigh;
    if (V < L - 2 * H)
        FHigh = false;
    if (V > L + 2 * H)
        FLow = false;
    FLow = FLow || V < L - H;
    FHigh = FHigh || V > L + H;
    return Armed && FLow && FHigh && V > L;
}

bool DetectTriggerFW(TFWTrigger& Trigger, int32_t AValue) { return Trigger.Test(AValue); }

bool ExtractFWChannels(const TFWRawData& RawData, bool FourChannels, double TrgLevel, jx::signal::TChannelDataArray& ExtData,
                       std::array<int32_t, 4>& Counts)
{
    const int32_t Size = RawData.GetNrOfElements();
    if (Size <= 0)
        return false;
    const int32_t Hysteresis = FourChannels ? 100000 : 600;
    const int NumChannels = FourChannels ? 4 : 1;
    std::array<TFWTrigger, 4> Triggers;
    std::array<int32_t, 4> Local{};
    for (int Ch = 0; Ch < NumChannels; ++Ch) {
        auto& C = ExtData[size_t(Ch)];
        if (!C)
            C = std::make_unique<jx::signal::TChannelData>(Size);
        if (C->NrOfValues < Size)
            C->SetNrOfValues(Size);
        C->NrOfValids = 0;
        C->Min = 2147483647;
        C->Max = -2147483647;
        C->TrgPos = 0;
        C->StartTime = -1.0;
        C->DeltaX = 1.0L / 48000.0L;
        C->DeltaY = 1.0;
        C->XOffset = 0;
        C->YOffset = 0;
        C->TrgLevel = int32_t(std::lround(RawData.Params.TrgLevel));
        Triggers[size_t(Ch)] = TFWTrigger(int32_t(std::lround(TrgLevel)), Hysteresis);
    }
    TFWIsoInfo Info;
    InitIsoInfo(Info);
    Info.Next = fwIsEndBuf;
    Info.FirstTS = 0;
    Info.TSCnt = 0;
    Info.ulPrev = 1;

    const uint32_t* Q = RawData.Data();
    bool Fault = false;
    bool FirstStamp = true;
    int32_t I = 0;
    while (I < Size) {
        if (Q[I] == 0 && I + 1 < Size && Q[I + 1] == 0) {
            while (I < Size && Q[I] == 0)
                ++I;
            if (I >= Size) {
                Fault = true;
                break;
            }
        }
        int32_t Sample = 0;
        long double Time = 0;
        const TFWAVState S = ParseFW6125Quadlet(Q[I], Info, Sample, Time);
        if (S == fwIsTimeStamp) {
            if (FirstStamp) {
                FirstStamp = false;
                Info.FirstTS = Info.LastTS = TicksInSecond(Q[I]);
                if (ExtData[0]->StartTime == -1.0)
                    ExtData[0]->StartTime = double(JoinTimeStamp(Time, RawData.FWTimeStamp));
            } else if (Info.SensorFreq != 0 && std::fabs(Info.SensorFreq - cFW6125TicksPerSample) > 5) {
                Fault = true;
            }
        } else if (S == fwIsChData) {
            const int Ch = Info.Channel;
            if (Ch < 0 || Ch >= NumChannels || Local[size_t(Ch)] >= ExtData[size_t(Ch)]->NrOfValues) {
                Fault = true;
            } else {
                if (!FourChannels)
                    Sample = (Sample >> 8) & 0xFFFF;
                auto& C = *ExtData[size_t(Ch)];
                if (DetectTriggerFW(Triggers[size_t(Ch)], Sample))
                    C.TrgPos = Local[size_t(Ch)] + 1;
                C.SetValue(Local[size_t(Ch)] + 1, Sample);
                ++Local[size_t(Ch)];
                ++Counts[size_t(Ch)];
            }
        } else if (S == fwIsInvalidData || S == fwTimeDiscontinuity) {
            Fault = true;
        }
        if (Fault) {
            jx::foundation::DbgLog(3, nullptr, QStringLiteral("Discontinuity, Invalid Data %d\r\n"), {I});
            break;
        }
        ++I;
    }
    if (Fault)
        return false;
    if (Info.SensorFreq != 0) {
        const long double Rate = cTicksPerSecond / Info.SensorFreq;
        for (int Ch = 0; Ch < NumChannels; ++Ch)
            ExtData[size_t(Ch)]->DeltaX = 1.0L / Rate;
    }
    return FirstStamp == false;
}

} // namespace jx::instrument
