#pragma once
// The instrument's identity and the operator's settings of the configuration file: the model
// and its names, the serial number, the program's and the configuration's version, the date of
// the last calibration, the command-line switches, the start-up mode, the strip printer's mode
// and port, the language, the input settings and the user password (as a salted digest only).
//
// It owns this state and reaches the rest of the instrument only through IConfigHost, which the
// data module implements and tests fake. The data module reads and stores the configuration
// file; it calls the readers and writers below where their keys stand in the file, so the
// file keeps its layout.
//
// Threads. Everything is the main thread's, written at start-up (model and identity are fixed
// then) and by the settings pages. The input settings are atomics: the cycle reads them when it
// notifies a change. The object holds no lock of its own; see docs/architecture.md, the lock
// table.
#include <atomic>
#include <cstdint>

#include <QString>
#include <QStringList>

#include "instrument/FWTypes.h"

namespace jx::platform {
class TCustomIniFile;
}

namespace jx::instrument {

// What the configuration needs of the rest of the instrument.
class IConfigHost {
public:
    virtual ~IConfigHost() = default;
    // The configuration file a password of an older file is converted in.
    virtual QString ConfigFileName() const = 0;
    // The program's start-up parameters.
    virtual QStringList Arguments() const = 0;
    virtual QString FileVersion() const = 0;
    virtual QString ProductVersion() const = 0;
    virtual TJXUserMode UserMode() const = 0;
    // Effects of the command-line switches on the rest of the instrument.
    virtual void SetExpertUserMode() = 0;
    virtual void SetBuildLanguage() = 0;
    virtual void SetSimulation() = 0;
    // The command line's detection starts from the normal user mode.
    virtual void ResetUserMode() = 0;
    // The model is known: what depends on it follows (the source's system limits, the
    // simulation's timer).
    virtual void ModelDetected() = 0;
};

class TInstrumentConfig {
public:
    explicit TInstrumentConfig(IConfigHost& AHost) : FHost(AHost) {}
    TInstrumentConfig(const TInstrumentConfig&) = delete;
    TInstrumentConfig& operator=(const TInstrumentConfig&) = delete;

    // ---- command line and model ------------------------------------------------------------
    // The switches of the command line: mode, debug window, language building, calibration,
    // simulation and model.
    void ReadArguments();
    // At creation: the user mode goes back to normal, the command line is read and the model it
    // names sets the model's flags (all but the oil tester's).
    void DetectCmdLineParams();
    // Fills the model list (when empty) and derives the names, the help file and the versions
    // from the model; the Zavra and the oil tester's flags follow it, then the host hears of it.
    void DetectModel(QStringList& AModelList);
    void DetectSWVersion(bool WithName);
    static QString GetModelStr(uint16_t AModel);
    // The model of a list entry (none: 0).
    void SetJXModel(const QString& AModel, const QStringList& AModelList);
    TFWInstrType InstrumentTypeOfModel() const;
    bool IsZavraModel() const { return FJXModel == 6145 || FJXModel == 6146; }
    bool Is6125Model() const { return FJXModel == 6125 || FJXModel == 6126; }
    bool Is6105Model() const { return FJXModel >= 6105 && FJXModel <= 6107; }
    bool Is6085Model() const { return FJXModel == 6085; }
    bool IsOilTesterModel() const { return FJXModel == 6115; }
    // The model's flags, fixed at start-up by the two detections above; many parts branch on
    // them (the cycle reads them too: they do not change after start-up).
    struct TModelFlags {
        bool Zavra = false, M6125 = false, M6105 = false, M6085 = false, OilTester = false;
    };
    const TModelFlags& Model() const { return FModel; }
    bool IsZavra() const { return FModel.Zavra; }
    bool Is6125() const { return FModel.M6125; }
    bool Is6105() const { return FModel.M6105; }
    bool Is6085() const { return FModel.M6085; }
    bool IsOilTester() const { return FModel.OilTester; }

    // ---- the configuration file ------------------------------------------------------------
    // Identity, file state, start-up and printer modes.
    void ReadIdentity(jx::platform::TCustomIniFile& Ini);
    void WriteIdentity(jx::platform::TCustomIniFile& Ini) const;
    // Printer port, input settings, user password and language.
    void ReadOperator(jx::platform::TCustomIniFile& Ini);
    void WriteOperator(jx::platform::TCustomIniFile& Ini) const;
    // The password's digest (none: the key goes).
    void WritePassword(jx::platform::TCustomIniFile& Ini) const;

