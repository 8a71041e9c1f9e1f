#include "app/JXSequenceFrame.h"

#include "app/JXMsgBoxes.h"

#include "document/QVXML.h"
#include "document/StringTable.h"
#include "document/ui/XMLDialogs.h"
#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "remote/JXRemote.h"
#include "sequence/JXRowScript.h"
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
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace jx::app {

using namespace jx::foundation;
using jx::platform::mrCancel;
using jx::platform::mrNo;
using jx::platform::mrOk;
using jx::platform::mrYes;
using jx::touchui::TFStringGrid;
using jx::views::TFStringGridAdapter;

namespace {

QString NowText() { return jx::touchui::DocDateTimeToStr(jx::platform::Now()); }

// The catalogue as the limits editor reads it.
class TPageLimitCatalog : public jx::sequence::ui::ILimitCatalog {
public:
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

// The mark of a field with limits (38 x 9) and the list's check results
// attention and failed (15 x 15).
const QPixmap& LimitMark()
{
    static const QPixmap P = [] {
        QPixmap M(38, 9);
        M.fill(Qt::transparent);
        QPainter Pt(&M);
        Pt.setPen(Qt::NoPen);
        Pt.setBrush(QColor(0, 0, 255));
        Pt.drawRect(27, 0, 11, 9);
        return M;
    }();
    return P;
}

const QPixmap& LimitStateToImage(int AState)
{
    auto Dot = [](const QColor& AColor) {
        QPixmap M(15, 15);
        M.fill(Qt::transparent);
        QPainter Pt(&M);
        Pt.setBrush(AColor);
        Pt.drawEllipse(1, 1, 12, 12);
        return M;
    };
    static const QPixmap Images[2] = {Dot(QColor(255, 200, 0)), Dot(QColor(255, 0, 0))};
    return Images[AState == 2 ? 1 : 0];
}

} // namespace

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
    const std::pair<const char*, int> Tools[] = {{"Tools", 100},      {"Edit", 61},        {"Edit Limit", 122},
                                                 {"Delete Limit(s)", 63}, {"Insert Row", 60}, {"Blank Row", 155},
                                                 {"Delete Row(s)", 59}};
    for (const auto& [Caption, Image] : Tools)
        bnTools->AddState(QString::fromLatin1(Caption), Image);
    bnTools->SetStateMax(6);
    bnTools->SetPopup(true);
    bnTools->SetCaption(QStringLiteral("Tools"));
    bnTools->PopupStateMin = 1;
    bnTools->PopupStateMax = 6;
    bnTools->setMinimumSize(100, 44);
    bnTools->OnClick = [this](jx::touchui::TPanelButton*) { RunTool(bnTools->State()); };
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
    sgSequence->SetRowCount(1);
    sgSequence->SetFixedRows(1);
    sgSequence->Core().OnConvertSI = [this](int ACol, double AValue, const QString& ADefault) {
        return ConvertSeqSI(ACol, AValue, ADefault);
    };
    ML = new jx::views::TJXMeasList(Split, FW, FW.Document(), &FW.WinMsgList(), FW.CFGFileName());
    ML->setObjectName(QStringLiteral("ML"));
    Split->addWidget(pnSequence);
    Split->addWidget(ML);
    L->addWidget(Split, 1);

    // The grid's popup menu: the entries of the tools button.
    mnSeq = new QMenu(sgSequence);
    mnSeq->setObjectName(QStringLiteral("mnSeq"));
    const char* const Menu[] = {"Edit", "Edit Limit(s)", "Delete Limit(s)", "Insert Row", "Blank Row", "Delete Rows"};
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
        ShowSeqInfo(std::max(1, sgSequence->Row()), false, T);
    };

    FLimitCatalog = std::make_unique<TPageLimitCatalog>(FW);
    sgSequence->OnDrawCell = [this](QPainter& P, int C, int R, const QRect& Rect, bool Sel) {
        DrawSeqCell(P, C, R, Rect, Sel);
    };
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
    BuildSeqTitles();
}

