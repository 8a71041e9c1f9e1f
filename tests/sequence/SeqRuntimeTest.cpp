// Run-time states, stacks, the step hand-over on the event loop and the
// protection of a running script.
#include "SeqTestHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <tuple>

using namespace jx::sequence;
using namespace jx::sequence::test;

namespace {

struct TStateCase {
    const char* Name;
    const char* Decls;
    const char* Body;
    int State;
};

void PrintTo(const TStateCase& c, std::ostream* os) { *os << c.Name; }

class SeqRunStates : public testing::TestWithParam<TStateCase> {};

TEST_P(SeqRunStates, EndInState)
{
    const TStateCase& c = GetParam();
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog(c.Decls, c.Body)), 0) << h.Error().toStdString();
    EXPECT_EQ(h.Run(), c.State);
}

INSTANTIATE_TEST_SUITE_P(Table, SeqRunStates, testing::Values(
    TStateCase {"Ends", "VAR i: INTEGER;", "i := 1;", stEnded},
    TStateCase {"RealDivByZero", "VAR r: DOUBLE;", "r := 0; r := 1 / r;", stDivByZero},
    TStateCase {"IntDivByZero", "VAR r: DOUBLE; i: INTEGER;", "i := 0; r := 5 / i;", stDivByZero},
    TStateCase {"ModByZero", "VAR i: INTEGER;", "i := 0; i := 5 MOD i;", stDivByZero},
    TStateCase {"IndexAboveHigh", "VAR a: ARRAY [1..3] OF INTEGER; i: INTEGER;", "i := 4; a[i] := 1;", stIndexError},
    TStateCase {"IndexBelowLow", "VAR a: ARRAY [1..3] OF INTEGER; i: INTEGER;", "i := 0; OutI(a[i]);", stIndexError},
    TStateCase {"IndexLastDimension", "VAR a: ARRAY [0..1, 0..1] OF INTEGER; i: INTEGER;", "i := 2; a[0, i] := 1;", stIndexError},
    TStateCase {"RecursionTooDeep", "VAR d: INTEGER;\nPROCEDURE R(n: INTEGER); BEGIN R(n + 1); END;", "R(0);", stStackError},
    TStateCase {"DataStackFull", "VAR d: INTEGER;\nPROCEDURE R; VAR s, t: STRING; BEGIN R; END;", "R;", stStackError},
    TStateCase {"GlobalsTooLarge",
                "VAR a: ARRAY [0..255, 0..9] OF DOUBLE;", "a[0, 0] := 1;", stStackError},
    TStateCase {"Halt", "", "Halt; Out('never');", stHalted}));

TEST(SeqRuntime, DivisionByZeroConsumesOperands)
{
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("VAR r: DOUBLE;", "r := 0; r := 2 / r;")), 0);
    h.Run();
    EXPECT_EQ(h.I.State(), stDivByZero);
    EXPECT_EQ(h.I.DataStack.eos, 8);   // only the global is left
}

TEST(SeqRuntime, RecursionDepthLimitIs2048Calls)
{
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("VAR depth: INTEGER;\nPROCEDURE R; BEGIN depth := depth + 1; R; END;", "R;")), 0);
    EXPECT_EQ(h.Run(), stStackError);
    EXPECT_EQ(h.RWValue, 0);
    int32_t depth = 0;
    h.I.LoadData(0, &depth, 4);
    EXPECT_EQ(depth, 2048);
}

// Hand-made code: stack underflows are run-time errors, not reads below the stack.
TEST(SeqRuntime, UnderflowsAreStackErrors)
{
    for (const FctType k : {IntOper, DoubleOper, StrOper, Ret, JmpC, Store}) {
        auto code = std::make_shared<TSeqCode>(8);
        InstrType i;
        i.Kind = k;
        i.Op = AddOp;
        i.B = 4;
        code->Code[0] = i;
        code->LastAdr = 1;
        TSeqInterpreter ip(256, 16, code);
        ip.StartInterpret();
        ip.RunSteps(10);
        EXPECT_EQ(ip.State(), stStackError) << int(k);
    }
}

