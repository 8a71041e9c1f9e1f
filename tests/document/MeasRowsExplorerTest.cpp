// The measurement table's rows kept outside the DOM: random sequences of what
// the program does with a test document (record rows with and without test
// conditions, edit, insert and delete rows, change the columns, store SI values, cut
// the table as a template does, save explicitly and continuously, load, open
// hand-written files, start a new document, export) applied to two documents,
// one keeping its rows apart and one holding them in the DOM as before. After
// every step both give the same file bytes, the same companions, the same
// texts, the same export and the same saved state.
//
// Seeded: JX_MEASROWS_SEED replays a run (the seed is printed on failure);
// JX_MEASROWS_STEPS sets the number of steps (default 400).
#include "document/QVXML.h"
#include "tests/document/DocTestUtil.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace jx::document;
using jx::testsupport::TTempDir;

namespace {

// Hand-written files of other makes: rows among other children, comments,
// text content, old names, bytes that are not UTF-8, rows with more than
// cell texts.
const char* const cFiles[] = {
    // Rows between the column flags and a formula; a row with SI values and one with children.
    "<?xml version=\"1.0\"?><QVOXDoc Version=\"1.1\"><JX><MeasData><Grid Name=\"G\"><FixedRows Value=\"1\"/>"
    "<FixedCols Value=\"1\"/><Headers C000=\"Time\" C001=\"SqNr\" C002=\"V\"/><ColWidths Visible=\"111\"/>"
    "<R C000=\"t1\" C001=\"-1\" C002=\"10 kV\" S002=\"10000\"/><R C000=\"t2\" C001=\"3\" C002=\"x\"><Info Operator=\"O\"/></R>"
    "<R C002=\"c\" C000=\"a\" C001=\"b\"/><R C000=\"\"/><Formula Title=\"F\" Formula=\"1\" Unit=\"%\"/></Grid>"
    "</MeasData></JX></QVOXDoc>",
    // Rows not one block.
    "<?xml version=\"1.0\"?><QVOXDoc><JX><MeasData><Grid><Headers C000=\"A\" C001=\"B\"/><R C000=\"1\" C001=\"2\"/>"
    "<ColWidths Visible=\"11\"/><R C000=\"3\" C001=\"4\"/></Grid></MeasData></JX></QVOXDoc>",
    // A comment among the rows, text in the JX section.
    "<?xml version=\"1.0\"?><QVOXDoc><JX>text<MeasData><Grid><Headers C000=\"A\"/><R C000=\"1\"/><!-- c -->"
    "<R C000=\"2\"/></Grid></MeasData></JX></QVOXDoc>",
    // The older grid name, a comment before the table, bytes of an 8-bit code page in a row.
    "<?xml version=\"1.0\"?><QVOXDoc Version=\"1.1\"><!-- made elsewhere --><DUTGeneral><Operator Value=\"M\"/>"
    "</DUTGeneral><JX Name=\"n\"><Setup><SerialNr Value=\"1\"/></Setup><MeasData><TGrid><FixedRows Value=\"1\"/>"
    "<FixedCols Value=\"0\"/><Headers C000=\"A\" C001=\"B\" C002=\"C\"/><R C000=\"Pr\xFC" "f\" C001=\"&amp;&lt;&gt;&quot;'\" C002=\"&#9;&#10;&#13;\"/>"
    "<R C000=\"\xC3\xA9\" C001=\"\xF0\x9F\x94\x8C\" C002=\"\"/></TGrid><Grid><R C000=\"other\"/></Grid></MeasData></JX></QVOXDoc>",
    // A table without rows and one holding only rows.
    "<?xml version=\"1.0\"?><QVOXDoc><JX><Sequence><Grid><Headers C000=\"S\"/><R C000=\"1\"><Limit Connection=\"UST A\"/></R>"
    "</Grid></Sequence><MeasData><Grid><FixedRows Value=\"1\"/><FixedCols Value=\"1\"/><Headers C000=\"A\"/></Grid>"
    "</MeasData></JX></QVOXDoc>",
    "<?xml version=\"1.0\"?><QVOXDoc><JX><MeasData><Grid><R C000=\"only\"/><R/></Grid></MeasData></JX></QVOXDoc>",
};

QString RandomText(std::mt19937& ARng)
{
    static const char* const cPieces[] = {"10.25 kV", "3.1416 nF", "-1", "", " ", "Manual", "UST A", "<&>\"'",
                                          "a\tb", "line\r\nbreak", "\x01\x1f", "x\ny"};
    static const char16_t* const cWide[] = {u"Pr\u00fcfung", u"\u6e2c\u5b9a", u"\U0001F50C plug", u"\u00b5A"};
    const int k = int(ARng() % 16);
    if (k < 12)
        return QString::fromUtf8(cPieces[k]);
    return QString::fromUtf16(cWide[k - 12]);
}

// Where two texts part, with some context of each; empty when they are equal.
std::string Difference(const QString& A, const QString& B)
{
    if (A == B)
        return {};
    qsizetype i = 0;
    while (i < A.size() && i < B.size() && A[i] == B[i])
        ++i;
    const qsizetype from = std::max<qsizetype>(0, i - 80);
    return QStringLiteral("at %1 of %2 / %3:\n  rows apart: ...%4...\n  rows in DOM: ...%5...")
        .arg(i).arg(A.size()).arg(B.size())
        .arg(A.mid(from, 200), B.mid(from, 200))
        .toStdString();
}

// One side of the comparison: a document, its folder and the list it shows.
struct TSide {
    explicit TSide(bool AApart) { Doc.SetRowsOutsideDom(AApart); NewDocument(); }

