// libFuzzer entry of the string grid's file loading (built separately with clang).
#include "tests/touchui/GridFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    return jx::touchui::test::FuzzGridFile(Data, Size);
}
