#include "instrument/ui/FrmExtCalc.h"

#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "platform/QueuedCall.h"

namespace jx::instrument {

QPointer<TFrmExtCalc> FrmExtCalc;

TFrmExtCalc::TFrmExtCalc(IExtCalcHost* AHost, QWidget* AParent)
    : QWidget(AParent, Qt::Tool | Qt::WindowStaysOnTopHint), FHost(AHost)
{
    setWindowTitle(QStringLiteral("Extended Calculation"));
    resize(176, 126);

    FProgress = new QProgressBar;
    FProgress->setMaximum(16);
    FProgress->setTextVisible(false);
    FProgress->setMaximumHeight(6);
    FStatusBar = new QStatusBar;
    FStatusBar->setSizeGripEnabled(false);
    FStatus = new QLabel;
    FStatusBar->addWidget(FStatus, 1);

    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    L->addWidget(FProgress);
    L->addWidget(FStatusBar);

    // The sweep runs in the cycle's thread: every update is queued to this window's thread.
    QPointer<TFrmExtCalc> Self(this);
    Sweep.OnDisplay = [Self](const TExtCalcDisplay& D) {
        if (!Self)
            return;
        jx::platform::InvokeQueued(
            Self.data(), [Self, D] {
                if (Self)
                    Self->ApplyDisplay(D);
            },
            Qt::QueuedConnection);
    };
    if (FHost)
        FHost->AttachExtCalc(&Sweep);
    if (!FrmExtCalc)
        FrmExtCalc = this;
}

TFrmExtCalc* TFrmExtCalc::Chart() const
{
    // The chart is made when a sweep first shows something (or someone asks for it).
    auto* W = const_cast<TFrmExtCalc*>(this);
    if (!FChart)
        W->MakeChart();
    return W;
}

TFrmExtCalc::~TFrmExtCalc()
{
    Sweep.OnDisplay = nullptr;
    if (FHost)
        FHost->ReleaseExtCalc(&Sweep);
}

void TFrmExtCalc::ApplyDisplay(const TExtCalcDisplay& D)
{
    if (D.Reset || !D.Points.empty() || D.Visibility == 1)
        Chart();
    if (FChart)
        ApplyChart(D);
    if (D.Progress >= 0)
        FProgress->setValue(std::min(D.Progress, FProgress->maximum()));
    if (!D.Status.isEmpty())
        FStatus->setText(D.Status);
    if (D.Visibility == 1) {
        resize(width(), D.ChartVisible ? 120 : 25);
        if (D.ChartVisible)
            show();
    } else if (D.Visibility == 0)
        hide();
}

} // namespace jx::instrument
