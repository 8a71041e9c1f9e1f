#include "signal/VarExtCmplx.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <QDataStream>

#include "signal/SignalErrors.h"
#include "platform/DelphiFormat.h"

namespace jx::signal {

namespace {

constexpr TExtended cZero = 1e-16L;                 // extended-precision resolution
constexpr TExtended cPi = 3.141592653589793238462643383279502884L;
constexpr TExtended cNaN = std::numeric_limits<TExtended>::quiet_NaN();
constexpr TExtended cInf = std::numeric_limits<TExtended>::infinity();
const QString cSymbol = QStringLiteral("i");

bool IsZeroValue(TExtended v) { return std::fabs(v) <= cZero; }

bool SameValue(TExtended a, TExtended b)
{
    const TExtended eps = std::max(std::max(std::fabs(a), std::fabs(b)) * cZero, cZero);
    return std::fabs(a - b) <= eps;
}

TComplexData Sqrt1MinusSqr(const TComplexData& z) // sqrt(1 - z^2)
{
    TComplexData t(z);
    t.DoSqr();
    t.DoInvSubtract(1, 0);
    t.DoSqrt();
    return t;
}

// Text scanning of the complex text form.
class TScanner {
public:
    explicit TScanner(const QString& AText) : FText(AText) {}
    void SkipBlanks()
    {
        while (FPos < FText.size() && FText.at(FPos) == QLatin1Char(' '))
            ++FPos;
    }
    bool AtEnd() const { return FPos >= FText.size(); }
    QChar Peek() const { return AtEnd() ? QChar() : FText.at(FPos); }
    void Skip() { ++FPos; }
    bool ReadNumber(TExtended& AValue)
    {
        qsizetype p = FPos;
        const qsizetype n = FText.size();
        if (p < n && (FText.at(p) == QLatin1Char('+') || FText.at(p) == QLatin1Char('-')))
            ++p;
        qsizetype digits = 0;
        while (p < n && FText.at(p).isDigit() && FText.at(p).unicode() < 128) { ++p; ++digits; }
        if (p < n && FText.at(p) == QLatin1Char('.')) {
            ++p;
            while (p < n && FText.at(p).isDigit() && FText.at(p).unicode() < 128) { ++p; ++digits; }
        }
        if (digits == 0)
            return false;
        if (p < n && (FText.at(p) == QLatin1Char('e') || FText.at(p) == QLatin1Char('E'))) {
            qsizetype q = p + 1;
            if (q < n && (FText.at(q) == QLatin1Char('+') || FText.at(q) == QLatin1Char('-')))
                ++q;
            qsizetype ed = 0;
            while (q < n && FText.at(q).isDigit() && FText.at(q).unicode() < 128) { ++q; ++ed; }
            if (ed > 0)
                p = q;
        }
        std::string s = FText.mid(FPos, p - FPos).toStdString();
        if (!s.empty() && s.front() == '+')
            s.erase(0, 1);
        long double v = 0;
        const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
        if (res.ec != std::errc() || res.ptr != s.data() + s.size())
            return false;
        AValue = v;
        FPos = p;
        return true;
    }
    [[noreturn]] void Fail(const QString& AReason) const
    {
        throw EConvertError(QStringLiteral("%1 [%2<?>%3]").arg(AReason, FText.left(FPos), FText.mid(FPos)));
    }

private:
    QString FText;
    qsizetype FPos = 0;
};

void ParseComplex(const QString& AText, TExtended& ARe, TExtended& AIm)
{
    TScanner s(AText);
    s.SkipBlanks();
    if (!s.ReadNumber(ARe))
        s.Fail(QStringLiteral("Could not parse real portion"));
    AIm = 0;
    s.SkipBlanks();
    if (s.AtEnd())
        return;
    const QChar sign = s.Peek();
    if (sign != QLatin1Char('-') && sign != QLatin1Char('+'))
        s.Fail(QStringLiteral("Could not parse required '+' (or '-') symbol"));
    s.Skip();
    s.SkipBlanks();
    TExtended im = 0;
    if (!s.ReadNumber(im))
        s.Fail(QStringLiteral("Could not parse imaginary portion"));
    AIm = sign == QLatin1Char('-') ? -im : im;
    s.SkipBlanks();
    if (s.AtEnd() || QString(s.Peek()).compare(cSymbol, Qt::CaseInsensitive) != 0)
        s.Fail(QStringLiteral("Could not parse required '%1' symbol").arg(cSymbol));
    s.Skip();
    s.SkipBlanks();
    if (!s.AtEnd())
        s.Fail(QStringLiteral("Unexpected characters"));
}

bool IsExactHalfPi(const TComplexData& z)
{
    return z.Imaginary() == 0 && (z.Real() == cPi / 2 || z.Real() == static_cast<TExtended>(M_PI / 2));
}

} // namespace

// ---------------------------------------------------------------------------------------------

TComplexData::TComplexData(TExtended AReal, TExtended AImaginary)
{
    SetValue(AReal, AImaginary);
}

TComplexData::TComplexData(const QString& AText)
{
    SetAsString(AText);
}

void TComplexData::SetReal(TExtended AValue) { FReal = IsZeroValue(AValue) ? 0 : AValue; }
void TComplexData::SetImaginary(TExtended AValue) { FImaginary = IsZeroValue(AValue) ? 0 : AValue; }

void TComplexData::SetValue(TExtended AReal, TExtended AImaginary)
{
    SetReal(AReal);
    SetImaginary(AImaginary);
}

void TComplexData::DoAdd(const TComplexData& w) { DoAdd(w.FReal, w.FImaginary); }
void TComplexData::DoAdd(TExtended a, TExtended b) { SetValue(FReal + a, FImaginary + b); }
void TComplexData::DoSubtract(const TComplexData& w) { DoSubtract(w.FReal, w.FImaginary); }
void TComplexData::DoSubtract(TExtended a, TExtended b) { SetValue(FReal - a, FImaginary - b); }
void TComplexData::DoMultiply(const TComplexData& w) { DoMultiply(w.FReal, w.FImaginary); }

void TComplexData::DoMultiply(TExtended a, TExtended b)
{
    SetValue(FReal * a - FImaginary * b, FReal * b + FImaginary * a);
}

void TComplexData::DoDivide(const TComplexData& w) { DoDivide(w.FReal, w.FImaginary); }

void TComplexData::DoDivide(TExtended c, TExtended d)
{
    const TExtended den = c * c + d * d;
    if (!(den >= 1e-20L))
        throw EZeroDivide();
    SetValue((FReal * c + FImaginary * d) / den, (FImaginary * c - FReal * d) / den);
}

void TComplexData::DoInvAdd(TExtended a, TExtended b) { DoAdd(a, b); }
void TComplexData::DoInvSubtract(TExtended a, TExtended b) { SetValue(a - FReal, b - FImaginary); }
void TComplexData::DoInvMultiply(TExtended a, TExtended b) { DoMultiply(a, b); }

void TComplexData::DoInvDivide(TExtended a, TExtended b)
{
    const TExtended den = GetAbsSqr();
    if (IsZeroValue(den))
        throw EZeroDivide();
    SetValue((a * FReal + b * FImaginary) / den, (b * FReal - a * FImaginary) / den);
}

void TComplexData::DoTimesReal(TExtended r) { SetValue(FReal * r, FImaginary * r); }
void TComplexData::DoTimesImaginary(TExtended r) { SetValue(-FImaginary * r, FReal * r); }
void TComplexData::DoNegate() { SetValue(-FReal, -FImaginary); }
void TComplexData::DoConjugate() { SetValue(FReal, -FImaginary); }
void TComplexData::DoInverse() { DoInvDivide(1, 0); }

void TComplexData::DoSign()
{
    if (IsZero())
        return;
    const TExtended r = GetAbs();
    SetValue(FReal / r, FImaginary / r);
}

void TComplexData::DoSqr() { DoMultiply(FReal, FImaginary); }

void TComplexData::DoSqrt()
{
    if (IsZero()) {
        SetValue(0, 0);
        return;
    }
    const TExtended a = FReal, b = FImaginary, r = GetAbs();
    if (a > 0) {
        SetValue(std::sqrt((r + a) / 2), b / std::sqrt(2 * (r + a)));
    } else {
        const TExtended im = std::sqrt((r - a) / 2);
        SetValue(std::fabs(b) / std::sqrt(2 * (r - a)), b >= 0 ? im : -im);
    }
}

void TComplexData::DoExp()
{
    const TExtended e = std::exp(FReal);
    SetValue(e * std::cos(FImaginary), e * std::sin(FImaginary));
}

void TComplexData::DoLn()
{
    if (IsZero()) {
        SetValue(-cInf, 0);
        return;
    }
    SetValue(std::log(GetAbs()), FixedTheta());
}

void TComplexData::DoLog10()
{
    DoLn();
    if (!std::isinf(FReal))
        DoTimesReal(1 / std::log(10.0L));
}

void TComplexData::DoLog2()
{
    DoLn();
    if (!std::isinf(FReal))
        DoTimesReal(1 / std::log(2.0L));
}

void TComplexData::DoLogN(TExtended ABase)
{
    if (IsZero() && ABase > 0 && ABase != 1) {
        SetValue(-cInf, 0);
        return;
    }
    TComplexData lb(ABase, 0);
    lb.DoLn();
    DoLn();
    DoDivide(lb);
}

void TComplexData::DoPower(const TComplexData& w)
{
    if (GetAbsSqr() == 0) {
        SetValue(w.GetAbsSqr() == 0 ? 1 : 0, 0);
        return;
    }
    DoLn();
    DoMultiply(w);
    DoExp();
}

void TComplexData::DoSin()
{
    const TExtended a = FReal, b = FImaginary;
    SetValue(std::sin(a) * std::cosh(b), std::cos(a) * std::sinh(b));
}

void TComplexData::DoCos()
{
    const TExtended a = FReal, b = FImaginary;
    SetValue(std::cos(a) * std::cosh(b), -std::sin(a) * std::sinh(b));
}

void TComplexData::DoTan()
{
    if (IsExactHalfPi(*this)) {
        SetValue(cNaN, cNaN);
        return;
    }
    const TExtended a = FReal, b = FImaginary;
    const TExtended den = std::cos(2 * a) + std::cosh(2 * b);
    if (den == 0)
        throw EZeroDivide();
    SetValue(std::sin(2 * a) / den, std::sinh(2 * b) / den);
}

void TComplexData::DoCot()
{
    if (IsZero()) {
        SetValue(cNaN, cNaN);
        return;
    }
    TComplexData c(*this);
    c.DoCos();
    DoSin();
    c.DoDivide(*this);
    *this = c;
}

void TComplexData::DoSec()
{
    if (IsExactHalfPi(*this)) {
        SetValue(cNaN, cNaN);
        return;
    }
    DoCos();
    DoInverse();
}

void TComplexData::DoCsc()
{
    if (IsZero()) {
        SetValue(cNaN, cNaN);
        return;
    }
    DoSin();
    DoInverse();
}

void TComplexData::DoArcSin()
{
    // -i ln(iz + sqrt(1 - z^2))
    TComplexData t = Sqrt1MinusSqr(*this);
    TComplexData iz(-FImaginary, FReal);
    t.DoAdd(iz);
    t.DoLn();
    SetValue(t.FImaginary, -t.FReal);
}

void TComplexData::DoArcCos()
{
    // pi/2 + i ln(iz + sqrt(1 - z^2))
    TComplexData t = Sqrt1MinusSqr(*this);
    TComplexData iz(-FImaginary, FReal);
    t.DoAdd(iz);
    t.DoLn();
    SetValue(cPi / 2 - t.FImaginary, t.FReal);
}

void TComplexData::DoArcTan()
{
    if (FReal == 0 && FImaginary == 1) {
        SetValue(0, cInf);
        return;
    }
    if (FReal == 0 && FImaginary == -1) {
        SetValue(0, -cInf);
        return;
    }
    // (i/2)(ln(1 - iz) - ln(1 + iz))
    TComplexData l1(1 + FImaginary, -FReal); // 1 - iz
    TComplexData l2(1 - FImaginary, FReal);  // 1 + iz
    l1.DoLn();
    l2.DoLn();
    l1.DoSubtract(l2);
    SetValue(-l1.FImaginary / 2, l1.FReal / 2);
}

void TComplexData::DoArcCot()
{
    DoInverse();
    DoArcTan();
}

void TComplexData::DoArcSec()
{
    if (IsZero()) {
        SetValue(cNaN, cNaN);
        return;
    }
    DoInverse();
    DoArcCos();
}

void TComplexData::DoArcCsc()
{
    if (IsZero()) {
        SetValue(cNaN, cNaN);
        return;
    }
    DoInverse();
    DoArcSin();
}

void TComplexData::DoSinH()
{
    const TExtended a = FReal, b = FImaginary;
    SetValue(std::sinh(a) * std::cos(b), std::cosh(a) * std::sin(b));
}

void TComplexData::DoCosH()
{
    const TExtended a = FReal, b = FImaginary;
    SetValue(std::cosh(a) * std::cos(b), std::sinh(a) * std::sin(b));
}

void TComplexData::DoTanH()
{
    if (IsZero()) {
        SetValue(0, 0);
        return;
    }
    const TExtended a = FReal, b = FImaginary;
    const TExtended den = std::cosh(2 * a) + std::cos(2 * b);
    if (den == 0)
        throw EZeroDivide();
    SetValue(std::sinh(2 * a) / den, std::sin(2 * b) / den);
}

void TComplexData::DoCotH()
{
    if (IsZero()) {
        SetValue(cNaN, cNaN);
        return;
    }
    DoTanH();
    DoInverse();
}

void TComplexData::DoSecH()
{
    DoCosH();
    DoInverse();
}

void TComplexData::DoCscH()
{
    if (IsZero()) {
        SetValue(cNaN, cNaN);
        return;
    }
    DoSinH();
    DoInverse();
}

void TComplexData::DoArcSinH()
{
    // -i arcsin(iz)
    TComplexData t(-FImaginary, FReal);
    t.DoArcSin();
    SetValue(t.FImaginary, -t.FReal);
}

void TComplexData::DoArcCosH()
{
    // ln(z + sqrt(z + 1) sqrt(z - 1))
    TComplexData p(FReal + 1, FImaginary), m(FReal - 1, FImaginary);
    p.DoSqrt();
    m.DoSqrt();
    p.DoMultiply(m);
    p.DoAdd(*this);
    p.DoLn();
    *this = p;
}

void TComplexData::DoArcTanH()
{
    if (FImaginary == 0 && (FReal == 1 || FReal == -1)) {
        SetValue(FReal > 0 ? cInf : -cInf, 0);
        return;
    }
    // -i arctan(iz)
    TComplexData t(-FImaginary, FReal);
    t.DoArcTan();
    SetValue(t.FImaginary, -t.FReal);
}

void TComplexData::DoArcCotH()
{
    if (FImaginary == 0 && (FReal == 1 || FReal == -1)) {
        SetValue(FReal > 0 ? cInf : -cInf, 0);
        return;
    }
    DoInverse();
    DoArcTanH();
}

void TComplexData::DoArcSecH()
{
    if (IsZero()) {
        SetValue(cInf, 0);
        return;
    }
    DoInverse();
    DoArcCosH();
}

void TComplexData::DoArcCscH()
{
    if (IsZero()) {
        SetValue(cNaN, cNaN);
        return;
    }
    DoInverse();
    DoArcSinH();
}

TExtended TComplexData::GetAbs() const { return std::sqrt(FReal * FReal + FImaginary * FImaginary); }
TExtended TComplexData::GetAbsSqr() const { return FReal * FReal + FImaginary * FImaginary; }
TExtended TComplexData::GetAngle() const { return std::atan2(FImaginary, FReal); }

void TComplexData::GetAsPolar(TExtended& ARadius, TExtended& ATheta, bool AFixTheta) const
{
    ARadius = GetAbs();
    ATheta = GetAngle();
    if (AFixTheta) {
        while (ATheta > cPi)
            ATheta -= 2 * cPi;
        while (ATheta <= -cPi)
            ATheta += 2 * cPi;
    }
}

void TComplexData::SetAsPolar(TExtended ARadius, TExtended ATheta)
{
    SetValue(ARadius * std::cos(ATheta), ARadius * std::sin(ATheta));
}

TExtended TComplexData::FixedTheta() const
{
    TExtended r = 0, t = 0;
    GetAsPolar(r, t, true);
    return t;
}

bool TComplexData::IsZero() const { return IsZeroValue(FReal) && IsZeroValue(FImaginary); }
bool TComplexData::Equals(const TComplexData& w) const { return Equals(w.FReal, w.FImaginary); }
bool TComplexData::Equals(TExtended a, TExtended b) const { return SameValue(FReal, a) && SameValue(FImaginary, b); }

bool TComplexData::Equals(const QString& AText) const
{
    return AsString().compare(AText, Qt::CaseInsensitive) == 0;
}

QString TComplexData::AsString() const
{
    const QString sign = FImaginary >= 0 ? QStringLiteral("+") : QStringLiteral("-");
    return QStringLiteral("%1 %2 %3%4")
        .arg(platform::FloatToStr(static_cast<double>(FReal)), sign,
             platform::FloatToStr(static_cast<double>(std::fabs(FImaginary))), cSymbol);
}

void TComplexData::SetAsString(const QString& AText)
{
    TExtended re = 0, im = 0;
    ParseComplex(AText, re, im);
    SetValue(re, im);
}

TComplexData operator+(TComplexData z, const TComplexData& w) { z.DoAdd(w); return z; }
TComplexData operator-(TComplexData z, const TComplexData& w) { z.DoSubtract(w); return z; }
TComplexData operator*(TComplexData z, const TComplexData& w) { z.DoMultiply(w); return z; }
TComplexData operator/(TComplexData z, const TComplexData& w) { z.DoDivide(w); return z; }
TComplexData operator-(TComplexData z) { z.DoNegate(); return z; }
bool operator==(const TComplexData& z, const TComplexData& w) { return z.Equals(w); }

// ---------------------------------------------------------------------------------------------

namespace {
bool IsText(const QVariant& V)
{
    const int t = V.metaType().id();
    return t == QMetaType::QString || t == QMetaType::QByteArray || t == QMetaType::QChar;
}
} // namespace

TComplexVariantType::TComplexVariantType()
{
    qRegisterMetaType<TComplexData>("jx::signal::TComplexData");
}

const TComplexVariantType& TComplexVariantType::Instance()
{
    static const TComplexVariantType instance;
    return instance;
}

int TComplexVariantType::VarType() const { return qMetaTypeId<TComplexData>(); }

bool TComplexVariantType::IsComplex(const QVariant& V) const { return V.metaType().id() == VarType(); }

void TComplexVariantType::BinaryOp(QVariant& Left, const QVariant& Right, TVarOp Operator) const
{
    if (!IsComplex(Right))
        throw EVariantInvalidOp();
    const TComplexData r = Right.value<TComplexData>();
    if (IsText(Left)) {
        if (Operator != TVarOp::opAdd)
            throw EVariantInvalidOp();
        Left = QVariant(Left.toString() + r.AsString());
        return;
    }
    if (!IsComplex(Left))
        throw EVariantInvalidOp();
    TComplexData l = Left.value<TComplexData>();
    switch (Operator) {
    case TVarOp::opAdd: l.DoAdd(r); break;
    case TVarOp::opSubtract: l.DoSubtract(r); break;
    case TVarOp::opMultiply: l.DoMultiply(r); break;
    case TVarOp::opDivide: l.DoDivide(r); break;
    default: throw EVariantInvalidOp();
    }
    Left = QVariant::fromValue(l);
}

void TComplexVariantType::UnaryOp(QVariant& V, TVarOp Operator) const
{
    if (!IsComplex(V) || Operator != TVarOp::opNegate)
        throw EVariantInvalidOp();
    TComplexData z = V.value<TComplexData>();
    z.DoNegate();
    V = QVariant::fromValue(z);
}

bool TComplexVariantType::CompareOp(const QVariant& Left, const QVariant& Right, TVarOp Operator) const
{
    if (!IsComplex(Left) || !IsComplex(Right))
        throw EVariantInvalidOp();
    const bool eq = Left.value<TComplexData>().Equals(Right.value<TComplexData>());
    switch (Operator) {
    case TVarOp::opCmpEQ: return eq;
    case TVarOp::opCmpNE: return !eq;
    default: throw EVariantInvalidOp();
    }
}

void TComplexVariantType::Cast(QVariant& Dest, const QVariant& Source) const
{
    if (IsComplex(Source)) {
        Dest = Source;
        return;
    }
    if (IsText(Source)) {
        Dest = QVariant::fromValue(TComplexData(Source.toString()));
        return;
    }
    bool ok = false;
    const double d = Source.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("Could not convert variant to complex"));
    Dest = QVariant::fromValue(TComplexData(d, 0));
}

