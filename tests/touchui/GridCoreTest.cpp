// Data core of the string grid: filtered view over the full data, row and
// column operations, comma text, CSV files.
#include "touchui/FStringGridCore.h"

#include "tests/support/ScriptedUiServices.h"
#include "platform/TextCodec.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace jx::touchui;
using jx::testsupport::TTempDir;

namespace {

// Header "Group;Kind;Value" and rows in groups separated by blank rows.
void Fill(TFStringGridCore& G, const std::vector<QStringList>& Rows)
{
    // The column count comes from the first row, so Rows must hold at least one. Both sizes are
    // set before the texts, so each SetRows call below addresses a row the grid already has.
    G.SetColCount(int(Rows[0].size()));
    G.SetRowCount(int(Rows.size()));
    for (int r = 0; r < int(Rows.size()); ++r)
        G.SetRows(r, Rows[r]);
}

// Full rows by index: 0 header, 1-2 group A, 3 blank, 4-5 group B, 6 blank, 7 group C. The tests
// below use these numbers directly, for example FullCell(2, 5) for the "4" of B2, so moving a row
// here breaks them.
std::vector<QStringList> Sample()
{
    return {{"Group", "Kind", "Value"}, {"A", "x", "1"}, {"A2", "y", "2"}, {"", "", ""},
            {"B", "x", "3"}, {"B2", "y", "4"}, {"", "", ""}, {"C", "z", "5"}};
}

// The callback ignores the column number, so every column gets an unsorted multiple choice. The
// tests install it before they look up or choose a filter item.
void MultiFilters(TFStringGridCore& G)
{
    G.OnHasFilter = [](int, TSGSelection& Mode, bool& Sorted) {
        Mode = fsMulti;
        Sorted = false;
    };
}

// Gives the item number that ChooseFilterItem takes, which counts the values from 1: a text at
// Values[1] is item 2. An unknown text gives -1, and the callers pass the result on unchecked, so
// V must occur in the column.
int IndexOfValue(TFStringGridCore& G, int Col, const QString& V)
{
    const TColFilter& F = G.Filter(Col);
    for (int i = 0; i < F.Values.size(); ++i)
        if (F.Values[i] == V)
            return i + 1;
    return -1;
}

// Reads through FullRowCount and FullCell, so rows hidden by a filter are included, with the
// header at index 0. The count() checks on the result therefore do not depend on the current view.
QStringList FullCol(const TFStringGridCore& G, int Col)
{
    QStringList L;
    for (int r = 0; r < G.FullRowCount(); ++r)
        L << G.FullCell(Col, r);
    return L;
}

} // namespace

TEST(TDataList, TextAndSearch)
{
    TDataList L;
    // An empty list is valid input: the search returns null and the text is empty.
    EXPECT_EQ(L.IsInList(3), nullptr);
    EXPECT_EQ(L.GetText(), QString());
    L.Add(TDataObject(7));
    L.Add(TDataObject(3));
    // The comma follows each item, the last one too.
    EXPECT_EQ(L.GetText(), QStringLiteral("7,3,"));
    ASSERT_NE(L.IsInList(3), nullptr);
    EXPECT_EQ(L.IsInList(3)->iVal, 3);
    TDataObject B(true);
    EXPECT_TRUE(B.bVal());
    EXPECT_EQ(B.iVal, 1);
}

TEST(TFStringGridCore, ColumnZeroFilterKeepsGroupsAndCollapsesBlankRows)
{
    TFStringGridCore G;
    Fill(G, Sample());
    MultiFilters(G);
    G.ChooseFilterItem(0, IndexOfValue(G, 0, "B"));
    G.ApplyFilters();
    ASSERT_TRUE(G.IsFiltered());
    // B, its row below and the blank row after the group.
    ASSERT_EQ(G.RowCount(), 4);
    // Cells and RowCount address the view, FullCell and FullRowCount all the data. Here view rows
    // 1, 2 and 3 stand for full rows 4, 5 and 6.
    EXPECT_EQ(G.Cells(2, 1), QStringLiteral("3"));
    EXPECT_EQ(G.Cells(2, 2), QStringLiteral("4"));
    EXPECT_EQ(G.Cells(0, 3), QString());
    EXPECT_EQ(G.FullRowCount(), 8);

    // A and C chosen: never two blank rows in a row.
    G.ChooseFilterItem(0, IndexOfValue(G, 0, "B"));
    // In multiple mode a choice toggles its item. Choosing B a second time just above took it out
    // again, so after these two calls A and C are the chosen ones.
    G.ChooseFilterItem(0, IndexOfValue(G, 0, "A"));
    G.ChooseFilterItem(0, IndexOfValue(G, 0, "C"));
    G.ApplyFilters();
    // Starts below the header and ends one row early, because each step also reads row r + 1.
    for (int r = 1; r + 1 < G.RowCount(); ++r)
        EXPECT_FALSE(G.Cells(0, r).isEmpty() && G.Cells(0, r + 1).isEmpty()) << r;
}

