/*
 * Answers the file manager's questions about folders, names and texts, and keeps the program's
 * single file manager. SetFileManagerHost has to come first; FileManager then builds the dialog
 * when it is first needed, and the functions after it all go through that call. Without a host
 * they do nothing and return false or 0 where a result is due.
 */
#include "app/JXFileManagerHost.h"

#include "app/JXFWInstrument.h"
#include "instrument/FWUnitGlobals.h"

#include <QPointer>

namespace jx::app {

namespace {
jx::document::ui::IFileManagerHost* gHost = nullptr;
// Turns null by itself when the widget is deleted, so a file manager built later gets no parent
// instead of a dangling one.
QPointer<QWidget> gOwner;
std::unique_ptr<jx::document::ui::TJXFileManager>& Instance()
{
    static std::unique_ptr<jx::document::ui::TJXFileManager> F;
    return F;
}
} // namespace

QString TJXFileManagerHost::DataPath() const { return jx::instrument::FWUnit().DataPath; }
QString TJXFileManagerHost::WorkingPath() const { return jx::instrument::FWUnit().WorkingPath; }
QString TJXFileManagerHost::TemplatesPath() const { return jx::instrument::FWUnit().TemplatesPath; }
QString TJXFileManagerHost::AppDataFolder() const { return jx::instrument::FWUnit().AppDataFolder; }
QString TJXFileManagerHost::DefaultDocName() const { return jx::instrument::FWUnit().DefaultDocName; }
bool TJXFileManagerHost::MakeText(const QString& ASection, const QString& AName, QString& AValue)
{
    return MakeLanguageText(FW, ASection, AName, AValue);
}

bool TJXFileManagerHost::TouchScreen() const { return FW.Config().UserInterface() == jx::instrument::uiTouchScreen; }

void SetFileManagerHost(jx::document::ui::IFileManagerHost* AHost, QWidget* AOwner)
{
    // The old file manager was built on a reference to the old host, so it goes before the host is
    // replaced; the next FileManager call builds a new one.
    Instance().reset();
    gHost = AHost;
    gOwner = AOwner;
}

jx::document::ui::TJXFileManager* FileManager()
{
    if (!gHost)
        return nullptr;
    if (!Instance())
        Instance() = std::make_unique<jx::document::ui::TJXFileManager>(*gHost, gOwner.data());
    return Instance().get();
}

bool ShowFileManager(bool IsStartup)
{
    jx::document::ui::TJXFileManager* F = FileManager();
    if (!F)
        return false;
    F->SetStartup(IsStartup);
    F->exec();
    // True says that the dialog was shown, not how the operator closed it.
    return true;
}

void FileManagerLoadLastFile()
{
    if (jx::document::ui::TJXFileManager* F = FileManager())
        F->LoadLastFile();
}

int FileManagerCheckIfFileSaved()
{
    jx::document::ui::TJXFileManager* F = FileManager();
    return F ? F->CheckIfFileSaved() : 0;
}

} // namespace jx::app
