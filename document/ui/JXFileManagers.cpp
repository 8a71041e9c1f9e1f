/*
 * Carries out the operator's file actions on the one open test document. New, template and load
 * first settle unsaved changes through CheckIfFileSaved, then get a name from AskSaveName, change
 * the document and inform the pages. A write message makes the pages put their state into the
 * document, a read message makes them take it from there, so the order of the two decides whose
 * data survives. CopyAllFiles does the work of both Save As and the stick copy. LastFiles is
 * updated once the document carries its new name, because AddNewFileName reads the name from the
 * document.
 */
#include "document/ui/JXFileManagers.h"

#include "platform/MessageIds.h"
#include "document/QVXML.h"
#include "document/ui/XMLDialogs.h"
#include "foundation/JXConsts.h"
#include "foundation/WinTools.h"
#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"
#include "platform/TextCodec.h"
#include "platform/UiServices.h"
#include "touchui/PanelButton.h"
#include "touchui/QVConsts.h"
#include "platform/ui/ProgramFont.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace jx::document::ui {

namespace JXConsts = jx::foundation::JXConsts;
using jx::platform::UiServices;

namespace {

// A message text with its one "%s" filled in.
QString Fmt(const QString& Text, const QString& Arg)
{
    return jx::platform::Format(Text, {Arg});
}

void Message(const QString& Text)
{
    UiServices().MessageBox(Text, QString(), {jx::platform::mbOK}, jx::platform::mtError, jx::platform::mbOK);
}

// Cuts just the last extension: "/d/a.b.xml" gives "/d/a.b". Companion files are named by
// appending to this result.
QString NoExt(const QString& File)
{
    const QFileInfo I(File);
    return I.path() + QLatin1Char('/') + I.completeBaseName();
}

// A file's bytes kept aside and put back later (the original of Save As).
struct TKeptFile {
    QString Path;
    bool Existed = false;
    QByteArray Bytes;
    explicit TKeptFile(const QString& P) : Path(P)
    {
        QFile F(P);
        Existed = F.open(QIODevice::ReadOnly);
        if (Existed)
            Bytes = F.readAll();
    }
    // A file that was not there before is removed again.
    bool Restore() const
    {
        if (!Existed)
            return !QFile::exists(Path) || QFile::remove(Path);
        // Unchanged bytes are not written again. Otherwise the read handle is closed before the
        // atomic write replaces the file.
        QFile F(Path);
        if (F.open(QIODevice::ReadOnly) && F.readAll() == Bytes)
            return true;
        F.close();
        return jx::platform::WriteFileAtomic(Path, Bytes);
    }
};

// The pictures' names in the document follow its file: the JX section's
// JPEGName is the file's base name and each picture is that name with its
// number. Nothing is created in a document without them.
void NamePictures(jx::document::TQVXML& ADoc, const QString& AFrom, const QString& ATo)
{
    if (!ADoc.Data().HasChild("JX") || !ADoc.JX().HasChild("Setup"))
        return;
    const auto Setup = ADoc.JX().Setup();
    if (Setup.HasChild("JPEGName"))
        Setup.JPEGName().SetValue(ATo);
    // An empty AFrom would count as a prefix of every picture name and put ATo in front of them
    // all, so the pictures are left alone then.
    if (AFrom.isEmpty() || AFrom == ATo)
        return;
    const auto& Files = Setup.JPEGFiles();
    for (int i = 0; i < Files.Count(); ++i) {
        const auto Item = Files.Items(i);
        const QString V = Item.GetValue();
        // Swaps the prefix and keeps the rest: with AFrom "Test" and ATo "Copy", "Test3.jpg"
        // becomes "Copy3.jpg". A name that does not begin with AFrom stays as it is.
        if (V.startsWith(AFrom, Qt::CaseInsensitive))
            Item.SetValue(ATo + V.mid(AFrom.size()));
    }
}

// The base name the document's pictures carry now.
QString PictureBase(jx::document::TQVXML& ADoc)
{
    if (ADoc.Data().HasChild("JX") && ADoc.JX().HasChild("Setup") && ADoc.JX().Setup().HasChild("JPEGName"))
        return ADoc.JX().Setup().JPEGName().GetValue();
    // Without a stored JPEGName the document's own file name serves as the base, for example
    // "Test" for "/d/Test.xml".
    return QFileInfo(ADoc.GetFileName()).completeBaseName();
}

std::unique_ptr<TXMLOpenDialog>& SharedOpen()
{
    // Created on first use and empty until CreateSharedDialogs fills it. The pointer outlives the
    // application object, the dialog in it must not, hence FreeSharedDialogs.
    static std::unique_ptr<TXMLOpenDialog> D;
    return D;
}
std::unique_ptr<TXMLSaveDialog>& SharedSave()
{
    static std::unique_ptr<TXMLSaveDialog> D;
    return D;
}

} // namespace

