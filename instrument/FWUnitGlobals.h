#pragma once
// Program-wide names of the instrument core, fixed before the instrument data module exists:
// the configuration file and its companions, the writable folders, the two logs, the document
// folders and the name texts of the model.
#include <cstdint>
#include <memory>

#include <QString>

#include "foundation/LogFile.h"

namespace jx::instrument {

struct TFWUnitGlobals {
    QString ProgramFile;        // the program file (folder + name, "/" separators)
    QString CFGFileName;        // the configuration file
    QString CFGFolder;          // folder of the program file, trailing "/"
    QString AppDataFolder;      // folder for everything the program writes, trailing "/"
    bool UseAppDataFolder = false;
    QString ORIFileName;        // factory settings, beside the program
    QString DefaultCFGFileName; // default settings, beside the program
    QString BackupCFGFileName;  // backup of the configuration file
    QString QVOXPath, DataPath, TemplatesPath, BitmapPath, WorkingPath, ToolsPath;
    QString StrayCapFileName = QStringLiteral("Stray Capacitance.xml");
    QString InputListFileName;  // entry lists of the text edits
    QString StyleSheetName = QStringLiteral("QVOXDoc.xsl");
    QString CompanyFileName = QStringLiteral("company.jpg");
    std::unique_ptr<jx::foundation::TLogFile> StartupLog;
    std::unique_ptr<jx::foundation::TLogFile> ProgramLog;

    // Name texts of the model (the program entry sets the first four).
    QString InstrumentName = QStringLiteral("JX6105a");
    QString InstrumentTitle;
    QString ProductFolder = QStringLiteral("6105a/");
    uint16_t DefaultJXModel = 6107;
    QString DefaultDocName;
    QString DefaultMeasColumns = QStringLiteral("11, 1, 24, 16, 15");
};

TFWUnitGlobals& FWUnit();

// A line in the program log, when the log is open.
inline void WriteProgramLog(const QString& Text)
{
    if (FWUnit().ProgramLog)
        FWUnit().ProgramLog->WriteLog(Text);
}

// Unit initialization: AProgramFile is the program file; AAppDataRoot the per-user
// application-data folder (QStandardPaths' AppDataLocation when empty); AProgramWritable
// decides whether the program's folder is used (-1: the user's write access decides).
// AAppTitle names the per-user folder (the program file's base name when empty).
void InitFWUnit(const QString& AProgramFile, const QString& AAppDataRoot = {}, int AProgramWritable = -1,
                const QString& AAppTitle = {});
// Unit finalization: closes the logs and clears the texts.
void FinalizeFWUnit();

// A path in the stored form (backslashes allowed) as a local path.
QString LocalPath(const QString& AStored);

} // namespace jx::instrument
