#include "app/ControlFrame.h"

#include "foundation/StrTools.h"
#include "instrument/FWTypes.h"
#include "platform/DelphiFormat.h"
#include "platform/NotifyTarget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

namespace jx::app {

using jx::touchui::TNumEdit;
using jx::touchui::TPanelButton;
using namespace jx::instrument;

bool TControlFrame::InNewResults = false;

namespace {
// A range button is never narrower than its widest caption: the frame's
// columns shrink to what they need beside the scope.
void FitWidestCaption(TPanelButton* AButton)
{
    int W = 0;
    for (int i = 0; i < AButton->StateCount(); ++i)
        W = std::max(W, AButton->fontMetrics().horizontalAdvance(AButton->GetCaptionOf(i).trimmed()));
    AButton->setMinimumWidth(W + 12);
}
} // namespace

void FillShuntItems(TPanelButton* AButton, const QStringList& AShuntNames)
{
    QStringList Items;
    for (const QString& N : AShuntNames)
        Items << QLatin1Char('"') + N + QStringLiteral("\",-1");
    AButton->SetCaptionItems(Items);
    AButton->SetStateMax(int(AShuntNames.size()) - 1);
    FitWidestCaption(AButton);
}

QString GainChainText(const THandInput& AInput)
{
    auto N = [](double V) { return jx::foundation::FloatToStrFmt(0, 4, jx::foundation::fkFixed, V, true); };
    if (!AInput.ChainValid)
        return QString();
    return QStringLiteral("1/(") + N(AInput.ShuntGainInit) + '*' + N(AInput.ShuntGainFact) + '*'
           + N(AInput.StageGainInit) + '*' + N(AInput.StageGainFact) + ')';
}

namespace {

TPanelButton* Button(QWidget* Parent, const char* Name, std::initializer_list<const char*> Items)
{
    auto* B = new TPanelButton(Parent);
    B->setObjectName(QString::fromLatin1(Name));
    for (const char* S : Items)
        B->AddState(QString::fromUtf8(S), -1);
    B->SetStateMax(int(Items.size()) - 1);
    B->SetPopup(true);
    // The frame stands beside the scope on an 800 x 600 screen: its rows are
    // as high as its buttons need, no more.
    B->setMinimumHeight(23);
    return B;
}

TNumEdit* Num(QWidget* Parent, const char* Name, const char* Label, double Min, double Max, double Value, int Frac,
              const char* Unit)
{
    auto* E = new TNumEdit(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    E->SetLabelStr(QString::fromLatin1(Label));
    E->SetUnitStr(QString::fromLatin1(Unit));
    E->SetWithUnit(*Unit != 0);
    E->SetFracLen(Frac);
    E->SetMin(Min);
    E->SetMax(Max);
    E->SetValue(Value);
    return E;
}

QCheckBox* Check(QWidget* Parent, const char* Name, const char* Caption)
{
    auto* C = new QCheckBox(QString::fromLatin1(Caption), Parent);
    C->setObjectName(QString::fromLatin1(Name));
    return C;
}

QLabel* Label(QWidget* Parent, const char* Name, const QString& Text = QString())
{
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(QString::fromLatin1(Name));
    return L;
}

QSlider* Bar(QWidget* Parent, const char* Name, int Max, int Page, int Pos)
{
    auto* T = new QSlider(Qt::Horizontal, Parent);
    T->setObjectName(QString::fromLatin1(Name));
    T->setRange(0, Max);
    T->setPageStep(Page);
    T->setTickInterval(3200);
    T->setTickPosition(QSlider::TicksBelow);
    T->setValue(Pos);
    return T;
}

QString MilliVolt(double V)
{
    return jx::foundation::FloatToStrFmt(0, 3, jx::foundation::fkFixed, V * 1000, false) + QStringLiteral("mV");
}

QString Percent(double V)
{
    return jx::foundation::FloatToStrFmt(0, 1, jx::foundation::fkFixed, V, false) + QStringLiteral("%");
}

} // namespace

TControlFrame::TControlFrame(QWidget* AOwner, IJXHandControl& AFW) : QWidget(AOwner), FW(AFW)
{
    setObjectName(QStringLiteral("ControlFrame1"));
    // As wide as its controls need: the rest of the page is the scope's.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    const std::initializer_list<const char*> Gains = {"x   1", "x   2", "x   5", "x  10"};
    const std::initializer_list<const char*> Ranges = {"0.005 Ω        (3-15 A)", "    0.1 Ω       (0.3-3 A)",
                                                       "       1 Ω  (10-300 mA)", "   150 Ω (0.75-10 mA)",
                                                       " 2000 Ω   (20-750 μA)"};
    bnOpMode = Button(this, "bnOpMode", {"EMERGENCY", "MEASURE", "CAL.Offset", "CAL. DC", "CAL. AC"});
    bnConnection = Button(this, "bnConnection",
                          {"UST A", "UST B", "UST A && B", "GST A && B", "GSTg A", "GSTg B", "GSTg A && B"});
    bnGainCh3 = Button(this, "bnGainCh3", Gains);
    bnGainCh4 = Button(this, "bnGainCh4", Gains);
    bnGainREF = Button(this, "bnGainREF", Gains);
    bnGainDUT = Button(this, "bnGainDUT", Gains);
    bnRangeREF = Button(this, "bnRangeREF", Ranges);
    bnRangeDUT = Button(this, "bnRangeDUT", Ranges);
    FitWidestCaption(bnRangeREF);
    FitWidestCaption(bnRangeDUT);
    tbACVoltage = Bar(this, "tbACVoltage", 32000, 100, 0);
    tbFreq = Bar(this, "tbFreq", 10000, 10, 500);
    lbFreqPos = Label(this, "lbFreqPos");
    lbAmplitude = Label(this, "lbAmplitude");
    edVoltage = Num(this, "edVoltage", "Simulation Voltage", 1e-6, 2, 0, 3, "V");
    edVoltage->AllowZero = true;
    edFreq = Num(this, "edFreq", "Simulation Frequency", 10, 1000, 50, 0, "Hz");
    edMainFrq = Num(this, "edMainFrq", "Main Frequency, 0 for Selfdetection", 0, 400, 50, 0, "Hz");
    lbMainFrq = Label(this, "lbMainFrq", QStringLiteral("Main Frequency"));
    edMainFrq->hide();
    lbMainFrq->hide();
    edVPPart = Num(this, "edVPPart", "P Part for Voltage Regulation", 0, 400, 50, 3, "");
    edVIPart = Num(this, "edVIPart", "I Part for Voltage Regulation", 0, 400, 50, 3, "");
    edVPIndPart = Num(this, "edVPIndPart", "P Part for Voltage Regulation", 0, 400, 50, 3, "");
    edIPPart = Num(this, "edIPPart", "P Part for Current Regulation", 0, 400, 50, 3, "");
    edIIPart = Num(this, "edIIPart", "I Part for Current Regulation", 0, 400, 50, 3, "");
    cbFreqFromTest = Check(this, "cbFreqFromTest", "Freq From Test");
    cbInverse = Check(this, "cbInverse", "Inverse Signal");
    cbEnableAutoRange = Check(this, "cbEnableAutoRange", "Enable Auto Ranging");
    cbMixedPhiSensor = Check(this, "cbMixedPhiSensor", "Mixed Phi Sensor");
    cbFreqVariation = Check(this, "cbFreqVariation", "Freq. Variation");
    cbMinMax = Check(this, "cbMinMax", "Min Max");
    cbContPhiSensor = Check(this, "cbContPhiSensor", "Cont PhiSensor");
    lbAC1 = Label(this, "lbAC1");
    lbDC1 = Label(this, "lbDC1");
    lbAC2 = Label(this, "lbAC2");
    lbDC2 = Label(this, "lbDC2");
    lbExitationN = Label(this, "lbExitationN", QStringLiteral("12.3%"));
    lbExitationX = Label(this, "lbExitationX", QStringLiteral("12.3%"));
    lbStatus = Label(this, "lbStatus");
    lbACFact1 = Label(this, "lbACFact1");
    lbACFact2 = Label(this, "lbACFact2");
    lbSize = Label(this, "lbSize");

    auto* L = new QGridLayout(this);
    L->setContentsMargins(2, 2, 2, 2);
    L->setSpacing(2);
    int Row = 0;
    auto Pair = [&](const char* Caption, QWidget* A, QWidget* B = nullptr) {
        if (*Caption)
            L->addWidget(new QLabel(QString::fromUtf8(Caption), this), Row, 0);
        L->addWidget(A, Row, 1);
        if (B)
            L->addWidget(B, Row, 2);
        ++Row;
    };
    Pair("OP Mode", bnOpMode, bnConnection);
    Pair("CH3", bnGainCh3);
    Pair("CH4", bnGainCh4);
    Pair("REF Range", bnRangeREF, bnGainREF);
    Pair("DUT Range", bnRangeDUT, bnGainDUT);
    Pair("Amplitude", tbACVoltage, lbAmplitude);
    Pair("Frequency", tbFreq, lbFreqPos);
    Pair("", edVoltage, edFreq);
    Pair("", lbMainFrq, edMainFrq);
    Pair("AC", lbAC1, lbAC2);
    Pair("DC", lbDC1, lbDC2);
    Pair("", lbExitationN, lbExitationX);
    Pair("", lbACFact1, lbACFact2);
    Pair("Status:", lbStatus, lbSize);
    // The regulator parameters two to a row: the I part beside the P part.
    auto Beside = [this](const char* Caption, QWidget* E) {
        auto* W = new QWidget(this);
        auto* H = new QHBoxLayout(W);
        H->setContentsMargins(0, 0, 0, 0);
        H->setSpacing(4);
        H->addWidget(new QLabel(QString::fromUtf8(Caption), W));
        E->setParent(W);
        H->addWidget(E, 1);
        return W;
    };
    Pair("V-P Part", edVPPart, Beside("V-I Part", edVIPart));
    Pair("I-P Part", edIPPart, Beside("I-I Part", edIIPart));
    Pair("P Part (Ind)", edVPIndPart);
    // The options in a grid of their own below: they do not widen the
    // columns of the controls above (the frame stands beside the scope).
    auto* Options = new QGridLayout;
    Options->setContentsMargins(0, 0, 0, 0);
    Options->setSpacing(2);
    int Col = 0;
    for (QCheckBox* C : {cbFreqFromTest, cbInverse, cbEnableAutoRange, cbMixedPhiSensor, cbFreqVariation, cbMinMax,
                         cbContPhiSensor}) {
        Options->addWidget(C, Col / 2, Col % 2);
        ++Col;
    }
    L->addLayout(Options, Row, 0, 1, 3);
    L->setRowStretch(Row + 1, 1);

    bnOpMode->OnClick = [this](TPanelButton*) { bnOpModeClick(); };
    bnConnection->OnClick = [this](TPanelButton*) { bnConnectionClick(); };
    bnGainCh3->OnClick = [this](TPanelButton*) { bnGainCh3Click(); };
    bnGainCh4->OnClick = [this](TPanelButton*) { bnGainCh4Click(); };
    bnGainREF->OnClick = [this](TPanelButton*) { bnGainREFClick(); };
    bnGainDUT->OnClick = [this](TPanelButton*) { bnGainDUTClick(); };
    bnRangeREF->OnClick = [this](TPanelButton*) { bnRangeClick(true); };
    bnRangeDUT->OnClick = [this](TPanelButton*) { bnRangeClick(false); };
    // The check boxes act on every change of their state, as a click does:
    // the Loading flag keeps the writes of DataToFields from acting.
    for (QCheckBox* C : {cbFreqFromTest, cbInverse, cbEnableAutoRange, cbFreqVariation, cbMinMax, cbContPhiSensor})
        connect(C, &QCheckBox::toggled, this, [this](bool) { bnChangeFields(); });
    connect(cbMixedPhiSensor, &QCheckBox::toggled, this, [this](bool) { cbMixedPhiSensorClick(); });
    for (TNumEdit* E : {edMainFrq, edVPPart, edVIPart, edIPPart, edIIPart, edVPIndPart})
        E->OnChange = [this](TNumEdit*) { bnChangeFields(); };
    edVoltage->OnChange = [this](TNumEdit*) { edVoltageChange(); };
    edFreq->OnChange = [this](TNumEdit*) { edFreqChange(); };
    connect(tbACVoltage, &QSlider::valueChanged, this, [this](int) { tbACVoltageChange(); });
    connect(tbFreq, &QSlider::valueChanged, this, [this](int) { tbFreqChange(); });

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("ControlFrame1Handle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
}

TControlFrame::~TControlFrame()
{
    FW.UnRegisterPage(FHandle);
}

void TControlFrame::DataToFields()
{
    Loading = true;
    const THandOptions O = FW.Options();
    edMainFrq->SetValue(O.MainFreq);
    const THandUnit U = FW.Unit();
    if (U.Present) {
        tbACVoltage->setValue(int(std::min<uint32_t>(U.DACAmplitude, uint32_t(tbACVoltage->maximum()))));
        edVoltage->SetValue(U.DACVoltageEff);
        edFreq->SetValue(U.DACFrequency);
    }
    bnOpMode->SetState(FW.OpMode());
    cbInverse->setChecked(O.InverseSignal);
    EnableRangeButtons();
    cbFreqFromTest->setChecked(O.FreqFromTestSensor);
    edVPPart->SetValue(O.RegVoltPPart);
    edVIPart->SetValue(O.RegVoltIPart);
    edIPPart->SetValue(O.RegCurrPPart);
    edIIPart->SetValue(O.RegCurrIPart);
    edVPIndPart->SetValue(O.RegVoltIndPPart);
    cbFreqVariation->setChecked(O.FrequencyVariation);
    cbMinMax->setChecked(O.MinMaxDetection);
    cbMixedPhiSensor->setChecked(O.MixedPhiSensor);
    cbContPhiSensor->setChecked(O.ContPhiSensor);
    bnConnection->SetState(FW.Connection());
    Loading = false;
}

void TControlFrame::FieldsToData()
{
    THandOptions O;
    O.EnableAutoRange = cbEnableAutoRange->isChecked();
    O.InverseSignal = cbInverse->isChecked();
    O.FreqFromTestSensor = cbFreqFromTest->isChecked();
    O.MainFreq = edMainFrq->Value();
    O.RegVoltPPart = edVPPart->Value();
    O.RegVoltIPart = edVIPart->Value();
    O.RegCurrPPart = edIPPart->Value();
    O.RegCurrIPart = edIIPart->Value();
    O.RegVoltIndPPart = edVPIndPart->Value();
    O.MinMaxDetection = cbMinMax->isChecked();
    O.ContPhiSensor = cbContPhiSensor->isChecked();
    O.FrequencyVariation = cbFreqVariation->isChecked();
    O.MixedPhiSensor = cbMixedPhiSensor->isChecked();
    FW.SetOptions(O);
    EnableRangeButtons();
}

void TControlFrame::EnableRangeButtons()
{
    const bool Manual = !FW.EnableAutoRange();
    for (TPanelButton* B : {bnRangeREF, bnRangeDUT, bnGainREF, bnGainDUT})
        B->setEnabled(Manual);
}

void TControlFrame::bnChangeFields()
{
    if (Loading)
        return;
    FieldsToData();
    FW.StoreSettings();
}

void TControlFrame::StatusRefresh()
{
    Loading = true;
    const THandUnit U = FW.Unit();
    if (U.Present) {
        // A simulated unit is never told the mode: the data module's is the one in force.
        bnOpMode->SetState(FW.Simulation() ? FW.OpMode() : U.OpMode);
        bnGainREF->SetState(U.GainREF);
        bnGainDUT->SetState(U.GainDUT);
        lbAmplitude->setText(jx::platform::Format(QStringLiteral("%.5f V"), {U.DACVoltageEff}));
    }
    for (bool Ref : {true, false}) {
        const THandInput I = FW.Input(Ref);
        if (I.Present)
            (Ref ? bnRangeREF : bnRangeDUT)->SetState(I.ShuntIdx);
    }
    cbEnableAutoRange->setChecked(FW.EnableAutoRange());
    EnableRangeButtons();
    Loading = false;
}

void TControlFrame::LiveDisplay()
{
    if (InNewResults || FW.IsMeasuringStopped())
        return;
    InNewResults = true;
    // A snapshot of the reader copy, taken under its lock.
    const jx::signal::RJXgDResults V = FW.ReaderValues();
    lbAC1->setText(MilliVolt(V.RefADCEff));
    lbDC1->setText(MilliVolt(V.URefSensorDC));
    lbAC2->setText(MilliVolt(V.TestADCEff));
    lbDC2->setText(MilliVolt(V.UTestSensorDC));
    const THandUnit U = FW.Unit();
    if (U.Present) {
        const double FS = U.ADCFullScale;
        if (FS > 0) {
            lbExitationN->setText(Percent(V.RefADCMax / FS * 100));
            lbExitationX->setText(Percent(V.TestADCMax / FS * 100));
        }
        lbStatus->setText(QStringLiteral("0x") + jx::platform::IntToHex(U.DeviceStatus, 8));
    }
    for (bool Ref : {true, false}) {
        const THandInput I = FW.Input(Ref);
        if (I.Present)
            (Ref ? lbACFact1 : lbACFact2)->setText(GainChainText(I));
    }
    lbSize->setText(QString::number(FW.ScaledBlockValids()));
    InNewResults = false;
}

void TControlFrame::HandleMessage(jx::platform::TMessage& M)
{
    switch (M.Msg) {
    case WM_NEW_RESULTS:
        LiveDisplay();
        break;
    case WM_SETTINGS_CHANGED:
        DataToFields();
        StatusRefresh();
        break;
    case WM_FW_DEVICE_STATUS:
        StatusRefresh();
        break;
    case WM_STARTUP_FINISHED:
        for (bool Ref : {true, false}) {
            const THandInput I = FW.Input(Ref);
            if (I.Present)
                FillShuntItems(Ref ? bnRangeREF : bnRangeDUT, I.ShuntNames);
        }
        StatusRefresh();
        break;
    default:
        break;
    }
}

void TControlFrame::bnOpModeClick()
{
    FW.SetOpMode(bnOpMode->State());
    DoUpdate();
}

void TControlFrame::bnConnectionClick()
{
    FW.SetConnection(bnConnection->State());
}

void TControlFrame::bnGainCh3Click()
{
    FW.SetUnitGain(hgLine, bnGainCh3->State());
}

void TControlFrame::bnGainCh4Click()
{
    FW.SetUnitGain(hgPA, bnGainCh4->State());
}

void TControlFrame::bnGainREFClick()
{
    FW.SetUnitGain(hgREF, bnGainREF->State());
    DoUpdate();
    FW.ResetAverages();
}

void TControlFrame::bnGainDUTClick()
{
    FW.SetUnitGain(hgDUT, bnGainDUT->State());
    DoUpdate();
    FW.ResetAverages();
}

void TControlFrame::bnRangeClick(bool ARef)
{
    TPanelButton* B = ARef ? bnRangeREF : bnRangeDUT;
    // A range beyond the input's shunt list is refused: the button shows the
    // sensor's range again, so that device and sensor never disagree.
    if (!FW.SelectShunt(ARef, B->State())) {
        const THandInput I = FW.Input(ARef);
        if (I.Present)
            B->SetState(I.ShuntIdx);
    }
    FW.ResetAverages();
}

void TControlFrame::cbMixedPhiSensorClick()
{
    if (!Loading) {
        FW.SetAutoDetectNoiseReduction(false);
        FW.ResetAverages();
    }
    bnChangeFields();
}

void TControlFrame::edVoltageChange()
{
    if (!Loading)
        FW.SetDACVoltageEff(edVoltage->Value());
}

void TControlFrame::edFreqChange()
{
    if (!Loading)
        FW.SetDACFrequency(edFreq->Value());
}

void TControlFrame::tbACVoltageChange()
{
    if (Loading || !FW.Unit().Present)
        return;
    uint32_t A = uint32_t(std::max(0, tbACVoltage->value()));
    // By hand in the measuring mode with the high voltage on, the source never
    // goes beyond the amplitude of the voltage limit.
    if (FW.OpMode() == opMeasure && FW.IsHVOn()) {
        const double Limit = FW.DACValueOf(FW.MaxACVoltage());
        if (Limit >= 0 && A > Limit)
            A = uint32_t(Limit);
    }
    FW.SetDACAmplitude(A);
    FW.ResetAverages();
    FW.SetUnitGain(hgREF, bnGainREF->State());
    DoUpdate();
    FW.ResetAverages();
}

void TControlFrame::tbFreqChange()
{
    const double F = tbFreq->value() / 10.0;
    FW.SetDACFrequency(F);
    lbFreqPos->setText(QString::number(F) + QStringLiteral(" Hz"));
}

} // namespace jx::app
