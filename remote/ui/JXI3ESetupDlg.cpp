#include "remote/ui/JXI3ESetupDlg.h"

#include "remote/JXRemote.h"

#include <QVBoxLayout>

namespace jx::remote::ui {

using namespace jx::bus;

TJXI3ESetupDlg::TJXI3ESetupDlg(QWidget* AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("JXI3ESetupDlg"));
    setWindowTitle(QStringLiteral("Setup Remote Interface"));
    I3ESetupFrame1 = new jx::bus::ui::TI3ESetupFrame(this);
    // The remote server speaks on the LAN or the serial port only.
    I3ESetupFrame1->rb488->hide();
    I3ESetupFrame1->TntRadioButton1->hide();
    auto* Main = new QVBoxLayout(this);
    Main->addWidget(I3ESetupFrame1);
    connect(I3ESetupFrame1->OKBtn, &QPushButton::clicked, this, [this] { FrameOKBtnClick(); });
    connect(I3ESetupFrame1->CancelBtn, &QPushButton::clicked, this, [this] { FrameCancelBtnClick(); });
}

void TJXI3ESetupDlg::SetInterfaces(TLANServer* ALAN, TRS232Device* ARS232, TCommIFace* AActive)
{
    I3ESetupFrame1->SetActDevice(AActive && AActive == ALAN ? dvLAN : dvRS232);
    I3ESetupFrame1->SetLANDevice(ALAN);
    I3ESetupFrame1->SetRS232Device(ARS232);
    I3ESetupFrame1->DataToFields(I3ESetupFrame1->ActDevice());
}

TCommIFace* TJXI3ESetupDlg::ChosenInterface() const
{
    if (I3ESetupFrame1->ActDevice() == dvLAN)
        return I3ESetupFrame1->LANDevice();
    return I3ESetupFrame1->RS232Device();
}

// The frame has taken its fields back already (its own OK handler).
void TJXI3ESetupDlg::FrameOKBtnClick() { accept(); }

void TJXI3ESetupDlg::FrameCancelBtnClick()
{
    I3ESetupFrame1->StopScan();
    reject();
}

int TJXI3ESetupDlg::Execute(TJXRemote& ARemote, QWidget* AParent)
{
    TJXI3ESetupDlg Dlg(AParent);
    return Dlg.ExecuteFor(ARemote);
}

int TJXI3ESetupDlg::ExecuteFor(TJXRemote& ARemote)
{
    TJXI3ESetupDlg& Dlg = *this;
    Dlg.SetInterfaces(ARemote.LANServer, ARemote.RS232Device, ARemote.Parser->GetActDevice());
    const int R = Dlg.exec();
    if (R == QDialog::Accepted) {
        // The parser closes its interface and opens the chosen one.
        const bool Active = ARemote.Parser->GetActive() || ARemote.Parser->IsRunning();
        ARemote.Parser->SetActive(false);
        ARemote.Parser->SetActDevice(Dlg.ChosenInterface());
        ARemote.Parser->SetActive(Active);
        ARemote.StoreSettings();
    }
    return R;
}

} // namespace jx::remote::ui
