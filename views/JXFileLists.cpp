/*
 * Runs a modal dialog that keeps a numbered list of file names in a two-column grid and hands it
 * to the analysis window. The list travels as a separated-text file: LastListName names the
 * current one, SaveList writes the grid to it, and the analysis window is given that name rather
 * than the grid. Construction empties the grid, reads the remembered name from the settings, then
 * loads that list or starts a default one holding the open document. Adding and removing files
 * changes only the grid; the file on disk follows when the list is saved or the analysis is
 * started.
 */
#include "views/JXFileLists.h"
#include "views/ViewsServices.h"

#include "document/QVXML.h"
#include "foundation/JXConsts.h"
#include "foundation/WinTools.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "views/JXAnalysis.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QVBoxLayout>

namespace jx::views {

namespace JXConsts = jx::foundation::JXConsts;
using jx::touchui::TPanelButton;

namespace {
// A QPointer turns null by itself when the window is deleted, so the tests on it hold however the
// window went away.
QPointer<TAnalysis> GAnalysis;
const QString ListFilter = QStringLiteral("Analysis Lists (*.LST)|*.LST");
const QString SCaption = QStringLiteral("Analysis File Selection");
} // namespace

// Null unless an analysis is running: StateButton1Click creates the window and deletes it again
// once its exec() returns.
TAnalysis* TJXFileList::AnalysisWindow()
{
    return GAnalysis.data();
}

TJXFileList::TJXFileList(QWidget* AOwner, IJXMeasSource& ASource, const QString& ACfgFileName)
    : QDialog(AOwner), FSource(ASource), FCfgFileName(ACfgFileName)
{
    setObjectName(QStringLiteral("JXFileList"));
    setWindowTitle(SCaption);
    resize(642, 342);
    auto* L = new QHBoxLayout(this);
    sgFiles = new jx::touchui::TFStringGrid(this);
    sgFiles->setObjectName(QStringLiteral("sgFiles"));
    sgFiles->SetName(QStringLiteral("Files"));
    sgFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the painted text is shortened. The cell keeps the full path, which saving and the
    // analysis depend on.
    sgFiles->OnDrawCell = [this](QPainter& P, int ACol, int ARow, const QRect& R, bool Selected) {
        sgFiles->DefaultDrawCell(P, ACol, ARow, R, Selected,
                                 ACol == 1 && ARow >= sgFiles->FixedRows() ? ShownPath(ARow) : QString());
    };
    L->addWidget(sgFiles, 1);
    auto* B = new QVBoxLayout;
    // Buttons stack in the order of the calls, so the stretch added later pushes the last two to
    // the bottom of the column.
    auto Btn = [this, B](const char* AName, const QString& ACaption, void (TJXFileList::*ARun)()) {
        auto* P = new TPanelButton(this);
        P->setObjectName(QString::fromLatin1(AName));
        P->SetCaption(ACaption);
        P->setMinimumSize(150, 42);
        P->OnClick = [this, ARun](TPanelButton*) { (this->*ARun)(); };
        B->addWidget(P);
        return P;
    };
    bnAdd = Btn("bnAdd", QStringLiteral("Add File"), &TJXFileList::bnAddClick);
    bnRemove = Btn("bnRemove", QStringLiteral("Remove File"), &TJXFileList::bnRemoveClick);
    bnRemoveAll = Btn("bnRemoveAll", QStringLiteral("Remove All"), &TJXFileList::bnRemoveAllClick);
    bnSaveList = Btn("bnSaveList", QStringLiteral("Save List As ..."), &TJXFileList::bnSaveListClick);
    bnLoadList = Btn("bnLoadList", QStringLiteral("Load List ..."), &TJXFileList::bnLoadListClick);
    B->addStretch(1);
    StateButton1 = Btn("StateButton1", QStringLiteral("Show Analysis"), &TJXFileList::StateButton1Click);
    // The way out by touch, with or without a window manager.
    bnClose = new TPanelButton(this);
    bnClose->setObjectName(QStringLiteral("bnClose"));
    bnClose->SetCaption(QStringLiteral("Close"));
    bnClose->setMinimumSize(150, 42);
    bnClose->OnClick = [this](TPanelButton*) { reject(); };
    B->addWidget(bnClose);
    L->addLayout(B);

    EmptyList();
    LoadSettings();
    // A remembered list that has since been deleted or moved falls back to the default list, since
    // LoadFileList would return without filling the grid.
    if (!LastListName.isEmpty() && QFileInfo::exists(LastListName))
        LoadFileList(LastListName);
    else
        StartDefaultList();
    InstallContextHelp(this, 12);
    // The caption carries the list's name after every translation.
    TranslateWindow(this, [this] { SetListCaption(LastListName); });
}

TJXFileList::~TJXFileList() = default;

void TJXFileList::showEvent(QShowEvent* E)
{
    QDialog::showEvent(E);
    // The grid has its width only now: a fit while the dialog was built saw
    // no room to spread the columns into.
    FitColumns();
}

// Needed after each change of the texts, because the general fit sets both column widths anew.
// With a viewport of 480 and a number column of 40, Rest is 438 and the path column grows to that;
// a column already wider than Rest is left alone.
void TJXFileList::FitColumns()
{
    sgFiles->AdjustWidths(true, true);
    // The fit stops at 150 pixels a column: the paths take the rest of the grid.
    const int Rest = sgFiles->viewport()->width() - sgFiles->ColWidths(0) - 2;
    if (Rest > sgFiles->ColWidths(1))
        sgFiles->SetColWidths(1, Rest);
}

QString TJXFileList::ShownPath(int ARow) const
{
    const QString S = sgFiles->Cells(1, ARow).trimmed();
    const QFontMetrics FM = sgFiles->fontMetrics();
    // The lower limit of 10 keeps the width given to the eliding positive when the column is very
    // narrow.
    const int Room = std::max(10, sgFiles->ColWidths(1) - 10);
    if (FM.horizontalAdvance(S) <= Room)
        return S;
    // The folders give way first; a name longer than the column keeps its end.
    const qsizetype Cut = std::max(S.lastIndexOf(QLatin1Char('/')), S.lastIndexOf(QLatin1Char('\\')));
    // The name keeps its leading separator: in "/data/run/a.xml" Cut is 9, the folders are
    // "/data/run" and Name is "/a.xml". Taking the later of the two separators covers both path
    // styles.
    const QString Name = Cut >= 0 ? S.mid(Cut) : S;
    const int NameW = FM.horizontalAdvance(Name);
    // Folders are shortened only if the name plus a separator and an ellipsis fits. With Room 190
    // and a name 60 wide, the folders get 130. A Cut of 0 means there is no folder text to
    // shorten.
    if (Cut > 0 && NameW + FM.horizontalAdvance(QStringLiteral("/\u2026")) < Room)
        return FM.elidedText(S.left(Cut), Qt::ElideMiddle, Room - NameW) + Name;
    return FM.elidedText(S, Qt::ElideLeft, Room);
}

// Leaves the header and one blank row. The blank number cell in row 1 is the mark by which
// bnAddClick knows to fill that row instead of appending. LastListName stays as it was.
void TJXFileList::EmptyList()
{
    sgFiles->SetColCount(2);
    sgFiles->SetRowCount(2);
    sgFiles->SetRows(0, {QStringLiteral("Nr"), QStringLiteral("FileName")});
    sgFiles->SetRows(1, {QString(), QString()});
    sgFiles->SetFixedRows(1);
    sgFiles->SetFixedCols(1);
    sgFiles->GridToCopyStr();
}

void TJXFileList::SetListCaption(const QString& AFileName)
{
    const QString Base = ViewsText(QStringLiteral("JXFileList"), QStringLiteral("SCaption"), SCaption);
    setWindowTitle(AFileName.isEmpty() ? Base : Base + QStringLiteral(" - ") + QFileInfo(AFileName).fileName());
}

// Uses the same separator as LoadFileList; change both together or saved lists no longer read
// back.
bool TJXFileList::SaveList(const QString& AFileName)
{
    return sgFiles->SaveAsCSV(AFileName, AnalysisListSeparator(), false, false, true);
}

// Expects the grid as EmptyList leaves it: two rows, so the number written is 1. Without an open
// document the name stays empty. The default list file in the configuration folder is overwritten
// on each call.
void TJXFileList::StartDefaultList()
{
    sgFiles->SetCells(0, 1, QString::number(sgFiles->RowCount() - 1));
    jx::document::TQVXML* Doc = FSource.Document();
    sgFiles->SetCells(1, 1, Doc ? Doc->GetFileName() : QString());
    LastListName = FSource.ConfigFolder() + QString::fromLatin1(DefaultAnalysisList);
    SaveList(LastListName);
    FitColumns();
    StoreSettings();
}

void TJXFileList::LoadFileList(const QString& AFileName)
{
    if (!QFileInfo::exists(AFileName))
        return;
    // The name is taken over and stored, so this list is the one reopened next time and the one
    // StateButton1Click writes back to.
    LastListName = AFileName;
    SetListCaption(AFileName);
    sgFiles->LoadAsCSV(AFileName, AnalysisListSeparator(), false);
    if (sgFiles->RowCount() > 1)
        sgFiles->SetFixedRows(1);
    StoreSettings();
    FitColumns();
}

void TJXFileList::LoadSettings()
{
    // With no configuration file name nothing is remembered between sessions, and LastListName
    // stays as it is.
    if (FCfgFileName.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(FCfgFileName);
    LastListName = Ini.ReadString(QStringLiteral("JXAnalysis"), QStringLiteral("LastListName"), QString());
}

void TJXFileList::StoreSettings()
{
    if (FCfgFileName.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(FCfgFileName);
    Ini.WriteString(QStringLiteral("JXAnalysis"), QStringLiteral("LastListName"), LastListName);
    Ini.UpdateFile();
}

void TJXFileList::bnAddClick()
{
    QString FileName;
    if (!jx::platform::UiServices().OpenFileName(QString(), JXConsts::SXMLFilter(), FSource.DataFolder(), FileName))
        return;
    // Row 1 is reused while its number is blank. On an empty list the count stays 2 and the file
    // becomes number 1; the next one raises the count to 3 and becomes number 2.
    if (!sgFiles->Cells(0, 1).trimmed().isEmpty())
        sgFiles->SetRowCount(sgFiles->RowCount() + 1);
    const int R = sgFiles->RowCount() - 1;
    sgFiles->SetCells(0, R, QString::number(R));
    sgFiles->SetCells(1, R, FileName);
    sgFiles->SetRow(R);
    FitColumns();
}

void TJXFileList::bnRemoveClick()
{
    if (jx::foundation::AskOkCancel(JXConsts::SMsgRemoveSelFiles()) == jx::platform::mrOk)
        sgFiles->DeleteSelectedRows();
}

void TJXFileList::bnRemoveAllClick()
{
    // The current list's name is kept, so starting the analysis afterwards writes the emptied grid
    // over that file.
    if (jx::foundation::AskOkCancel(JXConsts::SMsgRemoveAllFiles()) == jx::platform::mrOk)
        EmptyList();
}

void TJXFileList::bnSaveListClick()
{
    QString FileName;
    if (!jx::platform::UiServices().SaveFileName(QString(), ListFilter, FSource.DocumentRootFolder(), FileName))
        return;
    // The extension is settled before saving, so the name remembered below is exactly that of the
    // file written.
    FileName = jx::foundation::AddFileExt(FileName, QStringLiteral(".LST"));
    // After a failed save the previous list stays current, in the caption as well as in the
    // settings.
    if (!SaveList(FileName))
        return;
    // The saved list is the current one from now on.
    LastListName = FileName;
    SetListCaption(FileName);
    StoreSettings();
}

void TJXFileList::bnLoadListClick()
{
    const QString Root = FSource.DocumentRootFolder();
    QString FileName = Root.isEmpty() ? QStringLiteral("*.LST") : Root + QStringLiteral("/*.LST");
    if (!jx::platform::UiServices().OpenFileName(QString(), ListFilter, Root, FileName))
        return;
    // The check is made here as well because LoadFileList ignores a missing file silently, and the
    // user should be told.
    if (QFileInfo::exists(FileName))
        LoadFileList(FileName);
    else
        jx::platform::UiServices().MessageBox(jx::platform::Format(JXConsts::SErrReadXMLFile(), {FileName}),
                                              QString(), {jx::platform::mbOK}, jx::platform::mtInformation,
                                              jx::platform::mbOK);
}

void TJXFileList::StateButton1Click()
{
    if (!GAnalysis)
        GAnalysis = new TAnalysis(nullptr, FSource, FCfgFileName);
    // The grid must be written first, since LoadList gets only the file name and unsaved additions
    // or removals would not reach the analysis.
    SaveList(LastListName);
    hide();
    GAnalysis->LoadList(LastListName);
    // Blocks until the analysis window is closed; this dialog stays hidden meanwhile and then ends
    // as accepted, whereas the Close button rejects.
    GAnalysis->exec();
    // The window was created without a parent, so it has to be deleted here. That also clears
    // GAnalysis, and the next run starts with a new window.
    delete GAnalysis.data();
    done(QDialog::Accepted);
}

} // namespace jx::views