TEST(TFStringGridCore, EditsInsertsAndDeletesUnderAFilterReachTheFullData)
{
    TFStringGridCore G;
    Fill(G, Sample());
    MultiFilters(G);
    G.ChooseFilterItem(0, IndexOfValue(G, 0, "B"));
    G.ApplyFilters();

    // The last visible data row shows full row 5, not full row 2.
    G.SetCells(2, 2, "40");
    // View row 2 is the second row of group B: the header is view row 0, full row 4 is view row 1
    // and full row 5 is view row 2. A write that took the view index as a full index would have
    // changed the "2" in full row 2.
    EXPECT_EQ(G.FullCell(2, 5), QStringLiteral("40"));
    EXPECT_EQ(G.FullCell(2, 2), QStringLiteral("2"));

    // Inserting and appending keep every hidden row.
    G.InsertRow(1);
    // View row 1 was full row 4, so the new row goes there and moves B to 5, B2 to 6, the blank
    // row to 7 and the hidden C to 8.
    EXPECT_EQ(G.FullRowCount(), 9);
    EXPECT_EQ(G.FullCell(0, 4), QString()); // new row before B
    EXPECT_EQ(G.FullCell(0, 5), QStringLiteral("B"));
    // Growing the view by one row adds one row at the end of the full data, index 9, behind the
    // hidden C row at index 8.
    G.SetRowCount(G.RowCount() + 1);
    G.SetCells(2, G.RowCount() - 1, "new");
    EXPECT_EQ(G.FullRowCount(), 10);
    EXPECT_EQ(G.FullCell(2, 9), QStringLiteral("new"));
    EXPECT_EQ(FullCol(G, 0).count("A"), 1);
    EXPECT_EQ(FullCol(G, 0).count("C"), 1);

    // Deleting removes exactly the rows shown, and marks the data modified.
    G.SetModified(false);
    const int Before = G.FullRowCount();
    // The arguments are the first and last view row, both included, so 2, 2 is a single row. View
    // row 1 is the blank row inserted above.
    G.DeleteRows(2, 2); // the B row
    EXPECT_EQ(G.FullRowCount(), Before - 1);
    EXPECT_EQ(FullCol(G, 0).count("B"), 0);
    EXPECT_EQ(FullCol(G, 0).count("A"), 1);
    EXPECT_EQ(FullCol(G, 0).count("C"), 1);
    // The flag was cleared right before the deletion, so the earlier edits cannot be what set it.
    EXPECT_TRUE(G.Modified());

    // Ending the view shows all data.
    G.GridToCopyStr();
    // GridToCopyStr is called for its side effect of ending the filtered view; its result is
    // dropped.
    EXPECT_FALSE(G.IsFiltered());
    EXPECT_EQ(G.RowCount(), G.FullRowCount());
}

