// The live views in the running program: in simulation with the high voltage
// on, the value displays, the scope page, the data history and the spectrum
// follow every result; the signal analysis window opens and closes.
#include "tests/app/AppFixture.h"
#include "tests/support/ResultsRecordsSeam.h"
#include "tests/support/CycleStateSeam.h"

#include "app/JXSimulations.h"
#include "foundation/StrTools.h"
#include "views/JXDataViews.h"

#include <QLabel>
#include <QLineSeries>
#include <QRegularExpression>
#include <atomic>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>

using namespace jx::app;
using jx::apptest::TAppFixture;

TEST_F(TAppFixture, LiveViewsMoveWithEveryResult)
{
    // The scope page is a service page; it draws while it is seen.
    auto ShowScopePage = [this] {
        FW().SetInService(true);
        FW().SettingsChanged(false, 0);
        Pump();
        Main().ShowPage(pgScope);
        Pump();
    };
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    FW().Source().SetACVoltage(1000, true);
    Main().bnF[0]->Click(); // High Voltage ON
    ASSERT_TRUE(FW().IsHVOn());
    Main().show();
    Main().JXLogFrame1->show();
    Main().bnF3Click(); // Signal Analysis
    auto* View = qobject_cast<jx::views::TJXDataView*>(Main().DataView.data());
    ASSERT_NE(View, nullptr);
    ASSERT_TRUE(View->isVisible());
    View->PageControl1->setCurrentWidget(View->tbSpectrum);
    Tick(30);
    EXPECT_NE(Main().JXMeasDataFrame1->stDisp[0]->text().trimmed(), QStringLiteral("--"));
    const int Logged = Main().JXLogFrame1->CTResList->Count();
    EXPECT_GT(Logged, 10);
    ASSERT_FALSE(View->Percent.empty());
    EXPECT_NEAR(View->Percent[0], 100, 1e-9);
    EXPECT_GT(View->JXLogFrame1->CTResList->Count(), 10);
    Tick(5);
    EXPECT_GT(Main().JXLogFrame1->CTResList->Count(), Logged);
    // The raw-data trigger level follows the scope page.
    Main().BuildPage(pgScope);
    Main().JXScopeFrame1->frScope->UTrgLevel = 50;
    Main().JXScopeFrame1->frScope->NotifyTriggerLevel();
    EXPECT_NEAR(FW().RawStore().TrgLevel(), 8388608.0 / 2, 1);
    // In simulation its button shows and hides the simulation settings window.
    ASSERT_NE(Program->SimulationWindow(), nullptr);
    ASSERT_TRUE(View->bnSimulation->isEnabled());
    const bool Shown = Program->SimulationWindow()->isVisible();
    View->bnSimulation->click();
    EXPECT_NE(Program->SimulationWindow()->isVisible(), Shown);
    View->bnSimulation->click();
    EXPECT_EQ(Program->SimulationWindow()->isVisible(), Shown);
    // F3 again closes the window.
    Main().bnF3Click();
    EXPECT_FALSE(View->isVisible());
    // The scope page (service mode) shows the last block when it is shown, then every new one.
    ShowScopePage();
    EXPECT_GT(Main().JXScopeFrame1->frScope->Series[1]->count(), 100);
    Main().JXScopeFrame1->frScope->ClearAllSeries();
    Tick(1);
    EXPECT_GT(Main().JXScopeFrame1->frScope->Series[1]->count(), 100);
}

// The data module's side: a second thread fills the block and the reader
// copy under their locks, as the capture thread's cycle does, while the
// main window's live views draw through the program's adapter.
TEST_F(TAppFixture, LiveViewsCopyUnderTheDataModuleLocks)
{
    // The scope page is a service page; it draws while it is seen.
    auto ShowScopePage = [this] {
        FW().SetInService(true);
        FW().SettingsChanged(false, 0);
        Pump();
        Main().ShowPage(pgScope);
        Pump();
    };
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    FW().Source().SetACVoltage(1000, true);
    Main().bnF[0]->Click();
    Main().show();
    Main().JXLogFrame1->show();
    ShowScopePage(); // the scope draws while it is seen
    Tick(5);
    jx::instrument::TFWGlobal& G = FW();
    std::atomic<int> Cycles{0};
    std::thread Capture([&] {
        for (int i = 0; i < 100; ++i) {
            {
                std::lock_guard<jx::signal::TJXResultsExt> Lock(*WorkingRecordOf(G));
                for (auto& C : ExtractedDataOf(G))
                    if (C)
                        C->TrgPos = 1 + i % 7;
                G.Processing().ScaleExtractedData();
                WorkingRecordOf(G)->Values.TgDelta = 1e-4 * i;
            }
            ReaderRecordOf(G)->AssignValues(*WorkingRecordOf(G));
            ++Cycles;
        }
    });
    jx::platform::TMessage M;
    M.Msg = jx::WM_NEW_RESULTS;
    jx::views::IJXSignalSource& Src = *Program->Adapter()->SignalSource();
    int Drawn = 0;
    while (Cycles < 100 && Drawn < 1000) {
        Main().JXScopeFrame1->Handle()->Dispatch(M);
        Main().JXMeasDataFrame1->PaintScope();
        Main().JXLogFrame1->AddNewResults(Src.ReaderValues());
        ++Drawn;
    }
    Capture.join();
    EXPECT_GT(Drawn, 0);
    EXPECT_GT(Main().JXScopeFrame1->frScope->Series[1]->count(), 0);
}

