#pragma once
// The result log: TJXResultList keeps the calculator's result record of every
// processing cycle (at most MaxCount, the oldest dropped first); TJXLogFrame
// draws one chosen quantity over another, shows its statistics, writes the
// log file and loads raw-data recordings for re-calculation.
#include "platform/NotifyTarget.h"
#include "signal/CalcTypes.h"
#include "signal/MeasValues.h"
#include "views/SignalSource.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <vector>

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QGridLayout;
class QShowEvent;
class QScatterSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace jx::views {

// A value range that is never empty: equal bounds are widened by 1e-15, or by
// a relative amount where 1e-15 is lost in the value.
void WidenEmptyRange(double& AMin, double& AMax);

// What the log keeps of one result record: the fields its quantities are
// computed from (GetValue), in the types of the record (long doubles as the
// doubles the values are read as), and nothing else; about half the record.
struct TLogRecord {
    double TgDelta, AvgTgDelta, Frequency, XOfs, URefSensorPP, URefSensorEff, URefSensorEff1st, UTestSensorPP,
        UTestSensorEff, UTestSensorEff1st, UEff, IRefEff, ITestEff, TestCapPar, TestResPar, UMean, ApparentPower,
        RealPower, ReactivePower, TestResSer, TestIndPar, TestIndSer, InsulationTemperature, RelativeHumidity,
        AmbientTemperature, URefStart, UTestStart, DSensorFreq, URefSensorDC, UTestSensorDC, FrequencyCorrection,
        TemperatureCorrection, RefADCMax, RefADCMin, RefADCEff, TestADCMax, TestADCMin, TestADCEff, RatioErrorPC,
        RatioCorrectionFactor, PhaseErrorCRad, IPXAbs, IPXRel, ISXAbs, ISXRel, Imagn, Ife, AmpCurrentEff,
        MainsFrequency, Phi, PhiSensor, PhiSensorLF, PhiSensorHF, PhiSensorLP, MixedPhiSensor, PhiSensorCorr;
    double NoiseFreq[1], NoiseRatio[1], NoisePhi[1]; // the first of the record's two
    struct {
        double TgDelta, PowerFactor, ReactivePower, RealPower, ApparentPower;
    } Lamda;
    int32_t NrOfValids;

    static TLogRecord From(const jx::signal::RJXgDResults& R);
};

// The value of a quantity in a whole result record at log position Index
// (0 for a kind without one): what the log gives for the record it keeps.
double ResultValue(jx::signal::TMeasValues Kind, const jx::signal::RJXgDResults& R, int Index);

class TJXResultList {
public:
    TJXResultList(int AMaxCount, IJXSignalSource* AList);

    void Add(const jx::signal::RJXgDResults& Res);
    void Clear();
    int Count() const { return FCount; }
    int MaxCount() const { return FMaxCount; }
    // What is kept of the record at Index, oldest first (Index 0 .. Count - 1).
    const TLogRecord& Item(int Index) const;

    double GetValue(jx::signal::TMeasValues Kind, int Index) const;
    double GetMin(jx::signal::TMeasValues Kind) const;
    double GetMax(jx::signal::TMeasValues Kind) const;
    double GetMW() const;
    double GetMWAbw() const;
    double GetStdAbw() const;
    double GetLast() const;
    QString GetUnit(jx::signal::TMeasValues Kind) const;
    int FindIdx(jx::signal::TMeasValues Kind) const;
    bool IsFix(jx::signal::TMeasValues Kind) const;

    // Axis ranges and label formats; points of the records (the newest red).
    void SetScope(QChart* Chart, QScatterSeries* Series);
    void DrawScope(QChart* Chart, QScatterSeries* Series);
    void SetSelection(jx::signal::TMeasValues X, jx::signal::TMeasValues Y);
    void SetMeasValList(IJXSignalSource* AList) { FMeasValList = AList; }
    // The log file; false (and the message shown) when it cannot be written.
    bool WriteToFile(const QString& FileName) const;

