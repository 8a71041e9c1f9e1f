// The key file's text: what a read finds in it, and that what is written reads back the same.
#include <gtest/gtest.h>

#include "instrument/ProtectedStore.h"

namespace jx::instrument {
namespace {

struct TKeyLineCase {
    const char* Name;
    QByteArray Bytes;
    QString Key; // empty: the line gives no item
    QString Value;
};

void PrintTo(const TKeyLineCase& C, std::ostream* AOut) { *AOut << C.Name; }

class KeyFileLine : public ::testing::TestWithParam<TKeyLineCase> {};

TEST_P(KeyFileLine, ReadsAndReadsBackTheSame)
{
    const TKeyLineCase& C = GetParam();
    const TProtectedItems Items = ParseProtectedItems(C.Bytes);
    if (C.Key.isEmpty()) {
        EXPECT_TRUE(Items.isEmpty());
        return;
    }
    ASSERT_EQ(Items.size(), 1);
    EXPECT_EQ(Items[0].first, C.Key);
    EXPECT_EQ(Items[0].second, C.Value);
    // Formatting and parsing agree: a second round changes nothing.
    const QByteArray Written = FormatProtectedItems(Items);
    EXPECT_EQ(ParseProtectedItems(Written), Items) << Written.toHex(' ').toStdString();
    EXPECT_EQ(FormatProtectedItems(ParseProtectedItems(Written)), Written);
}

const QString cBom(QChar(0xFEFF));

INSTANTIATE_TEST_SUITE_P(
    ProtectedStore, KeyFileLine,
    ::testing::Values(
        TKeyLineCase{"plain", "UserPWD=c2VjcmV0\n", "UserPWD", "secret"},
        TKeyLineCase{"blanks and CR", "  UserPWD = c2VjcmV0 \r\n", "UserPWD", "secret"},
        TKeyLineCase{"mark at the file's start", "\xEF\xBB\xBFUserPWD=c2VjcmV0\n", "UserPWD", "secret"},
        // The mark after blanks (as an editor may leave it) is no part of the name either.
        TKeyLineCase{"blank then mark", " \xEF\xBB\xBFKey=\n", "Key", ""},
        TKeyLineCase{"marks and blanks around", "\t\xEF\xBB\xBF \xEF\xBB\xBFKey\xEF\xBB\xBF =\n", "Key", ""},
        TKeyLineCase{"mark inside the name stays", "A\xEF\xBB\xBF" "B=eA==\n", "A" + cBom + "B", "x"},
        TKeyLineCase{"only a mark", " \xEF\xBB\xBF=eA==\n", "", ""},
        TKeyLineCase{"no name", "=eA==\n", "", ""},
        TKeyLineCase{"no equals sign", "UserPWD\n", "", ""}),
    [](const ::testing::TestParamInfo<TKeyLineCase>& I) {
        std::string N = I.param.Name;
        for (char& Ch : N)
            if (!isalnum(static_cast<unsigned char>(Ch)))
                Ch = '_';
        return N;
    });

} // namespace
} // namespace jx::instrument
