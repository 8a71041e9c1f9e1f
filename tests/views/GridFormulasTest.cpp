// The formula calculator and the cell-formula parser over a small grid.
#include "touchui/FStringGrid.h"
#include "views/GridFormulas.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace jx::views;

namespace {

// Table-driven tests for a stack calculator, the parser that evaluates cell formulas and the
// scanner for their symbols. A calculator row pushes its numbers, runs its operations in order and
// then checks the error text, comparing X just when that text is empty. Parser rows share one
// small grid and check the error code first, then the result for selected codes. The single tests
// cover state that carries over between calls, such as the stack, the angle mode and the pending
// error.
struct TCalcCase {
    const char* Name;
    std::vector<double> Pushes;
    std::vector<THPOperation> Ops;
    double X;
    const char* Error; // after the last operation
};

class HPCalcTable : public ::testing::TestWithParam<TCalcCase> {};

TEST_P(HPCalcTable, Computes)
{
    const TCalcCase& C = GetParam();
    THPCalc HP;
    // The last number pushed ends up in X and the one before it in Y, so {6, 3} with hpDiv is 6 /
    // 3 = 2.
    for (double V : C.Pushes)
        HP.Push(V);
    for (THPOperation Op : C.Ops)
        HP.ExecOp(Op);
    EXPECT_EQ(HP.Error(), QString::fromLatin1(C.Error));
    if (!*C.Error) {
        // The tolerance is relative above 1 and absolute below it: 1024 may be off by about 1e-9,
        // 0.5 by 1e-12.
        EXPECT_NEAR(HP.X(), C.X, 1e-12 * std::max(1.0, std::fabs(C.X)));
    }
}

// In AddClearsError the failed 1 / 0 leaves 0 in X above the 5, so the addition gives 5 and the
// error is gone. ToHMS writes 1.5 hours as 1.30, one hour and thirty minutes. DeltaPercent is (75
// - 50) / 50 * 100 = 50. LastX brings back the 4 that was in X before the multiplication.
INSTANTIATE_TEST_SUITE_P(
    Ops, HPCalcTable,
    ::testing::Values(
        TCalcCase{"Div", {6, 3}, {hpDiv}, 2, ""},
        TCalcCase{"DivByZero", {1, 0}, {hpDiv}, 0, "Divide by 0"},
        TCalcCase{"AddClearsError", {5, 1, 0}, {hpDiv, hpAdd}, 5, ""},
        TCalcCase{"Pwr", {2, 10}, {hpPwr}, 1024, ""},
        TCalcCase{"ToHMS", {1.5}, {hpToHMS}, 1.3, ""},
        TCalcCase{"ToH", {1.3}, {hpToH}, 1.5, ""},
        TCalcCase{"SinDeg", {30}, {hpSin}, 0.5, ""},
        TCalcCase{"InvZero", {0}, {hpInv}, 0, "Divide by 0"},
        TCalcCase{"LnZero", {0}, {hpLn}, 0, "ln(0)"},
        TCalcCase{"Log10Zero", {0}, {hpLog10}, 0, "log(0)"},
        TCalcCase{"SqrtNegativeOverflows", {-4}, {hpSqrt}, 0, "Overflow"},
        TCalcCase{"PwrHugeOverflows", {10, 400}, {hpPwr}, 0, "Overflow"},
        TCalcCase{"Exchange", {1, 2}, {hpExc}, 1, ""},
        TCalcCase{"Percent", {200, 5}, {hpPC}, 10, ""},
        TCalcCase{"DeltaPercent", {50, 75}, {hpdPC}, 50, ""},
        TCalcCase{"IntFrac", {-2.75}, {hpFrac}, -0.75, ""},
        TCalcCase{"ToPolarRadius", {4, 3}, {hpToPol}, 5, ""},
        TCalcCase{"LastX", {3, 4}, {hpMul, hpLastX}, 4, ""},
        TCalcCase{"RollDown", {1, 2, 3, 4}, {hpStackDown}, 3, ""}),
    [](const auto& I) { return std::string(I.param.Name); });

// The stack has four levels: the fifth push drops the 1, leaving 5, 4, 3, 2 from X up to T.
TEST(HPCalc, StackLosesTheOldestLevel)
{
    THPCalc HP;
    for (double V : {1, 2, 3, 4, 5})
        HP.Push(V);
    EXPECT_EQ(HP.T(), 2);
    EXPECT_EQ(HP.Pop(), 5);
    EXPECT_EQ(HP.Pop(), 4);
    EXPECT_EQ(HP.Pop(), 3);
    EXPECT_EQ(HP.Pop(), 2);
    EXPECT_EQ(HP.Pop(), 2); // T keeps its value
}

// The angle mode counts at the moment an operation runs, so one calculator can switch between
// them. Pi / 2 radians and 100 grads are both a quarter circle with sine 1.
TEST(HPCalc, AngleModesAndPolarAngle)
{
    THPCalc HP;
    HP.TrigMode = hpRad;
    HP.Push(M_PI / 2);
    HP.ExecOp(hpSin);
    EXPECT_NEAR(HP.X(), 1, 1e-15);
    HP.TrigMode = hpGrad;
    HP.Push(100);
    HP.ExecOp(hpSin);
    EXPECT_NEAR(HP.X(), 1, 1e-15);
    HP.TrigMode = hpDeg;
    // The point (1, 1) lies at 45 degrees. hpToPol leaves the angle in Y and the radius in X.
    HP.Push(1);
    HP.Push(1);
    HP.ExecOp(hpToPol);
    EXPECT_NEAR(HP.Y(), 45, 1e-12);
}

struct TDisplayCase {
    THPMode Mode;
    int FixLen;
    double X;
    const char* Text;
};

class HPDisplayTable : public ::testing::TestWithParam<TDisplayCase> {};

TEST_P(HPDisplayTable, Formats)
{
    THPCalc HP;
    HP.Mode = GetParam().Mode;
    HP.FixLen = GetParam().FixLen;
    HP.Push(GetParam().X);
    EXPECT_EQ(HP.Display(), QString::fromLatin1(GetParam().Text));
}

// FixLen means decimals in hpFix and hpEng but significant digits in hpSci: 1234.5 with 3 gives
// "1.23E+003". hpEng keeps the exponent a multiple of 3, so 12345 becomes 12.345E3. A number too
// large for hpFix, here 1e13, falls back to the exponent form.
INSTANTIATE_TEST_SUITE_P(Modes, HPDisplayTable,
                         ::testing::Values(TDisplayCase{hpFix, 3, 1.5, "1.500"}, TDisplayCase{hpFix, 2, 0, "0.00"},
                                           TDisplayCase{hpFix, 2, 1e13, "1.0E+013"},
                                           TDisplayCase{hpSci, 3, 1234.5, "1.23E+003"},
                                           TDisplayCase{hpEng, 3, 12345, "12.345E3"},
                                           TDisplayCase{hpEng, 2, 0.0015, "1.50E-3"},
                                           TDisplayCase{hpEng, 2, 0, "0.00E0"}));

// Display has a side effect: the call that returns the error text also uses it up, so a caller who
// needs the text twice must keep it.
TEST(HPCalc, DisplayShowsTheErrorOnce)
{
    THPCalc HP;
    HP.Push(1);
    HP.Push(0);
    HP.ExecOp(hpDiv);
    EXPECT_EQ(HP.Display(), QStringLiteral("Divide by 0"));
    EXPECT_NE(HP.Display(), QStringLiteral("Divide by 0"));
}

// A 4 x 3 grid: header row and two data rows.
class GridParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Grid.SetColCount(4);
        Grid.SetRowCount(3);
        Grid.SetRows(0, {"A", "B", "C", "D"});
        Grid.SetRows(1, {"10", "1.5 k", "abc", "#Divide by 0"});
        Grid.SetRows(2, {"4", "0", "-2 mA", ""});
        P.SetDataSource(&Grid);
    }
    // Declared before P, so it is destroyed after P and the pointer given to SetDataSource stays
    // valid as long as the parser lives.
    jx::touchui::TFStringGrid Grid;
    TGridParser P;
};

