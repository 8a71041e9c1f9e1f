// The live views in the running program: in simulation with the high voltage
// on, the value displays, the scope page, the data history and the spectrum
// follow every result; the signal analysis window opens and closes.
#include "tests/app/AppFixture.h"

#include "views/JXDataViews.h"

#include <QLineSeries>
#include <gtest/gtest.h>

using namespace jx::app;
using jx::apptest::TAppFixture;

TEST_F(TAppFixture, LiveViewsMoveWithEveryResult)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    FW().SetACVoltage(1000, true);
    Main().bnF[0]->Click(); // High Voltage ON
    ASSERT_TRUE(FW().IsHVOn);
    Main().show();
    Main().JXLogFrame1->show();
    Main().bnF3Click(); // Signal Analysis
    auto* View = qobject_cast<jx::views::TJXDataView*>(Main().DataView.data());
    ASSERT_NE(View, nullptr);
    ASSERT_TRUE(View->isVisible());
    View->PageControl1->setCurrentWidget(View->tbSpectrum);
    Tick(30);
    EXPECT_NE(Main().JXMeasDataFrame1->stDisp[0]->text().trimmed(), QStringLiteral("--"));
    EXPECT_GT(Main().JXScopeFrame1->frScope->Series[1]->count(), 100);
    const int Logged = Main().JXLogFrame1->CTResList->Count();
    EXPECT_GT(Logged, 10);
    ASSERT_FALSE(View->Percent.empty());
    EXPECT_NEAR(View->Percent[0], 100, 1e-9);
    EXPECT_GT(View->JXLogFrame1->CTResList->Count(), 10);
    Tick(5);
    EXPECT_GT(Main().JXLogFrame1->CTResList->Count(), Logged);
    // The raw-data trigger level follows the scope page.
    Main().JXScopeFrame1->frScope->UTrgLevel = 50;
    Main().JXScopeFrame1->frScope->NotifyTriggerLevel();
    EXPECT_NEAR(FW().RawDataTrgLevel(), 8388608.0 / 2, 1);
    // F3 again closes the window.
    Main().bnF3Click();
    EXPECT_FALSE(View->isVisible());
}
