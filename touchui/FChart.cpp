#include "touchui/FChart.h"

#include "foundation/MathTools.h"
#include "foundation/StrTools.h"
#include "platform/DelphiFormat.h"
#include "touchui/DocDateTime.h"

#include <QCategoryAxis>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>
#include <QGraphicsTextItem>
#include <cmath>
#include <limits>
#include <utility>

namespace jx::touchui {

using jx::platform::TDateTime;

namespace {

const QColor SeriesColors[] = {Qt::blue, QColor(0, 128, 0), Qt::yellow, Qt::red, Qt::cyan, QColor(0, 255, 0),
                               QColor(128, 0, 128), QColor(0, 0, 128), QColor(128, 128, 0), QColor(128, 0, 0),
                               Qt::magenta};
constexpr int MarkerStyles = 12;
constexpr int MarkerSize = 9;

// One of twelve point-marker shapes in the series colour.
QImage MarkerImage(int AStyle, const QColor& AColor)
{
    QImage Img(MarkerSize, MarkerSize, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(AColor.darker(150), 1));
    P.setBrush(AColor);
    const double s = MarkerSize - 1, h = s / 2;
    auto Poly = [&](std::initializer_list<QPointF> Pts) { P.drawPolygon(QPolygonF(QList<QPointF>(Pts))); };
    switch (AStyle % MarkerStyles) {
    case 0: P.drawRect(QRectF(0.5, 0.5, s - 1, s - 1)); break;
    case 1: P.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1)); break;
    case 2: Poly({{h, 0}, {s, s}, {0, s}}); break;
    case 3: Poly({{0, 0}, {s, 0}, {h, s}}); break;
    case 4: P.drawLine(QPointF(h, 0), QPointF(h, s)); P.drawLine(QPointF(0, h), QPointF(s, h)); break;
    case 5: P.drawLine(QPointF(0, 0), QPointF(s, s)); P.drawLine(QPointF(0, s), QPointF(s, 0)); break;
    case 6: Poly({{h, 0}, {s, h}, {h, s}, {0, h}}); break;
    case 7: P.drawEllipse(QRectF(h - 1.5, h - 1.5, 3, 3)); break;
    case 8: Poly({{0, h}, {s, 0}, {s, s}}); break;
    case 9: Poly({{0, 0}, {s, h}, {0, s}}); break;
    case 10: P.drawLine(QPointF(0, h), QPointF(s, h)); break;
    default: P.drawLine(QPointF(h, 0), QPointF(h, s)); break;
    }
    return Img;
}

// The SI prefix letter of a power of ten that is a multiple of 3.
QString PrefixOf(int E)
{
    switch (E) {
    case -15: return QStringLiteral("f");
    case -12: return QStringLiteral("p");
    case -9: return QStringLiteral("n");
    case -6: return QString(QChar(0x00B5));
    case -3: return QStringLiteral("m");
    case 3: return QStringLiteral("k");
    case 6: return QStringLiteral("M");
    case 9: return QStringLiteral("G");
    case 12: return QStringLiteral("T");
    case 15: return QStringLiteral("P");
    default: return QString();
    }
}

bool ReadValue(const QString& S, double& V) { return GridCellToFloat(S, V); }

// An axis label: its caption follows the chosen column and is not translated.
class TAxisLabel : public TExtStaticText {
public:
    using TExtStaticText::TExtStaticText;
    bool GetLangText(jx::foundation::TLangTextKind, QString&) const override { return false; }
    void SetLangText(jx::foundation::TLangTextKind, const QString&) override {}
};

} // namespace

QColor TFChart::SeriesColor(int AIndex)
{
    return SeriesColors[AIndex % int(std::size(SeriesColors))];
}

double TFChart::TimeToX(TDateTime DT)
{
    return double(jx::platform::DateTimeToQDateTime(DT).toMSecsSinceEpoch());
}

TDateTime TFChart::XToTime(double X)
{
    return jx::platform::QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(X))));
}

bool TFChart::CellTimeToX(const QString& S, double& X) const
{
    // A record's time is read once by the chart and once for its bands: the
    // texts of the last few thousand rows are enough. Each entry is a copy
    // of its text, so a day of records would keep one per record.
    constexpr qsizetype MaxTimes = 4096;
    if (DocDateFormat() != FTimesDateFormat || DocTimeFormat() != FTimesTimeFormat || FTimes.size() > MaxTimes) {
        FTimes.clear();
        FTimesDateFormat = DocDateFormat();
        FTimesTimeFormat = DocTimeFormat();
    }
    const auto It = FTimes.constFind(S);
    if (It != FTimes.constEnd()) {
        X = *It;
        return !std::isnan(X);
    }
    TDateTime T = 0;
    const bool Ok = !S.trimmed().isEmpty() && DocStrToDateTime(S, T);
    X = Ok ? TimeToX(T) : std::numeric_limits<double>::quiet_NaN();
    FTimes.insert(S, X);
    return Ok;
}

