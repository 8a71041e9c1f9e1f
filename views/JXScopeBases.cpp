/*
 * Draws oscilloscope curves of up to four channels into a Qt chart, against time, as an X-Y figure
 * or as one signal period in volts. A draw call clears the old curves, finds the scale, sets the
 * axis ranges and then fills the line series. Ranges live in the FX and FY fields, and ApplyAxes
 * turns them into ticks, labels and zero lines, both after a range change and after a resize. The
 * scaled samples are also kept in CrvData, from which RecordTime and SetScope(TScopeDraw) work
 * later. Fields that the axis code reads, such as FXSeconds, FYUnit, DataSize and IsLissajous,
 * must therefore be set before the range call that uses them.
 */
#include "views/JXScopeBases.h"

#include "foundation/MathTools.h"
#include "foundation/WinTools.h"
#include "platform/IniFile.h"
#include "platform/MessageIds.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace jx::views {

using jx::foundation::NiceUp;
using namespace jx::signal;

namespace {
constexpr double FullScale = 8388608.0; // 2^23: ADC full scale

struct TSeriesDef {
    const char* Name;
    QColor Colour;
};
// The order is binding: DrawChannels puts the trigger line into series 0 and channel i into series
// i + 1.
const TSeriesDef SeriesDefs[ScopeSeriesCount] = {
    {"srTrgLevel", Qt::gray}, {"srUData", Qt::red}, {"srIData", Qt::yellow}, {"srNoise", QColor(0, 255, 0)},
    {"srApex", QColor(0, 128, 0)}, {"srDifference", Qt::gray}, {"srLissajous", Qt::magenta}, {"Series1", Qt::white}};
} // namespace

TJXScopeBase::TJXScopeBase(QWidget* Parent, const QString& AName) : QWidget(Parent)
{
    setObjectName(AName);
    FEnableChannels.fill(true);
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    Chart1 = new QChart;
    Chart1->legend()->hide();
    Chart1->setMargins(QMargins(0, 0, 0, 0));
    Chart1->setBackgroundBrush(Qt::black);
    // A category axis takes free texts at free positions. With the labels placed on the value, the
    // end of each category serves as a tick, which lets ApplyTimeAxis write times on an axis that
    // counts samples.
    FAxisX = new QCategoryAxis;
    FAxisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    FAxisY = new QValueAxis;
    for (QValueAxis* A : {static_cast<QValueAxis*>(FAxisX), FAxisY}) {
        A->setLabelsColor(Qt::lightGray);
        A->setGridLineColor(QColor(60, 60, 60));
    }
    // Axes and series must belong to the chart before attachAxis can join them, hence add first
    // and attach second.
    Chart1->addAxis(FAxisX, Qt::AlignBottom);
    Chart1->addAxis(FAxisY, Qt::AlignLeft);
    // The axes are drawn through the other axis's zero (the chart's own axis
    // lines stay at the edges, hidden); under the channels.
    for (QLineSeries** A : {&BottomAxisLine, &LeftAxisLine}) {
        *A = new QLineSeries;
        (*A)->setObjectName(A == &BottomAxisLine ? QStringLiteral("BottomAxisLine") : QStringLiteral("LeftAxisLine"));
        (*A)->setColor(Qt::lightGray);
        Chart1->addSeries(*A);
        (*A)->attachAxis(FAxisX);
        (*A)->attachAxis(FAxisY);
    }
    FAxisX->setLineVisible(false);
    FAxisY->setLineVisible(false);
    for (int i = 0; i < ScopeSeriesCount; ++i) {
        auto* S = new QLineSeries;
        S->setObjectName(QString::fromLatin1(SeriesDefs[i].Name));
        S->setColor(SeriesDefs[i].Colour);
        Chart1->addSeries(S);
        S->attachAxis(FAxisX);
        S->attachAxis(FAxisY);
        Series[size_t(i)] = S;
    }
    // The view takes over the chart, and the chart owns its axes and series, so the plain pointers
    // kept here are never deleted by hand.
    View = new QChartView(Chart1, this);
    View->setObjectName(QStringLiteral("Chart1"));
    L->addWidget(View);
    ApplyAxes();
    // The label steps follow the plot's size.
    connect(Chart1, &QChart::plotAreaChanged, this, [this](const QRectF& R) {
        // ApplyAxes can show or hide labels, which changes the plot area and raises this signal
        // again. The new size is stored before the call and changes below one pixel are dropped,
        // so that the exchange comes to rest.
        if (std::fabs(R.width() - FSpacedPlot.width()) < 1 && std::fabs(R.height() - FSpacedPlot.height()) < 1)
            return;
        FSpacedPlot = R;
        ApplyAxes();
    });
}