    jx::signal::TMeasValues XSelection = jx::signal::rlIndex;
    jx::signal::TMeasValues YSelection = jx::signal::rlTgDelta;
    bool AdjustYScale = true;
    // Factors of the last SetScope (engineering scaling of the axes).
    double XFactor = 1, YFactor = 1;
    // The axis ranges of the last SetScope (the chart shows at least a drawable span).
    double XMin = 0, XMax = 1, YMin = 0, YMax = 1;

private:
    IJXSignalSource* FMeasValList;
    int FMaxCount;
    std::vector<TLogRecord> FItems; // ring
    int FStart = 0, FCount = 0;
};

class TJXLogFrame;

// The popup list of the axis quantities.
class TItemSelector : public QWidget {
    Q_OBJECT
public:
    explicit TItemSelector(TJXLogFrame* AFrame);
    QListWidget* lbItems = nullptr;
    TJXLogFrame* Frame = nullptr;
    uint32_t CloseTime = 0;
    int Tag = 0; // 0 X axis, 1 Y axis
    // Chooses the entry (what a click does).
    void ChooseItem(int ARow);

protected:
    bool event(QEvent* E) override;
};

class TJXLogFrame : public QWidget {
    Q_OBJECT
public:
    TJXLogFrame(QWidget* Parent, IJXSignalSource& ASource, const QString& AName = QStringLiteral("JXLogFrame1"));
    ~TJXLogFrame() override;

    jx::platform::HWND Handle() const { return FHandle; }
    void AddNewResults(const jx::signal::RJXgDResults& Res);
    // Makes the chart (once) and draws the records kept so far; the frame
    // does it when it is first shown.
    void BuildScope();
    void LoadSettings();
    void StoreSettings();
    void SetAxisLabels();
    void DataToFields();
    // The handlers of the buttons.
    void bnClrResCurveClick();
    void sbAutoScaleClick();
    void bnSaveRawDataClick();
    void bnSaveResultsClick();
    void bnLoadRawDataClick();
    // A click on an axis caption (0 X, 1 Y).
    void AxisClick(int ATag);
    // Chosen from the selector.
    void SelectItem(int ATag, int AKind, const QString& AText);

    TJXResultList* CTResList = nullptr;
    TItemSelector* ItemSelector = nullptr;
    bool First = true;
    int SaveWaitMs = 1000; // measuring pauses this long before the log file is written

    QPushButton* bnYAxis = nullptr;
    QPushButton* bnXAxis = nullptr;
    // Made by BuildScope; null until then.
    QChartView* DataScope = nullptr;
    QChart* Chart = nullptr;
    QScatterSeries* Series1 = nullptr;
    QLabel *lbValue = nullptr, *lbMin = nullptr, *lbMax = nullptr, *lbCount = nullptr, *lbMW = nullptr,
           *lbLast = nullptr, *lbStdAbw = nullptr;
    QPushButton* bnClrResCurve = nullptr;
    QPushButton* sbAutoScale = nullptr;
    QPushButton* cbRecord = nullptr;
    QPushButton* bnSaveRawData = nullptr;
    QPushButton* bnSaveResults = nullptr;
    QPushButton* bnLoadRawData = nullptr;
    QPushButton* bnLoadResults = nullptr;
    QGroupBox* gbAutoHold = nullptr;
    QCheckBox *cbLower = nullptr, *cbHigher = nullptr;
    QLineEdit *edLower = nullptr, *edHigher = nullptr;
    QGroupBox* gbAvgSettings = nullptr; // hidden
    QLineEdit *edAvgUST = nullptr, *edAvgGST = nullptr;
    QString Caption; // "C Tan Delta [file]" after a raw-data load

protected:
    void showEvent(QShowEvent* E) override;

private:
    void HandleMessage(jx::platform::TMessage& M);
    QGridLayout* FLayout = nullptr;
    IJXSignalSource& FW;
    jx::platform::TNotifyTarget* FHandle = nullptr;
};

} // namespace jx::views