TFChart::TFChart(QWidget* Parent) : QChartView(Parent)
{
    FGradMid = palette().color(QPalette::Button);
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setVisible(true);
    // Value axes whose labels the chart writes itself (at each tick).
    FAxisX = new QCategoryAxis(this);
    FAxisY = new QCategoryAxis(this);
    FAxisT = new QDateTimeAxis(this);
    FAxisT->setFormat(TimeLabelQtFormat());
    for (QValueAxis* A : {FAxisX, FAxisY}) {
        static_cast<QCategoryAxis*>(A)->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        connect(A, &QValueAxis::rangeChanged, this, [this, A] { RelabelAxis(A); });
        connect(A, &QValueAxis::tickIntervalChanged, this, [this, A] { RelabelAxis(A); });
        connect(A, &QValueAxis::tickTypeChanged, this, [this, A] { RelabelAxis(A); });
    }
    chart()->addAxis(FAxisX, Qt::AlignBottom);
    chart()->addAxis(FAxisY, Qt::AlignLeft);
    RelabelAxis(FAxisX);
    RelabelAxis(FAxisY);
    // The label steps depend on the plot's size.
    connect(chart(), &QChart::plotAreaChanged, this, [this](const QRectF& R) {
        if (std::fabs(R.height() - FLabelledPlot.height()) < 1 && std::fabs(R.width() - FLabelledPlot.width()) < 1)
            return;
        FLabelledPlot = R;
        RelabelAxis(FAxisX);
        RelabelAxis(FAxisY);
        SpaceTimeTicks();
    });
    connect(FAxisT, &QDateTimeAxis::rangeChanged, this, [this] { SpaceTimeTicks(); });
    FRebuild.setSingleShot(true);
    FRebuild.setInterval(0);
    connect(&FRebuild, &QTimer::timeout, this, [this] { DoChange(this); });
}

TFChart::~TFChart()
{
    for (const auto& C : FGridConnections)
        disconnect(C);
    delete actPopup.data();
}

QString TFChart::TimeLabelQtFormat()
{
    // The time labels read as the list's time column: the document's date
    // and time formats (Delphi letters: m month, n minute) in Qt's letters.
    auto Convert = [](const QString& F, bool ADate) {
        QString Q;
        for (int i = 0; i < F.size(); ++i) {
            const QChar C = F[i];
            if (C == u'"' || C == u'\'') {
                const int End = F.indexOf(C, i + 1);
                const QString Lit = F.mid(i + 1, End < 0 ? -1 : End - i - 1);
                Q += u'\'' + Lit + u'\'';
                i = End < 0 ? int(F.size()) : End;
            } else if (ADate && (C == u'm' || C == u'M'))
                Q += u'M';
            else if (!ADate && (C == u'n' || C == u'N'))
                Q += u'm';
            else if (!ADate && (C == u'm' || C == u'M'))
                Q += u'm'; // minutes after the hours
            else if (C.isLetter())
                Q += C.toLower() == u'h' ? u'h' : C.toLower();
            else
                Q += C;
        }
        return Q;
    };
    const QString D = DocDateFormat().trimmed(), T = DocTimeFormat().trimmed();
    if (D.isEmpty() && T.isEmpty())
        return QString::fromLatin1(TimeLabelFormat);
    return (Convert(D, true) + u' ' + Convert(T, false)).trimmed();
}

void TFChart::ShowTimeLabels(bool AShow)
{
    // Blank labels keep their room: the axis labels' buttons stay where they were.
    FAxisT->setFormat(AShow ? TimeLabelQtFormat() : QStringLiteral(" "));
}

bool TFChart::TimeLabelsShown() const
{
    return !FAxisT->format().trimmed().isEmpty();
}

QAbstractAxis* TFChart::AxisX() const
{
    return FTimeAxis ? static_cast<QAbstractAxis*>(FAxisT) : FAxisX;
}

void TFChart::SetFStringGrid(TFStringGrid* AGrid)
{
    for (const auto& C : FGridConnections)
        disconnect(C);
    FGridConnections.clear();
    FStrGrid = AGrid;
    delete XSelBtn;
    delete YSelBtn;
    XSelBtn = YSelBtn = nullptr;
    if (AGrid) {
        QAbstractItemModel* M = &AGrid->Model();
        auto S = [this] { ScheduleRebuild(); };
        FGridConnections << connect(M, &QAbstractItemModel::modelReset, this, S)
                         << connect(M, &QAbstractItemModel::dataChanged, this, S)
                         << connect(M, &QAbstractItemModel::rowsInserted, this, S)
                         << connect(M, &QAbstractItemModel::rowsRemoved, this, S)
                         << connect(M, &QAbstractItemModel::columnsInserted, this, S)
                         << connect(M, &QAbstractItemModel::columnsRemoved, this, S)
                         << connect(M, &QAbstractItemModel::layoutChanged, this, S)
                         << connect(AGrid, &QObject::destroyed, this, [this] { FStrGrid = nullptr; });
    }
    BuildSeries();
}

void TFChart::ScheduleRebuild()
{
    if (!FRebuild.isActive())
        FRebuild.start();
}

void TFChart::SetSelection(int Index, int V)
{
    if (Index == 0)
        FXSelection = V;
    else
        FYSelection = V;
    if (OnSelectionChange)
        OnSelectionChange(this);
}

bool TFChart::XIsTime() const
{
    // Column 0 holds the record times: as X it is drawn as time too.
    return FStrGrid && (FXSelection == 0 || FXSelection >= FStrGrid->ColCount());
}

bool TFChart::YIsTime() const
{
    return FStrGrid && FYSelection >= FStrGrid->ColCount();
}

void TFChart::SetTitleStr(const QString& S)
{
    FTitleStr = S;
    chart()->setTitle(S);
}

void TFChart::SetCenterColor(bool B) { FCenterColor = B; CreateAxisButtons(); }
void TFChart::SetColorScale(double S) { FColorScale = S; CreateAxisButtons(); }
void TFChart::SetGradientStart(const QColor& C) { FGradStart = C; CreateAxisButtons(); }
void TFChart::SetGradientMid(const QColor& C) { FGradMid = C; CreateAxisButtons(); }
void TFChart::SetGradientEnd(const QColor& C) { FGradEnd = C; CreateAxisButtons(); }

