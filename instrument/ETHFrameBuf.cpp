#include "instrument/ETHFrameBuf.h"

namespace jx::instrument {

bool TETHFrameBuf::FromWire(const uint8_t* AData, size_t ALen)
{
    if (!AData || ALen != cETHFrameLen)
        return false;
    for (size_t i = 0; i < cETHFrameQuadlets; ++i) {
        const uint8_t* p = AData + 4 * i;
        const uint32_t v = uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; // top byte ignored
        Q[i] = i == 0 ? v : uint32_t(int32_t(v << 8) >> 8);
    }
    return true;
}

} // namespace jx::instrument
