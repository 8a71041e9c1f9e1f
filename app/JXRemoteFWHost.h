#pragma once
// The remote commands bound to the instrument data module: the program
// interface of the command tree over TFWGlobal. The test document and the
// setup page's temperature-correction list come in through hooks that the
// program sets (until they are set there is no document).
#include "remote/JXRemoteHost.h"
#include "signal/JXResultsExt.h"

#include <functional>
#include <mutex>

namespace jx::instrument {
class TFWGlobal;
}
namespace jx::document {
class TQVXML;
}

namespace jx::remote {

class TJXRemoteFWHost : public IJXRemoteHost {
public:
    explicit TJXRemoteFWHost(jx::instrument::TFWGlobal& AGlobal);

    // Hooks of the document side; all called in the main thread.
    struct TDocumentHooks {
        std::function<bool()> HasDocument;
        std::function<QString()> FileName;
        std::function<QString(const QString& AElement)> SetupText;
        std::function<void(const QString& AElement, const QString& AText)> SetSetupText;
        std::function<bool()> TempCorrValid;
        std::function<bool(const QString& AName)> IsInTempCorrList;
        std::function<void(intptr_t WParam, intptr_t LParam)> SendDocRead;
    } Document;

    // Binds the document hooks to the program's test document (the
    // variable that holds it; null while no document is open).
    void BindDocument(jx::document::TQVXML* const* ADoc);

    QString ModelName() override;
    QString SWVersion() override;
    bool IsZavra() override;
    QString ConfigFileName() override;
    void SettingsChanged() override;
    void SettingsChangedRemote() override;
    void AcquireResults() override;
    void ReleaseResults() override;
    void GetMeasValue(jx::signal::TMeasValues AKind, QString& AText, double& AValue) override;
    bool IsHVOn() override;
    bool IsAlarm() override;
    bool IsMeasuringAccurate() override;
    bool IsOverflow() override;
    bool ACVoltageStabilized() override;
    void SetHVOn() override;
    void SetHVOff() override;
    bool ExternalACSource() override;
    void SetExternalACSource(bool AValue) override;
    double RefACVoltage() override;
    void SetACVoltage(double AValue, bool AdjustRef) override;
    double MaxACVoltage() override;
    void SetMaxACVoltage(double AValue) override;
    double GetMaxSystemACVoltage() override;
    double MinFrequency() override;
    double MaxFrequency() override;
    double DACFrequency() override;
    void SetDACFrequency(double AValue) override;
    int Connection() override;
    void SetConnection(int AValue) override;
    int NominalCapSwitch() override;
    void SetNominalCapSwitch(int AValue) override;
    double ExternalRefCap() override;
    void SetExternalRefCap(double AValue) override;
    double InternalRefCap() override;
    QString TemperatureUnit() override;
    void SetTemperatureUnit(const QString& AValue) override;
    double TempCorrFactor() override;
    bool TempCorrValid() override;
    bool IsInTempCorrList(const QString& AName) override;
    bool HasDocument() override;
    QString DocFileName() override;
    QString DocSetupText(const QString& AElement) override;
    void SetDocSetupText(const QString& AElement, const QString& AText) override;
    void SendDocRead(intptr_t WParam, intptr_t LParam) override;
    void SendStatusChanged() override;
    void PostRemoteLoad(const QString& AFileName) override;
    void PostRemoteSave(const QString& AFileName) override;
    void PostRemoteRecord() override;

private:
    jx::instrument::TFWGlobal& G;
    std::unique_lock<jx::signal::TJXResultsExt> FLocked; // used by the poll thread only
};

} // namespace jx::remote
