#pragma once
// One row of a string table held compactly: the texts of its cells one after
// the other in a single block with their end offsets, as Latin-1 bytes when
// every character fits, else as UTF-16. The empty cells after the last filled
// one take no room: a row costs what its texts hold, whatever its width. A row is a value: copies share the
// block (a reference count), a change gives the row a block of its own. A
// cell read is a QString made from the block.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <utility>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace jx::foundation {

class TTextRow {
    // A cell's text for building a row: Latin-1 bytes or UTF-16.
    struct TCellRef {
        const char* L = nullptr;
        const char16_t* W = nullptr;
        qsizetype N = 0;
        TCellRef() = default;
        TCellRef(QStringView V) : W(V.utf16()), N(V.size()) {}
    };

public:
    TTextRow() = default;
    // The first ACount cells of ACells (all of them for -1), empty cells
    // after the last one.
    TTextRow(const QStringList& ACells, qsizetype ACount = -1)
    {
        const qsizetype n = ACount < 0 ? ACells.size() : ACount;
        Build(n, [&](qsizetype i) { return TCellRef(ACells[i]); }, ACells.size());
    }
    TTextRow(const TTextRow& A) noexcept : d(A.d)
    {
        if (d)
            d->Ref.fetch_add(1, std::memory_order_relaxed);
    }
    TTextRow(TTextRow&& A) noexcept : d(A.d) { A.d = nullptr; }
    TTextRow& operator=(const TTextRow& A) noexcept
    {
        TTextRow t(A);
        std::swap(d, t.d);
        return *this;
    }
    TTextRow& operator=(TTextRow&& A) noexcept
    {
        std::swap(d, A.d);
        return *this;
    }
    ~TTextRow() { Release(); }

    qsizetype size() const { return d ? qsizetype(d->Count) : 0; }
    bool isEmpty() const { return size() == 0; }
    // The text of cell i; empty outside the row.
    QString at(qsizetype i) const
    {
        if (i < 0 || i >= size())
            return QString();
        const size_t b = Begin(i), e = End(i);
        if (b == e)
            return QString();
        if (d->Wide)
            return QString(reinterpret_cast<const QChar*>(Wide()) + b, qsizetype(e - b));
        return QString::fromLatin1(Narrow() + b, qsizetype(e - b));
    }
    QString operator[](qsizetype i) const { return at(i); }
    qsizetype cellSize(qsizetype i) const { return i < 0 || i >= size() ? 0 : qsizetype(End(i) - Begin(i)); }
    // Whether cell i holds AText (outside the row: whether AText is empty).
    bool cellEquals(qsizetype i, QStringView AText) const
    {
        if (i < 0 || i >= size())
            return AText.isEmpty();
        const size_t b = Begin(i), e = End(i);
        if (qsizetype(e - b) != AText.size())
            return false;
        if (e == b)
            return true; // (an empty view may have no data to compare)
        if (d->Wide)
            return std::memcmp(Wide() + b, AText.utf16(), (e - b) * sizeof(char16_t)) == 0;
        return QLatin1StringView(Narrow() + b, qsizetype(e - b)) == AText;
    }
    // Whether the texts are held as UTF-16; else cell i reads as Latin-1 bytes.
    bool isWide() const { return d && d->Wide; }
    QLatin1StringView latin1(qsizetype i) const
    {
        if (isWide() || i < 0 || i >= size())
            return QLatin1StringView();
        return QLatin1StringView(Narrow() + Begin(i), qsizetype(End(i) - Begin(i)));
    }
    QStringList toList() const
    {
        QStringList L;
        L.reserve(size());
        for (qsizetype i = 0; i < size(); ++i)
            L.append(at(i));
        return L;
    }
    // The same texts in exactly ACount cells (empty ones added, the last ones cut).
    TTextRow resized(qsizetype ACount) const
    {
        if (ACount == size())
            return *this;
        TTextRow r;
        r.Build(ACount, [&](qsizetype i) { return View(i); }, stored());
        return r;
    }
    // The first cells replaced by ACells, the others kept (the row grows to take them).
    TTextRow withFirstCells(const QStringList& ACells) const
    {
        TTextRow r;
        r.Build(std::max(size(), ACells.size()),
                [&](qsizetype k) { return k < ACells.size() ? TCellRef(ACells[k]) : View(k); },
                std::max(stored(), ACells.size()));
        return r;
    }
    // Cell i set to AText (the row grows to take it).
    TTextRow withCell(qsizetype i, QStringView AText) const
    {
        TTextRow r;
        r.Build(std::max(size(), i + 1), [&](qsizetype k) { return k == i ? TCellRef(AText) : View(k); },
                std::max(stored(), i + 1));
        return r;
    }
    // A cell AText put in at i; the cells from i on move one to the right.
    TTextRow inserted(qsizetype i, QStringView AText) const
    {
        TTextRow r;
        r.Build(size() + 1, [&](qsizetype k) { return k < i ? View(k) : k == i ? TCellRef(AText) : View(k - 1); },
                std::max(stored(), i) + 1);
        return r;
    }
    // Cell AFrom moved to position ATo, the cells between shifted by one.
    TTextRow moved(qsizetype AFrom, qsizetype ATo) const
    {
        TTextRow r;
        r.Build(size(), [&](qsizetype k) {
            if (k == ATo)
                return View(AFrom);
            if (AFrom < ATo && k >= AFrom && k < ATo)
                return View(k + 1);
            if (AFrom > ATo && k > ATo && k <= AFrom)
                return View(k - 1);
            return View(k);
        });
        return r;
    }
    bool isSharedWith(const TTextRow& A) const { return d == A.d; }
    // Bytes of the row's block (0 for a row without cells).
    size_t heldBytes() const { return d ? BlockBytes(d->Stored, d->Chars, d->Wide, d->WideOffsets) : 0; }
    bool operator==(const TTextRow& A) const
    {
        if (d == A.d)
            return true;
        if (size() != A.size())
            return false;
        for (qsizetype i = 0, n = std::max(stored(), A.stored()); i < n; ++i) {
            const TCellRef a = View(i), b = A.View(i);
            if (a.N != b.N)
                return false;
            for (qsizetype k = 0; k < a.N; ++k)
                if ((a.W ? a.W[k] : char16_t(static_cast<unsigned char>(a.L[k])))
                    != (b.W ? b.W[k] : char16_t(static_cast<unsigned char>(b.L[k]))))
                    return false;
        }
        return true;
    }
    bool operator!=(const TTextRow& A) const { return !(*this == A); }

private:
    // Reference count, cell count, text length, cells with an offset, the
    // kinds of texts and offsets; then the end offsets of the cells up to the
    // last filled one (16 or 32 bits), then the texts.
    struct TBlock {
        std::atomic<int> Ref;
        std::uint32_t Count;
        std::uint32_t Chars;
        std::uint32_t Stored; // the cells from Stored on are empty
        bool Wide;       // UTF-16 texts, else Latin-1
        bool WideOffsets; // 32-bit offsets
    };

