/*
 * Runs a small stay-on-top window from which the operator drives the voltage source and the
 * measuring inputs. User actions go from the widgets through the click and change handlers to the
 * FW interface; messages to FHandle bring the device state back through Refresh into the widgets.
 * Two guards keep these directions apart: Loading mutes the edit handlers, and AttachSlider(false)
 * disconnects the slider while code moves it. The free functions convert between slider positions
 * and voltages, and TVoltScaleMarks draws the matching numbers, so the mapping of a mode has to
 * stay the same in all of them.
 */
#include "app/JXVoltageSelectors.h"

#include "app/ControlFrame.h"
#include "foundation/MathTools.h"
#include "foundation/StrTools.h"
#include "instrument/FWTypes.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/NotifyTarget.h"
#include "platform/QueuedCall.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace jx::app {

using jx::touchui::TPanelButton;

// Tick of the last slider move that was passed on. Being static, it gives all selector windows one
// common throttle.
uint32_t TJXVoltageSelector::LastSliderTick = 0;

namespace {

bool IsVertical(const QSlider* T)
{
    return T->orientation() == Qt::Vertical;
}

QString VoltText(double V)
{
    return jx::foundation::FloatToStrFmt(0, 3, jx::foundation::fkSI, V, true) + QStringLiteral("V");
}

// Derives the steps from the maximum: 1000 gives ticks every 100, single steps of 1 and pages of
// 20. The lower bound of 1 keeps the integer divisions from yielding a step of 0 when the maximum
// is small.
void SetScale(QSlider* T, int Max)
{
    T->setMaximum(Max);
    T->setTickInterval(std::max(1, Max / 10));
    T->setSingleStep(std::max(1, Max / 1000));
    T->setPageStep(std::max(1, Max / 50));
}

// Draws a voltage slider with its groove filled from the bottom (0 V) up to
// the handle. The slider keeps its positions as the helpers define them (top
// = position 0 = the maximum, an inverted appearance); drawing it mirrored
// on both its position and its direction puts the handle at the same place
// and the filled part on the other side of it.
class TFillBelowStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl C, const QStyleOptionComplex* O, QPainter* P,
                            const QWidget* W) const override
    {
        if (C == CC_Slider)
            if (const auto* S = qstyleoption_cast<const QStyleOptionSlider*>(O)) {
                // Works on a copy, as the option is const. With a range of 0 to 1000, position 250
                // becomes 750 while the direction flips, so the handle is drawn where it was. Only
                // the drawing is mirrored; the slider's own value stays untouched.
                QStyleOptionSlider M = *S;
                M.upsideDown = !S->upsideDown;
                M.sliderPosition = S->maximum - (S->sliderPosition - S->minimum);
                M.sliderValue = S->maximum - (S->sliderValue - S->minimum);
                QProxyStyle::drawComplexControl(C, &M, P, W);
                return;
            }
        QProxyStyle::drawComplexControl(C, O, P, W);
    }
};

} // namespace

// QWidget::setStyle does not take ownership of the style, so the slider is made its parent and
// deletes it. Each slider gets a style object of its own.
void FillBelowHandle(QSlider* T)
{
    auto* St = new TFillBelowStyle;
    St->setParent(T);
    T->setStyle(St);
}

// Moves the slider and labels to the state in S; GetVoltTrackBar is the way back. Modes other than
// measuring and the two calibration modes leave everything as it was. The calls can emit
// valueChanged, so the caller disconnects the slider first.
void SetVoltTrackBar(const TVoltDialState& S, QLabel* Title, QLabel* Value, QSlider* TrackBar)
{
    const int Mode = S.Mode;
    if (Mode == jx::instrument::opMeasure) {
        SetScale(TrackBar, 1000);
        Title->setText(QStringLiteral("AC Voltage"));
        Value->setText(VoltText(S.RefACVoltage));
        if (S.MaxACVoltage > 0) {
            const double F = S.RefACVoltage / S.MaxACVoltage;
            // Position 0 is the top of a vertical slider and stands for the maximum, hence 1 - F:
            // 2500 V of 10000 V gives F = 0.25 and position 750. With a maximum of 0 the handle
            // stays put, which avoids the division.
            TrackBar->setValue(int(std::lround((IsVertical(TrackBar) ? 1 - F : F) * TrackBar->maximum())));
        }
    } else if ((Mode == jx::instrument::opCalOffset || Mode == jx::instrument::opCalAC) && S.DeviceOpMode >= 0) {
        const double Full = S.DACFullScale;
        SetScale(TrackBar, int(Full));
        Title->setText(QStringLiteral("Calibration Ueff"));
        Value->setText(VoltText(S.DACVoltageEff));
        if (Full > 0) {
            const double A = S.DACAmplitude;
            const double Max = TrackBar->maximum();
            // Here the scale counts in DAC units: a full scale of 1000 and an amplitude of 300 put
            // a vertical slider at 700.
            TrackBar->setValue(int(std::lround(IsVertical(TrackBar) ? (Max - A) / Full * Max : A / Full * Max)));
        }
    }
}

