// The result log's chart: the records of one quantity over another, made
// when the page is first shown. It lies in the program's chart module; the
// log itself (JXLogFrames.cpp) keeps recording without it.
#include "views/JXLogFrames.h"

#include "foundation/MathTools.h"
#include "foundation/StrTools.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QScatterSeries>
#include <QValueAxis>

#include <cmath>

namespace jx::views {

using namespace jx::signal;

namespace {

// The chart draws no narrower span than this; the log's own range keeps its exact bounds.
// A steady value gets a span of a hundredth of itself, so that its ticks
// stand on round steps and their labels stay short.
void ApplyRange(QValueAxis* A, double Min, double Max)
{
    const double Mid = (Min + Max) / 2;
    const double Least = std::max(1e-9, std::fabs(Mid) * 1e-2);
    if (Max - Min < Least) {
        Min = Mid - Least / 2;
        Max = Mid + Least / 2;
    }
    A->setTickType(QValueAxis::TicksFixed);
    A->setRange(Min, Max);
}

void SetTicks(QValueAxis* A, double Min, double Max)
{
    const double Inc = jx::foundation::NiceUp((Max - Min) / 10);
    if (!(Inc > 0) || !std::isfinite(Inc) || (Max - Min) / Inc > 100) {
        A->setTickType(QValueAxis::TicksFixed);
        A->setTickCount(11);
        return;
    }
    // The ticks on multiples of the increment, counted from inside the range.
    A->setTickType(QValueAxis::TicksDynamic);
    A->setTickAnchor(std::ceil(Min / Inc) * Inc);
    A->setTickInterval(Inc);
}

} // namespace

void TJXResultList::SetScope(QChart* Chart, QScatterSeries* /*Series*/)
{
    if (FCount == 0 || !Chart)
        return;
    auto Scale = [this](TMeasValues K, double& Factor, QString& Prefix) {
        Factor = 1;
        Prefix.clear();
        if (IsFix(K))
            return;
        const double Big = std::max(std::fabs(GetMax(K)), std::fabs(GetMin(K)));
        const int E = jx::foundation::EngExponent(Big);
        Factor = std::pow(10.0, -E);
        Prefix = jx::foundation::GetSIPrefix(Big).trimmed();
    };
    auto Format = [this](TMeasValues K, const QString& Prefix, const QValueAxis* A) {
        QString U = GetUnit(K).trimmed();
        U.replace(QLatin1Char('%'), QStringLiteral("%%"));
        // As many decimals as the tick step needs, no more.
        QString F = QStringLiteral("%.6g");
        if (A->tickType() == QValueAxis::TicksDynamic && A->tickInterval() > 0 && std::isfinite(A->tickInterval())) {
            const int D = std::clamp(int(std::ceil(-std::log10(A->tickInterval()) - 1e-9)), 0, 12);
            F = QStringLiteral("%.%1f").arg(D);
        }
        if (!Prefix.isEmpty() || !U.isEmpty())
            F += QLatin1Char(' ') + Prefix + U;
        return F;
    };
    QString XP, YP;
    Scale(XSelection, XFactor, XP);
    Scale(YSelection, YFactor, YP);
    const auto H = Chart->axes(Qt::Horizontal);
    const auto V = Chart->axes(Qt::Vertical);
    if (!H.isEmpty())
        if (auto* A = qobject_cast<QValueAxis*>(H.first())) {
            double Max = GetMax(XSelection) * XFactor, Min = GetMin(XSelection) * XFactor;
            Max = Max + std::fabs(Max - Min) * 0.05;
            Min = Min - std::fabs(Max - Min) * 0.01;
            WidenEmptyRange(Min, Max);
            XMin = Min;
            XMax = Max;
            ApplyRange(A, Min, Max);
            SetTicks(A, A->min(), A->max());
            A->setLabelFormat(Format(XSelection, XP, A));
        }
    if (!V.isEmpty())
        if (auto* A = qobject_cast<QValueAxis*>(V.first())) {
            if (AdjustYScale) {
                double Max = GetMax(YSelection) * YFactor, Min = GetMin(YSelection) * YFactor;
                const double Span = std::fabs(Max - Min);
                Max += Span * 0.05;
                Min -= Span * 0.05;
                WidenEmptyRange(Min, Max);
                YMin = Min;
                YMax = Max;
                ApplyRange(A, Min, Max);
            }
            SetTicks(A, A->min(), A->max());
            A->setLabelFormat(Format(YSelection, YP, A));
        }
}

void TJXResultList::DrawScope(QChart*, QScatterSeries* Series)
{
    if (FCount == 0 || !Series)
        return;
    QList<QPointF> P;
    P.reserve(FCount);
    for (int i = 0; i < FCount; ++i)
        P << QPointF(GetValue(XSelection, i) * XFactor, GetValue(YSelection, i) * YFactor);
    // The newest point in red, the others in the series' yellow: only the
    // point that was red before changes back.
    const auto Configured = Series->pointsConfiguration();
    for (auto It = Configured.cbegin(); It != Configured.cend(); ++It)
        if (It.key() != FCount - 1)
            Series->clearPointConfiguration(It.key());
    Series->replace(P);
    if (!Configured.contains(FCount - 1))
        Series->setPointConfiguration(FCount - 1, QXYSeries::PointConfiguration::Color, QColor(Qt::red));
}

void TJXLogFrame::BuildScope()
{
    if (DataScope)
        return;
    Chart = new QChart;
    Chart->legend()->hide();
    Series1 = new QScatterSeries;
    Series1->setObjectName(QStringLiteral("Series1"));
    Series1->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    Series1->setMarkerSize(3);
    Series1->setColor(Qt::yellow);
    // Yellow points, rimmed so that they show on the white chart too.
    Series1->setBorderColor(QColor(128, 112, 0));
    Chart->addSeries(Series1);
    auto* AX = new QValueAxis;
    auto* AY = new QValueAxis;
    AX->setLabelFormat(QStringLiteral("%.6g"));
    AY->setLabelFormat(QStringLiteral("%.6g"));
    Chart->addAxis(AX, Qt::AlignBottom);
    Chart->addAxis(AY, Qt::AlignLeft);
    Series1->attachAxis(AX);
    Series1->attachAxis(AY);
    DataScope = new QChartView(Chart, this);
    DataScope->setObjectName(QStringLiteral("DataScope"));
    FLayout->addWidget(DataScope, 0, 1, 1, 3);
    // What was collected while the chart did not exist yet.
    CTResList->SetScope(Chart, Series1);
    CTResList->DrawScope(Chart, Series1);
}

} // namespace jx::views
