// The analysis page's chart: made when the page is first shown or a picture
// is taken, with the tolerance bands and the statistics line. It lies in the
// program's chart module; the frame around it (JXAnalysisFrame.cpp) keeps the
// list, the views and the column choice without it.
#include "views/JXAnalysisFrame.h"

#include "foundation/MathTools.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/DelphiFormat.h"

#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHash>
#include <QImage>
#include <QLegendMarker>
#include <QPainter>
#include <QChart>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace jx::views {

using jx::touchui::TFChart;
using jx::touchui::TFStringGrid;

namespace {

constexpr double FiveMinutesMs = 5 * 60 * 1000.0;

// Limits gathered for one point of the bands.
struct TLimits {
    double AttMin = std::numeric_limits<double>::max();
    double AttMax = -std::numeric_limits<double>::max();
    double FailMin = std::numeric_limits<double>::max();
    double FailMax = -std::numeric_limits<double>::max();
    bool Empty = true;
    void Merge(const TLimits& L)
    {
        AttMin = std::min(AttMin, L.AttMin);
        AttMax = std::max(AttMax, L.AttMax);
        FailMin = std::min(FailMin, L.FailMin);
        FailMax = std::max(FailMax, L.FailMax);
        Empty = false;
    }
};

// Inserts P behind the points of its X or a smaller one: appending points
// this way gives what a stable sort by X of all of them in order gives.
void InsertByX(QList<QPointF>& AList, const QPointF& P)
{
    const auto At = std::upper_bound(AList.begin(), AList.end(), P.x(),
                                     [](double x, const QPointF& Q) { return x < Q.x(); });
    AList.insert(At, P);
}

} // namespace

// The bands' pass over the list's rows: what it read, its state, and the
// band points so far, each list in the order of X.
struct TJXAnalysisFrame::TBandRows {
    bool Valid = false;
    const TFStringGrid* Grid = nullptr;
    int Rows = 0, Cols = 0, X = 0, Y = 0;
    bool XTime = false;
    double XM = 1, YM = 1;
    QString YHeader;
    jx::foundation::TRowsStamp Stamp;
    QHash<QString, TLimits> Known;
    TLimits Prev;
    int PrevSeqRow = 0;
    QString PrevConn;
    bool HavePrev = false;
    TLimits Acc;
    double At = 0;
    bool HaveTime = false;
    QList<QPointF> OkMax, AttMin, AttMax, FailMin;
    // The range of the band points so far.
    double MinX = std::numeric_limits<double>::max(), MaxX = -MinX, MinY = MinX, MaxY = -MinX;
    void Take(const QPointF& P)
    {
        MinX = std::min(MinX, P.x());
        MaxX = std::max(MaxX, P.x());
        MinY = std::min(MinY, P.y());
        MaxY = std::max(MaxY, P.y());
    }
};

QList<QPointF> TJXAnalysisFrame::BandPoints(const QAreaSeries* S)
{
    // The bands of a page not on the screen may wait to be given.
    for (TJXAnalysisFrame* F : std::vector<TJXAnalysisFrame*>(BandsPending()))
        for (const QAreaSeries* B : {F->srFailMax, F->srAttentionMax, F->srOkMax, F->srAttentionMin, F->srOkMin,
                                     F->srFailMin})
            if (B == S)
                F->ApplyBands();
    return S && S->upperSeries() ? S->upperSeries()->points() : QList<QPointF>();
}

