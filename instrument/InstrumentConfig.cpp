// The instrument's identity and the operator's settings of the configuration file.
#include "instrument/InstrumentConfig.h"

#include <algorithm>

#include "foundation/SecretDigest.h"
#include "foundation/WinTools.h"
#include "instrument/FWUnitGlobals.h"
#include "instrument/ProtectedStore.h"
#include "platform/IniFile.h"

namespace jx::instrument {

using jx::foundation::DbgLog;

namespace {
const QString G = QStringLiteral("Globals");
const QString cUserPWDKey = QStringLiteral("UserPWD");

struct TModelRow {
    uint16_t Code;
    int FirstIdx;
    const char* Name;
    TFWInstrType Type;
    const char* Help; // empty: unchanged
};
const TModelRow cModels[] = {
    {6145, 0, "Zavra 6145", it6145, "Instructions Manual ZAVRA 6145.chm"},
    {6146, 3, "Zavra 614x", it6145, ""},
    {6105, 6, "6105", it6105, "Instructions Manual 6105.chm"},
    {6106, 7, "6105a", it6105a, "Instructions Manual 6125.pdf"},
    {6107, 8, "6105a", it6105a, "Instructions Manual 6125.pdf"},
    {6125, 9, "6125", it6125, "Instructions Manual 6125.pdf"},
    {6126, 10, "6125", it6125, "Instructions Manual 6125.pdf"},
    {6085, 11, "VKD 6085", it6085, ""},
    {6115, 12, "6115", it6115, "Instructions Manual 6115.pdf"},
};
const char* const cModelEntries[13] = {
    "Zavra 6145 G(15 kV)", "Zavra 6145 T(12 kV)", "Zavra 6145 (12 kV)", "Zavra 6146 G(15 kV)",
    "Zavra 6146 T(12 kV)", "Zavra 6146 (12 kV)",  "6105",               "6105a",
    "6105a Lan",           "6125",                "6125 Lan",           "6085",
    "6115"};

const TModelRow* FindModel(uint16_t Code)
{
    for (const TModelRow& R : cModels)
        if (R.Code == Code)
            return &R;
    return nullptr;
}
} // namespace

// ---- command line and model ------------------------------------------------------------------

void TInstrumentConfig::ReadArguments()
{
    FNoCalibration = false;
    for (const QString& Arg : FHost.Arguments()) {
        const QString A = Arg.trimmed().toUpper();
        if (A == QLatin1String("/EXPERT")) {
            FExpertMode = true;
            FHost.SetExpertUserMode();
        }
        if (A == QLatin1String("/DBG")) {
            jx::foundation::DbgLevel = 0;
            FDebugWindow = true; // the window itself belongs to the user interface
        }
        if (A == QLatin1String("/LNG")) {
            FLanguageBuildMode = true;
            FHost.SetBuildLanguage();
        }
        if (A == QLatin1String("/NOCAL"))
            FNoCalibration = true;
        else if (A == QLatin1String("/SIM") || A == QLatin1String("/OFFICE"))
            FHost.SetSimulation();
        else if (A == QLatin1String("/6145"))
            FJXModel = 6145;
        else if (A == QLatin1String("/6146"))
            FJXModel = 6146;
        else if (A == QLatin1String("/6085"))
            FJXModel = 6085;
        else if (A == QLatin1String("/6105"))
            FJXModel = 6105;
        else if (A == QLatin1String("/6105A"))
            FJXModel = 6106;
        else if (A == QLatin1String("/6125"))
            FJXModel = 6125;
        else if (A == QLatin1String("/6115"))
            FJXModel = 6115;
    }
}

TFWInstrType TInstrumentConfig::InstrumentTypeOfModel() const
{
    const TModelRow* R = FindModel(FJXModel);
    return R ? R->Type : itNone;
}

QString TInstrumentConfig::GetModelStr(uint16_t AModel)
{
    const TModelRow* R = FindModel(AModel);
    return R ? QString::fromLatin1(cModelEntries[R->FirstIdx]) : QString();
}

void TInstrumentConfig::SetJXModel(const QString& AModel, const QStringList& AModelList)
{
    static const uint16_t cCodes[13] = {6145, 6145, 6145, 6146, 6146, 6146, 6105, 6106, 6107, 6125, 6126, 6085, 6115};
    FJXModel = 0;
    int idx = -1;
    for (int i = 0; i < AModelList.size(); ++i)
        if (AModelList[i].compare(AModel, Qt::CaseInsensitive) == 0) {
            idx = i;
            break;
        }
    if (idx >= 0 && idx < 13) {
        FJXModel = cCodes[idx];
        FJXModelStr = AModelList[idx];
    }
}

void TInstrumentConfig::DetectSWVersion(bool WithName)
{
    TFWUnitGlobals& U = FWUnit();
    if (WithName) {
        FJXModelStr = QStringLiteral("6145");
        if (FJXModel != 0)
            FJXModelStr = QString::number(FJXModel);
        if (const TModelRow* R = FindModel(FJXModel))
            U.InstrumentName = QString::fromLatin1(R->Name);
    }
    const QString FileVersion = FHost.FileVersion();
    U.InstrumentTitle = FHost.UserMode() == usrExpert
                            ? U.InstrumentName + QStringLiteral(" - ") + QStringLiteral(" Build ") + FileVersion
                            : U.InstrumentName;
    const QString Product = FHost.ProductVersion();
    const QString PV = Product.trimmed();
    FSWVersion = PV.isEmpty() || PV.compare(QLatin1String("1.0.0.0"), Qt::CaseInsensitive) == 0 ? FileVersion : Product;
}

void TInstrumentConfig::DetectCmdLineParams()
{
    FHost.ResetUserMode();
    ReadArguments();
    FModel.Zavra = IsZavraModel();
    FModel.M6125 = Is6125Model();
    FModel.M6105 = Is6105Model();
    FModel.M6085 = Is6085Model();
}

void TInstrumentConfig::DetectModel(QStringList& AModelList)
{
    if (AModelList.isEmpty())
        for (const char* E : cModelEntries)
            AModelList << QString::fromLatin1(E);
    DetectSWVersion(true);
    FCFGSWVersion = FSWVersion;
    FJXModelRegStr = GetModelStr(FJXModel);
    if (const TModelRow* R = FindModel(FJXModel); R && R->Help[0])
        FHelpFile = FWUnit().CFGFolder + QString::fromLatin1(R->Help);
    if (IsOilTesterModel())
        FWUnit().DefaultMeasColumns = QStringLiteral("13,0,27,30");
    DetectSWVersion(true);
    if (IsZavraModel()) {
        const int idx = AModelList.indexOf(FJXModelRegStr);
        if (idx == 0 || idx == 3) {
            FWUnit().InstrumentName = FJXModelRegStr;
            FJXModelStr = QString::number(FJXModel) + u'G';
        } else if (idx == 1 || idx == 2 || idx == 4 || idx == 5) {
            FWUnit().InstrumentName = FJXModelRegStr;
            if (idx == 1 || idx == 4)
                FJXModelStr = QString::number(FJXModel) + u'T';
        }
    }
    FModel.Zavra = IsZavraModel();
    FModel.OilTester = IsOilTesterModel();
    FHost.ModelDetected();
}

// ---- the configuration file ------------------------------------------------------------------

void TInstrumentConfig::ReadIdentity(jx::platform::TCustomIniFile& Ini)
{
    FIsDefaultConfigFile = Ini.ReadBool(G, "DefaultConfigFile", false);
    FSerialNr = Ini.ReadString(G, "SerialNr", FSerialNr);
    FLoadSettingsFromXML = Ini.ReadBool(G, "LoadSettingsFromXML", FLoadSettingsFromXML);
    FCFGSWVersion = Ini.ReadString(G, "SWVersion", FCFGSWVersion);
    FLastCalibrationDate = Ini.ReadString(G, "LastCalDate", FLastCalibrationDate);
    FStartupMode = TJXStartupMode(std::clamp(Ini.ReadInteger(G, "StartupMode", FStartupMode), 0, 3));
    FLinePrinterMode = TJXLinePrinterMode(std::clamp(Ini.ReadInteger(G, "LinePrintMode", FLinePrinterMode), 0, 3));
}

void TInstrumentConfig::WriteIdentity(jx::platform::TCustomIniFile& Ini) const
{
    Ini.WriteBool(G, "LoadSettingsFromXML", FLoadSettingsFromXML);
    Ini.WriteBool(G, "IsDefaultSettings", FIsDefaultConfigFile);
    Ini.WriteString(G, "SerialNr", FSerialNr);
    Ini.WriteString(G, "SWVersion", FSWVersion);
    Ini.WriteString(G, "LastCalDate", FLastCalibrationDate);
    Ini.WriteInteger(G, "StartupMode", FStartupMode);
    Ini.WriteInteger(G, "LinePrintMode", FLinePrinterMode);
}

void TInstrumentConfig::ReadOperator(jx::platform::TCustomIniFile& Ini)
{
    FPrnComPort = Ini.ReadInteger("Printer", "ComPort", FPrnComPort);
    FUserInterface = TJXUserInterface(std::clamp(Ini.ReadInteger(G, "UserInterface", FUserInterface), 0, 1));
    FUserInputList = TJXUserInputList(std::clamp(Ini.ReadInteger(G, "UserInputList", FUserInputList), 0, 1));
    ReadUserPassword(Ini.ReadString(G, cUserPWDKey, QString()));
    const int Lng = Ini.ReadInteger("Options", "Language", FLanguage);
    FLanguage = Lng == 255 ? 0 : Lng;
}

void TInstrumentConfig::WriteOperator(jx::platform::TCustomIniFile& Ini) const
{
    Ini.WriteInteger(G, "UserInterface", FUserInterface);
    Ini.WriteInteger(G, "UserInputList", FUserInputList);
    Ini.WriteInteger("Printer", "ComPort", FPrnComPort);
    Ini.WriteInteger("Options", "Language", FLanguage);
}

void TInstrumentConfig::WritePassword(jx::platform::TCustomIniFile& Ini) const
{
    // Only the salted digest is stored; nothing lets the password be read back.
    if (FUserPWD.isEmpty())
        Ini.DeleteKey(G, cUserPWDKey);
    else
        Ini.WriteString(G, cUserPWDKey, FUserPWD);
}

// ---- user password ---------------------------------------------------------------------------

bool TInstrumentConfig::CheckUserPassword(const QString& ACandidate) const
{
    if (FUserPWD.isEmpty())
        return !FSerialNr.isEmpty() && ACandidate.compare(FSerialNr, Qt::CaseInsensitive) == 0;
    return jx::foundation::TSecretDigest::FromStored(FUserPWD).Verify(ACandidate.toCaseFolded().toUtf8());
}

void TInstrumentConfig::SetUserPassword(const QString& APlain)
{
    FUserPWD = APlain.isEmpty() ? QString()
                                : jx::foundation::TSecretDigest::FromPlain(APlain.toCaseFolded().toUtf8()).StoredText();
}

void TInstrumentConfig::ReadUserPassword(const QString& AStored)
{
    const QString CFG = FHost.ConfigFileName();
    QString Plain;
    bool Convert = false;
    if (IsProtectedTag(AStored)) {
        Convert = true;
        if (!ReadProtectedValue(CFG, cUserPWDKey, Plain))
            Plain.clear();
    } else if (jx::foundation::TSecretDigest::IsProtectedText(AStored)) {
        FUserPWD = AStored;
    } else if (!AStored.trimmed().isEmpty()) {
        Convert = true;
        Plain = AStored;
    } else {
        FUserPWD.clear();
    }
    if (!Convert)
        return;
    SetUserPassword(Plain);
    jx::platform::TMemIniFile Ini(CFG);
    WritePassword(Ini);
    if (!Ini.UpdateFile())
        DbgLog(3, nullptr, QStringLiteral("UserPWD not converted"));
    RemoveProtectedValue(CFG, cUserPWDKey);
}

} // namespace jx::instrument