// Returns the dialog's result code. AskSaveName takes 1 as a chosen name and any other value as
// cancelled.
std::function<int(QDialog& ADialog)> TJXFileManager::ExecDialog = [](QDialog& D) { return D.exec(); };

namespace {
// The shared dialogs go with the application, while it still exists.
void FreeSharedDialogs()
{
    SharedOpen().reset();
    SharedSave().reset();
}
void CreateSharedDialogs()
{
    if (SharedOpen() && SharedSave())
        return;
    // Registered just when both are empty, so one creation round adds one routine. Qt runs it
    // while the application object is being destroyed; after that both pointers are empty again,
    // and a new application would register anew.
    if (!SharedOpen() && !SharedSave())
        qAddPostRoutine(FreeSharedDialogs);
    if (!SharedOpen())
        SharedOpen() = std::make_unique<TXMLOpenDialog>();
    if (!SharedSave())
        SharedSave() = std::make_unique<TXMLSaveDialog>();
}
} // namespace

TXMLOpenDialog* TJXFileManager::OpenDialog()
{
    CreateSharedDialogs();
    return SharedOpen().get();
}

TXMLSaveDialog* TJXFileManager::SaveDialog()
{
    CreateSharedDialogs();
    return SharedSave().get();
}

TJXFileManager::TJXFileManager(IFileManagerHost& AHost, QWidget* AOwner, jx::platform::TMountSource AMounts)
    : QDialog(AOwner), FHost(AHost)
{
    setObjectName(QStringLiteral("JXFileManager"));
    setWindowTitle(QStringLiteral("File Manager"));
    setFont(QFont(jx::platform::ProgramFontFamily()));
    resize(266, 517);
    auto* L = new QVBoxLayout(this);
    // Each call appends to the layout, so the order of the calls below is the order on the screen.
    auto Button = [&](const char* Name, const QString& Caption) {
        auto* B = new jx::touchui::TPanelButton(this);
        B->setObjectName(QString::fromLatin1(Name));
        B->SetCaption(Caption);
        B->setFixedSize(260, 44);
        L->addWidget(B);
        return B;
    };
    auto Separator = [&] {
        auto* F = new QFrame(this);
        F->setFrameShape(QFrame::HLine);
        F->setFrameShadow(QFrame::Sunken);
        L->addWidget(F);
    };
    bnNewTest = Button("bnNewTest", QStringLiteral("New"));
    bnLoadFromTemplate = Button("bnLoadFromTemplate", QStringLiteral("New based on Template"));
    Separator();
    bnLoad = Button("bnLoad", QStringLiteral("Load"));
    bnSave = Button("bnSave", QStringLiteral("Save"));
    bnSaveAs = Button("bnSaveAs", QStringLiteral("Save As"));
    bnCopyToUSB = Button("bnCopyToUSB", QStringLiteral("Copy to USB Stick"));
    Separator();
    bnPrint = Button("bnPrint", QString());
    // The button's state picks the caption: 0 is the plain "Report", 1 and 2 are the choices that
    // bnPrintClick acts on. Reordering the items changes what a choice does.
    bnPrint->SetCaptionItems({QStringLiteral("\"Report\",94"), QStringLiteral("\"Show Report\",94"),
                              QStringLiteral("\"Show Actual Diagram\",94")});
    bnPrint->SetPopup(true);
    // Built without caption and hidden; FormShow fills and shows those that have an entry in
    // LastFiles.
    for (int i = 0; i < 3; ++i) {
        bnHis[i] = Button(i == 0 ? "bnHis1" : i == 1 ? "bnHis2" : "bnHis3", QString());
        bnHis[i]->hide();
        // The index is captured by value, since the loop variable is gone by the time of a click.
        bnHis[i]->OnClick = [this, i](jx::touchui::TPanelButton*) { bnHisClick(i); };
    }
    // The way out by touch, with or without a window manager.
    Separator();
    bnClose = Button("bnClose", QStringLiteral("Close"));
    bnClose->OnClick = [this](jx::touchui::TPanelButton*) { reject(); };
    bnNewTest->OnClick = [this](jx::touchui::TPanelButton*) { bnNewTestClick(); };
    bnLoadFromTemplate->OnClick = [this](jx::touchui::TPanelButton*) { bnLoadFromTemplateClick(); };
    bnLoad->OnClick = [this](jx::touchui::TPanelButton*) { bnLoadClick(); };
    bnSave->OnClick = [this](jx::touchui::TPanelButton*) { bnSaveClick(); };
    bnSaveAs->OnClick = [this](jx::touchui::TPanelButton*) { bnSaveAsClick(); };
    bnCopyToUSB->OnClick = [this](jx::touchui::TPanelButton*) { bnCopyToUSBClick(); };
    bnPrint->OnClick = [this](jx::touchui::TPanelButton* B) { bnPrintClick(B->State()); };

    USBDriveDetect1 = new jx::foundation::TUSBDriveDetect(this, AMounts);
    USBDriveDetect1->SetOnUSBArrival([this](jx::foundation::TUSBDriveDetect*) { bnCopyToUSB->setEnabled(true); });
    // After a removal the drives are asked again, because another stick may still be plugged in.
    USBDriveDetect1->SetOnUSBRemove(
        [this](jx::foundation::TUSBDriveDetect* D) { bnCopyToUSB->setEnabled(!D->FindUSBDrive().isEmpty()); });
    // Only a removable drive is a stick.
    bnCopyToUSB->setEnabled(!USBDriveDetect1->FindUSBDrive().isEmpty());

    // Comes before the first OpenDialog call here: that call may create the shared dialogs, and
    // the save dialog copies its title from these texts when it is built.
    TXMLOpenDialog::TranslateTexts([this](const QString& ASection, const QString& AName, QString& AValue) {
        return FHost.MakeText(ASection, AName, AValue);
    });
    OpenDialog()->SetHomeFolder(FHost.DataPath());
    SaveDialog()->SetHomeFolder(FHost.DataPath());
    LastFilesName = FHost.AppDataFolder() + QStringLiteral("LastFiles.cfg");
    QFile F(LastFilesName);
    if (F.open(QIODevice::ReadOnly)) {
        const QString Text = jx::platform::DecodeText(F.readAll());
        // Accepts both line endings and skips empty lines. Of two entries that differ in case
        // alone the first stays, and reading stops adding at cMaxLastFiles, so a longer file does
        // no harm to the limit.
        for (const QString& Line : Text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts))
            if (!LastFiles.contains(Line, Qt::CaseInsensitive) && LastFiles.size() < cMaxLastFiles)
                LastFiles << Line;
    }
}

