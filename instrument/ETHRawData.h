#pragma once
// The LAN unit's raw block: the frames of the last complete block, under the
// lock of the raw block buffer (callers hold it around Assign and reads).
#include "foundation/FWRawData.h"
#include "instrument/ETHFrameBuf.h"

namespace jx::instrument {

class TETHRawData : public jx::foundation::TFWRawData {
public:
    TETHRawData() : TFWRawData(0, 0) {}
    using TFWRawData::Assign;
    // Copies every frame; resizes the buffer when the lengths differ.
    void Assign(const TETHFrameBufAr& AFrameBufAr);

    TETHFrameBufAr FETHBuf;
};

} // namespace jx::instrument
