/*
 * Builds the page on which a test sequence is edited and run: a band of buttons, the sequence grid
 * with its title row, and below it the list of measured values. Messages arriving at FHandle drive
 * it, starting, stopping and stepping the run and reading or saving the document. The run and the
 * script host call back into the page to select rows, add measurements and show instructions. The
 * titles and the column editors are built together, because the number editors take their labels
 * from the title row. Inserting and deleting rows also changes the document's row elements, which
 * carry the limits, so grid and document must stay in step.
 */
#include "app/JXSequenceFrame.h"

#include "app/JXMsgBoxes.h"

#include "document/QVXML.h"
#include "document/StringTable.h"
#include "document/ui/XMLDialogs.h"
#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "remote/JXRemote.h"
#include "sequence/ui/JXLimits.h"
#include "sequence/ui/SeqDialogs.h"
#include "touchui/ControlSet.h"
#include "touchui/DocDateTime.h"
#include "views/FStringGridAdapter.h"
#include "platform/MessageIds.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace jx::app {

using namespace jx::foundation;
using jx::platform::mrCancel;
using jx::platform::mrOk;
using jx::touchui::TFStringGrid;

namespace {

QString NowText() { return jx::touchui::DocDateTimeToStr(jx::platform::Now()); }

// The catalogue as the limits editor reads it.
class TPageLimitCatalog : public jx::sequence::ui::ILimitCatalog {
public:
    // Answers each question straight from the instrument and keeps no copy, so the limits editor
    // sees the catalogue as it is at that moment. The instrument is only referred to and must
    // outlive this object.
    explicit TPageLimitCatalog(const IJXInstrument& AFW) : FW(AFW) {}
    int Count() const override { return FW.CatalogCount(); }
    QString Caption(int i) const override { return FW.CatalogCaption(i); }
    int IndexOf(const QString& C) const override { return FW.GetMeasValueIdx(C); }
    QString ValueText(const QString& C, double V) const override { return FW.CatalogValueStr(C, V); }
    QString Unit(int i) const override { return FW.CatalogUnit(i); }
    int FracLen(int i) const override { return FW.CatalogFracLen(i); }
    int FixedLen(int i) const override { return FW.CatalogFixedLen(i); }
    bool IsZavra() const override { return FW.IsZavra(); }

private:
    const IJXInstrument& FW;
};

} // namespace

