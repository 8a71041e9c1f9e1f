// Line assembly of a server connection: a line ends with LF, CR LF or CR,
// a CR LF cut between two reads is one line end, lines read together are
// joined for the parser, and the length bounds hold whatever the line end.
#include "bus/LineSplitter.h"

#include <QList>
#include <gtest/gtest.h>

using jx::bus::TLineSplitter;

namespace {

struct TSplitCase {
    const char* Name;
    QList<QByteArray> Reads;
    QList<QByteArray> Messages; // as the parser gets them; "<overflow>" for a refused line
};

const QByteArray Text1997(1997, 'a'), Text1998(1998, 'b');

const TSplitCase SplitCases[] = {
    {"LF only", {"*IDN?\n"}, {"*IDN?"}},
    {"CR only", {"*IDN?\r"}, {"*IDN?"}},
    {"CR LF", {"*IDN?\r\n"}, {"*IDN?"}},
    {"CR LF cut between two reads", {"A\r", "\nB\r", "\n"}, {"A", "B"}},
    {"an LF after the CR of an earlier read that went on", {"A\r", "B\n"}, {"A", "B"}},
    {"the line end alone in its read", {"HV?", "\r", "\n", "ON?\n"}, {"HV?", "ON?"}},
    {"different line ends in one read joined", {"A\nB\r\nC\r"}, {"A;B;C"}},
    {"LF CR is two line ends", {"A\n\rB\n"}, {"A;;B"}},
    {"an empty line", {"\n"}, {""}},
    {"a line still open waits for its end", {"A\nB", "C\n"}, {"A", "BC"}},
    {"1997 bytes and LF taken", {Text1997 + "\n"}, {Text1997}},
    {"1997 bytes and CR LF taken", {Text1997 + "\r\n"}, {Text1997}},
    {"1998 bytes and LF refused", {Text1998 + "\n", "NEXT\n"}, {"<overflow>", "NEXT"}},
    {"1998 bytes and CR LF refused", {Text1998 + "\r\n", "NEXT\r\n"}, {"<overflow>", "NEXT"}},
    {"1998 bytes and CR, LF in the next read, refused", {Text1998 + "\r", "\nNEXT\r"}, {"<overflow>", "NEXT"}},
    {"an over-long line reported once before its end", {QByteArray(2000, 'x'), "rest\r", "\nOK\n"},
     {"<overflow>", "OK"}},
    {"a refused line never takes the next one with it", {"A\n" + Text1998 + "\nB\n"}, {"A", "<overflow>", "B"}},
};

class LineSplitter : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(LineSplitter, Messages)
{
    TLineSplitter S(2000, 1024, 64 * 1024);
    std::vector<TLineSplitter::TMessage> Out;
    for (const QByteArray& R : GetParam().Reads)
        ASSERT_TRUE(S.Feed(true, R.constData(), size_t(R.size()), Out));
    QList<QByteArray> Got;
    for (const auto& M : Out)
        Got.append(M.Overflow ? QByteArray("<overflow>") : TLineSplitter::JoinLines(M.Raw));
    EXPECT_EQ(Got, GetParam().Messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSplitter, ::testing::ValuesIn(SplitCases), [](const auto& I) {
    std::string N;
    for (char Ch : std::string(I.param.Name))
        N += std::isalnum(static_cast<unsigned char>(Ch)) ? Ch : '_';
    return N;
});

// The bound on bytes without a line end counts from a CR as from an LF.
TEST(LineSplitterBounds, EveryLineEndRestartsTheCount)
{
    for (const char End : {'\n', '\r'}) {
        TLineSplitter S(2000, 1024, 100);
        std::vector<TLineSplitter::TMessage> Out;
        const QByteArray A = QByteArray(99, 'a') + End + QByteArray(99, 'b');
        ASSERT_TRUE(S.Feed(true, A.constData(), size_t(A.size()), Out));
        EXPECT_EQ(S.Unterminated(), 99);
        EXPECT_FALSE(S.Feed(true, "c", 1, Out)) << "100 bytes since the line end";
    }
}

// Lines read together go together up to the parser's 1024 bytes.
TEST(LineSplitterBounds, JoinedMessagesFitTheParsersLine)
{
    TLineSplitter S(2000, 1024, 64 * 1024);
    std::vector<TLineSplitter::TMessage> Out;
    const QByteArray Line = QByteArray(500, 'x') + "\n";
    const QByteArray Three = Line.repeated(3);
    ASSERT_TRUE(S.Feed(true, Three.constData(), size_t(Three.size()), Out));
    ASSERT_EQ(Out.size(), 2u);
    EXPECT_EQ(Out[0].Raw, Line.repeated(2));
    EXPECT_EQ(Out[1].Raw, Line);
}

} // namespace
