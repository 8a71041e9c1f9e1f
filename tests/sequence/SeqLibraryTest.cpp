// The built-in library: parse routines, texts, mathematics hooks, text files
// in a temporary folder and the port routines over a pseudo-terminal.
#include "SeqTestHost.h"

#include "bus/RS232Device.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace jx::sequence;
using namespace jx::sequence::test;
using jx::testsupport::TTempDir;

using jx::testsupport::TPtyPair;

namespace {

struct TLibCase {
    const char* Name;
    const char* Decls;
    const char* Body;
    QStringList Expected;
};

void PrintTo(const TLibCase& c, std::ostream* os) { *os << c.Name; }

class SeqBuiltins : public testing::TestWithParam<TLibCase> {};

TEST_P(SeqBuiltins, GiveKnownResults)
{
    const TLibCase& c = GetParam();
    TSeqTestHost h;
    EXPECT_EQ(h.CompileRun(Prog(c.Decls, c.Body)), c.Expected) << h.Error().toStdString();
}

const char* const kParseVars = "VAR s, w: STRING; r: DOUBLE; i: INTEGER; ok: BOOLEAN;";

INSTANTIATE_TEST_SUITE_P(Parse, SeqBuiltins, testing::Values(
    TLibCase {"ParseDouble", kParseVars, "s := '  1.5 2.5'; ok := ParseDouble(s, r); OutB(ok); OutR(r); Out('[' + s + ']');",
              {"TRUE", "1.5", "[ 2.5]"}},
    TLibCase {"ParseDoubleExponent", kParseVars, "s := '-2.5e-1x'; ok := ParseDouble(s, r); OutB(ok); OutR(r); Out(s);", {"TRUE", "-0.25", "x"}},
    TLibCase {"ParseDoubleLetters", kParseVars, "r := 7; s := 'abc'; OutB(ParseDouble(s, r)); OutR(r); Out(s);", {"FALSE", "7", "abc"}},
    TLibCase {"ParseDoubleEmpty", kParseVars, "s := '   '; OutB(ParseDouble(s, r));", {"FALSE"}},
    TLibCase {"ParseInt", kParseVars, "s := '12x'; OutB(ParseInt(s, i)); OutI(i); Out(s);", {"TRUE", "12", "x"}},
    TLibCase {"ParseIntLetters", kParseVars, "i := 3; s := 'x12'; OutB(ParseInt(s, i)); OutI(i); Out(s);", {"FALSE", "3", "x12"}},
    TLibCase {"ParseIntTooBig", kParseVars, "i := 3; s := '99999999999'; OutB(ParseInt(s, i)); OutI(i);", {"FALSE", "3"}},
    TLibCase {"ParseStr", kParseVars, "s := '  ab cd'; OutB(ParseStr(s, w)); Out(w); Out('[' + s + ']'); s := ''; OutB(ParseStr(s, w));",
              {"TRUE", "ab", "[ cd]", "FALSE"}},
    TLibCase {"ParseChar", kParseVars, "s := '  xy'; OutB(ParseChar(s, w)); Out(w); Out(s); s := ''; OutB(ParseChar(s, w));",
              {"TRUE", "x", "y", "FALSE"}},
    TLibCase {"ParseUntilChar", kParseVars, "s := 'a;b'; OutB(ParseUntilChar(s, w, ';')); Out(w); Out(s); OutB(ParseUntilChar(s, w, ';')); Out(s);",
              {"TRUE", "a", "b", "FALSE", "b"}}));

INSTANTIATE_TEST_SUITE_P(Texts, SeqBuiltins, testing::Values(
    TLibCase {"UpStrCodePage", "", "Out(UpStr('a' + CHR(129) + CHR(132) + CHR(148) + CHR(130) + CHR(133)));",
              {QString::fromLatin1("A\x9A\x8E\x99" "EA")}},
    TLibCase {"AddIntWiderThanField", "", "Out(AddInt(-12345, 3)); Out(AddInt(7, 3));", {"-12345", "  7"}},
    TLibCase {"AddDouble", "", "Out(AddDouble(-1.25, 0, 1)); Out(AddDouble(2, 6, 0));", {"-1.3", "     2"}},
    TLibCase {"GetFileNameIsEmpty", "", "OutI(length(GetFileName('a', 'b')));", {"0"}},
    TLibCase {"Constants", "", "OutI(Com1 + Com4); Out(Esc + F1 + F10); OutI(Input); OutI(Output);", {"5", "EscF1F10", "0", "1"}},
    TLibCase {"SeqTime", "", "OutB(SeqTime >= 0); OutB(length(AddTime) > 0); OutB(length(AddDate) > 0);", {"TRUE", "TRUE", "TRUE"}},
    TLibCase {"RoundOutOfRange", "", "OutI(Round(1E12)); OutI(TRUNC(-1E12));", {"0", "0"}}));

TEST(SeqBuiltinsHooks, MathErrorsGoToTheHook)
{
    TSeqTestHost h;
    EXPECT_EQ(h.CompileRun(Prog("", "OutR(SQRT(-1)); OutR(LN(0)); OutR(SQRT(4));")), QStringList({"0", "0", "2"}));
    EXPECT_EQ(h.MathErrors, 2);
}

// ---- text files -------------------------------------------------------------

QByteArray Quoted(const QString& s) { return "'" + s.toLatin1() + "'"; }

TEST(SeqTextFiles, WriteAppendAndReadBack)
{
    TTempDir dir;
    const QByteArray f = Quoted(dir.File("out.txt"));
    TSeqTestHost h;
    const QStringList out = h.CompileRun(Prog("VAR t: TEXT; s: STRING;",
        "Open(t, " + f + ", Output); Writeln(t, 'one'); Write(t, 'tw'); Writeln(t, 'o'); Close(t);\n"
        "Append(t, " + f + "); Writeln(t, 'three'); Close(t);\n"
        "OutB(FileExist(" + f + "));\n"
        "Open(t, " + f + ", Input); WHILE NOT eof(t) DO Readln(t, s); Out(s); END; Close(t);"));
    EXPECT_EQ(out, QStringList({"TRUE", "one", "two", "three"}));
    QFile file(dir.File("out.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "one\r\ntwo\r\nthree\r\n");
    for (int r : h.IOResults) EXPECT_EQ(r, 0);
}

TEST(SeqTextFiles, ReadsLinesEndedByLfAndCutsAt255)
{
    TTempDir dir;
    QFile file(dir.File("in.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a\nb\r\n" + QByteArray(300, 'x') + "\n");
    file.close();
    TSeqTestHost h;
    const QStringList out = h.CompileRun(Prog("VAR t: TEXT; s: STRING;",
        "Open(t, " + Quoted(file.fileName()) + ", Input); WHILE NOT eof(t) DO Readln(t, s); OutI(length(s)); END; Close(t);"));
    EXPECT_EQ(out, QStringList({"1", "1", "255"}));
}

struct TFileErrCase {
    const char* Name;
    const char* Body;
    int State;
    int FirstIO;
};

void PrintTo(const TFileErrCase& c, std::ostream* os) { *os << c.Name; }

class SeqTextFileErrors : public testing::TestWithParam<TFileErrCase> {};

TEST_P(SeqTextFileErrors, EndInState)
{
    const TFileErrCase& c = GetParam();
    TTempDir dir;
    QByteArray body = c.Body;
    body.replace("DIR", dir.Path().toLatin1());
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("VAR t: TEXT; s: STRING;", body)), 0) << h.Error().toStdString();
    EXPECT_EQ(h.Run(), c.State);
    ASSERT_FALSE(h.IOResults.isEmpty());
    EXPECT_EQ(h.IOResults.first(), c.FirstIO);
}

INSTANTIATE_TEST_SUITE_P(Table, SeqTextFileErrors, testing::Values(
    TFileErrCase {"WriteUnopened", "Writeln(t, 'x');", stNativeError, -1},
    TFileErrCase {"WriteToReadFile", "Open(t, 'DIR/none', Output); Close(t); Open(t, 'DIR/none', Input); Write(t, 'x');", stNativeError, 0},
    TFileErrCase {"CloseUnopened", "Close(t);", stNativeError, 103},
    TFileErrCase {"ReadUnopened", "Readln(t, s);", stEnded, -2},
    TFileErrCase {"EofUnopened", "WHILE NOT eof(t) DO END;", stEnded, -1},
    TFileErrCase {"OpenMissingForReading", "Open(t, 'DIR/missing.txt', Input);", stEnded, 2},
    TFileErrCase {"AppendMissingFolder", "Append(t, 'DIR/no/such/file.txt'); Out('never');", stHalted, 3}));

TEST(SeqTextFiles, LocalTextVariablesStartClosed)
{
    // A's file record would be found again in B's frame if locals kept old bytes.
    TTempDir dir;
    const QByteArray f = Quoted(dir.File("a.txt"));
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("VAR d: INTEGER;\n"
                             "PROCEDURE A; VAR t: TEXT; BEGIN Open(t, " + f + ", Output); END;\n"
                             "PROCEDURE B; VAR u: TEXT; BEGIN Writeln(u, 'oops'); END;",
                             "A; B;")), 0);
    EXPECT_EQ(h.Run(), stNativeError);
    h.I.CloseOpenFiles();
    QFile file(dir.File("a.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "");
}

TEST(SeqTextFiles, ACopyClosedElsewhereIsNoLongerOpen)
{
    TTempDir dir;
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("VAR t, c: TEXT;", "Open(t, " + Quoted(dir.File("c.txt")) + ", Output); c := t; Close(c); Writeln(t, 'x');")), 0);
    EXPECT_EQ(h.Run(), stNativeError);
}

