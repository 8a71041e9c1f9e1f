#include "platform/TextCodec.h"

#include <gtest/gtest.h>

using namespace jx::platform;

TEST(TextCodec, Cp1252HighRangeMapsToWindowsCharacters)
{
    struct {
        uchar byte;
        char16_t ch;
    } cases[] = {{0x80, 0x20AC}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x93, 0x201C}, {0x96, 0x2013},
                 {0x99, 0x2122}, {0x9F, 0x0178}, {0xB5, 0x00B5}, {0xE4, 0x00E4}, {0x41, 'A'}};
    for (auto& c : cases) {
        const QString s = Cp1252ToString(QByteArray(1, char(c.byte)));
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s[0].unicode(), c.ch) << int(c.byte);
        EXPECT_EQ(StringToCp1252(s), QByteArray(1, char(c.byte)));
    }
}

TEST(TextCodec, EveryByteSurvivesCp1252RoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    bool lossless = false;
    EXPECT_EQ(StringToCp1252(Cp1252ToString(all), &lossless), all);
    EXPECT_TRUE(lossless);
}

TEST(TextCodec, UnmappableCharactersBecomeQuestionMarks)
{
    bool lossless = true;
    EXPECT_EQ(StringToCp1252(QString::fromUtf8("a\xE2\x88\x9A\xF0\x9F\x98\x80z"), &lossless), "a??z");
    EXPECT_FALSE(lossless);
}

TEST(TextCodec, DecodeDetectsBomsAndFallsBackToCp1252)
{
    const QString text = QString::fromUtf8("Prüfspannung 10 kV – ok");
    struct {
        TTextEncoding enc;
    } cases[] = {{teUtf8}, {teUtf8Bom}, {teUtf16LE}, {teUtf16BE}, {teCp1252}};
    for (auto& c : cases) {
        TTextEncoding found = teUtf8;
        EXPECT_EQ(DecodeText(EncodeText(text, c.enc), &found), text) << int(c.enc);
        EXPECT_EQ(found, c.enc);
    }
}

TEST(TextCodec, InvalidUtf8IsDecodedAsCp1252)
{
    struct {
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"plain ascii", true},
        {"\xC3\xA4", true},
        {"\xE4", false},                 // cp1252 a-umlaut
        {"\xC0\xAF", false},             // overlong
        {"\xED\xA0\x80", false},         // surrogate
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\xE2\x82", false},             // cut short
        {"\xF0\x9F\x98\x80", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes.toHex().constData();
    TTextEncoding enc = teUtf8;
    EXPECT_EQ(DecodeText("Gr\xF6\xDF" "e \x80", &enc), QString::fromUtf8("Größe €"));
    EXPECT_EQ(enc, teCp1252);
}

TEST(TextCodec, Utf16OddByteAndEmptyInput)
{
    EXPECT_EQ(Utf16LEToString(QByteArray("A\0B\0C", 5)), "AB");
    EXPECT_EQ(DecodeText(QByteArray()), QString());
    EXPECT_EQ(StringToUtf16LE("A", true), QByteArray("\xFF\xFE" "A\0", 4));
}
