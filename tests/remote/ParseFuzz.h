#pragma once
// Fuzz body of the command parser: any line, in either state, ends with the
// parse list at rest and the input buffer read out.
#include "ParserFixture.h"

#include <cstdint>
#include <cstdlib>

namespace jx::remote::test {

inline int FuzzParse(const uint8_t* Data, size_t Size)
{
    static TParserFixture* F = [] {
        auto* X = new TParserFixture;
        X->P.SetRENPasswordEnable(false);
        return X;
    }();
    if (Size == 0)
        return 0;
    // The first byte picks the state and the reply mode.
    F->P.SetRemoteControlled(Data[0] & 1);
    F->P.SetReplyError(Data[0] & 2);
    const QByteArray Line(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    F->Run(Line);
    if (!F->P.CmdList()->IsResting() || !F->P.InputBuffer()->IsEmpty() || F->P.InputBuffer()->LastByte != 0)
        std::abort();
    return 0;
}

} // namespace jx::remote::test
