#include "foundation/FloatText.h"

#if __has_include("platform/FormatSettings.h")
#include "platform/FormatSettings.h"
#define JX_HAVE_FORMAT_SETTINGS 1
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace jx::foundation {

TDecimalText RoundDecimal(long double X, int Precision, int Decimals)
{
    TDecimalText R;
    if (std::isnan(X) || std::isinf(X))
        return R;
    R.Negative = std::signbit(X);
    if (X == 0)
        return R;
    // 60 digits behind the first one: a tie at the rounding position shows
    // as an exact 5 followed by zeros.
    char Buf[128];
    std::snprintf(Buf, sizeof Buf, "%.60Le", std::fabs(X));
    QByteArray Digits;
    const char* P = Buf;
    for (; *P && *P != 'e'; ++P)
        if (*P >= '0' && *P <= '9')
            Digits.append(*P);
    int Exp10 = (*P == 'e') ? std::atoi(P + 1) + 1 : 1;

    // Rounds the digit string to its first Keep digits (halves away from zero).
    auto RoundAt = [&](int Keep) {
        if (Keep < 0) {
            Digits.clear();
            return;
        }
        const bool Up = Keep < Digits.size() && Digits[Keep] >= '5';
        Digits.truncate(Keep);
        if (!Up)
            return;
        int I = Keep - 1;
        while (I >= 0 && Digits[I] == '9') {
            Digits[I] = '0';
            --I;
        }
        if (I < 0) {
            Digits.prepend('1');
            ++Exp10;
            Digits.truncate(std::max(Keep, 1));
        } else {
            Digits[I] = char(Digits[I] + 1);
        }
    };
    // First to the significant digits (this drops the binary noise, so
    // 1.2345 is 1.23450000000000), then to the decimals.
    RoundAt(Precision);
    const long long Keep = std::min<long long>(Precision, (long long)Exp10 + Decimals);
    if (Keep < Precision)
        RoundAt(int(Keep));
    while (!Digits.isEmpty() && Digits.back() == '0')
        Digits.chop(1);
    if (Digits.isEmpty()) {
        R.Negative = false;
        return R;
    }
    R.Digits = Digits;
    R.Exponent = Exp10;
    return R;
}

QChar LocaleDecimalSeparator()
{
#ifdef JX_HAVE_FORMAT_SETTINGS
    return jx::platform::FormatSettings().DecimalSeparator;
#else
    // Temporary until the platform's format settings are merged.
    return QChar('.');
#endif
}

namespace {

QChar DigitAt(const TDecimalText& D, int Index)
{
    return (Index >= 0 && Index < D.Digits.size()) ? QChar(D.Digits[Index]) : QChar('0');
}

// Plain fixed text of a rounded decimal.
QString FixedText(const TDecimalText& D, int Decimals, QChar Point)
{
    QString S;
    if (D.Negative && !D.IsZero())
        S += '-';
    if (D.IsZero() || D.Exponent <= 0)
        S += '0';
    else
        for (int I = 0; I < D.Exponent; ++I)
            S += DigitAt(D, I);
    if (Decimals > 0) {
        S += Point;
        for (int I = 0; I < Decimals; ++I)
            S += D.IsZero() ? QChar('0') : DigitAt(D, D.Exponent + I);
    }
    return S;
}

QString ExponentDigits(int E, int MinDigits)
{
    QString S = QString::number(std::abs(E));
    while (S.size() < MinDigits)
        S.prepend('0');
    return S;
}

// d.ddd with Mantissa digits, "E", exponent with sign (always or only '-').
QString ScientificText(const TDecimalText& D, int Mantissa, int ExpDigits, bool AlwaysSign,
                       bool TrimZeros, QChar Point)
{
    QString S;
    if (D.Negative && !D.IsZero())
        S += '-';
    const int E = D.IsZero() ? 0 : D.Exponent - 1;
    int Count = TrimZeros ? std::max<int>(1, D.Digits.size()) : Mantissa;
    S += DigitAt(D, 0);
    if (Count > 1) {
        S += Point;
        for (int I = 1; I < Count; ++I)
            S += DigitAt(D, I);
    }
    S += 'E';
    if (E < 0)
        S += '-';
    else if (AlwaysSign)
        S += '+';
    S += ExponentDigits(E, ExpDigits);
    return S;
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
    if (Decimals < 0) {
        // "-d.ddE+xxx": sign, 1 digit, point, 'E', sign, 3 digits = 8 characters
        // besides the decimals.
        const int Mantissa = std::max(1, Width - 7);
        TDecimalText D = RoundDecimal(X, Mantissa, std::numeric_limits<int>::max() / 2);
        return PadLeft(ScientificText(D, Mantissa, 3, true, false, '.'), Width);
    }
    TDecimalText D = RoundDecimal(X, 15, Decimals);
    return PadLeft(FixedText(D, Decimals, '.'), Width);
}

namespace {
int ClampPrecision(int P) { return std::clamp(P, 1, 18); }
} // namespace

QString FloatToStrFGeneral(double X, int Precision, int Digits)
{
    if (std::isnan(X))
        return QStringLiteral("NAN");
    if (std::isinf(X))
        return X < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    Precision = ClampPrecision(Precision);
    Digits = std::clamp(Digits, 0, 4);
    const QChar Point = LocaleDecimalSeparator();
    TDecimalText D = RoundDecimal(X, Precision, std::numeric_limits<int>::max() / 2);
    if (D.IsZero())
        return QStringLiteral("0");
    if (D.Exponent > Precision || D.Exponent < -3)
        return ScientificText(D, 0, Digits, false, true, Point);
    const int Decimals = std::max<int>(0, D.Digits.size() - D.Exponent);
    return FixedText(D, Decimals, Point);
}

QString FloatToStrFFixed(double X, int Precision, int Digits)
{
    if (std::isnan(X) || std::isinf(X))
        return FloatToStrFGeneral(X, Precision, Digits);
    Precision = ClampPrecision(Precision);
    Digits = std::clamp(Digits, 0, 18);
    TDecimalText D = RoundDecimal(X, Precision, Digits);
    if (!D.IsZero() && D.Exponent > Precision)
        return FloatToStrFGeneral(X, Precision, Digits);
    return FixedText(D, Digits, LocaleDecimalSeparator());
}

QString FloatToStrFExponent(double X, int Precision, int Digits)
{
    if (std::isnan(X) || std::isinf(X))
        return FloatToStrFGeneral(X, Precision, Digits);
    Precision = ClampPrecision(Precision);
    Digits = std::clamp(Digits, 0, 4);
    TDecimalText D = RoundDecimal(X, Precision, std::numeric_limits<int>::max() / 2);
    return ScientificText(D, Precision, Digits, true, false, LocaleDecimalSeparator());
}

int ScanNumber(const QString& Text, int From, QChar Point, double& Value, bool& Ok)
{
    const int N = Text.size();
    int I = From;
    QByteArray Ascii;
    auto IsDigit = [&](int K) { return K < N && Text[K] >= '0' && Text[K] <= '9'; };
    if (I < N && (Text[I] == '+' || Text[I] == '-'))
        Ascii.append(char(Text[I++].unicode()));
    int MantissaDigits = 0;
    while (IsDigit(I)) {
        Ascii.append(char(Text[I++].unicode()));
        ++MantissaDigits;
    }
    if (I < N && Text[I] == Point) {
        ++I;
        Ascii.append('.');
        while (IsDigit(I)) {
            Ascii.append(char(Text[I++].unicode()));
            ++MantissaDigits;
        }
    }
    Ok = MantissaDigits > 0;
    if (!Ok) {
        Value = 0;
        return I;
    }
    if (I < N && (Text[I] == 'E' || Text[I] == 'e')) {
        int K = I + 1;
        if (K < N && (Text[K] == '+' || Text[K] == '-'))
            ++K;
        if (IsDigit(K)) {
            Ascii.append('e');
            Ascii.append(QStringView(Text).mid(I + 1, K - I - 1).toLatin1());
            while (IsDigit(K))
                Ascii.append(char(Text[K++].unicode()));
            I = K;
        }
    }
    Value = std::strtod(Ascii.constData(), nullptr);
    return I;
}

bool LocaleTextToFloat(const QString& Text, double& Value)
{
    const QString T = Text.trimmed();
    if (T.isEmpty())
        return false;
    double V = 0;
    bool Ok = false;
    const int End = ScanNumber(T, 0, LocaleDecimalSeparator(), V, Ok);
    if (!Ok || End != T.size() || !std::isfinite(V))
        return false;
    Value = V;
    return true;
}

bool TextToInt(const QString& Text, int32_t& Value)
{
    QString T = Text.trimmed();
    if (T.isEmpty())
        return false;
    bool Neg = false;
    int I = 0;
    if (T[0] == '+' || T[0] == '-') {
        Neg = T[0] == '-';
        ++I;
    }
    int Base = 10;
    if (I < T.size() && T[I] == '$') {
        Base = 16;
        ++I;
    } else if (I + 1 < T.size() && T[I] == '0' && (T[I + 1] == 'x' || T[I + 1] == 'X')) {
        Base = 16;
        I += 2;
    }
    if (I >= T.size())
        return false;
    int64_t Acc = 0;
    for (; I < T.size(); ++I) {
        const int D = QChar(T[I]).isDigit() && T[I] <= '9' ? T[I].unicode() - '0'
                    : (Base == 16 && T[I].toUpper() >= 'A' && T[I].toUpper() <= 'F')
                        ? T[I].toUpper().unicode() - 'A' + 10
                        : -1;
        if (D < 0 || D >= Base)
            return false;
        Acc = Acc * Base + D;
        // Hex literals may give the full 32-bit pattern, decimals must fit.
        if (Acc > (Base == 16 ? int64_t(0xFFFFFFFF) : int64_t(0x80000000)))
            return false;
    }
    if (Base == 10 && !Neg && Acc > INT32_MAX)
        return false;
    Value = Neg ? int32_t(-Acc) : int32_t(uint32_t(Acc));
    return true;
}

} // namespace jx::foundation
