#pragma once
// TJX1394InfoFrame: the "ETH Info" service page. Data update rate, frame and
// traffic counters and the identification of the instrument interface; a
// command line sent over the LAN unit's command channel with the exchange
// echoed in two trace windows; the program's debug trace switch. For an
// instrument on the IEEE 1394 bus it reads and writes single registers,
// resets the bus and restarts the host controller; with the LAN unit those
// controls are hidden and the Ethernet group shows instead.
#include "app/JXLinkInfo.h"
#include "touchui/AscEdit.h"
#include "touchui/NumEdit.h"
#include "touchui/PanelButton.h"
#include "touchui/TSComboBox.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace jx::platform {
class TNotifyTarget;
struct TMessage;
} // namespace jx::platform

namespace jx::app {

// The register address a combo box text names: the whole text as a decimal
// number, else the hexadecimal digits after the first "0x" (with no "0x"
// nothing is left); false when nothing (or no hexadecimal number) is left.
bool RegisterAddress(const QString& AText, uint32_t& AAddress);
// A byte total in units of 1024 with three significant digits and the
// suffix "K", "M" or "G"; below 1024 the whole number.
QString TrafficBytesText(uint64_t ABytes);
// "Traffic: Sent ..., Received ...\r\nPackets Sent ..., Received ...".
QString TrafficText(uint64_t ASentBytes, uint64_t ARecvBytes, uint64_t ASentPackets, uint64_t ARecvPackets);

class TJX1394InfoFrame : public QWidget {
public:
    TJX1394InfoFrame(QWidget* AOwner, IJXLinkInfo& AFW);
    ~TJX1394InfoFrame() override;

    jx::platform::TNotifyTarget* Handle() const { return FHandle; }

    void bnEthSendClick();
    void bnReadClick();
    void bnWriteClick();
    void bnFWResetClick();
    void bnReInitOHCIClick();
    void bnClearWindowsClick();
    void cbTraceClick();

    // Lines each trace window keeps.
    static constexpr int cTraceLines = 2000;
    // WM_NEW_RESULTS seen so far (one for the program); every second one
    // refreshes the page.
    static uint32_t NewResultsCount;

    QLabel* lbUpdateRate = nullptr;
    QLabel* lbPassed = nullptr;
    QLabel* lbTraffic = nullptr;
    QLabel* lbDeviceID = nullptr;
    jx::touchui::TPanelButton* cbTrace = nullptr;
    QPlainTextEdit* mmFWBus = nullptr;
    QPlainTextEdit* mm6125 = nullptr;
    QPlainTextEdit* mmACS = nullptr;
    jx::touchui::TPanelButton* bnClearWindows = nullptr;
    jx::touchui::TPanelButton* bnFWReset = nullptr;
    jx::touchui::TPanelButton* bnReInitOHCI = nullptr;
    QGroupBox* gbAsyncWrite = nullptr;
    jx::touchui::TTSComboBox* cbAsyncWrite = nullptr;
    jx::touchui::THexEdit* HexEdit1 = nullptr;
    jx::touchui::TPanelButton* bnWrite = nullptr;
    QGroupBox* gbAsyncRead = nullptr;
    jx::touchui::TTSComboBox* cbAsyncRead = nullptr;
    jx::touchui::THexEdit* HexEdit2 = nullptr;
    jx::touchui::TPanelButton* bnRead = nullptr;
    QGroupBox* gbEthernet = nullptr;
    jx::touchui::TAscEdit* edEthWrite = nullptr;
    jx::touchui::TPanelButton* bnEthSend = nullptr;
    // The service button that opens the factory calibration record (shown in
    // service mode; the main window connects it).
    jx::touchui::TPanelButton* bnQVOXSettings = nullptr;
    std::function<void()> OnQVOXSettings;

protected:
    // An expert enters service mode without a settings change: the page
    // settles its service button whenever it comes into view.
    void showEvent(QShowEvent* E) override;

private:
    void HandleMessage(jx::platform::TMessage& M);
    IJXLinkInfo& FW;
    jx::platform::TNotifyTarget* FHandle = nullptr;
};

} // namespace jx::app
