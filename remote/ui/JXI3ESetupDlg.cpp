#include "remote/ui/JXI3ESetupDlg.h"

#include "remote/JXRemote.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace jx::remote::ui {

using namespace jx::bus;

namespace {
const uint32_t Bauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
}

TJXI3ESetupDlg::TJXI3ESetupDlg(QWidget* AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Setup Remote Interface"));
    LANBtn = new QRadioButton(QStringLiteral("LAN"), this);
    RS232Btn = new QRadioButton(QStringLiteral("RS232"), this);
    PortEdit = new QSpinBox(this);
    PortEdit->setRange(0, 65535);
    ComPortBox = new QComboBox(this);
    for (int i = 1; i <= 20; ++i)
        ComPortBox->addItem(QStringLiteral("COM%1").arg(i));
    BaudBox = new QComboBox(this);
    for (uint32_t B : Bauds)
        BaudBox->addItem(QString::number(B), B);
    ParityBox = new QComboBox(this);
    ParityBox->addItems({QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")});
    StopBitsBox = new QComboBox(this);
    StopBitsBox->addItems({QStringLiteral("1"), QStringLiteral("2")});
    DataBitsBox = new QComboBox(this);
    DataBitsBox->addItems({QStringLiteral("7"), QStringLiteral("8")});
    ProtocolBox = new QComboBox(this);
    ProtocolBox->addItems({QStringLiteral("None"), QStringLiteral("RTS/CTS"), QStringLiteral("XOn/XOff")});
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);

    auto* Form = new QFormLayout;
    Form->addRow(LANBtn);
    Form->addRow(QStringLiteral("Port"), PortEdit);
    Form->addRow(RS232Btn);
    Form->addRow(QStringLiteral("COM Port"), ComPortBox);
    Form->addRow(QStringLiteral("Baud Rate"), BaudBox);
    Form->addRow(QStringLiteral("Parity"), ParityBox);
    Form->addRow(QStringLiteral("Stop Bits"), StopBitsBox);
    Form->addRow(QStringLiteral("Data Bits"), DataBitsBox);
    Form->addRow(QStringLiteral("Handshake"), ProtocolBox);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(OKBtn);
    Buttons->addWidget(CancelBtn);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Form);
    Main->addLayout(Buttons);

    LANBtn->setChecked(true);
    connect(LANBtn, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    UpdateEnabled();
}

void TJXI3ESetupDlg::UpdateEnabled()
{
    const bool Lan = LANBtn->isChecked();
    PortEdit->setEnabled(Lan);
    for (QWidget* W : {static_cast<QWidget*>(ComPortBox), static_cast<QWidget*>(BaudBox),
                       static_cast<QWidget*>(ParityBox), static_cast<QWidget*>(StopBitsBox),
                       static_cast<QWidget*>(DataBitsBox), static_cast<QWidget*>(ProtocolBox)})
        W->setEnabled(!Lan);
}

void TJXI3ESetupDlg::SetInterfaces(TLANServer* ALAN, TRS232Device* ARS232, TCommIFace* AActive)
{
    FLAN = ALAN;
    FRS232 = ARS232;
    LANBtn->setEnabled(FLAN != nullptr);
    RS232Btn->setEnabled(FRS232 != nullptr);
    if (FLAN)
        PortEdit->setValue(FLAN->GetPort());
    if (FRS232) {
        ComPortBox->setCurrentIndex(FRS232->GetComPort());
        const int B = BaudBox->findData(FRS232->GetBaudRate());
        BaudBox->setCurrentIndex(B >= 0 ? B : BaudBox->findData(9600u));
        ParityBox->setCurrentIndex(FRS232->GetParity());
        StopBitsBox->setCurrentIndex(FRS232->GetStopBits() == 2 ? 1 : 0);
        DataBitsBox->setCurrentIndex(FRS232->GetDataBits() == 7 ? 0 : 1);
        ProtocolBox->setCurrentIndex(FRS232->GetProtocol());
    }
    const bool Lan = FLAN && (AActive == FLAN || !FRS232);
    LANBtn->setChecked(Lan);
    RS232Btn->setChecked(!Lan);
    UpdateEnabled();
}

TCommIFace* TJXI3ESetupDlg::ChosenInterface() const
{
    if (LANBtn->isChecked())
        return FLAN;
    return FRS232;
}

void TJXI3ESetupDlg::CopyFields()
{
    if (LANBtn->isChecked() && FLAN) {
        FLAN->SetPort(uint16_t(PortEdit->value()));
    } else if (FRS232) {
        FRS232->SetComPort(TRs232Port(ComPortBox->currentIndex()));
        FRS232->SetBaudRate(BaudBox->currentData().toUInt());
        FRS232->SetParity(TRs232Parity(ParityBox->currentIndex()));
        FRS232->SetStopBits(uint8_t(StopBitsBox->currentIndex() + 1));
        FRS232->SetDataBits(uint8_t(DataBitsBox->currentIndex() == 0 ? 7 : 8));
        FRS232->SetProtocol(TRs232Protocol(ProtocolBox->currentIndex()));
    }
}

void TJXI3ESetupDlg::OKBtnClick()
{
    CopyFields();
    accept();
}

void TJXI3ESetupDlg::FrameOKBtnClick()
{
    CopyFields();
    accept();
}

void TJXI3ESetupDlg::FrameCancelBtnClick() { reject(); }

int TJXI3ESetupDlg::Execute(TJXRemote& ARemote, QWidget* AParent)
{
    TJXI3ESetupDlg Dlg(AParent);
    Dlg.SetInterfaces(ARemote.LANServer, ARemote.RS232Device, ARemote.Parser->GetActDevice());
    const int R = Dlg.exec();
    if (R == QDialog::Accepted) {
        // The server restarts on the chosen interface with its new settings.
        const bool Active = ARemote.Parser->GetActive();
        ARemote.Parser->SetActive(false);
        ARemote.Parser->SetActDevice(Dlg.ChosenInterface());
        ARemote.Parser->SetActive(Active);
        ARemote.StoreSettings();
    }
    return R;
}

} // namespace jx::remote::ui
