#pragma once
// IJXHandControl: what the instrument control frame beside the scope and the
// voltage selector tool window read of the instrument and what they change
// there by hand. Readings are copies taken at once; every change is one named
// call (without a measuring unit the unit's calls do nothing). The program's
// adapter over the data module implements it (app/JXFWPageUnits.h); the tests
// put a fake in its place.
#include "app/JXInstrument.h"
#include "signal/CalcTypes.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace jx::platform {
class TNotifyTarget;
}

namespace jx::app {

// The measuring unit (Present false and the defaults without one).
struct THandUnit {
    bool Present = false;
    int OpMode = -1;
    int GainREF = 0, GainDUT = 0;
    uint32_t DACAmplitude = 0, DeviceStatus = 0;
    double DACVoltageEff = 0, DACFrequency = 0, DACFullScale = 0, ACSMaxVoltageEff = 0, ADCFullScale = 0;
};

// One input: its range, its shunt names in list order and the gain chain of
// its active shunt and gain stage (ChainValid false when either lies outside
// its list).
struct THandInput {
    bool Present = false;
    int ShuntIdx = -1;
    QStringList ShuntNames;
    bool ChainValid = false;
    double ShuntGainInit = 0, ShuntGainFact = 0, StageGainInit = 0, StageGainFact = 0;
};

// The measurement options and regulator parts the control frame edits.
struct THandOptions {
    double MainFreq = 50;
    bool EnableAutoRange = false, InverseSignal = false, FreqFromTestSensor = false;
    double RegVoltPPart = 0, RegVoltIPart = 0, RegCurrPPart = 0, RegCurrIPart = 0, RegVoltIndPPart = 0;
    bool FrequencyVariation = false, MinMaxDetection = false, MixedPhiSensor = false, ContPhiSensor = false;
};

// The unit's gain stages: line (channel 3), power amplifier (channel 4), both inputs.
enum THandGainStage { hgLine, hgPA, hgREF, hgDUT };

class IJXHandControl {
public:
    virtual ~IJXHandControl() = default;

    // ---- readings ----
    virtual THandUnit Unit() const = 0;
    virtual THandInput Input(bool ARef) const = 0;
    virtual THandOptions Options() const = 0;
    // What the voltage track bars read, taken at once.
    virtual TVoltDialState VoltDialState() const = 0;
    virtual int OpMode() const = 0; // the data module's operating mode (TFWOPMode)
    virtual int Connection() const = 0;
    virtual bool Simulation() const = 0;
    virtual bool IsZavra() const = 0;
    virtual bool IsHVOn() const = 0;
    virtual bool EnableAutoRange() const = 0;
    virtual bool NoiseReductionOn() const = 0; // the noise state is not "off"
    virtual bool OnNoiseCalibration() const = 0;
    virtual bool SetupCFGIsValid() const = 0;
    virtual bool IsMeasuringStopped() const = 0;
    virtual double MaxACVoltage() const = 0;
    virtual double MaxSystemACVoltage() const = 0;
    virtual double ACSourceFrequency() const = 0;
    // The DAC amplitude of an effective source voltage (negative: none).
    virtual double DACValueOf(double AVolts) const = 0;
    // A copy of the reader's results, taken under its lock.
    virtual jx::signal::RJXgDResults ReaderValues() const = 0;
    virtual int ScaledBlockValids() const = 0;
    virtual QString ConfigFileName() const = 0;

    // ---- changes ----
    // The options in the order the frame writes them.
    virtual void SetOptions(const THandOptions& AOptions) = 0;
    // The results record's settings, then the data module's.
    virtual void StoreSettings() = 0;
    virtual void SetOpMode(int AMode) = 0;
    virtual void SetConnection(int AConnection) = 0;
    virtual void SetUnitGain(THandGainStage AStage, int AGain) = 0;
    virtual void SetDACAmplitude(uint32_t AValue) = 0;
    virtual void SetDACVoltageEff(double AValue) = 0;
    virtual void SetDACFrequency(double AValue) = 0;
    // The shunt at list position AIdx of an input (the reference input when
    // ARef): sensor, unit and a settings change; a position beyond the shunt
    // list is refused (false) and nothing changes.
    virtual bool SelectShunt(bool ARef, int AIdx) = 0;
    virtual void ResetAverages() = 0;
    virtual void SetAutoDetectNoiseReduction(bool AOn) = 0;
    virtual void SetEnableAutoRange(bool AOn) = 0;
    virtual void SetACVoltage(double AValue, bool AAdjustRef) = 0;
    virtual void SetMaxACVoltage(double AValue) = 0;
    virtual void SetACSourceFrequency(double AValue) = 0;
    virtual void SettingsChanged(bool AStoring) = 0;
    virtual void SetHVOn(bool AOn) = 0;
    // Restarts the noise reduction (online, automatic), or switches it off.
    virtual void NoiseReset() = 0;
    virtual void NoiseReductionOff() = 0;

    // ---- the notification bus ----
    virtual void RegisterPage(jx::platform::TNotifyTarget* AHandle) = 0;
    virtual void UnRegisterPage(jx::platform::TNotifyTarget* AHandle) = 0;
};

} // namespace jx::app
