// libFuzzer entry: the first byte chooses the parser.
#include "PlatformFuzz.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    if (Data[0] & 1)
        return jx::platform::fuzz::FuzzFormat(Data + 1, Size - 1);
    return jx::platform::fuzz::FuzzIniText(Data + 1, Size - 1);
}
