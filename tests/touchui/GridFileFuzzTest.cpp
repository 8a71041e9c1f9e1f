// Runs the fuzz body of the string grid's file loading over deterministic
// mutations of CSV and comma-text files.
#include "tests/support/FuzzInputs.h"
#include "tests/touchui/GridFileFuzz.h"

#include <gtest/gtest.h>

namespace {

TEST(GridFileFuzz, LoadedGridsStayReadable)
{
    const QList<QByteArray> Seeds = {
        QByteArray(1, '\0') + "Nr,Item,Value\r\n1,Cx,\"1 nF\"\r\n2,\"a \"\"b\"\"\",3\r\n",
        QByteArray(1, '\x0a') + "A;B\r\n1;2\r\n\r\n;;;;\r\n",
        QByteArray(1, '\1') + "\"Nr\",\"Item\"\r\n\"1\",\"a,b\"\r\n2,\"x\r\n",
        QByteArray(1, '\7') + "a,b,c\n1,2\n3,4,5,6\n",
    };
    jx::testsupport::TFuzzInputs In(Seeds, "abc123,;\t \"\r\n", 4711, "fuzz_gridfile");
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(jx::testsupport::RunFuzzBody(jx::touchui::test::FuzzGridFile, In.Next()), 0) << i;
}

// A short file of one wide line and many short ones makes a grid of its
// width times its lines, as it always did, but its rows hold only what the
// file holds (before, every row kept an offset for every column: 8 MB here).
TEST(GridFileFuzz, AWideShortFileHoldsWhatItHolds)
{
    struct Case {
        const char* Name;
        bool CommaText, Append;
        int Cols, Rows;
    };
    constexpr int Wide = 2000, Lines = 2000;
    const Case Cases[] = {
        {"csv", false, false, Wide + 1, Lines + 1},
        // below a data row: the header line skipped, the blank last row reused
        {"csv appended", false, true, Wide + 1, Lines + 2},
        {"comma text", true, false, Wide + 1, Lines + 1},
        // comma text appended keeps the grid's columns
        {"comma text appended", true, true, 3, Lines + 3},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        QByteArray File = C.Append ? "h\n" : "";
        File += QByteArray(Wide, C.CommaText ? ',' : ';') + "y\n";
        for (int i = 0; i < Lines; ++i)
            File += "x" + QByteArray::number(i % 10) + "\n";
        jx::touchui::TFStringGridCore G;
        G.SetColCount(3);
        G.SetRowCount(2);
        G.SetCells(0, 0, QStringLiteral("H"));
        if (C.CommaText)
            G.LoadCommaTextBytes(File, C.Append);
        else
            G.LoadCSVBytes(File, QLatin1Char(';'), C.Append);
        ASSERT_EQ(G.ColCount(), C.Cols);
        ASSERT_EQ(G.RowCount(), C.Rows);
        EXPECT_EQ(G.Cells(0, G.RowCount() - Lines), QStringLiteral("x0"));
        EXPECT_EQ(G.Cells(0, G.RowCount() - 1), QStringLiteral("x9"));
        EXPECT_TRUE(G.Cells(C.Cols - 1, G.RowCount() - 1).isEmpty());
        if (C.Cols > 3)
            EXPECT_EQ(G.Cells(Wide, G.RowCount() - Lines - 1), QStringLiteral("y"));
        size_t Held = 0;
        for (int r = 0; r < G.RowCount(); ++r)
            Held += G.TextRow(r).heldBytes();
        EXPECT_LT(Held, size_t(32 * File.size())) << Held;
    }
}

} // namespace
