#pragma once
// Data core of the string grid: the complete data (the full grid), the row
// map of a filtered view over it, per-column filters (FStringGridFilter.cpp),
// CSV and comma-text files (FStringGridFiles.cpp). The visible grid is always a view of the full grid: a filter hides
// rows but never removes them, and every edit, insertion and deletion made
// through the view reaches the full data.
#include "foundation/RowStore.h"
#include "touchui/ControlSet.h"
#include "touchui/DataList.h"
#include "touchui/FStringGridFilter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace jx::touchui {

class IGridObserver {
public:
    virtual ~IGridObserver() = default;
    virtual void GridReset() = 0;                       // structure or many cells changed
    virtual void GridCellChanged(int ACol, int ARow) = 0; // one visible cell
    virtual void GridRowsAppended(int First, int Last) = 0; // visible rows added at the end
};

class TFStringGridCore {
public:
    TFStringGridCore();

    // ---- the component name (file name and INI section derive from it)
    QString Name() const { return FName; }
    void SetName(const QString& AName);

    // ---- visible counts (row 0 is the header row)
    int RowCount() const;
    int ColCount() const { return FColCount; }
    int FixedRows() const { return FFixedRows; }
    int FixedCols() const { return FFixedCols; }
    void SetRowCount(int Value);
    void SetColCount(int Value);
    void SetFixedRows(int Value);
    void SetFixedCols(int Value);

    // ---- cells of the visible grid; writes reach the full-grid row shown
    QString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const QString& S);
    QStringList Rows(int ARow) const;
    // The row as stored (shares its texts with the grid's until either changes).
    jx::foundation::TTextRow TextRow(int ARow) const;
    void SetRows(int ARow, const QStringList& Cells);
    // Appends one row holding Cells as given (the list shares its texts with
    // the caller's until either changes a cell); in a filtered view it goes
    // to the end of the data and is shown.
    void AppendRow(const QStringList& Cells);
    void AppendRow(const jx::foundation::TTextRow& Cells);
    // Empties one visible row.
    void ClearRow(int ARow);
    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int Width);
    bool IsColVisible(int ACol) const { return ColWidths(ACol) > 0; }

    // ---- full grid and row map
    int FullRowCount() const { return int(FRows.size()); }
    QString FullCell(int ACol, int AFullRow) const;
    // Full-grid row shown by visible row ARow (-1 outside the grid).
    int MapRow(int ARow) const;
    bool IsFiltered() const { return FFiltered; }
    // The rows as shown (header first) when no filter hides any, else nullptr.
    const jx::foundation::TTextRow* ShownRowData() const { return FFiltered ? nullptr : FRows.data(); }
    // Where the full grid's rows stand now, and the first full row that may
    // have changed since such a stamp (0 when it cannot tell).
    jx::foundation::TRowsStamp RowsStamp() const { return FRows.Stamp(); }
    int FirstRowChangedSince(const jx::foundation::TRowsStamp& AStamp) const
    {
        return int(FRows.FirstChangedSince(AStamp));
    }
    const TDataList& RowSet() const { return FRowSet; }
    // Ends a filtered view (all rows shown); the data stays as it is.
    void GridToCopyStr();
    void CopyStrToGrid() { GridToCopyStr(); }

    // ---- structure
    void InsertRow(int AtRow);
    void InsertCol(int AtCol);
    // Moves column AFrom to position ATo (cells of every row, hidden ones too,
    // width and filter); the columns between shift by one.
    void MoveColumn(int AFrom, int ATo);
    // Width of columns the grid adds; setting it gives every column that width.
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int W);
    // Deletes the visible rows Top..Bottom (header excluded) from the data.
    void DeleteRows(int Top, int Bottom);
    void DeleteRowList(std::vector<int> VisibleRows);
    void Append(const TFStringGridCore& AGrid);
    void Assign(const TFStringGridCore& Source);

    // ---- filters
    void AddStrGridColPopups(); // rebuild the column filters from the data
    void InvalidateFilters() { FFiltersDirty = true; }
    // The column filters as a build gives them: built when the data changed
    // since their last build, else their choices put in order as a build does.
    void UpdateFilters();
    const TColFilter& Filter(int ACol);
    // Selects item I of column ACol's filter as a popup choice would.
    void ChooseFilterItem(int ACol, int I);
    void SetFilterFlags(int ACol, const std::vector<bool>& Sel);
    QString FilterCaption(int ACol);
    void ApplyFilters(); // OnPopupClick
    QString GetFilter();
    void SetFilter(const QString& AFilter);
    bool OwnFilterListHandling(int ACol) const;

    // ---- texts and files
    static QString RowToCommaText(const QStringList& Cells);
    static QStringList CommaTextToRow(const QString& Line, int ColCount);
    // The same items without the empty cells after them (at most ColCount).
    static QStringList CommaTextItems(const QString& Line, int ColCount);
    QString VisibleRowCommaText(int ARow) const { return RowToCommaText(Rows(ARow)); }
    bool LoadAsCSV(const QString& FileName, QChar ASep, bool Append);
    bool SaveAsCSV(const QString& FileName, QChar ASep, bool SIValues, bool Append, bool All);
    QString GetAsCSVStr(const QString& LeadStr, QChar ASep, bool SIValues, bool All) const;
    bool LoadAsCommaText(const QString& FileName, bool Append);
    // The same loaders on the bytes of such a file.
    void LoadCSVBytes(const QByteArray& Bytes, QChar ASep, bool Append);
    void LoadCommaTextBytes(const QByteArray& Bytes, bool Append);
    bool SaveAsCommaText(const QString& FileName, bool Append, bool All);
    // Clipboard form of the visible rows Top..Bottom, one comma text line each.
    QString CopyText(int Top, int Bottom) const;
    // Inserts the lines of Text as rows at visible row AtRow; returns the
    // number of rows inserted.
    int PasteText(const QString& Text, int AtRow);

    // The unit part of a value text ("12.5 kV" gives "V").
    static QString ExtractUnit(const QString& S);

    // ---- column widths; TextWidth measures a text in the grid's font.
    // MeasureKey names that measure (the font); with one, a fit over all rows
    // of the unfiltered grid remembers the widest text of each column.
    void AdjustWidths(bool AllRows, bool Expand, int ClientWidth,
                      const std::function<int(const QString&)>& TextWidth, const QString& MeasureKey = QString());
    // The same widths as AdjustWidths(true, ...) after rows were appended:
    // only the rows added since the last remembered fit are measured. Anything
    // else changed since (another row, the shown columns, the filter, the
    // measure) fits over all rows.
    void AdjustWidthsAppended(bool Expand, int ClientWidth, const std::function<int(const QString&)>& TextWidth,
                              const QString& MeasureKey);
    QString ColWidthsText() const;          // "w0;w1;..." (hidden as -1)
    void SetColWidthsText(const QString& S); // the values that read as integers

    // ---- state
    bool Modified() const { return FModified; }
    void SetModified(bool M) { FModified = M; }
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& F) { FFileName = F; }
    QChar ListSeparator() const { return FListSeparator; }
    void SetListSeparator(QChar C) { FListSeparator = C; }
    void SetObserver(IGridObserver* O) { FObserver = O; }

    // ---- events
    std::function<void()> OnChanged;
    std::function<void(int NewRow, int NewCol)> OnRowColChange;
    std::function<void(int ACol, TSGSelection& HasFilter, bool& Sorted)> OnHasFilter;
    std::function<void(int ACol, QStringList& AList)> OnGetFilterEntries;
    std::function<bool(const QStringList& AList, int ACol, int ARow)> OnIsInList;
    std::function<bool(int ACol, QString& UnitLbl)> OnHasUnit;
    std::function<QString(int ACol, double r, const QString& ADefault)> OnConvertSI;

