#include "instrument/ETHExtract.h"

#include <memory>

namespace jx::instrument {

bool TETHTrigger::Test(int32_t AValue)
{
    const int64_t v = AValue, l = FLevel, h = cHysteresis;
    const bool armed = FLow && !FHigh;
    if (v < l - 2 * h)
        FHigh = false;
    if (v > l + 2 * h)
        FLow = false;
    FLow = FLow || v < l - h;
    FHigh = FHigh || v > l + h;
    return armed && FLow && FHigh && v > l;
}

bool ETHExtractData(const TETHRawData& ARawData, uint32_t AFastBufferSize, jx::signal::TChannelDataArray& ExtData)
{
    const int32_t capacity = int32_t(std::min<uint64_t>(uint64_t(cETHSamplesPerFrame) * AFastBufferSize, 0x7FFFFFFF));
    for (auto& ch : ExtData) {
        if (!ch)
            ch = std::make_unique<jx::signal::TChannelData>(capacity);
        if (ch->NrOfValues < capacity)
            ch->SetNrOfValues(capacity);
        ch->Min = 2147483647;
        ch->Max = -2147483647;
        ch->TrgPos = 0;
        ch->StartTime = -1.0;
        ch->DeltaX = 1.0L / cETHSampleRate;
        ch->DeltaY = 1.25;
        ch->XOffset = 0;
        ch->YOffset = 0;
        ch->TrgLevel = 0;
        ch->NrOfValids = 0;
    }
    const int32_t level = ExtData[0]->TrgLevel;
    TETHTrigger trig[cETHChannels] = {TETHTrigger(level), TETHTrigger(level), TETHTrigger(level), TETHTrigger(level)};
    for (const TETHFrameBuf& f : ARawData.FETHBuf) {
        for (int s = 0; s < cETHSamplesPerFrame; ++s) {
            for (int c = 0; c < cETHChannels; ++c) {
                jx::signal::TChannelData& ch = *ExtData[size_t(c)];
                if (ch.NrOfValids >= ch.NrOfValues)
                    continue; // a block longer than the channels: the rest does not fit
                const int32_t v = f.Sample(s, c);
                if (ch.TrgPos == 0 && trig[c].Test(v))
                    ch.TrgPos = ch.NrOfValids;
                ch.SetValue(ch.NrOfValids + 1, v);
            }
        }
    }
    const double start = ARawData.FETHBuf.empty() ? -1.0 : double(ARawData.FETHBuf.front().Seq());
    for (auto& ch : ExtData)
        ch->StartTime = start;
    return !ARawData.FETHBuf.empty();
}

} // namespace jx::instrument
