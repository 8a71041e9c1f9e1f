#pragma once
// TI3ESetupFrame: choice and settings of the interface through which a host
// reaches the instrument: the LAN server, the serial port or the IEEE 488
// device, with a reachability test by ping over a range or a list of
// addresses. The owner links the interfaces, loads the settings, takes the
// fields back with OKBtnClick and stores the settings; the frame never
// creates, opens or frees an interface. Pings run in a worker thread, one
// scan at a time; OK, Cancel and closing stop a running scan.
#include "bus/CommIFace.h"
#include "bus/GpibDevice.h"
#include "bus/LANServer.h"
#include "bus/RS232Device.h"
#include "touchui/NumEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <atomic>
#include <functional>
#include <thread>

namespace jx::platform {
class TCustomIniFile;
}

namespace jx::bus::ui {

// List positions of the frame's choices and the values they stand for.
struct TI3EMaps {
    static const uint32_t BaudRates[7];
    static int BaudIndex(uint32_t ABaud);          // any other rate shows 9600
    static uint32_t BaudOfIndex(int AIndex);       // any other index gives 9600
    static int HandshakeIndex(TRs232Protocol AProtocol);
    static TRs232Protocol HandshakeOfIndex(int AIndex);
    static int EOSIndex(TEndOfSequence AEOS) { return int(AEOS); }
    static TEndOfSequence EOSOfIndex(int AIndex);
    static int StopBitsIndex(uint8_t AStopBits) { return AStopBits == 1 ? 0 : 1; }
    static uint8_t StopBitsOfIndex(int AIndex) { return AIndex == 1 ? 0 : 1; } // 0 means two stop bits
};

class TI3ESetupFrame : public QWidget {
    Q_OBJECT
public:
    explicit TI3ESetupFrame(QWidget* AOwner = nullptr);
    ~TI3ESetupFrame() override;

    TComDevice ActDevice() const { return FActDevice; }
    void SetActDevice(TComDevice Value);
    TLANServer* LANDevice() const { return FLANDevice; }
    void SetLANDevice(TLANServer* Value);
    TRS232Device* RS232Device() const { return FRS232Device; }
    void SetRS232Device(TRS232Device* Value);
    TGpibBase* GPIBDevice() const { return FGPIBDevice; }
    void SetGPIBDevice(TGpibBase* Value) { FGPIBDevice = Value; }

    void rbRS232Click();
    void OKBtnClick();
    void CancelBtnClick();
    void LoadSettings(jx::platform::TCustomIniFile& IniFile);
    void StoreSettings(jx::platform::TCustomIniFile& IniFile);
    // The LAN server's stored address list into cbIPList (LoadSettings reads it too).
    void LoadAddressList(jx::platform::TCustomIniFile& IniFile);

    // What LoadSettings and StoreSettings do to the interfaces, for an owner
    // without a frame: the interfaces take their stored settings and the
    // stored choice of the frame of section AOwn is returned (ADefault
    // without one); the frame's own fields (address list, scan range) stay
    // the frame's.
    static TComDevice LoadDeviceSettings(jx::platform::TCustomIniFile& IniFile, const QString& AOwn,
                                         TComDevice ADefault, TRS232Device* ARS232, TLANServer* ALAN,
                                         TGpibBase* AGPIB);
    static void StoreDeviceSettings(jx::platform::TCustomIniFile& IniFile, const QString& AOwn, TComDevice AActDevice,
                                    TRS232Device* ARS232, TLANServer* ALAN, TGpibBase* AGPIB);
    // The serial settings of a port as GetRS232Settings shows them once the
    // frame's fields hold that port's.
    static QString RS232SettingsText(const TRS232Device& ADevice, const QString& ASep);
    void DataToFields(TComDevice ADev);
    void FieldsToData(TComDevice ADev);
    QString GetRS232Settings(const QString& ASep) const;
    QString GetGPIBSettings(const QString& ASep) const;
    QString GetDevSettings(const QString& ASep) const;

    // Range and list scans; a call while a scan runs is ignored.
    void ScanClick();
    void bnScanListClick();
    bool Scanning() const { return FScanning; }
    // Stops a running scan after the current address and waits for it.
    void StopScan();
    // The ping used by the scans (by default PingHost with 100 ms).
    std::function<bool(const QByteArray& AAddress)> OnPing;

    bool Loading = false;
    std::atomic<bool> BreakScan{false};

    QRadioButton *rbLAN, *rbRS232, *rb488, *TntRadioButton1;
    QWidget *pnLAN, *pnRS232, *pnIEEE;
    jx::touchui::TNumEdit* edPort;
    QLineEdit *edAddress, *edIPAddress, *edLast, *edDevAdr;
    QPushButton *Scan, *bnScanList, *OKBtn, *CancelBtn;
    QPlainTextEdit* mmResults;
    QComboBox *cbIPList, *cbRSPort, *cbRSBaud, *cbRSDataBits, *cbRSParity, *cbRSStopBits, *cbHandShake, *cbEOS,
        *cbDevEOS;

signals:
    // A scan result line (worker thread to main thread).
    void ScanLine(const QString& ALine, bool AppendDot);
    void ScanDone();

protected:
    void hideEvent(QHideEvent* E) override;

private:
    void RunScan(const QList<QByteArray>& Addresses, bool ListMode);
    static QString Section(const QObject* O, const char* Default);

    TComDevice FActDevice = dvLAN;
    QPointer<TLANServer> FLANDevice;
    QPointer<TRS232Device> FRS232Device;
    QPointer<TGpibBase> FGPIBDevice;
    bool FScanning = false;
    std::thread FWorker;
};

} // namespace jx::bus::ui