// Builds the widgets and connects them. The child widgets belong to their Qt parents, while the
// catalogue, the command parser and the script host are held by the page itself.
TJXSequenceFrame::TJXSequenceFrame(QWidget* AOwner, IJXInstrument& AFW) : QWidget(AOwner), FW(AFW)
{
    setObjectName(QStringLiteral("JXSequenceFrame1"));
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    auto* Top = new QWidget(this);
    auto* TL = new QHBoxLayout(Top);
    TL->setContentsMargins(2, 2, 2, 2);
    bnTools = new jx::touchui::TPanelButton(Top);
    bnTools->setObjectName(QStringLiteral("bnTools"));
    // An entry's position is the state number passed to RunTool, so the order here must match the
    // cases there: "Edit" is 1 and "Delete Row(s)" is 6.
    const std::pair<const char*, int> Tools[] = {{"Tools", 100},      {"Edit", 61},        {"Edit Limit", 122},
                                                 {"Delete Limit(s)", 63}, {"Insert Row", 60}, {"Blank Row", 155},
                                                 {"Delete Row(s)", 59}};
    for (const auto& [Caption, Image] : Tools)
        bnTools->AddState(QString::fromLatin1(Caption), Image);
    bnTools->SetStateMax(6);
    bnTools->SetPopup(true);
    bnTools->SetCaption(QStringLiteral("Tools"));
    // A menu: the face stays "Tools" (entry 0, not offered) while a tool runs.
    bnTools->SetPopupButton(true);
    bnTools->PopupStateMin = 0;
    bnTools->PopupStateMax = 6;
    bnTools->setMinimumSize(100, 44);
    bnTools->OnClick = [this](jx::touchui::TPanelButton*) {
        RunTool(bnTools->State());
        bnTools->ChoosePopupState(0);
    };
    bnInfoSeq = new jx::touchui::TPanelButton(Top);
    bnInfoSeq->setObjectName(QStringLiteral("bnInfoSeq"));
    bnInfoSeq->SetCaption(QStringLiteral("Info"));
    bnInfoSeq->setMinimumSize(100, 44);
    Label1 = new QLabel(Top);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->hide();
    // The buttons keep their height at the top of the band above the grid's panel.
    for (QWidget* B : {static_cast<QWidget*>(bnTools), static_cast<QWidget*>(bnInfoSeq)}) {
        B->setSizePolicy(B->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        TL->addWidget(B, 0, Qt::AlignTop);
    }
    TL->addWidget(Label1, 0, Qt::AlignTop);
    TL->addStretch(1);
    L->addWidget(Top);
    pnTop = Top;
    pnTop->setObjectName(QStringLiteral("pnTop"));

    auto* Split = new QSplitter(Qt::Vertical, this);
    Splitter1 = Split;
    Split->setObjectName(QStringLiteral("Splitter1"));
    // The grid's panel: the grid lies in it below a gap.
    pnSequence = new QWidget(Split);
    pnSequence->setObjectName(QStringLiteral("pnSequence"));
    auto* PL = new QVBoxLayout(pnSequence);
    PL->setContentsMargins(0, 0, 0, 0);
    sgSequence = new TFStringGrid(pnSequence);
    PL->addWidget(sgSequence);
    sgSequence->setObjectName(QStringLiteral("sgSequence"));
    sgSequence->SetName(QStringLiteral("sgSequence"));
    sgSequence->SetDefaultColWidth(77);
    sgSequence->SetColCount(SeqColCount);
    // The grid starts with its title row alone, and rows of the sequence count from 1. A row count
    // of 1 therefore means an empty sequence throughout the page.
    sgSequence->SetRowCount(1);
    sgSequence->SetFixedRows(1);
    sgSequence->Core().OnConvertSI = [this](int ACol, double AValue, const QString& ADefault) {
        return ConvertSeqSI(ACol, AValue, ADefault);
    };
    ML = new jx::views::TJXMeasList(Split, FW, FW.Document(), &FW, FW.CFGFileName());
    ML->setObjectName(QStringLiteral("ML"));
    // The grid's panel is added before the list, as LoadSettings gives the splitter its sizes in
    // this order.
    Split->addWidget(pnSequence);
    Split->addWidget(ML);
    L->addWidget(Split, 1);

    // The grid's popup menu: the entries of the tools button.
    mnSeq = new QMenu(sgSequence);
    mnSeq->setObjectName(QStringLiteral("mnSeq"));
    const char* const Menu[] = {"Edit", "Edit Limit(s)", "Delete Limit(s)", "Insert Row", "Blank Row", "Delete Rows"};
    // The menu has no "Tools" entry, so its index is one behind the tool's state: "Edit" at index
    // 0 runs tool 1 and "Delete Rows" at index 5 runs tool 6.
    for (int i = 0; i < 6; ++i)
        mnSeq->addAction(QString::fromLatin1(Menu[i]), this, [this, i] { RunTool(i + 1); });
    sgSequence->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sgSequence, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { mnSeq->popup(sgSequence->viewport()->mapToGlobal(P)); });
    sgSequence->installEventFilter(this);
    // An open editor stays over its cell while the grid scrolls or its columns are sized.
    auto PlaceEditor = [this] {
        if (sgSeqEdit)
            sgSeqEdit->setGeometry(sgSequence->visualRect(sgSequence->Model().index(FEditRow, FEditCol)));
    };
    connect(sgSequence->horizontalScrollBar(), &QScrollBar::valueChanged, this, PlaceEditor);
    connect(sgSequence->verticalScrollBar(), &QScrollBar::valueChanged, this, PlaceEditor);
    connect(sgSequence->horizontalHeader(), &QHeaderView::sectionResized, this, PlaceEditor);
    connect(sgSequence->verticalHeader(), &QHeaderView::sectionResized, this, PlaceEditor);
    // The cell last selected.
    if (auto* SM = sgSequence->selectionModel())
        connect(SM, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& I) {
            SeqCol = I.column();
            SeqRow = I.row();
        });
    connect(sgSequence, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& I) { EditSeqCell(I.column(), I.row()); });
    bnInfoSeq->OnClick = [this](jx::touchui::TPanelButton*) {
        QString T;
        // With no current cell, or with the title row current, the first row of the sequence is
        // used.
        ShowSeqInfo(std::max(1, sgSequence->Row()), false, T);
    };

    FLimitCatalog = std::make_unique<TPageLimitCatalog>(FW);
    sgSequence->OnDrawCell = [this](QPainter& P, int C, int R, const QRect& Rect, bool Sel) {
        DrawSeqCell(P, C, R, Rect, Sel);
    };
    // The list's own drawing routine is kept before it is replaced in the next statement;
    // afterwards it could no longer be reached.
    FListDraw = ML->sgMeasData->OnDrawCell;
    ML->sgMeasData->OnDrawCell = [this](QPainter& P, int C, int R, const QRect& Rect, bool Sel) {
        DrawListCell(P, C, R, Rect, Sel);
    };
    ML->acUseAsLimit->setVisible(true);
    connect(ML->acUseAsLimit, &QAction::triggered, this, [this] { acUseAsLimitExecute(); });
    BuildListTools();

    CmdParser = std::make_unique<jx::sequence::TJXCmdParser>(*this);
    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("JXSequenceFrameHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
    // The titles come last because this call also makes the column editors, which need the
    // finished grid as their host and this page as their event filter.
    BuildSeqTitles();
}

TJXSequenceFrame::~TJXSequenceFrame()
{
    // The editors and the grid go after the page: their focus changes, scrolling
    // and sizing (the grid drops its model on the way out) are not its business then.
    sgSequence->removeEventFilter(this);
    // The child widgets are destroyed by the base class, after the members of this class are gone.
    // A signal sent by one of them at that time would run a lambda on fields that no longer exist.
    // The selection model can be null, hence the test in the loop.
    for (QObject* O : {static_cast<QObject*>(sgSequence), static_cast<QObject*>(sgSequence->horizontalScrollBar()),
                       static_cast<QObject*>(sgSequence->verticalScrollBar()),
                       static_cast<QObject*>(sgSequence->horizontalHeader()),
                       static_cast<QObject*>(sgSequence->verticalHeader()),
                       static_cast<QObject*>(sgSequence->selectionModel())})
        if (O)
            disconnect(O, nullptr, this, nullptr);
    for (auto& E : FColEditors)
        if (E)
            E->removeEventFilter(this);
    // The run is broken off first. The dialogs are then uninstalled while the sequencer still
    // exists, because the library they were installed in is reached through it.
    if (Sequencer)
        Sequencer->Break();
    // The routines of the library's table go with the page.
    if (ScriptDialogs)
        ScriptDialogs->Uninstall();
    StoreSettings();
}

