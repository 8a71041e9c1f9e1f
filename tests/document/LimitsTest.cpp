// Tolerance limits below the rows of the sequence table.
#include "document/QVXML.h"
#include "tests/document/DocTestUtil.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace jx::document;
using namespace jx::document::test;

namespace {

struct LimitFixture : ::testing::Test {
    TQVXML Doc;
    TXMLSequenceType Seq;
    void SetUp() override
    {
        Seq = Doc.JX().Sequence();
        TStringTable t("Seq");
        t.SetColCount(11);
        t.SetRowCount(4);
        const QStringList heads = {"No", "Step", "U", "f", "UST A", "UST B", "UST A&B", "GST A&B", "GSTg A", "GSTg B", "GSTg A&B"};
        for (int c = 0; c < 11; ++c)
            t.SetCell(c, 0, heads[c]);
        for (int r = 1; r < 4; ++r)
            t.SetCell(0, r, QString::number(r));
        Seq.Grid().SetGrid(t);
    }
    // A limit with its bands written as texts.
    void Limit(int ARow, const QString& AItem, const QString& AValue, bool ARel, const QString& AAttMin,
               const QString& AAttMax, const QString& AFailMin, const QString& AFailMax,
               const QString& AConnection = "UST A")
    {
        Seq.AddLimit(ARow, AConnection, AItem, AValue, ARel, 0, 0, 0);
        pugi::xml_node l = Seq.Grid().GetRowNode(ARow).last_child();
        SetAttrStr(l, "Att_MinTol", AAttMin);
        SetAttrStr(l, "Att_MaxTol", AAttMax);
        SetAttrStr(l, "Fail_MinTol", AFailMin);
        SetAttrStr(l, "Fail_MaxTol", AFailMax);
    }
};

TEST_F(LimitFixture, CheckLimitBands)
{
    struct Case { const char* Value; bool Rel; const char* AttMin; const char* AttMax; const char* FailMin;
                  const char* FailMax; const char* Measured; int Expected; };
    const Case cases[] = {
        {"100", true, "-5", "5", "-10", "10", "104", 0},
        {"100", true, "-5", "5", "-10", "10", "106", 1},
        {"100", true, "-5", "5", "-10", "10", "111", 2},
        {"100", true, "-5", "5", "-10", "10", "95", 0},      // the bound belongs to the band
        {"100", true, "-5", "5", "-10", "10", "89", 2},
        {"-10", true, "-10", "10", "", "", "-11", 0},        // band -11 .. -9
        {"-10", true, "-10", "10", "", "", "-11.5", 1},
        {"-10", true, "-10", "10", "", "", "-8.9", 1},
        {"5", false, "-0.5", "0.5", "", "", "5.6", 1},
        {"5", false, "-0.5", "0.5", "", "", "5.5", 0},
        {"0", false, "", "", "-1", "1", "1.5", 2},
        {"0", false, "", "", "-1", "1", "0.5", 0},
        {"0", false, "-1", "", "-2", "2", "1.5", 0},          // half a band is no band
        {"100 pF", true, "-5", "5", "-10", "10", "106 pF", 1}, // SI texts with units
        {"1 n", true, "-5", "5", "-10", "10", "1200p", 2},
        {"", true, "-5", "5", "-10", "10", "300", 0},          // blank nominal
        {"100", true, "-5", "5", "-10", "10", "  ", 0},        // blank measured
    };
    int row = 1;
    for (const Case& c : cases) {
        pugi::xml_node r = Seq.Grid().GetRowNode(row);
        while (pugi::xml_node l = r.child("Limit"))
            r.remove_child(l);
        Limit(row, "Cx", c.Value, c.Rel, c.AttMin, c.AttMax, c.FailMin, c.FailMax);
        EXPECT_EQ(Seq.CheckLimit(row, "UST A", "Cx", c.Measured), c.Expected)
            << c.Value << " " << c.Measured;
    }
}

TEST_F(LimitFixture, LimitsAreFoundOnTheirRow)
{
    Limit(1, "Cx", "10", false, "-1", "1", "", "");
    Limit(2, "Cx", "20", false, "-1", "1", "", "");
    Limit(3, "Cx", "30", false, "-1", "1", "", "");
    EXPECT_EQ(Seq.CheckLimit(1, "UST A", "Cx", "10"), 0);
    EXPECT_EQ(Seq.CheckLimit(2, "UST A", "Cx", "20"), 0);
    EXPECT_EQ(Seq.CheckLimit(3, "UST A", "Cx", "30"), 0);
    EXPECT_EQ(Seq.CheckLimit(2, "UST A", "Cx", "10"), 1);
    // Row n is the R element n-1.
    EXPECT_EQ(Seq.Grid().GetRowNode(2), Seq.Grid().R().Items(1).Node());
    EXPECT_EQ(Seq.CheckLimit(4, "UST A", "Cx", "10"), 0); // no such row
}

TEST_F(LimitFixture, LimitAttributesInDocumentedOrder)
{
    Seq.AddLimit(1, "UST B", "tan d", "0.5 %", true, 1, 7, 0.005);
    pugi::xml_node l = Seq.Grid().GetRowNode(1).child("Limit");
    std::vector<std::string> names;
    for (pugi::xml_attribute a = l.first_attribute(); a; a = a.next_attribute())
        names.push_back(a.name());
    EXPECT_EQ(names, (std::vector<std::string>{"Connection", "MeasItem", "Value", "IsRel", "Att_MinTol", "Att_MaxTol",
                                               "Att_Action", "Fail_MinTol", "Fail_MaxTol", "Fail_Action",
                                               "ConnectionIdx", "MeasItemIdx", "SIValue"}));
    EXPECT_STREQ(l.attribute("IsRel").value(), "1");
    EXPECT_STREQ(l.attribute("ConnectionIdx").value(), "1");
    EXPECT_STREQ(l.attribute("SIValue").value(), "0.005");
}

TEST_F(LimitFixture, AttributesAreReadByName)
{
    // A limit written elsewhere with its attributes in another order.
    pugi::xml_node l = Seq.Grid().GetRowNode(1).append_child("Limit");
    for (auto [n, v] : {std::pair{"Value", "100"}, {"Connection", "UST A"}, {"Fail_MaxTol", "10"}, {"IsRel", "1"},
                        {"MeasItem", "Cx"}, {"Fail_MinTol", "-10"}})
        l.append_attribute(n).set_value(v);
    EXPECT_EQ(Seq.CheckLimit(1, "UST A", "Cx", "111"), 2);
    EXPECT_EQ(Seq.GetLimitCount("UST A", 1, "cx"), 1);
    Seq.SetLimit(1, "UST A", "Cx", "200", false, 0, 3, 0);
    EXPECT_STREQ(l.attribute("Value").value(), "200");
    EXPECT_STREQ(l.attribute("MeasItem").value(), "Cx");
    EXPECT_STREQ(l.attribute("Connection").value(), "UST A");
}

TEST_F(LimitFixture, MeasuredItemMatching)
{
    Limit(1, " Tan  Delta ", "1", false, "-1", "1", "", "");
    EXPECT_EQ(Seq.CheckLimit(1, "UST A", "tandelta", "3"), 1);
    double a1, a2, f1, f2;
    QString aa, fa;
    EXPECT_TRUE(Seq.GetLimit(1, "ust a", "TANDELTA", a1, a2, aa, f1, f2, fa));
    EXPECT_EQ(Seq.GetLimitCount("UST A", 1, "tandelta"), 0);
    EXPECT_EQ(Seq.GetLimitCount("UST A", 1, " Tan  Delta "), 1);
    EXPECT_EQ(Seq.GetLimitCount("UST A", 1, ""), 1);
}

TEST_F(LimitFixture, ConnectionFoundThroughIndex)
{
    Seq.AddLimit(1, "", "Cx", "10", false, 2, 0, 10);
    pugi::xml_node l = Seq.Grid().GetRowNode(1).child("Limit");
    SetAttrStr(l, "Fail_MinTol", "-1");
    SetAttrStr(l, "Fail_MaxTol", "1");
    EXPECT_EQ(Seq.CheckLimit(1, "UST A&B", "Cx", "12"), 2);
    EXPECT_EQ(Seq.CheckLimit(1, "UST B", "Cx", "12"), 0);
}

TEST_F(LimitFixture, GetLimitGivesAbsoluteBounds)
{
    Seq.AddLimit(2, "UST A", "Cx", "200", true, 0, 0, 200);
    pugi::xml_node l = Seq.Grid().GetRowNode(2).child("Limit");
    for (auto [n, v] : {std::pair{"Att_MinTol", "-5"}, {"Att_MaxTol", "5"}, {"Att_Action", "warn"},
                        {"Fail_MinTol", "-10"}, {"Fail_MaxTol", "20"}, {"Fail_Action", "stop"}})
        SetAttrStr(l, n, v);
    double a1 = 0, a2 = 0, f1 = 0, f2 = 0;
    QString aa, fa;
    ASSERT_TRUE(Seq.GetLimit(2, "UST A", "Cx", a1, a2, aa, f1, f2, fa));
    EXPECT_DOUBLE_EQ(a1, 190);
    EXPECT_DOUBLE_EQ(a2, 210);
    EXPECT_DOUBLE_EQ(f1, 180);
    EXPECT_DOUBLE_EQ(f2, 240);
    EXPECT_EQ(aa, "warn");
    EXPECT_EQ(fa, "stop");
    a1 = -1;
    EXPECT_FALSE(Seq.GetLimit(2, "UST A", "tan d", a1, a2, aa, f1, f2, fa));
    EXPECT_EQ(a1, -1);
}

TEST_F(LimitFixture, SetLimitAddsOrUpdates)
{
    Seq.SetLimit(1, "UST A", "Cx", "1 nF", true, 0, 4, 1e-9);
    pugi::xml_node row = Seq.Grid().GetRowNode(1);
    pugi::xml_node first = row.child("Limit");
    ASSERT_TRUE(first);
    EXPECT_STREQ(first.attribute("MeasItemIdx").value(), "4");
    EXPECT_STREQ(first.attribute("SIValue").value(), "1E-9");
    SetAttrStr(first, "Att_MinTol", "-3");

    Seq.SetLimit(1, "UST A", " cx ", "2 nF", false, 0, 5, 99);
    EXPECT_STREQ(first.attribute("Value").value(), "2 nF");
    EXPECT_STREQ(first.attribute("SIValue").value(), "2E-9");
    EXPECT_STREQ(first.attribute("MeasItemIdx").value(), "5");
    EXPECT_STREQ(first.attribute("IsRel").value(), "1");
    EXPECT_STREQ(first.attribute("Att_MinTol").value(), "-3");

    Seq.SetLimit(1, "UST A", "tan d", "1 %", false, 0, 6, 0.01);
    pugi::xml_node second = first.next_sibling("Limit");
    ASSERT_TRUE(second);
    EXPECT_STREQ(second.attribute("ConnectionIdx").value(), "-1");
    EXPECT_STREQ(second.attribute("MeasItemIdx").value(), "-1");
    EXPECT_STREQ(second.attribute("SIValue").value(), "0");
    EXPECT_EQ(Seq.GetLimitCount("UST A", 1, ""), 2);
}

TEST_F(LimitFixture, SetLimitTolerancesReachesEveryRow)
{
    Limit(1, "Cx", "10", true, "", "", "", "");
    Limit(3, "Cx", "30", true, "", "", "", "", "UST B");
    Limit(3, "tan d", "1", true, "", "", "", "");
    Seq.SetLimitTolerances(true, " cx", false, "-1", "2", "stop", "");
    for (int r : {1, 3}) {
        pugi::xml_node l = Seq.Grid().GetRowNode(r).child("Limit");
        EXPECT_STREQ(l.attribute("Fail_MinTol").value(), "-1");
        EXPECT_STREQ(l.attribute("Fail_MaxTol").value(), "2");
        EXPECT_STREQ(l.attribute("Fail_Action").value(), "stop");
        EXPECT_STREQ(l.attribute("IsRel").value(), "0");
        EXPECT_STREQ(l.attribute("Att_MinTol").value(), "");
    }
    pugi::xml_node tand = Seq.Grid().GetRowNode(3).last_child();
    EXPECT_STREQ(tand.attribute("Fail_MinTol").value(), "");
    Seq.SetLimitTolerances(false, "tan d", true, "-5", "5", "", "2");
    EXPECT_STREQ(tand.attribute("Att_MaxTol").value(), "5");
    EXPECT_STREQ(tand.attribute("Value").value(), "2");
}

TEST_F(LimitFixture, DeleteLimitsOfABlock)
{
    for (int r = 1; r <= 3; ++r)
        for (auto [con, idx] : {std::pair{"UST A", 0}, {"UST B", 1}, {"GSTg A&B", 6}})
            Seq.AddLimit(r, con, "Cx", "1", false, idx, 0, 1);
    Seq.DeleteLimits({0, 1, 5, 2}, true); // columns 4, 5: UST A, UST B of rows 1-2
    EXPECT_EQ(Seq.GetLimitCount("UST A", 1, ""), 0);
    EXPECT_EQ(Seq.GetLimitCount("UST B", 2, ""), 0);
    EXPECT_EQ(Seq.GetLimitCount("GSTg A&B", 1, ""), 1);
    EXPECT_EQ(Seq.GetLimitCount("UST A", 3, ""), 1);
    // Without the header texts each column stands for its connection name.
    Seq.DeleteLimits({10, 3, 20, 3}, false);
    EXPECT_EQ(Seq.GetLimitCount("GSTg A&B", 3, ""), 0);
    EXPECT_EQ(Seq.GetLimitCount("UST A", 3, ""), 1);
}

TEST(LimitLayout, PositionallyStoredLimitsMoveToTheirRows)
{
    jx::testsupport::TTempDir dir;
    const QString f = dir.File("old.xml");
    // Rows addressed by child position: row 1 under ColWidths, row 2 under the first R.
    const QString xml =
        "<QVOXDoc Version=\"1.1\"><JX><Sequence><Grid Name=\"S\">"
        "<FixedRows Value=\"1\"/><FixedCols Value=\"1\"/><Headers C000=\"No\"/>"
        "<ColWidths Visible=\"1\"><Limit Connection=\"UST A\" MeasItem=\"Cx\" Value=\"1\" IsRel=\"0\" Fail_MinTol=\"-1\" Fail_MaxTol=\"1\"/></ColWidths>"
        "<R C000=\"1\"><Limit Connection=\"UST A\" MeasItem=\"Cx\" Value=\"2\" IsRel=\"0\" Fail_MinTol=\"-1\" Fail_MaxTol=\"1\"/></R>"
        "<R C000=\"2\"/></Grid></Sequence></JX></QVOXDoc>";
    ASSERT_TRUE(WriteBytes(f, Utf16File(xml)));
    TQVXML doc;
    ASSERT_TRUE(doc.Load(f));
    TXMLSequenceType seq = doc.JX().Sequence();
    EXPECT_EQ(seq.CheckLimit(1, "UST A", "Cx", "1"), 0);
    EXPECT_EQ(seq.CheckLimit(1, "UST A", "Cx", "2"), 0);
    EXPECT_EQ(seq.CheckLimit(1, "UST A", "Cx", "3"), 2);
    EXPECT_EQ(seq.CheckLimit(2, "UST A", "Cx", "2"), 0);
    EXPECT_EQ(seq.CheckLimit(2, "UST A", "Cx", "4"), 2);
    pugi::xml_node g = seq.Grid().Node();
    EXPECT_FALSE(g.child("ColWidths").child("Limit"));
    // Positions now agree with the rows: row n is the child at position 2 + n.
    EXPECT_EQ(ElementChildAt(g, 3), seq.Grid().GetRowNode(1));
    EXPECT_EQ(ElementChildAt(g, 4), seq.Grid().GetRowNode(2));
    // Saved and loaded again nothing moves.
    ASSERT_TRUE(doc.Save(f, false, false));
    TQVXML again;
    ASSERT_TRUE(again.Load(f));
    EXPECT_EQ(again.JX().Sequence().CheckLimit(1, "UST A", "Cx", "3"), 2);
    EXPECT_EQ(again.JX().Sequence().CheckLimit(2, "UST A", "Cx", "4"), 2);
    EXPECT_EQ(again.XML(), doc.XML());
}

} // namespace
