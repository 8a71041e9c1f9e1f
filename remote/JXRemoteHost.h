#pragma once
// What the instrument command tree needs of the program: the instrument
// data module's values and setters, the results lock, the open test
// document and the windows. An adapter over the instrument data module
// implements it; the tests use a fake.
//
// Threads: the instrument calls come from the remote poll thread, as the
// data module's setters allow. The calls marked "main thread" are only ever
// made in the main thread (the remote module hands them over).
#include "signal/MeasValues.h"

#include <QString>

namespace jx::remote {

class IJXRemoteHost {
public:
    virtual ~IJXRemoteHost() = default;

    virtual QString ModelName() = 0;
    virtual QString SWVersion() = 0;
    virtual bool IsZavra() = 0;
    // The program's configuration file (the remote module keeps its section there).
    virtual QString ConfigFileName() = 0;
    // Settings changed (the data module's SettingsChanged without storing).
    virtual void SettingsChanged() = 0;
    virtual void SettingsChangedRemote() = 0;

    // The lock of the results record that readers use.
    virtual void AcquireResults() = 0;
    virtual void ReleaseResults() = 0;
    // Display text and value of a measured value; called under that lock.
    virtual void GetMeasValue(jx::signal::TMeasValues AKind, QString& AText, double& AValue) = 0;

    virtual bool IsHVOn() = 0;
    virtual bool IsAlarm() = 0;
    virtual bool IsMeasuringAccurate() = 0;
    virtual bool IsOverflow() = 0;
    virtual bool ACVoltageStabilized() = 0;
    virtual void SetHVOn() = 0;
    virtual void SetHVOff() = 0;
    virtual bool ExternalACSource() = 0;
    virtual void SetExternalACSource(bool AValue) = 0;
    virtual double RefACVoltage() = 0;
    virtual void SetACVoltage(double AValue, bool AdjustRef) = 0;
    virtual double MaxACVoltage() = 0;
    virtual void SetMaxACVoltage(double AValue) = 0;
    virtual double GetMaxSystemACVoltage() = 0;
    virtual double MinFrequency() = 0;
    virtual double MaxFrequency() = 0;
    virtual double DACFrequency() = 0;
    virtual void SetDACFrequency(double AValue) = 0;
    virtual int Connection() = 0;
    virtual void SetConnection(int AValue) = 0;
    // 0 internal, 1 external, 2 current booster.
    virtual int NominalCapSwitch() = 0;
    virtual void SetNominalCapSwitch(int AValue) = 0;
    virtual double ExternalRefCap() = 0;
    virtual void SetExternalRefCap(double AValue) = 0;
    virtual double InternalRefCap() = 0;
    virtual QString TemperatureUnit() = 0;
    virtual void SetTemperatureUnit(const QString& AValue) = 0;
    // Temperature-correction factor of the working results record.
    virtual double TempCorrFactor() = 0;

    // Main thread: the setup page's view of the temperature correction.
    virtual bool TempCorrValid() = 0;
    virtual bool IsInTempCorrList(const QString& AName) = 0;
    // Main thread: the open test document. False / empty without one.
    virtual bool HasDocument() = 0;
    virtual QString DocFileName() = 0;
    // Text of a setup element of the document ("InsulationTemp", "AmbientTemp", ...).
    virtual QString DocSetupText(const QString& AElement) = 0;
    virtual void SetDocSetupText(const QString& AElement, const QString& AText) = 0;
    // Main thread: synchronous notifications of all windows.
    virtual void SendDocRead(intptr_t WParam, intptr_t LParam) = 0;
    virtual void SendStatusChanged() = 0;

    // Any thread: requests posted to the pages (the file name travels by value).
    virtual void PostRemoteLoad(const QString& AFileName) = 0;
    virtual void PostRemoteSave(const QString& AFileName) = 0;
    virtual void PostRemoteRecord() = 0;
};

} // namespace jx::remote