TJXFileManager::~TJXFileManager() = default;

void TJXFileManager::showEvent(QShowEvent* E)
{
    // The history buttons are refreshed at every show, before the dialog appears, since LastFiles
    // may have changed since the last time.
    FormShow();
    QDialog::showEvent(E);
}

void TJXFileManager::FormShow()
{
    // Three buttons face a list of up to four entries; the fourth is kept in the list without a
    // button. Button k stands for LastFiles[k], which is the index bnHisClick hands on.
    for (int k = 0; k < 3; ++k) {
        bnHis[k]->hide();
        if (k >= LastFiles.size())
            continue;
        const QString Shown =
            jx::foundation::ShortenFileName(LastFiles[k], k == 0 ? 1 : 0, true, QStringLiteral(".xml"), false);
        bnHis[k]->SetCaptionItems({QStringLiteral("\"%1\", -1").arg(Shown)});
        bnHis[k]->SetState(0);
        // An entry whose file is gone stays visible but disabled, so that the remaining buttons
        // keep their matching index.
        bnHis[k]->setEnabled(QFileInfo(LastFiles[k]).isFile());
        bnHis[k]->show();
    }
}

void TJXFileManager::SetStartup(bool IsStartup)
{
    bnSaveAs->setEnabled(!IsStartup);
    bnPrint->setEnabled(!IsStartup);
}

void TJXFileManager::Send(uint32_t AMsg, intptr_t AWParam) { FHost.NotifyPages(AMsg, AWParam); }

bool TJXFileManager::IsDefaultNamed() const
{
    // Folder, extension and letter case do not count. A document with the default name has not
    // been given a name by the operator yet, so saving it goes through Save As.
    return QFileInfo(FHost.Document().GetFileName()).completeBaseName().compare(FHost.DefaultDocName(),
                                                                                 Qt::CaseInsensitive) == 0;
}

QString TJXFileManager::RemovableRootOf(const QString& AFile)
{
    const QString Abs = QFileInfo(AFile).absoluteFilePath();
    for (const QString& D : jx::platform::RemovableDrives()) {
        // The closing slash keeps sibling mounts apart: without it "/media/a" would also match
        // "/media/ab/Test.xml".
        const QString Root = D.endsWith(QLatin1Char('/')) ? D : D + QLatin1Char('/');
        if (Abs.startsWith(Root))
            return Root;
    }
    // The detector works on the mount source given to the constructor, which can differ from the
    // list above, so its drive is tested as well.
    if (!USBDriveDetect1->FindUSBDrive().isEmpty()) {
        QString Root = USBDriveDetect1->FindUSBDrive();
        if (!Root.endsWith(QLatin1Char('/')))
            Root += QLatin1Char('/');
        if (Abs.startsWith(Root))
            return Root;
    }
    return {};
}