// The filter page's memo shows the running averages of the working record.
TEST_F(TAppFixture, FilterMemoShowsTheRunningAverages)
{
    Start({"/SIM", "/6145"});
    FW().SetUserMode(jx::instrument::usrExpert);
    ShowOn(pgManual);
    Main().show();
    Main().bnF3Click();
    auto* View = qobject_cast<jx::views::TJXDataView*>(Main().DataView.data());
    ASSERT_NE(View, nullptr);
    View->PageControl1->setCurrentWidget(View->tbFilters);
    jx::instrument::TFWGlobal& G = FW();
    {
        std::lock_guard<jx::signal::TJXResultsExt> Lock(*WorkingRecordOf(G));
        WorkingRecordOf(G)->AvgPhiSensor->Clear(0.25);
        WorkingRecordOf(G)->AvgPhiSensor->AddVal(0.75);
        WorkingRecordOf(G)->AvgMixedPhiSensor->Clear(-0.5);
    }
    const jx::views::TFilterSignals S = Program->Adapter()->SignalSource()->CopyFilterSignals();
    EXPECT_EQ(S.RunAvgCount, WorkingRecordOf(G)->AvgPhiSensor->Count);
    EXPECT_GT(S.RunAvgCount, 0);
    EXPECT_DOUBLE_EQ(S.RunAvgValue, double(WorkingRecordOf(G)->AvgPhiSensor->LastAvg));
    EXPECT_DOUBLE_EQ(S.RunAvgStdDev, double(WorkingRecordOf(G)->AvgPhiSensor->StdDev));
    EXPECT_DOUBLE_EQ(S.RunAvgMixed, -0.5);
    jx::platform::TMessage M;
    M.Msg = jx::WM_MIXED_DATA;
    View->Handle()->Dispatch(M);
    const QString Line = View->Memo2->toPlainText().section(QLatin1Char('\n'), 4, 4);
    EXPECT_EQ(Line, QString::asprintf("PhiSensor RunAvg %7.7f, %7.7f,  %d, %7.7f %7.7f", S.RunAvgValue, S.RunAvgStdDev,
                                      S.RunAvgCount, -0.5, 0.0));
}

// The spectrum's first harmonic is the measured current or voltage of its
// channel: the scaled samples are ADC counts, converted with the same gains
// and shunts the result calculation uses.
TEST_F(TAppFixture, SpectrumFirstHarmonicIsTheMeasuredValue)
{
    for (const char* Model : {"/6145", "/6105"}) {
        SCOPED_TRACE(Model);
        Program.reset();
        Start({"/SIM", Model});
        ShowOn(pgManual);
        FW().Source().SetACVoltage(1000, true);
        if (FW().IsZavra())
            Main().bnF[0]->Click(); // the model's own source on
        Main().bnF3Click();
        auto* View = qobject_cast<jx::views::TJXDataView*>(Main().DataView.data());
        ASSERT_NE(View, nullptr);
        View->PageControl1->setCurrentWidget(View->tbSpectrum);
        Tick(10);
        ASSERT_TRUE(View->isVisible());
        ASSERT_FALSE(FW().Cycle().IsMeasuringStopped());
        ASSERT_GT(View->SpectrumCalls, 0);
        const jx::signal::RJXgDResults W = Program->Adapter()->SignalSource()->WorkingValues();
        ASSERT_GT(W.IRefEff, 0);
        const struct {
            jx::views::TSpectrumChannel Ch;
            double Expected;
            const char* Unit;
        } Cases[] = {
            {jx::views::spRef, W.IRefEff, "A"},
            {jx::views::spTest, W.ITestEff, "A"},
            {jx::views::spUn, W.UEff, "V"},
        };
        for (const auto& C : Cases) {
            View->pcChannel->setCurrentIndex(C.Ch);
            Tick(1);
            for (QLabel* L : {View->lbUrms1st, View->lbUrmsAll}) {
                double Shown = 0;
                ASSERT_TRUE(jx::foundation::UnitStrToFloat(L->text(), Shown, QString::fromLatin1(C.Unit)))
                    << int(C.Ch) << ": \"" << L->text().toStdString() << "\"";
                EXPECT_NEAR(Shown / C.Expected, 1, 0.02)
                    << int(C.Ch) << ": " << L->text().toStdString() << " for " << C.Expected;
            }
            // The first line of the harmonics gives the same value with its prefix.
            const QRegularExpressionMatch M =
                QRegularExpression(QStringLiteral("Hz\\s+(\\S+ ?\\S?)%1\\s").arg(QLatin1String(C.Unit))).match(View->HarmsText);
            ASSERT_TRUE(M.hasMatch()) << View->HarmsText.toStdString();
            double First = 0;
            ASSERT_TRUE(jx::foundation::UnitStrToFloat(M.captured(1) + QLatin1String(C.Unit), First, QLatin1String(C.Unit)))
                << M.captured(1).toStdString();
            EXPECT_NEAR(First / C.Expected, 1, 0.02) << View->HarmsText.section('\n', 0, 0).toStdString();
        }
        Main().bnF3Click();
    }
}
