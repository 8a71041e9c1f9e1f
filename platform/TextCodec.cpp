#include "platform/TextCodec.h"

#include <QHash>

namespace jx::platform {

namespace {

// Characters of the bytes 0x80..0x9F; 0 marks a byte without a character.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

const QHash<char16_t, uchar>& ReverseHigh()
{
    static const QHash<char16_t, uchar> map = [] {
        QHash<char16_t, uchar> m;
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] != 0)
                m.insert(kHigh[i], uchar(0x80 + i));
        return m;
    }();
    return map;
}

} // namespace

QString Cp1252ToString(const QByteArray& Bytes)
{
    QString s;
    s.resize(Bytes.size());
    QChar* out = s.data();
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        const uchar b = uchar(Bytes[i]);
        if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0)
            out[i] = QChar(kHigh[b - 0x80]);
        else
            out[i] = QChar(char16_t(b));
    }
    return s;
}

QByteArray StringToCp1252(const QString& Text, bool* Lossless)
{
    QByteArray out;
    out.reserve(Text.size());
    bool ok = true;
    const auto& rev = ReverseHigh();
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(char(c));
        } else if (c >= 0x80 && c <= 0x9F && kHigh[c - 0x80] == 0) {
            out.append(char(c)); // the five unassigned bytes map to themselves
        } else if (auto it = rev.find(c); it != rev.end()) {
            out.append(char(it.value()));
        } else {
            ok = false;
            out.append('?');
            // A surrogate pair is one character: one '?'.
            if (QChar::isHighSurrogate(c) && i + 1 < Text.size() && Text[i + 1].isLowSurrogate())
                ++i;
        }
    }
    if (Lossless)
        *Lossless = ok;
    return out;
}

QByteArray StringToUtf16LE(const QString& Text, bool WithBom)
{
    QByteArray out;
    out.reserve((Text.size() + 1) * 2);
    if (WithBom)
        out.append("\xFF\xFE", 2);
    for (QChar c : Text) {
        const char16_t u = c.unicode();
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
    return out;
}

namespace {
QString Utf16ToString(const QByteArray& Bytes, bool BigEndian)
{
    qsizetype start = 0;
    if (Bytes.size() >= 2) {
        const uchar a = uchar(Bytes[0]), b = uchar(Bytes[1]);
        if ((!BigEndian && a == 0xFF && b == 0xFE) || (BigEndian && a == 0xFE && b == 0xFF))
            start = 2;
    }
    const qsizetype n = (Bytes.size() - start) / 2;
    QString s;
    s.resize(n);
    QChar* out = s.data();
    for (qsizetype i = 0; i < n; ++i) {
        const uchar lo = uchar(Bytes[start + 2 * i + (BigEndian ? 1 : 0)]);
        const uchar hi = uchar(Bytes[start + 2 * i + (BigEndian ? 0 : 1)]);
        out[i] = QChar(char16_t(lo | (hi << 8)));
    }
    return s;
}
} // namespace

QString Utf16LEToString(const QByteArray& Bytes) { return Utf16ToString(Bytes, false); }

bool IsValidUtf8(const QByteArray& Bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(Bytes.constData());
    const qsizetype n = Bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            const uchar cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

QString DecodeText(const QByteArray& Bytes, TTextEncoding* Detected)
{
    TTextEncoding enc;
    QString text;
    if (Bytes.startsWith("\xEF\xBB\xBF")) {
        enc = teUtf8Bom;
        text = QString::fromUtf8(Bytes.constData() + 3, Bytes.size() - 3);
    } else if (Bytes.startsWith("\xFF\xFE")) {
        enc = teUtf16LE;
        text = Utf16ToString(Bytes, false);
    } else if (Bytes.startsWith("\xFE\xFF")) {
        enc = teUtf16BE;
        text = Utf16ToString(Bytes, true);
    } else if (IsValidUtf8(Bytes)) {
        enc = teUtf8;
        text = QString::fromUtf8(Bytes);
    } else {
        enc = teCp1252;
        text = Cp1252ToString(Bytes);
    }
    if (Detected)
        *Detected = enc;
    return text;
}

QByteArray EncodeText(const QString& Text, TTextEncoding Encoding)
{
    switch (Encoding) {
    case teCp1252:
        return StringToCp1252(Text);
    case teUtf8:
        return Text.toUtf8();
    case teUtf8Bom:
        return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
    case teUtf16LE:
        return StringToUtf16LE(Text, true);
    case teUtf16BE: {
        QByteArray le = StringToUtf16LE(Text, true);
        for (qsizetype i = 0; i + 1 < le.size(); i += 2)
            std::swap(le[i], le[i + 1]);
        return le;
    }
    }
    return Text.toUtf8();
}

} // namespace jx::platform