TEST(SeqTextFiles, ReopeningAVariableClosesItsFile)
{
    TTempDir dir;
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("VAR t: TEXT;", "Open(t, " + Quoted(dir.File("1.txt")) + ", Output); Writeln(t, 'a');\n"
                             "Open(t, " + Quoted(dir.File("2.txt")) + ", Output); Writeln(t, 'b'); Close(t);")), 0);
    EXPECT_EQ(h.Run(), stEnded);
    EXPECT_TRUE(h.I.FileList().empty());
    QFile first(dir.File("1.txt"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "a\r\n");
}

TEST(SeqTextFiles, FreshRunClosesFilesLeftOpen)
{
    TTempDir dir;
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("VAR t: TEXT;", "Open(t, " + Quoted(dir.File("o.txt")) + ", Output); Writeln(t, 'kept');")), 0);
    EXPECT_EQ(h.Run(), stEnded);
    EXPECT_EQ(h.I.FileList().size(), 1u);
    h.Run();   // the fresh run closes (and flushes) the first file
    EXPECT_EQ(h.I.FileList().size(), 1u);
    h.I.CloseOpenFiles();
    EXPECT_TRUE(h.I.FileList().empty());
    QFile file(dir.File("o.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "kept\r\n");
}

// ---- ports ------------------------------------------------------------------

TEST(SeqPorts, SerialSendAndReceiveOverAPty)
{
    TPtyPair pty(true);
    ASSERT_TRUE(pty.IsValid());
    jx::bus::TRS232Device::SetComPortPath(7, pty.SlavePath());
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("VAR s: STRING;",
                             "RS232Open(1, 7, 9600, 8, 1, 'none', 'none', 'crlf', 500);\n"
                             "RS232Open(1, 7, 4800, 7, 2, 'ODD', 'NONE', 'CR', 10);\n"
                             "PortSend(1, 'hello'); s := PortReceive(1); Out(s); Out(PortReceive(2)); PortSend(9, 'x');")), 0);
    pty.Write("pong\r\n");
    EXPECT_EQ(h.Run(), stEnded);
    EXPECT_EQ(h.Out, QStringList({"pong", ""}));
    // the second RS232Open changed nothing: CR LF is still the terminator
    EXPECT_EQ(pty.Read(7, 2000), "hello\r\n");
    jx::bus::TRS232Device::ResetComPortPaths();
}

TEST(SeqPorts, ReceiveWithoutTerminatorGivesWhatCameUntilTimeOut)
{
    TPtyPair pty(true);
    ASSERT_TRUE(pty.IsValid());
    jx::bus::TRS232Device::SetComPortPath(8, pty.SlavePath());
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("", "RS232Open(2, 8, 9600, 8, 1, 'NONE', 'NONE', 'LF', 200); Out(PortReceive(2));")), 0);
    pty.Write("partial");
    EXPECT_EQ(h.Run(), stEnded);
    EXPECT_EQ(h.Out, QStringList({"partial"}));
    jx::bus::TRS232Device::ResetComPortPaths();
}

TEST(SeqPorts, GpibWithoutBoardTransfersNothing)
{
    TSeqTestHost h;
    EXPECT_EQ(h.CompileRun(Prog("", "IEEEOpen(3, 5, 'EOILF', 100); PortSend(3, 'x'); OutI(length(PortReceive(3)));")), QStringList({"0"}));
    ASSERT_NE(h.Lib.Port(3), nullptr);
    EXPECT_EQ(h.Lib.Port(4), nullptr);
}

} // namespace
