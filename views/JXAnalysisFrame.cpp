#include "views/JXAnalysisFrame.h"

#include "foundation/JXConsts.h"
#include "foundation/MathTools.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/DelphiFormat.h"
#include "platform/Process.h"
#include "platform/UiServices.h"
#include "touchui/AscEdit.h"
#include "touchui/ControlSet.h"
#include "touchui/DocDateTime.h"
#include "views/FStringGridAdapter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLegendMarker>
#include <QPainter>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace jx::views {

namespace JXConsts = jx::foundation::JXConsts;
using jx::touchui::TFChart;
using jx::touchui::TFStringGrid;
using jx::touchui::TPanelButton;

namespace {

const QString ViewHeader = QStringLiteral("Name,Filter,XSelection,YSelection");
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

QString DoubleAmp(QString S) { return S.replace(QLatin1Char('&'), QStringLiteral("&&")); }
QString SingleAmp(QString S) { return S.replace(QStringLiteral("&&"), QStringLiteral("&")); }

int IntOr(const QString& S, int ADefault)
{
    bool Ok = false;
    const int V = S.trimmed().toInt(&Ok);
    return Ok ? V : ADefault;
}

} // namespace

QString ViewPictureName(const QString& ADocFile, int ANumber)
{
    const int Slash = std::max(int(ADocFile.lastIndexOf(QLatin1Char('/'))), int(ADocFile.lastIndexOf(QLatin1Char('\\'))));
    int Dot = int(ADocFile.lastIndexOf(QLatin1Char('.')));
    if (Dot <= Slash)
        Dot = int(ADocFile.size());
    return ADocFile.left(Dot) + (ANumber > 0 ? QString::number(ANumber) : QString()) + QStringLiteral(".jpg");
}

QString FilterToViewName(const QString& Filter)
{
    QString Result;
    QString Rest = Filter;
    for (;;) {
        const int P = int(Rest.indexOf(QLatin1Char('>')));
        if (P < 0)
            break;
        Rest.remove(0, P + 1);
        const int Q = int(Rest.indexOf(QLatin1Char(';')));
        Result += (Q < 0 ? Rest : Rest.left(Q)) + QLatin1Char(';');
        if (Q < 0)
            Rest.clear();
    }
    if (Result.isEmpty())
        Result = QStringLiteral("All;");
    Result.chop(1);
    return Result;
}

QList<QPointF> TJXAnalysisFrame::BandPoints(const QAreaSeries* S)
{
    return S && S->upperSeries() ? S->upperSeries()->points() : QList<QPointF>();
}