void TJXScopeBase::mousePressEvent(QMouseEvent* E)
{
    QWidget::mousePressEvent(E);
    if (OnScopeClick)
        OnScopeClick(this);
}

bool TJXScopeBase::EnableChannel(int AIndex) const
{
    if (AIndex < 0 || AIndex >= ScopeSeriesCount)
        throw std::out_of_range("EnableChannel");
    return FEnableChannels[size_t(AIndex)];
}

// A disabled channel loses its line at once, while an enabled one appears with the next draw. The
// index is the channel's, so its line is one series further on; the last index has no successor
// and is held at the last series.
void TJXScopeBase::SetEnableChannel(int AIndex, bool A)
{
    if (AIndex < 0 || AIndex >= ScopeSeriesCount)
        throw std::out_of_range("EnableChannel");
    FEnableChannels[size_t(AIndex)] = A;
    if (!A)
        Series[size_t(std::min(AIndex + 1, ScopeSeriesCount - 1))]->clear();
}

// Stores the range unchecked. ApplyAxes leaves the axis as it was when the limits are not finite
// or the maximum is not above the minimum.
void TJXScopeBase::SetXRange(double AMin, double AMax, double AInc)
{
    FXMin = AMin;
    FXMax = AMax;
    FXInc = AInc;
    ApplyAxes();
}

void TJXScopeBase::SetYRange(double AMin, double AMax, double AInc)
{
    FYMin = AMin;
    FYMax = AMax;
    FYInc = AInc;
    ApplyAxes();
}

