/*
 * Provides the program's own open and save dialogs for touch use: a folder list, a name field, a
 * history of names and a preview. FRoot is the folder shown, or a marker for the list of volumes,
 * and SetRoot switches the list between the two models. FFileName holds the full name that will be
 * returned; clicks, typing and folder changes all end up updating it, mostly through
 * UpdateFileName. The dialogs end with 1 for a confirmed name and 2 for cancel. The save dialog
 * reuses all of this and differs in its button and its checks.
 */
#include "document/ui/XMLDialogs.h"

#include "document/DocRenderer.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"
#include "platform/TextCodec.h"
#include "platform/UiServices.h"
#include "touchui/PanelButton.h"
#include "touchui/TSComboBox.h"
#include "platform/ui/ProgramFont.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace jx::document::ui {

using jx::platform::UiServices;

namespace {

// A marker stored in FRoot for the list of volumes. It is no folder, so Path turns it into an
// empty string.
const QString cMyComputer = QStringLiteral("rfMyComputer");
constexpr int cPathRole = Qt::UserRole + 1;

// A message text with its one "%s" filled in.
QString Fmt(const QString& Text, const QString& Arg)
{
    return jx::platform::Format(Text, {Arg});
}

void Message(const QString& Text, jx::platform::TMsgDlgType Type = jx::platform::mtError)
{
    UiServices().MessageBox(Text, QString(), {jx::platform::mbOK}, Type, jx::platform::mbOK);
}

QString JoinPath(const QString& Folder, const QString& Name)
{
    // An empty folder leaves the name alone, which is what the volume list yields. A root of "/"
    // gets no second slash.
    if (Folder.isEmpty())
        return Name;
    if (Folder.endsWith(QLatin1Char('/')))
        return Folder + Name;
    return Folder + QLatin1Char('/') + Name;
}

QString ExtWithDot(const QString& File)
{
    const QString Name = QFileInfo(File).fileName();
    const int Dot = Name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start an extension: ".profile" gives nothing, "a.tar.gz" gives
    // ".gz" and "*.bmp" gives ".bmp".
    return Dot > 0 ? Name.mid(Dot) : QString();
}

// The list's filter: folders always, files by extension.
class TFilterProxy : public QSortFilterProxyModel {
public:
    // Left unset, it lets every entry through.
    std::function<bool(const QFileInfo&)> Accepts;
    // The base class keeps invalidateFilter protected; this opens it to the dialog when the filter
    // text changes.
    void Refilter() { invalidateFilter(); }

protected:
    bool filterAcceptsRow(int Row, const QModelIndex& Parent) const override
    {
        auto* M = static_cast<QFileSystemModel*>(sourceModel());
        const QModelIndex I = M->index(Row, 0, Parent);
        // Only the entries of the shown folder are filtered; its parents pass.
        return !Accepts || M->isDir(I) || Accepts(M->fileInfo(I));
    }
};

// Shows the rendered document; loads nothing from beside the document.
class TPreviewBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int Type, const QUrl& Name) override
    {
        // Compares just the file name, so the program's logo appears wherever the document says
        // the picture lies. Every other request gets an empty answer.
        if (Type == QTextDocument::ImageResource && Name.fileName().compare(QLatin1String("company.jpg"), Qt::CaseInsensitive) == 0) {
            QImage Logo;
            Logo.loadFromData(jx::document::TDocRenderer::ProgramLogo());
            return Logo;
        }
        return {};
    }
};

jx::touchui::TPanelButton* MakeButton(QWidget* Parent, const QString& Caption, const QString& Hint)
{
    auto* B = new jx::touchui::TPanelButton(Parent);
    B->SetCaption(Caption);
    B->setToolTip(Hint);
    B->setMinimumSize(64, 64);
    return B;
}

} // namespace

TXMLDialogTexts& XMLDialogTexts()
{
    // One set of texts for both dialogs, filled by TranslateTexts and read at the moment a message
    // is shown.
    static TXMLDialogTexts T;
    return T;
}

