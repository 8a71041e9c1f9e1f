#pragma once
// TJXScopeFrame: the service scope page: one scope with time base, value
// scale, trigger level and source, trigger delay, channel offsets (repeating
// with a growing step while held), channel choice and auto-scaling.
#include "views/JXScopeBases.h"
#include "views/SignalSource.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace jx::touchui {
class TPanelButton;
}

namespace jx::views {

class TJXScopeFrame : public QWidget {
    Q_OBJECT
public:
    TJXScopeFrame(QWidget* Parent, IJXSignalSource& ASource, const QString& AName = QStringLiteral("JXScopeFrame1"));

    jx::platform::HWND Handle() const { return FHandle; }
    void LoadSettings();
    void StoreSettings();
    void GetTriggerLevel(double& AVoltage, double& ACurrent) const { frScope->GetTriggerLevel(AVoltage, ACurrent); }
    void SetTriggerLevel(double ACurrent, double AVoltage) { frScope->SetTriggerLevel(ACurrent, AVoltage); }
    // Draws the last block (a copy taken under the owner's lock). New results
    // redraw the scope while it is visible; a hidden one draws when shown.
    void Redraw();

    // Button handlers (press and release for the repeating ones).
    void bnTimeClick(bool AUp);
    void bnVoltPress(bool AUp);
    void bnTrgLevelPress(bool AUp);
    void bnTrgDelayPress(bool ALeft);
    void bnOfsPress(int ATag, bool AUp);
    void ButtonRelease();
    void Timer1Timer();
    void bnAutoScaleClick();
    void bnNoiseChoose(int AState);
    void bnLissajousClick();
    void bnDifferenceClick();
    void ChannelBoxClick(int ATag, bool AChecked);

    TJXScopeBase* frScope = nullptr;
    QPushButton *bnTimeUp = nullptr, *bnTimeDown = nullptr, *bnVoltUp = nullptr, *bnVoltDown = nullptr,
                *bnTrgDelayLeft = nullptr, *bnTrgDelayRight = nullptr, *bnTrgLevelUp = nullptr,
                *bnTrgLevelDown = nullptr, *bnOfsCh1Up = nullptr, *bnOfsCh1Dn = nullptr, *bnOfsCh2Up = nullptr,
                *bnOfsCh2Dn = nullptr, *bnLissajous = nullptr, *bnDifference = nullptr, *bnAutoScale = nullptr;
    jx::touchui::TPanelButton* bnTrgSource = nullptr;
    jx::touchui::TPanelButton* bnNoise = nullptr;
    QLabel *lbTrgLevel0 = nullptr, *lbTrgLevel1 = nullptr;
    QCheckBox* cbCh[7] = {};
    QWidget* pnCh[7] = {};
    QTimer* Timer1 = nullptr;
    double OfsIncrement = 0.01;
    QPushButton* actOfsBtn = nullptr;
    int actOfsTag = 0;
    bool actOfsUpDir = true;
    bool Loading = false;

protected:
    void showEvent(QShowEvent* E) override;

private:
    void HandleMessage(jx::platform::TMessage& M);
    void AfterMove();
    IJXSignalSource& FW;
    jx::platform::TNotifyTarget* FHandle = nullptr;
    bool FMissedBlock = true; // results came while hidden (or before the page was made)
};

} // namespace jx::views