// Brings the stored ranges to both axes: widens the steps until the labels fit, lays out the
// bottom axis through ApplyTimeAxis and the left one directly, then moves the two zero lines. It
// can be called at any time, as unchanged axes are left alone.
void TJXScopeBase::ApplyAxes()
{
    // Tick labels need their room: on a narrow or low plot the step grows to
    // the next 1-2-5 step until neighbouring labels stand apart, and a plot
    // too small for two labels shows none.
    const QRectF Plot = Chart1->plotArea();
    const QSizeF Whole = Chart1->size();
    auto Spaced = [&Plot, &Whole](QValueAxis* A, bool AVertical, double Min, double Max, double Inc) {
        const double Length = AVertical ? Plot.height() : Plot.width();
        // The negated comparisons also catch NaN, which would pass a plain "Inc <= 0" test.
        if (!(Inc > 0) || !(Length > 0) || !(Max > Min))
            return Inc;
        // Room for the widest label the scope writes, whatever its scale.
        const QFontMetrics FM(A->labelsFont());
        const double Label = FM.horizontalAdvance(QStringLiteral("-0000.00"));
        const double Room = AVertical ? FM.height() * 1.3 : Label + 8.0;
        // Labels beside the plot need a chart some labels wide, below it some
        // lines high (the whole chart: the plot shrinks when they show).
        const double Across = AVertical ? Whole.width() : Whole.height();
        const double AcrossNeed = AVertical ? 4.0 * Label : 6.0 * FM.height();
        A->setLabelsVisible(Length >= 3 * Room && Across >= AcrossNeed);
        // Example: range 0 .. 800 on 400 pixels with step 50 gives 25 pixels a step. If a label
        // needs 58, the step goes to 100 (50 pixels) and then to 200 (100 pixels). The factor
        // 1.0001 lifts the value just past the present step, as NiceUp could otherwise return the
        // same one; the guard bounds the loop.
        for (int Guard = 0; Guard < 60 && Inc * Length / (Max - Min) < Room; ++Guard)
            Inc = jx::foundation::NiceUp(Inc * 1.0001);
        return Inc;
    };
    auto Apply = [&](QValueAxis* A, double Min, double Max, double Inc) {
        if (!(Max > Min) || !std::isfinite(Min) || !std::isfinite(Max))
            return; // an error while scaling is ignored
        Inc = Spaced(A, A == FAxisY, Min, Max, Inc);
        // An unchanged axis is not laid out again.
        if (A->min() == Min && A->max() == Max &&
            (A->tickType() == QValueAxis::TicksDynamic ? A->tickInterval() == Inc : !(Inc > 0 && (Max - Min) / Inc <= 50)))
            return;
        // Fixed ticks come first so that the new range is never laid out with the old interval: a
        // small interval left over from a narrow range could mean a huge number of ticks. More
        // than 50 steps stay with fixed ticks for the same reason.
        A->setTickType(QValueAxis::TicksFixed);
        A->setRange(Min, Max);
        if (Inc > 0 && (Max - Min) / Inc <= 50) {
            A->setTickType(QValueAxis::TicksDynamic);
            // Anchored at 0, the ticks fall on whole multiples of the step, so zero has a tick
            // whenever it is in range.
            A->setTickAnchor(0);
            A->setTickInterval(Inc);
        }
    };
    if (std::isfinite(FXMin) && std::isfinite(FXMax) && FXMax > FXMin)
        ApplyTimeAxis(FXMin, FXMax, Spaced(FAxisX, false, FXMin, FXMax, FXInc));
    Apply(FAxisY, FYMin, FYMax, FYInc);
    // The left axis's ticks with their unit, as many decimals as the step needs.
    {
        // Spaced may have enlarged the step, so the decimals follow the interval really set and
        // not FYInc.
        const double Inc = FAxisY->tickType() == QValueAxis::TicksDynamic ? FAxisY->tickInterval() : FYInc;
        // A step of 0.05 gives 1.3, rounded up to 2 decimals; a step of 20 gives a negative value,
        // held at 0. The 1e-9 keeps rounding noise at exact powers of ten from adding a decimal.
        const int Dec = Inc > 0 ? std::clamp(int(std::ceil(-std::log10(Inc) - 1e-9)), 0, 7) : 1;
        FAxisY->setLabelFormat(QStringLiteral("%.") + QString::number(Dec) + QStringLiteral("f ") + FYUnit);
    }
    // Place of zero within a range in percent: -100 .. 900 gives 10. If zero lies outside the
    // range, the result is 0 or 100 and the line rests on that edge.
    auto Position = [](double Min, double Max) {
        if (!(Max > Min) || !std::isfinite(Min) || !std::isfinite(Max))
            return 0.0;
        return std::clamp(-Min / (Max - Min) * 100, 0.0, 100.0);
    };
    // Read back from the axes and not from the FX and FY fields, because an axis may have refused
    // an invalid range and the lines must fit what is shown.
    const double XLo = FAxisX->min(), XHi = FAxisX->max(), YLo = FAxisY->min(), YHi = FAxisY->max();
    FBottomPos = Position(YLo, YHi);
    FLeftPos = Position(XLo, XHi);
    const double Y0 = YLo + FBottomPos / 100 * (YHi - YLo);
    const double X0 = XLo + FLeftPos / 100 * (XHi - XLo);
    BottomAxisLine->replace(QList<QPointF>{{XLo, Y0}, {XHi, Y0}});
    LeftAxisLine->replace(QList<QPointF>{{X0, YLo}, {X0, YHi}});
}

QValueAxis* TJXScopeBase::AxisX() const
{
    return FAxisX;
}

QStringList TJXScopeBase::XTickLabels() const
{
    return FAxisX->categoriesLabels();
}