// An empty result stands for the volume list. Any text that is not one of the known markers passes
// through as a folder path.
QString ResolveRootFolder(const QString& ARoot)
{
    if (ARoot == QLatin1String("rfDesktop"))
        return QDir::homePath();
    if (ARoot == QLatin1String("rfPersonal"))
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (ARoot == cMyComputer)
        return {};
    return ARoot;
}

QStringList VolumeRoots()
{
    QStringList Out;
    // Takes the root file system and mounts backed by a device node, which leaves out virtual ones
    // such as proc. A mount point that appears twice is listed once.
    for (const QStorageInfo& S : QStorageInfo::mountedVolumes())
        if (S.isValid() && S.isReady() && (S.isRoot() || S.device().startsWith("/dev/")))
            if (!Out.contains(S.rootPath()))
                Out << S.rootPath();
    return Out;
}

// ---------------------------------------------------------------- TXMLOpenDialog

TXMLOpenDialog::TXMLOpenDialog(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("XMLOpenDialog"));
    setWindowTitle(QStringLiteral("Load File"));
    resize(703, 454);
    QFont F(jx::platform::ProgramFontFamily());
    setFont(F);

    auto* Top = new QWidget(this);
    Top->setFixedHeight(112);
    auto* TopL = new QGridLayout(Top);
    scPath = new QComboBox(Top);
    scPath->setObjectName(QStringLiteral("scPath"));
    scPath->setEditable(false);
    scPath->setMaxVisibleItems(22);
    QFont Big = F;
    Big.setPixelSize(24);
    scPath->setFont(Big);
    bnDirUp = MakeButton(Top, QString(), QStringLiteral("Up"));
    bnNew = MakeButton(Top, QString(), QStringLiteral("New"));
    bnMyComputer = MakeButton(Top, QString(), QStringLiteral("Home"));
    bnHomeFolder = MakeButton(Top, QString(), QStringLiteral("Home"));
    bnOpen = new jx::touchui::TPanelButton(Top);
    // State 0 shows "Open", state 1 "Save". The maximum of 0 holds this dialog at "Open"; the save
    // dialog holds it at 1.
    bnOpen->SetCaptionItems({QStringLiteral("\"Open\",14"), QStringLiteral("\"Save\",15")});
    bnOpen->SetStateMax(0);
    bnCancel = MakeButton(Top, QStringLiteral("Cancel"), QString());
    bnHelp = MakeButton(Top, QStringLiteral("Help"), QString());
    cbFileName = new jx::touchui::TTSComboBox(Top);
    cbFileName->setObjectName(QStringLiteral("cbFileName"));
    cbFileName->setToolTip(QStringLiteral("File Name"));
    cbFileName->setFont(Big);
    lbFileName = new QLabel(Top);
    TopL->addWidget(scPath, 0, 0, 1, 4);
    TopL->addWidget(bnDirUp, 0, 4);
    TopL->addWidget(bnNew, 0, 5);
    TopL->addWidget(bnMyComputer, 0, 6);
    TopL->addWidget(bnHomeFolder, 0, 7);
    TopL->addWidget(cbFileName, 1, 0, 1, 4);
    TopL->addWidget(bnOpen, 1, 4);
    TopL->addWidget(bnCancel, 1, 5);
    TopL->addWidget(bnHelp, 1, 6);
    TopL->addWidget(lbFileName, 2, 0, 1, 8);

    auto* Split = new QSplitter(this);
    lbFiles = new QListView(Split);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    lbFiles->setMinimumWidth(256);
    auto* Preview = new QWidget(Split);
    auto* PL = new QVBoxLayout(Preview);
    imViewBMP = new QLabel(Preview);
    imViewBMP->setScaledContents(true);
    WebBrowser1 = new TPreviewBrowser(Preview);
    // A tap on a link in the preview must not replace the document shown.
    WebBrowser1->setOpenLinks(false);
    PL->addWidget(imViewBMP);
    PL->addWidget(WebBrowser1);
    imViewBMP->hide();
    WebBrowser1->hide();

    auto* L = new QVBoxLayout(this);
    L->addWidget(Top);
    L->addWidget(Split, 1);

    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    auto* Proxy = new TFilterProxy;
    Proxy->setParent(this);
    // The filter calls back into AcceptsEntry, so it reads the current FFilter each time;
    // SetFilter still has to trigger the refiltering.
    Proxy->Accepts = [this](const QFileInfo& I) { return AcceptsEntry(I); };
    Proxy->setSourceModel(FModel);
    Proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    FProxy = Proxy;
    FVolumes = new QStandardItemModel(this);
    // Loading runs in the background. Every finished folder is remembered, as a second visit may
    // bring no further signal, and FLoaded is raised when it is the one on show. Comparing QDir
    // objects copes with different spellings of one path.
    connect(FModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& P) {
        FLoadedDirs.insert(QDir::cleanPath(P));
        if (QDir(P) == QDir(FRoot))
            FLoaded = true;
    });

    bnDirUp->OnClick = [this](jx::touchui::TPanelButton*) { bnDirUpClick(); };
    bnNew->OnClick = [this](jx::touchui::TPanelButton*) { bnNewClick(); };
    bnMyComputer->OnClick = [this](jx::touchui::TPanelButton*) { bnMyComputerClick(); };
    bnHomeFolder->OnClick = [this](jx::touchui::TPanelButton*) { bnHomeFolderClick(); };
    bnOpen->OnClick = [this](jx::touchui::TPanelButton*) { bnOpenClick(); };
    bnCancel->OnClick = [this](jx::touchui::TPanelButton*) { bnCancelClick(); };
    cbFileName->OnChange = [this](jx::touchui::TTSComboBox*) { cbFileNameChange(); };
    // The activated signal comes from the operator's choice and not from SetRoot refilling the
    // box, so there is no loop.
    connect(scPath, &QComboBox::activated, this, [this](int I) {
        SetPath(scPath->itemData(I).toString());
        UpdateFileName();
    });
    // Volume rows carry their path in cPathRole. Where a row has none, its index is mapped back
    // through the proxy, since the file model understands only its own indexes.
    connect(lbFiles, &QListView::clicked, this,
            [this](const QModelIndex& I) { lbFilesClick(I.data(cPathRole).isValid() ? I.data(cPathRole).toString() : FModel->filePath(FProxy->mapToSource(I))); });
    connect(lbFiles, &QListView::doubleClicked, this,
            [this](const QModelIndex& I) { lbFilesDblClick(I.data(cPathRole).isValid() ? I.data(cPathRole).toString() : FModel->filePath(FProxy->mapToSource(I))); });

    // FormCreate.
    FHomeFolder = QStringLiteral("rfPersonal");
    // The folder and the filter are set before SetFileName, which uses both. A caller such as the
    // file manager replaces these starting values before showing the dialog.
    SetRoot(QStringLiteral("rfDesktop"));
    FFilter = QStringLiteral(".bmp");
    SetFileName(QStringLiteral("*.bmp"));
    SetCFGFileName(jx::foundation::GetExePath() + QStringLiteral("cbFileName.cfg"));
}

