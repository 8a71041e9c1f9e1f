#pragma once
// TCalibrationRun: the run of a calibration sequence, one test point per row.
// The intern sequence drives the instrument's own AC source (voltages, gain
// stages), the datron sequence the Datron 4700 calibrator (currents, shunts).
// Per row the run sets the ranges, drives the test value, waits the setup
// time, averages the readings and hands one row of results to the page's
// results table, which the factor calculation reads.
//
// The run also keeps the factors: the copy of every shunt's and gain stage's
// factor and phase from before the run (written back when the operator stops
// it), and, from the start of a calibration until the operator takes
// calculated values, the values every store of the configuration keeps.
//
// The run holds no widget. It steps on the page's timer (Process) and takes
// readings on every new set of results (NewResults); it reads and sets the
// instrument through ICalibRunUnit, the calibrator through ICalibrator, and
// reaches the page's grids, status bar and buttons through ICalibRunPage. The
// messages go through the user services.
#include "instrument/CurrentSensor.h"
#include "instrument/FWTypes.h"
#include "platform/Clock.h"
#include "signal/CalcTypes.h"
#include "signal/RunningAverage.h"
#include "instrument/CalibFactorCalc.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace jx::platform {
class TCustomIniFile;
}

namespace jx::instrument {

enum TSeqStates { ssIdle, ssInitRow, ssSetValues, ssWaitMeas, ssWaitForZero };

// States of the two calibration buttons.
enum TCalibButtonState { cbsCalibration = 0, cbsCalibrationStart = 1, cbsCalibrationAt = 2,
                         cbsVerificationStart = 3, cbsVerificationAt = 4, cbsStopTest = 5 };

// Factor and phase of one shunt or gain stage.
struct TAmplifierData {
    double GainFact = 1.0;
    double Phase = 0.0;
};

// Columns of a results table.
constexpr int CalibResultCols = 22;

// What the run reads from and sets on the instrument.
class ICalibRunUnit {
public:
    virtual ~ICalibRunUnit() = default;

    virtual jx::instrument::TCurrentSensor& RefSensor() = 0;
    virtual jx::instrument::TCurrentSensor& TestSensor() = 0;
    // The reader copy of the results.
    virtual jx::signal::RJXgDResults Values() const = 0;
    // The averages take over the settings of the working record's tan delta
    // average (none taken when the record has none).
    virtual void AssignTgAverage(std::initializer_list<jx::signal::TRunningAverage*> ATo) const = 0;
    // The depth of that average; 1 when there is none.
    virtual int TgAverageDepth() const = 0;

    virtual void SetCalibrationMode(jx::instrument::TCalibrationMode AMode) = 0;
    virtual void SetOpMode(jx::instrument::TFWOPMode AMode) = 0;
    virtual void SetEnableAutoRange(bool A) = 0;
    virtual void SetUseADCCompensation(bool A) = 0;
    virtual void SetInverseSignal(bool A) = 0;
    virtual void DefaultSensorValues(jx::instrument::TResetSensorMode AMode, bool ALoadDefault) = 0;
    // Settings change: posts WM_SETTINGS_CHANGED and, with AStore, writes the configuration.
    virtual void SettingsChanged(bool AStore, int ACode) = 0;
    virtual void ResetAverages() = 0;
    // The sensors' range indices go to the unit.
    virtual void SetHWRanges() = 0;
    virtual double ADCFullScale() const = 0;
    virtual double ADCMaxVolt() const = 0;
    virtual double CalFrequency() const = 0;
    virtual void SetCalFrequency(double F) = 0;
    // Called on every store of the configuration after the sensors wrote their
    // values (none: nothing called).
    virtual void SetOnStoreCalibration(std::function<void(jx::platform::TCustomIniFile&)> AHook) = 0;

    // The instrument's own AC source; the intern sequence drives it when there is one.
    virtual bool HasACSource() const = 0;
    virtual void SetSourceVoltage(double AEff) = 0;
    virtual void SetSourceFrequency(double AHz) = 0;
    virtual void SetSourceGains(jx::instrument::TFWGains ARef, jx::instrument::TFWGains ATest) = 0;
    virtual double SourceVoltage() const = 0;
    virtual double SourceFrequency() const = 0;
};

// The outside calibrator of the datron sequence. The setters return false
// when the setting could not be sent.
class ICalibrator {
public:
    virtual ~ICalibrator() = default;

    // The bus is there and the calibrator answers.
    virtual bool Present() = 0;
    // The calibrator answers.
    virtual bool Active() = 0;
    virtual void SetActive(bool A) = 0;
    virtual void SetRemoteActive(bool A) = 0;
    virtual bool SetACCurrent(double A) = 0;
    virtual bool SetFrequency(double Hz) = 0;
    virtual bool SetPowerOn(bool On) = 0;
    // The last values written.
    virtual double ACCurrent() const = 0;
    virtual double Frequency() const = 0;
    // Its bus address (named when it does not answer).
    virtual int Address() const = 0;
};

// What the run needs of the calibration page. AExt names the datron
// sequence's grids, otherwise the intern one's.
class ICalibRunPage {
public:
    virtual ~ICalibRunPage() = default;

    // The sequence grid: rows 1 .. SeqRowCount() - 1 are the test points.
    virtual int SeqRowCount(bool AExt) const = 0;
    virtual QString SeqCell(bool AExt, int ACol, int ARow) const = 0;
    // The grid's selected row.
    virtual int SeqCursorRow(bool AExt) const = 0;
    // The grid focused with its first row selected.
    virtual void SelectFirstSeqRow(bool AExt) = 0;
    // The row in work is shown: selected as a whole, the grid not editable.
    virtual void ShowRowInWork(bool AExt, int ARow) = 0;
    // Both sequence grids editable again.
    virtual void UnlockSeqGrids() = 0;
    // The sequence grids are saved when modified.
    virtual void SaveSeqGrids() = 0;