TJXSequenceFrame::~TJXSequenceFrame()
{
    // The editors and the grid go after the page: their focus changes are not its business then.
    sgSequence->removeEventFilter(this);
    for (auto& E : FColEditors)
        if (E)
            E->removeEventFilter(this);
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
        jx::platform::PostMessage(FHandle, WM_SEQ_STEP, M.WParam, M.LParam);
        break;
    case WM_SEQ_STEP:
        ProcessSequence();
        break;
    case WM_SETTINGS_CHANGED:
        Run.RestartTicks();
        break;
    case WM_SEQ_CONTROL:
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
        if (M.WParam == 1) {
            BuildSeqTitles();
            LoadSequenceGrid();
        }
        break;
    case WM_DOC_WRITE:
        jx::platform::PostMessage(FHandle, WM_SAVE_DOC_FILE, M.WParam, M.LParam);
        break;
    case WM_SAVE_DOC_FILE:
        if (Doc()) {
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
    Bus().SendNotifyAll(jx::WM_FKEYS_CHANGED, 0, 0);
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
    if (StepMessageTime > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, StepMessageTime);
}

void TJXSequenceFrame::SelectRow(int ARow)
{
    if (ARow < 1 || ARow >= sgSequence->RowCount())
        return;
    sgSequence->setCurrentIndex(sgSequence->Model().index(ARow, 1));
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
    if (!CatchValue && OnCreateCatchValue)
        CatchValue = OnCreateCatchValue();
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

void TJXSequenceFrame::PostStop() { Bus().PostNotifyAll(WM_SEQ_CONTROL, 1, 0); }

QString TJXSequenceFrame::TimeStamp() const { return NowText(); }

// ---- instructions ------------------------------------------------------------------------

int TJXSequenceFrame::ShowSeqInfo(int ARow, bool AFromSequence, QString& AText)
{
    if (OnShowSeqInfo)
        return OnShowSeqInfo(ARow, AFromSequence, AText);
    if (ARow < 1 || ARow >= sgSequence->RowCount())
        return 0;
    const QString Root = FW.DocumentRootFolder();
    auto PictureFile = [&] {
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
            sgSequence->SetCells(scPicture, ARow, QStringLiteral("None"));
            return 0;
        }
    }
    const QString Text = AFromSequence ? jx::sequence::TJXCmdParser::GetTextOnly(Cell) : UnescapeStr(Cell);
    if (AFromSequence && IsBlank(Text) && (NoPicture || !PictureExists()))
        return 0;
    if (AFromSequence)
        FW.SetHVOn(false);
    QString Path = NoPicture ? QString() : PictureFile();
    if (!Path.isEmpty() && !QFileInfo(Path).isFile()) {
        if (AskOkCancel(jx::platform::Format(JXConsts::SMsgBitMapFile(), {Path})) == mrOk &&
            EditSeqCell(scPicture, ARow) &&
            sgSequence->Cells(scPicture, ARow).trimmed().compare(QLatin1String("None"), Qt::CaseInsensitive) != 0)
            Path = PictureFile();
        else
            Path.clear();
    }
    QString Out = Text;
    int R;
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
    Bus().SendNotifyAll(jx::WM_DOC_WRITE, 1, 0);
    Bus().SendNotifyAll(jx::WM_DOC_READ, 0, 0);
}

void TJXSequenceFrame::ApplyStray(std::complex<double> AStrayY)
{
    FW.SetStrayY(AStrayY);
    FW.SettingsChanged(true, 0);
    Bus().SendNotifyAll(jx::WM_DOC_READ, 1, 0);
    Bus().SendNotifyAll(WM_SEQ_CONTROL, 1, 0);
}

double TJXSequenceFrame::GetMeasData(int ASelector)
{
    return ASelector >= 0 && ASelector <= 5 ? FW.SeqMeasData(ASelector) : 0.0;
}

void TJXSequenceFrame::GotoSeqLine(int ARow) { Bus().PostNotifyAll(WM_SEQ_CONTROL, 2, ARow); }

// ---- grid --------------------------------------------------------------------------------

void TJXSequenceFrame::BuildSeqTitles()
{
    TFStringGrid& G = *sgSequence;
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
        if (Zavra())
            G.SetCells(c, 0, QStringLiteral(" ") + Conn.value(c - scFirstConn));
        else
            G.SetCells(c, 0, c == scFirstConn ? QStringLiteral(" ") + JXConsts::SDescr() : QString());
    }
    G.SetCells(scPicture, 0, JXConsts::SBitmap());
    G.SetCells(scText, 0, JXConsts::SText());
    if (!Zavra()) {
        G.SetColWidths(scDescr, -1);
        for (int c = scFirstConn + 1; c <= scLastConn; ++c)
            G.SetColWidths(c, -1);
    }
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
    for (auto& E : FColEditors)
        delete E.data();
    using jx::touchui::CreateNumEdit;
    using jx::touchui::TAscEdit;
    QWidget* Host = sgSequence->viewport();
    const bool Oil = FW.IsOilTester();
    auto Text = [&](const QString& AName, const QString& AHint) {
        auto* E = new TAscEdit(Host);
        E->setObjectName(AName);
        E->SetSectionName(QStringLiteral("JXSequence.") + AName);
        E->setToolTip(AHint);
        return E;
    };
    if (Oil) {
        auto* E = CreateNumEdit(Host, 1, QStringLiteral("\u00B0C"), 85, 0, 100);
        E->setObjectName(QStringLiteral("edTemperature"));
        E->AllowText = true;
        E->setToolTip(JXConsts::SCIRC_HELP());
        FColEditors[scDescr] = E;
    } else {
        FColEditors[scDescr] = Text(QStringLiteral("edDescr"), JXConsts::SCIRC_HELP());
    }
    auto* V = CreateNumEdit(Host, 3, QStringLiteral("V"), 10000, 0, FW.MaxACVoltage());
    V->setObjectName(QStringLiteral("edVoltage"));
    V->AllowText = Oil;
    FColEditors[scVoltage] = V;
    auto* F = CreateNumEdit(Host, 1, QStringLiteral("Hz"), 50, FW.MinFrequency(), FW.MaxFrequency());
    F->setObjectName(QStringLiteral("edFrequency"));
    FColEditors[scFrequency] = F;
    for (int c = scFirstConn; c <= scLastConn; ++c)
        FColEditors[c] = Text(QStringLiteral("edLabel"), JXConsts::SCONN_HELP());
    auto* M = new jx::touchui::TAscMemo(Host);
    M->setObjectName(QStringLiteral("edInstruction"));
    M->setToolTip(JXConsts::SConnectionHint());
    FColEditors[scText] = M;
    for (int c = 0; c < SeqColCount; ++c)
        if (QWidget* E = FColEditors[c]) {
            if (auto* N = qobject_cast<jx::touchui::TNumEdit*>(E))
                N->SetLabelStr(sgSequence->Cells(c, 0).trimmed());
            E->hide();
            E->installEventFilter(this);
        }
}

bool TJXSequenceFrame::IsPauseRow(int ARow) const
{
    return sgSequence->Cells(scVoltage, ARow).trimmed().isEmpty() &&
           (!FW.IsOilTester() || sgSequence->Cells(scDescr, ARow).trimmed().isEmpty());
}

void TJXSequenceFrame::RenumberRows()
{
    sgSequence->SetCells(scNr, 0, JXConsts::SSqNr());
    for (int r = 1; r < sgSequence->RowCount(); ++r)
        sgSequence->SetCells(scNr, r, IsPauseRow(r) ? QString() : QString::number(r));
}

QString TJXSequenceFrame::ConnectionText(int ACol, int ARow) const
{
    return Zavra() ? sgSequence->Cells(ACol, 0) : sgSequence->Cells(ACol, ARow);
}

void TJXSequenceFrame::InsertSeqRow(const QString& AVoltage, const QString& ATemperature)
{
    TFStringGrid& G = *sgSequence;
    QString Volt = AVoltage, Temp = ATemperature;
    if (Volt.isEmpty()) {
        if (G.RowCount() < 2) {
            Volt = QStringLiteral("5 kV");
            Temp = QStringLiteral("80°C");
        } else {
            Volt = G.Cells(scVoltage, G.RowCount() - 1);
            Temp = G.Cells(scDescr, G.RowCount() - 1);
        }
    }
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
            if (SelNode && DG.GetRowCount() == Last)
                SelNode.parent().insert_child_after("R", SelNode);
        }
        G.SetRow(Sel + 1);
    }
    if (FW.IsOilTester())
        G.SetCells(scDescr, Last, Temp);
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
    for (int c = 1; c < SeqColCount; ++c)
        sgSequence->SetCells(c, R, QString());
    RenumberRows();
    sgSequence->GridToCopyStr();
    DoNotifyDocChangement(1);
}