void TJXAnalysisFrame::MakeChart()
{
    FChart1 = new TFChart(pnAnalysis);
    FChart1->setObjectName(QStringLiteral("FChart1"));
    FChart1->chart()->setBackgroundBrush(QColor(240, 255, 225));
    FChart1->NewMeasSeriesAt = jx::touchui::nmEmptyLine;
    FChart1->SetTitleStr(QStringLiteral("[]"));
    // High enough for the turned Y column label and the left axis title.
    FChart1->setMinimumHeight(240);
    // In the slot's place: in the layout, in front of the same siblings, in
    // the tab chain behind the list.
    delete FChartLayout->replaceWidget(FChartSlot, FChart1);
    FChart1->stackUnder(FChartSlot);
    QWidget::setTabOrder(FChartSlot, FChart1);
    delete FChartSlot;
    FChartSlot = nullptr;

    // The bands: area series filled down from their upper line.
    struct TBand { QAreaSeries** S; const char* Title; QColor Colour; };
    const TBand Bands[] = {{&srFailMax, "Fail Max", QColor(255, 128, 128)},
                           {&srAttentionMax, "Attention Max", QColor(253, 255, 164)},
                           {&srOkMax, "Ok Max", QColor(128, 255, 128)},
                           {&srAttentionMin, "Attention Min", QColor(255, 255, 164)},
                           {&srOkMin, "Ok Min", QColor(128, 255, 128)},
                           {&srFailMin, "Fail Min", QColor(255, 128, 128)}};
    for (const TBand& B : Bands) {
        auto* Upper = new QLineSeries(this);
        auto* A = new QAreaSeries(Upper);
        A->setParent(this);
        A->setName(QString::fromLatin1(B.Title));
        A->setColor(B.Colour);
        A->setBorderColor(B.Colour);
        A->setPointsVisible(false);
        *B.S = A;
        FChart1->AddOwnSeries(A);
        for (QLegendMarker* M : FChart1->chart()->legend()->markers(A))
            M->setVisible(false);
    }

    mnAnalysis1 = new QMenu(this);
    mnAnalysis1->setObjectName(QStringLiteral("mnAnalysis1"));
    mnAnalysis1->addAction(QStringLiteral("Add View"), this, [this] { AddView(); });
    mnAnalysis1->addAction(QStringLiteral("Delete View"), this, [this] { DeleteView(); });
    mnAnalysis1->addAction(QStringLiteral("Rename View"), this, [this] { RenameView(); });
    mnAnalysis1->addAction(QStringLiteral("Save View"), this, [this] { SaveView(); });
    mnAnalysis1->addAction(QStringLiteral("Print Actual Diagram"), this, [this] { PrintActualDiagram(); });
    FChart1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FChart1, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        if (!Detached())
            mnAnalysis1->popup(FChart1->mapToGlobal(P));
    });

    // The choice kept so far, before the handlers: nothing is drawn twice.
    FChart1->SetXSelection(FXSelection);
    FChart1->SetYSelection(FYSelection);
    FChart1->OnSelectionChange = [this](TFChart* S) {
        if (FSelectionEvent)
            OnSelectionChange(S);
        if (FStatisticsDeferred)
            FStatisticsPending = true;
        else
            UpdateStatistics();
    };
    FChart1->OnColumnChosen = [this](TFChart*) { FChart1SelectionChange(); };
    // Every build is followed by the bands, which set the axes' ranges over
    // the series and the bands.
    FChart1->OwnerSetsRanges = true;
    // The statistics line below the chart's bottom axis; it follows every
    // rebuild of the chart (a new record, another column).
    lbStatistics = new QLabel(FChart1);
    lbStatistics->setObjectName(QStringLiteral("lbStatistics"));
    lbStatistics->setFont(ML->sgMeasData->font());
    lbStatistics->setAttribute(Qt::WA_TransparentForMouseEvents);
    lbStatistics->hide();
    FChart1->OnAfterDraw = [this](TFChart*) { PlaceStatistics(); };
    FChart1->OnShow = [this](TFChart*) { ApplyBands(); };
    FChart1->OnGetAxisLabel = [this](TFChart*, QValueAxis* A, QString& Text) {
        Text = AxisLabelText(Text, A != FChart1->AxisY());
    };
    FChart1->OnZoom = [this](TFChart*) { ChartZoom(); };
    FChart1->OnScroll = [this](TFChart*, bool Bottom) { ChartScroll(Bottom); };
    // Undoing the zoom shows the whole page again, with its bands.
    FChart1->OnUndoZoom = [this](TFChart*) { OnSelectionChange(FChart1); };
    // The series of the list as it stands, the bands and the statistics:
    // what a rebuild after the last change of the list would have drawn.
    FChart1->SetFStringGrid(ML->sgMeasData);
    OnSelectionChange(FChart1);
    UpdateStatistics();
    // Made while the page shows: it shows at once, not on the next turn.
    if (pnAnalysis->isVisible())
        FChart1->show();
    // What the chart has queued for itself (its scene's polish and layout)
    // is done now: a picture taken at once shows it as a chart made earlier.
    QCoreApplication::sendPostedEvents(FChart1->scene(), 0);
    QCoreApplication::sendPostedEvents(FChart1->chart(), 0);
    QCoreApplication::sendPostedEvents(FChart1, 0);
}

