#pragma once
// Fuzz body for what the LAN measuring unit sends: sample frames collected into blocks, and
// the answers of its command channel. The first byte picks the block length; the rest is
// cut into 1028-byte frames (a short tail is a frame of its own, which must be refused), then
// read again as answer lines.
#include "instrument/ETHBlockAssembler.h"
#include "instrument/ETHCommands.h"
#include "instrument/ETHStatus.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

namespace jx::instrument::fuzz {

inline int FuzzETHUnit(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    // One buffer and assembler for every input, as the device keeps them from stream to
    // stream: a new one each time spent most of the run in allocating its 153 frames. A new
    // block length and a restart leave nothing of the last input that the next one sees.
    static TETHRawData Raw;
    static const bool Released = (Raw.Signal(), true); // created taken; the device releases it when it starts
    (void)Released;
    static TETHBlockAssembler A(&Raw);
    A.SetFastBufferSize(1 + Data[0] % 4);
    A.Restart();
    ++Data;
    --Size;
    for (size_t Pos = 0; Pos < Size;) {
        const size_t Len = std::min<size_t>(1028, Size - Pos);
        const TETHBlockAssembler::TResult R = A.AddFrame(Data + Pos, Len);
        if (Len != 1028 && R != TETHBlockAssembler::arRejected)
            __builtin_trap();
        Pos += Len;
    }
    if (A.FastBufDataPos() > A.GetFastBufferSize())
        __builtin_trap();
    // The same bytes as answers of the command channel.
    const QByteArray Text = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    for (const QByteArray& Line : Text.split('\n')) {
        const uint32_t W = TETHCommands::ParseStatus(Line);
        if (TETHStatus::Decode(W).Word != W)
            __builtin_trap();
        const int RCap = TETHCommands::ParseRCap(Line);
        if (RCap < -1 || RCap > 1)
            __builtin_trap();
        for (int Input : {1, 2}) {
            int Shunt = -7, Gain = -7;
            if (TETHCommands::ParseMRange(Line, Input, Shunt, Gain) && Shunt < 0)
                __builtin_trap();
            if (Gain != -7 && (Gain < 0 || Gain > TETHCommands::cMaxGainOrdinal))
                __builtin_trap();
        }
        for (int Channel = 1; Channel <= 4; ++Channel) {
            int Gain = -7;
            TETHCommands::ParseGain(Line, Channel, Gain);
        }
        TETHCommands::IdentMatches(Line);
        QByteArray Rest = Line;
        int V = 0;
        while (!Rest.isEmpty() && TETHCommands::NextInt(Rest, V)) {
        }
    }
    return 0;
}

} // namespace jx::instrument::fuzz