TEST(SeqRuntime, ErrorInTheLastInstructionIsKept)
{
    auto code = std::make_shared<TSeqCode>(8);
    InstrType a, b, m;
    a.Kind = IntLit;
    a.A = 1;
    b.Kind = IntLit;
    m.Kind = IntOper;
    m.Op = ModOp;
    code->Code[0] = a;
    code->Code[1] = b;
    code->Code[2] = m;
    code->LastAdr = 3;
    TSeqInterpreter ip(256, 16, code);
    ip.StartInterpret();
    ip.RunSteps(10);
    EXPECT_EQ(ip.State(), stDivByZero);
}

TEST(SeqRuntime, RunWithoutCodeEnds)
{
    TSeqInterpreter ip(256, 16, nullptr);
    ip.StartInterpret();
    ip.RunSteps(10);
    EXPECT_EQ(ip.State(), stEnded);
    EXPECT_FALSE(ip.HasCode());
}

TEST(SeqRuntime, NativeExceptionStopsTheScript)
{
    TSeqTestHost h;
    h.ExtraHost = [](TSeqParser& p) { p.CreatCallFuncObj("Boom", "", [](TSeqInterpreter*) { throw std::runtime_error("x"); }); };
    ASSERT_EQ(h.Compile(Prog("", "Out('a'); Boom; Out('b');")), 0);
    EXPECT_EQ(h.Run(), stNativeError);
    EXPECT_EQ(h.Out, QStringList({"a"}));
}

TEST(SeqRuntime, ExecLocProcLeavesStacksAsTheyWere)
{
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("VAR n: INTEGER;\nPROCEDURE P; VAR k: INTEGER; BEGIN k := 2; n := n + k; END;", "")), 0);
    ASSERT_EQ(h.Run(), stEnded);
    const int eoe = h.I.ExecStack.eoe, eos = h.I.DataStack.eos;
    const int entry = h.P.GetParseObj("P")->lJmpAdr;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(h.I.ExecLocProc(entry));
    EXPECT_EQ(h.I.ExecStack.eoe, eoe);
    EXPECT_EQ(h.I.DataStack.eos, eos);
    int32_t n = 0;
    h.I.LoadData(0, &n, 4);
    EXPECT_EQ(n, 2000);
    EXPECT_FALSE(h.I.ExecLocProc(h.P.Code->LastAdr));
}

TEST(SeqRuntime, ExecLocProcAfterErrorRestoresStacks)
{
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("VAR z: INTEGER;\nPROCEDURE P; VAR k: INTEGER; BEGIN k := 1 MOD z; END;", "")), 0);
    ASSERT_EQ(h.Run(), stEnded);
    const int eoe = h.I.ExecStack.eoe, eos = h.I.DataStack.eos;
    EXPECT_FALSE(h.I.ExecLocProc(h.P.GetParseObj("P")->lJmpAdr));
    EXPECT_EQ(h.I.State(), stDivByZero);
    EXPECT_EQ(h.I.ExecStack.eoe, eoe);
    EXPECT_EQ(h.I.DataStack.eos, eos);
}

// Runs the event loop until the script is no longer running (or a time-out).
bool WaitForEnd(TSeqInterpreter& ip, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (ip.IsRunning() && !t.hasExpired(ms)) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !ip.IsRunning();
}

TEST(SeqRuntime, RunsOnTheEventLoopWithoutBlockingIt)
{
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("VAR i: INTEGER;", "WHILE TRUE DO i := i + 1; END;")), 0);
    h.I.SetState(stReady);
    h.I.StartInterpret();
    EXPECT_TRUE(h.I.IsRunning());
    bool fired = false;
    QTimer::singleShot(50, [&] { fired = true; h.I.Break(); });
    ASSERT_TRUE(WaitForEnd(h.I));
    EXPECT_TRUE(fired);
    EXPECT_EQ(h.I.State(), stBreak);
    int32_t i = 0;
    h.I.LoadData(0, &i, 4);
    EXPECT_GT(i, 0);
}

TEST(SeqRuntime, CompilingWhileRunningIsRefused)
{
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("VAR i: INTEGER;", "WHILE TRUE DO i := i + 1; END;")), 0);
    auto running = h.P.Code;
    h.I.SetState(stReady);
    h.I.StartInterpret();
    EXPECT_FALSE(h.P.InitParser(4096, 0x4FFF));
    EXPECT_FALSE(h.P.ResetParser());
    EXPECT_EQ(h.P.LoadCode("/nonexistent.cod", 4096), -1);
    EXPECT_EQ(h.P.Code, running);
    EXPECT_FALSE(h.I.SetCode(nullptr));
    h.I.Break();
    EXPECT_TRUE(h.P.InitParser(4096, 0x4FFF));
}

