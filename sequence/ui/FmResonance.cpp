/*
 * Shows a phase on a gauge whose middle, 180, stands for phase zero, and lights one of two hints
 * when the phase leaves the green band. Messages reach FHandle, which calls NewResults or
 * SettingsChanged. NewResults stores FValid and FPhase first, because the gauge's OnGetValue
 * callback builds both the gauge text and the large display from these fields and not from the
 * gauge's value.
 */
#include "sequence/ui/FmResonance.h"

#include "foundation/StrTools.h"
#include "instrument/FWTypes.h"

#include <QGridLayout>

namespace jx::sequence::ui {

TFmResonance::TFmResonance(QWidget* AOwner) : QDialog(AOwner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FmResonance"));
    setWindowTitle(QStringLiteral("Resonating Inductance Balance"));
    auto* L = new QGridLayout(this);
    stDisp1 = new QLabel(QStringLiteral("-- "), this);
    stDisp1->setObjectName(QStringLiteral("stDisp1"));
    stDisp1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stDisp1->setStyleSheet(QStringLiteral("background: black; color: lime; font-size: 24px"));
    CatchValue1 = new TCatchValue(this);
    CatchValue1->setObjectName(QStringLiteral("CatchValue1"));
    CatchValue1->SetMax(360);
    CatchValue1->SetFitVal(180);
    CatchValue1->SetFitPos(0.5);
    // 0.05 of 180 is 9, so a phase between -9 and 9 degrees counts as balanced.
    CatchValue1->SetDeltaMin(0.05);
    CatchValue1->SetDeltaMax(0.05);
    CatchValue1->FracLen = 1;
    CatchValue1->UnitStr = QStringLiteral("\u00B0");
    CatchValue1->setMinimumSize(360, 60);
    CatchValue1->OnGetValue = [this](TCatchValue*, QString& Text) {
        if (!FValid) {
            Text.clear();
            stDisp1->setText(QStringLiteral("-- "));
            return;
        }
        Text = jx::foundation::FloatToUnitStrW(QStringLiteral("\u00B0"), 6, 1, FPhase, true, true, false);
        stDisp1->setText(Text + QStringLiteral("  "));
    };
    auto Hint = [&](const char* AName, const QString& ACaption) {
        auto* P = new QLabel(ACaption, this);
        P->setObjectName(QString::fromLatin1(AName));
        P->setAlignment(Qt::AlignCenter);
        P->setStyleSheet(QStringLiteral("background: rgb(166,202,240); font-size: 20px"));
        P->hide();
        return P;
    };
    pnLDec = Hint("pnLDec", QStringLiteral("L+"));
    pnLInc = Hint("pnLInc", QStringLiteral("L-"));
    cbPhaseShift = new jx::touchui::TPanelButton(this);
    cbPhaseShift->setObjectName(QStringLiteral("cbPhaseShift"));
    cbPhaseShift->SetCaption(QStringLiteral("PhaseShift 180\u00B0"));
    cbPhaseShift->OnClick = [this](jx::touchui::TPanelButton*) { cbPhaseShiftClick(); };
    L->addWidget(stDisp1, 0, 0, 1, 3);
    L->addWidget(pnLDec, 1, 0);
    L->addWidget(CatchValue1, 1, 1);
    L->addWidget(pnLInc, 1, 2);
    L->addWidget(cbPhaseShift, 2, 1);
    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("FmResonanceHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) {
        if (M.Msg == jx::WM_NEW_RESULTS)
            NewResults();
        else if (M.Msg == jx::WM_SETTINGS_CHANGED)
            SettingsChanged();
    });
}

void TFmResonance::NewResults()
{
    double Phase = 0;
    // An unset reader counts as no valid data; the test before the call is needed, as calling an
    // empty std::function throws.
    FValid = OnReadPhase && OnReadPhase(Phase);
    FPhase = Phase;
    if (FValid) {
        // A phase of -20 puts the gauge at 160, outside 171 to 189, and shows "L+"; a phase of 20
        // gives 200 and shows "L-".
        CatchValue1->SetValue(Phase + CatchValue1->FitVal());
        const bool In = CatchValue1->IsInRange(CatchValue1->Value());
        pnLDec->setVisible(!In && Phase < 0);
        pnLInc->setVisible(!In && Phase > 0);
    } else {
        CatchValue1->SetValue(CatchValue1->Max());
        pnLDec->hide();
        pnLInc->hide();
    }
    QString T;
    // Called for its side effect on stDisp1, so the display follows at once without waiting for a
    // paint; T is thrown away.
    CatchValue1->OnGetValue(CatchValue1, T);
    // The gauge repaints by itself only when its value changes. Going from no data (360) to a
    // phase of 180 (also 360) changes only the text, so the repaint is asked for here.
    CatchValue1->update();
}

void TFmResonance::SettingsChanged()
{
    cbPhaseShift->SetState(GetPhaseShift180 && GetPhaseShift180() ? 1 : 0);
}

void TFmResonance::cbPhaseShiftClick()
{
    const bool On = !(GetPhaseShift180 && GetPhaseShift180());
    if (SetPhaseShift180)
        SetPhaseShift180(On);
    // The button is set from the getter again and not from On, so it shows the state really
    // reported.
    SettingsChanged();
}

} // namespace jx::sequence::ui