// Col and Row tell where the formula stands, and C[col,row] counts from there, while C$[col,row]
// names the cell directly. In both the column comes first.
struct TFormulaCase {
    const char* Name;
    const char* Formula;
    int Col, Row;
    int Code;
    double Result; // checked for codes 0, 7 and 11
};

// GridParserTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in that base a second time.
class GridParserTable : public GridParserTest, public ::testing::WithParamInterface<TFormulaCase> {};

TEST_P(GridParserTable, Evaluates)
{
    const TFormulaCase& C = GetParam();
    P.Parse(QString::fromUtf8(C.Formula), C.Col, C.Row);
    EXPECT_EQ(P.ErrorCode(), C.Code) << P.ErrorText(P.ErrorCode()).toStdString();
    // For codes 7 and 11 the expected result is 0, which shows that a failed reference leaves no
    // number behind.
    if (C.Code == 0 || C.Code == 7 || C.Code == 11) {
        EXPECT_NEAR(P.Result(), C.Result, 1e-9);
    }
}

// HalfOfCell stands in column 3, so -3 leads to column 0 and 10 * 2 / 4 = 5. HugeOffsetNoWrap adds
// 2147483647 to column 3, which no longer fits an int and must be refused, not wrap round to a
// column. DivideByZeroThenAdd keeps code 10, although in the bare calculator an addition clears
// the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridParserTable,
    ::testing::Values(
        TFormulaCase{"HalfOfCell", "=C[-3,0]*2/4", 3, 1, 0, 5},
        TFormulaCase{"SIPrefix", "=C[-2,0]", 3, 1, 0, 1500},
        TFormulaCase{"UnitAndPrefix", "=C$[2,2]", 3, 1, 0, -0.002},
        TFormulaCase{"AbsoluteIgnoresPosition", "=C$[0,2]+1", 3, 1, 0, 5},
        TFormulaCase{"LowerCaseRef", "=c$[0,1]", 0, 0, 0, 10},
        TFormulaCase{"Precedence", "=2+3*4-(1+1)", 0, 0, 0, 12},
        TFormulaCase{"LeadingMinus", "=-3+1", 0, 0, 0, -2},
        TFormulaCase{"Comments", "= {one} 2 (* two *) * 3", 0, 0, 0, 6},
        TFormulaCase{"RealLiteral", "=1.5E2", 0, 0, 0, 150},
        TFormulaCase{"LessTrue", "=1<2", 0, 0, 0, 1},
        TFormulaCase{"LessFalse", "=3<2", 0, 0, 0, 0},
        TFormulaCase{"GreaterEqual", "=C[-3,0]>=10", 3, 1, 0, 1},
        TFormulaCase{"NotEqual", "=2<>2", 0, 0, 0, 0},
        TFormulaCase{"EqualCells", "=C$[0,1]=10", 0, 0, 0, 1},
        TFormulaCase{"NotZero", "=NOT 0", 0, 0, 0, 1},
        TFormulaCase{"NotNonZero", "=NOT 5", 0, 0, 0, 0},
        TFormulaCase{"NoEqualSign", "C[0,0]", 0, 1, 9, 0},
        TFormulaCase{"DivideByZero", "=1/0", 0, 0, 10, 0},
        TFormulaCase{"DivideByZeroThenAdd", "=1/0+5", 0, 0, 10, 0},
        TFormulaCase{"DivideByEmptyCellValue", "=1/C$[1,2]", 0, 0, 10, 0},
        TFormulaCase{"RowZeroIsOutside", "=C[0,-1]", 0, 1, 7, 0},
        TFormulaCase{"ColumnOutside", "=C[9,0]", 0, 1, 7, 0},
        TFormulaCase{"HugeOffsetNoWrap", "=C[2147483647,0]", 3, 1, 7, 0},
        TFormulaCase{"NotANumber", "=C$[2,1]", 0, 1, 11, 0},
        TFormulaCase{"ErrorCellIsNoNumber", "=C$[3,1]", 0, 1, 11, 0},
        TFormulaCase{"MissingParen", "=(1+2", 0, 0, 2, 0},
        TFormulaCase{"NoOperand", "=*2", 0, 0, 3, 0},
        TFormulaCase{"OrNotPossible", "=1 OR 2", 0, 0, 4, 0},
        TFormulaCase{"AndNotPossible", "=1 AND 2", 0, 0, 4, 0},
        TFormulaCase{"ModNotPossible", "=7 MOD 2", 0, 0, 4, 0},
        TFormulaCase{"MissingBracket", "=C[0,0", 0, 1, 5, 0},
        TFormulaCase{"UnknownName", "=X[0,0]", 0, 1, 1, 0},
        TFormulaCase{"StringLiteral", "='abc'", 0, 1, 3, 0},
        TFormulaCase{"IncompleteRef", "=C[0]", 0, 1, 3, 0},
        TFormulaCase{"RefWithoutBrackets", "=C", 0, 1, 3, 0},
        TFormulaCase{"DollarStartsNothing", "=$1", 0, 1, 3, 0},
        TFormulaCase{"TrailingSymbols", "=1 2", 0, 0, 3, 0}),
    [](const auto& I) { return std::string(I.param.Name); });

