// A compact row holds the texts it was given, Latin-1 or not, and its edits
// give the texts a list would hold after the same edits; copies share the
// row until one of them changes.
#include "foundation/TextRow.h"

#include <functional>
#include <gtest/gtest.h>

using jx::foundation::TTextRow;

namespace {

struct TRowCase {
    const char* Name;
    QStringList Cells;
};

class TextRowCases : public ::testing::TestWithParam<TRowCase> {};

TEST_P(TextRowCases, EditsGiveWhatAListGives)
{
    const QStringList L = GetParam().Cells;
    const TTextRow R(L);
    ASSERT_EQ(R.size(), L.size());
    EXPECT_EQ(R.toList(), L);
    for (int i = 0; i < L.size(); ++i) {
        EXPECT_EQ(R.at(i), L[i]) << i;
        EXPECT_TRUE(R.cellEquals(i, L[i])) << i;
        EXPECT_FALSE(R.cellEquals(i, L[i] + QLatin1Char('x'))) << i;
        EXPECT_EQ(R.cellSize(i), L[i].size()) << i;
    }
    EXPECT_TRUE(R.at(L.size()).isEmpty()) << "outside the row";
    const QString Wide = QStringLiteral("12 \u03a9 \u2126");
    for (const QString& New : {QString(), QStringLiteral("abc"), QStringLiteral("\u00b5F"), Wide}) {
        for (int i = 0; i <= L.size(); ++i) {
            QStringList W = L;
            while (W.size() <= i)
                W << QString();
            W[i] = New;
            EXPECT_EQ(R.withCell(i, New).toList(), W) << i;
            QStringList I = L;
            I.insert(i, New);
            EXPECT_EQ(R.inserted(i, New).toList(), I) << i;
        }
    }
    for (int f = 0; f < L.size(); ++f)
        for (int t = 0; t < L.size(); ++t) {
            QStringList M = L;
            M.move(f, t);
            EXPECT_EQ(R.moved(f, t).toList(), M) << f << " to " << t;
        }
    for (int n : {0, 1, int(L.size()), int(L.size()) + 3}) {
        QStringList S = L.mid(0, n);
        while (S.size() < n)
            S << QString();
        EXPECT_EQ(R.resized(n).toList(), S) << n;
    }
    for (const QStringList& First : {QStringList(), QStringList{"x"}, QStringList{"", "y", ""}, L + QStringList{"z"}}) {
        QStringList F = L;
        while (F.size() < First.size())
            F << QString();
        for (int i = 0; i < First.size(); ++i)
            F[i] = First[i];
        EXPECT_EQ(R.withFirstCells(First).toList(), F) << First.join(',').toStdString();
    }
    // Equal texts are equal rows whichever way they are stored.
    EXPECT_EQ(TTextRow(R.toList()), R);
    if (!L.isEmpty()) {
        EXPECT_NE(R.withCell(0, Wide), R);
        EXPECT_EQ(R.withCell(0, Wide).withCell(0, L[0]), R);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TextRowCases,
    ::testing::Values(TRowCase{"Empty", {}}, TRowCase{"OneEmptyCell", {QString()}},
                      TRowCase{"Latin1", {"25.12.26 21:45:37", "1", "", "UST A", "10.00 kV", "1.0005 nF", "\u00b5A"}},
                      TRowCase{"Wide", {"tan \u03b4", "", "12 \u2126", "x"}},
                      TRowCase{"EmptyAtTheEnd", {"a", "", "b", "", ""}}, TRowCase{"AllEmpty", {"", "", ""}},
                      TRowCase{"WideThenEmpty", {"", "Ω", "", ""}},
                      TRowCase{"NulAndBlanks", {QString(QChar(0)), "  ", "a\r\nb"}},
                      TRowCase{"Long", {QString(70000, QLatin1Char('a')), "b", QString(3, QChar(0x20ac))}}),
    [](const ::testing::TestParamInfo<TRowCase>& AInfo) { return std::string(AInfo.param.Name); });

// The empty cells after the last filled one take no room: a wide row costs
// what its texts hold, and reads and compares as the same row held whole.
TEST(TextRow, EmptyCellsAtTheEndTakeNoRoom)
{
    const TTextRow Blank(QStringList(), 100000);
    const TTextRow One(QStringList{"x"}, 100000);
    QStringList Whole(100000);
    Whole[0] = QStringLiteral("x");
    EXPECT_EQ(Blank.size(), 100000);
    EXPECT_EQ(One.size(), 100000);
    EXPECT_LT(Blank.heldBytes(), 64u);
    EXPECT_LT(One.heldBytes(), 64u);
    EXPECT_EQ(One.at(0), QStringLiteral("x"));
    EXPECT_TRUE(One.at(99999).isEmpty());
    EXPECT_TRUE(One.cellEquals(99999, u""));
    EXPECT_EQ(One, TTextRow(Whole));
    EXPECT_EQ(TTextRow(Whole).heldBytes(), One.heldBytes());
    EXPECT_NE(One, Blank);
    EXPECT_EQ(One.withCell(0, u""), Blank);
    // A cell set far out holds the offsets up to it, and no more after.
    const TTextRow Far = One.withCell(50000, u"y");
    EXPECT_EQ(Far.at(50000), QStringLiteral("y"));
    EXPECT_TRUE(Far.at(50001).isEmpty());
    EXPECT_LT(Far.heldBytes(), 50001u * 2 + 64);
    EXPECT_EQ(Far.resized(20).heldBytes(), One.resized(20).heldBytes());
}

TEST(TextRow, CopiesShareUntilOneChanges)
{
    TTextRow A(QStringList{"a", "b"});
    TTextRow B = A;
    EXPECT_TRUE(B.isSharedWith(A));
    B = B.withCell(1, u"c");
    EXPECT_FALSE(B.isSharedWith(A));
    EXPECT_EQ(A.at(1), QStringLiteral("b"));
    EXPECT_EQ(B.at(1), QStringLiteral("c"));
    TTextRow C = std::move(B);
    EXPECT_TRUE(B.isEmpty());
    EXPECT_EQ(C.toList(), (QStringList{"a", "c"}));
    C = C;
    EXPECT_EQ(C.at(0), QStringLiteral("a"));
}

} // namespace
