#include "app/JXRemoteFWHost.h"

#include "document/QVXML.h"
#include "instrument/FWGlobal.h"
#include "instrument/FWTypes.h"
#include "instrument/ValueCatalogue.h"
#include <cmath>
#include "remote/JXRemote.h"

namespace jx::remote {

using namespace jx::signal;

TJXRemoteFWHost::TJXRemoteFWHost(jx::instrument::TFWGlobal& AGlobal) : G(AGlobal)
{
    // While a host has remote control the data module shows no message box.
    if (!G.Main().HasRemoteControlHook())
        G.Main().SetIsRemoteControlled([] { return JXRemote && JXRemote->Parser->GetRemoteControlled(); });
}

namespace {
jx::document::TXMLTextValue SetupElement(const jx::document::TXMLSetupType& S, const QString& AElement)
{
    if (AElement == QLatin1String("InsulationTemp"))
        return S.InsulationTemp();
    if (AElement == QLatin1String("InsulationDefinition"))
        return S.InsulationDefinition();
    if (AElement == QLatin1String("AmbientTemp"))
        return S.AmbientTemp();
    if (AElement == QLatin1String("RelHumidity"))
        return S.RelHumidity();
    return {};
}
} // namespace

void TJXRemoteFWHost::BindDocument(jx::document::TQVXML* const* ADoc)
{
    auto Open = [ADoc]() -> jx::document::TQVXML* { return *ADoc; };
    Document.HasDocument = [Open] { return Open() != nullptr; };
    Document.FileName = [Open] { return Open() ? Open()->GetFileName() : QString(); };
    Document.SetupText = [Open](const QString& E) {
        auto* D = Open();
        if (!D)
            return QString();
        const auto V = SetupElement(D->JX().Setup(), E);
        return V.IsNull() ? QString() : V.GetValue();
    };
    Document.SetSetupText = [Open](const QString& E, const QString& T) {
        if (auto* D = Open()) {
            const auto V = SetupElement(D->JX().Setup(), E);
            if (!V.IsNull())
                V.SetValue(T);
        }
    };
}

QString TJXRemoteFWHost::ModelName() { return G.ModelName(); }
QString TJXRemoteFWHost::SWVersion() { return G.Config().SWVersion(); }
bool TJXRemoteFWHost::IsZavra() { return G.IsZavra(); }
QString TJXRemoteFWHost::ConfigFileName() { return G.ConfigFileName(); }
void TJXRemoteFWHost::SettingsChanged() { G.SettingsChanged(false, 0); }
void TJXRemoteFWHost::SettingsChangedRemote() { G.SettingsChangedRemote(); }
// The record that readers use: the mixed-frequency record while extended
// averaging is on outside service mode, else the reader copy. The value
// reads take the same (re-entrant) lock again.
void TJXRemoteFWHost::AcquireResults()
{
    FLocked = G.Records().LockReaderRecord();
}

void TJXRemoteFWHost::ReleaseResults()
{
    if (FLocked.owns_lock())
        FLocked.unlock();
    FLocked = {};
}

void TJXRemoteFWHost::GetMeasValue(TMeasValues AKind, QString& AText, double& AValue)
{
    int FontSize = 0, InvFigure = 0;
    AValue = G.Catalogue().DisplayValue(AText, AKind, FontSize, InvFigure);
    // A value the extended noise reduction has not formed yet is shown as its progress on the
    // displays; a host gets the text of no value.
    if (std::isnan(AValue))
        AText = QStringLiteral(" -- ");
}

bool TJXRemoteFWHost::IsHVOn() { return G.IsHVOn(); }
bool TJXRemoteFWHost::IsAlarm() { return G.IsAlarm(); }
bool TJXRemoteFWHost::IsMeasuringAccurate() { return G.IsMeasuringAccurate(); }
bool TJXRemoteFWHost::IsOverflow() { return G.IsOverflow(); }
bool TJXRemoteFWHost::ACVoltageStabilized() { return G.Source().ACVoltageStabilized(); }
void TJXRemoteFWHost::SetHVOn() { G.SetHVOn(); }
void TJXRemoteFWHost::SetHVOff() { G.SetHVOff(); }
bool TJXRemoteFWHost::ExternalACSource() { return G.ExternalACSource(); }
void TJXRemoteFWHost::SetExternalACSource(bool AValue) { G.SetExternalACSource(AValue); }
double TJXRemoteFWHost::RefACVoltage() { return G.Source().RefACVoltage(); }
void TJXRemoteFWHost::SetACVoltage(double AValue, bool AdjustRef) { G.Source().SetACVoltage(AValue, AdjustRef); }
double TJXRemoteFWHost::MaxACVoltage() { return G.Source().MaxACVoltage(); }
void TJXRemoteFWHost::SetMaxACVoltage(double AValue) { G.Source().SetMaxACVoltage(AValue); }
double TJXRemoteFWHost::GetMaxSystemACVoltage() { return G.Source().GetMaxSystemACVoltage(); }
double TJXRemoteFWHost::MinFrequency() { return G.Main().MinFrequency(); }
double TJXRemoteFWHost::MaxFrequency() { return G.Main().MaxFrequency(); }
double TJXRemoteFWHost::DACFrequency() { return G.PageOps().PageUnitState().DACFrequency; }

void TJXRemoteFWHost::SetDACFrequency(double AValue)
{
    G.PageOps().SetUnitDACFrequency(AValue);
}

int TJXRemoteFWHost::Connection() { return int(G.ActConnection()); }

void TJXRemoteFWHost::SetConnection(int AValue)
{
    // Stores the connection and sends it to the device; a change restarts
    // the automatic voltage and the averages.
    const auto C = TConnection(AValue);
    const bool Changed = C != G.ActConnection();
    G.SetActConnection(C);
    G.PageOps().SendUnitConnection(C);
    if (Changed) {
        G.Source().ResetAutoVoltage();
        G.ResetAverages();
    }
}

int TJXRemoteFWHost::NominalCapSwitch() { return int(G.NominalCapSwitch()); }
void TJXRemoteFWHost::SetNominalCapSwitch(int AValue) { G.SetNominalCapSwitch(TCapSwitch(AValue)); }
double TJXRemoteFWHost::ExternalRefCap() { return G.GetCalcSettings().RefComponent[capExtern]; }
void TJXRemoteFWHost::SetExternalRefCap(double AValue) { G.MeasSettings().SetRefComponent(capExtern, AValue); }
double TJXRemoteFWHost::InternalRefCap() { return G.GetCalcSettings().RefComponent[capIntern]; }

QString TJXRemoteFWHost::TemperatureUnit()
{
    return G.Records().ReaderTemperatureUnit();
}

void TJXRemoteFWHost::SetTemperatureUnit(const QString& AValue) { G.Records().SetTemperatureUnit(AValue); }

double TJXRemoteFWHost::TempCorrFactor()
{
    // The factor of the working record, where the setup page puts it: the reader copy
    // gets it only with the next processing cycle, and a query right after its setting
    // would answer the factor before it.
    return G.Records().TemperatureCorrection();
}

bool TJXRemoteFWHost::TempCorrValid() { return Document.TempCorrValid && Document.TempCorrValid(); }
bool TJXRemoteFWHost::IsInTempCorrList(const QString& AName)
{
    return Document.IsInTempCorrList && Document.IsInTempCorrList(AName);
}
bool TJXRemoteFWHost::HasDocument() { return Document.HasDocument && Document.HasDocument(); }
QString TJXRemoteFWHost::DocFileName() { return Document.FileName ? Document.FileName() : QString(); }
QString TJXRemoteFWHost::DocSetupText(const QString& AElement)
{
    return Document.SetupText ? Document.SetupText(AElement) : QString();
}
void TJXRemoteFWHost::SetDocSetupText(const QString& AElement, const QString& AText)
{
    if (Document.SetSetupText)
        Document.SetSetupText(AElement, AText);
}
void TJXRemoteFWHost::SendDocRead(intptr_t WParam, intptr_t LParam)
{
    if (Document.SendDocRead)
        Document.SendDocRead(WParam, LParam);
}

void TJXRemoteFWHost::SendStatusChanged() { G.PageOps().NotifyPages(jx::WM_STATUS_CHANGED); }

void TJXRemoteFWHost::PostRemoteLoad(const QString& AFileName)
{
    G.PageOps().PostToPages(WM_REMOTE_LOAD, 0, 0, AFileName);
}

void TJXRemoteFWHost::PostRemoteSave(const QString& AFileName)
{
    G.PageOps().PostToPages(WM_REMOTE_SAVE, 0, 0, AFileName);
}

void TJXRemoteFWHost::PostRemoteRecord() { G.PageOps().PostToPages(WM_REMOTE_RECORD); }

} // namespace jx::remote