void TJXAnalysisFrame::ClearBands()
{
    for (QAreaSeries* S : {srFailMax, srAttentionMax, srOkMax, srAttentionMin, srOkMin, srFailMin}) {
        S->upperSeries()->clear();
        for (QLegendMarker* M : FChart1->chart()->legend()->markers(S))
            M->setVisible(false);
    }
}

void TJXAnalysisFrame::ApplyBands()
{
    if (!FPendingBands)
        return;
    const std::function<void()> Apply = std::move(FPendingBands);
    FPendingBands = nullptr;
    auto& Pending = BandsPending();
    Pending.erase(std::remove(Pending.begin(), Pending.end(), this), Pending.end());
    Apply();
}

void TJXAnalysisFrame::DrawBands()
{
    // Axes kept as they are shown are read below: what waits is shown first.
    if (FKeepAxes)
        ApplyBands();
    const TFStringGrid& G = *ML->sgMeasData;
    const bool XTime = FChart1->XIsTime();
    const int XCol = FChart1->XSelection();
    const int YCol = FChart1->YSelection();
    const double XM = FChart1->XMultiplier(), YM = FChart1->YMultiplier();
    if (!FBandRows)
        FBandRows = std::make_shared<TBandRows>();
    TBandRows& B = *FBandRows;
    const bool WithLimits = FDoc && YCol < G.ColCount();
    const QString YHeader = WithLimits ? G.Cells(YCol, 0) : QString();
    const jx::touchui::TFStringGridCore& Core = G.OriginalGrid();
    // After a record the rows read so far stand as they were: the pass goes
    // on with the appended rows.
    const bool Continue = FBandsAppend && B.Valid && B.Grid == &G && !Core.IsFiltered() && B.Cols == G.ColCount()
                          && B.X == XCol && B.Y == YCol && B.XTime == XTime && B.XM == XM && B.YM == YM
                          && B.YHeader == YHeader && G.RowCount() >= B.Rows
                          && Core.FirstRowChangedSince(B.Stamp) >= B.Rows;
    // A chart not on the screen takes the bands and axes of a record when it
    // is shown (or drawn, or its bands are read), not for every record.
    const bool Defer = Continue && !FKeepAxes && !FChart1->isVisible();
    if (!Defer) {
        FPendingBands = nullptr;
        ClearBands();
    }
    if (!Continue) {
        B = TBandRows();
        B.Grid = &G;
        B.Rows = 1;
        B.Cols = G.ColCount();
        B.X = XCol;
        B.Y = YCol;
        B.XTime = XTime;
        B.XM = XM;
        B.YM = YM;
        B.YHeader = YHeader;
    }
    auto AddPoint = [&](double x, const TLimits& L) {
        for (auto [List, P] : {std::pair{&B.OkMax, QPointF(x, L.AttMax)}, std::pair{&B.AttMin, QPointF(x, L.AttMin)},
                               std::pair{&B.AttMax, QPointF(x, L.FailMax)}, std::pair{&B.FailMin, QPointF(x, L.FailMin)}}) {
            InsertByX(*List, P);
            B.Take(P);
        }
    };
    if (WithLimits) {
        const auto Seq = FDoc->JX().Sequence();
        const int ConnCol = FSource.IsZavra() ? 3 : 2;
        for (int i = B.Rows; i < G.RowCount(); ++i) {
            bool Ok = false;
            // The sequence row: the cell's first word.
            const QString SeqText = G.Cells(1, i).trimmed();
            const int SeqRow = QStringView(SeqText).left(SeqText.indexOf(QLatin1Char(' '))).toInt(&Ok);
            if (!Ok || SeqRow == -1)
                continue;
            const QString Conn = G.Cells(ConnCol, i);
            // The limits of a sequence row and connection, looked up once;
            // a row like the one before takes its limits.
            if (!B.HavePrev || SeqRow != B.PrevSeqRow || Conn != B.PrevConn) {
                const QString Key = QString::number(SeqRow) + QLatin1Char('\t') + Conn;
                auto Found = B.Known.find(Key);
                if (Found == B.Known.end()) {
                    TLimits L;
                    QString A1, A2;
                    L.Empty = !Seq.GetLimit(SeqRow, Conn, YHeader, L.AttMin, L.AttMax, A1, L.FailMin, L.FailMax, A2);
                    Found = B.Known.insert(Key, L);
                }
                B.Prev = *Found;
                B.PrevSeqRow = SeqRow;
                B.PrevConn = Conn;
                B.HavePrev = true;
            }
            if (B.Prev.Empty)
                continue;
            TLimits L = B.Prev;
            L.AttMin *= YM;
            L.AttMax *= YM;
            L.FailMin *= YM;
            L.FailMax *= YM;
            L.Empty = false;
            if (!XTime) {
                double x = 0;
                if (!jx::touchui::GridCellToFloat(G.Cells(XCol, i), x))
                    continue;
                AddPoint(x * XM, L);
                continue;
            }
            double x = 0;
            if (!FChart1->CellTimeToX(G.Cells(0, i), x))
                continue;
            // One point per time stamp with the limits of all its rows.
            if (B.HaveTime && x != B.At && !B.Acc.Empty) {
                AddPoint(B.At, B.Acc);
                B.Acc = TLimits();
            }
            B.At = x;
            B.HaveTime = true;
            B.Acc.Merge(L);
        }
    }
    B.Rows = G.RowCount();
    B.Stamp = Core.RowsStamp();
    B.Valid = true;
    QList<QPointF> OkMax = B.OkMax, AttMin = B.AttMin, AttMax = B.AttMax, FailMin = B.FailMin;
    double MinX = B.MinX, MaxX = B.MaxX, MinY = B.MinY, MaxY = B.MaxY;
    // The last time stamp's point, which later rows of the same time may still widen.
    if (WithLimits && XTime && B.HaveTime && !B.Acc.Empty) {
        for (auto [List, P] :
             {std::pair{&OkMax, QPointF(B.At, B.Acc.AttMax)}, std::pair{&AttMin, QPointF(B.At, B.Acc.AttMin)},
              std::pair{&AttMax, QPointF(B.At, B.Acc.FailMax)}, std::pair{&FailMin, QPointF(B.At, B.Acc.FailMin)}}) {
            InsertByX(*List, P);
            MinX = std::min(MinX, P.x());
            MaxX = std::max(MaxX, P.x());
            MinY = std::min(MinY, P.y());
            MaxY = std::max(MaxY, P.y());
        }
    }
    const bool AnyLimit = !OkMax.isEmpty();

    // Ranges over the list's series and the bands (above).
    double SMinX = 0, SMaxX = 0, SMinY = 0, SMaxY = 0;
    if (FChart1->SeriesRange(SMinX, SMaxX, SMinY, SMaxY)) {
        MinX = std::min(MinX, SMinX);
        MaxX = std::max(MaxX, SMaxX);
        MinY = std::min(MinY, SMinY);
        MaxY = std::max(MaxY, SMaxY);
    } else {
        for (QLineSeries* S : FChart1->GridSeries())
            for (const QPointF& Pt : S->points()) {
                MinX = std::min(MinX, Pt.x());
                MaxX = std::max(MaxX, Pt.x());
                MinY = std::min(MinY, Pt.y());
                MaxY = std::max(MaxY, Pt.y());
            }
    }
    if (MinX > MaxX) {
        if (Defer)
            SetPendingBands([this] { ClearBands(); });
        return;
    }
    if (XTime) {
        double d = 0.04 * (MaxX - MinX);
        if (d == 0)
            d = FiveMinutesMs;
        MinX -= d;
        MaxX += d;
    } else {
        if (MinX == MaxX) {
            MinX -= 0.5;
            MaxX += 0.5;
        }
        double d = 0.05 * (MaxX - MinX);
        if (d == 0 || (MaxX != 0 && std::fabs(d / MaxX) < 0.05))
            d = 0.05 * std::fabs(MaxX);
        if (d == 0)
            d = 0.05;
        MinX -= d;
        MaxX += d;
    }
    // A steady value gets a scale of its own size (0.0004 on +-0.05 would
    // lie on the zero line).
    TFChart::FitSteadyRange(MinY, MaxY);
    double e = 0.3 * (MaxY - MinY);
    if (e == 0 && MaxY != 0)
        e = 0.3 * std::fabs(MaxY);
    MinY -= e;
    MaxY += e;
    if (FKeepAxes) {
        // After a scroll the bands reach the edges of the range shown.
        if (XTime) {
            MinX = double(FChart1->TimeAxisX()->min().toMSecsSinceEpoch());
            MaxX = double(FChart1->TimeAxisX()->max().toMSecsSinceEpoch());
        } else {
            MinX = FChart1->ValueAxisX()->min();
            MaxX = FChart1->ValueAxisX()->max();
        }
        MinY = std::min(MinY, FChart1->AxisY()->min());
        MaxY = std::max(MaxY, FChart1->AxisY()->max());
    }
    auto Apply = [this, Defer, AnyLimit, XTime, MinX, MaxX, MinY, MaxY, OkMax = std::move(OkMax),
                  AttMin = std::move(AttMin), AttMax = std::move(AttMax), FailMin = std::move(FailMin)]() mutable {
        if (Defer)
            ClearBands();
        if (AnyLimit) {
            // The fail colour fills the plot; the bands reach both edges.
            srFailMax->upperSeries()->replace(QList<QPointF>{QPointF(MinX, MaxY), QPointF(MaxX, MaxY)});
            for (QList<QPointF>* P : {&OkMax, &AttMin, &AttMax, &FailMin}) {
                P->prepend(QPointF(MinX, P->front().y()));
                P->append(QPointF(MaxX, P->back().y()));
            }
            srOkMax->upperSeries()->replace(OkMax);
            srAttentionMin->upperSeries()->replace(AttMin);
            srAttentionMax->upperSeries()->replace(AttMax);
            srFailMin->upperSeries()->replace(FailMin);
        }
        if (FKeepAxes)
            return;
        if (XTime) {
            FChart1->TimeAxisX()->setRange(QDateTime::fromMSecsSinceEpoch(qint64(MinX)),
                                           QDateTime::fromMSecsSinceEpoch(qint64(MaxX)));
            FChart1->ShowTimeLabels(true);
        } else
            FChart1->ValueAxisX()->setRange(MinX, MaxX);
        QValueAxis* Y = FChart1->AxisY();
        Y->setRange(MinY, MaxY);
        const double Step = jx::foundation::NiceUp((MaxY - MinY) / 10);
        if (Step > 0 && std::isfinite(Step)) {
            Y->setTickType(QValueAxis::TicksDynamic);
            Y->setTickAnchor(0);
            Y->setTickInterval(Step);
        }
    };
    if (Defer)
        SetPendingBands(std::move(Apply));
    else
        Apply();
}

