/*
 * Forwards the calls of the run and page interfaces to the instrument's global object and to the
 * calibrator driver. The adapters keep no measured values or settings themselves, just references,
 * so the objects handed to their constructors must outlive them. Settings are read from the
 * settings records but written through the setters of MeasSettings(). The page's unit contains a
 * run unit built on the same global object, so a page and its run act on one instrument.
 */
#pragma once
// The program's side of the calibration run: the data module as the run's
// unit, and the Datron 4700 driver on its GPIB board as the run's calibrator.
#include "bus/Datron4700.h"
#include "instrument/FWGlobal.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/CalibPageUnit.h"
#include "instrument/CalibrationRun.h"

namespace jx::instrument {

class TFWCalibRunUnit : public ICalibRunUnit {
public:
    explicit TFWCalibRunUnit(jx::instrument::TFWGlobal& AFW) : FW(AFW) {}

    // Both sensor accessors dereference the pointer they get, so the sensors must exist before a
    // run asks for them. The caller receives a reference to the live sensor, and changes to its
    // factors or ranges act on the instrument directly.
    jx::instrument::TCurrentSensor& RefSensor() override { return *FW.Ref(); }
    jx::instrument::TCurrentSensor& TestSensor() override { return *FW.Test(); }
    jx::signal::RJXgDResults Values() const override;
    void AssignTgAverage(std::initializer_list<jx::signal::TRunningAverage*> ATo) const override;
    int TgAverageDepth() const override;
    void SetCalibrationMode(jx::instrument::TCalibrationMode AMode) override { FW.Main().SetCalibrationMode(AMode); }
    void SetOpMode(jx::instrument::TFWOPMode AMode) override { FW.SetOpMode(AMode); }
    void SetEnableAutoRange(bool A) override { FW.SetEnableAutoRange(A); }
    void SetUseADCCompensation(bool A) override { FW.MeasSettings().SetUseADCCompensation(A); }
    void SetInverseSignal(bool A) override { FW.MeasSettings().SetInverseSignal(A); }
    void DefaultSensorValues(jx::instrument::TResetSensorMode AMode, bool ALoadDefault) override
    {
        FW.DefaultSensorValues(AMode, ALoadDefault);
    }
    // The code is narrowed to 16 bits, so it has to lie within 0 to 65535; 65537 would arrive as
    // 1.
    void SettingsChanged(bool AStore, int ACode) override { FW.SettingsChanged(AStore, uint16_t(ACode)); }
    void ResetAverages() override { FW.ResetAverages(); }
    void SetHWRanges() override { FW.SetHWRanges(); }
    double ADCFullScale() const override { return FW.ADCFullScale(); }
    double ADCMaxVolt() const override { return FW.ADCMaxVolt(); }
    double CalFrequency() const override { return FW.MeasSet().CalFrequency; }
    void SetCalFrequency(double F) override { FW.MeasSettings().SetCalFrequency(F); }
    void SetOnStoreCalibration(std::function<void(jx::platform::TCustomIniFile&)> AHook) override
    {
        FW.Main().SetOnStoreCalibration(std::move(AHook));
    }
    // This is the precondition for the five source methods below: they dereference ACSDevice()
    // without asking again, so a caller has to get true here first.
    bool HasACSource() const override { return FW.ACSDevice() != nullptr; }
    void SetSourceVoltage(double AEff) override { FW.ACSDevice()->SetDACVoltageEff(AEff); }
    void SetSourceFrequency(double AHz) override { FW.ACSDevice()->SetDACFrequency(AHz); }
    // The two gains go out as separate calls, reference first, so for a moment the new reference
    // gain stands beside the previous test gain.
    void SetSourceGains(jx::instrument::TFWGains ARef, jx::instrument::TFWGains ATest) override
    {
        FW.ACSDevice()->SetGainREF(ARef);
        FW.ACSDevice()->SetGainDUT(ATest);
    }
    double SourceVoltage() const override { return FW.ACSDevice()->GetDACVoltageEff(); }
    double SourceFrequency() const override { return FW.ACSDevice()->DACFrequency(); }

private:
    jx::instrument::TFWGlobal& FW;
};

// The data module as the calibration page's unit.
class TFWCalibPageUnit : public ICalibPageUnit {
public:
    explicit TFWCalibPageUnit(jx::instrument::TFWGlobal& AFW) : FW(AFW), FRunUnit(AFW) {}

    // The run unit is a member, so the reference is valid as long as this page unit lives.
    ICalibRunUnit& RunUnit() override { return FRunUnit; }
    QString ConfigFileName() const override { return FW.ConfigFileName(); }
    bool IsZavra() const override { return FW.IsZavra(); }
    TResultsRecords::TAveragingSetup AveragingSetup(bool AMixed) const override { return FW.Records().AveragingSetup(AMixed); }
    void SetAveragingSetup(bool AMixed, const TResultsRecords::TAveragingSetup& ASetup) override
    {
        FW.Records().SetAveragingSetup(AMixed, ASetup);
    }
    bool PhaseAverageInfo(bool AMixed, TResultsRecords::TPhaseAverageInfo& AInfo) const override
    {
        return FW.Records().PhaseAverageInfo(AMixed, AInfo);
    }
    bool MixedPhiSensor() const override { return FW.Main().MixedPhiSensor(); }
    bool MinMaxCalcPerPeriod() const override { return FW.MeasSet().MinMaxCalcPerPeriod; }
    void SetMinMaxCalcPerPeriod(bool A) override { FW.MeasSettings().SetMinMaxCalcPerPeriod(A); }
    double Cnx() const override { return FW.MeasSet().Cnx; }
    void SetCnx(double A) override { FW.MeasSettings().SetCnx(A); }
    double ADCOfsCompensation() const override { return FW.GetCalcSettings().ADCOfsCompensation; }
    void SetADCOfsCompensation(double A) override { FW.MeasSettings().SetADCOfsCompensation(A); }
    // Reading and writing use the same capIntern index, but on different paths: the value comes
    // from the calculation settings and goes in through the measurement settings.
    double InternalCn() const override { return FW.GetCalcSettings().RefComponent[jx::signal::capIntern]; }
    void SetInternalCn(double A) override { FW.MeasSettings().SetRefComponent(jx::signal::capIntern, A); }
    void StoreSettings() override { FW.StoreSettings(); }
    bool SaveToFactorySettings() override { return FW.ConfigFiles().SaveToFactorySettings(); }

private:
    jx::instrument::TFWGlobal& FW;
    TFWCalibRunUnit FRunUnit;
};

class TDatronCalibrator : public ICalibrator {
public:
    explicit TDatronCalibrator(jx::bus::TDatron4700& ADatron) : D(ADatron) {}

    bool Present() override;
    bool Active() override { return D.GetActive(); }
    void SetActive(bool A) override { D.SetActive(A); }
    void SetRemoteActive(bool A) override { D.SetRemoteActive(A); }
    bool SetACCurrent(double A) override { return D.SetACCurrent(A); }
    bool SetFrequency(double Hz) override { return D.SetFrequency(Hz); }
    bool SetPowerOn(bool On) override { return D.SetPowerOn(On); }
    double ACCurrent() const override { return D.GetACCurrent(); }
    double Frequency() const override { return D.GetFrequency(); }
    // Gives 0 when the driver has no GPIB device, so a message naming the address can still be
    // built.
    int Address() const override { return D.GetGPIBDevice() ? int(D.GetGPIBDevice()->GetGPIBAddress()) : 0; }

private:
    jx::bus::TDatron4700& D;
};

} // namespace jx::instrument
