// libFuzzer entry of the instrument's command handling (built separately with clang).
#include "RemoteFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    return jx::remote::test::FuzzRemote(Data, Size);
}
