#include "sequence/SeqScanner.h"

#include <gtest/gtest.h>

using namespace jx::sequence;

namespace {

// Symbols of a text, with literal values, e.g. "Int(1) TwoPoint Int(5)".
std::string Scan(const QByteArray& text, int* pending = nullptr)
{
    TSeqScanner s;
    s.OpenSourceText(text);
    std::string r;
    int err = 0;
    for (int n = 0; n < 50; ++n) {
        s.GetSym();
        if (s.ErrorCode && !err) err = s.ErrorCode;
        if (s.sym == eof) break;
        if (!r.empty()) r += ' ';
        switch (s.sym) {
        case IntNum: r += "Int(" + std::to_string(s.intVal) + ")"; break;
        case ReNum: r += "Re(" + QByteArray::number(s.reVal, 'g', 12).toStdString() + ")"; break;
        case StrConst: r += "Str(" + s.sVal.toStdString() + ")"; break;
        case Ident: r += "Id(" + s.GetIdent(s.idPos).toStdString() + ")"; break;
        default: r += std::to_string(static_cast<int>(s.sym)); break;
        }
    }
    if (pending) *pending = err;
    return r;
}

struct TLexCase {
    const char* Text;
    const char* Symbols;
    int Pending;
};

class SeqLexical : public testing::TestWithParam<TLexCase> {};

TEST_P(SeqLexical, ReadsSymbols)
{
    const TLexCase& c = GetParam();
    int pending = 0;
    EXPECT_EQ(Scan(c.Text, &pending), c.Symbols) << c.Text;
    EXPECT_EQ(pending, c.Pending) << c.Text;
}

const std::string s13 = std::to_string(Minus), s43 = std::to_string(TwoPoint), s12 = std::to_string(Plus);

INSTANTIATE_TEST_SUITE_P(Table, SeqLexical, testing::Values(
    TLexCase {"1..5", "Int(1) 43 Int(5)", 0},
    TLexCase {"1.5", "Re(1.5)", 0},
    TLexCase {"$1F", "Int(31)", 0},
    TLexCase {"$ff", "Int(255)", 0},
    TLexCase {"$FFFFFFFF", "Int(-1)", 0},
    TLexCase {"$123456789", "Int(0)", 30},
    TLexCase {"1E5", "Re(100000)", 0},
    TLexCase {"1e-5", "Re(1e-05)", 0},
    TLexCase {"2.5E-3", "Re(0.0025)", 0},
    TLexCase {"3000000000", "Re(3000000000)", 0},
    TLexCase {"2147483647", "Int(2147483647)", 0},
    TLexCase {"10-1", "Int(10) 13 Int(1)", 0},
    TLexCase {"5-3", "Int(5) 13 Int(3)", 0},
    TLexCase {"1E+5", "Re(0) 12 Int(5)", 30},
    TLexCase {"begin End eNd", "4 31 31", 0},
    TLexCase {"startsequence EndSequence", "5 6", 0},
    TLexCase {"abc_1 _x", "Id(ABC_1) Id(_X)", 0},
    TLexCase {"'abc' \"d e\"", "Str(abc) Str(d e)", 0},
    TLexCase {"'abc\r\nx", "Str(abc) Id(X)", 31},
    TLexCase {"'abc\nx", "Str(abc) Id(X)", 31},
    TLexCase {"'abc", "Str(abc)", 31},
    TLexCase {"{ c } (* c\n *) // c\nx", "Id(X)", 0},
    TLexCase {"( ) := : <= <> < >= > = .. . * + , - / ; [ ]",
              "23 22 27 42 19 15 20 18 17 16 43 56 9 12 21 13 11 26 25 24", 0},
    TLexCase {"?", "0", 0},
    TLexCase {"x.", "Id(X) 56", 0}));

TEST(SeqScanner, StringLiteralLimitIs79Characters)
{
    const QByteArray s79(79, 'a'), s80(80, 'a');
    int pending = 0;
    EXPECT_EQ(Scan("'" + s79 + "'", &pending), "Str(" + s79.toStdString() + ")");
    EXPECT_EQ(pending, 0);
    Scan("'" + s80 + "'", &pending);
    EXPECT_EQ(pending, 31);
}

TEST(SeqScanner, CountsLinesWithEitherLineEnding)
{
    TSeqScanner s;
    s.OpenSourceText("a\r\nb\nc { x\n y } d");
    QList<int> lines;
    for (s.GetSym(); s.sym != eof; s.GetSym()) lines << s.SymLine;
    EXPECT_EQ(lines, QList<int>({1, 2, 3, 4}));
}

TEST(SeqScanner, KeywordTableIsSortedAndComplete)
{
    TSeqScanner s;
    ASSERT_EQ(s.lastKey, 33);
    for (int i = 1; i < s.lastKey; ++i) EXPECT_LT(s.Diff(s.KeyTab[i - 1].Pos, s.KeyTab[i].Pos), 0);
}

TEST(SeqScanner, BufferOverflowIsReported)
{
    TSeqScanner s;
    int kept = 0;
    while (s.AddToBuffer("NAME" + QByteArray::number(kept)) && s.KeepId()) ++kept;
    EXPECT_GT(kept, 100);
    EXPECT_EQ(s.ErrorCode, 35);
    EXPECT_LE(s.idPos, TSeqScanner::BufSize);
}

} // namespace
