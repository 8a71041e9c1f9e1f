// The configuration file's companions and the program's folders.
#include "instrument/ConfigFiles.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "foundation/WinTools.h"
#include "instrument/CurrentSensor.h"
#include "instrument/FWUnitGlobals.h"
#include "platform/AtomicFile.h"
#include "platform/MessageIds.h"
#include "platform/Paths.h"

namespace jx::instrument {

using jx::foundation::DbgLog;
using jx::platform::Format;

namespace {
// Compares paths as text after cleaning them, ignoring case: "C:/a/../cfg/x.cfg" equals
// "c:/CFG/X.cfg". The file system is not asked, so links are not followed and neither file needs
// to exist.
bool SameName(const QString& A, const QString& B)
{
    return QDir::cleanPath(A).compare(QDir::cleanPath(B), Qt::CaseInsensitive) == 0;
}
} // namespace

// A is the file reported as missing and B the place it should be copied to. The support address is
// appended after formatting, so a percent sign in it cannot be taken for a placeholder.
QString TConfigFiles::MissingUSBText(const QString& A, const QString& B, const QString& Support)
{
    return Format(QStringLiteral("The file '%s'\r\nis missing or wrong.\r\nPlease copy it from your USB Stick into "
                                 "directory.\r\n\t'%s'\r\nIf this is not possible,\r\nplease contact our customer "
                                 "service.\r\nE-Mail: "),
                  {A, B}) +
           Support;
}

// Does nothing while no program log exists, so callers need not check for one.
void TConfigFiles::Log(const QString& AText)
{
    if (FWUnit().ProgramLog)
        FWUnit().ProgramLog->WriteLog(AText);
}

// Callers append file and folder names directly to the result, which therefore has to end in a
// delimiter.
QString TConfigFiles::WithTrailing(const QString& APath)
{
    return jx::platform::IncludeTrailingPathDelimiter(LocalPath(APath));
}

// ---- copying ---------------------------------------------------------------------------------------

bool TConfigFiles::CopyFileReport(const QString& Src, const QString& Dst, bool Overwrite)
{
    // An existing target counts as success when it may not be overwritten, so true means that the
    // target is there, not that it was just written.
    if (!Overwrite && QFileInfo::exists(Dst))
        return true;
    QFile In(Src);
    QString Error;
    // The size is checked before opening because the whole file is read into memory; a file of
    // exactly cMaxCopySize bytes still passes. A missing source has size 0 and passes this test
    // too, then fails in open, which leads to the message below.
    bool Ok = In.size() <= cMaxCopySize && In.open(QIODevice::ReadOnly);
    if (Ok)
        Ok = jx::platform::WriteFileAtomic(Dst, In.readAll(), &Error);
    else
        Error = In.errorString();
    if (!Ok)
        FHost.ShowMessage(Format(QStringLiteral("Error writing file :\r\n\t%s"), {Dst}), true);
    return Ok;
}

bool TConfigFiles::DoCopyFile(const QString& Src, const QString& Dst)
{
    // An existing target is left as it is, and a file is not copied onto itself.
    if (SameName(Src, Dst) || QFileInfo::exists(Dst))
        return false;
    if (FHost.IsRemoteControlled()) {
        // No box may wait on the instrument's screen while a host controls
        // it: a failed copy goes to the program log only.
        QFile In(Src);
        // Same limit and same write as in CopyFileReport, which cannot be called here because it
        // shows a message on failure.
        const bool Ok = In.size() <= cMaxCopySize && In.open(QIODevice::ReadOnly) &&
                        jx::platform::WriteFileAtomic(Dst, In.readAll());
        if (!Ok)
            Log(Format(QStringLiteral("Error writing file : %s"), {Dst}));
        return false;
    }
    CopyFileReport(Src, Dst, false);
    return false;
}

// AName is relative to both folders and may contain a subfolder, such as "Tools/" before the name.
// Returns true just when a copy was made; a missing source, an up-to-date target and a failed copy
// all give false.
bool TConfigFiles::CopyFileToAppFolder(const QString& AName)
{
    const TFWUnitGlobals& U = FWUnit();
    DbgLog(3, nullptr, QStringLiteral("CopyFileIfOlder %s"), {AName});
    const QString Src = U.CFGFolder + AName;
    const QString Dst = U.AppDataFolder + AName;
    const QFileInfo S(Src), D(Dst);
    // The copy is made when the target is missing or strictly older. With a source from 10:00, a
    // target from 09:59 is replaced, while one from 10:00 or later stays, so settings saved there
    // since are kept.
    if (!S.exists() || (D.exists() && D.lastModified() >= S.lastModified()))
        return false;
    // Creates the subfolder named in AName before the write needs it.
    QDir().mkpath(QFileInfo(Dst).path());
    if (!CopyFileReport(Src, Dst, true))
        return false;
    Log(Format(QStringLiteral("Files %s to %s copied."), {Src, Dst}));
    return true;
}

// Same date rule as CopyFileToAppFolder, but with two full paths, since the old and new files
// differ in name as well as folder. The target folder is not created here.
void TConfigFiles::CopyOldCFGFile(const QString& AOld, const QString& ANew)
{
    DbgLog(3, nullptr, QStringLiteral("CopyFileIfOlder %s - %s"), {AOld, ANew});
    const QFileInfo O(AOld), N(ANew);
    if (!O.exists() || (N.exists() && N.lastModified() >= O.lastModified()))
        return;
    if (CopyFileReport(AOld, ANew, true))
        Log(Format(QStringLiteral("Files %s to %s copied."), {AOld, ANew}));
}

// Works in two stages: an older installation's files are first brought into the configuration
// folder, then that folder's files into the application data folder. The order lets an old
// configuration reach the application data folder within the same call.
bool TConfigFiles::CopyCFGFilesToAppFolder()
{
    TFWUnitGlobals& U = FWUnit();
    QString Old;
    // Models other than these three leave Old empty and skip the takeover.
    if (FHost.JXModel() == 6107)
        Old = QStringLiteral("d:\\Software\\Kestrow Test AG\\6125\\JX6105a.cfg");
    else if (FHost.JXModel() == 6115)
        Old = QStringLiteral("d:\\Software\\Kestrow Test AG\\6125\\JX6115.cfg");
    else if (FHost.JXModel() == 6126)
        Old = QStringLiteral("d:\\Software\\Kestrow Test AG\\6125\\JX6125a.cfg");
    const QString Base = QFileInfo(U.CFGFileName).completeBaseName();
    if (!Old.isEmpty() && QFileInfo::exists(LocalPath(Old))) {
        Old = LocalPath(Old);
        DbgLog(3, nullptr, QStringLiteral("OldCFG detected %s"), {Old});
        // The factory file is looked for beside the old configuration under the same base name, so
        // "JX6115.cfg" leads to "JX6115.ori".
        const QString OldBase = QFileInfo(Old).path() + u'/' + QFileInfo(Old).completeBaseName();
        CopyOldCFGFile(Old, U.CFGFolder + Base + QStringLiteral(".cfg"));
        CopyOldCFGFile(OldBase + QStringLiteral(".ori"), U.CFGFolder + Base + QStringLiteral(".ori"));
        FHost.OldConfigurationFound();
    }
    // Without a separate application data folder the second stage is left out, and ToolsPath is
    // not set here.
    if (!U.UseAppDataFolder) {
        DbgLog(3, nullptr, QStringLiteral("UAC not Available use AppDataFolder: %s"), {U.AppDataFolder});
        return true;
    }
    DbgLog(3, nullptr, QStringLiteral("UAC Detected use AppDataFolder: %s"), {U.AppDataFolder});
    for (const char* Ext : {".cfg", ".ori", ".default"})
        CopyFileToAppFolder(Base + QLatin1String(Ext));
    CopyFileToAppFolder(U.StyleSheetName);
    CopyFileToAppFolder(U.CompanyFileName);
    U.ToolsPath = U.AppDataFolder + QStringLiteral("Tools/");
    QDir().mkpath(U.ToolsPath);
    CopyFileToAppFolder(QStringLiteral("Tools/") + U.StrayCapFileName);
    // Just the file name is passed, because the function puts its own source and target folders in
    // front of it.
    CopyFileToAppFolder(QFileInfo(U.InputListFileName).fileName());
    return true;
}

// ---- missing files at creation --------------------------------------------------------------------------

void TConfigFiles::CheckMissingConfiguration()
{
    const TFWUnitGlobals& U = FWUnit();
    // Either file is enough to go on: with the factory file alone nothing is created here, and
    // CheckCFGFile reports that case.
    if (QFileInfo::exists(U.CFGFileName) || QFileInfo::exists(U.ORIFileName))
        return;
    if (!QFileInfo::exists(U.DefaultCFGFileName)) {
        Log(QStringLiteral("Default File missing"));
        FHost.ShowMessage(MissingUSBText(U.CFGFileName, U.DefaultCFGFileName, FHost.SupportAddress()), true);
        return;
    }
    // A simulation has no real instrument settings to lose, so the default file is copied without
    // a message.
    if (!FHost.Simulation()) {
        Log(QStringLiteral("CFG missing, Default will used"));
        FHost.ShowMessage(Format(QStringLiteral("The file '%s'\r\nis missing or wrong.\r\nThe Default settings will be used "
                                                "instead."),
                                 {U.CFGFileName}),
                          false);
    }
    CopyFileReport(U.DefaultCFGFileName, U.CFGFileName, true);
}

// The settings are loaded even when there is no backup or its copy failed; the load then works
// with whatever CFGFileName names.
void TConfigFiles::RestoreBackupAndLoad()
{
    const TFWUnitGlobals& U = FWUnit();
    Log(QStringLiteral("CFG missing, ~CFG used"));
    if (QFileInfo::exists(U.BackupCFGFileName))
        CopyFileReport(U.BackupCFGFileName, U.CFGFileName, true);
    FHost.LoadSettings();
}

// ---- default and factory settings, the check at creation ---------------------------------------------

void TConfigFiles::LoadDefaultSettings(bool KeepSerialNr)
{
    TFWUnitGlobals& U = FWUnit();
    // LoadSettings reads the file that CFGFileName names, so the name is swapped for the load and
    // put back afterwards. The serial number is taken before the load, which may replace it.
    const QString Saved = U.CFGFileName;
    const QString Serial = FHost.SerialNr();
    U.CFGFileName = U.DefaultCFGFileName;
    FHost.LoadSettings();
    if (KeepSerialNr)
        FHost.SetSerialNr(Serial);
    FHost.NotifyAll(WM_LOAD_SETTINGS, 0, true);
    // The name returns before the change is announced, so a store that follows goes to the
    // configuration file and not into the default file.
    U.CFGFileName = Saved;
    FHost.NotifyAll(WM_SETTINGS_CHANGED, 1, false);
}

// Uses the same swap of CFGFileName as LoadDefaultSettings, with the factory file in its place;
// the serial number is not carried over.
void TConfigFiles::LoadFactorySettings()
{
    TFWUnitGlobals& U = FWUnit();
    const QString Saved = U.CFGFileName;
    U.CFGFileName = U.ORIFileName;
    FHost.LoadSettings();
    FHost.NotifyAll(WM_LOAD_SETTINGS, 0, false);
    U.CFGFileName = Saved;
    DbgLog(3, nullptr, QStringLiteral("Factory Settings %s Loaded"), {U.ORIFileName});
    FHost.NotifyAll(WM_SETTINGS_CHANGED, 1, false);
}

bool TConfigFiles::SaveToFactorySettings()
{
    TFWUnitGlobals& U = FWUnit();
    // Write access is tested on an existing factory file; a first store, with no such file yet,
    // goes straight on.
    if (QFileInfo::exists(U.ORIFileName) && !jx::platform::CheckWriteAccess(U.ORIFileName)) {
        FHost.ShowMessage(Format(QStringLiteral("You have no rights to access file: \r\n\r\n%s\r\n\r\nPlease restart "
                                                "program with Admininistrator Rights."),
                                 {U.ORIFileName}),
                          true);
        return false;
    }
    const QString Saved = U.CFGFileName;
    U.CFGFileName = U.ORIFileName;
    // The flag is up just for the duration of the store, so code reached from it can tell a
    // factory store from a normal one. CFGFileName points to the factory file for the same time.
    FStoringFactory = true;
    FHost.StoreSettingsChanged();
    FStoringFactory = false;
    U.CFGFileName = Saved;
    DbgLog(3, nullptr, QStringLiteral("Factory Settings %s stored"), {U.ORIFileName});
    return true;
}

bool TConfigFiles::CheckCalibrated() const
{
    const TCurrentSensor& Ref = FHost.RefSensor();
    const TCurrentSensor& Test = FHost.TestSensor();
    // The counts guard the indices used below: ShuntRec(2) needs three reference shunts, the
    // others need one entry. Too few entries count as not calibrated.
    if (Ref.ShuntCount() < 3 || Test.ShuntCount() < 1 || Ref.GainCount() < 1 || Test.GainCount() < 1)
        return false;
    // A factor of exactly 1.0 is taken as never calibrated, and one such factor among the four is
    // enough for false. A calibrated 1.0002 passes.
    return !(Ref.ShuntRec(2).GainFact == 1.0 || Test.ShuntRec(0).GainFact == 1.0 || Ref.GainRec(0).GainFact == 1.0 ||
             Test.GainRec(0).GainFact == 1.0);
}

// Returns true when the configuration can be used. Otherwise it tells the operator which
// replacement applies and returns false; it loads no settings itself.
bool TConfigFiles::CheckCFGFile(bool CheckRefComponent)
{
    if (FHost.Simulation())
        return true;
    const TFWUnitGlobals& U = FWUnit();
    // One of two tests runs per call. The component test compares with a tolerance of 1e-20, since
    // doubles read from text need not match to the last bit: 1.2346e-10 is 1e-14 away and does not
    // match. The calibration test concerns the listed models, so others are not suspicious there.
    const bool Suspicious = CheckRefComponent
                                ? FHost.IsZavra() && std::fabs(FHost.InternalRefComponent() - 1.2345e-10) <= 1e-20
                                : (FHost.Is6125() || FHost.Is6085() || FHost.JXModel() == 6115) && !CheckCalibrated();
    // A suspicious file is still accepted while the default flag is set, because default settings
    // are expected to look uncalibrated. Accepting clears the flag, so unless the host sets it
    // again the next call judges the same file by its values. A missing file is not excused by the
    // flag.
    if (QFileInfo::exists(U.CFGFileName) && (!Suspicious || FHost.IsDefaultConfigFile())) {
        FHost.SetIsDefaultConfigFile(false);
        return true;
    }
    if (QFileInfo::exists(U.ORIFileName)) {
        Log(QStringLiteral("CFG missing, ORI copied"));
        FHost.ShowMessage(Format(QStringLiteral("The file '%s'\r\nis missing or wrong.\r\nThe factory settings will be "
                                                "used instead."),
                                 {QFileInfo(U.CFGFileName).fileName()}),
                          false);
    } else {
        Log(QStringLiteral("CFG and ORI missing"));
        FHost.ShowMessage(MissingUSBText(QFileInfo(U.CFGFileName).fileName(), U.CFGFolder, FHost.SupportAddress()), true);
    }
    return false;
}

// ---- folders -------------------------------------------------------------------------------------------

QString TConfigFiles::DefaultQVOXPath() const
{
    // Three sources are tried in order: the host's folder, the desktop's documents folder, then
    // the home folder. With "/home/u/Documents" the result is that folder followed by "QVOX/" and
    // the product folder.
    QString Docs = FHost.DocumentsFolder();
    if (Docs.isEmpty()) // the documents folder as the desktop names it (XDG user dirs)
        Docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (Docs.isEmpty())
        Docs = QDir::homePath();
    return WithTrailing(WithTrailing(Docs) + QStringLiteral("QVOX/") + LocalPath(FWUnit().ProductFolder));
}

void TConfigFiles::SetFolders(bool CreateFolders)
{
    TFWUnitGlobals& U = FWUnit();
    // A configuration in use is copied to the application data folder when none is there. The
    // default file is excluded, or it would settle there as if it were the user's configuration.
    if (QFileInfo::exists(U.CFGFileName) && !SameName(U.CFGFileName, U.DefaultCFGFileName)) {
        const QString AppCopy = U.AppDataFolder + QFileInfo(U.CFGFileName).fileName();
        if (!SameName(AppCopy, U.CFGFileName) && !QFileInfo::exists(AppCopy))
            CopyFileReport(U.CFGFileName, AppCopy, false);
    }
    U.ToolsPath = U.AppDataFolder + QStringLiteral("Tools/");
    QDir().mkpath(U.ToolsPath);
    const QString Stray = U.CFGFolder + QStringLiteral("Tools/") + U.StrayCapFileName;
    // An existing target stays whatever its date, unlike in CopyFileToAppFolder, which replaces an
    // older one.
    if (QFileInfo::exists(Stray) && !QFileInfo::exists(U.ToolsPath + U.StrayCapFileName))
        CopyFileReport(Stray, U.ToolsPath + U.StrayCapFileName, false);
    // A path of blanks counts as not set. A given path is kept and just gets its trailing
    // delimiter, which the subfolder names below rely on.
    if (U.QVOXPath.trimmed().isEmpty())
        U.QVOXPath = DefaultQVOXPath();
    U.QVOXPath = WithTrailing(U.QVOXPath);
    if (CreateFolders) {
        U.DataPath = U.QVOXPath + QStringLiteral("Data/");
        U.WorkingPath = U.QVOXPath + QStringLiteral("Data/Working/");
        U.TemplatesPath = U.QVOXPath + QStringLiteral("Templates/");
        U.BitmapPath = U.QVOXPath + QStringLiteral("Bitmap/");
        U.DefaultDocName = U.InstrumentName;
        // The folders have to exist before the copies below write into them.
        for (const QString& F : {U.QVOXPath, U.DataPath, U.WorkingPath, U.TemplatesPath, U.BitmapPath})
            QDir().mkpath(F);
        // The source is the application data folder, so these files have to be there already; one
        // that is absent is passed over without a message.
        for (const QString& N : {U.StyleSheetName, U.CompanyFileName})
            if (!QFileInfo::exists(U.DataPath + N) && QFileInfo::exists(U.AppDataFolder + N))
                CopyFileReport(U.AppDataFolder + N, U.DataPath + N, false);
        // The templates delivered with the program fill a template folder that
        // holds none yet; later the folder is the user's.
        const QDir Delivered(U.CFGFolder + QStringLiteral("Templates"));
        const QStringList Xml{QStringLiteral("*.xml")};
        // Just *.xml files count: a folder holding only "notes.txt" is still filled, while a
        // single template left in it prevents the copying.
        if (jx::platform::EntryList(QDir(U.TemplatesPath), Xml, QDir::Files).isEmpty())
            for (const QString& N : jx::platform::EntryList(Delivered, Xml, QDir::Files))
                CopyFileReport(Delivered.filePath(N), U.TemplatesPath + N, false);
    }
    const QString ListName = QFileInfo(U.InputListFileName).fileName();
    if (QFileInfo::exists(U.InputListFileName) && !QFileInfo::exists(U.AppDataFolder + ListName))
        CopyFileReport(U.InputListFileName, U.AppDataFolder + ListName, false);
    // The list is used from the application data folder from here on, even if there was nothing to
    // copy. On a second call source and target are the same path, so the condition above is false
    // and nothing is copied.
    U.InputListFileName = U.AppDataFolder + ListName;
}

} // namespace jx::instrument
