#include "touchui/TextWidthCache.h"

#include <algorithm>

namespace jx::touchui {

TTextWidthCache::TTextWidthCache(int AMaxTexts, int AMaxChars)
    : FMaxTexts(std::max(AMaxTexts, 1)), FMaxChars(std::max(AMaxChars, 8))
{
}

void TTextWidthCache::Clear()
{
    std::fill(FSlots.begin(), FSlots.end(), -1);
    FEntries.clear();
    FChars.clear();
}

size_t TTextWidthCache::MemoryBytes() const
{
    return FSlots.capacity() * sizeof(int32_t) + FEntries.capacity() * sizeof(TEntry) +
           FChars.capacity() * sizeof(char16_t);
}

const int* TTextWidthCache::Find(const QString& AText, size_t AHash) const
{
    if (FSlots.empty())
        return nullptr;
    const uint32_t H = uint32_t(AHash);
    const size_t N = size_t(AText.size());
    for (size_t s = AHash & FMask;; s = (s + 1) & FMask) {
        const int32_t I = FSlots[s];
        if (I < 0)
            return nullptr;
        const TEntry& E = FEntries[size_t(I)];
        if (E.Hash == H && E.Length == N &&
            (N == 0 || std::memcmp(FChars.data() + E.Offset, AText.utf16(), N * sizeof(char16_t)) == 0))
            return &E.Width;
    }
}

void TTextWidthCache::Insert(const QString& AText, size_t AHash, int AWidth)
{
    const size_t N = size_t(AText.size());
    if (N > size_t(FMaxChars) / 8)
        return;
    if (FSlots.empty()) {
        size_t Slots = 2;
        while (Slots < size_t(FMaxTexts) * 2)
            Slots *= 2;
        FSlots.assign(Slots, -1);
        FMask = Slots - 1;
        FEntries.reserve(size_t(FMaxTexts));
        FChars.reserve(size_t(FMaxChars));
    }
    if (FEntries.size() == size_t(FMaxTexts) || FChars.size() + N > size_t(FMaxChars))
        Clear();
    size_t s = AHash & FMask;
    while (FSlots[s] >= 0)
        s = (s + 1) & FMask;
    FSlots[s] = int32_t(FEntries.size());
    FEntries.push_back({uint32_t(AHash), uint32_t(FChars.size()), uint32_t(N), int32_t(AWidth)});
    const char16_t* T = reinterpret_cast<const char16_t*>(AText.utf16());
    FChars.insert(FChars.end(), T, T + N);
}

} // namespace jx::touchui
