// Grid element, node helpers and the in-memory table.
#include "document/QVXML.h"
#include "tests/document/DocTestUtil.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace jx::document;

namespace {

struct GridFixture : ::testing::Test {
    TQVXML Doc;
    TXMLGridType Grid() const { return TXMLGridType(Doc.Data().Doc(), TQVXML::GetXMLNode(Doc.Data().Node(), "T/Grid", true)); }
    static TStringTable Table(int ACols, int ARows, const QString& APrefix = "v")
    {
        TStringTable t("SG");
        t.SetColCount(ACols);
        t.SetRowCount(ARows);
        for (int r = 0; r < ARows; ++r)
            for (int c = 0; c < ACols; ++c)
                t.SetCell(c, r, QString("%1%2.%3").arg(APrefix).arg(r).arg(c));
        return t;
    }
    static std::vector<std::string> ChildNames(pugi::xml_node AN)
    {
        std::vector<std::string> n;
        for (pugi::xml_node c = AN.first_child(); c; c = c.next_sibling())
            n.push_back(c.name());
        return n;
    }
};

TEST_F(GridFixture, StoreIntoEmptyElementAndLoadBack)
{
    TStringTable t = Table(3, 4);
    t.SetFixedRows(1);
    t.SetFixedCols(1);
    t.SetColWidth(1, -1);
    Grid().SetGrid(t);
    pugi::xml_node g = Grid().Node();
    EXPECT_EQ(ChildNames(g), (std::vector<std::string>{"FixedRows", "FixedCols", "Headers", "R", "R", "R", "ColWidths"}));
    EXPECT_STREQ(g.attribute("Name").value(), "SG");
    EXPECT_STREQ(g.child("ColWidths").attribute("Visible").value(), "101");
    EXPECT_FALSE(g.child("VisibleCols"));
    EXPECT_STREQ(g.child("Headers").attribute("C002").value(), "v0.2");

    TStringTable back;
    ASSERT_TRUE(Grid().GetGrid(back));
    EXPECT_EQ(back.GetRowCount(), 4);
    EXPECT_EQ(back.GetColCount(), 3);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(back.GetCell(c, r), t.GetCell(c, r));
    EXPECT_EQ(back.SnapshotCount(), 1);
    EXPECT_EQ(Grid().GetRowCount(), 4);
    EXPECT_EQ(Grid().GetColCount(), 3);
}

TEST_F(GridFixture, StoringFewerOrMoreRows)
{
    Grid().SetGrid(Table(2, 5));
    Grid().GetRowNode(4).append_child("Limit");
    Grid().SetGrid(Table(2, 3, "w"));
    EXPECT_EQ(Grid().R().Count(), 2);
    int limits = 0;
    for (pugi::xml_node r = Grid().Node().child("R"); r; r = r.next_sibling("R"))
        limits += r.child("Limit") ? 1 : 0;
    EXPECT_EQ(limits, 0);
    Grid().Node().append_child("Formula");
    Grid().SetGrid(Table(2, 6));
    EXPECT_EQ(Grid().R().Count(), 5);
    EXPECT_STREQ(Grid().Node().last_child().name(), "Formula");
    EXPECT_EQ(Grid().GetCell(1, 5), "v5.1");
}

TEST_F(GridFixture, SingleBlankRowDropsLimitsOfFirstRow)
{
    Grid().SetGrid(Table(2, 3));
    Grid().GetRowNode(1).append_child("Limit");
    TStringTable two = Table(2, 3);
    two.SetCell(0, 1, " ");
    Grid().SetGrid(two);
    EXPECT_TRUE(Grid().GetRowNode(1).child("Limit")) << "two data rows keep limits";
    TStringTable one = Table(2, 2);
    one.SetCell(0, 1, "  ");
    Grid().SetGrid(one);
    EXPECT_FALSE(Grid().GetRowNode(1).first_child());
}

TEST_F(GridFixture, UnitColumnsGetSIValues)
{
    TStringTable t = Table(2, 3);
    t.SetCell(1, 1, "10 kV");
    t.SetCell(1, 2, "n/a");
    t.OnHasUnit = [](int c, QString& u) { u = "V"; return c == 1; };
    Grid().SetGrid(t);
    double v = 0;
    ASSERT_TRUE(Grid().R().Items(0).GetS(1, v));
    EXPECT_DOUBLE_EQ(v, 10000);
    EXPECT_STREQ(Grid().R().Items(0).Node().attribute("S001").value(), "10000");
    EXPECT_FALSE(Grid().R().Items(1).GetS(1, v));
    EXPECT_FALSE(Grid().R().Items(0).Node().attribute("S000"));

    TStringTable shown;
    shown.OnConvertSI = [](int, double val, const QString&) { return QString("<%1>").arg(val); };
    ASSERT_TRUE(Grid().GetGridSI(shown));
    EXPECT_EQ(shown.GetCell(1, 1), "<10000>");
    EXPECT_EQ(shown.GetCell(1, 2), "n/a");
    EXPECT_EQ(shown.GetCell(0, 0), ""); // header row untouched
}

TEST_F(GridFixture, VisibleColsLoadingAndStoring)
{
    struct Case { const char* Stored; int Cols; std::vector<int> Widths; };
    const Case cases[] = {
        {"1011", 4, {1, -1, 1, 1}},
        {"1110", 4, {1, 1, 1, -1}},
        {"0", 4, {-1, 64, 64, 64}},
        {"10111111", 4, {1, -1, 1, 1}}, // characters beyond the grid are ignored
    };
    for (const Case& c : cases) {
        TQVXML doc;
        TXMLGridType g(doc.Data().Doc(), doc.Data().Node().append_child("Grid"));
        g.SetGrid(Table(c.Cols, 2));
        g.VisibleCols().SetValue(c.Stored);
        TStringTable t;
        ASSERT_TRUE(g.GetGrid(t)) << c.Stored;
        for (int i = 0; i < c.Cols; ++i)
            EXPECT_EQ(t.GetColWidth(i), c.Widths[size_t(i)]) << c.Stored << " col " << i;
        EXPECT_EQ(t.SnapshotCount(), 1);
    }
    // Storing rewrites VisibleCols only where it exists.
    TStringTable t = Table(3, 2);
    t.SetColWidth(2, -1);
    Grid().SetGrid(t);
    EXPECT_FALSE(Grid().Node().child("VisibleCols"));
    Grid().VisibleCols().SetValue("");
    Grid().SetGrid(t);
    EXPECT_EQ(Grid().VisibleCols().GetValue(), "110");
}

TEST_F(GridFixture, FixedRowsAreClampedOnLoading)
{
    Grid().SetGrid(Table(2, 4));
    Grid().FixedRows().SetValue(5);
    TStringTable t;
    ASSERT_TRUE(Grid().GetGrid(t));
    EXPECT_EQ(t.GetFixedRows(), 3);
    Grid().Node().remove_child("FixedRows");
    ASSERT_TRUE(Grid().GetGrid(t));
    EXPECT_EQ(t.GetFixedRows(), 1);
}

TEST_F(GridFixture, HeadersWithoutAttributesLoadAsOneColumn)
{
    Grid().Headers();
    TStringTable t;
    ASSERT_TRUE(Grid().GetGrid(t));
    EXPECT_EQ(t.GetColCount(), 1);
    EXPECT_EQ(t.GetRowCount(), 1);
    EXPECT_EQ(Grid().GetColCount(), 0);
}

TEST_F(GridFixture, TableThatFailsToLoadIsReportedAndLeftUntouched)
{
    Grid().SetGrid(Table(3, 3));
    Grid().FixedRows().Node().attribute("Value").set_value("two");
    const QString before = Doc.XML();
    TStringTable t = Table(5, 5, "grid");
    QString error;
    EXPECT_FALSE(Grid().GetGrid(t, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Doc.XML(), before);
    EXPECT_FALSE(Grid().GetGridSI(t, &error));
    EXPECT_EQ(Doc.XML(), before);
}

TEST_F(GridFixture, CellsAndSizes)
{
    Grid().InitGrid();
    EXPECT_EQ(Grid().GetColCount(), 5);
    EXPECT_EQ(Grid().GetRowCount(), 2);
    Grid().SetCell(1, 0, "H");
    Grid().SetCell(2, 1, "x");
    Grid().SetCell(0, 7, "ignored");
    EXPECT_EQ(Grid().GetCell(1, 0), "H");
    EXPECT_EQ(Grid().GetCell(2, 1), "x");
    EXPECT_EQ(Grid().GetCell(9, 0), "");
    EXPECT_EQ(Grid().GetCell(0, 7), "");
    Grid().SetRowCount(4);
    EXPECT_EQ(Grid().R().Count(), 3);
    Grid().SetColCount(2);
    EXPECT_EQ(Grid().GetColCount(), 2);
    EXPECT_EQ(Grid().GetCell(1, 0), ""); // different count: cleared
    Grid().SetRowCount(1);
    EXPECT_EQ(Grid().R().Count(), 0);
    EXPECT_FALSE(Grid().GetRowNode(1));
}

TEST_F(GridFixture, SetCountKeepsRowWhenCountMatches)
{
    pugi::xml_node r = Grid().R().Add().Node();
    r.append_attribute("C000").set_value("a");
    r.append_attribute("S000").set_value("1");
    r.append_child("Limit");
    TXMLRType(Doc.Data().Doc(), r).SetCount(2);
    EXPECT_STREQ(r.attribute("S000").value(), "1");
    TXMLRType(Doc.Data().Doc(), r).SetCount(3);
    EXPECT_FALSE(r.attribute("S000"));
    EXPECT_STREQ(r.attribute("C002").value(), "");
    EXPECT_TRUE(r.child("Limit"));
}

TEST(GridNames, ColumnAttributeNames)
{
    EXPECT_EQ(ColAttrName('C', 7), "C007");
    EXPECT_EQ(ColAttrName('S', 999), "S999");
    EXPECT_EQ(ColAttrName('C', 1000), "C1000");
}

TEST_F(GridFixture, CSVRoundTrip)
{
    jx::testsupport::TTempDir dir;
    TStringTable t = Table(3, 3);
    t.SetCell(1, 1, "a\tb");
    Grid().SetGrid(t);
    EXPECT_EQ(Grid().GetAsCSVStr(">", ';').left(18), ">v0.0;v0.1;v0.2\r\n>");
    const QString f = dir.File("t.csv");
    ASSERT_TRUE(Grid().SaveAsCSV(f, ';', false, true));
    TQVXML other;
    TXMLGridType g(other.Data().Doc(), other.Data().Node().append_child("Grid"));
    ASSERT_TRUE(g.LoadFromCSV(f, ';', false));
    EXPECT_EQ(g.GetName(), "");
    EXPECT_EQ(g.GetCell(1, 1), "a\tb");
    EXPECT_EQ(g.GetCell(2, 2), "v2.2");
    EXPECT_EQ(g.GetRowCount(), 3);
}

// --- Node helpers ----------------------------------------------------------

TEST(NodeHelpers, AttrStr)
{
    pugi::xml_document d;
    pugi::xml_node n = d.append_child("N");
    QString v = "x";
    GetAttrStr(n, "A", v);
    EXPECT_EQ(v, "");
    EXPECT_FALSE(SetAttrStr(n, "A", "1"));
    EXPECT_TRUE(SetAttrStr(n, "A", "2"));
    GetAttrStr(n, "A", v);
    EXPECT_EQ(v, "2");
    GetAttrStr(pugi::xml_node(), "A", v);
    EXPECT_EQ(v, "");
}

TEST(NodeHelpers, ChildValuesAreEscaped)
{
    pugi::xml_document d;
    pugi::xml_node n = d.append_child("N");
    EXPECT_TRUE(SetChildValue(n, "Note", "a\r\nb\\c\x07"));
    EXPECT_STREQ(n.child("Note").attribute("Value").value(), "a\\r\\nb\\\\c");
    QString v;
    EXPECT_TRUE(GetChildValue(n, "Note", v));
    EXPECT_EQ(v, "a\r\nb\\c");
    QString def = "d\tx\x01";
    EXPECT_FALSE(GetChildValue(n, "New", def));
    EXPECT_EQ(def, "d\tx");
    EXPECT_STREQ(n.child("New").attribute("Value").value(), "d\\tx");
    EXPECT_FALSE(GetChildValue(pugi::xml_node(), "New", def));
    EXPECT_FALSE(SetChildValue(pugi::xml_node(), "New", def));
}

TEST(NodeHelpers, ChildValueInt)
{
    struct Case { const char* Stored; bool Result; int Value; };
    const Case cases[] = {{"12", true, 12}, {" ", true, 99}, {"", true, 99}, {"1x", false, 99}, {"-3", true, -3}};
    for (const Case& c : cases) {
        pugi::xml_document d;
        pugi::xml_node n = d.append_child("N");
        n.append_child("I").append_attribute("Value").set_value(c.Stored);
        int v = 99;
        EXPECT_EQ(GetChildValueInt(n, "I", v), c.Result) << c.Stored;
        EXPECT_EQ(v, c.Value) << c.Stored;
    }
    pugi::xml_document d;
    pugi::xml_node n = d.append_child("N");
    int v = 5;
    EXPECT_FALSE(GetChildValueInt(n, "Missing", v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(n.child("Missing").attribute("Value"));
    EXPECT_TRUE(SetChildValueInt(n, "Missing", 7));
    EXPECT_TRUE(GetChildValueInt(n, "Missing", v));
    EXPECT_EQ(v, 7);
}

TEST(NodeHelpers, FindChildrenByAttr)
{
    pugi::xml_document d;
    pugi::xml_node n = d.append_child("Row");
    n.append_child("L").append_attribute("Connection").set_value("  ust a ");
    n.append_child("L").append_attribute("Other").set_value("UST A");
    n.append_child("L").append_attribute("Connection").set_value("UST A");
    auto list = FindChildrenByAttr(n, "Connection", "UST A ");
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, (std::vector<int>{0, 2}));
    EXPECT_FALSE(FindChildrenByAttr(n, "Connection", "UST B").has_value());
    auto named = FindChildrenByAttr(n, "Other", "Connection", "UST A");
    EXPECT_FALSE(named.has_value());
    n.child("L").set_name("Limit");
    named = FindChildrenByAttr(n, "Limit", "Connection", "ust a");
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(*named, std::vector<int>{0});
    EXPECT_FALSE(FindChildrenByAttr(pugi::xml_node(), "Connection", "UST A").has_value());
    EXPECT_FALSE(FindChildrenByAttr(d.append_child("Empty"), "Connection", "").has_value());
}

TEST(NodeHelpers, NodeValueDefaults)
{
    pugi::xml_document d;
    pugi::xml_node n = d.append_child("N");
    QString v;
    NodeValueOrDefault(n, "def", v);
    EXPECT_EQ(v, "def");
    EXPECT_EQ(NodeValueToIntDef(n, 4), 4);
    n.append_attribute("Value").set_value("x");
    EXPECT_THROW(NodeValueToIntDef(n, 4), EConvertError);
    n.attribute("Value").set_value("8");
    EXPECT_EQ(NodeValueToIntDef(n, 4), 8);
}

} // namespace
