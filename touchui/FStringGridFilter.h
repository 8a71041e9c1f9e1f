#pragma once
// Column filter of the string grid: the state of one filter button.
#include "touchui/ControlSet.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace jx::touchui {

// Column filter of the grid (the state of one filter button).
struct TColFilter {
    TSGSelection Mode = fsNone;
    bool Sorted = false;
    QString Header;        // item 0: the whole column ("all")
    QStringList Values;    // items 1..: the values offered
    std::vector<bool> Sel; // one flag per item, item 0 included
    int Count() const { return int(Values.size()) + 1; }
    bool IsSelected(int I) const { return I >= 0 && I < int(Sel.size()) && Sel[size_t(I)]; }
    // Caption item I as shown in the popup: the header, or "->" and the value.
    QString ItemCaption(int I) const;
};

} // namespace jx::touchui
