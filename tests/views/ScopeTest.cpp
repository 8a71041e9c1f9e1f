// Scope view and scope page on synthetic sines: point counts, full-scale
// percent, the trigger line, growing offsets while a button is held, stored
// channel choices, Lissajous and trigger-level notifications.
#include "views/JXScopeFrames.h"

#include "platform/IniFile.h"
#include "tests/support/TempDir.h"
#include "tests/views/FakeSignalSource.h"
#include "platform/MessageIds.h"

#include <QCategoryAxis>
#include <QChart>
#include <QLineSeries>
#include <QValueAxis>
#include <QTest>
#include <gtest/gtest.h>

using namespace jx::views;
using namespace jx::signal;
using jx::testviews::TFakeSignalSource;

namespace {

double MaxY(const QLineSeries* S)
{
    double M = -1e300;
    for (const QPointF& P : S->points())
        M = std::max(M, P.y());
    return M;
}
double MinY(const QLineSeries* S)
{
    double M = 1e300;
    for (const QPointF& P : S->points())
        M = std::min(M, P.y());
    return M;
}

} // namespace

TEST(TJXScopeBase, FullScaleSineFillsPlusMinusHundredPercent)
{
    TFakeSignalSource S;
    S.SetBlock(9600, 8388608.0, 50);
    TJXScopeBase B;
    B.IsAutoScale = false;
    const TSignalBlock Blk = S.CopyBlock();
    B.DrawChannelData(*Blk.Scaled, 4);
    EXPECT_EQ(B.DataSize, 9600);
    // x from -1 (the sample before the trigger) to 959 (below 9600 x 0.1).
    EXPECT_EQ(B.Series[1]->count(), 961);
    EXPECT_EQ(B.Series[2]->count(), 961);
    EXPECT_EQ(B.Series[3]->count(), 0); // mains only with the noise display
    EXPECT_NEAR(MaxY(B.Series[1]), 100, 0.1);
    EXPECT_NEAR(MinY(B.Series[1]), -100, 0.1);
    EXPECT_NEAR(MaxY(B.Series[2]), 50, 0.1);
    EXPECT_NEAR(B.YMin(), -110, 1e-9);
    EXPECT_NEAR(B.YMax(), 110, 1e-9);
    EXPECT_NEAR(B.XMin(), -96, 1e-9);
    EXPECT_NEAR(B.XMax(), 960, 1e-9);
    // Trigger line: two points at the level across the bottom axis.
    ASSERT_EQ(B.srTrgLevel()->count(), 2);
    EXPECT_EQ(B.srTrgLevel()->at(0), QPointF(-96, 0));
    EXPECT_EQ(B.srTrgLevel()->at(1), QPointF(960, 0));
    EXPECT_NEAR(B.Max, 8388608.0, 1);
    EXPECT_NEAR(B.RecordTime(), 0.2, 1e-9);

    // Auto-scaling: the larger bound becomes 100 % / 1.2.
    B.IsAutoScale = true;
    B.DrawChannelData(*Blk.Scaled, 4);
    EXPECT_NEAR(MaxY(B.Series[1]), 100 / 1.2, 0.1);

    // Offsets shift the curve and the drawing range.
    B.IsAutoScale = false;
    B.YOffset[0] = 10;
    B.XOffset[0] = 100;
    B.DrawChannelData(*Blk.Scaled, 4);
    EXPECT_NEAR(MaxY(B.Series[1]), 110, 0.1);
    EXPECT_EQ(B.Series[1]->at(0).x(), 99);
}

