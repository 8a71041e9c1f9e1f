// Runs the fuzz body of line assembly over deterministic mutations of command lines: joined
// and split lines, terminators across pieces, over-long lines, NUL bytes.
#include "tests/bus/LineFuzz.h"
#include "tests/support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(LineFuzz, PiecesNeverChangeTheLines)
{
    const QList<QByteArray> Seeds = {
        QByteArray("\0\1*IDN?\r\nHV?\r\nACS:REFV 10000\r\n", 31),
        QByteArray("\1\2MDAT?\nCONN USTA\n\nHV ON\n", 26),
        QByteArray("\2\x81") + QByteArray(40, 'x') + "\r" + QByteArray(3000, 'y') + "\rshort\r",
        QByteArray("\0\3a\r\r\nb\r\n\r\n") + QByteArray(150, 'z'),
        QByteArray("\3\4REN '5716'\x04STAT?\x04", 19),
        QByteArray("\4\5no terminator at all"),
        QByteArray("\1\6with\0nul\nbytes\n", 17),
    };
    jx::testsupport::TFuzzInputs In(Seeds, QByteArray("\r\n\x04\0ab;?", 9), 4721, "fuzz_lines");
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(jx::testsupport::RunFuzzBody(jx::bus::fuzz::FuzzLines, In.Next(400)), 0) << i;
}

// A terminator split across two pieces ends the line for the bound on bytes without a line
// end, as it does for the lines themselves.
TEST(LineFuzz, TerminatorAcrossPiecesCountsAsLineEnd)
{
    jx::bus::TLineSplitter S(2000, 1024, 100);
    std::vector<jx::bus::TLineSplitter::TMessage> Out;
    for (int i = 0; i < 20; ++i) {
        const QByteArray A = QByteArray(10, 'a') + '\r', B = "\n";
        ASSERT_TRUE(S.Feed(true, A.constData(), size_t(A.size()), Out)) << i;
        ASSERT_TRUE(S.Feed(true, B.constData(), size_t(B.size()), Out)) << i;
        EXPECT_EQ(S.Unterminated(), 0);
    }
    EXPECT_EQ(Out.size(), 20u);
}

} // namespace
