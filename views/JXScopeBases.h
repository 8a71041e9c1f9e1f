#pragma once
// TJXScopeBase: a small oscilloscope on a chart. It draws the channels of one
// sample block in percent, aligned on the trigger position, with a line at
// the trigger level; optionally an X-Y (Lissajous) figure of channels 0 and 1
// or their difference over time.
#include "platform/NotifyTarget.h"
#include "signal/UIData.h"
#include "signal/UIDoubleData.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <vector>

QT_BEGIN_NAMESPACE
class QCategoryAxis;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace jx::views {

enum TScopeDraw { scdAll, scdScaleX, scdScaleY };

constexpr int ScopeSeriesCount = 8;

class TJXScopeBase : public QWidget {
    Q_OBJECT
public:
    explicit TJXScopeBase(QWidget* Parent = nullptr, const QString& AName = QStringLiteral("JXScopeBase1"));

    void SetScope(TScopeDraw ADraw);
    // Raw-percent scaling of the left axis from the two bounds (and, with
    // All, of the bottom axis from the block size).
    void SetScope(bool All, double AMax, double AMin);
    void SetAutoScale(bool A);
    void SetLissajous(bool A);
    void SetDifference(bool A);
    void ClearAllSeries();
    void DrawChannelData(const jx::signal::TChannelDataArray& AData, int AChannels);
    void DrawChannelData(const jx::signal::TUIDoubleData& AData, int AChannels);
    // The raw channels in volts over one period from the trigger position: the
    // left axis -0.55 .. +0.55 x AMaxVolt (the ADC's full-scale voltage), the
    // bottom axis 0 .. APeriod seconds.
    void DrawPeriod(const jx::signal::TChannelDataArray& AData, int AChannels, double AMaxVolt, double APeriod);
    void GetTriggerLevel(double& AVoltage, double& ACurrent) const;
    void SetTriggerLevel(double ACurrent, double AVoltage);
    double RecordTime() const;
    // Settings in the configuration file, section named by the owner chain.
    void LoadSettings(const QString& AIniFile);
    void StoreSettings(const QString& AIniFile);
    QString SectionName() const;
    bool EnableChannel(int AIndex) const;
    void SetEnableChannel(int AIndex, bool A);
    jx::platform::HWND MsgWindow = nullptr;
    // Sends WM_TRIGGER_LEVEL to the message window.
    void NotifyTriggerLevel();

    // Axes (the chart shows them; these are the exact ranges).
    double XMin() const { return FXMin; }
    double XMax() const { return FXMax; }
    double YMin() const { return FYMin; }
    double YMax() const { return FYMax; }
    double XIncrement() const { return FXInc; }
    double YIncrement() const { return FYInc; }
    void SetXRange(double AMin, double AMax, double AInc);
    void SetYRange(double AMin, double AMax, double AInc);
    // Where each axis is drawn: the bottom axis at the height where the left
    // axis crosses zero, the left axis where the bottom axis does, in percent
    // of the other axis (0 .. 100).
    double BottomAxisPosition() const { return FBottomPos; }
    double LeftAxisPosition() const { return FLeftPos; }
    // The two axis lines (not among the channel series).
    QLineSeries* BottomAxisLine = nullptr;
    QLineSeries* LeftAxisLine = nullptr;
    // The chart's two axes. The bottom one writes its ticks as times ("5 ms")
    // while it counts samples or seconds, the left one its values with their
    // unit ("50 %", "0.2 V").
    QValueAxis* AxisX() const;
    QValueAxis* AxisY() const { return FAxisY; }
    // The tick texts of the bottom axis, in order.
    QStringList XTickLabels() const;

    QChart* Chart1 = nullptr;
    QChartView* View = nullptr;
    // srTrgLevel, srUData, srIData, srNoise, srApex, srDifference, srLissajous, Series1
    std::array<QLineSeries*, ScopeSeriesCount> Series{};
    QLineSeries* srTrgLevel() const { return Series[0]; }
    QLineSeries* srLissajous() const { return Series[6]; }
    QLineSeries* srDifference() const { return Series[5]; }

    bool IsAutoScale = true;
    bool IsLissajous = false, IsDifference = false, IsNoise = false, EnableCatch = false, DisplayNoise = false,
         DisplayApexCurrent = false;
    int ScrUpdRate = 10;
    double XScaleDiv = 8, YScaleDiv = 9;
    double XScaleFactor = 1.4142135623730951, YScaleFactor = 1.4142135623730951;
    double XScopeFactor = 0.1, YScopeFactor = 1.0;
    double UTrgLevel = 0, ITrgLevel = 0;
    std::array<double, ScopeSeriesCount> YOffset{}, XOffset{};
    int DataSize = 0;
    double Max = 0, Min = 0;
    bool CatchTrgLevel = false, CatchXOfs = false, CatchYOfs = false;
    double sXMin = 0, sXMax = 0, sYMin = 0, sYMax = 0;
    // The last scaled data drawn (samples per channel and their interval).
    struct TCurve {
        std::vector<double> Values;
        double DeltaX = 0;
    };
    std::array<TCurve, 4> CrvData;
    // Called on a click into the chart.
    std::function<void(TJXScopeBase*)> OnScopeClick;

protected:
    void mousePressEvent(QMouseEvent* E) override;

private:
    // Draws prepared channels (values already in percent).
    struct TChan {
        const double* V = nullptr;
        const int32_t* R = nullptr;
        int Count = 0;
    };
    void DrawChannels(const std::array<TChan, 4>& C, int AChannels, double S, int TrgPos);
    void ApplyAxes();
    std::array<bool, ScopeSeriesCount> FEnableChannels;
    double FBottomPos = 0, FLeftPos = 0;
    void ApplyTimeAxis(double Min, double Max, double Inc);
    QRectF FSpacedPlot; // the plot the tick steps were chosen for
    // Seconds per unit of the bottom axis: the sample interval while it
    // counts samples, 1 while it is in seconds, 0 when unknown.
    double FXSeconds = 1;
    QString FYUnit = QStringLiteral("%");
    QString FXLaidOut; // the bottom axis's last layout (range, step, scale)
    double FXMin = -0.005, FXMax = 0.05, FYMin = -100, FYMax = 900, FXInc = 0.01, FYInc = 100;
    QCategoryAxis* FAxisX = nullptr;
    QValueAxis* FAxisY = nullptr;
};

} // namespace jx::views
