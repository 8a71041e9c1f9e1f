/*
 * Builds the settings page for a LAN, RS 232 or IEEE 488 connection and moves values between its
 * widgets, the attached device objects and an ini file. Loading goes from the ini file into the
 * devices and from there into the fields; edited fields reach the device on OK, and storing reads
 * the devices again. The active device decides which panel is visible and which fields OK applies.
 * Address scans run in a worker thread that reports through queued signals, so widgets are touched
 * in the GUI thread only. A scan has to be joined before the next one starts and before the frame
 * is destroyed.
 */
#include "bus/ui/I3ESetupFrames.h"

#include "bus/NetWorkTools.h"
#include "platform/IniFile.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <unistd.h>

namespace jx::bus::ui {

// The position in this table is also the combo index, so it has to keep the order and length of
// BaudNames. BaudIndex and BaudOfIndex repeat the length 7 as a literal.
const uint32_t TI3EMaps::BaudRates[7] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Maps a baud rate to its combo position by exact match, for example 19200 to 3.
int TI3EMaps::BaudIndex(uint32_t ABaud)
{
    for (int i = 0; i < 7; ++i)
        if (BaudRates[i] == ABaud)
            return i;
    // A rate outside the table, such as 14400, is shown as index 2, which is 9600, the same
    // fallback that BaudOfIndex uses.
    return 2;
}

// The range check also covers -1, which a combo box reports when nothing is selected; that gives
// 9600.
uint32_t TI3EMaps::BaudOfIndex(int AIndex) { return AIndex >= 0 && AIndex < 7 ? BaudRates[AIndex] : 9600; }

// The list shows "None", "XOn / XOff", "RTS / CTS".
int TI3EMaps::HandshakeIndex(TRs232Protocol AProtocol)
{
    switch (AProtocol) {
    case rsXOn_XOff: return 1;
    case rsRTS_CTS: return 2;
    // Every protocol other than the two handshakes is shown as "None".
    default: return 0;
    }
}

// Inverse of HandshakeIndex; an index outside the list, including -1, means no protocol.
TRs232Protocol TI3EMaps::HandshakeOfIndex(int AIndex)
{
    return AIndex == 1 ? rsXOn_XOff : AIndex == 2 ? rsRTS_CTS : rsNoProtocol;
}

// The index is cast straight to the enum, so EOSNames must run from eosCR to eosNone without gaps.
// Anything outside that range becomes eosCRLF.
TEndOfSequence TI3EMaps::EOSOfIndex(int AIndex)
{
    return AIndex >= int(eosCR) && AIndex <= int(eosNone) ? TEndOfSequence(AIndex) : eosCRLF;
}

namespace {

// The terminators in the order of TEndOfSequence.
const QStringList EOSNames = {"CR", "LF", "CR&LF", "EOI", "EOILF", "EOT", "None"};
// The serial fields' choices.
QStringList PortNames()
{
    // Index 0 is "Com 1" and index 9 is "Com 10"; the port enum value is used directly as this
    // index.
    QStringList Ports;
    for (int i = 1; i <= 10; ++i)
        Ports << QStringLiteral("Com %1").arg(i);
    return Ports;
}
// Some entries carry a trailing blank, so code that puts them into a settings text trims them
// first.
const QStringList BaudNames = {"2400", "4800 ", "9600 ", "19200", "38400", "57600", "115200"};
const QStringList DataBitNames = {"7", "8"};
// The combo index is cast to and from TRs232Parity, so reordering these names would change the
// parity that gets set.
const QStringList ParityNames = {"None", "Odd", "Even"};
const QStringList StopBitNames = {"1", "2"};
const QStringList HandshakeNames = {"None", "XOn / XOff", "RTS / CTS"};

// The combo belongs to its parent P, which deletes it. Filling an empty combo selects its first
// item, so each list starts at index 0 until a device's data is shown.
QComboBox* Combo(QWidget* P, const char* Name, const QStringList& Items)
{
    auto* C = new QComboBox(P);
    C->setObjectName(QString::fromLatin1(Name));
    C->addItems(Items);
    return C;
}

QLineEdit* Edit(QWidget* P, const char* Name, const QString& Text)
{
    auto* E = new QLineEdit(Text, P);
    E->setObjectName(QString::fromLatin1(Name));
    return E;
}

QString LocalHostName()
{
    // The buffer is zeroed and one byte is held back from the call, so the name stays terminated
    // even if it had to be cut.
    char Name[256] = {};
    return ::gethostname(Name, sizeof Name - 1) == 0 ? QString::fromLocal8Bit(Name) : QString();
}

// V is written only when the whole trimmed text is a number. Callers preload V with a default or
// the current value and keep it when the text is empty or invalid.
bool IntOf(const QString& S, int& V)
{
    bool Ok = false;
    const int N = S.trimmed().toInt(&Ok);
    if (Ok)
        V = N;
    return Ok;
}

} // namespace

TI3ESetupFrame::TI3ESetupFrame(QWidget* AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("I3ESetupFrame1"));
    auto* Main = new QVBoxLayout(this);
    auto* Radios = new QHBoxLayout;
    rbLAN = new QRadioButton(QStringLiteral("LAN"), this);
    rbRS232 = new QRadioButton(QStringLiteral("RS 232 "), this);
    rb488 = new QRadioButton(QStringLiteral("IEEE 488"), this);
    TntRadioButton1 = new QRadioButton(QStringLiteral("Prologix"), this);
    rbLAN->setObjectName(QStringLiteral("rbLAN"));
    rbRS232->setObjectName(QStringLiteral("rbRS232"));
    rb488->setObjectName(QStringLiteral("rb488"));
    TntRadioButton1->setObjectName(QStringLiteral("TntRadioButton1"));
    for (QRadioButton* R : {rbLAN, rbRS232, rb488, TntRadioButton1}) {
        Radios->addWidget(R);
        // A switch toggles two buttons, the one going off and the one going on. Reacting only to
        // the latter gives one call per switch, made when the new button is already checked.
        connect(R, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                rbRS232Click();
        });
    }
    Main->addLayout(Radios);

    // LAN
    pnLAN = new QWidget(this);
    pnLAN->setObjectName(QStringLiteral("pnLAN"));
    auto* GL = new QGridLayout(pnLAN);
    edPort = new jx::touchui::TNumEdit(pnLAN);
    edPort->setObjectName(QStringLiteral("edPort"));
    edPort->setToolTip(QStringLiteral("IP Port"));
    edPort->AutoHint = false;
    edPort->SetText(QStringLiteral("23000"));
    edAddress = Edit(pnLAN, "edAddress", LocalHostName());
    // Scans start in the instrument's own subnet.
    edIPAddress = Edit(pnLAN, "edIPAddress", QStringLiteral("192.168.0.1"));
    edLast = Edit(pnLAN, "edLast", QStringLiteral("254"));
    // Room for the longest address and the last number of the scan range.
    auto Room = [](QLineEdit* E, const QString& Longest) {
        // The minimum width is the text width in the current font plus the frame on both sides and
        // 12 pixels of slack.
        E->setMinimumWidth(E->fontMetrics().horizontalAdvance(Longest) + 2 * E->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 12);
    };
    Room(edIPAddress, QStringLiteral("255.255.255.255"));
    Room(edLast, QStringLiteral("255"));
    Scan = new QPushButton(QStringLiteral("Scan"), pnLAN);
    Scan->setObjectName(QStringLiteral("Scan"));
    mmResults = new QPlainTextEdit(pnLAN);
    mmResults->setObjectName(QStringLiteral("mmResults"));
    mmResults->setReadOnly(true);
    cbIPList = Combo(pnLAN, "cbIPList",
                     {"192.168.0.10", "192.168.0.44", "192.168.0.99", "192.168.0.150", "192.168.0.180",
                      "192.168.0.190"});
    // Editable, so that an address missing from the list can be typed; bnScanListClick then adds
    // it.
    cbIPList->setEditable(true);
    cbIPList->setEditText(QStringLiteral("192.168.0.10"));
    bnScanList = new QPushButton(QStringLiteral("Scan List"), pnLAN);
    bnScanList->setObjectName(QStringLiteral("bnScanList"));
    GL->addWidget(new QLabel(QStringLiteral("IP Port"), pnLAN), 0, 0);
    GL->addWidget(edPort, 0, 1);
    GL->addWidget(new QLabel(QStringLiteral("Local Host Name"), pnLAN), 1, 0);
    GL->addWidget(edAddress, 1, 1, 1, 3);
    GL->addWidget(new QLabel(QStringLiteral("IP Address"), pnLAN), 2, 0);
    GL->addWidget(edIPAddress, 2, 1);
    GL->addWidget(new QLabel(QStringLiteral("-"), pnLAN), 2, 2);
    GL->addWidget(edLast, 2, 3);
    GL->addWidget(Scan, 2, 4);
    GL->addWidget(cbIPList, 3, 1, 1, 3);
    GL->addWidget(bnScanList, 3, 4);
    GL->addWidget(mmResults, 4, 0, 1, 5);
    Main->addWidget(pnLAN);

    // RS 232
    pnRS232 = new QWidget(this);
    pnRS232->setObjectName(QStringLiteral("pnRS232"));
    auto* GR = new QGridLayout(pnRS232);
    cbRSPort = Combo(pnRS232, "cbRSPort", PortNames());
    cbRSBaud = Combo(pnRS232, "cbRSBaud", BaudNames);
    cbRSDataBits = Combo(pnRS232, "cbRSDataBits", DataBitNames);
    cbRSParity = Combo(pnRS232, "cbRSParity", ParityNames);
    cbRSStopBits = Combo(pnRS232, "cbRSStopBits", StopBitNames);
    cbHandShake = Combo(pnRS232, "cbHandShake", HandshakeNames);
    cbEOS = Combo(pnRS232, "cbEOS", EOSNames);
    int Row = 0;
    for (auto [Text, C] : {std::pair{"Port", cbRSPort}, std::pair{"Baudrate", cbRSBaud},
                           std::pair{"Data Bits", cbRSDataBits}, std::pair{"Parity", cbRSParity},
                           std::pair{"Stop Bits", cbRSStopBits}, std::pair{"Handshake", cbHandShake},
                           std::pair{"EOS", cbEOS}}) {
        GR->addWidget(new QLabel(QString::fromLatin1(Text), pnRS232), Row, 0);
        // Row advances here, after the label has used it, so label and combo land in the same grid
        // row.
        GR->addWidget(C, Row++, 1);
    }
    Main->addWidget(pnRS232);

    // IEEE 488
    pnIEEE = new QWidget(this);
    pnIEEE->setObjectName(QStringLiteral("pnIEEE"));
    auto* GI = new QGridLayout(pnIEEE);
    edDevAdr = Edit(pnIEEE, "edDevAdr", QStringLiteral("2"));
    cbDevEOS = Combo(pnIEEE, "cbDevEOS", EOSNames);
    GI->addWidget(new QLabel(QStringLiteral("GPIB Device Address:"), pnIEEE), 0, 0);
    GI->addWidget(edDevAdr, 0, 1);
    GI->addWidget(new QLabel(QStringLiteral("EOS"), pnIEEE), 1, 0);
    GI->addWidget(cbDevEOS, 1, 1);
    Main->addWidget(pnIEEE);

    auto* Buttons = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    Buttons->addStretch(1);
    Buttons->addWidget(OKBtn);
    Buttons->addWidget(CancelBtn);
    Main->addLayout(Buttons);

    connect(Scan, &QPushButton::clicked, this, [this] { ScanClick(); });
    connect(bnScanList, &QPushButton::clicked, this, [this] { bnScanListClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    // The signal is emitted in the worker thread. The queued connection runs this body in the GUI
    // thread, which is the only one allowed to touch mmResults.
    connect(this, &TI3ESetupFrame::ScanLine, this, [this](const QString& L, bool Dot) {
        if (Dot) {
            // A silent address adds a dot to the last line.
            QString T = mmResults->toPlainText();
            if (T.isEmpty())
                mmResults->setPlainText(QStringLiteral("."));
            else
                mmResults->setPlainText(T + u'.');
        } else {
            mmResults->appendPlainText(L);
        }
    }, Qt::QueuedConnection);
    // The worker cannot join itself, so its end is queued to the GUI thread. FScanning drops only
    // after the join, which is what allows the next scan to assign FWorker.
    connect(this, &TI3ESetupFrame::ScanDone, this, [this] {
        if (FWorker.joinable())
            FWorker.join();
        FScanning = false;
    }, Qt::QueuedConnection);
    // Default probe for one address. RunScan copies whatever OnPing holds when a scan starts, so a
    // replacement takes effect with the next scan.
    OnPing = [](const QByteArray& A) { return PingHost(A, 100); };
    SetActDevice(dvLAN);
}

// The worker uses this object, and destroying a std::thread that is still joinable ends the
// program, so the scan is joined first.
TI3ESetupFrame::~TI3ESetupFrame() { StopScan(); }

// A hidden page does not go on scanning. Hiding waits for the ping in progress to return.
void TI3ESetupFrame::hideEvent(QHideEvent* E)
{
    StopScan();
    QWidget::hideEvent(E);
}

// Changes the active device and the visible panel only; the radio buttons follow in DataToFields.
void TI3ESetupFrame::SetActDevice(TComDevice Value)
{
    FActDevice = Value;
    pnRS232->setVisible(Value == dvRS232);
    pnIEEE->setVisible(Value == dvGPIB);
    pnLAN->setVisible(Value == dvLAN);
}

// Keeps the pointer and shows the device's values at once. With null the LAN fields keep their
// contents.
void TI3ESetupFrame::SetLANDevice(TLANServer* Value)
{
    FLANDevice = Value;
    DataToFields(dvLAN);
}

void TI3ESetupFrame::SetRS232Device(TRS232Device* Value)
{
    FRS232Device = Value;
    DataToFields(dvRS232);
}

void TI3ESetupFrame::rbRS232Click()
{
    // DataToFields checks the radio buttons itself, which fires toggled; without this guard,
    // showing data could switch the active device halfway through.
    if (Loading)
        return;
    if (rbLAN->isChecked())
        SetActDevice(dvLAN);
    else if (rbRS232->isChecked())
        SetActDevice(dvRS232);
    else
        SetActDevice(dvGPIB);
}

// Ends a running scan, then applies the fields of the active device only; edits on the other
// panels stay in their widgets.
void TI3ESetupFrame::OKBtnClick()
{
    StopScan();
    FieldsToData(FActDevice);
}

void TI3ESetupFrame::CancelBtnClick()
{
    // Only raises the flag and does not wait: the worker leaves its loop after the current address
    // and ScanDone does the join. No field is reset.
    BreakScan = true;
}

// The ini section is the object's own name, so differently named devices keep separate settings. A
// null or unnamed object uses the default section.
QString TI3ESetupFrame::Section(const QObject* O, const char* Default)
{
    return O && !O->objectName().isEmpty() ? O->objectName() : QString::fromLatin1(Default);
}

// Fills the given devices from the ini file without using the frame's widgets and returns the
// active device. Each device pointer may be null and is then skipped. Stored numbers are checked
// before they are cast or narrowed, so a damaged file cannot produce an enum value outside its
// range.
TComDevice TI3ESetupFrame::LoadDeviceSettings(jx::platform::TCustomIniFile& IniFile, const QString& AOwn,
                                              TComDevice ADefault, TRS232Device* ARS232, TLANServer* ALAN,
                                              TGpibBase* AGPIB)
{
    TComDevice Act = ADefault;
    const int Stored = IniFile.ReadInteger(AOwn, QStringLiteral("ActDevice"), int(ADefault));
    // A stored number outside dvRS232 to dvLAN is ignored and ADefault stays in force.
    if (Stored >= int(dvRS232) && Stored <= int(dvLAN))
        Act = TComDevice(Stored);
    if (TRS232Device* D = ARS232) {
        const QString S = Section(D, "RS232Device");
        const int Port = IniFile.ReadInteger(S, QStringLiteral("Port"), 0);
        // Clamped rather than rejected: a stored 25 becomes 19 and a negative number 0.
        D->SetComPort(TRs232Port(std::clamp(Port, 0, 19)));
        const int Baud = IniFile.ReadInteger(S, QStringLiteral("BaudRate"), 9600);
        D->SetBaudRate(Baud > 0 ? uint32_t(Baud) : 9600u);
        const int Bits = IniFile.ReadInteger(S, QStringLiteral("DataBits"), 8);
        D->SetDataBits(uint8_t(Bits == 7 ? 7 : 8));
        D->SetStopBits(uint8_t(IniFile.ReadInteger(S, QStringLiteral("StopBits"), 1) == 1 ? 1 : 0));
        // A missing parity means none.
        const int Parity = IniFile.ReadInteger(S, QStringLiteral("Parity"), int(rsNone));
        D->SetParity(Parity >= 0 && Parity <= 2 ? TRs232Parity(Parity) : rsNone);
        // Protocol and terminator fall back to the device's current value, and an invalid number
        // leaves the device unchanged, unlike the settings above, which have fixed defaults.
        const int Prot = IniFile.ReadInteger(S, QStringLiteral("Protocol"), int(D->GetProtocol()));
        if (Prot >= 0 && Prot <= 2)
            D->SetProtocol(TRs232Protocol(Prot));
        const int EOS = IniFile.ReadInteger(S, QStringLiteral("EOS"), int(D->GetEOS()));
        if (EOS >= int(eosCR) && EOS <= int(eosNone))
            D->SetEOS(TEndOfSequence(EOS));
    }
    if (TLANServer* L = ALAN) {
        const int Port = IniFile.ReadInteger(Section(L, "LANServer"), QStringLiteral("Port"), L->GetPort());
        // Checked before the cast to 16 bits, which would otherwise turn 65536 into port 0.
        if (Port >= 0 && Port <= 65535)
            L->SetPort(uint16_t(Port));
    }
    if (TGpibBase* G = AGPIB) {
        const int A = IniFile.ReadInteger(Section(G, "GPIBDevice"), QStringLiteral("Port"), G->GetGPIBAddress());
        // IEEE 488 primary addresses run from 0 to 30; other values leave the address as it is.
        // The key is named "Port" although it holds this address.
        if (A >= 0 && A <= 30)
            G->SetGPIBAddress(TGpibAddress(A));
    }
    return Act;
}

// Counterpart of LoadDeviceSettings, with the same sections and keys. Values come from the
// devices, and null devices write nothing.
void TI3ESetupFrame::StoreDeviceSettings(jx::platform::TCustomIniFile& IniFile, const QString& AOwn,
                                         TComDevice AActDevice, TRS232Device* ARS232, TLANServer* ALAN,
                                         TGpibBase* AGPIB)
{
    IniFile.WriteInteger(AOwn, QStringLiteral("ActDevice"), int(AActDevice));
    if (TRS232Device* D = ARS232) {
        const QString S = Section(D, "RS232Device");
        IniFile.WriteInteger(S, QStringLiteral("Port"), int(D->GetComPort()));
        IniFile.WriteInteger(S, QStringLiteral("BaudRate"), int(D->GetBaudRate()));
        IniFile.WriteInteger(S, QStringLiteral("DataBits"), D->GetDataBits());
        IniFile.WriteInteger(S, QStringLiteral("StopBits"), D->GetStopBits());
        IniFile.WriteInteger(S, QStringLiteral("Parity"), int(D->GetParity()));
        IniFile.WriteInteger(S, QStringLiteral("Protocol"), int(D->GetProtocol()));
        IniFile.WriteInteger(S, QStringLiteral("EOS"), int(D->GetEOS()));
    }
    if (TLANServer* L = ALAN)
        IniFile.WriteInteger(Section(L, "LANServer"), QStringLiteral("Port"), L->GetPort());
    if (TGpibBase* G = AGPIB) {
        const QString S = Section(G, "GPIBDevice");
        IniFile.WriteInteger(S, QStringLiteral("Port"), G->GetGPIBAddress());
        IniFile.WriteInteger(S, QStringLiteral("EOS"), int(G->GetEOS()));
    }
}

void TI3ESetupFrame::LoadAddressList(jx::platform::TCustomIniFile& IniFile)
{
    const QString S = Section(FLANDevice, "LANServer");
    // The default -1 separates a missing list from a stored empty one: missing keeps the built-in
    // addresses, while a count of 0 clears them. Counts above 1000 are ignored as well.
    const int N = IniFile.ReadInteger(S, QStringLiteral("IPList.Count"), -1);
    if (N < 0 || N > 1000)
        return;
    QStringList Items;
    for (int i = 0; i < N; ++i) {
        const QString A = IniFile.ReadString(S, QStringLiteral("IPList[%1]").arg(i), QString());
        if (!A.trimmed().isEmpty())
            Items << A.trimmed();
    }
    // Clearing and refilling the combo changes its edit text, so the text is saved first and put
    // back afterwards.
    const QString Text = cbIPList->currentText();
    cbIPList->clear();
    cbIPList->addItems(Items);
    cbIPList->setEditText(Text);
}

void TI3ESetupFrame::LoadSettings(jx::platform::TCustomIniFile& IniFile)
{
    // Runs first because it updates the devices and FActDevice, and the DataToFields calls below
    // read both.
    SetActDevice(LoadDeviceSettings(IniFile, Section(this, "I3ESetupFrame1"), FActDevice, FRS232Device, FLANDevice,
                                    FGPIBDevice));
    if (FRS232Device)
        DataToFields(dvRS232);
    if (FLANDevice) {
        LoadAddressList(IniFile);
        DataToFields(dvLAN);
    }
    if (FGPIBDevice)
        DataToFields(dvGPIB);
    // Sets the radio buttons even when no device is attached.
    DataToFields(FActDevice);
}

void TI3ESetupFrame::StoreSettings(jx::platform::TCustomIniFile& IniFile)
{
    const QString Own = Section(this, "I3ESetupFrame1");
    // Device settings are taken from the devices, so edits not yet confirmed with OK are not
    // stored. The address list and scan range below come straight from the widgets.
    StoreDeviceSettings(IniFile, Own, FActDevice, FRS232Device, FLANDevice, FGPIBDevice);
    if (TLANServer* L = FLANDevice) {
        const QString S = Section(L, "LANServer");
        IniFile.WriteInteger(S, QStringLiteral("IPList.Count"), cbIPList->count());
        for (int i = 0; i < cbIPList->count(); ++i)
            IniFile.WriteString(S, QStringLiteral("IPList[%1]").arg(i), cbIPList->itemText(i));
    }
    IniFile.WriteString(Own, QStringLiteral("IPAddress"), edIPAddress->text());
    IniFile.WriteString(Own, QStringLiteral("IPAddress.Last"), edLast->text());
}

// Copies one device's values into its fields. The radio buttons always follow FActDevice, not
// ADev, so filling the fields of an inactive device does not switch panels.
void TI3ESetupFrame::DataToFields(TComDevice ADev)
{
    Loading = true;
    rbLAN->setChecked(FActDevice == dvLAN);
    rb488->setChecked(FActDevice == dvGPIB);
    rbRS232->setChecked(FActDevice == dvRS232);
    if (ADev == dvRS232 && FRS232Device) {
        TRS232Device* D = FRS232Device;
        // The list ends at index 9, while a loaded port can be as high as 19; higher ports show as
        // the last entry, "Com 10".
        cbRSPort->setCurrentIndex(std::min(int(D->GetComPort()), cbRSPort->count() - 1));
        cbRSBaud->setCurrentIndex(TI3EMaps::BaudIndex(D->GetBaudRate()));
        cbRSDataBits->setCurrentIndex(D->GetDataBits() == 7 ? 0 : 1);
        cbRSStopBits->setCurrentIndex(TI3EMaps::StopBitsIndex(D->GetStopBits()));
        cbRSParity->setCurrentIndex(int(D->GetParity()));
        cbHandShake->setCurrentIndex(TI3EMaps::HandshakeIndex(D->GetProtocol()));
        cbEOS->setCurrentIndex(TI3EMaps::EOSIndex(D->GetEOS()));
    } else if (ADev == dvLAN && FLANDevice) {
        edPort->SetText(QString::number(FLANDevice->GetPort()));
        const QByteArray Host = FLANDevice->GetLocalHost();
        // An empty host in the device shows this computer's name instead.
        edAddress->setText(Host.isEmpty() ? LocalHostName() : QString::fromLocal8Bit(Host));
    } else if (ADev == dvGPIB && FGPIBDevice) {
        edDevAdr->setText(QString::number(FGPIBDevice->GetGPIBAddress()));
        cbDevEOS->setCurrentIndex(TI3EMaps::EOSIndex(FGPIBDevice->GetEOS()));
    }
    Loading = false;
}

// Writes the fields of one device back to it and does nothing when that device is not attached.
// Combo indexes are limited first, because an empty selection is -1.
void TI3ESetupFrame::FieldsToData(TComDevice ADev)
{
    if (ADev == dvRS232 && FRS232Device) {
        TRS232Device* D = FRS232Device;
        D->SetComPort(TRs232Port(std::max(cbRSPort->currentIndex(), 0)));
        D->SetBaudRate(TI3EMaps::BaudOfIndex(cbRSBaud->currentIndex()));
        D->SetDataBits(cbRSDataBits->currentIndex() == 0 ? 7 : 8);
        D->SetStopBits(TI3EMaps::StopBitsOfIndex(cbRSStopBits->currentIndex()));
        D->SetParity(TRs232Parity(std::clamp(cbRSParity->currentIndex(), 0, 2)));
        D->SetProtocol(TI3EMaps::HandshakeOfIndex(cbHandShake->currentIndex()));
        D->SetEOS(TI3EMaps::EOSOfIndex(cbEOS->currentIndex()));
    } else if (ADev == dvLAN && FLANDevice) {
        int Port = FLANDevice->GetPort();
        // "abc" fails in IntOf and "70000" fails the range check; in both cases the device keeps
        // its port.
        if (IntOf(edPort->text(), Port) && Port >= 0 && Port <= 65535)
            FLANDevice->SetPort(uint16_t(Port));
    } else if (ADev == dvGPIB && FGPIBDevice) {
        int A = FGPIBDevice->GetGPIBAddress();
        if (IntOf(edDevAdr->text(), A) && A >= 0 && A <= 30)
            FGPIBDevice->SetGPIBAddress(TGpibAddress(A));
    }
}

// Reads the widgets, so edits not yet applied are included; RS232SettingsText builds the same
// sequence from a device.
QString TI3ESetupFrame::GetRS232Settings(const QString& ASep) const
{
    return QStringList{cbRSPort->currentText(),     cbRSBaud->currentText().trimmed(), cbRSDataBits->currentText(),
                       cbRSStopBits->currentText(), cbRSParity->currentText(),        cbHandShake->currentText(),
                       cbEOS->currentText()}
        .join(ASep);
}

QString TI3ESetupFrame::RS232SettingsText(const TRS232Device& D, const QString& ASep)
{
    // The fields' texts for the port's settings (an index off a list reads empty).
    auto Item = [](const QStringList& L, int I) { return I >= 0 && I < L.size() ? L[I] : QString(); };
    const QStringList Ports = PortNames();
    // The fallbacks match those of DataToFields: a rate missing from the table reads "9600" and a
    // port past the list reads "Com 10".
    return QStringList{Item(Ports, std::min(int(D.GetComPort()), int(Ports.size()) - 1)),
                       Item(BaudNames, TI3EMaps::BaudIndex(D.GetBaudRate())).trimmed(),
                       Item(DataBitNames, D.GetDataBits() == 7 ? 0 : 1),
                       Item(StopBitNames, TI3EMaps::StopBitsIndex(D.GetStopBits())),
                       Item(ParityNames, int(D.GetParity())),
                       Item(HandshakeNames, TI3EMaps::HandshakeIndex(D.GetProtocol())),
                       Item(EOSNames, TI3EMaps::EOSIndex(D.GetEOS()))}
        .join(ASep);
}

QString TI3ESetupFrame::GetGPIBSettings(const QString& ASep) const
{
    // An attached device supplies the address; without one the field does, and text that is not a
    // number counts as 0. The terminator comes from the combo in either case.
    const int A = FGPIBDevice ? FGPIBDevice->GetGPIBAddress() : edDevAdr->text().toInt();
    // Separator and terminator are inserted in one arg call, so a percent marker inside the
    // separator is not replaced by the terminator. Address 2 with ";" and "CR" gives "GPIB Adr :2;
    // CR".
    return QStringLiteral("GPIB Adr :%1%2 %3").arg(A).arg(ASep, cbDevEOS->currentText());
}

QString TI3ESetupFrame::GetDevSettings(const QString& ASep) const
{
    switch (FActDevice) {
    case dvRS232: return GetRS232Settings(ASep);
    case dvGPIB: return GetGPIBSettings(ASep);
    // LAN has no settings text and returns an empty string.
    default: return {};
    }
}

void TI3ESetupFrame::ScanClick()
{
    if (FScanning)
        return;
    const QString Text = edIPAddress->text().trimmed();
    const int Dot = Text.lastIndexOf(u'.');
    const QString Base = Text.left(Dot + 1);
    int First = 0;
    IntOf(Text.mid(Dot + 1), First);
    // If the last field holds no number, Last stays equal to First and a single address is
    // scanned.
    int Last = First;
    IntOf(edLast->text(), Last);
    First = std::clamp(First, 0, 255);
    Last = std::clamp(Last, 0, 255);
    QList<QByteArray> Addresses;
    // A last number below the first gives an empty list; the worker then only reports that it is
    // done.
    for (int n = First; n <= Last; ++n)
        Addresses << (Base + QString::number(n)).toLatin1();
    RunScan(Addresses, false);
}

void TI3ESetupFrame::bnScanListClick()
{
    if (FScanning)
        return;
    const QString Text = cbIPList->currentText().trimmed();
    // A typed address not yet in the list goes to the top, once. The whole list is scanned
    // afterwards, not just this entry.
    if (!Text.isEmpty() && cbIPList->findText(Text) < 0) {
        cbIPList->insertItem(0, Text);
        cbIPList->setEditText(Text);
    }
    QList<QByteArray> Addresses;
    for (int i = 0; i < cbIPList->count(); ++i)
        if (!cbIPList->itemText(i).trimmed().isEmpty())
            Addresses << cbIPList->itemText(i).trimmed().toLatin1();
    RunScan(Addresses, true);
}

// Starts the worker. Callers check FScanning first, because assigning to a std::thread that is
// still joinable ends the program. List mode reports each address by name; range mode adds just a
// dot for a silent one.
void TI3ESetupFrame::RunScan(const QList<QByteArray>& Addresses, bool ListMode)
{
    mmResults->clear();
    BreakScan = false;
    FScanning = true;
    auto Ping = OnPing;
    // The addresses and the probe are captured by value, so later changes to the list or to OnPing
    // do not reach a running scan.
    FWorker = std::thread([this, Addresses, ListMode, Ping] {
        for (const QByteArray& A : Addresses) {
            // An empty probe counts as no answer.
            const bool Found = Ping && Ping(A);
            const QString Addr = QString::fromLatin1(A);
            if (Found)
                emit ScanLine(QStringLiteral("IP: %1 found").arg(Addr), false);
            else if (ListMode)
                emit ScanLine(QStringLiteral("IP: %1 NOT found").arg(Addr), false);
            else
                emit ScanLine(QString(), true);
            // Tested after the result is reported, so a stop request takes effect once the current
            // ping has returned, and that address still gets its line or dot.
            if (BreakScan)
                break;
        }
        // Emitted after a full run and after a break alike, since the GUI thread relies on it to
        // join the worker.
        emit ScanDone();
    });
}

// Blocks until the worker has ended, at most for the ping in progress. The worker's signals are
// queued and never wait for the GUI thread, so joining from there cannot deadlock. Without a
// running scan it returns at once.
void TI3ESetupFrame::StopScan()
{
    BreakScan = true;
    if (FWorker.joinable())
        FWorker.join();
    FScanning = false;
}

} // namespace jx::bus::ui
