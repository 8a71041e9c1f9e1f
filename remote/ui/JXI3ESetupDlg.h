#pragma once
// Setup dialog of the remote interface: the interface setup frame with the
// LAN server and the serial port of the remote module (no GPIB choice here).
// OK copies the fields into the interfaces and closes; Cancel changes
// nothing.
#include "bus/LANServer.h"
#include "bus/RS232Device.h"
#include "bus/ui/I3ESetupFrames.h"

#include <QDialog>

namespace jx::remote {
class TJXRemote;
}

namespace jx::remote::ui {

class TJXI3ESetupDlg : public QDialog {
public:
    explicit TJXI3ESetupDlg(QWidget* AParent = nullptr);

    // Links the interfaces; the LAN choice is preselected when AActive is the LAN server.
    void SetInterfaces(jx::bus::TLANServer* ALAN, jx::bus::TRS232Device* ARS232, jx::bus::TCommIFace* AActive);
    jx::bus::TCommIFace* ChosenInterface() const;

    void FrameOKBtnClick();
    void FrameCancelBtnClick();

    // Opens the dialog for the remote module; after OK the parser moves to
    // the chosen interface, which is opened, and the settings are stored.
    // Returns the modal result.
    static int Execute(TJXRemote& ARemote, QWidget* AParent = nullptr);
    // The same with this dialog.
    int ExecuteFor(TJXRemote& ARemote);

    jx::bus::ui::TI3ESetupFrame* I3ESetupFrame1;
};

} // namespace jx::remote::ui
