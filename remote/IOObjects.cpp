/*
 * Supplies the default byte source, which reads endless zeros, and the ring buffer's storage and
 * blank scan.
 */
#include "remote/IOObjects.h"

#include <cstring>

#include <cstdio>

namespace jx::remote {

bool TIOBase::IsEmpty() { return false; }

bool TIOBase::GetByte(uint8_t& B)
{
    B = 0;
    LastByte = 0;
    return true;
}

bool TIOBase::PutByte(uint8_t B)
{
    std::fputc(B, stdout);
    return true;
}

// One element stays unused, so StartI == EndI means empty, never full.
TIOBuffer::TIOBuffer(uint16_t ASize) : FSize(ASize), Buffer(size_t(ASize) + 1, 0) {}

bool TIOBuffer::RestIsBlankSlow() const
{
    const uint16_t Wrap = uint16_t(Buffer.size());
    // A line feed (10) counts as content, unlike the other bytes up to 32.
    for (uint16_t i = StartI; i != EndI; i = i + 1 == Wrap ? 0 : uint16_t(i + 1))
        if (Buffer[i] > 32 || Buffer[i] == 10)
            return false;
    return true;
}

} // namespace jx::remote
