#pragma once
// The cell texts of the calibration page's tables, shared by the page and its
// run: numbers as the grids write them, and reading them back with or without
// unit.
#include "foundation/StrTools.h"
#include "platform/DelphiFormat.h"

#include <QChar>
#include <QString>
#include <cmath>
#include <numbers>

namespace jx::instrument::calcells {

constexpr double cDeg = 180.0 / std::numbers::pi;
// The list separator of the sequence and results files.
constexpr QChar cSep = u';';

inline QString Num(double V) { return jx::platform::FloatToStr(V); }

// A number cell (with or without unit); false when it does not read.
inline bool ReadNum(const QString& S, double& V, const QString& AUnit = QString())
{
    const QString T = S.trimmed();
    if (T.isEmpty())
        return false;
    if (!AUnit.isEmpty() && jx::foundation::UnitStrToFloat(T, V, AUnit) && std::isfinite(V))
        return true;
    return jx::platform::TryStrToFloat(T, V) && std::isfinite(V);
}

// An index cell; -1 when it is not a number.
inline int ReadIndex(const QString& S)
{
    int V = -1;
    return jx::platform::TryStrToInt(S.trimmed(), V) ? V : -1;
}

} // namespace jx::instrument::calcells
