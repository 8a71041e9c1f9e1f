#include "app/JXSimInstrument.h"

#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "platform/IniFile.h"
#include "views/JXMessages.h"

#include <cmath>

namespace jx::app {

using namespace jx::foundation;

namespace {

enum TSimKind { skOther, skU, skI, skF, skCx, skTanD, skPF, skConn, skFormula, skIRef };

struct TSimItem {
    QString (*Caption)();
    TSimKind Kind;
};

// Catalogue order: the default column list "11, 1, 24, 16, 15" shows
// capacitance, test voltage, dissipation factor, frequency and test current.
const TSimItem Catalog[] = {
    {JXConsts::SrlConnection, skConn},    {JXConsts::SrlUEff, skU},          {JXConsts::SrlURMSSqrt3, skOther},
    {JXConsts::SrlIEffRef, skIRef},       {JXConsts::SrlMainsFrequency, skOther}, {JXConsts::SrlNoiseFreq, skOther},
    {JXConsts::SrlZx, skOther},           {JXConsts::SrlYx, skOther},        {JXConsts::SrlPhaseMinSec, skOther},
    {JXConsts::SrlTestResPar, skOther},   {JXConsts::SrlTestCapSer, skOther}, {JXConsts::SrlTestCapPar, skCx},
    {JXConsts::SrlTestResSer, skOther},   {JXConsts::SrlApparentPower, skOther}, {JXConsts::SrlActivePower, skOther},
    {JXConsts::SrlIEffTest, skI},         {JXConsts::SrlFrequency, skF},     {JXConsts::SrlReactivePower, skOther},
    {JXConsts::SrlPowerFactor, skPF},     {JXConsts::SrlQF, skOther},        {JXConsts::SrlRefCapacitor, skOther},
    {JXConsts::SrlAmbientTemp, skOther},  {JXConsts::SrlInsulTemp, skOther}, {JXConsts::SrlRelHumidity, skOther},
    {JXConsts::SrlTgDelta, skTanD},       {JXConsts::SrlTgDeltaPC, skOther}, {JXConsts::SrlTempCorr, skOther},
    {JXConsts::SFormula, skFormula},
};
constexpr int CatalogSize = int(sizeof(Catalog) / sizeof(Catalog[0]));

QString NoBlanks(QString S)
{
    S.remove(QLatin1Char(' '));
    return S;
}

QString SI(double V, const char* Unit)
{
    return FloatToStrFmt(7, 4, fkSI, V, true) + QString::fromLatin1(Unit);
}

} // namespace

TJXSimInstrument::TJXSimInstrument(int AModel, const QString& ACfgFileName, QObject* AParent)
    : QObject(AParent), FModel(AModel), FCfgFileName(ACfgFileName)
{
    LoadSettings();
    FDoc.New();
    FTimer.setInterval(300);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] { SimulationStep(0.3); });
}

TJXSimInstrument::~TJXSimInstrument()
{
    FTimer.stop();
    // The program never leaves the high voltage on behind it.
    if (FHVOn)
        CloseDevice();
}

void TJXSimInstrument::LoadSettings()
{
    jx::platform::TMemIniFile Ini(FCfgFileName);
    const QString G = QStringLiteral("Globals");
    FSerialNr = Ini.ReadString(G, QStringLiteral("SerialNr"), QStringLiteral("0000"));
    FLastCalDate = Ini.ReadString(G, QStringLiteral("LastCalDate"), QString());
    FStartupMode = TStartupMode(std::clamp(Ini.ReadInteger(G, QStringLiteral("StartupMode"), smQuick), 0, 3));
    FMaxACVoltage = Ini.ReadFloat(G, QStringLiteral("MaxACVoltage"), 12000);
    FUserMaxACVoltage = Ini.ReadFloat(G, QStringLiteral("UserMaxACVoltage"), GetMaxSystemACVoltage());
    FFrequency = Ini.ReadFloat(G, QStringLiteral("ACSourceFrequency"), 50);
    FRiseSpeed = Ini.ReadFloat(G, QStringLiteral("ACVoltRiseSpeed"), 500);
    FConnection = std::clamp(Ini.ReadInteger(G, QStringLiteral("actConnection"), 0), 0, 6);
    FUserPWD = FSerialNr;
}

void TJXSimInstrument::StoreSettings()
{
    jx::platform::TMemIniFile Ini(FCfgFileName);
    const QString G = QStringLiteral("Globals");
    Ini.WriteString(G, QStringLiteral("SerialNr"), FSerialNr);
    Ini.WriteString(G, QStringLiteral("LastCalDate"), FLastCalDate);
    Ini.WriteInteger(G, QStringLiteral("StartupMode"), FStartupMode);
    Ini.WriteFloat(G, QStringLiteral("MaxACVoltage"), FMaxACVoltage);
    Ini.WriteFloat(G, QStringLiteral("UserMaxACVoltage"), FUserMaxACVoltage);
    Ini.WriteFloat(G, QStringLiteral("ACSourceFrequency"), FFrequency);
    Ini.WriteFloat(G, QStringLiteral("ACVoltRiseSpeed"), FRiseSpeed);
    Ini.WriteInteger(G, QStringLiteral("actConnection"), FConnection);
    Ini.UpdateFile();
}

void TJXSimInstrument::StartSimulation(bool A)
{
    if (A)
        FTimer.start();
    else
        FTimer.stop();
}

