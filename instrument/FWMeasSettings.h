#pragma once
// The measurement settings of the data module that the pages, the remote host and the
// configuration set and the processing cycle reads: the reference capacitors, the
// calculator's settings and options, the current comparator, the cables, the stray
// correction, and the configuration's supervision and ranging settings the cycle uses.
//
// Owner: the main thread, which changes them only through the data module's setters and
// its configuration loading. Each change is published as a whole under a lock; the
// cycle takes the published copy at the start of a block and works on its own copy,
// so a page never writes a value the cycle is reading.
#include <cstdint>

#include "instrument/FWTypes.h"
#include "signal/CalcTypes.h"
#include "signal/VarExtCmplx.h"

namespace jx::instrument {

struct TFWMeasSettings {
    // The cycle sets RefGain, TestGain, RefShunt and TestShunt on its own copy for every
    // block; the other members come from the main thread.
    jx::signal::TCalcSettings CalcSettings;
    // The cycle sets cTestFreq for every block and holds cMaxFreq during a noise
    // calibration; the other members come from the main thread.
    jx::signal::TCalcOptRec CalcOptions;
    bool FreqFromTestSensor = false;
    bool MinMaxCalcPerPeriod = false;
    bool InverseSignal = false;
    double CalFrequency = 0;
    double Cnx = 0;
    // Current comparator.
    bool CT_XEnable = false, CT_XPhaseShift180 = false, CT_NEnable = false, CT_NPhaseShift180 = false;
    double CT_XRatioHgh = 1.0, CT_XRatioLow = 1.0, CT_NRatioHgh = 1.0, CT_NRatioLow = 1.0;
    TCCMeasuringMode CCMeasuringMode = ccConfB;
    double HVCableResistor = 0, TestCableResistor = 0;
    // Stray correction.
    bool StrayCalcWithParams = false;
    jx::signal::TComplexData StrayY;
    double StrayTestVoltage = 10000;
    // The amplifier's current phase turned by 180° (a resonating inductance wired the other way).
    bool InductancePhaseShift180 = false;

    // The supervision and ranging settings of the configuration that the cycle reads: noise
    // reduction per connection family, the power-amplifier supervision, the detection levels
    // of the ranging and the no-signal supervision, the voltage stabilisation range and the
    // current booster's limits.
    bool EnableNoiseReductionUST = true, EnableNoiseReductionGST = true;
    bool EnablePwrAmpSuperVision = false;
    double PwrAmpOffDuration = 1.0 / 24.0; // days the amplifier must rest after its on-time
    uint32_t AutoRangeDelay = 800;         // ms after a range step before the next
    double NoSignalCnLevel = 2e-6, NoSignalCxLevel = 2e-6; // A
    double IRefHVOnLevel = 5e-7;           // A: the reference current that means high voltage on
    double VoltStabRange = 0.001;          // relative tolerance of a stabilised voltage
    double MaxCBVoltage = 100, MaxCBCurrent = 10; // the current booster's limits (V, A)

    // Takes the main thread's members of a published copy and keeps the cycle's own.
    void TakeFrom(const TFWMeasSettings& APublished, bool AKeepMaxFreq)
    {
        const jx::signal::TCalcSettings C = CalcSettings;
        const jx::signal::TCalcOptRec O = CalcOptions;
        *this = APublished;
        CalcSettings.RefGain = C.RefGain;
        CalcSettings.TestGain = C.TestGain;
        CalcSettings.RefShunt = C.RefShunt;
        CalcSettings.TestShunt = C.TestShunt;
        CalcOptions.cTestFreq = O.cTestFreq;
        if (AKeepMaxFreq)
            CalcOptions.cMaxFreq = O.cMaxFreq;
    }
};

} // namespace jx::instrument