TEST(TFStringGridCore, OtherColumnsKeepBlankCellsAndFilterTextRoundTrips)
{
    TFStringGridCore G;
    Fill(G, Sample());
    MultiFilters(G);
    G.ChooseFilterItem(1, IndexOfValue(G, 1, "x"));
    G.ApplyFilters();
    // x rows and the blank-kind rows stay (blank separators collapse).
    QStringList Kinds;
    for (int r = 1; r < G.RowCount(); ++r)
        Kinds << G.Cells(1, r);
    EXPECT_FALSE(Kinds.contains("y"));
    EXPECT_TRUE(Kinds.contains("x"));
    const QString F = G.GetFilter();
    // One field per column, each closed by a semicolon: the header text where nothing is chosen,
    // "->" and the chosen value where something is. Only Kind has a choice here, so its header
    // gives way to "->x".
    EXPECT_EQ(F, QStringLiteral("Group;->x;Value;"));

    TFStringGridCore H;
    Fill(H, Sample());
    MultiFilters(H);
    // SetFilter finds the values by their text and applies them at once, so no ApplyFilters call
    // follows. H holds the same data but had no choice made, so the filter can only come from the
    // text.
    H.SetFilter(F);
    EXPECT_EQ(H.RowCount(), G.RowCount());
    EXPECT_EQ(H.GetFilter(), F);
    // A text of headers alone means no choice in any column and ends the filtering.
    H.SetFilter(QStringLiteral("Group;Kind;Value;"));
    EXPECT_FALSE(H.IsFiltered());
}

TEST(TFStringGridCore, CommaTextRoundTrip)
{
    // One item for each reason to quote (comma, quote character, blank) between plain ones that
    // must stay unquoted.
    const QStringList Row = {"plain", "with,comma", "say \"hi\"", "two words", "x"};
    const QString T = TFStringGridCore::RowToCommaText(Row);
    EXPECT_EQ(T, QStringLiteral("plain,\"with,comma\",\"say \"\"hi\"\"\",\"two words\",x"));
    EXPECT_EQ(TFStringGridCore::CommaTextToRow(T, 5), Row);
    // A row of one empty item is written as a pair of quotes, not as an empty text.
    EXPECT_EQ(TFStringGridCore::RowToCommaText({""}), QStringLiteral("\"\""));
    // Empty items become one blank; items beyond the columns are dropped.
    EXPECT_EQ(TFStringGridCore::CommaTextToRow("a,,b,c", 3), (QStringList{"a", " ", "b"}));
    // A comma at the end still opens an item, which is empty and so becomes one blank.
    EXPECT_EQ(TFStringGridCore::CommaTextToRow("a,", 2), (QStringList{"a", " "}));
}

// Lines with NUL characters (from damaged files) are split like blanks and
// the scan always ends.
template <size_t N>
QString Latin1(const char (&S)[N])
{
    // The length is passed explicitly, so NUL characters inside the literal survive; N - 1 leaves
    // out only the terminating one. A conversion from a plain char pointer would stop at the first
    // NUL.
    return QString::fromLatin1(S, N - 1);
}

TEST(TFStringGridCore, CommaTextWithNulCharacters)
{
    // Each result has three items, the column count passed below. An item that is present but
    // empty becomes " ", one the line never reaches stays an empty string: "a,\0" shows both.
    // Inside quotes NULs and commas are kept, as in the third case, where the "b" is a fourth item
    // and is dropped.
    const struct {
        QString Line;
        QStringList Row;
    } Cases[] = {
        {Latin1("a\0b"), {"a", "b", QString()}},
        {Latin1("\0"), {QString(), QString(), QString()}},
        {Latin1("\"1\",\"a\0\0,\"It\0,b"), {"1", Latin1("a\0\0,"), "It"}},
        {Latin1("\"x\"\0,y"), {"x", "y", QString()}},
        {Latin1("a,\0"), {"a", " ", QString()}},
    };
    // The line is reported in hex because its NUL characters would not show in the message.
    for (const auto& C : Cases)
        EXPECT_EQ(TFStringGridCore::CommaTextToRow(C.Line, 3), C.Row) << C.Line.toUtf8().toHex().constData();
}

TEST(TFStringGridCore, PasteWithoutFinalLineFeedAndCopy)
{
    TFStringGridCore G;
    Fill(G, {{"H1", "H2"}, {"a", "b"}});
    G.SetModified(false);
    // The result is the number of pasted rows; "3,4" counts although no line feed ends it. The
    // rows go in before row 1, which pushes the old "a" row down to row 3.
    EXPECT_EQ(G.PasteText("1,2\n3,4", 1), 2);
    ASSERT_EQ(G.RowCount(), 4);
    EXPECT_EQ(G.Cells(0, 1), QStringLiteral("1"));
    EXPECT_EQ(G.Cells(1, 2), QStringLiteral("4"));
    EXPECT_EQ(G.Cells(0, 3), QStringLiteral("a"));
    EXPECT_TRUE(G.Modified());
    // First and last row are both included, and unlike the pasted text each copied line ends with
    // a line feed.
    EXPECT_EQ(G.CopyText(1, 2), QStringLiteral("1,2\n3,4\n"));
}