TJXAnalysisFrame::TJXAnalysisFrame(QWidget* AOwner, IJXMeasSource& ASource, jx::document::TQVXML* ADoc,
                                   jx::foundation::TWinMsgList* AMsgList, const QString& ACfgFileName)
    : QWidget(AOwner), FSource(ASource), FDoc(ADoc), FMsgList(AMsgList)
{
    setObjectName(QStringLiteral("JXAnalysisFrame1"));
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    L->addWidget(Splitter1);

    ML = new TJXMeasList(Splitter1, ASource, ADoc, AMsgList, ACfgFileName);
    ML->setMinimumHeight(120);
    ML->resize(ML->width(), 266);
    ML->sgMeasData->Core().OnHasFilter = [](int ACol, jx::touchui::TSGSelection& HasFilter, bool& Sorted) {
        HasFilter = ACol <= 2 ? jx::touchui::fsMulti : ACol <= 4 ? jx::touchui::fsSingle : jx::touchui::fsNone;
        Sorted = false;
    };
    // The record timer belongs to the manual page: its entry is not offered.
    if (ML->acRecordTimer)
        ML->acRecordTimer->setVisible(false);
    if (ML->bnTools) {
        QStringList Items = ML->bnTools->CaptionItems();
        if (Items.size() > 9)
            Items[9] = QStringLiteral("\"Record Timer\",140,N");
        ML->bnTools->SetCaptionItems(Items);
        ML->bnTools->SetStateMax(ML->bnTools->PopupStateMax); // keeps the list's end of the range
        // Its texts are the lists' own: building the language files leaves
        // the lists' shared section to the manual page's list, whose Record
        // Timer is offered.
        ML->bnTools->setProperty("Tag", 98);
    }
    Splitter1->addWidget(ML);

    pnAnalysis = new QWidget(Splitter1);
    pnAnalysis->setObjectName(QStringLiteral("pnAnalysis"));
    // The chart with the view tabs below it; the view button stands beside
    // them at the bottom right, so that the chart keeps the height.
    auto* Row = new QHBoxLayout(pnAnalysis);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->setSpacing(2);
    auto* PL = new QVBoxLayout;
    PL->setContentsMargins(0, 0, 0, 0);
    PL->setSpacing(0);
    Row->addLayout(PL, 1);
    FChartLayout = PL;
    // The chart's place, as high as the chart will be: the page lays out
    // alike before and after the chart is made.
    FChartSlot = new QWidget(pnAnalysis);
    FChartSlot->setMinimumHeight(240);
    // In the tab chain, so that the chart takes its place there too.
    FChartSlot->setFocusPolicy(Qt::TabFocus);
    PL->addWidget(FChartSlot, 1);

    pcViewSelector = new jx::touchui::TXPPageControl(pnAnalysis);
    pcViewSelector->setObjectName(QStringLiteral("pcViewSelector"));
    pcViewSelector->setTabPosition(QTabWidget::South);
    pcViewSelector->setFixedHeight(27);
    pcViewSelector->hide();
    connect(pcViewSelector, &QTabWidget::currentChanged, this, [this] {
        if (!Loading)
            pcViewSelectorChange();
    });
    PL->addWidget(pcViewSelector);
    bnView = new TPanelButton(pnAnalysis);
    bnView->setObjectName(QStringLiteral("bnView"));
    bnView->setFixedSize(42, 42);
    // The face names the commands it offers.
    const std::pair<const char*, int> ViewStates[] = {{"View", -1},       {"Add View", 143},    {"Delete View", 144},
                                                      {"Rename View", 145}, {"Save View", 146},
                                                      {"Print Actual Diagram", 127}};
    for (const auto& [Caption, Image] : ViewStates)
        bnView->AddState(QString::fromLatin1(Caption), Image);
    bnView->SetStateMax(5);
    bnView->SetPopup(true);
    bnView->PopupWidth = 170; // entries wide enough to read beside the small button
    bnView->PopupHeight = 42;
    bnView->PopupStateMin = 1;
    bnView->PopupStateMax = 5;
    bnView->OnClick = [this](TPanelButton* B) {
        const int S = B->State();
        B->SetState(0);
        bnViewClick(S);
    };
    auto* Side = new QVBoxLayout;
    Side->setContentsMargins(0, 0, 0, 0);
    Side->addStretch(1);
    Side->addWidget(bnView);
    Row->addLayout(Side);
    Splitter1->addWidget(pnAnalysis);
    // The list at its design height where the page has room; on a small
    // screen the chart keeps its minimum and the list gives way.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setCollapsible(0, false);
    Splitter1->setCollapsible(1, false);
    Splitter1->setSizes({266, 400});

    sgView = new TFStringGrid(this);
    sgView->setObjectName(QStringLiteral("sgView"));
    sgView->SetName(QStringLiteral("View"));
    sgView->SetColCount(4);
    sgView->SetRowCount(1);
    sgView->SetRows(0, ViewHeader.split(QLatin1Char(',')));
    sgView->hide();

    if (Detached()) {
        // Nothing here may change the list: it shows other documents.
        ML->bnTools->hide();
        bnView->hide();
        ML->sgMeasData->SetEditable(false);
        for (QAction* A : ML->findChildren<QAction*>())
            A->setEnabled(false);
    }

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("AnalysisHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
}

TFChart* TJXAnalysisFrame::Chart()
{
    if (!FChart1)
        MakeChart();
    return FChart1;
}

void TJXAnalysisFrame::showEvent(QShowEvent* E)
{
    QWidget::showEvent(E);
    Chart();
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

void TJXAnalysisFrame::SetSelection(int AX, int AY)
{
    FXSelection = AX;
    FYSelection = AY;
    if (FChart1) {
        FChart1->SetXSelection(AX);
        FChart1->SetYSelection(AY);
    }
}

QString TJXAnalysisFrame::TitleStr() const
{
    if (FChart1)
        return FChart1->TitleStr();
    // As the chart names its columns when it builds its series.
    return TFChart::TitleFor(*ML->sgMeasData, FXSelection, FYSelection);
}

TJXAnalysisFrame::~TJXAnalysisFrame()
{
    if (FMsgList)
        FMsgList->UnRegisterHWND(FHandle);
}

void TJXAnalysisFrame::HandleMessage(jx::platform::TMessage& M)
{
    switch (M.Msg) {
    case WM_DOC_READ:
        // The list follows the document: a record appends its row, anything
        // else reads the whole table again.
        if (!(M.WParam == 0 && M.LParam == DocReadRecorded && AppendRecordedRow()))
            ML->LoadFromXML(int(M.WParam));
        // After every view has read the document.
        jx::platform::PostMessage(FHandle, WM_LOAD_VIEWS);
        break;
    case WM_DOC_WRITE:
        StoreXMLDoc(false, int(M.WParam));
        break;
    case WM_NEW_DOC:
        StoreXMLDoc(false, 16);
        break;
    case WM_LOAD_VIEWS:
        LoadXMLDoc();
        break;
    default:
        break;
    }
}

bool TJXAnalysisFrame::AppendRecordedRow()
{
    if (!FDoc)
        return false;
    TFStringGrid& G = *ML->sgMeasData;
    const auto DG = FDoc->JX().MeasData().Grid();
    const int N = G.RowCount();
    const int Cols = G.ColCount();
    if (N < 2 || G.Core().IsFiltered() || DG.GetRowCount() != N + 1 || DG.GetColCount() != Cols)
        return false;
    // A record adds one row behind the others under the same header; the
    // header and the new row are each found once.
    const auto Header = DG.Headers();
    const int HeaderCount = Header.GetCount();
    for (int c = 0; c < Cols; ++c)
        if ((c < HeaderCount ? Header.GetC(c) : QString()) != G.Cells(c, 0))
            return false;
    const auto Recorded = DG.R().Items(N - 1);
    // The new row's cells one by one: the grid announces them as changed
    // cells, and the fitting below resets its view once for the whole row.
    G.SetRowCount(N + 1);
    for (int c = 0; c < Cols; ++c)
        G.SetCells(c, N, Recorded.GetC(c));
    G.AdjustWidthsAppended(true);
    G.GridToCopyStr();
    ML->SetColWidths();
    G.SetRow(N);
    return true;
}

void TJXAnalysisFrame::ClearBands()
{
    for (QAreaSeries* S : {srFailMax, srAttentionMax, srOkMax, srAttentionMin, srOkMin, srFailMin}) {
        S->upperSeries()->clear();
        for (QLegendMarker* M : FChart1->chart()->legend()->markers(S))
            M->setVisible(false);
    }
}

void TJXAnalysisFrame::OnSelectionChange(TFChart* /*Sender*/)
{
    // Without a chart there is nothing to draw: it draws its bands when made.
    if (!FChart1)
        return;
    ClearBands();
    const TFStringGrid& G = *ML->sgMeasData;
    const bool XTime = FChart1->XIsTime();
    const int XCol = FChart1->XSelection();
    const int YCol = FChart1->YSelection();
    const double XM = FChart1->XMultiplier(), YM = FChart1->YMultiplier();
    QList<QPointF> OkMax, AttMin, AttMax, FailMin;
    auto AddPoint = [&](double x, const TLimits& L) {
        OkMax << QPointF(x, L.AttMax);
        AttMin << QPointF(x, L.AttMin);
        AttMax << QPointF(x, L.FailMax);
        FailMin << QPointF(x, L.FailMin);
    };
    if (FDoc && YCol < G.ColCount()) {
        const QString YHeader = G.Cells(YCol, 0);
        const auto Seq = FDoc->JX().Sequence();
        QHash<QString, TLimits> Known;
        const int ConnCol = FSource.IsZavra() ? 3 : 2;
        TLimits Prev;
        int PrevSeqRow = 0;
        QString PrevConn;
        bool HavePrev = false;
        TLimits Acc;
        double At = 0;
        bool HaveTime = false;
        for (int i = 1; i < G.RowCount(); ++i) {
            bool Ok = false;
            // The sequence row: the cell's first word.
            const QString SeqText = G.Cells(1, i).trimmed();
            const int SeqRow = QStringView(SeqText).left(SeqText.indexOf(QLatin1Char(' '))).toInt(&Ok);
            if (!Ok || SeqRow == -1)
                continue;
            const QString Conn = G.Cells(ConnCol, i);
            // The limits of a sequence row and connection, looked up once;
            // a row like the one before takes its limits.
            if (!HavePrev || SeqRow != PrevSeqRow || Conn != PrevConn) {
                const QString Key = QString::number(SeqRow) + QLatin1Char('\t') + Conn;
                auto Found = Known.find(Key);
                if (Found == Known.end()) {
                    TLimits L;
                    QString A1, A2;
                    L.Empty = !Seq.GetLimit(SeqRow, Conn, YHeader, L.AttMin, L.AttMax, A1, L.FailMin, L.FailMax, A2);
                    Found = Known.insert(Key, L);
                }
                Prev = *Found;
                PrevSeqRow = SeqRow;
                PrevConn = Conn;
                HavePrev = true;
            }
            if (Prev.Empty)
                continue;
            TLimits L = Prev;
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
            if (HaveTime && x != At && !Acc.Empty) {
                AddPoint(At, Acc);
                Acc = TLimits();
            }
            At = x;
            HaveTime = true;
            Acc.Merge(L);
        }
        if (XTime && HaveTime && !Acc.Empty)
            AddPoint(At, Acc);
    }
    const bool AnyLimit = !OkMax.isEmpty();
    auto ByX = [](QList<QPointF>& P) {
        std::stable_sort(P.begin(), P.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    };
    for (QList<QPointF>* P : {&OkMax, &AttMin, &AttMax, &FailMin})
        ByX(*P);

    // Ranges over the list's series and the bands.
    double MinX = std::numeric_limits<double>::max(), MaxX = -MinX, MinY = MinX, MaxY = -MinX;
    auto Take = [&](const QList<QPointF>& P) {
        for (const QPointF& Pt : P) {
            MinX = std::min(MinX, Pt.x());
            MaxX = std::max(MaxX, Pt.x());
            MinY = std::min(MinY, Pt.y());
            MaxY = std::max(MaxY, Pt.y());
        }
    };
    for (QLineSeries* S : FChart1->GridSeries())
        Take(S->points());
    for (const QList<QPointF>* P : {&OkMax, &AttMin, &AttMax, &FailMin})
        Take(*P);
    if (MinX > MaxX)
        return;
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
    if (MinY == MaxY) {
        MinY -= 0.05;
        MaxY += 0.05;
    }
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
}

QString TJXAnalysisFrame::AxisLabelText(const QString& AText, bool ABottom)
{
    QString T = AText;
    if (ABottom)
        T.remove(QLatin1Char('\''));
    // A number, possibly with prefix and unit; a date or time ("19.12.26",
    // "10:00") is no number with a unit.
    double V = 0;
    QString Unit;
    static const QRegularExpression NotAUnit(QStringLiteral("[0-9:.,/]"));
    if (!jx::foundation::SIStrToFloatUnit(T, V, Unit) || Unit.contains(NotAUnit))
        return ABottom ? T : AText;
    if (std::fabs(V) < 1e-20)
        return QStringLiteral("0");
    return jx::platform::FormatFloat(QStringLiteral("0.#######"), V);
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

void TJXAnalysisFrame::RebuildTabs()
{
    const QSignalBlocker B(pcViewSelector);
    // The same views as shown: the tabs stay (and keep the active one).
    bool Same = pcViewSelector->count() == sgView->RowCount() - 1;
    for (int r = 1; Same && r < sgView->RowCount(); ++r)
        Same = pcViewSelector->tabText(r - 1) == sgView->Cells(0, r);
    if (Same) {
        pcViewSelector->setVisible(pcViewSelector->count() > 0);
        return;
    }
    while (pcViewSelector->count() > 0) {
        QWidget* W = pcViewSelector->widget(0);
        pcViewSelector->removeTab(0);
        delete W;
    }
    for (int r = 1; r < sgView->RowCount(); ++r)
        pcViewSelector->addTab(new QWidget, sgView->Cells(0, r));
    pcViewSelector->setVisible(pcViewSelector->count() > 0);
}

void TJXAnalysisFrame::LoadXMLDoc()
{
    if (!FDoc)
        return;
    Loading = true;
    FSelectionEvent = false;
    // The statistics line once, for the chart as the read leaves it.
    const bool OldDeferred = FStatisticsDeferred;
    FStatisticsDeferred = true;
    const auto Seq = FDoc->JX().Sequence();
    if (Seq.HasChild("XSelection") && Seq.HasChild("YSelection")) {
        const int X = Seq.XSelection().GetValue();
        SetSelection(X, Seq.YSelection().GetValue());
    } else {
        // A document without a stored choice starts with the new-document choice.
        SetSelection(0, 6);
        Seq.XSelection().SetValue(0);
        Seq.YSelection().SetValue(6);
    }
    // The list's selection takes in every value column.
    ML->sgMeasData->WidenSelection(ML->sgMeasData->FixedCols(), ML->sgMeasData->ColCount() - 1);
    const auto Setup = FDoc->JX().Setup();
    bool Applied = false;
    if (Setup.HasChild("Grid") || Setup.HasChild("TGrid")) {
        const int Active = pcViewSelector->currentIndex();
        TFStringGridAdapter A(*sgView);
        Setup.Grid().GetGrid(A);
        if (sgView->ColCount() < 4)
            sgView->SetColCount(4);
        if (sgView->RowCount() < 1)
            sgView->SetRowCount(1);
        sgView->SetRows(0, ViewHeader.split(QLatin1Char(',')));
        RebuildTabs();
        if (Active >= 0 && Active < pcViewSelector->count()) {
            const QSignalBlocker B(pcViewSelector);
            pcViewSelector->setCurrentIndex(Active);
        }
        if (pcViewSelector->count() > 0)
            Applied = ApplyView(false);
    } else {
        TFStringGridAdapter A(*sgView);
        Setup.Grid().SetGrid(A);
        Setup.Grid().GetGrid(A);
    }
    // One rebuild of the chart and the bands for the whole read.
    FSelectionEvent = true;
    if (Applied)
        OnSelectionChange(FChart1);
    else if (FChart1)
        FChart1->DoChange(FChart1);
    FStatisticsDeferred = OldDeferred;
    if (!FStatisticsDeferred && FStatisticsPending && FChart1) {
        FStatisticsPending = false;
        UpdateStatistics();
    }
    Loading = false;
}

void TJXAnalysisFrame::pcViewSelectorChange()
{
    ApplyView(true);
}

bool TJXAnalysisFrame::ApplyView(bool ARebuild)
{
    const int I = pcViewSelector->currentIndex();
    if (I < 0 || I + 1 >= sgView->RowCount())
        return false;
    const int R = I + 1;
    const bool Old = FSelectionEvent;
    FSelectionEvent = false;
    SetSelection(IntOr(sgView->Cells(2, R), 0), IntOr(sgView->Cells(3, R), 1));
    // The filter buttons are rebuilt only for a filter that changes.
    if (ML->sgMeasData->GetFilter() != sgView->Cells(1, R))
        ML->sgMeasData->SetFilter(sgView->Cells(1, R));
    FSelectionEvent = ARebuild ? true : Old;
    if (FChart1)
        FChart1->DoChange(FChart1);
    FSelectionEvent = Old;
    FSource.SettingsChanged(false, 0);
    return true;
}

void TJXAnalysisFrame::FChart1SelectionChange()
{
    if (FDoc && FDoc->Loading)
        return;
    OnSelectionChange(FChart1);
    StoreXMLDoc(true, 2);
}

void TJXAnalysisFrame::StoreXMLDoc(bool DoNotify, int WParam)
{
    if (!FDoc || FStoring)
        return;
    FStoring = true;
    if (WParam != 16) {
        FDoc->JX().Sequence().XSelection().SetValue(XSelection());
        FDoc->JX().Sequence().YSelection().SetValue(YSelection());
    }
    if (sgView->ColCount() < 4)
        sgView->SetColCount(4);
    sgView->SetRows(0, ViewHeader.split(QLatin1Char(',')));
    TFStringGridAdapter A(*sgView);
    FDoc->JX().Setup().Grid().SetGrid(A);
    // A new document gets no pictures of the views it inherits.
    if (WParam != 16)
        StoreJPEGs(WParam);
    if (DoNotify && !Loading && FMsgList)
        FMsgList->SendNotifyAll(WM_DOC_WRITE, WParam, 0);
    if (WParam == 16)
        SetSelection(0, 6);
    FStoring = false;
}

bool TJXAnalysisFrame::WritePicture(const QString& AFileName)
{
    // Rendered straight into the picture, with the axis titles for the print;
    // a page not shown yet makes its chart for it.
    Chart();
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

void TJXAnalysisFrame::StoreJPEGs(int WParam)
{
    if (!FDoc || WParam == 2)
        return;
    const QString DocFile = FDoc->GetFileName();
    if (DocFile.isEmpty())
        return;
    if (WParam == 4) {
        WritePicture(ViewPictureName(DocFile, 0));
        return;
    }
    const auto Setup = FDoc->JX().Setup();
    Setup.JPEGFiles().Clear();
    const QString Base = QFileInfo(DocFile).completeBaseName();
    const int Active = pcViewSelector->currentIndex();
    const int Views = sgView->RowCount() - 1;
    for (int N = 1; N <= Views; ++N) {
        {
            const QSignalBlocker B(pcViewSelector);
            pcViewSelector->setCurrentIndex(N - 1);
        }
        pcViewSelectorChange();
        WritePicture(ViewPictureName(DocFile, N));
        const auto Item = Setup.JPEGFiles().Add();
        Item.SetValue(Base + QString::number(N) + QStringLiteral(".jpg"));
        Item.SetTitle(sgView->Cells(0, N));
    }
    if (Views > 0 && Active >= 0) {
        {
            const QSignalBlocker B(pcViewSelector);
            pcViewSelector->setCurrentIndex(Active);
        }
        pcViewSelectorChange();
    }
    Setup.JPEGName().SetValue(Base);
    Setup.JPEGCount().SetValue(Views);
}

bool TJXAnalysisFrame::AskViewName(QString& AName)
{
    if (FSource.OnScreenInput()) {
        auto* Edit = new jx::touchui::TAscEdit(this);
        Edit->hide();
        Edit->setText(AName);
        const bool OldTouch = jx::touchui::TouchOperation;
        jx::touchui::TouchOperation = true;
        Edit->Click();
        jx::touchui::TouchOperation = OldTouch;
        const bool Ok = Edit->ModalResult() == jx::platform::mrOk;
        if (Ok)
            AName = Edit->text();
        delete Edit;
        return Ok;
    }
    return jx::platform::UiServices().InputQuery(FSource.ModelName(), JXConsts::SEnterSelectionName(), AName);
}

void TJXAnalysisFrame::AddView()
{
    if (Detached())
        return;
    QString Name = FilterToViewName(ML->sgMeasData->GetFilter());
    Name = Name == QLatin1String("All") ? TitleStr() : SingleAmp(Name);
    if (!AskViewName(Name))
        return;
    const QString Caption = DoubleAmp(Name);
    const int R = sgView->RowCount();
    sgView->SetRowCount(R + 1);
    sgView->SetRows(R, {Caption, ML->sgMeasData->GetFilter(), QString::number(XSelection()),
                        QString::number(YSelection())});
    {
        const QSignalBlocker B(pcViewSelector);
        pcViewSelector->addTab(new QWidget, Caption);
        pcViewSelector->setCurrentIndex(pcViewSelector->count() - 1);
    }
    pcViewSelector->setVisible(true);
    StoreXMLDoc(true, 2);
}

void TJXAnalysisFrame::DeleteView()
{
    const int I = pcViewSelector->currentIndex();
    if (Detached() || I < 0 || I + 1 >= sgView->RowCount())
        return;
    const QString Text = jx::platform::Format(JXConsts::SMsgDeleteCurrentView(), {sgView->Cells(0, I + 1)});
    if (jx::foundation::AskOkCancel(Text) != jx::platform::mrOk)
        return;
    sgView->Core().DeleteRows(I + 1, I + 1);
    {
        const QSignalBlocker B(pcViewSelector);
        QWidget* W = pcViewSelector->widget(I);
        pcViewSelector->removeTab(I);
        delete W;
    }
    pcViewSelector->setVisible(pcViewSelector->count() > 0);
    StoreXMLDoc(true, 2);
}

void TJXAnalysisFrame::RenameView()
{
    const int I = pcViewSelector->currentIndex();
    if (Detached() || I < 0 || I + 1 >= sgView->RowCount())
        return;
    const int R = I + 1;
    const QString Filter = ML->sgMeasData->GetFilter();
    if (Filter != sgView->Cells(1, R) && IntOr(sgView->Cells(2, R), 0) == XSelection()
        && IntOr(sgView->Cells(3, R), 1) == YSelection()
        && jx::foundation::AskOkCancel(JXConsts::SMsgSaveCurrentView1()) == jx::platform::mrOk) {
        sgView->SetRows(R, {sgView->Cells(0, R), Filter, QString::number(XSelection()),
                            QString::number(YSelection())});
        StoreXMLDoc(true, 2);
    }
    QString Name = SingleAmp(sgView->Cells(0, R));
    if (!AskViewName(Name))
        return;
    sgView->SetCells(0, R, DoubleAmp(Name));
    pcViewSelector->setTabText(I, DoubleAmp(Name));
    StoreXMLDoc(true, 2);
}

void TJXAnalysisFrame::SaveView()
{
    const int I = pcViewSelector->currentIndex();
    if (Detached() || I < 0 || I + 1 >= sgView->RowCount())
        return;
    const int R = I + 1;
    const QString Text = jx::platform::Format(JXConsts::SMsgSaveCurrentView(), {sgView->Cells(0, R)});
    if (jx::foundation::AskOkCancel(Text) != jx::platform::mrOk)
        return;
    sgView->SetRows(R, {sgView->Cells(0, R), ML->sgMeasData->GetFilter(), QString::number(XSelection()),
                        QString::number(YSelection())});
    StoreXMLDoc(true, 2);
}

void TJXAnalysisFrame::PrintActualDiagram()
{
    if (Detached())
        return;
    if (FMsgList)
        FMsgList->SendNotifyAll(WM_DOC_WRITE, 4, 0);
    else
        StoreXMLDoc(false, 4);
    const QString Picture = ViewPictureName(FDoc->GetFileName(), 0);
    if (QFileInfo::exists(Picture))
        jx::platform::OpenDocument(Picture);
}

void TJXAnalysisFrame::bnViewClick(int AState)
{
    switch (AState) {
    case 1: AddView(); break;
    case 2: DeleteView(); break;
    case 3: RenameView(); break;
    case 4: SaveView(); break;
    case 5: PrintActualDiagram(); break;
    default: return;
    }
    StoreXMLDoc(true, 1);
    pcViewSelector->setVisible(pcViewSelector->count() > 0);
    FSource.SettingsChanged(true, 0);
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
        QString T = jx::foundation::FloatToStrFmt(5, 2, jx::foundation::fkSI, X, false);
        while (T.startsWith(QLatin1Char(' ')))
            T.remove(0, 1);
        if (FChart1->YUnit().isEmpty())
            return T.trimmed();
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
