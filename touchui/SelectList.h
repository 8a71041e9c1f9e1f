#pragma once
// Entry list of a text field: the texts entered before, kept in a section of
// the configuration file, with a case-insensitive sorted view for searches.
#include <QString>
#include <QStringList>

namespace jx::touchui {

enum TInsertMode { imNoInsert, imAutoInsert, imAskBeforeInsert, imNoSelList, imOnlyListEntries, imLocked };

class TSelectList {
public:
    explicit TSelectList(const QString& ASectionName = QString(), int MaxSize = 1000);

    QString SectionName() const { return FSectionName; }
    void SetSectionName(const QString& S) { FSectionName = S; }
    int MaxCount = 1000;
    int ActIndex = -1;
    // The INI file; empty means the control set's ListFileName.
    QString FileName;

    int Count() const { return int(FItems.size()); }
    const QStringList& Items() const { return FItems; }
    bool Contains(const QString& S) const { return FItems.contains(S, Qt::CaseSensitive); }
    bool AddToList(const QString& S);
    bool Remove(const QString& S);
    void Clear() { FItems.clear(); ActIndex = -1; }
    QStringList SortedView() const;
    // Fills AList with the sorted view; returns the position of S in it (or
    // where S would be inserted).
    int FillList(QStringList& AList, const QString& S);
    QString GetSortedItem(int Idx) const;
    // Entries of the sorted view that begin with S (ignoring letter case).
    QStringList Matching(const QString& S) const;

    // Reads the section; true when it existed. Mode takes the stored insert
    // mode (unchanged when none is stored).
    bool Load(TInsertMode& Mode);
    bool Store(TInsertMode Mode);
    bool Loaded() const { return FLoaded; }

private:
    QString File() const;
    QString FSectionName;
    QStringList FItems;
    bool FLoaded = false;
};

} // namespace jx::touchui
