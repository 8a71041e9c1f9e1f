#pragma once
// Setup dialog of the remote interface: the choice between the LAN server
// and the serial port, with their settings. OK copies the fields into the
// chosen interface; Cancel changes nothing.
#include "bus/LANServer.h"
#include "bus/RS232Device.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace jx::remote {
class TJXRemote;
}

namespace jx::remote::ui {

class TJXI3ESetupDlg : public QDialog {
public:
    explicit TJXI3ESetupDlg(QWidget* AParent = nullptr);

    // Fills the fields; the LAN choice is preselected when AActive is the LAN server.
    void SetInterfaces(jx::bus::TLANServer* ALAN, jx::bus::TRS232Device* ARS232, jx::bus::TCommIFace* AActive);
    jx::bus::TCommIFace* ChosenInterface() const;

    // Copies the fields into the chosen interface and closes with OK.
    void OKBtnClick();
    void FrameOKBtnClick();
    void FrameCancelBtnClick();

    // Opens the dialog for the remote module; after OK the server moves to
    // the chosen interface and the settings are stored. Returns the modal result.
    static int Execute(TJXRemote& ARemote, QWidget* AParent = nullptr);

    QRadioButton* LANBtn;
    QRadioButton* RS232Btn;
    QSpinBox* PortEdit;
    QComboBox* ComPortBox;
    QComboBox* BaudBox;
    QComboBox* ParityBox;
    QComboBox* StopBitsBox;
    QComboBox* DataBitsBox;
    QComboBox* ProtocolBox;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    void CopyFields();
    void UpdateEnabled();
    jx::bus::TLANServer* FLAN = nullptr;
    jx::bus::TRS232Device* FRS232 = nullptr;
};

} // namespace jx::remote::ui