void TJXSimInstrument::SimulationStep(double ASeconds)
{
    if (FStopped)
        return;
    const double Target = FHVOn && !SimExternalACSource ? FRefACVoltage : 0;
    const double Step = std::max(FRiseSpeed, 1.0) * ASeconds;
    if (!FHVOn)
        FActualU = 0;
    else if (FActualU < Target)
        FActualU = std::min(Target, FActualU + Step);
    else
        FActualU = std::max(Target, FActualU - Step);
    TResults R;
    R.U = FActualU;
    R.F = FFrequency;
    R.Cx = SimCapacitance;
    R.TanD = SimTanD;
    R.I = FActualU * 2 * M_PI * FFrequency * SimCapacitance * std::sqrt(1 + SimTanD * SimTanD);
    R.Valid = FActualU > 0;
    {
        std::lock_guard<std::mutex> L(FResultsLock);
        FReader = R;
    }
    FMsgList.PostNotifyAll(jx::views::WM_NEW_RESULTS, 0, 0);
}

TJXSimInstrument::TResults TJXSimInstrument::ReaderCopy() const
{
    std::lock_guard<std::mutex> L(FResultsLock);
    return FReader;
}

int TJXSimInstrument::CatalogCount() const
{
    return CatalogSize;
}

QString TJXSimInstrument::CatalogCaption(int AIndex) const
{
    return AIndex >= 0 && AIndex < CatalogSize ? Catalog[AIndex].Caption() : QString();
}

bool TJXSimInstrument::CatalogIsFormula(int AIndex) const
{
    return AIndex >= 0 && AIndex < CatalogSize && Catalog[AIndex].Kind == skFormula;
}

int TJXSimInstrument::GetMeasValueIdx(const QString& ACaption) const
{
    const QString C = NoBlanks(ACaption);
    if (C.isEmpty())
        return -1;
    for (int i = 0; i < CatalogSize; ++i)
        if (NoBlanks(Catalog[i].Caption()) == C)
            return i;
    return -1;
}

QString TJXSimInstrument::GetMeasValueText(int AIndex) const
{
    if (AIndex < 0 || AIndex >= CatalogSize)
        return QStringLiteral(" -- ");
    const TResults R = ReaderCopy();
    const double IRef = R.U * 2 * M_PI * R.F * RefCapacitance();
    switch (Catalog[AIndex].Kind) {
    case skConn: return GetConnectionText();
    case skU: return SI(R.U, "V");
    case skF: return FloatToStrFmt(7, 4, fkFixed, R.F, true) + QStringLiteral("Hz");
    case skI: return R.Valid ? SI(R.I, "A") : QStringLiteral(" -- ");
    case skIRef: return R.Valid ? SI(IRef, "A") : QStringLiteral(" -- ");
    case skCx: return R.Valid ? SI(R.Cx, "F") : QStringLiteral(" -- ");
    case skTanD: return R.Valid ? FloatToStrFmt(7, 4, fkFixed, R.TanD * 100, true) + QStringLiteral("%")
                                : QStringLiteral(" -- ");
    case skPF: return R.Valid ? FloatToStrFmt(7, 4, fkFixed, R.TanD / std::sqrt(1 + R.TanD * R.TanD) * 100, true)
                                    + QStringLiteral("%")
                              : QStringLiteral(" -- ");
    default: return QStringLiteral(" -- ");
    }
}

QString TJXSimInstrument::GetConnectionText() const
{
    const QStringList L = JXConnectionStrings();
    return FConnection >= 0 && FConnection < L.size() ? L[FConnection] : QString();
}

void TJXSimInstrument::SetMeasuringStopped(bool A)
{
    if (A == FStopped)
        return;
    FStopped = A;
    SettingsChanged(false, 0);
}

QString TJXSimInstrument::ModelName() const
{
    return FModel == 6107 ? QStringLiteral("JX6105a") : QStringLiteral("JX%1").arg(FModel);
}

QString TJXSimInstrument::TitleText() const
{
    return FUserMode == usrExpert ? ModelName() + QStringLiteral(" V") + SWVersion() : ModelName();
}

void TJXSimInstrument::CloseDevice()
{
    // The high voltage goes off before the device is let go.
    if (FHVOn)
        SetHVOn(false);
    HVWasOffAtClose = !FHVOn;
    ++DeviceClosedCount;
    FTimer.stop();
}

void TJXSimInstrument::SetUserMode(TUserMode A)
{
    FUserMode = A;
    SettingsChanged(false, 20);
}

void TJXSimInstrument::SetHVOn(bool A)
{
    if (A && (SimAlarm || SimExternalACSource))
        return;
    if (A == FHVOn)
        return;
    FHVOn = A;
    if (!A)
        FActualU = 0;
    FMsgList.SendNotifyAll(jx::views::WM_STATUS_CHANGED, 0, 0);
}

TAlarmState TJXSimInstrument::AlarmState() const
{
    TAlarmState S;
    S.Emergency = SimAlarm;
    S.NotConnected = !SimConnected;
    return S;
}

void TJXSimInstrument::SetACVoltage(double V, bool)
{
    FRefACVoltage = std::clamp(V, 0.0, FMaxACVoltage);
}

void TJXSimInstrument::SetMaxACVoltage(double V)
{
    FMaxACVoltage = std::clamp(V, 0.0, GetMaxSystemACVoltage());
    FRefACVoltage = std::min(FRefACVoltage, FMaxACVoltage);
}

void TJXSimInstrument::SetACSourceFrequency(double F)
{
    FFrequency = std::clamp(F, MinFrequency(), MaxFrequency());
}

void TJXSimInstrument::SetConnection(int C)
{
    if (C >= 0 && C <= 6)
        FConnection = C;
}

void TJXSimInstrument::SettingsChanged(bool AStore, int ACode)
{
    if (AStore)
        StoreSettings();
    FMsgList.PostNotifyAll(jx::views::WM_SETTINGS_CHANGED, 0, ACode);
}

} // namespace jx::app