// ---- messages ------------------------------------------------------------------------------

void TJXSequenceFrame::HandleMessage(jx::platform::TMessage& M)
{
    using namespace jx::views;
    switch (M.Msg) {
    case WM_NEW_RESULTS:
        // The step is posted to the page's own handle and not run here, so the sequence advances
        // in a message of its own after the handling of the new results has ended.
        jx::platform::PostMessage(FHandle, WM_SEQ_STEP, M.WParam, M.LParam);
        break;
    case WM_SEQ_STEP:
        ProcessSequence();
        break;
    case WM_SETTINGS_CHANGED:
        Run.RestartTicks();
        break;
    case WM_SEQ_CONTROL:
        // WParam selects the action: 0 starts, 1 stops and 2 continues at the row in LParam.
        // PostStop and GotoSeqLine send 1 and 2.
        switch (M.WParam) {
        case 0: StartSequence(); break;
        case 1: StopSequence(); break;
        case 2:
            // Only a row of the grid can be continued at.
            if (M.LParam >= 1 && M.LParam < sgSequence->RowCount()) {
                sgSequence->SetRow(int(M.LParam));
                ContinueSequence();
            }
            break;
        default: break;
        }
        break;
    case WM_DOC_READ:
        DoJXDocRead();
        // Only a WParam of 1 rebuilds the titles and reloads the grid. NotifyDocChanged sends 0
        // and so leaves the grid's rows alone, while ApplyStray sends 1.
        if (M.WParam == 1) {
            BuildSeqTitles();
            LoadSequenceGrid();
        }
        break;
    case WM_DOC_WRITE:
        // The store is for the test open now: it carries its file along.
        jx::platform::PostMessage(FHandle, WM_SAVE_DOC_FILE, M.WParam, M.LParam,
                                  Doc() ? QVariant(Doc()->GetFileName()) : QVariant());
        break;
    case WM_SAVE_DOC_FILE:
        // A store asked for another test than the one open now is not written
        // into this one's file (whoever opens a test stores the old one first).
        if (Doc() && M.Data.isValid() && M.Data.toString() != Doc()->GetFileName()) {
            qWarning("store of %s dropped: %s is open now", qPrintable(M.Data.toString()),
                     qPrintable(Doc()->GetFileName()));
            break;
        }
        if (Doc()) {
            // LParam decides what WParam means: with 1 it is the argument of the change notice,
            // otherwise that of the save.
            if (M.LParam == 1)
                DoNotifyDocChangement(int(M.WParam));
            else
                SaveJXDocFile(Doc()->GetFileName(), int(M.WParam));
        }
        break;
    case jx::WM_REMOTE_LOAD:
        RemoteLoad(M.Data.toString());
        break;
    case jx::WM_REMOTE_SAVE:
        RemoteSave(M.Data.toString());
        break;
    case WM_NEW_DOC:
        if (Doc() && Doc()->IsZavraMicroFile())
            Doc()->SetFileName(QString());
        NewJXDoc();
        // Posted, so the store follows once this message has been dealt with. With LParam 1 it
        // ends in DoNotifyDocChangement(16).
        jx::platform::PostMessage(FHandle, WM_SAVE_DOC_FILE, 16, 1);
        break;
    case WM_STARTUP_INIT:
        StartupInit();
        break;
    case WM_LOAD_SETTINGS:
        LoadSettings();
        break;
    case jx::WM_LANGUAGE_CHANGED:
        LanguageChanged();
        break;
    default:
        break;
    }
}

void TJXSequenceFrame::FKeysChanged()
{
    ML->sgMeasData->AddStrGridColPopups();
    Bus().NotifyPages(jx::WM_FKEYS_CHANGED, 0, 0);
}

void TJXSequenceFrame::ShowMessage(const QString& AText)
{
    jx::platform::UiServices().MessageBox(AText, FW.ModelName(), {jx::platform::mbOK}, jx::platform::mtInformation,
                                          jx::platform::mbOK);
}

void TJXSequenceFrame::Trace(const QString& AText) { jx::foundation::DebugStr(AText); }

// ---- the run's view of the page ---------------------------------------------------------

void TJXSequenceFrame::OpenSeries()
{
    TFStringGrid& G = *ML->sgMeasData;
    // A list of exactly two rows, the title and one more, gets no new row: its last row is emptied
    // and used. In other cases one row is added, so 5 rows become 6 and row 5 is blanked.
    if (G.RowCount() != 2)
        G.SetRowCount(G.RowCount() + 1);
    for (int c = 0; c < G.ColCount(); ++c)
        G.SetCells(c, G.RowCount() - 1, QString());
}

void TJXSequenceFrame::UpdateStatusLabel()
{
    Label1->setText(QStringLiteral("%1  %2  %3  %4")
                        .arg(SeqStateName(Run.SeqState))
                        .arg(Run.actRow)
                        .arg(Run.actConn)
                        .arg(Run.actVolt));
}

void TJXSequenceFrame::AfterStep()
{
    // Lets the user interface work between two steps, for at most StepMessageTime milliseconds. A
    // stop or any other waiting message may be handled in here, so the state of the run can differ
    // after the call. A time of 0 skips it.
    if (StepMessageTime > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, StepMessageTime);
}