bool TJXFileManager::AskSaveName(const QString& ACaption, const QString& AFolder, const QString& AProposal,
                                 QString& AName, bool ASave)
{
    // Cleared first, so that AName stays empty on cancel in both branches; callers test for that.
    AName.clear();
    if (FHost.TouchScreen()) {
        TXMLOpenDialog* D = ASave ? static_cast<TXMLOpenDialog*>(SaveDialog()) : OpenDialog();
        // The dialog's name history is read from the same file that holds LastFiles, and the
        // dialog writes it there when a name is confirmed.
        D->SetCFGFileName(LastFilesName);
        // Folder and filter go in before the name: SetFileName completes a relative name with the
        // current folder and uses the filter to work out the base name shown in the field.
        D->SetPath(AFolder);
        D->SetFilter(QStringLiteral(".xml"));
        D->setWindowTitle(ACaption);
        D->SetFileName(AProposal);
        const int R = ExecDialog(*D);
        if (R == 1)
            AName = D->FileName();
        return R == 1;
    }
    // The standard dialogs take the proposal and hand back the choice in the same variable, so a
    // local copy keeps a cancelled proposal out of AName.
    QString Name = AProposal;
    const bool Ok = ASave ? UiServices().SaveFileName(ACaption, JXConsts::SXMLFilter(), AFolder, Name)
                          : UiServices().OpenFileName(ACaption, JXConsts::SXMLFilter(), AFolder, Name);
    if (Ok)
        AName = Name;
    return Ok;
}

bool TJXFileManager::LoadDocument(const QString& AFile)
{
    if (FHost.Document().Load(AFile))
        return true;
    Message(Fmt(JXConsts::SErrOpenFile(), AFile));
    return false;
}

void TJXFileManager::SaveLastFiles()
{
    QByteArray Data;
    // UTF-8 with one path per line, the form the constructor reads back.
    for (const QString& F : LastFiles)
        Data += F.toUtf8() + "\r\n";
    jx::platform::WriteFileAtomic(LastFilesName, Data);
}

void TJXFileManager::AddNewFileName()
{
    // Call this after the document has received its final file name; the entry is taken from
    // there.
    const QString F = QFileInfo(FHost.Document().GetFileName()).absoluteFilePath();
    // Runs backwards so that a removal does not shift entries still to be visited. An entry
    // already listed thus moves to the front: with four entries, one of them F, three remain,
    // nothing is dropped and the list has four again. A new F pushes out the last one.
    for (int i = LastFiles.size() - 1; i >= 0; --i)
        if (LastFiles[i].compare(F, Qt::CaseInsensitive) == 0)
            LastFiles.removeAt(i);
    while (LastFiles.size() >= cMaxLastFiles)
        LastFiles.removeLast();
    LastFiles.prepend(F);
    SaveLastFiles();
}

// Settles unsaved changes before another document takes over. A missing saved-state copy means
// there is nothing to ask, and the answer is 0. Otherwise the result is mrYes, mrNo, mrCancel or,
// for a default-named document, what Save As left in SaveAsResult. Callers stop on mrCancel and go
// on with everything else.
int TJXFileManager::CheckIfFileSaved()
{
    jx::document::TQVXML& Doc = FHost.Document();
    const QString F = Doc.GetFileName();
    if (!QFile::exists(F + Doc.XMLSaveExtension))
        return 0;
    switch (jx::foundation::AskYesNoCancel(Fmt(JXConsts::SMsgFileNotSavedBefore(), F))) {
    case jx::platform::mrYes:
        if (IsDefaultNamed()) {
            bnSaveAsClick();
            return SaveAsResult;
        }
        // The writer stores on its posted message: the open test is saved
        // now, before another one can be opened.
        Send(WM_DOC_WRITE, 8);
        // Several passes give messages that are posted while others are being handled their turn
        // too, before KeepChanges takes the file as the new saved state.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        Doc.KeepChanges(F);
        FHost.SettingsChanged();
        return jx::platform::mrYes;
    case jx::platform::mrNo:
        // The changes are dropped: the file goes back to its saved state and
        // the pages read it again, so that no later store writes them anew.
        if (DoRestoreFile(F) && LoadDocument(F)) {
            // The JX name follows the file's base name after each load, and must be set before the
            // pages read the document.
            Doc.JX().SetName(QFileInfo(F).completeBaseName());
            Send(WM_DOC_READ, 1);
        }
        return jx::platform::mrNo;
    // Any other answer, such as closing the box, counts as cancel and leaves document and files
    // untouched.
    default:
        return jx::platform::mrCancel;
    }
}

