// The extended-calculation window offscreen: it shows the sweep only after the posted updates
// reach the main thread, also when the sweep runs in another thread.
#include "tests/instrument/InstrumentFixture.h"
#include "tests/support/ResultsRecordsSeam.h"

#include <QChartView>
#include <QPointer>
#include <QLabel>
#include <QProgressBar>
#include <QScatterSeries>
#include <QValueAxis>

#include <thread>

#include "instrument/ui/FrmExtCalc.h"
#include "instrument/JX61xxDevices.h"

namespace jx::instrument::test {

class FrmExtCalcWindow : public TInstrumentFixture {};

// The data module as the window's host, as the program's adapter serves it;
// the module may end before the window.
class TModuleHost : public IExtCalcHost {
public:
    explicit TModuleHost(TFWGlobal& AG) : G(&AG) {}
    void AttachExtCalc(TExtCalcSweep* S) override
    {
        if (G)
            G->Cycle().SetExtCalc(S);
    }
    void ReleaseExtCalc(TExtCalcSweep* S) override
    {
        if (G)
            G->PageOps().ReleaseExtCalc(S);
    }
    QPointer<TFWGlobal> G;
};

// A host that records what the window asks of it.
class TFakeHost : public IExtCalcHost {
public:
    void AttachExtCalc(TExtCalcSweep* S) override { Log << qMakePair(QStringLiteral("attach"), S); }
    void ReleaseExtCalc(TExtCalcSweep* S) override { Log << qMakePair(QStringLiteral("release"), S); }
    QList<QPair<QString, TExtCalcSweep*>> Log;
};

TEST(FrmExtCalcOnAFake, HandsItsSweepToTheHostForItsLifetime)
{
    TFakeHost H;
    TExtCalcSweep* S = nullptr;
    {
        TFrmExtCalc W(&H);
        S = &W.Sweep;
        ASSERT_EQ(H.Log.size(), 1);
        EXPECT_EQ(H.Log[0], qMakePair(QStringLiteral("attach"), S));
    }
    ASSERT_EQ(H.Log.size(), 2);
    EXPECT_EQ(H.Log[1], qMakePair(QStringLiteral("release"), S));
    TFrmExtCalc Alone; // without a host it asks nothing of anyone
    EXPECT_FALSE(Alone.isVisible());
}

TEST_F(FrmExtCalcWindow, ASecondWindowsEndLeavesTheFirstsSweepDriven)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    TModuleHost H(G);
    auto A = std::make_unique<TFrmExtCalc>(&H);
    auto B = std::make_unique<TFrmExtCalc>(&H);
    EXPECT_EQ(G.Cycle().ExtCalc(), &B->Sweep);
    A.reset();
    EXPECT_EQ(G.Cycle().ExtCalc(), &B->Sweep) << "only the holder releases the sweep";
    B.reset();
    EXPECT_EQ(G.Cycle().ExtCalc(), nullptr);
}

TEST_F(FrmExtCalcWindow, ShowsTheSweepAfterThePostedUpdates)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    G.SetUserMode(usrExpert);
    G.Main().SetFrequencyVariation(true);
    G.SetHVOnState(true);
    G.Source().SetACSourceFrequencyValue(50);
    TModuleHost H(G);
    auto W = std::make_unique<TFrmExtCalc>(&H);
    EXPECT_EQ(W->windowTitle(), "Extended Calculation");
    EXPECT_EQ(G.Cycle().ExtCalc(), &W->Sweep);
    W->Sweep.SetSweepTable({-1, 1});
    G.SetEnableExtAveraging(true);
    EXPECT_FALSE(W->isVisible()); // nothing applied yet
    ProcessPosted();
    EXPECT_TRUE(W->isVisible());
    EXPECT_TRUE(W->ChartView()->isVisible());
    EXPECT_DOUBLE_EQ(W->AxisX()->min(), 49);
    EXPECT_DOUBLE_EQ(W->AxisX()->max(), 51);
    EXPECT_EQ(W->StatusPanel()->text(), "49.000 Hz");

    // A whole sweep in the capture thread.
    std::thread Capture([&] {
        for (int i = 0; i < 40 && !W->Sweep.Ready(); ++i) {
            Clock.Advance(300);
            std::lock_guard<jx::signal::TJXResultsExt> Lock(*WorkingRecordOf(G));
            WorkingRecordOf(G)->Values.Frequency = G.Device()->DACFrequency();
            WorkingRecordOf(G)->AvgMixedPhiSensor->Accuracy = true;
            WorkingRecordOf(G)->Values.MixedPhiSensor = 0.004;
            W->Sweep.BlockStep(G, *WorkingRecordOf(G));
        }
    });
    Capture.join();
    ASSERT_TRUE(W->Sweep.Ready());
    EXPECT_EQ(W->srPoints()->count(), 0); // the widgets wait for the main thread
    ProcessPosted();
    // Per step the point and its blue record, then the green result.
    EXPECT_EQ(W->srPoints()->count(), 5);
    EXPECT_DOUBLE_EQ(W->srPoints()->at(4).y(), 0.004);
    EXPECT_EQ(W->StatusPanel()->text(), "49.000 Hz");

    G.SetEnableExtAveraging(false);
    ProcessPosted();
    EXPECT_FALSE(W->isVisible());
    W.reset();
    EXPECT_EQ(G.Cycle().ExtCalc(), nullptr);
}

TEST_F(FrmExtCalcWindow, OutsideExpertModeOnlyTheProgressRuns)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    G.Main().SetFrequencyVariation(true);
    TModuleHost H(G);
    TFrmExtCalc W(&H);
    EXPECT_FALSE(W.HasChart()) << "no chart is made before a sweep shows something";
    G.SetEnableExtAveraging(true);
    ProcessPosted();
    EXPECT_FALSE(W.isVisible());
    EXPECT_EQ(W.ProgressBar()->maximum(), 16);
    Release(); // the module ends before the window
}

} // namespace jx::instrument::test
