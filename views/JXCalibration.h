#pragma once
// The calibration page: the calibration factors, phases and cable parameters
// of both current sensors, the averaging parameters of the phase
// measurement, and the two calibration sequences. The intern sequence drives
// the instrument's own AC source (voltages, gain stages), the datron sequence
// the Datron 4700 calibrator on the GPIB bus (currents, shunts). Each finished
// test point appends one row of averaged readings to the sequence's results
// table; the factor calculation turns those tables into new factors.
//
// Everything runs in the main thread: the sequence steps on a 200 ms timer,
// the averages take the reader copy of the results on WM_NEW_RESULTS.
//
// From the start of a run until the operator takes calculated values (or
// stores the page's factors himself), every store of the configuration keeps
// the factors and the calibration frequency from before the run.
#include "bus/Datron4700.h"
#include "bus/PC488.h"
#include "instrument/FWGlobal.h"
#include "platform/NotifyTarget.h"
#include "signal/RunningAverage.h"
#include "touchui/FChart.h"
#include "touchui/FStringGrid.h"
#include "touchui/PanelButton.h"
#include "touchui/SGNavigator.h"
#include "touchui/XPPageControl.h"
#include "views/CalibFactorCalc.h"

#include <QCheckBox>
#include <QGraphicsSimpleTextItem>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace jx::views {

enum TSeqStates { ssIdle, ssInitRow, ssSetValues, ssWaitMeas, ssWaitForZero };

// States of the two calibration buttons.
enum TCalibButtonState { cbsCalibration = 0, cbsCalibrationStart = 1, cbsCalibrationAt = 2,
                         cbsVerificationStart = 3, cbsVerificationAt = 4, cbsStopTest = 5 };

// Factor and phase of one shunt or gain stage.
struct TAmplifierData {
    double GainFact = 1.0;
    double Phase = 0.0;
};

// Tabs of the page.
enum TCalibTab { ctCalData, ctCableParams, ctSeqIntern, ctMeasIntern, ctSeqDatron, ctMeasDatron, ctDatron, ctInfo };

// The calibrator on the first GPIB board (I/O address 696), address 3, carriage
// return, sent with remote enable. The program keeps it from its start to its
// end; the calibration page, made when it is first shown, uses it.
class TJXCalibrator : public QObject {
public:
    explicit TJXCalibrator(QObject* AOwner);
    jx::bus::TPC488Controller* PC488Controller1 = nullptr;
    jx::bus::TPC488Device* PC488Device1 = nullptr;
    jx::bus::TDatron4700* Datron4700 = nullptr;
};

class TJXCalibFrame : public QWidget {
    Q_OBJECT
public:
    // Without ACalibrator the page makes its own calibrator and stops it and
    // the instrument as at the program's start (StartIdle).
    TJXCalibFrame(QWidget* Parent, jx::instrument::TFWGlobal& AFW, TJXCalibrator* ACalibrator = nullptr);
    ~TJXCalibFrame() override;
    // The state no calibration run leaves: the instrument measuring with
    // automatic ranging and ADC compensation, no calibration mode, the source
    // at 0 V. StartIdle also switches the calibrator's output off, as the
    // program's start does.
    static void IdleInstrument(jx::instrument::TFWGlobal& AFW);
    static void StartIdle(jx::instrument::TFWGlobal& AFW, TJXCalibrator& ACalibrator);

    jx::platform::HWND Handle() const { return FHandle; }

    // ---- settings
    void LoadSettings();
    void StoreSettings();
    void DataToFields();
    void FieldsToData();
    void LoadCalFactors();
    void StoreCalFactors();

    // ---- sequences
    // A click of a calibration button with the chosen state (AExt: the datron button).
    void CalibrationClick(bool AExt, int AState);
    void Start();
    void StartAt();
    void Stop();
    bool IsRunning() const { return FSeqState != ssIdle; }
    TSeqStates SeqState() const { return FSeqState; }
    // One step of the sequence (the timer's work).
    void ProcessSequence();
    void WMNewResults();
    void AddMeasurements();

    // ---- buttons
    void bnSaveCalClick();
    void bnCalDefaultClick();
    void bnDatronCheckClick();
    void bnDatronActivateClick();
    void ShowDatronState();
    // "Calc Calibration " of the intern and the datron results tab.
    void CalcCalibration();
    void CalcExtCalibration();

    // The text the chart's after-draw handler writes ("Nr: .. Min: .."), empty without values.
    static QString ChartStatistics(jx::touchui::TFChart* AChart);

    // Editing a cell on a touch screen: the on-screen keypad, captioned with the column's
    // header, showing the value with the column's unit; false when cancelled.
    std::function<bool(const QString& ACaption, const QString& AUnit, QString& AValue)> OnKeypad;
    void CellClick(jx::touchui::TFStringGrid* G, const QModelIndex& Index);

    // The page's path of one of its files (beside the configuration file).
    QString CalibFile(const QString& AName) const;
    // True while the configuration keeps the factors from before a run.
    bool KeepsStoredFactors() const { return FKeepStored; }

    // ---- fields
    uint32_t ExtWaitTime = 6000, IntWaitTime = 3000;
    TSeqStates FSeqState = ssIdle;
    int actRow = 1;
    double TestVal = 0, TestFreq = 0;
    int RefGain = 0, RefShunt = 0, RefShuntGain = 0, DUTShunt = 0, DUTGain = 0, DUTShuntGain = 0;
    std::unique_ptr<jx::signal::TRunningAverage> RefAvg, DUTAvg, PhiAvg;
    jx::platform::TDateTime StartTime = 0;
    bool ExtCalibration = false;
    bool Loading = false;
    double ShuntPhiSensorCorrection = 0;
    std::vector<TAmplifierData> CopyShunts, CopyGains;