    // Cell i as a reference into the block.
    TCellRef View(qsizetype i) const
    {
        TCellRef r;
        if (i < 0 || i >= size())
            return r;
        const size_t b = Begin(i);
        r.N = qsizetype(End(i) - b);
        if (d->Wide)
            r.W = Wide() + b;
        else
            r.L = Narrow() + b;
        return r;
    }
    qsizetype stored() const { return d ? qsizetype(d->Stored) : 0; }
    static size_t BlockBytes(size_t AStored, size_t AChars, bool AWide, bool AWideOffsets)
    {
        const size_t offsets = AStored * (AWideOffsets ? 4 : 2);
        return sizeof(TBlock) + (AWide ? Align2(offsets) + AChars * 2 : offsets + AChars);
    }
    size_t End(qsizetype i) const
    {
        if (size_t(i) >= d->Stored)
            return d->Chars;
        const unsigned char* o = reinterpret_cast<const unsigned char*>(d + 1);
        if (d->WideOffsets) {
            std::uint32_t v;
            std::memcpy(&v, o + size_t(i) * 4, 4);
            return v;
        }
        std::uint16_t v;
        std::memcpy(&v, o + size_t(i) * 2, 2);
        return v;
    }
    size_t Begin(qsizetype i) const { return i == 0 ? 0 : End(i - 1); }
    size_t OffsetBytes() const { return size_t(d->Stored) * (d->WideOffsets ? 4 : 2); }
    static size_t Align2(size_t n) { return (n + 1) & ~size_t(1); }
    const char* Narrow() const { return reinterpret_cast<const char*>(d + 1) + OffsetBytes(); }
    const char16_t* Wide() const
    {
        return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(d + 1) + Align2(OffsetBytes()));
    }
    void Release()
    {
        if (d && d->Ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            d->~TBlock();
            std::free(d);
        }
        d = nullptr;
    }
    // A row of ACount cells, cell i given by ACell(i); the cells from AKnown
    // on are empty (ACell is not asked for them).
    template <class F> void Build(qsizetype ACount, F ACell, qsizetype AKnown = -1)
    {
        Release();
        if (ACount <= 0)
            return;
        const qsizetype known = AKnown < 0 ? ACount : std::min(ACount, AKnown);
        size_t chars = 0;
        qsizetype stored = 0;
        bool wide = false;
        for (qsizetype i = 0; i < known; ++i) {
            const TCellRef v = ACell(i);
            chars += size_t(v.N);
            if (v.N > 0)
                stored = i + 1;
            for (qsizetype k = 0; v.W && !wide && k < v.N; ++k)
                wide = v.W[k] > 0xff;
        }
        const bool wideOffsets = chars > 0xffff;
        const size_t offsets = size_t(stored) * (wideOffsets ? 4 : 2);
        void* mem = std::malloc(BlockBytes(size_t(stored), chars, wide, wideOffsets));
        if (!mem)
            throw std::bad_alloc();
        TBlock* n = new (mem)
            TBlock{{1}, std::uint32_t(ACount), std::uint32_t(chars), std::uint32_t(stored), wide, wideOffsets};
        unsigned char* o = reinterpret_cast<unsigned char*>(n + 1);
        char* narrow = reinterpret_cast<char*>(o) + offsets;
        char16_t* w = reinterpret_cast<char16_t*>(reinterpret_cast<char*>(o) + Align2(offsets));
        size_t at = 0;
        for (qsizetype i = 0; i < stored; ++i) {
            const TCellRef v = ACell(i);
            const size_t len = size_t(v.N);
            if (wide && v.W)
                std::memcpy(w + at, v.W, len * 2);
            else if (wide)
                for (size_t k = 0; k < len; ++k)
                    w[at + k] = char16_t(static_cast<unsigned char>(v.L[k]));
            else if (v.L)
                std::memcpy(narrow + at, v.L, len);
            else
                for (size_t k = 0; k < len; ++k)
                    narrow[at + k] = char(v.W[k]);
            at += len;
            if (wideOffsets) {
                const std::uint32_t e = std::uint32_t(at);
                std::memcpy(o + size_t(i) * 4, &e, 4);
            } else {
                const std::uint16_t e = std::uint16_t(at);
                std::memcpy(o + size_t(i) * 2, &e, 2);
            }
        }
        d = n;
    }

    TBlock* d = nullptr;
};

} // namespace jx::foundation
