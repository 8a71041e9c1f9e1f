#pragma once
// The file manager: new test, new test from a template, load, save, save as,
// copy to a USB stick, report, the last three tests, and the life cycle of
// the saved-state copy (".save") of the open test document.
//
// It reaches the instrument data module, the language and the pages'
// notifications through IFileManagerHost. Main thread only; shown modally.
#include "foundation/USBDriveDetect.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace jx::document { class TQVXML; }
namespace jx::touchui { class TPanelButton; }

namespace jx::document::ui {

class TXMLOpenDialog;
class TXMLSaveDialog;

// What the file manager needs of the program.
class IFileManagerHost {
public:
    virtual ~IFileManagerHost() = default;
    virtual jx::document::TQVXML& Document() = 0;
    // Tells every page of the program of a document change; returns after the
    // last page has handled it.
    virtual void NotifyPages(uint32_t AMsg, intptr_t AWParam) = 0;
    // Folders with a trailing "/".
    virtual QString DataPath() const = 0;
    virtual QString WorkingPath() const = 0;
    virtual QString TemplatesPath() const = 0;
    virtual QString AppDataFolder() const = 0;
    virtual QString DefaultDocName() const = 0;
    // Touch-screen user interface: the own dialogs instead of the standard ones.
    virtual bool TouchScreen() const = 0;
    virtual bool RunOnTouchScreen() const { return TouchScreen(); }
    // Notifies every window and stores the configuration.
    virtual void SettingsChanged() = 0;
    // Copies a file; reports its own failure; False when it failed.
    virtual bool DoCopyFile(const QString& ASrc, const QString& ADest) = 0;
    // The CSV companion of the open document for AFileName; False on failure.
    virtual bool SaveAsCSV(const QString& AFileName) = 0;
    // The dialogs' text ASection/AName in the program's language: AValue
    // holds the English text and keeps it when the language has none. False
    // without a language (AValue untouched: the dialogs stay English).
    virtual bool MakeText(const QString& /*ASection*/, const QString& /*AName*/, QString& /*AValue*/) { return false; }
    // Opens a file with the desktop (report, diagram).
    virtual void OpenWithDesktop(const QString& /*AFileName*/) {}
};

class TJXFileManager : public QDialog {
    Q_OBJECT
public:
    static constexpr int cMaxLastFiles = 4;

    TJXFileManager(IFileManagerHost& AHost, QWidget* AOwner = nullptr,
                   jx::platform::TMountSource AMounts = jx::platform::SystemMounts);
    ~TJXFileManager() override;

    QStringList LastFiles;
    QString LastFilesName;
    int SaveAsResult = 2;

    int CheckIfFileSaved();
    bool CheckFileToRestore(const QString& AFile, bool AbandonChangement);
    bool DoRestoreFile(const QString& AFileName);
    // Writes the open document and its companions as ADest. Without
    // ATakeName the open document keeps its name and its file its state;
    // with it (Save As) the open document becomes ADest and its old file
    // goes back to its last saved state. False when any step failed; the
    // open document and its old file are then as they were.
    bool CopyAllFiles(const QString& ADest, bool ATakeName = false);
    void LoadLastFile();
    void SetStartup(bool IsStartup);
    void AddNewFileName();
    // Opens history entry AIndex (0..2).
    void LoadFileClick(int AIndex, bool AbandonChangement);

    void bnNewTestClick();
    void bnLoadFromTemplateClick();
    void bnLoadClick();
    void bnSaveClick();
    void bnSaveAsClick();
    void bnCopyToUSBClick();
    void bnPrintClick(int AState);
    void bnHisClick(int AIndex);
    void FormShow();

    jx::touchui::TPanelButton *bnNewTest = nullptr, *bnLoadFromTemplate = nullptr, *bnLoad = nullptr,
                              *bnSave = nullptr, *bnSaveAs = nullptr, *bnCopyToUSB = nullptr, *bnPrint = nullptr;
    jx::touchui::TPanelButton* bnHis[3] = {};
    jx::touchui::TPanelButton* bnClose = nullptr;
    jx::foundation::TUSBDriveDetect* USBDriveDetect1 = nullptr;

    // The shared own dialogs (created with the first file manager).
    static TXMLOpenDialog* OpenDialog();
    static TXMLSaveDialog* SaveDialog();
    // Shows a shared dialog; tests replace it to answer in place of the operator.
    static std::function<int(QDialog& ADialog)> ExecDialog;

protected:
    void showEvent(QShowEvent* E) override;

private:
    bool IsDefaultNamed() const;
    bool AskSaveName(const QString& ACaption, const QString& AFolder, const QString& AProposal, QString& AName,
                     bool ASave);
    bool LoadDocument(const QString& AFile);
    void SaveLastFiles();
    void Send(uint32_t AMsg, intptr_t AWParam);
    QString RemovableRootOf(const QString& AFile);

    IFileManagerHost& FHost;
};

} // namespace jx::document::ui