void TJXAnalysisFrame::SetPendingBands(std::function<void()> AApply)
{
    FPendingBands = std::move(AApply);
    auto& Pending = BandsPending();
    if (std::find(Pending.begin(), Pending.end(), this) == Pending.end())
        Pending.push_back(this);
}

void TJXAnalysisFrame::ChartZoom()
{
    // Both axes get ticks at the 1-2-5 step above a tenth of the range shown.
    for (QValueAxis* A : {FChart1->ValueAxisX(), FChart1->AxisY()}) {
        if (A == FChart1->ValueAxisX() && FChart1->XIsTime())
            continue;
        const double Step = jx::foundation::NiceUp((A->max() - A->min()) / 10);
        if (!(Step > 0) || !std::isfinite(Step))
            continue;
        A->setTickType(QValueAxis::TicksDynamic);
        A->setTickAnchor(0);
        A->setTickInterval(Step);
    }
}

void TJXAnalysisFrame::ChartScroll(bool ABottom)
{
    double Min, Max;
    if (!ABottom) {
        Min = FChart1->AxisY()->min();
        Max = FChart1->AxisY()->max();
        jx::foundation::DebugFmt(QStringLiteral("LeftAxis Scroll %g %g"), {Min, Max});
        return;
    }
    if (FChart1->XIsTime()) {
        Min = double(FChart1->TimeAxisX()->min().toMSecsSinceEpoch());
        Max = double(FChart1->TimeAxisX()->max().toMSecsSinceEpoch());
    } else {
        Min = FChart1->ValueAxisX()->min();
        Max = FChart1->ValueAxisX()->max();
    }
    jx::foundation::DebugFmt(QStringLiteral("Bottom Scroll %g %g"), {Min, Max});
    // The bands follow the range shown; the axes stay where the scroll left them.
    FKeepAxes = true;
    OnSelectionChange(FChart1);
    FKeepAxes = false;
}

