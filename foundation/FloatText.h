#pragma once
// Decimal conversions behind the number formatters: rounding of a binary
// float to a decimal digit string (halves away from zero, as the stored
// texts of the program expect), the fixed "Str(x:Width:Decimals)" form with
// "." as point, and the locale conversions (fixed, exponent, general) that
// use the configured decimal separator.
//
// The three locale conversions (FloatToStrFFixed/Exponent/General) and
// LocaleDecimalSeparator are the only place the formatters reach the
// process-wide format settings; they keep one switch-over point should the
// platform layer grow the same conversions.
#include <QByteArray>
#include <QChar>
#include <QString>

namespace jx::foundation {

// A rounded decimal: value = 0.Digits x 10^Exponent (Digits without trailing
// zeros; empty for zero).
struct TDecimalText {
    bool Negative = false;
    QByteArray Digits;
    int Exponent = 0;
    bool IsZero() const { return Digits.isEmpty(); }
};

// Rounds X to at most Precision significant digits and at most Decimals
// digits behind the point (halves away from zero).
TDecimalText RoundDecimal(long double X, int Precision, int Decimals);

// The decimal separator of the program's format settings.
QChar LocaleDecimalSeparator();

// Fixed text with "." as point, Decimals digits behind it, right-aligned with
// blanks to Width and never cut. Decimals < 0 gives the scientific form
// "d.dddE+xxx" (as many mantissa digits as Width leaves room for, at least one).
QString StrFixed(long double X, int Width, int Decimals);

// Locale conversions with the configured decimal separator:
// fixed with Precision significant digits and Digits decimals (exponent form
// when the integer part has more than Precision digits);
QString FloatToStrFFixed(double X, int Precision, int Digits);
// d.ddd (Precision digits) "E", the exponent's sign and at least Digits digits;
QString FloatToStrFExponent(double X, int Precision, int Digits);
// shortest text with at most Precision digits, exponent form (at least
// Digits exponent digits, sign only when negative) for very large or small values.
QString FloatToStrFGeneral(double X, int Precision, int Digits);

// Reads a number "[+|-]digits[P digits][(E|e)[+|-]digits]" from Text starting
// at From, with P as decimal point. Returns the index of the first character
// that does not belong to the number; Ok is False when no mantissa digit was read.
int ScanNumber(const QString& Text, int From, QChar Point, double& Value, bool& Ok);

// Whole-text locale conversion (blanks around allowed), False when Text is no number.
bool LocaleTextToFloat(const QString& Text, double& Value);
// Whole-text integer conversion: decimal with sign, "$hex" or "0xhex".
bool TextToInt(const QString& Text, int32_t& Value);

} // namespace jx::foundation
