// libFuzzer entry for the 1394 stream decoders.
#include "tests/bus/IsoFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzIsoDecoders(data, size); }