bool TJXFileManager::DoRestoreFile(const QString& AFileName)
{
    // The saved-state copy replaces the working file in one rename: a failure
    // leaves both files as they were.
    return FHost.Document().RestoreFile(AFileName);
}

// Deals with a saved-state copy lying beside AFile, the sign of changes not yet saved. True means
// the operator kept those changes; false means there was no copy, or the question was about
// abandoning, or the file was restored. The callers here load the file afterwards, so the result
// decides nothing for them.
bool TJXFileManager::CheckFileToRestore(const QString& AFile, bool AbandonChangement)
{
    jx::document::TQVXML& Doc = FHost.Document();
    if (!QFile::exists(AFile + Doc.XMLSaveExtension))
        return false;
    auto RestoreAndLoad = [&] {
        if (DoRestoreFile(AFile) && LoadDocument(AFile)) {
            Doc.JX().SetName(QFileInfo(AFile).completeBaseName());
            Send(WM_DOC_READ, 1);
        }
    };
    // Reopening the current document: "no" leaves the working file and its saved-state copy as
    // they are.
    if (AbandonChangement) {
        if (jx::foundation::AskYesNo(Fmt(JXConsts::SMsgAbandonChangements(), AFile)) == jx::platform::mrYes)
            RestoreAndLoad();
        return false;
    }
    if (jx::foundation::AskYesNo(Fmt(JXConsts::SMsgFileNotSaved(), AFile)) == jx::platform::mrYes) {
        if (QFile::exists(AFile))
            Doc.KeepChanges(AFile);
        return true;
    }
    RestoreAndLoad();
    return false;
}

bool TJXFileManager::CopyAllFiles(const QString& ADest, bool ATakeName)
{
    jx::document::TQVXML& Doc = FHost.Document();
    // The override cursor is a stack in Qt, so each way out of this method has to restore it once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString F = Doc.GetFileName();
    const QString Dest = jx::foundation::AddFileExt(ADest, Doc.FileExtension());
    const QString SrcDir = QFileInfo(F).path() + QLatin1Char('/');
    const QString DestDir = QFileInfo(Dest).path() + QLatin1Char('/');
    // The pages put their state into the document; the writer stores it in
    // F as well (as a continuous store, so that F's saved state stays what
    // it is), but F keeps its files: they are put back below.
    const TKeptFile KeepDoc(F), KeepCsv(NoExt(F) + QStringLiteral(".csv")), KeepSave(F + Doc.XMLSaveExtension),
        KeepBackup(Doc.BackupFileName(F));
    // The four files above are read before this message, since handling it may rewrite them.
    Send(WM_DOC_WRITE, 1);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    bool Ok = KeepDoc.Restore() && KeepCsv.Restore() && KeepSave.Restore() && KeepBackup.Restore();

    // A reused destination loses the pictures of an earlier document.
    int Pictures = 0;
    try {
        Pictures = std::max(0, Doc.JX().Setup().JPEGCount().GetValue());
    } catch (...) {
        // no picture count in the document
    }
    const QString DestBase = QFileInfo(Dest).completeBaseName();
    // With destination "Copy.xml" and 2 pictures, "Copy3.jpg" goes, while "Copy2.jpg" stays to be
    // replaced below and "Copy.jpg" does not match for want of a number. The name is escaped
    // because it may hold characters with a meaning in patterns.
    const QRegularExpression Pic(QStringLiteral("^%1(\\d+)\\.jpg$").arg(QRegularExpression::escape(DestBase)),
                                 QRegularExpression::CaseInsensitiveOption);
    for (const QString& N : QDir(DestDir).entryList(QDir::Files)) {
        const auto M = Pic.match(N);
        if (M.hasMatch() && M.captured(1).toInt() > Pictures)
            QFile::remove(DestDir + N);
    }
    // The document itself: an explicit save, so no saved-state copy and no
    // backup remain beside it. The copy carries its own name in the JX
    // section and its pictures' names, as every store writes them; the open
    // document keeps F's unless it takes the copy's name.
    const QString JXName = Doc.JX().GetName();
    // Both old names are noted before the renaming below, as they are needed to undo it.
    const QString OldPictures = PictureBase(Doc);
    Doc.JX().SetName(DestBase);
    NamePictures(Doc, OldPictures, DestBase);
    const bool Saved = ATakeName ? Doc.Save(Dest, true, false) : Doc.SaveCopy(Dest, true);
    // Undoes the renaming after a failure and after a plain copy. NamePictures gets its arguments
    // swapped, so "Copy3.jpg" turns into "Test3.jpg" again.
    if (!Saved || !ATakeName) {
        Doc.SetFileName(F);
        Doc.JX().SetName(JXName);
        NamePictures(Doc, DestBase, OldPictures);
    }
    if (Saved && ATakeName) {
        // The unsaved changes went with the copy: the original goes back to
        // its last saved state.
        DoRestoreFile(F);
    }
    if (!Saved) {
        // Without the document its companions have nothing to go with.
        QApplication::restoreOverrideCursor();
        return false;
    }
    if (Ok && !FHost.SaveAsCSV(Dest))
        Ok = false;
    QStringList Copied{Dest};
    auto CopyOver = [&](const QString& Src, const QString& Dst) {
        // Source and destination can be the same file, for instance company.jpg when saving into
        // the same folder. Removing the destination first would then delete the source.
        if (!QFile::exists(Src) || QFileInfo(Src).absoluteFilePath() == QFileInfo(Dst).absoluteFilePath())
            return;
        QFile::remove(Dst);
        // The copier reports its own failures and answers false in any case;
        // a companion that did not come along does not fail the document.
        FHost.DoCopyFile(Src, Dst);
        // The old destination was removed above, so a file found here came from this copy.
        if (QFile::exists(Dst))
            Copied << Dst;
    };
    // Pictures are numbered from 1 and take the new base name: "/d/Test2.jpg" goes to
    // "/usb/Copy2.jpg".
    for (int i = 1; i <= Pictures; ++i)
        CopyOver(NoExt(F) + QString::number(i) + QStringLiteral(".jpg"), NoExt(Dest) + QString::number(i) + QStringLiteral(".jpg"));
    // These two keep their own names, as they are shared by the documents of a folder; only the
    // folder changes.
    CopyOver(SrcDir + QFileInfo(Doc.CompanyFile).fileName(), DestDir + QFileInfo(Doc.CompanyFile).fileName());
    CopyOver(SrcDir + QFileInfo(Doc.XSLStyleSheetFile).fileName(), DestDir + QFileInfo(Doc.XSLStyleSheetFile).fileName());
    // Flushing the copies lets the operator pull the stick soon after; a failed flush makes the
    // result false.
    for (const QString& C : Copied)
        if (!jx::foundation::FlushFile(C))
            Ok = false;
    QApplication::restoreOverrideCursor();
    return Ok;
}

