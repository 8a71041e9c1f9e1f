// Value displays: the test-level caption per mode, the small scope in place
// of display 4 and back, new-document defaults, stored choices clamped.
#include "views/JXMeasDataFrames.h"

#include "document/QVXML.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"
#include "tests/views/FakeSignalSource.h"
#include "touchui/PanelButton.h"
#include "platform/MessageIds.h"

#include <QLineSeries>
#include <QSet>
#include <cmath>
#include <gtest/gtest.h>

using namespace jx::views;
using namespace jx::signal;
using jx::testviews::TFakeSignalSource;
using jx::touchui::TPanelButton;

namespace {

// A catalogue of 100 entries, kinds in order.
std::vector<jx::testviews::TFakeEntry> BigCatalog()
{
    std::vector<jx::testviews::TFakeEntry> C;
    for (int i = 0; i < 100; ++i)
        C.push_back({QStringLiteral("Value %1").arg(i), i, QString()});
    C[5].Kind = rlFormula;
    return C;
}

struct DispFixture : ::testing::Test {
    jx::testsupport::TTempDir Dir;
    TFakeSignalSource S;
    jx::document::TQVXML Doc;
    void SetUp() override
    {
        S.CfgFile = Dir.File(QStringLiteral("JX6105a.cfg"));
        S.Catalog = BigCatalog();
        Doc.New();
        S.Doc = &Doc;
    }
    void Send(TJXMeasDataFrame& F, uint32_t Msg, intptr_t W = 0, intptr_t L = 0)
    {
        jx::platform::TMessage M;
        M.Msg = Msg;
        M.WParam = W;
        M.LParam = L;
        F.Handle()->Dispatch(M);
    }
};

} // namespace

TEST_F(DispFixture, TestLevelCaptionFollowsTheMode)
{
    struct Case {
        TSignalOpMode Op; TSignalCalMode Cal; bool Sim; bool CurrentReg; const char* Caption;
    };
    const Case Cases[] = {
        {somMeasure, scmOff, false, false, "Value 2"}, // the test voltage (MeasUEffIdx)
        {somMeasure, scmOff, false, true, "Value 3"},  // the test current in current regulation
        {somOther, scmIntern, false, false, "Calibration Ueff"},
        {somOther, scmExtern, false, false, "Calibration IEff"},
        {somMeasure, scmIntern, false, false, "Calibration Ueff"},
        {somOther, scmExtern, true, false, "Value 2"}, // simulation
    };
    TJXMeasDataFrame F(nullptr, S, 0);
    for (const Case& C : Cases) {
        S.Mode = C.Op;
        S.CalMode = C.Cal;
        S.Sim = C.Sim;
        S.CurrentReg = C.CurrentReg;
        F.BuildUserList();
        const TPanelButton* B = F.bnSelectDisp[0];
        ASSERT_EQ(B->StateCount(), 1);
        EXPECT_EQ(B->GetCaptionOf(0), QString::fromLatin1(C.Caption));
        EXPECT_FALSE(B->Popup());
    }
    // The lower frame's first display is a free choice.
    TJXMeasDataFrame G(nullptr, S, 1);
    G.BuildUserList();
    EXPECT_EQ(G.bnSelectDisp[0]->StateCount(), 98);
    EXPECT_TRUE(G.bnSelectDisp[0]->Popup());
    EXPECT_EQ(G.bnSelectDisp[1]->GetCaptionOf(5), QString()); // the formula entry
    EXPECT_EQ(G.bnSelectDisp[3]->StateCount(), 99);          // and "Scope"
    EXPECT_EQ(G.bnSelectDisp[3]->GetCaptionOf(98), QStringLiteral("Scope"));
}

// A frame that is not seen makes no scope, even with the scope chosen; shown, it has it.
TEST_F(DispFixture, HiddenFrameMakesItsScopeWhenShown)
{
    TJXMeasDataFrame F(nullptr, S, 0);
    F.BuildUserList();
    F.bnSelectDisp[3]->SetState(98);
    F.bnSelectDisp4Click();
    ASSERT_TRUE(F.ScopeVisible());
    EXPECT_EQ(F.JXScopeBase1, nullptr);
    Send(F, jx::WM_NEW_RESULTS);
    EXPECT_TRUE(F.stDisp[3]->isHidden());
    F.show();
    ASSERT_NE(F.JXScopeBase1, nullptr);
    EXPECT_TRUE(F.JXScopeBase1->isVisible());
    Send(F, jx::WM_NEW_RESULTS);
    EXPECT_GT(F.JXScopeBase1->Series[1]->count(), 0);
}

