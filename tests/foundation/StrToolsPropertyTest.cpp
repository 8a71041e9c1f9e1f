// Invariants of the tokenizers, escapes and parsers over many
// deterministic pseudo-random texts.
#include "foundation/StrTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace jx::foundation;

namespace {

QString RandomText(std::mt19937& R, const QString& Alphabet, int MaxLen)
{
    std::uniform_int_distribution<int> Len(0, MaxLen);
    std::uniform_int_distribution<int> Pick(0, int(Alphabet.size()) - 1);
    QString S;
    for (int I = Len(R); I > 0; --I)
        S += Alphabet[Pick(R)];
    return S;
}

TEST(StrToolsProperties, TokenizersCutExactlyTokenAndDelimiter)
{
    std::mt19937 R(12345);
    const QString Alphabet = QStringLiteral("ab;,= 1\t");
    for (int N = 0; N < 3000; ++N) {
        const QString Orig = RandomText(R, Alphabet, 20);
        QString S = Orig;
        const QString Tok = ExtractUntil(S, ";;");
        if (Orig.contains(";;"))
            EXPECT_EQ(Tok + ";;" + S, Orig);
        else
            EXPECT_TRUE(Tok == Orig && S.isEmpty());

        S = Orig;
        QChar D;
        const QString T2 = ExtractTokenFirstOf(S, ",=", D);
        if (D == QChar(0))
            EXPECT_TRUE(T2 == Orig && S.isEmpty());
        else
            EXPECT_EQ(T2 + D + S, Orig);
        EXPECT_FALSE(T2.contains(',') || T2.contains('='));
    }
}

TEST(StrToolsProperties, EscapeRoundTripsTabsAndLineBreaks)
{
    std::mt19937 R(777);
    const QString Alphabet = QStringLiteral("a\\\t\r\nq ") + QChar(0x00E4) + QChar(0x03BC);
    for (int N = 0; N < 3000; ++N) {
        const QString Orig = RandomText(R, Alphabet, 24);
        const QString Esc = EscapeStr(Orig);
        EXPECT_FALSE(Esc.contains('\n') || Esc.contains('\r') || Esc.contains('\t'));
        EXPECT_EQ(UnescapeStr(Esc), Orig);
    }
}

TEST(StrToolsProperties, ParsersNeverFailOnArbitraryText)
{
    std::mt19937 R(4242);
    const QString Alphabet = QStringLiteral("0123456789.,+-eEkmMunpfGTPVHz /$%") + QChar(0x03BC) + QChar(0x00B5);
    for (int N = 0; N < 5000; ++N) {
        const QString S = RandomText(R, Alphabet, 16);
        double V1 = 0, V2 = 0;
        QString U;
        const bool Ok1 = SIStrToFloat(S, V1);
        SIStrToFloatUnit(S, V2, U);
        if (!Ok1)
            EXPECT_EQ(V1, 0.0) << S.toStdString();
        QString T = S;
        int32_t I = 0;
        ExtractLeadingInt(T, I);
        int E = 0;
        BaseToInt(S, 16, E);
        EXPECT_GE(E, 0);
        EXPECT_LE(E, S.size());
        // an SI text of the formatter reads back (below the femto prefix it shows 0)
        if (Ok1 && std::isfinite(V1) && std::fabs(V1) < 1e12 && (V1 == 0 || std::fabs(V1) >= 1e-14)) {
            double Back = 0;
            ASSERT_TRUE(SIStrToFloat(FloatToStrFmt(0, 6, fkSI, V1, true), Back)) << V1;
            EXPECT_NEAR(Back, V1, std::fabs(V1) * 1e-5 + 1e-18) << V1;
        }
    }
}

} // namespace