void TJXSequenceFrame::acDeleteRowsExecute()
{
    if (AskOkCancel(JXConsts::SMsgDeleteSelRows()) != mrOk)
        return;
    // Their row elements go with them, and with those their limits.
    if (Doc()) {
        const auto DG = Doc()->JX().Sequence().Grid();
        if (DG.GetRowCount() == sgSequence->RowCount()) {
            std::vector<int> Rows = sgSequence->SelectedRows();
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

// ---- editing -------------------------------------------------------------------------------

void TJXSequenceFrame::CommitCellText(int ACol, int ARow, const QString& AText)
{
    const QString Old = sgSequence->Cells(ACol, ARow);
    sgSequence->SetCells(ACol, ARow, Old.startsWith(u' ') ? AText : QStringLiteral(" ") + AText);
}

bool TJXSequenceFrame::PictureCellText(const QString& AChosen, QString& ACellText)
{
    if (AChosen.toUpper().contains(QLatin1String("NONE")) || !QFileInfo::exists(AChosen)) {
        ACellText = QStringLiteral("None");
        return true;
    }
    const QString Root = QDir::cleanPath(FW.DocumentRootFolder());
    const QString Chosen = QDir::cleanPath(QFileInfo(AChosen).absoluteFilePath());
    const QString Rel = QDir(Root).relativeFilePath(Chosen);
    if (!Root.isEmpty() && !Rel.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(Rel)) {
        // Inside the document root: stored relative, with backslashes.
        ACellText = QString(Rel).replace(u'/', u'\\');
        return true;
    }
    // Outside the root: a copy in the picture folder.
    const QString Folder = FW.BitmapPath().isEmpty() ? Root + QStringLiteral("/Bitmap") : QDir::cleanPath(FW.BitmapPath());
    const QString Dest = Folder + u'/' + QFileInfo(Chosen).fileName();
    if (QFileInfo::exists(Dest)) {
        if (AskOkCancel(jx::platform::Format(JXConsts::SMsgFileExists(), {Dest})) != mrOk)
            return false;
    }
    QDir().mkpath(Folder);
    QFile Src(Chosen);
    QByteArray Bytes;
    bool Ok = Src.open(QIODevice::ReadOnly);
    if (Ok)
        Bytes = Src.readAll();
    Ok = Ok && Src.error() == QFile::NoError && jx::platform::WriteFileAtomic(Dest, Bytes);
    if (!Ok) {
        // A failed copy stores nothing.
        ShowMessage(jx::platform::Format(JXConsts::SErrCopyFile(), {Chosen}).section(QStringLiteral("\r\n\r\nDo"), 0, 0));
        return false;
    }
    ACellText = QDir(Root).relativeFilePath(Dest).replace(u'/', u'\\');
    return true;
}

bool TJXSequenceFrame::EditSeqCell(int ACol, int ARow)
{
    if (ACol < 1 || ACol >= SeqColCount || ARow < 1 || ARow >= sgSequence->RowCount() || sgSeqEdit)
        return false;
    if (ACol != scPicture && !ColumnEditor(ACol))
        return false;
    const bool Touch = TouchInput();
    QString Text = sgSequence->Cells(ACol, ARow);
    using jx::touchui::TAscEdit;
    using jx::touchui::TAscMemo;
    using jx::touchui::TNumEdit;
    QWidget* Editor = ColumnEditor(ACol);
    auto* Num = qobject_cast<TNumEdit*>(Editor);
    auto* Asc = qobject_cast<TAscEdit*>(Editor);
    if (Num) {
        Num->SetLabelStr(sgSequence->Cells(ACol, 0).trimmed());
        if (ACol == scVoltage) {
            Num->SetUnitStr(QStringLiteral("V"));
            Num->SetMax(FW.MaxACVoltage());
        }
        Num->SetText(Text.trimmed());
    } else if (Asc) {
        Asc->setText(Text.trimmed());
        Asc->selectAll();
    }
    if (!Touch && (Num || Asc)) {
        // Standard operation: the editor over the cell takes the keys; the
        // exit handler or the keys commit it.
        FW.SetMeasuringStopped(true);
        FEditCol = ACol;
        FEditRow = ARow;
        sgSeqEdit = Editor;
        Editor->setGeometry(sgSequence->visualRect(sgSequence->Model().index(ARow, ACol)));
        Editor->show();
        Editor->raise();
        Editor->setFocus(Qt::OtherFocusReason);
        if (auto* L = qobject_cast<QLineEdit*>(Editor))
            L->selectAll();
        return false;
    }
    FW.SetMeasuringStopped(true);
    bool Committed = false;
    // The keypads and keyboards of the touch controls open in touch operation.
    const bool OldTouch = jx::touchui::TouchOperation;
    if (Touch)
        jx::touchui::TouchOperation = true;
    if (ACol == scText) {
        QString T = UnescapeStr(Text);
        if (Touch) {
            auto* M = static_cast<TAscMemo*>(Editor);
            M->SetText(T);
            M->Click();
            if (M->ModalResult() == mrOk) {
                sgSequence->SetCells(scText, ARow, EscapeStr(M->Text()));
                Committed = true;
            }
        } else if (ShowSeqInfo(ARow, false, T) == mrOk) {
            sgSequence->SetCells(scText, ARow, EscapeStr(T));
            Committed = true;
        }
    } else if (ACol == scPicture) {
        QString File = Text.trimmed();
        if (File.isEmpty() || File.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0)
            File.clear();
        else {
            File = QDir(FW.DocumentRootFolder()).filePath(QString(File).replace(u'\\', u'/'));
            if (!QFileInfo::exists(File))
                File.clear();
        }
        const QString Folder = FW.BitmapPath();
        bool Chosen = false;
        if (Touch) {
            // Touch operation: the program's own open dialog, fit for a finger.
            jx::document::ui::TXMLOpenDialog D(this);
            D.setWindowTitle(QStringLiteral("Load Bitmap File"));
            D.SetHomeFolder(FW.DocumentRootFolder());
            D.SetFilter(QStringLiteral(".BMP"));
            D.SetPath(File.isEmpty() ? Folder : QFileInfo(File).path());
            if (!File.isEmpty())
                D.SetFileName(File);
            Chosen = D.exec() == mrOk;
            if (Chosen)
                File = D.FileName();
        } else {
            Chosen = jx::platform::UiServices().OpenFileName(QStringLiteral("Load Bitmap File"), QStringLiteral("*.BMP"),
                                                             File.isEmpty() ? Folder : QFileInfo(File).path(), File);
        }
        if (Chosen) {
            QString Cell;
            if (PictureCellText(File, Cell)) {
                sgSequence->SetCells(scPicture, ARow, Cell);
                Committed = true;
            }
        }
    } else if (Num) {
        // The keypad checks the limits before it closes with OK.
        Num->Click();
        if (Num->ModalResult() == mrOk) {
            CommitCellText(ACol, ARow, Num->text().trimmed());
            Committed = true;
        }
    } else if (Asc) {
        Asc->Click();
        if (Asc->ModalResult() == mrOk) {
            CommitCellText(ACol, ARow, Asc->text().trimmed());
            Committed = true;
        }
    }
    jx::touchui::TouchOperation = OldTouch;
    if (Committed) {
        AfterCommit();
        if (Touch)
            sgSequence->AdjustWidths(false, true);
    }
    FW.SetMeasuringStopped(false);
    return Committed;
}

bool TJXSequenceFrame::CloseSeqEdit(bool ACommit, bool AShowLimits)
{
    QWidget* E = sgSeqEdit;
    if (!E)
        return false;
    // Cleared first: hiding the editor moves the focus and runs the exit handler again.
    sgSeqEdit = nullptr;
    const int Col = FEditCol, Row = FEditRow;
    FEditCol = FEditRow = -1;
    const bool HadFocus = E->hasFocus();
    E->hide();
    if (HadFocus)
        sgSequence->setFocus(Qt::OtherFocusReason);
    bool Committed = false;
    if (ACommit && Row >= 1 && Row < sgSequence->RowCount()) {
        QString Text;
        bool Ok = true;
        if (auto* N = qobject_cast<jx::touchui::TNumEdit*>(E)) {
            Ok = N->CheckLimits(false);
            if (!Ok && AShowLimits)
                N->ShowBorders();
            Text = N->text();
        } else if (auto* A = qobject_cast<jx::touchui::TAscEdit*>(E)) {
            A->DoExit();
            Text = A->text();
        }
        if (Ok) {
            CommitCellText(Col, Row, Text.trimmed());
            Committed = true;
        }
    }
    if (Committed)
        AfterCommit();
    FW.SetMeasuringStopped(false);
    return Committed;
}

void TJXSequenceFrame::AfterCommit()
{
    // Storing renews the grid's rows; the cursor stays where it was.
    const int Row = sgSequence->Row(), Col = sgSequence->Col();
    RenumberRows();
    sgSequence->SetModified(true);
    CreateSequence();
    StoreSettings();
    sgSequence->GridToCopyStr();
    if (Doc())
        SaveJXDocFile(Doc()->GetFileName(), 1);
    sgSequence->SetModified(false);
    if (Row >= 0 && Row < sgSequence->RowCount() && Col >= 0 && Col < sgSequence->ColCount() &&
        (sgSequence->Row() != Row || sgSequence->Col() != Col))
        sgSequence->setCurrentIndex(sgSequence->Model().index(Row, Col));
}

bool TJXSequenceFrame::CheckMultipleCellSelected()
{
    const QModelIndexList Sel = sgSequence->selectionModel() ? sgSequence->selectionModel()->selectedIndexes()
                                                              : QModelIndexList();
    if (Sel.size() < 2)
        return false;
    bool Labels = true, OneColumn = true;
    for (const QModelIndex& I : Sel) {
        Labels = Labels && I.column() >= scFirstConn && I.column() <= scLastConn && I.row() >= 1;
        OneColumn = OneColumn && I.column() == Sel.first().column() && I.row() >= 1;
    }
    if (!Labels && !OneColumn)
        return false;
    const QString Text = sgSequence->Cells(sgSequence->Col(), sgSequence->Row());
    if (AskOkCancel(jx::platform::Format(JXConsts::SMsgApplySelFields(), {Text})) == mrOk) {
        for (const QModelIndex& I : Sel)
            sgSequence->SetCells(I.column(), I.row(), Text);
        RenumberRows();
        sgSequence->GridToCopyStr();
        if (Doc())
            SaveJXDocFile(Doc()->GetFileName(), 1);
    }
    return true;
}

bool TJXSequenceFrame::GridKey(int AKey, Qt::KeyboardModifiers AModifiers, const QString& AText)
{
    if (AModifiers & Qt::ShiftModifier)
        return false;
    TFStringGrid& G = *sgSequence;
    const bool Open = sgSeqEdit != nullptr;
    const int R = Open ? FEditRow : G.Row(), C = Open ? FEditCol : G.Col();
    auto MoveTo = [&](int ACol, int ARow) { G.setCurrentIndex(G.Model().index(ARow, ACol)); };
    switch (AKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        CloseSeqEdit(true, true);
        if (R + 1 < G.RowCount())
            MoveTo(C, R + 1);
        return true;
    case Qt::Key_Up:
        CloseSeqEdit(true, true);
        if (R > 1)
            MoveTo(C, R - 1);
        return true;
    case Qt::Key_Escape:
        if (!Open)
            return false;
        SeqCol = -1;
        CloseSeqEdit(false);
        return true;
    default:
        break;
    }
    // Everything else typed while an editor is open is the editor's.
    if (Open)
        return false;
    switch (AKey) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int D = AKey == Qt::Key_Left ? -1 : 1;
        int N = C + D;
        while (N >= 0 && N < G.ColCount() && G.ColWidths(N) < 0)
            N += D;
        if (N >= 0 && N < G.ColCount())
            MoveTo(N, R);
        return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F1:
    case Qt::Key_F3: case Qt::Key_F4: case Qt::Key_F5: case Qt::Key_F6: case Qt::Key_F7:
    case Qt::Key_F8: case Qt::Key_F9: case Qt::Key_F10: case Qt::Key_F11: case Qt::Key_F12:
        return false;
    case Qt::Key_Insert:
        acInsertRowExecute();
        return true;
    case Qt::Key_Delete:
        acDeleteRowsExecute();
        return true;
    case Qt::Key_F2:
        EditSeqCell(C, R);
        return true;
    default:
        if (!AText.isEmpty() && AText[0].unicode() >= 32) {
            EditSeqCell(C, R);
            // The character that opened the editor is its first one.
            if (auto* L = qobject_cast<QLineEdit*>(sgSeqEdit)) {
                QKeyEvent K(QEvent::KeyPress, AKey, AModifiers, AText);
                QCoreApplication::sendEvent(L, &K);
            }
            return true;
        }
        return false;
    }
}

bool TJXSequenceFrame::eventFilter(QObject* O, QEvent* E)
{
    const bool IsEditor = O->isWidgetType() && O == sgSeqEdit;
    if ((O == sgSequence || IsEditor) && E->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(E);
        if (GridKey(K->key(), K->modifiers(), K->text())) {
            if (!sgSeqEdit)
                sgSequence->setFocus();
            return true;
        }
    } else if (E->type() == QEvent::FocusOut) {
        const auto Reason = static_cast<QFocusEvent*>(E)->reason();
        // A question, a menu or another window coming up does not leave the cell.
        bool Left = Reason != Qt::ActiveWindowFocusReason && Reason != Qt::PopupFocusReason;
        // Nor does the drop-down list of a text editor.
        if (auto* A = qobject_cast<jx::touchui::TAscEdit*>(O); IsEditor && A && A->SelectFrm() &&
                                                                 A->SelectFrm()->isAncestorOf(QApplication::focusWidget()))
            Left = false;
        if (IsEditor && Left) {
            CloseSeqEdit(true);
            if (QApplication::focusWidget() != sgSequence)
                sgSequence->AdjustWidths(false, true);
        } else if (O == sgSequence && Left && !sgSeqEdit && !TouchInput()) {
            CheckMultipleCellSelected();
        }
    }
    return QWidget::eventFilter(O, E);
}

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
        if (EditSeqCell(C, R) && TouchInput()) {
            if (auto* SM = sgSequence->selectionModel()) {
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

void TJXSequenceFrame::acDeleteLimitsExecute()
{
    if (!Doc() || !sgSequence->selectionModel())
        return;
    const QModelIndexList Sel = sgSequence->selectionModel()->selectedIndexes();
    if (Sel.isEmpty() || AskOkCancel(JXConsts::SMsgDeleteSelLimits()) != mrOk)
        return;
    jx::document::TGridRect R{SeqColCount, sgSequence->RowCount(), -1, -1};
    for (const QModelIndex& I : Sel) {
        R.Left = std::min(R.Left, I.column());
        R.Right = std::max(R.Right, I.column());
        R.Top = std::min(R.Top, I.row());
        R.Bottom = std::max(R.Bottom, I.row());
    }
    // The connection of a field is its header on the Zavra family, its label otherwise.
    if (Zavra()) {
        Doc()->JX().Sequence().DeleteLimits(R, true);
    } else {
        const auto Seq = Doc()->JX().Sequence();
        for (int r = R.Top; r <= R.Bottom; ++r)
            if (pugi::xml_node Row = Seq.Grid().GetRowNode(r))
                for (pugi::xml_node L = Row.child("Limit"); L;) {
                    pugi::xml_node Next = L.next_sibling("Limit");
                    if (QString::fromUtf8(L.attribute("Connection").value()).trimmed() ==
                        sgSequence->Cells(scFirstConn, r).trimmed())
                        Row.remove_child(L);
                    L = Next;
                }
    }
    sgSequence->viewport()->update();
    DoNotifyDocChangement(1);
}

void TJXSequenceFrame::LanguageChanged()
{
    BuildSeqTitles();
    LoadSequenceGrid();
    if (Doc()) {
        QString Cols = Doc()->JX().Sequence().FieldSelection().GetValue();
        if (Cols.trimmed().isEmpty())
            Cols = QString::fromLatin1(jx::views::DefaultVisibleCols);
        jx::views::BuildMeasListTitles(*ML->sgMeasData, FW, Cols, QString());
        ML->sgMeasData->GridToCopyStr();
    }
}

// ---- settings ----------------------------------------------------------------------------

void TJXSequenceFrame::LoadSettings()
{
    const QString F = FW.CFGFileName();
    if (F.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(F);
    Run.SeqWaitForMeasSignal = Ini.ReadInteger(QStringLiteral("Sequence"), QStringLiteral("Run.SeqWaitForMeasSignal"),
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
    Ini.WriteString(QStringLiteral("Sequence"), QStringLiteral("SeqFileName"), Doc() ? Doc()->GetFileName() : QString());
    Ini.WriteInteger(QStringLiteral("Sequence"), QStringLiteral("Run.SeqWaitForMeasSignal"), Run.SeqWaitForMeasSignal);
    Ini.UpdateFile();
}

// ---- document ----------------------------------------------------------------------------

void TJXSequenceFrame::StoreGridsIntoDocument()
{
    if (!Doc())
        return;
    TFStringGridAdapter L(*ML->sgMeasData);
    Doc()->JX().MeasData().Grid().SetGrid(L);
    TFStringGridAdapter S(*sgSequence);
    Doc()->JX().Sequence().Grid().SetGrid(S);
}

void TJXSequenceFrame::LoadSequenceGrid()
{
    if (!Doc())
        return;
    TFStringGridAdapter S(*sgSequence);
    Doc()->JX().Sequence().Grid().GetGrid(S);
    if (sgSequence->RowCount() < 1)
        sgSequence->SetRowCount(1);
    sgSequence->SetColCount(SeqColCount);
    sgSequence->SetCells(scFirstConn, 0,
                         QStringLiteral(" ") + (Zavra() ? JXConsts::SConnectionStrings().value(0) : JXConsts::SDescr()));
    sgSequence->GridToCopyStr();
}

bool TJXSequenceFrame::SaveJXDocFile(const QString& AFileName, int AnOption)
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return false;
    const bool Remote = FW.RemoteControlled();
    if (AFileName.isEmpty()) {
        // A document without a name is never written.
        if (!Remote)
            ShowMessage(JXConsts::SErrXMLFileNameMissing());
        else if (OnRemoteDocumentFailed)
            OnRemoteDocumentFailed();
        return false;
    }
    D->JX().SetName(ExtractFileNameNoExt(AFileName));
    StoreGridsIntoDocument();
    const auto Setup = D->JX().Setup();
    Setup.DateFormat().SetValue(jx::touchui::DocDateFormat());
    Setup.TimeFormat().SetValue(jx::touchui::DocTimeFormat());
    Setup.SWVersion().SetValue(FW.SWVersion());
    if (QFileInfo::exists(AFileName)) {
        // The old backup is replaced by a complete copy, never deleted first.
        const QString Backup = D->BackupFileName(AFileName);
        QFile Src(AFileName);
        bool Ok = Src.open(QIODevice::ReadOnly);
        if (Ok) {
            const QByteArray Bytes = Src.readAll();
            Ok = Src.error() == QFile::NoError && jx::platform::WriteFileAtomic(Backup, Bytes);
        }
        if (!Ok && !(AnOption & 16) && !Remote)
            ShowMessage(jx::platform::Format(JXConsts::SErrWritingDisk(), {AFileName}));
    }
    if (AnOption & 1)
        SaveAsCSV(AFileName);
    if (!D->Save(AFileName, (AnOption & 1) != 0, (AnOption & 8) == 0)) {
        if (Remote) {
            if (OnRemoteDocumentFailed)
                OnRemoteDocumentFailed();
        } else {
            ShowMessage(jx::platform::Format(JXConsts::SErrWritingFile(), {AFileName}));
        }
        return false;
    }
    return true;
}

void TJXSequenceFrame::DoNotifyDocChangement(int AnOption)
{
    if (!Doc())
        return;
    const int Row = ML->sgMeasData->Row();
    SaveJXDocFile(Doc()->GetFileName(), AnOption);
    Loading = true;
    Bus().SendNotifyAll(jx::WM_DOC_READ, 0, 0);
    ML->sgMeasData->SetRow(std::min(Row, ML->sgMeasData->RowCount() - 1));
    Loading = false;
}

void TJXSequenceFrame::DoJXDocRead()
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return;
    const auto Setup = D->JX().Setup();
    if (!Setup.HasChild("TimeFormat"))
        Setup.TimeFormat().SetValue(jx::touchui::DocTimeFormat());
    if (!Setup.HasChild("DateFormat"))
        Setup.DateFormat().SetValue(jx::touchui::DocDateFormat());
    jx::touchui::DocDateFormat() = Setup.DateFormat().GetValue();
    jx::touchui::DocTimeFormat() = Setup.TimeFormat().GetValue();
    const auto JX = D->JX();
    if (D->HasJX() && JX.HasChild("Sequence") && JX.HasChild("MeasData")) {
        if (JX.Sequence().FieldSelection().GetValue().trimmed().isEmpty())
            JX.Sequence().FieldSelection().SetValue(QString::fromLatin1(jx::views::DefaultVisibleCols));
        LoadSequenceGrid();
    } else {
        NewJXDoc();
        Bus().SendNotifyAll(jx::WM_NEW_DOC, 1, 0);
        Bus().SendNotifyAll(jx::WM_DOC_READ, 0, 0);
    }
}

void TJXSequenceFrame::NewJXDoc()
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return;
    BuildSeqTitles();
    if (D->GetFileName().isEmpty() || D->JX().GetName().isEmpty()) {
        D->New();
        D->SetFileName(FW.DataFolder() + FW.DefaultDocName() + D->FileExtension());
        D->JX().SetName(ExtractFileNameNoExt(D->GetFileName()));
    }
    D->JX().Setup().SWVersion().SetValue(FW.SWVersion());
    sgSequence->SetRowCount(1);
    if (FW.IsOilTester()) {
        InsertSeqRow(QStringLiteral(" 1.25 kV"), QStringLiteral("60 °C"));
        InsertSeqRow(QStringLiteral(" 2 kV"), QStringLiteral("85 °C"));
    } else {
        InsertSeqRow(QStringLiteral(" 5 kV"), QStringLiteral("60 °C"));
        InsertSeqRow(QStringLiteral(" 10 kV"), QStringLiteral("85 °C"));
    }
    TFStringGrid& L = *ML->sgMeasData;
    L.SetRowCount(2);
    jx::views::BuildMeasListTitles(L, FW, QString::fromLatin1(jx::views::DefaultVisibleCols), QString());
    for (int c = 0; c < L.ColCount(); ++c)
        L.SetCells(c, 1, QString());
    L.GridToCopyStr();
    const auto Seq = D->JX().Sequence();
    Seq.DeleteLimits(jx::document::TGridRect{0, 1, SeqColCount - 1, std::max(1, sgSequence->RowCount() - 1)}, false);
    Seq.FieldSelection().SetValue(QString::fromLatin1(jx::views::DefaultVisibleCols));
    StoreGridsIntoDocument();
    Seq.XSelection().SetValue(0);
    Seq.YSelection().SetValue(6);
    D->JX().Setup().DateFormat().SetValue(jx::touchui::DocDateFormat());
    D->JX().Setup().TimeFormat().SetValue(jx::touchui::DocTimeFormat());
}

void TJXSequenceFrame::StartupInit()
{
    NewJXDoc();
    FW.SetDefaultDocName(FW.ModelName());
    StoreGridsIntoDocument();
    BuildSeqTitles();
    LoadSettings();
    if (Doc())
        Doc()->SetFileName(FW.DataFolder() + FW.DefaultDocName() + Doc()->FileExtension());
    sgSequence->AdjustWidths(true, true);
    Bus().SendNotifyAll(jx::WM_NEW_DOC, 0, 0);
    // A document named on the command line is opened once the new document's
    // store (posted above) is done, and the sequence page shows it.
    if (!CmdLineDocName.isEmpty()) {
        const QString F = CmdLineDocName;
        QMetaObject::invokeMethod(this, [this, F] { OpenStartupDocument(F); }, Qt::QueuedConnection);
    }
}

bool TJXSequenceFrame::OpenStartupDocument(const QString& AFileName)
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return false;
    if (!D->Load(AFileName)) {
        // The new document stays open.
        ShowMessage(jx::platform::Format(JXConsts::SErrOpenFile(), {AFileName}));
        return false;
    }
    D->SetFileName(AFileName);
    D->JX().SetName(ExtractFileNameNoExt(AFileName));
    Bus().SendNotifyAll(jx::WM_DOC_READ, 1, 0);
    Bus().PostNotifyAll(jx::WM_SHOW_PAGE, 2, 0);
    return true;
}

bool TJXSequenceFrame::LoadSeqFile(const QString& AFileName)
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return false;
    const QString Cols = jx::views::GetVisibleCols(*ML->sgMeasData, FW, QString());
    if (!D->Load(AFileName)) {
        // The open document stays; there is nothing to return to.
        FileNameSave.clear();
        return false;
    }
    const auto FS = D->JX().Sequence().FieldSelection();
    if (!Cols.trimmed().isEmpty() && FS.GetValue().compare(Cols, Qt::CaseInsensitive) != 0)
        FS.SetValue(Cols);
    FKeysChanged();
    Bus().SendNotifyAll(jx::WM_DOC_READ, 0, 0);
    return true;
}

void TJXSequenceFrame::RestoreOldSequence()
{
    if (FileNameSave.isEmpty() || !Doc())
        return;
    DoNotifyDocChangement(1);
    Doc()->Load(FileNameSave);
    Bus().SendNotifyAll(jx::WM_DOC_READ, 0, 0);
    FileNameSave.clear();
    Bus().PostNotifyAll(jx::WM_SHOW_PAGE, 0, 0);
}

void TJXSequenceFrame::RemoteLoad(const QString& AFileName)
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return;
    SaveJXDocFile(D->GetFileName(), 0);
    if (AFileName.isEmpty() || !D->Load(AFileName)) {
        if (OnRemoteDocumentFailed)
            OnRemoteDocumentFailed();
        return;
    }
    D->JX().SetName(ExtractFileNameNoExt(AFileName));
    // Every view re-reads the document before anything is stored into it.
    Bus().SendNotifyAll(jx::WM_DOC_READ, 0, 0);
}

