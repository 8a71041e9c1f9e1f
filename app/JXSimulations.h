#pragma once
// TJXSimulation: "Simulation Settings", the tool window that shapes the
// signal the data module generates in simulation (amplitude, frequency,
// phase, test object, frequency variation, harmonics, double integrator).
// It holds no data of its own; closing only hides it.
#include "app/JXInstrument.h"
#include "touchui/NumEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>

namespace jx::app {

class TJXSimulation : public QWidget {
public:
    explicit TJXSimulation(IJXInstrument& AInstrument, QWidget* AOwner = nullptr);
    ~TJXSimulation() override;

    void DoSettingsChange();
    void LoadSettings();
    void StoreSettings();

    void tbACAmplitudeChange();
    void edVoltageChange();
    void tbACFrequencyChange();
    void edFreqChange();
    void tbPhaseShiftChange();
    void edPhaseShiftChange();
    void edSimCapChange();

    static constexpr const char* Section = "JXSimulation";
    static constexpr double DegToRad = 0.017453292519943295769;
    static constexpr double RadToDeg = 57.295779513082320877;

    bool Loading = false;
    QSlider* tbACAmplitude = nullptr;
    QLabel* lbAmpTitle = nullptr;
    QLabel* lbAmpl = nullptr;
    jx::touchui::TNumEdit* edVoltage = nullptr;
    QSlider* tbACFrequency = nullptr;
    QLabel* lbFreqTitle = nullptr;
    QLabel* lbFreq = nullptr;
    jx::touchui::TNumEdit* edFreq = nullptr;
    QSlider* tbPhaseShift = nullptr;
    QLabel* lbPhase = nullptr;
    jx::touchui::TNumEdit* edPhaseShift = nullptr;
    QRadioButton* rbCapacitance = nullptr;
    QRadioButton* rbInductance = nullptr;
    jx::touchui::TNumEdit* edSimCap = nullptr;
    jx::touchui::TNumEdit* edSimL = nullptr;
    QCheckBox* cbFreqVar = nullptr;
    QCheckBox* cbDblIntegrator = nullptr;
    QCheckBox* cbHarmonics = nullptr;

protected:
    void changeEvent(QEvent* E) override;

private:
    IJXInstrument& FI;
};

} // namespace jx::app