bool TJXAnalysisFrame::WritePicture(const QString& AFileName)
{
    // Rendered straight into the picture, with the axis titles for the print;
    // a page not shown yet makes its chart for it.
    Chart();
    FChart1->ApplyPoints();
    ApplyBands();
    FChart1->AxisY()->setTitleText(FChart1->GetYTitle());
    FChart1->AxisX()->setTitleText(FChart1->GetXTitle());
    const QSize Sz = FChart1->size().expandedTo(QSize(640, 400));
    // A chart not on the screen (the page not shown yet, or hidden) was never
    // laid out at a size of its own: its chart is laid out at the picture's
    // size and drawn straight from the scene, so that the picture shows the
    // diagram instead of a blank sheet. The page's layout gives the view its
    // own size again when it is shown.
    QImage Img(Sz, QImage::Format_RGB32);
    Img.fill(Qt::white);
    if (!FChart1->isVisible()) {
        QChart* C = FChart1->chart();
        C->setGeometry(QRectF(QPointF(0, 0), QSizeF(Sz)));
        QCoreApplication::sendPostedEvents(C, QEvent::LayoutRequest);
        C->layout()->activate();
        QPainter P(&Img);
        P.setRenderHint(QPainter::Antialiasing, FChart1->renderHints().testFlag(QPainter::Antialiasing));
        FChart1->scene()->render(&P, QRectF(QPointF(0, 0), QSizeF(Sz)), C->geometry());
    } else {
        QPainter P(&Img);
        FChart1->render(&P, QRectF(QPointF(0, 0), QSizeF(Sz)));
    }
    const bool Ok = Img.save(AFileName, "JPG", 100);
    FChart1->AxisY()->setTitleText(QString());
    FChart1->AxisX()->setTitleText(QString());
    return Ok;
}