    void NewDocument()
    {
        Doc.New();
        Doc.SetFileName(File());
        List = TStringTable("sgMeasData");
        List.SetColCount(8);
        List.SetRowCount(2);
        List.SetFixedRows(1);
        for (int c = 0; c < 8; ++c)
            List.SetCell(c, 0, QStringLiteral("Col %1").arg(c));
    }
    TXMLGridType Grid() const { return Doc.JX().MeasData().Grid(); }
    QString File() const { return Dir.File(QStringLiteral("Test.xml")); }
    // A text of this side with the folder of the other.
    QString Same(QString AText, const TSide& AOther) const { return AText.replace(Dir.Path(), AOther.Dir.Path()); }

    TTempDir Dir;
    TQVXML Doc;
    TStringTable List;
};

class TExplorer {
public:
    TExplorer(unsigned ASeed) : FRng(ASeed), A(true), B(false) {}

    // Applies step AKind to both sides.
    void Step(int AKind)
    {
        switch (AKind) {
        case 0: case 1: case 2: Record(); break;
        case 3: EditCell(); break;
        case 4: DeleteRow(); break;
        case 5: Both([](TSide& S) { S.Doc.Save(S.File(), false, false); }); break;
        case 6: Both([](TSide& S) { S.Doc.Save(S.File(), true, false); }); break;
        case 7: case 8: Both([](TSide& S) { S.Doc.Save(S.File(), false, true); }); break;
        case 9: Both([](TSide& S) { S.Doc.Load(S.File()); ReadList(S); }); break;
        case 10: Both([](TSide& S) { S.NewDocument(); }); break;
        case 11: ChangeColumns(); break;
        case 12: StoreWithUnits(); break;
        case 13: CutAsTemplate(); break;
        case 14: LoadFile(); break;
        case 15: Both([](TSide& S) { S.Doc.SaveCopy(S.Dir.File(QStringLiteral("Copy.xml")), true); }); break;
        case 17: InsertRows(false); break;
        case 18: DeleteRows(false); break;
        case 19: InsertRows(true); break;
        case 20: DeleteRows(true); break;
        default: ReadRows(); break;
        }
    }
    static constexpr int cKinds = 21;