// The ticks say what they measure: the bottom axis in time at whole 1-2-5
// steps that leave room for their texts, the left one with its unit.
TEST(TJXScopeBase, TicksCarryTimesAndUnits)
{
    TFakeSignalSource S;
    S.SetBlock(9600, 8388608.0, 50);
    const TSignalBlock Blk = S.CopyBlock();
    struct Case {
        int W, H;
    };
    for (const Case C : {Case{700, 300}, Case{440, 260}, Case{250, 200}}) {
        TJXScopeBase B;
        B.resize(C.W, C.H);
        B.show();
        QTest::qWait(1);
        B.IsAutoScale = false;
        B.DrawChannelData(*Blk.Scaled, 4);
        QCoreApplication::processEvents();
        const QStringList L = B.XTickLabels();
        ASSERT_GE(L.size(), 2) << C.W;
        double Last = -1e300;
        for (const QString& T : L) {
            ASSERT_TRUE(T.endsWith(QStringLiteral(" ms"))) << T.toStdString();
            const double V = T.chopped(3).toDouble();
            EXPECT_GT(V, Last) << T.toStdString();
            Last = V;
        }
        EXPECT_TRUE(L.contains(QStringLiteral("0 ms"))) << L.join(',').toStdString();
        // Neighbouring tick texts stand apart on the plot.
        const double Step = (L[1].chopped(3).toDouble() - L[0].chopped(3).toDouble()) / 1000; // s
        const double Px = Step * 48000 / (B.XMax() - B.XMin()) * B.Chart1->plotArea().width();
        EXPECT_GE(Px, QFontMetrics(B.AxisX()->labelsFont()).horizontalAdvance(L.last())) << C.W;
        // No text at the right end where it would be cut.
        EXPECT_LT(static_cast<QCategoryAxis*>(B.AxisX())->endValue(L.last()), B.XMax()) << C.W;
        EXPECT_TRUE(B.AxisY()->labelFormat().endsWith(QStringLiteral(" %"))) << B.AxisY()->labelFormat().toStdString();
    }
    // Volts over one period in seconds (the small scope of the value displays).
    TJXScopeBase P;
    P.resize(600, 300);
    P.show();
    QTest::qWait(1);
    P.DrawPeriod(Blk.Raw, 2, 2.5, 0.02);
    QCoreApplication::processEvents();
    EXPECT_TRUE(P.AxisY()->labelFormat().endsWith(QStringLiteral(" V")));
    ASSERT_FALSE(P.XTickLabels().isEmpty());
    EXPECT_TRUE(P.XTickLabels().last().endsWith(QStringLiteral(" ms")));
}

// Each axis is drawn where the other one crosses zero, at the nearer edge when
// zero lies outside the range.
TEST(TJXScopeBase, AxesAreDrawnThroughTheOtherAxissZero)
{
    struct Case {
        double XMin, XMax, YMin, YMax, LeftPos, BottomPos;
    };
    const Case Cases[] = {
        {-1, 3, -100, 300, 25, 25}, {1, 2, 10, 20, 0, 0}, {-3, -1, -20, -10, 100, 100}, {0, 8, -5, 5, 0, 50}};
    for (const Case& C : Cases) {
        TJXScopeBase B;
        B.SetXRange(C.XMin, C.XMax, 1);
        B.SetYRange(C.YMin, C.YMax, 10);
        EXPECT_DOUBLE_EQ(B.LeftAxisPosition(), C.LeftPos) << C.XMin;
        EXPECT_DOUBLE_EQ(B.BottomAxisPosition(), C.BottomPos) << C.YMin;
        // The drawn lines: the bottom axis across the plot at that height, the left one upright.
        const QList<QPointF> Bottom = B.BottomAxisLine->points(), Left = B.LeftAxisLine->points();
        ASSERT_EQ(Bottom.size(), 2);
        ASSERT_EQ(Left.size(), 2);
        EXPECT_DOUBLE_EQ(Bottom[0].x(), C.XMin);
        EXPECT_DOUBLE_EQ(Bottom[1].x(), C.XMax);
        EXPECT_DOUBLE_EQ(Bottom[0].y(), C.YMin + C.BottomPos / 100 * (C.YMax - C.YMin));
        EXPECT_DOUBLE_EQ(Left[0].x(), C.XMin + C.LeftPos / 100 * (C.XMax - C.XMin));
        EXPECT_DOUBLE_EQ(Left[0].y(), C.YMin);
        EXPECT_DOUBLE_EQ(Left[1].y(), C.YMax);
    }
    // The drawing modes place them too: without data the time axis starts a tenth before 0.
    TJXScopeBase B;
    B.SetScope(scdAll);
    EXPECT_NEAR(B.LeftAxisPosition(), 100.0 / 11, 1e-9);
    EXPECT_DOUBLE_EQ(B.BottomAxisPosition(), 50);
    // Clearing the channels keeps the axes.
    B.ClearAllSeries();
    EXPECT_EQ(B.BottomAxisLine->count(), 2);
}

TEST(TJXScopeBase, RawChannelsInPercentOfFullScale)
{
    TFakeSignalSource S;
    S.SetBlock(4800, 4194304.0, 50); // half of full scale
    TJXScopeBase B;
    B.IsAutoScale = false;
    const TSignalBlock Blk = S.CopyBlock();
    B.DrawChannelData(Blk.Raw, 2);
    EXPECT_NEAR(MaxY(B.Series[1]), 50, 0.1);
    EXPECT_EQ(B.Series[3]->count(), 0);
    EXPECT_NEAR(B.YMax(), 110, 1e-9);

    // Without data nothing is drawn.
    jx::signal::TChannelDataArray None;
    B.DrawChannelData(None, 2);
    EXPECT_EQ(B.Series[1]->count(), 0);
}

