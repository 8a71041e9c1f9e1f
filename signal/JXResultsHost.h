#pragma once
// What the results record needs of the instrument data module: its calculator run with its
// settings, the device's ADC constants, the active connection, the current-sensor ranges,
// the transformer ratings, the configuration file and the program folder. The data module
// implements it; a record without a host behaves as if the data module did not exist.
#include <QString>

#include "signal/CalcTypes.h"
#include "signal/SignalTypes.h"

namespace jx::signal {

class TUIDoubleData;

class IJXResultsHost {
public:
    virtual ~IJXResultsHost() = default;

    // The data module's calculator (DCalcPhase) on AUIData with the data module's calculator
    // settings and options and length 0, into ARes.
    virtual bool DCalcPhase(TUIDoubleData& AUIData, RJXgDResults& ARes) = 0;
    // True when DCalcPhase leaves AUIData exactly as it was (no channel replaced, no sample or
    // offset changed): the continuous-phase window is then evaluated where it is, uncopied.
    virtual bool DCalcPhaseKeepsInput(const TUIDoubleData& /*AUIData*/) const { return false; }
    virtual const TCalcSettings& GetCalcSettings() const = 0;
    virtual const TCalcOptRec& GetCalcOptions() const = 0;

    virtual double ADCFullScale() const = 0;
    virtual double ADCMaxVolt() const = 0;
    virtual bool InductancePhaseShift180() const = 0;
    virtual TConnection ActConnection() const = 0;

    // Shunt gain and gain of the active range of the reference and test current sensors.
    virtual double RefActShuntGain() const = 0;
    virtual double RefActGain() const = 0;
    virtual double TestActShuntGain() const = 0;
    virtual double TestActGain() const = 0;

    // Ratings of the transformer under test (X) and of the reference transformer (N).
    virtual double CT_XRatioHgh() const = 0;
    virtual double CT_XRatioLow() const = 0;
    virtual double CT_NRatioHgh() const = 0;
    virtual double CT_NRatioLow() const = 0;

    // MainsFrequency of the working record's results.
    virtual TExtended WorkingMainsFrequency() const = 0;

    // The model name held at this moment of start-up, the configuration's software version
    // (blank for an old configuration), the configuration file and the program folder.
    virtual QString ModelName() const = 0;
    virtual QString CFGSWVersion() const = 0;
    virtual QString ConfigFileName() const = 0;
    virtual QString ProgramFolder() const = 0;
    // Asks the application to end (a file the program cannot run without is missing).
    virtual void RequestTerminate() = 0;
};

} // namespace jx::signal