// Returns the voltage that the slider position asks for, while the AC labels show the voltage
// reported in S, which may still be the old one. It also adjusts the slider's range and value, so
// it must run with the slider disconnected, or those changes would call the handler again.
double GetVoltTrackBar(const TVoltDialState& S, QLabel* Title, QLabel* Value, QSlider* TrackBar)
{
    double Result = 0;
    // The position as the user left it: a range change below must not clamp it.
    const int Pos = TrackBar->value();
    if (S.Measuring) {
        Title->setText(QStringLiteral("AC Voltage"));
        TrackBar->setMaximum(1000);
        const double Max = TrackBar->maximum();
        // A vertical slider is read from the bottom: position 250 of 1000 with a maximum of 10000
        // V gives 750 / 1000 * 10000 = 7500 V.
        const double P = IsVertical(TrackBar) ? Max - std::min(Pos, 1000) : std::min(Pos, 1000);
        Result = P / Max * S.MaxACVoltage;
        Value->setText(VoltText(S.RefACVoltage));
    }
    // Not an else branch: when the device is in a calibration mode, this result replaces the one
    // from measuring.
    if (S.DeviceOpMode == jx::instrument::opCalOffset || S.DeviceOpMode == jx::instrument::opCalAC) {
        const int Full = int(S.DACFullScale);
        TrackBar->setMaximum(Full);
        const double Max = TrackBar->maximum();
        if (S.DACFrequency != 0) {
            TrackBar->setMinimum(0);
            const double P = std::clamp(Pos, 0, Full);
            const double F = Max > 0 ? (IsVertical(TrackBar) ? (Max - P) / Max : P / Max) : 0;
            Result = F * S.ACSMaxVoltageEff;
            TrackBar->setValue(int(P));
            Title->setText(QStringLiteral("Calibration Ueff"));
            Value->setText(VoltText(S.DACVoltageEff));
        } else {
            // A DAC frequency of 0 means DC, so the range reaches to both sides of zero.
            TrackBar->setMinimum(-Full);
            const double P = std::clamp(Pos, -Full, Full);
            TrackBar->setValue(int(P));
            // Maximum and minimum are Full and -Full here and cancel out, which leaves P / 1000.
            // With Full = 10000 the top position -10000 returns -10, and the label shows the
            // negated value, 10 VDC.
            Result = IsVertical(TrackBar) ? (P - Max - TrackBar->minimum()) / 1000.0 : P / 1000.0;
            Title->setText(QStringLiteral("Calibration DC"));
            Value->setText(QString::number(-Result) + QStringLiteral(" VDC"));
        }
    }
    return Result;
}

// Keeps a quarter of the window's width and height within the right and bottom edges and its
// corner out of the negative range. A 400 x 300 window on an 800 x 600 screen gets at most x = 700
// and y = 525. The outer max lets 0 win when the window is far larger than the screen.
QPoint KeepOnScreen(QPoint Pos, QSize Window, QSize Screen)
{
    return QPoint(std::max(0, std::min(Pos.x(), Screen.width() - Window.width() / 4)),
                  std::max(0, std::min(Pos.y(), Screen.height() - Window.height() / 4)));
}

