// Every compile error: its code, its fixed text and the error line.
#include "SeqTestHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace jx::sequence;
using namespace jx::sequence::test;

namespace {

struct TErrCase {
    int Code;
    const char* Source;
    const char* Text;
};

void PrintTo(const TErrCase& c, std::ostream* os) { *os << c.Code << ": " << c.Source; }

class SeqCompileErrors : public testing::TestWithParam<TErrCase> {};

TEST_P(SeqCompileErrors, ReportFirstErrorWithText)
{
    const TErrCase& c = GetParam();
    TSeqTestHost h;
    h.ExtraHost = [](TSeqParser& p) { p.CreatCallFuncObj("Bad", "X", [](TSeqInterpreter*) {}); };
    EXPECT_EQ(h.Compile(c.Source), c.Code);
    EXPECT_EQ(h.P.ErrorCount, 1);
    EXPECT_EQ(h.Error().toStdString(), c.Text);
    EXPECT_EQ(h.P.Scanner->ErrorAnsiString.toStdString(), std::string("1 ") + c.Text);
}

INSTANTIATE_TEST_SUITE_P(Table, SeqCompileErrors, testing::Values(
    TErrCase {1, "BEGIN x := 1; END.", "Identifier unknown !"},
    TErrCase {2, "PROCEDURE P BEGIN END; BEGIN END.", "Left Parenthesis expected !"},
    TErrCase {3, "VAR i: INTEGER; BEGIN i := ); END.", "ErrorCount in Expression"},
    TErrCase {3, "CONST c = -'a'; BEGIN END.", "ErrorCount in Expression"},
    TErrCase {5, "VAR i: INTEGER; BEGIN i := 1 i := 2; END.", "Semicolon expected !"},
    TErrCase {5, "PROCEDURE P(a: INTEGER b: INTEGER); BEGIN END; BEGIN END.", "Semicolon expected !"},
    TErrCase {6, "VAR i: INTEGER; BEGIN WHILE i < 1 i := 1; END; END.", "<DO> expected !"},
    TErrCase {7, "CONST c = x; BEGIN END.", "Number expected !"},
    TErrCase {9, "VAR i: INTEGER; BEGIN i = 1; END.", "  :=  expected !"},
    TErrCase {10, "BEGIN END;", " Point expected !"},
    TErrCase {11, "VAR d: INTEGER; FUNCTION F: INTEGER; BEGIN F := 1; END; BEGIN F := 2; END.", " No Assignement allowed !"},
    TErrCase {12, "PROGRAM T; x.", " begin expected !"},
    TErrCase {12, "FUNCTION F: INTEGER; BEGIN F := 1; END; BEGIN END.", " begin expected !"},
    TErrCase {13, "BEGIN RO := 1; END.", " Read Variable not allowed here !"},
    TErrCase {14, "VAR i: INTEGER; BEGIN i := 1", " Unexpected End of File !"},
    TErrCase {14, "BEGIN END", " Unexpected End of File !"},
    TErrCase {15, "VAR i: INTEGER; BEGIN WHILE i < 1 DO i := 1; UNTIL i = 1; END.", " END expected !"},
    TErrCase {15, "VAR i: INTEGER; BEGIN IF i = 1 THEN ELSE", " END expected !"},
    TErrCase {16, "BEGIN REPEAT END; END.", " UNTIL expected !"},
    TErrCase {17, "VAR i: INTEGER; BEGIN i := 2.5; END.", " This Type is not expected !"},
    TErrCase {17, "VAR i: INTEGER; BEGIN IF i THEN END; END.", " This Type is not expected !"},
    TErrCase {17, "VAR s: STRING; BEGIN s := NOT 'a'; END.", " This Type is not expected !"},
    TErrCase {17, "VAR r: DOUBLE; BEGIN FOR r := 1 TO 2 DO END; END.", " This Type is not expected !"},
    TErrCase {18, "BEGIN OutI; END.", " Parameter expected !"},
    TErrCase {19, "VAR i, : INTEGER; BEGIN END.", " Identifier expected !"},
    TErrCase {19, "PROGRAM ; BEGIN END.", " Identifier expected !"},
    TErrCase {20, "CONST c 5; BEGIN END.", " = expectected !"},
    TErrCase {21, "VAR i: FOO; BEGIN END.", " Type = [ REAL , INTEGER, BOOLEAN ] expected !"},
    TErrCase {22, "VAR i INTEGER; BEGIN END.", " ':' expectected !"},
    TErrCase {23, "VAR i, i: INTEGER; BEGIN END.", " Identifer I already defined !"},
    TErrCase {23, "VAR sqrt: INTEGER; BEGIN END.", " Identifer SQRT already defined !"},
    TErrCase {24, "BEGIN Bad(1); END.", " Internal ErrorCount : Illegal Parameter Definition "},
    TErrCase {25, "VAR b: BOOLEAN; BEGIN b := TRUE = FALSE; END.", " Illegal Operation"},
    TErrCase {25, "VAR b: BOOLEAN; BEGIN b := 'a' < 'b'; END.", " Illegal Operation"},
    TErrCase {26, "VAR i: INTEGER; BEGIN IF i = 1 i := 2; END; END.", " THEN expected !"},
    TErrCase {27, "VAR s: STRING; BEGIN s := 'a' * 'b'; END.", " Operation with this Type not possible ! "},
    TErrCase {27, "VAR r: DOUBLE; BEGIN r := 2.5 MOD 2.0; END.", " Operation with this Type not possible ! "},
    TErrCase {30, "CONST c = 1E+5; BEGIN END.", " Illegal Number Format "},
    TErrCase {30, "VAR i: INTEGER; BEGIN i := $123456789; END.", " Illegal Number Format "},
    TErrCase {31, "CONST s = 'abc\n'; BEGIN END.", " AnsiString constant exceeds line"},
    TErrCase {31, "BEGIN Out('abc\r\n'); END.", " AnsiString constant exceeds line"},
    TErrCase {32, "VAR i: INTEGER; BEGIN i := (1 + 2; END.", "Right Parenthesis expected !"},
    TErrCase {44, "VAR a, b: ARRAY [1..2] OF INTEGER; BEGIN END.", " [ expected"},
    TErrCase {44, "VAR a: ARRAY [1..2] OF INTEGER; BEGIN OutI(a); END.", " [ expected"},
    TErrCase {45, "VAR a: ARRAY [1..2; BEGIN END.", " ] expected"},
    TErrCase {46, "VAR a: ARRAY [1 2] OF INTEGER; BEGIN END.", " '..' expected"},
    TErrCase {47, "VAR a: ARRAY [3..2] OF INTEGER; BEGIN END.", "Lower Bound greater then higher Bound"},
    TErrCase {48, "VAR a: ARRAY [1..3] OF INTEGER; BEGIN a[4] := 1; END.", "Range Check error"},
    TErrCase {49, "VAR i: INTEGER; BEGIN FOR i := 1 DO END; END.", "TO expected "},
    TErrCase {50, "VAR m: ARRAY [1..2, 1..2] OF INTEGER; BEGIN m[1] := 1; END.", "additional Index expected "},
    TErrCase {100, "PROCEDURE P(VAR v: INTEGER); BEGIN END; BEGIN P(1); END.", " Variable expected "},
    TErrCase {100, "VAR b: BOOLEAN; BEGIN b := ParseInt(Esc, RW); END.", " Variable expected "},
    TErrCase {101, "VAR a: ARRAY [1..2] INTEGER; BEGIN END.", " OF expected"}));

TEST(SeqCompileErrors, IdentifierBufferFull)
{
    QByteArray src = "VAR ";
    for (int i = 0; i < 1500; ++i) src += "NAME" + QByteArray::number(i) + (i < 1499 ? "," : "");
    src += ": INTEGER; BEGIN END.";
    TSeqTestHost h;
    EXPECT_EQ(h.Compile(src), 35);
    EXPECT_EQ(h.Error(), " Identbuffer exceeds Length");
}

TEST(SeqCompileErrors, OnlyTheFirstErrorIsReported)
{
    TSeqTestHost h;
    int calls = 0;
    h.P.Scanner->FOnError = [&](void*, QPoint pos, int n, const QString&) {
        ++calls;
        EXPECT_EQ(n, 1);
        EXPECT_EQ(pos.y(), 1);   // the second line
    };
    EXPECT_EQ(h.Compile("VAR i: INTEGER;\nBEGIN x := 1; y := 2 z; END."), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(h.P.ErrorCount, 1);
    // the compiler is usable again after an error
    EXPECT_EQ(h.Compile(Prog("", "OutI(1);")), 0);
}

TEST(SeqCompileErrors, QuietModeWritesErrorFile)
{
    TSeqTestHost h;
    const QString file = QDir::tempPath() + "/jxseq-errmsg-" + QString::number(QCoreApplication::applicationPid()) + ".txt";
    h.P.ErrMsgFile = file;
    h.P.Scanner->Quite = true;
    EXPECT_EQ(h.Compile("BEGIN\nx := 1; END."), 1);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("2:")) ;
    f.close();
    QFile::remove(file);
}

// Body of "i := 1;" statements: 10 instructions around, 3 per assignment, 2 per Halt.
QByteArray Sized(int assignments, int halts)
{
    QByteArray b;
    for (int i = 0; i < assignments; ++i) b += "i := 1;\n";
    for (int i = 0; i < halts; ++i) b += "Halt;\n";
    return "VAR i: INTEGER;\nBEGIN\n" + b + "END.";
}

TEST(SeqCompileErrors, CodeStoreLimit)
{
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Sized(1361, 1)), 0);
    EXPECT_EQ(h.P.Code->LastAdr, 4095);
    EXPECT_NE(h.Compile(Sized(1362, 0)), 0);
    EXPECT_EQ(h.P.ErrorCount, 1);
    EXPECT_EQ(h.Error(), "Sequence too big");
    EXPECT_EQ(h.P.Scanner->ErrorAnsiString, "32 Sequence too big");
}

TEST(SeqCompileErrors, HostObjectEnteredTwice)
{
    TSeqParser p("JXSeq 1.0", false);
    p.InitParser(16, 100);
    p.CreateIntConst("K", 1);
    EXPECT_EQ(p.ErrorCount, 0);
    p.CreateIntConst("k", 2);
    EXPECT_EQ(p.ErrorCode, 23);
    EXPECT_EQ(p.ErrorMsg(), " Identifer K already defined !");
}

TEST(SeqCompileErrors, DeepNestingIsRefusedNotACrash)
{
    TSeqTestHost h;
    EXPECT_NE(h.Compile(Prog("VAR i: INTEGER;", "i := " + QByteArray(100000, '(') + "1;")), 0);
    QByteArray ifs;
    for (int i = 0; i < 5000; ++i) ifs += "IF i = 0 THEN ";
    EXPECT_NE(h.Compile(Prog("VAR i: INTEGER;", ifs)), 0);
}

} // namespace