QString TFChart::Header(const TFStringGrid& AGrid, int ACol)
{
    return AGrid.Cells(ACol >= AGrid.ColCount() ? 0 : ACol, 0);
}

QString TFChart::Header(int ACol) const { return FStrGrid ? Header(*FStrGrid, ACol) : QString(); }

QString TFChart::TitleFor(const TFStringGrid& AGrid, int AX, int AY)
{
    return Header(AGrid, AY) + QStringLiteral(" [") + Header(AGrid, AX) + QLatin1Char(']');
}

void TFChart::AddOwnSeries(QAbstractSeries* S)
{
    if (!S->chart())
        chart()->addSeries(S);
    FOwnSeries << S;
    S->attachAxis(AxisX());
    S->attachAxis(FAxisY);
}

void TFChart::UseTimeAxis(bool ATime)
{
    if (ATime == FTimeAxis)
        return;
    QAbstractAxis* Old = AxisX();
    FTimeAxis = ATime;
    QAbstractAxis* New = AxisX();
    const auto All = chart()->series();
    for (QAbstractSeries* S : All)
        S->detachAxis(Old);
    // The chart gives a removed axis back parentless: the view keeps it.
    chart()->removeAxis(Old);
    Old->setParent(this);
    chart()->addAxis(New, Qt::AlignBottom);
    for (QAbstractSeries* S : All)
        S->attachAxis(New);
}

QLineSeries* TFChart::MakeSeries(int N, const QString& AStart, QLineSeries* AReuse)
{
    QLineSeries* Cur = AReuse;
    if (!Cur) {
        Cur = new QLineSeries(this);
        Cur->setColor(SeriesColor(N));
        Cur->setPointsVisible(true);
        Cur->setMarkerSize(MarkerSize);
        Cur->setLightMarker(MarkerImage(N, SeriesColor(N)));
        Cur->setProperty("MarkerStyle", N % MarkerStyles);
    }
    // The legend says where the series starts: its first record.
    Cur->setName(AStart.trimmed().isEmpty() ? QString() : QStringLiteral("from ") + AStart.trimmed());
    return Cur;
}

void TFChart::BuildRow(TBuildState& B, int i, QList<QList<QPointF>>& APoints, QList<int>& ANewSeriesRows) const
{
    const TFStringGrid& G = *FStrGrid;
    const bool XTime = XIsTime();
    const bool YTime = YIsTime();
    // The statistics take the Y column of every data row.
    const QString YS = YTime ? G.Cells(0, i) : G.Cells(FYSelection, i);
    double y = 0;
    const bool YRead = !YTime && ReadValue(YS, y);
    if (YRead)
        B.YValues.push_back(y);
    const QString C0 = G.Cells(0, i);
    const bool Blank = C0.trimmed().isEmpty();
    bool Starts = false;
    if (B.SkipBlanks) {
        // A blank separator starts the next series after all blank rows.
        if (Blank)
            return;
        B.SkipBlanks = false;
        Starts = true;
    } else if (B.Series == 0 || (NewMeasSeriesAt == nmNewTime && !Blank && C0 != B.SeriesStart)
               || (NewMeasSeriesAt == nmEmptyLine && Blank)) {
        if (NewMeasSeriesAt == nmEmptyLine && Blank) {
            B.SkipBlanks = true;
            return;
        }
        Starts = true;
    }
    if (Starts) {
        ++B.Series;
        B.SeriesStart = C0;
        ANewSeriesRows << i;
        APoints << QList<QPointF>();
    }
    // The point of row i: both coordinates must read.
    double x = 0;
    if (YS.trimmed().isEmpty())
        return;
    if (YTime) {
        if (!CellTimeToX(YS, y))
            return;
    } else if (!YRead) {
        return;
    }
    if (XTime) {
        if (!CellTimeToX(C0, x))
            return;
        // Over the time the last point's Y cell gives the unit.
        B.LastYS = YS;
        B.HaveYU = true;
    } else {
        const QString XS = G.Cells(FXSelection, i);
        if (!ReadValue(XS, x))
            return;
        if (!B.HaveXU) {
            B.XU = GridCellUnit(XS);
            B.HaveXU = true;
        }
        if (!B.HaveYU) {
            B.YU = GridCellUnit(YS);
            B.HaveYU = true;
        }
    }
    B.MX = std::max(B.MX, std::fabs(x));
    B.MY = std::max(B.MY, std::fabs(y));
    APoints.back() << QPointF(x, y);
}

