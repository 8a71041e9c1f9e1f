#include "SeqFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return jx::sequence::fuzz::FuzzSeqLoader(data, size);
}