void TJXScopeBase::ApplyTimeAxis(double Min, double Max, double Inc)
{
    // Ticks at whole 1-2-5 steps of time, labelled in s, ms or µs; while the
    // axis has no time scale (a Lissajous figure, an unknown interval) the
    // values themselves.
    const bool Time = FXSeconds > 0 && !IsLissajous;
    const double F = Time ? FXSeconds : 1.0;
    // A tick text is centred on its tick: none so close to the right end of
    // the plot that its text would be cut there, none closer to the next.
    const double PlotWidth = Chart1->plotArea().width();
    const double Text = QFontMetrics(FAxisX->labelsFont()).horizontalAdvance(QStringLiteral("-00.0 ms"));
    const double LastAt = PlotWidth > 0 ? Max - Text / 2 / PlotWidth * (Max - Min) : Max;
    double Step = Inc > 0 ? Inc * F : 0; // in seconds (or in the axis's own values)
    // The factor 0.999999 keeps a quotient that rounding put a hair above a 1-2-5 step from
    // jumping to the next one. This replaces the step handed in, which is used only where there is
    // no time scale.
    if (Time && Step > 0) {
        // About as many steps as the time base's divisions, as the room allows.
        Step = jx::foundation::NiceUp((Max - Min) * F / XScaleDiv * 0.999999);
        for (int Guard = 0; Guard < 60 && PlotWidth > 0 && Step / F * PlotWidth / (Max - Min) < Text + 8; ++Guard)
            Step = jx::foundation::NiceUp(Step * 1.0001);
    }
    const double Big = std::max(std::fabs(Min), std::fabs(Max)) * F;
    double Scale = 1;
    QString Unit = IsLissajous ? QStringLiteral("%") : QString();
    if (Time) {
        if (Big < 1e-3) {
            Scale = 1e6;
            Unit = QStringLiteral("µs");
        } else if (Big < 1) {
            Scale = 1e3;
            Unit = QStringLiteral("ms");
        } else
            Unit = QStringLiteral("s");
    }
    // Ticks (and grid lines) even where the texts are left off.
    const bool Ticks = Step > 0 && (Max - Min) / (Step / F) <= 50;
    const QString Key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                            .arg(Min).arg(Max).arg(Step).arg(F).arg(Ticks).arg(Unit)
                            .arg(std::lround(PlotWidth));
    // Every sample draw comes through here, so an unchanged layout is recognised by its key and
    // the categories are not rebuilt.
    if (Key == FXLaidOut)
        return;
    FXLaidOut = Key;
    // The old categories must go first: the axis refuses a text it already holds and an end value
    // not above the last one, so new ticks could get lost among the old. The loop runs over a copy
    // of the list, which makes removing inside it possible.
    for (const QString& L : FAxisX->categoriesLabels())
        FAxisX->remove(L);
    FAxisX->setRange(Min, Max);
    FAxisX->setStartValue(Min);
    if (!Ticks)
        return;
    // Decimals follow the step in the shown unit: 0.0005 s is 0.5 ms and needs one. Too few would
    // give neighbouring ticks equal texts, and the axis accepts each text only once.
    const int Dec = std::clamp(int(std::ceil(-std::log10(Step * Scale) - 1e-9)), 0, 6);
    const double Units = Step / F; // the step in axis values
    // Each tick is computed as k times the step, not by adding up, so rounding errors do not grow
    // along the axis.
    for (long long k = (long long)std::ceil(Min / Units - 1e-9); k * Units <= Max + 1e-9 * Units; ++k) {
        if (k * Units <= Min)
            continue; // the start of the axis carries no tick of its own
        if (k * Units > LastAt)
            break;
        QString T = QString::number(double(k) * Step * Scale, 'f', Dec);
        if (k == 0)
            T = QString::number(0.0, 'f', Dec);
        if (!Unit.isEmpty())
            T += QLatin1Char(' ') + Unit;
        FAxisX->append(T, std::min(double(k) * Units, Max));
    }
}

// In seconds only while DeltaX is: 1000 samples 20 µs apart give 0.02. It is 0 until a draw has
// filled channel 0.
double TJXScopeBase::RecordTime() const
{
    return double(CrvData[0].Values.size()) * CrvData[0].DeltaX;
}

// Scales from the curves of the last draw, or to fixed ranges when there are none. The time scale
// shows at most 0.05 s plus a small lead before zero: 0.02 s of data gives -0.001 .. 0.02.
void TJXScopeBase::SetScope(TScopeDraw ADraw)
{
    if (ADraw == scdAll) {
        SetScope(scdScaleY);
        SetScope(scdScaleX);
        return;
    }
    const bool HasData = !CrvData[0].Values.empty();
    if (ADraw == scdScaleX) {
        double Mx = 0.05, Mn;
        if (HasData) {
            Mx = std::min(RecordTime(), 0.05);
            Mn = -Mx / 20;
        } else
            Mn = -Mx / 10;
        const double Inc = NiceUp(std::max(Mx - Mn, 0.1) / XScaleDiv);
        FXSeconds = 1; // this scale is in seconds
        SetXRange(Mn, Mx, Inc);
        return;
    }
    // scdScaleY
    double Hi = 900, Lo = -100;
    if (HasData) {
        Hi = -1e300;
        Lo = 1e300;
        for (int c : {0, 1, 2}) {
            if (c == 2 && !DisplayNoise)
                continue;
            for (double V : CrvData[size_t(c)].Values) {
                Hi = std::max(Hi, V);
                Lo = std::min(Lo, V);
            }
        }
        if (Hi < Lo)
            Hi = Lo = 0;
        const double Margin = (Hi - Lo) * 0.05;
        Hi += Margin;
        Lo -= Margin;
        // A flat curve has no span to scale by and gets a fixed one.
        if (Hi - Lo < 1e-6 || Margin == 0) {
            Hi = 200;
            Lo = -200;
        }
    }
    // Only the span decides; the range is centred on zero and made of whole steps. Example: curves
    // from -90 to 110 span 220 with the margins; with 8 divisions 27.5 becomes 50, so the axis
    // runs from -200 to 200.
    const double Inc = NiceUp(std::max(Hi - Lo, 0.1) / YScaleDiv);
    FYUnit = QStringLiteral("%");
    SetYRange(-Inc * YScaleDiv / 2, Inc * YScaleDiv / 2, Inc);
}

