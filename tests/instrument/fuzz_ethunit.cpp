// libFuzzer entry for the LAN unit's frames and command-channel answers.
#include "tests/instrument/ETHUnitFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return jx::instrument::fuzz::FuzzETHUnit(Data, Size); }