// Missing entries fall back to the window's present position. The limits come from the primary
// screen, so a position stored on a second screen to its right is pulled back to the primary
// screen's edge.
void LoadWindowPosition(QWidget& AWindow, const QString& ACfgFileName, const QString& ASection)
{
    jx::platform::TMemIniFile Ini(ACfgFileName);
    QPoint P(Ini.ReadInteger(ASection, QStringLiteral("Left"), AWindow.x()),
             Ini.ReadInteger(ASection, QStringLiteral("Top"), AWindow.y()));
    QSize Screen(800, 600);
    if (const QScreen* Sc = QGuiApplication::primaryScreen())
        Screen = Sc->geometry().size();
    AWindow.move(KeepOnScreen(P, AWindow.size(), Screen));
}

void StoreWindowPosition(const QWidget& AWindow, const QString& ACfgFileName, const QString& ASection)
{
    jx::platform::TMemIniFile Ini(ACfgFileName);
    Ini.WriteInteger(ASection, QStringLiteral("Left"), AWindow.x());
    Ini.WriteInteger(ASection, QStringLiteral("Top"), AWindow.y());
    Ini.UpdateFile();
}

// ---- scale numbers ---------------------------------------------------------------------

TVoltScaleMarks::TVoltScaleMarks(QSlider* ASlider, QWidget* AParent) : QWidget(AParent), FSlider(ASlider)
{
    setObjectName(QStringLiteral("VoltMarks"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

// AAtMin belongs to the slider's minimum position, which is the top here, so it is usually the
// larger voltage. Equal values return early, because Refresh passes the range again on each status
// message and a repaint would be wasted.
void TVoltScaleMarks::SetRange(double AAtMin, double AAtMax)
{
    if (AAtMin == FAtMin && AAtMax == FAtMax)
        return;
    FAtMin = AAtMin;
    FAtMax = AAtMax;
    update();
}

QSize TVoltScaleMarks::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("-00.5 kV")) + 4, 40);
}

// Gives the y coordinate, in this widget, of the handle's centre at APosition without moving the
// slider. It fills a style option like the slider's own and asks the style for groove and handle,
// so the numbers follow the style in use.
int TVoltScaleMarks::YOf(int APosition) const
{
    QStyleOptionSlider O;
    O.initFrom(FSlider);
    O.orientation = FSlider->orientation();
    O.minimum = FSlider->minimum();
    O.maximum = FSlider->maximum();
    O.sliderPosition = O.sliderValue = APosition;
    O.tickPosition = FSlider->tickPosition();
    O.upsideDown = !FSlider->invertedAppearance();
    const QRect Groove = FSlider->style()->subControlRect(QStyle::CC_Slider, &O, QStyle::SC_SliderGroove, FSlider);
    const QRect Handle = FSlider->style()->subControlRect(QStyle::CC_Slider, &O, QStyle::SC_SliderHandle, FSlider);
    // The centre travels the groove less one handle height. A groove of 200 pixels with a handle
    // of 20 leaves 180, so the ends lie at 10 and 190 from the groove's top.
    const int Span = Groove.height() - Handle.height();
    const int Y = Groove.top() + Handle.height() / 2 +
                  QStyle::sliderPositionFromValue(O.minimum, O.maximum, APosition, std::max(Span, 0), O.upsideDown);
    // Slider and marks are separate widgets, so the value goes through global coordinates.
    return mapFromGlobal(FSlider->mapToGlobal(QPoint(0, Y))).y();
}

