// The service pages on the data module (ETH Info, Calibration) are made when
// they are first shown: until then a holder stands for them on their tab; then
// the page fills it, joins the bus, is translated and shows what it missed.
#include "tests/app/AppFixture.h"

#include "app/JX1394InfoFrames.h"
#include "foundation/LangManager.h"
#include "views/JXCalibration.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace jx::app;
using jx::apptest::TAppFixture;

namespace {

struct TPageCase {
    const char* Name;
    int Page;
    QWidget* (*Frame)(TJXMainForm&);
};

const TPageCase PageCases[] = {
    {"ETHInfo", pgETHInfo, [](TJXMainForm& M) -> QWidget* { return M.JX1394InfoFrame1; }},
    {"Calibration", pgCalibration, [](TJXMainForm& M) -> QWidget* { return M.JXCalibFrame1; }},
};

class PagesOnFirstShow : public TAppFixture, public ::testing::WithParamInterface<TPageCase> {};

TEST_P(PagesOnFirstShow, MadeWhenFirstShown)
{
    const TPageCase& C = GetParam();
    Start({"/SIM", "/6145"});
    TJXMainForm& M = Main();
    ASSERT_EQ(C.Frame(M), nullptr) << "made before it was shown";
    ASSERT_EQ(M.PageControl->widget(C.Page), M.Pages[C.Page]);
    const QString Caption = M.PageControl->tabText(C.Page);
    const int Tabs = M.PageControl->count();
    const int OnBus = M.FW().WinMsgList().Count();

    // The service pages are shown in service mode.
    FW().SetInService(true);
    FW().SettingsChanged(false, 0);
    Pump();
    M.ShowPage(C.Page);
    Pump();
    QWidget* F = C.Frame(M);
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(M.Pages[C.Page], F);
    EXPECT_EQ(F->parentWidget(), M.PageControl->widget(C.Page)) << "the page fills its tab's holder";
    EXPECT_TRUE(F->isVisible());
    EXPECT_EQ(M.ActivePage(), C.Page);
    EXPECT_EQ(M.PageControl->tabText(C.Page), Caption);
    EXPECT_EQ(M.PageControl->count(), Tabs);
    EXPECT_TRUE(M.PageControl->isTabVisible(C.Page));
    // Each page made joins the bus (the info page is the first of service mode).
    const int Made = (M.JX1394InfoFrame1 ? 1 : 0) + (M.JXCalibFrame1 ? 1 : 0);
    EXPECT_EQ(M.FW().WinMsgList().Count(), OnBus + Made) << "the page joins the bus";
    EXPECT_NE(F->findChild<jx::foundation::TLangComponent*>(QString(), Qt::FindDirectChildrenOnly), nullptr);
    // Made once: going away and back keeps the page.
    M.ShowPage(pgDataHistory);
    M.ShowPage(C.Page);
    EXPECT_EQ(C.Frame(M), F);
    EXPECT_EQ(M.EnsurePage(C.Page), F);
}

INSTANTIATE_TEST_SUITE_P(ServicePages, PagesOnFirstShow, ::testing::ValuesIn(PageCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A page made late shows the start-up's state: the info page's register groups
// follow the simulated unit (no network unit) as they do when made at start.
TEST_F(TAppFixture, InfoPageMadeLateShowsTheStartUpState)
{
    Start({"/SIM", "/6145"});
    Tick(2);
    FW().SetInService(true);
    FW().SettingsChanged(false, 0);
    Pump();
    Main().ShowPage(pgETHInfo);
    Pump();
    ASSERT_NE(Main().JX1394InfoFrame1, nullptr);
    EXPECT_FALSE(Main().JX1394InfoFrame1->gbAsyncRead->isHidden());
    EXPECT_TRUE(Main().JX1394InfoFrame1->gbEthernet->isHidden());
}

} // namespace
