// libFuzzer entry of the raw-data file readers (built separately with clang).
#include "tests/signal/RawDataFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    return jx::signal::test::FuzzRawData(Data, Size);
}
