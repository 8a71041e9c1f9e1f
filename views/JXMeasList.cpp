/*
 * Keeps the list of recorded measurements: a grid with five leading columns, the chosen value
 * columns and a comment column at the end, mirrored in the test document's table. AddMeasurement
 * fills a new row from the signal source, stores the grid in the document and then notifies the
 * pages, whose lists follow by taking over the one row or by reading the whole table again. Blank
 * rows separate series, and the first row of a series carries the test conditions as an Info
 * element. Edits follow the same path: change the grid, then call DoNotifyDocChangement. Rows can
 * also go to a strip printer.
 */
#include "views/JXMeasList.h"

#include "foundation/JXConsts.h"
#include "foundation/LangManager.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "touchui/AscEdit.h"
#include "touchui/ControlSet.h"
#include "touchui/DocDateTime.h"
#include "views/DualListDlg.h"
#include "views/FStringGridAdapter.h"
#include "bus/GPTPrinters.h"
#include "platform/DebugOutput.h"
#include "platform/TextCodec.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace jx::views {

using namespace jx::foundation;
using jx::platform::UiServices;
using jx::touchui::TFStringGrid;

// Holds the row just recorded, but only while AddMeasurement sends its notification;
// DocumentRowTexts can then hand out this one instead of a second row with the same texts. Outside
// that time it is empty.
jx::foundation::TTextRow TJXMeasList::FRecordedRow;
// Shared by the lists: the first record made in any of them clears it, so a new series is started
// automatically once per program run.
bool TJXMeasList::FirstMeasurement = true;

namespace {

QString NoBlanks(QString S)
{
    S.remove(QLatin1Char(' '));
    return S;
}

// Widens a column that is too narrow for the text with a blank on either side and never narrows
// one. Negative widths mark hidden columns and are left alone, so writing a value does not bring a
// hidden column back.
void WidenToText(TFStringGrid& Grid, int ACol, const QString& AText)
{
    const int W = QFontMetrics(Grid.font()).horizontalAdvance(QLatin1Char(' ') + AText + QLatin1Char(' '));
    if (Grid.ColWidths(ACol) >= 0 && Grid.ColWidths(ACol) < W)
        Grid.SetColWidths(ACol, W);
}

} // namespace

// Lays out the header: five fixed columns, one column for each listed catalogue position and the
// comment at the end. With "3, 7" and a catalogue of at least 8 entries this gives 2 + 5 + 1 = 8
// columns, with values in 5 and 6 and the comment in 7.
void BuildMeasListTitles(TFStringGrid& Grid, const IJXMeasSource& MeasValList, const QString& VisibleCols,
                         const QString& FormulaTitle)
{
    const QString Fixed[5] = {JXConsts::SStartTime(), JXConsts::SSqNr(), JXConsts::SDescr(), JXConsts::SConn(),
                              JXConsts::SLabel()};
    // At least six columns are needed before the titles are written, as five are fixed and one
    // must remain for the rest.
    Grid.SetColCount(std::max(Grid.ColCount(), 6));
    if (Grid.RowCount() < 2)
        Grid.SetRowCount(2);
    for (int c = 0; c < 5; ++c)
        Grid.SetCells(c, 0, Fixed[c]);
    Grid.SetFixedCols(std::min(Grid.ColCount(), 5));
    const QStringList Entries = VisibleCols.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // A list longer than the catalogue is cut to the catalogue's length.
    const int n = std::min<int>(Entries.size(), MeasValList.CatalogCount());
    const int Fx = Grid.FixedCols();
    Grid.SetColCount(n + Fx + 1);
    // The bound on c spares the last column, which belongs to the comment.
    for (int i = 0, c = Fx; c <= Grid.ColCount() - 2 && i < Entries.size(); ++i, ++c) {
        bool Ok = false;
        const int Idx = Entries[i].trimmed().toInt(&Ok);
        // Entries that name no catalogue position leave their column as it is.
        if (!Ok || Idx < 0 || Idx >= MeasValList.CatalogCount())
            continue;
        QString Title = MeasValList.CatalogCaption(Idx);
        // The formula column bears the title set in the document; AddMeasurement later finds the
        // column by that title.
        if (MeasValList.CatalogIsFormula(Idx) && !FormulaTitle.isEmpty())
            Title = FormulaTitle;
        WidenToText(Grid, c, Title);
        Grid.SetCells(c, 0, Title.trimmed());
    }
    Grid.SetCells(Grid.ColCount() - 1, 0, JXConsts::SComment());
    Grid.AdjustWidths(true, true);
    Grid.GridToCopyStr();
}

// Turns the default captions into catalogue positions by means of the given lookup. Captions the
// lookup doesn't know are left out, so the result can be shorter than five entries or empty.
QString DefaultVisibleColsOf(const std::function<int(const QString&)>& AIndexOf)
{
    // The entries the default list names, in column order (their captions follow the language).
    const QString Captions[] = {JXConsts::SrlUEff(), JXConsts::SrlTgDelta(), JXConsts::SrlIfe(),
                                JXConsts::SrlFrequency(), JXConsts::SrlIEffTest()};
    QStringList Indexes;
    for (const QString& C : Captions)
        if (const int Idx = AIndexOf(C); Idx >= 0)
            Indexes << QString::number(Idx);
    return Indexes.join(QStringLiteral(", "));
}

QString DefaultVisibleColsOf(const IJXMeasSource& ASource)
{
    return DefaultVisibleColsOf([&ASource](const QString& C) { return ASource.GetMeasValueIdx(C); });
}

// The reverse of BuildMeasListTitles: reads the list of catalogue positions back from the grid, in
// the order the columns stand. It also changes things: the micro branch replaces the source's
// catalogue captions, and a non-empty result sets the number of fixed columns again.
QString GetVisibleCols(TFStringGrid& Grid, IJXMeasSource& MeasValList, const QString& FormulaTitle, bool AMicroFile,
                       const QString& AMicroVisibleCols)
{
    QString Result;
    if (AMicroFile) {
        // One flag a column, the last character excepted.
        QStringList Captions;
        // The header cells become the catalogue captions, so that in such a file a column number
        // is at the same time a catalogue position.
        for (int i = 1; i < AMicroVisibleCols.size(); ++i)
            Captions << Grid.Cells(i - 1, 0);
        MeasValList.AssignCatalogCaptions(Captions);
        // With the flags "1011" and at least four columns, the positions 0 and 2 are taken: the
        // second flag is 0 and the last character is not read.
        for (int i = 1; i < AMicroVisibleCols.size(); ++i)
            if (AMicroVisibleCols[i - 1] == QLatin1Char('1') && i < Grid.ColCount())
                Result += QString::number(i - 1) + QStringLiteral(", ");
    } else {
        // Hidden columns and titles without a catalogue entry are skipped, which is how a column
        // drops out of the list.
        for (int c = 5; c < Grid.ColCount(); ++c) {
            if (Grid.ColWidths(c) <= 0)
                continue;
            const QString H = Grid.Cells(c, 0);
            int Idx = MeasValList.GetMeasValueIdx(H);
            // A formula column with a title of its own isn't known to the catalogue by that title;
            // it is looked up under the general formula caption instead.
            if (Idx < 0 && !FormulaTitle.isEmpty() && H.compare(FormulaTitle, Qt::CaseInsensitive) == 0)
                Idx = MeasValList.GetMeasValueIdx(JXConsts::SFormula());
            if (Idx >= 0)
                Result += QString::number(Idx) + QStringLiteral(", ");
        }
    }
    // With nothing found the default columns are returned, so a caller does not store an empty
    // choice.
    if (Result.isEmpty())
        return DefaultVisibleColsOf(MeasValList);
    // Takes off the ", " behind the last number.
    Result.chop(2);
    // At least one column stays outside the fixed ones, also in a grid of five columns or fewer.
    Grid.SetFixedCols(std::min(Grid.ColCount() - 1, 5));
    return Result.trimmed();
}