bool TFChart::AppendBuild()
{
    TBuildState& B = FBuild;
    B.Appended = false;
    const TFStringGrid& G = *FStrGrid;
    const TFStringGridCore& Core = G.OriginalGrid();
    // Only rows behind the ones read may differ, and nothing else that the
    // points depend on.
    if (!B.Valid || B.Grid != &G || Core.IsFiltered() || G.ColCount() != B.Cols || FXSelection != B.X
        || FYSelection != B.Y || NewMeasSeriesAt != B.At || DocDateFormat() != B.DateFormat
        || DocTimeFormat() != B.TimeFormat || G.RowCount() < B.Rows || Core.FirstRowChangedSince(B.Stamp) < B.Rows
        || FGridSeries.size() != B.Series)
        return false;
    qsizetype Have = FPendingCount;
    for (QLineSeries* S : FGridSeries)
        Have += S->count();
    if (Have != B.Points)
        return false;
    TBuildState N = B;
    QList<QList<QPointF>> Points;
    QList<int> NewRows;
    // The points of the last series so far come first.
    Points << QList<QPointF>();
    const int Rows = G.RowCount();
    for (int i = B.Rows; i < Rows; ++i)
        BuildRow(N, i, Points, NewRows);
    QString XU = N.XU, YU = N.YU;
    if (XIsTime() && N.HaveYU)
        YU = GridCellUnit(N.LastYS);
    // The scales stay as they were, or every point is scaled anew.
    double XMult = 1, YMult = 1;
    QString XAxe, YAxe;
    AxisScale(XU, XIsTime(), N.MX, XMult, XAxe);
    AxisScale(YU, YIsTime(), N.MY, YMult, YAxe);
    if (XU != FXUnit || YU != FYUnit || XMult != FXMultiplier || YMult != FYMultiplier || XAxe != XAxeUnit
        || YAxe != YAxeUnit)
        return false;
    if (chart()->titleFont() != G.font())
        chart()->setTitleFont(G.font());
    SetTitleStr(TitleFor(G, FXSelection, FYSelection));
    for (int k = 0; k < Points.size(); ++k) {
        QList<QPointF>& P = Points[k];
        for (QPointF& Pt : P) {
            if (FXMultiplier != 1 || FYMultiplier != 1)
                Pt = QPointF(Pt.x() * FXMultiplier, Pt.y() * FYMultiplier);
            N.MinX = std::min(N.MinX, Pt.x());
            N.MaxX = std::max(N.MaxX, Pt.x());
            N.MinY = std::min(N.MinY, Pt.y());
            N.MaxY = std::max(N.MaxY, Pt.y());
            ++N.Points;
        }
        QLineSeries* S = nullptr;
        if (k == 0) {
            if (P.isEmpty())
                continue;
            S = FGridSeries.back();
        } else {
            S = MakeSeries(int(FGridSeries.size()), G.Cells(0, NewRows[k - 1]), nullptr);
            FGridSeries << S;
        }
        if (P.isEmpty() && S->chart())
            continue;
        if (!isVisible() && S->chart()) {
            const qsizetype At = FGridSeries.indexOf(S);
            if (FPendingPoints.size() <= At)
                FPendingPoints.resize(At + 1);
            FPendingPoints[At] += P;
            FPendingCount += P.size();
            continue;
        }
        S->append(P);
        if (!S->chart()) {
            chart()->addSeries(S);
            S->attachAxis(AxisX());
            S->attachAxis(FAxisY);
        }
    }
    N.Rows = Rows;
    N.Stamp = Core.RowsStamp();
    N.Appended = true;
    B = std::move(N);
    FinishBuild(B.MinX, B.MaxX, B.MinY, B.MaxY);
    return true;
}

void TFChart::BuildSeries()
{
    if (!FStrGrid) {
        for (QLineSeries* S : FGridSeries) {
            chart()->removeSeries(S);
            delete S;
        }
        FGridSeries.clear();
        FPendingPoints.clear();
        FPendingCount = 0;
        FBuild = TBuildState();
        return;
    }
    if (AppendBuild())
        return;
    // Every point is given anew.
    FPendingPoints.clear();
    FPendingCount = 0;
    // The series of the last build are reused in order: a new record changes
    // points, rarely the number of series.
    QList<QLineSeries*> Old = FGridSeries;
    FGridSeries.clear();
    const TFStringGrid& G = *FStrGrid;
    // Setting the title font lays the chart out again (its time labels with
    // it), as every build over all rows has done.
    chart()->setTitleFont(G.font());
    SetTitleStr(TitleFor(G, FXSelection, FYSelection));
    const bool XTime = XIsTime();
    UseTimeAxis(XTime);

    TBuildState B;
    QList<QList<QPointF>> Points;
    QList<int> NewRows;
    const int Rows = G.RowCount();
    B.YValues.reserve(size_t(std::max(Rows - 1, 0)));
    for (int i = 1; i < Rows; ++i)
        BuildRow(B, i, Points, NewRows);
    for (int k = 0; k < NewRows.size(); ++k) {
        const int N = int(FGridSeries.size());
        FGridSeries << MakeSeries(N, G.Cells(0, NewRows[k]), N < Old.size() ? Old[N] : nullptr);
    }
    QString YU = B.YU;
    if (XTime && B.HaveYU)
        YU = GridCellUnit(B.LastYS);
    for (int k = int(FGridSeries.size()); k < Old.size(); ++k) {
        chart()->removeSeries(Old[k]);
        delete Old[k];
    }
    for (int k = 0; k < FGridSeries.size(); ++k) {
        QLineSeries* S = FGridSeries[k];
        S->replace(Points[k]);
        if (!S->chart()) {
            chart()->addSeries(S);
            S->attachAxis(AxisX());
            S->attachAxis(FAxisY);
        } else if (!S->attachedAxes().contains(AxisX())) {
            S->attachAxis(AxisX());
        }
    }
    CalcMultiplier(B.XU, YU);
    // Axis ranges over the grid's series; an owner may set its own afterwards.
    double MinX = std::numeric_limits<double>::max(), MaxX = -MinX, MinY = MinX, MaxY = -MinX;
    for (QLineSeries* S : FGridSeries)
        for (const QPointF& P : S->points()) {
            MinX = std::min(MinX, P.x());
            MaxX = std::max(MaxX, P.x());
            MinY = std::min(MinY, P.y());
            MaxY = std::max(MaxY, P.y());
            ++B.Points;
        }
    // What a build of appended rows continues from (an unfiltered grid only).
    B.Valid = !G.OriginalGrid().IsFiltered();
    B.Grid = &G;
    B.Rows = Rows;
    B.Cols = G.ColCount();
    B.X = FXSelection;
    B.Y = FYSelection;
    B.At = NewMeasSeriesAt;
    B.DateFormat = DocDateFormat();
    B.TimeFormat = DocTimeFormat();
    B.Stamp = G.OriginalGrid().RowsStamp();
    B.MinX = MinX;
    B.MaxX = MaxX;
    B.MinY = MinY;
    B.MaxY = MaxY;
    FBuild = std::move(B);
    FinishBuild(MinX, MaxX, MinY, MaxY);
}

