/*
 * Runs a modal wait. AwaitAlarms shows the Cancel button, starts the poll timer and blocks in
 * exec(), then undoes both. The timer handler and the button end the wait through done(), with 1
 * for cleared alarms and 2 for a cancel, and that code becomes the result.
 */
#include "app/JXMsgBoxes.h"

#include "platform/Clock.h"
#include "platform/ui/WindowPlacement.h"

#include <QVBoxLayout>

namespace jx::app {

using jx::touchui::TPanelButton;

namespace {
// The timer looks at the program clock this often; the alarm state is read
// once a full check interval has passed on it.
constexpr int PollInterval = 50; // ms
} // namespace

TJXMsgBox::TJXMsgBox(IJXInstrument& AFW, QWidget* AOwner) : QDialog(AOwner), FFW(AFW)
{
    setObjectName(QStringLiteral("JXMsgBox"));
    resize(364, 274);
    auto* L = new QVBoxLayout(this);
    lbMessage = new QPlainTextEdit(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setReadOnly(true);
    lbMessage->setFrameShape(QFrame::NoFrame);
    L->addWidget(lbMessage);
    bnCancel = new TPanelButton(this);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));
    bnCancel->SetCaption(QStringLiteral("Cancel"));
    bnCancel->setMinimumHeight(40);
    bnCancel->OnClick = [this](TPanelButton*) { bnCancelClick(); };
    bnCancel->hide();
    L->addWidget(bnCancel);
    Timer1 = new QTimer(this);
    Timer1->setInterval(PollInterval);
    connect(Timer1, &QTimer::timeout, this, [this] {
        // Polls come every 50 ms: one at 950 ticks since the last check returns here, the first at
        // 1000 or later goes on.
        if (jx::platform::TicksSince(FLastCheck) < uint32_t(AlarmCheckInterval))
            return;
        FLastCheck = jx::platform::GetTickCount();
        Timer1Timer();
    });
    FormCreate();
}

void TJXMsgBox::FormCreate()
{
    setWindowTitle(FFW.ModelName());
}

void TJXMsgBox::showEvent(QShowEvent* E)
{
    QDialog::showEvent(E);
    jx::platform::CenterOn(this, parentWidget());
}

int TJXMsgBox::AwaitAlarms()
{
    FAwaitAlarm = true;
    bnCancel->show();
    lbMessage->setPlainText(QStringLiteral("Following alarms are occured:\r\n\r\n")
                            + QStringLiteral("\r\n\r\nPlease fix them to continue sequence.\r\nor cancel. "));
    // The interval counts from here, so the alarm state is first read a full second after opening,
    // even if the alarms have gone by then.
    FLastCheck = jx::platform::GetTickCount();
    Timer1->start();
    const int R = exec();
    Timer1->stop();
    FAwaitAlarm = false;
    bnCancel->hide();
    // Closing the dialog with Escape gives 0 from exec(), which counts as a cancel too.
    return R == 1 ? 1 : 2;
}

void TJXMsgBox::Timer1Timer()
{
    if (FAwaitAlarm && !FFW.IsAlarm())
        done(1);
}

void TJXMsgBox::bnCancelClick()
{
    done(2);
}

} // namespace jx::app