TEST(TFStringGridCore, AppendMatchesColumnsByHeader)
{
    TFStringGridCore A, B;
    Fill(A, {{"N", "U"}, {"1", "10 V"}});
    Fill(B, {{"U", "I"}, {"20 V", "1 A"}, {"30 V", "2 A"}});
    A.Append(B);
    ASSERT_EQ(A.ColCount(), 3);
    EXPECT_EQ(A.Cells(2, 0), QStringLiteral("I"));
    ASSERT_EQ(A.RowCount(), 4);
    EXPECT_EQ(A.Cells(1, 2), QStringLiteral("20 V"));
    EXPECT_EQ(A.Cells(2, 3), QStringLiteral("2 A"));
    EXPECT_EQ(A.Cells(0, 3), QString());
}

TEST(TFStringGridCore, AdjustWidthsLimits)
{
    TFStringGridCore G;
    Fill(G, {{"a", QString(200, 'w'), "c"}, {"", "", ""}});
    G.SetColWidths(2, -1);
    // At 2 pixels a character "a" measures 2 and is raised to 10, the long text measures 400 and
    // is cut to 150; times 1.2 this gives 12 and 180. Column 2 is hidden by its width of -1 and
    // must stay so.
    G.AdjustWidths(true, false, 10000, [](const QString& S) { return int(S.size()) * 2; });
    // 10 .. 150 before scaling, at most 1.2 times without Expand.
    EXPECT_EQ(G.ColWidths(0), 12);
    EXPECT_EQ(G.ColWidths(1), 180);
    EXPECT_EQ(G.ColWidths(2), -1);
    // With Expand the limit of 1.2 no longer holds, so the columns may take up more of the 10000
    // pixels.
    G.AdjustWidths(true, true, 10000, [](const QString& S) { return int(S.size()) * 2; });
    EXPECT_GT(G.ColWidths(1), 180);
}

// After appended rows the fit measures only them; after any other change it
// fits over all rows. Either way the widths are those of a fresh fit.
TEST(TFStringGridCore, AppendedFitEqualsAFreshFit)
{
    // The first fit measures 7 pixels a character in "font"; the second one
    // the case's measure.
    const QString Key = QStringLiteral("font");
    // Edit runs between the first and the second fit. Key stands for the measure in use, so a case
    // with another PerChar must pass another Key as well.
    struct TCase {
        const char* Name;
        std::function<void(TFStringGridCore&)> Edit;
        QString Key;
        int PerChar = 7;
    };
    const auto Append = [](TFStringGridCore& G, const QStringList& Row) {
        G.SetRowCount(G.RowCount() + 1);
        for (int c = 0; c < Row.size(); ++c)
            G.SetCells(c, G.RowCount() - 1, Row[c]);
    };
    // The risky cases are those where the old widths are too large: the widest Kind cell has 16
    // characters, 112 pixels at 7 each, and a fit that only ever raised its maximum would keep
    // that after the cell is narrowed.
    const std::vector<TCase> Cases = {
        {"nothing changed", [](TFStringGridCore&) {}, Key},
        {"wider row appended", [&](TFStringGridCore& G) { Append(G, {"B", "a much wider kind", "12345.678"}); }, Key},
        {"narrow rows appended",
         [&](TFStringGridCore& G) {
             Append(G, {"C", "z", "3"});
             Append(G, {"", "", ""});
         },
         Key},
        {"widest cell narrowed", [](TFStringGridCore& G) { G.SetCells(1, 2, QStringLiteral("y")); }, Key},
        {"header renamed", [](TFStringGridCore& G) { G.SetCells(2, 0, QStringLiteral("A longer value title")); }, Key},
        {"row deleted and one appended",
         [&](TFStringGridCore& G) {
             // Removes the row with the widest Kind text; the append that follows brings the row
             // count back to 4. The count alone therefore cannot tell the grid that rows were
             // changed.
             G.DeleteRows(2, 2);
             Append(G, {"D", "w", "4"});
         },
         Key},
        {"column hidden", [](TFStringGridCore& G) { G.SetColWidths(1, -1); }, Key},
        {"filtered", [](TFStringGridCore& G) { G.SetFilter(QStringLiteral(";->x;")); }, Key},
        {"other measure", [&](TFStringGridCore& G) { Append(G, {"E", "v", "5"}); }, QStringLiteral("other font"), 5},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each call builds a new grid with the same history, so the two grids compared below
        // differ only in how the last fit is done.
        auto Make = [&] {
            auto G = std::make_unique<TFStringGridCore>();
            G->OnHasFilter = [](int ACol, TSGSelection& Mode, bool& Sorted) {
                Mode = ACol == 1 ? fsMulti : fsNone;
                Sorted = false;
            };
            Fill(*G, {{"Group", "Kind", "Value"}, {"A", "x", "1"}, {"A", "a wide kind text", "2"}, {"A", "x", "3"}});
            // This fit passes a key, so that a later appended fit with the same key can build on
            // it.
            G->AdjustWidths(true, true, 100, [](const QString& S) { return int(S.size()) * 7; }, QStringLiteral("font"));
            C.Edit(*G);
            return G;
        };
        const auto Measure = [&C](const QString& S) { return int(S.size()) * C.PerChar; };
        auto Appended = Make();
        auto Fresh = Make();
        Appended->AdjustWidthsAppended(true, 100, Measure, C.Key);
        Fresh->AdjustWidths(true, true, 100, Measure);
        for (int c = 0; c < Fresh->ColCount(); ++c)
            EXPECT_EQ(Appended->ColWidths(c), Fresh->ColWidths(c)) << c;
    }
}

