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
    if (++StartI == Buffer.size())
        StartI = 0;
    return true;
}

bool TIOBuffer::PutByte(uint8_t B)
{
    const uint16_t NextI = EndI + 1 == Buffer.size() ? 0 : uint16_t(EndI + 1);
    if (NextI == StartI)
        return false; // full: FSize bytes held
    Buffer[EndI] = B;
    if (++EndI == Buffer.size())
        EndI = 0;
    return true;
}

int TIOBuffer::PutBytes(const char* P, int N)
{
    const int Room = FSize - Count();
    const int Take = std::min(N, Room);
    for (int i = 0; i < Take; ++i) {
        Buffer[EndI] = uint8_t(P[i]);
        if (++EndI == Buffer.size())
            EndI = 0;
    }
    return Take;
}

int TIOBuffer::Count() const
{
    return EndI >= StartI ? int(EndI) - int(StartI) : int(EndI) + int(Buffer.size()) - int(StartI);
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