TEST_F(DispFixture, ScopeReplacesDisplayFourAndBack)
{
    TJXMeasDataFrame F(nullptr, S, 0);
    F.BuildUserList();
    F.show();
    TPanelButton* B4 = F.bnSelectDisp[3];
    B4->SetState(7);
    F.bnSelectDisp4Click();
    EXPECT_EQ(F.Disp4Save, 7);
    EXPECT_EQ(F.JXScopeBase1, nullptr) << "no scope is made while none is shown";
    Send(F, jx::WM_NEW_RESULTS);
    B4->SetState(98);
    F.bnSelectDisp4Click();
    EXPECT_TRUE(F.ScopeVisible());
    EXPECT_TRUE(F.stDisp[3]->isHidden());
    EXPECT_FALSE(F.JXScopeBase1->isHidden());
    // The scope draws the first two raw channels on every result.
    Send(F, jx::WM_NEW_RESULTS);
    EXPECT_GT(F.JXScopeBase1->Series[1]->count(), 0);
    EXPECT_GT(F.JXScopeBase1->Series[2]->count(), 0);
    EXPECT_EQ(F.JXScopeBase1->Series[3]->count(), 0);
    // Chosen again: the value chosen before comes back.
    F.bnSelectDisp4Click();
    EXPECT_FALSE(F.ScopeVisible());
    EXPECT_EQ(B4->State(), 7);
    EXPECT_FALSE(F.stDisp[3]->isHidden());
    // Stored in the configuration and the document.
    jx::platform::TMemIniFile Ini(S.CfgFile);
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("JXMain"), QStringLiteral("MeasDisp4"), -1), 7);
    EXPECT_EQ(Doc.JX().Setup().MeasDisplay(4).GetValue(), 7);

    // A stored scope choice shows the scope after loading.
    {
        jx::platform::TMemIniFile W(S.CfgFile);
        W.WriteInteger(QStringLiteral("JXMain"), QStringLiteral("MeasDisp4"), 98);
        W.UpdateFile();
    }
    F.LoadSettings();
    EXPECT_TRUE(F.ScopeVisible());
    EXPECT_EQ(F.Disp4Save, 0);
}

// The small scope draws volts over one period of the measured frequency, from
// the trigger, on a left axis of +-0.55 x the ADC's full-scale voltage.
TEST_F(DispFixture, SmallScopeDrawsVoltsOverOnePeriod)
{
    struct Case {
        double Frequency; double Period;
    };
    const Case Cases[] = {{50, 0.02}, {60, 1.0 / 60}, {0, 0.05}};
    for (const Case& C : Cases) {
        TJXMeasDataFrame F(nullptr, S, 0);
        F.BuildUserList();
        F.show();
        F.bnSelectDisp[3]->SetState(98);
        F.bnSelectDisp4Click();
        ASSERT_TRUE(F.ScopeVisible());
        S.ADCMax = 2.5;
        S.Reader.Frequency = C.Frequency;
        S.SetBlock(9600, 4194304, 50); // half of full scale
        Send(F, jx::WM_NEW_RESULTS);
        TJXScopeBase* B = F.JXScopeBase1;
        EXPECT_DOUBLE_EQ(B->YMin(), -0.55 * 2.5) << C.Frequency;
        EXPECT_DOUBLE_EQ(B->YMax(), 0.55 * 2.5);
        EXPECT_DOUBLE_EQ(B->XMin(), 0);
        EXPECT_NEAR(B->XMax(), C.Period, 1e-12);
        const QList<QPointF> U = B->Series[1]->points();
        ASSERT_FALSE(U.isEmpty());
        EXPECT_EQ(U.size(), int(std::floor(C.Period * 48000 + 1e-9)) + 1) << C.Frequency;
        double Peak = 0;
        for (const QPointF& P : U) {
            EXPECT_GE(P.x(), 0);
            EXPECT_LE(P.x(), C.Period + 1e-12);
            Peak = std::max(Peak, std::fabs(P.y()));
        }
        EXPECT_NEAR(Peak, 1.25, 0.01); // half of 2.5 V
        // The current channel at half the amplitude.
        double IPeak = 0;
        for (const QPointF& P : B->Series[2]->points())
            IPeak = std::max(IPeak, std::fabs(P.y()));
        EXPECT_NEAR(IPeak, 0.625, 0.01);
        EXPECT_EQ(B->Series[3]->count(), 0);
        // The bottom axis runs through the middle, the left one at the left edge.
        EXPECT_DOUBLE_EQ(B->BottomAxisPosition(), 50);
        EXPECT_DOUBLE_EQ(B->LeftAxisPosition(), 0);
    }
}

