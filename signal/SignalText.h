#pragma once
// Number texts of the signal files: the general format with 15 significant digits and "."
// as decimal separator, the scientific form of the plain writers, and strict conversions.
// Kept local to the signal library until the platform's Delphi-compatible formatter lands.
#include <QString>

namespace jx::signal {

// General format, 15 significant digits, exponent as "E-5" / "E20" ("%g").
QString FloatToStrG(double AValue);
// Scientific form with 15 decimals ("1.000000000000000E+000").
QString FloatToStrSci(double AValue);
// Strict conversions: the whole (trimmed) text must be a number.
bool TryStrToFloat(const QString& AText, double& AValue);
bool TryStrToInt(const QString& AText, int& AValue);

} // namespace jx::signal
