// libFuzzer entry of the language manager's file reading (built separately with clang).
#include "tests/foundation/LangFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    return jx::foundation::test::FuzzLangFile(Data, Size);
}