private:
    // One loader for CSV and comma-text files; the format's splitter turns a
    // line into its cells, its kind keeps the rules each file type has always had.
    enum TLineFormatKind { lfCsv, lfCommaText };
    struct TLineFormat {
        TLineFormatKind Kind;
        std::function<QStringList(const QString& Line)> Split;
    };
    bool LoadLines(const QString& FileName, bool Append, const TLineFormat& Format);
    bool LoadTextLines(const QStringList& Lines, bool Append, const TLineFormat& Format);

    void Changed();
    void Reset();
    // A row of empty cells, one a column; every row cut or filled to one cell a column.
    jx::foundation::TTextRow BlankRow() const;
    void ResizeRows();
    void RemoveFullRows(std::vector<int> FullRows);
    void InsertFullRow(int At);
    void ApplyFitWidths(const std::vector<int>& Widest, bool Expand, int ClientWidth);
    void BuildFilter(int ACol, TColFilter& F);
    // Adds the values of an appended row to filters that are up to date, as
    // a build over every row would; false (nothing done) when they are not.
    bool AddRowToFilters(int AFullRow);
    void NormalizeFilterChoices();
    void EnsureFilters();
    QStringList ChosenValues(const TColFilter& F) const;

    QString FName;
    jx::foundation::TRowStore FRows; // the full grid, row 0 = header
    int FColCount = 5;
    int FFixedRows = 1;
    int FFixedCols = 1;
    std::vector<int> FColWidths;
    // The last remembered fit: the widest text per column (-1 hidden), the
    // measure it used, the rows it measured and where they stood.
    std::vector<int> FFitWidths;
    QString FFitKey;
    int FFitRows = 0;
    jx::foundation::TRowsStamp FFitStamp;
    int FDefaultColWidth = 64;
    bool FFiltered = false;
    int FFixedRowsUnfiltered = 1;
    TDataList FRowSet;
    std::vector<TColFilter> FFilters;
    bool FFiltersDirty = true;
    bool FModified = false;
    QString FFileName;
    QChar FListSeparator = ',';
    IGridObserver* FObserver = nullptr;
};

} // namespace jx::touchui
