#include "app/JXRecordOption.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace jx::app {

using jx::touchui::TPanelButton;

namespace {
constexpr int RestInterval = 200; // ms between repeats when an arrow is first held
constexpr int FastInterval = 50;  // ms, the fastest repeat

// The two digits at APos of the shown "hh:mm:ss" (blanks where nothing was
// typed), 0 when they are no number.
int PartOf(const QString& AText, int APos)
{
    bool Ok = false;
    const int V = AText.mid(APos, 2).trimmed().toInt(&Ok);
    return Ok ? V : 0;
}
} // namespace

TJXRecordOption::TJXRecordOption(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("JXRecordOption"));
    setWindowTitle(QStringLiteral("Record Timer"));
    resize(193, 218);
    auto* L = new QVBoxLayout(this);
    L->addWidget(new QLabel(QStringLiteral("Intervall"), this));
    auto* Arrows = new QGridLayout;
    auto Arrow = [this, Arrows](const char* Name, const QString& Caption, int Row, int Col) {
        auto* B = new TPanelButton(this);
        B->setObjectName(QString::fromLatin1(Name));
        B->SetCaption(Caption);
        B->setFixedSize(40, 24);
        B->OnClick = [this](TPanelButton* S) { ArrowClick(S); };
        B->OnMouseDown = [this](TPanelButton* S, QMouseEvent*) { bnHourUpMouseDown(S); };
        B->OnMouseUp = [this](TPanelButton*, QMouseEvent*) { bnHourDownMouseUp(); };
        Arrows->addWidget(B, Row, Col);
        return B;
    };
    bnHourUp = Arrow("bnHourUp", QStringLiteral("\u25b2"), 0, 0);
    bnMinUp = Arrow("bnMinUp", QStringLiteral("\u25b2"), 0, 1);
    bnSecUp = Arrow("bnSecUp", QStringLiteral("\u25b2"), 0, 2);
    edTimer = new QLineEdit(this);
    edTimer->setObjectName(QStringLiteral("edTimer"));
    edTimer->setInputMask(QStringLiteral("99:99:99; "));
    Arrows->addWidget(edTimer, 1, 0, 1, 3);
    bnHourDown = Arrow("bnHourDown", QStringLiteral("\u25bc"), 2, 0);
    bnMinDown = Arrow("bnMinDown", QStringLiteral("\u25bc"), 2, 1);
    bnSecDown = Arrow("bnSecDown", QStringLiteral("\u25bc"), 2, 2);
    L->addLayout(Arrows);
    bnOptions = new TPanelButton(this);
    bnOptions->setObjectName(QStringLiteral("bnOptions"));
    bnOptions->AddState(QStringLiteral("Automatic Recording"), 50);
    bnOptions->AddState(QStringLiteral("Automatic Recording"), 51);
    bnOptions->SetStateMax(1);
    bnOptions->setMinimumHeight(40);
    bnOptions->OnClick = [this](TPanelButton*) { bnOptionsClick(); };
    L->addWidget(bnOptions);
    bnOk = new TPanelButton(this);
    bnOk->setObjectName(QStringLiteral("bnOk"));
    bnOk->SetCaption(QStringLiteral("  OK"));
    bnOk->setMinimumHeight(40);
    bnOk->OnClick = [this](TPanelButton*) { bnOkClick(); };
    bnCancel = new TPanelButton(this);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));
    bnCancel->SetCaption(QStringLiteral("Cancel"));
    bnCancel->setMinimumHeight(40);
    bnCancel->OnClick = [this](TPanelButton*) { bnCancelClick(); };
    L->addWidget(bnOk);
    L->addWidget(bnCancel);

    Selected = nullptr;
    Timer1 = new QTimer(this);
    Timer1->setInterval(RestInterval);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    SetTimeSeconds(0);
    SetTimerEnabled(false);
}

void TJXRecordOption::ShowTime()
{
    edTimer->setText(QStringLiteral("%1:%2:%3")
                         .arg(hour, 2, 10, QLatin1Char('0'))
                         .arg(min, 2, 10, QLatin1Char('0'))
                         .arg(sec, 2, 10, QLatin1Char('0')));
}

void TJXRecordOption::SetTimeSeconds(int ASeconds)
{
    ASeconds = std::clamp(ASeconds, 0, 23 * 3600 + 59 * 60 + 59);
    hour = ASeconds / 3600;
    min = ASeconds / 60 % 60;
    sec = ASeconds % 60;
    ShowTime();
}

void TJXRecordOption::TakeTypedTime()
{
    const QString T = edTimer->displayText();
    hour = std::clamp(PartOf(T, 0), 0, 23);
    min = std::clamp(PartOf(T, 3), 0, 59);
    sec = std::clamp(PartOf(T, 6), 0, 59);
}

void TJXRecordOption::SetTimerEnabled(bool A)
{
    bnOptions->SetState(A ? 1 : 0);
    bnOptionsClick();
}

void TJXRecordOption::bnOptionsClick()
{
    const bool On = bnOptions->State() == 1;
    edTimer->setEnabled(On);
    for (TPanelButton* B : {bnHourUp, bnHourDown, bnMinUp, bnMinDown, bnSecUp, bnSecDown})
        B->setVisible(On);
}

void TJXRecordOption::ArrowClick(TPanelButton* Sender)
{
    if (!Selected || Sender != Selected)
        return;
    const QString T = edTimer->displayText();
    auto Step = [](int V, int Delta, int Count) { return ((V + Delta) % Count + Count) % Count; };
    if (Sender == bnHourUp || Sender == bnHourDown)
        hour = Step(PartOf(T, 0), Sender == bnHourUp ? 1 : -1, 24);
    else if (Sender == bnMinUp || Sender == bnMinDown)
        min = Step(PartOf(T, 3), Sender == bnMinUp ? 1 : -1, 60);
    else
        sec = Step(PartOf(T, 6), Sender == bnSecUp ? 1 : -1, 60);
    ShowTime();
}

void TJXRecordOption::bnHourUpMouseDown(TPanelButton* Sender)
{
    Selected = Sender;
    // A tap steps once as well: the click that follows the release comes
    // after the button is let go.
    ArrowClick(Sender);
    Timer1->setInterval(RestInterval);
    Timer1->start();
}

void TJXRecordOption::bnHourDownMouseUp()
{
    Selected = nullptr;
    Timer1->stop();
    Timer1->setInterval(RestInterval);
}

void TJXRecordOption::Timer1Timer()
{
    if (!Selected)
        return;
    ArrowClick(Selected);
    if (Timer1->interval() > FastInterval)
        Timer1->setInterval(Timer1->interval() - 50);
}

void TJXRecordOption::bnOkClick()
{
    accept();
}

void TJXRecordOption::bnCancelClick()
{
    reject();
}

bool TJXRecordOption::Execute(int& Seconds, bool& Enabled)
{
    SetTimeSeconds(Seconds);
    SetTimerEnabled(Enabled);
    if (exec() != QDialog::Accepted)
        return false;
    // What was typed into the field counts as well.
    TakeTypedTime();
    Seconds = TimeSeconds();
    Enabled = TimerEnabled();
    return true;
}

} // namespace jx::app