void TFChart::FinishBuild(double MinX, double MaxX, double MinY, double MaxY)
{
    const bool XTime = XIsTime();
    // Without points the axis has no range of its own: a time axis would
    // label its default, the first day of 1970.
    ShowTimeLabels(MinX <= MaxX);
    // Nor do the value axes show a scale that nothing is drawn on (the range
    // of an earlier column, or the axis's own 0 .. 1).
    if (FHasPoints != (MinX <= MaxX)) {
        FHasPoints = MinX <= MaxX;
        UpdateAxisLabels();
    }
    if (MinX <= MaxX && !OwnerSetsRanges) {
        if (MinX == MaxX) {
            MinX -= XTime ? 60000 : 0.5;
            MaxX += XTime ? 60000 : 0.5;
        }
        FitSteadyRange(MinY, MaxY);
        if (XTime)
            FAxisT->setRange(QDateTime::fromMSecsSinceEpoch(qint64(MinX)), QDateTime::fromMSecsSinceEpoch(qint64(MaxX)));
        else
            FAxisX->setRange(MinX, MaxX);
        FAxisY->setRange(MinY, MaxY);
    }
    FAxisX->setTitleText(QStringLiteral(" "));
    FAxisY->setTitleText(QStringLiteral(" "));
    // One series needs no legend: the chart's title names it.
    chart()->legend()->setVisible(FGridSeries.size() > 1);
    CreateAxisButtons();
}

void TFChart::FitSteadyRange(double& AMin, double& AMax)
{
    const double Size = std::max(std::fabs(AMin), std::fabs(AMax));
    if (!(AMax - AMin <= 1e-12 * Size))
        return;
    const double Mid = (AMin + AMax) / 2;
    const double Half = Size > 0 ? std::fabs(Mid) / 40 : 0.05;
    AMin = Mid - Half;
    AMax = Mid + Half;
}

void TFChart::AxisScale(const QString& U, bool IsTime, double M, double& Mult, QString& AxeUnit)
{
    Mult = 1;
    AxeUnit.clear();
    if (U.isEmpty())
        return;
    const QString Degree = QString(QChar(0x00B0));
    if (U == QLatin1String("%") || U == Degree) {
        AxeUnit = QLatin1Char('[') + U + QLatin1Char(']');
        return;
    }
    if (IsTime)
        return;
    int E = 0;
    if (M != 0 && (M < 1 || M > 1000)) {
        // The power of 1000 at or below the largest value; the prefix
        // shown is the one of the factor applied.
        E = 3 * int(std::floor(std::log10(M) / 3 + 1e-12));
        E = std::clamp(E, -15, 15);
    }
    Mult = std::pow(10.0, -E);
    AxeUnit = QLatin1Char('[') + PrefixOf(E) + U + QLatin1Char(']');
}

QString TFChart::CellUnit(const QString& S) { return GridCellUnit(S); }

void TFChart::CalcMultiplier(const QString& AXUnit, const QString& AYUnit)
{
    XAxeUnit.clear();
    YAxeUnit.clear();
    FXUnit = AXUnit;
    FYUnit = AYUnit;
    FXMultiplier = FYMultiplier = 1;
    double MX = 0, MY = 0;
    for (QLineSeries* S : FGridSeries)
        for (const QPointF& P : S->points()) {
            MX = std::max(MX, std::fabs(P.x()));
            MY = std::max(MY, std::fabs(P.y()));
        }
    AxisScale(FXUnit, XIsTime(), MX, FXMultiplier, XAxeUnit);
    AxisScale(FYUnit, YIsTime(), MY, FYMultiplier, YAxeUnit);
    if (FXMultiplier != 1 || FYMultiplier != 1)
        for (QLineSeries* S : FGridSeries) {
            QList<QPointF> P = S->points();
            for (QPointF& Pt : P)
                Pt = QPointF(Pt.x() * FXMultiplier, Pt.y() * FYMultiplier);
            S->replace(P);
        }
}

void TFChart::UpdateAxisCaptions()
{
    if (XSelBtn)
        XSelBtn->SetCaption(XIsTime() ? Header(0) : Header(FXSelection) + XAxeUnit);
    if (YSelBtn)
        YSelBtn->SetCaption(Header(FYSelection) + YAxeUnit);
}

void TFChart::CreateAxisButtons()
{
    if (!FStrGrid)
        return;
    auto Make = [this](TExtStaticText*& B, bool ForX) {
        if (!B) {
            B = new TAxisLabel(this);
            // No name: the caption follows the chosen column and is never translated.
            B->OnClick = [this, ForX](TExtStaticText*) { ShowColumnPopup(ForX); };
        }
        B->SetGradStart(FGradStart);
        B->SetGradMid(FGradMid);
        B->SetGradEnd(FGradEnd);
        B->setFont(FStrGrid->font());
    };
    Make(YSelBtn, false);
    Make(XSelBtn, true);
    YSelBtn->SetAngle(90);
    UpdateAxisCaptions();
    PlaceAxisButtons();
}