// Works out the numbers to draw from the voltage range, the slider's range and the height at hand.
// An empty or non-finite range gives an empty list; SetRange(0, 0) uses this to show no numbers.
QList<TVoltScaleMarks::TMark> TVoltScaleMarks::Marks() const
{
    QList<TMark> L;
    const double Lo = std::min(FAtMin, FAtMax), Hi = std::max(FAtMin, FAtMax);
    const int PMin = FSlider->minimum(), PMax = FSlider->maximum();
    if (!(Hi > Lo) || PMax <= PMin || !std::isfinite(Lo) || !std::isfinite(Hi))
        return L;
    // As many numbers as the height takes with a line between them.
    const int Pixels = std::abs(YOf(PMax) - YOf(PMin));
    const int Room = std::max(1, Pixels / (2 * fontMetrics().height()));
    // The factor just below 1 keeps a quotient that is already a round step from being pushed to
    // the next one by a rounding error.
    double Step = jx::foundation::NiceUp((Hi - Lo) / Room * 0.999999);
    // Raises the step until no more than Room intervals remain. The factor 1.0001 lifts the value
    // past the present step so that NiceUp can move on, and Guard bounds the loop.
    for (int Guard = 0; Guard < 60 && (Hi - Lo) / Step > Room; ++Guard)
        Step = jx::foundation::NiceUp(Step * 1.0001);
    // Kilovolts from 1 kV full scale on.
    const bool Kilo = Hi >= 1000 || Lo <= -1000;
    const double Scale = Kilo ? 1e-3 : 1;
    // As many decimals as the step needs, up to 3: a step of 500 V shown in kV is 0.5, whose
    // -log10 is 0.30, so one decimal; 1000 V needs none. The small term absorbs rounding at exact
    // powers of ten.
    const int Dec = std::clamp(int(std::ceil(-std::log10(Step * Scale) - 1e-9)), 0, 3);
    // Counts in whole multiples of the step instead of adding it up, so errors do not pile up. The
    // tolerance at both ends keeps a number that falls exactly on a limit.
    for (long long k = (long long)std::ceil(Lo / Step - 1e-9); k * Step <= Hi + 1e-9 * Step; ++k) {
        const double V = double(k) * Step;
        // Holds for a falling range too: with 10000 V at the minimum and 0 V at the maximum, 7500
        // V gives F = 0.25 and position 250 of 0 to 1000.
        const double F = (V - FAtMin) / (FAtMax - FAtMin);
        const int P = int(std::lround(PMin + F * (PMax - PMin)));
        const QString T = QString::number(k == 0 ? 0.0 : V * Scale, 'f', Dec) + (Kilo ? QStringLiteral(" kV") : QStringLiteral(" V"));
        L << TMark{V, std::clamp(P, PMin, PMax), T};
    }
    return L;
}

void TVoltScaleMarks::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.setPen(palette().color(QPalette::WindowText));
    const int H = fontMetrics().height();
    for (const TMark& M : Marks()) {
        // Kept whole inside the widget at the two ends.
        const int Y = std::clamp(YOf(M.Position) - H / 2, 0, std::max(0, height() - H));
        P.drawText(QRect(0, Y, width(), H), Qt::AlignLeft | Qt::AlignVCenter, M.Text);
    }
}

// ---- window --------------------------------------------------------------------------

namespace {
// Creates a button whose states are numbered in the order of the list, from 0 to its size minus 1.
// The handlers and Refresh rely on these numbers, so reordering captions changes what a click
// does. Captions are read as UTF-8 because some hold Ω and μ.
TPanelButton* Button(QWidget* Parent, const char* Name, std::initializer_list<std::pair<const char*, int>> States,
                     bool Popup)
{
    auto* B = new TPanelButton(Parent);
    B->setObjectName(QString::fromLatin1(Name));
    for (const auto& S : States)
        B->AddState(QString::fromUtf8(S.first), S.second);
    B->SetStateMax(int(States.size()) - 1);
    B->SetPopup(Popup);
    B->setMinimumHeight(32);
    return B;
}
} // namespace

