#pragma once
// Text encodings of the stored files: Windows-1252 (the 8-bit code page),
// UTF-8, UTF-16LE/BE, with byte-order-mark detection.
#include <QByteArray>
#include <QString>

namespace jx::platform {

enum TTextEncoding {
    teCp1252,   // 8-bit Windows code page, no BOM
    teUtf8,     // UTF-8 without BOM
    teUtf8Bom,  // UTF-8 with BOM EF BB BF
    teUtf16LE,  // UTF-16 little endian with BOM FF FE
    teUtf16BE,  // UTF-16 big endian with BOM FE FF
};

// cp1252 -> text. The five bytes that have no character in the code page
// (0x81 0x8D 0x8F 0x90 0x9D) map to the control characters of the same
// number, as Windows does, so every byte string survives a round trip.
QString Cp1252ToString(const QByteArray& Bytes);
// text -> cp1252. Characters without a cp1252 byte become '?'; Lossless
// (when given) tells whether every character could be represented.
QByteArray StringToCp1252(const QString& Text, bool* Lossless = nullptr);

inline QString Utf8ToString(const QByteArray& Bytes) { return QString::fromUtf8(Bytes); }
inline QByteArray StringToUtf8(const QString& Text) { return Text.toUtf8(); }

QByteArray StringToUtf16LE(const QString& Text, bool WithBom = false);
// Decodes UTF-16LE bytes (a leading BOM is dropped, an odd last byte ignored).
QString Utf16LEToString(const QByteArray& Bytes);

// Strict check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const QByteArray& Bytes);

// Decodes the bytes of a text file: a BOM selects UTF-8, UTF-16LE or
// UTF-16BE; without a BOM valid UTF-8 is taken as UTF-8, anything else as
// cp1252. Detected (when given) receives the encoding found.
QString DecodeText(const QByteArray& Bytes, TTextEncoding* Detected = nullptr);
// Encodes text in the given encoding, with its BOM where it has one.
QByteArray EncodeText(const QString& Text, TTextEncoding Encoding);

} // namespace jx::platform
