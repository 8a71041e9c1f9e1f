#pragma once
// Lets the test document read and write a touch string grid: the document's
// table interface over TFStringGrid.
#include "document/StringTable.h"
#include "touchui/FStringGrid.h"

namespace jx::views {

class TFStringGridAdapter : public jx::document::IStringGrid {
public:
    explicit TFStringGridAdapter(jx::touchui::TFStringGrid& AGrid) : FGrid(AGrid) {}

    QString GetName() const override { return FGrid.Name(); }
    int GetRowCount() const override { return FGrid.RowCount(); }
    void SetRowCount(int AValue) override { FGrid.SetRowCount(AValue); }
    int GetColCount() const override { return FGrid.ColCount(); }
    void SetColCount(int AValue) override { FGrid.SetColCount(AValue); }
    int GetFixedRows() const override { return FGrid.FixedRows(); }
    void SetFixedRows(int AValue) override { FGrid.SetFixedRows(AValue); }
    int GetFixedCols() const override { return FGrid.FixedCols(); }
    void SetFixedCols(int AValue) override { FGrid.SetFixedCols(AValue); }
    QString GetCell(int ACol, int ARow) const override { return FGrid.Cells(ACol, ARow); }
    void SetCell(int ACol, int ARow, const QString& AText) override { FGrid.SetCells(ACol, ARow, AText); }
    int GetColWidth(int ACol) const override { return FGrid.ColWidths(ACol); }
    void SetColWidth(int ACol, int AWidth) override { FGrid.SetColWidths(ACol, AWidth); }
    void GridToCopyStr() override { FGrid.GridToCopyStr(); }
    bool HasConvertSIHandler() const override { return bool(FGrid.OriginalGrid().OnConvertSI); }
    QString ConvertSI(int ACol, double AValue, const QString& ADefault) const override
    {
        const auto& H = FGrid.OriginalGrid().OnConvertSI;
        return H ? H(ACol, AValue, ADefault) : ADefault;
    }
    void Append(const jx::document::IStringGrid& AOther) override;
    void AdjustWidths(bool AAllRows, bool AExpand) override { FGrid.AdjustWidths(AAllRows, AExpand); }
    const jx::foundation::TTextRow* RowData() const override { return FGrid.OriginalGrid().ShownRowData(); }
    jx::foundation::TRowsStamp RowsStamp() const override { return FGrid.OriginalGrid().RowsStamp(); }
    int FirstRowChangedSince(const jx::foundation::TRowsStamp& AStamp) const override
    {
        return FGrid.OriginalGrid().FirstRowChangedSince(AStamp);
    }

private:
    jx::touchui::TFStringGrid& FGrid;
};

} // namespace jx::views
