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

TIOBuffer::TIOBuffer(uint16_t ASize) : FSize(ASize), Buffer(size_t(ASize) + 1, 0) {}

int TIOBuffer::PutBytes(const char* P, int N)
{
    const int Room = FSize - Count();
    const int Take = std::max(0, std::min(N, Room));
    // In at most two runs: up to the end of the storage, then from its start.
    int Done = 0;
    while (Done < Take) {
        const int Run = std::min(Take - Done, int(Buffer.size()) - int(EndI));
        std::memcpy(Buffer.data() + EndI, P + Done, size_t(Run));
        Done += Run;
        EndI = uint16_t(EndI + Run == int(Buffer.size()) ? 0 : EndI + Run);
    }
    return Take;
}

int TIOBuffer::Count() const
{
    return EndI >= StartI ? int(EndI) - int(StartI) : int(EndI) + int(Buffer.size()) - int(StartI);
}

bool TIOBuffer::RestIsBlank()
{
    const uint16_t Wrap = uint16_t(Buffer.size());
    for (uint16_t i = StartI; i != EndI; i = i + 1 == Wrap ? 0 : uint16_t(i + 1))
        if (Buffer[i] > 32 || Buffer[i] == 10)
            return false;
    return true;
}



} // namespace jx::remote