void TJXFileManager::bnNewTestClick()
{
    if (CheckIfFileSaved() == jx::platform::mrCancel)
        return;
    QString Name;
    const QString Proposal = FHost.DataPath() + JXConsts::SNewTest() + QStringLiteral(".xml");
    if (!AskSaveName(FHost.TouchScreen() ? QStringLiteral("Save New Test As") : JXConsts::SNewTest(), FHost.DataPath(),
                     Proposal, Name, true) ||
        Name.trimmed().isEmpty())
        return;
    jx::document::TQVXML& Doc = FHost.Document();
    // The pages write while the document still carries the old name. Only after WM_NEW_DOC does it
    // get the new one, so the old test's state does not end up in the new file.
    Send(WM_DOC_WRITE, 16);
    Send(WM_NEW_DOC, 0);
    Doc.SetFileName(Name);
    Doc.JX().SetName(QFileInfo(Name).completeBaseName());
    Send(WM_DOC_READ, 1);
    Send(WM_DOC_WRITE, 8);
    AddNewFileName();
    accept();
}

void TJXFileManager::bnLoadFromTemplateClick()
{
    if (CheckIfFileSaved() == jx::platform::mrCancel)
        return;
    QString Name;
    if (!AskSaveName(JXConsts::SNewBasedOnTemplate(), FHost.TemplatesPath(),
                     FHost.TemplatesPath() + JXConsts::SNewTest() + QStringLiteral(".xml"), Name, false) ||
        Name.trimmed().isEmpty())
        return;
    // The new test goes into the data folder (a template from a removable
    // drive into the working folder), never onto the template itself.
    const QString Folder = RemovableRootOf(Name).isEmpty() ? FHost.DataPath() : FHost.WorkingPath();
    // The template's file name is kept for the new test. If that name is taken or is the template
    // itself, UniqueFileName supplies a free one.
    QString Target = Folder + QFileInfo(Name).fileName();
    if (QFileInfo(Target).absoluteFilePath() == QFileInfo(Name).absoluteFilePath() || QFile::exists(Target))
        Target = jx::foundation::UniqueFileName(Target);
    jx::document::TQVXML& Doc = FHost.Document();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!LoadDocument(Name)) {
        QApplication::restoreOverrideCursor();
        return;
    }
    // Renamed right after loading, before any message can make the pages store, so that no store
    // reaches the template.
    Doc.SetFileName(Target);
    Doc.JX().SetName(QFileInfo(Target).completeBaseName());
    auto Grid = Doc.JX().MeasData().Grid();
    // Cuts the template's measured rows down to rows 0 and 1, then empties row 1: first its cells,
    // then whatever child nodes are left in it. The grid keeps its shape but carries no
    // measurement.
    Grid.SetRowCount(2);
    for (int c = 0; c < Grid.GetColCount(); ++c)
        Grid.SetCell(c, 1, QString());
    if (pugi::xml_node Row = Grid.GetRowNode(1))
        while (Row.first_child())
            Row.remove_child(Row.first_child());
    // Read before write: the pages still hold the previous test and would otherwise put it over
    // the template just loaded.
    Send(WM_DOC_READ, 1);
    Send(WM_DOC_WRITE, 16);
    AddNewFileName();
    QApplication::restoreOverrideCursor();
    accept();
}

