#pragma once
// The program's own file dialogs for touch operation: a folder box, a
// folder and file list filtered by extension, a name box with a history of
// earlier names and a preview of the selected file (a test document rendered
// with the program's style sheet, a bitmap as picture).
//
// Folders are absolute paths. The list's root may also be "rfMyComputer"
// (the mounted volumes), "rfPersonal" (the documents folder) or "rfDesktop"
// (the home folder). The name history keeps full paths, UTF-8, newest
// first, ten at most, no duplicates.
#include <QDialog>
#include <QFileInfo>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QListView;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTextBrowser;

namespace jx::touchui { class TPanelButton; class TTSComboBox; }

namespace jx::document::ui {

// Texts of section "XMLDialogs" with their English defaults.
struct TXMLDialogTexts {
    QString SFileNotExists = QStringLiteral("File :%s\r\ndoes not exists\r\nPlease select a valid file.");
    QString SSaveFile = QStringLiteral("Save File");
    QString SErrCreateDir = QStringLiteral("Not possible to Create Directory");
    QString SErrDriveNotReady = QStringLiteral("Drive : \"%s\" not ready");
    QString SErrInvalidFileName = QStringLiteral("FileName \"%s\" is not a valid filename\r\nPlease try again.");
    QString SErrFileExists = QStringLiteral("File \"%s\" already exists\r\nDo you want to replace it ?");
    QString SNewFolder = QStringLiteral("New Folder");
    QString SCreateDir = QStringLiteral("Create Directory");
    QString SDirName = QStringLiteral("Directory Name");
};
TXMLDialogTexts& XMLDialogTexts();

class TXMLOpenDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int cMaxHistory = 10;

    explicit TXMLOpenDialog(QWidget* AOwner = nullptr);
    ~TXMLOpenDialog() override;

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& Value);
    // The folder the list shows ("" while it shows the volumes).
    QString Path() const;
    // Absolute folders only; a missing folder changes nothing (and is
    // reported while the dialog is showing).
    void SetPath(const QString& Value);
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& Value);
    QString HomeFolder() const { return FHomeFolder; }
    void SetHomeFolder(const QString& Value) { FHomeFolder = Value; }
    // History file of the name box; setting it reads the history.
    QString CFGFileName() const { return FCFGFileName; }
    void SetCFGFileName(const QString& Value);
    QStringList History() const;
    void SetHistory(const QStringList& Names);
    // Reads a text of the program's language into AValue, which holds the
    // English text (false without a language: AValue untouched).
    using TMakeText = std::function<bool(const QString& ASection, const QString& AName, QString& AValue)>;
    // Reads the dialogs' texts (XMLDialogTexts, section "XMLDialogs") in the
    // program's language.
    static void TranslateTexts(const TMakeText& AMakeText);

    // Whether the list shows Info under the current filter.
    bool AcceptsEntry(const QFileInfo& Info) const;
    // Paths of the entries the list shows now, in list order.
    QStringList ListedPaths() const;
    // Waits (processing events) until the list shows the current folder.
    bool WaitForListing(int Ms = 5000);

    // Handlers.
    void UpdateFileName();
    void ShowPreview();
    void lbFilesClick(const QString& APath);
    void lbFilesDblClick(const QString& APath);
    void cbFileNameChange();
    void bnDirUpClick();
    void bnHomeFolderClick();
    void bnMyComputerClick();
    void bnNewClick();
    virtual void bnOpenClick();
    void bnCancelClick();
    // What the preview shows: 0 nothing, 1 the document, 2 the picture.
    int PreviewKind() const;

    QComboBox* scPath = nullptr;
    jx::touchui::TPanelButton *bnDirUp = nullptr, *bnNew = nullptr, *bnMyComputer = nullptr,
                              *bnHomeFolder = nullptr, *bnOpen = nullptr, *bnCancel = nullptr, *bnHelp = nullptr;
    jx::touchui::TTSComboBox* cbFileName = nullptr;
    QLabel* lbFileName = nullptr;
    QListView* lbFiles = nullptr;
    QLabel* imViewBMP = nullptr;
    QTextBrowser* WebBrowser1 = nullptr;

protected:
    void showEvent(QShowEvent* E) override;
    // The base name shown in the name box for a path.
    QString BaseNameOf(const QString& AFile) const;
    // Puts a full path on top of the history and writes the history file.
    void RememberName(const QString& AFile);
    void SaveHistory();
    virtual void ConfirmSelected() { bnOpenClick(); }
    // Root of the list: a folder path or one of the rf* names.
    void SetRoot(const QString& ARoot);
    QString SelectedPath() const;
    void SelectPath(const QString& APath);

    QString FFileName, FFilter, FHomeFolder, FCFGFileName;
    QString FRoot; // folder or "rfMyComputer"

private:
    QFileSystemModel* FModel = nullptr;
    QSortFilterProxyModel* FProxy = nullptr;
    QStandardItemModel* FVolumes = nullptr;
    bool FLoaded = false;
    QSet<QString> FLoadedDirs;
};

class TXMLSaveDialog : public TXMLOpenDialog {
    Q_OBJECT
public:
    explicit TXMLSaveDialog(QWidget* AOwner = nullptr);
    void bnSaveClick();
    void bnOpenClick() override { bnSaveClick(); }

protected:
    void showEvent(QShowEvent* E) override;
};

// "rfDesktop", "rfPersonal", "rfMyComputer" or a folder → a folder ("" for the volumes).
QString ResolveRootFolder(const QString& ARoot);
// Mount paths of the mounted, ready volumes, blanks kept.
QStringList VolumeRoots();

} // namespace jx::document::ui