// ---- CSV ----------------------------------------------------------------------

class GridCsv : public ::testing::Test {
protected:
    TTempDir Dir;
    // Ui must be declared before Override, which is built on it: members are destroyed in reverse
    // order, so the override ends while Ui still exists.
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride Override{Ui};
};

TEST_F(GridCsv, EveryWrittenFileReadsBackIdentically)
{
    // The cells contain each separator used below, quotes, both kinds of line break and a
    // backslash. The blank row and the nearly empty last row check that reading does not drop rows
    // or trailing columns.
    const std::vector<QStringList> Rows = {
        {"Name", "Remark", "Value"},
        {"semi;colon", "say \"hi\"", "1.5"},
        {"\"quoted\"", "line\nbreak\r\nand\ttab", "back\\slash"},
        {"Ohm \u03a9", "\u00e4\u00f6\u00fc", ""},
        {"", "", ""},
        {"last", "", ""}};
    for (QChar Sep : {QChar(';'), QChar(','), QChar('\t')}) {
        TFStringGridCore G;
        Fill(G, Rows);
        // The separator's character code goes into the name, for example out59.csv for the
        // semicolon, so each pass has its own file.
        const QString F = Dir.File(QStringLiteral("out%1.csv").arg(Sep.unicode()));
        G.SetModified(true);
        ASSERT_TRUE(G.SaveAsCSV(F, Sep, false, false, true));
        EXPECT_FALSE(G.Modified());
        TFStringGridCore H;
        ASSERT_TRUE(H.LoadAsCSV(F, Sep, false));
        ASSERT_EQ(H.RowCount(), int(Rows.size())) << int(Sep.unicode());
        ASSERT_EQ(H.ColCount(), 3);
        for (int r = 0; r < int(Rows.size()); ++r)
            EXPECT_EQ(H.Rows(r), Rows[size_t(r)]) << "row " << r << " sep " << int(Sep.unicode());
    }
}

