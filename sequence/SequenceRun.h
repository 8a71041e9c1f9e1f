#pragma once
// TSequenceRun: the run of a test sequence, one grid row per test step. It is
// a step machine that advances one step per new set of results: it switches
// the high voltage on, sets each row's voltage, frequency and connections,
// waits for accurate values at the row's own set-point, records them into the
// page's measurement list, and runs the rows' commands and script hooks.
//
// The run holds no widget. It reads and sets the instrument through
// ISeqRunUnit and reaches the sequence page (its grid, its list, its windows)
// through ISeqRunPage; the questions go through the user services.
#include "sequence/JXSequencer.h"
#include "sequence/SeqTuning.h"

#include <QString>
#include <QStringList>
#include <complex>
#include <cstdint>

namespace jx::sequence {

enum TSeqState {
    ssIdle, ssInitSeq, ssSetHVOn, ssWaitHVOn, ssInitRow, ssInitRowAt, ssSetRowParams, ssSetConnection,
    ssWaitForNoiseCal, ssWaitMeasData
};
QString SeqStateName(TSeqState S);

// Set of connections, bit i for the connection of ordinal i.
using TConnectionSet = uint8_t;

// Columns of the sequence grid.
enum TSeqColumn : int {
    scNr = 0, scDescr = 1, scVoltage = 2, scFrequency = 3, scFirstConn = 4, scLastConn = 10, scPicture = 11,
    scText = 12, SeqColCount = 13
};

// What the run reads from and sets on the instrument.
class ISeqRunUnit {
public:
    virtual ~ISeqRunUnit() = default;

    virtual bool IsZavra() const = 0;
    virtual bool IsSimulation() const = 0;
    virtual bool IsOilTester() const = 0;
    // The operator works in expert mode.
    virtual bool ExpertUser() const = 0;
    virtual void SetMeasuringStopped(bool AValue) = 0;
    virtual bool IsAlarm() const = 0;
    virtual bool IsHVOn() const = 0;
    virtual void SetHVOn(bool A) = 0;
    virtual bool ExternalACSource() const = 0;
    virtual double RefACVoltage() const = 0;
    virtual void SetACVoltage(double V, bool ApplyNow) = 0;
    virtual double MaxACVoltage() const = 0;
    virtual void SetMaxACVoltage(double V) = 0;
    virtual void SetACSourceFrequency(double F) = 0;
    virtual int actConnection() const = 0;
    virtual void SetConnection(int C) = 0;
    virtual bool EnableExtAveraging() const = 0;
    virtual void SetEnableExtAveraging(bool A) = 0;
    virtual void ResetAverages() = 0;
    // Settings change: posts WM_SETTINGS_CHANGED and, with AStore, writes the configuration.
    virtual void SettingsChanged(bool AStore, int ACode) = 0;

    // The device is in its measuring mode; the simulated unit counts as measuring.
    virtual bool SeqDeviceMeasuring() const = 0;
    virtual bool DataValid() const { return true; }
    virtual bool IsRegulating() const { return false; }
    virtual bool IsMeasuringAccurate() const { return false; }
    virtual bool ACVoltageStabilized() const { return false; }
    virtual bool OnNoiseCalibration() const { return false; }
    virtual bool DiscardNoSignalMsgCx() const { return false; }
    virtual void SetDiscardNoSignalMsgCxTo(bool /*A*/) {}
    virtual double DACAmplitude() const { return 0; }
    // Effective test voltage and current and the complex impedance of the
    // reader copy, read under its lock.
    struct TSeqResults {
        double UEff = 0, ITestEff = 0;
        std::complex<double> Zx;
    };
    virtual TSeqResults SeqResults() const { return {}; }
    // Clears the error state of the phase-sensor average of the working results.
    virtual void ResetPhiSensorError() {}
    // A raw-data block loaded for replay stands in for the live signal.
    virtual bool IsReplayingRawData() const { return false; }
};

// What the run needs of the sequence page.
class ISeqRunPage {
public:
    virtual ~ISeqRunPage() = default;

