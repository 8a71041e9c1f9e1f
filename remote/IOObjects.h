#pragma once
// Byte source and sink of the command parser, and the fixed ring buffer that
// carries a command line in and an answer line out.
#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace jx::remote {

// Appends N bytes (not from S itself) to S, in one step.
inline void AppendBytes(QByteArray& S, const char* P, qsizetype N)
{
    if (N <= 0)
        return;
    const qsizetype Old = S.size();
    S.resize(Old + N);
    std::memcpy(S.data() + Old, P, size_t(N));
}

// Text the parser collects byte by byte (a header, an argument): a small
// growable string whose storage is kept when it is emptied, with the work
// of the short appends inline.
class TParseText {
public:
    const char* data() const { return FData.get(); }
    char* begin() { return FData.get(); }
    char* end() { return FData.get() + FSize; }
    const char* begin() const { return FData.get(); }
    const char* end() const { return FData.get() + FSize; }
    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    void clear() { FSize = 0; }
    void reserve(size_t N)
    {
        if (N > FCap)
            Grow(N);
    }
    // Shortens the text to N bytes (N at most size()).
    void truncate(size_t N) { FSize = std::min(N, FSize); }
    void push_back(char C)
    {
        if (FSize == FCap)
            Grow(FSize + 1);
        FData[FSize++] = C;
    }
    void append(const char* P, size_t N)
    {
        if (FSize + N > FCap)
            Grow(FSize + N);
        char* D = FData.get() + FSize;
        for (size_t i = 0; i < N; ++i)
            D[i] = P[i];
        FSize += N;
    }
    // The text with a terminating zero byte after it.
    const char* c_str()
    {
        reserve(1);
        FData[FSize] = 0; // the storage holds one byte beyond the capacity
        return FData.get();
    }

private:
    void Grow(size_t AMin)
    {
        const size_t Cap = std::max({AMin, 2 * FCap, size_t(32)});
        auto D = std::make_unique<char[]>(Cap + 1);
        if (FSize)
            std::memcpy(D.get(), FData.get(), FSize);
        FData = std::move(D);
        FCap = Cap;
    }
    std::unique_ptr<char[]> FData;
    size_t FSize = 0, FCap = 0;
};

// A set of byte values as a table, built once from a predicate.
struct TByteSet {
    bool In[256] = {};
    template <class F>
    static constexpr TByteSet Of(F APred)
    {
        TByteSet S;
        for (int B = 0; B < 256; ++B)
            S.In[B] = APred(uint8_t(B));
        return S;
    }
    constexpr bool operator()(uint8_t B) const { return In[B]; }
};

class TIOBase {
public:
    virtual ~TIOBase() = default;
    // True when no byte can be read.
    virtual bool IsEmpty();
    // Reads one byte into B and LastByte; False (B = 0) when there is none.
    virtual bool GetByte(uint8_t& B);
    // Writes one byte; False when it was refused.
    virtual bool PutByte(uint8_t B);
    // True when nothing but blanks is left to read.
    virtual bool RestIsBlank() { return IsEmpty(); }
    // Writes up to N bytes; returns how many were taken (as PutByte would).
    virtual int PutBytes(const char* P, int N)
    {
        int i = 0;
        while (i < N && PutByte(uint8_t(P[i])))
            ++i;
        return i;
    }
    // Reads bytes as GetByte does and appends them to Out while they belong
    // to ASet. True when a byte outside the set ended the run (it is read
    // and held in LastByte), False when the source ran empty (LastByte 0).
    virtual bool ReadRun(const TByteSet& ASet, TParseText& Out)
    {
        uint8_t B;
        while (GetByte(B)) {
            if (!ASet(B))
                return true;
            Out.push_back(char(B));
        }
        return false;
    }

    // The byte most recently read: the parser's look-ahead; 0 after a read
    // found the source empty.
    uint8_t LastByte = 0;
};

// Ring buffer of a fixed capacity. A byte refused by a full buffer leaves
// the content intact.
class TIOBuffer final : public TIOBase {
public:
    explicit TIOBuffer(uint16_t ASize);

