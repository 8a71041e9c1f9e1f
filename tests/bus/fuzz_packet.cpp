// libFuzzer entry for captured packets and ping replies.
#include "tests/bus/PacketFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return jx::bus::fuzz::FuzzPacket(Data, Size); }