TEST(SeqRuntime, WaitCountsDownWithoutBlocking)
{
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("", "Out('start'); Wait(1); Out('done');")), 0);
    QStringList messages;
    h.I.SetOnSeqMessage([&](TSeqInterpreter*, const QString& t) { messages << t; });
    QElapsedTimer t;
    t.start();
    h.I.SetState(stReady);
    h.I.StartInterpret();
    ASSERT_TRUE(WaitForEnd(h.I));
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_EQ(h.I.State(), stEnded);
    EXPECT_EQ(h.Out, QStringList({"start", "done"}));
    ASSERT_GE(messages.size(), 2);
    EXPECT_TRUE(messages.first().startsWith("Wait("));
    EXPECT_TRUE(messages.last().isEmpty());
}

TEST(SeqRuntime, BreakDuringWaitEndsAtOnce)
{
    TSeqTestHost h;
    ASSERT_EQ(h.Compile(Prog("", "Wait(100); Out('never');")), 0);
    int calls = 0;
    h.I.SetOnSeqMessage([&](TSeqInterpreter*, const QString&) { ++calls; });
    h.I.SetState(stReady);
    h.I.StartInterpret();
    QTimer::singleShot(100, [&] { h.I.Break(); });
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(WaitForEnd(h.I));
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(h.I.State(), stBreak);
    EXPECT_EQ(h.I.ProcState(), 1);
    const int seen = calls;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(calls, seen);   // not called again
    h.I.SetState(stReady);
    h.I.StartInterpret();
    EXPECT_EQ(h.I.ProcState(), 0);
    h.I.Break();
}

TEST(SeqRuntime, NoStepWhileANativeRoutineRunsAModalLoop)
{
    TSeqTestHost h;
    QList<int> adrDuringModal;
    h.ExtraHost = [&](TSeqParser& p) {
        p.CreatCallFuncObj("Modal", "", [&](TSeqInterpreter* ip) {
            QEventLoop loop;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] { adrDuringModal << ip->ExecAdr(); });
            tick.start(5);
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
        });
    };
    ASSERT_EQ(h.Compile(Prog("", "Modal; Out('after');")), 0);
    h.I.SetState(stReady);
    h.I.StartInterpret();
    ASSERT_TRUE(WaitForEnd(h.I));
    EXPECT_EQ(h.I.State(), stEnded);
    EXPECT_EQ(h.Out, QStringList({"after"}));
    ASSERT_FALSE(adrDuringModal.isEmpty());
    for (int a : adrDuringModal) EXPECT_EQ(a, adrDuringModal.first());
}

TEST(SeqRuntime, HostVariablesAndReferenceSignature)
{
    TSeqTestHost h;
    h.ExtraHost = [](TSeqParser& p) {
        p.CreatFuncReturnObj("Poke", "sr", vtBool, [](TSeqInterpreter* ip) {
            TStackVar r = ip->PDoubleStackVar();
            TStackVar s = ip->PStrStackVar();
            s.SetStr(s.GetStr() + "!");
            r.SetDouble(r.GetDouble() * 2);
            ip->BoolToStack(true);
        });
    };
    const QStringList out = h.CompileRun(Prog("VAR s: STRING; r: DOUBLE; b: BOOLEAN;",
                                              "s := 'x'; r := 1.5; b := Poke(s, r); Out(s); OutR(r); OutB(b); RW := RO + 1; OutI(RW);"));
    EXPECT_EQ(out, QStringList({"x!", "3", "TRUE", "78"}));
    EXPECT_EQ(h.RWValue, 78);
}

} // namespace

