#pragma once
// One flag or one integer per entry: the selection flags of the buttons and
// the row map of the grid's filtered view.
#include <QString>
#include <vector>

namespace jx::touchui {

// The two views share one storage: bVal reads the integer as a flag.
class TDataObject {
public:
    explicit TDataObject(bool ABool) : iVal(ABool ? 1 : 0) {}
    explicit TDataObject(int AInt) : iVal(AInt) {}
    bool bVal() const { return iVal != 0; }
    void SetbVal(bool B) { iVal = B ? 1 : 0; }
    int iVal = 0;
};

// Owns its items (values in one vector, so clearing frees them).
class TDataList {
public:
    int Count() const { return int(FItems.size()); }
    TDataObject& operator[](int I) { return FItems[size_t(I)]; }
    const TDataObject& operator[](int I) const { return FItems[size_t(I)]; }
    void Add(const TDataObject& O) { FItems.push_back(O); }
    void Insert(int I, const TDataObject& O) { FItems.insert(FItems.begin() + I, O); }
    void Delete(int I) { FItems.erase(FItems.begin() + I); }
    void Clear() { FItems.clear(); }
    void Reserve(int N) { FItems.reserve(size_t(N)); }
    // The first item whose iVal equals AInt, nullptr when none.
    const TDataObject* IsInList(int AInt) const;
    // Every iVal followed by a comma, in list order.
    QString GetText() const;
    std::vector<TDataObject>& Items() { return FItems; }
    const std::vector<TDataObject>& Items() const { return FItems; }

private:
    std::vector<TDataObject> FItems;
};

} // namespace jx::touchui