TEST_F(GridCsv, EncodingsOnReading)
{
    struct Case {
        const char* Name;
        QByteArray Bytes;
    };
    const QString Text = QStringLiteral("K\u00f6pfe;\u20acuro\r\n1;2\r\n");
    // The euro sign tells Windows-1252 from Latin-1: byte 0x80 is the euro sign in the first and a
    // control character in the second. In these literals the letter after a \x escape must not be
    // a hex digit, or it would become part of the escape.
    const std::vector<Case> Cases = {
        {"utf8bom", jx::platform::EncodeText(Text, jx::platform::teUtf8Bom)},
        {"utf16le", jx::platform::EncodeText(Text, jx::platform::teUtf16LE)},
        {"cp1252", QByteArray("K\xf6pfe;\x80uro\r\n1;2\r\n")},
    };
    for (const Case& C : Cases) {
        const QString F = Dir.File(QString::fromLatin1(C.Name) + ".csv");
        QFile Out(F);
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
        Out.write(C.Bytes);
        // Closing flushes the buffered bytes, so the load below sees the whole file.
        Out.close();
        TFStringGridCore G;
        ASSERT_TRUE(G.LoadAsCSV(F, ';', false)) << C.Name;
        EXPECT_EQ(G.Cells(0, 0), QStringLiteral("K\u00f6pfe")) << C.Name;
        EXPECT_EQ(G.Cells(1, 0), QStringLiteral("\u20acuro")) << C.Name;
        EXPECT_EQ(G.Cells(1, 1), QStringLiteral("2")) << C.Name;
    }
}

TEST_F(GridCsv, WritesCp1252UnlessTextNeedsMore)
{
    TFStringGridCore G;
    Fill(G, {{"\u00e4"}, {"x"}});
    const QString F = Dir.File("a.csv");
    ASSERT_TRUE(G.SaveAsCSV(F, ';', false, false, true));
    QFile In(F);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    // The umlaut is the single byte E4 and there is no byte order mark in front.
    EXPECT_EQ(In.readAll(), QByteArray("\xe4\r\nx\r\n"));
    // An open QFile cannot be opened again, and the same object reads the rewritten file below.
    In.close();
    // The Greek omega does not exist in Windows-1252, so the whole file changes to UTF-8 with the
    // byte order mark EF BB BF.
    G.SetCells(0, 1, QStringLiteral("\u03a9"));
    ASSERT_TRUE(G.SaveAsCSV(F, ';', false, false, true));
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    EXPECT_TRUE(In.readAll().startsWith("\xef\xbb\xbf"));
}

TEST_F(GridCsv, FailedSaveKeepsModifiedAndReports)
{
    TFStringGridCore G;
    Fill(G, {{"a"}, {"b"}});
    G.SetModified(true);
    // The directory does not exist, so the file cannot be created. Modified has to stay set, since
    // the data has not been stored anywhere.
    EXPECT_FALSE(G.SaveAsCSV(Dir.File("missing/dir/x.csv"), ';', false, false, true));
    EXPECT_TRUE(G.Modified());
    ASSERT_EQ(Ui.QuestionCount(), 1);
    EXPECT_TRUE(Ui.LastQuestion().Text.startsWith("Error writing file :\r\n\t"));
    EXPECT_TRUE(Ui.LastQuestion().Text.endsWith("x.csv"));
}

TEST_F(GridCsv, MissingFileLeavesGridAlone)
{
    TFStringGridCore G;
    Fill(G, {{"a"}, {"b"}});
    EXPECT_FALSE(G.LoadAsCSV(Dir.File("none.csv"), ';', false));
    EXPECT_EQ(G.Cells(0, 1), QStringLiteral("b"));
    EXPECT_TRUE(Ui.LastQuestion().Text.startsWith("Cannot open input file."));
}

TEST_F(GridCsv, SaveWithFilterWritesTheFullDataAndHiddenColumnsOnlyWithAll)
{
    TFStringGridCore G;
    Fill(G, Sample());
    MultiFilters(G);
    G.ChooseFilterItem(0, IndexOfValue(G, 0, "C"));
    G.ApplyFilters();
    G.SetColWidths(1, -1);
    const QString All = G.GetAsCSVStr("", ';', false, true);
    // Each line ends with CR LF, so 8 line ends are the header and all 7 rows below it, although
    // the filter shows only group C.
    EXPECT_EQ(All.count("\r\n"), 8);
    const QString Shown = G.GetAsCSVStr(">", ';', false, false);
    // The prefix is put before every line, the header included. Without All the hidden Kind column
    // is left out, but the A row is written even though the filter hides it.
    EXPECT_TRUE(Shown.startsWith(">Group;Value\r\n>A;1\r\n"));
}