namespace {

// Batch runs and single steps must give the same results.
TEST(SeqRuntime, BatchAndSingleStepsAgree)
{
    const QByteArray src = Prog(
        "VAR i, n: INTEGER; x: DOUBLE; b: BOOLEAN;\n"
        "PROCEDURE P(k: INTEGER); VAR j, m: INTEGER; BEGIN m := 0; FOR j := k TO k + 3 DO m := m - 2; END; OutI(m + j); END;",
        "n := 2147483640; FOR i := 1 TO 20 DO n := n + 1; x := x * 1.5 + 0.25; b := x > 3.5; P(i); END;\n"
        "OutI(n); OutR(x); OutB(b); OutB(i * 3 <= 63); OutI(i);");
    TSeqTestHost batch, single;
    ASSERT_EQ(batch.Compile(src), 0) << batch.Error().toStdString();
    ASSERT_EQ(single.Compile(src), 0);
    EXPECT_EQ(batch.Run(), stEnded);
    single.I.SetState(stReady);
    single.I.StartInterpret();
    for (int n = 0; n < 100000 && single.I.IsRunning(); ++n) single.I.RunSteps(1);
    EXPECT_EQ(single.I.State(), stEnded);
    EXPECT_EQ(batch.Out, single.Out);
    EXPECT_EQ(batch.Out.size(), 25);
}

// Batches that end inside a combined instruction's steps resume where they stopped.
TEST(SeqRuntime, SmallBatchesAgreeWithSingleSteps)
{
    const QByteArray src = Prog("VAR i, j, n: INTEGER;\n"
                                "PROCEDURE P(k: INTEGER); VAR a, m: INTEGER; BEGIN m := 0; FOR a := 1 TO k DO m := m + 3; END; OutI(m); END;",
                                "n := 0; FOR i := 1 TO 9 DO FOR j := 1 TO 4 DO n := n + 1; END; P(i); END; OutI(n);");
    TSeqTestHost single;
    ASSERT_EQ(single.Compile(src), 0) << single.Error().toStdString();
    single.I.SetState(stReady);
    single.I.StartInterpret();
    for (int n = 0; n < 100000 && single.I.IsRunning(); ++n) single.I.RunSteps(1);
    ASSERT_EQ(single.I.State(), stEnded);
    for (int batchSize : {2, 3, 4, 5, 7, 11}) {
        TSeqTestHost batch;
        ASSERT_EQ(batch.Compile(src), 0);
        batch.I.SetState(stReady);
        batch.I.StartInterpret();
        for (int n = 0; n < 100000 && batch.I.IsRunning(); ++n) batch.I.RunSteps(batchSize);
        EXPECT_EQ(batch.I.State(), stEnded) << batchSize;
        EXPECT_EQ(batch.Out, single.Out) << batchSize;
    }
}

} // namespace

