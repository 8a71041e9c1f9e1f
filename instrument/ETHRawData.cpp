#include "instrument/ETHRawData.h"

namespace jx::instrument {

void TETHRawData::Assign(const TETHFrameBufAr& AFrameBufAr)
{
    if (FETHBuf.size() != AFrameBufAr.size())
        FETHBuf.resize(AFrameBufAr.size());
    std::copy(AFrameBufAr.begin(), AFrameBufAr.end(), FETHBuf.begin());
}

} // namespace jx::instrument
