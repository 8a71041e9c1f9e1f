// libFuzzer entry of line assembly (remote server, TCP client, serial port).
#include "tests/bus/LineFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return jx::bus::fuzz::FuzzLines(Data, Size); }