void TJXFileManager::bnLoadClick()
{
    if (CheckIfFileSaved() == jx::platform::mrCancel)
        return;
    QString Name;
    if (FHost.TouchScreen())
        AskSaveName(JXConsts::SLoadTest(), FHost.DataPath(), QStringLiteral("*.xml"), Name, false);
    else
        AskSaveName(JXConsts::SLoadTest(), FHost.DataPath(), QString(), Name, false);
    if (Name.isEmpty())
        return;
    // The writer stores on its posted message: the open test is stored now,
    // before the document holds the one being opened (a restore of that one
    // below loads it at once).
    Send(WM_DOC_WRITE, 0);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    CheckFileToRestore(Name, false);
    if (!RemovableRootOf(Name).isEmpty()) {
        // A file on a removable drive: opened from there, a copy goes to the working folder.
        const QString Work = FHost.WorkingPath() + QFileInfo(Name).fileName();
        if (QFile::exists(Work)) {
            // On OK the working copy is replaced, but Name still points to the removable drive and
            // is what gets opened.
            if (jx::foundation::AskOkCancel(Fmt(JXConsts::SMsgFileExists(), Work)) == jx::platform::mrOk) {
                QFile::remove(Work);
                FHost.DoCopyFile(Name, Work);
            } else {
                QString Chosen;
                if (AskSaveName(JXConsts::SLoadTest(), FHost.DataPath(), Work, Chosen, FHost.TouchScreen()) &&
                    !Chosen.isEmpty()) {
                    QFile::remove(Chosen);
                    FHost.DoCopyFile(Name, Chosen);
                    // With a name of the operator's own choice the copy is opened instead of the
                    // file on the drive. A cancelled choice empties Name, which skips the load
                    // below.
                    Name = Chosen;
                } else {
                    Name.clear();
                }
            }
        } else {
            FHost.DoCopyFile(Name, Work);
        }
    }
    if (!Name.trimmed().isEmpty() && LoadDocument(Name)) {
        FHost.Document().JX().SetName(QFileInfo(Name).completeBaseName());
        Send(WM_DOC_READ, 1);
        AddNewFileName();
    }
    accept();
}

void TJXFileManager::bnSaveClick()
{
    // A default-named document is given a real name first.
    if (IsDefaultNamed()) {
        bnSaveAsClick();
        return;
    }
    jx::document::TQVXML& Doc = FHost.Document();
    const QString F = Doc.GetFileName();
    // The pages' state has to be in the document before KeepChanges and the CSV are made from it.
    Send(WM_DOC_WRITE, 8);
    Doc.KeepChanges(F);
    FHost.SaveAsCSV(F);
    FHost.SettingsChanged();
    accept();
}

void TJXFileManager::bnSaveAsClick()
{
    // Preset to cancel, so that each early return reports it to CheckIfFileSaved.
    SaveAsResult = jx::platform::mrCancel;
    jx::document::TQVXML& Doc = FHost.Document();
    const QString F = Doc.GetFileName();
    // Proposes the new-test name for a default-named document, the document's own path if its file
    // exists, and otherwise its file name inside the data folder.
    QString P = IsDefaultNamed() ? FHost.DataPath() + JXConsts::SNewTest() + QStringLiteral(".xml")
                : QFile::exists(F) ? F
                                   : FHost.DataPath() + QFileInfo(F).fileName();
    QString Name;
    // The touch dialog gets "Test.xml", from which it takes the extension; the standard dialog
    // gets "Test".
    const QString Proposal = FHost.TouchScreen() ? QFileInfo(P).fileName() : QFileInfo(P).completeBaseName();
    if (!AskSaveName(FHost.TouchScreen() ? JXConsts::SSaveAs() : QStringLiteral("Save As"), FHost.DataPath(),
                     Proposal, Name, true) ||
        Name.isEmpty())
        return;
    SaveAsResult = jx::platform::mrOk;
    P = jx::foundation::AddFileExt(Name, Doc.FileExtension());
    // A failed copy changes nothing: the original keeps its unsaved changes.
    if (!CopyAllFiles(P, true)) {
        Message(Fmt(jx::touchui::SErrWritingFile, P));
        SaveAsResult = jx::platform::mrCancel;
        return;
    }
    // The document carries its new name by now; the pages read it again, and AddNewFileName
    // records that name.
    Send(WM_DOC_READ, 0);
    AddNewFileName();
    FHost.SettingsChanged();
    accept();
}

