/*
 * Builds a tool window of sliders, number fields and buttons that edit the simulated signal, with
 * the instrument behind FI holding the real values. Data runs both ways: DoSettingsChange copies
 * the instrument's state into the controls, and each control's handler writes its own value back.
 * The two directions are kept apart by the shared Loading flag, because setting a control from
 * code fires the same change signal as the operator does. While the flag is set, every handler
 * returns without touching the instrument. The window's place is restored during construction and
 * stored when it loses activation and when it is destroyed.
 */
#include "app/JXSimulations.h"

#include "app/JXVoltageSelectors.h"
#include "foundation/StrTools.h"
#include "platform/IniFile.h"
#include "signal/UIDoubleData.h"

#include <QEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>

namespace jx::app {

using jx::touchui::TNumEdit;

namespace {
TNumEdit* Edit(QWidget* Parent, const char* Name, const char* Label, const char* Unit, int FracLen, double Min,
               double Max, double Value)
{
    auto* E = new TNumEdit(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    E->SetLabelStr(QString::fromUtf8(Label));
    E->SetUnitStr(QString::fromUtf8(Unit));
    E->SetWithUnit(true);
    E->SetKillZeros(true);
    E->SetFracLen(FracLen);
    E->SetMin(Min);
    E->SetMax(Max);
    E->SetValue(Value);
    return E;
}

// Ticks is the distance between marks in slider units; 0 leaves the slider without marks.
QSlider* Bar(QWidget* Parent, const char* Name, int Min, int Max, int Page, int Ticks)
{
    auto* B = new QSlider(Qt::Horizontal, Parent);
    B->setObjectName(QString::fromLatin1(Name));
    B->setRange(Min, Max);
    B->setPageStep(Page);
    if (Ticks > 0) {
        B->setTickInterval(Ticks);
        B->setTickPosition(QSlider::TicksBelow);
    }
    return B;
}
} // namespace

TJXSimulation::TJXSimulation(IJXInstrument& AInstrument, QWidget* AOwner)
    : QWidget(AOwner, Qt::Tool | Qt::WindowStaysOnTopHint), FI(AInstrument)
{
    setObjectName(QStringLiteral("JXSimulation"));
    setWindowTitle(QStringLiteral("Simulation Settings"));
    auto* L = new QFormLayout(this);
    lbAmpTitle = new QLabel(QStringLiteral("Amplitude"), this);
    lbAmpl = new QLabel(QStringLiteral("AC Amplitude"), this);
    lbAmpl->hide();
    tbACAmplitude = Bar(this, "tbACAmplitude", 0, 10000, 50, 0);
    L->addRow(lbAmpTitle, tbACAmplitude);
    edVoltage = Edit(this, "edVoltage", "Simulation Voltage", "V", 1, 0, 1e6, 10);
    L->addRow(QString(), edVoltage);
    lbFreqTitle = new QLabel(QStringLiteral("Frequency"), this);
    lbFreq = new QLabel(QStringLiteral("50.0 Hz"), this);
    lbFreq->hide();
    // Slider units are tenths of a hertz, so 150 to 4000 spans 15 to 400 Hz with a mark every 50
    // Hz. DoSettingsChange replaces these ends with the instrument's own limits.
    tbACFrequency = Bar(this, "tbACFrequency", 150, 4000, 10, 500);
    L->addRow(lbFreqTitle, tbACFrequency);
    edFreq = Edit(this, "edFreq", "Simulation Frequency", "Hz", 0, 10, 1000, 50);
    L->addRow(QString(), edFreq);
    tbPhaseShift = Bar(this, "tbPhaseShift", -72000, 72000, 100, 3600);
    lbPhase = new QLabel(QStringLiteral("360.0 \u00b0 "), this);
    L->addRow(new QLabel(QStringLiteral("Phase Shift"), this), tbPhaseShift);
    L->addRow(QString(), lbPhase);
    edPhaseShift = Edit(this, "edPhaseShift", "Simulation PhaseShift", "\u00b0", 1, -180, 180, 0);
    L->addRow(QString(), edPhaseShift);
    rbCapacitance = new QRadioButton(QStringLiteral("Capacitance"), this);
    rbInductance = new QRadioButton(QStringLiteral("Inductance"), this);
    L->addRow(rbCapacitance, rbInductance);
    edSimCap = Edit(this, "edSimCap", "Simulation Capacitance", "F", 6, 0, 999e-3, 100e-9);
    edSimL = Edit(this, "edSimL", "Simulation Inductance", "H", 6, 1e-3, 1000, 1);
    L->addRow(QString(), edSimCap);
    L->addRow(QString(), edSimL);
    cbFreqVar = new QCheckBox(QStringLiteral("Frequency Variation"), this);
    cbDblIntegrator = new QCheckBox(QStringLiteral("Double Integrator"), this);
    cbDblIntegrator->hide();
    cbHarmonics = new QCheckBox(QStringLiteral("Simulate Harmonics"), this);
    L->addRow(cbFreqVar);
    L->addRow(cbDblIntegrator);
    L->addRow(cbHarmonics);

    // The handlers are attached after the controls have their initial values. Attached earlier,
    // the defaults given above would be written to the instrument as if the operator had entered
    // them.
    connect(tbACAmplitude, &QSlider::valueChanged, this, [this](int) { tbACAmplitudeChange(); });
    connect(tbACFrequency, &QSlider::valueChanged, this, [this](int) { tbACFrequencyChange(); });
    connect(tbPhaseShift, &QSlider::valueChanged, this, [this](int) { tbPhaseShiftChange(); });
    edVoltage->OnChange = [this](TNumEdit*) { edVoltageChange(); };
    edFreq->OnChange = [this](TNumEdit*) { edFreqChange(); };
    edPhaseShift->OnChange = [this](TNumEdit*) { edPhaseShiftChange(); };
    edSimCap->OnChange = [this](TNumEdit*) { edSimCapChange(); };
    edSimL->OnChange = [this](TNumEdit*) { edSimCapChange(); };
    // The capacitance, the inductance and these five buttons share one handler, since they all
    // belong to the one TSimObject that is sent as a whole. Switching between the radio buttons
    // toggles both of them, so the handler then runs twice.
    for (QAbstractButton* B : std::initializer_list<QAbstractButton*>{rbCapacitance, rbInductance, cbFreqVar,
                                                                      cbDblIntegrator, cbHarmonics})
        connect(B, &QAbstractButton::toggled, this, [this](bool) { edSimCapChange(); });

    Loading = false;
    LoadSettings();
    Loading = true;
    // The slider's ends stand for ±7.2° whatever its maximum is; the maximum only sets the
    // resolution. With 7200 one step is 0.001° and a page step of 100 is 0.1°.
    tbPhaseShift->setRange(-7200, 7200);
    Loading = false;
    DoSettingsChange();
}

TJXSimulation::~TJXSimulation()
{
    // FI is a reference and is still used here, so the instrument must outlive this window.
    StoreSettings();
}

void TJXSimulation::changeEvent(QEvent* E)
{
    QWidget::changeEvent(E);
    // Qt sends ActivationChange both on gaining and on losing activation; the second test keeps
    // only the loss.
    if (E->type() == QEvent::ActivationChange && !isActiveWindow())
        StoreSettings();
}

void TJXSimulation::DoSettingsChange()
{
    // The flag is a plain bool and does not nest: it is false after this method whatever it was
    // before. A caller that has set it itself loses its guard on return.
    Loading = true;
    // The data module's record: only in simulation, where no capture thread
    // writes it, and under its lock.
    FI.SizeEmptySimulatedBlock(9600);
    lbPhase->setText(jx::foundation::FloatToStrFmt(0, 4, jx::foundation::fkFixed, FI.SimPhi() * RadToDeg, false)
                     + QStringLiteral(" \u00b0"));
    const TSimObject O = FI.SimObject();
    edSimCap->SetValue(O.Capacitance);
    edSimL->SetValue(O.Inductance);
    // Qt ignores unchecking the checked button of an exclusive pair. When the object changes from
    // capacitance to inductance, this call therefore does nothing and the next one makes the
    // switch.
    rbCapacitance->setChecked(!O.IsInductance);
    rbInductance->setChecked(O.IsInductance);
    // Limits for this run only: the configuration keeps the operator's. Not
    // under high voltage: a higher limit selects another transformer tap, and
    // that switches the source off with a message.
    if (FI.IsSimulation() && !FI.IsHVOn())
        FI.SetRunVoltageLimits(FI.IsZavra() ? 15000 : FI.IsOilTester() ? 2500 : 2000000);
    SetVoltTrackBar(FI.VoltDialState(), lbAmpTitle, lbAmpl, tbACAmplitude);
    // Ten intervals over the span that was just set. The integer division gives 0 for a span below
    // 10, hence the lower bound of 1.
    tbACAmplitude->setTickInterval(std::max(1, (tbACAmplitude->maximum() - tbACAmplitude->minimum()) / 10));
    edVoltage->SetValue(FI.RefACVoltage());
    const double Deg = FI.SimPhi() * RadToDeg;
    edPhaseShift->SetValue(Deg);
    // Inverse of tbPhaseShiftChange: with a maximum of 7200, 3.6° gives 3.6 / 7.2 * 7200 = 3600.
    // The number field accepts up to ±180°, and Qt holds the slider at its end for anything beyond
    // ±7.2°. Loading keeps that clamped position from being written back over the real phase.
    tbPhaseShift->setValue(int(std::lround(Deg / 7.2 * tbPhaseShift->maximum())));
    edFreq->SetValue(FI.ACSourceFrequency());
    tbACFrequency->setMaximum(int(FI.MaxFrequency() * 10));
    tbACFrequency->setMinimum(int(FI.MinFrequency() * 10));
    tbACFrequency->setValue(int(std::lround(FI.ACSourceFrequency() * 10)));
    cbFreqVar->setChecked(O.FreqVariation);
    cbDblIntegrator->setChecked(O.DoubleIntegrator);
    cbHarmonics->setChecked(O.Harmonics);
    Loading = false;
}

void TJXSimulation::LoadSettings()
{
    LoadWindowPosition(*this, FI.CFGFileName(), QString::fromLatin1(Section));
}

void TJXSimulation::StoreSettings()
{
    StoreWindowPosition(*this, FI.CFGFileName(), QString::fromLatin1(Section));
}

void TJXSimulation::tbACAmplitudeChange()
{
    if (Loading)
        return;
    const double V = GetVoltTrackBar(FI.VoltDialState(), lbAmpTitle, lbAmpl, tbACAmplitude);
    FI.SetACVoltage(V, true);
    lbAmpl->setText(jx::foundation::FloatToStrFmt(0, 3, jx::foundation::fkSI, V, true) + QStringLiteral("V"));
}

void TJXSimulation::edVoltageChange()
{
    if (!Loading)
        FI.SetACVoltage(edVoltage->Value(), true);
}

void TJXSimulation::tbACFrequencyChange()
{
    if (!Loading)
        FI.SetACSourceFrequency(tbACFrequency->value() / 10.0);
}

void TJXSimulation::edFreqChange()
{
    if (Loading)
        return;
    FI.SetACSourceFrequency(edFreq->Value());
    // The slider follows the frequency the instrument reports, not the number typed. Without the
    // guard, its change signal would set the frequency a second time, from the slider's coarser
    // 0.1 Hz steps.
    Loading = true;
    tbACFrequency->setValue(int(FI.ACSourceFrequency() * 10));
    Loading = false;
}

void TJXSimulation::tbPhaseShiftChange()
{
    if (Loading)
        return;
    const double Max = tbPhaseShift->maximum();
    // A position of 1800 out of 7200 is 1.8°, passed on in radians. The full refresh afterwards
    // brings the label and the number field in line with the slider.
    FI.SetSimPhi(tbPhaseShift->value() / Max * 7.2 * DegToRad);
    DoSettingsChange();
}

void TJXSimulation::edPhaseShiftChange()
{
    if (!Loading)
        FI.SetSimPhi(edPhaseShift->Value() * DegToRad);
}

void TJXSimulation::edSimCapChange()
{
    if (Loading)
        return;
    Loading = true;
    // A capacitance of 0 is replaced by 123.456 nF before it reaches the instrument, and the field
    // shows the replacement. Loading is set around it so that SetValue does not enter this handler
    // again.
    if (edSimCap->Value() == 0)
        edSimCap->SetValue(1.23456e-7);
    Loading = false;
    // Each field is filled from its control, so changing one setting sends all of them. This
    // relies on DoSettingsChange having loaded the controls first.
    TSimObject O;
    O.Capacitance = edSimCap->Value();
    O.IsInductance = rbInductance->isChecked();
    O.Inductance = edSimL->Value();
    O.FreqVariation = cbFreqVar->isChecked();
    O.DoubleIntegrator = cbDblIntegrator->isChecked();
    O.Harmonics = cbHarmonics->isChecked();
    FI.SetSimObject(O);
    FI.SettingsChanged(true, 0);
}

} // namespace jx::app