    // Everything both sides show alike; a failure names what differs.
    void Check()
    {
        for (bool reformat : {false, true})
            ASSERT_EQ(Difference(A.Same(test::Utf16Text(A.Doc.FileText(reformat)), B),
                                 test::Utf16Text(B.Doc.FileText(reformat))),
                      "")
                << (reformat ? "indented" : "compact") << " text";
        ASSERT_EQ(Difference(A.Same(A.Doc.XMLFormat(), B), B.Doc.XMLFormat()), "");
        for (const char* f : {"Test.xml", "Test.xml.save", "Test.~xml", "Copy.xml"}) {
            const QString ta = test::Utf16Text(test::ReadBytes(A.Dir.File(f)));
            ASSERT_EQ(Difference(A.Same(ta, B), test::Utf16Text(test::ReadBytes(B.Dir.File(f)))), "") << f;
            ASSERT_EQ(QFile::exists(A.Dir.File(f)), QFile::exists(B.Dir.File(f))) << f;
        }
        ASSERT_EQ(A.Doc.MatchesSavedState(), B.Doc.MatchesSavedState());
        ASSERT_EQ(A.Doc.IsModified(), B.Doc.IsModified());
        ASSERT_EQ(A.Grid().GetAsCSVStr(QString(), u';'), B.Grid().GetAsCSVStr(QString(), u';'));
        ASSERT_EQ(A.Grid().GetRowCount(), B.Grid().GetRowCount());
        ASSERT_EQ(A.Grid().GetColCount(), B.Grid().GetColCount());
    }

private:
    template <class F> void Both(F AOp) { AOp(A); AOp(B); }
    int Pick(int ACount) { return ACount <= 0 ? 0 : int(FRng() % unsigned(ACount)); }

    static void ReadList(TSide& S)
    {
        S.List = TStringTable("sgMeasData");
        S.Doc.JX().MeasData().Grid().GetGrid(S.List);
        if (S.List.GetRowCount() < 2)
            S.List.SetRowCount(2);
    }
    static void Store(TSide& S, bool AOwned)
    {
        if (AOwned)
            S.Grid().SetGridOwnedRows(S.List);
        else
            S.Grid().SetGrid(S.List);
    }

    void Record()
    {
        const int cols = A.List.GetColCount();
        QStringList texts;
        for (int c = 0; c < cols; ++c)
            texts << RandomText(FRng);
        const bool info = Pick(4) == 0, owned = Pick(3) != 0;
        Both([&](TSide& S) {
            TStringTable& L = S.List;
            if (!(L.GetRowCount() <= 2 && L.GetCell(1, 1).trimmed().isEmpty()))
                L.SetRowCount(L.GetRowCount() + 1);
            const int r = L.GetRowCount() - 1;
            for (int c = 0; c < cols; ++c)
                L.SetCell(c, r, c == 1 ? QStringLiteral("-1") : texts[c]);
            Store(S, owned);
            if (info)
                if (pugi::xml_node n = S.Grid().GetRowNode(r)) {
                    pugi::xml_node i = n.append_child("Info");
                    i.append_attribute("Operator").set_value("Op <1>");
                    i.append_attribute("Cn").set_value(texts[0].toUtf8().constData());
                }
        });
    }

    void EditCell()
    {
        const int r = 1 + Pick(A.List.GetRowCount() - 1), c = Pick(A.List.GetColCount());
        const QString t = RandomText(FRng);
        const bool owned = Pick(2) == 0;
        Both([&](TSide& S) {
            S.List.SetCell(c, r, t);
            Store(S, owned);
        });
    }

    void DeleteRow()
    {
        const int n = A.List.GetRowCount();
        if (n < 3)
            return;
        const int r = 1 + Pick(n - 1);
        Both([&](TSide& S) {
            for (int k = r; k + 1 < n; ++k)
                for (int c = 0; c < S.List.GetColCount(); ++c)
                    S.List.SetCell(c, k, S.List.GetCell(c, k + 1));
            S.List.SetRowCount(n - 1);
            Store(S, true);
        });
    }

