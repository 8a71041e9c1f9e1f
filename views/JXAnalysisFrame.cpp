#include "views/JXAnalysisFrame.h"

#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/DelphiFormat.h"
#include "platform/Process.h"
#include "platform/UiServices.h"
#include "touchui/AscEdit.h"
#include "touchui/ControlSet.h"
#include "touchui/DocDateTime.h"
#include "views/FStringGridAdapter.h"

#include <algorithm>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

namespace jx::views {

namespace JXConsts = jx::foundation::JXConsts;
using jx::touchui::TFChart;
using jx::touchui::TFStringGrid;
using jx::touchui::TPanelButton;

namespace {

// Header of the hidden view grid. The code reaches the columns by index: 0 name, 1 filter, 2 X, 3
// Y, so their order must stay.
const QString ViewHeader = QStringLiteral("Name,Filter,XSelection,YSelection");
// Qt takes a single ampersand in a tab text as a shortcut mark, so names are kept doubled in the
// grid and on the tabs: "R&D" becomes "R&&D".
QString DoubleAmp(QString S) { return S.replace(QLatin1Char('&'), QStringLiteral("&&")); }
// The way back from DoubleAmp, used before a name is offered for editing; without it each rename
// would double the ampersands again.
QString SingleAmp(QString S) { return S.replace(QStringLiteral("&&"), QStringLiteral("&")); }

// Grid cells are free text: " 6 " gives 6, while an empty cell or one that is no integer gives
// ADefault.
int IntOr(const QString& S, int ADefault)
{
    bool Ok = false;
    const int V = S.trimmed().toInt(&Ok);
    return Ok ? V : ADefault;
}

} // namespace

QString ViewPictureName(const QString& ADocFile, int ANumber)
{
    // Both kinds of separator are looked for, whatever the platform; with neither in the path this
    // is -1.
    const int Slash = std::max(int(ADocFile.lastIndexOf(QLatin1Char('/'))), int(ADocFile.lastIndexOf(QLatin1Char('\\'))));
    int Dot = int(ADocFile.lastIndexOf(QLatin1Char('.')));
    // A dot ahead of the last separator belongs to a directory. For "/a.b/doc" Slash is 4 and Dot
    // is 2, so the whole path is kept and the number is put behind it.
    if (Dot <= Slash)
        Dot = int(ADocFile.size());
    // "/data/test.xml" gives "/data/test2.jpg" for view 2 and "/data/test.jpg" for 0.
    return ADocFile.left(Dot) + (ANumber > 0 ? QString::number(ANumber) : QString()) + QStringLiteral(".jpg");
}

QString FilterToViewName(const QString& Filter)
{
    QString Result;
    QString Rest = Filter;
    // Each pass takes the text between a '>' and the next ';'. From "A>1;B>2;" the first pass adds
    // "1;" and the second "2;", and the result is "1;2" once the last ';' is cut. The rest after a
    // value stays in place, since the next search for '>' skips it.
    for (;;) {
        const int P = int(Rest.indexOf(QLatin1Char('>')));
        if (P < 0)
            break;
        Rest.remove(0, P + 1);
        const int Q = int(Rest.indexOf(QLatin1Char(';')));
        Result += (Q < 0 ? Rest : Rest.left(Q)) + QLatin1Char(';');
        // The last value may stand without a ';'. Emptying the rest makes the next search fail and
        // ends the loop.
        if (Q < 0)
            Rest.clear();
    }
    // The ';' is there for the chop below, which turns this into the plain "All" that AddView
    // compares with.
    if (Result.isEmpty())
        Result = QStringLiteral("All;");
    Result.chop(1);
    return Result;
}

TJXAnalysisFrame::TJXAnalysisFrame(QWidget* AOwner, IJXMeasSource& ASource, jx::document::TQVXML* ADoc,
                                   IPageBus* AMsgList, const QString& ACfgFileName)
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
    // Columns 0 to 2 filter by several values at once, columns 3 and 4 by a single one, and from
    // column 5 on there is no filter.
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
    // Loading keeps a tab change during a document read from applying a view; code that moves the
    // tabs itself blocks the signal instead.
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
    // The order of the entries gives the state numbers 0 to 5, which bnViewClick tells apart. An
    // entry added or moved here needs its case changed there.
    for (const auto& [Caption, Image] : ViewStates)
        bnView->AddState(QString::fromLatin1(Caption), Image);
    bnView->SetStateMax(5);
    bnView->SetPopup(true);
    bnView->PopupWidth = 170; // entries wide enough to read beside the small button
    bnView->PopupHeight = 42;
    // A menu: the face stays (entry 0, not offered) while a command runs.
    bnView->SetPopupButton(true);
    bnView->PopupStateMin = 0;
    bnView->PopupStateMax = 5;
    bnView->OnClick = [this](TPanelButton* B) {
        // The state has to be read before the face goes back to entry 0; read afterwards it would
        // be 0, which bnViewClick ignores.
        const int S = B->State();
        B->ChoosePopupState(0);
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

    // This grid is never shown: it is the store of the views, written to the document's setup and
    // read from it through TFStringGridAdapter.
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

    // Made last, so that a message finds the list, the tabs and the view grid in place.
    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("AnalysisHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
}

// Makes the chart on the first call and returns the same one afterwards. Code that must not bring
// the chart into being tests FChart1 instead.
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

// Writes both copies of the choice, because XSelection() and YSelection() read the frame's fields
// before there is a chart and the chart's own values after that.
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

// One list shared by all frames, made on first use. It holds plain pointers, so a frame has to
// leave it before it goes.
std::vector<TJXAnalysisFrame*>& TJXAnalysisFrame::BandsPending()
{
    static std::vector<TJXAnalysisFrame*> Frames;
    return Frames;
}

TJXAnalysisFrame::~TJXAnalysisFrame()
{
    // Takes this frame out of the shared list, which would otherwise keep a pointer to a destroyed
    // object.
    auto& Pending = BandsPending();
    Pending.erase(std::remove(Pending.begin(), Pending.end(), this), Pending.end());
    // The handle leaves the bus while it still exists: as a child of the frame it is deleted only
    // after this body has run.
    if (FMsgList)
        FMsgList->UnRegisterPage(FHandle);
}

void TJXAnalysisFrame::HandleMessage(jx::platform::TMessage& M)
{
    switch (M.Msg) {
    case WM_DOC_READ:
        // The list follows the document: a record appends its row, anything
        // else reads the whole table again.
        if (M.WParam == 0 && M.LParam == DocReadRecorded && AppendRecordedRow()) {
            // Reached only when AppendRecordedRow has added the row. If it refuses, the condition
            // is false and the branch below reads the whole table, so a refusal loses nothing.
            FBandsAppend = true;
        } else {
            FBandsAppend = false;
            ML->LoadFromXML(int(M.WParam));
        }
        // After every view has read the document.
        jx::platform::PostMessage(FHandle, WM_LOAD_VIEWS);
        break;
    case WM_DOC_WRITE:
        // Stores without notifying, since this already answers a write message; telling the pages
        // again would send the same message round once more.
        StoreXMLDoc(false, int(M.WParam));
        break;
    case WM_NEW_DOC:
        // 16 marks the new document for StoreXMLDoc, which then leaves the document's column
        // choice alone, draws no pictures and sets the frame's choice to 0 and 6.
        StoreXMLDoc(false, 16);
        break;
    case WM_LOAD_VIEWS:
        LoadXMLDoc();
        break;
    default:
        break;
    }
}

// Changes the list only after every check has passed, so that on false the caller can still read
// the whole table.
bool TJXAnalysisFrame::AppendRecordedRow()
{
    if (!FDoc)
        return false;
    TFStringGrid& G = *ML->sgMeasData;
    const auto DG = FDoc->JX().MeasData().Grid();
    const int N = G.RowCount();
    const int Cols = G.ColCount();
    // Row counts include the header: a list of 5 rows needs a document table of exactly 6. A list
    // with no data row yet or with an active filter is read again as a whole.
    if (N < 2 || G.Core().IsFiltered() || DG.GetRowCount() != N + 1 || DG.GetColCount() != Cols)
        return false;
    // A record adds one row behind the others under the same header; the
    // header and the new row are each found once.
    const auto Header = DG.Headers();
    const int HeaderCount = Header.GetCount();
    // A column without a header in the document counts as an empty text, so it matches only an
    // empty header cell of the list.
    for (int c = 0; c < Cols; ++c)
        if ((c < HeaderCount ? Header.GetC(c) : QString()) != G.Cells(c, 0))
            return false;
    // The new row as one list, shared with the recording list's when the
    // texts are the same.
    G.AppendRow(ML->DocumentRowTexts(N, Cols));
    G.AdjustWidthsAppended(true);
    G.GridToCopyStr();
    ML->SetColWidths();
    // N is the row count from before the append and therefore the index of the new last row.
    G.SetRow(N);
    return true;
}

void TJXAnalysisFrame::OnSelectionChange(TFChart* /*Sender*/)
{
    // Without a chart there is nothing to draw: it draws its bands when made.
    if (FChart1)
        DrawBands();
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
    // Digits and separators left over in the unit show that only the start of the text was read as
    // a number, as with a time such as "10:00"; such a text is returned as text.
    static const QRegularExpression NotAUnit(QStringLiteral("[0-9:.,/]"));
    // The bottom axis returns the text already freed of apostrophes, the other axis the text as it
    // came.
    if (!jx::foundation::SIStrToFloatUnit(T, V, Unit) || Unit.contains(NotAUnit))
        return ABottom ? T : AText;
    // Takes in rounding remnants around zero, of either sign, which are not worth a formatted
    // number.
    if (std::fabs(V) < 1e-20)
        return QStringLiteral("0");
    // The unit is dropped and trailing zeros go: "1.50 V" reads "1.5".
    return jx::platform::FormatFloat(QStringLiteral("0.#######"), V);
}

void TJXAnalysisFrame::RebuildTabs()
{
    // Removing and adding tabs changes the current one; without the blocker each change would
    // apply a view while grid and tabs do not match.
    const QSignalBlocker B(pcViewSelector);
    // The same views as shown: the tabs stay (and keep the active one).
    bool Same = pcViewSelector->count() == sgView->RowCount() - 1;
    // Only the names are compared. A view whose filter or column choice alone has changed keeps
    // its tab, since both are read from the grid when the view is applied.
    for (int r = 1; Same && r < sgView->RowCount(); ++r)
        Same = pcViewSelector->tabText(r - 1) == sgView->Cells(0, r);
    if (Same) {
        pcViewSelector->setVisible(pcViewSelector->count() > 0);
        return;
    }
    while (pcViewSelector->count() > 0) {
        // removeTab leaves the page widget alive, so it is fetched first and deleted by hand.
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
    // Until the end of the read this stops the tab handler from applying views and StoreXMLDoc
    // from notifying the other pages.
    Loading = true;
    FSelectionEvent = false;
    // The statistics line once, for the chart as the read leaves it.
    const bool OldDeferred = FStatisticsDeferred;
    FStatisticsDeferred = true;
    const auto Seq = FDoc->JX().Sequence();
    // The choice counts only as a pair; with one of the two missing, both are set to the default
    // and written into the document.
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
        // Remembered before the grid is read, because rebuilt tabs start with another one active.
        // It is restored below only if the new views still reach that far.
        const int Active = pcViewSelector->currentIndex();
        TFStringGridAdapter A(*sgView);
        Setup.Grid().GetGrid(A);
        // Cells are read up to column 3 and row 0 is taken as the header, so a smaller stored grid
        // is brought to that size.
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
        // With views present the active one decides: its columns and filter replace the choice
        // read from the sequence above.
        if (pcViewSelector->count() > 0)
            Applied = ApplyView(false);
    } else {
        // A document without stored views receives the frame's present ones; the tabs stay as they
        // are.
        TFStringGridAdapter A(*sgView);
        Setup.Grid().SetGrid(A);
        Setup.Grid().GetGrid(A);
    }
    // One rebuild of the chart and the bands for the whole read.
    FSelectionEvent = true;
    // ApplyView has already rebuilt the chart, so only the bands are missing. Without a view the
    // chart is rebuilt here, now with the selection event on.
    if (Applied)
        OnSelectionChange(FChart1);
    else if (FChart1)
        FChart1->DoChange(FChart1);
    FStatisticsDeferred = OldDeferred;
    // A line left pending during the read is made up for now, unless an outer caller is still
    // deferring it.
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
    // Covers no tab at all (-1) as well as a tab without a row in the grid.
    if (I < 0 || I + 1 >= sgView->RowCount())
        return false;
    const int R = I + 1;
    const bool Old = FSelectionEvent;
    FSelectionEvent = false;
    // An unreadable X falls back to column 0 and an unreadable Y to column 1.
    SetSelection(IntOr(sgView->Cells(2, R), 0), IntOr(sgView->Cells(3, R), 1));
    // The filter buttons are rebuilt only for a filter that changes.
    if (ML->sgMeasData->GetFilter() != sgView->Cells(1, R))
        ML->sgMeasData->SetFilter(sgView->Cells(1, R));
    // The event was off while columns and filter changed. A tab change turns it on for the one
    // rebuild below; during a document read the old value stays off, and LoadXMLDoc draws the
    // bands itself.
    FSelectionEvent = ARebuild ? true : Old;
    if (FChart1)
        FChart1->DoChange(FChart1);
    FSelectionEvent = Old;
    FSource.SettingsChanged(false, 0);
    return true;
}

void TJXAnalysisFrame::FChart1SelectionChange()
{
    // While the document loads, the chart may not write its passing choice back into it.
    if (FDoc && FDoc->Loading)
        return;
    OnSelectionChange(FChart1);
    StoreXMLDoc(true, 2);
}

// WParam decides what else happens: 2 stores without pictures, 4 draws the single picture, 16 is
// the new document, and other values draw one picture per view.
void TJXAnalysisFrame::StoreXMLDoc(bool DoNotify, int WParam)
{
    // The notification below can come back as a write message, and drawing pictures applies views;
    // FStoring makes such a nested call return at once.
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
        FMsgList->NotifyPages(WM_DOC_WRITE, WParam, 0);
    // Done after the store and matching what LoadXMLDoc takes for a document without a stored
    // choice.
    if (WParam == 16)
        SetSelection(0, 6);
    FStoring = false;
}

void TJXAnalysisFrame::StoreJPEGs(int WParam)
{
    if (!FDoc || WParam == 2)
        return;
    const QString DocFile = FDoc->GetFileName();
    // The picture names derive from the document's path, so a document not yet saved to a file
    // gets none.
    if (DocFile.isEmpty())
        return;
    if (WParam == 4) {
        WritePicture(ViewPictureName(DocFile, 0));
        return;
    }
    const auto Setup = FDoc->JX().Setup();
    Setup.JPEGFiles().Clear();
    // Cuts at the last dot as ViewPictureName does, so the names listed in the document match the
    // files: "run.a.xml" gives "run.a1.jpg" in both.
    const QString Base = QFileInfo(DocFile).completeBaseName();
    const int Active = pcViewSelector->currentIndex();
    const int Views = sgView->RowCount() - 1;
    for (int N = 1; N <= Views; ++N) {
        {
            // The signal is blocked and the handler called by hand, so each view is applied
            // exactly once, even when its tab is already the current one and no signal would come.
            const QSignalBlocker B(pcViewSelector);
            pcViewSelector->setCurrentIndex(N - 1);
        }
        pcViewSelectorChange();
        WritePicture(ViewPictureName(DocFile, N));
        const auto Item = Setup.JPEGFiles().Add();
        Item.SetValue(Base + QString::number(N) + QStringLiteral(".jpg"));
        Item.SetTitle(sgView->Cells(0, N));
    }
    // The loop leaves the last view applied; this puts back the columns and filter of the tab that
    // was active before.
    if (Views > 0 && Active >= 0) {
        {
            const QSignalBlocker B(pcViewSelector);
            pcViewSelector->setCurrentIndex(Active);
        }
        pcViewSelectorChange();
    }
    // For "test.xml" with two views the document holds the name "test" and the count 2, beside the
    // files test1.jpg and test2.jpg.
    Setup.JPEGName().SetValue(Base);
    Setup.JPEGCount().SetValue(Views);
}

bool TJXAnalysisFrame::AskViewName(QString& AName)
{
    // A hidden edit field is clicked by code to open the on-screen entry. The global touch flag is
    // forced on for that time and then put back, and AName changes only when the entry ends with
    // OK.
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
    // Without a filter the name "All" would say little, so the chart's title is proposed instead.
    Name = Name == QLatin1String("All") ? TitleStr() : SingleAmp(Name);
    if (!AskViewName(Name))
        return;
    const QString Caption = DoubleAmp(Name);
    const int R = sgView->RowCount();
    sgView->SetRowCount(R + 1);
    sgView->SetRows(R, {Caption, ML->sgMeasData->GetFilter(), QString::number(XSelection()),
                        QString::number(YSelection())});
    {
        // The new view describes what is on the screen already, so making its tab current needs no
        // applying.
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
    // The name is edited with single ampersands and goes back doubled, to the grid and to the tab
    // alike: RebuildTabs compares the two texts.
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
    // The name cell is copied over unchanged; filter and both columns take the values now in use.
    sgView->SetRows(R, {sgView->Cells(0, R), ML->sgMeasData->GetFilter(), QString::number(XSelection()),
                        QString::number(YSelection())});
    StoreXMLDoc(true, 2);
}

void TJXAnalysisFrame::PrintActualDiagram()
{
    if (Detached())
        return;
    // With a bus the write message goes to the pages, and a frame's HandleMessage answers 4 with
    // the single picture. Without a bus the frame stores directly.
    if (FMsgList)
        FMsgList->NotifyPages(WM_DOC_WRITE, 4, 0);
    else
        StoreXMLDoc(false, 4);
    const QString Picture = ViewPictureName(FDoc->GetFileName(), 0);
    // StoreJPEGs draws nothing for a document without a file name, so the picture is opened only
    // if it exists.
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
    // Follows each of the five commands, also one that was cancelled. The value 1 has the pictures
    // of all views drawn again, which the commands' own store with 2 leaves out.
    StoreXMLDoc(true, 1);
    pcViewSelector->setVisible(pcViewSelector->count() > 0);
    FSource.SettingsChanged(true, 0);
}

} // namespace jx::views
