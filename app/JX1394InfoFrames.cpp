#include "app/JX1394InfoFrames.h"

#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/DelphiFormat.h"
#include "platform/MessageIds.h"
#include "platform/NotifyTarget.h"

#include <QGridLayout>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace jx::app {

using jx::touchui::TPanelButton;

uint32_t TJX1394InfoFrame::NewResultsCount = 0;

bool RegisterAddress(const QString& AText, uint32_t& AAddress)
{
    bool Ok = false;
    const qlonglong D = AText.trimmed().toLongLong(&Ok, 10);
    if (Ok && D >= 0 && D <= 0xFFFFFFFFLL) {
        AAddress = uint32_t(D);
        return true;
    }
    const int P = AText.indexOf(QStringLiteral("0x"));
    const QString Rest = P < 0 ? QString() : AText.mid(P + 2).trimmed();
    if (Rest.isEmpty())
        return false;
    // Only hexadecimal digits make an address; anything else does nothing.
    const qulonglong H = Rest.toULongLong(&Ok, 16);
    if (!Ok || H > 0xFFFFFFFFULL)
        return false;
    AAddress = uint32_t(jx::foundation::HexToInt(Rest));
    return true;
}

QString TrafficBytesText(uint64_t ABytes)
{
    struct Unit {
        uint64_t Size;
        const char* Suffix;
    } const Units[] = {{1ULL << 30, "G"}, {1ULL << 20, "M"}, {1ULL << 10, "K"}};
    for (const Unit& U : Units)
        if (ABytes >= U.Size) {
            const double V = double(ABytes) / double(U.Size);
            const int Decimals = V < 10 ? 2 : V < 100 ? 1 : 0;
            return jx::platform::Format(QStringLiteral("%.%1f").arg(Decimals), {V}) + QLatin1String(U.Suffix);
        }
    return QString::number(ABytes);
}

QString TrafficText(uint64_t ASentBytes, uint64_t ARecvBytes, uint64_t ASentPackets, uint64_t ARecvPackets)
{
    auto Whole = [](uint64_t N) { return jx::platform::Format(QStringLiteral("%.0n"), {double(N)}); };
    return QStringLiteral("Traffic: Sent ") + TrafficBytesText(ASentBytes) + QStringLiteral(", Received ")
           + TrafficBytesText(ARecvBytes) + QStringLiteral("\r\nPackets Sent ") + Whole(ASentPackets)
           + QStringLiteral(", Received ") + Whole(ARecvPackets);
}

namespace {
TPanelButton* Button(QWidget* Parent, const char* Name, const char* Caption, int Image)
{
    return jx::touchui::CreateFaceButton(Parent, QString::fromLatin1(Name), QString::fromLatin1(Caption), Image, 32);
}


QPlainTextEdit* Memo(QWidget* Parent, const char* Name)
{
    auto* M = new QPlainTextEdit(Parent);
    M->setObjectName(QString::fromLatin1(Name));
    M->setLineWrapMode(QPlainTextEdit::NoWrap);
    M->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    M->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    M->setMaximumBlockCount(TJX1394InfoFrame::cTraceLines);
    return M;
}

QStringList RegisterItems(std::initializer_list<std::pair<const char*, int>> Regs)
{
    QStringList L;
    for (const auto& R : Regs)
        L << QString::fromLatin1(R.first).leftJustified(17, u' ')
                 + QStringLiteral("0x") + QStringLiteral("%1").arg(R.second, 2, 16, QLatin1Char('0')).toUpper();
    return L;
}

jx::touchui::THexEdit* Hex(QWidget* Parent, const char* Name)
{
    auto* H = new jx::touchui::THexEdit(Parent);
    H->setObjectName(QString::fromLatin1(Name));
    H->SetLabelStr(QStringLiteral("Value"));
    H->SetNumLen(8);
    H->SetValue(0);
    return H;
}

} // namespace