    // Rows inserted before others, as a new series or a paste inserts them;
    // AByElement: into the document's rows first, as the list does.
    void InsertRows(bool AByElement)
    {
        const int at = 1 + Pick(A.List.GetRowCount() - 1), count = 1 + Pick(2);
        const bool blank = Pick(2) == 0, owned = Pick(2) == 0;
        std::vector<QStringList> rows(static_cast<size_t>(count));
        for (QStringList& r : rows)
            for (int c = 0; c < A.List.GetColCount(); ++c)
                r << (blank ? QString() : RandomText(FRng));
        Both([&](TSide& S) {
            TStringTable& L = S.List;
            const int n = L.GetRowCount(), cols = L.GetColCount();
            L.SetRowCount(n + count);
            for (int r = n + count - 1; r >= at + count; --r)
                for (int c = 0; c < cols; ++c)
                    L.SetCell(c, r, L.GetCell(c, r - count));
            for (int k = 0; k < count; ++k)
                for (int c = 0; c < cols; ++c)
                    L.SetCell(c, at + k, rows[size_t(k)][c]);
            if (AByElement && S.Grid().GetRowCount() == n)
                S.Grid().InsertRows(at, count);
            Store(S, owned);
        });
    }

    // Several rows, not next to each other, deleted at once (AByElement: from
    // the document's rows first, as the list does).
    void DeleteRows(bool AByElement)
    {
        const int n = A.List.GetRowCount();
        if (n < 4)
            return;
        std::vector<char> gone(size_t(n), 0);
        for (int k = 0; k < 3; ++k)
            gone[size_t(1 + Pick(n - 1))] = 1;
        Both([&](TSide& S) {
            TStringTable& L = S.List;
            int to = 1;
            for (int r = 1; r < n; ++r) {
                if (gone[size_t(r)])
                    continue;
                for (int c = 0; c < L.GetColCount(); ++c)
                    L.SetCell(c, to, L.GetCell(c, r));
                ++to;
            }
            L.SetRowCount(std::max(to, 2));
            if (to < 2)
                for (int c = 0; c < L.GetColCount(); ++c)
                    L.SetCell(c, 1, QString());
            if (AByElement && S.Grid().GetRowCount() == n) {
                std::vector<int> rows;
                for (int r = 1; r < n; ++r)
                    if (gone[size_t(r)])
                        rows.push_back(r);
                S.Grid().DeleteRows(rows);
            }
            Store(S, true);
        });
    }

    void ChangeColumns()
    {
        const int cols = std::clamp(A.List.GetColCount() + (Pick(2) ? 1 : -1), 2, 12);
        const bool owned = Pick(2) == 0;
        Both([&](TSide& S) {
            S.List.SetColCount(cols);
            S.List.SetCell(cols - 1, 0, QStringLiteral("Note"));
            Store(S, owned);
        });
    }

    void StoreWithUnits()
    {
        Both([](TSide& S) {
            TStringTable t = S.List;
            t.OnHasUnit = [](int c, QString& u) {
                u = QStringLiteral("kV");
                return c % 2 == 0;
            };
            S.Grid().SetGrid(t);
        });
    }

    // New based on a template: the table cut to its header and one empty row.
    void CutAsTemplate()
    {
        Both([](TSide& S) {
            const TXMLGridType g = S.Grid();
            g.SetRowCount(2);
            for (int c = 0; c < g.GetColCount(); ++c)
                g.SetCell(c, 1, QString());
            if (pugi::xml_node row = g.GetRowNode(1))
                while (row.first_child())
                    row.remove_child(row.first_child());
            ReadList(S);
        });
    }

    void LoadFile()
    {
        const QByteArray text(cFiles[Pick(int(std::size(cFiles)))]);
        Both([&](TSide& S) {
            test::WriteBytes(S.Dir.File(QStringLiteral("Other.xml")), text);
            S.Doc.Load(S.Dir.File(QStringLiteral("Other.xml")));
            S.Doc.SetFileName(S.File());
            ReadList(S);
        });
    }

    // What the lists read: rows, test conditions, cells.
    void ReadRows()
    {
        const int rows = A.Grid().GetRowCount(), cols = A.List.GetColCount();
        for (int r = 1; r < rows; ++r) {
            ASSERT_EQ(A.Grid().GetRowTexts(r, cols), B.Grid().GetRowTexts(r, cols)) << "row " << r;
            const pugi::xml_node ia = A.Grid().RowChild(r, "Info"), ib = B.Grid().RowChild(r, "Info");
            ASSERT_EQ(bool(ia), bool(ib)) << "test conditions of row " << r;
            if (ia)
                ASSERT_STREQ(ia.attribute("Operator").value(), ib.attribute("Operator").value());
        }
        const int r = 1 + Pick(rows), c = Pick(cols + 2);
        ASSERT_EQ(A.Grid().GetCell(c, r), B.Grid().GetCell(c, r));
    }

