// Runs the fuzz bodies over deterministic pseudo-random and mutated inputs.
#include "SeqFuzz.h"

#include "tests/support/FuzzInputs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <random>

using namespace jx::sequence;
using namespace jx::sequence::fuzz;

namespace {

const QByteArray kSample =
    "PROGRAM F;\nCONST N = 4; SC = 'abc';\nVAR i, j: INTEGER; r: DOUBLE; s: STRING; a: ARRAY [0..3, 1..2] OF INTEGER; b: BOOLEAN;\n"
    "PROCEDURE P(VAR v: INTEGER; w: DOUBLE); VAR k: INTEGER; BEGIN k := v; v := k + 1; END;\n"
    "FUNCTION F(n: INTEGER): INTEGER; BEGIN IF n < 2 THEN F := 1; ELSE F := n * F(n - 1); END; END;\n"
    "BEGIN\n FOR i := 0 TO 3 DO a[i, 1] := F(i); END; r := 7 / 2; s := SC + 'x'; b := Poke(s);\n"
    " WHILE j < N DO P(j, r); END; REPEAT j := j - 1; UNTIL j = 0;\n"
    " CASE j OF 0: BEGIN Out(s); END; 1..3: ; ELSE ; END; RW := RW + K; OutI(a[2, 1] MOD 5);\nEND.";

QByteArray Mutate(const QByteArray& in, std::mt19937& rng)
{
    QByteArray b = in;
    const int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits && !b.isEmpty(); ++e) {
        const int pos = int(rng() % b.size());
        switch (rng() % 4) {
        case 0: b[pos] = char(rng()); break;
        case 1: b.remove(pos, 1 + int(rng() % 16)); break;
        case 2: b.insert(pos, b.mid(int(rng() % b.size()), 1 + int(rng() % 32))); break;
        default: b.truncate(pos); break;
        }
    }
    return b;
}

TEST(SeqFuzz, CompilerSurvivesMutatedAndRandomSources)
{
    std::mt19937 rng(12345);
    const char* const words[] = {"BEGIN", "END", "VAR", "PROCEDURE", "FUNCTION", "IF", "THEN", "ELSE", "ELSIF", "WHILE", "DO",
                                 "REPEAT", "UNTIL", "FOR", "TO", "CASE", "OF", "ARRAY", "[", "]", "(", ")", ":=", ";", ":", ",",
                                 "..", ".", "+", "-", "*", "/", "MOD", "AND", "OR", "NOT", "1", "2.5", "'s'", "i", "s", "a",
                                 "INTEGER", "DOUBLE", "STRING", "TEXT", "BOOLEAN", "Out", "Poke", "RW", "K", "=", "<", ">="};
    jx::testsupport::TFuzzInputs::WriteSeeds("fuzz_seq_compiler", {kSample});
    for (int n = 0; n < 1500; ++n) {
        QByteArray src;
        if (n % 2) src = Mutate(kSample, rng);
        else
            for (int w = 0, len = int(rng() % 60); w < len; ++w) src += QByteArray(words[rng() % std::size(words)]) + ' ';
        FuzzSeqCompiler(reinterpret_cast<const uint8_t*>(src.constData()), size_t(src.size()));
    }
    SUCCEED();
}

// The two compiled files of a source (the fuzz host's names defined).
struct TCompiled {
    QByteArray Cod, Def;
};

TCompiled CompileFiles(const QByteArray& ASource)
{
    jx::testsupport::TTempDir dir;
    TSeqParser p("JXSeq 1.0", false);
    p.InitParser(4096, 0x4FFF);
    p.Scanner->OpenSourceText(ASource);
    p.ResetParser();
    EnterFuzzHost(p, false);
    p.Parse();
    EXPECT_EQ(p.ErrorCount, 0) << p.ErrorMsg().toStdString();
    EXPECT_EQ(p.StoreCode(dir.File("s.cod")), 0);
    EXPECT_EQ(p.StoreDefinition(dir.File("s.def")), 0);
    return {jx::testsupport::ReadFileBytes(dir.File("s.cod")), jx::testsupport::ReadFileBytes(dir.File("s.def"))};
}

