// The tuning gauge and the tuning assistance window offscreen.
#include "sequence/ui/CatchValue.h"
#include "sequence/ui/JXCatchValue.h"
#include "sequence/ui/JXCmdInfo.h"
#include "sequence/ui/FmResonance.h"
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

TEST(FmResonance, HintsByThePhase)
{
    jx::sequence::ui::TFmResonance W;
    double Phase = 0;
    bool Valid = true;
    W.OnReadPhase = [&](double& P) {
        P = Phase;
        return Valid;
    };
    const struct {
        double Phase;
        bool Valid, LDec, LInc;
        const char* Disp;
    } Cases[] = {{3, true, false, false, "3.0"}, {-12, true, true, false, "-12.0"},
                 {12, true, false, true, "12.0"}, {12, false, false, false, "--"}};
    for (const auto& C : Cases) {
        Phase = C.Phase;
        Valid = C.Valid;
        W.NewResults();
        EXPECT_EQ(W.pnLDec->isVisibleTo(&W), C.LDec) << C.Phase;
        EXPECT_EQ(W.pnLInc->isVisibleTo(&W), C.LInc) << C.Phase;
        // The phase with one decimal and its unit, then two blanks; "-- " without data.
        const QString D = W.stDisp1->text();
        EXPECT_TRUE(D.trimmed().startsWith(QString::fromUtf8(C.Disp))) << D.toStdString();
        EXPECT_TRUE(C.Valid ? D.endsWith(QStringLiteral("\u00B0  ")) : D == QStringLiteral("-- ")) << D.toStdString();
    }
    EXPECT_DOUBLE_EQ(W.CatchValue1->Value(), 360); // no valid data: the gauge at its end
    bool Shift = false;
    W.GetPhaseShift180 = [&] { return Shift; };
    W.SetPhaseShift180 = [&](bool A) { Shift = A; };
    W.cbPhaseShiftClick();
    EXPECT_TRUE(Shift);
    EXPECT_EQ(W.cbPhaseShift->State(), 1);
}