void TJXFileManager::bnCopyToUSBClick()
{
    SaveAsResult = jx::platform::mrCancel;
    jx::document::TQVXML& Doc = FHost.Document();
    // Only a removable drive counts: any other mount (a system one among
    // them) is no stick, also on the touch screen.
    QString D = USBDriveDetect1->FindUSBDrive();
    if (D.isEmpty()) {
        Message(JXConsts::SMsgNoUSBStick());
        return;
    }
    // Mount paths are used as they are, blanks included.
    if (!D.isEmpty() && !D.endsWith(QLatin1Char('/')))
        D += QLatin1Char('/');
    // D ends with a slash here, so "/media/STICK" and "Test.xml" give "/media/STICK/Test.xml".
    const QString P = D + (IsDefaultNamed() ? JXConsts::SNewTest() + QStringLiteral(".xml")
                                            : QFileInfo(Doc.GetFileName()).fileName());
    QString Name;
    if (!AskSaveName(FHost.TouchScreen() ? JXConsts::SSaveAs() : QStringLiteral("Save As"),
                     D.isEmpty() ? QString() : QFileInfo(P).path(), P, Name, true) ||
        Name.isEmpty())
        return;
    SaveAsResult = jx::platform::mrOk;
    // The copy takes the open state along; the open document keeps its own.
    if (!CopyAllFiles(Name)) {
        Message(Fmt(jx::touchui::SErrWritingFile, Name));
        SaveAsResult = jx::platform::mrCancel;
        return;
    }
    accept();
}

void TJXFileManager::bnPrintClick(int AState)
{
    jx::document::TQVXML& Doc = FHost.Document();
    if (AState == 1) {
        Send(WM_REPORT, 0);
        accept();
    } else if (AState == 2) {
        // The pages write first, then the picture beside the document is opened: "/d/Test.xml"
        // leads to "/d/Test.jpg".
        Send(WM_DOC_WRITE, 4);
        FHost.OpenWithDesktop(NoExt(Doc.GetFileName()) + QStringLiteral(".jpg"));
        accept();
    }
    // Back to the plain "Report" caption, so that the next choice starts from state 0.
    bnPrint->SetState(0);
}

void TJXFileManager::bnHisClick(int AIndex)
{
    // Entry 0 skips this question, because reopening the current document has its own one about
    // abandoning changes, asked in CheckFileToRestore.
    if (AIndex > 0 && CheckIfFileSaved() == jx::platform::mrCancel)
        return;
    const bool Abandon = AIndex == 0 && !LastFiles.isEmpty() &&
                         LastFiles[0].compare(FHost.Document().GetFileName(), Qt::CaseInsensitive) == 0;
    LoadFileClick(AIndex, Abandon);
}

void TJXFileManager::LoadLastFile()
{
    LoadFileClick(0, false);
}

void TJXFileManager::LoadFileClick(int AIndex, bool AbandonChangement)
{
    // Just the three entries with buttons can be opened, and an index beyond a shorter list is
    // ignored.
    if (AIndex < 0 || AIndex > 2 || AIndex >= LastFiles.size())
        return;
    jx::document::TQVXML& Doc = FHost.Document();
    const QString F = LastFiles[AIndex];
    if (QFileInfo(F).isFile()) {
        CheckFileToRestore(F, AbandonChangement);
        // Loads directly instead of through LoadDocument, which would report an error before the
        // backup has been tried.
        if (Doc.Load(F)) {
            Doc.SetFileName(F);
            Doc.JX().SetName(QFileInfo(F).completeBaseName());
            Send(WM_DOC_READ, 1);
            LastFiles.move(AIndex, 0);
            SaveLastFiles();
            Doc.Loading = false;
            accept();
            return;
        }
    }
    // The backup of a missing or unreadable file.
    const QString B = Doc.BackupFileName(F);
    // The name for the error message: the file itself, or its backup if one exists and was tried
    // last.
    QString Tried = NoExt(F) + Doc.FileExtension();
    if (QFile::exists(B)) {
        Tried = B;
        if (Doc.Load(B)) {
            Doc.JX().SetName(QFileInfo(B).completeBaseName());
            // The document loaded from the backup gets a working file name again, so later stores
            // do not go into the backup.
            Doc.SetFileName(NoExt(B) + Doc.FileExtension());
            Send(WM_DOC_READ, 1);
            accept();
            return;
        }
    }
    Message(Fmt(JXConsts::SErrOpenFile(), Tried));
}

} // namespace jx::document::ui
