#pragma once
// Number and text formatting compatible with the Delphi run-time library, so
// that stored files, reports and replies read exactly as before: Format(),
// FloatToStr/FloatToStrF/FormatFloat, StrToFloat with the settings' decimal
// separator (default "."), banker's rounding.
// Format() never throws: a mismatch between the format and its arguments is
// reported through the Ok flag (translated format strings must be checkable).
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "platform/FormatSettings.h"
#include "platform/TextCodec.h"
#include <vector>

namespace jx::platform {

// One argument of Format(), the counterpart of a Delphi "array of const" item.
class TFormatArg {
public:
    enum TKind { akInteger, akInt64, akFloat, akString, akPointer };

    TFormatArg(int V) : FKind(akInteger), FInt(V) {}
    TFormatArg(unsigned V) : FKind(akInt64), FInt(int64_t(V)) {}
    TFormatArg(long V) : FKind(akInt64), FInt(int64_t(V)) {}
    TFormatArg(long long V) : FKind(akInt64), FInt(int64_t(V)) {}
    TFormatArg(unsigned long V) : FKind(akInt64), FInt(int64_t(V)) {}
    TFormatArg(unsigned long long V) : FKind(akInt64), FInt(int64_t(V)) {}
    TFormatArg(double V) : FKind(akFloat), FFloat(V) {}
    TFormatArg(long double V) : FKind(akFloat), FFloat(V) {}
    TFormatArg(float V) : FKind(akFloat), FFloat(V) {}
    TFormatArg(const QString& V) : FKind(akString), FString(V) {}
    TFormatArg(const char* V) : FKind(akString), FString(QString::fromUtf8(V)) {}
    // 8-bit texts are in the Windows code page.
    TFormatArg(const QByteArray& V) : FKind(akString), FString(Cp1252ToString(V)) {}
    TFormatArg(QChar V) : FKind(akString), FString(V) {}
    TFormatArg(const void* V) : FKind(akPointer), FInt(int64_t(reinterpret_cast<intptr_t>(V))) {}
    TFormatArg(bool) = delete; // Delphi's Format has no Boolean conversion

    TKind Kind() const { return FKind; }
    int64_t Int() const { return FInt; }
    long double Float() const { return FFloat; }
    const QString& String() const { return FString; }

private:
    TKind FKind;
    int64_t FInt = 0;
    long double FFloat = 0;
    QString FString;
};

using TFormatArgs = std::vector<TFormatArg>;

// Delphi Format: %[index:][-][width][.prec]type with type d u x e f g n m p s
// (case-insensitive), "*" for index, width or precision taken from the
// arguments, "%%" for a percent sign. On a mismatch (wrong type, missing
// argument, bad specifier) Ok becomes false and the result holds the text up
// to the fault followed by the rest of the format unconverted.
QString Format(const QString& Fmt, const TFormatArgs& Args, bool* Ok = nullptr);
// Tests whether Fmt can be formatted with the given arguments.
bool TryFormat(const QString& Fmt, const TFormatArgs& Args, QString& Result);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Shortest text with 15 significant digits, "E" exponent: 0.1 -> "0.1",
// 1e-5 -> "1E-5", 1.5e20 -> "1.5E20". NaN -> "NAN", infinities "INF"/"-INF".
QString FloatToStr(long double Value);
QString FloatToStrF(long double Value, TFloatFormat Format, int Precision, int Digits);
// FloatToStr's text in UTF-8 into ABuf (terminated, cut to ASize - 1 bytes;
// 64 bytes hold every text), without allocating; returns its length.
int FloatToStrUtf8(long double Value, char* ABuf, size_t ASize);
// The same with explicit settings (files that always use ".").
QString FloatToStr(long double Value, const TFormatSettings& Settings);
QString FloatToStrF(long double Value, TFloatFormat Format, int Precision, int Digits,
                    const TFormatSettings& Settings);
// Pattern formatting: "0", "#", ".", ",", "E+00"/"E-00", quoted literals and
// up to three ";"-separated sections (positive;negative;zero).
QString FormatFloat(const QString& Pattern, long double Value);

// Parses a decimal number with the settings' decimal separator ("." by
// default): optional blanks around, sign, digits, exponent. No thousands
// separators, no "INF"/"NAN".
bool TryStrToFloat(const QString& Text, long double& Value);
bool TryStrToFloat(const QString& Text, double& Value);
bool TryStrToFloat(const QString& Text, long double& Value, const TFormatSettings& Settings);
double StrToFloatDef(const QString& Text, double Default);
// StrToFloat without exceptions: Ok (when given) reports success; 0 on failure.
double StrToFloat(const QString& Text, bool* Ok = nullptr);

QString IntToStr(int64_t Value);
QString IntToHex(int64_t Value, int Digits);
// Delphi StrToInt syntax: optional leading blanks, sign, decimal digits or
// "$"/"0x" hexadecimal.
bool TryStrToInt(const QString& Text, int& Value);
bool TryStrToInt64(const QString& Text, int64_t& Value);
int StrToIntDef(const QString& Text, int Default);

// Rounding to the nearest integer, halves to the even neighbour (Delphi's
// Round). Values outside the 64-bit range give the nearest limit.
int64_t RoundBankers(long double Value);
inline int64_t Round(long double Value) { return RoundBankers(Value); }
// Towards zero, limited to the 64-bit range.
int64_t Trunc(long double Value);

// Decimal digits of a value, Delphi's TFloatRec: value = 0.Digits * 10^Exponent.
struct TFloatRec {
    bool Negative = false;
    QByteArray Digits; // no trailing zeros; empty for zero
    int Exponent = 0;
    bool Special = false; // NaN or infinity; Digits holds "NAN" or "INF"
};
// Rounds half away from zero to at most Precision (1..18) significant digits
// and, when Decimals >= 0, to Decimals digits after the point.
TFloatRec FloatToDecimal(long double Value, int Precision, int Decimals = -1);
// The same always from the 18 correctly rounded digits (FloatToDecimal takes
// a value's shortest text where it rounds alike): the reference for tests.
TFloatRec FloatToDecimalExact(long double Value, int Precision, int Decimals = -1);
// AValue's exact value correctly rounded to 18 significant digits, in the C
// library's "%.17Le" form, into ABuf.
void ExactDigits18(long double AValue, char* ABuf, size_t ASize);

} // namespace jx::platform
