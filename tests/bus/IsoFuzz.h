#pragma once
// Fuzz body for the 1394 stream decoders: any byte string, taken as
// quadlets, must be walked without reading outside the buffer.
#include "foundation/IsoDecoders.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline int FuzzIsoDecoders(const uint8_t* data, size_t size)
{
    using namespace jx::foundation;
    const size_t n = size / 4;
    std::vector<uint32_t> q(n);
    if (n)
        std::memcpy(q.data(), data, n * 4);
    TFWIsoInfo info;
    InitIsoInfo(info);
    if (size > 0)
        info.SamplingRate = data[0] == 0 ? 0.0 : 48000.0 / data[0];
    SyncIsoStream(q.data(), info, n);
    info.Next = fwIsStartBuf;
    int32_t sample = 0;
    long double time = 0;
    for (size_t i = 0; i < n; ++i) {
        ParseIsoQuadlet(q.data() + i, n - i, info, sample, time);
        TCycleTime c;
        DecodeCycleTime(q[i], c);
        TIR_HEADER h;
        DecodeIRHeader(SwapQuadlet(q[i]), h);
        int cnt = 0;
        FindMarker(cMarkerU, q[i], cnt);
        if (info.actData < 0 || info.actData > 26)
            __builtin_trap();
    }
    return 0;
}
