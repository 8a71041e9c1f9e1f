#include "instrument/ui/FrmExtCalc.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QMetaObject>
#include <QProgressBar>
#include <QScatterSeries>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QValueAxis>

#include "instrument/FWGlobal.h"

namespace jx::instrument {

QPointer<TFrmExtCalc> FrmExtCalc;

TFrmExtCalc::TFrmExtCalc(TFWGlobal* AGlobal, QWidget* AParent)
    : QWidget(AParent, Qt::Tool | Qt::WindowStaysOnTopHint), FGlobal(AGlobal)
{
    setWindowTitle(QStringLiteral("Extended Calculation"));
    resize(176, 126);

    FProgress = new QProgressBar;
    FProgress->setMaximum(16);
    FProgress->setTextVisible(false);
    FProgress->setMaximumHeight(6);
    FStatusBar = new QStatusBar;
    FStatusBar->setSizeGripEnabled(false);
    FStatus = new QLabel;
    FStatusBar->addWidget(FStatus, 1);

    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    L->addWidget(FProgress);
    L->addWidget(FStatusBar);

    // The sweep runs in the cycle's thread: every update is queued to this window's thread.
    QPointer<TFrmExtCalc> Self(this);
    Sweep.OnDisplay = [Self](const TExtCalcDisplay& D) {
        if (!Self)
            return;
        QMetaObject::invokeMethod(
            Self.data(), [Self, D] {
                if (Self)
                    Self->ApplyDisplay(D);
            },
            Qt::QueuedConnection);
    };
    if (FGlobal)
        FGlobal->SetExtCalc(&Sweep);
    if (!FrmExtCalc)
        FrmExtCalc = this;
}

TFrmExtCalc* TFrmExtCalc::Chart() const
{
    // The chart is made when a sweep first shows something (or someone asks for it).
    auto* W = const_cast<TFrmExtCalc*>(this);
    if (!FChart)
        W->MakeChart();
    return W;
}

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

TFrmExtCalc::~TFrmExtCalc()
{
    Sweep.OnDisplay = nullptr;
    if (FGlobal && FGlobal->ExtCalc() == &Sweep)
        FGlobal->SetExtCalc(nullptr);
}

void TFrmExtCalc::ApplyDisplay(const TExtCalcDisplay& D)
{
    if (D.Reset || !D.Points.empty() || D.Visibility == 1)
        Chart();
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
    if (D.Progress >= 0)
        FProgress->setValue(std::min(D.Progress, FProgress->maximum()));
    if (!D.Status.isEmpty())
        FStatus->setText(D.Status);
    if (D.Visibility == 1) {
        FChartView->setVisible(D.ChartVisible);
        resize(width(), D.ChartVisible ? 120 : 25);
        if (D.ChartVisible)
            show();
    } else if (D.Visibility == 0)
        hide();
}

} // namespace jx::instrument