void TJXSequenceFrame::SelectRow(int ARow)
{
    // A row outside the sequence is ignored, and the title row counts as outside.
    if (ARow < 1 || ARow >= sgSequence->RowCount())
        return;
    sgSequence->setCurrentIndex(sgSequence->Model().index(ARow, 1));
    // The row before the selected one is scrolled to the top, so that the last step stays in
    // sight: for row 5 the view begins at row 4. Row 1 has no step before it and is itself put at
    // the top.
    static_cast<QAbstractItemView*>(sgSequence)->scrollTo(sgSequence->Model().index(std::max(1, ARow - 1), 1),
                                                          QAbstractItemView::PositionAtTop);
}

void TJXSequenceFrame::SelectCell(int ACol, int ARow)
{
    sgSequence->setCurrentIndex(sgSequence->Model().index(ARow, ACol));
}

void TJXSequenceFrame::AddMeasurement(const QString& ALabel, int ASeqRow) { ML->AddMeasurement(false, ALabel, ASeqRow); }

bool TJXSequenceFrame::AwaitAlarms()
{
    // The wait box closes by itself once the alarms are gone (1) or on Cancel (2).
    TJXMsgBox Box(FW, window());
    return Box.AwaitAlarms() == 1;
}

void TJXSequenceFrame::ShowCatchValue(double AValue, double ATarget)
{
    // The window is made on first use and then kept. Without a creation handler nothing is shown
    // and the run goes on.
    if (!CatchValue && OnCreateCatchValue)
        CatchValue = OnCreateCatchValue();
    // Noted before the value window opens, because showing it may activate it. The window the user
    // was working in is made active again afterwards.
    QWidget* Active = QApplication::activeWindow();
    if (CatchValue) {
        CatchValue->ShowNonModal();
        CatchValue->SetValue(AValue, ATarget);
    }
    if (Active && Active->isVisible())
        Active->activateWindow();
}

jx::sequence::TJXSequencer& TJXSequenceFrame::CreateScriptHost()
{
    // The sequencer and its dialogs are made at the first call, and later calls return the same
    // one. The dialogs are installed in the library straight away, so a script finds its routines
    // there from the start.
    if (!Sequencer) {
        Sequencer = std::make_unique<jx::sequence::TJXSequencer>(*this);
        ScriptDialogs = std::make_unique<jx::sequence::ui::TSeqDialogs>();
        ScriptDialogs->Install(Sequencer->Library());
        Sequencer->OnErrorMessage = [this](const QString& T) { ShowMessage(T); };
    }
    return *Sequencer;
}

void TJXSequenceFrame::ShowScriptError()
{
    if (OnShowSequencer)
        OnShowSequencer();
    else if (Sequencer)
        ShowMessage(Sequencer->Parser().ErrorMsg());
}

void TJXSequenceFrame::FreeScriptWindows()
{
    if (ScriptDialogs)
        ScriptDialogs->FreeWindows();
}

QString TJXSequenceFrame::DocumentFileName() const { return Doc() ? Doc()->GetFileName() : QString(); }

void TJXSequenceFrame::PostStop() { Bus().PostToPages(WM_SEQ_CONTROL, 1, 0); }

QString TJXSequenceFrame::TimeStamp() const { return NowText(); }

// ---- instructions ------------------------------------------------------------------------

int TJXSequenceFrame::ShowSeqInfo(int ARow, bool AFromSequence, QString& AText)
{
    // Shows the instruction and picture of a row, either as a stop during the run (AFromSequence)
    // or for editing. A handler that is set replaces the whole method. Otherwise 0 means that
    // there was nothing to show, and AText is written only when the user confirms with OK.
    if (OnShowSeqInfo)
        return OnShowSeqInfo(ARow, AFromSequence, AText);
    if (ARow < 1 || ARow >= sgSequence->RowCount())
        return 0;
    const QString Root = FW.DocumentRootFolder();
    auto PictureFile = [&] {
        // The cell is read at each call and not once, so after a new picture has been chosen
        // further down the same lambda gives the new path. Bitmap\a.bmp becomes Bitmap/a.bmp below
        // the document root.
        return QDir(Root).filePath(sgSequence->Cells(scPicture, ARow).trimmed().replace(u'\\', u'/'));
    };
    // A blank cell names no picture (the document folder is no file).
    const bool NoPicture =
        sgSequence->Cells(scPicture, ARow).trimmed().isEmpty() ||
        sgSequence->Cells(scPicture, ARow).trimmed().compare(QLatin1String("None"), Qt::CaseInsensitive) == 0;
    auto PictureExists = [&] { return QFileInfo(PictureFile()).isFile(); };
    const QString Cell = sgSequence->Cells(scText, ARow);
    if (AFromSequence) {
        if (NoPicture && IsBlank(Cell))
            return 0;
        if (!PictureExists() && IsBlank(Cell)) {
            // The missing picture is struck from the cell, so the next pass over this row ends at
            // the test above without looking for the file.
            sgSequence->SetCells(scPicture, ARow, QStringLiteral("None"));
            return 0;
        }
    }
    const QString Text = AFromSequence ? jx::sequence::TJXCmdParser::GetTextOnly(Cell) : UnescapeStr(Cell);
    // A cell that is not blank can still leave no text after GetTextOnly. Then only a picture that
    // exists is worth stopping the run for.
    if (AFromSequence && IsBlank(Text) && (NoPicture || !PictureExists()))
        return 0;
    // Switched off before the box opens, since the run then waits for the user for an unknown
    // time. The returns above come first, so a row with nothing to show leaves the state as it is.
    if (AFromSequence)
        FW.SetHVOn(false);
    QString Path = NoPicture ? QString() : PictureFile();
    if (!Path.isEmpty() && !QFileInfo(Path).isFile()) {
        // The user may pick another picture for a missing one. The picture cell is edited in a
        // dialog that has ended when EditSeqCell returns, so true really means a stored choice. If
        // that choice is "None", or the question is declined, the instruction appears without a
        // picture.
        if (AskOkCancel(jx::platform::Format(JXConsts::SMsgBitMapFile(), {Path})) == mrOk &&
            EditSeqCell(scPicture, ARow) &&
            sgSequence->Cells(scPicture, ARow).trimmed().compare(QLatin1String("None"), Qt::CaseInsensitive) != 0)
            Path = PictureFile();
        else
            Path.clear();
    }
    QString Out = Text;
    int R;
    // The dialog handler gets the picture path, the text and whether the text may be edited.
    // Without a handler the run shows a plain box with OK and Cancel, and editing uses a simple
    // text query; neither shows the picture.
    if (OnCmdInfoDialog) {
        R = OnCmdInfoDialog(Path, Text, !AFromSequence, Out);
    } else if (AFromSequence) {
        R = jx::platform::UiServices().MessageBox(Text, FW.ModelName(), {jx::platform::mbOK, jx::platform::mbCancel},
                                                  jx::platform::mtInformation, jx::platform::mbOK);
    } else {
        R = jx::platform::UiServices().InputQuery(JXConsts::SText(), JXConsts::SText(), Out) ? mrOk : mrCancel;
    }
    if (R == mrOk)
        AText = Out;
    return R;
}

