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
    const QString name = dir.File("par.txt");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("NrOfValues,DeltaX,XOffset,DeltaY,YOffset,YZero\r\n100,abc,1,2,3,4\r\n");
    }
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&f);
    TChannelData ch(0);
    ch.ReadParFromASCIIFile(in);
    EXPECT_EQ(ch.NrOfValues, 100);
    EXPECT_EQ(static_cast<double>(ch.DeltaX), 1.0);
    EXPECT_EQ(static_cast<double>(ch.XOffset), 0.0);
}

TEST(UIData, CountsAndDeltaX)
{
    TUIData ui(10);
    for (int i = 1; i <= 7; ++i) {
        ui.ChRef->SetValue(i, i);
        ui.ChTest->SetValue(i, i);
        ui.ChMains->SetValue(i, i);
    }
    ui.ChAmp->SetValue(4, 1);
    EXPECT_EQ(ui.GetNrOfValids(), 4);
    EXPECT_EQ(ui.GetNrOfValues(), 10);
    struct Case { long double a, b; bool same; } cases[] = {
        {2.048e-5L, 2.0480000001e-5L, true}, {2.048e-5L, 2.049e-5L, false}, {1e-3L, 1e-3L, true}};
    for (const Case& c : cases) {
        ui.ChRef->DeltaX = c.a;
        ui.ChTest->DeltaX = c.b;
        EXPECT_EQ(ui.GetDeltaX(), c.same ? static_cast<double>(c.a) : 0.0);
    }
}

TEST(UIData, AssignValidsEndsShortChannels)
{
    TUIData src(10), dst(0);
    for (int i = 1; i <= 10; ++i) {
        src.ChRef->SetValue(i, i);
        src.ChTest->SetValue(i, i);
        src.ChMains->SetValue(i, i);
    }
    for (int i = 1; i <= 6; ++i)
        src.ChAmp->SetValue(i, i);
    dst.AssignValids(src, 2, 8);
    EXPECT_EQ(dst.ChRef->NrOfValids, 7);
    EXPECT_EQ(dst.ChRef->GetValue(1), 2);
    EXPECT_EQ(dst.ChAmp->NrOfValids, 3); // ends at 6 - 2
}

TEST(UIData, TwoChannelFileRoundTrip)
{
    jx::testsupport::TTempDir dir;
    const QString name = dir.File("two.csv");
    TUIData ui(4);
    ui.ChTest->SetNrOfValues(6); // longer test channel: the reference column stays empty below
    ui.ChRef->DeltaX = 2.048e-5L;
    ui.ChRef->DeltaY = 1.5e-7L;
    ui.ChTest->YOffset = 3;
    for (int i = 1; i <= 4; ++i)
        ui.ChRef->SetValue(i, -i * 1000);
    for (int i = 1; i <= 6; ++i)
        ui.ChTest->SetValue(i, i * 7);
    ui.WriteDataToASCIIFile(name);

    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("Channel 1 / Reference\r\nNrOfValues,DeltaX,XOffset,DeltaY,YOffset,YZero\r\n"
                                "4,2.048E-5,0,1.5E-7,0,0\r\nChannel 2 / Test\r\n"));
    EXPECT_TRUE(text.contains("CH1 Values,CH2 Values\r\n-1000,7\r\n"));
    EXPECT_TRUE(text.endsWith("-4000,28\r\n,35\r\n,42\r\n"));

    TUIData back(0);
    back.ReadDataFromASCIIFile(name);
    EXPECT_EQ(back.ChRef->NrOfValues, 4);
    EXPECT_EQ(back.ChTest->NrOfValues, 6);
    EXPECT_EQ(static_cast<double>(back.ChRef->DeltaX), 2.048e-5);
    EXPECT_EQ(static_cast<double>(back.ChTest->YOffset), 3.0);
    EXPECT_EQ(back.ChRef->GetValue(4), -4000);
    EXPECT_EQ(back.ChTest->GetValue(6), 42);
    EXPECT_EQ(back.ChTest->NrOfValids, 6);
}

TEST(UIData, ReadErrors)
{
    jx::testsupport::TTempDir dir;
    TUIData ui(4);
    EXPECT_THROW(ui.ReadDataFromASCIIFile(dir.File("missing.csv")), EInOutError);
    const QString bad = dir.File("bad.csv");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a\r\nb\r\n4,1,0,1,0,0\r\nc\r\nd\r\n4,1,0,1,0,0\r\nh\r\n1,2\r\nx,3\r\n");
    f.close();
    EXPECT_THROW(ui.ReadDataFromASCIIFile(bad), EConvertError);
    EXPECT_EQ(ui.ChRef->GetValue(1), 1);
    // a single number goes to both channels
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a\r\nb\r\n4,1,0,1,0,0\r\nc\r\nd\r\n4,1,0,1,0,0\r\nh\r\n5\r\n");
    f.close();
    ui.ReadDataFromASCIIFile(bad);
    EXPECT_EQ(ui.ChRef->GetValue(1), 5);
    EXPECT_EQ(ui.ChTest->GetValue(1), 5);
}
