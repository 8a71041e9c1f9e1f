#pragma once
// Decimal pieces behind the SI parsers and formatters: the fixed
// "Str(x:Width:Decimals)" text with "." as point, the configured decimal
// separator, and a number scanner that reports where the number stops.
// The locale conversions themselves are platform::FloatToStrF.
#include <QChar>
#include <QString>

namespace jx::foundation {

// The decimal separator of the program's format settings.
QChar LocaleDecimalSeparator();

// Fixed text with "." as point, Decimals digits behind it (halves away from
// zero, at most 15 significant digits), right-aligned with blanks to Width and
// never cut. Decimals < 0 gives the scientific form "d.dddE+xxx" with as many
// mantissa digits as Width leaves room for (at least one).
QString StrFixed(long double X, int Width, int Decimals);

// Reads "[+|-]digits[P digits][(E|e)[+|-]digits]" from Text starting at From,
// with P as decimal point. Returns the index of the first character that does
// not belong to the number; Ok is False when no mantissa digit was read.
int ScanNumber(QStringView Text, int From, QChar Point, double& Value, bool& Ok);

} // namespace jx::foundation
