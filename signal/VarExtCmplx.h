#pragma once
// Complex numbers with both parts in extended precision, and a variant type for them so that
// phasor formulas can be written with ordinary operators on QVariant values.
#include <QMetaType>
#include <QString>
#include <QVariant>

#include "signal/SignalTypes.h"

class QDataStream;

namespace jx::signal {

class TComplexData {
public:
    TComplexData() = default;
    explicit TComplexData(TExtended AReal, TExtended AImaginary = 0);
    // Parses the text form; raises EConvertError.
    explicit TComplexData(const QString& AText);
    TComplexData(const TComplexData&) = default;
    TComplexData& operator=(const TComplexData&) = default;

    TExtended Real() const { return FReal; }
    TExtended Imaginary() const { return FImaginary; }
    // Parts within 1e-16 of zero are stored as exactly 0.
    void SetReal(TExtended AValue);
    void SetImaginary(TExtended AValue);
    void SetValue(TExtended AReal, TExtended AImaginary);

    // Arithmetic (replace the value; z = this, w = argument).
    void DoAdd(const TComplexData& w);
    void DoAdd(TExtended a, TExtended b);
    void DoSubtract(const TComplexData& w);
    void DoSubtract(TExtended a, TExtended b);
    void DoMultiply(const TComplexData& w);
    void DoMultiply(TExtended a, TExtended b);
    void DoDivide(const TComplexData& w); // EZeroDivide when |w|^2 < 1e-20
    void DoDivide(TExtended a, TExtended b);
    void DoInvAdd(TExtended a, TExtended b);
    void DoInvSubtract(TExtended a, TExtended b);
    void DoInvMultiply(TExtended a, TExtended b);
    void DoInvDivide(TExtended a, TExtended b); // EZeroDivide when z is zero
    void DoTimesReal(TExtended r);
    void DoTimesImaginary(TExtended r);

    void DoNegate();
    void DoConjugate();
    void DoInverse(); // EZeroDivide when z is zero
    void DoSign();
    void DoSqr();
    void DoSqrt();

    void DoExp();
    void DoLn();
    void DoLog10();
    void DoLog2();
    void DoLogN(TExtended ABase);
    void DoPower(const TComplexData& w);

    void DoSin();
    void DoCos();
    void DoTan();
    void DoCot();
    void DoSec();
    void DoCsc();
    void DoArcSin();
    void DoArcCos();
    void DoArcTan();
    void DoArcCot();
    void DoArcSec();
    void DoArcCsc();
    void DoSinH();
    void DoCosH();
    void DoTanH();
    void DoCotH();
    void DoSecH();
    void DoCscH();
    void DoArcSinH();
    void DoArcCosH();
    void DoArcTanH();
    void DoArcCotH();
    void DoArcSecH();
    void DoArcCscH();

    TExtended GetAbs() const;
    TExtended GetAbsSqr() const;
    TExtended GetAngle() const;
    void GetAsPolar(TExtended& ARadius, TExtended& ATheta, bool AFixTheta = true) const;
    void SetAsPolar(TExtended ARadius, TExtended ATheta);
    TExtended Radius() const { return GetAbs(); }
    TExtended Theta() const { return GetAngle(); }
    TExtended FixedTheta() const;
    bool IsZero() const;
    bool Equals(const TComplexData& w) const;
    bool Equals(TExtended a, TExtended b) const;
    bool Equals(const QString& AText) const;

    // '3 + 4i' (15 significant digits); writing parses the text (EConvertError).
    QString AsString() const;
    void SetAsString(const QString& AText);

private:
    TExtended FReal = 0;
    TExtended FImaginary = 0;
};

// C++ operators for code that works with the values directly.
TComplexData operator+(TComplexData z, const TComplexData& w);
TComplexData operator-(TComplexData z, const TComplexData& w);
TComplexData operator*(TComplexData z, const TComplexData& w);
TComplexData operator/(TComplexData z, const TComplexData& w);
TComplexData operator-(TComplexData z);
bool operator==(const TComplexData& z, const TComplexData& w);

// Operators of the variant operations.
enum class TVarOp {
    opAdd, opSubtract, opMultiply, opDivide, opIntDivide, opModulus, opShiftLeft, opShiftRight,
    opAnd, opOr, opXor, opCompare, opNegate, opNot, opCmpEQ, opCmpNE, opCmpLT, opCmpLE, opCmpGT, opCmpGE
};

// The variant type of the extended complex values: one instance for the program, read-only
// after start, usable from any thread. Unsupported operators raise EVariantInvalidOp.
class TComplexVariantType {
public:
    static const TComplexVariantType& Instance();
    int VarType() const;
    bool IsComplex(const QVariant& V) const;

    // Left := Left op Right (Right complex; Left complex, or a text for concatenation).
    void BinaryOp(QVariant& Left, const QVariant& Right, TVarOp Operator) const;
    void UnaryOp(QVariant& V, TVarOp Operator) const;
    bool CompareOp(const QVariant& Left, const QVariant& Right, TVarOp Operator) const;
    void Cast(QVariant& Dest, const QVariant& Source) const;
    void CastTo(QVariant& Dest, const QVariant& Source, QMetaType AVarType) const;
    void Copy(QVariant& Dest, const QVariant& Source) const;
    void Clear(QVariant& V) const;
    bool IsClear(const QVariant& V) const;
    void StreamOut(const QVariant& V, QDataStream& AStream) const;
    void StreamIn(QVariant& V, QDataStream& AStream) const;

    // A binary operation with the left promotion rule: a text left operand stays text for an
    // addition, any other left operand becomes complex.
    QVariant Evaluate(const QVariant& Left, const QVariant& Right, TVarOp Operator) const;

private:
    TComplexVariantType();
};

// The complex value of a variant (a complex value, a complex text or a plain number).
TComplexData VarToExtComplex(const QVariant& V);

QVariant VarExtComplexCreate(TExtended AReal, TExtended AImaginary = 0);
TExtended VarExtComplexAbs(const QVariant& V);
TExtended VarExtComplexAbsSqr(const QVariant& V);
TExtended VarExtComplexAngle(const QVariant& V);

// An extended value in the 10-byte little-endian layout of the component streams.
void WriteExtended(QDataStream& AStream, TExtended AValue);
TExtended ReadExtended(QDataStream& AStream);

} // namespace jx::signal

Q_DECLARE_METATYPE(jx::signal::TComplexData)
