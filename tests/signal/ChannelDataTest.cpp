#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include "signal/ChannelData.h"
#include "signal/SignalErrors.h"
#include "signal/UIData.h"
#include "tests/support/TempDir.h"

using namespace jx::signal;

TEST(ChannelData, CreateEmptyHasUnitScalesAndNoArray)
{
    TChannelData ch(0);
    EXPECT_EQ(ch.NrOfValues, 0);
    EXPECT_EQ(static_cast<double>(ch.DeltaX), 1.0);
    EXPECT_EQ(static_cast<double>(ch.DeltaY), 1.0);
    EXPECT_EQ(ch.GetY(1), 0.0);
    EXPECT_EQ(ch.Min, 2147483647);
    EXPECT_EQ(ch.Max, -2147483647);
}

TEST(ChannelData, GrowsOnlyAndLosesOldSamples)
{
    TChannelData ch(10);
    ch.SetValue(3, 7);
    ch.SetNrOfValues(5);
    EXPECT_EQ(ch.NrOfValues, 10);
    EXPECT_EQ(ch.GetValue(3), 7);
    ch.SetNrOfValues(20);
    EXPECT_EQ(ch.NrOfValues, 20);
    EXPECT_EQ(ch.GetValue(3), 0);
    EXPECT_EQ(ch.NrOfValids, 3);
}

TEST(ChannelData, SetValueTracksLastIndexAndExtremes)
{
    TChannelData ch(10);
    ch.SetValue(5, -4);
    EXPECT_EQ(ch.NrOfValids, 5);
    ch.SetValue(2, 9);
    EXPECT_EQ(ch.NrOfValids, 2);
    EXPECT_EQ(ch.Min, -4);
    EXPECT_EQ(ch.Max, 9);
    // outside the array: ignored, nothing written out of bounds
    ch.SetValue(11, 1000);
    ch.SetValue(0, -1000);
    EXPECT_EQ(ch.NrOfValids, 2);
    EXPECT_EQ(ch.Max, 9);
    EXPECT_EQ(ch.GetValue(11), 0);
}

TEST(ChannelData, ScalingAndTime)
{
    TChannelData ch(4);
    ch.DeltaX = 0.5;
    ch.XOffset = 1;
    ch.DeltaY = 2;
    ch.YOffset = 10;
    ch.YZero = 3;
    ch.SetValue(3, 15);
    EXPECT_DOUBLE_EQ(ch.GetY(3), (15 - 10) * 2 + 3);
    EXPECT_DOUBLE_EQ(ch.GetX(3), (3 - 2) * 0.5);
    EXPECT_EQ(ch.GetX(5), 0.0);
    EXPECT_EQ(ch.GetY(5), 0.0);
}

TEST(ChannelData, AssignSizedRanges)
{
    TChannelData src(10);
    for (int i = 1; i <= 8; ++i)
        src.SetValue(i, i * 10);
    struct Case { int pos, size, valids, first; } cases[] = {
        {1, 8, 8, 10}, {3, 8, 6, 30}, {1, 100, 8, 10}, {0, 8, 0, 0}, {10, 5, 0, 0}, {9, 9, 0, 0},
    };
    for (const Case& c : cases) {
        TChannelData dst(2);
        dst.SetValue(1, 99);
        dst.AssignSized(src, c.pos, c.size);
        EXPECT_EQ(dst.NrOfValids, c.valids) << c.pos << "," << c.size;
        if (c.valids > 0) {
            EXPECT_EQ(dst.GetValue(1), c.first);
            EXPECT_EQ(dst.Max, 80);
        }
    }
}

TEST(ChannelData, ParseStringTokenizer)
{
    struct Case { const char* in; const char* found; const char* rest; bool ok; } cases[] = {
        {"12,34", "12", "34", true},
        {"12,", "12", "", true},
        {"56", "56", "56", true},
        {",7", ",7", ",7", true},
        {"  ,", "  ", "", false},
        {" ", " ", " ", false},
    };
    for (const Case& c : cases) {
        QString basic = QString::fromLatin1(c.in), found;
        EXPECT_EQ(TChannelData::ParseString(basic, found), c.ok) << c.in;
        EXPECT_EQ(found, QString::fromLatin1(c.found));
        EXPECT_EQ(basic, QString::fromLatin1(c.rest));
    }
}

TEST(ChannelData, SetValuesFromList)
{
    TChannelData ch(6);
    ch.SetValue(6, 5);
    EXPECT_TRUE(ch.SetValues(2, 6, QStringLiteral("1,2,3,4")));
    EXPECT_EQ(ch.GetValue(2), 1);
    EXPECT_EQ(ch.GetValue(4), 3);
    EXPECT_EQ(ch.GetValue(5), 0); // text after the last comma is not stored, the rest is cleared
    EXPECT_EQ(ch.GetValue(6), 0);
    EXPECT_FALSE(ch.SetValues(1, 6, QStringLiteral("17")));
    EXPECT_THROW(ch.SetValues(1, 6, QStringLiteral("x,")), EConvertError);
}

TEST(ChannelData, ParameterLineStopsAtFirstBadToken)
{
    jx::testsupport::TTempDir dir;
    struct Case { const char* line; int values; double deltaX; } cases[] = {
        {"100,abc,1,2,3,4", 100, 1.0},
        {"100,0.5,1,2,3,4", 100, 0.5},
        {"100,0.5", 100, 0.5},
        {"2000000000,0.5,1,2,3,4", 0, 1.0}, // a count no recording has: not allocated
        {"-5,0.5", 0, 0.5},
        {"", 0, 1.0},
    };
    int idx = 0;
    for (const Case& c : cases) {
        const QString name = dir.File(QStringLiteral("par%1.txt").arg(idx++));
        {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("NrOfValues,DeltaX,XOffset,DeltaY,YOffset,YZero\r\n") + c.line + "\r\n");
        }
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        QTextStream in(&f);
        TChannelData ch(0);
        ch.ReadParFromASCIIFile(in);
        EXPECT_EQ(ch.NrOfValues, c.values) << c.line;
        EXPECT_EQ(static_cast<double>(ch.DeltaX), c.deltaX) << c.line;
    }
}
