/*
 * Finds the PDF manual that belongs to a help file name and has it opened, or tells the user why
 * that did not happen. The search only looks at the disk; opening is left to the caller's
 * function.
 */
#include "app/JXHelp.h"

#include "foundation/JXConsts.h"
#include "platform/DelphiFormat.h"
#include "platform/UiServices.h"

#include <QDir>
#include <QFileInfo>

namespace jx::app {

QString FindInstructionsManual(const QString& AHelpFile)
{
    // A blank name would otherwise lead to a search for ".pdf" in the current folder.
    if (AHelpFile.trimmed().isEmpty())
        return {};
    const QFileInfo F(AHelpFile);
    const bool Pdf = F.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
    if (Pdf && F.isFile())
        return F.filePath();
    // A manual in another format: its PDF edition beside it is what this
    // system can show.
    const QFileInfo P(F.dir(), F.completeBaseName() + QStringLiteral(".pdf"));
    // Only the last suffix is replaced: "guide.v2.chm" leads to "guide.v2.pdf".
    if (P.isFile())
        return P.filePath();
    return {};
}

QString NoManualText(const QString& AHelpFile)
{
    if (AHelpFile.trimmed().isEmpty())
        return QStringLiteral("No instructions manual is installed for this instrument.");
    const QFileInfo F(AHelpFile);
    // Both texts go into one arg call, so a "%2" within the file name is not taken for a
    // placeholder.
    return QStringLiteral("The instructions manual \"%1\" is not installed.\r\n\r\n"
                          "The program looks for it (as a PDF document) in the folder:\r\n%2")
        .arg(F.completeBaseName(), QDir::toNativeSeparators(F.absolutePath()));
}

bool ShowInstructionsManual(const QString& AHelpFile, const QString& ACaption,
                            const std::function<bool(const QString&)>& AOpen)
{
    using namespace jx::platform;
    const QString Manual = FindInstructionsManual(AHelpFile);
    if (Manual.isEmpty()) {
        UiServices().MessageBox(NoManualText(AHelpFile), ACaption, {mbOK}, mtInformation, mbOK);
        return false;
    }
    // A missing AOpen counts as a failure to open and leads to the same error message.
    if (AOpen && AOpen(Manual))
        return true;
    UiServices().MessageBox(Format(jx::foundation::JXConsts::SErrOpenFile(), {Manual}), ACaption, {mbOK}, mtError,
                            mbOK);
    return false;
}

} // namespace jx::app
