#include "platform/DelphiFormat.h"

#include "platform/CNumbers.h"

#include "platform/FormatSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

namespace jx::platform {

// ---------------------------------------------------------------- digits

void ExactDigits18(long double AValue, char* ABuf, size_t ASize)
{
    // A value that is a double (most are) goes through the shortest path;
    // both give the exact value rounded to 18 digits, ties to even.
    const double d = double(AValue);
    if ((long double)d == AValue && std::isfinite(d)) {
        const auto r = std::to_chars(ABuf, ABuf + ASize - 1, d, std::chars_format::scientific, 17);
        if (r.ec == std::errc()) {
            *r.ptr = 0;
            return;
        }
    }
    std::snprintf(ABuf, ASize, "%.17Le", AValue);
}

namespace {

// FloatToDecimal's result with the digits in a buffer of its own.
struct TDigitBuf {
    bool Negative = false;
    bool Special = false;
    bool NaN = false;
    int Exponent = 0;
    int Count = 0;
    char Digits[32];
};

// The shortest text that reads back as the value (a normal double), in
// place of its 18 correctly rounded digits where rounding either to
// APrecision (at most 15) digits gives the same: the value lies within
// 2^-53 of itself from that text and the 18 digits within half a unit of
// their last place, together far less than 0.12 units of the 15th digit.
// So unless the text's digits behind APrecision are near a half (0.30 to
// 0.70 of a unit), both round to the same number. False otherwise.
bool ShortestText(long double AValue, int APrecision, char* ABuf, size_t ASize)
{
    const double d = double(AValue);
    if ((long double)d != AValue || !std::isnormal(d))
        return false;
    const auto res = std::to_chars(ABuf, ABuf + ASize - 1, d, std::chars_format::scientific);
    if (res.ec != std::errc())
        return false;
    *res.ptr = 0;
    // "d.ddde-XX": the digits behind APrecision.
    char digits[24];
    int count = 0;
    for (const char* p = ABuf; *p && *p != 'e' && count < int(sizeof digits); ++p)
        if (*p != '.')
            digits[count++] = *p;
    if (count <= APrecision)
        return true;
    const int tail = 10 * (digits[APrecision] - '0') + (APrecision + 1 < count ? digits[APrecision + 1] - '0' : 0);
    return tail < 30 || tail >= 70;
}

void DecimalDigits(long double Value, int Precision, int Decimals, TDigitBuf& r, bool AShortest = true)
{
    if (std::isnan(Value)) {
        r.Special = true;
        r.NaN = true;
        return;
    }
    r.Negative = std::signbit(Value);
    if (std::isinf(Value)) {
        r.Special = true;
        return;
    }
    if (Precision < 1)
        Precision = 1;
    if (Precision > 18)
        Precision = 18;
    const long double a = std::fabs(Value);
    if (a == 0) {
        r.Negative = false;
        return;
    }
    // 18 significant digits, correctly rounded (or a shorter text that rounds alike).
    char buf[64];
    if (!(AShortest && Decimals < 0 && Precision <= 15 && ShortestText(a, Precision, buf, sizeof buf)))
        ExactDigits18(a, buf, sizeof buf);
    char* const digitBuf = r.Digits;
    int count = 0;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && count < int(sizeof r.Digits) - 1)
            digitBuf[count++] = *p;
    int exp10 = (*p == 'e') ? std::atoi(p + 1) + 1 : 1;

    // Rounded half away from zero in the buffer (one place left for a carry).
    int keep = Precision;
    if (Decimals >= 0)
        keep = std::min(keep, exp10 + Decimals);
    if (keep < 0) {
        r.Negative = false;
        return; // rounds to zero
    }
    if (keep < count) {
        const bool up = digitBuf[keep] >= '5';
        count = keep;
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digitBuf[i] == '9') {
                digitBuf[i] = '0';
                --i;
            }
            if (i >= 0) {
                digitBuf[i] = char(digitBuf[i] + 1);
            } else {
                std::memmove(digitBuf + 1, digitBuf, size_t(count));
                digitBuf[0] = '1';
                ++exp10;
                count = std::min(count + 1, std::max(keep, 1));
            }
        }
    }
    while (count > 0 && digitBuf[count - 1] == '0')
        --count;
    if (count == 0) {
        r.Negative = false;
        return;
    }
    r.Count = count;
    r.Exponent = exp10;
}

