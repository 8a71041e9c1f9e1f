#pragma once
// TJXManualFrame: the manual measurement page. Test voltage (or current),
// maximum voltage, rise speed, frequency, regulation mode and connection are
// set here; results are recorded into the page's measurement list by
// button, by remote command or automatically at the record interval.
#include "app/JXInstrument.h"
#include "touchui/NumEdit.h"
#include "touchui/PanelButton.h"
#include "views/JXMeasList.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

namespace jx::app {

// The three pictures of a connection: input A, input B, HV ground.
class TConnectionFrame : public QWidget {
public:
    explicit TConnectionFrame(QWidget* Parent = nullptr);
    void DoUpdate(int AConnection);
    // Picture indices (7 or 8, -1 cleared) of the last update.
    int ImA = -1, ImB = -1, ImHVGND = -1;

private:
    QLabel* FA;
    QLabel* FB;
    QLabel* FG;
};

class TJXManualFrame : public QWidget {
public:
    TJXManualFrame(QWidget* AOwner, IJXInstrument& AFW);

    jx::platform::HWND Handle() const { return FHandle; }
    // The page's measurement list, made when the page is first shown or when
    // something first needs it. It shows the open document, which it reads
    // when it is made.
    jx::views::TJXMeasList* List();
    // The list's place on the notification bus, from the start: until the
    // list is made it keeps what the list would keep of the messages (its
    // record interval in the settings), then it hands them on to the list.
    jx::platform::HWND ListHandle() const { return FListHandle; }
    // Called once the list is made (the host's hooks of the list).
    std::function<void(jx::views::TJXMeasList&)> OnListMade;

    void LoadSettings();
    void StoreSettings() {}
    void DataToFields();
    void FieldsToData();
    void UpdateConnectionBtns();
    void ChangeFields();

    void edRefVoltageChange();
    void edMaxACVoltageChange();
    void edFrequencyChange();
    void bnConnectionClick(jx::touchui::TPanelButton* Sender);
    void bnCBModeClick();
    void bnRecDataClick() { List()->acRecordExecute(); }
    void bnCommentClick() { List()->acEditDescriptionExecute(); }
    void bnToolsClick();
    void Timer1Timer();

    // A sequence is running (the sequence page tells); no automatic records then.
    std::function<bool()> IsSequenceRunning;
    // The instrument is in its measuring operating mode (by default read
    // from the instrument data module).
    std::function<bool()> IsMeasureMode;

    QWidget* pnJX6145 = nullptr;
    jx::touchui::TNumEdit* edRefVoltage = nullptr;
    jx::touchui::TNumEdit* edMaxACVoltage = nullptr;
    jx::touchui::TNumEdit* edFrequency = nullptr;
    jx::touchui::TNumEdit* edRiseSpeed = nullptr;
    jx::touchui::TPanelButton* bnConnection = nullptr;
    jx::touchui::TPanelButton* bnConnection1 = nullptr;
    jx::touchui::TPanelButton* bnCBMode = nullptr;
    jx::touchui::TPanelButton* bnRecData = nullptr;
    jx::touchui::TPanelButton* bnComment = nullptr;
    jx::touchui::TPanelButton* bnTools = nullptr;
    QLabel* lbSetVoltage = nullptr;
    QLabel* lbMax = nullptr;
    QLabel* lbRiseSpeed = nullptr;
    QLabel* lbConnection1 = nullptr;
    QLabel* lbTestInfo = nullptr;
    QProgressBar* pbRecord = nullptr;
    TConnectionFrame* ConnectionFrame1 = nullptr;
    TConnectionFrame* ConnectionFrame2 = nullptr;
    jx::views::TJXMeasList* ML = nullptr; // none until it is made (List())
    QTimer* Timer1 = nullptr;
    bool Loading = false;

    // Tick count of the last automatic record (program-wide, 0 = none yet).
    static uint32_t LastRecordTick;

protected:
    void showEvent(QShowEvent* E) override;

private:
    void HandleMessage(jx::platform::TMessage& M);
    void HandleListMessage(jx::platform::TMessage& M);
    bool Showing() const;
    bool InMeasureMode() const;
    // The instrument data module behind the pages' interface (none in
    // tests that give their own instrument).
    void Refuse(double AMax);

    IJXInstrument& FW;
    jx::platform::TNotifyTarget* FHandle = nullptr;
    jx::platform::TNotifyTarget* FListHandle = nullptr;
    // What the list holds of its own beside the document while it is not
    // made: its record interval (seconds) and whether it may print rows, as
    // its creation at the start of the page had read them.
    int FListRecordTime = 0;
    bool FListPrints = false;
    // The set-point fields show the current booster's current (in A).
    bool FFieldsInCurrent = false;
};

// Reference-capacitor text of the manual page.
QString GetCnInfoText(const IJXInstrument& FW);

} // namespace jx::app
