// libFuzzer entry of the command parser (built separately with clang).
#include "ParseFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    return jx::remote::test::FuzzParse(Data, Size);
}
