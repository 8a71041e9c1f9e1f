// The service pages and windows at the instrument's screen size (800 x 600):
// no control is squeezed below the height it needs, no caption is cut.
#include "AppFixture.h"

#include "touchui/PanelButton.h"
#include "views/JXScopeFrames.h"

#include <QChartView>
#include <QGroupBox>
#include <QValueAxis>

using namespace jx::apptest;
using namespace jx::app;

namespace {

// Controls of AFrame outside ASkip that are laid out lower than they need.
QStringList Squeezed(QWidget* AFrame, QWidget* ASkip)
{
    QStringList Found;
    for (QWidget* W : AFrame->findChildren<QWidget*>()) {
        if (!W->isVisibleTo(AFrame) || W == ASkip || ASkip->isAncestorOf(W))
            continue;
        if (!qobject_cast<QGroupBox*>(W) && !qobject_cast<QAbstractButton*>(W) &&
            !dynamic_cast<jx::touchui::TPanelButton*>(W))
            continue;
        const int Need = std::max(W->minimumSizeHint().height(), W->fontMetrics().height() + 4);
        if (W->height() < Need)
            Found << QStringLiteral("%1 %2 < %3").arg(W->objectName(), QString::number(W->height()), QString::number(Need));
        if (!W->parentWidget()->rect().contains(W->geometry()))
            Found << QStringLiteral("%1 outside its parent").arg(W->objectName());
    }
    return Found;
}

TEST_F(TAppFixture, ScopePageFitsItsControls)
{
    Start({"/SIM", "/6145"});
    Main().resize(800, 600);
    Main().show();
    Main().ShowPage(pgSetup);
    Ui.QueueText(QStringLiteral("2958"));
    Main().bnF3Click(); // service mode
    ASSERT_TRUE(FW().InService());
    Main().ShowPage(pgScope);
    Tick(2);
    jx::views::TJXScopeFrame& S = *Main().JXScopeFrame1;
    const QStringList F = Squeezed(&S, S.frScope);
    EXPECT_TRUE(F.isEmpty()) << F.join("\n").toStdString();
    // The plot keeps most of the page beside the instrument control frame,
    // with tick texts on both axes, times below and percent beside.
    const QWidget* Page = Main().Pages[pgScope];
    EXPECT_GE(S.frScope->View->width(), Page->width() * 55 / 100) << S.frScope->View->width() << " of " << Page->width();
    EXPECT_GE(S.frScope->View->height(), 220);
    EXPECT_TRUE(S.frScope->AxisX()->labelsVisible());
    EXPECT_TRUE(S.frScope->AxisY()->labelsVisible());
    const QStringList X = S.frScope->XTickLabels();
    EXPECT_GE(X.size(), 3) << X.join(',').toStdString();
    for (const QString& T : X)
        EXPECT_TRUE(T.endsWith(QStringLiteral(" ms"))) << T.toStdString();
    EXPECT_TRUE(S.frScope->AxisY()->labelFormat().endsWith(QStringLiteral(" %")));
    jx::touchui::TPanelButton& Src = *S.bnTrgSource;
    EXPECT_GE(Src.width() - 4, Src.fontMetrics().horizontalAdvance(Src.Caption()));
    EXPECT_TRUE(Src.parentWidget()->contentsRect().contains(Src.geometry()));
}

} // namespace