namespace {

// Batch runs combine common instruction sequences and pass over line marks
// that no one is told of; each of these programs gives, in batch runs and in
// single steps, the same output, the same final state and (with a line
// handler) the same line reports.
struct TBatchCase {
    const char* Name;
    const char* Decls;
    const char* Body;
};

void PrintTo(const TBatchCase& c, std::ostream* os) { *os << c.Name; }

class SeqBatchAgrees : public testing::TestWithParam<std::tuple<TBatchCase, bool>> {};

TEST_P(SeqBatchAgrees, WithSingleSteps)
{
    const auto& [c, lineHandler] = GetParam();
    const QByteArray src = Prog(c.Decls, c.Body);
    TSeqTestHost batch, single;
    ASSERT_EQ(batch.Compile(src), 0) << batch.Error().toStdString();
    ASSERT_EQ(single.Compile(src), 0);
    QList<int> batchLines, singleLines;
    if (lineHandler) {
        batch.I.OnNewLine = [&](TSeqInterpreter*, int l) { batchLines << l; };
        single.I.OnNewLine = [&](TSeqInterpreter*, int l) { singleLines << l; };
    }
    const int state = batch.Run();
    single.I.SetState(stReady);
    single.I.StartInterpret();
    for (int n = 0; n < 2000000 && single.I.IsRunning(); ++n) single.I.RunSteps(1);
    EXPECT_EQ(state, single.I.State());
    EXPECT_EQ(batch.Out, single.Out);
    EXPECT_FALSE(batch.Out.isEmpty());
    EXPECT_EQ(batchLines, singleLines);
    EXPECT_EQ(lineHandler, !batchLines.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Programs, SeqBatchAgrees, testing::Combine(testing::Values(
    TBatchCase{"global loops", "VAR i, n: INTEGER;",
               "n := 0; FOR i := 1 TO 10 DO n := n + 3; END; OutI(n); OutI(i);\n"
               "FOR i := 5 TO 4 DO n := 0; END; OutI(n); OutI(i);\n"
               "FOR i := 1 TO 10 DO i := i + 2; OutI(i); END;"},
    TBatchCase{"local loops and operands",
               "PROCEDURE P(k: INTEGER); VAR j, m: INTEGER; x: DOUBLE;\n"
               "BEGIN m := 7; FOR j := k TO k + 4 DO m := m * 3; END; OutI(m); OutI(j);\n"
               "OutI(k + 5); OutI(k - 5); OutI(k * 5); OutB(k < 3); OutB(k > 3); OutB(k = 3); OutB(k <> 3);\n"
               "OutB(k <= 3); OutB(k >= 3); x := k; OutR(x + 0.5); OutR(x - 0.5); OutR(x * 0.5);\n"
               "OutB(x < 2.5); OutB(x > 2.5); OutB(x = 3.0); OutB(x <> 3.0); OutB(x <= 3.0); OutB(x >= 3.5); END;",
               "P(2); P(3); P(4); P(-2147483647);"},
    TBatchCase{"global reals", "VAR i: INTEGER; x: DOUBLE;",
               "x := 1; FOR i := 1 TO 50 DO x := x * 0.999 + 0.5; END; OutR(x); OutB(x > 10.5);\n"
               "OutB(x < 10.5); OutR(x - 0.25); OutB(x = 0.0); OutB(x <> 0.0); OutB(x >= 0.0); OutB(x <= 0.0);"},
    TBatchCase{"recursion and unset results",
               "VAR r: INTEGER;\n"
               "FUNCTION Fib(n: INTEGER): INTEGER; BEGIN IF n < 2 THEN Fib := n; ELSE Fib := Fib(n - 1) + Fib(n - 2); END; END;\n"
               "FUNCTION Unset(n: INTEGER): INTEGER; VAR a: INTEGER; s: STRING; BEGIN IF n > 100 THEN Unset := 1; END; OutI(a); Out(s); END;\n"
               "FUNCTION UnsetReal: DOUBLE; BEGIN END;",
               "r := Fib(15); OutI(r); OutI(Unset(1)); OutI(Unset(2) + Fib(3)); OutR(UnsetReal);"},
    TBatchCase{"branches, copies and returns",
               "VAR i, g: INTEGER; x, y: DOUBLE;\n"
               "FUNCTION Pick(n: INTEGER): INTEGER; BEGIN IF n >= 3 THEN Pick := n; ELSE Pick := n - 10; END; END;\n"
               "FUNCTION Copy(v: DOUBLE; k: INTEGER): DOUBLE; VAR w: DOUBLE; j, m: INTEGER;\n"
               "BEGIN w := v; Copy := w; j := k; m := j; OutI(m); m := j * k; OutI(m); m := j - k; OutI(m); END;\n"
               "PROCEDURE Show; BEGIN OutI(g); END;",
               "x := 1.5; FOR i := 1 TO 6 DO g := Pick(i); Show; IF g = 4 THEN OutI(100); END;\n"
               "IF g <> 5 THEN OutI(200); ELSE OutI(300); END; IF g <= -8 THEN OutI(400); END; IF g > 5 THEN OutI(500); END;\n"
               "IF g < 4 THEN OutI(600); END; x := x * 2.5 - 0.75; y := x + 1.25 * 2.0; OutR(Copy(x, i)); OutR(y); END;\n"
               "y := x - 0.5 + 0.25; OutR(y); y := x * 0.5 * 3.0; OutR(y);"},
    TBatchCase{"increments ending loop bodies",
               "VAR i, j, n: INTEGER;\n"
               "PROCEDURE P(k: INTEGER); VAR a, b, m: INTEGER;\n"
               "BEGIN m := 0; FOR a := 1 TO k DO FOR b := a TO k DO m := m + 2; END; m := m - 1; END; OutI(m); END;",
               "n := 2147483600; FOR i := 1 TO 4 DO FOR j := 1 TO 30 DO n := n + 1; END; n := n - 7; END; OutI(n);\n"
               "FOR i := 1 TO 3 DO j := i; n := n + i; END; OutI(n); OutI(i); OutI(j); P(5); P(0);"},
    TBatchCase{"recursion beyond the stack",
               "VAR r: INTEGER; FUNCTION Deep(n: INTEGER): INTEGER; BEGIN Deep := Deep(n + 1) + 1; END;",
               "OutI(1); r := Deep(0); OutI(r);"}),
    testing::Bool()));

} // namespace
