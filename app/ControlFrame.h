#pragma once
// TControlFrame: the service frame beside the scope that drives the
// instrument by hand: operating mode, connection, the gains of the four
// channels, the ranges of both inputs, the calibration source (amplitude,
// frequency, effective voltage), the regulator parts and a few measurement
// options; it shows the live levels of both inputs, the status word and the
// gain chains. Every change goes straight to the instrument through its
// hand-control interface.
#include "app/JXHandControl.h"
#include "touchui/NumEdit.h"
#include "touchui/PanelButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QWidget>
#include <vector>

namespace jx::platform {
class TNotifyTarget;
struct TMessage;
} // namespace jx::platform

namespace jx::app {

// Replaces the button's items by the shunt names (the quoted caption form,
// no image); the last shunt is the highest state.
void FillShuntItems(jx::touchui::TPanelButton* AButton, const QStringList& AShuntNames);
// "1/(shunt GainInit*shunt GainFact*gain GainInit*gain GainFact)" of the
// input's active shunt and gain stage, numbers with up to 4 decimals; empty
// when the input has none.
QString GainChainText(const THandInput& AInput);

class TControlFrame : public QWidget {
public:
    TControlFrame(QWidget* AOwner, IJXHandControl& AFW);
    ~TControlFrame() override;

    jx::platform::TNotifyTarget* Handle() const { return FHandle; }

    void DataToFields();
    void FieldsToData();
    void EnableRangeButtons();
    void DoUpdate() {}
    // The device's state into the mode, gain, range, amplitude and
    // auto-range controls.
    void StatusRefresh();
    void LiveDisplay();
    void bnChangeFields();

    void bnOpModeClick();
    void bnConnectionClick();
    void bnGainCh3Click();
    void bnGainCh4Click();
    void bnGainREFClick();
    void bnGainDUTClick();
    void bnRangeClick(bool ARef);
    void cbMixedPhiSensorClick();
    void edVoltageChange();
    void edFreqChange();
    void tbACVoltageChange();
    void tbFreqChange();

    bool Loading = false;
    // Set while a WM_NEW_RESULTS is being shown (one for the program).
    static bool InNewResults;

    jx::touchui::TPanelButton* bnOpMode = nullptr;
    jx::touchui::TPanelButton* bnConnection = nullptr;
    jx::touchui::TPanelButton* bnGainCh3 = nullptr;
    jx::touchui::TPanelButton* bnGainCh4 = nullptr;
    jx::touchui::TPanelButton* bnGainREF = nullptr;
    jx::touchui::TPanelButton* bnGainDUT = nullptr;
    jx::touchui::TPanelButton* bnRangeREF = nullptr;
    jx::touchui::TPanelButton* bnRangeDUT = nullptr;
    QSlider* tbACVoltage = nullptr;
    QSlider* tbFreq = nullptr;
    QLabel* lbFreqPos = nullptr;
    QLabel* lbAmplitude = nullptr;
    jx::touchui::TNumEdit* edVoltage = nullptr;
    jx::touchui::TNumEdit* edFreq = nullptr;
    jx::touchui::TNumEdit* edMainFrq = nullptr;
    QLabel* lbMainFrq = nullptr;
    jx::touchui::TNumEdit* edVPPart = nullptr;
    jx::touchui::TNumEdit* edVIPart = nullptr;
    jx::touchui::TNumEdit* edVPIndPart = nullptr;
    jx::touchui::TNumEdit* edIPPart = nullptr;
    jx::touchui::TNumEdit* edIIPart = nullptr;
    QCheckBox* cbFreqFromTest = nullptr;
    QCheckBox* cbInverse = nullptr;
    QCheckBox* cbEnableAutoRange = nullptr;
    QCheckBox* cbMixedPhiSensor = nullptr;
    QCheckBox* cbFreqVariation = nullptr;
    QCheckBox* cbMinMax = nullptr;
    QCheckBox* cbContPhiSensor = nullptr;
    QLabel* lbAC1 = nullptr;
    QLabel* lbDC1 = nullptr;
    QLabel* lbAC2 = nullptr;
    QLabel* lbDC2 = nullptr;
    QLabel* lbExitationN = nullptr;
    QLabel* lbExitationX = nullptr;
    QLabel* lbStatus = nullptr;
    QLabel* lbACFact1 = nullptr;
    QLabel* lbACFact2 = nullptr;
    QLabel* lbSize = nullptr;

private:
    void HandleMessage(jx::platform::TMessage& M);
    IJXHandControl& FW;
    jx::platform::TNotifyTarget* FHandle = nullptr;
};

} // namespace jx::app
