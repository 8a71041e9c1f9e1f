/*
 * Holds a string table as full data rows, row 0 being the header, and shows either the whole of it
 * or, while filtered, the header plus the rows listed in FRowSet. Public methods take visible row
 * numbers, which MapRow turns into indexes of FRows. The cells of a row, FColWidths and FFilters
 * run parallel, one entry a column, so a column change has to touch all three. Methods such as
 * InsertRow announce the new size through OnRowColChange first, then change the data, then reset
 * the observer and finally call Changed, which marks the filters for rebuilding.
 */
#include "touchui/FStringGridCore.h"

#include "touchui/QVConsts.h"

#include <algorithm>
#include <utility>

namespace jx::touchui {

using jx::foundation::TTextRow;

TFStringGridCore::TFStringGridCore()
{
    // BlankRow, the widths and the filters all take their length from FColCount, so the new grid
    // starts with matching column entries.
    FRows.assign(5, BlankRow());
    FColWidths.assign(size_t(FColCount), FDefaultColWidth);
    FFilters.resize(size_t(FColCount));
    // Qt has no list separator of its own; a comma as where the locale gives none.
    FListSeparator = ',';
}

// Also replaces the file name, so a file name of its own has to be set after the name.
void TFStringGridCore::SetName(const QString& AName)
{
    FName = AName;
    FFileName = AName + QStringLiteral(".CSV");
}

TTextRow TFStringGridCore::BlankRow() const
{
    return TTextRow(QStringList(), FColCount);
}

void TFStringGridCore::ResizeRows()
{
    // Exactly one cell a column.
    for (size_t r = 0; r < FRows.size(); ++r)
        if (std::as_const(FRows)[r].size() != FColCount)
            FRows[r] = std::as_const(FRows)[r].resized(FColCount);
}

int TFStringGridCore::RowCount() const
{
    // FRowSet leaves out the header, hence the one added: three listed rows make a count of 4.
    return FFiltered ? FRowSet.Count() + 1 : int(FRows.size());
}

// Gives the data row behind a visible row, or -1 when there is none. With FRowSet holding 3 and 7,
// visible row 0 is 0, row 2 is 7 and row 3 gives -1.
int TFStringGridCore::MapRow(int ARow) const
{
    if (ARow < 0)
        return -1;
    if (!FFiltered)
        return ARow < int(FRows.size()) ? ARow : -1;
    if (ARow == 0)
        return 0;
    return ARow <= FRowSet.Count() ? FRowSet[ARow - 1].iVal : -1;
}

// Takes a data row, not a visible one; a position outside the grid reads as an empty string.
QString TFStringGridCore::FullCell(int ACol, int AFullRow) const
{
    if (ACol < 0 || ACol >= FColCount || AFullRow < 0 || AFullRow >= int(FRows.size()))
        return QString();
    return FRows[size_t(AFullRow)].at(ACol);
}

QString TFStringGridCore::Cells(int ACol, int ARow) const
{
    return FullCell(ACol, MapRow(ARow));
}

void TFStringGridCore::SetCells(int ACol, int ARow, const QString& S)
{
    const int F = MapRow(ARow);
    if (ACol < 0 || ACol >= FColCount || F < 0)
        return;
    const TTextRow& R = std::as_const(FRows)[size_t(F)];
    // Writing the same text again ends here, so it neither marks the filters for rebuilding nor
    // notifies the observer.
    if (R.cellEquals(ACol, S))
        return;
    FRows[size_t(F)] = R.withCell(ACol, S);
    FFiltersDirty = true;
    // The observer gets the visible row it was called with, not the data row F.
    if (FObserver)
        FObserver->GridCellChanged(ACol, ARow);
}

QStringList TFStringGridCore::Rows(int ARow) const
{
    const int F = MapRow(ARow);
    // A row outside the view reads as a full set of empty cells, so callers can index by column
    // without checking.
    if (F < 0)
        return BlankRow().toList();
    return FRows[size_t(F)].toList();
}

TTextRow TFStringGridCore::TextRow(int ARow) const
{
    const int F = MapRow(ARow);
    return F < 0 ? BlankRow() : FRows[size_t(F)];
}

void TFStringGridCore::SetRows(int ARow, const QStringList& Cells)
{
    const int F = MapRow(ARow);
    if (F < 0)
        return;
    FRows[size_t(F)] = TTextRow(Cells, FColCount);
    FFiltersDirty = true;
    Reset();
}

void TFStringGridCore::AppendRow(const QStringList& Cells)
{
    AppendRow(TTextRow(Cells, FColCount));
}

// Adds the row at the end of the data. In a filtered view it is shown at once, whatever the
// filters have selected. The filters are marked for rebuilding only when AddRowToFilters cannot
// take in the new row, which spares a rebuild for each row of a long series.
void TFStringGridCore::AppendRow(const TTextRow& Cells)
{
    const int Old = RowCount();
    if (OnRowColChange)
        OnRowColChange(Old + 1, FColCount);
    FRows.push_back(Cells.size() == FColCount ? Cells : Cells.resized(FColCount));
    if (FFiltered)
        FRowSet.Add(TDataObject(int(FRows.size()) - 1));
    if (!AddRowToFilters(int(FRows.size()) - 1))
        FFiltersDirty = true;
    // First and last new visible row, both inclusive; Old was counted before the row went in, so
    // it is the new row's own index.
    if (FObserver)
        FObserver->GridRowsAppended(Old, Old);
}

void TFStringGridCore::ClearRow(int ARow)
{
    SetRows(ARow, QStringList());
}

int TFStringGridCore::ColWidths(int ACol) const
{
    return ACol >= 0 && ACol < int(FColWidths.size()) ? FColWidths[size_t(ACol)] : 0;
}

void TFStringGridCore::SetColWidths(int ACol, int Width)
{
    // An unchanged width returns before Reset, so repeated calls cost the observer nothing.
    if (ACol < 0 || ACol >= int(FColWidths.size()) || FColWidths[size_t(ACol)] == Width)
        return;
    // A column's filter depends on whether it is shown, not on its width.
    if ((FColWidths[size_t(ACol)] > 0) != (Width > 0))
        FFiltersDirty = true;
    else if (!FFiltersDirty)
        NormalizeFilterChoices();
    // Stored after the test above, which needs the old width: going from 80 to 0 hides the column
    // and marks the filters, going from 80 to 120 does not.
    FColWidths[size_t(ACol)] = Width;
    Reset();
}

void TFStringGridCore::SetDefaultColWidth(int W)
{
    FDefaultColWidth = std::max(W, 0);
    // Overwrites the width of every existing column, hidden ones included, so individual widths
    // have to be set afterwards.
    FColWidths.assign(size_t(FColCount), FDefaultColWidth);
    FFiltersDirty = true;
    Reset();
}

void TFStringGridCore::Changed()
{
    FFiltersDirty = true;
    if (OnChanged)
        OnChanged();
}

void TFStringGridCore::Reset()
{
    if (FObserver)
        FObserver->GridReset();
}

// Counts visible rows and keeps at least the header. OnRowColChange is called even when the count
// turns out to be the same, but nothing else happens then.
void TFStringGridCore::SetRowCount(int Value)
{
    Value = std::max(Value, 1);
    const int Old = RowCount();
    if (OnRowColChange)
        OnRowColChange(Value, FColCount);
    if (Value == Old)
        return;
    if (Value > Old) {
        // New rows start empty; in a filtered view they go to the end of the
        // data and are shown.
        const int First = int(FRows.size());
        const TTextRow Blank = BlankRow();
        for (int i = Old; i < Value; ++i) {
            FRows.push_back(Blank);
            if (FFiltered)
                FRowSet.Add(TDataObject(int(FRows.size()) - 1));
        }
        Q_UNUSED(First);
        if (FObserver)
            FObserver->GridRowsAppended(Old, Value - 1);
    } else {
        // Dropping visible rows drops the data rows they show; rows a filter
        // hides stay.
        if (FFiltered) {
            // The data rows are collected before any is removed, as removal renumbers FRowSet.
            // With FRowSet holding 2, 5 and 7, a cut from 4 visible rows to 2 drops visible rows 2
            // and 3, which are data rows 5 and 7.
            std::vector<int> Drop;
            for (int r = Value; r < Old; ++r)
                Drop.push_back(MapRow(r));
            RemoveFullRows(Drop);
        } else {
            FRows.resize(size_t(Value));
        }
        // At least one row must remain that is not fixed, so a single remaining row leaves no
        // fixed rows.
        if (FFixedRows >= Value)
            FFixedRows = Value - 1;
        Reset();
    }
    Changed();
}

void TFStringGridCore::SetColCount(int Value)
{
    Value = std::max(Value, 1);
    if (OnRowColChange)
        OnRowColChange(RowCount(), Value);
    if (Value == FColCount)
        return;
    // Set before ResizeRows, which cuts or pads the rows to this count.
    FColCount = Value;
    ResizeRows();
    FColWidths.resize(size_t(Value), FDefaultColWidth);
    // Filters of the columns that stay are replaced as well, not just those at the changed end.
    FFilters.assign(size_t(Value), TColFilter());
    if (FFixedCols >= Value)
        FFixedCols = Value - 1;
    Reset();
    Changed();
}

void TFStringGridCore::SetFixedRows(int Value)
{
    // Fixed rows stay fewer than the visible rows; a grid with just the header gets 0.
    Value = std::clamp(Value, 0, std::max(RowCount() - 1, 0));
    FFixedRows = Value;
    // Remembered only outside a filter, so that GridToCopyStr can bring back the count the full
    // grid had.
    if (!FFiltered)
        FFixedRowsUnfiltered = Value;
    Reset();
}

void TFStringGridCore::SetFixedCols(int Value)
{
    FFixedCols = std::clamp(Value, 0, std::max(FColCount - 1, 0));
    Reset();
}

// Leaves the filtered view and shows the full data again, dropping the selected filter values.
// Without a filter it returns early and those selections stay.
void TFStringGridCore::GridToCopyStr()
{
    if (!FFiltered)
        return;
    FFiltered = false;
    FRowSet.Clear();
    // The remembered count is limited again because rows may have been deleted while the filter
    // was on.
    FFixedRows = std::min(FFixedRowsUnfiltered, std::max(int(FRows.size()) - 1, 0));
    for (TColFilter& F : FFilters)
        std::fill(F.Sel.begin(), F.Sel.end(), false);
    FFiltersDirty = true;
    Reset();
}

void TFStringGridCore::InsertFullRow(int At)
{
    FRows.insert(FRows.cbegin() + At, BlankRow());
    // FRowSet holds data indexes, so entries at or behind the new row move up by one. The new row
    // itself is not listed; InsertRow does that for a filtered view.
    for (TDataObject& O : FRowSet.Items())
        if (O.iVal >= At)
            ++O.iVal;
}

// Removes data rows given in any order, duplicates allowed; the header and indexes past the end
// are ignored. One pass over the rows replaces single erases, which would shift the remaining rows
// each time.
void TFStringGridCore::RemoveFullRows(std::vector<int> FullRows)
{
    std::sort(FullRows.begin(), FullRows.end());
    FullRows.erase(std::unique(FullRows.begin(), FullRows.end()), FullRows.end());
    FullRows.erase(std::remove_if(FullRows.begin(), FullRows.end(),
                                  [this](int r) { return r < 1 || r >= int(FRows.size()); }),
                   FullRows.end());
    if (FullRows.empty())
        return;
    // New index of every old row (-1 removed), then one compaction pass.
    std::vector<int> NewIndex(FRows.size());
    // k walks the sorted list alongside r, which is why the list had to be sorted and free of
    // duplicates. Removing 1 and 3 out of five rows gives the new indexes 0, -1, 1, -1, 2.
    size_t k = 0;
    int Next = 0;
    for (size_t r = 0; r < FRows.size(); ++r) {
        if (k < FullRows.size() && FullRows[k] == int(r)) {
            NewIndex[r] = -1;
            ++k;
        } else {
            NewIndex[r] = Next++;
        }
    }
    std::vector<TTextRow> Kept;
    Kept.reserve(size_t(Next));
    for (size_t r = 0; r < FRows.size(); ++r)
        if (NewIndex[r] >= 0)
            Kept.push_back(std::move(FRows[r]));
    FRows = std::move(Kept);
    // The visible rows are renumbered through the same table and keep their order; removed ones
    // drop out. In the example above, a set of 1, 2, 4 becomes 1, 2.
    TDataList Map;
    for (const TDataObject& O : FRowSet.Items())
        if (NewIndex[size_t(O.iVal)] >= 0)
            Map.Add(TDataObject(NewIndex[size_t(O.iVal)]));
    FRowSet = Map;
}

void TFStringGridCore::InsertRow(int AtRow)
{
    AtRow = std::clamp(AtRow, 0, RowCount());
    if (OnRowColChange)
        OnRowColChange(RowCount() + 1, FColCount);
    if (!FFiltered) {
        InsertFullRow(AtRow);
    } else {
        // The new row goes before the data row that visible row AtRow shows
        // (at the end of the data below the last visible row).
        const int At = (AtRow >= 1 && AtRow <= FRowSet.Count()) ? MapRow(AtRow) : int(FRows.size());
        // InsertFullRow must run first, so that the entry added next is not shifted with the
        // others. With FRowSet 2, 5, 7 and AtRow 2, At is 5: the set becomes 2, 6, 8 and then 2,
        // 5, 6, 8.
        InsertFullRow(std::max(At, 1));
        FRowSet.Insert(std::clamp(AtRow - 1, 0, FRowSet.Count()), TDataObject(std::max(At, 1)));
    }
    Reset();
    Changed();
}

void TFStringGridCore::InsertCol(int AtCol)
{
    AtCol = std::clamp(AtCol, 0, FColCount);
    if (OnRowColChange)
        OnRowColChange(RowCount(), FColCount + 1);
    ++FColCount;
    for (size_t r = 0; r < FRows.size(); ++r)
        FRows[r] = std::as_const(FRows)[r].inserted(AtCol, QString());
    // Width and filter go in at the same position as the new cell, or the later columns would take
    // over their neighbours' settings.
    FColWidths.insert(FColWidths.begin() + AtCol, FDefaultColWidth);
    FFilters.insert(FFilters.begin() + AtCol, TColFilter());
    Reset();
    Changed();
}

void TFStringGridCore::MoveColumn(int AFrom, int ATo)
{
    if (AFrom == ATo || AFrom < 0 || ATo < 0 || AFrom >= FColCount || ATo >= FColCount)
        return;
    // Both positions must exist in each row before its cells are moved.
    ResizeRows();
    for (size_t r = 0; r < FRows.size(); ++r)
        FRows[r] = std::as_const(FRows)[r].moved(AFrom, ATo);
    const int W = FColWidths[size_t(AFrom)];
    FColWidths.erase(FColWidths.begin() + AFrom);
    // ATo is the final position, counted after the erase: moving 0 to 2 turns A, B, C, D into B,
    // C, A, D.
    FColWidths.insert(FColWidths.begin() + ATo, W);
    const TColFilter F = FFilters[size_t(AFrom)];
    FFilters.erase(FFilters.begin() + AFrom);
    FFilters.insert(FFilters.begin() + ATo, F);
    Reset();
    Changed();
}

void TFStringGridCore::DeleteRows(int Top, int Bottom)
{
    std::vector<int> V;
    // Bottom is included, and a Top of 0 is raised to 1 to keep the header.
    for (int r = std::max(Top, 1); r <= Bottom; ++r)
        V.push_back(r);
    DeleteRowList(V);
}

void TFStringGridCore::DeleteRowList(std::vector<int> VisibleRows)
{
    bool Deleted = false;
    if (RowCount() >= 2) {
        // All visible numbers are translated before the removal, since they would point to other
        // data rows afterwards.
        std::vector<int> Full;
        for (int r : VisibleRows)
            if (r >= 1) {
                const int F = MapRow(r);
                if (F >= 1)
                    Full.push_back(F);
            }
        Deleted = !Full.empty();
        RemoveFullRows(Full);
        // An unfiltered grid keeps one empty data row under its header when the last one is
        // deleted; a filtered view may shrink to the header alone.
        if (FRows.size() < 2 && !FFiltered)
            FRows.push_back(BlankRow());
    } else if (!FFiltered && FRows.size() >= 2) {
        // Nothing to delete: the first data row is emptied.
        const TTextRow Blank = BlankRow();
        Deleted = std::as_const(FRows)[1] != Blank;
        FRows[1] = Blank;
    }
    FFixedRows = std::min(RowCount() - 1, FFixedRows);
    if (Deleted)
        FModified = true; // the data differs from the file now
    Reset();
    Changed();
}

// Adds the rows visible in AGrid, so rows its filter hides are left out. Columns it has and this
// grid lacks are added even when it brings no data rows.
void TFStringGridCore::Append(const TFStringGridCore& AGrid)
{
    const int First = int(FRows.size());
    const int Add = AGrid.RowCount() - 1;
    if (Add <= 0 && AGrid.ColCount() == 0)
        return;
    // Columns matched by header, missing ones added at the right.
    std::vector<int> Target(size_t(AGrid.ColCount()));
    for (int c = 0; c < AGrid.ColCount(); ++c) {
        const QString H = AGrid.Cells(c, 0);
        int Found = -1;
        for (int i = 0; i < FColCount; ++i)
            if (std::as_const(FRows)[0].cellEquals(i, H)) {
                Found = i;
                break;
            }
        if (Found < 0) {
            ++FColCount;
            // The rows need the extra cell before the header text can be written into it.
            ResizeRows();
            FColWidths.push_back(FDefaultColWidth);
            FFilters.emplace_back();
            Found = FColCount - 1;
            FRows[0] = std::as_const(FRows)[0].withCell(Found, H);
        }
        Target[size_t(c)] = Found;
    }
    for (int r = 1; r <= Add; ++r) {
        // Starts with one empty cell for each column, so Target can index it and unmatched columns
        // stay empty.
        QStringList Row = BlankRow().toList();
        for (int c = 0; c < AGrid.ColCount(); ++c)
            Row[Target[size_t(c)]] = AGrid.Cells(c, r);
        FRows.push_back(TTextRow(Row));
        if (FFiltered)
            FRowSet.Add(TDataObject(int(FRows.size()) - 1));
    }
    Q_UNUSED(First);
    FFiltersDirty = true;
    Reset();
}

void TFStringGridCore::Assign(const TFStringGridCore& Source)
{
    // Clearing FRows below would empty the source too if it were this grid.
    if (&Source == this)
        return;
    FColCount = Source.ColCount();
    FRows.clear();
    // Copies the visible rows of the source; a filtered source thus becomes a smaller, unfiltered
    // grid here.
    for (int r = 0; r < Source.RowCount(); ++r)
        FRows.push_back(Source.TextRow(r));
    FColWidths = Source.FColWidths;
    FFixedRows = FFixedRowsUnfiltered = Source.FixedRows();
    FFixedCols = Source.FixedCols();
    FFiltered = false;
    FRowSet.Clear();
    FFilters.assign(size_t(FColCount), TColFilter());
    Reset();
    Changed();
}

// ---- widths -------------------------------------------------------------------------

namespace {
// What a fit over the rows measures of a cell: the text with its margins.
QString FitText(const QString& ACell) { return QStringLiteral("  ") + ACell + QLatin1Char(' '); }
} // namespace

void TFStringGridCore::AdjustWidths(bool AllRows, bool Expand, int ClientWidth,
                                    const std::function<int(const QString&)>& TextWidth, const QString& MeasureKey)
{
    // -1 marks a hidden column, which ApplyFitWidths leaves alone, while 0 would be a measured
    // width.
    std::vector<int> Widest(size_t(FColCount), -1);
    for (int c = 0; c < FColCount; ++c) {
        if (ColWidths(c) < 1)
            continue;
        int W = 0;
        if (AllRows) {
            for (int r = 0; r < RowCount(); ++r)
                W = std::max(W, TextWidth(FitText(Cells(c, r))));
        } else {
            W = TextWidth(' ' + Cells(c, 0).trimmed() + ' ');
        }
        Widest[size_t(c)] = W;
    }
    // The last fit is forgotten first, so a fit by header alone, in a filtered view or without a
    // MeasureKey leaves nothing for AdjustWidthsAppended to build on.
    FFitKey.clear();
    if (AllRows && !FFiltered && !MeasureKey.isEmpty()) {
        FFitWidths = Widest;
        FFitKey = MeasureKey;
        FFitRows = RowCount();
        FFitStamp = FRows.Stamp();
    }
    ApplyFitWidths(Widest, Expand, ClientWidth);
}

void TFStringGridCore::AdjustWidthsAppended(bool Expand, int ClientWidth,
                                            const std::function<int(const QString&)>& TextWidth,
                                            const QString& MeasureKey)
{
    // The widest texts of the last fit still stand when it measured every
    // row in the same way, the same columns are shown and no row it measured
    // has changed since: the rows from From on are new.
    const int From = FFitRows;
    bool Valid = !MeasureKey.isEmpty() && MeasureKey == FFitKey && !FFiltered && From >= 1
                 && FirstRowChangedSince(FFitStamp) >= From && FFitWidths.size() == size_t(FColCount);
    // A column hidden or shown since the last fit makes its result unusable: a newly shown one was
    // never measured.
    for (int c = 0; Valid && c < FColCount; ++c)
        Valid = (ColWidths(c) < 1) == (FFitWidths[size_t(c)] < 0);
    if (!Valid) {
        AdjustWidths(true, Expand, ClientWidth, TextWidth, MeasureKey);
        return;
    }
    std::vector<int> Widest = FFitWidths;
    for (int c = 0; c < FColCount; ++c) {
        if (Widest[size_t(c)] < 0)
            continue;
        // Only the new rows are measured, since a column's widest text can only grow by appending:
        // 90 before and 70, 110 in the new rows gives 110.
        for (int r = From; r < RowCount(); ++r)
            Widest[size_t(c)] = std::max(Widest[size_t(c)], TextWidth(FitText(Cells(c, r))));
    }
    FFitWidths = Widest;
    FFitRows = RowCount();
    FFitStamp = FRows.Stamp();
    ApplyFitWidths(Widest, Expand, ClientWidth);
}

// Limits each shown column to 10 to 150 pixels, then stretches the columns if room is left; it
// does not shrink them to fit ClientWidth.
void TFStringGridCore::ApplyFitWidths(const std::vector<int>& Widest, bool Expand, int ClientWidth)
{
    int Total = FColCount;
    int Hidden = 0;
    for (int c = 0; c < FColCount; ++c) {
        if (Widest[size_t(c)] < 0) {
            ++Hidden;
            continue;
        }
        FColWidths[size_t(c)] = std::clamp(Widest[size_t(c)], 10, 150);
        Total += FColWidths[size_t(c)];
    }
    // Leaves one extra pixel for each shown column. Measured widths 40, hidden and 300 become 40
    // and 150, so Total is 3 + 190 - 1 = 192.
    Total -= Hidden;
    if (Total > 0 && Total < ClientWidth) {
        double K = double(ClientWidth) / Total;
        // Without Expand the columns grow by a fifth at most: a ClientWidth of 400 over the 192
        // above would give about 2.08, so 1.2 is used and the widths become 48 and 180.
        if (!Expand)
            K = std::min(K, 1.2);
        for (int c = 0; c < FColCount; ++c)
            if (FColWidths[size_t(c)] >= 1)
                FColWidths[size_t(c)] = int(std::lround(FColWidths[size_t(c)] * K));
    }
    // Shown columns stay shown (10 pixels at least), hidden ones hidden: the
    // filters' values stand.
    if (!FFiltersDirty)
        NormalizeFilterChoices();
    Reset();
}

QString TFStringGridCore::ColWidthsText() const
{
    QStringList L;
    // Hidden columns are written as -1, so widths 80, 0, 120 give 80;-1;120.
    for (int c = 0; c < FColCount; ++c)
        L << QString::number(ColWidths(c) > 0 ? ColWidths(c) : -1);
    return L.join(';');
}

void TFStringGridCore::SetColWidthsText(const QString& S)
{
    int c = 0;
    for (const QString& P : S.split(';')) {
        bool Ok = false;
        const int W = P.trimmed().toInt(&Ok);
        // An entry that is no number is skipped without using up a column: 80;x;120 sets the first
        // two columns. Columns beyond the list keep their widths.
        if (!Ok)
            continue;
        if (c >= FColCount)
            break;
        FColWidths[size_t(c++)] = W;
    }
    Reset();
}

} // namespace jx::touchui