void TJXSequenceFrame::RemoteSave(const QString& AFileName)
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return;
    const QString Old = D->GetFileName();
    if (AFileName.isEmpty()) {
        if (OnRemoteDocumentFailed)
            OnRemoteDocumentFailed();
        return;
    }
    if (AFileName.compare(Old, Qt::CaseInsensitive) == 0) {
        Bus().SendNotifyAll(jx::WM_DOC_WRITE, 8, 0);
        // The page stores on its posted message; store now so that the
        // answer to the host follows the file.
        QCoreApplication::sendPostedEvents(FHandle);
        QFile::remove(Old + D->XMLSaveExtension);
        FW.SettingsChanged(true, 0);
        return;
    }
    // The copy takes the open state along; the original stays at its last
    // saved state (the copier stores the views' data itself).
    bool Copied = false;
    if (OnCopyAllFiles) {
        Copied = OnCopyAllFiles(Old, AFileName);
    } else {
        Bus().SendNotifyAll(jx::WM_DOC_WRITE, 8, 0);
        QCoreApplication::sendPostedEvents(FHandle);
        Copied = (QFile::remove(AFileName), QFile::copy(Old, AFileName));
    }
    if (!Copied) {
        D->SetFileName(Old);
        if (OnRemoteDocumentFailed)
            OnRemoteDocumentFailed();
        return;
    }
    D->SetFileName(AFileName);
    D->JX().SetName(QFileInfo(AFileName).fileName());
    Bus().SendNotifyAll(jx::WM_DOC_READ, 0, 0);
    QFile::remove(AFileName + D->XMLSaveExtension);
    FW.SettingsChanged(true, 0);
}

