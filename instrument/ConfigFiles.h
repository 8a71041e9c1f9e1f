#pragma once
// The configuration file's companions and the program's folders: the copies of the
// configuration, factory and default files into the application-data folder, the missing
// configuration at creation, the backup's restore, the check of the configuration read, the
// default and factory settings (loaded from, or stored into, their companion file in place of
// the configuration), the document folders and the copies of the delivered files into them.
// Reading and storing the configuration's keys is the data module's (FWGlobalConfig.cpp); this
// object moves files, names folders and says which file the keys go to.
//
// It reaches the rest of the instrument only through IConfigFilesHost. Threads: the main
// thread's (creation, the settings pages, the file manager); no lock of its own.
#include <cstdint>

#include <QString>

namespace jx::instrument {

class TCurrentSensor;

// What the file handling needs of the rest of the instrument.
class IConfigFilesHost {
public:
    virtual ~IConfigFilesHost() = default;
    // A message for the operator (ErrorBox: an error's box).
    virtual void ShowMessage(const QString& AText, bool ErrorBox) = 0;
    // A host controls the instrument: no box may wait on its screen.
    virtual bool IsRemoteControlled() const = 0;
    virtual uint16_t JXModel() const = 0;
    // An older program's configuration was copied in place of the present one.
    virtual void OldConfigurationFound() = 0;
    virtual QString SupportAddress() const = 0;
    virtual QString DocumentsFolder() const = 0; // the user's documents folder (empty: the desktop's)
    virtual bool Simulation() const = 0;
    virtual bool LoadSettings() = 0;
    // Stores the whole configuration (a storing settings change).
    virtual void StoreSettingsChanged() = 0;
    // A notification to every window: posted, or sent and waited for (ASend).
    virtual void NotifyAll(uint32_t AMsg, intptr_t AWParam, bool ASend) = 0;
    // What the check of the configuration judges: the model's flags, the internal reference
    // capacitance and the current sensors' calibration factors.
    virtual bool IsZavra() const = 0;
    virtual bool Is6125() const = 0;
    virtual bool Is6085() const = 0;
    virtual double InternalRefComponent() const = 0;
    virtual const TCurrentSensor& RefSensor() const = 0;
    virtual const TCurrentSensor& TestSensor() const = 0;
    // The configuration's state and the serial number a default load keeps.
    virtual bool IsDefaultConfigFile() const = 0;
    virtual void SetIsDefaultConfigFile(bool Value) = 0;
    virtual QString SerialNr() const = 0;
    virtual void SetSerialNr(const QString& Value) = 0;
};

class TConfigFiles {
public:
    explicit TConfigFiles(IConfigFilesHost& AHost) : FHost(AHost) {}
    TConfigFiles(const TConfigFiles&) = delete;
    TConfigFiles& operator=(const TConfigFiles&) = delete;

    // The configuration's companions and the delivered files into the application-data folder.
    bool CopyCFGFilesToAppFolder();
    // The file manager's copy: never over an existing file; a failure is reported (to the log
    // only while a host controls the instrument). Always false.
    bool DoCopyFile(const QString& Src, const QString& Dst);
    // Copies Src to Dst (not over an existing Dst unless Overwrite); a failure is shown.
    bool CopyFileReport(const QString& Src, const QString& Dst, bool Overwrite);
    // At creation: no configuration and no factory file: the default file in their place.
    void CheckMissingConfiguration();
    // The backup in place of an unreadable configuration, then the settings are loaded again.
    void RestoreBackupAndLoad();
    QString DefaultQVOXPath() const;
    // The folders of the documents, templates and tools (made when CreateFolders).
    void SetFolders(bool CreateFolders);

    // ---- default and factory settings, the check at creation ----------------------------------
    // The settings of the default file (the serial number kept when KeepSerialNr) or of the
    // factory file, in place of the configuration's; the windows reload theirs.
    void LoadDefaultSettings(bool KeepSerialNr);
    void LoadFactorySettings();
    // The whole configuration into the factory file (refused when the user may not write it).
    bool SaveToFactorySettings();
    // True while that store runs: its backup goes beside the factory file.
    bool StoringFactory() const { return FStoringFactory; }
    // The configuration read at creation can be used (false: the factory settings are loaded).
    bool CheckCFGFile(bool CheckRefComponent);
    // Every sensor's first calibration factors differ from 1.
    bool CheckCalibrated() const;

    // Helpers the configuration loading shares.
    static constexpr qint64 cMaxCopySize = 256 * 1024 * 1024;
    static QString MissingUSBText(const QString& A, const QString& B, const QString& Support);
    static void Log(const QString& AText); // into the program log
    static QString WithTrailing(const QString& APath);

private:
    bool CopyFileToAppFolder(const QString& AName);
    void CopyOldCFGFile(const QString& AOld, const QString& ANew);

    IConfigFilesHost& FHost;
    bool FStoringFactory = false;
};

} // namespace jx::instrument