// A result that can't be used shows the error text behind a "#". Percent and per mille (U+2030)
// are written in fixed notation with a blank before the unit; other units go through the SI format
// and follow directly.
QString FormulaCellText(int ErrorCode, double Result, const QString& AUnit, const QString& AErrorText)
{
    // 7 "Column out of Range" and 11 "Double expected" still give a result.
    if (ErrorCode != 0 && ErrorCode != 7 && ErrorCode != 11)
        return QStringLiteral("#") + AErrorText;
    if (AUnit == QLatin1String("%") || AUnit == QString(QChar(0x2030)))
        return FloatToStrFmt(0, 3, fkFixed, Result, true) + QLatin1Char(' ') + AUnit;
    return FloatToStrFmt(0, 3, fkSI, Result, true) + AUnit;
}

// Finds a column by title, ignoring blanks and case; the first match from the left counts, and -1
// means none. The general formula caption is exchanged for the document's formula title, because
// that is what the header shows.
int FindMeasListCol(const TFStringGrid& Grid, const QString& Title, const QString& FormulaTitle)
{
    QString T = NoBlanks(Title);
    if (T.compare(NoBlanks(JXConsts::SFormula()), Qt::CaseInsensitive) == 0 && !FormulaTitle.trimmed().isEmpty())
        T = NoBlanks(FormulaTitle);
    for (int c = 0; c < Grid.ColCount(); ++c)
        if (NoBlanks(Grid.Cells(c, 0)).compare(T, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// State 1 becomes image 0, which DrawCell paints yellow, and state 2 becomes image 1, painted red.
// Other states have no mark.
int LimitStateToImage(int State)
{
    return State == 1 ? 0 : State == 2 ? 1 : -1;
}

// The action belongs to the list, and its image number travels as the action's data. A null ARun
// leaves the action without a handler of the list's own.
QAction* TJXMeasList::MakeAction(const char* AName, const QString& ACaption, int AImage, void (TJXMeasList::*ARun)())
{
    auto* A = new QAction(ACaption, this);
    A->setObjectName(QString::fromLatin1(AName));
    A->setData(AImage);
    if (ARun)
        connect(A, &QAction::triggered, this, [this, ARun] { (this->*ARun)(); });
    return A;
}

// Builds the grid, the actions and the tools button. The document, the page bus and the
// configuration name may be missing: the methods test for them and then do without. The grid has
// its size and callbacks before the titles are built, and the column widths are set last, when the
// columns exist.
TJXMeasList::TJXMeasList(QWidget* AOwner, IJXMeasSource& ASource, jx::document::TQVXML* ADoc,
                         IPageBus* AMsgList, const QString& ACfgFileName)
    : QWidget(AOwner), FSource(ASource), FDoc(ADoc), FMsgList(AMsgList), FCfgFileName(ACfgFileName)
{
    setObjectName(QStringLiteral("ML"));
    // A frame for the language files: its texts live in one section shared by
    // every list, under keys relative to the list.
    jx::foundation::SetLangFrame(this);
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    // The list's own green; set as colours of the palette, not by a style
    // sheet (each style sheet costs its widgets a restyling of their own).
    const QColor GridColour(240, 255, 225);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(17);
    auto* P1 = new QHBoxLayout(Panel1);
    P1->setContentsMargins(0, 0, 0, 0);
    auto* Frame2 = new QFrame(Panel1);
    Frame2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Frame2->setLineWidth(1);
    Panel2 = Frame2;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(110);
    {
        QPalette Pal = Panel2->palette();
        Pal.setColor(QPalette::Window, GridColour);
        Pal.setColor(QPalette::Dark, Qt::gray);
        Panel2->setPalette(Pal);
        Panel2->setAutoFillBackground(true);
    }
    auto* P2 = new QHBoxLayout(Panel2);
    P2->setContentsMargins(2, 0, 2, 0);
    Label5 = new QLabel(QStringLiteral("MEASUREMENTS"), Panel2);
    Label5->setObjectName(QStringLiteral("Label5"));
    P2->addWidget(Label5);
    P1->addWidget(Panel2);
    P1->addStretch(1);
    L->addWidget(Panel1);

    sgMeasData = new TFStringGrid(this);
    sgMeasData->setObjectName(QStringLiteral("sgMeasData"));
    sgMeasData->SetName(QStringLiteral("MeasData"));
    sgMeasData->SetFileName(QStringLiteral(".CSV"));
    {
        QPalette Pal = sgMeasData->palette();
        for (QPalette::ColorRole R : {QPalette::Base, QPalette::Window, QPalette::Button, QPalette::AlternateBase})
            Pal.setColor(R, GridColour);
        sgMeasData->setPalette(Pal);
    }
    sgMeasData->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgMeasData->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sgMeasData->horizontalHeader()->setDefaultSectionSize(77);
    sgMeasData->verticalHeader()->setDefaultSectionSize(28);
    sgMeasData->setMouseTracking(true);
    sgMeasData->installEventFilter(this);
    // Keys arrive at the grid itself but mouse events at its viewport, so the filter has to sit on
    // both.
    sgMeasData->viewport()->installEventFilter(this);
    // The tools button stands in a column of its own at the grid's bottom
    // right, so that it covers no cell.
    auto* GridRow = new QHBoxLayout;
    GridRow->setContentsMargins(0, 0, 0, 0);
    GridRow->setSpacing(2);
    GridRow->addWidget(sgMeasData, 1);
    ToolsColumn = new QVBoxLayout;
    ToolsColumn->setContentsMargins(0, 0, 0, 0);
    ToolsColumn->addStretch(1);
    GridRow->addLayout(ToolsColumn);
    L->addLayout(GridRow, 1);
    // Filter buttons: several values for time, row number and description,
    // one value for connection and label, none for the value columns.
    sgMeasData->Core().OnHasFilter = [](int ACol, jx::touchui::TSGSelection& HasFilter, bool& Sorted) {
        HasFilter = ACol <= 2 ? jx::touchui::fsMulti : ACol <= 4 ? jx::touchui::fsSingle : jx::touchui::fsNone;
        Sorted = false;
    };
    // Value columns are aligned right, the leading columns and the comment left. With 8 columns, 5
    // and 6 are on the right.
    sgMeasData->Model().OnGetAlignment = [this](int ACol, int) -> Qt::Alignment {
        return ACol >= 5 && ACol <= sgMeasData->ColCount() - 2 ? Qt::AlignRight : Qt::AlignLeft;
    };
    sgMeasData->OnDrawCell = [this](QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected) {
        DrawCell(P, ACol, ARow, Rect, Selected);
    };
    sgMeasData->SetColCount(6);
    sgMeasData->SetRowCount(2);
    sgMeasData->SetFixedRows(1);
    sgMeasData->SetDefaultColWidth(77);
    sgMeasData->verticalHeader()->setDefaultSectionSize(28);
    // The operator orders the value columns by dragging their titles.
    sgMeasData->ColMoving = true;
    sgMeasData->OnColumnMoved = [this](int AFrom, int ATo) { sgMeasDataColumnMoved(AFrom, ATo); };
    BuildMeasListTitles(*sgMeasData, FSource, DefaultVisibleColsOf(FSource), QString());
    // A default that the owner can replace; the same holds for the formula callback below.
    OnDefineColumns = [this](QString& Cols) { return ChooseMeasListCols(*sgMeasData, FSource, FDoc, Cols); };
    Parser = std::make_unique<TGridParser>();
    Parser->SetDataSource(sgMeasData);
    // Parse has to run first, since the result and the error code read afterwards belong to its
    // last run. The parser reads its operands from the grid.
    OnParseFormula = [this](const QString& Formula, int ACol, int ARow, double& Result, QString& ErrorText) {
        Parser->Parse(Formula, ACol, ARow);
        Result = Parser->Result();
        ErrorText = Parser->ErrorText(Parser->ErrorCode());
        return Parser->ErrorCode();
    };

    acRecord = MakeAction("acRecord", QStringLiteral("Record"), 54, &TJXMeasList::acRecordExecute);
    acEditDescription = MakeAction("acEditDescription", QStringLiteral("Edit Description"), 53,
                                   &TJXMeasList::acEditDescriptionExecute);
    acDefineColumns = MakeAction("acDefineColumns", QStringLiteral("Define Columns"), 54,
                                 &TJXMeasList::acDefineColumnsExecute);
    acEditNote = MakeAction("acEditNote", QStringLiteral("Edit Note"), 90, &TJXMeasList::acEditNoteExecute);
    acShowNote = MakeAction("acShowNote", QStringLiteral("Show Note"), 91, &TJXMeasList::acShowNoteExecute);
    acNewMeasSerie = MakeAction("acNewMeasSerie", QStringLiteral("New Series"), 96, &TJXMeasList::acNewMeasSerieExecute);
    acDeleteRow = MakeAction("acDeleteRow", QStringLiteral("Delete Row(s)"), 59, &TJXMeasList::acDeleteRowExecute);
    acDeleteAllRows = MakeAction("acDeleteAllRows", QStringLiteral("Delete All Rows"), 82,
                                 &TJXMeasList::acDeleteAllRowsExecute);
    acPrintRow = MakeAction("acPrintRow", QStringLiteral("Print Row(s)"), 14, &TJXMeasList::acPrintRowExecute);
    acSignalAnalysis = MakeAction("acSignalAnalysis", QStringLiteral("Signal Analysis"), 123,
                                  &TJXMeasList::acSignalAnalysisExecute);
    acTestConditions = MakeAction("acTestConditions", QStringLiteral("Test Conditions"), 142,
                                  &TJXMeasList::acTestConditionsExecute);
    acRecordTimer = MakeAction("acRecordTimer", QStringLiteral("Record Timer"), 140, &TJXMeasList::acRecordTimerExecute);
    acUseAsLimit = MakeAction("acUseAsLimit", QStringLiteral("Use As Limit"), 106, nullptr);
    pmMeasData = new QMenu(this);
    pmMeasData->setObjectName(QStringLiteral("pmMeasData"));
    for (QAction* A : {acRecord, acEditDescription, acDefineColumns, acEditNote, acShowNote, acNewMeasSerie,
                       acDeleteRow, acDeleteAllRows, acPrintRow, acSignalAnalysis, acTestConditions, acRecordTimer,
                       acUseAsLimit})
        pmMeasData->addAction(A);
    acUseAsLimit->setVisible(false);
    // The grid's popup menu.
    sgMeasData->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sgMeasData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmMeasData->popup(sgMeasData->viewport()->mapToGlobal(P)); });

    bnTools = new jx::touchui::TPanelButton(this);
    bnTools->setObjectName(QStringLiteral("bnTools"));
    bnTools->setFixedSize(42, 42);
    // The order is tied to RunToolsState: the position in this table is the state it switches on,
    // with 0 for the face "Tools". Print Row(s) has to stay last, because it is removed by
    // shortening the range.
    const std::pair<const char*, int> Tools[] = {
        {"Tools", 100},         {"Define Column", 54},   {"Edit Comment", 90},    {"Show Comment", 91},
        {"New Series", 96},     {"Delete Row(s)", 59},   {"Delete All Rows", 82}, {"Signal Analysis", 123},
        {"Test Conditions", 142}, {"Record Timer", 140}, {"Print Row(s)", 14}};
    for (const auto& [Caption, Image] : Tools)
        bnTools->AddState(QString::fromLatin1(Caption), Image);
    bnTools->SetStateMax(10);
    bnTools->SetPopup(true);
    // The corner button is small; its popup entries are wide enough to read.
    bnTools->PopupWidth = 150;
    bnTools->PopupHeight = 42;
    bnTools->SetCaption(QStringLiteral("Tools"));
    // A menu: its face stays "Tools" (entry 0, not offered), also while the
    // chosen tool runs; the state reads the chosen entry.
    bnTools->SetPopupButton(true);
    bnTools->PopupStateMin = 0;
    bnTools->PopupStateMax = 10;
    bnTools->OnClick = [this](jx::touchui::TPanelButton* B) {
        RunToolsState(B->State());
        B->ChoosePopupState(0);
    };
    ToolsColumn->addWidget(bnTools);

    // Print Row(s) only with an active strip printer outside simulation.
    acPrintRow->setVisible(FSource.HasActiveLinePrinter() && !FSource.IsSimulation());
    if (!acPrintRow->isVisible()) {
        // With 11 entries the highest offered state becomes 11 - 2 = 9, which leaves out entry 10,
        // Print Row(s).
        bnTools->SetStateMax(bnTools->StateCount() - 2);
        bnTools->PopupStateMax = bnTools->StateCount() - 2;
    }

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("MLHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
    LoadSettings();
    SetColWidths();
}

void TJXMeasList::resizeEvent(QResizeEvent* E)
{
    QWidget::resizeEvent(E);
}

// Watches the grid for a released Delete key and the viewport for mouse events. The double click
// ends here, so the table view does not act on it as well; moves are passed on after the tip is
// updated.
bool TJXMeasList::eventFilter(QObject* O, QEvent* E)
{
    if (O == sgMeasData && E->type() == QEvent::KeyRelease) {
        sgMeasDataKeyUp(static_cast<QKeyEvent*>(E)->key());
    } else if (O == sgMeasData->viewport()) {
        if (E->type() == QEvent::MouseButtonDblClick) {
            sgMeasDataDblClick();
            return true;
        }
        if (E->type() == QEvent::MouseMove)
            sgMeasDataMouseMove(static_cast<QMouseEvent*>(E)->position().toPoint());
    }
    return QWidget::eventFilter(O, E);
}

// Opens the menu below the current cell. Without a current cell the row and column are -1, and the
// first cell is used instead.
void TJXMeasList::sgMeasDataDblClick()
{
    const QModelIndex I = sgMeasData->model()->index(std::max(sgMeasData->Row(), 0), std::max(sgMeasData->Col(), 0));
    const QRect R = sgMeasData->visualRect(I);
    pmMeasData->popup(sgMeasData->viewport()->mapToGlobal(R.bottomLeft()));
}

void TJXMeasList::sgMeasDataKeyUp(int AKey)
{
    if (AKey == Qt::Key_Delete)
        acDeleteRowExecute();
}

// Shows the test conditions of the row under the pointer as the grid's tip. GetMeasInfo leaves its
// "no information" text when it finds none, and that text is not made a tip.
void TJXMeasList::sgMeasDataMouseMove(const QPoint& APos)
{
    const int Row = sgMeasData->RowAt(APos.y());
    if (Row < 0)
        return;
    QString Text;
    GetMeasInfo(Row, Text);
    if (Text != JXConsts::SErrNoMeasInfo())
        sgMeasData->setToolTip(Text);
}

// After the operator drags a title, the new order is stored as the document's column choice. Moves
// made by LoadMicroFile are kept out through FColumnMovedOff, as they would otherwise overwrite
// that choice.
void TJXMeasList::sgMeasDataColumnMoved(int /*AFromIndex*/, int /*AToIndex*/)
{
    if (FColumnMovedOff || !FDoc)
        return;
    const QString Cols = GetVisibleCols(*sgMeasData, FSource, FormulaTitle(), FDoc->IsZavraMicroFile(),
                                        FDoc->JX().MeasData().Grid().VisibleCols().GetValue());
    auto Sel = FDoc->JX().Sequence().FieldSelection();
    // An unchanged list causes no write and no notification, and so no reload of the pages.
    if (Cols.compare(Sel.GetValue(), Qt::CaseInsensitive) != 0) {
        Sel.SetValue(Cols);
        DoNotifyDocChangement(this);
    }
}

// Gives the mark for a cell, or -1 for the header, the fixed columns and empty cells. The limit is
// looked up by sequence row, connection, column title and cell text, so it needs columns 1 and 3
// even when they are hidden.
int TJXMeasList::CellLimitImage(int ACol, int ARow) const
{
    if (!FDoc || ARow < 1 || ACol < sgMeasData->FixedCols() || ACol >= sgMeasData->ColCount())
        return -1;
    const QString Text = sgMeasData->Cells(ACol, ARow);
    if (Text.trimmed().isEmpty())
        return -1;
    bool Ok = false;
    const int SeqRow = sgMeasData->Cells(1, ARow).trimmed().toInt(&Ok);
    // Rows recorded by hand carry -1 as their sequence row (see acRecordExecute) and have no limit
    // to be checked against.
    if (!Ok || SeqRow == -1)
        return -1;
    return LimitStateToImage(FDoc->JX().Sequence().CheckLimit(SeqRow, sgMeasData->Cells(3, ARow),
                                                               sgMeasData->Cells(ACol, 0), Text));
}

void TJXMeasList::DrawCell(QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected)
{
    // The cell is drawn first, so that the mark lies on top of it.
    sgMeasData->DefaultDrawCell(P, ACol, ARow, Rect, Selected);
    const int Image = CellLimitImage(ACol, ARow);
    if (Image < 0)
        return;
    // 15 x 15 mark in the top left corner: attention yellow, fail red.
    P.fillRect(QRect(Rect.topLeft(), QSize(15, 15)), Image == 0 ? QColor(255, 200, 0) : QColor(220, 0, 0));
}

// The handle is a child of this widget and is deleted after this body; unregistering here keeps
// the bus from sending to a handle that no longer exists.
TJXMeasList::~TJXMeasList()
{
    if (FMsgList)
        FMsgList->UnRegisterPage(FHandle);
}

// A document read caused by a record first tries the short way through FollowRecordedRow, which
// adds or confirms the one row. If that declines, or the read has another cause, the whole table
// is loaded.
void TJXMeasList::HandleMessage(jx::platform::TMessage& M)
{
    switch (M.Msg) {
    case WM_SETTINGS_CHANGED:
        StoreSettings();
        break;
    case WM_DOC_READ:
        if (!(M.WParam == 0 && M.LParam == DocReadRecorded && FollowRecordedRow()))
            LoadFromXML(int(M.WParam));
        break;
    case WM_LOAD_SETTINGS:
        LoadSettings();
        break;
    default:
        break;
    }
}

// The present RecordTime serves as default, so a missing entry changes nothing. An empty file name
// turns loading and storing off.
void TJXMeasList::LoadSettings()
{
    if (FCfgFileName.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(FCfgFileName);
    RecordTime = Ini.ReadInteger(QStringLiteral("JXManual"), QStringLiteral("RecordTime"), RecordTime);
}

void TJXMeasList::StoreSettings()
{
    if (FCfgFileName.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(FCfgFileName);
    Ini.WriteInteger(QStringLiteral("JXManual"), QStringLiteral("RecordTime"), RecordTime);
    Ini.UpdateFile();
}

// Width -1 hides a column: the sequence number and the label always, the connection unless the
// source says IsZavra. The cells keep their texts, which CellLimitImage and PrintMeasData still
// read. It is called again after the widths are fitted or columns are loaded.
void TJXMeasList::SetColWidths()
{
    if (sgMeasData->ColCount() > 1)
        sgMeasData->SetColWidths(1, -1);
    if (sgMeasData->ColCount() > 4)
        sgMeasData->SetColWidths(4, -1);
    if (sgMeasData->ColCount() > 3 && !FSource.IsZavra())
        sgMeasData->SetColWidths(3, -1);
}

// Empty without a document, which the callers take as "no title of its own".
QString TJXMeasList::FormulaTitle() const
{
    if (!FDoc)
        return QString();
    return FDoc->JX().MeasData().Grid().Formula().GetTitle();
}

// Carries the grid's whole content over to the document's table through an adapter. Without a
// document the list lives in the grid alone.
void TJXMeasList::StoreIntoDocument()
{
    if (!FDoc)
        return;
    TFStringGridAdapter A(*sgMeasData);
    // The table's rows change only through the element classes and stores.
    FDoc->JX().MeasData().Grid().SetGridOwnedRows(A);
}

// Records one row: makes room for it, fills the leading columns, then the value and formula
// columns, stores it, informs the pages and prints it if the printer mode asks for that. ASeqRow
// names the sequence row for the limit check, -1 for a record by hand.
void TJXMeasList::AddMeasurement(bool /*NewLine*/, const QString& Description, int ASeqRow)
{
    TFStringGrid& G = *sgMeasData;
    // A grid with the header and one blank row takes the first record in that row. Once row 1
    // holds a sequence number, a row is added: two rows become three.
    if (!(G.RowCount() <= 2 && G.Cells(1, 1).trimmed().isEmpty())) {
        G.SetRowCount(G.RowCount() + 1);
        for (int c = 0; c < G.ColCount(); ++c)
            G.SetCells(c, G.RowCount() - 1, QString());
    }
    // Written before the break below is inserted; the number then moves down together with its
    // row.
    G.SetCells(1, G.RowCount() - 1, QString::number(ASeqRow));
    // The first record after the start follows the loaded rows as a new series.
    if (FirstMeasurement && G.RowCount() > 2 && !G.Cells(2, G.RowCount() - 2).trimmed().isEmpty()) {
        // With 5 rows loaded, the new one is row 5 and the count 6. Inserting at 5 puts the blank
        // row there and moves the record to 6. A previous row without a description already serves
        // as the break, so none is added then.
        const int Last = G.RowCount() - 1;
        G.InsertRow(Last);
        for (int c = 0; c < G.ColCount(); ++c)
            G.SetCells(c, Last, QString());
    }
    const int Row = G.RowCount() - 1;
    G.SetCells(2, Row, EscapeStr(Description));
    G.SetCells(0, Row, jx::touchui::DocDateTimeToStr(jx::platform::Now()));
    FirstMeasurement = false;
    // This column must not stay empty for a row that is to be printed, since PrintMeasData passes
    // over rows without it.
    G.SetCells(3, Row, FSource.IsZavra() ? FSource.GetConnectionText() : EscapeStr(Description));
    G.SetRow(Row);

    QString FTitle, FFormula, FUnit;
    if (FDoc) {
        const auto F = FDoc->JX().MeasData().Grid().Formula();
        FTitle = F.GetTitle();
        FFormula = F.GetFormula();
        FUnit = F.GetUnit();
    }
    for (int c = G.FixedCols(); c < G.ColCount(); ++c) {
        const QString H = G.Cells(c, 0);
        if (!FTitle.isEmpty() && H.compare(FTitle, Qt::CaseInsensitive) == 0 && OnParseFormula) {
            // The formula is worked out for this very cell, with column and row given to the
            // callback, and an error appears as text in the cell.
            double Result = 0;
            QString Error;
            const int Code = OnParseFormula(FFormula, c, Row, Result, Error);
            G.SetCells(c, Row, FormulaCellText(Code, Result, FUnit, Error));
        }
        const int Idx = FSource.GetMeasValueIdx(H);
        // Formula entries of the catalogue are left out, so the text calculated above is not
        // overwritten by the source's value.
        if (Idx >= 0 && !FSource.CatalogIsFormula(Idx)) {
            const QString V = FSource.GetMeasValueText(Idx);
            G.SetCells(c, Row, V);
            WidenToText(G, c, V);
        }
    }
    // The same widths as a fit over every row: only the new row is measured.
    G.AdjustWidthsAppended(true);
    G.GridToCopyStr();
    SetColWidths();
    // The row must be in the document before AppendMeasInfo runs, which hangs the conditions on
    // the row's node there.
    StoreIntoDocument();
    AppendMeasInfo(G.RowCount() - 1);
    FRecordedRow = G.TextRow(G.RowCount() - 1);
    // Marks the coming notification as a record, which lets the lists take over one row instead of
    // reading the table again. Both the flag and FRecordedRow are reset right after it, so a later
    // edit leads to a full read.
    FNotifyRecord = true;
    DoNotifyDocChangement(this);
    FNotifyRecord = false;
    FRecordedRow = jx::foundation::TTextRow();
    // Printing comes after storing and notifying; a message about missing paper then appears when
    // the row is already in the document.
    const TLinePrinterMode Lp = FSource.GetLinePrinterMode();
    if (Lp == lpAlways || Lp == lpManual) {
        if (OnLinePrint)
            OnLinePrint(Row);
        else
            LinePrint();
    }
}

// Attaches the test conditions to the row that begins a series: row 1, or a row whose upper
// neighbour has no time. After a blank row 5, for example, row 6 gets them and row 7 does not.
// Later rows find them by the walk in GetMeasInfo.
void TJXMeasList::AppendMeasInfo(int ARow)
{
    if (!FDoc)
        return;
    const bool StartsSeries = ARow == 1 || (ARow > 1 && sgMeasData->Cells(0, ARow - 1).trimmed().isEmpty());
    if (!StartsSeries)
        return;
    pugi::xml_node Node = FDoc->JX().MeasData().Grid().GetRowNode(ARow);
    if (!Node)
        return;
    pugi::xml_node Info = Node.append_child("Info");
    auto Set = [&](const char* Name, const QString& Value) {
        Info.append_attribute(Name).set_value(Value.toUtf8().constData());
    };
    const auto DUT = FDoc->DUTGeneral();
    const auto S = FDoc->JX().Setup();
    const TMeasListInfo I = FSource.GetMeasListInfo();
    Set("Operator", DUT.Operator().GetValue());
    Set("Supervisor", DUT.Supervisor().GetValue());
    Set("Job", DUT.Job().GetValue());
    Set("Insulation", S.InsulationDefinition().GetValue());
    Set("InsulationTemp", S.InsulationTemp().GetValue());
    Set("AmbientTemp", S.AmbientTemp().GetValue());
    // The attribute name is spelled the same way in GetMeasInfo's table. Existing documents
    // contain it too, so a change in one place would lose the value on display.
    Set("RelHumitidy", S.RelHumidity().GetValue());
    Set("TempCorr", S.TempCorrection().GetValue());
    Set("FreqCorr", jx::platform::FloatToStr(I.FreqCorrection));
    Set("Cn", S.StandardCapacitor().GetValue());
    Set("CnValue", S.StandardCapacitorValue().GetText());
    Set("CnExtCableLen", S.StandardCapCableLen().GetText());
    Set("MeasCableLen", S.MeasCableLen().GetText());
    if (I.StrayCalcWithParams) {
        // C is the imaginary part of the admittance divided by the constant, and TanD the ratio of
        // real to imaginary part in percent. Parts of 3.14159e-10 and 3.14159e-8 give about 1e-10
        // and 1 %. An imaginary part of 0 gives TanD 0 instead of a division by zero.
        const double C = I.StrayY.imag() / 314.15926535897932384;
        const double T = I.StrayY.imag() != 0 ? I.StrayY.real() / I.StrayY.imag() * 100 : 0;
        Set("StrayErrCorr", QStringLiteral("yes C=") + jx::platform::FloatToStr(C) + QStringLiteral(" TanD= ")
                                + jx::platform::FloatToStr(T) + QStringLiteral("%"));
    } else {
        Set("StrayErrCorr", QStringLiteral("no"));
    }
    if (I.CT_XEnable) {
        // The mode number becomes a letter from A to D: 2 gives C, and a number outside the range
        // gives the nearest end.
        const QChar Mode = QLatin1Char(char('A' + std::clamp(I.CCMeasuringMode, 0, 3)));
        Set("CC", jx::platform::Format(QStringLiteral("%g:%g, Mode %s"), {I.CT_XRatioHgh, I.CT_XRatioLow, QString(Mode)}));
    }
    Set("SerialNr", S.SerialNr().GetValue());
}

// Collects the test conditions of the series a row belongs to. The text starts as the "no
// information" message and keeps it on every early return; sgMeasDataMouseMove compares against
// exactly that message.
void TJXMeasList::GetMeasInfo(int ARow, QString& Text) const
{
    Text = JXConsts::SErrNoMeasInfo();
    if (!FDoc)
        return;
    // A row as the list shows it: under a filter its number in the table differs.
    ARow = sgMeasData->OriginalGrid().MapRow(ARow);
    const auto Grid = FDoc->JX().MeasData().Grid();
    if (ARow < 1 || ARow >= Grid.GetRowCount())
        return;
    // Walk up to the row that starts the series (the first data row included).
    pugi::xml_node Info = Grid.RowChild(ARow, "Info");
    // With conditions on rows 1 and 6, row 8 goes to 7 and then finds them on 6. The walk ends at
    // row 1, so the header is not searched.
    while (!Info && ARow > 1) {
        --ARow;
        Info = Grid.RowChild(ARow, "Info");
    }
    if (!Info)
        return;
    // Tabs is the number of tab characters that bring the values into line behind labels of
    // different length. Optional lines are dropped when the attribute is missing; the others
    // appear with an empty value.
    struct TLine { const char* Label; int Tabs; const char* Attr; bool Optional; };
    static const TLine Lines[] = {
        {"Operator        ", 2, "Operator", false},       {"Supervisor      ", 2, "Supervisor", false},
        {"Job             ", 2, "Job", false},            {"Insulation      ", 2, "Insulation", false},
        {"Insulation Temp.", 1, "InsulationTemp", false}, {"Ambient Temp.   ", 1, "AmbientTemp", false},
        {"Rel. Humidity   ", 2, "RelHumitidy", false},    {"Temp.Correction ", 1, "TempCorr", false},
        {"Cn              ", 2, "Cn", false},             {"Cn Value        ", 2, "CnValue", false},
        {"Cn Ext. Cable Len", 1, "CnExtCableLen", false}, {"Stray Error Corr.", 1, "StrayErrCorr", false},
        {"Meas Cable Len  ", 1, "MeasCableLen", false},   {"Current Comparator:", 1, "CC", true},
        {"Serial Nr.      ", 2, "SerialNr", true},
    };
    Text.clear();
    for (const TLine& L : Lines) {
        pugi::xml_attribute A = Info.attribute(L.Attr);
        if (L.Optional && !A)
            continue;
        Text += QString::fromLatin1(L.Label) + QString(L.Tabs, QLatin1Char('\t')) + QString::fromUtf8(A.value())
              + QStringLiteral("\r\n");
    }
}

// The common end of a change: stores the grid, tells the pages first of the write and then of the
// read, and puts the cursor and selection back. The read also reaches lists like this one, which
// load the table anew and move to the last row.
void TJXMeasList::DoNotifyDocChangement(QObject* /*Sender*/)
{
    sgMeasData->GridToCopyStr();
    // The row and selection are noted before the notification, since a reload replaces both.
    const int Row = sgMeasData->Row();
    const std::vector<int> Sel = sgMeasData->SelectedRows();
    StoreIntoDocument();
    if (FMsgList) {
        FMsgList->NotifyPages(WM_DOC_WRITE, 2, 0);
        FMsgList->NotifyPages(WM_DOC_READ, 0, FNotifyRecord ? DocReadRecorded : 0);
    }
    // The reload may leave fewer rows than before, hence the limit to the last one.
    if (Row >= 0)
        sgMeasData->SetRow(std::min(Row, sgMeasData->RowCount() - 1));
    // Comes after SetRow, which sets a single current row; a selection of several rows has to be
    // rebuilt on top of it.
    if (Sel.size() > 1 && sgMeasData->selectionModel()) {
        // Every row of the selection again, not only the last one.
        sgMeasData->clearSelection();
        for (int R : Sel)
            if (R < sgMeasData->RowCount())
                sgMeasData->selectionModel()->select(sgMeasData->model()->index(R, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Reads the whole table from the document. The order at the end matters: LoadMicroFile first
// decides which columns show, SetColWidths hides the fixed exceptions, and the fitting then gives
// the shown columns their real widths. Option 1 makes the print header due again.
void TJXMeasList::LoadFromXML(int Option)
{
    if (!FDoc)
        return;
    TFStringGridAdapter A(*sgMeasData);
    FDoc->JX().MeasData().Grid().GetGrid(A);
    if (sgMeasData->RowCount() < 2) {
        // An empty document table: header from the document's column list.
        QString Cols = FDoc->JX().Sequence().FieldSelection().GetValue();
        if (Cols.trimmed().isEmpty())
            Cols = DefaultVisibleColsOf(FSource);
        sgMeasData->SetRowCount(2);
        BuildMeasListTitles(*sgMeasData, FSource, Cols, FormulaTitle());
    }
    LoadMicroFile();
    SetColWidths();
    sgMeasData->AdjustWidths(true, true);
    sgMeasData->SetRow(sgMeasData->RowCount() - 1);
    if (Option == 1)
        DoPrintHeader = true;
}

// Reads a row's texts from the document, which must exist; FollowRecordedRow tests that before it
// calls. When they equal the recorded row, that object is returned, so the lists can use one and
// the same row.
jx::foundation::TTextRow TJXMeasList::DocumentRowTexts(int ARow, int ACols) const
{
    jx::foundation::TTextRow Row = FDoc->JX().MeasData().Grid().GetRowTexts(ARow, ACols);
    // The recorded row's own list when the texts are the same.
    return FRecordedRow.size() == ACols && FRecordedRow == Row ? FRecordedRow : Row;
}

// The short way after a record: true when the list now matches the table, false when the caller
// has to load it all. It declines whenever the list could differ in something besides the last
// row, for example in its filter, columns or titles.
bool TJXMeasList::FollowRecordedRow()
{
    if (!FDoc || FDoc->IsZavraMicroFile())
        return false;
    TFStringGrid& G = *sgMeasData;
    const auto DG = FDoc->JX().MeasData().Grid();
    const int N = G.RowCount();
    const int Cols = G.ColCount();
    const int Table = DG.GetRowCount();
    // The list that recorded has as many rows as the table, another list one row fewer. If the
    // record also brought a blank row, another list is two behind and reads everything.
    if (N < 2 || G.Core().IsFiltered() || (Table != N && Table != N + 1) || DG.GetColCount() != Cols)
        return false;
    // A reload would set the widths from the table's column flags and show
    // every measured-value column: a list that differs reads it all.
    const pugi::xml_node VC = DG.VisibleCols().Node();
    if (VC && VC.attribute("Value"))
        return false;
    for (int c = G.FixedCols(); c < Cols; ++c)
        if (G.ColWidths(c) <= 0)
            return false;
    const auto Header = DG.Headers();
    const int HeaderCount = Header.GetCount();
    // The titles have to agree one by one, because the row's texts are taken over by column
    // position alone.
    for (int c = 0; c < Cols; ++c)
        if ((c < HeaderCount ? Header.GetC(c) : QString()) != G.Cells(c, 0))
            return false;
    const jx::foundation::TTextRow Last = DocumentRowTexts(Table - 1, Cols);
    if (Table == N) {
        // The list that recorded: its last row is the table's.
        for (int c = 0; c < Cols; ++c)
            if (!Last.cellEquals(c, G.Cells(c, N - 1)))
                return false;
    } else {
        // Another list lacks the row and takes it at its end.
        G.AppendRow(Last);
    }
    // The same finish as a full load: widths, copy text, hidden columns and the last row as
    // current.
    G.AdjustWidthsAppended(true);
    G.GridToCopyStr();
    SetColWidths();
    G.SetRow(G.RowCount() - 1);
    return true;
}

// Sets which columns show. In an ordinary document the value columns all do; in a micro file the
// flag string decides, and the connection and comment columns are moved to the places this list
// expects, 3 and the last.
void TJXMeasList::LoadMicroFile()
{
    TFStringGrid& G = *sgMeasData;
    if (!FDoc || !FDoc->IsZavraMicroFile()) {
        // Width 1 shows the column; the fitting gives it its width.
        for (int c = G.FixedCols(); c < G.ColCount(); ++c)
            G.SetColWidths(c, 1);
        return;
    }
    const auto VC = FDoc->JX().MeasData().Grid().VisibleCols();
    QString V = VC.GetValue();
    // The character at i - 1 belongs to column i - 1, and the last character isn't read. "1101"
    // thus shows columns 0 and 1 and hides 2. A 0 for the grid's own last column does not hide it.
    for (int i = 1; i < V.size(); ++i) {
        if (V[i - 1] == QLatin1Char('0') && i < G.ColCount())
            G.SetColWidths(i - 1, -1);
        else if (i - 1 < G.ColCount())
            G.SetColWidths(i - 1, 1);
    }
    // Keeps sgMeasDataColumnMoved quiet while the columns are put in place, so loading a file does
    // not alter the document's column choice.
    FColumnMovedOff = true;
    const QStringList Header = G.Rows(0);
    const int ConnCol = int(Header.indexOf(QStringLiteral("Connection")));
    if (ConnCol >= 0 && ConnCol != 3 && ConnCol < G.ColCount()) {
        G.Core().MoveColumn(ConnCol, 3);
        G.SetColWidths(ConnCol, -1);
        // The flag is changed in the document as well, so a later load hides the same column
        // again.
        if (ConnCol < V.size()) {
            V[ConnCol] = QLatin1Char('0');
            VC.SetValue(V);
        }
    }
    // The titles are read anew, as the move above may have shifted the comment column.
    const int NoteCol = int(G.Rows(0).indexOf(QStringLiteral("Comment")));
    if (NoteCol >= 0 && NoteCol != G.ColCount() - 1)
        G.Core().MoveColumn(NoteCol, G.ColCount() - 1);
    FColumnMovedOff = false;
    G.GridToCopyStr();
}

// Runs the action behind a chosen tools entry. The cases follow the order of the button's captions
// in the constructor, and 0, the face of the button, does nothing.
void TJXMeasList::RunToolsState(int AState)
{
    switch (AState) {
    case 1: acDefineColumnsExecute(); break;
    case 2: acEditNoteExecute(); break;
    case 3: acShowNoteExecute(); break;
    case 4: acNewMeasSerieExecute(); break;
    case 5: acDeleteRowExecute(); break;
    case 6: acDeleteAllRowsExecute(); break;
    case 7: acSignalAnalysisExecute(); break;
    case 8: acTestConditionsExecute(); break;
    case 9: acRecordTimerExecute(); break;
    case 10: acPrintRowExecute(); break;
    default: break;
    }
}

// While RecordTimeEnabled is set, the command just clears it and records nothing; the next call
// records again. The -1 marks the row as recorded by hand.
void TJXMeasList::acRecordExecute()
{
    if (!RecordTimeEnabled)
        AddMeasurement(false, JXConsts::SManual(), -1);
    RecordTimeEnabled = false;
}

// Edits one column for the whole selection: the dialog starts with the text of the first selected
// row, and the confirmed text goes into every selected row. Cells hold the escaped form, so the
// text is unescaped for editing and escaped again on writing.
void TJXMeasList::EditColumn(int ACol, const QString& ASection)
{
    std::vector<int> Sel = sgMeasData->SelectedRows();
    // Takes out the header row and rows beyond the grid, so the titles can't be overwritten by an
    // edit.
    Sel.erase(std::remove_if(Sel.begin(), Sel.end(), [&](int R) { return R < 1 || R >= sgMeasData->RowCount(); }),
              Sel.end());
    if (Sel.empty())
        return;
    // Measuring pauses during the input and afterwards returns to the state found here; a
    // measurement that was already stopped stays stopped.
    const bool Stopped = FSource.GetMeasuringStopped();
    FSource.SetMeasuringStopped(true);
    QString Text = UnescapeStr(sgMeasData->Cells(ACol, Sel.front()));
    bool Ok = false;
    if (FSource.OnScreenInput()) {
        // A field of its own on the frame, edited on the on-screen keyboard.
        auto* Edit = new jx::touchui::TAscEdit(this);
        Edit->hide();
        Edit->setText(Text);
        // The keyboard's prompt: the column it writes.
        const QString Title = sgMeasData->Cells(ACol, 0).trimmed();
        Edit->setToolTip(Title.isEmpty() ? JXConsts::SDescription() : Title);
        Edit->SetSectionName(ASection);
        // The switch is global, so its old value is saved and put back once the input is over.
        // Click returns after the keyboard is closed, which is why the result can be read right
        // behind it.
        const bool OldTouch = jx::touchui::TouchOperation;
        jx::touchui::TouchOperation = true;
        Edit->Click();
        jx::touchui::TouchOperation = OldTouch;
        Ok = Edit->ModalResult() == jx::platform::mrOk;
        Text = Edit->text();
        delete Edit;
    } else {
        Ok = UiServices().InputQuery(JXConsts::SDescription(), QString(), Text);
    }
    // Cancel keeps every row as it was (the start text is not copied into
    // the other selected rows).
    if (Ok)
        for (int R : Sel)
            sgMeasData->SetCells(ACol, R, EscapeStr(Text));
    FSource.SetMeasuringStopped(Stopped);
    if (Ok)
        DoNotifyDocChangement(this);
}

void TJXMeasList::acEditDescriptionExecute()
{
    EditColumn(2, QStringLiteral("JXManual.Description"));
}

void TJXMeasList::acEditNoteExecute()
{
    // The comment has no fixed number: it is the last column, however many values are chosen.
    EditColumn(sgMeasData->ColCount() - 1, QString());
}

// Shows the comment of the first selected row. Without a selection, or with a blank comment, a
// standard text takes its place.
void TJXMeasList::acShowNoteExecute()
{
    const std::vector<int> Sel = sgMeasData->SelectedRows();
    QString Note;
    if (!Sel.empty())
        Note = UnescapeStr(sgMeasData->Cells(sgMeasData->ColCount() - 1, Sel.front()));
    if (Note.trimmed().isEmpty())
        Note = JXConsts::SErrNoCommentAssigned();
    UiServices().MessageBox(Note, QString(), {jx::platform::mbOK}, jx::platform::mtInformation, jx::platform::mbOK);
}

// Makes a blank row as a break between series; AppendMeasInfo recognises it by the empty time and
// gives the next record its own conditions. At the end of the list, or without a current data row,
// the break is appended; elsewhere it is inserted at the current row.
void TJXMeasList::acNewMeasSerieExecute()
{
    TFStringGrid& G = *sgMeasData;
    int Row = G.Row() < 1 ? G.RowCount() - 1 : G.Row();
    if (Row == G.RowCount() - 1) {
        G.SetRowCount(G.RowCount() + 1);
        Row = G.RowCount() - 1;
        for (int c = 0; c < G.ColCount(); ++c)
            G.SetCells(c, Row, QString());
    } else {
        // The document's rows after it keep their elements, and with them
        // the test conditions of their series.
        const int At = G.OriginalGrid().MapRow(Row);
        // Determined before the grid grows. The document gets its row at the same place only if
        // both had equal numbers of rows, as the position would otherwise mean another row there.
        const bool Same = FDoc && FDoc->JX().MeasData().Grid().GetRowCount() == G.OriginalGrid().FullRowCount();
        G.InsertRow(Row);
        if (Same && At >= 1)
            FDoc->JX().MeasData().Grid().InsertRows(At, 1);
    }
    G.SetRow(Row);
    DoNotifyDocChangement(this);
    G.SetRow(Row);
}

// Deletes the selected rows after a confirmation, both in the grid and in the document. The Delete
// key, the menu and the tools button lead here.
void TJXMeasList::acDeleteRowExecute()
{
    if (AskOkCancel(JXConsts::SMsgDeleteSelRows()) != jx::platform::mrOk)
        return;
    // The document's rows go with the list's: each row left keeps its
    // element, and the test conditions stay with their series.
    std::vector<int> Rows;
    for (int R : sgMeasData->SelectedRows())
        if (const int Full = sgMeasData->OriginalGrid().MapRow(R); Full >= 1)
            Rows.push_back(Full);
    const bool Same =
        FDoc && FDoc->JX().MeasData().Grid().GetRowCount() == sgMeasData->OriginalGrid().FullRowCount();
    sgMeasData->DeleteSelectedRows();
    if (Same)
        FDoc->JX().MeasData().Grid().DeleteRows(Rows);
    // The row on which the grid stands after the deletion is kept across the reload and limited to
    // the rows that are left.
    const int Row = sgMeasData->Row();
    DoNotifyDocChangement(this);
    sgMeasData->SetRow(std::min(Row, sgMeasData->RowCount() - 1));
}

// Leaves the header and one blank row instead of no rows; AddMeasurement finds that blank row and
// puts the next record there.
void TJXMeasList::acDeleteAllRowsExecute()
{
    if (AskOkCancel(JXConsts::SMsgDeleteAllRows()) != jx::platform::mrOk)
        return;
    sgMeasData->SetRowCount(2);
    for (int c = 0; c < sgMeasData->ColCount(); ++c)
        sgMeasData->SetCells(c, 1, QString());
    sgMeasData->GridToCopyStr();
    DoNotifyDocChangement(this);
}

void TJXMeasList::acTestConditionsExecute()
{
    QString Text;
    // Without a current data row the conditions of row 1 are asked for.
    GetMeasInfo(std::max(sgMeasData->Row(), 1), Text);
    UiServices().MessageBox(Text, QString(), {jx::platform::mbOK}, jx::platform::mtInformation, jx::platform::mbOK);
}

void TJXMeasList::acRecordTimerExecute()
{
    if (!OnRecordTimerDialog)
        return;
    // The dialog works on copies, so leaving it with false changes neither field. The seconds are
    // stored in the configuration, while the enabled state lasts only for the running program.
    int Seconds = RecordTime;
    bool Enabled = true;
    if (OnRecordTimerDialog(Seconds, Enabled)) {
        RecordTime = Seconds;
        RecordTimeEnabled = Enabled;
        StoreSettings();
    }
}

// Prints the selected data rows. An owner that has set OnLinePrint gets the row numbers and does
// the printing itself; otherwise the list prints here, with the header first if it is due.
void TJXMeasList::acPrintRowExecute()
{
    if (OnLinePrint) {
        for (int R : sgMeasData->SelectedRows())
            if (R >= 1)
                OnLinePrint(R);
        return;
    }
    if (!FSource.HasActiveLinePrinter()) {
        UiServices().MessageBox(JXConsts::SErrNoPrinterConnected(), QString(), {jx::platform::mbOK},
                                jx::platform::mtError, jx::platform::mbOK);
        return;
    }
    // A header that could not be printed (paper end) stays due.
    if (DoPrintHeader && PrintHeader()) {
        FSource.LinePrintPause(500);
        DoPrintHeader = false;
    }
    for (int R : sgMeasData->SelectedRows())
        if (R >= 1)
            PrintMeasData(R);
}

// Prints the last row, which is the one AddMeasurement has just added, with the header before it
// if that is due.
void TJXMeasList::LinePrint()
{
    if (DoPrintHeader && PrintHeader()) {
        FSource.LinePrintPause(500);
        DoPrintHeader = false;
    }
    PrintMeasData(sgMeasData->RowCount() - 1);
}

namespace {
// The printer can print now; at paper end the operator is told.
bool PrinterReady(const IJXMeasSource& ASource)
{
    // A missing printer is passed over silently here, because automatic printing runs through this
    // test after each record; acPrintRowExecute reports it on its own.
    if (!ASource.HasActiveLinePrinter())
        return false;
    if (ASource.LinePrinterPaperEnd()) {
        UiServices().MessageBox(JXConsts::SErrCheckPaper(), QString(), {jx::platform::mbOK},
                                jx::platform::mtWarning, jx::platform::mbOK);
        return false;
    }
    return true;
}
} // namespace

// True means the header was sent and is no longer due. A false result from the printer test leaves
// DoPrintHeader set, so the next print tries again.
bool TJXMeasList::PrintHeader()
{
    if (!PrinterReady(FSource))
        return false;
    FSource.LinePrintLowPowerMode();
    const QString Logo = FSource.PrintLogoFile();
    if (!Logo.isEmpty()) {
        // A logo that can't be printed is noted in the debug output and does not stop the header
        // text.
        QString Why;
        if (!FSource.LinePrintPicture(Logo, &Why))
            jx::platform::OutputDebugString(QStringLiteral("Strip printer logo: ") + Why);
    }
    // The time is read once, so the date and the clock time on the slip belong to the same moment.
    const double Now = jx::platform::Now();
    const QString Date = jx::platform::DateToStr(Now) + QLatin1Char(' ') +
                         jx::platform::FormatDateTime(QStringLiteral("hh:mm"), Now);
    // Without a document these stay empty, and their lines are printed with the label alone.
    QString Site, Object, SerialNo;
    if (FDoc) {
        const auto DUT = FDoc->DUTGeneral();
        Site = DUT.Location().GetValue();
        Object = DUT.Type().GetValue();
        SerialNo = DUT.SerialNo().GetValue();
    }
    const QStringList Lines = {QString(),
                               QStringLiteral("    LORVEX TYPE ") + QString::number(FSource.PrintModelCode()),
                               QStringLiteral("  MEASUREMENTS RESULTS"),
                               QStringLiteral("DATE: ") + Date,
                               QStringLiteral("Unit No: ") + FSource.PrintSerialNr(),
                               QString(),
                               QStringLiteral("Site: ") + Site,
                               QStringLiteral("Object: ") + Object,
                               QStringLiteral("SerialNo: ") + SerialNo,
                               QString()};
    for (const QString& L : Lines)
        FSource.LinePrintLn(L, 1);
    FSource.LinePrintPause(50);
    return true;
}

// Prints one row as "label = value" lines, beginning with the connection. Rows outside the data
// and rows without a connection, such as the breaks between series, are skipped, as are empty
// cells.
void TJXMeasList::PrintMeasData(int ARow)
{
    const TFStringGrid& G = *sgMeasData;
    if (ARow < 1 || ARow >= G.RowCount() || G.Cells(3, ARow).trimmed().isEmpty())
        return;
    if (!PrinterReady(FSource))
        return;
    auto Line = [&](const QString& Label, const QString& Value) {
        // A line has a fixed width: 20 characters for the label, the equals sign and 14 for the
        // value, 35 in all.
        FSource.LinePrintLn(jx::platform::Cp1252ToString(FormatPrintField(Label, false, 20) + '=' +
                                                         FormatPrintField(Value, true, 14)),
                            2);
    };
    Line(JXConsts::SConnection(), G.Cells(3, ARow));
    for (int c = 5; c < G.ColCount(); ++c)
        if (!G.Cells(c, ARow).trimmed().isEmpty())
            Line(G.Cells(c, 0), G.Cells(c, ARow));
    FSource.LinePrintLn(QString(42, QLatin1Char('*')), 2);
    FSource.LinePrintLn(QString(), 2);
    FSource.LinePrintLn(QString(), 2);
}

// Brings a text to exactly Width bytes, aligned left or right. If the source has a print label for
// the text, that label replaces it; this applies to values as well as titles.
QByteArray TJXMeasList::FormatPrintField(const QString& Text, bool RightAlign, int Width) const
{
    QString T = Text;
    const QString Label = FSource.PrintLabelOf(Text);
    if (!Label.trimmed().isEmpty())
        T = Label;
    // Converted before the length is taken, since the columns on paper are counted in printer
    // bytes. Filling "50.000Hz" to 14 on the right puts 6 blanks before its 8 characters.
    QByteArray B = jx::bus::PrinterBytes(T).trimmed(); // the printer's code page, one byte a character
    if (B.size() < Width)
        B = RightAlign ? QByteArray(Width - B.size(), ' ') + B : B + QByteArray(Width - B.size(), ' ');
    // A text that is too long loses its end, also when it is aligned right.
    return B.left(Width);
}

void TJXMeasList::acSignalAnalysisExecute()
{
    if (OnSignalAnalysis)
        OnSignalAnalysis();
}

// Lets the operator choose the value columns, starting from the document's stored choice. A false
// return from the dialog leaves the document as it was; otherwise the choice is stored first and
// the pages are notified after it, so they already read the new one.
void TJXMeasList::acDefineColumnsExecute()
{
    if (!OnDefineColumns || !FDoc)
        return;
    QString Cols = FDoc->JX().Sequence().FieldSelection().GetValue();
    // A document without a stored choice: the columns the grid shows.
    if (Cols.trimmed().isEmpty())
        Cols = GetVisibleCols(*sgMeasData, FSource, FormulaTitle(), FDoc->IsZavraMicroFile(),
                              FDoc->JX().MeasData().Grid().VisibleCols().GetValue());
    if (!OnDefineColumns(Cols))
        return;
    FDoc->JX().Sequence().FieldSelection().SetValue(Cols);
    DoNotifyDocChangement(this);
}

} // namespace jx::views
