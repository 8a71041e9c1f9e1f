#include "touchui/DataList.h"

namespace jx::touchui {

const TDataObject* TDataList::IsInList(int AInt) const
{
    for (const TDataObject& O : FItems)
        if (O.iVal == AInt)
            return &O;
    return nullptr;
}

QString TDataList::GetText() const
{
    QString S;
    for (const TDataObject& O : FItems)
        S += QString::number(O.iVal) + ',';
    return S;
}

} // namespace jx::touchui
