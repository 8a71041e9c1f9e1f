/*
 * Turns channel samples into one flat block of 32-bit words and back, and filters settings read
 * from a file. Packing writes a four-word header and then each channel's samples in turn, all with
 * the same stride. Unpacking relies on exactly that layout, so a change to one has to be made in
 * the other. The settings check is independent of both, and nothing here keeps state between
 * calls.
 */
#include "instrument/RawDataSaving.h"

#include <cmath>

#include <QStringList>

namespace jx::instrument {

using namespace jx::signal;

bool PackSimRawBlock(const TChannelDataArray& AChannels, jx::foundation::TFWRawData& ABlock)
{
    // The longest channel sets the stride n. Shorter or missing channels keep the zeros of Q: with
    // 100 and 80 valid samples, the second ends in 20 zeros, and unpacking counts them as valid.
    int32_t n = 0;
    for (const auto& C : AChannels)
        if (C)
            n = std::max(n, std::clamp(C->NrOfValids, 0, C->NrOfValues));
    if (n <= 0 || n > cSimBlockMaxSamples)
        return false;
    const int32_t Channels = int32_t(AChannels.size());
    std::vector<uint32_t> Q(size_t(cSimBlockHeader + Channels * n), 0u);
    Q[0] = cSimBlockMagic;
    Q[1] = uint32_t(n);
    Q[2] = uint32_t(Channels);
    const double dx = AChannels[0] ? double(AChannels[0]->DeltaX) : 0;
    // Rounding absorbs the error of the reciprocal: a DeltaX of 0.00002 gives 50000. The fallback
    // keeps the word nonzero, since unpacking refuses a rate of 0.
    Q[3] = dx > 0 ? uint32_t(std::lround(1.0 / dx)) : 48000u;
    for (int32_t c = 0; c < Channels; ++c) {
        const TChannelData* C = AChannels[size_t(c)].get();
        if (!C)
            continue;
        const int32_t m = std::min(n, std::clamp(C->NrOfValids, 0, C->NrOfValues));
        for (int32_t i = 1; i <= m; ++i)
            Q[size_t(cSimBlockHeader + c * n + i - 1)] = uint32_t(C->GetValue(i));
    }
    ABlock.AssignRawData(Q.data(), int32_t(Q.size()));
    return true;
}

bool UnpackSimRawBlock(const uint32_t* AData, int32_t ACount, TChannelDataArray& AChannels)
{
    if (!AData || ACount < cSimBlockHeader || AData[0] != cSimBlockMagic)
        return false;
    const uint32_t n = AData[1], Channels = AData[2], Rate = AData[3];
    if (n == 0 || n > uint32_t(cSimBlockMaxSamples) || Channels != AChannels.size() || Rate == 0 || Rate > 10000000u)
        return false;
    // The product is formed in 64 bits so it cannot wrap. Four channels of 1000 samples need
    // exactly 4004 words. All checks come before the first write to a channel, so a refused block
    // changes nothing.
    if (int64_t(ACount) != int64_t(cSimBlockHeader) + int64_t(Channels) * int64_t(n))
        return false;
    for (uint32_t c = 0; c < Channels; ++c) {
        auto& C = AChannels[c];
        if (!C) {
            C = std::make_unique<TChannelData>(int32_t(n));
            C->DeltaY = 1.0;
        }
        // Buffers only grow. A larger one keeps its size, and NrOfValids marks the part in use.
        if (C->NrOfValues < int32_t(n))
            C->SetNrOfValues(int32_t(n));
        C->NrOfValids = int32_t(n);
        C->DeltaX = 1.0L / Rate;
        C->Min = 2147483647;
        C->Max = -2147483647;
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t v = int32_t(AData[cSimBlockHeader + c * n + i]);
            C->SetValue(int32_t(i + 1), v);
            C->Min = std::min(C->Min, v);
            C->Max = std::max(C->Max, v);
        }
    }
    return true;
}

bool AcceptRawDataSettings(const TRawDataSettings& ARead, const TRawDataLimits& L, TRawDataSettings& S,
                           QStringList* ARejected)
{
    bool All = true;
    // A rejected value leaves its field in S as it was, and the remaining keys are still checked.
    auto Reject = [&](const char* Key) {
        All = false;
        if (ARejected)
            ARejected->append(QString::fromLatin1(Key));
    };
    // The reference component is a capacitance or a resistance: positive and finite.
    if (std::isfinite(ARead.Cn) && ARead.Cn > 0 && ARead.Cn < 1e12)
        S.Cn = ARead.Cn;
    else
        Reject("Cn");
    // With a Count of 3 the indices 0 to 2 pass. A Count of 0 rejects every index.
    auto Index = [&](int32_t V, int32_t Count, int32_t& Dst, const char* Key) {
        if (V >= 0 && V < Count)
            Dst = V;
        else
            Reject(Key);
    };
    Index(ARead.RefShuntIdx, L.RefShunts, S.RefShuntIdx, "Ref.ShuntIdx");
    Index(ARead.RefGainIdx, L.RefGains, S.RefGainIdx, "Ref.GainIdx");
    Index(ARead.TestShuntIdx, L.TestShunts, S.TestShuntIdx, "Test.ShuntIdx");
    Index(ARead.TestGainIdx, L.TestGains, S.TestGainIdx, "Test.GainIdx");
    return All;
}

} // namespace jx::instrument
