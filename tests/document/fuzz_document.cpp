// libFuzzer entry for loading test documents.
#include "tests/document/DocumentFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    return FuzzDocumentLoad(AData, ASize);
}