    std::mt19937 FRng;
    TSide A, B;
};

TEST(MeasRowsExplorer, RowsApartGiveTheBytesOfTheRowsInTheDom)
{
    const QByteArray seedText = qgetenv("JX_MEASROWS_SEED");
    const unsigned seed = seedText.isEmpty() ? std::random_device{}() : seedText.toUInt();
    const int steps = qEnvironmentVariableIsSet("JX_MEASROWS_STEPS") ? qEnvironmentVariableIntValue("JX_MEASROWS_STEPS")
                                                                     : 400;
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " (replay: JX_MEASROWS_SEED=" << seed << ")");
    TExplorer e(seed);
    std::mt19937 pick(seed ^ 0x9e3779b9u);
    for (int i = 0; i < steps; ++i) {
        const int kind = int(pick() % TExplorer::cKinds);
        SCOPED_TRACE(::testing::Message() << "step " << i << ", kind " << kind);
        e.Step(kind);
        ASSERT_NO_FATAL_FAILURE(e.Check());
    }
}

// The rows a list stored are the list's own blocks, not copies.
TEST(MeasRowsApart, StoredRowsShareTheListsBlocks)
{
    TQVXML doc;
    TStringTable list("sgMeasData");
    list.SetColCount(4);
    list.SetRowCount(4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            list.SetCell(c, r, QStringLiteral("%1/%2").arg(r).arg(c));
    const TXMLGridType g = doc.JX().MeasData().Grid();
    g.SetGridOwnedRows(list);
    ASSERT_TRUE(g.RowsDetached());
    EXPECT_FALSE(g.Node().child("R"));
    for (int r = 1; r < 4; ++r)
        EXPECT_TRUE(g.GetRowTexts(r, 4).isSharedWith(list.RowData()[r])) << r;
    // A store with SI values puts them back into the DOM.
    TStringTable units = list;
    units.OnHasUnit = [](int, QString& u) { u = QStringLiteral("V"); return true; };
    g.SetGrid(units);
    EXPECT_FALSE(g.RowsDetached());
    EXPECT_TRUE(g.Node().child("R"));
}

// A loaded document keeps its rows apart; the test conditions stay readable.
TEST(MeasRowsApart, LoadedRowsLeaveTheDom)
{
    TTempDir dir;
    const QString f = dir.File("L.xml");
    ASSERT_TRUE(test::WriteBytes(f, QByteArray(cFiles[0])));
    TQVXML doc;
    ASSERT_TRUE(doc.Load(f));
    const TXMLGridType g = doc.JX().MeasData().Grid();
    EXPECT_TRUE(g.RowsDetached());
    EXPECT_FALSE(g.Node().child("R"));
    EXPECT_EQ(g.GetRowCount(), 5);
    EXPECT_STREQ(g.RowChild(2, "Info").attribute("Operator").value(), "O");
    EXPECT_FALSE(g.RowChild(1, "Info"));
    EXPECT_EQ(g.GetCell(2, 1), QStringLiteral("10 kV"));
}

} // namespace

