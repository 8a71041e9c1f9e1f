/*
 * Writes numbers as right-aligned text and reads them back from a position inside a longer text.
 * StrFixed writes a point whatever the locale, while ScanNumber takes the decimal sign from its
 * caller. Both handle digits in the C form and leave the conversion itself to the platform
 * functions.
 */
#include "foundation/FloatText.h"

#include "platform/CNumbers.h"
#include "platform/DelphiFormat.h"
#include "platform/FormatSettings.h"

#include <QVarLengthArray>

#include <cmath>
#include <string>
#include <cstdlib>

namespace jx::foundation {

using jx::platform::TFloatRec;

QChar LocaleDecimalSeparator() { return jx::platform::NumberSeparators().Decimal; }

namespace {

QChar DigitAt(const TFloatRec& D, int Index)
{
    // Places outside the digit string read as 0, which supplies both trailing zeros and the zeros
    // after the point in small numbers.
    return (Index >= 0 && Index < D.Digits.size()) ? QChar(D.Digits[Index]) : QChar('0');
}

QString PadLeft(QString S, int Width)
{
    // Text longer than Width is returned whole, never cut.
    if (S.size() < Width)
        S.prepend(QString(Width - S.size(), QChar(' ')));
    return S;
}

} // namespace

QString StrFixed(long double X, int Width, int Decimals)
{
    if (std::isnan(X))
        return PadLeft(QStringLiteral("NAN"), Width);
    if (std::isinf(X))
        return PadLeft(X < 0 ? QStringLiteral("-INF") : QStringLiteral("+INF"), Width);
    QString S;
    // Negative Decimals selects the exponent form, and Width sets the precision: 12345 at Width 10
    // keeps 3 digits and gives " 1.23E+004".
    if (Decimals < 0) {
        // "-d.ddE+xxx": sign, digit, point, 'E', sign and 3 digits besides the decimals.
        const int Mantissa = std::max(1, Width - 7);
        const TFloatRec D = jx::platform::FloatToDecimal(X, Mantissa);
        if (D.Negative && !D.Digits.isEmpty())
            S += '-';
        S += DigitAt(D, 0);
        if (Mantissa > 1) {
            S += '.';
            for (int I = 1; I < Mantissa; ++I)
                S += DigitAt(D, I);
        }
        // Exponent counts from a point before the first digit, so one is taken off for the form
        // with one digit ahead of it.
        const int E = D.Digits.isEmpty() ? 0 : D.Exponent - 1;
        S += QStringLiteral("E%1%2").arg(E < 0 ? '-' : '+').arg(std::abs(E), 3, 10, QChar('0'));
        return PadLeft(S, Width);
    }
    const TFloatRec D = jx::platform::FloatToDecimal(X, 15, Decimals);
    const bool Zero = D.Digits.isEmpty();
    if (D.Negative && !Zero)
        S += '-';
    if (Zero || D.Exponent <= 0)
        S += '0';
    else
        for (int I = 0; I < D.Exponent; ++I)
            S += DigitAt(D, I);
    if (Decimals > 0) {
        S += '.';
        // For 0.05 with two decimals, Digits is "5" and Exponent -1, so indexes -1 and 0 give
        // "05".
        for (int I = 0; I < Decimals; ++I)
            S += Zero ? QChar('0') : DigitAt(D, D.Exponent + I);
    }
    return PadLeft(S, Width);
}

int ScanNumber(QStringView Text, int From, QChar Point, double& Value, bool& Ok)
{
    const int N = int(Text.size());
    int I = From;
    // The number in the C form ("-12.5e-3"), short ones on the stack.
    QVarLengthArray<char, 64> Ascii;
    auto IsDigit = [&](int K) { return K < N && Text[K] >= '0' && Text[K] <= '9'; };
    if (I < N && (Text[I] == '+' || Text[I] == '-')) {
        if (Text[I] == '-')
            Ascii.append('-');
        ++I;
    }
    int MantissaDigits = 0;
    while (IsDigit(I)) {
        Ascii.append(char(Text[I++].unicode()));
        ++MantissaDigits;
    }
    // A bare trailing point is consumed but not copied, so "5." reads as 5; ".5" is passed on as
    // "0.5".
    if (I < N && Text[I] == Point) {
        ++I;
        if (IsDigit(I)) {
            if (MantissaDigits == 0)
                Ascii.append('0');
            Ascii.append('.');
        }
        while (IsDigit(I)) {
            Ascii.append(char(Text[I++].unicode()));
            ++MantissaDigits;
        }
    }
    Ok = MantissaDigits > 0;
    if (!Ok) {
        Value = 0;
        // The index returned here may already be past a sign or point.
        return I;
    }
    // An exponent belongs to the number only when digits follow.
    if (I < N && (Text[I] == 'E' || Text[I] == 'e')) {
        int K = I + 1;
        if (K < N && (Text[K] == '+' || Text[K] == '-'))
            ++K;
        if (IsDigit(K)) {
            Ascii.append('e');
            if (Text[I + 1] == '-')
                Ascii.append('-');
            while (IsDigit(K))
                Ascii.append(char(Text[K++].unicode()));
            I = K;
        }
    }
    jx::platform::ReadCDouble(Ascii.constData(), size_t(Ascii.size()), Value);
    return I;
}

} // namespace jx::foundation