// Text 10 comes from the last calculation: "Divide by 0" after the failed division, empty once
// "=1" has been parsed. Texts 7, 9 and 11 do not depend on it.
TEST_F(GridParserTest, ErrorTexts)
{
    P.Parse(QStringLiteral("=1/0"), 0, 0);
    EXPECT_EQ(P.ErrorText(P.ErrorCode()), QStringLiteral("Divide by 0"));
    EXPECT_EQ(P.ErrorText(7), QStringLiteral("Column out of Range"));
    EXPECT_EQ(P.ErrorText(9), QStringLiteral("Equal sign missing"));
    EXPECT_EQ(P.ErrorText(11), QStringLiteral("Double expected"));
    P.Parse(QStringLiteral("=1"), 0, 0);
    EXPECT_TRUE(P.ErrorText(10).isEmpty());
}

TEST_F(GridParserTest, EachFormulaStartsFromAnEmptyStack)
{
    // Two formulas in a row: the second one's failure shows nothing of the first.
    P.Parse(QStringLiteral("=42"), 0, 1);
    ASSERT_EQ(P.ErrorCode(), 0);
    P.Parse(QStringLiteral("=NOSUCH"), 0, 1);
    EXPECT_EQ(P.ErrorCode(), 1);
    EXPECT_EQ(P.Result(), 0);
    P.Parse(QStringLiteral("=C[0,-1]"), 0, 1);
    EXPECT_EQ(P.ErrorCode(), 7);
    EXPECT_EQ(P.Result(), 0);
}

