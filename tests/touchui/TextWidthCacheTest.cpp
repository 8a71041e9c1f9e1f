// The remembered text widths: what the measure gives, in storage that stays
// the same size over any number of distinct texts.
#include "touchui/TextWidthCache.h"
#include "touchui/FStringGrid.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

using namespace jx::touchui;

namespace {

// A width that tells texts apart (length and characters).
int FakeWidth(const QString& S)
{
    uint32_t W = 0; // wraps on long texts, as an unsigned sum may
    for (QChar C : S)
        W = W * 31 + C.unicode();
    return int(W & 0xffff) + int(S.size());
}

} // namespace

TEST(TTextWidthCache, GivesTheMeasuredWidthsAndStaysTheSameSize)
{
    TTextWidthCache C(64, 1024);
    int Measured = 0;
    auto Measure = [&](const QString& S) {
        ++Measured;
        return FakeWidth(S);
    };
    // A repeated text is measured once while it is held.
    EXPECT_EQ(C.Width(QStringLiteral("12.5 kV"), Measure), FakeWidth(QStringLiteral("12.5 kV")));
    EXPECT_EQ(C.Width(QStringLiteral("12.5 kV"), Measure), FakeWidth(QStringLiteral("12.5 kV")));
    EXPECT_EQ(C.Width(QString(), Measure), 0);
    EXPECT_EQ(C.Width(QString(), Measure), 0);
    EXPECT_EQ(Measured, 2);
    const size_t Bytes = C.MemoryBytes();
    EXPECT_GT(Bytes, 0u);
    // Many distinct texts (equal lengths, wide characters, one too long to
    // keep): every width is the measured one, the storage keeps its size.
    std::mt19937 Rng(7);
    const QString Long(300, QLatin1Char('x'));
    for (int i = 0; i < 20000; ++i) {
        QString S = i % 97 == 0 ? Long : QString::number(Rng() % 100000) + (i % 3 ? QStringLiteral(" nF") : QStringLiteral(" \u00b5A\u2126"));
        ASSERT_EQ(C.Width(S, Measure), FakeWidth(S)) << i;
        ASSERT_LE(C.Count(), C.MaxTexts());
    }
    EXPECT_EQ(C.MemoryBytes(), Bytes);
    EXPECT_EQ(C.Width(Long, Measure), FakeWidth(Long));
    C.Clear();
    EXPECT_EQ(C.Count(), 0);
    EXPECT_EQ(C.MemoryBytes(), Bytes);
}

// A grid fitted over thousands of distinct texts: the widths of a fit that
// measures every text itself, and the grids' shared widths stay as large as
// after the first fit.
TEST(TFStringGrid, FittingManyDistinctTextsKeepsItsWidthsAndBoundedMemory)
{
    TFStringGrid G;
    G.resize(600, 300);
    G.SetColCount(3);
    G.SetRowCount(2);
    G.SetCells(0, 0, QStringLiteral("No."));
    G.SetCells(1, 0, QStringLiteral("Cx"));
    G.SetCells(2, 0, QStringLiteral("tan delta"));
    G.SetCells(1, 1, QStringLiteral("1 nF"));
    G.AdjustWidths(true, false);
    const size_t Bytes = TFStringGrid::WidthCache().MemoryBytes();
    std::mt19937 Rng(11);
    G.SetRowCount(6001);
    for (int r = 1; r < 6001; ++r) {
        G.SetCells(0, r, QString::number(r));
        G.SetCells(1, r, QString::number(Rng() % 1000000) + QStringLiteral(" pF"));
        G.SetCells(2, r, QString::number(double(Rng() % 100000) / 1e7, 'g', 6) + (r % 500 == 0 ? QStringLiteral(" (a long remark on this row)") : QString()));
    }
    G.AdjustWidths(true, false);
    std::vector<int> Cached;
    for (int c = 0; c < 3; ++c)
        Cached.push_back(G.ColWidths(c));
    EXPECT_EQ(TFStringGrid::WidthCache().MemoryBytes(), Bytes);
    // The same fit measuring every text.
    const QFontMetrics FM(G.font());
    G.Core().AdjustWidths(true, false, G.viewport()->width(), [&FM](const QString& S) { return FM.horizontalAdvance(S); });
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Cached[size_t(c)], G.ColWidths(c)) << c;
}
