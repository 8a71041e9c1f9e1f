#include "foundation/FloatText.h"

#include "platform/DelphiFormat.h"
#include "platform/FormatSettings.h"

#include <cmath>
#include <string>
#include <cstdlib>

namespace jx::foundation {

using jx::platform::TFloatRec;

QChar LocaleDecimalSeparator() { return jx::platform::NumberSeparators().Decimal; }

namespace {

QChar DigitAt(const TFloatRec& D, int Index)
{
    return (Index >= 0 && Index < D.Digits.size()) ? QChar(D.Digits[Index]) : QChar('0');
}

QString PadLeft(QString S, int Width)
{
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
        for (int I = 0; I < Decimals; ++I)
            S += Zero ? QChar('0') : DigitAt(D, D.Exponent + I);
    }
    return PadLeft(S, Width);
}

int ScanNumber(const QString& Text, int From, QChar Point, double& Value, bool& Ok)
{
    const int N = Text.size();
    int I = From;
    std::string Ascii; // short numbers stay in its own buffer
    auto IsDigit = [&](int K) { return K < N && Text[K] >= '0' && Text[K] <= '9'; };
    if (I < N && (Text[I] == '+' || Text[I] == '-'))
        Ascii.push_back(char(Text[I++].unicode()));
    int MantissaDigits = 0;
    while (IsDigit(I)) {
        Ascii.push_back(char(Text[I++].unicode()));
        ++MantissaDigits;
    }
    if (I < N && Text[I] == Point) {
        ++I;
        Ascii.push_back('.');
        while (IsDigit(I)) {
            Ascii.push_back(char(Text[I++].unicode()));
            ++MantissaDigits;
        }
    }
    Ok = MantissaDigits > 0;
    if (!Ok) {
        Value = 0;
        return I;
    }
    // An exponent belongs to the number only when digits follow.
    if (I < N && (Text[I] == 'E' || Text[I] == 'e')) {
        int K = I + 1;
        if (K < N && (Text[K] == '+' || Text[K] == '-'))
            ++K;
        if (IsDigit(K)) {
            Ascii.push_back('e');
            for (int J = I + 1; J < K; ++J)
                Ascii.push_back(char(Text[J].unicode()));
            while (IsDigit(K))
                Ascii.push_back(char(Text[K++].unicode()));
            I = K;
        }
    }
    Value = std::strtod(Ascii.c_str(), nullptr);
    return I;
}

} // namespace jx::foundation
