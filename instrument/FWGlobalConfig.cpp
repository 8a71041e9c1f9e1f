// Configuration file, its companions and the folders of the instrument data module.
#include "instrument/FWGlobalLinks.h"

#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>

#include "foundation/WinTools.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/UiServices.h"
#include "instrument/CurrentSensor.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;
using jx::platform::Format;

namespace {
// Section name for most of the keys below. Inside the link classes and their factory functions, a
// member or parameter also called G hides this constant and means the module, so G names the
// section only in the TFWGlobal methods.
const QString G = QStringLiteral("Globals");
// Upper bound for the file that StoreSettings reads into memory in one piece to make its backup.
constexpr qint64 cMaxCopySize = TConfigFiles::cMaxCopySize;
} // namespace

// ---- loading and storing ------------------------------------------------------------------------------

// The configuration's link to the rest of the module.
class TFWGlobal::TLinks::TConfigLink final : public IConfigHost {
public:
    // Holds a plain reference and copies nothing, so every answer reflects the module at the
    // moment of the call. The module must outlive this link.
    explicit TConfigLink(TFWGlobal& AG) : G(AG) {}
    // Looked up in the unit globals at each call, so a changed CFGFileName takes effect from the
    // next request on.
    QString ConfigFileName() const override { return FWUnit().CFGFileName; }
    QStringList Arguments() const override { return G.FMain.Options().Arguments; }
    QString FileVersion() const override { return G.FMain.Options().FileVersion; }
    QString ProductVersion() const override { return G.FMain.Options().ProductVersion; }
    TJXUserMode UserMode() const override { return G.FMain.UserMode(); }
    // Writes the value straight into FMain, whereas ResetUserMode goes through the module's own
    // SetUserMode. The two paths are not interchangeable.
    void SetExpertUserMode() override { G.FMain.SetUserModeValue(usrExpert); }
    void SetBuildLanguage() override
    {
        // FLMRef may be null. The request is then dropped and not remembered for later.
        if (G.FLMRef)
            G.FLMRef->SetBuildLanguage(true);
    }
    void SetSimulation() override { G.SetSimulation(true); }
    void ResetUserMode() override { G.SetUserMode(usrNormal); }
    void ModelDetected() override
    {
        // The simulation's timer runs from now on (it was switched on before the model was known).
        if (G.FSim.Simulation())
            G.SetSimulation(true);
        // Passes the current limit back through its own setter, so whatever the setter applies is
        // applied again now that the model is known.
        G.FSource.SetMaxSystemACVoltage(G.FSource.GetMaxSystemACVoltage());
    }

private:
    TFWGlobal& G;
};

// What the companion files and the folders see of the module.
class TFWGlobal::TLinks::TConfigFilesLink final : public IConfigFilesHost {
public:
    // The same arrangement as the configuration link: a reference only, which must not outlive the
    // module.
    explicit TConfigFilesLink(TFWGlobal& AG) : G(AG) {}
    void ShowMessage(const QString& AText, bool ErrorBox) override { G.ShowMessage(AText, ErrorBox); }
    bool IsRemoteControlled() const override { return G.FMain.IsRemoteControlled(); }
    uint16_t JXModel() const override { return G.FConfig.JXModel(); }
    // Once an old configuration has been found, the configuration object is told not to load its
    // settings from XML.
    void OldConfigurationFound() override { G.FConfig.SetLoadSettingsFromXML(false); }
    QString SupportAddress() const override { return G.FMain.Options().SupportAddress; }
    QString DocumentsFolder() const override { return G.FMain.Options().DocumentsFolder; }
    bool Simulation() const override { return G.FSim.Simulation(); }
    // Runs the overload without parameters, which opens the current CFGFileName. The result is
    // false only if the document root is blank, so false does not mean that the other settings
    // were left unread.
    bool LoadSettings() override { return G.LoadSettings(); }
    void StoreSettingsChanged() override { G.SettingsChanged(true, 0); }
    void NotifyAll(uint32_t AMsg, intptr_t AWParam, bool ASend) override
    {
        // Without a message list the notification is silently dropped, so callers may notify
        // before the list exists.
        if (!G.FWinMsgList)
            return;
        // ASend chooses between sending and posting. The last argument is 0 in both cases, so AMsg
        // and AWParam carry all the information.
        if (ASend)
            G.FWinMsgList->SendNotifyAll(AMsg, AWParam, 0);
        else
            G.FWinMsgList->PostNotifyAll(AMsg, AWParam, 0);
    }
    bool IsZavra() const override { return G.IsZavra(); }
    bool Is6125() const override { return G.Is6125(); }
    bool Is6085() const override { return G.Is6085(); }
    // Comes from Main(), the set that LoadSettings fills, so a component just read from the file
    // is visible here before LoadSettings reaches Publish().
    double InternalRefComponent() const override { return G.FMeasSettings.Main().CalcSettings.RefComponent[capIntern]; }
    // FRef, like FTest below, is dereferenced without a test, so both sensors must exist before
    // the companion files ask for them.
    const TCurrentSensor& RefSensor() const override { return *G.FRef; }
    const TCurrentSensor& TestSensor() const override { return *G.FTest; }
    // The default-file flag and the serial number live in FConfig. This link reads and writes them
    // there and keeps no copy that could drift apart.
    bool IsDefaultConfigFile() const override { return G.FConfig.IsDefaultConfigFile(); }
    void SetIsDefaultConfigFile(bool Value) override { G.FConfig.SetIsDefaultConfigFile(Value); }
    QString SerialNr() const override { return G.FConfig.SerialNr(); }
    void SetSerialNr(const QString& Value) override { G.FConfig.SetSerialNr(Value); }

private:
    TFWGlobal& G;
};

