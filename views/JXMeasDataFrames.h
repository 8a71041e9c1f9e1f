#pragma once
// TJXMeasDataFrame: four measured values in large digits, each chosen from
// the measured-value catalogue, optionally a small scope in place of the
// fourth. The choices live in the configuration ("JXMain", "MeasDisp1" ..
// "MeasDisp8") and in the test document ("MeasDisplay1" .. "MeasDisplay8").
#include "views/JXScopeBases.h"
#include "views/SignalSource.h"

#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace jx::touchui {
class TPanelButton;
}

namespace jx::views {

class TJXMeasDataFrame : public QWidget {
    Q_OBJECT
public:
    TJXMeasDataFrame(QWidget* Parent, IJXSignalSource& ASource, int ADisplayIndex);

    jx::platform::HWND Handle() const { return FHandle; }
    void BuildDspTitles(int AButton);
    void BuildUserList();
    void LoadSettings();
    void StoreSettings();
    void LoadFromXMLDoc();
    void StoreToXMLDoc();
    void DoUpdate();
    void PaintScope();
    // A value chosen on display 1 .. 3 (button index 0 .. 2) or on display 4.
    void bnSelectDisp3Click(int AButton);
    void bnSelectDisp4Click();
    void JXScopeBase1ScopeClick();
    void mnScopeOffClick();
    bool ScopeVisible() const;
    // The new-document defaults of the frame's four displays.
    static const int NewDocStates[2][4];

    int DisplayIndex = 0;
    int Disp4Save = 0;
    bool NoScope = false;
    jx::touchui::TPanelButton* bnSelectDisp[4] = {};
    QLabel* stDisp[4] = {};
    TJXScopeBase* JXScopeBase1 = nullptr; // made when it is first seen
    QMenu* pmScope = nullptr;
    QAction *mnScope = nullptr, *mnLissajous = nullptr, *mnScopeOff = nullptr;
    // Shared by every frame: a result that arrives while one is handled is dropped.
    static bool Busy;

protected:
    void showEvent(QShowEvent* E) override;

private:
    void HandleMessage(jx::platform::TMessage& M);
    void SetScopeVisible(bool AVisible);
    void MakeScope();
    void ShowValue(int AButton, jx::signal::TMeasValues AKind, bool DoubleAmpersand);
    int CatalogSlots() const; // catalogue positions offered (count - 2)
    IJXSignalSource& FW;
    jx::platform::TNotifyTarget* FHandle = nullptr;
    bool FScopeVisible = false;
};

} // namespace jx::views