// ---- row commands ------------------------------------------------------------------------

void TJXSequenceFrame::Pause(int AMs)
{
    QElapsedTimer T;
    T.start();
    // Waits while events go on being handled, so the page stays alive and other messages can
    // change the run before this returns. A time of 0 or less returns at once.
    while (T.elapsed() < AMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

int TJXSequenceFrame::GetMeasDisplay(int AIndex) { return Doc() ? Doc()->JX().Setup().MeasDisplay(AIndex).GetValue() : 0; }

void TJXSequenceFrame::SetMeasDisplay(int AIndex, int AValue)
{
    if (Doc())
        Doc()->JX().Setup().MeasDisplay(AIndex).SetValue(AValue);
}

void TJXSequenceFrame::NotifyDocChanged()
{
    // The write goes out before the read, and the read carries 0, so this page reads the document
    // without reloading its grid.
    Bus().NotifyPages(jx::WM_DOC_WRITE, 1, 0);
    Bus().NotifyPages(jx::WM_DOC_READ, 0, 0);
}

void TJXSequenceFrame::ApplyStray(std::complex<double> AStrayY)
{
    FW.SetStrayY(AStrayY);
    FW.SettingsChanged(true, 0);
    // The pages are told to read the document in full, with titles and grid, and then to stop the
    // sequence.
    Bus().NotifyPages(jx::WM_DOC_READ, 1, 0);
    Bus().NotifyPages(WM_SEQ_CONTROL, 1, 0);
}

double TJXSequenceFrame::GetMeasData(int ASelector)
{
    return ASelector >= 0 && ASelector <= 5 ? FW.SeqMeasData(ASelector) : 0.0;
}

// The jump is posted and so takes place after the current command has returned. The row is checked
// when the message arrives, and one outside the grid is ignored there.
void TJXSequenceFrame::GotoSeqLine(int ARow) { Bus().PostToPages(WM_SEQ_CONTROL, 2, ARow); }

// ---- grid --------------------------------------------------------------------------------

void TJXSequenceFrame::BuildSeqTitles()
{
    TFStringGrid& G = *sgSequence;
    // There has to be a title row before the cells of row 0 can be written.
    if (G.RowCount() < 1)
        G.SetRowCount(1);
    G.SetColCount(SeqColCount);
    G.SetFixedRows(1);
    G.SetCells(scNr, 0, JXConsts::SSqNr());
    G.SetCells(scDescr, 0, FW.IsOilTester() ? JXConsts::STemperature() : JXConsts::SDescr());
    G.SetCells(scVoltage, 0, JXConsts::SVoltage());
    G.SetCells(scFrequency, 0, JXConsts::SrlFrequency());
    const QStringList Conn = JXConsts::SConnectionStrings();
    for (int c = scFirstConn; c <= scLastConn; ++c) {
        // The Zavra family has one column for each connection, named in its title. The other
        // models use only the first label column, as a description. Where the list of names is
        // shorter than the columns, value() gives an empty title.
        if (Zavra())
            G.SetCells(c, 0, QStringLiteral(" ") + Conn.value(c - scFirstConn));
        else
            G.SetCells(c, 0, c == scFirstConn ? QStringLiteral(" ") + JXConsts::SDescr() : QString());
    }
    G.SetCells(scPicture, 0, JXConsts::SBitmap());
    G.SetCells(scText, 0, JXConsts::SText());
    if (!Zavra()) {
        // A width of -1 hides a column, and GridKey steps over negative widths when the cursor
        // moves. The columns keep their index, so the column constants hold for every model.
        G.SetColWidths(scDescr, -1);
        for (int c = scFirstConn + 1; c <= scLastConn; ++c)
            G.SetColWidths(c, -1);
    }
    // Called after the titles are written, because the number editors copy their labels from row
    // 0.
    CreateColumnEditors();
    G.GridToCopyStr();
    G.AdjustWidths(true, true);
}

QString TJXSequenceFrame::ConvertSeqSI(int ACol, double AValue, const QString& ADefault) const
{
    // Voltage and frequency read back from their SI values in their editors' form.
    if (ACol != scVoltage && ACol != scFrequency)
        return ADefault;
    auto* Num = qobject_cast<jx::touchui::TNumEdit*>(ColumnEditor(ACol));
    if (!Num)
        return ADefault;
    Num->SetValue(AValue);
    return Num->text();
}

void TJXSequenceFrame::CreateColumnEditors()
{
    // An editor left open belongs to the old titles.
    CloseSeqEdit(false);
    // Deleting leaves the entries empty, and ColumnEditor relies on that to see that a text editor
    // has yet to be made.
    for (auto& E : FColEditors)
        delete E.data();
    FColEditorHints.fill(QString());
    FColEditorLate.fill(false);
    using jx::touchui::CreateNumEdit;
    // The editors are children of the viewport because visualRect gives its positions in viewport
    // coordinates. As children of the grid they would be shifted by the headers.
    QWidget* Host = sgSequence->viewport();
    const bool Oil = FW.IsOilTester();
    // The number editors are made now: the grid reads its SI values back
    // through them. The text editors and the memo are made when a cell of
    // their column is first edited, with the hints of this moment.
    if (Oil) {
        // An oil tester uses the description column for the temperature, so it gets a number
        // editor there. The other models get a text editor, made on first use.
        auto* E = CreateNumEdit(Host, 1, QStringLiteral("\u00B0C"), 85, 0, 100);
        E->setObjectName(QStringLiteral("edTemperature"));
        E->AllowText = true;
        E->setToolTip(JXConsts::SCIRC_HELP());
        FColEditors[scDescr] = E;
    } else {
        FColEditorHints[scDescr] = JXConsts::SCIRC_HELP();
        FColEditorLate[scDescr] = true;
    }
    auto* V = CreateNumEdit(Host, 3, QStringLiteral("V"), 10000, 0, FW.MaxACVoltage());
    V->setObjectName(QStringLiteral("edVoltage"));
    V->AllowText = Oil;
    FColEditors[scVoltage] = V;
    auto* F = CreateNumEdit(Host, 1, QStringLiteral("Hz"), 50, FW.MinFrequency(), FW.MaxFrequency());
    F->setObjectName(QStringLiteral("edFrequency"));
    FColEditors[scFrequency] = F;
    for (int c = scFirstConn; c <= scLastConn; ++c) {
        FColEditorHints[c] = JXConsts::SCONN_HELP();
        FColEditorLate[c] = true;
    }
    FColEditorHints[scText] = JXConsts::SConnectionHint();
    FColEditorLate[scText] = true;
    // Only the number editors exist at this point. The text editors are hidden and given the event
    // filter in MakeColumnEditor, when they are made.
    for (int c = 0; c < SeqColCount; ++c)
        if (QWidget* E = FColEditors[c]) {
            if (auto* N = qobject_cast<jx::touchui::TNumEdit*>(E))
                N->SetLabelStr(sgSequence->Cells(c, 0).trimmed());
            E->hide();
            // Without the filter neither the keys nor a loss of focus in the editor would reach
            // GridKey and CloseSeqEdit, and the typed value would never be stored.
            E->installEventFilter(this);
        }
}

QWidget* TJXSequenceFrame::ColumnEditor(int ACol) const
{
    if (ACol < 0 || ACol >= SeqColCount)
        return nullptr;
    // An editor still to be made is created on request, also from this const method, since for the
    // caller nothing changes. A column that has no editor and no mark for a late one, such as the
    // picture column, gives null.
    if (!FColEditors[ACol] && FColEditorLate[ACol])
        const_cast<TJXSequenceFrame*>(this)->MakeColumnEditor(ACol);
    return FColEditors[ACol].data();
}

void TJXSequenceFrame::MakeColumnEditor(int ACol)
{
    QWidget* Host = sgSequence->viewport();
    QWidget* E;
    if (ACol == scText) {
        E = new jx::touchui::TAscMemo(Host);
        E->setObjectName(QStringLiteral("edInstruction"));
    } else {
        const QString Name = ACol == scDescr ? QStringLiteral("edDescr") : QStringLiteral("edLabel");
        auto* A = new jx::touchui::TAscEdit(Host);
        A->setObjectName(Name);
        // All label columns share one section name, JXSequence.edLabel, while the description
        // column has its own, JXSequence.edDescr.
        A->SetSectionName(QStringLiteral("JXSequence.") + Name);
        E = A;
    }
    E->setToolTip(FColEditorHints[ACol]);
    // The mark is cleared so that the editor is made once; CreateColumnEditors sets it again when
    // it throws the editors away.
    FColEditorLate[ACol] = false;
    E->hide();
    E->installEventFilter(this);
    FColEditors[ACol] = E;
}

bool TJXSequenceFrame::IsPauseRow(int ARow) const
{
    // A row without a voltage is a pause. On an oil tester the temperature must be blank too, so a
    // row with just a temperature still counts as a step.
    return sgSequence->Cells(scVoltage, ARow).trimmed().isEmpty() &&
           (!FW.IsOilTester() || sgSequence->Cells(scDescr, ARow).trimmed().isEmpty());
}

void TJXSequenceFrame::RenumberRows()
{
    sgSequence->SetCells(scNr, 0, JXConsts::SSqNr());
    // The number shown is the row's index and not a running count: if row 2 is a pause, the rows
    // read 1, blank, 3. The numbers therefore agree with the rows that GotoSeqLine and the run
    // use.
    for (int r = 1; r < sgSequence->RowCount(); ++r)
        sgSequence->SetCells(scNr, r, IsPauseRow(r) ? QString() : QString::number(r));
}

QString TJXSequenceFrame::ConnectionText(int ACol, int ARow) const
{
    // In the Zavra family the title names the connection and the cell only marks it, so the name
    // comes from row 0. The other models have the text in the cell itself.
    return Zavra() ? sgSequence->Cells(ACol, 0) : sgSequence->Cells(ACol, ARow);
}

// Adds a row after the selected one as a copy of it, or makes a first row with default values in
// an empty grid. The grid and the document's row elements are extended together.
void TJXSequenceFrame::InsertSeqRow(const QString& AVoltage, const QString& ATemperature)
{
    TFStringGrid& G = *sgSequence;
    QString Volt = AVoltage, Temp = ATemperature;
    // Without a given voltage, both values come from the last row, or are 5 kV and 80°C for the
    // first row. They are read before the grid grows, while RowCount() - 1 is still the old last
    // row.
    if (Volt.isEmpty()) {
        if (G.RowCount() < 2) {
            Volt = QStringLiteral("5 kV");
            Temp = QStringLiteral("80°C");
        } else {
            Volt = G.Cells(scVoltage, G.RowCount() - 1);
            Temp = G.Cells(scDescr, G.RowCount() - 1);
        }
    }
    // The selected row is noted before the grid is resized. With no selection, or with the title
    // selected, row 1 is used.
    const int Sel = std::max(1, G.Row());
    G.SetRowCount(G.RowCount() + 1);
    G.SetFixedRows(1);
    G.SetColCount(SeqColCount);
    const int Last = G.RowCount() - 1;
    if (Last == 1) {
        G.SetCells(scDescr, 1, FW.IsOilTester() ? Temp : QStringLiteral(" Side"));
        G.SetCells(scFrequency, 1, QStringLiteral(" 50 Hz"));
        G.SetCells(scFirstConn, 1, QStringLiteral(" x "));
        G.SetCells(scFirstConn + 1, 1, Zavra() ? QStringLiteral(" x ") : QStringLiteral("   "));
        for (int c = scFirstConn + 2; c <= scLastConn; ++c)
            G.SetCells(c, 1, QStringLiteral("   "));
        G.SetCells(scPicture, 1, QStringLiteral("None"));
        G.SetCells(scText, 1, QString());
    } else {
        // The rows below the selection move down: the new row is a copy of
        // the selected one, after it; limits move with their rows.
        for (int r = Last; r > Sel + 1; --r)
            G.SetRows(r, G.Rows(r - 1));
        G.SetRows(Sel + 1, G.Rows(Sel));
        // The document's row elements carry the limits: a new element after
        // the selected one keeps every row's limits with its row.
        if (Doc()) {
            const auto DG = Doc()->JX().Sequence().Grid();
            pugi::xml_node SelNode = DG.GetRowNode(Sel);
            // Last is also the number of rows the grid had before, title included. Only if the
            // document has just as many do its elements match the grid's rows; otherwise the index
            // could hit the wrong element and none is inserted.
            if (SelNode && DG.GetRowCount() == Last)
                SelNode.parent().insert_child_after("R", SelNode);
        }
        G.SetRow(Sel + 1);
    }
    if (FW.IsOilTester())
        G.SetCells(scDescr, Last, Temp);
    // With the values taken from the last row this changes nothing there: that row has moved to
    // Last with the same voltage, or the new row at Last is a copy of it.
    G.SetCells(scVoltage, Last, Volt);
    RenumberRows();
    G.GridToCopyStr();
    G.AdjustWidths(false, true);
}

void TJXSequenceFrame::acInsertRowExecute()
{
    InsertSeqRow();
    DoNotifyDocChangement(2);
}

void TJXSequenceFrame::acBlankRowExecute()
{
    if (AskOkCancel(JXConsts::SMsgClearSelLine()) != mrOk)
        return;
    const int R = sgSequence->Row();
    if (R < 1)
        return;
    // Column 0 is left to RenumberRows, which removes the number because the row is now a pause.
    // The row's element in the document is not removed here.
    for (int c = 1; c < SeqColCount; ++c)
        sgSequence->SetCells(c, R, QString());
    RenumberRows();
    sgSequence->GridToCopyStr();
    DoNotifyDocChangement(1);
}

// Deletes the selected rows from the document first and then from the grid. The order matters,
// because the selection that names the rows is lost with them.
void TJXSequenceFrame::acDeleteRowsExecute()
{
    if (AskOkCancel(JXConsts::SMsgDeleteSelRows()) != mrOk)
        return;
    // Their row elements go with them, and with those their limits.
    if (Doc()) {
        const auto DG = Doc()->JX().Sequence().Grid();
        // Elements are removed only if the document has as many rows as the grid; otherwise a grid
        // row's index need not name its own element.
        if (DG.GetRowCount() == sgSequence->RowCount()) {
            std::vector<int> Rows = sgSequence->SelectedRows();
            // Sorted from the highest row down, since each removal moves the later elements up.
            // For rows 2 and 4, row 4 goes first; the other way round, index 4 would by then name
            // the former row 5.
            std::sort(Rows.rbegin(), Rows.rend());
            for (int r : Rows)
                if (r >= 1)
                    if (pugi::xml_node N = DG.GetRowNode(r))
                        N.parent().remove_child(N);
        }
    }
    sgSequence->DeleteSelectedRows();
    RenumberRows();
    sgSequence->GridToCopyStr();
    if (Doc())
        SaveJXDocFile(Doc()->GetFileName(), 1);
    DoNotifyDocChangement(1);
}

// Runs a tool by its number, which the tools button and the grid's popup menu share. Number 0 is
// the button's own face and does nothing.
void TJXSequenceFrame::RunTool(int AState)
{
    switch (AState) {
    case 1: {
        // In touch operation the value edited can then go into every selected
        // cell (storing the edit renews the grid's selection).
        QList<QPoint> Cells;
        if (auto* SM = sgSequence->selectionModel())
            for (const QModelIndex& I : SM->selectedIndexes())
                Cells << QPoint(I.column(), I.row());
        const int C = sgSequence->Col(), R = sgSequence->Row();
        // In standard operation the edit has usually only just begun at this point and EditSeqCell
        // returns false; the question is then asked when the grid loses the focus.
        if (EditSeqCell(C, R) && TouchInput()) {
            if (auto* SM = sgSequence->selectionModel()) {
                // The current cell is restored first and without touching the selection, because
                // CheckMultipleCellSelected takes the text to copy from it.
                SM->setCurrentIndex(sgSequence->Model().index(R, C), QItemSelectionModel::NoUpdate);
                QItemSelection Sel;
                for (const QPoint& P : Cells) {
                    const QModelIndex I = sgSequence->Model().index(P.y(), P.x());
                    Sel.select(I, I);
                }
                SM->select(Sel, QItemSelectionModel::ClearAndSelect);
            }
            CheckMultipleCellSelected();
        }
        break;
    }
    case 2: bnEditLimitsClick(); break;
    case 3: acDeleteLimitsExecute(); break;
    case 4: acInsertRowExecute(); break;
    case 5: acBlankRowExecute(); break;
    case 6: acDeleteRowsExecute(); break;
    default: break;
    }
}

void TJXSequenceFrame::LanguageChanged()
{
    // This also replaces the column editors, so their labels and hints appear in the new language.
    // The rows are reloaded afterwards into the renewed columns.
    BuildSeqTitles();
    LoadSequenceGrid();
    if (Doc()) {
        QString Cols = Doc()->JX().Sequence().FieldSelection().GetValue();
        // A document without a column choice of its own shows the instrument's default columns.
        if (Cols.trimmed().isEmpty())
            Cols = jx::views::DefaultVisibleColsOf(FW);
        jx::views::BuildMeasListTitles(*ML->sgMeasData, FW, Cols, QString());
        ML->sgMeasData->GridToCopyStr();
    }
}

// ---- settings ----------------------------------------------------------------------------

void TJXSequenceFrame::LoadSettings()
{
    const QString F = FW.CFGFileName();
    // Without a settings file the method ends here, so the layout below is not applied and no
    // document is looked for on the command line.
    if (F.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(F);
    // The present value is passed as the default, so a file without this entry leaves the setting
    // as it is.
    Run.SeqWaitForMeasSignal = Ini.ReadInteger(QStringLiteral("Sequence"), QStringLiteral("SeqWaitForMeasSignal"),
                                               Run.SeqWaitForMeasSignal);
    // The grid's place: the Zavra family shows seven label columns and a
    // taller grid (panel top 80 and height 204, grid top 100 and height 184);
    // the other models a shorter one (panel at 140, 150 high; grid at 155,
    // 135 high). The buttons fill the band above the panel.
    const int PanelTop = Zavra() ? 80 : 140, PanelHeight = Zavra() ? 204 : 150;
    const int GridTop = Zavra() ? 100 : 155, GridHeight = Zavra() ? 184 : 135;
    if (auto* L = qobject_cast<QVBoxLayout*>(layout()))
        L->setSpacing(0);
    pnTop->setFixedHeight(PanelTop);
    // The gap above the grid is the difference of the two tops, and what remains of the panel goes
    // below it. For Zavra that is 20 above and 204 - 184 - 20 = 0 below; for the others 15 above
    // and 150 - 135 - 15 = 0 below.
    pnSequence->layout()->setContentsMargins(0, GridTop - PanelTop, 0, PanelHeight - GridHeight - (GridTop - PanelTop));
    // The sizes as they are: a total other than the splitter's is scaled.
    const int Total = std::max(Splitter1->height() - Splitter1->handleWidth(), PanelHeight + 100);
    Splitter1->setSizes({PanelHeight, Total - PanelHeight});
    // A document named on the command line.
    CmdLineDocName.clear();
    for (const QString& A : FW.CommandLineArguments())
        if (QFileInfo(A).isFile()) {
            CmdLineDocName = QFileInfo(A).absoluteFilePath();
            break;
        }
}

void TJXSequenceFrame::StoreSettings()
{
    const QString F = FW.CFGFileName();
    if (F.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(F);
    // Without an open document an empty name is written, which replaces the one stored before.
    Ini.WriteString(QStringLiteral("Sequence"), QStringLiteral("SeqFileName"), Doc() ? Doc()->GetFileName() : QString());
    Ini.WriteInteger(QStringLiteral("Sequence"), QStringLiteral("SeqWaitForMeasSignal"), Run.SeqWaitForMeasSignal);
    // The values are gathered in memory and reach the file only with this call.
    Ini.UpdateFile();
}

} // namespace jx::app