// Scales to limits given in percent, in either order, with 5 % of the span added at each end: -50
// and 50 give -55 .. 55 while YScopeFactor is 1.
void TJXScopeBase::SetScope(bool All, double AMax, double AMin)
{
    if (AMin > AMax)
        std::swap(AMin, AMax);
    const double Span = AMax - AMin;
    // Without a signal (the voltage off) the scale is full scale both ways,
    // with the zero line in the middle, not -100 .. 900.
    double Lo = -100, Hi = 100;
    if (Span >= 1e-6) {
        Lo = (AMin - 0.05 * Span) * YScopeFactor;
        Hi = (AMax + 0.05 * Span) * YScopeFactor;
    }
    const double YInc = std::max(NiceUp((Hi - Lo) / 8), 0.001);
    FYUnit = QStringLiteral("%");
    FYMin = Lo;
    FYMax = Hi;
    FYInc = YInc;
    if (All) {
        // The axis counts samples, with a tenth of the record as room before zero: 800 samples
        // give -80 .. 800 at factor 1. With no samples both ends would be 0, so the maximum is
        // moved up by 1 to keep the range valid.
        const double XMx = DataSize * XScopeFactor;
        const double XMn = -XMx / 10;
        FXMin = XMn;
        FXMax = XMx > XMn ? XMx : XMn + 1;
        FXInc = NiceUp((FXMax - FXMin) / 8);
    } else
        FYInc = (FXMax - FXMin) / 8;
    ApplyAxes();
}

// Switching off changes the flag alone. Switching on resets offsets and Y factor, and the Y scale
// must be set before the trigger levels, which are taken from its middle and its top.
void TJXScopeBase::SetAutoScale(bool A)
{
    IsAutoScale = A;
    if (!A)
        return;
    YOffset[0] = YOffset[1] = 0;
    XOffset[0] = XOffset[1] = 0;
    YScopeFactor = 1;
    SetScope(scdScaleY);
    UTrgLevel = (FYMin + FYMax) / 2;
    ITrgLevel = FYMax;
    NotifyTriggerLevel();
}

void TJXScopeBase::SetLissajous(bool A)
{
    // In this mode DrawChannels overwrites the X range with the Y range, so the ranges are saved
    // on entry. A repeated call with true must not save again, or it would keep the figure's range
    // instead.
    if (A && !IsLissajous) {
        sXMin = FXMin;
        sXMax = FXMax;
        sYMin = FYMin;
        sYMax = FYMax;
    }
    const bool Was = IsLissajous;
    // Set before the ranges are applied, because ApplyTimeAxis reads it to choose between percent
    // and time texts.
    IsLissajous = A;
    if (!A && Was) {
        FXMin = sXMin;
        FXMax = sXMax;
        FYMin = sYMin;
        FYMax = sYMax;
        ApplyAxes();
        SetScope(scdAll);
    }
    ClearAllSeries();
    update();
}

void TJXScopeBase::SetDifference(bool A)
{
    IsDifference = A;
    // DrawChannels leaves this series untouched while the mode is off, so the last curve has to be
    // cleared here. Switching on shows the curve with the next draw.
    if (!A)
        srDifference()->clear();
    update();
}

void TJXScopeBase::ClearAllSeries()
{
    for (QLineSeries* S : Series)
        S->clear();
}

// The stored levels are positions on the screen, including the channel's Y offset; the caller gets
// the level of the signal itself. A line at 30 with offset 10 gives 20.
void TJXScopeBase::GetTriggerLevel(double& AVoltage, double& ACurrent) const
{
    AVoltage = UTrgLevel - YOffset[0];
    ACurrent = ITrgLevel - YOffset[1];
}

