#pragma once
// The "Extended Calculation" tool window: a chart of the sweep's phase per step frequency, a
// thin progress bar and a status bar. It owns the sweep that the data module drives; the
// sweep's display updates arrive from the cycle's thread and are applied here, in the
// window's (main) thread only.
#include <QPointer>
#include <QWidget>

#include "instrument/MixedFreq.h"

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QProgressBar;
class QScatterSeries;
class QStatusBar;
class QValueAxis;

namespace jx::instrument {

// What the window needs of the data module: it drives the window's sweep from
// Attach on, until Release of that same sweep. The host outlives the window.
class IExtCalcHost {
public:
    virtual ~IExtCalcHost() = default;
    virtual void AttachExtCalc(TExtCalcSweep* ASweep) = 0;
    virtual void ReleaseExtCalc(TExtCalcSweep* ASweep) = 0;
};

class TFrmExtCalc : public QWidget {
    Q_OBJECT
public:
    // Hands the sweep to the host (when given) for the window's lifetime.
    explicit TFrmExtCalc(IExtCalcHost* AHost = nullptr, QWidget* AParent = nullptr);
    ~TFrmExtCalc() override;

    TExtCalcSweep Sweep;

    // Parts of the window (for the program and tests).
    QChartView* ChartView() const { return Chart()->FChartView; }
    QScatterSeries* srPoints() const { return Chart()->FPoints; }
    QLineSeries* srSpline() const { return Chart()->FSpline; }
    QLineSeries* srUeff() const { return Chart()->FUeff; }
    QProgressBar* ProgressBar() const { return FProgress; }
    QLabel* StatusPanel() const { return FStatus; }
    QValueAxis* AxisX() const { return Chart()->FAxisX; }
    bool HasChart() const { return FChart != nullptr; }

private:
    // This window with its chart made.
    TFrmExtCalc* Chart() const;
    void MakeChart();
    // Main thread: one display update; its chart part, once there is a chart
    // (in the chart module).
    void ApplyDisplay(const TExtCalcDisplay& D);
    void ApplyChart(const TExtCalcDisplay& D);

    IExtCalcHost* FHost = nullptr;
    QChart* FChart = nullptr;
    QChartView* FChartView = nullptr;
    QScatterSeries* FPoints = nullptr;
    QLineSeries* FSpline = nullptr;
    QLineSeries* FUeff = nullptr;
    QValueAxis* FAxisX = nullptr;
    QValueAxis* FAxisY = nullptr;
    QProgressBar* FProgress = nullptr;
    QStatusBar* FStatusBar = nullptr;
    QLabel* FStatus = nullptr;
};

// The window of the program (null when it has none).
extern QPointer<TFrmExtCalc> FrmExtCalc;

} // namespace jx::instrument