std::unique_ptr<IConfigFilesHost> TFWGlobal::TLinks::MakeConfigFilesLink(TFWGlobal& G)
{
    // The caller owns the returned link, while the link only borrows the module.
    return std::make_unique<TConfigFilesLink>(G);
}

std::unique_ptr<IConfigHost> TFWGlobal::TLinks::MakeConfigLink(TFWGlobal& G)
{
    // Ownership goes to the caller here too. The link reads nothing from G during construction, so
    // it can be made before the module is fully set up.
    return std::make_unique<TConfigLink>(G);
}

bool TFWGlobal::LoadSettings()
{
    // The file object lives only for this call. The overload below does the work and can equally
    // be given an ini object opened on another file.
    jx::platform::TMemIniFile Ini(FWUnit().CFGFileName);
    return LoadSettings(Ini);
}

bool TFWGlobal::LoadSettings(jx::platform::TCustomIniFile& Ini)
{
    // Turns false in one case only: the document root is blank both in the file and in the unit
    // globals. A root that is set but does not exist is dealt with below and still counts as
    // success.
    bool Result = true;
    TFWUnitGlobals& U = FWUnit();
    // Unlike most reads here, which fall back to the value already in memory, these three fall
    // back to fixed numbers. A missing key therefore replaces the current component instead of
    // keeping it.
    auto ReadCn = [&] {
        FMeasSettings.Main().CalcSettings.RefComponent[capIntern] = Ini.ReadFloat(G, "Cn_Int", 1.2345e-10);
        FMeasSettings.Main().CalcSettings.RefComponent[capExtern] = Ini.ReadFloat(G, "Cn_Ext", 1.2345e-10);
        FMeasSettings.Main().CalcSettings.RefComponent[capCurrentBooster] = Ini.ReadFloat(G, "Cn_ExtCB", 1e-7);
    };
    FConfig.ReadIdentity(Ini);
    // Read early so that the reference components are in place before the capacitor switch is set
    // and before the folder code, which can ask for the internal one through its link.
    ReadCn();
    // Out-of-range numbers move to the nearest end: 7 becomes 4 and -1 becomes 0. A missing key
    // gives 2.
    FMeasSettings.Main().CalcSettings.LimWin = LimWindow(std::clamp(Ini.ReadInteger("Calculation", "LimWindow", 2), 0, 4));
    const int Cap = Ini.ReadInteger(G, "CapSwitch", int(FMeasSettings.Main().CalcSettings.CapSwitch));
    // An invalid switch is not clamped but ignored: -1, or a number from CapSwitchCount upwards,
    // keeps the present setting. Clamping would silently select a different capacitor.
    FMeasSettings.Main().CalcSettings.CapSwitch = TCapSwitch(Cap >= 0 && Cap < CapSwitchCount ? Cap : int(FMeasSettings.Main().CalcSettings.CapSwitch));
    // Follows the check above, so the nominal switch is only ever given the accepted value.
    SetNominalCapSwitch(FMeasSettings.Main().CalcSettings.CapSwitch);
    // The document root.
    const QString Path = LocalPath(Ini.ReadString(G, "QVOXPath", U.QVOXPath));
    // An existing folder is taken without asking. QVOXPath has to be assigned before SetFolders,
    // which receives no path as an argument.
    if (!Path.trimmed().isEmpty() && QFileInfo(Path).isDir()) {
        U.QVOXPath = Path;
        FFiles.SetFolders(true);
    } else {
        // A blank root is reported to the caller through the result, yet loading goes on with the
        // default root so that the remaining settings are still read.
        if (Path.trimmed().isEmpty())
            Result = false;
        // No question is asked in simulation or for a blank path. Otherwise the box appears only
        // on the main thread, because the && stops before MessageBox on any other; a worker thread
        // ends up with the default root, as does an operator who answers No. Yes keeps the
        // configured path although it does not exist yet.
        if (FSim.Simulation() || Path.trimmed().isEmpty())
            U.QVOXPath = FFiles.DefaultQVOXPath();
        else if (jx::platform::IsMainThread() &&
                 jx::platform::UiServices().MessageBox(
                     Format(QStringLiteral("Data Path \"%s\" does not exists.\r\nDo you want to create it?"), {Path}),
                     QString(), {jx::platform::mbYes, jx::platform::mbNo}, jx::platform::mtConfirmation,
                     jx::platform::mbYes) == jx::platform::mrYes)
            U.QVOXPath = Path;
        else
            U.QVOXPath = FFiles.DefaultQVOXPath();
        // Runs after all three outcomes above, once the root is final.
        FFiles.SetFolders(true);
    }
    // Each key is paired with the address of its field, so one loop body serves all three. It
    // comes after SetFolders so that a usable folder named in the file has the last word.
    for (auto [Key, Field] : {std::pair{"DataPath", &U.DataPath}, std::pair{"TemplatesPath", &U.TemplatesPath},
                              std::pair{"BitmapPath", &U.BitmapPath}}) {
        const QString P = LocalPath(Ini.ReadString(G, Key, *Field));
        // A blank entry or one that is not an existing folder leaves the field as it was, and no
        // message is shown.
        if (!P.trimmed().isEmpty() && QFileInfo(P).isDir())
            *Field = TConfigFiles::WithTrailing(P);
    }
    // Built by plain concatenation, so DataPath must already end in a separator. That is why
    // accepted paths pass through WithTrailing above.
    U.WorkingPath = U.DataPath + QStringLiteral("Working/");
    // Creates missing parent folders too, and an existing folder is no error.
    QDir().mkpath(U.WorkingPath);
    // The same three keys are read again after the folder setup, so the values from the file hold
    // even if a step in between changed them.
    ReadCn();
    FMeasSettings.Main().CalcSettings.RefTgDelta[capIntern] = Ini.ReadFloat(G, "Cn_IntTgD", FMeasSettings.Main().CalcSettings.RefTgDelta[capIntern]);
    FMeasSettings.Main().CalcSettings.RefTgDelta[capExtern] = Ini.ReadFloat(G, "Cn_ExtTgD", FMeasSettings.Main().CalcSettings.RefTgDelta[capExtern]);
    FMeasSettings.Main().CalcSettings.RefTgDelta[capCurrentBooster] =
        Ini.ReadFloat(G, "Cn_ExtCBTgD", FMeasSettings.Main().CalcSettings.RefTgDelta[capCurrentBooster]);
    FSource.SetResetACRefVoltage(Ini.ReadBool(G, "ResetACRefVoltage", FSource.ResetACRefVoltage()));
    FMeasSettings.Main().VoltStabRange = Ini.ReadFloat(G, "VoltStabRange", FMeasSettings.Main().VoltStabRange);
    FSource.SetRegCurrIPart(Ini.ReadFloat(G, "RegCurrIPart", FSource.RegCurrIPart()));
    FSource.SetRegCurrPPart(Ini.ReadFloat(G, "RegCurrPPart", FSource.RegCurrPPart()));
    FSource.SetRegVoltIPart(Ini.ReadFloat(G, "RegVoltIPart", FSource.RegVoltIPart()));
    FSource.SetRegVoltPPart(Ini.ReadFloat(G, "RegVoltPPart", FSource.RegVoltPPart()));
    FSource.SetRegVoltIndPPart(Ini.ReadFloat(G, "RegVoltIndPPart", FSource.RegVoltIndPPart()));
    FMeasSettings.Main().MaxCBVoltage = Ini.ReadFloat(G, "MaxCBVoltage", FMeasSettings.Main().MaxCBVoltage);
    FMeasSettings.Main().MaxCBCurrent = Ini.ReadFloat(G, "MaxCBCurrent", FMeasSettings.Main().MaxCBCurrent);
    FExternalACSource = Ini.ReadBool(G, "ExtACSource", FExternalACSource);
    FMeasSettings.Main().StrayCalcWithParams = Ini.ReadBool("Calculation", "StrayCalcWithParams", FMeasSettings.Main().StrayCalcWithParams);
    // Both parts fall back to 0, so a file without these keys clears the stray admittance instead
    // of keeping the one in memory.
    FMeasSettings.Main().StrayY = TComplexData(Ini.ReadFloat("Calculation", "StrayY_Re", 0), Ini.ReadFloat("Calculation", "StrayY_Im", 0));
    FMeasSettings.Main().StrayTestVoltage = Ini.ReadFloat("Calculation", "StrayTestVoltage", FMeasSettings.Main().StrayTestVoltage);
    // The configured range can widen the 30 to 1000 span but not narrow it. A minimum of 50 in the
    // file becomes 30, while 15 stays 15.
    FMain.SetMinFrequency(std::min(Ini.ReadFloat(G, "MinFrequency", FMain.MinFrequency()), 30.0));
    // The counterpart for the upper end: 400 becomes 1000, while 2000 is kept.
    FMain.SetMaxFrequency(std::max(Ini.ReadFloat(G, "MaxFrequency", FMain.MaxFrequency()), 1000.0));
    FSource.SetACSourceFrequencyValue(Ini.ReadFloat(G, "ACSourceFrequency", FSource.ACSourceFrequency()));
    FSource.SetACVoltRiseSpeed(Ini.ReadFloat(G, "ACVoltRiseSpeed", FSource.ACVoltRiseSpeed()));
    FSim.SetPhiValue(Ini.ReadFloat(G, "SimPhi", FSim.Phi()));
    FSim.SetCapacitanceValue(Ini.ReadFloat(G, "SimCapacitance", FSim.Capacitance()));
    FSim.SetInductanceValue(Ini.ReadFloat(G, "SimInductance", FSim.Inductance()));
    FSim.SetIsInductance(Ini.ReadBool(G, "SimIsInductance", FSim.IsInductance()));
    FSim.SetFreqVariation(Ini.ReadBool(G, "SimFreqVariation", FSim.FreqVariation()));
    FSim.SetDoubleIntegrator(Ini.ReadBool(G, "DoubleIntegrator", FSim.DoubleIntegrator()));
    const int Conn = Ini.ReadInteger(G, "actConnection", FActConnection);
    // As with the capacitor switch, an index outside the enumeration keeps the present connection
    // and is not forced to a neighbouring one.
    FActConnection = TConnection(Conn >= 0 && Conn < ConnectionCount ? Conn : int(FActConnection));
    FSource.SetMaxACVoltage(Ini.ReadFloat(G, "MaxACVoltage", FSource.MaxACVoltage()));
    FSource.SetAutoVoltageEnabled(Ini.ReadBool(G, "AutoVoltageEnabled", FSource.AutoVoltageEnabled()));
    FMeasSettings.Main().Cnx = Ini.ReadFloat(G, "Cnx", FMeasSettings.Main().Cnx);
    FMeasSettings.Main().CalcSettings.ADCOfsCompensation = Ini.ReadFloat(G, "CalcSettings.ADCOfsCompensation", FMeasSettings.Main().CalcSettings.ADCOfsCompensation);
    FMeasSettings.Main().CT_XEnable = Ini.ReadBool(G, "CT_XEnable", FMeasSettings.Main().CT_XEnable);
    FMeasSettings.Main().CT_XPhaseShift180 = Ini.ReadBool(G, "CT_XPhaseShift180", FMeasSettings.Main().CT_XPhaseShift180);
    FMeasSettings.Main().CT_XRatioHgh = Ini.ReadFloat(G, "CT_XRatioHgh", FMeasSettings.Main().CT_XRatioHgh);
    FMeasSettings.Main().CT_XRatioLow = Ini.ReadFloat(G, "CT_XRatioLow", FMeasSettings.Main().CT_XRatioLow);
    FMeasSettings.Main().CT_NEnable = Ini.ReadBool(G, "CT_NEnable", FMeasSettings.Main().CT_NEnable);
    FMeasSettings.Main().CT_NPhaseShift180 = Ini.ReadBool(G, "CT_NPhaseShift180", FMeasSettings.Main().CT_NPhaseShift180);
    FMeasSettings.Main().CT_NRatioHgh = Ini.ReadFloat(G, "CT_NRatioHgh", FMeasSettings.Main().CT_NRatioHgh);
    FMeasSettings.Main().CT_NRatioLow = Ini.ReadFloat(G, "CT_NRatioLow", FMeasSettings.Main().CT_NRatioLow);
    // Clamped to the modes 0 to 3, so 9 is read as 3.
    FMeasSettings.Main().CCMeasuringMode = TCCMeasuringMode(std::clamp(Ini.ReadInteger(G, "CCMeasuringMode", FMeasSettings.Main().CCMeasuringMode), 0, 3));
    FMeasSettings.Main().HVCableResistor = Ini.ReadFloat(G, "HVCableResistor", FMeasSettings.Main().HVCableResistor);
    FMeasSettings.Main().TestCableResistor = Ini.ReadFloat(G, "TestCableResistor", FMeasSettings.Main().TestCableResistor);
    // The unit is held in the working record, not in the measurement settings, so it is not part
    // of what Publish() covers at the end.
    FRecords.FWorking->TemperatureUnit = Ini.ReadString(G, "TemperatureUnit", FRecords.FWorking->TemperatureUnit);
    FMeasSettings.Main().IRefHVOnLevel = Ini.ReadFloat(G, "IRefHVOnLevel", FMeasSettings.Main().IRefHVOnLevel);
    FMeasSettings.Main().CalcOptions.cMainFreq = Ini.ReadFloat("CalcOptions", "MainFreq", FMeasSettings.Main().CalcOptions.cMainFreq);
    FMeasSettings.Main().CalcOptions.cMaxFreq = Ini.ReadInteger("CalcOptions", "MaxFreq", FMeasSettings.Main().CalcOptions.cMaxFreq);
    // Printer port, input settings, password and language.
    FConfig.ReadOperator(Ini);
    jx::bus::TRS232Device::LoadComPortPaths(Ini);
    // The controls follow the operator's input settings from the first form on.
    ApplyInputFlags();
    FSource.SetUserMaxACVoltage(Ini.ReadFloat(G, "UserMaxACVoltage", FSource.UserMaxACVoltage()));
    FMeasSettings.Main().NoSignalCnLevel = Ini.ReadFloat(G, "NoSignalCnLevel", FMeasSettings.Main().NoSignalCnLevel);
    FMeasSettings.Main().NoSignalCxLevel = Ini.ReadFloat(G, "NoSignalCxLevel", FMeasSettings.Main().NoSignalCxLevel);
    FMeasSettings.Main().CalFrequency = Ini.ReadFloat("Calibration", "Frequency", FMeasSettings.Main().CalFrequency);
    // The limit at 0 must come before the cast. A stored -5 would otherwise turn into 4294967291
    // as an unsigned delay; this way it becomes 0.
    FMeasSettings.Main().AutoRangeDelay = uint32_t(std::max(0, Ini.ReadInteger(G, "AutoRangeDelay", int(FMeasSettings.Main().AutoRangeDelay))));
    FMeasSettings.Main().EnablePwrAmpSuperVision = Ini.ReadBool("PowerAmplifier", "EnablePwrAmpSuperVision", FMeasSettings.Main().EnablePwrAmpSuperVision);
    FCycle.W.PwrAmpLastOnTime = Ini.ReadFloat("PowerAmplifier", "LastOnTime", FCycle.W.PwrAmpLastOnTime);
    // The stored number is brought into 0 to 8 before the cast, so a damaged entry cannot produce
    // a state outside that range. It goes through the setter and is not written to the field
    // directly.
    SetPwrAmpSuperVisionError(
        TPwrAmpErrorStates(std::clamp(Ini.ReadInteger("PowerAmplifier", "Error", FCycle.W.PwrAmpSuperVisionError), 0, 8)));
    // Called after the supervision switch, the last on-time and the error state have been loaded,
    // so it finds the stored values and not those from before the load.
    PwrAmpResetError(false);
    FSource.SetResonatingInductanceEnabled(Ini.ReadBool(G, "ResonatingInductanceEnabled", FSource.ResonatingInductanceEnabled()));
    FMeasSettings.Main().InductancePhaseShift180 = Ini.ReadBool(G, "InductancePhaseShift180", FMeasSettings.Main().InductancePhaseShift180);
    FMain.SetMinDeltaFreq(Ini.ReadFloat(G, "MinDeltaFreq", FMain.MinDeltaFreq()));
    // Not read from the file: every load sets it back to false.
    FMeasSettings.Main().FreqFromTestSensor = false;
    // Both sensors share one file, and the name passed along keeps their entries apart.
    // StoreSettings must use the same two names.
    FRef->LoadSettings(Ini, QStringLiteral("RefSensor"));
    FTest->LoadSettings(Ini, QStringLiteral("TestSensor"));
    FRecords.FWorking->LoadSettings(Ini);
    // Set only when everything has been read, and also when the result is false, since a blank
    // root has been replaced by the default by then.
    FConfig.SetSetupCFGIsValid(true);
    // Stays last among the changes to Main(), so that the set published here contains all the
    // values just loaded. A new setting has to be read above this line.
    FMeasSettings.Publish();
    return Result;
}