TXMLOpenDialog::~TXMLOpenDialog() = default;

void TXMLOpenDialog::showEvent(QShowEvent* E)
{
    // The shared dialog is shown many times, so the button is put back to "Open" at each show.
    bnOpen->SetStateMax(0);
    bnOpen->SetState(0);
    QDialog::showEvent(E);
}

void TXMLOpenDialog::TranslateTexts(const TMakeText& AMakeText)
{
    if (!AMakeText)
        return;
    TXMLDialogTexts& T = XMLDialogTexts();
    const QString S = QStringLiteral("XMLDialogs");
    const std::pair<const char*, QString*> Table[] = {
        {"SFileNotExists", &T.SFileNotExists}, {"SSaveFile", &T.SSaveFile},
        {"SErrCreateDir", &T.SErrCreateDir},   {"SErrDriveNotReady", &T.SErrDriveNotReady},
        {"SErrInvalidFileName", &T.SErrInvalidFileName}, {"SErrFileExists", &T.SErrFileExists},
        {"SNewFolder", &T.SNewFolder},         {"SCreateDir", &T.SCreateDir},
        {"SDirName", &T.SDirName},
    };
    // Each text goes in with its present value and may be replaced in place; one that AMakeText
    // leaves alone keeps that value.
    for (auto& [Name, Text] : Table)
        AMakeText(S, QString::fromLatin1(Name), *Text);
}