void TFChart::PlaceAxisButtons()
{
    if (!FStrGrid || !XSelBtn || !YSelBtn)
        return;
    const int HeaderH = std::max(18, FStrGrid->horizontalHeader()->height());
    int Widest = 0;
    for (int c = FStrGrid->FixedCols(); c < FStrGrid->ColCount(); ++c)
        Widest = std::max(Widest, FStrGrid->ColWidths(c));
    const int Rule = int(1.1 * std::max(Widest, 60));
    const QRectF Plot = chart()->plotArea();
    // Each label at least as long as its caption, where the chart has the room.
    const int YNeed = YSelBtn->fontMetrics().horizontalAdvance(YSelBtn->Caption()) + 8;
    const int YLen = std::min(std::max(std::min(height() / 2, Rule), YNeed), std::max(0, height() - int(Plot.top())));
    YSelBtn->setGeometry(0, int(Plot.top()), HeaderH, YLen);
    const int XNeed = XSelBtn->fontMetrics().horizontalAdvance(XSelBtn->Caption()) + 8;
    const int W = std::min(std::max(std::min(width() / 2, Rule), XNeed), width());
    const QRectF Leg = chart()->legend()->geometry();
    const int Right = chart()->legend()->isVisible() && Leg.width() > 0 ? int(Leg.right()) : int(Plot.right());
    // The X label stands below the bottom axis's tick labels, in the room
    // the chart's bottom margin keeps for it.
    // The labels' own bottom where the chart has drawn them (a date label
    // may take two lines), else one line of the labels' font.
    int LabelsBottom = int(Plot.bottom()) + QFontMetrics(AxisX()->labelsFont()).height() + 4;
    if (scene())
        for (QGraphicsItem* I : scene()->items()) {
            auto* T = dynamic_cast<QGraphicsTextItem*>(I);
            if (!T || !T->isVisible() || T->toPlainText().trimmed().isEmpty())
                continue;
            const QRectF R = mapFromScene(T->sceneBoundingRect()).boundingRect();
            if (R.top() >= Plot.bottom() - 1 && R.top() < Plot.bottom() + 8)
                LabelsBottom = std::max(LabelsBottom, int(std::ceil(R.bottom())) + 2);
        }
    const int Top = Plot.height() > 0 ? std::min(height() - HeaderH - 1, LabelsBottom) : height() * 4 / 5;
    XSelBtn->setGeometry(Right - W, Top, W, HeaderH);
    const QMargins M = chart()->margins();
    if (M.bottom() != HeaderH + 4)
        chart()->setMargins(QMargins(M.left(), M.top(), M.right(), HeaderH + 4));
    XSelBtn->show();
    YSelBtn->show();
}

void TFChart::ShowColumnPopup(bool AForX)
{
    if (!FStrGrid)
        return;
    delete actPopup.data();
    auto* B = new TPanelButton(this);
    B->setObjectName(QStringLiteral("actPopup"));
    B->hide();
    QList<int> Cols;
    for (int c = FStrGrid->FixedCols(); c < FStrGrid->ColCount(); ++c)
        if (FStrGrid->ColWidths(c) > 0) {
            B->AddState(FStrGrid->Cells(c, 0), -1);
            Cols << c;
        }
    B->AddState(FStrGrid->Cells(0, 0), -1);
    Cols << FStrGrid->ColCount();
    const int Cur = AForX ? FXSelection : FYSelection;
    const int CurIdx = Cols.indexOf(std::min(Cur, FStrGrid->ColCount()));
    B->SetStateMax(int(Cols.size()) - 1);
    B->SetPopup(true);
    B->PopupAutoClose = true;
    if (CurIdx >= 0)
        B->SetState(CurIdx);
    B->setProperty("Columns", QVariant::fromValue(Cols));
    B->OnClick = [this, AForX, Cols](TPanelButton* S) {
        if (S->State() >= 0 && S->State() < Cols.size())
            ChooseColumn(AForX, Cols[S->State()]);
    };
    actPopup = B;
    B->DoPopup();
}

void TFChart::ChooseColumn(bool AForX, int ACol)
{
    (AForX ? FXSelection : FYSelection) = ACol;
    BuildSeries();
    UpdateAxisCaptions();
    if (OnSelectionChange)
        OnSelectionChange(this);
    if (OnColumnChosen)
        OnColumnChosen(this);
    PlaceAxisButtons();
}

void TFChart::DoChange(QObject* /*Sender*/)
{
    FRebuild.stop();
    BuildSeries();
    if (OnSelectionChange)
        OnSelectionChange(this);
}

void TFChart::ApplyPoints() const
{
    if (FPendingCount == 0)
        return;
    const QList<QList<QPointF>> Pending = std::exchange(FPendingPoints, {});
    FPendingCount = 0;
    for (qsizetype i = 0; i < Pending.size() && i < FGridSeries.size(); ++i)
        if (!Pending[i].isEmpty())
            FGridSeries[i]->append(Pending[i]);
}

bool TFChart::BuiltIsCurrent() const
{
    if (!FStrGrid || !FBuild.Valid || FBuild.Grid != FStrGrid)
        return false;
    const TFStringGridCore& Core = FStrGrid->OriginalGrid();
    return FBuild.Rows == FStrGrid->RowCount() && FBuild.Cols == FStrGrid->ColCount() && FBuild.X == FXSelection
           && FBuild.Y == FYSelection && !Core.IsFiltered() && Core.FirstRowChangedSince(FBuild.Stamp) >= FBuild.Rows;
}

bool TFChart::SeriesRange(double& AMinX, double& AMaxX, double& AMinY, double& AMaxY) const
{
    if (!BuiltIsCurrent())
        return false;
    qsizetype Have = FPendingCount;
    for (QLineSeries* S : FGridSeries)
        Have += S->count();
    if (Have != FBuild.Points)
        return false;
    AMinX = FBuild.MinX;
    AMaxX = FBuild.MaxX;
    AMinY = FBuild.MinY;
    AMaxY = FBuild.MaxY;
    return true;
}

