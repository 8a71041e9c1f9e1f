// Temperature-correction table: file choice, tree, look-up and interpolation,
// and the rules the delivered table must keep.
#include "app/JXTempCorr.h"
#include "foundation/StrTools.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using jx::app::TTempCorrNode;
using jx::app::TTempCorrTable;
using jx::testsupport::TTempDir;
using jx::testsupport::WriteFileBytes;

namespace {

// Points 20, 30, 40 °C (68, 86, 104 °F); "Gapped" lacks the 30 °C factor,
// "Zero" has a factor of 0 at 30 °C.
const char* const Fixture = "Insulation;Type;;20;30;40\r\n"
                            ";;;68;86;104\r\n"
                            "Bushings;Paper;;1.00;1.25;1.60\r\n"
                            ";Gapped;;1.00;;1.60\r\n"
                            "Cables;Zero;;1.00;0;1.60\r\n";

class TempCorrTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteFileBytes(Tmp.File("t.csv"), Fixture));
        ASSERT_TRUE(T.Load(Tmp.File("t.csv")));
    }
    TTempDir Tmp;
    TTempCorrTable T;
};

TEST_F(TempCorrTable, TreeFollowsTheFileOrder)
{
    ASSERT_EQ(T.Groups().size(), 2u);
    EXPECT_EQ(T.Groups()[0].Name, "Bushings");
    ASSERT_EQ(T.Groups()[0].Types.size(), 2u);
    EXPECT_EQ(T.Groups()[0].Types[1].Name, "Gapped");
    EXPECT_EQ(T.Groups()[0].Types[1].Row, 3);
    EXPECT_EQ(T.Groups()[1].Types[0].Name, "Zero");
}

TEST_F(TempCorrTable, InterpolatesTheSelectedType)
{
    struct Case {
        const char* Type;
        double Temp;
        bool Celsius;
        double K;
        bool Valid;
        int SelLeft, SelRight;
    };
    const Case Cases[] = {
        {"Bushings : Paper", 25, true, 1.125, true, 1, 2},
        {"Bushings : Paper", 30, true, 1.25, true, 2, 2},
        {"Bushings : Paper", 40, true, 1.6, true, 3, 3},
        {"Bushings : Paper", 45, true, 1.0, false, -1, -1},
        {"Bushings : Paper", 15, true, 1.0, false, -1, -1},
        {"Bushings : Paper", 77, false, 1.125, true, 1, 2},
        // An empty factor: only the filled points themselves count.
        {"Bushings : Gapped", 25, true, 1.0, false, 1, 1},
        {"Bushings : Gapped", 35, true, 1.0, false, -1, -1},
        {"Bushings : Gapped", 40, true, 1.6, true, 3, 3},
        // A factor of 0 is refused, never used.
        {"Cables : Zero", 30, true, 1.0, false, 2, 2},
        {"Cables : Zero", 25, true, 1.0, false, 1, 2},
        {"Cables", 25, true, 1.0, false, -1, -1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(C.Type).arg(C.Temp).toStdString());
        T.SetSelected(T.Find(QString::fromLatin1(C.Type)));
        const auto R = T.CalcFactor(C.Temp, C.Celsius);
        EXPECT_DOUBLE_EQ(R.K, C.K);
        EXPECT_EQ(R.Valid, C.Valid);
        if (C.Valid) {
            EXPECT_EQ(R.SelLeft, C.SelLeft);
            EXPECT_EQ(R.SelRight, C.SelRight);
        }
    }
}

TEST_F(TempCorrTable, DisplayGridShowsOneTypeRow)
{
    T.SetSelected(T.Find("bushings : paper"));
    const auto& D = T.Display();
    ASSERT_EQ(D.ColCount(), 4);
    EXPECT_EQ(D.Cells(0, 2), "K");
    EXPECT_EQ(D.Cells(1, 0), "20");
    EXPECT_EQ(D.Cells(2, 1), "86");
    EXPECT_EQ(D.Cells(3, 2), "1.60");
    T.SetSelected(T.Find("Bushings"));
    EXPECT_EQ(T.Display().RowCount(), 3);
    EXPECT_TRUE(T.Display().Cells(1, 2).isEmpty());
}

