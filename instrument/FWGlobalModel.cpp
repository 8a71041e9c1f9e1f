// Command line and model detection of the instrument data module.
#include "instrument/FWGlobal.h"

#include "foundation/WinTools.h"

namespace jx::instrument {

namespace {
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

void TFWGlobal::DetectCmdLineParams()
{
    SetUserMode(usrNormal);
    FMain.NoCalibration = false;
    for (const QString& Arg : FMain.Options.Arguments) {
        const QString A = Arg.trimmed().toUpper();
        if (A == QLatin1String("/EXPERT")) {
            FMain.ExpertMode = true;
            FMain.FUserMode = usrExpert;
        }
        if (A == QLatin1String("/DBG")) {
            jx::foundation::DbgLevel = 0;
            FMain.DebugWindow = true; // the window itself belongs to the user interface
        }
        if (A == QLatin1String("/LNG")) {
            FMain.LanguageBuildMode = true;
            if (FLMRef)
                FLMRef->SetBuildLanguage(true);
        }
        if (A == QLatin1String("/NOCAL"))
            FMain.NoCalibration = true;
        else if (A == QLatin1String("/SIM") || A == QLatin1String("/OFFICE"))
            SetSimulation(true);
        else if (A == QLatin1String("/6145"))
            FMain.JXModel = 6145;
        else if (A == QLatin1String("/6146"))
            FMain.JXModel = 6146;
        else if (A == QLatin1String("/6085"))
            FMain.JXModel = 6085;
        else if (A == QLatin1String("/6105"))
            FMain.JXModel = 6105;
        else if (A == QLatin1String("/6105A"))
            FMain.JXModel = 6106;
        else if (A == QLatin1String("/6125"))
            FMain.JXModel = 6125;
        else if (A == QLatin1String("/6115"))
            FMain.JXModel = 6115;
    }
    FIsZavra = FMain.JXModel == 6145 || FMain.JXModel == 6146;
    FIs6125 = FMain.JXModel == 6125 || FMain.JXModel == 6126;
    FIs6105 = FMain.JXModel >= 6105 && FMain.JXModel <= 6107;
    FIs6085 = FMain.JXModel == 6085;
}

TFWInstrType TFWGlobal::InstrumentTypeOfModel() const
{
    const TModelRow* R = FindModel(FMain.JXModel);
    return R ? R->Type : itNone;
}

QString TFWGlobal::GetModelStr(uint16_t AModel) const
{
    const TModelRow* R = FindModel(AModel);
    return R ? QString::fromLatin1(cModelEntries[R->FirstIdx]) : QString();
}

void TFWGlobal::SetJXModel(const QString& AModel)
{
    static const uint16_t cCodes[13] = {6145, 6145, 6145, 6146, 6146, 6146, 6105, 6106, 6107, 6125, 6126, 6085, 6115};
    FMain.JXModel = 0;
    int idx = -1;
    for (int i = 0; i < FMain.JXModelList.size(); ++i)
        if (FMain.JXModelList[i].compare(AModel, Qt::CaseInsensitive) == 0) {
            idx = i;
            break;
        }
    if (idx >= 0 && idx < 13) {
        FMain.JXModel = cCodes[idx];
        FMain.JXModelStr = FMain.JXModelList[idx];
    }
}

void TFWGlobal::DetectSWVersion(bool WithName)
{
    TFWUnitGlobals& U = FWUnit();
    if (WithName) {
        FMain.JXModelStr = QStringLiteral("6145");
        if (FMain.JXModel != 0)
            FMain.JXModelStr = QString::number(FMain.JXModel);
        if (const TModelRow* R = FindModel(FMain.JXModel))
            U.InstrumentName = QString::fromLatin1(R->Name);
    }
    U.InstrumentTitle = FMain.FUserMode == usrExpert
                            ? U.InstrumentName + QStringLiteral(" - ") + QStringLiteral(" Build ") + FMain.Options.FileVersion
                            : U.InstrumentName;
    const QString PV = FMain.Options.ProductVersion.trimmed();
    FMain.SWVersion = PV.isEmpty() || PV.compare(QLatin1String("1.0.0.0"), Qt::CaseInsensitive) == 0 ? FMain.Options.FileVersion
                                                                                              : FMain.Options.ProductVersion;
}

bool TFWGlobal::DetectModel()
{
    if (FMain.JXModelList.isEmpty())
        for (const char* E : cModelEntries)
            FMain.JXModelList << QString::fromLatin1(E);
    DetectSWVersion(true);
    FMain.FCFGSWVersion = FMain.SWVersion;
    FMain.JXModelRegStr = GetModelStr(FMain.JXModel);
    if (FSim.FSimulation) {
        if (FSimTimer && FMain.Options.StartTimers)
            FSimTimer->start();
        FRange.SetEnableAutoRange(true);
    }
    if (const TModelRow* R = FindModel(FMain.JXModel); R && R->Help[0])
        FMain.HelpFile = FWUnit().CFGFolder + QString::fromLatin1(R->Help);
    FIsZavra = FMain.JXModel == 6145 || FMain.JXModel == 6146;
    FIsOilTester = FMain.JXModel == 6115;
    if (FIsOilTester)
        FWUnit().DefaultMeasColumns = QStringLiteral("13,0,27,30");
    DetectSWVersion(true);
    if (FIsZavra) {
        const int idx = FMain.JXModelList.indexOf(FMain.JXModelRegStr);
        if (idx == 0 || idx == 3) {
            FWUnit().InstrumentName = FMain.JXModelRegStr;
            FMain.JXModelStr = QString::number(FMain.JXModel) + u'G';
        } else if (idx == 1 || idx == 2 || idx == 4 || idx == 5) {
            FWUnit().InstrumentName = FMain.JXModelRegStr;
            if (idx == 1 || idx == 4)
                FMain.JXModelStr = QString::number(FMain.JXModel) + u'T';
        }
    }
    FSource.SetMaxSystemACVoltage(GetMaxSystemACVoltage());
    return true;
}

} // namespace jx::instrument