TEST(TJXScopeBase, LissajousAndDifference)
{
    TFakeSignalSource S;
    S.SetBlock(960, 8388608.0, 50);
    TJXScopeBase B;
    B.IsAutoScale = false;
    const TSignalBlock Blk = S.CopyBlock();
    B.DrawChannelData(*Blk.Scaled, 4);
    const double XMax = B.XMax();
    B.SetLissajous(true);
    B.DrawChannelData(*Blk.Scaled, 4);
    EXPECT_EQ(B.srLissajous()->count(), 960);
    EXPECT_EQ(B.Series[1]->count(), 0);
    B.SetLissajous(false);
    EXPECT_EQ(B.srLissajous()->count(), 0);
    B.SetDifference(true);
    B.DrawChannelData(*Blk.Scaled, 4);
    EXPECT_GT(B.srDifference()->count(), 0);
    EXPECT_EQ(B.XMax(), XMax);
}

TEST(TJXScopeBase, TriggerLevelsCarryTheOffsets)
{
    TJXScopeBase B;
    B.YOffset[0] = 5;
    B.YOffset[1] = -3;
    B.SetTriggerLevel(20, 10);
    EXPECT_EQ(B.UTrgLevel, 15);
    EXPECT_EQ(B.ITrgLevel, 17);
    double U = 0, I = 0;
    B.GetTriggerLevel(U, I);
    EXPECT_EQ(U, 10);
    EXPECT_EQ(I, 20);
    EXPECT_THROW(B.EnableChannel(8), std::out_of_range);
    EXPECT_THROW(B.SetEnableChannel(-1, true), std::out_of_range);

    // Auto-scale resets offsets, puts the levels on the axis and tells the message window.
    int Sent = 0;
    jx::platform::TNotifyTarget Win;
    Win.SetHandler([&](jx::platform::TMessage& M) { Sent += M.Msg == jx::WM_TRIGGER_LEVEL; });
    B.MsgWindow = &Win;
    B.SetAutoScale(true);
    EXPECT_EQ(B.YOffset[0], 0);
    EXPECT_EQ(B.UTrgLevel, (B.YMin() + B.YMax()) / 2);
    EXPECT_EQ(B.ITrgLevel, B.YMax());
    EXPECT_EQ(Sent, 1);
}

struct ScopeFrameFixture : ::testing::Test {
    jx::testsupport::TTempDir Dir;
    TFakeSignalSource S;
    void SetUp() override { S.CfgFile = Dir.File(QStringLiteral("JX6105a.cfg")); }
};

TEST_F(ScopeFrameFixture, OffsetGrowsWhileHeldAndStopsOnRelease)
{
    TJXScopeFrame F(nullptr, S);
    int Sent = 0;
    jx::platform::TNotifyTarget Win;
    Win.SetHandler([&](jx::platform::TMessage& M) { Sent += M.Msg == jx::WM_TRIGGER_LEVEL; });
    F.frScope->MsgWindow = &Win;
    F.show();
    F.Redraw();
    const double Inc = F.frScope->YIncrement();
    QTest::mousePress(F.bnOfsCh1Up, Qt::LeftButton);
    EXPECT_NEAR(F.frScope->YOffset[0], Inc * 0.01, 1e-12);
    EXPECT_TRUE(F.frScope->CatchYOfs);
    EXPECT_FALSE(F.frScope->IsAutoScale);
    EXPECT_TRUE(F.Timer1->isActive());
    EXPECT_EQ(F.Timer1->interval(), 100);
    F.Timer1Timer();
    F.Timer1Timer();
    // 0.01 at the press, then 0.02 and 0.03 of the increment per tick.
    EXPECT_NEAR(F.frScope->YOffset[0], Inc * 0.06, 1e-12);
    QTest::mouseRelease(F.bnOfsCh1Up, Qt::LeftButton);
    EXPECT_FALSE(F.frScope->CatchYOfs);
    EXPECT_FALSE(F.Timer1->isActive());
    EXPECT_EQ(F.OfsIncrement, 0.01);
    EXPECT_EQ(Sent, 3);

    // The delay button moves both X offsets; a trigger level button the chosen level.
    QTest::mousePress(F.bnTrgDelayLeft, Qt::LeftButton);
    F.Timer1Timer();
    QTest::mouseRelease(F.bnTrgDelayLeft, Qt::LeftButton);
    const double XInc = F.frScope->XIncrement();
    EXPECT_NEAR(F.frScope->XOffset[0], XInc * 0.03, 1e-12);
    EXPECT_EQ(F.frScope->XOffset[0], F.frScope->XOffset[1]);
    QTest::mousePress(F.bnTrgLevelDown, Qt::LeftButton);
    F.Timer1Timer();
    QTest::mouseRelease(F.bnTrgLevelDown, Qt::LeftButton);
    EXPECT_LT(F.frScope->UTrgLevel, 0);
    EXPECT_EQ(F.lbTrgLevel0->text(), QString::number(std::lround(F.frScope->UTrgLevel)));
}

