#pragma once
// The cells of a list as numbers: what the charts draw and the formulas read.
#include <QString>

namespace jx::touchui {

// A grid cell as a number with SI prefix and unit ("1.5 kV" gives 1500).
// Only a text that starts with a number reads: " -- " and "#..." do not.
bool GridCellToFloat(const QString& S, double& V);
// The unit of a value cell without its SI prefix ("0.5 mA" gives "A").
QString GridCellUnit(const QString& S);

} // namespace jx::touchui
