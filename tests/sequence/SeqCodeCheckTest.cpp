// What a code file must pass before it runs: operand ranges, targets, and the
// exec-stack discipline of calls and returns; and what the interpreter does
// with a return that does not go back behind a call. Damaged files end in the
// loader's errors, damaged code in the stack error, in the batch path and in
// the single-step path alike.
#include "SeqFuzz.h"

#include "sequence/SeqCodeCheck.h"
#include "tests/support/FuzzInputs.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace jx::sequence;
using jx::testsupport::TTempDir;

namespace {

// A host with output routines only, nothing that reaches files or windows:
// a damaged code file may bind any of its calls to any of them.
struct THost {
    TSeqParser P {"JXSeq 1.0", false};
    TSeqInterpreter I {0x4FFF, 4096, nullptr};
    QStringList Out;

    void Enter(bool link)
    {
        P.SetInitFunc([](TSeqInterpreter*) {});
        P.SetExitFunc([](TSeqInterpreter*) {});
        const FuncType out = [this](TSeqInterpreter* ip) { Out << QString::fromLatin1(ip->StrFromStack()); };
        const FuncType outI = [this](TSeqInterpreter* ip) { Out << QString::number(ip->IntFromStack()); };
        const FuncType outR = [this](TSeqInterpreter* ip) { Out << QString::number(ip->DoubleFromStack(), 'g', 15); };
        if (link) {
            P.Link("Out", out);
            P.Link("OutI", outI);
            P.Link("OutR", outR);
            return;
        }
        P.CreatCallFuncObj("Out", "S", out);
        P.CreatCallFuncObj("OutI", "I", outI);
        P.CreatCallFuncObj("OutR", "R", outR);
    }

    // Loads the pair as the program does; the load result.
    int Load(const QString& def, const QString& cod)
    {
        P.InitParser(4096, 0x4FFF);
        P.LoadDefinition(def, true);
        Enter(true);
        const int r = P.LoadCode(cod, 4096);
        I.SetCode(P.Code);
        return r;
    }

    // The same from the files' bytes.
    int LoadBytes(const QByteArray& def, const QByteArray& cod)
    {
        P.InitParser(4096, 0x4FFF);
        P.LoadDefinitionFromBytes(def, true);
        Enter(true);
        const int r = P.LoadCodeFromBytes(cod, 4096);
        I.SetCode(P.Code);
        return r;
    }