// Takes the current first, the reverse of GetTriggerLevel; as both are doubles, a mix-up compiles.
// The values are only stored: the line moves with the next draw, and nobody is notified.
void TJXScopeBase::SetTriggerLevel(double ACurrent, double AVoltage)
{
    UTrgLevel = AVoltage + YOffset[0];
    ITrgLevel = ACurrent + YOffset[1];
}

void TJXScopeBase::NotifyTriggerLevel()
{
    // The message carries no level, so a receiver has to ask the scope for it.
    if (MsgWindow)
        jx::platform::SendMessage(MsgWindow, WM_TRIGGER_LEVEL, 0, 0);
}

// Fills CrvData and the series from channels of either sample type, multiplied by S. The axis
// ranges must be set before, since they limit what is drawn.
void TJXScopeBase::DrawChannels(const std::array<TChan, 4>& C, int AChannels, double S, int TrgPos)
{
    // Trigger line.
    Series[0]->replace(QList<QPointF>{{FXMin, UTrgLevel}, {FXMax, UTrgLevel}});
    const int t = std::max(TrgPos, 1);
    auto Sample = [&](const TChan& Ch, int ii) {
        // Positions count from 1, and those outside the record repeat its first or last sample.
        // Count must be at least 1, as clamp needs ordered limits; callers of this helper check
        // that first. Without V, the samples are read from R.
        ii = std::clamp(ii, 1, Ch.Count);
        return Ch.V ? Ch.V[ii - 1] : double(Ch.R[ii - 1]);
    };
    for (int i = 0; i < 4; ++i) {
        // Cleared for absent channels too, so that later scaling does not see an earlier draw. The
        // curves are stored without offsets, and also for channels that are switched off.
        CrvData[size_t(i)].Values.clear();
        if (i >= AChannels || C[size_t(i)].Count <= 0)
            continue;
        const TChan& Ch = C[size_t(i)];
        std::vector<double>& Crv = CrvData[size_t(i)].Values;
        Crv.reserve(size_t(Ch.Count));
        for (int ii = 1; ii <= Ch.Count; ++ii)
            Crv.push_back(Sample(Ch, ii) * S);
    }
    if (IsLissajous) {
        // X-Y figure of channels 0 and 1.
        QList<QPointF> P;
        if (C[0].Count > 0 && C[1].Count > 0 && AChannels >= 2) {
            const int N = std::min(C[0].Count, C[1].Count);
            P.reserve(N);
            for (int ii = 1; ii <= N; ++ii)
                P << QPointF(Sample(C[0], ii) * S, Sample(C[1], ii) * S);
        }
        srLissajous()->replace(P);
        // Both axes in the same percent: the figure fills the plot instead
        // of lying squeezed at the left of the time scale's 0 .. 800.
        if (!P.isEmpty()) {
            FXMin = FYMin;
            FXMax = FYMax;
            FXInc = FYInc;
            ApplyAxes();
        }
        return;
    }
    // x = 0 shows sample t + 1. Example: 1000 samples, t = 200 and FXMin = -100 give x from -100
    // (sample 101) to 799 (sample 1000) without an offset.
    const int XStart = std::max(int(std::ceil(FXMin)), -t);
    const int XEnd = DataSize - t - 1 - int(std::lround(XOffset[0]));
    for (int i = 0; i < 4 && i < AChannels; ++i) {
        QLineSeries* Sr = Series[size_t(i + 1)];
        // The mains and amplifier channels follow the noise and apex display choice.
        const bool Shown = (i != 2 || DisplayNoise) && (i != 3 || DisplayApexCurrent);
        if (!FEnableChannels[size_t(i)] || !Shown || C[size_t(i)].Count <= 0) {
            Sr->clear();
            continue;
        }
        QList<QPointF> P;
        P.reserve(std::max(0, std::min(XEnd, int(FXMax)) - XStart + 1));
        for (int x = XStart; x <= XEnd; ++x) {
            const double X = x + XOffset[size_t(i)];
            if (X >= FXMax)
                break;
            P << QPointF(X, Sample(C[size_t(i)], x + t + 1) * S + YOffset[size_t(i)]);
        }
        Sr->replace(P);
    }
    // Sample by sample, channel 0 minus channel 1. Only the X offset of channel 0 applies and no Y
    // offset, so equal signals lie on zero however the channels are shifted.
    if (IsDifference && C[0].Count > 0 && C[1].Count > 0 && AChannels >= 2) {
        QList<QPointF> P;
        for (int x = XStart; x <= XEnd; ++x) {
            const double X = x + XOffset[0];
            if (X >= FXMax)
                break;
            P << QPointF(X, (Sample(C[0], x + t + 1) - Sample(C[1], x + t + 1)) * S);
        }
        srDifference()->replace(P);
    }
}

