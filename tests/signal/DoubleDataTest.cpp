#include <gtest/gtest.h>

#include <QFile>

#include "signal/ChannelData.h"
#include "signal/DoubleData.h"
#include "signal/SignalErrors.h"
#include "signal/UIData.h"
#include "signal/UIDoubleData.h"
#include "tests/support/TempDir.h"

using namespace jx::signal;

namespace {
void Fill(TDoubleData& d, std::initializer_list<double> v)
{
    int i = 1;
    for (double x : v)
        d.SetValue(i++, x);
    d.NrOfValids = static_cast<int32_t>(v.size());
}
} // namespace

TEST(DoubleData, CapacityRule)
{
    TDoubleData d(10, true);
    EXPECT_EQ(d.NrOfValues, 15);
    EXPECT_EQ(d.OriNrOfValues, 10);
    EXPECT_EQ(d.NrOfValids, 0);
    d.SetValue(15, 4);
    d.SetNrOfValues(7);
    EXPECT_EQ(d.NrOfValues, 15);
    EXPECT_EQ(d.GetValue(15), 4.0);
    d.SetNrOfValues(20);
    EXPECT_EQ(d.NrOfValues, 30);
    EXPECT_EQ(d.OriNrOfValues, 20);
    EXPECT_EQ(d.GetValue(15), 0.0);
}

TEST(DoubleData, GetYOnlyWithinValids)
{
    TDoubleData d(4, true);
    d.SetValue(3, 2.5);
    EXPECT_EQ(d.NrOfValids, 0);
    EXPECT_EQ(d.GetY(3), 0.0);
    EXPECT_EQ(d.GetValue(3), 2.5);
    d.NrOfValids = 3;
    EXPECT_EQ(d.GetY(3), 2.5);
    EXPECT_EQ(d.GetValue(100), 0.0);
}

TEST(DoubleData, Interpolation)
{
    TDoubleData d(4, true);
    Fill(d, {1.0, 2.0, 4.0, 8.0});
    d.DeltaX = 0.5;
    EXPECT_DOUBLE_EQ(d.GetInterpolation(2.5), 3.0);
    EXPECT_EQ(d.GetInterpolation(3.0000000000001), 4.0);
    bool ok = false;
    EXPECT_DOUBLE_EQ(d.GetYAtX(1, 0.75, ok), 3.0);
    EXPECT_EQ(d.GetYAtX(1, 100, ok), 0.0);
    d.DeltaX = 0;
    EXPECT_EQ(d.GetYAtX(1, 0.75, ok), 0.0);
}

