#pragma once
// Row storage of a string table (one compact row of cell texts per row, row
// 0 the header) that notes which rows may have changed. Every access that can
// change a row marks it, reading through a const storage marks nothing: a
// reader that keeps what it read (the test document storing a table) asks
// for the lowest row marked since it last read and compares only from there.
#include "foundation/TextRow.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace jx::foundation {

// Where a reader left a storage: which storage, and the epoch it started.
struct TRowsStamp {
    std::uint64_t Store = 0; // 0: no storage
    std::uint64_t Epoch = 0;
};

class TRowStore {
public:
    using TRows = std::vector<TTextRow>;

    TRowStore() = default;
    TRowStore(size_t ACount, const TTextRow& ARow) : FRows(ACount, ARow) {}
    // A copy or a moved-to storage is another storage; what it replaces counts as changed.
    TRowStore(const TRowStore& A) : FRows(A.FRows) {}
    TRowStore(TRowStore&& A) noexcept : FRows(std::move(A.FRows)) { A.TouchAll(); }
    TRowStore& operator=(const TRowStore& A)
    {
        TouchAll();
        FRows = A.FRows;
        return *this;
    }
    TRowStore& operator=(TRowStore&& A) noexcept
    {
        TouchAll();
        A.TouchAll();
        FRows = std::move(A.FRows);
        return *this;
    }
    TRowStore& operator=(TRows&& ARows)
    {
        TouchAll();
        FRows = std::move(ARows);
        return *this;
    }

    // ---- reading
    size_t size() const { return FRows.size(); }
    bool empty() const { return FRows.empty(); }
    const TTextRow& operator[](size_t I) const { return FRows[I]; }
    const TTextRow& front() const { return FRows.front(); }
    const TTextRow& back() const { return FRows.back(); }
    const TTextRow* data() const { return FRows.data(); }
    TRows::const_iterator begin() const { return FRows.begin(); }
    TRows::const_iterator end() const { return FRows.end(); }
    TRows::const_iterator cbegin() const { return FRows.cbegin(); }
    TRows::const_iterator cend() const { return FRows.cend(); }

    // ---- changing (each marks the rows it may change)
    TTextRow& operator[](size_t I)
    {
        Touch(I);
        return FRows[I];
    }
    TTextRow& front() { return (*this)[0]; }
    TTextRow& back() { return (*this)[FRows.size() - 1]; }
    TRows::iterator begin()
    {
        TouchAll();
        return FRows.begin();
    }
    TRows::iterator end()
    {
        TouchAll();
        return FRows.end();
    }
    void push_back(const TTextRow& ARow)
    {
        Touch(FRows.size());
        FRows.push_back(ARow);
    }
    void push_back(TTextRow&& ARow)
    {
        Touch(FRows.size());
        FRows.push_back(std::move(ARow));
    }
    TRows::iterator insert(TRows::const_iterator AAt, const TTextRow& ARow)
    {
        Touch(size_t(AAt - FRows.cbegin()));
        return FRows.insert(AAt, ARow);
    }
    TRows::iterator erase(TRows::const_iterator AFirst, TRows::const_iterator ALast)
    {
        Touch(size_t(AFirst - FRows.cbegin()));
        return FRows.erase(AFirst, ALast);
    }
    TRows::iterator erase(TRows::const_iterator AAt) { return erase(AAt, AAt + 1); }
    void resize(size_t ACount)
    {
        Touch(std::min(ACount, FRows.size()));
        FRows.resize(ACount);
    }
    void resize(size_t ACount, const TTextRow& ARow)
    {
        Touch(std::min(ACount, FRows.size()));
        FRows.resize(ACount, ARow);
    }
    void assign(size_t ACount, const TTextRow& ARow)
    {
        TouchAll();
        FRows.assign(ACount, ARow);
    }
    void clear()
    {
        TouchAll();
        FRows.clear();
    }
    void reserve(size_t ACount) { FRows.reserve(ACount); }

    // ---- what changed
    // The storage as it is now: a stamp to ask FirstChangedSince with later.
    // Starts a new epoch.
    TRowsStamp Stamp() const
    {
        FClosed.push_back(FLow);
        if (FClosed.size() > KeptEpochs) {
            FClosed.erase(FClosed.begin());
            ++FOldest;
        }
        FLow = None;
        return {FId, ++FEpoch};
    }
    // The lowest row that may have changed since AStamp was taken (size()
    // when none did); 0 for a stamp of another storage or an epoch too old.
    size_t FirstChangedSince(const TRowsStamp& AStamp) const
    {
        if (AStamp.Store != FId || AStamp.Epoch < FOldest || AStamp.Epoch > FEpoch)
            return 0;
        size_t low = FLow;
        // Closed epoch e sits at FClosed[e - FOldest]; the stamp's epoch and later count.
        for (size_t i = size_t(AStamp.Epoch - FOldest); i < FClosed.size(); ++i)
            low = std::min(low, FClosed[i]);
        return std::min(low, FRows.size());
    }

private:
    static constexpr size_t None = std::numeric_limits<size_t>::max();
    static constexpr size_t KeptEpochs = 64;
    static std::uint64_t NewId()
    {
        static std::atomic<std::uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
    void Touch(size_t ARow) { FLow = std::min(FLow, ARow); }
    void TouchAll() { FLow = 0; }

    TRows FRows;
    std::uint64_t FId = NewId();
    mutable std::uint64_t FEpoch = 0;  // the current epoch
    mutable std::uint64_t FOldest = 0; // epoch of FClosed[0]
    mutable size_t FLow = None;        // lowest row marked in the current epoch
    mutable std::vector<size_t> FClosed; // lowest row marked in each closed epoch
};

} // namespace jx::foundation
