// The column filters of the string grid: building the value lists, the
// choices of the filter popups, the filtered row map and the filter text.
#include "touchui/FStringGridCore.h"

#include "touchui/QVConsts.h"

#include <algorithm>
#include <utility>

namespace jx::touchui {

QString TColFilter::ItemCaption(int I) const
{
    if (I == 0)
        return Header;
    if (I < 1 || I > Values.size())
        return QString();
    return QStringLiteral("->") + Values[I - 1];
}

// ---- filters ---------------------------------------------------------------

bool TFStringGridCore::OwnFilterListHandling(int ACol) const
{
    if (!OnGetFilterEntries)
        return false;
    QStringList L;
    OnGetFilterEntries(ACol, L);
    return !L.isEmpty();
}

// Collects the distinct values of one column, then carries the old choices over by text, since
// positions may have shifted. F.Values and F.Sel must stay untouched until that matching is done.
void TFStringGridCore::BuildFilter(int ACol, TColFilter& F)
{
    QStringList Source;
    if (OnGetFilterEntries)
        OnGetFilterEntries(ACol, Source);
    const bool Own = !Source.isEmpty();
    QStringList Values;
    // Texts are compared without case and the first spelling met is kept: "Pump", " pump " and
    // "PUMP" give the single entry "Pump". Blank cells never become an entry.
    auto Add = [&Values](const QString& S) {
        const QString T = S.trimmed();
        if (T.isEmpty())
            return;
        for (const QString& V : Values)
            if (V.compare(T, Qt::CaseInsensitive) == 0)
                return;
        Values << T;
    };
    if (Own) {
        for (const QString& S : Source)
            Add(S);
    } else {
        bool InGroup = false;
        for (size_t r = 1; r < FRows.size(); ++r) {
            const QString& S = std::as_const(FRows)[r][ACol];
            if (ACol == 0) {
                // Column 0 groups rows: only the first cell of each run of
                // non-blank cells is offered.
                const bool Blank = S.trimmed().isEmpty();
                if (!Blank && !InGroup)
                    Add(S);
                InGroup = !Blank;
            } else {
                Add(S);
            }
        }
    }
    if (F.Sorted)
        Values.sort(Qt::CaseInsensitive);
    // Keep the choices that still exist.
    std::vector<bool> Sel(size_t(Values.size()) + 1, false);
    bool Any = false;
    for (int i = 0; i < Values.size(); ++i)
        for (int j = 0; j < F.Values.size(); ++j)
            if (F.IsSelected(j + 1) && F.Values[j].compare(Values[i], Qt::CaseInsensitive) == 0) {
                Sel[size_t(i) + 1] = true;
                Any = true;
            }
    // When none of the chosen values exists any more, the column falls back to "all" instead of
    // hiding rows for a value that is gone.
    if (!Any)
        Sel[0] = true;
    F.Values = Values;
    F.Sel = Sel;
    F.Header = FRows.empty() ? QString() : std::as_const(FRows)[0][ACol].trimmed();
}

bool TFStringGridCore::AddRowToFilters(int AFullRow)
{
    // Row 0 is the header and never supplies values. A false result leaves the filters unchanged,
    // so the caller has to rebuild them.
    if (FFiltersDirty || FFilters.size() != size_t(FColCount) || AFullRow < 1 || AFullRow >= int(FRows.size()))
        return false;
    // A list of the caller's own is not the data's: it is asked again.
    for (int c = 0; c < FColCount; ++c)
        if (FFilters[size_t(c)].Mode != fsNone && OwnFilterListHandling(c))
            return false;
    const jx::foundation::TTextRow& R = std::as_const(FRows)[size_t(AFullRow)];
    for (int c = 0; c < FColCount; ++c) {
        TColFilter& F = FFilters[size_t(c)];
        if (F.Mode == fsNone)
            continue;
        // What a build over every row adds for this row: column 0 only the
        // first cell of a run of non-blank cells.
        const bool InGroup =
            c == 0 && AFullRow > 1 && !std::as_const(FRows)[size_t(AFullRow) - 1][0].trimmed().isEmpty();
        const QString T = InGroup ? QString() : R[c].trimmed();
        bool Known = T.isEmpty();
        for (qsizetype i = 0; !Known && i < F.Values.size(); ++i)
            Known = F.Values[i].compare(T, Qt::CaseInsensitive) == 0;
        if (!Known) {
            qsizetype At = F.Values.size();
            // The binary search relies on the list being in the same caseless order that
            // BuildFilter sorts it into. An unsorted list takes the new value at its end.
            if (F.Sorted)
                At = std::lower_bound(F.Values.cbegin(), F.Values.cend(), T,
                                      [](const QString& a, const QString& b) {
                                          return a.compare(b, Qt::CaseInsensitive) < 0;
                                      })
                     - F.Values.cbegin();
            F.Values.insert(At, T);
            // The flag goes one place further than the value because of entry 0. With values Fan,
            // Valve and Valve chosen, Pump goes to value position 1 and its false flag to position
            // 2, so Valve's flag moves along with it to position 3.
            F.Sel.insert(F.Sel.begin() + At + 1, false);
        }
    }
    NormalizeFilterChoices();
    return true;
}

void TFStringGridCore::NormalizeFilterChoices()
{
    // The choices that exist stand (a new value is never chosen), "all"
    // where there is none, as a build keeps them.
    for (TColFilter& F : FFilters) {
        if (F.Mode == fsNone)
            continue;
        F.Sel.resize(size_t(F.Values.size()) + 1, false);
        // Entry 0 is derived from the others here: it is set exactly when no single value is
        // chosen, whatever it held before.
        F.Sel[0] = std::find(F.Sel.begin() + 1, F.Sel.end(), true) == F.Sel.end();
    }
}

void TFStringGridCore::UpdateFilters()
{
    if (FFiltersDirty || FFilters.size() != size_t(FColCount))
        AddStrGridColPopups();
    else
        NormalizeFilterChoices();
}

void TFStringGridCore::AddStrGridColPopups()
{
    // Cleared, and the vector sized, before the callbacks run: a callback that asks for Filter()
    // then passes EnsureFilters without starting another build.
    FFiltersDirty = false;
    FFilters.resize(size_t(FColCount));
    if (!OnHasFilter) {
        FFilters.assign(size_t(FColCount), TColFilter());
        return;
    }
    for (int c = 0; c < FColCount; ++c) {
        TSGSelection Mode = fsNone;
        bool Sorted = false;
        OnHasFilter(c, Mode, Sorted);
        TColFilter& F = FFilters[size_t(c)];
        // A hidden column loses its filter and its choices, so it cannot hide rows while it is not
        // shown itself.
        if (Mode == fsNone || ColWidths(c) <= 0) {
            F = TColFilter();
            continue;
        }
        F.Mode = Mode;
        F.Sorted = Sorted;
        BuildFilter(c, F);
    }
}

void TFStringGridCore::EnsureFilters()
{
    if (FFiltersDirty || FFilters.size() != size_t(FColCount))
        AddStrGridColPopups();
}

// The reference points into FFilters, so it must not be kept across a call that rebuilds or
// resizes the filters. A column out of range gets a shared default filter.
const TColFilter& TFStringGridCore::Filter(int ACol)
{
    EnsureFilters();
    static const TColFilter None;
    return ACol >= 0 && ACol < int(FFilters.size()) ? FFilters[size_t(ACol)] : None;
}

// Flags missing from Sel count as not chosen and surplus ones are ignored, so F.Sel keeps its
// length. The visible rows stay as they are until ApplyFilters runs.
void TFStringGridCore::SetFilterFlags(int ACol, const std::vector<bool>& Sel)
{
    EnsureFilters();
    if (ACol < 0 || ACol >= int(FFilters.size()))
        return;
    TColFilter& F = FFilters[size_t(ACol)];
    for (size_t i = 0; i < F.Sel.size(); ++i)
        F.Sel[i] = i < Sel.size() && Sel[i];
}

// Toggles the entry. From flags 1,0,0, choosing item 2 gives 0,0,1 in both modes; choosing item 1
// next gives 0,1,0 for fsSingle and 0,1,1 otherwise. Only the flags change here; ApplyFilters
// brings them to the view.
void TFStringGridCore::ChooseFilterItem(int ACol, int I)
{
    EnsureFilters();
    if (ACol < 0 || ACol >= int(FFilters.size()))
        return;
    TColFilter& F = FFilters[size_t(ACol)];
    if (F.Mode == fsNone || I < 0 || I >= int(F.Sel.size()))
        return;
    const bool Now = !F.Sel[size_t(I)];
    if (F.Mode == fsSingle)
        std::fill(F.Sel.begin(), F.Sel.end(), false);
    else if (Now && I > 0)
        F.Sel[0] = false; // entry 0 stands for all entries
    F.Sel[size_t(I)] = Now;
}

QString TFStringGridCore::FilterCaption(int ACol)
{
    const TColFilter& F = Filter(ACol);
    if (F.Mode == fsNone)
        return QString();
    if (F.IsSelected(0))
        return F.Header;
    QStringList Parts;
    for (int i = 1; i < F.Count(); ++i)
        if (F.IsSelected(i))
            Parts << F.ItemCaption(i);
    // Neither "all" nor a value is chosen, for example after the set entry of a single choice was
    // toggled off.
    if (Parts.isEmpty())
        return QStringLiteral("[..]");
    if (F.Mode == fsSingle)
        return Parts.first();
    return Parts.join(QStringLiteral(", "));
}

QStringList TFStringGridCore::ChosenValues(const TColFilter& F) const
{
    QStringList L;
    for (int i = (F.Mode == fsMulti ? 1 : 0); i < F.Count(); ++i)
        if (F.IsSelected(i) && i > 0)
            L << F.Values[i - 1];
    if (F.Sorted)
        L.sort(Qt::CaseInsensitive);
    return L;
}

// Rebuilds the row map from the full grid each time. All rows start as kept and each column can
// only drop some, so a row must pass every restricting column, in whatever order they are tested.
void TFStringGridCore::ApplyFilters()
{
    EnsureFilters();
    const bool WasFiltered = FFiltered;
    // Saved only on the way into a filtered view. While one is active FFixedRows holds the view's
    // own 0 or 1, which would overwrite the count to restore later.
    if (!WasFiltered)
        FFixedRowsUnfiltered = FFixedRows;
    // Candidate rows: every data row of the full grid.
    std::vector<char> Keep(FRows.size(), 1);
    if (!Keep.empty())
        Keep[0] = 0;
    bool Restricted = false;
    for (int c = 0; c < FColCount; ++c) {
        TColFilter& F = FFilters[size_t(c)];
        if (F.Mode == fsNone || F.Count() <= 1)
            continue;
        // "All" wins over single choices still marked beside it; in fsMulti those are cleared so
        // that they do not come back later.
        if (F.IsSelected(0)) {
            if (F.Mode == fsMulti)
                for (size_t i = 1; i < F.Sel.size(); ++i)
                    F.Sel[i] = false;
            continue;
        }
        Restricted = true;
        const QStringList List = ChosenValues(F);
        auto InList = [&List](const QString& S) { return List.contains(S.trimmed(), Qt::CaseInsensitive); };
        if (OnIsInList && OwnFilterListHandling(c)) {
            // The callback gets the full-grid row number, not a visible one, and is asked only
            // about rows that earlier columns kept.
            for (size_t r = 1; r < FRows.size(); ++r)
                if (Keep[r] && !OnIsInList(List, c, int(r)))
                    Keep[r] = 0;
        } else if (c == 0) {
            // A matching row keeps its group: the rows below it down to and
            // including the next blank row.
            bool InGroup = false;
            // With column 0 holding "P1", "x", "", "P2" in rows 1 to 4 and P1 chosen, rows 1 to 3
            // stay and row 4 goes. The blank row is tested before it ends the group, so it is kept
            // as the separator.
            for (size_t r = 1; r < FRows.size(); ++r) {
                const QString& S = std::as_const(FRows)[r][0];
                const bool Blank = S.trimmed().isEmpty();
                if (!InGroup && !Blank && InList(S))
                    InGroup = true;
                if (!InGroup)
                    Keep[r] = 0;
                if (Blank)
                    InGroup = false;
            }
        } else {
            for (size_t r = 1; r < FRows.size(); ++r) {
                const QString& S = std::as_const(FRows)[r][c];
                // A blank cell passes, since blanks are never offered as a choice and could not be
                // selected.
                if (!S.trimmed().isEmpty() && !InList(S))
                    Keep[r] = 0;
            }
        }
    }
    FRowSet.Clear();
    if (!Restricted) {
        FFiltered = false;
        // The saved count is limited so that at least one row stays unfixed: 2 fixed rows with
        // only 2 rows left become 1.
        FFixedRows = std::min(FFixedRowsUnfiltered, std::max(int(FRows.size()) - 1, 0));
    } else {
        FFiltered = true;
        std::vector<int> Kept;
        for (size_t r = 1; r < FRows.size(); ++r)
            if (Keep[r])
                Kept.push_back(int(r));
        // Blank separator rows never follow each other.
        for (size_t i = 0; i < Kept.size(); ++i) {
            const bool Blank = std::as_const(FRows)[size_t(Kept[i])][0].trimmed().isEmpty();
            const bool NextBlank =
                i + 1 < Kept.size() && std::as_const(FRows)[size_t(Kept[i + 1])][0].trimmed().isEmpty();
            // Of a run of blank rows the last one stays. Blankness is judged by column 0 alone.
            if (!(Blank && NextBlank))
                FRowSet.Add(TDataObject(Kept[i]));
        }
        // RowCount() depends on the filtered state and the row map, so both have to be set before
        // this line.
        FFixedRows = RowCount() < 2 ? 0 : 1;
    }
    Reset();
    // Called last, so the callback finds the new row map and fixed rows in place.
    if (OnChanged)
        OnChanged();
}

// Writes one part per column, each closed by ";", and at least two parts even for a one-column
// grid. Three columns with a filter only on the middle one, Pump chosen, give ";->Pump;;".
QString TFStringGridCore::GetFilter()
{
    EnsureFilters();
    QString S;
    for (int c = 0; c < std::max(FColCount, 2); ++c) {
        if (c < FColCount && FFilters[size_t(c)].Mode != fsNone)
            S += FilterCaption(c);
        S += ';';
    }
    return S;
}

// Reads the form GetFilter writes and applies it. Columns beyond the last part keep their present
// choices.
void TFStringGridCore::SetFilter(const QString& AFilter)
{
    EnsureFilters();
    const QStringList Parts = AFilter.split(';');
    for (int c = 0; c < FColCount && c < Parts.size(); ++c) {
        TColFilter& F = FFilters[size_t(c)];
        if (F.Mode == fsNone || F.Count() <= 1)
            continue;
        const QString Part = Parts[c];
        // A header caption, an empty part or "[..]" lacks the mark and selects "all".
        if (!Part.trimmed().startsWith(QStringLiteral("->"))) {
            std::fill(F.Sel.begin(), F.Sel.end(), false);
            F.Sel[0] = true;
            continue;
        }
        QStringList Values;
        QString Rest = Part;
        while (!Rest.trimmed().isEmpty()) {
            // Each pass drops the two characters of "->" and takes the text up to the next comma:
            // "->Pump, ->Valve" yields Pump, then Valve.
            Rest = Rest.trimmed().mid(2);
            const int P = Rest.indexOf(',');
            Values << (P < 0 ? Rest : Rest.left(P)).trimmed();
            Rest = P < 0 ? QString() : Rest.mid(P + 1);
        }
        F.Sel[0] = false;
        // Values the column no longer offers are dropped silently. If none matches, no entry is
        // set at all, because entry 0 was already cleared.
        for (int i = 1; i < F.Count(); ++i)
            F.Sel[size_t(i)] = Values.contains(F.Values[i - 1], Qt::CaseInsensitive);
    }
    ApplyFilters();
}

} // namespace jx::touchui
