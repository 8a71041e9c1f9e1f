#include "views/FStringGridAdapter.h"

namespace jx::views {

void TFStringGridAdapter::Append(const jx::document::IStringGrid& AOther)
{
    // Data rows of the other table follow the own rows; the header stays.
    const int First = AOther.GetFixedRows();
    const int Start = FGrid.RowCount();
    const int Add = AOther.GetRowCount() - First;
    if (Add <= 0)
        return;
    if (FGrid.ColCount() < AOther.GetColCount())
        FGrid.SetColCount(AOther.GetColCount());
    FGrid.SetRowCount(Start + Add);
    for (int r = 0; r < Add; ++r)
        for (int c = 0; c < AOther.GetColCount(); ++c)
            FGrid.SetCells(c, Start + r, AOther.GetCell(c, First + r));
}

} // namespace jx::views