TEST_F(GridCsv, AppendKeepsExistingRows)
{
    const QString F = Dir.File("app.csv");
    TFStringGridCore Src;
    Fill(Src, {{"H"}, {"n1"}});
    ASSERT_TRUE(Src.SaveAsCSV(F, ';', false, false, true));
    TFStringGridCore G;
    Fill(G, {{"H"}, {"a"}, {"b"}, {"c"}});
    ASSERT_TRUE(G.LoadAsCSV(F, ';', true));
    // When a file is appended to a grid that has data, its header line is skipped: only "n1"
    // arrives.
    EXPECT_EQ(FullCol(G, 0), (QStringList{"H", "a", "b", "c", "n1"}));
    // Appending to the file adds lines below the old ones.
    ASSERT_TRUE(Src.SaveAsCSV(F, ';', false, true, true));
    TFStringGridCore H;
    ASSERT_TRUE(H.LoadAsCSV(F, ';', false));
    // Appending to a file writes the header again, and a plain load keeps that second "H" as an
    // ordinary row.
    EXPECT_EQ(FullCol(H, 0), (QStringList{"H", "n1", "H", "n1"}));
}

TEST_F(GridCsv, SIValuesMoveUnitsIntoTheHeader)
{
    TFStringGridCore G;
    Fill(G, {{"U", "Time", "Text"}, {"12.5 kV", "12:30", "abc"}, {"100 V", "12:31", "7"}});
    const QString S = G.GetAsCSVStr("", ';', true, true);
    const QStringList L = S.split("\r\n");
    // A unit goes into the header and the prefix into the number: "12.5 kV" becomes 12500 under
    // "U[V]". Times, words and numbers without a unit leave their column as it is.
    EXPECT_EQ(L[0], QStringLiteral("U[V];Time;Text"));
    EXPECT_EQ(L[1], QStringLiteral("12500;12:30;abc"));
    EXPECT_EQ(L[2], QStringLiteral("100;12:31;7"));
    EXPECT_EQ(TFStringGridCore::ExtractUnit("12.5 kV"), QStringLiteral("V"));
    EXPECT_EQ(TFStringGridCore::ExtractUnit("5 %"), QStringLiteral("%"));
    EXPECT_EQ(TFStringGridCore::ExtractUnit(""), QString());
}

TEST(TFStringGridCore, MovingAColumnTakesHiddenRowsWidthAndFilterAlong)
{
    TFStringGridCore G;
    Fill(G, Sample());
    G.SetColWidths(2, 120);
    MultiFilters(G);
    G.ChooseFilterItem(0, IndexOfValue(G, 0, "B"));
    G.ApplyFilters();
    // Makes sure that rows are hidden; otherwise the checks on full rows below would prove nothing
    // about them.
    ASSERT_LT(G.RowCount(), G.FullRowCount());

    G.MoveColumn(2, 0); // Value first
    EXPECT_EQ(G.FullCell(0, 0), QStringLiteral("Value"));
    EXPECT_EQ(G.FullCell(1, 0), QStringLiteral("Group"));
    EXPECT_EQ(G.FullCell(0, 1), QStringLiteral("1")) << "a hidden row moves as well";
    EXPECT_EQ(G.FullCell(1, 7), QStringLiteral("C"));
    EXPECT_EQ(G.ColWidths(0), 120);
    EXPECT_EQ(G.Cells(1, 1), QStringLiteral("B")) << "the group filter went with its column";

    const QString Before = G.FullCell(0, 0) + G.FullCell(1, 0) + G.FullCell(2, 0);
    // With three columns, -1 is no source and 3 is one past the last target; 1 to 1 is a move in
    // place.
    for (const auto& [From, To] : {std::pair{-1, 0}, std::pair{0, 3}, std::pair{1, 1}})
        G.MoveColumn(From, To);
    EXPECT_EQ(G.FullCell(0, 0) + G.FullCell(1, 0) + G.FullCell(2, 0), Before) << "out of range or in place: nothing";
}

