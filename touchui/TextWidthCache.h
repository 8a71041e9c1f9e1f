#pragma once
// Widths of texts already measured (in one font), in storage of a fixed size:
// at most MaxTexts texts of together at most MaxChars characters, held one
// after the other in a single block. When either is full the cache starts
// again; after its first use it allocates nothing more, so that measuring
// many distinct texts (one per recorded value) neither grows nor scatters
// the heap. A text longer than an eighth of MaxChars is measured every time.
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace jx::touchui {

class TTextWidthCache {
public:
    explicit TTextWidthCache(int AMaxTexts = 1024, int AMaxChars = 32768);

    // The width of AText: remembered, or AMeasure(AText) remembered.
    template <class M> int Width(const QString& AText, M&& AMeasure)
    {
        const size_t H = qHash(QStringView(AText));
        if (const int* W = Find(AText, H))
            return *W;
        const int W = AMeasure(AText);
        Insert(AText, H, W);
        return W;
    }
    void Clear();
    int Count() const { return int(FEntries.size()); }
    int MaxTexts() const { return FMaxTexts; }
    // Bytes held (fixed once used).
    size_t MemoryBytes() const;

private:
    struct TEntry {
        uint32_t Hash;
        uint32_t Offset;
        uint32_t Length;
        int32_t Width;
    };
    const int* Find(const QString& AText, size_t AHash) const;
    void Insert(const QString& AText, size_t AHash, int AWidth);

    int FMaxTexts, FMaxChars;
    size_t FMask = 0;
    std::vector<int32_t> FSlots; // index into FEntries, -1 free; twice MaxTexts, a power of 2
    std::vector<TEntry> FEntries;
    std::vector<char16_t> FChars;
};

} // namespace jx::touchui
