// Small programs with known output: arithmetic, control flow, procedures,
// arrays and strings.
#include "SeqTestHost.h"

#include <gtest/gtest.h>

using namespace jx::sequence;
using namespace jx::sequence::test;

namespace {

struct TProgCase {
    const char* Name;
    const char* Decls;
    const char* Body;
    QStringList Expected;
};

void PrintTo(const TProgCase& c, std::ostream* os) { *os << c.Name; }

class SeqPrograms : public testing::TestWithParam<TProgCase> {};

TEST_P(SeqPrograms, GiveKnownOutput)
{
    const TProgCase& c = GetParam();
    TSeqTestHost h;
    EXPECT_EQ(h.CompileRun(Prog(c.Decls, c.Body)), c.Expected) << h.Error().toStdString();
}

const char* const kFib =
    "VAR dummy: INTEGER;\n"
    "FUNCTION Fib(n: INTEGER): INTEGER;\n"
    "BEGIN IF n < 2 THEN Fib := n; ELSE Fib := Fib(n - 1) + Fib(n - 2); END; END;";

INSTANTIATE_TEST_SUITE_P(Arithmetic, SeqPrograms, testing::Values(
    TProgCase {"IntOps", "VAR i: INTEGER;", "i := 7; OutI(i * 3 - 1); OutI(i MOD 3); OutI(-7 MOD 3); OutI(-i);", {"20", "1", "-1", "-7"}},
    TProgCase {"Precedence", "VAR a, b, c: DOUBLE;", "a := 6; b := 4; c := 8; OutR(a*b/c); OutR(a + b * c); OutR((a + b) * c);", {"3", "38", "80"}},
    TProgCase {"IntDivIsReal", "VAR r: DOUBLE;", "r := 7/2; OutR(r);", {"3.5"}},
    TProgCase {"Wraparound", "VAR i: INTEGER;", "i := 2147483647; i := i + 1; OutI(i); i := -2147483647 - 1; OutI(i - 1); OutI(65536 * 65536);",
               {"-2147483648", "2147483647", "0"}},
    TProgCase {"ModOfMinimumByMinusOne", "VAR i, j: INTEGER;", "i := -2147483647 - 1; j := -1; OutI(i MOD j);", {"0"}},
    TProgCase {"Bitwise", "VAR i: INTEGER;", "i := 12; OutI(i AND 10); OutI(i OR 3); OutI(NOT 0);", {"8", "15", "-1"}},
    TProgCase {"MixedConversion", "VAR r: DOUBLE; i: INTEGER;", "i := 3; r := i; OutR(r + 0.5); OutR(1 + 2.5); OutR(2.5 + 1); OutB(i < 3.5); OutB(2.5 > i);",
               {"3.5", "3.5", "3.5", "TRUE", "FALSE"}},
    TProgCase {"RealOps", "VAR r: DOUBLE;", "r := -1.25; OutR(-r * 2); OutR(1E3 / 8);", {"2.5", "125"}},
    TProgCase {"NumberBeforeSign", "VAR i: INTEGER; r: DOUBLE;", "i := 10-1; OutI(i); r := 1E-1+1; OutR(r);", {"9", "1.1"}},
    TProgCase {"Rounding", "", "OutI(Round(2.5)); OutI(Round(3.5)); OutI(Round(-2.5)); OutI(Round(2.6)); OutI(TRUNC(-2.7)); OutR(INT(-2.7));",
               {"2", "4", "-2", "3", "-2", "-2"}},
    TProgCase {"Constants", "CONST N = 5; M = -3; R = 2.5; S = 'abc';", "OutI(N + M); OutR(R); Out(S); OutB(TRUE AND NOT FALSE);", {"2", "2.5", "abc", "TRUE"}},
    TProgCase {"BoolLogic", "VAR b: BOOLEAN;", "b := (1 < 2) AND (2 > 3); OutB(b); OutB(b OR (1 = 1)); OutB(NOT b); OutB(3 <> 3);",
               {"FALSE", "TRUE", "TRUE", "FALSE"}},
    TProgCase {"Math", "", "OutR(SQR(3)); OutR(SQRT(16)); OutR(ABS(-2)); OutR(MIN(2, 3)); OutR(MAX(2, 3)); OutB(ODD(3)); OutR(LN(EXP(2)));",
               {"9", "4", "2", "2", "3", "TRUE", "2"}}));

INSTANTIATE_TEST_SUITE_P(ControlFlow, SeqPrograms, testing::Values(
    TProgCase {"IfElsifElse", "VAR i: INTEGER;",
               "FOR i := 1 TO 3 DO IF i = 1 THEN Out('one'); ELSIF i = 2 THEN Out('two'); ELSE Out('more'); END; END;",
               {"one", "two", "more"}},
    TProgCase {"While", "VAR i: INTEGER;", "i := 0; WHILE i < 3 DO i := i + 1; OutI(i); END;", {"1", "2", "3"}},
    TProgCase {"RepeatRunsOnce", "VAR i: INTEGER;", "i := 10; REPEAT OutI(i); i := i + 1; UNTIL i > 5;", {"10"}},
    TProgCase {"ForLeavesEndPlusOne", "VAR i, n: INTEGER;", "n := 0; FOR i := 1 TO 3 DO n := n + 1; END; OutI(n); OutI(i);", {"3", "4"}},
    TProgCase {"ForNeverRuns", "VAR i: INTEGER;", "FOR i := 1 TO 0 DO Out('body'); END; OutI(i);", {"1"}},
    TProgCase {"ForEndEvaluatedOnce", "VAR i, n: INTEGER;", "n := 2; FOR i := 1 TO n DO n := 10; OutI(i); END;", {"1", "2"}},
    TProgCase {"Case", "VAR i: INTEGER;",
               "FOR i := 0 TO 6 DO CASE i OF 1: BEGIN Out('a'); END; 2, 3: BEGIN Out('b'); END; 4..5: ; ELSE BEGIN Out('x'); END; END; END;",
               {"x", "a", "b", "b", "x"}},
    TProgCase {"CaseLiteralSelector", "CONST K = 2;", "CASE 2 OF 1: BEGIN Out('1'); END; K: BEGIN Out('k'); END; END;", {"k"}},
    TProgCase {"NestedLoops", "VAR i, j, n: INTEGER;", "n := 0; FOR i := 1 TO 10 DO FOR j := 1 TO 10 DO n := n + i * j; END; END; OutI(n);", {"3025"}},
    TProgCase {"HaltEndsRun", "", "Out('a'); Halt; Out('b');", {"a", "STATE 5"}}));

INSTANTIATE_TEST_SUITE_P(Procedures, SeqPrograms, testing::Values(
    TProgCase {"Recursion", kFib, "OutI(Fib(20));", {"6765"}},
    TProgCase {"VarParameter",
               "VAR x: INTEGER; s: STRING;\nPROCEDURE Inc(VAR v: INTEGER; d: INTEGER); BEGIN v := v + d; END;\n"
               "PROCEDURE App(VAR t: STRING); BEGIN t := t + '!'; END;",
               "x := 1; Inc(x, 5); OutI(x); s := 'hi'; App(s); Out(s);", {"6", "hi!"}},
    TProgCase {"VarParameterThroughVarParameter",
               "VAR x: INTEGER;\nPROCEDURE A(VAR v: INTEGER); BEGIN v := v * 2; END;\nPROCEDURE B(VAR w: INTEGER); BEGIN A(w); A(w); END;",
               "x := 3; B(x); OutI(x);", {"12"}},
    TProgCase {"ArrayElementByReference",
               "VAR a: ARRAY [1..3] OF INTEGER;\nPROCEDURE Set(VAR v: INTEGER); BEGIN v := 42; END;",
               "a[2] := 1; Set(a[2]); OutI(a[2]);", {"42"}},
    TProgCase {"LocalsHideGlobals",
               "VAR x: INTEGER;\nPROCEDURE P; VAR x: INTEGER; BEGIN x := 5; OutI(x); END;",
               "x := 1; P; OutI(x);", {"5", "1"}},
    TProgCase {"RecursionOwnLocals",
               "PROCEDURE R(n: INTEGER); VAR k: INTEGER; BEGIN k := n * 10; IF n > 0 THEN R(n - 1); END; OutI(k); END;",
               "R(2);", {"0", "10", "20"}},
    TProgCase {"FunctionValueParams",
               "VAR dummy: INTEGER;\nFUNCTION F(a: DOUBLE; b: INTEGER; s: STRING): STRING; BEGIN F := s + AddDouble(a * b, 0, 1); END;",
               "Out(F(1.5, 3, 'v='));", {"v=4.5"}},
    TProgCase {"LocalArray",
               "PROCEDURE Nop; BEGIN END;\nFUNCTION Sum: INTEGER; VAR a: ARRAY [0..4] OF INTEGER; i, s: INTEGER; BEGIN FOR i := 0 TO 4 DO a[i] := i * i; END; s := 0;\n"
               "FOR i := 0 TO 4 DO s := s + a[i]; END; Sum := s; END;",
               "OutI(Sum);", {"30"}},
    TProgCase {"CallsEarlierProcedure",
               "PROCEDURE A; BEGIN Out('A'); END;\nPROCEDURE B; BEGIN A; Out('B'); END;", "B;", {"A", "B"}}));

INSTANTIATE_TEST_SUITE_P(ArraysStrings, SeqPrograms, testing::Values(
    TProgCase {"TwoDimensions", "VAR m: ARRAY [1..3, 0..2] OF INTEGER; i, j: INTEGER;",
               "FOR i := 1 TO 3 DO FOR j := 0 TO 2 DO m[i, j] := i * 10 + j; END; END; OutI(m[2, 1]); OutI(m[3, 2]);", {"21", "32"}},
    TProgCase {"RealAndStringArrays", "VAR r: ARRAY [0..1] OF DOUBLE; s: ARRAY [1..2] OF STRING;",
               "r[1] := 2; OutR(r[1] / 4); s[1] := 'a'; s[2] := s[1] + 'b'; Out(s[2]);", {"0.5", "ab"}},
    TProgCase {"StringCompare", "VAR s: STRING;", "s := 'abc'; OutB(s = 'abc'); OutB(s <> 'abd'); OutB(s = 'ab');", {"TRUE", "TRUE", "FALSE"}},
    TProgCase {"StringAt255", "VAR s: STRING; i: INTEGER;",
               "s := ''; FOR i := 1 TO 300 DO s := s + 'x'; END; OutI(length(s)); s := s + 'y'; OutI(length(s)); Out(StrCopy(s, 255, 3));",
               {"255", "255", "x"}},
    TProgCase {"StringBuiltins", "", "Out(UpStr('abcXyz1')); Out(StrCopy('abcdef', 2, 3)); Out(StrCopy('abc', 0, 2)); Out(AddInt(42, 5)); Out(CHR(65)); "
               "Out(AddDouble(3.14159, 8, 3)); Out(ExtractFilePath('C:\\d\\f.txt')); Out(ExtractFileName('C:\\d\\f.txt'));",
               {"ABCXYZ1", "bcd", "ab", "   42", "A", "   3.142", "C:\\d\\", "f.txt"}},
    TProgCase {"GlobalsStartZero", "VAR i: INTEGER; r: DOUBLE; b: BOOLEAN; s: STRING;", "OutI(i); OutR(r); OutB(b); OutI(length(s));",
               {"0", "0", "FALSE", "0"}}));

TEST(SeqLanguage, IfBranchesRunExactlyOne)
{
    TSeqTestHost h;
    const QByteArray src = Prog("VAR a, b, c, x: INTEGER;",
                                "FOR x := 1 TO 3 DO a := 0; b := 0; c := 0;\n"
                                "IF x = 1 THEN a := 1; ELSIF x = 2 THEN b := 1; ELSE c := 1; END;\n"
                                "OutI(a + b + c); END;");
    EXPECT_EQ(h.CompileRun(src), QStringList({"1", "1", "1"}));
}

TEST(SeqLanguage, ProgramEndingWithoutLineBreakCompiles)
{
    TSeqTestHost h;
    EXPECT_EQ(h.Compile("program x;\nbegin\nend."), 0);
    EXPECT_EQ(h.P.Header.Name, "x");
    EXPECT_EQ(h.Compile("Program My_Prog; StartSequence EndSequence."), 0);
    EXPECT_EQ(h.P.GetPrgName(), "My Prog");
}

TEST(SeqLanguage, GeneratedRowScriptCompilesAndRunsProcedures)
{
    TSeqTestHost h;
    const QByteArray src = "program JXSequence;\r\n\r\nprocedure Line_3_Before;\r\nbegin Out('before 3'); end;\r\n\r\n"
                           "begin\r\nend.\r\n";
    ASSERT_EQ(h.Compile(src), 0) << h.Error().toStdString();
    EXPECT_EQ(h.Run(), stEnded);
    TParseObj* p = h.P.GetParseObj("Line_3_Before");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->obClass, LocProcCall);
    EXPECT_EQ(h.P.GetParseObj("Line_4_Before"), nullptr);
    EXPECT_TRUE(h.I.ExecLocProc(p->lJmpAdr));
    EXPECT_EQ(h.I.State(), stEnded);
    EXPECT_EQ(h.Out, QStringList({"before 3"}));
}

TEST(SeqLanguage, NewLineReportsStatementLines)
{
    TSeqTestHost h;
    ASSERT_EQ(h.Compile("PROGRAM T;\nVAR i: INTEGER;\nBEGIN\ni := 1;\n\ni := 2;\nEND."), 0);
    QList<int> lines;
    h.I.OnNewLine = [&](TSeqInterpreter*, int l) { lines << l; };
    h.Run();
    EXPECT_TRUE(lines.contains(4));
    EXPECT_TRUE(lines.contains(6));
}

} // namespace
