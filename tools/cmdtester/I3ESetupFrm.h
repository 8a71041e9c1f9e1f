#pragma once
// "Setup Interface": the interface setup frame of the command tester, with
// its RS 232, IEEE 488 and LAN choices. OK: the frame takes its fields back
// into the devices of the chosen interface, modal result 1; Cancel: modal
// result 2.
#include "bus/ui/I3ESetupFrames.h"

#include <QDialog>

namespace jx::cmdtester {

class TI3ESetupFrm : public QDialog {
    Q_OBJECT
public:
    explicit TI3ESetupFrm(QWidget* AOwner = nullptr);

    jx::bus::ui::TI3ESetupFrame* Frame;

    void FrameOKBtnClick();
    void CancelBtnClick();
    // Shows the dialog modally, centred on its owner; returns 1 (OK) or 2 (Cancel).
    int ShowModal();
};

} // namespace jx::cmdtester
