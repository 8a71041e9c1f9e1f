#pragma once
// TJXVoltageSelector: the "Voltage Selector" tool window of service and expert
// users (source voltage slider, high voltage, mode, connection, gains, limits,
// frequency), and the helpers that map a track bar to the source voltage and
// back, which the simulation settings window uses too.
#include "app/JXHandControl.h"
#include "app/JXInstrument.h"
#include "touchui/NumEdit.h"
#include "touchui/PanelButton.h"

#include <QLabel>
#include <QPoint>
#include <QSize>
#include <QSlider>
#include <QWidget>

#include <functional>
#include <cstdint>

namespace jx::platform { class TNotifyTarget; struct TMessage; }

namespace jx::app {

// Puts the present voltage of the source onto the track bar.
void SetVoltTrackBar(const TVoltDialState& S, QLabel* Title, QLabel* Value, QSlider* TrackBar);
// Fills the groove of a vertical voltage slider from 0 up to the handle.
void FillBelowHandle(QSlider* TrackBar);
// The voltage chosen on the track bar (0 when the mode has none).
double GetVoltTrackBar(const TVoltDialState& S, QLabel* Title, QLabel* Value, QSlider* TrackBar);
// A saved window position moved so that at least a quarter of the window is
// on the screen, and never to negative coordinates.
QPoint KeepOnScreen(QPoint Pos, QSize Window, QSize Screen);
// A tool window's position ("Left", "Top" in ASection of the configuration file),
// restored on the primary screen by the rule above, and stored.
void LoadWindowPosition(QWidget& AWindow, const QString& ACfgFileName, const QString& ASection);
void StoreWindowPosition(const QWidget& AWindow, const QString& ACfgFileName, const QString& ASection);

// The numbers of a vertical voltage slider's scale, written beside it at the
// heights of the slider positions they stand for: whole 1-2-5 steps of the
// voltage, as many as fit the slider's height.
class TVoltScaleMarks : public QWidget {
public:
    TVoltScaleMarks(QSlider* ASlider, QWidget* AParent);
    // The voltage at the slider's minimum and at its maximum position; equal
    // values leave the scale without numbers.
    void SetRange(double AAtMin, double AAtMax);
    struct TMark {
        double Volts;
        int Position; // slider value
        QString Text;
    };
    QList<TMark> Marks() const;
    // The height in this widget at which a slider value's handle centre stands.
    int YOf(int APosition) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* E) override;

private:
    QSlider* FSlider;
    double FAtMin = 0, FAtMax = 0;
};

class TJXVoltageSelector : public QWidget {
public:
    explicit TJXVoltageSelector(IJXHandControl& AFW, QWidget* AOwner = nullptr);
    ~TJXVoltageSelector() override;

protected:
    void showEvent(QShowEvent* E) override;
    void closeEvent(QCloseEvent* E) override;

public:

    void DataToFields();
    void FieldsToData();
    void LoadSettings();
    void StoreSettings();
    void Refresh();
    void FillRangeItems();

    void tbVoltScaleChange();
    void edMaxACVoltageChange();
    void edFrequencyChange();
    void bnHVOnClick();
    void bnAutoRangeClick();
    void bnNoiseClick();
    void bnOpModeClick();
    void bnConnectionClick();
    void bnGainREFClick();
    void bnGainDUTClick();
    void bnRangeClick(bool ARef);

    static constexpr const char* Section = "Toolbox";
    static constexpr uint32_t SliderThrottle = 30; // ms between accepted slider changes
    // The tick of the last accepted slider change (one for the program).
    static uint32_t LastSliderTick;

    bool Loading = false;
    QSlider* tbVoltScale = nullptr;
    QLabel* lbVoltTitle = nullptr;
    QLabel* lbVoltValue = nullptr;
    TVoltScaleMarks* VoltMarks = nullptr;
    jx::touchui::TNumEdit* edMaxACVoltage = nullptr;
    jx::touchui::TNumEdit* edFrequency = nullptr;
    jx::touchui::TPanelButton* bnHVOn = nullptr;
    jx::touchui::TPanelButton* bnAutoRange = nullptr;
    jx::touchui::TPanelButton* bnNoise = nullptr;
    jx::touchui::TPanelButton* bnOpMode = nullptr;
    jx::touchui::TPanelButton* bnConnection = nullptr;
    jx::touchui::TPanelButton* bnRangeREF = nullptr;
    jx::touchui::TPanelButton* bnRangeDUT = nullptr;
    jx::touchui::TPanelButton* bnGainREF = nullptr;
    jx::touchui::TPanelButton* bnGainDUT = nullptr;
    // Its own way out by touch, with or without a window manager's close box.
    jx::touchui::TPanelButton* bnClose = nullptr;
    // Called when the window is closed by its own button or close box: the
    // main window records that it is no longer open.
    std::function<void()> OnClosed;
    jx::platform::TNotifyTarget* Handle() const { return FHandle; }

private:
    void HandleMessage(jx::platform::TMessage& M);
    void AttachSlider(bool On);
    // The scale numbers for the slider's present mode.
    void UpdateScaleMarks();
    IJXHandControl& FW;
    jx::platform::TNotifyTarget* FHandle = nullptr;
    QMetaObject::Connection FSliderConn;
};

} // namespace jx::app