// Without valid samples the curves are cleared, but axes and CrvData stay as they were. Otherwise
// the limits come from channels 0 and 1, and the other two are drawn with the same factor without
// influencing it.
void TJXScopeBase::DrawChannelData(const TUIDoubleData& AData, int AChannels)
{
    ClearAllSeries();
    const TDoubleData* U = AData.UData;
    if (!U || U->NrOfValids <= 0)
        return;
    std::array<TChan, 4> C;
    double Lo = 1e300, Hi = -1e300;
    for (int i = 0; i < 4; ++i) {
        const TDoubleData* D = AData.Channel(TUIChannel(i));
        if (!D || D->NrOfValids <= 0)
            continue;
        C[size_t(i)].V = D->Data();
        C[size_t(i)].Count = std::min(D->NrOfValids, D->NrOfValues);
        if (i < 2)
            for (int ii = 0; ii < C[size_t(i)].Count; ++ii) {
                Lo = std::min(Lo, D->Data()[ii]);
                Hi = std::max(Hi, D->Data()[ii]);
            }
        // Taken before channel 1 joins Lo and Hi, so Min and Max describe channel 0 alone, in
        // unscaled values.
        if (i == 0) {
            Min = Lo;
            Max = Hi;
        }
    }
    double BLo = -FullScale, BHi = FullScale;
    if (IsAutoScale) {
        // Example: samples from -3 to 4 give limits -3.6 and 4.8. The larger becomes 100 %, so the
        // peak of 4 is drawn at 83.3 % and SetScope gets 100 and -75.
        BLo = 1.2 * Lo;
        BHi = 1.2 * Hi;
    }
    const double Big = std::max(std::fabs(BLo), std::fabs(BHi));
    const double S = Big == 0 ? 1 : 100 / Big;
    // SetScope reads DataSize for the bottom range and FXSeconds for its texts, so both come
    // first. A spacing of 0 leaves the axis with plain sample numbers.
    DataSize = C[0].Count;
    FXSeconds = U->DeltaX > 0 ? U->DeltaX : 0; // the bottom axis counts samples
    SetScope(true, Big * S, BLo * S);
    CrvData[0].DeltaX = U->DeltaX;
    DrawChannels(C, AChannels, S, U->TrgPos);
}

void TJXScopeBase::DrawChannelData(const TChannelDataArray& AData, int AChannels)
{
    ClearAllSeries();
    const TChannelData* R0 = AData[0].get();
    if (!R0 || R0->NrOfValids <= 0)
        return;
    std::array<TChan, 4> C;
    double Lo = 1e300, Hi = -1e300;
    for (int i = 0; i < 4; ++i) {
        const TChannelData* D = AData[size_t(i)].get();
        if (!D || D->NrOfValids <= 0)
            continue;
        C[size_t(i)].R = D->Data();
        C[size_t(i)].Count = std::min(D->NrOfValids, D->NrOfValues);
        if (i < 2)
            for (int ii = 0; ii < C[size_t(i)].Count; ++ii) {
                Lo = std::min(Lo, double(D->Data()[ii]));
                Hi = std::max(Hi, double(D->Data()[ii]));
            }
    }
    // Here the factor is fixed, so values are percent of full scale: 4194304 counts are 50 %.
    // Automatic scaling changes only the axis range, unlike for the double samples, where it
    // changes the factor as well.
    const double S = 100 / FullScale;
    double BLo = -FullScale, BHi = FullScale;
    if (IsAutoScale) {
        BLo = Lo;
        BHi = Hi;
    }
    DataSize = C[0].Count;
    FXSeconds = R0->DeltaX > 0 ? double(R0->DeltaX) : 0; // the bottom axis counts samples
    SetScope(true, BHi * S, BLo * S);
    CrvData[0].DeltaX = double(R0->DeltaX);
    DrawChannels(C, AChannels, S, R0->TrgPos);
}