    // The sequence grid: rows 1 .. RowCount() - 1 are the steps.
    virtual int SeqRowCount() = 0;
    virtual QString SeqCell(int ACol, int ARow) const = 0;
    // The grid was edited since its script was last written.
    virtual bool SeqModified() const = 0;
    // The grid's cursor.
    virtual int CursorRow() const = 0;
    virtual int CursorCol() const = 0;
    virtual void SetCursorRow(int ARow) = 0;
    // Puts the cursor on a row and scrolls it to the top.
    virtual void SelectRow(int ARow) = 0;
    // Puts the cursor on a cell (the connection being measured).
    virtual void SelectCell(int ACol, int ARow) = 0;

    // The measurement list: a new series, a new series after a pause row, and
    // one recorded row of values with its label and sequence row.
    virtual void OpenSeries() = 0;
    virtual void NewMeasSerie() = 0;
    virtual void AddMeasurement(const QString& ALabel, int ASeqRow) = 0;

    virtual void ShowMessage(const QString& AText) = 0;
    // The row's instructions: the modal result (1 Continue, 2 Break, 0 none shown).
    virtual int ShowRowInfo(int ARow, QString& AText) = 0;
    // Waits for the alarms to clear; false when the operator cancelled.
    virtual bool AwaitAlarms() = 0;
    // Carries out the commands of a row's text.
    virtual void RunRowCommands(const QString& AText) = 0;
    // The catch-value window of an external source: shown (made when there
    // is none) with the present value and the target; the window itself,
    // none when the page has none.
    virtual void ShowCatchValue(double AValue, double ATarget) = 0;
    virtual ICatchValue* CatchValueWindow() = 0;

    // The script host (none before the first start); CreateScriptHost makes it.
    virtual TJXSequencer* ScriptHost() = 0;
    virtual TJXSequencer& CreateScriptHost() = 0;
    // The script did not compile (the script window or its error).
    virtual void ShowScriptError() = 0;
    // The script's run-time windows are freed.
    virtual void FreeScriptWindows() = 0;

    // The test document's file name (empty when it has none).
    virtual QString DocumentFileName() const = 0;
    // The grid again as the document holds it (after a stop).
    virtual void RestoreOldSequence() = 0;
    // A stop asked of the page through its message (after the present step).
    virtual void PostStop() = 0;
    // Date and time of a series as the list shows it.
    virtual QString TimeStamp() const = 0;
    // The run started, stopped or ended (the function keys follow).
    virtual void RunStateChanged() = 0;
    // Before a step: the state, row, connection and voltage shown.
    virtual void ShowRunState() {}
    // After a step: the page's messages are processed.
    virtual void AfterStep() {}
};

class TSequenceRun {
public:
    TSequenceRun(ISeqRunUnit& AUnit, ISeqRunPage& APage);

    void Start();
    void Stop();
    void Continue();
    // Runs the cursor's row only.
    void ExecuteActRow();
    bool IsRunning() const { return SeqState != ssIdle; }
    // One step, at every new set of results; a step is never entered twice.
    void Process();
    // Offers to raise the maximum voltage below a row's voltage; false when refused.
    bool CheckSeqVoltages();
    // Writes, compiles (or loads) and runs the rows' script; false when it cannot run.
    bool CreateSequence();
    // The settings changed: the waits count from now.
    void RestartTicks();

    TSeqState SeqState = ssIdle;
    int actRow = 0;
    double actVolt = 0;
    int actConn = 0;
    TConnectionSet actConnSet = 0;
    QString actTime;
    uint32_t SeqTicks = 0;
    // Time without a test current before the operator is asked (ms; four
    // times as long with the external averaging).
    int SeqWaitForMeasSignal = 5000;
    bool InProcessRoutine = false;
    bool DoExecuteOneRow = false;
    int FirstConnCol = scFirstConn;
    bool CatchValueLocked = false;

private:
    void StepAction();
    void InitRow();
    void SetRowParams();
    void SetConnectionStep();
    void WaitHVOn();
    void WaitMeasData();
    void End();
    bool NoSignalCheck();
    uint32_t Elapsed() const;
    double CellVolts(int ARow) const;
    bool Zavra() const { return FUnit.IsZavra(); }

    ISeqRunUnit& FUnit;
    ISeqRunPage& FPage;
};

} // namespace jx::sequence
