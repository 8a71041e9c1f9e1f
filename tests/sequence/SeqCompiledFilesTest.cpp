// The code file and the definition file: layout, round trip, and refusal of
// damaged, foreign or unbound files.
#include "SeqTestHost.h"

#include "tests/support/TempDir.h"

#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

using namespace jx::sequence;
using namespace jx::sequence::test;
using jx::testsupport::TTempDir;

namespace {

const QByteArray kProgram = Prog(
    "CONST Long = '" + QByteArray(79, 'L') + "';\n"
    "VAR i: INTEGER; r: DOUBLE; s: STRING; a: ARRAY [1..3, 0..1] OF INTEGER;\n"
    "PROCEDURE Row; BEGIN Out('row ' + AddInt(i, 0)); END;\n"
    "FUNCTION Sq(x: DOUBLE): DOUBLE; BEGIN Sq := x * x; END;",
    "FOR i := 1 TO 3 DO a[i, 1] := i * 2; END; r := Sq(1.5); OutR(r); OutI(a[3, 1]);\n"
    "s := Long + 'x'; OutI(length(s)); Out(Big); RW := 5; OutI(RW + RO); Out(UpStr('abc'));");

const QByteArray kBig(80, 'B');

void AddBig(TSeqParser& p) { p.CreateStrConst("Big", kBig); }

// Offsets of the instruction records in a code file.
std::vector<int> Records(const QByteArray& cod)
{
    std::vector<int> r;
    int p = 84;
    while (p + 264 <= cod.size()) {
        r.push_back(p);
        const char k = cod[p];
        p += 264;
        if (k == char(StrLit)) p += 1 + static_cast<uint8_t>(cod[p]);
        else if (k == char(ArrOper)) p += 28;
    }
    return r;
}

// Changes the 32-bit operand at Offset of the first record of that kind.
void Patch(QByteArray& b, FctType kind, int offset, int32_t v)
{
    for (int p : Records(b))
        if (b[p] == char(kind)) {
            std::memcpy(b.data() + p + offset, &v, 4);
            return;
        }
}

struct TFiles {
    TTempDir Dir;
    QString Cod = Dir.File("t.cod"), Def = Dir.File("t.def");
};

// Compiles kProgram and stores both files; the output of a run.
QStringList CompileAndStore(TFiles& f)
{
    TSeqTestHost h;
    h.ExtraHost = AddBig;
    EXPECT_EQ(h.Compile(kProgram), 0) << h.Error().toStdString();
    EXPECT_EQ(h.P.StoreCode(f.Cod), 0);
    EXPECT_EQ(h.P.StoreDefinition(f.Def), 0);
    EXPECT_EQ(h.Run(), stEnded);
    return h.Out;
}

// Loads the files into a fresh host the way the program does; the load result.
int Load(TSeqTestHost& h, const TFiles& f, bool link = true)
{
    h.P.InitParser(4096, 0x4FFF);
    h.P.LoadDefinition(f.Def, true);
    if (link) h.LinkHost();
    const int r = h.P.LoadCode(f.Cod, 4096);
    h.I.SetCode(h.P.Code);
    return r;
}

TEST(SeqCompiledFiles, LoadedCodeRunsLikeCompiledCode)
{
    TFiles f;
    const QStringList compiled = CompileAndStore(f);
    EXPECT_EQ(compiled, QStringList({"2.25", "6", "80", QString(kBig), "82", "ABC"}));
    TSeqTestHost h;
    ASSERT_EQ(Load(h, f), 0);
    EXPECT_EQ(h.P.ErrorCount, 0);
    EXPECT_EQ(h.Run(), stEnded);
    EXPECT_EQ(h.Out, compiled);
    // the script's procedures are found through the definition file
    TParseObj* row = h.P.GetParseObj("Row");
    ASSERT_NE(row, nullptr);
    h.Out.clear();
    EXPECT_TRUE(h.I.ExecLocProc(row->lJmpAdr));
    EXPECT_EQ(h.Out, QStringList({"row 4"}));
}

TEST(SeqCompiledFiles, Layout)
{
    TFiles f;
    CompileAndStore(f);
    const QByteArray cod = jx::testsupport::ReadFileBytes(f.Cod);
    ASSERT_GT(cod.size(), 84 + 264);
    EXPECT_EQ(cod.mid(0, 2), QByteArray("\x01T"));
    EXPECT_EQ(cod.mid(41, 10), QByteArray("\x09JXSeq 1.0"));
    const int count = static_cast<uint8_t>(cod[82]) | (static_cast<uint8_t>(cod[83]) << 8);
    EXPECT_GT(count, 20);
    EXPECT_EQ(cod[84], char(NewLine));
    EXPECT_EQ(cod[84 + 264], char(Exec));
    int32_t name = 0;
    std::memcpy(&name, cod.constData() + 84 + 264 + 8, 4);
    EXPECT_EQ(name, -1);   // the init hook
    const QByteArray def = jx::testsupport::ReadFileBytes(f.Def);
    EXPECT_EQ(def.left(82), cod.left(82));
    EXPECT_EQ((def.size() - 82 - 8192 - 4) % 93, 0);
}

// The kinds are the code file's byte values; their mnemonics name them in the listing.
TEST(SeqCompiledFiles, KindsKeepTheirByteValuesAndMnemonics)
{
    const char* const mnemonics[] = {"RLit", "ILit", "BLit", "StrL", "ROpe", "IOpe", "BOpe", "SOpe", "ItoR", "ISwR",
                                     "Alct", "Dalc", "Load", "Stor", "StLd", "StSt", "ArOp", "SetS", "JmpC", "JmpA",
                                     "Exec", "AbsA", "AtoS", "DtoS", "DfrS", "Call", "Ret", "NewL"};
    ASSERT_EQ(int(std::size(mnemonics)), FctTypeCount);
    for (int k = 0; k < FctTypeCount; ++k) EXPECT_STREQ(FctMnemonic(k), mnemonics[k]) << k;
    EXPECT_STREQ(FctMnemonic(FctTypeCount), "?");
    EXPECT_EQ(int(ArrOper), 16);
    EXPECT_EQ(int(fcDataFromStack), 24);
    EXPECT_EQ(FctOperands(DoubleLit), foReal);
    EXPECT_EQ(FctOperands(StrLit), foStr);
    EXPECT_EQ(FctOperands(ArrOper), foArray);
    EXPECT_EQ(FctOperands(Exec), foExec);
    EXPECT_EQ(FctOperands(Ret), foNone);
}

TEST(SeqCompiledFiles, RefusedFiles)
{
    TFiles f;
    CompileAndStore(f);
    const QByteArray cod = jx::testsupport::ReadFileBytes(f.Cod);
    struct TCase {
        const char* Name;
        std::function<void(QByteArray&)> Damage;
        int Error;
    };
    const TCase cases[] = {
        {"Version", [](QByteArray& b) { b[41 + 9] = '2'; }, 42},
        {"Truncated", [](QByteArray& b) { b.truncate(84 + 264 * 5 + 100); }, 14},
        {"Header only", [](QByteArray& b) { b.truncate(40); }, 14},
        {"Kind", [](QByteArray& b) { b[84 + 264 * 2] = char(99); }, 104},
        {"Count", [](QByteArray& b) { b[82] = char(0xFF); b[83] = char(0x7F); }, 104},
        {"Jump", [](QByteArray& b) { Patch(b, JmpA, 4, 30000); }, 104},
        {"Address", [](QByteArray& b) { Patch(b, Store, 4, 0x7000); }, 104},
        {"Size", [](QByteArray& b) { Patch(b, jx::sequence::Load, 8, 3); }, 104},
        {"Frame size", [](QByteArray& b) { Patch(b, SetStack, 8, 0x10000); }, 104},
        {"Exec name", [](QByteArray& b) {
             int seen = 0;
             for (int p : Records(b))
                 if (b[p] == char(Exec) && ++seen == 2) { const int32_t n = 9000; std::memcpy(b.data() + p + 8, &n, 4); return; }
         }, 104},
    };
    for (const TCase& c : cases) {
        QByteArray b = cod;
        c.Damage(b);
        ASSERT_TRUE(jx::testsupport::WriteFileBytes(f.Cod, b));
        TSeqTestHost h;
        EXPECT_EQ(Load(h, f), c.Error) << c.Name;
        EXPECT_EQ(h.P.Code->LastAdr, 0) << c.Name;
        EXPECT_FALSE(h.I.HasCode()) << c.Name;
        EXPECT_GT(h.P.ErrorCount, 0) << c.Name;
    }
}

TEST(SeqCompiledFiles, ArrayDescriptionAndStringLengthAreChecked)
{
    TFiles f;
    CompileAndStore(f);
    const QByteArray cod = jx::testsupport::ReadFileBytes(f.Cod);
    // walk the records to find the first ArrOper and its description
    int p = 84, arr = -1, str = -1;
    while (p + 264 <= cod.size()) {
        const char k = cod[p];
        p += 264;
        if (k == char(StrLit)) { if (str < 0) str = p; p += 1 + static_cast<uint8_t>(cod[p]); }
        else if (k == char(ArrOper)) { if (arr < 0) arr = p; p += 28; }
    }
    ASSERT_GT(arr, 0);
    ASSERT_GT(str, 0);
    for (int variant = 0; variant < 3; ++variant) {
        QByteArray b = cod;
        if (variant == 0) b[arr + 20] = 11;                       // 11 dimensions
        if (variant == 1) { b[arr] = 5; b[arr + 1] = 2; }         // low above high
        if (variant == 2) b[arr + 24] = 3;                        // element size
        ASSERT_TRUE(jx::testsupport::WriteFileBytes(f.Cod, b));
        TSeqTestHost h;
        EXPECT_EQ(Load(h, f), 104) << variant;
    }
    QByteArray b = cod.left(str + 1) ;
    b[str] = char(250);   // a string that runs past the end of the file
    ASSERT_TRUE(jx::testsupport::WriteFileBytes(f.Cod, b));
    TSeqTestHost h;
    EXPECT_EQ(Load(h, f), 14);
}

TEST(SeqCompiledFiles, UnboundRoutineEmptiesTheStore)
{
    TFiles f;
    CompileAndStore(f);
    TSeqTestHost h;
    EXPECT_EQ(Load(h, f, false), 104);
    EXPECT_EQ(h.Error(), " Link Error, Jump Address not defined");
    EXPECT_EQ(h.P.Code->LastAdr, 0);
}

TEST(SeqCompiledFiles, MissingFiles)
{
    TFiles f;
    TSeqTestHost h;
    EXPECT_EQ(h.P.LoadDefinition(f.Def, true), 253);
    EXPECT_EQ(Load(h, f), 103);
    h.P.Link("Nothing", [](TSeqInterpreter*) {});
    EXPECT_GT(h.P.ErrorCount, 0);
}

TEST(SeqCompiledFiles, DefinitionFileChecks)
{
    TFiles f;
    CompileAndStore(f);
    const QByteArray def = jx::testsupport::ReadFileBytes(f.Def);
    {
        QByteArray b = def;
        b[41 + 9] = '9';
        ASSERT_TRUE(jx::testsupport::WriteFileBytes(f.Def, b));
        TSeqTestHost h;
        h.P.InitParser(4096, 0x4FFF);
        EXPECT_EQ(h.P.LoadDefinition(f.Def, true), 254);
        EXPECT_EQ(h.P.ErrorCode, 42);
        h.P.InitParser(4096, 0x4FFF);
        EXPECT_EQ(h.P.LoadDefinition(f.Def, false), 0);
        EXPECT_EQ(h.P.Header.Version, "JXSeq 1.9");
    }
    const int entries = 82 + 8192 + 4;
    struct TCase { const char* Name; std::function<void(QByteArray&)> Damage; };
    const TCase cases[] = {
        {"fill", [](QByteArray& b) { const int32_t v = 9000; std::memcpy(b.data() + 82 + 8192, &v, 4); }},
        {"name", [&](QByteArray& b) { const int32_t v = 8100; std::memcpy(b.data() + entries, &v, 4); }},
        {"class", [&](QByteArray& b) { b[entries + 4] = char(40); }},
        {"keywords", [](QByteArray& b) { b[82 + 3] = 'X'; }},
    };
    for (const TCase& c : cases) {
        QByteArray b = def;
        c.Damage(b);
        ASSERT_TRUE(jx::testsupport::WriteFileBytes(f.Def, b));
        TSeqTestHost h;
        h.P.InitParser(4096, 0x4FFF);
        EXPECT_EQ(h.P.LoadDefinition(f.Def, true), 253) << c.Name;
        EXPECT_EQ(h.P.ErrorCode, 104) << c.Name;
        EXPECT_TRUE(h.P.ObjList.empty()) << c.Name;
    }
}

TEST(SeqCompiledFiles, EmptySymbolTableWritesNoDefinition)
{
    TTempDir dir;
    TSeqParser p("JXSeq 1.0", false);
    p.InitParser(16, 100);
    EXPECT_EQ(p.StoreDefinition(dir.File("x.def")), 0);
    EXPECT_FALSE(QFile::exists(dir.File("x.def")));
    EXPECT_NE(p.StoreCode(dir.File("missing/x.cod")), 0);
    EXPECT_EQ(p.StoreDefinition(dir.File("missing/x.def")), 0);
}

TEST(SeqCompiledFiles, ProgramNameFromCodeFile)
{
    TFiles f;
    CompileAndStore(f);
    TSeqParser p("JXSeq 1.0", false);
    EXPECT_EQ(p.GetDosPrgName(f.Cod), "T");
    TSeqParser other("JXSeq 2.0", false);
    EXPECT_EQ(other.GetDosPrgName(f.Cod), "");
}

TEST(SeqCompiledFiles, ListingLines)
{
    TSeqTestHost h;
    TSeqMemo listing;
    h.P.SetCodeMemo(&listing);
    ASSERT_EQ(h.Compile(Prog("VAR r: DOUBLE; b: BOOLEAN;", "r := 1.5; b := NOT TRUE; Out('s');")), 0);
    const QString all = listing.Text();
    EXPECT_TRUE(all.contains(" 1     Exec  Initfunction")) << all.toStdString();
    EXPECT_TRUE(all.contains("RLit  1.500"));
    EXPECT_TRUE(all.contains("BLit  True"));
    EXPECT_TRUE(all.contains("BOpe  NOT"));
    EXPECT_TRUE(all.contains("StrL  s"));
    EXPECT_TRUE(all.contains("Exec  OUT"));
    EXPECT_TRUE(all.contains("Exitfunction"));
    EXPECT_TRUE(all.contains("Fixup at"));
}

} // namespace

