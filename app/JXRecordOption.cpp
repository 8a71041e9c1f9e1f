#include "app/JXRecordOption.h"

#include <QLabel>
#include <QVBoxLayout>

namespace jx::app {

using jx::touchui::TPanelButton;

TJXRecordOption::TJXRecordOption(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("JXRecordOption"));
    setWindowTitle(QStringLiteral("Record Timer"));
    resize(193, 218);
    auto* L = new QVBoxLayout(this);
    L->addWidget(new QLabel(QStringLiteral("Intervall"), this));
    edTimer = new QLineEdit(this);
    edTimer->setObjectName(QStringLiteral("edTimer"));
    edTimer->setMaxLength(8);
    L->addWidget(edTimer);
    bnOptions = new TPanelButton(this);
    bnOptions->setObjectName(QStringLiteral("bnOptions"));
    bnOptions->AddState(QStringLiteral("Automatic Recording"), 50);
    bnOptions->AddState(QStringLiteral("Automatic Recording"), 51);
    bnOptions->SetStateMax(1);
    bnOptions->setMinimumHeight(40);
    bnOptions->OnClick = [this](TPanelButton*) { SetTimerEnabled(bnOptions->State() == 1); };
    L->addWidget(bnOptions);
    bnOk = new TPanelButton(this);
    bnOk->SetCaption(QStringLiteral("  OK"));
    bnOk->setMinimumHeight(40);
    bnOk->OnClick = [this](TPanelButton*) { accept(); };
    bnCancel = new TPanelButton(this);
    bnCancel->SetCaption(QStringLiteral("Cancel"));
    bnCancel->setMinimumHeight(40);
    bnCancel->OnClick = [this](TPanelButton*) { reject(); };
    L->addWidget(bnOk);
    L->addWidget(bnCancel);
    SetTimeSeconds(0);
    SetTimerEnabled(false);
}

int TJXRecordOption::TimeSeconds() const
{
    const QStringList P = edTimer->text().split(QLatin1Char(':'));
    auto Part = [&](int i, int Max) { return i < P.size() ? std::clamp(P[i].trimmed().toInt(), 0, Max) : 0; };
    return Part(0, 23) * 3600 + Part(1, 59) * 60 + Part(2, 59);
}

void TJXRecordOption::SetTimeSeconds(int ASeconds)
{
    ASeconds = std::clamp(ASeconds, 0, 23 * 3600 + 59 * 60 + 59);
    edTimer->setText(QStringLiteral("%1:%2:%3")
                         .arg(ASeconds / 3600, 2, 10, QLatin1Char('0'))
                         .arg(ASeconds / 60 % 60, 2, 10, QLatin1Char('0'))
                         .arg(ASeconds % 60, 2, 10, QLatin1Char('0')));
}

void TJXRecordOption::SetTimerEnabled(bool A)
{
    bnOptions->SetState(A ? 1 : 0);
    edTimer->setEnabled(A);
}

bool TJXRecordOption::Execute(int& Seconds, bool& Enabled)
{
    SetTimeSeconds(Seconds);
    SetTimerEnabled(Enabled);
    if (exec() != QDialog::Accepted)
        return false;
    Seconds = TimeSeconds();
    Enabled = TimerEnabled();
    return true;
}

} // namespace jx::app
