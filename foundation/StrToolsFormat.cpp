// Number formatters of StrTools: engineering, exponent, fixed and SI-prefix
// texts, with decimals either fixed or derived from a value's uncertainty.
#include "foundation/StrTools.h"

#include "foundation/FloatText.h"
#include "platform/DelphiFormat.h"

#include <algorithm>
#include <cmath>

namespace jx::foundation {

namespace {

using jx::platform::FloatToStrF;
using jx::platform::ffExponent;
using jx::platform::ffFixed;
using jx::platform::ffGeneral;

QString FloatToStrFFixed(double X, int Precision, int Digits) { return FloatToStrF(X, ffFixed, Precision, Digits); }
QString FloatToStrFExponent(double X, int Precision, int Digits) { return FloatToStrF(X, ffExponent, Precision, Digits); }
QString FloatToStrFGeneral(double X, int Precision, int Digits) { return FloatToStrF(X, ffGeneral, Precision, Digits); }

bool ZeroWithin(double X, double Eps) { return std::fabs(X) <= Eps; }
bool SameAsOne(double X) { return std::fabs(X - 1.0) <= 1e-12; }

// Value / 10^P with an exact power of ten, so 0.0012 at -3 gives 1.2.
long double Scaled(double Value, int P)
{
    if (P == 0)
        return Value;
    const long double F = std::pow(10.0L, std::abs(P));
    return P < 0 ? Value * F : Value / F;
}

QString PadFront(QString S, int Width)
{
    if (S.size() < Width)
        S.prepend(QString(Width - S.size(), QChar(' ')));
    return S;
}

// Round to nearest, halves to even.
double RoundEven(double X) { return std::nearbyint(X); }

// A number of decimals from a logarithm: max(0, round(X)); a value that is
// no number (a negative or zero uncertainty gives one) counts as 0, and more
// than 18 decimals carry no digit of a double.
int DecimalsOf(double X)
{
    if (!std::isfinite(X) || X <= 0)
        return 0;
    return int(std::min(RoundEven(X), 18.0));
}

// One-time shortening of a too-long text: made again with fewer decimals.
template <class TMake>
QString ShortenOnce(QString S, int Width, int Digits, TMake Make)
{
    if (Width > 0 && S.size() > Width)
        S = Make(std::max(0, Digits + Width - int(S.size())));
    return S;
}

// Fixed "." text of Mantissa shortened while it is longer than Width + 1.
QString ShortenedStr(long double Mantissa, int Width, int& Digits)
{
    QString S = StrFixed(Mantissa, Width, Digits);
    while (Width > 0 && S.size() > Width + 1 && Digits >= 0 && !S.endsWith('.')) {
        --Digits;
        S = StrFixed(Mantissa, Width, Digits);
    }
    if (Width > 0 && S.endsWith('.'))
        S.chop(1);
    return S;
}

QString SISuffix(int P)
{
    if (P == 0)
        return QStringLiteral(" ");
    return QStringLiteral(" ") + SIPrefixText(P / 3 + 5);
}

} // namespace

// ---- exponents ---------------------------------------------------------------------------

int EngExponent(double Value)
{
    if (ZeroWithin(Value, 1e-20) || !std::isfinite(Value))
        return 0;
    const double L = std::log10(std::fabs(Value));
    const int T = L >= 0 ? int(std::trunc(L)) : int(std::trunc(L - 2.99999999));
    return (T / 3) * 3;
}

int EngExponentHyst(bool& State, double Value)
{
    if (ZeroWithin(Value, 1e-20) || !std::isfinite(Value))
        return 0;
    int E = EngExponent(Value);
    const double D = std::log10(std::fabs(Value)) - E;
    if (D > 0.5 && D < 2.99)
        State = false;
    else if (D > 0.01 && D < 0.5)
        State = true;
    if (State && D > 2)
        E += 3;
    if (!State && D >= 0 && D < 0.01)
        E -= 3;
    return E;
}

QString StripTrailingZeros(const QString& Text)
{
    if (!Text.contains('.') || Text.contains('E'))
        return Text;
    QString S = Text;
    while (S.endsWith('0'))
        S.chop(1);
    if (S.endsWith('.'))
        S.chop(1);
    return S;
}

QString StripTrailingZerosW(const QString& Text) { return StripTrailingZeros(Text); }

QString GetSIPrefix(double Value)
{
    if (ZeroWithin(Value, 1e-12))
        return {};
    const int E = EngExponent(Value);
    if (E < -15 || E > 15)
        return {};
    return QStringLiteral(" ") + SIPrefixText(E / 3 + 5);
}

// ---- fixed decimals ------------------------------------------------------------------------

QString FloatToStrFmt(int Width, int Digits, uint8_t Kind, double Value, bool Strip)
{
    return FloatToStrFmtScale(Width, Digits, Kind, Value, 1.0, Strip);
}

QString FloatToStrFmtScale(int Width, int Digits, uint8_t Kind, double Value, double Ref, bool Strip)
{
    switch (Kind) {
    case fkEngineering: {
        const int P = EngExponent(Value);
        const double M = double(Scaled(Value, P));
        auto Make = [&](int D) {
            QString S = FloatToStrFFixed(M, 15, D);
            if (P != 0)
                S += 'E' + QString::number(P);
            return S;
        };
        return ShortenOnce(Make(Digits), Width, Digits, Make);
    }
    case fkExponent: {
        auto Make = [&](int D) { return FloatToStrFExponent(Value, 15, D); };
        QString S = ShortenOnce(Make(Digits), Width, Digits, Make);
        return Strip ? StripTrailingZerosW(S) : S;
    }
    case fkFixed: {
        auto Make = [&](int D) { return FloatToStrFFixed(Value, 15, D); };
        QString S = ShortenOnce(Make(Digits), Width, Digits, Make);
        if (Strip)
            S = StripTrailingZeros(S);
        return PadFront(S, Width);
    }
    case fkSI:
        return FloatToSIStrWDef(Width, Digits, Strip, Value, Ref);
    default:
        return {};
    }
}

QString FloatToSIStrW(int Width, int Digits, bool Strip, double Value, double Ref,
                      bool UseHysteresis, bool& State)
{
    const double Base = SameAsOne(Ref) ? Value : Ref;
    const int P = UseHysteresis ? EngExponentHyst(State, Base) : EngExponent(Base);
    if (Width > 0)
        Digits = std::min(Digits, std::max(Width - 1, 0));
    QString S = ShortenedStr(Scaled(Value, P), Width, Digits);
    auto Stripped = [&](const QString& T) { return Strip ? StripTrailingZerosW(T) : T; };
    if (P == 0)
        S = Stripped(S) + QStringLiteral(" ");
    else if (std::abs(P / 3) <= 5)
        S = Stripped(S) + SISuffix(P);
    else if (P < -15)
        S = Stripped(StrFixed(0, Width, Digits)) + QStringLiteral(" ");
    else
        S = Stripped(S) + QStringLiteral("e") + QString::number(P) + QStringLiteral(" ");
    return PadFront(S, Width);
}

QString FloatToSIStrWDef(int Width, int Digits, bool Strip, double Value, double Ref)
{
    bool State = false;
    return FloatToSIStrW(Width, Digits, Strip, Value, Ref, false, State);
}

// ---- decimals from the uncertainty --------------------------------------------------------

QString FloatToSIStrRes(int Width, bool Strip, double Value, double RelAccuracy, double Resolution,
                        bool UseHysteresis, bool& State)
{
    auto Exponent = [&](double X) { return UseHysteresis ? EngExponentHyst(State, X) : EngExponent(X); };
    const double U = ZeroWithin(Value, 1e-20) ? RelAccuracy : std::fabs(Value) * RelAccuracy;
    int Decimals = 3;
    if (!ZeroWithin(U, 1e-20)) {
        const int P = Exponent(Value);
        const double M = ZeroWithin(Resolution, 1e-20) ? U : std::max(U, Resolution);
        Decimals = DecimalsOf(P - std::log10(M) + 0.49);
    }
    if (std::fabs(Value) < 0.5 * Resolution)
        Value = 0;
    int P = Exponent(Value);
    if (!ZeroWithin(U, 1e-12) && P < std::log10(U) - 1) {
        P = Exponent(U) + 3;
        Decimals = DecimalsOf(P - std::log10(U));
    }
    if (0.1 * U > std::fabs(Value)) {
        Value = 0;
        P = 1;
    }
    QString S = ShortenedStr(Scaled(Value, P), Width, Decimals);
    if (Strip)
        S = StripTrailingZerosW(S);
    if (P == 0)
        S += QStringLiteral(" ");
    else if (std::abs(P / 3) > 5)
        S += QStringLiteral("e") + QString::number(P) + QStringLiteral(" ");
    else
        S += QStringLiteral(" ") + SIPrefixText(P / 3 + 5);
    S = PadFront(S, Width);
    const QChar Sep = LocaleDecimalSeparator();
    if (Sep != '.')
        S.replace('.', Sep);
    return S;
}

QString FloatToResStr(int Width, uint8_t Kind, bool Strip, double Value, double RelAccuracy,
                      double Resolution, bool UseHysteresis, bool& State)
{
    if (std::isnan(Value))
        return QStringLiteral("NAN ");
    switch (Kind) {
    case fkEngineering: {
        const double U = std::fabs(Value) * RelAccuracy;
        int Decimals = 15;
        if (!ZeroWithin(U, 1e-20)) {
            const int P = EngExponent(std::fabs(Value));
            if (std::log10(U) > P) {
                Decimals = 0;
            } else {
                const double M = ZeroWithin(Resolution, 1e-20) ? U : std::max(U, Resolution);
                Decimals = DecimalsOf(P - std::log10(M) + 0.5);
            }
        }
        if (std::fabs(Value) < Resolution) {
            Value = 0;
            Decimals = 0;
        }
        const int P2 = EngExponent(std::fabs(Value));
        QString S = StrFixed(Scaled(Value, P2), Width, Decimals);
        if (S.endsWith('.'))
            S.chop(1);
        if (P2 != 0)
            S += 'E' + QString::number(P2);
        return S;
    }
    case fkExponent: {
        QString S = FloatToStrFExponent(Value, Width, 1);
        return Strip ? StripTrailingZeros(S) : S;
    }
    case fkFixed: {
        const double U = ZeroWithin(Value, 1e-12) ? RelAccuracy : Value * RelAccuracy;
        int Decimals = 15;
        if (!ZeroWithin(U, 1e-15))
            Decimals = DecimalsOf(0.5 - std::log10(std::max(std::fabs(U), std::fabs(Resolution))));
        QString S = FloatToStrFFixed(Value, 15, Decimals);
        if (S.endsWith('.'))
            S.chop(1);
        if (Strip)
            S = StripTrailingZeros(S);
        return PadFront(S, Width);
    }
    case fkSI:
        return FloatToSIStrRes(Width, Strip, Value, RelAccuracy, Resolution, UseHysteresis, State);
    default:
        return {};
    }
}

QString FloatToResStrHyst(int Width, uint8_t Kind, bool Strip, double Value, double RelAccuracy,
                          double Resolution, bool& State)
{
    return FloatToResStr(Width, Kind, Strip, Value, RelAccuracy, Resolution, true, State);
}

QString FloatToResStrW(int Width, uint8_t Kind, bool Strip, double Value, double RelAccuracy,
                       double Resolution)
{
    bool State = false;
    return FloatToResStr(Width, Kind, Strip, Value, RelAccuracy, Resolution, false, State);
}

// ---- with unit ---------------------------------------------------------------------------------

QString FloatToUnitStr(const QString& Unit, int Width, int Digits, double Value, bool WithUnit,
                       bool NoPrefix, double Ref, bool Strip)
{
    if (WithUnit) {
        if (Unit.trimmed() != QStringLiteral("%") && !Unit.isEmpty() && !NoPrefix)
            return FloatToStrFmtScale(Width, Digits, fkSI, Value, Ref, Strip) + Unit;
        return FloatToStrFmtScale(Width, Digits, fkFixed, Value, Ref, Strip) + QStringLiteral(" ") + Unit;
    }
    if (Digits != 0)
        return FloatToStrFGeneral(Value, Digits, Width);
    if (!std::isfinite(Value))
        return FloatToStrFGeneral(Value, 15, 0);
    return QString::number(jx::platform::RoundBankers(Value));
}

QString FloatToUnitStrW(const QString& Unit, int Width, int Digits, double Value, bool WithUnit,
                        bool NoPrefix, bool Strip)
{
    return FloatToUnitStr(Unit, Width, Digits, Value, WithUnit, NoPrefix, 1.0, Strip);
}

} // namespace jx::foundation