    // ---- controls
    jx::touchui::TXPPageControl* PageControl1 = nullptr;
    jx::touchui::TFStringGrid *sgCal = nullptr, *sgSeq = nullptr, *sgSeqExt = nullptr, *sgMeas = nullptr,
                              *sgMeasExt = nullptr;
    jx::touchui::TSGNavigator *navSeq = nullptr, *navSeqExt = nullptr, *navMeas = nullptr, *navMeasExt = nullptr;
    jx::touchui::TFChart *ctMeas = nullptr, *ctMeasExt = nullptr;
    jx::touchui::TPanelButton *bnShuntTest = nullptr, *bnCalibrationExt = nullptr, *bnSaveCal = nullptr,
                              *bnCalDefault = nullptr, *bnCalcCal = nullptr, *bnCalcCalExt = nullptr,
                              *bnAveraging = nullptr, *bnIEEE488 = nullptr, *bnDatronPresent = nullptr,
                              *bnDatronActivate = nullptr, *bnDatronCheck = nullptr;
    QLineEdit *edMinAccCount = nullptr, *edMinStdDev = nullptr, *edAvgDeep = nullptr, *edClearRange = nullptr,
              *edIntCnValue = nullptr, *edRSV = nullptr, *edCnx = nullptr, *edADCVoltOfs = nullptr,
              *edIntWaitTime = nullptr, *edExtWaitTime = nullptr;
    // Per cable input ("Input A" .. "Cn EXT"): coating capacitance, coating resistance, length.
    static constexpr int CableInputs = 5;
    QGroupBox* gbCable[CableInputs] = {};
    QLineEdit *edCableCap[CableInputs] = {}, *edCableRes[CableInputs] = {}, *edCableLen[CableInputs] = {};
    QCheckBox *cbMixed = nullptr, *cbMinMaxPP = nullptr;
    QLabel* lbAvgInfo = nullptr;
    QLabel* StatusPanel[2] = {};      // the page's status bar
    QLabel* DatronStatusPanel[2] = {}; // its mirror on the datron tab
    QTimer* Timer1 = nullptr;

    // ---- calibrator
    jx::bus::TPC488Controller* PC488Controller1 = nullptr;
    jx::bus::TPC488Device* PC488Device1 = nullptr;
    jx::bus::TDatron4700* Datron4700 = nullptr;

    // Messages of a run that cannot settle.
    static constexpr int MaxResettings = 3;
    static constexpr uint32_t ZeroWaitMs = 30000;

protected:
    void resizeEvent(QResizeEvent* E) override;

private:
    void BuildCalData(QWidget* P);
    void BuildCableParams(QWidget* P);
    void BuildSeqTab(QWidget* P, bool AExt);
    void BuildMeasTab(QWidget* P, bool AExt);
    void BuildDatronTab(QWidget* P);
    void HandleMessage(jx::platform::TMessage& M);
    void DataChanged();
    void SetCalButtons(bool ARunning);
    // The page's part of Stop: grids editable, buttons offering a run.
    void ShowIdle();
    void SaveSeqGrids();
    void InitResultsGrid(jx::touchui::TFStringGrid* G, bool AExt);
    void InitSeqGrid(jx::touchui::TFStringGrid* G, bool AExt);
    jx::touchui::TFStringGrid* SeqGrid() const { return ExtCalibration ? sgSeqExt : sgSeq; }
    jx::touchui::TFStringGrid* MeasGrid() const { return ExtCalibration ? sgMeasExt : sgMeas; }
    // Appends an empty separator row to a results grid.
    void AppendSeparator(jx::touchui::TFStringGrid* G);
    void NextRow();
    bool CheckCalibrator();
    // Aborts the run with a message, the calibrator's output off.
    void Abort(const QString& AMessage);
    // False (and the run aborted) when a calibrator setting could not be sent.
    bool Sent(bool Ok);
    void StepInitRow();
    void StepWaitForZero(const jx::signal::RJXgDResults& V);
    void StepSetValues();
    void StepWaitMeas(const jx::signal::RJXgDResults& V);
    void ShowStatus(int APanel, const QString& S);
    void CollectFactors(std::vector<TAmplifierData>& AShunts, std::vector<TAmplifierData>& AGains) const;
    void ApplyFactors(const std::vector<TAmplifierData>& AShunts, const std::vector<TAmplifierData>& AGains);
    void CopyFactors();
    void RestoreFactors();
    void KeepStoredFactors(bool AKeep);
    void WriteKeptFactors(jx::platform::TCustomIniFile& Ini) const;
    TCalibFactorCalc::TTable TableOf(jx::touchui::TFStringGrid* G) const;
    void SetupCalc(TCalibFactorCalc& C);
    void ChartAfterDraw(jx::touchui::TFChart* C);
    void UpdateSeqHints();

    jx::instrument::TFWGlobal& FW;
    jx::platform::TNotifyTarget* FHandle = nullptr;
    uint32_t FWaitStart = 0;
    uint32_t FZeroStart = 0;
    int FResettings = 0;
    // The configuration's values from before the run (written on every store while kept).
    bool FKeepStored = false;
    std::vector<TAmplifierData> FStoredShunts, FStoredGains;
    double FStoredCalFrequency = 0;
    QGraphicsSimpleTextItem* FStatsItem[2] = {}; // the statistics on the two charts
};

} // namespace jx::views