TFloatRec FloatRecOf(const TDigitBuf& d)
{
    TFloatRec r;
    r.Negative = d.Negative;
    r.Special = d.Special;
    if (d.Special)
        r.Digits = d.NaN ? "NAN" : "INF";
    else
        r.Digits = QByteArray(d.Digits, d.Count);
    r.Exponent = d.Exponent;
    return r;
}

} // namespace

TFloatRec FloatToDecimal(long double Value, int Precision, int Decimals)
{
    TDigitBuf d;
    DecimalDigits(Value, Precision, Decimals, d);
    return FloatRecOf(d);
}

TFloatRec FloatToDecimalExact(long double Value, int Precision, int Decimals)
{
    TDigitBuf d;
    DecimalDigits(Value, Precision, Decimals, d, false);
    return FloatRecOf(d);
}

namespace {

QString SpecialText(const TFloatRec& d)
{
    if (d.Digits == "NAN")
        return QStringLiteral("NAN");
    return d.Negative ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString ExponentText(int e, int minDigits, bool plusSign)
{
    QString s = QStringLiteral("E");
    if (e < 0)
        s += u'-';
    else if (plusSign)
        s += u'+';
    s += QString::number(std::abs(e)).rightJustified(std::clamp(minDigits, 0, 4), u'0');
    return s;
}

QString DigitsAt(const QByteArray& d, int i) { return i < d.size() ? QString(QChar(d[i])) : QStringLiteral("0"); }

// The general form of count digits (at least one) into buf; returns its
// length. At most 18 digits, 18 zeros, sign, separator and exponent.
int GeneralChars(bool negative, const char* digits, qsizetype count, int exponent, int Precision, int Digits,
                 char16_t dec, char16_t (&buf)[64])
{
    int n = 0;
    auto put = [&](char16_t c) {
        if (n < int(std::size(buf)))
            buf[n++] = c;
    };
    auto putDigits = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            put(char16_t(digits[i]));
    };
    if (negative)
        put(u'-');
    if (exponent > Precision || exponent < -3) {
        put(char16_t(digits[0]));
        if (count > 1) {
            put(dec);
            putDigits(1, count);
        }
        // The exponent as ExponentText writes it (no plus sign).
        const int e = exponent - 1;
        put(u'E');
        if (e < 0)
            put(u'-');
        char num[16];
        int len = 0;
        for (unsigned v = unsigned(std::abs(e)); len == 0 || v > 0; v /= 10)
            num[len++] = char('0' + v % 10);
        std::reverse(num, num + len);
        for (int z = len; z < std::clamp(Digits, 0, 4); ++z)
            put(u'0');
        for (int i = 0; i < len; ++i)
            put(char16_t(num[i]));
        return n;
    }
    if (exponent <= 0) {
        put(u'0');
        put(dec);
        for (int i = 0; i < -exponent; ++i)
            put(u'0');
        putDigits(0, count);
    } else if (count <= exponent) {
        putDigits(0, count);
        for (qsizetype i = count; i < exponent; ++i)
            put(u'0');
    } else {
        putDigits(0, exponent);
        put(dec);
        putDigits(exponent, count);
    }
    return n;
}

QString GeneralText(const TFloatRec& d, int Precision, int Digits, QChar dec)
{
    if (d.Digits.isEmpty())
        return QStringLiteral("0");
    char16_t buf[64];
    const int n = GeneralChars(d.Negative, d.Digits.constData(), d.Digits.size(), d.Exponent, Precision, Digits,
                               dec.unicode(), buf);
    return QString(reinterpret_cast<const QChar*>(buf), n);
}

QString ExponentFormText(const TFloatRec& d, int Precision, int Digits, QChar dec)
{
    Precision = std::clamp(Precision, 1, 18);
    QString s;
    if (d.Negative && !d.Digits.isEmpty())
        s += u'-';
    s += DigitsAt(d.Digits, 0);
    if (Precision > 1) {
        s += dec;
        for (int i = 1; i < Precision; ++i)
            s += DigitsAt(d.Digits, i);
    }
    s += ExponentText(d.Digits.isEmpty() ? 0 : d.Exponent - 1, Digits, true);
    return s;
}

QString GroupThousands(const QString& intPart, QChar sep)
{
    if (sep.isNull() || intPart.size() <= 3)
        return intPart;
    QString out;
    const int n = int(intPart.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += intPart[i];
    }
    return out;
}

// The two separators a float text uses.
struct TFloatSeparators {
    QChar DecimalSeparator, ThousandSeparator;
    TFloatSeparators(const TFormatSettings& A) // implicit: every settings object has them
        : DecimalSeparator(A.DecimalSeparator), ThousandSeparator(A.ThousandSeparator)
    {
    }
    explicit TFloatSeparators(const TNumberSeparators& A) : DecimalSeparator(A.Decimal), ThousandSeparator(A.Thousand)
    {
    }
};

QString FixedText(long double v, int Precision, int Digits, bool thousands, const TFloatSeparators& fs)
{
    Digits = std::clamp(Digits, 0, 18);
    TFloatRec whole = FloatToDecimal(v, Precision);
    if (whole.Special)
        return SpecialText(whole);
    if (whole.Exponent > Precision)
        return GeneralText(whole, Precision, 0, fs.DecimalSeparator);
    const TFloatRec d = FloatToDecimal(v, Precision, Digits);
    QString intPart;
    if (d.Digits.isEmpty() || d.Exponent <= 0) {
        intPart = QStringLiteral("0");
    } else {
        for (int i = 0; i < d.Exponent; ++i)
            intPart += DigitsAt(d.Digits, i);
    }
    QString s;
    if (d.Negative && !d.Digits.isEmpty())
        s += u'-';
    s += thousands ? GroupThousands(intPart, fs.ThousandSeparator) : intPart;
    if (Digits > 0) {
        s += fs.DecimalSeparator;
        for (int i = 0; i < Digits; ++i) {
            const int idx = d.Exponent + i;
            s += (idx >= 0 && !d.Digits.isEmpty()) ? DigitsAt(d.Digits, idx) : QStringLiteral("0");
        }
    }
    return s;
}

QString FloatText(long double v, TFloatFormat f, int Precision, int Digits, const TFloatSeparators& fs)
{
    switch (f) {
    case ffGeneral: {
        const TFloatRec d = FloatToDecimal(v, Precision);
        return d.Special ? SpecialText(d) : GeneralText(d, std::clamp(Precision, 1, 18), Digits, fs.DecimalSeparator);
    }
    case ffExponent: {
        const TFloatRec d = FloatToDecimal(v, Precision);
        return d.Special ? SpecialText(d) : ExponentFormText(d, Precision, Digits, fs.DecimalSeparator);
    }
    case ffFixed:
        return FixedText(v, std::clamp(Precision, 1, 18), Digits, false, fs);
    case ffNumber:
    case ffCurrency:
        return FixedText(v, std::clamp(Precision, 1, 18), Digits, true, fs);
    }
    return {};
}

} // namespace

