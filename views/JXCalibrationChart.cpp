// The calibration page's statistics line on its charts (in the program's
// chart module, as the charts).
#include "views/JXCalibration.h"

#include <QChart>
#include <QGraphicsSimpleTextItem>

namespace jx::views {

void TJXCalibFrame::ChartAfterDraw(jx::touchui::TFChart* C)
{
    const QString S = ChartStatistics(C);
    // The statistics below the bottom axis, left of the X column label: not
    // across the plot.
    QGraphicsSimpleTextItem*& Item = C == ctMeas ? FStatsItem[0] : FStatsItem[1];
    if (!Item)
        Item = new QGraphicsSimpleTextItem(C->chart());
    const QRectF Plot = C->chart()->plotArea();
    const QPointF At = C->XSelBtn ? QPointF(4, C->XSelBtn->y() + 2) : Plot.bottomLeft() + QPointF(4, 20);
    if (Item->text() != S)
        Item->setText(S);
    if (Item->pos() != At)
        Item->setPos(At);
    if (C->AxisY() && C->AxisY()->titleText() != C->GetYTitle())
        C->AxisY()->setTitleText(C->GetYTitle());
}

} // namespace jx::views