// A script routine that the host runs on its own, host routines, a variable and a
// constant of the host, small enough that both files fit one input of the fuzzer.
const QByteArray kSmall = "PROGRAM L;\nPROCEDURE P; BEGIN Out('a'); END;\nBEGIN P; OutI(RW + K); END.";

TEST(SeqFuzz, LoaderInputsExpandToTheFiles)
{
    for (const QByteArray& src : {kSample, kSmall}) {
        const TCompiled f = CompileFiles(src);
        ASSERT_FALSE(f.Cod.isEmpty() || f.Def.isEmpty());
        EXPECT_EQ(ExpandDefinition(CompactDefinition(f.Def)), f.Def);
        // The records' bytes that the loader does not read are zero after the expansion.
        const QByteArray cod = ExpandCode(CompactCode(f.Cod));
        ASSERT_EQ(cod.size(), f.Cod.size());
        TSeqParser p("JXSeq 1.0", false);
        p.InitParser(4096, 0x4FFF);
        ASSERT_EQ(p.LoadDefinitionFromBytes(ExpandDefinition(CompactDefinition(f.Def)), true), 0);
        EnterFuzzHost(p, true);
        ASSERT_EQ(p.LoadCodeFromBytes(cod, 4096), 0) << p.ErrorMsg().toStdString();
        EXPECT_GT(p.Code->LastAdr, 0);
    }
    // Both files of the small script in one input of the fuzzer, the definition whole.
    const TCompiled f = CompileFiles(kSmall);
    EXPECT_LE(LoaderInput(f.Def, f.Cod).size(), jx::testsupport::FuzzMaxLen);
    // Cut short, a compact form gives a file cut short.
    const QByteArray c = CompactCode(f.Cod), whole = ExpandCode(c);
    for (const qsizetype n : {qsizetype(40), qsizetype(84), qsizetype(84 + 10), c.size() - 1}) {
        const QByteArray part = ExpandCode(c.left(n));
        EXPECT_LT(part.size(), whole.size()) << n;
        EXPECT_EQ(part, whole.left(part.size())) << n;
    }
}

TEST(SeqFuzz, LoaderSurvivesMutatedFiles)
{
    const TCompiled f = CompileFiles(kSample);
    ASSERT_FALSE(f.Cod.isEmpty() || f.Def.isEmpty());
    const TCompiled small = CompileFiles(kSmall);
    auto pack = [](const QByteArray& d, const QByteArray& c) {
        const uint32_t n = uint32_t(d.size());
        return QByteArray(reinterpret_cast<const char*>(&n), 4) + d + c;
    };
    // the unmutated pairs load and run
    const QByteArray good = LoaderInput(f.Def, f.Cod);
    jx::testsupport::TFuzzInputs::WriteSeeds("fuzz_seq_loader", {LoaderInput(small.Def, small.Cod), good});
    FuzzSeqLoader(reinterpret_cast<const uint8_t*>(good.constData()), size_t(good.size()));
    const QByteArray def = CompactDefinition(f.Def), cod = CompactCode(f.Cod);
    std::mt19937 rng(777);
    for (int n = 0; n < 1500; ++n) {
        QByteArray c = cod, d = def;
        if (n % 3 == 0) d = Mutate(def, rng);
        else {
            // flip operand bytes inside the records, where damage is subtle
            for (int e = 0, k = 1 + int(rng() % 4); e < k; ++e) c[84 + int(rng() % (c.size() - 84))] = char(rng());
        }
        const QByteArray in = pack(d, c);
        FuzzSeqLoader(reinterpret_cast<const uint8_t*>(in.constData()), size_t(in.size()));
    }
    SUCCEED();
}

} // namespace