QString TXMLOpenDialog::BaseNameOf(const QString& AFile) const
{
    return jx::foundation::ExtractFileBaseName(AFile, false, FFilter);
}

void TXMLOpenDialog::SetFileName(const QString& Value)
{
    FFileName = Value;
    QString Shown = Value;
    // A relative name is completed for display only; FFileName keeps what was passed until
    // UpdateFileName joins it with the folder.
    if (!QFileInfo::exists(Shown) && !QDir::isAbsolutePath(Shown))
        Shown = JoinPath(Path(), Value);
    lbFileName->setText(jx::foundation::ShortenFileName(Shown, 2, true, QStringLiteral(".xml"), false));
    cbFileName->SetCaption(BaseNameOf(Shown));
}

QString TXMLOpenDialog::Path() const
{
    return FRoot == cMyComputer ? QString() : FRoot;
}

// Does not check that the folder exists; SetPath does so for paths from outside.
void TXMLOpenDialog::SetRoot(const QString& ARoot)
{
    const QString Folder = ResolveRootFolder(ARoot);
    scPath->clear();
    if (Folder.isEmpty()) {
        FRoot = cMyComputer;
        FVolumes->clear();
        for (const QString& V : VolumeRoots()) {
            auto* It = new QStandardItem(V);
            It->setData(V, cPathRole);
            It->setEditable(false);
            FVolumes->appendRow(It);
        }
        lbFiles->setModel(FVolumes);
        // The volumes are listed at once, with nothing to wait for, and the path box stays empty.
        FLoaded = true;
        return;
    }
    // Cleaned in the same way as the entries of FLoadedDirs, or the lookup below would miss them.
    FRoot = QDir::cleanPath(QDir(Folder).absolutePath());
    FLoaded = FLoadedDirs.contains(FRoot); // the model keeps watching what it loaded
    // The folder and its parents, nearest first, for the path box.
    QDir D(FRoot);
    // For "/home/u" the box gets "/home/u", "/home" and "/"; cdUp fails at the top and ends the
    // loop.
    for (;;) {
        scPath->addItem(D.absolutePath(), D.absolutePath());
        if (!D.cdUp())
            break;
    }
    FModel->setRootPath(FRoot);
    lbFiles->setModel(FProxy);
    FProxy->sort(0);
    // Has to follow setModel, which resets the view's root index. The proxy needs the index
    // translated from the file model.
    lbFiles->setRootIndex(FProxy->mapFromSource(FModel->index(FRoot)));
}

void TXMLOpenDialog::SetPath(const QString& Value)
{
    // Empty and relative values are ignored, so the folder shown stays.
    if (!QDir::isAbsolutePath(Value))
        return;
    if (!QFileInfo(Value).isDir()) {
        // A folder preset by the program before the dialog is shown fails silently; the message is
        // for the operator's own choice.
        if (isVisible())
            Message(Fmt(XMLDialogTexts().SErrDriveNotReady, Value));
        return;
    }
    SetRoot(Value);
}

void TXMLOpenDialog::SetFilter(const QString& Value)
{
    FFilter = Value;
    static_cast<TFilterProxy*>(FProxy)->Refilter();
}

