#pragma once
// ICalibPageUnit: what the calibration page reads and sets of the data module besides what
// its run does (the run's own unit comes with it): the fields of the calibration data and
// the cable parameters, the page's files beside the configuration, and the factory copy.
// The program's adapter is TFWCalibPageUnit (CalibrationRunDevices.h); tests give a fake.
#include "instrument/CalibrationRun.h"
#include "instrument/FWGlobal.h"

#include <QString>

namespace jx::instrument {

class ICalibPageUnit {
public:
    using TAveragingSetup = TResultsRecords::TAveragingSetup;
    using TPhaseAverageInfo = TResultsRecords::TPhaseAverageInfo;

    virtual ~ICalibPageUnit() = default;

    // The unit the page's run works on.
    virtual ICalibRunUnit& RunUnit() = 0;
    virtual QString ConfigFileName() const = 0;
    virtual bool IsZavra() const = 0;

    // The averaging and the cables' coating (copies taken under the record's lock).
    virtual TAveragingSetup AveragingSetup(bool AMixed) const = 0;
    virtual void SetAveragingSetup(bool AMixed, const TAveragingSetup& ASetup) = 0;
    virtual bool PhaseAverageInfo(bool AMixed, TPhaseAverageInfo& AInfo) const = 0;
    virtual bool MixedPhiSensor() const = 0;
    virtual bool MinMaxCalcPerPeriod() const = 0;
    virtual void SetMinMaxCalcPerPeriod(bool A) = 0;
    // The reference's stray capacitance Cnx, the ADC offset compensation (V) and the internal
    // standard capacitor (F).
    virtual double Cnx() const = 0;
    virtual void SetCnx(double A) = 0;
    virtual double ADCOfsCompensation() const = 0;
    virtual void SetADCOfsCompensation(double A) = 0;
    virtual double InternalCn() const = 0;
    virtual void SetInternalCn(double A) = 0;
    // Writes the configuration; stores the current settings as the factory settings.
    virtual void StoreSettings() = 0;
    virtual bool SaveToFactorySettings() = 0;
};

} // namespace jx::instrument
