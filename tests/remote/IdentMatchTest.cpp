// Header tokens against command idents through the lookup's comparison: a
// token normalised once (trimmed, upper-cased) and compared without
// allocating must match exactly where the general comparison matches.
#include "remote/CmdList.h"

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

} // namespace
