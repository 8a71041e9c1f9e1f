#pragma once
// The table contents a Grid element stores and loads: the part of a string
// grid control the document needs. The touch grid control implements
// IStringGrid; TStringTable is the plain in-memory table (temporary grids,
// CSV files, tests).
#include "foundation/RowStore.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace jx::document {

class IStringGrid {
public:
    virtual ~IStringGrid() = default;
    virtual QString GetName() const = 0;
    virtual int GetRowCount() const = 0;
    virtual void SetRowCount(int AValue) = 0;
    virtual int GetColCount() const = 0;
    virtual void SetColCount(int AValue) = 0;
    virtual int GetFixedRows() const = 0;
    virtual void SetFixedRows(int AValue) = 0;
    virtual int GetFixedCols() const = 0;
    virtual void SetFixedCols(int AValue) = 0;
    virtual QString GetCell(int ACol, int ARow) const = 0;
    virtual void SetCell(int ACol, int ARow, const QString& AText) = 0;
    // -1 hides a column; any width above 0 shows it.
    virtual int GetColWidth(int ACol) const = 0;
    virtual void SetColWidth(int ACol, int AWidth) = 0;
    // OnHasUnit: whether the grid has the handler, and its answer for a column.
    virtual bool HasUnitHandler() const { return false; }
    virtual bool HasUnit(int ACol, QString& AUnit) const { return false; }
    // OnConvertSI: whether the grid has the handler, and the text to show.
    virtual bool HasConvertSIHandler() const { return false; }
    virtual QString ConvertSI(int ACol, double AValue, const QString& ADefault) const { return ADefault; }
    // The shown contents become the unfiltered copy.
    virtual void GridToCopyStr() = 0;
    // Appends the other grid's data rows, matching columns by header text.
    virtual void Append(const IStringGrid& AOther) = 0;
    virtual void AdjustWidths(bool AAllRows, bool AExpand) = 0;
    // The grid's own row storage when it keeps the shown rows as one array of
    // GetRowCount() rows in shown order (each with at least GetColCount()
    // cells), else nullptr. Storing a table compares these rows with the ones
    // it stored last: a row still sharing its data is unchanged.
    virtual const jx::foundation::TTextRow* RowData() const { return nullptr; }
    // Where the row storage behind RowData() stands now (a stamp to keep),
    // and the first row of it that may have changed since a stamp it gave:
    // 0 when it cannot tell, GetRowCount() when no row changed.
    virtual jx::foundation::TRowsStamp RowsStamp() const { return {}; }
    virtual int FirstRowChangedSince(const jx::foundation::TRowsStamp& /*AStamp*/) const { return 0; }
};

class TStringTable : public IStringGrid {
public:
    explicit TStringTable(const QString& AName = QString());

    QString GetName() const override { return FName; }
    void SetName(const QString& AName) { FName = AName; }
    int GetRowCount() const override { return int(FCells.size()); }
    void SetRowCount(int AValue) override;
    int GetColCount() const override { return FColCount; }
    void SetColCount(int AValue) override;
    int GetFixedRows() const override { return FFixedRows; }
    void SetFixedRows(int AValue) override;
    int GetFixedCols() const override { return FFixedCols; }
    void SetFixedCols(int AValue) override;
    QString GetCell(int ACol, int ARow) const override;
    void SetCell(int ACol, int ARow, const QString& AText) override;
    int GetColWidth(int ACol) const override;
    void SetColWidth(int ACol, int AWidth) override;
    bool HasUnitHandler() const override { return bool(OnHasUnit); }
    bool HasUnit(int ACol, QString& AUnit) const override { return OnHasUnit && OnHasUnit(ACol, AUnit); }
    bool HasConvertSIHandler() const override { return bool(OnConvertSI); }
    QString ConvertSI(int ACol, double AValue, const QString& ADefault) const override
    {
        return OnConvertSI ? OnConvertSI(ACol, AValue, ADefault) : ADefault;
    }
    void GridToCopyStr() override { ++FSnapshots; }
    void Append(const IStringGrid& AOther) override;
    void AdjustWidths(bool AAllRows, bool AExpand) override;
    const jx::foundation::TTextRow* RowData() const override { return FCells.data(); }
    jx::foundation::TRowsStamp RowsStamp() const override { return FCells.Stamp(); }
    int FirstRowChangedSince(const jx::foundation::TRowsStamp& AStamp) const override
    {
        return int(FCells.FirstChangedSince(AStamp));
    }

    // CSV text: one line per row ended by CR LF, each led by ALeadStr, cells
    // escaped; ASIValues puts a column's unit in brackets into the header and
    // writes numbers with units as bare numbers (with ADecimalSep as their
    // decimal separator); AAll includes hidden columns.
    QString GetAsCSVStr(const QString& ALeadStr, QChar ASep, bool ASIValues, bool AAll,
                        QChar ADecimalSep = u'.') const;
    bool SaveAsCSV(const QString& AFileName, QChar ASep, bool ASIValues, bool AAppend, bool AAll,
                   QString* AError = nullptr) const;
    // Reads a CSV file; without AAppend the table is first cut to one row.
    // A missing file changes nothing and gives False.
    bool LoadAsCSV(const QString& AFileName, QChar ASep, bool AAppend);
    // The same from the bytes of such a file (UTF-16 or UTF-8 with their marks,
    // UTF-8, else Latin-1).
    void LoadCSVBytes(const QByteArray& ABytes, QChar ASep, bool AAppend);

    std::function<bool(int ACol, QString& AUnit)> OnHasUnit;
    std::function<QString(int ACol, double AValue, const QString& ADefault)> OnConvertSI;
    int SnapshotCount() const { return FSnapshots; }

private:
    QString FName;
    int FColCount = 1;
    int FFixedRows = 0;
    int FFixedCols = 0;
    jx::foundation::TRowStore FCells; // FCells[row][col]
    std::vector<int> FWidths;
    int FSnapshots = 0;
};

} // namespace jx::document