QString FloatToStr(long double Value) { return FloatToStrF(Value, ffGeneral, 15, 0); }

QString FloatToStrF(long double Value, TFloatFormat Format, int Precision, int Digits)
{
    return FloatText(Value, Format, Precision, Digits, TFloatSeparators(NumberSeparators()));
}

int FloatToStrUtf8(long double Value, char* ABuf, size_t ASize)
{
    if (ASize == 0)
        return 0;
    TDigitBuf d;
    DecimalDigits(Value, 15, -1, d);
    const char16_t dec = NumberSeparators().Decimal.unicode();
    char16_t text[64];
    int n = 0;
    if (d.Special || dec >= 0x80) {
        // Rare: written as FloatToStr writes them.
        const QByteArray u = FloatToStr(Value).toUtf8();
        n = int(std::min<qsizetype>(u.size(), qsizetype(ASize) - 1));
        std::memcpy(ABuf, u.constData(), size_t(n));
        ABuf[n] = 0;
        return n;
    }
    if (d.Count == 0) {
        text[n++] = u'0';
    } else {
        n = GeneralChars(d.Negative, d.Digits, d.Count, d.Exponent, 15, 0, dec, text);
    }
    n = std::min(n, int(ASize) - 1);
    for (int i = 0; i < n; ++i)
        ABuf[i] = char(text[i]);
    ABuf[n] = 0;
    return n;
}