TEST_F(GridParserTest, WithoutDataSource)
{
    TGridParser Q;
    // With the grid set, this reference from column 0, row 1 would read "10"; code 6 comes from
    // the missing source alone.
    Q.Parse(QStringLiteral("=C[0,0]"), 0, 1);
    EXPECT_EQ(Q.ErrorCode(), 6);
}

// A short unknown name gives code 1, so code 3 for 9000 letters shows that the length is refused
// before the name is looked up.
TEST_F(GridParserTest, OverLongSymbolIsAnError)
{
    P.Parse(QStringLiteral("=") + QString(20000, QLatin1Char('7')), 0, 0);
    EXPECT_EQ(P.ErrorCode(), 3);
    P.Parse(QStringLiteral("=") + QString(9000, QLatin1Char('Q')), 0, 0);
    EXPECT_EQ(P.ErrorCode(), 3);
}

TEST(FormulaScanner, DollarInsideIdentifierAndSlash)
{
    formula::TSeqScanner S;
    // The scanner folds letters to upper case and keeps the dollar in the name, so "c$" and "C$"
    // are the same reference. REAL comes back as a symbol of its own, not as an identifier.
    S.SetSource(QStringLiteral("c$ / REAL"));
    S.GetSym();
    EXPECT_EQ(S.sym, formula::Ident);
    EXPECT_EQ(S.Id, QStringLiteral("C$"));
    S.GetSym();
    EXPECT_EQ(S.sym, formula::DivSym);
    S.GetSym();
    EXPECT_EQ(S.sym, formula::RealSym);
    S.GetSym();
    EXPECT_EQ(S.sym, formula::eof);
    EXPECT_EQ(S.ch, 0);
}

} // namespace