    // ---- user password ---------------------------------------------------------------------
    // Case-insensitive, as the operator types it on the touch keyboard; with none set the
    // serial number serves.
    bool CheckUserPassword(const QString& ACandidate) const;
    void SetUserPassword(const QString& APlain);
    // The stored value: a digest is taken as it is; a password in the clear, or behind the tag
    // of the owner-only companion file (older files), becomes the digest and is written back
    // into the configuration file at once.
    void ReadUserPassword(const QString& AStored);
    // The digest's stored text (empty: none set).
    QString UserPWD() const { return FUserPWD; }
    void SetUserPWD(const QString& Value) { FUserPWD = Value; }

    // ---- plain reads and stores ------------------------------------------------------------
    uint16_t JXModel() const { return FJXModel; }
    void SetJXModelValue(uint16_t Value) { FJXModel = Value; }
    QString JXModelStr() const { return FJXModelStr; }
    void SetJXModelStr(const QString& Value) { FJXModelStr = Value; }
    QString JXModelRegStr() const { return FJXModelRegStr; }
    void SetJXModelRegStr(const QString& Value) { FJXModelRegStr = Value; }
    QString SerialNr() const { return FSerialNr; }
    void SetSerialNr(const QString& Value) { FSerialNr = Value; }
    QString SWVersion() const { return FSWVersion; }
    void SetSWVersion(const QString& Value) { FSWVersion = Value; }
    QString CFGSWVersion() const { return FCFGSWVersion; }
    void SetCFGSWVersion(const QString& Value) { FCFGSWVersion = Value; }
    QString LastCalibrationDate() const { return FLastCalibrationDate; }
    void SetLastCalibrationDate(const QString& Value) { FLastCalibrationDate = Value; }
    QString HelpFile() const { return FHelpFile; }
    void SetHelpFile(const QString& Value) { FHelpFile = Value; }
    bool ExpertMode() const { return FExpertMode; }
    void SetExpertMode(bool Value) { FExpertMode = Value; }
    bool NoCalibration() const { return FNoCalibration; }
    void SetNoCalibration(bool Value) { FNoCalibration = Value; }
    bool LanguageBuildMode() const { return FLanguageBuildMode; }
    void SetLanguageBuildMode(bool Value) { FLanguageBuildMode = Value; }
    bool DebugWindow() const { return FDebugWindow; }
    void SetDebugWindow(bool Value) { FDebugWindow = Value; }
    TJXUserInterface UserInterface() const { return FUserInterface.load(); }
    void SetUserInterface(TJXUserInterface Value) { FUserInterface = Value; }
    TJXUserInputList UserInputList() const { return FUserInputList.load(); }
    void SetUserInputList(TJXUserInputList Value) { FUserInputList = Value; }
    TJXStartupMode StartupMode() const { return FStartupMode; }
    void SetStartupMode(TJXStartupMode Value) { FStartupMode = Value; }
    TJXLinePrinterMode LinePrinterMode() const { return FLinePrinterMode; }
    void SetLinePrinterMode(TJXLinePrinterMode Value) { FLinePrinterMode = Value; }
    // 255: none applied yet.
    int Language() const { return FLanguage; }
    void SetLanguage(int Value) { FLanguage = Value; }
    int PrnComPort() const { return FPrnComPort; }
    void SetPrnComPort(int Value) { FPrnComPort = Value; }
    bool LoadSettingsFromXML() const { return FLoadSettingsFromXML; }
    void SetLoadSettingsFromXML(bool Value) { FLoadSettingsFromXML = Value; }
    bool SetupCFGIsValid() const { return FSetupCFGIsValid; }
    void SetSetupCFGIsValid(bool Value) { FSetupCFGIsValid = Value; }
    // The file read last says it holds the delivered defaults.
    bool IsDefaultConfigFile() const { return FIsDefaultConfigFile; }
    void SetIsDefaultConfigFile(bool Value) { FIsDefaultConfigFile = Value; }

private:
    IConfigHost& FHost;
    // Model and identity.
    uint16_t FJXModel = 0;
    TModelFlags FModel;
    QString FJXModelStr, FJXModelRegStr;
    QString FSerialNr, FSWVersion, FCFGSWVersion, FLastCalibrationDate;
    QString FHelpFile;
    // Command-line switches.
    bool FExpertMode = false, FNoCalibration = false, FLanguageBuildMode = false, FDebugWindow = false;
    // Operator settings.
    std::atomic<TJXUserInterface> FUserInterface{uiStandard};
    std::atomic<TJXUserInputList> FUserInputList{uiNoList};
    // The user password as a salted digest (the stored text of TSecretDigest); empty while
    // none was set. Never held in the clear.
    QString FUserPWD;
    TJXStartupMode FStartupMode = smSelect;
    TJXLinePrinterMode FLinePrinterMode = lpNoPrint;
    int FLanguage = 255;
    int FPrnComPort = 0;
    // The configuration file's state.
    bool FLoadSettingsFromXML = false, FSetupCFGIsValid = false, FIsDefaultConfigFile = false;
};

} // namespace jx::instrument