// A damaged code file may place an array anywhere in the data stack, also
// where the element it loads would be copied to: the top of the stack. Such
// a load is refused as a run-time error; the element is never copied onto
// itself. (Found by the code-loader fuzzer.)
TEST(SeqCompiledFiles, ArrayLoadOverlappingTheStackTopIsARunTimeError)
{
    TTempDir dir;
    const QString cod = dir.File("o.cod"), def = dir.File("o.def");
    {
        TSeqTestHost h;
        ASSERT_EQ(h.Compile(Prog("VAR s: ARRAY [0..1] OF STRING;", "s[1] := 'x'; Out(s[1]);")), 0) << h.Error().toStdString();
        ASSERT_EQ(h.P.StoreCode(cod), 0);
        ASSERT_EQ(h.P.StoreDefinition(def), 0);
    }
    const QByteArray good = jx::testsupport::ReadFileBytes(cod);
    // The second array operation is the load of s[1] for Out; its base
    // address is moved over the stack in steps.
    std::vector<int> arr;
    for (int p : Records(good))
        if (good[p] == char(ArrOper)) arr.push_back(p);
    ASSERT_EQ(arr.size(), 2u);
    int refused = 0, ran = 0;
    for (int base = 0; base <= 2048; base += 4) {
        QByteArray b = good;
        std::memcpy(b.data() + arr[1] + 12, &base, 4);
        ASSERT_TRUE(jx::testsupport::WriteFileBytes(cod, b));
        TSeqTestHost h;
        h.P.InitParser(4096, 0x4FFF);
        h.P.LoadDefinition(def, true);
        h.LinkHost();
        if (h.P.LoadCode(cod, 4096) != 0)
            continue;
        h.I.SetCode(h.P.Code);
        const int st = h.Run();
        EXPECT_TRUE(st == stEnded || st == stStackError) << "base " << base << ": state " << st;
        if (st == stStackError) {
            ++refused;
            EXPECT_TRUE(h.Out.isEmpty()) << "base " << base;
        } else
            ++ran;
    }
    EXPECT_GT(refused, 0) << "no base address overlapped the stack top";
    EXPECT_GT(ran, 0);
}
