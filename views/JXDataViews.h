#pragma once
// TJXDataView: the "Signal Analysis" window. The harmonic spectrum of one
// measuring channel with its distortion, a scope page, the result log and,
// in expert mode, the calculator's inside filter signals with a dump of them.
#include "views/JXLogFrames.h"
#include "views/JXScopeFrames.h"
#include "views/SignalSource.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QWidget>

#include <array>
#include <functional>

QT_BEGIN_NAMESPACE
class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QLineSeries;
QT_END_NAMESPACE

namespace jx::touchui {
class TXPPageControl;
}

namespace jx::views {

enum TSpectrumChannel { spRef = 0, spTest = 1, spUn = 2, spNoise = 3 };

class TJXDataView : public QWidget {
    Q_OBJECT
public:
    explicit TJXDataView(IJXSignalSource& ASource, QWidget* Parent = nullptr);
    ~TJXDataView() override;

    jx::platform::HWND Handle() const { return FHandle; }
    void LoadSettings();
    void StoreSettings();
    // One spectrum of the chosen channel from a copy of the last block.
    void DoSpectrum();
    void UpdateStatus();
    void RefreshFilters();
    void cbWriteCalcsClick();
    void PageControl1Change();
    void pcChannelChange();

    jx::touchui::TXPPageControl* PageControl1 = nullptr;
    QWidget *tbSpectrum = nullptr, *tbScope = nullptr, *tbLog = nullptr, *tbFilters = nullptr;
    QTabBar* pcChannel = nullptr;
    QChart* chAmplitude = nullptr;
    QChart* FChart2 = nullptr;
    QBarSeries* srAmplitude = nullptr;
    QBarSeries* srPhase = nullptr;
    QLabel *lbDistortion = nullptr, *lbUrms1st = nullptr, *lbURMS1stTitle = nullptr, *lbUrmsAll = nullptr,
           *lbURMSTitle = nullptr, *lbHarms = nullptr, *lbFilterMode = nullptr;
    TJXScopeFrame* JXScopeFrame1 = nullptr;
    TJXLogFrame* JXLogFrame1 = nullptr;
    QPushButton* bnSimulation = nullptr;
    // Shows or hides the simulation settings window; the button is enabled once set.
    void SetOnSimulation(std::function<void()> A);
    // Lets the simulation settings window re-read the data module on every
    // settings change (it is not on the notification bus itself).
    void SetOnSimulationSettings(std::function<void()> A) { FOnSimulationSettings = std::move(A); }
    QStatusBar* StatusBar1 = nullptr;
    QChart* chFilters = nullptr;
    std::array<QLineSeries*, 14> FilterSeries{};
    QPlainTextEdit* Memo2 = nullptr;
    QCheckBox* cbWriteCalcs = nullptr;

    std::unique_ptr<jx::signal::TDoubleData> PhaseData, AmpData;
    int StartHarmonic = 1, EndHarmonic = 15, StepHarmonic = 2;
    bool TrackBarChange = false;
    // Results of the last spectrum.
    double Distortion = -1; // percent; -1 when the total is 0
    double Fundamental = 0;
    std::vector<double> Percent; // per shown harmonic
    QString HarmsText;
    int SpectrumCalls = 0;
    int DumpNumber = 0; // the number of the last dump written (0: none yet)

protected:
    void showEvent(QShowEvent* E) override;
    void changeEvent(QEvent* E) override;

private:
    void HandleMessage(jx::platform::TMessage& M);
    int NextDumpNumber() const;
    IJXSignalSource& FW;
    jx::platform::TNotifyTarget* FHandle = nullptr;
    bool FFiltersBusy = false;
    bool FDumping = false;
    bool FLoading = false;
    QStringList FLastCategories;
    std::function<void()> FOnSimulationSettings;
};

} // namespace jx::views