QString TJXAnalysisFrame::StatisticsText()
{
    Chart();
    jx::touchui::TCalcResults R;
    if (!FChart1->CalcSelected(R))
        return QString();
    auto V = [&](double X) {
        if (R.UnitLbl == QLatin1String("%"))
            return jx::foundation::FloatToStrFmt(0, 3, jx::foundation::fkFixed, X, true) + R.UnitLbl;
        // The SI form ends in the prefix or, without one, in a blank: the
        // unit follows it as in every other value ("0.00 F", "1.23 nF").
        // A quantity without a unit (a dissipation factor) reads as the list
        // shows it: a bare prefix ("400.00 µ") is no value a user can read.
        if (FChart1->YUnit().trimmed().isEmpty())
            return QString::number(X, 'g', 4);
        QString T = jx::foundation::FloatToStrFmt(5, 2, jx::foundation::fkSI, X, false);
        while (T.startsWith(QLatin1Char(' ')))
            T.remove(0, 1);
        return T + FChart1->YUnit();
    };
    return jx::platform::Format(QStringLiteral("Nr: %s Min: %s Max: %s Mean: %s StdDev: %s"),
                                {QString::number(R.Count), V(R.Min), V(R.Max), V(R.Mean), V(R.StdDev)});
}

void TJXAnalysisFrame::UpdateStatistics()
{
    // The left axis title is the Y column's; set here, not while painting,
    // so that the chart lays its axis out with it.
    const QString Title = FChart1->GetYTitle().isEmpty() ? QStringLiteral(" ") : FChart1->GetYTitle();
    if (FChart1->AxisY()->titleText() != Title)
        FChart1->AxisY()->setTitleText(Title);
    lbStatistics->setText(StatisticsText());
    PlaceStatistics();
}

void TJXAnalysisFrame::PlaceStatistics()
{
    // Left of the X column label, in the band below the bottom axis.
    const QRect X = FChart1->XSelBtn ? FChart1->XSelBtn->geometry() : QRect();
    const int Right = X.isValid() ? X.left() - 8 : FChart1->width() - 4;
    const int H = lbStatistics->sizeHint().height();
    const int Top = X.isValid() ? X.top() + (X.height() - H) / 2 : FChart1->height() - H - 2;
    const QRect G(4, std::max(0, Top), std::max(0, Right - 4), H);
    if (lbStatistics->geometry() != G)
        lbStatistics->setGeometry(G);
    lbStatistics->setVisible(!lbStatistics->text().isEmpty());
}

} // namespace jx::views