TEST_F(DispFixture, NewDocumentDefaultsAndClamping)
{
    TJXMeasDataFrame Upper(nullptr, S, 0), Lower(nullptr, S, 1);
    Upper.BuildUserList();
    Lower.BuildUserList();
    Send(Upper, jx::WM_NEW_DOC);
    Send(Lower, jx::WM_NEW_DOC);
    const auto Setup = Doc.JX().Setup();
    const int Want[8] = {11, 1, 25, 16, 15, 14, 44, 72};
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(Setup.MeasDisplay(n).GetValue(), Want[n - 1]) << n;
    EXPECT_EQ(Lower.bnSelectDisp[3]->State(), 72);
    EXPECT_EQ(Upper.bnSelectDisp[2]->State(), 25);

    // A document naming its own test reads its choices; a smaller catalogue clamps them.
    Doc.JX().SetName(QStringLiteral("Transformer 1"));
    Setup.MeasDisplay(6).SetValue(500);
    Setup.MeasDisplay(7).SetValue(-4);
    S.Catalog.resize(20);
    Send(Lower, jx::WM_DOC_READ);
    EXPECT_EQ(Lower.bnSelectDisp[1]->State(), 17);
    EXPECT_EQ(Lower.bnSelectDisp[2]->State(), 0);
    // Stored settings beyond the catalogue are clamped as well.
    {
        jx::platform::TMemIniFile W(S.CfgFile);
        W.WriteInteger(QStringLiteral("JXMain"), QStringLiteral("MeasDisp6"), 1000);
        W.UpdateFile();
    }
    Lower.LoadSettings();
    EXPECT_EQ(Lower.bnSelectDisp[1]->State(), 17);
    // The unnamed test takes the configuration.
    Doc.JX().SetName(S.DocName);
    Send(Lower, jx::WM_DOC_READ);
    EXPECT_EQ(Lower.bnSelectDisp[1]->State(), 17);
}

TEST_F(DispFixture, UnstoredChoicesOfTheTwoFramesAreDistinct)
{
    // A fresh configuration: the eight displays of a new, unnamed test each
    // show a value of their own (display 1 above is the test level).
    TJXMeasDataFrame Upper(nullptr, S, 0), Lower(nullptr, S, 1);
    Doc.JX().SetName(S.DocName);
    for (TJXMeasDataFrame* F : {&Upper, &Lower})
        Send(*F, jx::WM_DOC_READ);
    QSet<int> Kinds;
    for (int b = 1; b < 4; ++b)
        Kinds.insert(Upper.bnSelectDisp[b]->State());
    for (int b = 0; b < 4; ++b)
        Kinds.insert(Lower.bnSelectDisp[b]->State());
    EXPECT_EQ(Kinds.size(), 7);
    EXPECT_EQ(Lower.bnSelectDisp[0]->State(), 4);
    EXPECT_EQ(Lower.bnSelectDisp[3]->State(), 7);
}

TEST_F(DispFixture, ValuesColoursAndAmpersands)
{
    TJXMeasDataFrame F(nullptr, S, 0);
    F.BuildUserList();
    F.show();
    F.bnSelectDisp[1]->SetState(17);
    Send(F, jx::WM_NEW_RESULTS);
    EXPECT_EQ(F.stDisp[0]->text(), QStringLiteral("1.234 && 13")); // rlUEff, the ampersand doubled
    EXPECT_EQ(F.stDisp[1]->text(), QStringLiteral("1.234 & 17"));
    EXPECT_EQ(F.stDisp[0]->font().pointSize(), 24);
    EXPECT_EQ(F.stDisp[0]->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    S.Accurate = true;
    Send(F, jx::WM_NEW_RESULTS);
    EXPECT_EQ(F.stDisp[2]->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    S.Overflow = true;
    Send(F, jx::WM_NEW_RESULTS);
    EXPECT_EQ(F.stDisp[3]->palette().color(QPalette::WindowText), QColor(128, 128, 0));
    // Model 6085 shows the primary current; calibration modes their sensors.
    S.Model = 6085;
    Send(F, jx::WM_NEW_RESULTS);
    EXPECT_EQ(F.stDisp[0]->text(), QStringLiteral("1.234 && %1").arg(int(rlIPXabs)));
    S.Sim = false;
    S.CalMode = scmExtern;
    Send(F, jx::WM_NEW_RESULTS);
    EXPECT_EQ(F.stDisp[0]->text(), QStringLiteral("1.234 && %1").arg(int(rlIEffRef)));
    // Hidden or on hold: nothing is read.
    const int Calls = S.MeasValueCalls;
    S.Stopped = true;
    Send(F, jx::WM_NEW_RESULTS);
    S.Stopped = false;
    F.hide();
    Send(F, jx::WM_NEW_RESULTS);
    EXPECT_EQ(S.MeasValueCalls, Calls);
}
