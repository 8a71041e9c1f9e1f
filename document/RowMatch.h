#pragma once
// Which rows of a table stored before a table stored again continues: the
// store then keeps each row's element (what it holds beside the cell texts:
// the test conditions of a measurement series, SI values, attributes of
// other makes) with its row instead of with its position.
#include <cstddef>
#include <functional>
#include <vector>

namespace jx::document {

// For each of the ANew rows the one of the AOld rows it continues, or -1 for
// a row that is new; ASame(o, n) tells whether old row o and new row n hold
// the same texts. The rows kept keep their order. Rows the same at the
// start and at the end are kept; between them the new rows are found as
// what is left of the old rows when rows were only removed, or the old rows
// as what is left of the new rows when rows were only added; otherwise
// (rows edited, or removed and added at once) the rows between are paired
// by their position, as a store by position pairs them.
// AKnownSame: the first rows known to be the same, not compared.
std::vector<int> MatchRows(size_t AOld, size_t ANew, const std::function<bool(size_t AOldRow, size_t ANewRow)>& ASame,
                           size_t AKnownSame = 0);

// Whether AMatch pairs every row with the old row at its position (rows
// only added or removed at the end): what a store by position does.
bool MatchIsPositional(const std::vector<int>& AMatch, size_t AOld);

} // namespace jx::document
