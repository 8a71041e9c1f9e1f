#pragma once
// TJXSimInstrument: the simulated instrument the program runs on while the
// instrument data module is not yet part of it. A 300 ms timer moves the test
// voltage towards its set-point at the rise speed while the high voltage is
// on, calculates a fixed test object (capacitance and dissipation factor) and
// publishes the results in a reader copy under its lock, then posts
// WM_NEW_RESULTS on the notification bus. Settings live in the configuration
// file's "Globals" section.
#include "app/JXInstrument.h"

#include <QObject>
#include <QTimer>
#include <mutex>

namespace jx::app {

class TJXSimInstrument : public QObject, public IJXInstrument {
public:
    // AModel: 6145/6146 are the Zavra models; ACfgFileName the configuration file.
    TJXSimInstrument(int AModel, const QString& ACfgFileName, QObject* AParent = nullptr);
    ~TJXSimInstrument() override;

    void LoadSettings();
    void StoreSettings();
    // One simulation cycle of ASeconds (the timer calls it with 0.3).
    void SimulationStep(double ASeconds);
    void StartSimulation(bool A);

    // Reader copy of the last cycle.
    struct TResults { double U = 0, I = 0, F = 50, Cx = 0, TanD = 0; bool Valid = false; };
    TResults ReaderCopy() const;

    // Test hooks of the simulation.
    bool SimExternalACSource = false, SimAlarm = false, SimRemote = false;
    bool SimConnected = true, SimCalibrated = true;
    double SimCapacitance = 1e-9, SimTanD = 0.005;
    int DeviceClosedCount = 0;
    bool HVWasOffAtClose = true;

    // IJXMeasSource
    int CatalogCount() const override;
    QString CatalogCaption(int AIndex) const override;
    bool CatalogIsFormula(int AIndex) const override;
    int GetMeasValueIdx(const QString& ACaption) const override;
    QString GetMeasValueText(int AIndex) const override;
    QString GetConnectionText() const override;
    bool IsZavra() const override { return FModel == 6145 || FModel == 6146; }
    bool IsSimulation() const override { return true; }
    bool GetMeasuringStopped() const override { return FStopped; }
    void SetMeasuringStopped(bool A) override;

    // IJXInstrument
    int JXModel() const override { return FModel; }
    QString ModelName() const override;
    QString JXModelStr() const override { return QStringLiteral("JX %1").arg(FModel); }
    QString SerialNr() const override { return FSerialNr; }
    QString SWVersion() const override { return QStringLiteral("1.0.0"); }
    QString LastCalibrationDate() const override { return FLastCalDate; }
    QString TitleText() const override;
    bool IsETHDevice() const override { return false; }
    bool DeviceConnected() const override { return SimConnected; }
    bool DeviceCalibrated() const override { return SimCalibrated; }
    void CloseDevice() override;
    TStartupMode StartupMode() const override { return FStartupMode; }
    bool InService() const override { return FInService; }
    void SetInService(bool A) override { FInService = A; }
    TUserMode UserMode() const override { return FUserMode; }
    void SetUserMode(TUserMode A) override;
    bool IsHVOn() const override { return FHVOn; }
    void SetHVOn(bool A) override;
    bool ExternalACSource() const override { return SimExternalACSource; }
    bool ResonatingInductanceEnabled() const override { return false; }
    bool EnableExtAveraging() const override { return FExtAveraging; }
    void SetEnableExtAveraging(bool A) override { FExtAveraging = A; }
    bool IsAlarm() const override { return SimAlarm; }
    TAlarmState AlarmState() const override;
    bool RunOnTouchScreen() const override { return false; }
    bool OnScreenInput() const override { return false; }
    bool RemoteControlled() const override { return SimRemote; }
    QString UserPWD() const override { return FUserPWD; }
    double RefACVoltage() const override { return FRefACVoltage; }
    void SetACVoltage(double V, bool ApplyNow) override;
    double RefACCurrent() const override { return FRefACCurrent; }
    void SetACCurrent(double I, bool) override { FRefACCurrent = I; }
    double MaxACVoltage() const override { return FMaxACVoltage; }
    void SetMaxACVoltage(double V) override;
    double UserMaxACVoltage() const override { return FUserMaxACVoltage; }
    double GetMaxSystemACVoltage() const override { return 12000; }
    double MaxACCurrent() const override { return 5; }
    double GetMaxSystemACCurrent() const override { return 10; }
    double MinFrequency() const override { return 15; }
    double MaxFrequency() const override { return 400; }
    double ACSourceFrequency() const override { return FFrequency; }
    void SetACSourceFrequency(double F) override;
    double ACVoltRiseSpeed() const override { return FRiseSpeed; }
    void SetACVoltRiseSpeed(double V) override { FRiseSpeed = V; }
    TRegulationMode RegulationMode() const override { return FRegMode; }
    void SetRegulationMode(TRegulationMode M) override { FRegMode = M; }
    int actConnection() const override { return FConnection; }
    void SetConnection(int C) override;
    bool AutoVoltageEnabled() const override { return true; }
    TNominalCapSwitch NominalCapSwitch() const override { return capIntern; }
    double RefCapacitance() const override { return 100e-12; }
    double TempCorrectionFactor() const override { return 1.0; }
    void SettingsChanged(bool AStore, int ACode) override;
    QString CFGFileName() const override { return FCfgFileName; }
    jx::foundation::TWinMsgList& WinMsgList() override { return FMsgList; }
    jx::document::TQVXML* Document() override { return &FDoc; }

private:
    int FModel;
    QString FCfgFileName;
    jx::foundation::TWinMsgList FMsgList;
    jx::document::TQVXML FDoc;
    QTimer FTimer;
    mutable std::mutex FResultsLock;
    TResults FReader;
    double FActualU = 0;
    bool FHVOn = false, FStopped = false, FInService = false, FExtAveraging = false;
    TUserMode FUserMode = usrNormal;
    TRegulationMode FRegMode = rmVoltage;
    TStartupMode FStartupMode = smQuick;
    double FRefACVoltage = 0, FRefACCurrent = 0, FMaxACVoltage = 12000, FUserMaxACVoltage = 12000;
    double FFrequency = 50, FRiseSpeed = 500;
    int FConnection = 0;
    QString FSerialNr, FLastCalDate, FUserPWD;
};

} // namespace jx::app