TEST(TFStringGridCore, DefaultColumnWidthSetsEveryColumnAndNewOnes)
{
    TFStringGridCore G;
    Fill(G, Sample());
    G.SetColWidths(1, 10);
    G.SetDefaultColWidth(77);
    for (int c = 0; c < G.ColCount(); ++c)
        EXPECT_EQ(G.ColWidths(c), 77);
    // One column goes in between others and one is added at the end; both must take the default of
    // 77.
    G.InsertCol(1);
    G.SetColCount(G.ColCount() + 1);
    EXPECT_EQ(G.ColWidths(1), 77);
    EXPECT_EQ(G.ColWidths(G.ColCount() - 1), 77);
}

// Appended rows extend column filters that are up to date instead of having
// them built again: after random appends (blank and repeated texts, other
// cases, group starts in column 0), choices and fits, every filter is what a
// build over every row gives. JX_GRIDFILTER_SEED=<seed> replays a run.
TEST(TFStringGridCore, AppendedRowsGiveTheFiltersOfABuildOverEveryRow)
{
    const QByteArray Env = qgetenv("JX_GRIDFILTER_SEED");
    const unsigned Seed = Env.isEmpty() ? std::random_device{}() : Env.toUInt();
    SCOPED_TRACE(testing::Message() << "JX_GRIDFILTER_SEED=" << Seed);
    std::mt19937 Rng(Seed);
    // Gives 0 to N - 1, so N must be above 0. The plain remainder keeps a seed repeatable
    // everywhere, because the standard fixes the numbers of mt19937 but not those of its
    // distributions.
    auto Pick = [&](int N) { return int(Rng() % unsigned(N)); };
    const QStringList Texts = {"", " ", "a", "A", " a ", "b", "B2", "c", "x y", "10.5 kV"};
    for (int Run = 0; Run < 20; ++Run) {
        TFStringGridCore G;
        // Sorted is drawn once, when the callback is made, and stays fixed for the run. Drawn
        // inside the callback it could differ between G and its copy, and the comparison would
        // fail for no reason.
        G.OnHasFilter = [Sorted = Pick(2) == 1](int ACol, TSGSelection& Mode, bool& ASorted) {
            Mode = ACol == 3 ? fsNone : ACol == 2 ? fsSingle : fsMulti;
            ASorted = Sorted;
        };
        Fill(G, {{"Group", "Kind", "One", "None"}, {"A", "x", "1", ""}});
        if (Pick(3) == 0)
            G.SetColWidths(1, -1);
        for (int Step = 0; Step < 60; ++Step) {
            switch (Pick(6)) {
            case 0: {
                // A choice stands as made until the next change of the grid.
                const int C = Pick(3), I = Pick(std::max(1, G.Filter(C).Count()));
                // The max above keeps Pick from dividing by zero when a filter has no items.
                G.ChooseFilterItem(C, I);
                // Goes on with the step loop, not just out of the switch, so the comparison below
                // is skipped: a rebuild right after a choice need not match it.
                continue;
            }
            case 1:
                G.AdjustWidthsAppended(true, 400, [](const QString& S) { return int(S.size()) * 7; },
                                       QStringLiteral("font"));
                break;
            // Takes four of the six draws, so most steps append a row and the filters are extended
            // many times between choices.
            default: {
                QStringList Row;
                for (int c = 0; c < 4; ++c)
                    Row << Texts[Pick(int(Texts.size()))];
                G.AppendRow(Row);
                break;
            }
            }
            // The rebuild is forced on a copy. Invalidating G itself would make it build from
            // scratch at each step, and extending its filters would never be tested.
            TFStringGridCore Built = G;
            Built.InvalidateFilters();
            for (int c = 0; c < G.ColCount(); ++c) {
                const TColFilter &Got = G.Filter(c), &Want = Built.Filter(c);
                ASSERT_EQ(Got.Mode, Want.Mode) << "run " << Run << " step " << Step << " column " << c;
                ASSERT_EQ(Got.Values, Want.Values) << "run " << Run << " step " << Step << " column " << c;
                ASSERT_EQ(Got.Sel, Want.Sel) << "run " << Run << " step " << Step << " column " << c;
                ASSERT_EQ(Got.Header, Want.Header) << "run " << Run << " step " << Step << " column " << c;
            }
        }
    }
}
