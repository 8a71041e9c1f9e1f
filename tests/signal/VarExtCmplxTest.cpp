#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

#include <QBuffer>
#include <QDataStream>

#include "signal/SignalErrors.h"
#include "signal/VarExtCmplx.h"

using namespace jx::signal;

namespace {
const TComplexVariantType& VT() { return TComplexVariantType::Instance(); }

QString ParseError(const QString& text)
{
    try {
        TComplexData z(text);
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return QString();
}
} // namespace

TEST(VarExtCmplx, CreateAbsAndText)
{
    const QVariant v = VarExtComplexCreate(3, 4);
    EXPECT_EQ(static_cast<double>(VarExtComplexAbs(v)), 5.0);
    EXPECT_EQ(static_cast<double>(VarExtComplexAbsSqr(v)), 25.0);
    EXPECT_NEAR(static_cast<double>(VarExtComplexAngle(v)), std::atan2(4.0, 3.0), 1e-15);
    EXPECT_EQ(v.value<TComplexData>().AsString(), QStringLiteral("3 + 4i"));
    EXPECT_EQ(TComplexData(1.5, -0.25).AsString(), QStringLiteral("1.5 - 0.25i"));
    EXPECT_EQ(TComplexData().AsString(), QStringLiteral("0 + 0i"));
    // a plain number and a complex text are accepted by the free functions
    EXPECT_EQ(static_cast<double>(VarExtComplexAbs(QVariant(-2.0))), 2.0);
    EXPECT_EQ(static_cast<double>(VarExtComplexAbs(QVariant(QStringLiteral("0 - 2i")))), 2.0);
}

TEST(VarExtCmplx, SnapToZero)
{
    TComplexData z(1e-17L, 2e-16L);
    EXPECT_EQ(z.Real(), 0.0L);
    EXPECT_EQ(z.Imaginary(), 2e-16L);
}

TEST(VarExtCmplx, ParseTexts)
{
    struct Case { const char* text; double re, im; } ok[] = {
        {"1.5-2i", 1.5, -2}, {"3 + 4I", 3, 4}, {"  -2.5e3", -2500, 0}, {"1E-3 - 1e2 i ", 1e-3, -100},
        {"7", 7, 0}, {"+.5 + 0.25i", 0.5, 0.25},
    };
    for (const Case& c : ok) {
        QVariant d;
        VT().Cast(d, QVariant(QString::fromLatin1(c.text)));
        const TComplexData z = d.value<TComplexData>();
        EXPECT_DOUBLE_EQ(static_cast<double>(z.Real()), c.re) << c.text;
        EXPECT_DOUBLE_EQ(static_cast<double>(z.Imaginary()), c.im) << c.text;
    }
    struct Bad { const char* text; const char* message; } bad[] = {
        {"1.5 - 2 j", "Could not parse required 'i' symbol [1.5 - 2 <?>j]"},
        {"abc", "Could not parse real portion [<?>abc]"},
        {"1 * 2i", "Could not parse required '+' (or '-') symbol [1 <?>* 2i]"},
        {"1 + xi", "Could not parse imaginary portion [1 + <?>xi]"},
        {"1 + 2i z", "Unexpected characters [1 + 2i <?>z]"},
        {"1 + 2", "Could not parse required 'i' symbol [1 + 2<?>]"},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(ParseError(QString::fromLatin1(b.text)), QString::fromLatin1(b.message));
}

TEST(VarExtCmplx, TextRoundTripKeeps15Digits)
{
    const TComplexData z(1.0L / 3, -2.0L / 7);
    const TComplexData back(z.AsString());
    EXPECT_NEAR(static_cast<double>(back.Real()), 1.0 / 3, 1e-15);
    EXPECT_FALSE(back.Equals(z)); // extended precision beyond 15 digits is lost
    EXPECT_TRUE(back.Equals(z.AsString()));
}

TEST(VarExtCmplx, Division)
{
    TComplexData z(1, 2);
    z.DoDivide(TComplexData(3, -4));
    EXPECT_NEAR(static_cast<double>(z.Real()), -0.2, 1e-18);
    EXPECT_NEAR(static_cast<double>(z.Imaginary()), 0.4, 1e-18);
    TComplexData a(1, 1);
    EXPECT_THROW(a.DoDivide(TComplexData(1e-11L, 0)), EZeroDivide);
    EXPECT_EQ(a.Real(), 1.0L); // unchanged
    TComplexData zero;
    EXPECT_THROW(zero.DoInverse(), EZeroDivide);
    EXPECT_THROW(zero.DoInvDivide(1, 0), EZeroDivide);
    TComplexData w(2, 0);
    w.DoInvDivide(1, 1); // (1 + i) / 2
    EXPECT_EQ(w.Real(), 0.5L);
    EXPECT_EQ(w.Imaginary(), 0.5L);
}

TEST(VarExtCmplx, FunctionsAgainstStdComplex)
{
    using C = std::complex<long double>;
    using Op = void (TComplexData::*)();
    struct Case { const char* name; Op op; std::function<C(C)> ref; } cases[] = {
        {"sqrt", &TComplexData::DoSqrt, [](C z) { return std::sqrt(z); }},
        {"exp", &TComplexData::DoExp, [](C z) { return std::exp(z); }},
        {"ln", &TComplexData::DoLn, [](C z) { return std::log(z); }},
        {"log10", &TComplexData::DoLog10, [](C z) { return std::log10(z); }},
        {"sin", &TComplexData::DoSin, [](C z) { return std::sin(z); }},
        {"cos", &TComplexData::DoCos, [](C z) { return std::cos(z); }},
        {"tan", &TComplexData::DoTan, [](C z) { return std::tan(z); }},
        {"cot", &TComplexData::DoCot, [](C z) { return 1.0L / std::tan(z); }},
        {"sec", &TComplexData::DoSec, [](C z) { return 1.0L / std::cos(z); }},
        {"csc", &TComplexData::DoCsc, [](C z) { return 1.0L / std::sin(z); }},
        {"arcsin", &TComplexData::DoArcSin, [](C z) { return std::asin(z); }},
        {"arccos", &TComplexData::DoArcCos, [](C z) { return std::acos(z); }},
        {"arctan", &TComplexData::DoArcTan, [](C z) { return std::atan(z); }},
        {"arccot", &TComplexData::DoArcCot, [](C z) { return std::atan(1.0L / z); }},
        {"arcsec", &TComplexData::DoArcSec, [](C z) { return std::acos(1.0L / z); }},
        {"arccsc", &TComplexData::DoArcCsc, [](C z) { return std::asin(1.0L / z); }},
        {"sinh", &TComplexData::DoSinH, [](C z) { return std::sinh(z); }},
        {"cosh", &TComplexData::DoCosH, [](C z) { return std::cosh(z); }},
        {"tanh", &TComplexData::DoTanH, [](C z) { return std::tanh(z); }},
        {"coth", &TComplexData::DoCotH, [](C z) { return 1.0L / std::tanh(z); }},
        {"sech", &TComplexData::DoSecH, [](C z) { return 1.0L / std::cosh(z); }},
        {"csch", &TComplexData::DoCscH, [](C z) { return 1.0L / std::sinh(z); }},
        {"arcsinh", &TComplexData::DoArcSinH, [](C z) { return std::asinh(z); }},
        {"arccosh", &TComplexData::DoArcCosH, [](C z) { return std::acosh(z); }},
        {"arctanh", &TComplexData::DoArcTanH, [](C z) { return std::atanh(z); }},
        {"arccoth", &TComplexData::DoArcCotH, [](C z) { return std::atanh(1.0L / z); }},
        {"arcsech", &TComplexData::DoArcSecH, [](C z) { return std::acosh(1.0L / z); }},
        {"arccsch", &TComplexData::DoArcCscH, [](C z) { return std::asinh(1.0L / z); }},
    };
    const C points[] = {{0.3L, 0.7L}, {-1.2L, 0.4L}, {0.5L, -2.0L}, {-0.8L, -0.6L}, {2.5L, 0.1L}};
    for (const Case& c : cases)
        for (const C& p : points) {
            TComplexData z(p.real(), p.imag());
            (z.*c.op)();
            const C r = c.ref(p);
            EXPECT_NEAR(static_cast<double>(z.Real()), static_cast<double>(r.real()), 1e-14)
                << c.name << " at " << static_cast<double>(p.real()) << "," << static_cast<double>(p.imag());
            EXPECT_NEAR(static_cast<double>(z.Imaginary()), static_cast<double>(r.imag()), 1e-14)
                << c.name << " at " << static_cast<double>(p.real()) << "," << static_cast<double>(p.imag());
        }
}

TEST(VarExtCmplx, SpecialPoints)
{
    const long double inf = std::numeric_limits<long double>::infinity();
    using Op = void (TComplexData::*)();
    struct Case { const char* name; Op op; long double a, b; long double re, im; bool nan; } cases[] = {
        {"ln 0", &TComplexData::DoLn, 0, 0, -inf, 0, false},
        {"log2 0", &TComplexData::DoLog2, 0, 0, -inf, 0, false},
        {"tan pi/2", &TComplexData::DoTan, M_PI / 2, 0, 0, 0, true},
        {"sec pi/2", &TComplexData::DoSec, M_PI / 2, 0, 0, 0, true},
        {"cot 0", &TComplexData::DoCot, 0, 0, 0, 0, true},
        {"csc 0", &TComplexData::DoCsc, 0, 0, 0, 0, true},
        {"coth 0", &TComplexData::DoCotH, 0, 0, 0, 0, true},
        {"csch 0", &TComplexData::DoCscH, 0, 0, 0, 0, true},
        {"arcsec 0", &TComplexData::DoArcSec, 0, 0, 0, 0, true},
        {"arccsc 0", &TComplexData::DoArcCsc, 0, 0, 0, 0, true},
        {"arccsch 0", &TComplexData::DoArcCscH, 0, 0, 0, 0, true},
        {"arctan i", &TComplexData::DoArcTan, 0, 1, 0, inf, false},
        {"arctan -i", &TComplexData::DoArcTan, 0, -1, 0, -inf, false},
        {"arctanh 1", &TComplexData::DoArcTanH, 1, 0, inf, 0, false},
        {"arctanh -1", &TComplexData::DoArcTanH, -1, 0, -inf, 0, false},
        {"arccoth 1", &TComplexData::DoArcCotH, 1, 0, inf, 0, false},
        {"arcsech 0", &TComplexData::DoArcSecH, 0, 0, inf, 0, false},
        {"tanh 0", &TComplexData::DoTanH, 0, 0, 0, 0, false},
        {"sqrt 0", &TComplexData::DoSqrt, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        TComplexData z(c.a, c.b);
        (z.*c.op)();
        if (c.nan) {
            EXPECT_TRUE(std::isnan(z.Real()) && std::isnan(z.Imaginary())) << c.name;
        } else {
            EXPECT_EQ(z.Real(), c.re) << c.name;
            EXPECT_EQ(z.Imaginary(), c.im) << c.name;
        }
    }
    TComplexData zero;
    zero.DoPower(TComplexData());
    EXPECT_EQ(zero.Real(), 1.0L);
    TComplexData zero2;
    zero2.DoPower(TComplexData(2, 0));
    EXPECT_EQ(zero2.Real(), 0.0L);
    TComplexData lg;
    lg.DoLogN(10);
    EXPECT_EQ(lg.Real(), -inf);
    TComplexData p(2, 0);
    p.DoPower(TComplexData(10, 0));
    EXPECT_NEAR(static_cast<double>(p.Real()), 1024.0, 1e-12);
    TComplexData l8(8, 0);
    l8.DoLogN(2);
    EXPECT_NEAR(static_cast<double>(l8.Real()), 3.0, 1e-15);
}

TEST(VarExtCmplx, PolarForm)
{
    TComplexData z;
    z.SetAsPolar(2, 3 * M_PI / 2);
    EXPECT_NEAR(static_cast<double>(z.Real()), 0, 1e-15);
    EXPECT_NEAR(static_cast<double>(z.Imaginary()), -2, 1e-15);
    TExtended r = 0, t = 0;
    TComplexData(-1, 0).GetAsPolar(r, t, true);
    EXPECT_NEAR(static_cast<double>(t), M_PI, 1e-15);
    EXPECT_NEAR(static_cast<double>(z.FixedTheta()), -M_PI / 2, 1e-15);
    TComplexData s(3, 4);
    s.DoSign();
    EXPECT_TRUE(s.Equals(0.6L, 0.8L));
}

TEST(VarExtCmplx, VariantOperations)
{
    QVariant l = VarExtComplexCreate(1, 2);
    VT().BinaryOp(l, VarExtComplexCreate(3, 4), TVarOp::opMultiply);
    EXPECT_TRUE(l.value<TComplexData>().Equals(-5, 10));
    // text concatenation and left promotion
    EXPECT_EQ(VT().Evaluate(QVariant(QStringLiteral("Z=")), VarExtComplexCreate(3, 4), TVarOp::opAdd).toString(),
              QStringLiteral("Z=3 + 4i"));
    EXPECT_TRUE(VT().Evaluate(QVariant(2.0), VarExtComplexCreate(3, 4), TVarOp::opSubtract)
                    .value<TComplexData>().Equals(-1, -4));
    // any other operator promotes a text to complex
    EXPECT_TRUE(VT().Evaluate(QVariant(QStringLiteral("0 + 1i")), VarExtComplexCreate(0, 1), TVarOp::opMultiply)
                    .value<TComplexData>().Equals(-1, 0));
    EXPECT_THROW(VT().Evaluate(QVariant(QStringLiteral("Z=")), VarExtComplexCreate(3, 4), TVarOp::opMultiply),
                 EConvertError);
    QVariant text(QStringLiteral("Z="));
    EXPECT_THROW(VT().BinaryOp(text, VarExtComplexCreate(3, 4), TVarOp::opMultiply), EVariantInvalidOp);
    QVariant x = VarExtComplexCreate(1, 1);
    EXPECT_THROW(VT().BinaryOp(x, QVariant(2.0), TVarOp::opAdd), EVariantInvalidOp);
    EXPECT_THROW(VT().BinaryOp(x, VarExtComplexCreate(1, 0), TVarOp::opModulus), EVariantInvalidOp);
    VT().UnaryOp(x, TVarOp::opNegate);
    EXPECT_TRUE(x.value<TComplexData>().Equals(-1, -1));
    EXPECT_THROW(VT().UnaryOp(x, TVarOp::opNot), EVariantInvalidOp);
    EXPECT_TRUE(VT().CompareOp(VarExtComplexCreate(1, 2), VarExtComplexCreate(1, 2), TVarOp::opCmpEQ));
    EXPECT_TRUE(VT().CompareOp(VarExtComplexCreate(1, 2), VarExtComplexCreate(1, 3), TVarOp::opCmpNE));
    EXPECT_THROW(VT().CompareOp(VarExtComplexCreate(1, 2), VarExtComplexCreate(1, 3), TVarOp::opCmpLT),
                 EVariantInvalidOp);
    QVariant s;
    VT().CastTo(s, VarExtComplexCreate(1.5, -2), QMetaType::fromType<QString>());
    EXPECT_EQ(s.toString(), QStringLiteral("1.5 - 2i"));
    VT().CastTo(s, VarExtComplexCreate(7.9, -2), QMetaType::fromType<int>());
    EXPECT_EQ(s.toInt(), 8);
    EXPECT_TRUE(VT().IsClear(VarExtComplexCreate(0, 0)));
    EXPECT_FALSE(VT().IsClear(VarExtComplexCreate(0, 1)));
}

TEST(VarExtCmplx, StreamRoundTripKeepsExtendedPrecision)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        VT().StreamOut(VarExtComplexCreate(1.0L / 3, -2.0L / 7), out);
    }
    EXPECT_EQ(bytes.size(), 20);
    QDataStream in(bytes);
    QVariant v;
    VT().StreamIn(v, in);
    EXPECT_EQ(v.value<TComplexData>().Real(), 1.0L / 3);
    EXPECT_EQ(v.value<TComplexData>().Imaginary(), -2.0L / 7);
    QDataStream shortIn(bytes.left(15));
    EXPECT_THROW(VT().StreamIn(v, shortIn), EInOutError);
}