QString FloatToStr(long double Value, const TFormatSettings& Settings)
{
    return FloatText(Value, ffGeneral, 15, 0, TFloatSeparators(Settings));
}

QString FloatToStrF(long double Value, TFloatFormat Format, int Precision, int Digits,
                    const TFormatSettings& Settings)
{
    return FloatText(Value, Format, Precision, Digits, TFloatSeparators(Settings));
}

// ---------------------------------------------------------------- Format

namespace {

QString HexText(uint64_t v) { return QString::number(v, 16).toUpper(); }

} // namespace

QString Format(const QString& Fmt, const TFormatArgs& Args, bool* Ok)
{
    const TFormatSettings fs = FormatSettings();
    QString out;
    out.reserve(Fmt.size() + 16);
    const int n = int(Fmt.size());
    size_t argIndex = 0;
    int i = 0;
    bool ok = true;

    auto nextArg = [&](size_t& idx, const TFormatArg*& a) {
        if (idx >= Args.size())
            return false;
        a = &Args[idx++];
        return true;
    };
    // Reads a number or "*" (taken from the arguments); -1 when absent.
    auto readNumber = [&](int& pos, int& value) -> bool {
        value = -1;
        if (pos < n && Fmt[pos] == u'*') {
            const TFormatArg* a = nullptr;
            if (!nextArg(argIndex, a) || (a->Kind() != TFormatArg::akInteger && a->Kind() != TFormatArg::akInt64))
                return false;
            value = int(std::clamp<int64_t>(a->Int(), -1000000, 1000000));
            ++pos;
            return true;
        }
        int64_t v = 0;
        bool any = false;
        while (pos < n && Fmt[pos].isDigit() && Fmt[pos].unicode() < 128) {
            v = std::min<int64_t>(v * 10 + (Fmt[pos].unicode() - '0'), 1000000);
            ++pos;
            any = true;
        }
        if (any)
            value = int(v);
        return true;
    };

    while (i < n) {
        const QChar c = Fmt[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        const int start = i;
        ++i;
        if (i < n && Fmt[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        bool fail = false;
        int number = -1;
        // Index "n:" or "*:", else the same digits are the width.
        if (!readNumber(i, number))
            fail = true;
        if (!fail && i < n && Fmt[i] == u':') {
            if (number < 0)
                fail = true;
            else
                argIndex = size_t(number);
            ++i;
            number = -1;
        }
        bool left = false;
        if (!fail && number < 0 && i < n && Fmt[i] == u'-') {
            left = true;
            ++i;
        }
        int width = number;
        if (!fail && width < 0 && !readNumber(i, width))
            fail = true;
        if (width < 0 && !fail) {
            // A negative "*" width means left alignment, as in C.
        }
        int prec = -1;
        if (!fail && i < n && Fmt[i] == u'.') {
            ++i;
            if (!readNumber(i, prec))
                fail = true;
            if (prec < 0)
                prec = 0;
        }
        const TFormatArg* a = nullptr;
        QString text;
        if (!fail && i < n && nextArg(argIndex, a)) {
            const QChar type = Fmt[i].toLower();
            ++i;
            const bool isInt = a->Kind() == TFormatArg::akInteger || a->Kind() == TFormatArg::akInt64;
            const bool isFloat = a->Kind() == TFormatArg::akFloat;
            switch (type.unicode()) {
            case 'd':
            case 'u':
            case 'x': {
                if (!isInt) {
                    fail = true;
                    break;
                }
                const int64_t v = a->Int();
                uint64_t mag;
                bool neg = false;
                if (type == u'd') {
                    neg = v < 0;
                    mag = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
                } else {
                    // Unsigned view in the argument's own width.
                    mag = a->Kind() == TFormatArg::akInteger ? uint64_t(uint32_t(v)) : uint64_t(v);
                }
                QString digits = type == u'x' ? HexText(mag) : QString::number(mag);
                if (prec > 0 && digits.size() < prec)
                    digits = digits.rightJustified(std::min(prec, 1000), u'0');
                text = neg ? u'-' + digits : digits;
                break;
            }
            case 'e':
                if (!isFloat) {
                    fail = true;
                    break;
                }
                text = FloatText(a->Float(), ffExponent, prec < 0 ? 15 : prec, 3, fs);
                break;
            case 'f':
                if (!isFloat) {
                    fail = true;
                    break;
                }
                text = FloatText(a->Float(), ffFixed, 18, prec < 0 ? 2 : prec, fs);
                break;
            case 'g':
                if (!isFloat) {
                    fail = true;
                    break;
                }
                text = FloatText(a->Float(), ffGeneral, prec < 0 ? 15 : prec, 3, fs);
                break;
            case 'n':
            case 'm':
                if (!isFloat) {
                    fail = true;
                    break;
                }
                text = FloatText(a->Float(), ffNumber, 18, prec < 0 ? 2 : prec, fs);
                break;
            case 'p':
                if (a->Kind() != TFormatArg::akPointer) {
                    fail = true;
                    break;
                }
                text = HexText(uint64_t(a->Int())).rightJustified(int(sizeof(void*) * 2), u'0');
                break;
            case 's':
                if (a->Kind() != TFormatArg::akString) {
                    fail = true;
                    break;
                }
                text = a->String();
                if (prec >= 0 && text.size() > prec)
                    text.truncate(prec);
                break;
            default:
                fail = true;
            }
        } else {
            fail = true;
        }
        if (fail) {
            ok = false;
            out += Fmt.mid(start);
            break;
        }
        width = std::min(width, 100000);
        if (width > text.size())
            text = left ? text.leftJustified(width, u' ') : text.rightJustified(width, u' ');
        out += text;
    }
    if (Ok)
        *Ok = ok;
    return out;
}

bool TryFormat(const QString& Fmt, const TFormatArgs& Args, QString& Result)
{
    bool ok = false;
    Result = Format(Fmt, Args, &ok);
    return ok;
}

// ---------------------------------------------------------------- FormatFloat

namespace {

// Splits the pattern at ";" outside quotes.
QStringList Sections(const QString& p)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : p) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            cur += c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

QString FormatSection(const QString& sec, long double v, bool withSign, const TFormatSettings& fs)
{
    // Scan the pattern: literal prefix, placeholders, literal suffix.
    QString prefix, suffix;
    int intZeros = 0, intHashes = 0, fracZeros = 0, fracHashes = 0, expDigits = 0;
    bool seenPoint = false, thousands = false, sci = false, expPlus = false, seenPlaceholder = false;
    QChar expChar = u'E';
    const int n = int(sec.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sec[i];
        QString& lit = seenPlaceholder ? suffix : prefix;
        if (c == u'"' || c == u'\'') {
            int k = i + 1;
            while (k < n && sec[k] != c)
                ++k;
            lit += sec.mid(i + 1, k - i - 1);
            i = k;
            continue;
        }
        if (sci) {
            if (c == u'0') {
                ++expDigits;
                continue;
            }
            suffix += c;
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (!suffix.isEmpty()) {
                // Literals between placeholders are kept after the number.
            }
            seenPlaceholder = true;
            if (seenPoint)
                (c == u'0' ? fracZeros : fracHashes)++;
            else
                (c == u'0' ? intZeros : intHashes)++;
            continue;
        }
        if (c == u'.' && !seenPoint) {
            seenPoint = true;
            seenPlaceholder = true;
            continue;
        }
        if (c == u',' && !seenPoint) {
            thousands = true;
            continue;
        }
        if ((c == u'E' || c == u'e') && i + 1 < n && (sec[i + 1] == u'+' || sec[i + 1] == u'-') && seenPlaceholder) {
            sci = true;
            expChar = c;
            expPlus = sec[i + 1] == u'+';
            ++i;
            continue;
        }
        lit += c;
    }
    if (!seenPlaceholder)
        return prefix + suffix;

    const int maxFrac = fracZeros + fracHashes;
    QString number;
    bool nonZero = false;
    if (sci) {
        const int intDigits = std::max(1, intZeros + intHashes);
        const TFloatRec d = FloatToDecimal(v, std::clamp(intDigits + maxFrac, 1, 18));
        if (d.Special)
            return SpecialText(d);
        nonZero = !d.Digits.isEmpty();
        const int e = nonZero ? d.Exponent - intDigits : 0;
        QString ip, fp;
        for (int i = 0; i < intDigits; ++i)
            ip += nonZero ? DigitsAt(d.Digits, i) : QStringLiteral("0");
        for (int i = 0; i < maxFrac; ++i)
            fp += nonZero ? DigitsAt(d.Digits, intDigits + i) : QStringLiteral("0");
        while (fp.size() > fracZeros && fp.endsWith(u'0'))
            fp.chop(1);
        number = ip;
        if (!fp.isEmpty())
            number += fs.DecimalSeparator + fp;
        number += expChar;
        if (e < 0)
            number += u'-';
        else if (expPlus)
            number += u'+';
        number += QString::number(std::abs(e)).rightJustified(expDigits, u'0');
    } else {
        const TFloatRec d = FloatToDecimal(v, 18, maxFrac);
        if (d.Special)
            return SpecialText(d);
        nonZero = !d.Digits.isEmpty();
        QString ip, fp;
        if (nonZero)
            for (int i = 0; i < d.Exponent; ++i)
                ip += DigitsAt(d.Digits, i);
        if (ip.size() < intZeros)
            ip = ip.rightJustified(intZeros, u'0');
        for (int i = 0; i < maxFrac; ++i) {
            const int idx = d.Exponent + i;
            fp += (nonZero && idx >= 0) ? DigitsAt(d.Digits, idx) : QStringLiteral("0");
        }
        while (fp.size() > fracZeros && fp.endsWith(u'0'))
            fp.chop(1);
        number = thousands ? GroupThousands(ip, fs.ThousandSeparator) : ip;
        if (!fp.isEmpty())
            number += fs.DecimalSeparator + fp;
        if (number.isEmpty())
            number = QStringLiteral("0");
    }
    QString s = prefix;
    if (withSign && nonZero && v < 0)
        s += u'-';
    return s + number + suffix;
}

} // namespace

QString FormatFloat(const QString& Pattern, long double Value)
{
    const TFormatSettings fs = FormatSettings();
    if (std::isnan(Value) || std::isinf(Value))
        return SpecialText(FloatToDecimal(Value, 15));
    if (Pattern.isEmpty())
        return FloatText(Value, ffGeneral, 15, 0, fs);
    const QStringList secs = Sections(Pattern);
    if (Value == 0 && secs.size() >= 3 && !secs[2].isEmpty())
        return FormatSection(secs[2], Value, false, fs);
    if (Value < 0 && secs.size() >= 2 && !secs[1].isEmpty())
        return FormatSection(secs[1], -Value, false, fs);
    return FormatSection(secs[0], Value, true, fs);
}

// ---------------------------------------------------------------- parsing

bool TryStrToFloat(const QString& Text, long double& Value)
{
    return TryStrToFloat(Text, Value, FormatSettings());
}

bool TryStrToFloat(const QString& Text, long double& Value, const TFormatSettings& Settings)
{
    const QChar dec = Settings.DecimalSeparator;
    const QString t = Text.trimmed();
    if (t.isEmpty() || t.size() > 400)
        return false;
    QByteArray c;
    c.reserve(t.size());
    int i = 0;
    const int n = int(t.size());
    if (t[i] == u'+' || t[i] == u'-')
        c.append(char(t[i++].unicode()));
    int mant = 0;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') {
        c.append(char(t[i++].unicode()));
        ++mant;
    }
    if (i < n && t[i] == dec) {
        c.append('.');
        ++i;
        while (i < n && t[i] >= u'0' && t[i] <= u'9') {
            c.append(char(t[i++].unicode()));
            ++mant;
        }
    }
    if (mant == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        c.append('e');
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            c.append(char(t[i++].unicode()));
        int ed = 0;
        while (i < n && t[i] >= u'0' && t[i] <= u'9') {
            c.append(char(t[i++].unicode()));
            ++ed;
        }
        if (ed == 0)
            return false;
    }
    if (i != n)
        return false;
    char* end = nullptr;
    const long double v = StrToLongDoubleC(c.constData(), &end);
    if (!end || *end != '\0' || std::isinf(v) || std::isnan(v))
        return false;
    Value = v;
    return true;
}

bool TryStrToFloat(const QString& Text, double& Value)
{
    long double v = 0;
    if (!TryStrToFloat(Text, v))
        return false;
    if (std::fabs(v) > std::numeric_limits<double>::max())
        return false;
    Value = double(v);
    return true;
}

double StrToFloatDef(const QString& Text, double Default)
{
    double v = 0;
    return TryStrToFloat(Text, v) ? v : Default;
}

double StrToFloat(const QString& Text, bool* Ok)
{
    double v = 0;
    const bool ok = TryStrToFloat(Text, v);
    if (Ok)
        *Ok = ok;
    return ok ? v : 0.0;
}

QString IntToStr(int64_t Value) { return QString::number(Value); }

QString IntToHex(int64_t Value, int Digits)
{
    return HexText(uint64_t(Value)).rightJustified(std::clamp(Digits, 0, 32), u'0');
}

bool TryStrToInt64(const QString& Text, int64_t& Value)
{
    int i = 0;
    const int n = int(Text.size());
    while (i < n && Text[i] == u' ')
        ++i;
    bool neg = false;
    if (i < n && (Text[i] == u'+' || Text[i] == u'-'))
        neg = Text[i++] == u'-';
    int base = 10;
    if (i < n && Text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && Text[i] == u'0' && (Text[i + 1] == u'x' || Text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return false;
    uint64_t v = 0;
    const uint64_t limit = neg ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < n; ++i) {
        const char16_t c = Text[i].unicode();
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        if (v > (limit - uint64_t(d)) / uint64_t(base))
            return false;
        v = v * uint64_t(base) + uint64_t(d);
    }
    Value = neg ? int64_t(uint64_t(0) - v) : int64_t(v);
    return true;
}

bool TryStrToInt(const QString& Text, int& Value)
{
    int64_t v = 0;
    if (!TryStrToInt64(Text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    Value = int(v);
    return true;
}

int StrToIntDef(const QString& Text, int Default)
{
    int v = 0;
    return TryStrToInt(Text, v) ? v : Default;
}

int64_t RoundBankers(long double Value)
{
    if (std::isnan(Value))
        return 0;
    const long double r = std::nearbyintl(Value); // default mode: halves to even
    if (r >= 9223372036854775807.0L)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0L)
        return std::numeric_limits<int64_t>::min();
    return int64_t(r);
}

int64_t Trunc(long double Value)
{
    if (std::isnan(Value))
        return 0;
    const long double r = std::truncl(Value);
    if (r >= 9223372036854775807.0L)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0L)
        return std::numeric_limits<int64_t>::min();
    return int64_t(r);
}

} // namespace jx::platform