TEST(DoubleData, AssignSizedRanges)
{
    TDoubleData src(6, true); // capacity 9
    Fill(src, {1, 2, 3, 4, 5, 6});
    src.DeltaX = 0.1;
    src.RecordTime = 153;
    struct Case { int s, e, n, valids; double first; } cases[] = {
        {1, 6, 6, 6, 1}, {3, 4, 2, 2, 3}, {0, 2, 2, 2, 1}, {5, 100, 5, 5, 5}, {4, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TDoubleData d(0, true);
        d.AssignSized(src, c.s, c.e);
        EXPECT_EQ(d.NrOfValids, c.valids) << c.s << ".." << c.e;
        if (c.n > 0) {
            EXPECT_EQ(d.GetValue(1), c.first);
            EXPECT_EQ(d.DeltaX, 0.1);
            EXPECT_EQ(d.RecordTime, 153);
        }
    }
    TDoubleData empty(0, true);
    TDoubleData d(3, true);
    d.NrOfValids = 3;
    d.AssignSized(empty, 1, 3);
    EXPECT_EQ(d.NrOfValids, 0);
}

TEST(DoubleData, AssignCopiesHeaderAndSamples)
{
    TDoubleData src(4, true);
    Fill(src, {1, 2, 3, 4});
    src.Min = -5;
    src.Max = 7;
    src.TrgPos = 2;
    auto c = TDoubleData::CreateSimilarArray(src);
    EXPECT_EQ(c->NrOfValids, 4);
    EXPECT_EQ(c->GetValue(4), 4.0);
    EXPECT_EQ(static_cast<double>(c->Max), 7.0);
    EXPECT_EQ(c->TrgPos, 2);
}

TEST(DoubleData, ScaledCopyOfRawChannel)
{
    TChannelData raw(10);
    raw.DeltaX = 1e-3L;
    raw.DeltaY = 0.5L;
    raw.YOffset = 2;
    raw.StartTime = 306;
    for (int i = 1; i <= 8; ++i)
        raw.SetValue(i, i * 2);
    auto d = TDoubleData::CreateCopyOfChData(raw, 3, 100);
    EXPECT_EQ(d->NrOfValids, 6);
    EXPECT_DOUBLE_EQ(d->GetValue(1), (6 - 2) * 0.5);
    EXPECT_EQ(d->RecordTime, 306);
    EXPECT_EQ(static_cast<double>(d->Max), 16.0);
    auto e = TDoubleData::CreateCopyOfChData(raw, 20, 30);
    EXPECT_EQ(e->NrOfValids, 0);

    TDoubleData s(0, true);
    s.AssignSized(raw, 2, 4);
    EXPECT_EQ(s.NrOfValids, 3);
    EXPECT_DOUBLE_EQ(s.GetValue(3), (8 - 2) * 0.5);
    s.AssignSized(raw, 4, 2);
    EXPECT_EQ(s.NrOfValids, 0);
}

TEST(DoubleData, AppendSlidesWindow)
{
    TDoubleData win(8, true);
    auto block = [](double base) {
        auto b = std::make_unique<TDoubleData>(4, true);
        for (int i = 1; i <= 4; ++i)
            b->SetValue(i, base + i);
        b->NrOfValids = 4;
        b->RecordTime = base;
        return b;
    };
    win.Append(*block(10));
    EXPECT_EQ(win.NrOfValids, 4);
    win.Append(*block(20));
    EXPECT_EQ(win.NrOfValids, 8);
    win.Append(*block(30));
    EXPECT_EQ(win.NrOfValids, 8);
    EXPECT_EQ(win.GetValue(1), 21.0);
    EXPECT_EQ(win.GetValue(8), 34.0);
    EXPECT_EQ(win.RecordTime, 30);
}

TEST(DoubleData, AppendNeverWritesBeyondTheWindow)
{
    TDoubleData win(4, true); // capacity 6, window 4
    TDoubleData big(20, true);
    for (int i = 1; i <= 20; ++i)
        big.SetValue(i, i);
    big.NrOfValids = 20;
    win.Append(big);
    EXPECT_EQ(win.NrOfValids, 4);
    EXPECT_EQ(win.GetValue(1), 17.0);
    EXPECT_EQ(win.GetValue(4), 20.0);
    EXPECT_EQ(win.GetValue(5), 0.0); // nothing behind the window
    win.Append(big); // full: keeps the newest samples
    EXPECT_EQ(win.NrOfValids, 4);
    EXPECT_EQ(win.GetValue(1), 17.0);
    EXPECT_EQ(win.GetValue(4), 20.0);
}

// A window appended to itself slides by its own samples, read before they move.
TEST(DoubleData, AppendOfItselfReadsItsSamplesBeforeTheyMove)
{
    TDoubleData win(8, true);
    for (int i = 1; i <= 6; ++i)
        win.SetValue(i, i);
    win.NrOfValids = 6;
    win.Append(win);
    ASSERT_EQ(win.NrOfValids, 8);
    const double Expect[8] = {5, 6, 1, 2, 3, 4, 5, 6};
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(win.GetValue(i), Expect[i - 1]) << i;
}

// Blocks that do not divide the window evenly: once filled, the window is exactly full and
// holds the newest samples in order.
TEST(DoubleData, AppendUnevenBlocksKeepTheWindowAtItsSize)
{
    struct TCase {
        int Window, Block, Blocks;
    };
    for (const TCase& C : {TCase{8, 3, 3}, TCase{8, 3, 7}, TCase{10, 4, 5}, TCase{4500, 299, 16}, TCase{5, 7, 2}}) {
        SCOPED_TRACE(testing::Message() << C.Window << "/" << C.Block << "x" << C.Blocks);
        TDoubleData win(C.Window, true);
        TDoubleData b(C.Block, true);
        int n = 0;
        for (int j = 0; j < C.Blocks; ++j) {
            for (int i = 1; i <= C.Block; ++i)
                b.SetValue(i, ++n);
            b.NrOfValids = C.Block;
            b.RecordTime = 153.0 * j;
            win.Append(b);
            EXPECT_EQ(win.NrOfValids, std::min(C.Window, (j + 1) * C.Block));
        }
        ASSERT_EQ(win.NrOfValids, win.OriNrOfValues);
        for (int i = 1; i <= C.Window; ++i)
            ASSERT_EQ(win.GetValue(i), double(n - C.Window + i)) << i;
        EXPECT_EQ(win.RecordTime, 153.0 * (C.Blocks - 1));
    }
}

TEST(DoubleData, InsertData)
{
    TDoubleData d(4, true); // capacity 6
    Fill(d, {1, 2, 3, 4});
    TDoubleData src(3, true);
    Fill(src, {7, 8, 9});
    d.InsertData(2, src, 1, 3);
    ASSERT_EQ(d.NrOfValids, 7);
    const double expect[] = {1, 7, 8, 9, 2, 3, 4};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(d.GetValue(i + 1), expect[i]);
    d.InsertData(0, src, 1, 3);
    d.InsertData(8, src, 1, 3);
    d.InsertData(1, src, 3, 2);
    EXPECT_EQ(d.NrOfValids, 7);
}

TEST(DoubleData, MinMaxAndFiles)
{
    jx::testsupport::TTempDir dir;
    TDoubleData d(2, true); // capacity 3
    Fill(d, {0.25, -1.5});
    d.DeltaX = 2.048e-5;
    double mx = 0, mn = 0;
    d.GetYMinYMax(mx, mn);
    EXPECT_EQ(mx, 0.25);
    EXPECT_EQ(mn, -1.5);
    TDoubleData e(0, true);
    e.GetYMinYMax(mx, mn);
    EXPECT_EQ(mx, 0.0);
    const QString name = dir.File("values.txt");
    d.WriteDataToASCIIFile(name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Values\r\n0.25\r\n-1.5\r\n"));
    EXPECT_THROW(d.WriteDataToASCIIFile(dir.File("no/such/folder/values.txt")), EInOutError);
}
