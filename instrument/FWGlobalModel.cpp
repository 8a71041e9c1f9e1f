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
    NoCalibration = false;
    for (const QString& Arg : Options.Arguments) {
        const QString A = Arg.trimmed().toUpper();
        if (A == QLatin1String("/EXPERT")) {
            ExpertMode = true;
            FUserMode = usrExpert;
        }
        if (A == QLatin1String("/DBG")) {
            jx::foundation::DbgLevel = 0;
            DebugWindow = true; // the window itself belongs to the user interface
        }
        if (A == QLatin1String("/LNG")) {
            LanguageBuildMode = true;
            if (FLMRef)
                FLMRef->SetBuildLanguage(true);
        }
        if (A == QLatin1String("/NOCAL"))
            NoCalibration = true;
        else if (A == QLatin1String("/SIM") || A == QLatin1String("/OFFICE"))
            SetSimulation(true);
        else if (A == QLatin1String("/6145"))
            JXModel = 6145;
        else if (A == QLatin1String("/6146"))
            JXModel = 6146;
        else if (A == QLatin1String("/6085"))
            JXModel = 6085;
        else if (A == QLatin1String("/6105"))
            JXModel = 6105;
        else if (A == QLatin1String("/6105A"))
            JXModel = 6106;
        else if (A == QLatin1String("/6125"))
            JXModel = 6125;
        else if (A == QLatin1String("/6115"))
            JXModel = 6115;
    }
    FIsZavra = JXModel == 6145 || JXModel == 6146;
    FIs6125 = JXModel == 6125 || JXModel == 6126;
    FIs6105 = JXModel >= 6105 && JXModel <= 6107;
    FIs6085 = JXModel == 6085;
}

TFWInstrType TFWGlobal::InstrumentTypeOfModel() const
{
    const TModelRow* R = FindModel(JXModel);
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
    JXModel = 0;
    int idx = -1;
    for (int i = 0; i < JXModelList.size(); ++i)
        if (JXModelList[i].compare(AModel, Qt::CaseInsensitive) == 0) {
            idx = i;
            break;
        }
    if (idx >= 0 && idx < 13) {
        JXModel = cCodes[idx];
        JXModelStr = JXModelList[idx];
    }
}

void TFWGlobal::DetectSWVersion(bool WithName)
{
    TFWUnitGlobals& U = FWUnit();
    if (WithName) {
        JXModelStr = QStringLiteral("6145");
        if (JXModel != 0)
            JXModelStr = QString::number(JXModel);
        if (const TModelRow* R = FindModel(JXModel))
            U.InstrumentName = QString::fromLatin1(R->Name);
    }
    U.InstrumentTitle = FUserMode == usrExpert
                            ? U.InstrumentName + QStringLiteral(" - ") + QStringLiteral(" Build ") + Options.FileVersion
                            : U.InstrumentName;
    const QString PV = Options.ProductVersion.trimmed();
    SWVersion = PV.isEmpty() || PV.compare(QLatin1String("1.0.0.0"), Qt::CaseInsensitive) == 0 ? Options.FileVersion
                                                                                              : Options.ProductVersion;
}

bool TFWGlobal::DetectModel()
{
    if (JXModelList.isEmpty())
        for (const char* E : cModelEntries)
            JXModelList << QString::fromLatin1(E);
    DetectSWVersion(true);
    FCFGSWVersion = SWVersion;
    JXModelRegStr = GetModelStr(JXModel);
    if (FSimulation) {
        if (FSimTimer && Options.StartTimers)
            FSimTimer->start();
        EnableAutoRange = true;
    }
    if (const TModelRow* R = FindModel(JXModel); R && R->Help[0])
        HelpFile = FWUnit().CFGFolder + QString::fromLatin1(R->Help);
    FIsZavra = JXModel == 6145 || JXModel == 6146;
    FIsOilTester = JXModel == 6115;
    if (FIsOilTester)
        FWUnit().DefaultMeasColumns = QStringLiteral("13,0,27,30");
    DetectSWVersion(true);
    if (FIsZavra) {
        const int idx = JXModelList.indexOf(JXModelRegStr);
        if (idx == 0 || idx == 3) {
            FWUnit().InstrumentName = JXModelRegStr;
            JXModelStr = QString::number(JXModel) + u'G';
        } else if (idx == 1 || idx == 2 || idx == 4 || idx == 5) {
            FWUnit().InstrumentName = JXModelRegStr;
            if (idx == 1 || idx == 4)
                JXModelStr = QString::number(JXModel) + u'T';
        }
    }
    MaxSystemACVoltage = GetMaxSystemACVoltage();
    return true;
}

} // namespace jx::instrument
