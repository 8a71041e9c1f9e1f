// Header tokens against command idents through the lookup's comparison: a
// token normalised once (trimmed, upper-cased) and compared without
// allocating must match exactly where the general comparison matches; the
// table of a sibling chain must find what the walk along it finds.
#include "remote/CmdList.h"
#include "remote/Parser488.h"

#include <QList>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace jx::remote;

namespace {

struct TIdentCase {
    const char* Ident;
    QByteArray Token;
    bool Match;
};

const TIdentCase IdentCases[] = {
    {"M~eas~DAT~a~", "MDAT", true},      {"M~eas~DAT~a~", "MEASDATA", true}, {"M~eas~DAT~a~", "mdat", true},
    {"M~eas~DAT~a~", "MeasData", true},  {"M~eas~DAT~a~", "MEASDAT", false}, {"M~eas~DAT~a~", "MDATA", false},
    {"M~eas~DAT~a~", "MDA", false},      {"M~eas~DAT~a~", " MDAT ", true},   {"ACS~ource~", "acsource", true},
    {"ACS~ource~", "ACSOUR", false},     {"FR~e~Q~uency~", "FRQ", true},     {"FR~e~Q~uency~", "FREQUENCY", true},
    {"FR~e~Q~uency~", "FREQ", false},    {"*IDN", "*idn", true},             {"*IDN", "IDN", false},
    {"HV", "HV", true},                  {"HV", "HVX", false},               {"HV", "", false},
    {"PWR25", "pwr25", true},            {"R~ef~CAP~", "RCAP", true},        {"R~ef~CAP~", "REFCAP", true},
    {"TEMP~erature~", "TEMPERATUR", false}, {"HV", "H\xC4V", false},         {"HV", QByteArray(80, 'H'), false},
};

class IdentMatch : public ::testing::TestWithParam<TIdentCase> {};

TEST_P(IdentMatch, NormalisedTokenMatchesAsTheGeneralComparison)
{
    const TIdentCase& C = GetParam();
    std::unique_ptr<TCommandBase> N(NewCommand(smAlways, C.Ident, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(N->CheckIdent(C.Token), C.Match);
    const TIdentKey Key(C.Token);
    if (Key.Valid)
        EXPECT_EQ(N->MatchesKey(Key.Text, Key.Length), C.Match);
    else
        EXPECT_FALSE(C.Match); // a token beyond ASCII or too long is never a header
}

INSTANTIATE_TEST_SUITE_P(Tokens, IdentMatch, ::testing::ValuesIn(IdentCases));

TEST(IdentMatch, ArgumentNodesHaveNoIdentToMatch)
{
    std::unique_ptr<TCommandBase> A(NewRealArg(5, 2, 1, nullptr, nullptr));
    const TIdentKey Key(QByteArray("X"));
    EXPECT_FALSE(A->MatchesKey(Key.Text, Key.Length));
    const TIdentKey Empty(QByteArray(""));
    EXPECT_FALSE(A->MatchesKey(Empty.Text, Empty.Length));
}

// A chain of siblings as a tree level holds them: several forms shared
// between nodes (a short form equal to a later node's long form, the same
// ident twice, a form with an empty short part), an argument without ident.
class IdentIndexChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* Idents[] = {"M~eas~DAT~a~", "MDAT",  "ACS~ource~", "ACS",        "*IDN",
                                "HV",           "HV",    "~X~Y",        "FR~e~Q~uency~", "PWR25"};
        TCommandBase* N = NewRealArg(5, 2, 99, nullptr, nullptr);
        for (int i = int(std::size(Idents)) - 1; i >= 0; --i)
            N = NewCommand(smAlways, Idents[i], i, N, nullptr, nullptr);
        Head = N;
    }
    void TearDown() override { FreeCommandTree(Head); }
    // The walk the table replaces: the first sibling whose ident the token is.
    TCommandBase* Walk(const QByteArray& AToken) const
    {
        for (TCommandBase* N = Head; N; N = N->Next)
            if (N->CheckIdent(AToken))
                return N;
        return nullptr;
    }
    TCommandBase* Head = nullptr;
};

TEST_F(IdentIndexChain, FindsTheNodeTheWalkAlongTheChainFinds)
{
    const TIdentIndex Index(Head);
    QList<QByteArray> Tokens = {"MDAT",  "mdat",  "MEASDATA", "ACS",  "acsource", "ACSOURCE", "*IDN", "*idn",
                                "HV",    "hv",    "XY",       "Y",    "X",        "FRQ",      "freq", "FREQUENCY",
                                "PWR25", "PWR2",  "IDN",      "",     "M",        "MDATA",    "Z",    " HV "};
    for (const TIdentCase& C : IdentCases)
        Tokens.append(C.Token);
    for (const QByteArray& T : Tokens) {
        const TIdentKey Key(T);
        if (!Key.Valid)
            continue; // the lookup walks the chain for these
        EXPECT_EQ(Index.Find(Key), Walk(T)) << T.constData();
    }
}

TEST_F(IdentIndexChain, AFormSharedBetweenNodesFindsTheFirstOfThem)
{
    const TIdentIndex Index(Head);
    auto IdOf = [&](const char* T) {
        const TCommandBase* N = Index.Find(TIdentKey(QByteArray(T)));
        return N ? N->CommandId : -1;
    };
    EXPECT_EQ(IdOf("MDAT"), 0); // the short form of the first node, the ident of the second
    EXPECT_EQ(IdOf("ACS"), 2);
    EXPECT_EQ(IdOf("HV"), 5);
    EXPECT_EQ(IdOf("Y"), 7);
    EXPECT_EQ(IdOf("X"), -1);
    EXPECT_EQ(IdOf("MEAS"), -1);
}

// The same tokens as headers of a command line: the header step upper-cases
// the token it read in place and looks it up once; the node it executes must
// be the one the general comparison finds along the chain, at the top level
// and on the level below after a ':'.
TEST(IdentHeader, TheHeaderStepExecutesTheNodeTheGeneralComparisonFinds)
{
    const char* Idents[] = {"M~eas~DAT~a~", "MDAT", "ACS~ource~", "ACS", "*IDN", "HV", "HV", "FR~e~Q~uency~", "PWR25"};
    int Executed = -1;
    auto H = [&](TCommandBase* C, int32_t&, bool) { Executed = C->CommandId; };
    auto Chain = [&](int ABase) {
        TCommandBase* N = nullptr;
        for (int i = int(std::size(Idents)) - 1; i >= 0; --i)
            N = NewCommand(smAlways, Idents[i], ABase + i, N, nullptr, H);
        return N;
    };
    TCommandBase* Top = Chain(0);
    TCommandBase* Sub = Chain(100);
    Top = NewCommand(smAlways, "SUB~level~", 50, Top, Sub, nullptr);
    TCmdList L(Top);
    TIOBuffer In(TParser488::cInBufSize), Out(TParser488::cOutBufSize);
    const std::atomic<bool> Stop{false};
    auto Walk = [](TCommandBase* AHead, const QByteArray& T) {
        for (TCommandBase* N = AHead; N; N = N->Next)
            if (N->CheckIdent(T))
                return N->CommandId;
        return -1;
    };
    QList<QByteArray> Tokens = {"MDAT", "mdat", "MeasData", "ACS",  "acsource", "*idn", "hV",  "FRQ",
                                "freq", "FREQUENCY", "PWR25", "PWR2", "IDN", "MDATA", "Z", QByteArray(80, 'H'),
                                QByteArray(70, 'a')};
    for (const TIdentCase& C : IdentCases)
        if (!C.Token.isEmpty() && !C.Token.contains(' ') && !C.Token.contains('\xC4'))
            Tokens.append(C.Token);
    for (const QByteArray& T : Tokens) {
        for (const QByteArray& Prefix : {QByteArray(), QByteArray("sub:"), QByteArray("SUBLEVEL:")}) {
            const QByteArray Line = Prefix + T;
            SCOPED_TRACE(Line.constData());
            Executed = -1;
            L.Reset();
            In.Assign(Line.constData(), int(Line.size()));
            L.ParseLine(&In, &Out, smAlways, 1000, Stop, [](void*) {}, nullptr);
            Out.Clear();
            const int Expected = Prefix.isEmpty() ? Walk(L.First, T) : Walk(Sub, T);
            EXPECT_EQ(Executed, Expected);
        }
    }
}

// Numbers set through the parser: the digits-only texts read without the
// general conversion must give the value (and the refusals) it gives.
class NumberArgument : public ::testing::Test {
protected:
    NumberArgument()
    {
        P.OnBuildCommandTree = [this](TParser488*, TCommandBase*& Tree) {
            auto H = [this](TCommandBase* C, int32_t& Id, bool IsAnswer) {
                if (IsAnswer)
                    return;
                if (Id == 1)
                    Real = static_cast<TDoubleArg*>(C)->GetValue();
                else
                    Whole = static_cast<TLIntArg*>(C)->GetValue();
                ++Calls;
            };
            Tree = NewCommand(smAlways, "VAL", 0,
                              NewCommand(smAlways, "CNT", 0, nullptr, NewLIntArg(5, smAlways, 2, nullptr, 1000, 0, H),
                                         nullptr),
                              NewRealArg(5, smAlways, 1, nullptr, H), nullptr);
        };
    }
    TParser488 P;
    double Real = 12345.5;
    int32_t Whole = -1;
    int Calls = 0;
};

TEST_F(NumberArgument, RealValuesAreTheGeneralConversions)
{
    const QByteArray Texts[] = {"10000",           "0",
                                "-0",              "007",
                                "-42",             "123456789012345",
                                "-999999999999999", "1234567890123456",
                                "99999999999999999999", "1e3",
                                "1.5",             "+5",
                                "-",               "--1",
                                "1-",              " 25 ",
                                "2 5",             "1e39",
                                "170000000000000000000000000000000000000", "-1.7e38"};
    for (const QByteArray& T : Texts) {
        SCOPED_TRACE(T.constData());
        bool Ok = false;
        QByteArray Plain = T;
        Plain.replace(' ', "");
        const double Expected = Plain.toDouble(&Ok);
        const bool Accepted = Ok && std::isfinite(Expected) && std::fabs(Expected) <= 1.7e38;
        Calls = 0;
        Real = 12345.5;
        P.ExecuteLine("VAL " + T);
        ASSERT_EQ(Calls, Accepted ? 1 : 0);
        if (Accepted) {
            EXPECT_EQ(Real, Expected);
            EXPECT_EQ(std::signbit(Real), std::signbit(Expected));
        }
    }
}

TEST_F(NumberArgument, WholeValuesKeepTheirRangeAndRefusals)
{
    struct TCase {
        QByteArray Text;
        int32_t Value; // -1: refused
    };
    const TCase Cases[] = {{"0", 0},           {"007", 7},  {"1000", 1000}, {"1001", -1},
                           {"999999999999999999", -1},      {"1234567890123456789", -1},
                           {"-1", -1},         {"+1", -1},  {"1.0", -1},    {" 12 ", 12}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text.constData());
        Calls = 0;
        Whole = -1;
        P.ExecuteLine("CNT " + C.Text);
        EXPECT_EQ(Calls, C.Value < 0 ? 0 : 1);
        EXPECT_EQ(Whole, C.Value);
    }
}

} // namespace