// ---- CSV companion -----------------------------------------------------------------------

QString TJXSequenceFrame::CsvName(const QString& AFileName) const
{
    const QFileInfo F(AFileName);
    return F.path() + u'/' + F.completeBaseName() + QStringLiteral(".csv");
}

QString TJXSequenceFrame::CSVInfoText(QChar ASep) const
{
    jx::document::TQVXML* D = FW.Document();
    if (!D)
        return QString();
    const auto G = D->DUTGeneral();
    const auto S = D->JX().Setup();
    const QString Sep(ASep);
    QStringList L{QStringLiteral("Device under Test DUT"), QString()};
    auto Item = [&](const char* AKey, const QString& AValue) { L << QString::fromLatin1(AKey) + Sep + AValue + Sep; };
    Item("Type", G.Type().GetValue());
    Item("Description", G.Description().GetValue());
    Item("User", G.User().GetValue());
    Item("Manufacturer", G.Manufacturer().GetValue());
    Item("Location", G.Location().GetValue());
    Item("SerialNo", G.SerialNo().GetValue());
    Item("InventoryNo", G.InventoryNo().GetValue());
    Item("AuxiliaryTitle", G.AuxiliaryTitle().GetValue());
    Item("Operator", G.Operator().GetValue());
    Item("Supervisor", G.Supervisor().GetValue());
    Item("JobNo", G.Job().GetValue());
    L << QStringLiteral("Notes") + Sep + QStringLiteral("\r\n") + G.Notes().GetValue() + Sep;
    Item("InsulationDefinition", S.InsulationDefinition().GetValue());
    Item("InsulationTemperature", S.InsulationTemp().GetValue());
    Item("AmbientTemperature", S.AmbientTemp().GetValue());
    Item("RelativeHumidity", S.RelHumidity().GetValue());
    Item("TemperatureCorrection", S.TempCorrection().GetValue());
    return L.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void TJXSequenceFrame::SaveCSVInfo(const QString& AFileName, QChar ASep)
{
    QByteArray Old;
    QFile F(AFileName);
    if (F.exists() && F.open(QIODevice::ReadOnly))
        Old = F.readAll();
    F.close();
    jx::platform::WriteFileAtomic(AFileName, Old + CSVInfoText(ASep).toUtf8());
}

bool TJXSequenceFrame::SaveAsCSV(const QString& AFileName)
{
    jx::document::TQVXML* D = Doc();
    if (!D || AFileName.isEmpty())
        return false;
    // The whole companion is composed here and written aside, then renamed
    // over the old one; the separators go to the writers, the program's
    // number format stays as it is.
    const QChar ListSep = FW.SystemListSeparator();
    const QChar DecSep = FW.SystemDecimalSeparator();
    auto GridCSV = [&](const jx::document::TXMLGridType& AGrid, bool AAll, bool ASequence) {
        jx::document::TStringTable T;
        AGrid.GetGrid(T);
        T.OnHasUnit = [&T, ASequence](int ACol, QString& AUnit) {
            if (ASequence) {
                // The units of the voltage and frequency editors.
                AUnit = ACol == scVoltage ? QStringLiteral("V") : ACol == scFrequency ? QStringLiteral("Hz") : QString();
                return !AUnit.isEmpty();
            }
            // A measured value: the unit after the number and its SI prefix.
            const QString S = T.GetRowCount() > 1 ? T.GetCell(ACol, 1).trimmed() : QString();
            const int B = S.lastIndexOf(u' ');
            double V = 0;
            if (B < 0 || !jx::platform::TryStrToFloat(S.left(B).trimmed(), V))
                return false;
            AUnit = S.mid(B + 1);
            if (AUnit.size() > 1 && QStringLiteral("afpnµumkMGT").contains(AUnit[0]))
                AUnit.remove(0, 1);
            return !AUnit.isEmpty();
        };
        return T.GetAsCSVStr(QString(), ListSep, true, AAll, DecSep);
    };
    QString Text = CSVInfoText(ListSep);
    Text += QStringLiteral("\r\nSequence\r\n\r\n\r\n");
    Text += GridCSV(D->JX().Sequence().Grid(), true, true);
    Text += QStringLiteral("\r\nMeasurements\r\n\r\n\r\n");
    Text += GridCSV(D->JX().MeasData().Grid(), false, false);
    return jx::platform::WriteFileAtomic(CsvName(AFileName), Text.toUtf8());
}

// ---- tolerance limits ----------------------------------------------------------------------

void TJXSequenceFrame::BuildListTools()
{
    // The page's list has "Use as Limit" before "Print Row(s)".
    jx::touchui::TPanelButton* B = ML->bnTools;
    QStringList Items;
    for (int i = 0; i < B->StateCount(); ++i)
        Items << QStringLiteral("\"%1\",%2").arg(B->GetCaptionOf(i)).arg(B->GetImgIndexOf(i));
    const bool Print = ML->acPrintRow->isVisible();
    if (Items.size() == 11)
        Items.insert(10, QStringLiteral("\"Use as Limit\",106"));
    B->SetCaptionItems(Items);
    const int Max = Print ? int(Items.size()) - 1 : int(Items.size()) - 2;
    B->SetStateMax(Max);
    B->PopupStateMax = Max;
    B->OnClick = [this](jx::touchui::TPanelButton* Btn) {
        RunListTool(Btn->State());
        Btn->SetState(0);
    };
}

void TJXSequenceFrame::RunListTool(int AState)
{
    switch (AState) {
    case 10: acUseAsLimitExecute(); break;
    case 11: ML->RunToolsState(10); break;
    default: ML->RunToolsState(AState); break;
    }
}

bool TJXSequenceFrame::HasLimitMark(int ACol, int ARow) const
{
    if (!Doc() || ARow < 1 || ACol < scFirstConn || ACol > scLastConn || ARow >= sgSequence->RowCount() ||
        sgSequence->Cells(ACol, ARow).trimmed().isEmpty())
        return false;
    return Doc()->JX().Sequence().GetLimitCount(ConnectionText(ACol, ARow), ARow, QString()) > 0;
}

int TJXSequenceFrame::ListLimitState(int ACol, int ARow) const
{
    const TFStringGrid& G = *ML->sgMeasData;
    if (!Doc() || ARow < 1 || ACol < G.FixedCols() || ARow >= G.RowCount() || ACol >= G.ColCount())
        return 0;
    const QString Text = G.Cells(ACol, ARow);
    if (Text.trimmed().isEmpty())
        return 0;
    bool Ok = false;
    const int SeqRow = G.Cells(1, ARow).trimmed().section(u' ', 0, 0).toInt(&Ok);
    if (!Ok)
        return 0;
    const QString Conn = G.Cells(Zavra() ? 3 : 2, ARow);
    return Doc()->JX().Sequence().CheckLimit(SeqRow, Conn, G.Cells(ACol, 0), Text);
}

void TJXSequenceFrame::DrawSeqCell(QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected)
{
    if (ACol == scText && ARow >= 1) {
        const QString T = jx::sequence::TJXCmdParser::GetTextOnly(sgSequence->Cells(ACol, ARow));
        sgSequence->DefaultDrawCell(P, ACol, ARow, Rect, Selected, T.isEmpty() ? QStringLiteral(" ") : T);
        return;
    }
    sgSequence->DefaultDrawCell(P, ACol, ARow, Rect, Selected);
    if (!HasLimitMark(ACol, ARow))
        return;
    const QPixmap& M = LimitMark();
    P.drawPixmap(Rect.right() - M.width() + 1, Rect.bottom() - M.height() + 1, M);
    if (sgSequence->hasFocus() && sgSequence->Row() == ARow && sgSequence->Col() == ACol) {
        P.save();
        P.setPen(QColor(0, 0, 255));
        P.setBrush(Qt::NoBrush);
        P.drawRect(Rect.adjusted(0, 0, -1, -1));
        P.restore();
    }
}

void TJXSequenceFrame::DrawListCell(QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected)
{
    if (FListDraw)
        FListDraw(P, ACol, ARow, Rect, Selected);
    else
        ML->sgMeasData->DefaultDrawCell(P, ACol, ARow, Rect, Selected);
    if (const int S = ListLimitState(ACol, ARow); S > 0)
        P.drawPixmap(Rect.topLeft(), LimitStateToImage(S));
}

void TJXSequenceFrame::bnEditLimitsClick()
{
    TFStringGrid& G = *sgSequence;
    if (!Doc())
        return;
    if (!Zavra() && G.Row() >= 1)
        G.setCurrentIndex(G.Model().index(G.Row(), scFirstConn));
    const int R = G.Row(), C = G.Col();
    if (R <= 0 || C < scFirstConn || C > scLastConn) {
        ShowMessage(JXConsts::SErrSetLimits());
        return;
    }
    if (G.Cells(C, R).trimmed().isEmpty()) {
        ShowMessage(JXConsts::SErrNoFieldLabel());
        return;
    }
    G.SetModified(true);
    // Cancel gives back the limits as they were: every row's limit
    // elements are kept aside while the editor is open.
    const auto DG = Doc()->JX().Sequence().Grid();
    pugi::xml_document Kept;
    std::vector<pugi::xml_node> Rows;
    for (int r = 0; r < DG.GetRowCount(); ++r) {
        pugi::xml_node N = DG.GetRowNode(r);
        Rows.push_back(N);
        pugi::xml_node K = Kept.append_child("R");
        if (N)
            for (pugi::xml_node L = N.child("Limit"); L; L = L.next_sibling("Limit"))
                K.append_copy(L);
    }
    auto Editor = std::make_unique<jx::sequence::ui::TJXLimit>(window(), sgSequence, Doc(), *FLimitCatalog);
    Editor->OnReloadSeqGrid = [this] {
        // The field under the cursor stays the editor's field.
        const int Row = sgSequence->Row(), Col = sgSequence->Col();
        LoadSequenceGrid();
        if (Row >= 0 && Row < sgSequence->RowCount() && Col >= 0)
            sgSequence->setCurrentIndex(sgSequence->Model().index(Row, Col));
    };
    const QString Conn = Editor->GetConnection();
    const pugi::xml_node Node = DG.GetRowNode(R);
    Editor->XMLToData(Node, Conn);
    FW.SetMeasuringStopped(true);
    const int Result = OnShowLimitEditor ? OnShowLimitEditor(*Editor) : Editor->exec();
    if (Result == mrOk) {
        Editor->DataToXML(DG.GetRowNode(sgSequence->Row()), Editor->GetConnection());
        ML->sgMeasData->viewport()->update();
    } else {
        pugi::xml_node K = Kept.child("R");
        for (pugi::xml_node N : Rows) {
            if (N) {
                for (pugi::xml_node L = N.child("Limit"); L;) {
                    pugi::xml_node Next = L.next_sibling("Limit");
                    N.remove_child(L);
                    L = Next;
                }
                for (pugi::xml_node L = K.child("Limit"); L; L = L.next_sibling("Limit"))
                    N.append_copy(L);
            }
            K = K.next_sibling("R");
        }
    }
    FW.SetMeasuringStopped(false);
    Editor.reset();
    sgSequence->viewport()->update();
    DoNotifyDocChangement(1);
}

void TJXSequenceFrame::acUseAsLimitExecute()
{
    if (!Doc())
        return;
    TFStringGrid& L = *ML->sgMeasData;
    TFStringGrid& G = *sgSequence;
    const QModelIndexList Sel = L.selectionModel() ? L.selectionModel()->selectedIndexes() : QModelIndexList();
    if (Sel.isEmpty()) {
        ShowMessage(JXConsts::SErrLimitRange());
        return;
    }
    if (G.Col() < scFirstConn || G.Col() > scLastConn) {
        ShowMessage(Zavra() ? JXConsts::SErrSetStartPosition() : JXConsts::SErrSetStartPositionLabel());
        return;
    }
    std::vector<int> ListRows, ListCols;
    for (const QModelIndex& I : Sel) {
        if (I.row() >= 1)
            ListRows.push_back(I.row());
        ListCols.push_back(I.column());
    }
    auto Unique = [](std::vector<int>& V) {
        std::sort(V.begin(), V.end());
        V.erase(std::unique(V.begin(), V.end()), V.end());
    };
    Unique(ListRows);
    Unique(ListCols);
    const auto Seq = Doc()->JX().Sequence();
    const int ConnCol = Zavra() ? 3 : 2;
    int Col = G.Col(), Row = std::max(1, G.Row());
    for (int m : ListRows) {
        // The next labelled field from the current position on.
        int FieldRow = -1;
        QString Label;
        while (Row < G.RowCount()) {
            if (Col > scLastConn || (!Zavra() && Col > scFirstConn)) {
                Col = scFirstConn;
                ++Row;
                continue;
            }
            if (!G.Cells(Col, Row).trimmed().isEmpty()) {
                FieldRow = Row;
                Label = ConnectionText(Col, Row).trimmed();
                ++Col;
                break;
            }
            ++Col;
        }
        const QString ListConn = L.Cells(ConnCol, m).trimmed();
        if (FieldRow < 0 || Label.compare(ListConn, Qt::CaseInsensitive) != 0) {
            const int Reached = std::min(Row, G.RowCount() - 1);
            ShowMessage(jx::platform::Format(JXConsts::SErrSeqMeasDataConflict(),
                                             {G.Cells(scNr, Reached), Label, Label, L.Cells(0, m), L.Cells(ConnCol, 0),
                                              L.Cells(ConnCol, m)}));
            G.viewport()->update();
            L.viewport()->update();
            return;
        }
        for (int c : ListCols) {
            const QString Text = L.Cells(c, m);
            QString Unit;
            double V = 0;
            if (L.Core().OnHasUnit && L.Core().OnHasUnit(c, Unit) && !Unit.isEmpty()) {
                QString T = Text;
                const int P = T.indexOf(Unit);
                if (P >= 0)
                    T.remove(P, Unit.size());
                QString Rest;
                if (!SIStrToFloatUnit(T.trimmed(), V, Rest))
                    V = 0;
            } else if (!UnitStrToFloat(Text, V, QString())) {
                V = 0;
            }
            const QString Item = L.Cells(c, 0);
            Seq.SetLimit(FieldRow, Label, Item, Text, false, int(JXConsts::SConnectionStrings().indexOf(Label)),
                         FW.GetMeasValueIdx(Item), V);
        }
    }
    G.viewport()->update();
    L.viewport()->update();
    DoNotifyDocChangement(1);
    ShowMessage(JXConsts::SDone());
}

} // namespace jx::app
