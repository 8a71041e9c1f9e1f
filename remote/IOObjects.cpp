#include "remote/IOObjects.h"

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

TIOBuffer::TIOBuffer(uint16_t ASize) : FSize(ASize), Buffer(size_t(ASize) + 1, 0) {}

bool TIOBuffer::GetByte(uint8_t& B)
{
    if (StartI == EndI) {
        B = 0;
        LastByte = 0;
        return false;
    }
    B = Buffer[StartI];
    LastByte = B;
    StartI = uint16_t((StartI + 1) % Buffer.size());
    return true;
}

bool TIOBuffer::PutByte(uint8_t B)
{
    if (Count() >= FSize)
        return false;
    Buffer[EndI] = B;
    EndI = uint16_t((EndI + 1) % Buffer.size());
    return true;
}

int TIOBuffer::Count() const
{
    const int n = int(Buffer.size());
    return (int(EndI) - int(StartI) + n) % n;
}

bool TIOBuffer::RestIsBlank()
{
    for (uint16_t i = StartI; i != EndI; i = uint16_t((i + 1) % Buffer.size()))
        if (Buffer[i] > 32 || Buffer[i] == 10)
            return false;
    return true;
}

void TIOBuffer::Clear()
{
    StartI = EndI;
    LastByte = 0;
}

} // namespace jx::remote
