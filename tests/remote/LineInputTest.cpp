// A command line goes into the parser's input buffer in one copy: the
// buffer must then read exactly as after the byte-wise fill it replaces,
// whatever state earlier lines left it in, and the longest line that fits
// must still be parsed while a longer one is refused.
#include "remote/IOObjects.h"
#include "remote/Parser488.h"

#include <gtest/gtest.h>

using namespace jx::remote;

namespace {

QByteArray ReadAll(TIOBuffer& B)
{
    QByteArray S;
    uint8_t C;
    while (B.GetByte(C))
        S.append(char(C));
    return S;
}

QByteArray Pattern(int N)
{
    QByteArray S(N, '\0');
    for (int i = 0; i < N; ++i)
        S[i] = char('A' + i % 26);
    return S;
}

TEST(LineInput, OneCopyReadsAsTheByteWiseFill)
{
    constexpr uint16_t Size = 64;
    // Earlier use that leaves the read position at the start, in the middle
    // and just before the end of the storage (a wrapped buffer).
    for (const int Used : {0, 1, 30, 63, 64, 100}) {
        for (const int N : {0, 1, 15, 16, 17, 40, 63, 64, 65, 200}) {
            SCOPED_TRACE(testing::Message() << "used " << Used << ", line " << N);
            TIOBuffer Old(Size), New(Size);
            for (TIOBuffer* B : {&Old, &New}) {
                const QByteArray Before = Pattern(Used);
                for (int k = 0; k < Before.size(); k += Size / 2) {
                    B->PutBytes(Before.constData() + k, int(std::min<qsizetype>(Size / 2, Before.size() - k)));
                    ReadAll(*B);
                }
                B->PutBytes(QByteArray("xyz").constData(), 3); // a rest the next line clears
                uint8_t C;
                B->GetByte(C);
            }
            const QByteArray Line = Pattern(N);
            Old.Clear();
            const int TakenOld = Old.PutBytes(Line.constData(), N);
            const int TakenNew = New.Assign(Line.constData(), N);
            EXPECT_EQ(TakenNew, TakenOld);
            EXPECT_EQ(New.Count(), Old.Count());
            EXPECT_EQ(New.LastByte, 0);
            EXPECT_EQ(New.IsEmpty(), Old.IsEmpty());
            EXPECT_EQ(New.RestIsBlank(), Old.RestIsBlank());
            EXPECT_EQ(ReadAll(New), ReadAll(Old));
            // Both keep working as a ring afterwards.
            const QByteArray More("abc");
            EXPECT_EQ(New.PutBytes(More.constData(), 3), Old.PutBytes(More.constData(), 3));
            EXPECT_EQ(ReadAll(New), ReadAll(Old));
        }
    }
}

TEST(LineInput, TheLongestLineThatFitsIsParsedALongerOneRefused)
{
    TParser488 P;
    int Calls = 0;
    P.OnBuildCommandTree = [&](TParser488*, TCommandBase*& Tree) {
        Tree = NewCommand(smAlways, "TXT", 0, nullptr,
                          NewStringArg(5, smAlways, 1, nullptr, [&](TCommandBase*, int32_t&, bool) { ++Calls; }),
                          nullptr);
    };
    const QByteArray Head = "TXT \"";
    const auto Line = [&](int N) { return Head + QByteArray(N - Head.size() - 1, 'q') + '"'; };
    P.ExecuteLine(Line(TParser488::cInBufSize));
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(P.Registers().GetRegister(rgCMR), 0);
    P.ExecuteLine(Line(TParser488::cInBufSize + 1));
    EXPECT_EQ(Calls, 1);
    EXPECT_NE(P.Registers().GetRegister(rgCMR), 0);
    // The next line is read whole again.
    P.ExecuteLine(Line(20));
    EXPECT_EQ(Calls, 2);
}

} // namespace