void TComplexVariantType::CastTo(QVariant& Dest, const QVariant& Source, QMetaType AVarType) const
{
    const TComplexData z = VarToExtComplex(Source);
    if (AVarType.id() == QMetaType::QString) {
        Dest = QVariant(z.AsString());
        return;
    }
    QVariant v(static_cast<double>(z.Real()));
    if (!v.convert(AVarType))
        throw EVariantInvalidOp();
    Dest = v;
}

void TComplexVariantType::Copy(QVariant& Dest, const QVariant& Source) const
{
    if (!IsComplex(Source))
        throw EVariantInvalidOp();
    Dest = QVariant::fromValue(Source.value<TComplexData>());
}

void TComplexVariantType::Clear(QVariant& V) const { V = QVariant(); }

bool TComplexVariantType::IsClear(const QVariant& V) const
{
    return !V.isValid() || !IsComplex(V) || V.value<TComplexData>().IsZero();
}

void WriteExtended(QDataStream& AStream, TExtended AValue)
{
    static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended layout expected");
    unsigned char b[sizeof(long double)] = {};
    std::memcpy(b, &AValue, sizeof(long double));
    AStream.writeRawData(reinterpret_cast<const char*>(b), 10);
}

TExtended ReadExtended(QDataStream& AStream)
{
    unsigned char b[sizeof(long double)] = {};
    if (AStream.readRawData(reinterpret_cast<char*>(b), 10) != 10)
        throw EInOutError(QStringLiteral("Read beyond end of stream"));
    long double v = 0;
    std::memcpy(&v, b, sizeof(long double));
    return v;
}

