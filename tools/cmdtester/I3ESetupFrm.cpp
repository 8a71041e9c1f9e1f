/*
 * Wraps the shared interface setup frame in a modal dialog and turns its two buttons into the
 * results 1 and 2.
 */
#include "tools/cmdtester/I3ESetupFrm.h"

#include <QVBoxLayout>

namespace jx::cmdtester {

TI3ESetupFrm::TI3ESetupFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("I3ESetupFrm"));
    setWindowTitle(QStringLiteral("Setup Interface"));
    resize(336, 408);
    Frame = new jx::bus::ui::TI3ESetupFrame(this);
    Frame->setObjectName(QStringLiteral("Frame"));
    // RS 232, IEEE 488 and LAN only.
    Frame->TntRadioButton1->hide();
    auto* Main = new QVBoxLayout(this);
    Main->addWidget(Frame);
    // The frame's own OK handler has stored its fields by then.
    connect(Frame->OKBtn, &QPushButton::clicked, this, [this] { FrameOKBtnClick(); });
    connect(Frame->CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

void TI3ESetupFrm::FrameOKBtnClick() { done(1); }

void TI3ESetupFrm::CancelBtnClick()
{
    // The frame's scan is stopped before the dialog ends, since cancelling may come in the middle
    // of one.
    Frame->StopScan();
    done(2);
}

int TI3ESetupFrm::ShowModal()
{
    if (QWidget* P = parentWidget())
        move(P->geometry().center() - rect().center());
    const int R = exec();
    // Escape or closing the window ends exec with 0, which counts as Cancel here.
    return R == 1 ? 1 : 2;
}

} // namespace jx::cmdtester
