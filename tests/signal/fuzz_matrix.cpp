// libFuzzer entry of the text-matrix reader of the filter coefficients (built separately with clang).
#include "tests/signal/RawDataFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    return jx::signal::test::FuzzDoubleMatrix(Data, Size);
}