// Builds the widgets with design values, connects the handlers, fills the fields from FW and then
// registers for messages. The design texts and ranges last until the first Refresh, at the latest
// when the window is shown.
TJXVoltageSelector::TJXVoltageSelector(IJXHandControl& AFW, QWidget* AOwner)
    : QWidget(AOwner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint), FW(AFW)
{
    setObjectName(QStringLiteral("JXVoltageSelector"));
    setWindowTitle(QStringLiteral("Voltage Selector"));
    auto* L = new QGridLayout(this);
    lbVoltTitle = new QLabel(QStringLiteral("AC Voltage"), this);
    lbVoltValue = new QLabel(QStringLiteral("1024"), this);
    tbVoltScale = new QSlider(Qt::Vertical, this);
    tbVoltScale->setObjectName(QStringLiteral("tbVoltScale"));
    // Position 0 at the top: the top of the slider is the maximum.
    tbVoltScale->setInvertedAppearance(true);
    FillBelowHandle(tbVoltScale);
    tbVoltScale->setRange(0, 1024);
    tbVoltScale->setValue(1024);
    tbVoltScale->setPageStep(10);
    tbVoltScale->setTickInterval(500);
    tbVoltScale->setTickPosition(QSlider::TicksBothSides);
    VoltMarks = new TVoltScaleMarks(tbVoltScale, this);
    auto* Left = new QVBoxLayout;
    Left->addWidget(lbVoltTitle);
    {
        // The slider with its scale's numbers beside it.
        auto* H = new QHBoxLayout;
        H->setSpacing(2);
        H->addWidget(tbVoltScale);
        H->addWidget(VoltMarks);
        Left->addLayout(H, 1);
    }
    Left->addWidget(lbVoltValue);
    L->addLayout(Left, 0, 0, 8, 1);

    edMaxACVoltage = new jx::touchui::TNumEdit(this);
    edMaxACVoltage->setObjectName(QStringLiteral("edMaxACVoltage"));
    edMaxACVoltage->SetLabelStr(QStringLiteral("Max"));
    edMaxACVoltage->SetUnitStr(QStringLiteral("V"));
    edMaxACVoltage->SetWithUnit(true);
    edMaxACVoltage->SetFracLen(1);
    edMaxACVoltage->SetKillZeros(true);
    edMaxACVoltage->SetMin(0);
    edMaxACVoltage->SetMax(15000);
    edMaxACVoltage->SetValue(15000);
    edFrequency = new jx::touchui::TNumEdit(this);
    edFrequency->setObjectName(QStringLiteral("edFrequency"));
    edFrequency->SetLabelStr(QStringLiteral("Frequency"));
    edFrequency->SetUnitStr(QStringLiteral("Hz"));
    edFrequency->SetWithUnit(true);
    edFrequency->SetFracLen(1);
    edFrequency->SetMin(0);
    edFrequency->SetMax(1000);
    edFrequency->SetValue(50);
    // The caption names the action, not the state: state 1, set while the high voltage is on,
    // reads "HV Off".
    bnHVOn = Button(this, "bnHVOn", {{"HV On", 27}, {"HV Off", 28}}, false);
    bnAutoRange = Button(this, "bnAutoRange", {{"Manual ", 50}, {"Auto", 51}}, false);
    bnNoise = Button(this, "bnNoise", {{"Noise Red.Off", 0}, {"Noise Reset", 12}}, true);
    // The state number is passed to FW as the operating mode and set from it, so the captions must
    // stay in the order of the mode values. The connection list below follows the same rule.
    bnOpMode = Button(this, "bnOpMode",
                      {{"EMERGENCY", -1}, {"MEASURE", -1}, {"CAL.Offset", -1}, {"CAL. DC", -1}, {"CAL. AC", -1}}, true);
    bnConnection = Button(this, "bnConnection",
                          {{"UST A", -1}, {"UST B", -1}, {"UST A && B", -1}, {"GST A && B", -1}, {"GSTg A", -1},
                           {"GSTg B", -1}, {"GSTg A && B", -1}},
                          true);
    const std::initializer_list<std::pair<const char*, int>> Ranges = {
        {"0.022 Ω        (3-15 A)", -1}, {"    0.1 Ω       (0.3-3 A)", -1}, {"       1 Ω  (10-300 mA)", -1},
        {"   150 Ω (0.35-10 mA)", -1},   {" 2200 Ω   (20-350 μA)", -1}};
    bnRangeREF = Button(this, "bnRangeREF", Ranges, true);
    bnRangeDUT = Button(this, "bnRangeDUT", Ranges, true);
    const std::initializer_list<std::pair<const char*, int>> Gains = {
        {"x   1", -1}, {"x   2", -1}, {"x   5", -1}, {"x  10", -1}};
    bnGainREF = Button(this, "bnGainREF", Gains, true);
    bnGainDUT = Button(this, "bnGainDUT", Gains, true);
    // Row advances after the right-hand widget of a pair, so that the Rn and Rx widgets share a
    // row.
    int Row = 0;
    for (QWidget* W : std::initializer_list<QWidget*>{edMaxACVoltage, edFrequency, bnHVOn, bnAutoRange, bnNoise,
                                                      bnOpMode, bnConnection})
        L->addWidget(W, Row++, 1, 1, 2);
    L->addWidget(new QLabel(QStringLiteral("Range Rn"), this), Row, 1);
    L->addWidget(new QLabel(QStringLiteral("Range Rx"), this), Row++, 2);
    L->addWidget(bnRangeREF, Row, 1);
    L->addWidget(bnRangeDUT, Row++, 2);
    L->addWidget(bnGainREF, Row, 1);
    L->addWidget(bnGainDUT, Row++, 2);
    bnClose = Button(this, "bnClose", {{"Close", -1}}, false);
    L->addWidget(bnClose, Row++, 0, 1, 3);

    // Connected after the design values are set, so that those values do not reach the device as
    // user entries.
    edMaxACVoltage->OnChange = [this](jx::touchui::TNumEdit*) { edMaxACVoltageChange(); };
    edFrequency->OnChange = [this](jx::touchui::TNumEdit*) { edFrequencyChange(); };
    bnHVOn->OnClick = [this](TPanelButton*) { bnHVOnClick(); };
    bnClose->OnClick = [this](TPanelButton*) { close(); };
    bnAutoRange->OnClick = [this](TPanelButton*) { bnAutoRangeClick(); };
    bnNoise->OnClick = [this](TPanelButton*) { bnNoiseClick(); };
    bnOpMode->OnClick = [this](TPanelButton*) { bnOpModeClick(); };
    bnConnection->OnClick = [this](TPanelButton*) { bnConnectionClick(); };
    bnGainREF->OnClick = [this](TPanelButton*) { bnGainREFClick(); };
    bnGainDUT->OnClick = [this](TPanelButton*) { bnGainDUTClick(); };
    bnRangeREF->OnClick = [this](TPanelButton*) { bnRangeClick(true); };
    bnRangeDUT->OnClick = [this](TPanelButton*) { bnRangeClick(false); };
    AttachSlider(true);

    Loading = false;
    LoadSettings();
    // DataToFields changes the edits, whose handlers are already connected; Loading stops them
    // from writing the shown values back to FW.
    Loading = true;
    DataToFields();
    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("JXVoltageSelectorHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
    FW.RegisterPage(FHandle);
    Loading = false;
    // The range buttons are filled once the window exists.
    jx::platform::InvokeQueued(
        FHandle,
        [this] {
            jx::platform::TMessage M;
            M.Msg = jx::WM_STARTUP_FINISHED;
            HandleMessage(M);
        },
        Qt::QueuedConnection);
}

// FHandle is a child widget's object and is deleted later, by the base class destructor, so it
// still exists when it is unregistered here.
TJXVoltageSelector::~TJXVoltageSelector()
{
    FW.SettingsChanged(true);
    FW.UnRegisterPage(FHandle);
}

// Can be called repeatedly with the same argument. The stored connection prevents a second one,
// which would run the handler twice for one move, and it is cleared after disconnecting so that
// the next call can connect again.
void TJXVoltageSelector::AttachSlider(bool On)
{
    if (On && !FSliderConn)
        FSliderConn = connect(tbVoltScale, &QSlider::valueChanged, this, [this](int) { tbVoltScaleChange(); });
    else if (!On && FSliderConn) {
        disconnect(FSliderConn);
        FSliderConn = {};
    }
}

// Expects Loading to be set, as both callers do. The window is disabled during noise calibration
// even when no unit is present, since that line comes before the early return.
void TJXVoltageSelector::DataToFields()
{
    setEnabled(!FW.OnNoiseCalibration());
    const THandUnit U = FW.Unit();
    if (!U.Present)
        return;
    const int Mode = U.OpMode;
    if (Mode == jx::instrument::opMeasure)
        edMaxACVoltage->SetMax(FW.MaxSystemACVoltage());
    else if (Mode == jx::instrument::opCalOffset || Mode == jx::instrument::opCalAC)
        edMaxACVoltage->SetMax(U.ACSMaxVoltageEff);
    // A simulated run may ask for more; it is a limit of the window only.
    if (FW.Simulation() && !FW.IsZavra())
        edMaxACVoltage->SetMax(6000000);
    edFrequency->SetValue(FW.ACSourceFrequency());
    // Runs after the limit for the mode is chosen: with 12000 V in FW and a limit of 10000 V the
    // field shows 10000, while FW keeps its value because the handler is muted.
    edMaxACVoltage->SetValue(std::min(FW.MaxACVoltage(), edMaxACVoltage->Max()));
    bnOpMode->SetState(FW.Simulation() ? FW.OpMode() : Mode);
    bnConnection->SetState(FW.Connection());
}

void TJXVoltageSelector::showEvent(QShowEvent* E)
{
    QWidget::showEvent(E);
    // A window opened now shows the state now, not its design values.
    if (FW.SetupCFGIsValid())
        FillRangeItems();
    // After FillRangeItems, so that the range states are set on the final captions.
    Refresh();
}

// OnClosed is optional and is called only once the close has been accepted.
void TJXVoltageSelector::closeEvent(QCloseEvent* E)
{
    QWidget::closeEvent(E);
    if (E->isAccepted() && OnClosed)
        OnClosed();
}

void TJXVoltageSelector::FieldsToData()
{
    FW.SetMaxACVoltage(edMaxACVoltage->Value());
}

void TJXVoltageSelector::LoadSettings()
{
    LoadWindowPosition(*this, FW.ConfigFileName(), QString::fromLatin1(Section));
}

void TJXVoltageSelector::UpdateScaleMarks()
{
    // The voltage at the top (the slider's minimum) and at the bottom, as
    // GetVoltTrackBar reads the positions in the present mode.
    const THandUnit U = FW.Unit();
    // Without a unit the full scale counts as 0, which rules out the calibration scales and,
    // outside measuring and simulation, leaves the marks empty.
    const int Full = U.Present ? int(U.DACFullScale) : 0;
    const int Mode = U.OpMode;
    if (FW.OpMode() == jx::instrument::opMeasure || FW.Simulation())
        VoltMarks->SetRange(FW.MaxACVoltage(), 0);
    else if ((Mode == jx::instrument::opCalOffset || Mode == jx::instrument::opCalAC) && Full > 0) {
        if (U.DACFrequency != 0)
            VoltMarks->SetRange(U.ACSMaxVoltageEff, 0);
        else
            VoltMarks->SetRange(Full / 1000.0, -Full / 1000.0); // the label shows the negated value
    } else
        VoltMarks->SetRange(0, 0);
}

void TJXVoltageSelector::StoreSettings()
{
    StoreWindowPosition(*this, FW.ConfigFileName(), QString::fromLatin1(Section));
}

// Brings the whole window in line with FW. Loading and the detached slider stay in force while
// widgets are set, so that nothing shown here returns to the device as a command.
void TJXVoltageSelector::Refresh()
{
    Loading = true;
    AttachSlider(false);
    // During noise calibration the slider and its labels keep what they show.
    if (!FW.OnNoiseCalibration())
        SetVoltTrackBar(FW.VoltDialState(), lbVoltTitle, lbVoltValue, tbVoltScale);
    AttachSlider(true);
    UpdateScaleMarks();
    DataToFields();
    bnAutoRange->SetState(FW.EnableAutoRange() ? 1 : 0);
    const THandUnit U = FW.Unit();
    if (U.Present) {
        // A simulated unit is never told the mode: the data module's is the one in force.
        bnOpMode->SetState(FW.Simulation() ? FW.OpMode() : U.OpMode);
        bnGainREF->SetState(U.GainREF);
        bnGainDUT->SetState(U.GainDUT);
    }
    for (bool Ref : {true, false}) {
        const THandInput I = FW.Input(Ref);
        // An absent input leaves its range button unchanged.
        if (I.Present)
            (Ref ? bnRangeREF : bnRangeDUT)->SetState(I.ShuntIdx);
    }
    bnHVOn->SetState(FW.IsHVOn() ? 1 : 0);
    bnNoise->SetState(FW.NoiseReductionOn() ? 1 : 0);
    // The position is saved with each refresh of a visible window; a hidden one leaves the stored
    // position alone.
    if (isVisible())
        StoreSettings();
    Loading = false;
}

// Replaces the design captions of both range buttons with the names of the shunts in the inputs.
// An input that is absent or has no names keeps its present captions.
void TJXVoltageSelector::FillRangeItems()
{
    auto Fill = [](TPanelButton* B, const THandInput& S) {
        if (!S.Present || S.ShuntNames.isEmpty())
            return;
        const int Old = B->State();
        FillShuntItems(B, S.ShuntNames);
        // The new list may be shorter: old state 4 with three names becomes 2.
        B->SetState(std::min(Old, int(S.ShuntNames.size()) - 1));
        // Room for the widest range caption, whole.
        int W = 0;
        for (int i = 0; i < B->StateCount(); ++i)
            W = std::max(W, B->fontMetrics().horizontalAdvance(B->GetCaptionOf(i).trimmed()));
        B->setMinimumWidth(W + 12);
    };
    Fill(bnRangeREF, FW.Input(true));
    Fill(bnRangeDUT, FW.Input(false));
}

// Receives the messages of FHandle. Changes of settings or status refresh the whole window, while
// startup and language changes concern the range captions alone; other messages are ignored.
void TJXVoltageSelector::HandleMessage(jx::platform::TMessage& M)
{
    switch (M.Msg) {
    case jx::WM_SETTINGS_CHANGED:
    case jx::WM_STATUS_CHANGED:
        Refresh();
        break;
    case jx::WM_STARTUP_FINISHED:
        if (FW.SetupCFGIsValid())
            FillRangeItems();
        break;
    case jx::WM_LANGUAGE_CHANGED:
        FillRangeItems();
        break;
    default:
        break;
    }
}

void TJXVoltageSelector::tbVoltScaleChange()
{
    if (Loading)
        return;
    // Limits how often a dragged slider sends voltages: a move that comes sooner than
    // SliderThrottle after the last accepted one is dropped.
    if (jx::platform::TicksSince(LastSliderTick) < SliderThrottle)
        return;
    LastSliderTick = jx::platform::GetTickCount();
    // GetVoltTrackBar may change the slider's range and value, which would otherwise call this
    // handler again.
    AttachSlider(false);
    FW.SetACVoltage(GetVoltTrackBar(FW.VoltDialState(), lbVoltTitle, lbVoltValue, tbVoltScale), true);
    AttachSlider(true);
}

// Refresh fills this field too; without the test on Loading, that fill would be stored as if the
// user had typed it.
void TJXVoltageSelector::edMaxACVoltageChange()
{
    if (Loading)
        return;
    FieldsToData();
    FW.SettingsChanged(true);
}

void TJXVoltageSelector::edFrequencyChange()
{
    if (!Loading)
        FW.SetACSourceFrequency(edFrequency->Value());
}

// Toggles the state known to FW, not the button's, so an outdated caption cannot reverse the
// action.
void TJXVoltageSelector::bnHVOnClick()
{
    FW.SetHVOn(!FW.IsHVOn());
}

void TJXVoltageSelector::bnAutoRangeClick()
{
    FW.SetEnableAutoRange(bnAutoRange->State() == 1);
}

// The state after the click chooses the action: 1, "Noise Reset", restarts the reduction and 0
// turns it off.
void TJXVoltageSelector::bnNoiseClick()
{
    if (Loading)
        return;
    if (bnNoise->State() == 1)
        FW.NoiseReset();
    else
        FW.NoiseReductionOff();
}

void TJXVoltageSelector::bnOpModeClick()
{
    FW.SetOpMode(bnOpMode->State());
}

void TJXVoltageSelector::bnConnectionClick()
{
    FW.SetConnection(bnConnection->State());
}

// A gain chosen by hand ends auto ranging, and the averages restart so that values from before and
// after the change are not mixed.
void TJXVoltageSelector::bnGainREFClick()
{
    FW.SetUnitGain(hgREF, bnGainREF->State());
    StoreSettings();
    FW.ResetAverages();
    FW.SetEnableAutoRange(false);
}

void TJXVoltageSelector::bnGainDUTClick()
{
    FW.SetUnitGain(hgDUT, bnGainDUT->State());
    FW.SetEnableAutoRange(false);
    StoreSettings();
    FW.ResetAverages();
}

void TJXVoltageSelector::bnRangeClick(bool ARef)
{
    TPanelButton* B = ARef ? bnRangeREF : bnRangeDUT;
    // Read before SelectShunt, so that ShuntIdx still holds the range to return to on refusal. In
    // that case averages and auto range stay as they are.
    const THandInput S = FW.Input(ARef);
    if (!S.Present)
        return;
    // A range beyond the input's shunt list is refused: the button shows the
    // sensor's range again, so that device and sensor never disagree.
    if (!FW.SelectShunt(ARef, B->State())) {
        B->SetState(S.ShuntIdx);
        return;
    }
    FW.ResetAverages();
    FW.SetEnableAutoRange(false);
}

} // namespace jx::app
