#include <gtest/gtest.h>

#include <random>

#include <QFile>

#include "signal/ChannelData.h"
#include "signal/SignalErrors.h"
#include "signal/UIData.h"
#include "tests/support/TempDir.h"

using namespace jx::signal;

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

TEST(UIData, ReaderSurvivesMutatedFiles)
{
    // a valid file with single bytes changed, lines cut or duplicated: the reader either reads
    // it or raises one of the library's errors, and never grows a channel beyond the file's claim
    jx::testsupport::TTempDir dir;
    const QString good = dir.File("good.csv");
    TUIData ui(50);
    for (int i = 1; i <= 50; ++i) {
        ui.ChRef->SetValue(i, i * 3);
        ui.ChTest->SetValue(i, -i);
    }
    ui.WriteDataToASCIIFile(good);
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray base = g.readAll();
    std::mt19937 rng(5);
    const char alphabet[] = "0123456789,-.eE \r\nx";
    for (int round = 0; round < 400; ++round) {
        QByteArray data = base;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const int pos = static_cast<int>(rng() % data.size());
            switch (rng() % 3) {
            case 0: data[pos] = alphabet[rng() % (sizeof(alphabet) - 1)]; break;
            case 1: data.truncate(pos); break;
            default: data.insert(pos, data.mid(pos, 20)); break;
            }
            if (data.isEmpty())
                break;
        }
        const QString name = dir.File("mutated.csv");
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
        f.close();
        TUIData back(0);
        try {
            back.ReadDataFromASCIIFile(name);
        } catch (const ESignalError&) {
        }
        EXPECT_LE(back.ChRef->NrOfValues, 1 << 24);
        EXPECT_LE(back.ChRef->NrOfValids, back.ChRef->NrOfValues);
        EXPECT_LE(back.ChTest->NrOfValids, back.ChTest->NrOfValues);
    }
}