void TComplexVariantType::StreamOut(const QVariant& V, QDataStream& AStream) const
{
    const TComplexData z = VarToExtComplex(V);
    WriteExtended(AStream, z.Real());
    WriteExtended(AStream, z.Imaginary());
}

void TComplexVariantType::StreamIn(QVariant& V, QDataStream& AStream) const
{
    const TExtended re = ReadExtended(AStream);
    const TExtended im = ReadExtended(AStream);
    V = QVariant::fromValue(TComplexData(re, im));
}

QVariant TComplexVariantType::Evaluate(const QVariant& Left, const QVariant& Right, TVarOp Operator) const
{
    QVariant r;
    Cast(r, Right);
    QVariant l = Left;
    if (!IsComplex(l) && !(IsText(l) && Operator == TVarOp::opAdd))
        Cast(l, Left);
    BinaryOp(l, r, Operator);
    return l;
}

TComplexData VarToExtComplex(const QVariant& V)
{
    QVariant c;
    TComplexVariantType::Instance().Cast(c, V);
    return c.value<TComplexData>();
}

QVariant VarExtComplexCreate(TExtended AReal, TExtended AImaginary)
{
    TComplexVariantType::Instance();
    return QVariant::fromValue(TComplexData(AReal, AImaginary));
}

TExtended VarExtComplexAbs(const QVariant& V) { return VarToExtComplex(V).GetAbs(); }
TExtended VarExtComplexAbsSqr(const QVariant& V) { return VarToExtComplex(V).GetAbsSqr(); }
TExtended VarExtComplexAngle(const QVariant& V) { return VarToExtComplex(V).GetAngle(); }

} // namespace jx::signal
