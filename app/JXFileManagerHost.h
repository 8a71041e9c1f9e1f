#pragma once
// The file manager's view of the program: the instrument data module's
// folders, names, settings and copies, the test document, its language and
// the pages' notifications. The
// one file manager of the program is created on first use through the
// functions below, once the program has installed its host.
#include "document/ui/JXFileManagers.h"
#include "instrument/FWGlobal.h"

#include <functional>

namespace jx::app {

class TJXFileManagerHost : public jx::document::ui::IFileManagerHost {
public:
    TJXFileManagerHost(jx::instrument::TFWGlobal& AFW, jx::document::TQVXML& ADoc) : FW(AFW), FDoc(ADoc) {}
    jx::document::TQVXML& Document() override { return FDoc; }
    void NotifyPages(uint32_t AMsg, intptr_t AWParam) override { FW.PageOps().NotifyPages(AMsg, AWParam, 0); }
    QString DataPath() const override;
    QString WorkingPath() const override;
    QString TemplatesPath() const override;
    QString AppDataFolder() const override;
    QString DefaultDocName() const override;
    bool TouchScreen() const override;
    bool RunOnTouchScreen() const override { return OnRunOnTouchScreen ? OnRunOnTouchScreen() : TouchScreen(); }
    void SettingsChanged() override { FW.SettingsChanged(true, 0); }
    bool DoCopyFile(const QString& ASrc, const QString& ADest) override { return FW.ConfigFiles().DoCopyFile(ASrc, ADest); }
    // The sequence page's CSV export; nothing to do without it.
    bool SaveAsCSV(const QString& AFileName) override { return !OnSaveAsCSV || OnSaveAsCSV(AFileName); }
    void OpenWithDesktop(const QString& AFileName) override
    {
        if (OnOpenDocument)
            OnOpenDocument(AFileName);
    }

    bool MakeText(const QString& ASection, const QString& AName, QString& AValue) override;

    std::function<bool(const QString&)> OnSaveAsCSV, OnOpenDocument;
    std::function<bool()> OnRunOnTouchScreen;

private:
    jx::instrument::TFWGlobal& FW;
    jx::document::TQVXML& FDoc;
};

// Installs (or with nullptr removes) the host of the program's file manager.
void SetFileManagerHost(jx::document::ui::IFileManagerHost* AHost, QWidget* AOwner = nullptr);
// The file manager, created on first use; nullptr without a host.
jx::document::ui::TJXFileManager* FileManager();
// Shows it modally (start-up: Save As and report disabled). False without one.
bool ShowFileManager(bool IsStartup);
// Opens the most recent test of the history.
void FileManagerLoadLastFile();
// Before the open test is left: 2 when the operator cancelled.
int FileManagerCheckIfFileSaved();

} // namespace jx::app
