#pragma once
// One entry of the measured-value catalogue: the kind, the unit, the number format and the
// label for the strip printer.
#include <cstdint>

#include <QString>

#include "signal/MeasValues.h"

namespace jx::instrument {

class TMeasItem {
public:
    TMeasItem(jx::signal::TMeasValues AIdx, const QString& AUnit, const QString* AUnitPtr, int32_t AFracLen,
              int32_t AFixedLen, const QString& APrintLabel, int32_t ANumLen, int32_t AExtFracLen);

    // The text UnitPtr refers to when set, else UnitStr.
    QString GetUnit() const { return UnitPtr ? *UnitPtr : UnitStr; }
    // The value in the entry's format followed by the unit.
    QString GetValue(double Value) const;

    jx::signal::TMeasValues Idx;
    QString UnitStr;
    const QString* UnitPtr = nullptr;
    int32_t FracLen = 0;
    int32_t FixedLen = 0;
    QString PrintLabel;
    int32_t NumLen = 0;
    int32_t ExtFracLen = -1;
    bool IsUpper = false;
};

} // namespace jx::instrument