    // The results table of a sequence (title row included).
    virtual int ResultRowCount(bool AExt) const = 0;
    // An empty separator row appended (and the table saved).
    virtual void AppendSeparator(bool AExt) = 0;
    // One row of results appended (and the table saved).
    virtual void AppendResult(bool AExt, const QStringList& ACells) = 0;

    // The status bar's panel (0, 1); ADatron: its mirror on the datron tab too.
    virtual void ShowStatus(int APanel, const QString& AText, bool ADatron) = 0;
    // The calibration buttons: only "Stop Test " while a run goes, the start states otherwise.
    virtual void ShowRunning(bool ARunning) = 0;
    // The calibrator's indicators.
    virtual void ShowCalibratorState() = 0;
    // The calibration grid shows the sensors' factors again.
    virtual void ShowFactors() = 0;
    // The calibration grid's values go to the sensors.
    virtual void StoreGridFactors() = 0;
};

class TCalibrationRun {
public:
    TCalibrationRun(ICalibRunUnit& AUnit, ICalibrator& ACalibrator, ICalibRunPage& APage);
    // Gone during a run: the calibrator's output off, and the sensors get the
    // values from before the run, so that whatever stores the configuration
    // later keeps them.
    ~TCalibrationRun();
    TCalibrationRun(const TCalibrationRun&) = delete;
    TCalibrationRun& operator=(const TCalibrationRun&) = delete;

    // A click of a calibration button with the chosen state (AExt: the datron button).
    void CalibrationClick(bool AExt, int AState);
    // From the first row; from the selected row.
    void Start();
    void StartAt();
    void Stop();
    // The state no run leaves: the unit measuring with automatic ranging and
    // ADC compensation, no calibration mode, the source at 0 V.
    static void IdleUnit(ICalibRunUnit& AUnit);
    bool IsRunning() const { return FSeqState != ssIdle; }
    TSeqStates SeqState() const { return FSeqState; }
    // The datron sequence runs (or ran last).
    bool ExtCalibration() const { return FExt; }
    int ActRow() const { return FActRow; }
    // One step of the sequence (every 200 ms).
    void Process();
    // A new set of results: while a run goes, the averages take its readings.
    void NewResults();

    // "Check Datron": the calibrator activated when it answers, its address named otherwise.
    void CheckDatron();

    // The factor calculation over a results table (title row first); false when cancelled.
    bool CalcCalibration(const TCalibFactorCalc::TTable& AInternTable);
    bool CalcExtCalibration(const TCalibFactorCalc::TTable& ADatronTable);

    // True while the configuration keeps the factors from before a run.
    bool KeepsStoredFactors() const { return FKeepStored; }
    // AKeep: the present factors and calibration frequency are what every store
    // writes from now on; false: the stores write the sensors' values again.
    void KeepStoredFactors(bool AKeep);

    // Setup times of the two sequences (ms).
    uint32_t ExtWaitTime = 6000, IntWaitTime = 3000;
    // Settling attempts of a reading, and the wait for zero current (ms).
    static constexpr int MaxResettings = 3;
    static constexpr uint32_t ZeroWaitMs = 30000;

    // The row's values, read at its start.
    double TestVal = 0, TestFreq = 0;
    int RefGain = 0, RefShunt = 0, RefShuntGain = 0, DUTShunt = 0, DUTGain = 0, DUTShuntGain = 0;
    double ShuntPhiSensorCorrection = 0;
    // The date and time of the run or block.
    jx::platform::TDateTime StartTime = 0;
    jx::signal::TRunningAverage RefAvg{10, 0.002}, DUTAvg{10, 0.002}, PhiAvg{10, 0.003};

private:
    bool CalibratorReady();
    void Abort(const QString& AMessage);
    // False (and the run aborted) when a calibrator setting could not be sent.
    bool Sent(bool Ok);
    void NextRow();
    void StepInitRow();
    void StepWaitForZero(const jx::signal::RJXgDResults& V);
    void StepSetValues();
    void StepWaitMeas(const jx::signal::RJXgDResults& V);
    void AddMeasurements();
    void CollectFactors(std::vector<TAmplifierData>& AShunts, std::vector<TAmplifierData>& AGains);
    void ApplyFactors(const std::vector<TAmplifierData>& AShunts, const std::vector<TAmplifierData>& AGains);
    void CopyFactors();
    void RestoreFactors();
    void WriteKeptFactors(jx::platform::TCustomIniFile& Ini);
    void SetupCalc(TCalibFactorCalc& C);

    ICalibRunUnit& FUnit;
    ICalibrator& FCal;
    ICalibRunPage& FPage;
    TSeqStates FSeqState = ssIdle;
    bool FExt = false;
    int FActRow = 1;
    uint32_t FWaitStart = 0;
    uint32_t FZeroStart = 0;
    int FResettings = 0;
    // The factors from before the run (written back on a stop).
    std::vector<TAmplifierData> FCopyShunts, FCopyGains;
    // The configuration's values from before the run (written on every store while kept).
    bool FKeepStored = false;
    std::vector<TAmplifierData> FStoredShunts, FStoredGains;
    double FStoredCalFrequency = 0;
};

} // namespace jx::instrument