    bool IsEmpty() override { return StartI == EndI; }
    bool GetByte(uint8_t& B) override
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
    bool PutByte(uint8_t B) override
    {
        const uint16_t NextI = EndI + 1u == Buffer.size() ? 0 : uint16_t(EndI + 1);
        if (NextI == StartI)
            return false; // full: FSize bytes held
        Buffer[EndI] = B;
        EndI = NextI;
        return true;
    }
    bool RestIsBlank() override { return StartI == EndI || RestIsBlankSlow(); }

    uint16_t Capacity() const { return FSize; }
    int Count() const
    {
        return EndI >= StartI ? int(EndI) - int(StartI) : int(EndI) + int(Buffer.size()) - int(StartI);
    }
    // Reads every byte out (LastByte is 0 afterwards).
    void Clear()
    {
        StartI = EndI;
        LastByte = 0;
    }
    // Empties the buffer and fills it with the first N bytes at P (as many
    // as it holds) in one copy; returns how many were taken.
    int Assign(const char* P, int N)
    {
        const int Take = std::max(0, std::min(N, int(FSize)));
        if (Take > 0)
            std::memcpy(Buffer.data(), P, size_t(Take));
        StartI = 0;
        EndI = uint16_t(Take);
        LastByte = 0;
        return Take;
    }
    int PutBytes(const char* P, int N) override
    {
        const int Room = FSize - Count();
        const int Take = std::max(0, std::min(N, Room));
        // In at most two runs: up to the end of the storage, then from its
        // start; short runs byte by byte.
        const int Wrap = int(Buffer.size());
        uint8_t* D = Buffer.data();
        int Done = 0;
        while (Done < Take) {
            const int Run = std::min(Take - Done, Wrap - int(EndI));
            if (Run < 16) {
                for (int i = 0; i < Run; ++i)
                    D[EndI + i] = uint8_t(P[Done + i]);
            } else {
                std::memcpy(D + EndI, P + Done, size_t(Run));
            }
            Done += Run;
            EndI = uint16_t(EndI + Run == Wrap ? 0 : EndI + Run);
        }
        return Take;
    }
    bool ReadRun(const TByteSet& ASet, TParseText& Out) override
    {
        // Over the stored bytes in at most two runs, appending each run at once.
        const uint8_t* P = Buffer.data();
        const uint16_t Wrap = uint16_t(Buffer.size());
        while (StartI != EndI) {
            const uint16_t Stop = EndI > StartI ? EndI : Wrap;
            uint16_t i = StartI;
            while (i < Stop && ASet(P[i]))
                ++i;
            Out.append(reinterpret_cast<const char*>(P) + StartI, size_t(i - StartI));
            if (i < Stop) {
                LastByte = P[i];
                StartI = i + 1 == Wrap ? 0 : uint16_t(i + 1);
                return true;
            }
            StartI = Stop == Wrap ? 0 : Stop;
        }
        LastByte = 0;
        return false;
    }
    // Reads every byte out and appends it to Out while Out is shorter than
    // AMax (the rest is dropped). LastByte is 0 afterwards, as after GetByte
    // found the buffer empty.
    template <class TOut>
    void TakeAll(TOut& Out, qsizetype AMax)
    {
        while (StartI != EndI) {
            const uint16_t Stop = EndI > StartI ? EndI : uint16_t(Buffer.size());
            const qsizetype N = Stop - StartI;
            const qsizetype Room = AMax > Out.size() ? AMax - Out.size() : 0;
            AppendBytes(Out, reinterpret_cast<const char*>(Buffer.data()) + StartI, std::min(N, Room));
            StartI = Stop == Buffer.size() ? 0 : Stop;
        }
        LastByte = 0;
    }

private:
    bool RestIsBlankSlow() const;
    uint16_t FSize;
    std::vector<uint8_t> Buffer; // FSize + 1 elements
    uint16_t StartI = 0;         // read position
    uint16_t EndI = 0;           // write position
};

} // namespace jx::remote
