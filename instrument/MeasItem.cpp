#include "instrument/MeasItem.h"

#include "foundation/StrTools.h"

namespace jx::instrument {

TMeasItem::TMeasItem(jx::signal::TMeasValues AIdx, const QString& AUnit, const QString* AUnitPtr, int32_t AFracLen,
                     int32_t AFixedLen, const QString& APrintLabel, int32_t ANumLen, int32_t AExtFracLen)
    : Idx(AIdx), UnitStr(AUnit), UnitPtr(AUnitPtr), FracLen(AFracLen), FixedLen(AFixedLen), PrintLabel(APrintLabel),
      NumLen(ANumLen), ExtFracLen(AExtFracLen)
{
}

QString TMeasItem::GetValue(double Value) const
{
    const bool Fixed = FixedLen != 0;
    const uint8_t Kind = Fixed ? jx::foundation::fkFixed : jx::foundation::fkSI;
    const int Digits = ExtFracLen != -1 ? ExtFracLen : FracLen;
    return jx::foundation::FloatToStrFmt(NumLen, Digits, Kind, Value, false) + (Fixed ? QStringLiteral(" ") : QString()) +
           GetUnit();
}

} // namespace jx::instrument