// Shows the time from the trigger sample on, in seconds and volts instead of samples and percent.
// Offsets, trigger line and the noise and apex choices play no part; only the channel switches do.
// An unusable period becomes 0.05 s.
void TJXScopeBase::DrawPeriod(const TChannelDataArray& AData, int AChannels, double AMaxVolt, double APeriod)
{
    ClearAllSeries();
    if (!(APeriod > 0) || !std::isfinite(APeriod))
        APeriod = 0.05;
    const double Volt = std::isfinite(AMaxVolt) ? std::fabs(AMaxVolt) : 0;
    // Set before SetXRange, which lays out the axes with both values.
    FXSeconds = 1; // seconds over volts
    FYUnit = QStringLiteral("V");
    SetXRange(0, APeriod, NiceUp(APeriod / XScaleDiv));
    // With no voltage the Y range would be empty, so the previous one is kept.
    if (Volt > 0)
        SetYRange(-0.55 * Volt, 0.55 * Volt, NiceUp(1.1 * Volt / YScaleDiv));
    // The axes are already set at this point, so a scope without data still shows the right scale.
    const TChannelData* R0 = AData[0].get();
    if (!R0 || R0->NrOfValids <= 0)
        return;
    // With AMaxVolt = 10, a count of 4194304 becomes 5 V.
    const double S = Volt / FullScale; // counts to input volts
    const int t = std::max(R0->TrgPos, 1);
    DataSize = std::min(R0->NrOfValids, R0->NrOfValues);
    CrvData[0].DeltaX = double(R0->DeltaX);
    for (int i = 0; i < 4; ++i)
        CrvData[size_t(i)].Values.clear();
    for (int i = 0; i < 4 && i < AChannels; ++i) {
        const TChannelData* D = AData[size_t(i)].get();
        if (!D || D->NrOfValids <= 0 || !FEnableChannels[size_t(i)])
            continue;
        const double Dt = double(D->DeltaX);
        if (!(Dt > 0))
            continue;
        const int N = std::min(D->NrOfValids, D->NrOfValues);
        QList<QPointF> P;
        std::vector<double>& Crv = CrvData[size_t(i)].Values;
        for (int ii = t; ii <= N; ++ii) {
            // The trigger sample lies at 0, and each channel uses its own sample spacing. Samples
            // before the trigger are not drawn, and CrvData receives only the part shown, in
            // volts.
            const double X = (ii - t) * Dt;
            if (X > APeriod)
                break;
            const double V = D->Data()[ii - 1] * S;
            P << QPointF(X, V);
            Crv.push_back(V);
        }
        Series[size_t(i + 1)]->replace(P);
        if (i == 0 && !Crv.empty()) {
            const auto [Lo, Hi] = std::minmax_element(Crv.begin(), Crv.end());
            Min = *Lo;
            Max = *Hi;
        }
    }
}

QString TJXScopeBase::SectionName() const
{
    return jx::foundation::GetComponentPath(this);
}

// The current flags serve as defaults, so a missing entry changes nothing. They are set directly
// and not through SetEnableChannel, so curves already drawn stay until the next draw.
void TJXScopeBase::LoadSettings(const QString& AIniFile)
{
    if (AIniFile.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(AIniFile);
    const QString Sec = SectionName();
    for (int i = 0; i < ScopeSeriesCount; ++i)
        FEnableChannels[size_t(i)] = Ini.ReadBool(Sec, QStringLiteral("EnableChannel_%1").arg(i), FEnableChannels[size_t(i)]);
}

void TJXScopeBase::StoreSettings(const QString& AIniFile)
{
    if (AIniFile.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(AIniFile);
    const QString Sec = SectionName();
    for (int i = 0; i < ScopeSeriesCount; ++i)
        Ini.WriteBool(Sec, QStringLiteral("EnableChannel_%1").arg(i), FEnableChannels[size_t(i)]);
    Ini.WriteFloat(Sec, QStringLiteral("XMin"), FXMin);
    Ini.WriteFloat(Sec, QStringLiteral("XMax"), FXMax);
    Ini.WriteFloat(Sec, QStringLiteral("YMin"), FYMin);
    Ini.WriteFloat(Sec, QStringLiteral("YMax"), FYMax);
    // The writes above are collected in memory and reach the file with this call, so it has to
    // come last.
    Ini.UpdateFile();
}

} // namespace jx::views
