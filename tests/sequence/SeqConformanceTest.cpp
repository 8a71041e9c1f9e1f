// The script language against its own rules: one table of small sources, each
// with what it must print (and the state a failed run ends in) or the compile
// error it must report (code, text, line). Every source that compiles is also
// stored as code and definition file, loaded into a fresh host and run again:
// the loaded program must give the same result.
#include "SeqTestHost.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace jx::sequence;
using namespace jx::sequence::test;
using jx::testsupport::TTempDir;

namespace {

struct TConfCase {
    const char* Name;
    QByteArray Source;
    // Printed lines, then "STATE n" when the run does not end normally;
    // or, for a compile error, "ERR n", its text and "LINE l".
    QStringList Expected;
};

void PrintTo(const TConfCase& c, std::ostream* os) { *os << c.Name; }

// Compiles with a line-reporting error event; the result as in TConfCase.
QStringList CompileResult(TSeqTestHost& h, const QByteArray& src, bool& compiled)
{
    int line = 0;
    h.P.Scanner->FOnError = [&](void*, QPoint pos, int, const QString&) { line = pos.y() + 1; };
    const int e = h.Compile(src);
    compiled = e == 0;
    if (compiled) return {};
    return {QString("ERR %1").arg(e), h.Error(), QString("LINE %1").arg(line)};
}

QStringList RunResult(TSeqTestHost& h)
{
    const int st = h.Run();
    QStringList r = h.Out;
    if (st != stEnded) r << QString("STATE %1").arg(st);
    return r;
}

class SeqConformance : public testing::TestWithParam<TConfCase> {};

TEST_P(SeqConformance, CompiledAndLoadedGiveTheResult)
{
    const TConfCase& c = GetParam();
    TSeqTestHost h;
    bool compiled = false;
    QStringList got = CompileResult(h, c.Source, compiled);
    if (!compiled) {
        EXPECT_EQ(got.join(" | ").toStdString(), c.Expected.join(" | ").toStdString());
        return;
    }
    EXPECT_EQ(RunResult(h).join(" | ").toStdString(), c.Expected.join(" | ").toStdString()) << "compiled";
    EXPECT_EQ(RunResult(h).join(" | ").toStdString(), c.Expected.join(" | ").toStdString()) << "run again";

    TTempDir dir;
    const QString cod = dir.File("c.cod"), def = dir.File("c.def");
    ASSERT_EQ(h.P.StoreCode(cod), 0);
    ASSERT_EQ(h.P.StoreDefinition(def), 0);
    TSeqTestHost l;
    l.P.InitParser(4096, 0x4FFF);
    ASSERT_EQ(l.P.LoadDefinition(def, true), 0);
    l.LinkHost();
    ASSERT_EQ(l.P.LoadCode(cod, 4096), 0) << l.Error().toStdString();
    l.I.SetCode(l.P.Code);
    EXPECT_EQ(RunResult(l).join(" | ").toStdString(), c.Expected.join(" | ").toStdString()) << "loaded";
}

// 'a' + ('a' + (... 'a')): every level keeps one string on the data stack.
QByteArray NestedConcat(int depth)
{
    QByteArray e = "'a'";
    for (int n = 0; n < depth; ++n) e = "'a' + (" + e + ")";
    return e;
}

QStringList Err(int code, const char* text, int line) { return {QString("ERR %1").arg(code), text, QString("LINE %1").arg(line)}; }

INSTANTIATE_TEST_SUITE_P(Lexical, SeqConformance, testing::Values(
    TConfCase {"IntegerLiterals", Prog("", "OutI(42); OutI(0); OutI($1F); OutI($ff); OutI(2147483647);"), {"42", "0", "31", "255", "2147483647"}},
    TConfCase {"RealLiterals", Prog("", "OutR(1.5); OutR(1E5); OutR(2.5E-3); OutR(1.25E2); OutR(3000000000); OutR(0.5);"),
               {"1.5", "100000", "0.0025", "125", "3000000000", "0.5"}},
    TConfCase {"RangeReadsAsIntegers", Prog("VAR a: ARRAY [1..5] OF INTEGER;", "a[5] := 9; OutI(a[5]);"), {"9"}},
    TConfCase {"NumberRunsIntoMinus", Prog("VAR i: INTEGER;", "i := 10 -3; OutI(i); i := 10 - 3; OutI(i);"), {"7", "7"}},
    TConfCase {"StringLiterals", Prog("", "Out('abc'); OutI(length('')); Out('say \"hi\"'); Out('(* { // }');"),
               {"abc", "0", "say \"hi\"", "(* { // }"}},
    TConfCase {"NoQuoteInsideAString", Prog("", "Out('it''s');"), Err(32, "Right Parenthesis expected !", 4)},
    TConfCase {"String79Accepted", Prog("CONST S = '" + QByteArray(79, 's') + "';", "OutI(length(S));"), {"79"}},
    TConfCase {"String80Refused", Prog("CONST S = '" + QByteArray(80, 's') + "';", "OutI(length(S));"),
               Err(31, " AnsiString constant exceeds line", 2)},
    TConfCase {"CharacterCodes", Prog("VAR s: STRING;", "s := CHR(72) + CHR(105); Out(s); OutI(length(CHR(0))); OutI(length(CHR(255)));"),
               {"Hi", "1", "1"}},
    TConfCase {"IdentifiersIgnoreCase", "program p;\nvar MixedCase, _under_1: integer;\nbegin\nmixedcase := 3; _UNDER_1 := MIXEDcase * 2;\n"
               "outi(MixedCase); OUTI(_under_1); OutR(sqrt(4)); OutB(true);\nEnd.", {"3", "6", "2", "TRUE"}},
    TConfCase {"Comments", "PROGRAM T; { braces\n spanning } VAR i: INTEGER; (* parens { *)\nBEGIN // line comment ; i := 5;\n"
               "i := 1; { (* } OutI(i); // } OutI(2);\nOutI(3); END.", {"1", "3"}},
    TConfCase {"CommentsCountLines", "{ one\ntwo\nthree }\n(* four\n*) BEGIN\nx := 1; END.", Err(1, "Identifier unknown !", 6)},
    TConfCase {"StartAndEndSequence", "PROGRAM T; StartSequence OutI(1); END.", {"1"}},
    TConfCase {"NoProgramHeading", "BEGIN OutI(5); EndSequence.", {"5"}},
    TConfCase {"UnclosedBraceComment", "BEGIN OutI(1); { never closed\nEND.", Err(14, " Unexpected End of File !", 2)},
    TConfCase {"UnclosedParenComment", "BEGIN (* never closed", Err(14, " Unexpected End of File !", 1)},
    TConfCase {"UnclosedString", "BEGIN Out('open", Err(31, " AnsiString constant exceeds line", 1)},
    TConfCase {"EndWithoutPoint", "BEGIN OutI(1); END", Err(14, " Unexpected End of File !", 1)},
    TConfCase {"HexWithoutDigits", "CONST K = $; BEGIN END.", Err(30, " Illegal Number Format ", 1)},
    TConfCase {"TooBigForAnInteger", Prog("", "OutI(-2147483648);"), Err(17, " This Type is not expected !", 4)}));

INSTANTIATE_TEST_SUITE_P(Operators, SeqConformance, testing::Values(
    TConfCase {"LeftAssociative", Prog("", "OutI(10 - 3 - 2); OutI(20 MOD 7 * 2); OutR(8 / 4 / 2); OutR(2.0 * 3.0 / 4.0);"), {"5", "12", "1", "1.5"}},
    TConfCase {"MulBeforeAdd", Prog("", "OutI(2 + 3 * 4); OutI((2 + 3) * 4); OutI(2 * 3 + 4 * 5); OutI(17 MOD 5 + 1);"), {"14", "20", "26", "3"}},
    TConfCase {"SignAppliesToFirstTerm", Prog("", "OutI(-2 AND 3); OutI(- 2 * 3 + 10); OutR(-1.5 * 2);"), {"-2", "4", "-3"}},
    TConfCase {"NotIsAFactor", Prog("", "OutI(NOT 1 + 1); OutI(NOT (1 + 1)); OutB(NOT TRUE OR TRUE); OutB(NOT (TRUE OR TRUE));"),
               {"-1", "-3", "TRUE", "FALSE"}},
    TConfCase {"AndBeforeOr", Prog("", "OutB(TRUE OR FALSE AND FALSE); OutB(FALSE AND FALSE OR TRUE); OutI(1 OR 2 AND 6);"),
               {"TRUE", "TRUE", "3"}},
    TConfCase {"RelationLowest", Prog("", "OutB(1 + 2 = 3); OutB(2 * 3 > 5); OutB(1 < 1); OutB(1 <= 1); OutB(2 >= 3); OutB(1 <> 2);"),
               {"TRUE", "TRUE", "FALSE", "TRUE", "FALSE", "TRUE"}},
    TConfCase {"IntegerRealComparisons", Prog("", "OutB(1 = 1.0); OutB(2 > 1.5); OutB(1.5 < 2); OutB(0.1 + 0.2 = 0.3);"),
               {"TRUE", "TRUE", "TRUE", "FALSE"}},
    TConfCase {"IntegerArithmetic", Prog("VAR j: INTEGER;", "j := -3; OutI(7 MOD 3); OutI(-7 MOD 3); OutI(7 MOD j); OutI(2147483647 + 1); OutI(-5 * j);"),
               {"1", "-1", "1", "-2147483648", "15"}},
    TConfCase {"SignOnlyBeforeTheFirstTerm", Prog("VAR i: INTEGER;", "i := 2 * -3;"), Err(3, "ErrorCount in Expression", 4)},
    TConfCase {"SlashIsReal", Prog("VAR r: DOUBLE;", "r := 7 / 2; OutR(r); r := 6 / 3; OutR(r); OutI(TRUNC(-7 / 2)); OutR(1 / 3 * 3);"),
               {"3.5", "2", "-3", "1"}},
    TConfCase {"SlashIntoInteger", Prog("VAR i: INTEGER;", "i := 6 / 3;"), Err(17, " This Type is not expected !", 4)},
    TConfCase {"RealIntoInteger", Prog("VAR i: INTEGER;", "i := 2.5;"), Err(17, " This Type is not expected !", 4)},
    TConfCase {"IntegerIntoReal", Prog("VAR r: DOUBLE;", "r := 2; OutR(r + 0.25);"), {"2.25"}},
    TConfCase {"RealModRefused", Prog("VAR r: DOUBLE;", "r := 5.0 MOD 2;"), Err(27, " Operation with this Type not possible ! ", 4)},
    TConfCase {"RealAndRefused", Prog("VAR r: DOUBLE;", "r := 1.0 AND 2.0;"), Err(27, " Operation with this Type not possible ! ", 4)},
    TConfCase {"BooleanArithmeticRefused", Prog("VAR b: BOOLEAN;", "b := TRUE + FALSE;"), Err(27, " Operation with this Type not possible ! ", 4)},
    TConfCase {"BooleanRelationRefused", Prog("VAR b: BOOLEAN;", "b := (1 < 2) = TRUE;"), Err(25, " Illegal Operation", 4)},
    TConfCase {"NegatedStringRefused", Prog("VAR s: STRING;", "s := -'a';"), Err(17, " This Type is not expected !", 4)},
    TConfCase {"MixedStringNumberRefused", Prog("VAR s: STRING;", "s := 'a' + 1;"), Err(17, " This Type is not expected !", 4)},
    TConfCase {"BooleanIntegerRefused", Prog("VAR b: BOOLEAN;", "b := TRUE AND 1;"), Err(17, " This Type is not expected !", 4)},
    TConfCase {"ConditionMustBeBoolean", Prog("", "WHILE 1 DO END;"), Err(17, " This Type is not expected !", 4)},
    TConfCase {"MissingOperand", Prog("VAR i: INTEGER;", "i := 1 + ;"), Err(3, "ErrorCount in Expression", 4)},
    TConfCase {"UnclosedParenthesis", Prog("VAR i: INTEGER;", "i := (1 + 2;"), Err(32, "Right Parenthesis expected !", 4)}));

INSTANTIATE_TEST_SUITE_P(Strings, SeqConformance, testing::Values(
    TConfCase {"ConcatAndCompare", Prog("VAR s, t: STRING;", "s := 'ab'; t := s + 'c' + s; Out(t); OutB(t = 'abcab'); OutB(s <> t); OutB('' = '');"),
               {"abcab", "TRUE", "TRUE", "TRUE"}},
    TConfCase {"CaseMatters", Prog("", "OutB('abc' = 'ABC'); OutB(UpStr('abc') = 'ABC');"), {"FALSE", "TRUE"}},
    TConfCase {"OrderingRefused", Prog("VAR b: BOOLEAN;", "b := 'a' < 'b';"), Err(25, " Illegal Operation", 4)},
    TConfCase {"ConcatCutAt255", Prog("VAR s: STRING; i: INTEGER;", "s := ''; FOR i := 1 TO 26 DO s := s + '0123456789'; END; OutI(length(s)); "
               "Out(StrCopy(s, 250, 10));"), {"255", "901234"}},
    TConfCase {"Library", Prog("", "Out(StrCopy('abcdef', 3, 2)); Out(StrCopy('abc', 3, 5)); Out(StrCopy('abc', 4, 1)); Out(AddInt(-5, 4)); "
               "Out(AddInt(12345, 2)); Out(AddDouble(-1.5, 0, 2)); Out(AddDouble(2.75, 6, 1)); OutI(length('a b'));"),
               {"cd", "c", "", "  -5", "12345", "-1.50", "   2.8", "3"}},
    TConfCase {"HostReferencesToElementsAndLocals", Prog("VAR s: ARRAY [1..2] OF STRING; i: INTEGER;\n"
               "PROCEDURE P; VAR t: STRING; k: INTEGER; BEGIN t := ' 7 rest'; IF ParseInt(t, k) THEN OutI(k); Out(t); END; END;",
               "s[2] := '42x'; OutB(ParseInt(s[2], i)); OutI(i); Out(s[2]); P;"), {"TRUE", "42", "x", "7", " rest"}},
    TConfCase {"HostReferenceTypeMustMatch", Prog("VAR s: STRING; r: DOUBLE; b: BOOLEAN;", "b := ParseInt(s, r);"), Err(17, " This Type is not expected !", 4)},
    TConfCase {"Parsing", Prog("VAR s, w: STRING; r: DOUBLE; i: INTEGER;",
               "s := '  1.5 -12 key=val word'; OutB(ParseDouble(s, r)); OutR(r); OutB(ParseInt(s, i)); OutI(i);"
               "OutB(ParseUntilChar(s, w, '=')); Out(w); Out(s); OutB(ParseStr(s, w)); Out(w); Out(s);"
               "OutB(ParseChar(s, w)); Out(w); Out(s); OutB(ParseInt(s, i)); OutI(i); Out(s); OutB(ParseUntilChar(s, w, 'x')); Out(s);"),
               {"TRUE", "1.5", "TRUE", "-12", "TRUE", " key", "val word", "TRUE", "val", " word",
                "TRUE", "w", "ord", "FALSE", "-12", "ord", "FALSE", "ord"}}));

INSTANTIATE_TEST_SUITE_P(MathLibrary, SeqConformance, testing::Values(
    TConfCase {"Functions", Prog("", "OutR(SIN(0)); OutR(COS(0)); OutB(ABS(ARCTAN(1) * 4 - 3.14159265358979) < 1E-12); OutR(EXP(0)); OutR(LN(1)); "
               "OutR(SQR(-3)); OutR(SQRT(2.25)); OutR(ABS(-0.5)); OutR(INT(3.9)); OutI(TRUNC(3.9)); OutB(ODD(-3)); OutB(ODD(4));"
               "OutR(MIN(-1, 2)); OutR(MAX(-1, 2)); OutI(Round(-3.5)); OutI(Round(0.5));"),
               {"0", "1", "TRUE", "1", "0", "9", "1.5", "0.5", "3", "3", "TRUE", "FALSE", "-1", "2", "-4", "0"}},
    TConfCase {"IntegerArgumentsConvert", Prog("VAR i: INTEGER;", "i := 9; OutR(SQRT(i)); OutR(MAX(i, 2.5));"), {"3", "9"}},
    TConfCase {"RealToIntegerParameterRefused", Prog("", "OutI(1.5);"), Err(17, " This Type is not expected !", 4)},
    TConfCase {"WrongArgumentCount", Prog("", "OutR(MIN(1));"), Err(18, " Parameter expected !", 4)}));

INSTANTIATE_TEST_SUITE_P(Arrays, SeqConformance, testing::Values(
    TConfCase {"LastIndexFastest", Prog("VAR m: ARRAY [0..1, 0..2] OF INTEGER; i, j: INTEGER;",
               "FOR i := 0 TO 1 DO FOR j := 0 TO 2 DO m[i, j] := i * 3 + j; END; END; OutI(m[1, 0]); OutI(m[0, 2]); OutI(m[1, 2]);"),
               {"3", "2", "5"}},
    TConfCase {"BoundsFromConstants", Prog("CONST Lo = 2; Hi = 4; VAR a: ARRAY [Lo..Hi] OF BOOLEAN;", "a[Lo] := TRUE; a[Hi] := FALSE; OutB(a[2]); OutB(a[Hi]);"),
               {"TRUE", "FALSE"}},
    TConfCase {"IndexExpressions", Prog("VAR a: ARRAY [0..9] OF DOUBLE; i: INTEGER;", "i := 3; a[i * 2 + 1] := 1.5; OutR(a[7]); OutR(a[i + 4] * 2);"),
               {"1.5", "3"}},
    TConfCase {"IndexAboveHigh", Prog("VAR a: ARRAY [1..3] OF INTEGER; i: INTEGER;", "i := 4; OutI(1); a[i] := 1; OutI(2);"), {"1", "STATE -4"}},
    TConfCase {"IndexBelowLow", Prog("VAR a: ARRAY [1..3] OF INTEGER; i: INTEGER;", "i := 0; OutI(a[i]);"), {"STATE -4"}},
    TConfCase {"SecondIndexOutOfRange", Prog("VAR m: ARRAY [1..2, 1..2] OF STRING; i: INTEGER;", "i := 3; m[1, i] := 'x';"), {"STATE -4"}},
    TConfCase {"ConstantIndexChecked", Prog("VAR a: ARRAY [1..3] OF INTEGER;", "a[0] := 1;"), Err(48, "Range Check error", 4)},
    TConfCase {"FirstLiteralOfAnIndexChecked", Prog("VAR a: ARRAY [1..3] OF INTEGER;", "a[0 + 1] := 1;"), Err(48, "Range Check error", 4)},
    TConfCase {"FirstConstantOfAnIndexChecked", Prog("CONST K = 4; VAR a: ARRAY [1..3] OF INTEGER; i: INTEGER;", "i := 1; a[K - i] := 1;"),
               Err(48, "Range Check error", 4)},
    TConfCase {"IndexStartingWithAVariable", Prog("VAR a: ARRAY [1..3] OF INTEGER; i: INTEGER;", "i := 0; a[i + 3] := 7; OutI(a[3]);"), {"7"}},
    TConfCase {"RealIndexRefused", Prog("VAR a: ARRAY [1..3] OF INTEGER;", "a[1.5] := 1;"), Err(17, " This Type is not expected !", 4)},
    TConfCase {"TooFewIndices", Prog("VAR m: ARRAY [1..2, 1..2] OF INTEGER;", "m[1] := 1;"), Err(50, "additional Index expected ", 4)},
    TConfCase {"WholeArrayRefused", Prog("VAR a: ARRAY [1..2] OF INTEGER;", "a := 1;"), Err(44, " [ expected", 4)},
    TConfCase {"TextElementsRefused", Prog("VAR a: ARRAY [1..2] OF TEXT;", ""), Err(17, " This Type is not expected !", 2)},
    TConfCase {"TooManyIndices", Prog("VAR m: ARRAY [1..2, 1..2] OF INTEGER;", "m[1, 2, 3] := 1;"), Err(45, " ] expected", 4)},
    TConfCase {"ReversedBounds", Prog("VAR a: ARRAY [5..1] OF INTEGER;", ""), Err(47, "Lower Bound greater then higher Bound", 2)}));

INSTANTIATE_TEST_SUITE_P(Routines, SeqConformance, testing::Values(
    TConfCase {"ValueParameterIsACopy", Prog("VAR x: INTEGER; s: STRING;\nPROCEDURE P(v: INTEGER; t: STRING); BEGIN v := v + 1; t := t + '!'; OutI(v); Out(t); END;",
               "x := 1; s := 'a'; P(x, s); OutI(x); Out(s);"), {"2", "a!", "1", "a"}},
    TConfCase {"ReferenceParameters", Prog("VAR x: INTEGER; r: DOUBLE; b: BOOLEAN;\n"
               "PROCEDURE P(VAR i: INTEGER; VAR d: DOUBLE; VAR f: BOOLEAN); BEGIN i := i * 10; d := d / 4; f := NOT f; END;",
               "x := 4; r := 1; P(x, r, b); OutI(x); OutR(r); OutB(b);"), {"40", "0.25", "TRUE"}},
    TConfCase {"LocalPassedByReference", Prog("PROCEDURE Inc(VAR v: INTEGER); BEGIN v := v + 1; END;\n"
               "PROCEDURE P; VAR k: INTEGER; BEGIN k := 1; Inc(k); Inc(k); OutI(k); END;", "P;"), {"3"}},
    TConfCase {"ReferenceTypeMustMatch", Prog("VAR r: DOUBLE;\nPROCEDURE P(VAR i: INTEGER); BEGIN END;", "P(r);"),
               Err(17, " This Type is not expected !", 5)},
    TConfCase {"ReferenceNeedsVariable", Prog("CONST K = 1;\nPROCEDURE P(VAR i: INTEGER); BEGIN END;", "P(K);"), Err(100, " Variable expected ", 5)},
    TConfCase {"FunctionsOfEveryType", Prog("VAR dummy: INTEGER; FUNCTION R: DOUBLE; BEGIN R := 0.5; END;\nFUNCTION I(a, b: INTEGER): INTEGER; BEGIN I := a - b; END;\n"
               "FUNCTION B(x: INTEGER): BOOLEAN; BEGIN B := x > 0; END;\nFUNCTION S(t: STRING; n: INTEGER): STRING; BEGIN S := StrCopy(t, 1, n); END;",
               "OutR(R * 4); OutI(I(5, 7)); OutB(B(I(1, 0))); Out(S('abcdef', 3) + S('xy', 1));"), {"2", "-2", "TRUE", "abcx"}},
    TConfCase {"RecursiveFactorial", Prog("VAR dummy: INTEGER; FUNCTION F(n: INTEGER): INTEGER; BEGIN IF n <= 1 THEN F := 1; ELSE F := n * F(n - 1); END; END;",
               "OutI(F(10)); OutI(F(0));"), {"3628800", "1"}},
    TConfCase {"RecursionKeepsParameters", Prog("PROCEDURE R(n: INTEGER; s: STRING); BEGIN IF n > 0 THEN R(n - 1, s + AddInt(n, 0)); END; Out(s); END;",
               "R(3, '');"), {"321", "32", "3", ""}},
    TConfCase {"LocalsVanishAfterTheProcedure", Prog("PROCEDURE P; VAR hidden: INTEGER; BEGIN hidden := 1; END;", "P; hidden := 2;"),
               Err(1, "Identifier unknown !", 4)},
    TConfCase {"ParameterHidesGlobal", Prog("VAR x: INTEGER;\nPROCEDURE P(x: DOUBLE); BEGIN x := x / 2; OutR(x); END;", "x := 3; P(x); OutI(x);"),
               {"1.5", "3"}},
    TConfCase {"DeclarationGroups", Prog("VAR a: INTEGER;\nPROCEDURE P; BEGIN OutI(a); END;\nVAR b: INTEGER;\nPROCEDURE Q; BEGIN b := 2; P; OutI(b); END;",
               "a := 1; Q; OutI(a + b);"), {"1", "2", "3"}},
    TConfCase {"LaterGlobalsInvisible", Prog("VAR a: INTEGER;\nPROCEDURE P; BEGIN OutI(b); END;\nVAR b: INTEGER;", ""), Err(1, "Identifier unknown !", 3)},
    TConfCase {"ParameterSectionContinuesAGroup", Prog("VAR a: INTEGER; PARAMETER p: DOUBLE;", "p := 1.5; OutR(p);"), {"1.5"}},
    TConfCase {"ParameterSectionCannotBeginAGroup", Prog("PARAMETER p: DOUBLE;", ""), Err(12, " begin expected !", 2)},
    TConfCase {"ReservedWordIsNoName", Prog("VAR times: INTEGER;", ""), Err(12, " begin expected !", 2)},
    TConfCase {"ReferenceParameterAsSelectorAndCounter",
               Prog("VAR g: INTEGER;\nPROCEDURE P(VAR k: INTEGER); BEGIN CASE k OF 3: BEGIN Out('three'); END; END; FOR k := 1 TO 2 DO OutI(k); END; END;",
               "g := 3; P(g); OutI(g);"), {"three", "1", "2", "3"}},
    TConfCase {"LocalConstant", Prog("PROCEDURE P; CONST K = 'local'; BEGIN Out(K); END;", "P;"), {"local"}},
    TConfCase {"NoForwardCalls", Prog("PROCEDURE A; BEGIN B; END;\nPROCEDURE B; BEGIN END;", ""), Err(1, "Identifier unknown !", 2)},
    TConfCase {"ProceduresDoNotNest", Prog("PROCEDURE A; PROCEDURE B; BEGIN END; BEGIN END;", ""), Err(12, " begin expected !", 2)},
    TConfCase {"DuplicateParameter", Prog("PROCEDURE P(a: INTEGER; a: DOUBLE); BEGIN END;", ""), Err(23, " Identifer A already defined !", 2)},
    TConfCase {"LocalNamedLikeParameter", Prog("PROCEDURE P(a: INTEGER); VAR a: INTEGER; BEGIN END;", ""), Err(23, " Identifer A already defined !", 2)},
    TConfCase {"DuplicateGlobal", Prog("VAR x: INTEGER;\nCONST X = 1;", ""), Err(23, " Identifer X already defined !", 3)},
    TConfCase {"DuplicateProcedure", Prog("PROCEDURE P; BEGIN END;\nPROCEDURE p; BEGIN END;", ""), Err(23, " Identifer P already defined !", 3)},
    TConfCase {"FunctionNeedsResultType", Prog("VAR dummy: INTEGER; FUNCTION F; BEGIN END;", ""), Err(22, " ':' expectected !", 2)},
    TConfCase {"FunctionResultMustBeScalar", Prog("VAR dummy: INTEGER; FUNCTION F: TEXT; BEGIN END;", ""), Err(17, " This Type is not expected !", 2)},
    TConfCase {"FunctionNameAsStatement", Prog("VAR dummy: INTEGER; FUNCTION F: INTEGER; BEGIN F := 1; END;", "F;"),
               Err(11, " No Assignement allowed !", 4)},
    TConfCase {"MissingArgument", Prog("PROCEDURE P(a, b: INTEGER); BEGIN END;", "P(1);"), Err(18, " Parameter expected !", 4)},
    TConfCase {"MissingBodyEnd", "PROGRAM T;\nPROCEDURE P; BEGIN OutI(1);\nBEGIN\nEND.", Err(5, "Semicolon expected !", 3)}));

INSTANTIATE_TEST_SUITE_P(Statements, SeqConformance, testing::Values(
    TConfCase {"IfWithoutElse", Prog("VAR i: INTEGER;", "i := 2; IF i = 1 THEN Out('a'); END; IF i = 2 THEN Out('b'); Out('c'); END;"), {"b", "c"}},
    TConfCase {"ElsifChain", Prog("VAR i: INTEGER;", "FOR i := 1 TO 4 DO IF i = 1 THEN Out('1'); ELSIF i = 2 THEN Out('2'); ELSIF i < 4 THEN Out('3'); END; END;"),
               {"1", "2", "3"}},
    TConfCase {"FirstTrueBranchOnly", Prog("", "IF TRUE THEN Out('a'); ELSIF TRUE THEN Out('b'); ELSE Out('c'); END;"), {"a"}},
    TConfCase {"EmptyStatements", Prog("", ";; OutI(1);; IF TRUE THEN ; END; OutI(2);"), {"1", "2"}},
    TConfCase {"WhileNeverRuns", Prog("VAR i: INTEGER;", "i := 5; WHILE i < 5 DO Out('body'); END; OutI(i);"), {"5"}},
    TConfCase {"RepeatUntilTrue", Prog("VAR i: INTEGER;", "i := 0; REPEAT i := i + 2; OutI(i); UNTIL i >= 5;"), {"2", "4", "6"}},
    TConfCase {"ForInsideProcedure", Prog("VAR g: INTEGER;\nFUNCTION Sum(n: INTEGER): INTEGER; VAR k, s: INTEGER; BEGIN s := 0; FOR k := 1 TO n DO s := s + k; END;"
               " FOR g := 1 TO 2 DO s := s * 2; END; Sum := s; END;", "OutI(Sum(4)); OutI(g);"), {"40", "3"}},
    TConfCase {"ForBodyChangesTheCounter", Prog("VAR i: INTEGER;", "FOR i := 1 TO 3 DO OutI(i); i := i + 1; END; OutI(i);"), {"1", "3", "5"}},
    TConfCase {"CaseEmptyElse", Prog("VAR i: INTEGER;", "CASE i OF 1: ; ELSE ; END; OutI(7);"), {"7"}},
    TConfCase {"CaseLabelNoConstant", Prog("CONST R = 1.5; VAR i: INTEGER;", "CASE i OF R: ; END;"), Err(17, " This Type is not expected !", 4)},
    TConfCase {"CaseLabelWithoutColon", Prog("VAR i: INTEGER;", "CASE i OF 1 ; END;"), Err(22, " ':' expectected !", 4)},
    TConfCase {"ForBoundsAreExpressions", Prog("VAR i, n: INTEGER;", "n := 2; FOR i := n - 1 TO n * 2 DO OutI(i); END;"), {"1", "2", "3", "4"}},
    TConfCase {"ForNeedsIntegerBounds", Prog("VAR i: INTEGER;", "FOR i := 1 TO 2.5 DO END;"), Err(17, " This Type is not expected !", 4)},
    TConfCase {"ForNeedsAVariable", Prog("CONST K = 1;", "FOR K := 1 TO 2 DO END;"), Err(17, " This Type is not expected !", 4)},
    TConfCase {"CaseRangesAndElse", Prog("VAR i: INTEGER;", "FOR i := 1 TO 7 DO CASE i OF 1, 3: BEGIN Out('odd'); END; 4..6: BEGIN Out('mid'); END; "
               "ELSE BEGIN OutI(i); END; END; END;"), {"odd", "2", "odd", "mid", "mid", "mid", "7"}},
    TConfCase {"CaseNoMatchNoElse", Prog("VAR i: INTEGER;", "i := 9; CASE i OF 1: BEGIN Out('x'); END; END; Out('after');"), {"after"}},
    TConfCase {"CaseFirstMatchWins", Prog("VAR i: INTEGER;", "i := 2; CASE i OF 1..3: BEGIN Out('a'); END; 2: BEGIN Out('b'); END; END;"), {"a"}},
    TConfCase {"CaseRealSelectorRefused", Prog("VAR r: DOUBLE;", "CASE r OF 1: ; END;"), Err(17, " This Type is not expected !", 4)},
    TConfCase {"MissingEnd", "PROGRAM T;\nBEGIN\nOutI(1);\n", Err(14, " Unexpected End of File !", 4)},
    TConfCase {"MissingWhileEnd", "PROGRAM T;\nBEGIN\nWHILE FALSE DO\nOutI(1);\n", Err(15, " END expected !", 5)},
    TConfCase {"MissingSemicolon", Prog("VAR i: INTEGER;", "i := 1\ni := 2;"), Err(5, "Semicolon expected !", 5)},
    TConfCase {"MissingUntil", Prog("", "REPEAT OutI(1); END;"), Err(16, " UNTIL expected !", 4)},
    TConfCase {"MissingThen", Prog("", "IF TRUE OutI(1); END;"), Err(26, " THEN expected !", 4)},
    TConfCase {"MissingPoint", "BEGIN\nEND;", Err(10, " Point expected !", 2)},
    TConfCase {"UndeclaredName", Prog("VAR i: INTEGER;", "i := 1;\nj := 2;"), Err(1, "Identifier unknown !", 5)},
    TConfCase {"HostReadOnlyVariable", Prog("", "RO := 1;"), Err(13, " Read Variable not allowed here !", 4)},
    TConfCase {"HostVariables", Prog("", "RW := RO + 1; OutI(RW * 2);"), {"156"}},
    TConfCase {"HaltStopsAtOnce", Prog("PROCEDURE P; BEGIN Out('in'); Halt; Out('not'); END;", "P; Out('not either');"), {"in", "STATE 5"}}));

INSTANTIATE_TEST_SUITE_P(RunTimeErrors, SeqConformance, testing::Values(
    TConfCase {"RealDivisionByZero", Prog("VAR r: DOUBLE;", "r := 0; OutI(1); OutR(1.5 / r); OutI(2);"), {"1", "STATE -1"}},
    TConfCase {"IntegerSlashByZero", Prog("VAR i: INTEGER;", "i := 0; OutR(1 / i);"), {"STATE -1"}},
    TConfCase {"ModByZero", Prog("VAR i: INTEGER;", "i := 0; OutI(7 MOD i);"), {"STATE -1"}},
    TConfCase {"DivisionByZeroInAFunction", Prog("VAR dummy: INTEGER; FUNCTION F(d: INTEGER): INTEGER; BEGIN F := 10 MOD d; END;", "OutI(F(3)); OutI(F(0)); OutI(3);"),
               {"1", "STATE -1"}},
    TConfCase {"EndlessRecursion", Prog("PROCEDURE R; BEGIN R; END;", "R;"), {"STATE -2"}},
    TConfCase {"DeepRecursionWithFrames", Prog("VAR depth: INTEGER;\nPROCEDURE R(s: STRING); VAR t: STRING; BEGIN depth := depth + 1; t := s; R(t); END;",
               "R('x');"), {"STATE -2"}},
    TConfCase {"ReferenceRecursion", Prog("VAR k: INTEGER;\nPROCEDURE P(VAR x: INTEGER); BEGIN x := x + 1; P(x); END;", "P(k);"), {"STATE -2"}},
    TConfCase {"DeepFunctionRecursion", Prog("VAR dummy: INTEGER; FUNCTION F(n: INTEGER): DOUBLE; BEGIN F := F(n + 1) + 1; END;", "OutR(F(0));"), {"STATE -2"}},
    TConfCase {"ExpressionBeyondTheDataStack", Prog("VAR s: STRING;", "OutI(1); s := " + NestedConcat(90) + "; OutI(2);"), {"1", "STATE -2"}},
    TConfCase {"RecursionJustWithinTheLimit", Prog("VAR dummy: INTEGER; FUNCTION D(n: INTEGER): INTEGER; BEGIN IF n = 0 THEN D := 0; ELSE D := D(n - 1) + 1; END; END;",
               "OutI(D(1000));"), {"1000"}}));

// Globals or locals larger than the data stack compile; the run stops with a
// stack error, and the stored code is refused when loaded.
TEST(SeqConformanceLimits, StorageBeyondTheDataStack)
{
    // the globals are allocated before the first statement runs
    const std::pair<QByteArray, QStringList> cases[] = {
        {Prog("VAR a: ARRAY [0..99] OF STRING; b: ARRAY [0..99] OF STRING;", "OutI(1); a[1] := 'x'; Out(a[1]);"), {"STATE -2"}},
        {Prog("PROCEDURE P; VAR a: ARRAY [0..99] OF STRING; BEGIN a[99] := 'x'; Out(a[99]); END;", "OutI(1); P; OutI(2);"), {"1", "STATE -2"}},
    };
    for (const auto& [src, expected] : cases) {
        TSeqTestHost h;
        ASSERT_EQ(h.Compile(src), 0) << src.constData();
        EXPECT_EQ(RunResult(h), expected) << src.constData();
        TTempDir dir;
        ASSERT_EQ(h.P.StoreCode(dir.File("g.cod")), 0);
        ASSERT_EQ(h.P.StoreDefinition(dir.File("g.def")), 0);
        TSeqTestHost l;
        l.P.InitParser(4096, 0x4FFF);
        ASSERT_EQ(l.P.LoadDefinition(dir.File("g.def"), true), 0);
        l.LinkHost();
        EXPECT_EQ(l.P.LoadCode(dir.File("g.cod"), 4096), 104) << src.constData();
        EXPECT_EQ(l.P.Code->LastAdr, 0);
    }
}

} // namespace
