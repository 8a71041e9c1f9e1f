// The extended-calculation window's chart, made when a sweep first shows
// something: it lies in the program's chart module.
#include "instrument/ui/FrmExtCalc.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace jx::instrument {

void TFrmExtCalc::MakeChart()
{
    FChart = new QChart;
    FChart->legend()->hide();
    FChart->setTitle(QString());
    FPoints = new QScatterSeries;
    FPoints->setName(QStringLiteral("srPoints"));
    FPoints->setMarkerSize(6);
    FSpline = new QLineSeries;
    FSpline->setName(QStringLiteral("srSpline"));
    FUeff = new QLineSeries;
    FUeff->setName(QStringLiteral("srUeff"));
    FChart->addSeries(FPoints);
    FChart->addSeries(FSpline);
    FChart->addSeries(FUeff);
    FUeff->setVisible(false);
    FAxisX = new QValueAxis;
    FAxisX->setLabelFormat(QStringLiteral("%.6g"));
    FAxisY = new QValueAxis;
    FAxisY->setLabelFormat(QStringLiteral("%.5g"));
    FChart->addAxis(FAxisX, Qt::AlignBottom);
    FChart->addAxis(FAxisY, Qt::AlignLeft);
    for (QAbstractSeries* S : {static_cast<QAbstractSeries*>(FPoints), static_cast<QAbstractSeries*>(FSpline),
                               static_cast<QAbstractSeries*>(FUeff)}) {
        S->attachAxis(FAxisX);
        S->attachAxis(FAxisY);
    }
    FChartView = new QChartView(FChart);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, FChartView, 1);
}

void TFrmExtCalc::ApplyChart(const TExtCalcDisplay& D)
{
    if (D.Reset) {
        FPoints->clear();
        FSpline->clear();
        FUeff->clear();
        if (D.AxisMax > D.AxisMin)
            FAxisX->setRange(D.AxisMin, D.AxisMax);
    }
    for (const TExtCalcDisplay::TPoint& P : D.Points) {
        FPoints->append(P.X, P.Y);
        if (P.Color == TExtCalcDisplay::clBlue || P.Color == TExtCalcDisplay::clGreen)
            FSpline->append(P.X, P.Y);
        if (P.X < FAxisX->min() || P.X > FAxisX->max())
            FAxisX->setRange(std::min(P.X, FAxisX->min()), std::max(P.X, FAxisX->max()));
        if (P.Y < FAxisY->min() || P.Y > FAxisY->max())
            FAxisY->setRange(std::min(P.Y, FAxisY->min()), std::max(P.Y, FAxisY->max()));
    }
    if (D.Visibility == 1)
        FChartView->setVisible(D.ChartVisible);
}

} // namespace jx::instrument