namespace {

// A read that creates a missing cell changes the row; the next store writes
// it as a full store does, whichever way the rows are kept.
TEST(MeasRowsApart, ACellCreatedByAReadIsStoredAsAFullStoreStoresIt)
{
    for (bool apart : {false, true}) {
        SCOPED_TRACE(apart ? "rows apart" : "rows in the DOM");
        TQVXML a, b;
        a.SetRowsOutsideDom(apart);
        b.SetRowsOutsideDom(false);
        TStringTable list("sgMeasData");
        list.SetColCount(3);
        list.SetRowCount(3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                list.SetCell(c, r, QStringLiteral("%1/%2").arg(r).arg(c));
        a.JX().MeasData().Grid().SetGridOwnedRows(list);
        EXPECT_EQ(a.JX().MeasData().Grid().GetCell(5, 1), QString()); // creates C005 in row 1
        a.JX().MeasData().Grid().SetGridOwnedRows(list);
        b.JX().MeasData().Grid().SetGridFull(list);
        EXPECT_EQ(a.XML(), b.XML());
    }
}

} // namespace

namespace {

// A table of the list's make: time, sequence row, description; an empty
// time is a separator before a new series.
TStringTable SeriesTable(const std::vector<QString>& ATimes)
{
    TStringTable t("sgMeasData");
    t.SetColCount(3);
    t.SetRowCount(int(ATimes.size()) + 1);
    t.SetFixedRows(1);
    for (int c = 0; c < 3; ++c)
        t.SetCell(c, 0, QStringLiteral("H%1").arg(c));
    for (size_t i = 0; i < ATimes.size(); ++i)
        if (!ATimes[i].isEmpty()) {
            t.SetCell(0, int(i) + 1, ATimes[i]);
            t.SetCell(1, int(i) + 1, QStringLiteral("-1"));
            t.SetCell(2, int(i) + 1, QStringLiteral("row ") + ATimes[i]);
        }
    return t;
}

// The rows of ATable without the rows AGone (table rows, from 1).
TStringTable Without(const TStringTable& ATable, std::vector<int> AGone)
{
    TStringTable t = ATable;
    std::sort(AGone.rbegin(), AGone.rend());
    for (int r : AGone) {
        for (int k = r; k + 1 < t.GetRowCount(); ++k)
            for (int c = 0; c < t.GetColCount(); ++c)
                t.SetCell(c, k, t.GetCell(c, k + 1));
        t.SetRowCount(t.GetRowCount() - 1);
    }
    return t;
}

// An empty row (a new series) before table row AAt.
TStringTable WithBlankAt(const TStringTable& ATable, int AAt)
{
    TStringTable t = ATable;
    t.SetRowCount(t.GetRowCount() + 1);
    for (int r = t.GetRowCount() - 1; r > AAt; --r)
        for (int c = 0; c < t.GetColCount(); ++c)
            t.SetCell(c, r, t.GetCell(c, r - 1));
    for (int c = 0; c < t.GetColCount(); ++c)
        t.SetCell(c, AAt, QString());
    return t;
}

// Two series, "A" from 10:01 and "B" from 10:04, the separator between them
// at row 3; each row that changes the rows keeps the conditions on the row
// that starts each series, whichever way the table keeps its rows, and the
// file written and read again has them there.
TEST(MeasRowsConditions, FollowTheRowsOfTheirSeries)
{
    const std::vector<QString> times = {"10:01", "10:02", "", "10:04", "10:05"};
    const TStringTable two = SeriesTable(times);
    struct TCase {
        const char* Name;
        TStringTable After;
        std::vector<std::pair<int, const char*>> Conditions; // table row, operator
        // What the list does to the document's rows itself before it stores.
        std::function<void(const TXMLGridType&)> Before = nullptr;
        std::vector<QString> Times = {"10:01", "10:02", "", "10:04", "10:05"};
    };
    // Two series whose first rows hold the same texts (recorded in one
    // second): only the rows the list names tell which of them went.
    const std::vector<QString> same = {"10:01", "", "10:01", "10:02", "", "10:03"};
    TStringTable edited = two;
    edited.SetCell(2, 1, QStringLiteral("edited"));
    const TCase cases[] = {
        {"a row deleted above the second series", Without(two, {2}), {{1, "A"}, {3, "B"}}},
        {"the first row of a series deleted", Without(two, {1}), {{1, "A"}, {3, "B"}}},
        {"the first series deleted with its separator", Without(two, {1, 2, 3}), {{1, "B"}}},
        {"the first rows of both series deleted", Without(two, {1, 4}), {{1, "A"}, {3, "B"}}},
        {"the second series' start deleted with the separator", Without(two, {3, 4}), {{1, "A"}, {3, "B"}}},
        {"the separator deleted", Without(two, {3}), {{1, "A"}, {3, "B"}}},
        {"the last series deleted", Without(two, {3, 4, 5}), {{1, "A"}}},
        {"a new series before the first", WithBlankAt(two, 1), {{2, "A"}, {5, "B"}}},
        {"a new series in the middle of the first", WithBlankAt(two, 2), {{1, "A"}, {5, "B"}}},
        {"a row edited", edited, {{1, "A"}, {4, "B"}}},
        {"all rows deleted", SeriesTable({""}), {}},
        {"rows deleted by the list", Without(two, {1, 4}), {{1, "A"}, {3, "B"}},
         [](const TXMLGridType& g) { g.DeleteRows({4, 1}); }},
        {"a new series inserted by the list", WithBlankAt(two, 2), {{1, "A"}, {5, "B"}},
         [](const TXMLGridType& g) { g.InsertRows(2, 1); }},
        {"the first of two like rows deleted by the list", Without(SeriesTable(same), {1, 2}), {{1, "B"}},
         [](const TXMLGridType& g) { g.DeleteRows({1, 2}); }, same},
    };
    for (const TCase& k : cases)
        for (bool apart : {true, false}) {
            SCOPED_TRACE(::testing::Message() << k.Name << (apart ? ", rows apart" : ", rows in the DOM"));
            TTempDir dir;
            TQVXML doc;
            doc.SetRowsOutsideDom(apart);
            const TXMLGridType g = doc.JX().MeasData().Grid();
            g.SetGridOwnedRows(SeriesTable(k.Times));
            g.GetRowNode(1).append_child("Info").append_attribute("Operator").set_value("A");
            g.GetRowNode(k.Times == same ? 3 : 4).append_child("Info").append_attribute("Operator").set_value("B");
            if (k.Before)
                k.Before(g);
            g.SetGridOwnedRows(k.After);
            const QString file = dir.File("Series.xml");
            for (bool reopened : {false, true}) {
                SCOPED_TRACE(reopened ? "saved and opened again" : "in memory");
                const TXMLGridType now = doc.JX().MeasData().Grid();
                ASSERT_EQ(now.GetRowCount(), k.After.GetRowCount());
                std::vector<std::pair<int, const char*>> left = k.Conditions;
                for (int r = 1; r < now.GetRowCount(); ++r) {
                    const pugi::xml_node info = now.RowChild(r, "Info");
                    const auto it = std::find_if(left.begin(), left.end(), [&](auto& p) { return p.first == r; });
                    ASSERT_EQ(bool(info), it != left.end()) << "row " << r;
                    if (info)
                        EXPECT_STREQ(info.attribute("Operator").value(), it->second) << "row " << r;
                }
                ASSERT_TRUE(doc.Save(file, false, false));
                ASSERT_TRUE(doc.Load(file));
            }
        }
}

// Values of a row element beside its texts (SI values written by another
// program, test conditions) stay with the row when rows before it go.
TEST(MeasRowsConditions, SIValuesStayWithTheirRow)
{
    for (bool apart : {true, false}) {
        SCOPED_TRACE(apart ? "rows apart" : "rows in the DOM");
        TTempDir dir;
        const QString f = dir.File("L.xml");
        ASSERT_TRUE(test::WriteBytes(f, QByteArray(cFiles[0])));
        TQVXML doc;
        doc.SetRowsOutsideDom(apart);
        ASSERT_TRUE(doc.Load(f));
        TStringTable list("G");
        const TXMLGridType g = doc.JX().MeasData().Grid();
        g.GetGrid(list);
        // Row 1 ("t1", with an SI value) goes; "t2" with its conditions is row 1 then.
        g.SetGridOwnedRows(Without(list, {1}));
        EXPECT_EQ(g.GetCell(0, 1), QStringLiteral("t2"));
        EXPECT_FALSE(g.GetRowNode(1).attribute("S002")) << "the SI value went with its row";
        EXPECT_STREQ(g.RowChild(1, "Info").attribute("Operator").value(), "O");
        EXPECT_FALSE(g.RowChild(2, "Info"));
    }
}

} // namespace