TEST_F(TempCorrTable, FindAndListMembership)
{
    struct Case {
        const char* Text;
        bool Listed;
        TTempCorrNode Node;
    };
    const Case Cases[] = {
        {"Bushings : Paper", true, {0, 0}},
        {"  cables:ZERO ", true, {1, 0}},
        {"Rotating : Paper", false, {0, -1}}, // unknown group: the first group node
        {"Bushings : Resin", false, {}},      // listed group, unknown type: nothing
        {"Bushings", false, {}},
        {"Paper", false, {0, -1}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(T.IsInTempCorrList(QString::fromLatin1(C.Text)), C.Listed);
        EXPECT_EQ(T.Find(QString::fromLatin1(C.Text)), C.Node);
    }
    EXPECT_EQ(TTempCorrTable::FindSiblingNode({"a", "B", "b"}, 0, " b "), 1);
    EXPECT_EQ(TTempCorrTable::FindSiblingNode({"a", "B", "b"}, 2, "B"), 2);
    EXPECT_EQ(TTempCorrTable::FindSiblingNode({"a"}, -1, "a"), -1);
}

TEST_F(TempCorrTable, MissingFileKeepsTheLoadedTable)
{
    EXPECT_FALSE(T.Load(Tmp.File("none.csv")));
    EXPECT_EQ(T.Groups().size(), 2u);
    EXPECT_EQ(T.FileName(), Tmp.File("t.csv"));
}

// The temperature rows are found by their position: a file whose first two lines are not the
// °C points and the same points in °F is refused with the line at fault, and the table loaded
// before stays.
TEST_F(TempCorrTable, TemperatureRowsOutOfPlaceAreRefusedNamingTheLine)
{
    struct Case {
        const char* Rows;
        int BadLine;
    };
    const Case Cases[] = {
        {"I;T;;20;30;40\r\n;;;68;86;104\r\n", 0},
        {"I;T;deg C;20;30;40\r\n;;deg F;68;86;104.0\r\n", 0},
        {"I;T;;-15;20;37.5\r\n;;;5;68;100\r\n", 0},       // 99.5 °F rounded
        {"I;T;;68;86;104\r\n;;;20;30;40\r\n", 1},          // the °F row first
        {"I;T;;20;40;30\r\n;;;68;104;86\r\n", 1},          // not rising
        {"I;T;;20;;40\r\n;;;68;86;104\r\n", 1},            // a point missing in °C
        {"I;T;;20;30;40\r\n;;;68;87.5;104\r\n", 2},        // a °F point that is not the °C one
        {"I;T;;20;30;40\r\n;;;68;;104\r\n", 2},
        {"I;T;;20;30;40\r\n", 2},
        {"I;T;;;;\r\n;;;;;\r\n", 1},                          // no points at all
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Rows);
        const QByteArray File = QByteArray(C.Rows) + "Bushings;Oil;;1.00;1.25;1.60\r\n";
        ASSERT_TRUE(WriteFileBytes(Tmp.File("rows.csv"), File));
        TTempCorrTable R;
        ASSERT_TRUE(R.Load(Tmp.File("t.csv")));
        EXPECT_EQ(R.Load(Tmp.File("rows.csv")), C.BadLine == 0);
        EXPECT_EQ(R.BadLine(), C.BadLine);
        if (C.BadLine != 0) {
            EXPECT_EQ(R.FileName(), Tmp.File("t.csv")) << "the table before stays";
            EXPECT_EQ(R.Groups().size(), 2u);
        } else {
            R.SetSelected(R.Find("Bushings : Oil"));
            EXPECT_TRUE(R.CalcFactor(25, true).Valid);
        }
    }
}

TEST(TempCorrFile, ChoiceByLanguageSuffix)
{
    TTempDir Tmp;
    const QString Lang = Tmp.Path() + "/Language/", Prog = Tmp.Path() + "/prog_1/";
    ASSERT_TRUE(WriteFileBytes(Lang + "TempCorrFactors_XX.csv", Fixture));
    EXPECT_EQ(TTempCorrTable::TableFileName(Lang + "English.lan", Lang, Prog), Prog + "TempCorrFactors.csv");
    EXPECT_EQ(TTempCorrTable::TableFileName(Lang + "Test_XX.lan", Lang, Prog), Lang + "TempCorrFactors_XX.csv");
    EXPECT_EQ(TTempCorrTable::TableFileName(Lang + "Test_YY.lan", Lang, Prog), Prog + "TempCorrFactors.csv");
    // A "_" in the folder is not a language suffix.
    EXPECT_EQ(TTempCorrTable::TableFileName(Prog + "English.lan", Lang, Prog), Prog + "TempCorrFactors.csv");
    EXPECT_EQ(TTempCorrTable::TableFileName(QString(), Lang, Prog), Prog + "TempCorrFactors.csv");
}

// The delivered table: points 0 .. 70 °C in steps of 5 with their exact °F
// values; every type has a positive, rising factor, exactly 1 at 20 °C.
TEST(TempCorrFile, DeliveredTableKeepsItsRules)
{
    TTempCorrTable T;
    ASSERT_TRUE(T.Load(QString::fromUtf8(JX_SOURCE_DIR) + "/data/TempCorrFactors.csv"));
    const auto& G = T.Table();
    ASSERT_EQ(G.ColCount(), 3 + 15);
    for (int i = 0; i < 15; ++i) {
        double C = 0, F = 0;
        ASSERT_TRUE(jx::foundation::SIStrToFloat(G.Cells(3 + i, 0), C));
        ASSERT_TRUE(jx::foundation::SIStrToFloat(G.Cells(3 + i, 1), F));
        EXPECT_EQ(C, 5.0 * i);
        EXPECT_EQ(F, C * 9 / 5 + 32);
    }
    ASSERT_GE(T.Groups().size(), 5u);
    int Types = 0;
    for (const auto& Grp : T.Groups()) {
        EXPECT_FALSE(Grp.Name.isEmpty());
        EXPECT_FALSE(Grp.Types.empty()) << Grp.Name.toStdString();
        for (const auto& Ty : Grp.Types) {
            ++Types;
            EXPECT_FALSE(Ty.Name.contains(u':'));
            double Prev = 0;
            for (int c = 3; c < G.ColCount(); ++c) {
                double K = 0;
                ASSERT_TRUE(jx::foundation::SIStrToFloat(G.Cells(c, Ty.Row), K)) << Ty.Name.toStdString();
                EXPECT_GT(K, Prev) << Ty.Name.toStdString();
                Prev = K;
            }
            T.SetSelected(T.Find(Grp.Name + " : " + Ty.Name));
            EXPECT_EQ(T.CalcFactor(20, true).K, 1.0);
            EXPECT_EQ(T.CalcFactor(68, false).K, 1.0);
        }
    }
    EXPECT_GT(Types, 0);
}

} // namespace
