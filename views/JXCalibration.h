#pragma once
// The calibration page: the calibration factors, phases and cable parameters
// of both current sensors, the averaging parameters of the phase
// measurement, and the two calibration sequences. The intern sequence drives
// the instrument's own AC source (voltages, gain stages), the datron sequence
// the Datron 4700 calibrator on the GPIB bus (currents, shunts). Each finished
// test point appends one row of averaged readings to the sequence's results
// table; the factor calculation turns those tables into new factors.
//
// The run itself is TCalibrationRun (instrument/CalibrationRun.h): the page
// creates it, steps it on a 200 ms timer, hands it each WM_NEW_RESULTS and
// serves it the grids, the status bar and the buttons (ICalibRunPage).
// Everything runs in the main thread.
#include "bus/Datron4700.h"
#include "bus/PC488.h"
#include "platform/NotifyTarget.h"
#include "signal/RunningAverage.h"
#include "touchui/FChart.h"
#include "touchui/FStringGrid.h"
#include "touchui/PanelButton.h"
#include "touchui/SGNavigator.h"
#include "touchui/XPPageControl.h"
#include "instrument/CalibFactorCalc.h"
#include "instrument/CalibrationRun.h"
#include "instrument/CalibPageUnit.h"
#include "instrument/CalibrationRunDevices.h"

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

// The run, its factor calculation and their adapters are the instrument's
// (headless); the page drives them.
using jx::instrument::CalibResultCols;
using jx::instrument::ICalibPageUnit;
using jx::instrument::ICalibRunPage;
using jx::instrument::ICalibRunUnit;
using jx::instrument::ICalibrator;
using jx::instrument::TAmplifierData;
using jx::instrument::TCalibButtonState;
using jx::instrument::cbsCalibration;
using jx::instrument::cbsStopTest;
using jx::instrument::cbsVerificationAt;
using jx::instrument::TCalibFactorCalc;
using jx::instrument::TCalibrationRun;
using jx::instrument::TDatronCalibrator;
using jx::instrument::TFWCalibRunUnit;
using jx::instrument::TSeqStates;
namespace calcol = jx::instrument::calcol;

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

class TJXCalibFrame : public QWidget, private ICalibRunPage {
    Q_OBJECT
public:
    // Without ACalibrator the page makes its own calibrator and stops it and
    // the instrument as at the program's start (StartIdle).
    TJXCalibFrame(QWidget* Parent, ICalibPageUnit& AUnit, TJXCalibrator* ACalibrator = nullptr);
    ~TJXCalibFrame() override;
    // What the program's start does for a calibration page not made yet: the
    // calibrator's output off, the instrument measuring as no run leaves it.
    static void StartIdle(ICalibRunUnit& AUnit, TJXCalibrator& ACalibrator);

    jx::platform::HWND Handle() const { return FHandle; }

    // ---- settings
    void LoadSettings();
    void StoreSettings();
    void DataToFields();
    void FieldsToData();
    void LoadCalFactors();
    void StoreCalFactors();

    // ---- sequences
    // The run of the sequences.
    TCalibrationRun& Run() { return *FRun; }
    // A click of a calibration button with the chosen state (AExt: the datron button).
    void CalibrationClick(bool AExt, int AState) { FRun->CalibrationClick(AExt, AState); }
    bool IsRunning() const { return FRun->IsRunning(); }
    TSeqStates SeqState() const { return FRun->SeqState(); }
    // One step of the sequence (the timer's work; the timer is off while it runs).
    void ProcessSequence();
    void WMNewResults();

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
    bool KeepsStoredFactors() const { return FRun->KeepsStoredFactors(); }

    // ---- fields
    bool Loading = false;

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
    // The page's part of a stop: grids editable, buttons offering a run.
    void ShowIdle();
    void InitResultsGrid(jx::touchui::TFStringGrid* G, bool AExt);
    void InitSeqGrid(jx::touchui::TFStringGrid* G, bool AExt);
    jx::touchui::TFStringGrid* SeqGrid(bool AExt) const { return AExt ? sgSeqExt : sgSeq; }
    jx::touchui::TFStringGrid* MeasGrid(bool AExt) const { return AExt ? sgMeasExt : sgMeas; }
    TCalibFactorCalc::TTable TableOf(jx::touchui::TFStringGrid* G) const;
    void ChartAfterDraw(jx::touchui::TFChart* C);
    void UpdateSeqHints();

    // ---- what the run asks of the page
    int SeqRowCount(bool AExt) const override;
    QString SeqCell(bool AExt, int ACol, int ARow) const override;
    int SeqCursorRow(bool AExt) const override;
    void SelectFirstSeqRow(bool AExt) override;
    void ShowRowInWork(bool AExt, int ARow) override;
    void UnlockSeqGrids() override;
    void SaveSeqGrids() override;
    int ResultRowCount(bool AExt) const override;
    void AppendSeparator(bool AExt) override;
    void AppendResult(bool AExt, const QStringList& ACells) override;
    void ShowStatus(int APanel, const QString& AText, bool ADatron) override;
    void ShowRunning(bool ARunning) override { SetCalButtons(ARunning); }
    void ShowCalibratorState() override { ShowDatronState(); }
    void ShowFactors() override { LoadCalFactors(); }
    void StoreGridFactors() override { StoreCalFactors(); }

    // The current sensors the run calibrates.
    jx::instrument::TCurrentSensor& Ref() { return FU.RunUnit().RefSensor(); }
    jx::instrument::TCurrentSensor& Test() { return FU.RunUnit().TestSensor(); }

    ICalibPageUnit& FU;
    jx::platform::TNotifyTarget* FHandle = nullptr;
    std::unique_ptr<TDatronCalibrator> FCalibrator;
    std::unique_ptr<TCalibrationRun> FRun;
    QGraphicsSimpleTextItem* FStatsItem[2] = {}; // the statistics on the two charts
};

} // namespace jx::views