bool TXMLOpenDialog::AcceptsEntry(const QFileInfo& Info) const
{
    // Folders pass so that one can walk through them, and an empty filter passes everything.
    if (Info.isDir() || FFilter.isEmpty())
        return true;
    const QString Ext = ExtWithDot(Info.fileName()).toUpper();
    // Parts are separated by "|", as in ".xml|.bmp". The test is "contains", not "equals": ".xml"
    // accepts "a.XML" and also "a.xmlx". A file without extension fails it.
    for (const QString& Part : FFilter.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        if (Ext.contains(Part.trimmed().toUpper()))
            return true;
    return false;
}

// Keeps the event loop running until the folder is loaded or Ms milliseconds have passed; false
// means the listing did not finish in time.
bool TXMLOpenDialog::WaitForListing(int Ms)
{
    QElapsedTimer T;
    T.start();
    while (!FLoaded && T.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Entries arrive in batches after the signal: let them settle.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return FLoaded;
}

QStringList TXMLOpenDialog::ListedPaths() const
{
    QStringList Out;
    if (FRoot == cMyComputer) {
        for (int r = 0; r < FVolumes->rowCount(); ++r)
            Out << FVolumes->item(r)->data(cPathRole).toString();
        return Out;
    }
    // Walks the proxy, so the paths come sorted and filtered as shown.
    const QModelIndex Root = lbFiles->rootIndex();
    for (int r = 0; r < FProxy->rowCount(Root); ++r)
        Out << FModel->filePath(FProxy->mapToSource(FProxy->index(r, 0, Root)));
    return Out;
}

QString TXMLOpenDialog::SelectedPath() const
{
    const QModelIndex I = lbFiles->currentIndex();
    // The view can have a current entry that is not selected, so both are checked.
    if (!I.isValid() || !lbFiles->selectionModel() || !lbFiles->selectionModel()->isSelected(I))
        return {};
    if (I.data(cPathRole).isValid())
        return I.data(cPathRole).toString();
    return FModel->filePath(FProxy->mapToSource(I));
}

void TXMLOpenDialog::SelectPath(const QString& APath)
{
    // The volume list is not backed by the file model, so there is no index to select.
    if (FRoot == cMyComputer)
        return;
    const QModelIndex I = FProxy->mapFromSource(FModel->index(APath));
    // A path that the filter hides has no proxy index and leaves the selection as it was.
    if (I.isValid())
        lbFiles->setCurrentIndex(I);
}

// Rebuilds FFileName from the folder, the typed name and the former extension. In folder "/d" with
// former name "/old/Test.xml" and "New" in the field, the result is "/d/New.xml"; with "New.XML"
// typed it is "/d/New.XML".
void TXMLOpenDialog::UpdateFileName()
{
    const QString P = Path();
    // Taken before the next step, which strips the extension from a name that is no existing file.
    QString X = ExtWithDot(FFileName);
    if (!QFileInfo(FFileName).isFile())
        FFileName = JoinPath(P, QFileInfo(FFileName).completeBaseName());
    lbFileName->setText(jx::foundation::ShortenFileName(FFileName, 2, true, QStringLiteral(".xml"), false));
    const QString N = cbFileName->Caption().trimmed();
    if (N.contains(X, Qt::CaseInsensitive))
        X.clear(); // the typed name brings its extension
    FFileName = JoinPath(P, N) + X;
    ShowPreview();
}

int TXMLOpenDialog::PreviewKind() const
{
    // Asks for visibility relative to the dialog, so the answer also holds while the dialog itself
    // is not shown.
    if (WebBrowser1->isVisibleTo(this))
        return 1;
    if (imViewBMP->isVisibleTo(this))
        return 2;
    return 0;
}

void TXMLOpenDialog::ShowPreview()
{
    // Both views are hidden first; a folder, a new name or an unknown kind of file then leaves the
    // preview empty.
    WebBrowser1->hide();
    imViewBMP->hide();
    const QString Sel = SelectedPath();
    if (Sel.isEmpty() || !QFileInfo(Sel).isFile() || !QFileInfo(FFileName).isFile())
        return;
    if (jx::foundation::SameFileExt(FFileName, QStringLiteral(".XML"))) {
        QFile F(FFileName);
        QString Html, Error;
        // If rendering fails, its error text takes the place of the document.
        if (F.open(QIODevice::ReadOnly) && jx::document::TDocRenderer::RenderDocument(F.readAll(), Html, &Error))
            WebBrowser1->setHtml(Html);
        else
            WebBrowser1->setPlainText(Error);
        WebBrowser1->show();
    } else if (jx::foundation::SameFileExt(FFileName, QStringLiteral(".BMP"))) {
        QPixmap Pic;
        if (Pic.load(FFileName)) {
            imViewBMP->setPixmap(Pic);
            imViewBMP->show();
        }
    }
}

void TXMLOpenDialog::lbFilesClick(const QString& APath)
{
    const QFileInfo I(APath);
    SelectPath(APath);
    // A single click on a folder does not enter it; the double click does.
    if (I.isDir()) {
        UpdateFileName();
        return;
    }
    FFileName = APath;
    lbFileName->setText(APath);
    cbFileName->SetCaption(BaseNameOf(APath));
    ShowPreview();
}

// On a folder this moves into it; on a file it selects the file and confirms it in one go.
void TXMLOpenDialog::lbFilesDblClick(const QString& APath)
{
    if (APath.isEmpty()) {
        UpdateFileName();
    } else if (QFileInfo(APath).isDir()) {
        SetPath(APath);
        UpdateFileName();
    } else {
        lbFilesClick(APath);
        ConfirmSelected();
    }
}

void TXMLOpenDialog::cbFileNameChange()
{
    const QString N = cbFileName->Caption().trimmed();
    // A name with a slash is taken as a path: "sub/Test.xml" in folder "/d" becomes
    // "/d/sub/Test.xml", and the list then moves to "/d/sub" if that folder exists.
    const QString Full = N.contains(QLatin1Char('/')) && !QDir::isAbsolutePath(N) ? JoinPath(Path(), N) : N;
    if (!jx::foundation::IsValidFileName(Full)) {
        Message(Fmt(XMLDialogTexts().SErrInvalidFileName, N));
        // An invalid entry is thrown away and the field shows the last good name again.
        cbFileName->SetCaption(BaseNameOf(FFileName));
        return;
    }
    if (N.contains(QLatin1Char('/')))
        SetPath(QFileInfo(Full).absolutePath());
    cbFileName->SetCaption(BaseNameOf(N));
    const QString Name = cbFileName->Caption();
    if (!Name.isEmpty())
        for (const QString& P : ListedPaths())
            if (QFileInfo(P).fileName().startsWith(Name, Qt::CaseInsensitive)) {
                // Marks the first listed entry that begins with the typed name, so "Te" may mark
                // "Test.xml". Setting the current entry does not emit clicked, and FFileName is
                // built from the typed name below.
                SelectPath(P);
                break;
            }
    FFileName = JoinPath(Path(), Name + ExtWithDot(FFileName));
    UpdateFileName();
}

void TXMLOpenDialog::bnDirUpClick()
{
    // The volume list is the topmost level.
    if (FRoot == cMyComputer)
        return;
    QDir D(FRoot);
    if (D.cdUp())
        SetRoot(D.absolutePath());
    else
        SetRoot(cMyComputer);
    UpdateFileName();
}

void TXMLOpenDialog::bnHomeFolderClick()
{
    SetRoot(FHomeFolder);
    UpdateFileName();
}

void TXMLOpenDialog::bnMyComputerClick()
{
    SetRoot(cMyComputer);
    UpdateFileName();
}

void TXMLOpenDialog::bnNewClick()
{
    const TXMLDialogTexts& T = XMLDialogTexts();
    // In the volume list there is no folder to create one in.
    if (Path().isEmpty())
        return;
    QString Name = T.SNewFolder;
    if (!UiServices().InputQuery(T.SCreateDir, T.SDirName, Name) || Name.trimmed().isEmpty())
        return;
    Name = Name.trimmed();
    // One folder inside the shown one: no separators, no way up.
    if (Name.contains(QLatin1Char('/')) || Name == QLatin1String("..") || !QDir(Path()).mkdir(Name)) {
        Message(T.SErrCreateDir);
        return;
    }
    static_cast<TFilterProxy*>(FProxy)->Refilter();
}

QStringList TXMLOpenDialog::History() const
{
    return cbFileName->Items();
}

void TXMLOpenDialog::SetHistory(const QStringList& Names)
{
    // Drops blank lines and exact repeats, keeping the first, and stops at cMaxHistory. Letter
    // case counts here, since two paths may differ in it alone.
    QStringList L;
    for (const QString& N : Names)
        if (!N.trimmed().isEmpty() && !L.contains(N, Qt::CaseSensitive) && L.size() < cMaxHistory)
            L << N;
    cbFileName->SetItems(L);
}

void TXMLOpenDialog::SetCFGFileName(const QString& Value)
{
    // The name is kept even if the file cannot be read: the present history stays, and the next
    // SaveHistory writes to the new place.
    FCFGFileName = Value;
    QFile F(Value);
    if (!F.open(QIODevice::ReadOnly))
        return;
    const QString Text = jx::platform::DecodeText(F.readAll());
    SetHistory(Text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts));
}

void TXMLOpenDialog::RememberName(const QString& AFile)
{
    // Stored as an absolute path, so that it holds in any folder. Removing it first moves a known
    // name to the front instead of listing it twice.
    const QString Full = QFileInfo(AFile).absoluteFilePath();
    QStringList L = History();
    L.removeAll(Full);
    L.prepend(Full);
    SetHistory(L);
    SaveHistory();
}

void TXMLOpenDialog::SaveHistory()
{
    // Without a file name the history lives in memory only.
    if (FCFGFileName.isEmpty())
        return;
    QByteArray Data;
    for (const QString& N : History())
        Data += N.toUtf8() + "\r\n";
    jx::platform::WriteFileAtomic(FCFGFileName, Data);
}

void TXMLOpenDialog::bnOpenClick()
{
    // Opening needs an existing file; a folder or a new name gives a message and the dialog stays
    // open.
    if (!QFileInfo(FFileName).isFile()) {
        Message(Fmt(XMLDialogTexts().SFileNotExists, FFileName));
        return;
    }
    RememberName(FFileName);
    done(1);
}

void TXMLOpenDialog::bnCancelClick()
{
    done(2);
}

// ---------------------------------------------------------------- TXMLSaveDialog

TXMLSaveDialog::TXMLSaveDialog(QWidget* AOwner) : TXMLOpenDialog(AOwner)
{
    setObjectName(QStringLiteral("XMLSaveDialog"));
    setWindowTitle(XMLDialogTexts().SSaveFile);
    // The maximum is raised before the minimum, because the base constructor left it at 0, below
    // the new minimum.
    bnOpen->SetStateMax(1);
    bnOpen->SetStateMin(1);
    bnOpen->SetState(1);
}

void TXMLSaveDialog::showEvent(QShowEvent* E)
{
    bnOpen->SetStateMax(1);
    bnOpen->SetStateMin(1);
    bnOpen->SetState(1);
    // Goes straight to QDialog and past TXMLOpenDialog::showEvent, which would turn the button
    // back to "Open".
    QDialog::showEvent(E);
}

void TXMLSaveDialog::bnSaveClick()
{
    // Takes over what stands in the name field before FFileName is checked.
    cbFileNameChange();
    if (!jx::foundation::IsValidFileName(FFileName) || QFileInfo(FFileName).isDir()) {
        Message(Fmt(XMLDialogTexts().SErrInvalidFileName, FFileName));
        return;
    }
    if (!FFileName.isEmpty())
        RememberName(FFileName);
    // An existing file needs the operator's consent; without it the dialog stays open for another
    // name.
    if (QFileInfo::exists(FFileName) &&
        jx::foundation::AskOkCancel(Fmt(XMLDialogTexts().SErrFileExists, FFileName)) != jx::platform::mrOk)
        return;
    done(1);
}

} // namespace jx::document::ui