    // Runs the main program for at most MaxSteps steps, in batches or one step at a time;
    // the steps taken. A run still going at the bound is stopped.
    long Run(bool batch, long MaxSteps)
    {
        Out.clear();
        I.SetState(stReady);
        I.StartInterpret();
        long n = 0;
        while (I.IsRunning() && n < MaxSteps) n += std::max(1, I.RunSteps(batch ? 1000 : 1));
        if (I.IsRunning()) I.Break();
        return n;
    }
};

// Real scripts with routines (locals, reference parameters, recursion, local
// and global arrays, strings), loops and branches of every kind.
const QByteArray kScripts[] = {
    "PROGRAM A;\nCONST N = 4; SC = 'abc';\n"
    "VAR i, j: INTEGER; r: DOUBLE; s: STRING; a: ARRAY [0..3, 1..2] OF INTEGER; b: BOOLEAN;\n"
    "PROCEDURE P(VAR v: INTEGER; w: DOUBLE); VAR k: INTEGER; BEGIN k := v; IF k > 2 THEN v := k + 2; ELSE v := k + 1; END; END;\n"
    "FUNCTION F(n: INTEGER): INTEGER; BEGIN IF n < 2 THEN F := 1; ELSE F := n * F(n - 1); END; END;\n"
    "BEGIN\n FOR i := 0 TO 3 DO a[i, 1] := F(i); END; r := 7 / 2; s := SC + 'x';\n"
    " WHILE j < N DO P(j, r); END; REPEAT j := j - 1; UNTIL j = 0;\n"
    " CASE j OF 0: BEGIN Out(s); END; 1..3: ; ELSE ; END; OutI(a[2, 1] MOD 5); OutR(r); OutI(F(5));\nEND.",
    "PROGRAM B;\nVAR r: INTEGER;\nFUNCTION Fib(n: INTEGER): INTEGER;\n"
    "BEGIN IF n < 2 THEN Fib := n; ELSE Fib := Fib(n - 1) + Fib(n - 2); END; END;\n"
    "BEGIN r := Fib(12); OutI(r); END.",
    "PROGRAM C;\nVAR t: STRING; k: INTEGER;\n"
    "PROCEDURE Fill(VAR s: STRING; n: INTEGER); VAR q: ARRAY [1..4] OF STRING; m: INTEGER;\n"
    "BEGIN FOR m := 1 TO 4 DO q[m] := 'q'; END; WHILE n > 0 DO s := s + q[1 + n MOD 4]; n := n - 1; END; END;\n"
    "FUNCTION Half(x: DOUBLE): DOUBLE; BEGIN Half := x / 2; END;\n"
    "BEGIN Fill(t, 5); Out(t); FOR k := 1 TO 3 DO OutR(Half(k * 1.5)); END; END.",
    "PROGRAM D;\nVAR x: DOUBLE; i, n: INTEGER; b: ARRAY [0..9] OF DOUBLE;\n"
    "PROCEDURE Acc(VAR v: DOUBLE; y: DOUBLE); BEGIN v := v * 0.5 + y; END;\n"
    "BEGIN FOR i := 0 TO 9 DO b[i] := i * 0.25; Acc(x, b[i]); END; n := 0;\n"
    " REPEAT n := n + 3; UNTIL n > 20; OutI(n); OutR(x); END.",
};

struct TPair {
    QByteArray Cod, Def;
    std::shared_ptr<TSeqCode> Code;
    std::vector<int> Entries;   // the script routines' entries
    QStringList Out;            // what the unmutated code prints
};

TPair CompilePair(const QByteArray& src)
{
    TTempDir dir;
    THost h;
    h.P.InitParser(4096, 0x4FFF);
    h.P.Scanner->OpenSourceText(src);
    h.P.ResetParser();
    h.Enter(false);
    h.P.Parse();
    h.P.Scanner->CloseSourceFile();
    EXPECT_EQ(h.P.ErrorCount, 0) << h.P.ErrorMsg().toStdString();
    TPair p;
    EXPECT_EQ(h.P.StoreCode(dir.File("s.cod")), 0);
    EXPECT_EQ(h.P.StoreDefinition(dir.File("s.def")), 0);
    p.Cod = jx::testsupport::ReadFileBytes(dir.File("s.cod"));
    p.Def = jx::testsupport::ReadFileBytes(dir.File("s.def"));
    p.Code = h.P.Code;
    for (const auto& o : h.P.ObjList)
        if (o->obClass == LocProcCall || o->obClass == LocFuncCall) p.Entries.push_back(o->lJmpAdr);
    h.I.SetCode(h.P.Code);
    h.Run(true, 10000000);
    EXPECT_EQ(h.I.State(), stEnded);
    p.Out = h.Out;
    return p;
}

// The offset of each instruction record in a code file.
std::vector<int> Records(const QByteArray& cod)
{
    std::vector<int> r;
    int p = 84;
    while (p + SizeOfInstrRecord <= cod.size()) {
        r.push_back(p);
        const char k = cod[p];
        p += SizeOfInstrRecord;
        if (k == char(StrLit)) p += 1 + static_cast<uint8_t>(cod[p]);
        else if (k == char(ArrOper)) p += SizeOfArraySpecs;
    }
    return r;
}

void Put(QByteArray& b, int at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The index of the first instruction from From on that fits.
int Find(const TSeqCode& c, const std::function<bool(const InstrType&)>& fits, int From = 0)
{
    for (int n = From; n < c.LastAdr; ++n)
        if (fits(c.Code[n])) return n;
    return -1;
}

// The definition-file offset of the class data of the first script procedure.
int ProcEntryData(const QByteArray& def)
{
    constexpr int entrySize = 4 + 1 + SizeOfClassData;
    for (int p = 82 + 8192 + 4; p + entrySize <= def.size(); p += entrySize)
        if (def[p + 4] == char(LocProcCall)) return p + 5;
    return -1;
}

struct TFiles {
    TTempDir Dir;
    QString Cod = Dir.File("t.cod"), Def = Dir.File("t.def");
    void Write(const QByteArray& cod, const QByteArray& def)
    {
        ASSERT_TRUE(jx::testsupport::WriteFileBytes(Cod, cod));
        ASSERT_TRUE(jx::testsupport::WriteFileBytes(Def, def));
    }
};

// The code file the fuzzer found: a jump in a routine moved from the drop of
// the frame entry onto the return, so that the return took the frame base
// for the place to go back to, far behind the code. The loader refuses it.
TEST(SeqCodeCheck, FuzzerCrashInputIsRefused)
{
    QFile f(QStringLiteral(JX_SOURCE_DIR "/tests/sequence/data/loader-crash-jump-onto-return.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray in = f.readAll();
    ASSERT_GT(in.size(), 4);
    jx::testsupport::RunFuzzBody(jx::sequence::fuzz::FuzzSeqLoader, in);
    uint32_t defLen = 0;
    std::memcpy(&defLen, in.constData(), 4);
    TFiles files;
    files.Write(in.mid(4 + int(defLen)), in.mid(4, int(defLen)));
    TSeqParser p("JXSeq 1.0", false);
    p.InitParser(4096, 0x4FFF);
    ASSERT_EQ(p.LoadDefinition(files.Def, true), 0);
    jx::sequence::fuzz::EnterFuzzHost(p, true);
    EXPECT_EQ(p.LoadCode(files.Cod, 4096), seLinkError);
    EXPECT_EQ(p.Code->LastAdr, 0);
}

TEST(SeqCodeCheck, CraftedFilesEndInTheLoaderErrors)
{
    const TPair good = CompilePair(kScripts[0]);
    const TSeqCode& c = *good.Code;
    const std::vector<int> rec = Records(good.Cod);
    ASSERT_EQ(int(rec.size()), int(c.LastAdr));
    const int count = c.LastAdr;
    const int entry = good.Entries.front();   // P
    const int drop = Find(c, [](const InstrType& i) { return i.Kind == SetStack && i.A == 0; }, entry);
    const int ret = drop + 1;
    const int mainLoad = Find(c, [](const InstrType& i) { return i.Kind == Load; }, Find(c, [](const InstrType& i) { return i.Kind == Call; }));
    const int bodyJmpC = Find(c, [](const InstrType& i) { return i.Kind == JmpC; }, entry);
    const int firstCall = Find(c, [](const InstrType& i) { return i.Kind == Call; });
    const int mainJmpA = Find(c, [](const InstrType& i) { return i.Kind == JmpA; });   // over the routines
    const int globalArr = Find(c, [](const InstrType& i) { return i.Kind == ArrOper && i.A == arStoreGlobal; });
    const int intOper = Find(c, [](const InstrType& i) { return i.Kind == IntOper; });
    const int boolLit = Find(c, [](const InstrType& i) { return i.Kind == BoolLit; });
    const int setKeep = Find(c, [](const InstrType& i) { return i.Kind == SetStack && i.A == 1; });
    const int strLit = Find(c, [](const InstrType& i) { return i.Kind == StrLit; });
    ASSERT_EQ(c.Code[ret].Kind, Ret);
    ASSERT_TRUE(mainLoad > 0 && bodyJmpC > entry && bodyJmpC < drop && firstCall > 0 && mainJmpA >= 0 && globalArr > 0
                && intOper > 0 && boolLit > 0 && setKeep > 0 && strLit > 0);
    const int procData = ProcEntryData(good.Def);
    ASSERT_GT(procData, 0);
    auto kind = [&](int n, FctType k) { return [=](QByteArray& b, QByteArray&) { b[rec[n]] = char(k); }; };
    auto operand = [&](int n, int at, int32_t v) { return [=](QByteArray& b, QByteArray&) { Put(b, rec[n] + at, v); }; };
    struct TCase {
        const char* Name;
        std::function<void(QByteArray& cod, QByteArray& def)> Damage;
        int Error;
    };
    const TCase cases[] = {
        // calls and returns
        {"return without the frame drop", kind(drop, NewLine), seLinkError},
        {"jump past the frame drop onto the return", operand(bodyJmpC, 4, ret), seLinkError},
        {"frame dropped twice", [&](QByteArray& b, QByteArray&) { b[rec[entry + 1]] = char(SetStack); Put(b, rec[entry + 1] + 4, 0); Put(b, rec[entry + 1] + 8, 0); }, seLinkError},
        {"routine without a return", kind(ret, NewLine), seLinkError},
        {"return in the main program", kind(0, Ret), seLinkError},
        {"frame drop in the main program", [&](QByteArray& b, QByteArray&) { b[rec[0]] = char(SetStack); Put(b, rec[0] + 4, 0); Put(b, rec[0] + 8, 0); }, seLinkError},
        {"call into the main program", operand(firstCall, 4, 0), seLinkError},
        {"call of a routine's body", operand(firstCall, 4, entry + 1), seLinkError},
        {"jump from the main program into a routine", operand(mainJmpA, 4, entry + 1), seLinkError},
        {"frame variable in the main program", kind(mainLoad, StackLoad), seLinkError},
        {"local array in the main program", operand(globalArr, 4, arStoreLocal), seLinkError},
        {"script routine of the definition file not an entry", [&](QByteArray&, QByteArray& d) { Put(d, procData + 36, entry + 1); }, seLinkError},
        {"script routine of the definition file behind the code", [&](QByteArray&, QByteArray& d) { Put(d, procData + 36, 30000); }, seLinkError},
        // targets
        {"jump before the code", operand(bodyJmpC, 4, -1), seLinkError},
        {"jump to the count", operand(mainJmpA, 4, count), seLinkError},
        {"call behind the code", operand(firstCall, 4, count + 7), seLinkError},
        // operand ranges
        {"integer operation 16", [&](QByteArray& b, QByteArray&) { b[rec[intOper] + 1] = char(OperationCount); }, seLinkError},
        {"boolean literal 2", [&](QByteArray& b, QByteArray&) { b[rec[boolLit] + 1] = char(2); }, seLinkError},
        {"array operation 4", operand(globalArr, 4, 4), seLinkError},
        {"array larger than the data stack", [&](QByteArray& b, QByteArray&) {
             // ten dimensions of 0..255: 256^10 elements, which an int count wraps to 0
             const int sp = rec[globalArr] + SizeOfInstrRecord;
             for (int d = 0; d < MaxArrayDims; ++d) { b[sp + 2 * d] = 0; b[sp + 2 * d + 1] = char(255); }
             Put(b, sp + 20, MaxArrayDims);
         }, seLinkError},
        {"keep flag 2", operand(setKeep, 4, 2), seLinkError},
        {"load size 3", operand(mainLoad, 8, 3), seLinkError},
        {"load behind the data stack", operand(mainLoad, 4, 0x4FFF - 2), seLinkError},
        {"unknown kind", kind(0, FctType(FctTypeCount)), seLinkError},
        // truncated files
        {"header only", [](QByteArray& b, QByteArray&) { b.truncate(60); }, seUnexpectedEnd},
        {"no count", [](QByteArray& b, QByteArray&) { b.truncate(83); }, seUnexpectedEnd},
        {"inside a record", [&](QByteArray& b, QByteArray&) { b.truncate(rec[count / 2] + 100); }, seUnexpectedEnd},
        {"inside a string", [&](QByteArray& b, QByteArray&) { b.truncate(rec[strLit] + SizeOfInstrRecord + 2); }, seUnexpectedEnd},
        {"inside an array description", [&](QByteArray& b, QByteArray&) { b.truncate(rec[globalArr] + SizeOfInstrRecord + 10); }, seUnexpectedEnd},
        {"before the last record", [&](QByteArray& b, QByteArray&) { b.truncate(rec[count - 1]); }, seUnexpectedEnd},
    };
    TFiles files;
    files.Write(good.Cod, good.Def);
    {
        THost h;
        ASSERT_EQ(h.Load(files.Def, files.Cod), 0) << h.P.ErrorMsg().toStdString();
        h.Run(true, 10000000);
        EXPECT_EQ(h.I.State(), stEnded);
        EXPECT_EQ(h.Out, good.Out);
    }
    {
        THost h;
        ASSERT_EQ(h.LoadBytes(good.Def, good.Cod), 0) << h.P.ErrorMsg().toStdString();
        h.Run(true, 10000000);
        EXPECT_EQ(h.Out, good.Out);
    }
    // From the files and from their bytes alike.
    for (const TCase& k : cases) {
        QByteArray cod = good.Cod, def = good.Def;
        k.Damage(cod, def);
        files.Write(cod, def);
        for (const bool fromBytes : {false, true}) {
            THost h;
            EXPECT_EQ(fromBytes ? h.LoadBytes(def, cod) : h.Load(files.Def, files.Cod), k.Error) << k.Name << fromBytes;
            EXPECT_EQ(h.P.Code->LastAdr, 0) << k.Name;
            EXPECT_FALSE(h.I.HasCode()) << k.Name;
            EXPECT_GT(h.P.ErrorCount, 0) << k.Name;
        }
    }
}

TEST(SeqCodeCheck, CompiledScriptsPass)
{
    for (const QByteArray& s : kScripts) {
        const TPair p = CompilePair(s);
        EXPECT_TRUE(CheckCode(*p.Code, p.Code->LastAdr, 0x4FFF, p.Entries)) << s.left(12).constData();
    }
}

// The combined instructions of batch runs change nothing: the scripts (and
// loops like the benchmark's, on globals and on locals) end alike with the
// same output and the same number of steps.
TEST(SeqCodeCheck, CompiledScriptsRunAlikeInBatchesAndStepByStep)
{
    std::vector<QByteArray> scripts(std::begin(kScripts), std::end(kScripts));
    scripts.push_back("VAR i, n: INTEGER; x: DOUBLE;\nBEGIN n := 0; FOR i := 1 TO 3000 DO n := n + 1; x := x * 0.999999 + 0.5; END;"
                      " OutI(n); OutR(x); END.");
    scripts.push_back("VAR r: INTEGER;\nPROCEDURE Q(VAR s: INTEGER); VAR j, k: INTEGER; x: DOUBLE;\n"
                      "BEGIN FOR j := 1 TO 50 DO k := j; s := s + k * 2 - 1; x := x - 1.5; IF k = 7 THEN s := s - 7; END; END; END;\n"
                      "BEGIN Q(r); Q(r); OutI(r); END.");
    for (const QByteArray& src : scripts) {
        SCOPED_TRACE(src.left(40).constData());
        THost batch, steps;
        for (THost* h : {&batch, &steps}) {
            h->P.InitParser(4096, 0x4FFF);
            h->P.Scanner->OpenSourceText(src);
            h->P.ResetParser();
            h->Enter(false);
            h->P.Parse();
            ASSERT_EQ(h->P.ErrorCount, 0) << h->P.ErrorMsg().toStdString();
            h->I.SetCode(h->P.Code);
        }
        const long nb = batch.Run(true, 10000000), ns = steps.Run(false, 10000000);
        EXPECT_EQ(batch.I.State(), stEnded);
        EXPECT_EQ(steps.I.State(), stEnded);
        EXPECT_EQ(batch.Out, steps.Out);
        EXPECT_FALSE(batch.Out.isEmpty());
        EXPECT_EQ(nb, ns);
    }
}

InstrType I(FctType k, int32_t a = 0, int32_t b = 0)
{
    InstrType i;
    i.Kind = k;
    i.A = a;
    i.B = b;
    return i;
}

// Code that no loader has checked: a return that would take a frame base for
// the place to go back to ends the run with the stack error, in the batch path
// (with its combined instructions) and one step at a time.
TEST(SeqCodeCheck, ReturnOnlyBehindACall)
{
    struct TCase {
        const char* Name;
        std::vector<InstrType> Code;
        int State;
    };
    const TCase cases[] = {
        {"balanced call", {I(IntLit, 1), I(Call, 4), I(JmpA, 7), I(NewLine), I(SetStack, 1, 0), I(SetStack, 0, 0), I(Ret), I(NewLine)}, stEnded},
        {"frame base behind the code", {I(Allocate, 1000), I(Call, 3), I(JmpA, 5), I(SetStack, 1, 0), I(Ret), I(NewLine)}, stStackError},
        {"frame base on no call", {I(IntLit, 1), I(Call, 4), I(JmpA, 6), I(NewLine), I(SetStack, 1, 0), I(Ret), I(NewLine)}, stStackError},
        {"combined return onto a frame base",
         {I(Allocate, 1000), I(Call, 4), I(JmpA, 11), I(NewLine), I(SetStack, 1, 0), I(Call, 7), I(Ret), I(SetStack, 1, 0),
          I(SetStack, 0, 0), I(SetStack, 0, 0), I(Ret), I(NewLine)},
         stStackError},
        {"jump to a combined return onto a frame base",
         {I(Allocate, 1000), I(Call, 4), I(JmpA, 13), I(NewLine), I(SetStack, 1, 0), I(Call, 7), I(Ret), I(SetStack, 1, 0),
          I(SetStack, 0, 0), I(JmpA, 11), I(NewLine), I(SetStack, 0, 0), I(Ret), I(NewLine)},
         stStackError},
        {"return with an empty exec stack", {I(NewLine), I(Ret), I(NewLine)}, stStackError},
    };
    for (const TCase& k : cases)
        for (bool batch : {true, false}) {
            auto code = std::make_shared<TSeqCode>(64);
            for (size_t n = 0; n < k.Code.size(); ++n) code->Code[n] = k.Code[n];
            code->LastAdr = uint16_t(k.Code.size());
            THost h;
            h.I.SetCode(code);
            h.Run(batch, 100000);
            EXPECT_EQ(h.I.State(), k.State) << k.Name << (batch ? " (batch)" : " (steps)");
        }
}

// Seeded: JX_SEQ_MUTATION_SEED replays a run, JX_SEQ_MUTATIONS sets how many files.
uint32_t SeedFromEnvironment(uint32_t dflt)
{
    bool ok = false;
    const uint32_t v = qEnvironmentVariable("JX_SEQ_MUTATION_SEED").toUInt(&ok);
    return ok ? v : dflt;
}

// Mutates real compiled code files record by record (kinds, operands, whole
// records, counts, lengths) and puts each through the load and both run
// paths: no access outside the buffers (the sanitizer builds see it), and
// either a loader error with an empty store, or a run that stops within its
// steps with a result or a language error.
TEST(SeqCodeCheck, MutatedCodeFilesLoadAndRunSafely)
{
    const uint32_t seed = SeedFromEnvironment(20261225);
    const int files = qEnvironmentVariableIsSet("JX_SEQ_MUTATIONS") ? qEnvironmentVariableIntValue("JX_SEQ_MUTATIONS") : 1500;
    std::vector<TPair> pairs;
    for (const QByteArray& s : kScripts) pairs.push_back(CompilePair(s));
    std::mt19937 rng(seed);
    const int32_t interesting[] = {0, 1, -1, 2, 4, 8, 256, 268, 1000, 0x4FFE, 0x4FFF, 0x7FFFFFFF, int32_t(0x80000000)};
    TFiles f;
    int loaded = 0, refused = 0, ended = 0, errors = 0, stopped = 0;
    constexpr long kSteps = 20000;
    for (int n = 0; n < files; ++n) {
        SCOPED_TRACE(testing::Message() << "JX_SEQ_MUTATION_SEED=" << seed << ", file " << n);
        const TPair& p = pairs[rng() % pairs.size()];
        QByteArray cod = p.Cod;
        const std::vector<int> rec = Records(cod);
        for (int e = 0, edits = 1 + int(rng() % 3); e < edits; ++e) {
            const int r = rec[rng() % rec.size()];
            if (r + SizeOfInstrRecord > cod.size()) continue;   // cut off by an earlier edit
            switch (rng() % 8) {
            case 0: cod[r] = char(rng() % (FctTypeCount + 1)); break;   // another kind
            case 1: cod[r + 1] = char(rng() % 20); break;               // another operation
            case 2: case 3: {                                            // a nearby operand
                const int at = 4 + 4 * int(rng() % 3);
                int32_t v;
                std::memcpy(&v, cod.constData() + r + at, 4);
                Put(cod, r + at, v + int32_t(rng() % 7) - 3);
                break;
            }
            case 4: Put(cod, r + 4 + 4 * int(rng() % 3), interesting[rng() % std::size(interesting)]); break;
            case 5: {                                                    // one record over another
                const int from = rec[rng() % rec.size()];
                if (from + SizeOfInstrRecord <= cod.size() && cod[from] != char(StrLit) && cod[from] != char(ArrOper) && cod[r] != char(StrLit) && cod[r] != char(ArrOper))
                    std::memcpy(cod.data() + r, cod.constData() + from, SizeOfInstrRecord);
                break;
            }
            case 6: { const uint16_t c = uint16_t(rec.size() + (rng() % 5) - 2); std::memcpy(cod.data() + 82, &c, 2); break; }
            default: cod.truncate(84 + int(rng() % (cod.size() - 84))); break;
            }
        }
        f.Write(cod, p.Def);
        THost batch, steps;
        const int r = batch.Load(f.Def, f.Cod);
        ASSERT_EQ(steps.Load(f.Def, f.Cod), r);
        if (r != 0) {
            ++refused;
            EXPECT_TRUE(r == seLinkError || r == seUnexpectedEnd) << r;
            EXPECT_EQ(batch.P.Code->LastAdr, 0);
            continue;
        }
        ++loaded;
        batch.Run(true, kSteps);
        steps.Run(false, kSteps);
        for (THost* h : {&batch, &steps}) {
            const int st = h->I.State();
            EXPECT_TRUE(st == stEnded || st == stBreak || st == stDivByZero || st == stStackError || st == stIndexError)
                << "state " << st;
            EXPECT_TRUE(h->I.DataStack.eos >= 0 && h->I.DataStack.eos < h->I.DataStack.MaxStack);
            EXPECT_TRUE(h->I.ExecStack.eoe >= 0 && h->I.ExecStack.eoe <= h->I.ExecStack.MaxStack);
        }
        // a damaged file may read stack bytes that no instruction wrote (above the top, where
        // the two paths leave different scratch values), so the paths are not compared
        for (THost* h : {&batch, &steps}) {
            const int st = h->I.State();
            st == stBreak ? ++stopped : st == stEnded ? ++ended : ++errors;
        }
    }
    // the mutations reach every outcome
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
    EXPECT_GT(ended, 0);
    EXPECT_GT(errors + stopped, 0);
    std::printf("seed %u: %d refused, %d loaded (%d ended, %d language errors, %d stopped at %ld steps)\n", seed, refused,
                loaded, ended, errors, stopped, kSteps);
}

} // namespace
