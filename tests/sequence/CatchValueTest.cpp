// The tuning gauge and the tuning assistance window offscreen.
#include "sequence/ui/CatchValue.h"
#include "sequence/ui/JXCatchValue.h"
#include "sequence/ui/JXCmdInfo.h"
#include "tests/support/TempDir.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <cmath>
#include <gtest/gtest.h>

using jx::sequence::ui::TCatchValue;
using jx::sequence::ui::TJXCatchValue;

TEST(CatchValue, ControlActionsAndRange)
{
    TCatchValue G;
    G.SetFitVal(100);
    G.SetDeltaMin(0.25);
    G.SetDeltaMax(0.25);
    G.FastLevel = 0.5;
    const struct {
        double V;
        int Action;
        bool InRange;
    } Cases[] = {{49, 0, false}, {60, 1, false}, {75, 2, false}, {100, 2, true},
                 {125, 2, false}, {140, 3, false}, {150, 4, false}};
    for (const auto& C : Cases) {
        G.SetValue(C.V);
        EXPECT_EQ(G.GetControlAction(), C.Action) << C.V;
        EXPECT_EQ(G.IsInRange(C.V), C.InRange) << C.V;
    }
}

TEST(CatchValue, RefusedSettings)
{
    TCatchValue G;
    G.SetFitPos(1.2);
    EXPECT_DOUBLE_EQ(G.FitPos(), 0.5);
    G.SetFitPos(-0.1);
    EXPECT_DOUBLE_EQ(G.FitPos(), 0.5);
    G.SetMax(0);
    EXPECT_DOUBLE_EQ(G.Max(), 100);
    G.SetMin(100);
    EXPECT_DOUBLE_EQ(G.Min(), 0);
}

TEST(CatchValue, AZeroOrInvertedSpanDrawsWithoutDividingByZero)
{
    const struct {
        double Min, Max, Fit, Value;
    } Cases[] = {{0, 100, 0, 0}, {0, 100, 50, 50}, {0, 100, 100, 110}, {100, 0, 50, 20}, {0, 100, 0, -5}};
    for (const auto& C : Cases) {
        TCatchValue G;
        G.resize(300, 60);
        G.SetMin(C.Min);
        G.SetMax(C.Max);
        G.SetFitVal(C.Fit);
        G.SetValue(C.Value);
        const TCatchValue::TLayout L = G.Layout(300);
        EXPECT_TRUE(std::isfinite(L.Ratio)) << C.Fit << " " << C.Value;
        EXPECT_EQ(L.Target, 150);
        QImage Img(300, 60, QImage::Format_ARGB32);
        G.render(&Img); // paints without a fault
    }
}

TEST(JXCatchValue, SetValueAndHints)
{
    TJXCatchValue W(nullptr, QString());
    W.SetValue(2450, 2500);
    EXPECT_DOUBLE_EQ(W.CatchValue1->Max(), 2500 / 0.7);
    EXPECT_DOUBLE_EQ(W.CatchValue1->FitVal(), 2500);
    EXPECT_EQ(W.lbAction->text(), QStringLiteral("\u2191"));
    EXPECT_EQ(W.CatchValue1->FracLen, 2);
    const struct {
        double V;
        const char16_t* Hint;
    } Cases[] = {{0, u"\u2191\u2191"}, {2500, u"\u2713"}, {2600, u"\u2193"}, {4000, u"\u2193\u2193"}};
    for (const auto& C : Cases) {
        W.SetValue(C.V, 2500);
        EXPECT_EQ(W.lbAction->text(), QString::fromUtf16(C.Hint)) << C.V;
    }
    // A target of 0 keeps the scale as it was (a zero maximum is refused).
    W.SetValue(10, 0);
    EXPECT_GT(W.CatchValue1->Max(), 0);
}

TEST(JXCatchValue, RecordCancelAndSettings)
{
    jx::testsupport::TTempDir Dir;
    const QString Cfg = Dir.File("JX6105a.cfg");
    {
        TJXCatchValue W(nullptr, Cfg);
        W.ShowNonModal();
        EXPECT_EQ(W.ModalResult(), 0);
        W.bnApplyClick();
        EXPECT_EQ(W.ModalResult(), 1);
        W.ShowNonModal();
        EXPECT_EQ(W.ModalResult(), 0);
        W.edMinLevel->SetValue(2);
        W.edMinLevel->OnChange(W.edMinLevel);
        QCloseEvent E;
        QCoreApplication::sendEvent(&W, &E);
        EXPECT_EQ(W.ModalResult(), 2);
    }
    TJXCatchValue W2(nullptr, Cfg);
    EXPECT_DOUBLE_EQ(W2.CatchValue1->DeltaMin(), 0.02);
    EXPECT_DOUBLE_EQ(W2.CatchValue1->DeltaMax(), 0.005);
}

TEST(JXCmdInfo, ButtonsOfRunAndEditMode)
{
    jx::sequence::ui::TJXCmdInfo D;
    D.SetPicture(QString(), QStringLiteral("Connect the cable"), false);
    EXPECT_TRUE(D.stText->isReadOnly());
    EXPECT_FALSE(D.bnOk->isVisibleTo(&D));
    EXPECT_TRUE(D.bnBreak->isVisibleTo(&D));
    EXPECT_FALSE(D.Image1->isVisibleTo(&D));
    D.bnBreak->OnClick(D.bnBreak);
    EXPECT_EQ(D.result(), 2);
    D.SetPicture(QStringLiteral("/nonexistent.bmp"), QStringLiteral("x"), true);
    EXPECT_FALSE(D.stText->isReadOnly());
    EXPECT_TRUE(D.bnOk->isVisibleTo(&D));
    D.stText->setPlainText(QStringLiteral("edited"));
    D.bnOk->OnClick(D.bnOk);
    EXPECT_EQ(D.result(), 1);
    EXPECT_EQ(D.Text(), QStringLiteral("edited"));
}