bool TFChart::CalcSelected(TCalcResults& ARes) const
{
    ARes = TCalcResults();
    if (!FStrGrid || FStrGrid->RowCount() < 2 || YIsTime())
        return false;
    // The values the last build read, while the grid's rows are still those.
    const bool Built = BuiltIsCurrent();
    std::vector<double> Read;
    if (!Built) {
        for (int r = 1; r < FStrGrid->RowCount(); ++r) {
            double y = 0;
            if (ReadValue(FStrGrid->Cells(FYSelection, r), y))
                Read.push_back(y);
        }
    }
    const std::vector<double>& V = Built ? FBuild.YValues : Read;
    if (V.empty())
        return false;
    ARes.Count = int(V.size());
    const int a = YAxeUnit.indexOf(QLatin1Char('[')), b = YAxeUnit.indexOf(QLatin1Char(']'));
    if (a >= 0 && b > a)
        ARes.UnitLbl = YAxeUnit.mid(a + 1, b - a - 1);
    ARes.Min = *std::min_element(V.begin(), V.end());
    ARes.Max = *std::max_element(V.begin(), V.end());
    double Sum = 0;
    for (double x : V)
        Sum += x;
    ARes.Mean = Sum / double(V.size());
    // Negative data have a deviation too; only equal values give none.
    if (ARes.Max - ARes.Min > 1e-20 * std::max(1.0, std::fabs(ARes.Mean)) && V.size() > 1) {
        double Q = 0;
        for (double x : V)
            Q += (x - ARes.Mean) * (x - ARes.Mean);
        ARes.TotalVariance = Q;
        ARes.Variance = Q / double(V.size() - 1);
        ARes.StdDev = std::sqrt(ARes.Variance);
    }
    return true;
}

QString TFChart::AxisValueText(double V)
{
    return jx::platform::FormatFloat(QStringLiteral("##0.##########"), V);
}

QStringList TFChart::AxisLabels(const QValueAxis* A) const
{
    auto* C = qobject_cast<QCategoryAxis*>(const_cast<QValueAxis*>(A));
    return C ? C->categoriesLabels() : QStringList();
}

void TFChart::UpdateAxisLabels()
{
    RelabelAxis(FAxisX);
    RelabelAxis(FAxisY);
}

void TFChart::SpaceTimeTicks()
{
    // As many date-time labels as stand apart on the plot, and none closer
    // than a second (the labels' resolution) to the next.
    const QFontMetrics FM(FAxisT->labelsFont());
    // A label's width: a date of two-figure days and months in the label format.
    const QString Sample = QDateTime(QDate(2026, 12, 28), QTime(22, 58, 58)).toString(TimeLabelQtFormat());
    const int Each = FM.horizontalAdvance(Sample) + 16;
    int N = std::clamp(int(chart()->plotArea().width()) / std::max(Each, 1) + 1, 2, 5);
    const qint64 Seconds = FAxisT->min().secsTo(FAxisT->max());
    if (Seconds >= 1 && Seconds < N - 1)
        N = int(Seconds) + 1;
    if (FAxisT->tickCount() != N)
        FAxisT->setTickCount(N);
}

void TFChart::RelabelAxis(QValueAxis* A)
{
    auto* C = qobject_cast<QCategoryAxis*>(A);
    if (!C || FRelabeling)
        return;
    FRelabeling = true;
    const QStringList Old = C->categoriesLabels();
    for (const QString& L : Old)
        C->remove(L);
    const double Min = A->min(), Max = A->max();
    double Inc = A->tickType() == QValueAxis::TicksDynamic ? A->tickInterval() : 0;
    if (!(Inc > 0) || !std::isfinite(Inc))
        Inc = jx::foundation::NiceUp((Max - Min) / 8);
    // Whole numbers that differ (row numbers, counts) get whole ticks only:
    // rows 1 and 2 are not labelled 1.2, 1.4, ...
    if (Inc < 1 && WholeData(A))
        Inc = 1;
    // Labels need their room: on a low or narrow plot the step grows to the
    // next 1-2-5 step until neighbouring labels stand apart.
    const bool Vertical = A == FAxisY;
    const QRectF Plot = chart()->plotArea();
    const double Length = Vertical ? Plot.height() : Plot.width();
    if (Max > Min && std::isfinite(Inc) && Inc > 0 && Length > 0) {
        const QFontMetrics FM(A->labelsFont());
        const double Room = Vertical ? FM.height() * 1.4
                                     : std::max(FM.horizontalAdvance(AxisValueText(Min)), FM.horizontalAdvance(AxisValueText(Max))) + 16.0;
        for (int Guard = 0; Guard < 60 && Inc * Length / (Max - Min) < Room; ++Guard)
            Inc = jx::foundation::NiceUp(Inc * 1.0001);
    }
    if (Max > Min && std::isfinite(Min) && std::isfinite(Max) && Inc > 0 && (Max - Min) / Inc <= 200) {
        C->setStartValue(Min);
        for (double k = std::ceil(Min / Inc - 1e-9);; ++k) {
            double V = k * Inc;
            if (V > Max + Inc * 1e-9)
                break;
            if (std::fabs(V) < Inc * 1e-9)
                V = 0; // no "-0" or 1e-17 at zero
            // A date-time label of the bottom axis stands centred under the plot's
            // corner and reaches over the value label at the foot of the left axis:
            // that one is left out (its grid line stays).
            if (Vertical && FTimeAxis && TimeLabelsShown() && V <= Min + Inc * 1e-9)
                continue;
            QString T = AxisValueText(V);
            if (OnGetAxisLabel)
                OnGetAxisLabel(this, A, T);
            // Without points blank labels keep the labels' room (each one
            // distinct, as the axis wants them).
            if (!FHasPoints)
                T = QString(C->count() + 1, QLatin1Char(' '));
            C->append(T, V);
        }
    }
    FRelabeling = false;
}