TEST_F(ScopeFrameFixture, ChannelLeftOffStaysOffAfterLoadSettings)
{
    {
        TJXScopeFrame F(nullptr, S);
        F.cbCh[1]->click();
        EXPECT_FALSE(F.frScope->EnableChannel(1));
    }
    TJXScopeFrame G(nullptr, S);
    EXPECT_TRUE(G.cbCh[1]->isChecked());
    G.LoadSettings();
    EXPECT_FALSE(G.cbCh[1]->isChecked());
    EXPECT_FALSE(G.frScope->EnableChannel(1));
    EXPECT_TRUE(G.frScope->EnableChannel(0));
    G.show();
    jx::platform::TMessage M;
    M.Msg = jx::WM_NEW_RESULTS;
    G.Handle()->Dispatch(M);
    EXPECT_GT(G.frScope->Series[1]->count(), 0);
    EXPECT_EQ(G.frScope->Series[2]->count(), 0);
    jx::platform::TMemIniFile Ini(S.CfgFile);
    EXPECT_TRUE(Ini.ValueExists(G.frScope->SectionName(), QStringLiteral("XMax")));

    // On hold nothing is drawn.
    G.frScope->ClearAllSeries();
    S.Stopped = true;
    G.Handle()->Dispatch(M);
    EXPECT_EQ(G.frScope->Series[1]->count(), 0);
}

// A scope nobody sees copies no block; shown, it draws the last one at once.
TEST_F(ScopeFrameFixture, HiddenScopeCopiesNoBlockAndDrawsWhenShown)
{
    TJXScopeFrame F(nullptr, S);
    jx::platform::TMessage M;
    M.Msg = jx::WM_NEW_RESULTS;
    const int Before = S.Copies;
    for (int i = 0; i < 3; ++i)
        F.Handle()->Dispatch(M);
    EXPECT_EQ(S.Copies, Before);
    EXPECT_EQ(F.frScope->Series[1]->count(), 0);
    F.show();
    EXPECT_EQ(S.Copies, Before + 1);
    EXPECT_GT(F.frScope->Series[1]->count(), 0);
    F.Handle()->Dispatch(M);
    EXPECT_EQ(S.Copies, Before + 2);
    // Hidden again with nothing new: showing it copies nothing.
    F.hide();
    F.show();
    EXPECT_EQ(S.Copies, Before + 2);
}

TEST_F(ScopeFrameFixture, TimeBaseAndValueScaleSteps)
{
    TJXScopeFrame F(nullptr, S);
    F.Redraw();
    const double XMax = F.frScope->XMax();
    F.bnTimeUp->click();
    EXPECT_NEAR(F.frScope->XMax(), XMax * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(F.frScope->XScopeFactor, 0.1 * std::sqrt(2.0), 1e-12);
    for (int i = 0; i < 20; ++i)
        F.bnTimeDown->click();
    EXPECT_EQ(F.frScope->XScopeFactor, 0.01);
    const double Inc = F.frScope->YIncrement();
    QTest::mousePress(F.bnVoltUp, Qt::LeftButton);
    QTest::mouseRelease(F.bnVoltUp, Qt::LeftButton);
    EXPECT_GT(F.frScope->YIncrement(), Inc);
    EXPECT_NEAR(F.frScope->YMax(), F.frScope->YIncrement() * 4.5, 1e-9);
    EXPECT_FALSE(F.bnAutoScale->isChecked());
    F.bnAutoScale->click();
    EXPECT_TRUE(F.frScope->IsAutoScale);
}