bool TFWGlobal::StoreSettings()
{
    // The sequence matters: back up the old file, change the entries in memory, then write once. A
    // failed backup is reported but does not stop the storing, and the result depends on the final
    // write alone.
    TFWUnitGlobals& U = FWUnit();
    const QString Target = U.CFGFileName;
    // The backup of the user's configuration is only ever made from the user's configuration;
    // storing another file (the factory copy) backs that file up beside itself.
    const bool IsUserCFG = !FFiles.StoringFactory();
    // For another file only the last extension is replaced: unit.v2.ini gives unit.v2.~ori in the
    // same folder.
    const QString Backup = IsUserCFG ? U.BackupCFGFileName
                                     : QFileInfo(Target).path() + u'/' + QFileInfo(Target).completeBaseName() +
                                           QStringLiteral(".~ori");
    // On the first store there is no file to save, so this step is skipped and any earlier backup
    // stays untouched.
    if (QFileInfo::exists(Target)) {
        QFile In(Target);
        // The size is tested first, so an oversized file is neither opened nor read into memory.
        // Too large, unreadable and not writable all lead to the same message. The file object
        // ends with this block, which closes the source before it is rewritten below.
        if (In.size() > cMaxCopySize || !In.open(QIODevice::ReadOnly) ||
            !jx::platform::WriteFileAtomic(Backup, In.readAll()))
            ShowMessage(Format(QStringLiteral("Error writing file :\r\n\t%s"), {Backup}), true);
    }
    // Starts from the existing contents, which the ValueExists tests below rely on. The calls that
    // follow change entries in memory only.
    jx::platform::TMemIniFile Ini(Target);
    // Values are taken from Main(), so a change that has not been published yet is stored as well.
    Ini.WriteFloat(G, "Cn_Int", FMeasSettings.Main().CalcSettings.RefComponent[capIntern]);
    Ini.WriteFloat(G, "Cn_Ext", FMeasSettings.Main().CalcSettings.RefComponent[capExtern]);
    Ini.WriteFloat(G, "Cn_ExtCB", FMeasSettings.Main().CalcSettings.RefComponent[capCurrentBooster]);
    Ini.WriteInteger(G, "CapSwitch", FMeasSettings.Main().CalcSettings.CapSwitch);
    Ini.WriteInteger("Calculation", "LimWindow", 2);
    FConfig.WriteIdentity(Ini);
    Ini.WriteBool(G, "ResetACRefVoltage", FSource.ResetACRefVoltage());
    Ini.WriteFloat(G, "Cn_IntTgD", FMeasSettings.Main().CalcSettings.RefTgDelta[capIntern]);
    Ini.WriteFloat(G, "Cn_ExtTgD", FMeasSettings.Main().CalcSettings.RefTgDelta[capExtern]);
    Ini.WriteFloat(G, "Cn_ExtCBTgD", FMeasSettings.Main().CalcSettings.RefTgDelta[capCurrentBooster]);
    Ini.WriteBool(G, "AutoRanging", true);
    Ini.WriteBool(G, "ExtACSource", FExternalACSource);
    Ini.WriteString(G, "QVOXPath", U.QVOXPath);
    Ini.WriteString(G, "DataPath", U.DataPath);
    Ini.WriteString(G, "TemplatesPath", U.TemplatesPath);
    Ini.WriteString(G, "BitmapPath", U.BitmapPath);
    Ini.WriteBool("Calculation", "StrayCalcWithParams", FMeasSettings.Main().StrayCalcWithParams);
    Ini.WriteFloat("Calculation", "StrayY_Re", double(FMeasSettings.Main().StrayY.Real()));
    Ini.WriteFloat("Calculation", "StrayY_Im", double(FMeasSettings.Main().StrayY.Imaginary()));
    Ini.WriteFloat("Calculation", "StrayTestVoltage", FMeasSettings.Main().StrayTestVoltage);
    Ini.WriteFloat(G, "MinFrequency", FMain.MinFrequency());
    Ini.WriteFloat(G, "MaxFrequency", FMain.MaxFrequency());
    Ini.WriteFloat(G, "ACSourceFrequency", FSource.ACSourceFrequency());
    Ini.WriteFloat(G, "ACVoltRiseSpeed", FSource.ACVoltRiseSpeed());
    Ini.WriteFloat(G, "SimPhi", FSim.Phi());
    Ini.WriteFloat(G, "SimCapacitance", FSim.Capacitance());
    Ini.WriteFloat(G, "SimInductance", FSim.Inductance());
    Ini.WriteBool(G, "SimIsInductance", FSim.IsInductance());
    Ini.WriteBool(G, "SimFreqVariation", FSim.FreqVariation());
    Ini.WriteBool(G, "DoubleIntegrator", FSim.DoubleIntegrator());
    Ini.WriteInteger(G, "actConnection", FActConnection);
    // Limits raised for this run only leave the configured ones in place.
    if (!FSource.HasRunVoltageLimits() || !Ini.ValueExists(G, "MaxACVoltage"))
        Ini.WriteFloat(G, "MaxACVoltage", FSource.HasRunVoltageLimits() ? FSource.StoredMaxACVoltage() : FSource.MaxACVoltage());
    // The same rule for the operator's limit. Without run limits the current value is written.
    // With them an existing entry is left alone, and a missing one is filled with the stored
    // limit, so the temporary limit never reaches the file.
    if (!FSource.HasRunVoltageLimits() || !Ini.ValueExists(G, "UserMaxACVoltage"))
        Ini.WriteFloat(G, "UserMaxACVoltage", FSource.HasRunVoltageLimits() ? FSource.StoredUserMaxACVoltage() : FSource.UserMaxACVoltage());
    FConfig.WritePassword(Ini);
    Ini.WriteBool(G, "AutoVoltageEnabled", FSource.AutoVoltageEnabled());
    Ini.WriteFloat(G, "VoltStabRange", FMeasSettings.Main().VoltStabRange);
    Ini.WriteInteger(G, "AutoRangeDelay", int(FMeasSettings.Main().AutoRangeDelay));
    Ini.WriteFloat(G, "Cnx", FMeasSettings.Main().Cnx);
    Ini.WriteFloat(G, "CalcSettings.ADCOfsCompensation", FMeasSettings.Main().CalcSettings.ADCOfsCompensation);
    Ini.WriteFloat(G, "RegCurrIPart", FSource.RegCurrIPart());
    Ini.WriteFloat(G, "RegCurrPPart", FSource.RegCurrPPart());
    Ini.WriteFloat(G, "RegVoltIPart", FSource.RegVoltIPart());
    Ini.WriteFloat(G, "RegVoltPPart", FSource.RegVoltPPart());
    Ini.WriteFloat(G, "RegVoltIndPPart", FSource.RegVoltIndPPart());
    Ini.WriteFloat(G, "MaxCBVoltage", FMeasSettings.Main().MaxCBVoltage);
    Ini.WriteFloat(G, "MaxCBCurrent", FMeasSettings.Main().MaxCBCurrent);
    Ini.WriteBool(G, "CT_XEnable", FMeasSettings.Main().CT_XEnable);
    Ini.WriteBool(G, "CT_XPhaseShift180", FMeasSettings.Main().CT_XPhaseShift180);
    Ini.WriteFloat(G, "CT_XRatioHgh", FMeasSettings.Main().CT_XRatioHgh);
    Ini.WriteFloat(G, "CT_XRatioLow", FMeasSettings.Main().CT_XRatioLow);
    Ini.WriteBool(G, "CT_NEnable", FMeasSettings.Main().CT_NEnable);
    Ini.WriteBool(G, "CT_NPhaseShift180", FMeasSettings.Main().CT_NPhaseShift180);
    Ini.WriteFloat(G, "CT_NRatioHgh", FMeasSettings.Main().CT_NRatioHgh);
    Ini.WriteFloat(G, "CT_NRatioLow", FMeasSettings.Main().CT_NRatioLow);
    Ini.WriteInteger(G, "CCMeasuringMode", FMeasSettings.Main().CCMeasuringMode);
    Ini.WriteFloat(G, "HVCableResistor", FMeasSettings.Main().HVCableResistor);
    Ini.WriteFloat(G, "TestCableResistor", FMeasSettings.Main().TestCableResistor);
    // Taken from the working record, where LoadSettings puts it.
    Ini.WriteString(G, "TemperatureUnit", FRecords.FWorking->TemperatureUnit);
    Ini.WriteFloat(G, "IRefHVOnLevel", FMeasSettings.Main().IRefHVOnLevel);
    Ini.WriteFloat(G, "NoSignalCxLevel", FMeasSettings.Main().NoSignalCxLevel);
    Ini.WriteFloat(G, "NoSignalCnLevel", FMeasSettings.Main().NoSignalCnLevel);
    FConfig.WriteOperator(Ini);
    Ini.WriteFloat("Calibration", "Frequency", FMeasSettings.Main().CalFrequency);
    Ini.WriteFloat("CalcOptions", "MainFreq", FMeasSettings.Main().CalcOptions.cMainFreq);
    Ini.WriteInteger("CalcOptions", "MaxFreq", FMeasSettings.Main().CalcOptions.cMaxFreq);
    Ini.WriteBool("PowerAmplifier", "EnablePwrAmpSuperVision", FMeasSettings.Main().EnablePwrAmpSuperVision);
    // The on-time and the error state are saved with the switch, so the supervision carries on
    // from them after a restart instead of starting afresh.
    Ini.WriteFloat("PowerAmplifier", "LastOnTime", FCycle.W.PwrAmpLastOnTime);
    Ini.WriteInteger("PowerAmplifier", "Error", FCycle.W.PwrAmpSuperVisionError);
    Ini.WriteFloat(G, "MinDeltaFreq", FMain.MinDeltaFreq());
    // Read at every load, so they are stored as well (they would be lost otherwise).
    Ini.WriteBool(G, "ResonatingInductanceEnabled", FSource.ResonatingInductanceEnabled());
    Ini.WriteBool(G, "InductancePhaseShift180", FMeasSettings.Main().InductancePhaseShift180);
    // Uses the names that LoadSettings passes; a different name here would leave the sensor's
    // stored values unfound at the next load.
    FRef->StoreSettings(Ini, QStringLiteral("RefSensor"));
    FTest->StoreSettings(Ini, QStringLiteral("TestSensor"));
    FRecords.FWorking->StoreSettings(Ini);
    // The calibration goes into the same ini object and therefore has to come before UpdateFile.
    FMain.StoreCalibration(Ini);
    // The single point where the collected entries go to disk. Anything written to Ini after this
    // call would be lost when the object goes out of scope.
    const bool Ok = Ini.UpdateFile();
    if (!Ok)
        ShowMessage(Format(QStringLiteral("Error writing file :\r\n\t%s"), {Target}), true);
    // The operator has already seen the message, so a caller that gets false need not report the
    // failure a second time.
    return Ok;
}

} // namespace jx::instrument