bool TFChart::WholeData(const QValueAxis* A) const
{
    const bool X = A->orientation() == Qt::Horizontal;
    double Lo = 0, Hi = 0;
    bool Any = false;
    for (QAbstractSeries* S : chart()->series()) {
        auto* XY = qobject_cast<QXYSeries*>(S);
        if (!XY || !XY->attachedAxes().contains(const_cast<QValueAxis*>(A)))
            continue;
        for (const QPointF& P : XY->points()) {
            const double v = X ? P.x() : P.y();
            if (!std::isfinite(v))
                continue;
            if (v != std::round(v))
                return false;
            Lo = Any ? std::min(Lo, v) : v;
            Hi = Any ? std::max(Hi, v) : v;
            Any = true;
        }
    }
    return Any && Hi > Lo;
}

void TFChart::Zoom(const QRectF& ARect)
{
    const QRectF R = ARect.normalized().intersected(chart()->plotArea());
    if (R.width() < 1 || R.height() < 1)
        return;
    chart()->zoomIn(R);
    if (OnZoom)
        OnZoom(this);
}

void TFChart::UndoZoom()
{
    chart()->zoomReset();
    if (OnUndoZoom)
        OnUndoZoom(this);
}

void TFChart::Scroll(double ADx, double ADy)
{
    if (ADx == 0 && ADy == 0)
        return;
    // The content follows the mouse: dragging to the right shows smaller X.
    chart()->scroll(-ADx, ADy);
    if (ADx != 0 && OnScroll)
        OnScroll(this, true);
    if (ADy != 0 && OnScroll)
        OnScroll(this, false);
}

void TFChart::mousePressEvent(QMouseEvent* E)
{
    if (E->button() == Qt::LeftButton) {
        FLeftDown = true;
        FPressPos = E->position().toPoint();
        if (!FBand)
            FBand = new QRubberBand(QRubberBand::Rectangle, viewport());
        FBand->setGeometry(QRect(FPressPos, QSize()));
        FBand->show();
        E->accept();
        return;
    }
    if (E->button() == Qt::RightButton) {
        FRightDown = true;
        FRightDragged = false;
        FContextPending = false;
        FPressPos = FLastPos = E->position().toPoint();
        E->accept();
        return;
    }
    QChartView::mousePressEvent(E);
}

void TFChart::mouseMoveEvent(QMouseEvent* E)
{
    const QPoint P = E->position().toPoint();
    if (FLeftDown && FBand) {
        FBand->setGeometry(QRect(FPressPos, P).normalized());
        E->accept();
        return;
    }
    if (FRightDown) {
        if (!FRightDragged && (P - FPressPos).manhattanLength() < 4)
            return;
        FRightDragged = true;
        const QPoint D = P - FLastPos;
        FLastPos = P;
        Scroll(D.x(), D.y());
        E->accept();
        return;
    }
    QChartView::mouseMoveEvent(E);
}

void TFChart::mouseReleaseEvent(QMouseEvent* E)
{
    const QPoint P = E->position().toPoint();
    if (E->button() == Qt::LeftButton && FLeftDown) {
        FLeftDown = false;
        if (FBand)
            FBand->hide();
        const QPoint D = P - FPressPos;
        if (std::abs(D.x()) >= 4 && std::abs(D.y()) >= 4) {
            if (D.x() > 0 && D.y() > 0)
                Zoom(QRectF(FPressPos, P));
            else if (D.x() < 0 && D.y() < 0)
                UndoZoom();
        }
        E->accept();
        return;
    }
    if (E->button() == Qt::RightButton && FRightDown) {
        FRightDown = false;
        if (!FRightDragged && FContextPending) {
            // A click: the context menu held back at the press.
            FContextPending = false;
            FResending = true;
            QContextMenuEvent C(QContextMenuEvent::Mouse, FContextPos, FContextGlobal);
            QCoreApplication::sendEvent(viewport(), &C);
            FResending = false;
        }
        E->accept();
        return;
    }
    QChartView::mouseReleaseEvent(E);
}

bool TFChart::viewportEvent(QEvent* E)
{
    if (E->type() == QEvent::ContextMenu && !FResending) {
        auto* C = static_cast<QContextMenuEvent*>(E);
        if (C->reason() == QContextMenuEvent::Mouse) {
            // Held back until the right button is released without scrolling.
            if (FRightDown) {
                FContextPending = true;
                FContextPos = C->pos();
                FContextGlobal = C->globalPos();
                return true;
            }
            if (FRightDragged) {
                FRightDragged = false;
                return true;
            }
        }
    }
    return QChartView::viewportEvent(E);
}

void TFChart::paintEvent(QPaintEvent* E)
{
    QChartView::paintEvent(E);
    // After every drawing the axis labels stand where the chart's layout
    // has put the axes now (a resize lays the chart out only later).
    PlaceAxisButtons();
    if (OnAfterDraw)
        OnAfterDraw(this);
}

void TFChart::resizeEvent(QResizeEvent* E)
{
    QChartView::resizeEvent(E);
    PlaceAxisButtons();
}

void TFChart::showEvent(QShowEvent* E)
{
    ApplyPoints();
    if (OnShow)
        OnShow(this);
    QChartView::showEvent(E);
    CreateAxisButtons();
}

} // namespace jx::touchui