TJX1394InfoFrame::TJX1394InfoFrame(QWidget* AOwner, IJXLinkInfo& AFW) : QWidget(AOwner), FW(AFW)
{
    setObjectName(QStringLiteral("JX1394InfoFrame1"));
    lbUpdateRate = new QLabel(this);
    lbUpdateRate->setObjectName(QStringLiteral("lbUpdateRate"));
    lbPassed = new QLabel(this);
    lbPassed->setObjectName(QStringLiteral("lbPassed"));
    lbTraffic = new QLabel(this);
    lbTraffic->setObjectName(QStringLiteral("lbTraffic"));
    lbDeviceID = new QLabel(QStringLiteral("Device ID"), this);
    lbDeviceID->setObjectName(QStringLiteral("lbDeviceID"));
    cbTrace = new TPanelButton(this);
    cbTrace->setObjectName(QStringLiteral("cbTrace"));
    cbTrace->AddState(QStringLiteral("Debug Trace"), 50);
    cbTrace->AddState(QStringLiteral("Debug Trace"), 51);
    cbTrace->SetStateMax(1);
    cbTrace->setMinimumHeight(32);
    cbTrace->SetState(jx::foundation::DbgLevel.load() == 0 ? 1 : 0);
    mmFWBus = Memo(this, "mmFWBus");
    mm6125 = Memo(this, "mm6125");
    mmACS = Memo(this, "mmACS");
    bnClearWindows = Button(this, "bnClearWindows", "Clear Windows", -1);
    bnFWReset = Button(this, "bnFWReset", "FWReset", -1);
    bnReInitOHCI = Button(this, "bnReInitOHCI", "Reenable OHCI", -1);
    bnQVOXSettings = Button(this, "bnQVOXSettings", "QVOX Settings", 31);
    bnQVOXSettings->setVisible(FW.InService());

    gbAsyncWrite = new QGroupBox(QStringLiteral("Async Write"), this);
    gbAsyncWrite->setObjectName(QStringLiteral("gbAsyncWrite"));
    cbAsyncWrite = new jx::touchui::TTSComboBox(gbAsyncWrite);
    cbAsyncWrite->setObjectName(QStringLiteral("cbAsyncWrite"));
    cbAsyncWrite->SetItems(RegisterItems({{"OP_MODE", 0x00}, {"OP_RANGE", 0x04}, {"OP_GAIN", 0x08}, {"CH_ADC", 0x0C},
                                          {"ISO_CH", 0x10}, {"ISO_CH_EN", 0x14}, {"ISO_RX_DELAY", 0x1C},
                                          {"DC_CALIB_DATA", 0x20}, {"MEAS_MODE", 0x30}, {"REF_CN", 0x34},
                                          {"HV_RANGE", 0x40}, {"HV_ON", 0x44}}));
    cbAsyncWrite->SetItemIndex(0);
    HexEdit1 = Hex(gbAsyncWrite, "HexEdit1");
    bnWrite = Button(gbAsyncWrite, "bnWrite", "", 12);
    auto* WL = new QHBoxLayout(gbAsyncWrite);
    WL->addWidget(cbAsyncWrite, 2);
    WL->addWidget(HexEdit1, 1);
    WL->addWidget(bnWrite);

    gbAsyncRead = new QGroupBox(QStringLiteral("Async Read"), this);
    gbAsyncRead->setObjectName(QStringLiteral("gbAsyncRead"));
    cbAsyncRead = new jx::touchui::TTSComboBox(gbAsyncRead);
    cbAsyncRead->setObjectName(QStringLiteral("cbAsyncRead"));
    cbAsyncRead->SetItems(RegisterItems({{"HW_ID", 0x00}, {"FW_VER", 0x04}, {"STATUS_1", 0x10}, {"STATUS_2", 0x14},
                                         {"STATUS_3", 0x18}, {"STATUS_4", 0x1C}, {"STATUS_5", 0x20},
                                         {"ERROR", 0x30}}));
    cbAsyncRead->SetItemIndex(0);
    HexEdit2 = Hex(gbAsyncRead, "HexEdit2");
    HexEdit2->setReadOnly(true);
    bnRead = Button(gbAsyncRead, "bnRead", "", 12);
    auto* RL = new QHBoxLayout(gbAsyncRead);
    RL->addWidget(cbAsyncRead, 2);
    RL->addWidget(HexEdit2, 1);
    RL->addWidget(bnRead);

    gbEthernet = new QGroupBox(QStringLiteral("Ethernet Write"), this);
    gbEthernet->setObjectName(QStringLiteral("gbEthernet"));
    edEthWrite = new jx::touchui::TAscEdit(gbEthernet);
    edEthWrite->setObjectName(QStringLiteral("edEthWrite"));
    edEthWrite->setToolTip(QStringLiteral("Please Enter Text for to send"));
    edEthWrite->SetSectionName(QStringLiteral("edEthWrite"));
    edEthWrite->SetInsertMode(jx::touchui::imAskBeforeInsert);
    bnEthSend = Button(gbEthernet, "bnEthSend", "", 12);
    auto* EL = new QHBoxLayout(gbEthernet);
    EL->addWidget(new QLabel(QStringLiteral("Send"), gbEthernet));
    EL->addWidget(edEthWrite, 1);
    EL->addWidget(bnEthSend);

    auto* L = new QGridLayout(this);
    auto Info = [&](int Row, const char* Caption, QWidget* W) {
        L->addWidget(new QLabel(QString::fromLatin1(Caption), this), Row, 0);
        L->addWidget(W, Row, 1);
    };
    Info(0, "Update Rate:", lbUpdateRate);
    Info(1, "Passed /Failed : ", lbPassed);
    L->addWidget(lbTraffic, 2, 0, 1, 2);
    Info(3, "Device ID:", lbDeviceID);
    auto* Buttons = new QVBoxLayout;
    for (QWidget* W : std::initializer_list<QWidget*>{cbTrace, bnClearWindows, bnFWReset, bnReInitOHCI, bnQVOXSettings})
        Buttons->addWidget(W);
    Buttons->addStretch(1);
    L->addLayout(Buttons, 0, 2, 5, 1);
    L->addWidget(gbAsyncWrite, 4, 0, 1, 2);
    L->addWidget(gbAsyncRead, 5, 0, 1, 2);
    L->addWidget(gbEthernet, 6, 0, 1, 2);
    auto* Memos = new QHBoxLayout;
    for (QPlainTextEdit* M : {mmFWBus, mm6125, mmACS})
        Memos->addWidget(M);
    L->addLayout(Memos, 7, 0, 1, 3);
    L->setRowStretch(7, 1);

    bnEthSend->OnClick = [this](TPanelButton*) { bnEthSendClick(); };
    bnRead->OnClick = [this](TPanelButton*) { bnReadClick(); };
    bnWrite->OnClick = [this](TPanelButton*) { bnWriteClick(); };
    bnFWReset->OnClick = [this](TPanelButton*) { bnFWResetClick(); };
    bnReInitOHCI->OnClick = [this](TPanelButton*) { bnReInitOHCIClick(); };
    bnClearWindows->OnClick = [this](TPanelButton*) { bnClearWindowsClick(); };
    cbTrace->OnClick = [this](TPanelButton*) { cbTraceClick(); };
    bnQVOXSettings->OnClick = [this](TPanelButton*) {
        if (OnQVOXSettings)
            OnQVOXSettings();
    };

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("JX1394InfoFrame1Handle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
}

TJX1394InfoFrame::~TJX1394InfoFrame()
{
    FW.UnRegisterPage(FHandle);
    // The trace windows go with the page.
    FW.ReleaseTraceWindows(mm6125, mmACS);
}

void TJX1394InfoFrame::showEvent(QShowEvent* E)
{
    bnQVOXSettings->setVisible(FW.InService());
    QWidget::showEvent(E);
}

void TJX1394InfoFrame::HandleMessage(jx::platform::TMessage& M)
{
    switch (M.Msg) {
    case WM_NEW_RESULTS: {
        const bool Due = NewResultsCount % 2 == 0;
        ++NewResultsCount;
        if (!Due)
            break;
        lbUpdateRate->setText(jx::platform::Format(QStringLiteral("%d ms"), {int(FW.CycleTime())}));
        const TLinkCounters C = FW.Counters();
        if (C.Lan) {
            lbPassed->setText(jx::platform::Format(QStringLiteral("%d/%d"), {int(C.Passed), int(C.Failed)}));
            lbTraffic->setText(TrafficText(C.SentBytes, C.RecvBytes, C.SentPackets, C.RecvPackets));
        }
        break;
    }
    case WM_SETTINGS_CHANGED: {
        const QString Id = FW.DeviceId();
        if (!Id.isNull())
            lbDeviceID->setText(Id);
        bnQVOXSettings->setVisible(FW.InService());
        break;
    }
    case WM_STATUS_CHANGED:
        bnQVOXSettings->setVisible(FW.InService());
        break;
    case WM_STARTUP_FINISHED: {
        const bool Lan = FW.Counters().Lan;
        for (QWidget* W : std::initializer_list<QWidget*>{gbAsyncRead, gbAsyncWrite, bnFWReset, bnReInitOHCI})
            W->setVisible(!Lan);
        gbEthernet->setVisible(Lan);
        break;
    }
    default:
        break;
    }
}

void TJX1394InfoFrame::bnEthSendClick()
{
    if (!FW.Counters().Lan)
        return;
    // The command channel echoes what it sends and receives in the memos.
    FW.SetTraceWindows(mm6125, mmACS);
    const QString Text = edEthWrite->text();
    if (Text.trimmed().isEmpty())
        return;
    if (!FW.SendLine(Text.toLatin1(), Text.contains(u'?')))
        jx::foundation::AppendToEdit(mmACS, QStringLiteral("TimeOut\r\n"));
}

void TJX1394InfoFrame::bnReadClick()
{
    uint32_t A = 0;
    if (!FW.Counters().FireWire || !RegisterAddress(cbAsyncRead->Caption(), A))
        return;
    uint32_t V = 0;
    if (FW.ReadRegister(A, V))
        HexEdit2->SetValue(V);
}

void TJX1394InfoFrame::bnWriteClick()
{
    uint32_t A = 0;
    if (!FW.Counters().FireWire || !RegisterAddress(cbAsyncWrite->Caption(), A))
        return;
    FW.WriteRegister(A, HexEdit1->Value());
}

void TJX1394InfoFrame::bnFWResetClick()
{
    FW.ForceBusReset();
}

void TJX1394InfoFrame::bnReInitOHCIClick()
{
    for (const QString& L : FW.RestartHostController())
        jx::foundation::AppendToEdit(mmFWBus, L + QStringLiteral("\r\n"));
}

void TJX1394InfoFrame::bnClearWindowsClick()
{
    for (QPlainTextEdit* M : {mmFWBus, mm6125, mmACS})
        M->clear();
}

void TJX1394InfoFrame::cbTraceClick()
{
    jx::foundation::DbgLevel = cbTrace->State() == 1 ? 0 : 5;
}

} // namespace jx::app
