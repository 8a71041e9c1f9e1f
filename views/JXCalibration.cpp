#include "views/JXCalibration.h"

#include "foundation/StrTools.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "platform/GpibBoard.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "touchui/NumInputForm.h"
#include "platform/MessageIds.h"

#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtCharts/QValueAxis>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>

namespace jx::views {

using jx::instrument::TCurrentSensor;
using jx::platform::Format;
using jx::platform::FloatToStr;
using jx::touchui::TFStringGrid;
using jx::touchui::TPanelButton;

namespace {

constexpr double cDeg = 180.0 / std::numbers::pi;
constexpr QChar cSep = u';';
const char* const cSection = "JXCalibration";

const QStringList& CalHeader()
{
    static const QStringList H = {"Sensor", "Shunt[Ohm]", "Ls[H]", "Rs[Ohm]", "Gain", "Factor", "PhaseShift[°]",
                                  "PhaseExt[°]"};
    return H;
}

QStringList SeqHeader(bool AExt)
{
    return {AExt ? "TestCurr" : "TestVolt", "Frequency", "Ref Shunt", "RefShunt Gain", "RefGain", "TestShunt",
            "TestShunt Gain", "TestGain", "Adj"};
}

QStringList MeasHeader(bool AExt)
{
    if (AExt)
        return {"Date", "TestCurr[A]", "Frequency[Hz]", "Ref Shunt", "Ref Shunt Gain", "Gain", "Factor",
                "Test Shunt", "Test Shunt Gain", "Gain", "Factor", "IEffRefSensor[A]", "IEffTestSensor[A]",
                "PhiSensor[°]", "PhiCorr[°]", "SensorDiff[ppm]", "IRefError[ppm]", "ITestError[ppm]",
                "Excitation Ref[%]", "Excitation Test[%]", "Frequency", "Adj"};
    return {"Date", "TestVolt[V]", "Frequency[Hz]", "RefShunt", "RefShunt Gain", "Gain", "Factor", "TestShunt",
            "TestShunt Gain", "Gain", "Factor", "URefSensor 1st[V]", "UTestSensor 1st[V]", "PhiSensor[°]",
            "PhiCorr[°]", "SensorDiff[ppm]", "URefError[ppm]", "UTestError[ppm]", "Excitation Ref[%]",
            "Excitation Test[%]", "Frequency", "Adj"};
}

constexpr int MeasCols = 22;
constexpr int SeqCols = 9;

QString Num(double V) { return FloatToStr(V); }

// A number cell (with or without unit); false when it does not read.
bool ReadNum(const QString& S, double& V, const QString& AUnit = QString())
{
    const QString T = S.trimmed();
    if (T.isEmpty())
        return false;
    if (!AUnit.isEmpty() && jx::foundation::UnitStrToFloat(T, V, AUnit) && std::isfinite(V))
        return true;
    return jx::platform::TryStrToFloat(T, V) && std::isfinite(V);
}

int ReadIndex(const QString& S)
{
    int V = -1;
    return jx::platform::TryStrToInt(S.trimmed(), V) ? V : -1;
}

QLineEdit* Edit(QWidget* P, const char* Name)
{
    auto* E = new QLineEdit(P);
    E->setObjectName(QString::fromLatin1(Name));
    return E;
}

TPanelButton* Button(QWidget* P, const char* Name, const QString& Caption)
{
    auto* B = new TPanelButton(P);
    B->setObjectName(QString::fromLatin1(Name));
    B->SetCaption(Caption);
    B->setMinimumSize(120, 36);
    return B;
}

// A field shows a value rounded to what can be read; the value itself is
// kept with the text, so that storing an untouched field keeps it exactly.
void ShowValue(QLineEdit* E, double V, const QString& AText)
{
    E->setText(AText);
    E->setProperty("jxShownText", AText);
    E->setProperty("jxShownValue", V);
}

// Degrees (converted from radians) and other derived values: six significant digits.
void ShowRounded(QLineEdit* E, double V)
{
    ShowValue(E, V, QString::number(V, 'g', 6));
}

// A value in its SI unit with prefix ("123.45 pF"), up to six decimals.
void ShowSI(QLineEdit* E, double V, const QString& AUnit)
{
    ShowValue(E, V, jx::foundation::FloatToUnitStr(AUnit, 0, 6, V, true, false, 1, true).trimmed());
}

double EditValue(QLineEdit* E, double Default, const QString& AUnit = QString())
{
    const QVariant Shown = E->property("jxShownText");
    if (Shown.isValid() && Shown.toString() == E->text())
        return E->property("jxShownValue").toDouble();
    double V = 0;
    return ReadNum(E->text(), V, AUnit) ? V : Default;
}

// Phase of R + j w L.
double ImpedanceAngle(double R, double L, double W) { return std::arg(std::complex<double>(R, W * L)); }

// Number text of the chart statistics: SI prefixed, width 5, 2 decimals, no trailing zeros.
QString KillZeros(QString S)
{
    if (S.contains('.')) {
        while (S.endsWith('0'))
            S.chop(1);
        if (S.endsWith('.'))
            S.chop(1);
    }
    return S;
}

QString ChartNumber(double V, const QString& AUnit)
{
    if (AUnit == "%")
        return KillZeros(QString::asprintf("%.3f", V)) + AUnit;
    static const char* const Prefixes[] = {"f", "p", "n", "µ", "m", "", "k", "M", "G", "T"};
    int Exp = 0;
    double M = V;
    if (V != 0 && std::isfinite(V)) {
        Exp = int(std::floor(std::log10(std::fabs(V)) / 3));
        Exp = std::clamp(Exp, -5, 4);
        M = V / std::pow(1000.0, Exp);
    }
    return KillZeros(QString::asprintf("%5.2f", M).trimmed()) + QString::fromUtf8(Prefixes[Exp + 5]) + AUnit;
}

} // namespace

// ---- creation -----------------------------------------------------------------------------------

TJXCalibFrame::TJXCalibFrame(QWidget* Parent, jx::instrument::TFWGlobal& AFW) : QWidget(Parent), FW(AFW)
{
    setObjectName(QStringLiteral("JXCalibFrame1"));
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new jx::touchui::TXPPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    L->addWidget(PageControl1, 1);
    const char* Tabs[] = {"Calibration Data", "Cable Params", "Test Sequence (intern)", "Measuring Results (intern)",
                          "Test Sequence (datron)", "Measuring Results (datron)", "Datron 4700", "Info"};
    const char* TabNames[] = {"tsCalData",   "tsCableParams", "tsSeqIntern", "tsMeasIntern",
                              "tsSeqDatron", "tsMeasDatron",  "tsDatron",    "tsInfo"};
    QWidget* Pages[8];
    for (int i = 0; i < 8; ++i) {
        Pages[i] = new QWidget(PageControl1);
        Pages[i]->setObjectName(QString::fromLatin1(TabNames[i]));
        PageControl1->addTab(Pages[i], QString::fromUtf8(Tabs[i]));
    }
    // The calibrator on the first board (I/O address 696), address 3, CR, remote enable.
    PC488Controller1 = new jx::bus::TPC488Controller(this);
    PC488Controller1->setObjectName(QStringLiteral("PC488Controller1"));
    PC488Controller1->SetIOAddress(696);
    PC488Controller1->SetBoardParams(jx::bus::pcBoard1);
    PC488Device1 = new jx::bus::TPC488Device(this);
    PC488Device1->setObjectName(QStringLiteral("PC488Device1"));
    PC488Device1->SetGPIBBoard(PC488Controller1);
    PC488Device1->SetGPIBAddress(3);
    PC488Device1->SetEOS(jx::bus::eosCR);
    PC488Device1->SetSendWithREN(true);
    Datron4700 = new jx::bus::TDatron4700(this);
    Datron4700->setObjectName(QStringLiteral("Datron4700"));
    Datron4700->SetGPIBDevice(PC488Device1);

    BuildCalData(Pages[ctCalData]);
    BuildCableParams(Pages[ctCableParams]);
    BuildSeqTab(Pages[ctSeqIntern], false);
    BuildMeasTab(Pages[ctMeasIntern], false);
    BuildSeqTab(Pages[ctSeqDatron], true);
    BuildMeasTab(Pages[ctMeasDatron], true);
    BuildDatronTab(Pages[ctDatron]);
    auto* Info = new QLabel(Pages[ctInfo]);
    Info->setObjectName(QStringLiteral("imInfo"));
    (new QVBoxLayout(Pages[ctInfo]))->addWidget(Info);

    auto* Bar = new QWidget(this);
    Bar->setObjectName(QStringLiteral("StatusBar1"));
    auto* BL = new QHBoxLayout(Bar);
    BL->setContentsMargins(4, 0, 4, 0);
    for (int i = 0; i < 2; ++i) {
        StatusPanel[i] = new QLabel(Bar);
        StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        BL->addWidget(StatusPanel[i], i == 0 ? 2 : 1);
    }
    L->addWidget(Bar);

    for (TFStringGrid* G : {sgCal, sgSeq, sgSeqExt, sgMeas, sgMeasExt})
        G->Core().SetListSeparator(cSep);
    InitResultsGrid(sgMeas, false);
    InitResultsGrid(sgMeasExt, true);

    RefAvg = std::make_unique<jx::signal::TRunningAverage>(10, 0.002);
    DUTAvg = std::make_unique<jx::signal::TRunningAverage>(10, 0.002);
    PhiAvg = std::make_unique<jx::signal::TRunningAverage>(10, 0.003);

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("JXCalibFrameHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });

    OnKeypad = [this](const QString& ACaption, const QString& AUnit, QString& AValue) {
        double V = 0;
        ReadNum(AValue, V, AUnit);
        jx::touchui::TNumInputForm F(window());
        F.SetParams(V, AUnit, !AUnit.isEmpty(), ACaption, 12, 7, false, 1, true);
        F.SetAllowEmpty(true);
        F.CheckLimits = false;
        F.AllowZero = true;
        if (F.exec() != QDialog::Accepted)
            return false;
        AValue = F.GetValueStr(!AUnit.isEmpty());
        return true;
    };
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] { ProcessSequence(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        if (!Loading)
            StoreSettings();
    });

    LoadSettings();
    ctMeas->SetXSelection(1);
    ctMeas->SetYSelection(15);
    ctMeasExt->SetXSelection(1);
    ctMeasExt->SetYSelection(15);
    Stop();
    ShowDatronState();
    Timer1->start();
}

TJXCalibFrame::~TJXCalibFrame()
{
    Timer1->stop();
    // A page that goes during a run leaves the values of before the run in the sensors, so
    // that whatever stores the configuration later keeps them.
    if (FKeepStored) {
        ApplyFactors(FStoredShunts, FStoredGains);
        FW.SetCalFrequency(FStoredCalFrequency);
    }
    FW.SetOnStoreCalibration(nullptr);
    if (FSeqState != ssIdle) {
        Datron4700->SetPowerOn(false);
        FSeqState = ssIdle;
    }
}

void TJXCalibFrame::BuildCalData(QWidget* P)
{
    auto* L = new QGridLayout(P);
    sgCal = new TFStringGrid(P);
    sgCal->SetName(QStringLiteral("sgCal"));
    sgCal->setObjectName(QStringLiteral("sgCal"));
    sgCal->SetColCount(CalHeader().size());
    sgCal->SetFixedRows(1);
    sgCal->SetFixedCols(1);
    sgCal->SetEditable(true);
    L->addWidget(sgCal, 0, 0, 1, 3);

    auto* gbAvg = new QGroupBox(QStringLiteral("Averaging and Accuracy"), P);
    gbAvg->setObjectName(QStringLiteral("gbAveraging"));
    auto* A = new QGridLayout(gbAvg);
    bnAveraging = new TPanelButton(gbAvg);
    bnAveraging->setObjectName(QStringLiteral("bnAveraging"));
    bnAveraging->AddState(QStringLiteral("Off"), -1);
    bnAveraging->AddState(QStringLiteral("On"), -1);
    bnAveraging->SetStateMax(1);
    bnAveraging->setMinimumSize(80, 30);
    bnAveraging->OnClick = [this](TPanelButton*) { DataChanged(); };
    A->addWidget(bnAveraging, 0, 0, 1, 2);
    struct {
        QLineEdit** E;
        const char* Name;
        const char* Caption;
    } Fields[] = {{&edMinAccCount, "edMinAccCount", "Min Deep UST"},
                  {&edMinStdDev, "edMinStdDev", "Min StdDev UST"},
                  {&edAvgDeep, "edAvgDeep", "Avg. Buffer Deep UST"},
                  {&edClearRange, "edClearRange", "Clear Range UST"}};
    int r = 1;
    for (auto& F : Fields) {
        *F.E = Edit(gbAvg, F.Name);
        A->addWidget(new QLabel(QString::fromUtf8(F.Caption), gbAvg), r, 0);
        A->addWidget(*F.E, r++, 1);
    }
    cbMixed = new QCheckBox(QStringLiteral("Mixed"), gbAvg);
    cbMixed->setObjectName(QStringLiteral("cbMixed"));
    cbMinMaxPP = new QCheckBox(QStringLiteral("MinMax Per Period"), gbAvg);
    cbMinMaxPP->setObjectName(QStringLiteral("cbMinMaxPP"));
    lbAvgInfo = new QLabel(gbAvg);
    lbAvgInfo->setObjectName(QStringLiteral("lbAvgInfo"));
    A->addWidget(cbMixed, r, 0);
    A->addWidget(cbMinMaxPP, r++, 1);
    A->addWidget(lbAvgInfo, r, 0, 1, 2);
    L->addWidget(gbAvg, 1, 0);

    auto* gbRef = new QGroupBox(QStringLiteral("Reference Capacitance"), P);
    gbRef->setObjectName(QStringLiteral("gbRefCapacitance"));
    auto* R = new QGridLayout(gbRef);
    edIntCnValue = Edit(gbRef, "edIntCnValue");
    R->addWidget(new QLabel(QStringLiteral("Cn INT"), gbRef), 0, 0);
    R->addWidget(edIntCnValue, 0, 1);
    L->addWidget(gbRef, 1, 1);

    auto* gbMisc = new QWidget(P);
    auto* M = new QGridLayout(gbMisc);
    edRSV = Edit(gbMisc, "edRSV");
    edCnx = Edit(gbMisc, "edCnx");
    edADCVoltOfs = Edit(gbMisc, "edADCVoltOfs");
    edIntWaitTime = Edit(gbMisc, "edIntWaitTime");
    edExtWaitTime = Edit(gbMisc, "edExtWaitTime");
    int m = 0;
    for (auto [E, C] : {std::pair{edRSV, "Rsv"}, {edCnx, "Cnx"}, {edADCVoltOfs, "ADC Voltage Offset"},
                        {edIntWaitTime, "Setup Time intern [s]"}, {edExtWaitTime, "Setup Time datron [s]"}}) {
        M->addWidget(new QLabel(QString::fromUtf8(C), gbMisc), m, 0);
        M->addWidget(E, m++, 1);
    }
    bnSaveCal = Button(gbMisc, "bnSaveCal", QStringLiteral("Save "));
    bnCalDefault = Button(gbMisc, "bnCalDefault", QStringLiteral("Default Values"));
    M->addWidget(bnSaveCal, m, 0);
    M->addWidget(bnCalDefault, m, 1);
    L->addWidget(gbMisc, 1, 2);
    L->setRowStretch(0, 1);

    bnSaveCal->OnClick = [this](TPanelButton*) { bnSaveCalClick(); };
    bnCalDefault->OnClick = [this](TPanelButton*) { bnCalDefaultClick(); };
    connect(cbMixed, &QCheckBox::clicked, this, [this] { DataToFields(); });
    connect(cbMinMaxPP, &QCheckBox::clicked, this, [this](bool On) {
        FW.SetMinMaxCalcPerPeriod(On);
        DataChanged();
    });
    for (QLineEdit* E : {edMinAccCount, edMinStdDev, edAvgDeep, edClearRange, edIntCnValue, edRSV, edCnx,
                         edADCVoltOfs, edIntWaitTime, edExtWaitTime})
        connect(E, &QLineEdit::editingFinished, this, [this] { DataChanged(); });
    connect(sgCal, &QAbstractItemView::clicked, this, [this](const QModelIndex& I) { CellClick(sgCal, I); });
}

void TJXCalibFrame::BuildCableParams(QWidget* P)
{
    auto* L = new QGridLayout(P);
    const char* Names[CableInputs] = {"Input A", "Input B", "Input HV Gnd", "Cn INT", "Cn EXT"};
    for (int i = 0; i < CableInputs; ++i) {
        gbCable[i] = new QGroupBox(QString::fromUtf8(Names[i]), P);
        gbCable[i]->setObjectName(QStringLiteral("gbCable%1").arg(i));
        auto* G = new QGridLayout(gbCable[i]);
        edCableCap[i] = Edit(gbCable[i], "edCableCap");
        edCableRes[i] = Edit(gbCable[i], "edCableRes");
        edCableLen[i] = Edit(gbCable[i], "edCableLen");
        edCableLen[i]->setReadOnly(true);
        G->addWidget(new QLabel(QStringLiteral("Coating Capacitance [F/m]"), gbCable[i]), 0, 0);
        G->addWidget(edCableCap[i], 0, 1);
        G->addWidget(new QLabel(QStringLiteral("Coating Resistance [Ohm/m]"), gbCable[i]), 1, 0);
        G->addWidget(edCableRes[i], 1, 1);
        G->addWidget(new QLabel(QStringLiteral("Length [m]"), gbCable[i]), 2, 0);
        G->addWidget(edCableLen[i], 2, 1);
        for (QLineEdit* E : {edCableCap[i], edCableRes[i]})
            connect(E, &QLineEdit::editingFinished, this, [this] { DataChanged(); });
        L->addWidget(gbCable[i], i / 2, i % 2);
    }
    // Inputs B, HV ground and the internal Cn exist on the Zavra models only.
    for (int i : {1, 2, 3})
        gbCable[i]->setVisible(FW.IsZavra());
}

void TJXCalibFrame::BuildSeqTab(QWidget* P, bool AExt)
{
    auto* L = new QVBoxLayout(P);
    auto* G = new TFStringGrid(P);
    G->SetName(AExt ? QStringLiteral("sgSeqExt") : QStringLiteral("sgSeq"));
    G->setObjectName(G->Name());
    G->SetEditable(true);
    auto* N = new jx::touchui::TSGNavigator(P);
    N->setObjectName(AExt ? QStringLiteral("navSeqExt") : QStringLiteral("navSeq"));
    N->SetDataSource(G);
    auto* B = new TPanelButton(P);
    B->setObjectName(AExt ? QStringLiteral("bnCalibrationExt") : QStringLiteral("bnShuntTest"));
    for (const char* S : {"Calibration", "Calibration Start", "Calibration At", "Verification Start",
                          "Verification At", "Stop Test "})
        B->AddState(QString::fromUtf8(S), -1);
    B->setMinimumSize(160, 40);
    B->OnClick = [this, AExt](TPanelButton* S) { CalibrationClick(AExt, S->State()); };
    auto* H = new QHBoxLayout;
    H->addWidget(N, 1);
    H->addWidget(B);
    L->addWidget(G, 1);
    L->addLayout(H);
    if (AExt) {
        sgSeqExt = G;
        navSeqExt = N;
        bnCalibrationExt = B;
    } else {
        sgSeq = G;
        navSeq = N;
        bnShuntTest = B;
    }
    connect(G, &QAbstractItemView::clicked, this, [this, G](const QModelIndex& I) { CellClick(G, I); });
    // The row in work on blue.
    G->OnDrawCell = [this, G, AExt](QPainter& Pt, int C, int R, const QRect& Rc, bool Sel) {
        if (FSeqState != ssIdle && ExtCalibration == AExt && R == actRow) {
            Pt.fillRect(Rc, QColor(0, 128, 255));
            Pt.setPen(G->palette().color(QPalette::HighlightedText));
            Pt.drawText(Rc.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, G->Cells(C, R));
            return;
        }
        G->DefaultDrawCell(Pt, C, R, Rc, Sel);
    };
}

void TJXCalibFrame::BuildMeasTab(QWidget* P, bool AExt)
{
    auto* L = new QVBoxLayout(P);
    auto* G = new TFStringGrid(P);
    G->SetName(AExt ? QStringLiteral("sgMeasExt") : QStringLiteral("sgMeas"));
    G->setObjectName(G->Name());
    auto* C = new jx::touchui::TFChart(P);
    C->setObjectName(AExt ? QStringLiteral("ctMeasExt") : QStringLiteral("ctMeas"));
    C->SetFStringGrid(G);
    C->OnAfterDraw = [this](jx::touchui::TFChart* Ch) { ChartAfterDraw(Ch); };
    auto* N = new jx::touchui::TSGNavigator(P);
    N->setObjectName(AExt ? QStringLiteral("navMeasExt") : QStringLiteral("navMeas"));
    N->SetDataSource(G);
    auto* B = Button(P, AExt ? "bnCalcCalExt" : "bnCalcCal", QStringLiteral("Calc Calibration "));
    B->OnClick = [this, AExt](TPanelButton*) {
        if (AExt)
            CalcExtCalibration();
        else
            CalcCalibration();
    };
    auto* H = new QHBoxLayout;
    H->addWidget(N, 1);
    H->addWidget(B);
    // The chart gets the larger share: its axes need room for their labels.
    L->addWidget(G, 1);
    L->addWidget(C, 2);
    L->addLayout(H);
    // The rows of one calibration run are one series (one legend entry, not one per row).
    C->NewMeasSeriesAt = jx::touchui::nmNone;
    if (AExt) {
        sgMeasExt = G;
        ctMeasExt = C;
        navMeasExt = N;
        bnCalcCalExt = B;
    } else {
        sgMeas = G;
        ctMeas = C;
        navMeas = N;
        bnCalcCal = B;
    }
}

void TJXCalibFrame::BuildDatronTab(QWidget* P)
{
    auto* L = new QVBoxLayout(P);
    bnIEEE488 = Button(P, "bnIEEE488", QString());
    bnDatronPresent = Button(P, "bnDatronPresent", QString());
    bnDatronActivate = Button(P, "bnDatronActivate", QString());
    bnDatronCheck = Button(P, "bnDatronCheck", QStringLiteral("Check Datron"));
    for (TPanelButton* B : {bnIEEE488, bnDatronPresent, bnDatronActivate, bnDatronCheck})
        L->addWidget(B);
    bnDatronActivate->OnClick = [this](TPanelButton*) { bnDatronActivateClick(); };
    bnDatronCheck->OnClick = [this](TPanelButton*) { bnDatronCheckClick(); };
    auto* Bar = new QWidget(P);
    Bar->setObjectName(QStringLiteral("StatusBar2"));
    auto* BL = new QHBoxLayout(Bar);
    for (int i = 0; i < 2; ++i) {
        DatronStatusPanel[i] = new QLabel(Bar);
        DatronStatusPanel[i]->setObjectName(QStringLiteral("DatronStatusPanel%1").arg(i));
        BL->addWidget(DatronStatusPanel[i]);
    }
    L->addStretch(1);
    L->addWidget(Bar);
}

void TJXCalibFrame::resizeEvent(QResizeEvent* E)
{
    QWidget::resizeEvent(E);
    if (sgCal)
        sgCal->AdjustWidths(true, true);
}

// ---- grids and files --------------------------------------------------------------------------

QString TJXCalibFrame::CalibFile(const QString& AName) const
{
    return QFileInfo(FW.ConfigFileName()).absolutePath() + u'/' + AName;
}

void TJXCalibFrame::InitSeqGrid(TFStringGrid* G, bool AExt)
{
    const QString F = CalibFile(AExt ? QStringLiteral("TestSequence extern.csv") : QStringLiteral("TestSequence.csv"));
    G->SetFileName(F);
    if (!QFileInfo::exists(F) || !G->LoadAsCSV(F, cSep, false)) {
        G->SetColCount(SeqCols);
        G->SetRowCount(2);
        for (int c = 0; c < SeqCols; ++c)
            G->SetCells(c, 1, QString());
    }
    if (G->ColCount() < SeqCols)
        G->SetColCount(SeqCols);
    if (G->RowCount() < 2)
        G->SetRowCount(2);
    G->SetFixedRows(1);
    G->SetFixedCols(0);
    const QStringList H = SeqHeader(AExt);
    for (int c = 0; c < SeqCols; ++c)
        G->SetCells(c, 0, H[c]);
    G->SetColWidths(0, 90);
    G->SetColWidths(1, 80);
    for (int c = 2; c < SeqCols; ++c)
        G->SetColWidths(c, 80);
    G->SetModified(false);
}

void TJXCalibFrame::InitResultsGrid(TFStringGrid* G, bool AExt)
{
    const QString F = CalibFile(AExt ? QStringLiteral("TestResults Extern.csv") : QStringLiteral("TestResults.csv"));
    G->SetFileName(F);
    G->SetColCount(MeasCols);
    G->SetRowCount(2);
    G->SetFixedRows(1);
    G->SetFixedCols(0);
    if (QFileInfo::exists(F))
        G->LoadAsCSV(F, cSep, false);
    if (G->ColCount() < MeasCols)
        G->SetColCount(MeasCols);
    if (G->RowCount() < 2)
        G->SetRowCount(2);
    const QStringList H = MeasHeader(AExt);
    for (int c = 0; c < MeasCols; ++c)
        G->SetCells(c, 0, H[c]);
    G->SetModified(false);
}

void TJXCalibFrame::SaveSeqGrids()
{
    for (TFStringGrid* G : {sgSeq, sgSeqExt})
        if (G->Modified())
            G->SaveAsCSV(G->FileName(), cSep, false, false, true);
}

void TJXCalibFrame::UpdateSeqHints()
{
    QString H = QStringLiteral("Shunt Values\r\n");
    for (int k = 0; k < int(FW.Test()->Shunts.size()); ++k)
        H += Format(QStringLiteral("%d - %s\r\n"), {k, FW.Test()->Shunts[size_t(k)]->Name});
    sgSeq->setToolTip(H);
    sgSeqExt->setToolTip(H);
}

void TJXCalibFrame::AppendSeparator(TFStringGrid* G)
{
    G->SetRowCount(G->RowCount() + 1);
    G->SetModified(true);
    G->SaveAsCSV(G->FileName(), cSep, false, false, true);
}

TCalibFactorCalc::TTable TJXCalibFrame::TableOf(TFStringGrid* G) const
{
    TCalibFactorCalc::TTable T;
    for (int r = 0; r < G->RowCount(); ++r)
        T.append(G->Rows(r));
    return T;
}

// ---- settings ---------------------------------------------------------------------------------

void TJXCalibFrame::LoadSettings()
{
    Loading = true;
    InitSeqGrid(sgSeq, false);
    InitSeqGrid(sgSeqExt, true);
    UpdateSeqHints();
    jx::platform::TMemIniFile Ini(FW.ConfigFileName());
    const int Page = Ini.ReadInteger(cSection, "PageIndex", 0);
    IntWaitTime = uint32_t(std::max(0, Ini.ReadInteger(cSection, "IntWaitTime", int(IntWaitTime))));
    ExtWaitTime = uint32_t(std::max(0, Ini.ReadInteger(cSection, "ExtWaitTime", int(ExtWaitTime))));
    if (Page >= 0 && Page < PageControl1->count())
        PageControl1->setCurrentIndex(Page);
    Loading = false;
    DataToFields();
    LoadCalFactors();
}

void TJXCalibFrame::StoreSettings()
{
    FieldsToData();
    jx::platform::TMemIniFile Ini(FW.ConfigFileName());
    Ini.WriteInteger(cSection, "PageIndex", PageControl1->currentIndex());
    Ini.WriteInteger(cSection, "IntWaitTime", int(IntWaitTime));
    Ini.WriteInteger(cSection, "ExtWaitTime", int(ExtWaitTime));
    Ini.UpdateFile();
    SaveSeqGrids();
}

void TJXCalibFrame::DataChanged()
{
    if (!Loading)
        StoreSettings();
}

void TJXCalibFrame::DataToFields()
{
    Loading = true;
    auto& R = *FW.JXResults();
    double Deep, Clear, StdDev, Acc;
    if (cbMixed->isChecked() && FW.MixedResults() && FW.MixedResults()->AvgPhiSensor) {
        const auto& A = *FW.MixedResults()->AvgPhiSensor;
        Deep = A.NrOfData;
        Clear = A.ClearRange;
        StdDev = A.MinStdDev;
        Acc = A.MinAccCount;
    } else {
        const int k = jx::instrument::TFWGlobal::IsUSTConnection(FW.ActConnection()) ? 0 : 1;
        Deep = R.AvgDeep[k];
        Clear = R.AvgClearRange[k];
        StdDev = R.AvgMinStdDev[k];
        Acc = R.AvgMinAccCount[k];
    }
    bnAveraging->SetState(R.EnableAveraging ? 1 : 0);
    edAvgDeep->setText(Num(Deep));
    ShowRounded(edClearRange, Clear * cDeg);
    ShowRounded(edMinStdDev, StdDev * cDeg);
    edMinAccCount->setText(Num(Acc * 100));
    cbMinMaxPP->setChecked(FW.MinMaxCalcPerPeriod());
    edIntWaitTime->setText(Num(IntWaitTime / 1000.0));
    edExtWaitTime->setText(Num(ExtWaitTime / 1000.0));
    for (int i = 0; i < CableInputs; ++i) {
        edCableCap[i]->setText(Num(R.CableParams[i].CapCoating));
        edCableRes[i]->setText(Num(R.CableParams[i].ResCoating));
        edCableLen[i]->setText(Num(R.CableParams[i].Len));
    }
    ShowSI(edRSV, FW.Ref()->Rsv(), QStringLiteral("\u03a9"));
    ShowSI(edCnx, FW.Cnx(), QStringLiteral("F"));
    ShowSI(edADCVoltOfs, FW.GetCalcSettings().ADCOfsCompensation, QStringLiteral("V"));
    ShowSI(edIntCnValue, FW.GetCalcSettings().RefComponent[jx::signal::capIntern], QStringLiteral("F"));
    Loading = false;
}

void TJXCalibFrame::FieldsToData()
{
    auto& R = *FW.JXResults();
    {
        std::lock_guard<jx::signal::TJXResultsExt> G(R);
        if (cbMixed->isChecked() && FW.MixedResults() && FW.MixedResults()->AvgPhiSensor) {
            auto& A = *FW.MixedResults()->AvgPhiSensor;
            A.SetNrOfData(std::max(1, int(EditValue(edAvgDeep, A.NrOfData))));
            A.ClearRange = EditValue(edClearRange, A.ClearRange * cDeg) / cDeg;
            A.MinStdDev = EditValue(edMinStdDev, A.MinStdDev * cDeg) / cDeg;
            A.MinAccCount = EditValue(edMinAccCount, A.MinAccCount * 100) / 100;
        } else {
            const int k = jx::instrument::TFWGlobal::IsUSTConnection(FW.ActConnection()) ? 0 : 1;
            R.AvgDeep[k] = std::max(1, int(EditValue(edAvgDeep, R.AvgDeep[k])));
            R.AvgClearRange[k] = EditValue(edClearRange, R.AvgClearRange[k] * cDeg) / cDeg;
            R.AvgMinStdDev[k] = EditValue(edMinStdDev, R.AvgMinStdDev[k] * cDeg) / cDeg;
            R.AvgMinAccCount[k] = EditValue(edMinAccCount, R.AvgMinAccCount[k] * 100) / 100;
        }
        for (int i = 0; i < CableInputs; ++i) {
            R.CableParams[i].CapCoating = EditValue(edCableCap[i], R.CableParams[i].CapCoating);
            R.CableParams[i].ResCoating = EditValue(edCableRes[i], R.CableParams[i].ResCoating);
        }
        R.EnableAveraging = bnAveraging->State() == 1;
        R.SetAverageParams(false);
    }
    IntWaitTime = uint32_t(std::max(0.0, EditValue(edIntWaitTime, IntWaitTime / 1000.0)) * 1000 + 0.5);
    ExtWaitTime = uint32_t(std::max(0.0, EditValue(edExtWaitTime, ExtWaitTime / 1000.0)) * 1000 + 0.5);
    FW.Ref()->SetRsv(EditValue(edRSV, FW.Ref()->Rsv(), QStringLiteral("\u03a9")));
    FW.Test()->SetRsv(FW.Ref()->Rsv());
    FW.SetCnx(EditValue(edCnx, FW.Cnx(), QStringLiteral("F")));
    FW.SetADCOfsCompensation(
        EditValue(edADCVoltOfs, FW.GetCalcSettings().ADCOfsCompensation, QStringLiteral("V")));
    const double Cn =
        EditValue(edIntCnValue, FW.GetCalcSettings().RefComponent[jx::signal::capIntern], QStringLiteral("F"));
    if (Cn > 0 && Cn <= 0.999)
        FW.SetRefComponent(jx::signal::capIntern, Cn);
    FW.SetMinMaxCalcPerPeriod(cbMinMaxPP->isChecked());
    FW.SettingsChanged(true, 0);
}

void TJXCalibFrame::LoadCalFactors()
{
    int Rows = 1;
    for (TCurrentSensor* S : {FW.Ref(), FW.Test()})
        Rows += int(S->Shunts.size() + S->Gains.size());
    sgCal->SetRowCount(Rows);
    sgCal->SetColCount(CalHeader().size());
    for (int c = 0; c < CalHeader().size(); ++c)
        sgCal->SetCells(c, 0, CalHeader()[c]);
    int r = 1;
    for (auto [S, Name] : {std::pair{FW.Ref(), "Ref"}, {FW.Test(), "Test"}}) {
        for (size_t k = 0; k < S->Shunts.size(); ++k, ++r) {
            const auto& A = *S->Shunts[k];
            sgCal->SetRows(r, {QStringLiteral("%1.Shunts[%2]").arg(QString::fromLatin1(Name)).arg(k), Num(A.Shunt),
                               Num(A.Ls), Num(A.Rs), Num(A.GainInit), Num(A.GainFact), Num(A.Phase * cDeg),
                               Num(A.PhaseExt * cDeg)});
        }
        for (size_t l = 0; l < S->Gains.size(); ++l, ++r) {
            const auto& A = *S->Gains[l];
            sgCal->SetRows(r, {QStringLiteral("%1.Gains[%2]").arg(QString::fromLatin1(Name)).arg(l), QString(),
                               QString(), QString(), Num(A.GainInit), Num(A.GainFact), Num(A.Phase * cDeg),
                               QString()});
        }
    }
    sgCal->SetModified(false);
}

void TJXCalibFrame::StoreCalFactors()
{
    const auto Read = [this](int C, int R, double& V, double Scale = 1) {
        double X = 0;
        if (ReadNum(sgCal->Cells(C, R), X))
            V = X / Scale;
    };
    int r = 1;
    for (TCurrentSensor* S : {FW.Ref(), FW.Test()}) {
        for (auto& A : S->Shunts) {
            Read(1, r, A->Shunt);
            Read(2, r, A->Ls);
            Read(3, r, A->Rs);
            Read(4, r, A->GainInit);
            Read(5, r, A->GainFact);
            Read(6, r, A->Phase, cDeg);
            Read(7, r, A->PhaseExt, cDeg);
            ++r;
        }
        for (auto& A : S->Gains) {
            Read(4, r, A->GainInit);
            Read(5, r, A->GainFact);
            Read(6, r, A->Phase, cDeg);
            ++r;
        }
    }
}

void TJXCalibFrame::CellClick(TFStringGrid* G, const QModelIndex& Index)
{
    // The on-screen keypad takes the place of typing on a touch screen.
    if (!jx::platform::TouchOperation || !G->Editable() || !Index.isValid())
        return;
    const int C = Index.column(), R = Index.row();
    if (R < G->FixedRows())
        return;
    QString Unit;
    if (G == sgCal)
        Unit = C == 1 || C == 3 ? QStringLiteral("Ohm") : C == 2 ? QStringLiteral("H") : QString();
    else
        Unit = C == 0 ? (G == sgSeqExt ? QStringLiteral("A") : QStringLiteral("V")) : C == 1 ? QStringLiteral("Hz")
                                                                                            : QString();
    QString V = G->Cells(C, R);
    if (OnKeypad(G->Cells(C, 0), Unit, V)) {
        if (G == sgCal) {
            double X = 0;
            if (ReadNum(V, X, Unit))
                V = Num(X);
        }
        G->SetCells(C, R, V);
        G->SetModified(true);
        if (G == sgCal)
            StoreCalFactors();
        else
            SaveSeqGrids();
    }
}

// ---- buttons ----------------------------------------------------------------------------------

void TJXCalibFrame::bnSaveCalClick()
{
    StoreCalFactors();
    // The operator stores what the grid shows.
    KeepStoredFactors(false);
    FW.StoreSettings();
    FW.SaveToFactorySettings();
    FW.ResetAverages();
}

void TJXCalibFrame::bnCalDefaultClick()
{
    const int A = jx::platform::UiServices().MessageBox(
        QStringLiteral("Attention\r\n***********\r\nDo you want to use Default Values?\r\nAll Values are "
                       "overridden.\r\nCalibration has to be done again!"),
        QString(), {jx::platform::mbOK, jx::platform::mbCancel}, jx::platform::mtWarning, jx::platform::mbCancel);
    if (A != jx::platform::mrOk)
        return;
    if (FSeqState == ssIdle)
        KeepStoredFactors(false);
    FW.DefaultSensorValues(jx::instrument::rsAll, true);
    LoadCalFactors();
}

void TJXCalibFrame::ShowDatronState()
{
    const bool Board = jx::platform::GpibBoard().BoardPresent() != 0;
    const bool Present = Board && Datron4700->GetActive();
    const bool Remote = Present && Datron4700->GetRemoteActive();
    bnIEEE488->SetCaption(Board ? QStringLiteral("IEEE 488  Present") : QString());
    bnIEEE488->SetPressed(Board);
    bnDatronPresent->SetCaption(Present ? QStringLiteral("Datron  Present") : QString());
    bnDatronPresent->SetPressed(Present);
    bnDatronActivate->SetCaption(Remote ? QStringLiteral("Datron  Remote") : QString());
    bnDatronActivate->SetPressed(Remote);
}

void TJXCalibFrame::bnDatronActivateClick()
{
    Datron4700->SetACCurrent(0);
    Datron4700->SetActive(false);
    Datron4700->SetRemoteActive(false);
    ShowDatronState();
}

void TJXCalibFrame::bnDatronCheckClick()
{
    if (!Datron4700->GetActive())
        jx::platform::UiServices().MessageBox(
            QStringLiteral("Please check Address of Datron \r\nAddress must be ") +
                QString::number(PC488Device1->GetGPIBAddress()),
            QString(), {jx::platform::mbOK}, jx::platform::mtWarning, jx::platform::mbOK);
    else
        Datron4700->SetActive(true);
    ShowDatronState();
}

// ---- messages ---------------------------------------------------------------------------------

void TJXCalibFrame::HandleMessage(jx::platform::TMessage& M)
{
    if (M.Msg == WM_NEW_RESULTS)
        WMNewResults();
    else if (M.Msg == WM_LOAD_SETTINGS)
        LoadSettings();
    else if (M.Msg == WM_SETTINGS_CHANGED && !Loading)
        DataToFields();
}

void TJXCalibFrame::WMNewResults()
{
    const jx::signal::RJXgDResults V = FW.CopyJXResults()->GetValues();
    if (FSeqState != ssIdle) {
        if (ExtCalibration) {
            RefAvg->AddVal(V.IRefEff);
            DUTAvg->AddVal(V.ITestEff);
        } else {
            RefAvg->AddVal(V.URefSensorEff1st);
            DUTAvg->AddVal(V.UTestSensorEff1st);
        }
        PhiAvg->AddVal(V.PhiSensorCorr);
    }
    std::lock_guard<jx::signal::TJXResultsExt> G(*FW.JXResults());
    const auto& R = *FW.JXResults();
    const jx::signal::TRunningAverage* A =
        FW.MixedPhiSensor() && FW.MixedResults() ? FW.MixedResults()->AvgPhiSensor.get() : R.AvgPhiSensor.get();
    if (!A)
        return;
    QString S = Format(QStringLiteral("Avg %d %.5f %.5f %.5f %d"),
                       {A->Count, double(A->LastVal), double(A->MeanVal), double(A->StdDev), int(A->Accuracy)});
    if (FW.MixedPhiSensor())
        S += Format(QStringLiteral(" - %d"), {R.MixedPhiSensCount()});
    lbAvgInfo->setText(S);
}

// ---- the sequences ----------------------------------------------------------------------------

void TJXCalibFrame::CollectFactors(std::vector<TAmplifierData>& AShunts, std::vector<TAmplifierData>& AGains) const
{
    AShunts.clear();
    AGains.clear();
    for (TCurrentSensor* S : {FW.Ref(), FW.Test()}) {
        for (auto& E : S->Shunts)
            AShunts.push_back({E->GainFact, E->Phase});
        for (auto& E : S->Gains)
            AGains.push_back({E->GainFact, E->Phase});
    }
}

void TJXCalibFrame::ApplyFactors(const std::vector<TAmplifierData>& AShunts,
                                 const std::vector<TAmplifierData>& AGains)
{
    const auto Put = [](auto& List, const std::vector<TAmplifierData>& From, size_t& k) {
        for (auto& E : List)
            if (k < From.size()) {
                E->GainFact = From[k].GainFact;
                E->Phase = From[k++].Phase;
            }
    };
    size_t s = 0, g = 0;
    for (TCurrentSensor* S : {FW.Ref(), FW.Test()}) {
        Put(S->Shunts, AShunts, s);
        Put(S->Gains, AGains, g);
    }
}

void TJXCalibFrame::CopyFactors() { CollectFactors(CopyShunts, CopyGains); }

void TJXCalibFrame::RestoreFactors()
{
    ApplyFactors(CopyShunts, CopyGains);
    CopyShunts.clear();
    CopyGains.clear();
}

void TJXCalibFrame::KeepStoredFactors(bool AKeep)
{
    FKeepStored = AKeep;
    if (!AKeep) {
        FW.SetOnStoreCalibration(nullptr);
        return;
    }
    CollectFactors(FStoredShunts, FStoredGains);
    FStoredCalFrequency = FW.CalFrequency();
    FW.SetOnStoreCalibration([this](jx::platform::TCustomIniFile& Ini) { WriteKeptFactors(Ini); });
}

void TJXCalibFrame::WriteKeptFactors(jx::platform::TCustomIniFile& Ini) const
{
    // The keys the sensors store their factors under.
    size_t s = 0, g = 0;
    for (auto [S, Sec] : {std::pair{FW.Ref(), "RefSensor"}, {FW.Test(), "TestSensor"}}) {
        const QString Section = QString::fromLatin1(Sec);
        for (size_t k = 0; k < S->Shunts.size() && s < FStoredShunts.size(); ++k, ++s) {
            Ini.WriteFloat(Section, QStringLiteral("Shunt[%1].GainFact").arg(k), FStoredShunts[s].GainFact);
            Ini.WriteFloat(Section, QStringLiteral("Shunt[%1].Phase").arg(k), FStoredShunts[s].Phase);
        }
        for (size_t l = 0; l < S->Gains.size() && g < FStoredGains.size(); ++l, ++g) {
            Ini.WriteFloat(Section, QStringLiteral("Gain[%1].GainFact").arg(l), FStoredGains[g].GainFact);
            Ini.WriteFloat(Section, QStringLiteral("Gain[%1].Phase").arg(l), FStoredGains[g].Phase);
        }
    }
    Ini.WriteFloat("Calibration", "Frequency", FStoredCalFrequency);
}

void TJXCalibFrame::CalibrationClick(bool AExt, int AState)
{
    StartTime = jx::platform::Now();
    const bool WasRunning = FSeqState != ssIdle;
    if (!WasRunning)
        ExtCalibration = AExt;
    const bool Calibrates = AState == cbsCalibrationStart || AState == cbsCalibrationAt;
    if (!WasRunning) {
        // A calibration resets factors: the configuration keeps the present ones until
        // the operator takes new values.
        if (Calibrates && !FKeepStored)
            KeepStoredFactors(true);
        CopyFactors();
    } else {
        RestoreFactors();
        // Stopped by the operator: the configuration's values are the sensors' again.
        if (FKeepStored)
            FW.SetCalFrequency(FStoredCalFrequency);
        KeepStoredFactors(false);
    }
    if (!WasRunning && Calibrates) {
        FW.SetCalFrequency(0);
        FW.SetInverseSignal(false);
        if (!AExt)
            FW.SetUseADCCompensation(false);
        FW.DefaultSensorValues(AExt ? jx::instrument::rsOnlyShunts : jx::instrument::rsOnlyGains, false);
        FW.SettingsChanged(true, 0);
    }
    SaveSeqGrids();
    if (WasRunning) {
        Stop();
        LoadCalFactors();
        return;
    }
    if (AState == cbsCalibration) {
        CopyShunts.clear();
        CopyGains.clear();
        KeepStoredFactors(false);
        return;
    }
    if (AState == cbsCalibrationAt || AState == cbsVerificationAt)
        StartAt();
    else
        Start();
    if (FSeqState == ssIdle) {
        // Refused (no calibrator): the instrument keeps the values it had.
        RestoreFactors();
        if (FKeepStored)
            FW.SetCalFrequency(FStoredCalFrequency);
        KeepStoredFactors(false);
        LoadCalFactors();
    }
}

bool TJXCalibFrame::CheckCalibrator()
{
    if (!ExtCalibration)
        return true;
    if (jx::platform::GpibBoard().BoardPresent() && Datron4700->GetActive())
        return true;
    jx::platform::UiServices().MessageBox(QStringLiteral("Sorry no Datron4700 is connected"), QString(),
                                          {jx::platform::mbOK}, jx::platform::mtError, jx::platform::mbOK);
    return false;
}

void TJXCalibFrame::Start()
{
    if (!CheckCalibrator()) {
        Stop();
        return;
    }
    TFStringGrid* G = SeqGrid();
    G->setFocus();
    G->SetRow(1);
    if (MeasGrid()->RowCount() > 2)
        AppendSeparator(MeasGrid());
    StartAt();
}

void TJXCalibFrame::StartAt()
{
    if (!CheckCalibrator()) {
        Stop();
        return;
    }
    if (ExtCalibration) {
        FW.SetCalibrationMode(jx::instrument::calExtern);
        bnDatronCheckClick();
        FW.SetOpMode(jx::instrument::opMeasure);
    } else {
        FW.SetOpMode(jx::instrument::opCalAC);
        FW.SetCalibrationMode(jx::instrument::calIntern);
    }
    FSeqState = ssInitRow;
    FResettings = 0;
    actRow = std::clamp(SeqGrid()->Row(), 1, std::max(1, SeqGrid()->RowCount() - 1));
    SetCalButtons(true);
    FW.SetEnableAutoRange(false);
}

void TJXCalibFrame::SetCalButtons(bool ARunning)
{
    for (TPanelButton* B : {bnShuntTest, bnCalibrationExt}) {
        if (ARunning) {
            B->SetPopup(false);
            B->SetStateMin(cbsStopTest);
            B->SetStateMax(cbsStopTest);
            B->SetState(cbsStopTest);
        } else {
            B->SetStateMin(cbsCalibration);
            B->SetStateMax(cbsVerificationAt);
            B->SetState(cbsCalibration);
            B->SetPopup(true);
            B->PopupStateMin = cbsCalibration;
            B->PopupStateMax = cbsVerificationAt;
        }
    }
}

void TJXCalibFrame::Stop()
{
    const bool Ext = ExtCalibration;
    Datron4700->SetPowerOn(false);
    FSeqState = ssIdle;
    for (TFStringGrid* G : {sgSeq, sgSeqExt}) {
        G->SetEditable(true);
        G->setSelectionBehavior(QAbstractItemView::SelectItems);
        G->viewport()->update();
    }
    if (FW.ACSDevice())
        FW.ACSDevice()->SetDACVoltageEff(0);
    SetCalButtons(false);
    FW.SetOpMode(jx::instrument::opMeasure);
    FW.SetUseADCCompensation(true);
    FW.SetEnableAutoRange(true);
    if (Ext) {
        Datron4700->SetACCurrent(0);
        Datron4700->SetActive(false);
        Datron4700->SetRemoteActive(false);
    }
    FW.SetCalibrationMode(jx::instrument::calOff);
    ShowDatronState();
}

void TJXCalibFrame::Abort(const QString& AMessage)
{
    Datron4700->SetPowerOn(false);
    Stop();
    jx::platform::UiServices().MessageBox(AMessage, QString(), {jx::platform::mbOK}, jx::platform::mtError,
                                          jx::platform::mbOK);
}

void TJXCalibFrame::NextRow()
{
    if (actRow + 1 >= SeqGrid()->RowCount()) {
        FSeqState = ssIdle;
        Stop();
        jx::platform::UiServices().MessageBox(QStringLiteral("Sequence finished"), QString(), {jx::platform::mbOK},
                                              jx::platform::mtInformation, jx::platform::mbOK);
        return;
    }
    ++actRow;
}

void TJXCalibFrame::ShowStatus(int APanel, const QString& S)
{
    StatusPanel[APanel]->setText(S);
    if (ExtCalibration)
        DatronStatusPanel[APanel]->setText(S);
}

bool TJXCalibFrame::Sent(bool Ok)
{
    if (!Ok)
        Abort(QStringLiteral("Setting the Datron4700 failed\r\nSequence aborted!"));
    return Ok;
}

void TJXCalibFrame::ProcessSequence()
{
    if (FSeqState == ssIdle)
        return;
    Timer1->stop();
    struct TRestart {
        QTimer* T;
        ~TRestart() { T->start(); }
    } Restart{Timer1};

    // A calibrator that went from the bus ends the run.
    if (ExtCalibration && !Datron4700->GetActive()) {
        Abort(QStringLiteral("The Datron4700 does not answer\r\nSequence aborted!"));
        return;
    }
    const jx::signal::RJXgDResults V = FW.CopyJXResults()->GetValues();
    switch (FSeqState) {
    case ssIdle:
        break;
    case ssInitRow:
        StepInitRow();
        break;
    case ssWaitForZero:
        StepWaitForZero(V);
        break;
    case ssSetValues:
        StepSetValues();
        break;
    case ssWaitMeas:
        StepWaitMeas(V);
        break;
    }
}

// The row in work is read and checked; the datron sequence first waits for zero current.
void TJXCalibFrame::StepInitRow()
{
    TFStringGrid* G = SeqGrid();
    {
        std::lock_guard<jx::signal::TJXResultsExt> L(*FW.JXResults());
        if (FW.JXResults()->AvgTg)
            for (auto* A : {RefAvg.get(), DUTAvg.get(), PhiAvg.get()})
                A->Assign(*FW.JXResults()->AvgTg);
    }
    while (FSeqState != ssIdle && G->Cells(0, actRow).trimmed().isEmpty()) {
        StartTime = jx::platform::Now();
        AppendSeparator(MeasGrid());
        NextRow();
    }
    if (FSeqState == ssIdle)
        return;
    const QString Unit = ExtCalibration ? QStringLiteral("A") : QStringLiteral("V");
    double X = 0;
    TestVal = ReadNum(G->Cells(0, actRow), X, Unit) ? X : 0;
    TestFreq = ReadNum(G->Cells(1, actRow), X, QStringLiteral("Hz")) ? X : 0;
    RefShunt = ReadIndex(G->Cells(2, actRow));
    RefShuntGain = ReadIndex(G->Cells(3, actRow));
    RefGain = ReadIndex(G->Cells(4, actRow));
    DUTShunt = ReadIndex(G->Cells(5, actRow));
    DUTShuntGain = ReadIndex(G->Cells(6, actRow));
    DUTGain = ReadIndex(G->Cells(7, actRow));
    const auto Inside = [](int I, size_t N) { return I >= 0 && size_t(I) < N; };
    if (!Inside(RefShunt, FW.Ref()->Shunts.size()) || !Inside(RefGain, FW.Ref()->Gains.size()) ||
        !Inside(DUTShunt, FW.Test()->Shunts.size()) || !Inside(DUTGain, FW.Test()->Gains.size())) {
        Stop();
        jx::platform::UiServices().MessageBox(
            QStringLiteral("Sequence is wrong\r\nPlease check values\r\n\r\nSequence aborted!"), QString(),
            {jx::platform::mbOK}, jx::platform::mtError, jx::platform::mbOK);
        return;
    }
    if (ExtCalibration) {
        const double FS = FW.ADCFullScale();
        for (auto [S, Sh, Gn] : {std::tuple{FW.Ref(), RefShunt, RefGain}, {FW.Test(), DUTShunt, DUTGain}}) {
            const double Max = S->CalcCurrent(Sh, Gn, FS);
            if (TestVal > Max) {
                jx::platform::UiServices().MessageBox(
                    Format(QStringLiteral("Test Current %g too high for Range %d Gain %d"), {TestVal, Sh, Gn}),
                    QString(), {jx::platform::mbOK}, jx::platform::mtWarning, jx::platform::mbOK);
                // Not driven: the calibrator would overload the range.
                NextRow();
                return;
            }
        }
    }
    G->SetRow(actRow);
    G->SetEditable(false);
    G->setSelectionBehavior(QAbstractItemView::SelectRows);
    G->setFocus();
    G->viewport()->update();
    FResettings = 0;
    FSeqState = ssSetValues;
    if (ExtCalibration) {
        if (!Sent(Datron4700->SetACCurrent(0.0007)))
            return;
        FZeroStart = jx::platform::GetTickCount();
        FSeqState = ssWaitForZero;
    }
}

// The ranges of the row are set once no current flows.
void TJXCalibFrame::StepWaitForZero(const jx::signal::RJXgDResults& V)
{
    TFStringGrid* G = SeqGrid();
    if (!Sent(Datron4700->SetACCurrent(0.0007)))
        return;
    if (V.IRefEff < 0.001) {
        FW.Ref()->SetShuntIdx(RefShunt);
        FW.Test()->SetShuntIdx(DUTShunt);
        FW.Ref()->SetGainIdx(RefGain);
        FW.Test()->SetGainIdx(DUTGain);
        FW.SetHWRanges();
        const double W = 2 * std::numbers::pi * TestFreq;
        const auto& RS = FW.Ref()->ActShuntRec();
        const auto& TS = FW.Test()->ActShuntRec();
        ShuntPhiSensorCorrection = ImpedanceAngle(TS.Shunt, TS.Ls, W) - ImpedanceAngle(RS.Shunt, RS.Ls, W);
        ShowStatus(0, Format(QStringLiteral("%s@%s Ref:%s *%f, Test:%s *%f PhiCorr %.4g"),
                             {G->Cells(0, actRow), G->Cells(1, actRow), RS.Name, FW.Ref()->ActGainRec().Shunt,
                              TS.Name, FW.Test()->ActGainRec().Shunt, ShuntPhiSensorCorrection}));
        FSeqState = ssSetValues;
    } else if (jx::platform::GetTickCount() - FZeroStart > ZeroWaitMs) {
        Abort(QStringLiteral("No zero current within 30 s\r\nSequence aborted!"));
        return;
    }
}

// The source drives the row's test value.
void TJXCalibFrame::StepSetValues()
{
    if (ExtCalibration) {
        if (!Sent(Datron4700->SetACCurrent(TestVal)) || !Sent(Datron4700->SetFrequency(TestFreq)) ||
            !Sent(Datron4700->SetPowerOn(true)))
            return;
    } else if (FW.ACSDevice()) {
        FW.ACSDevice()->SetDACVoltageEff(TestVal);
        FW.ACSDevice()->SetDACFrequency(TestFreq);
        FW.ACSDevice()->SetGainREF(jx::instrument::TFWGains(RefGain));
        FW.ACSDevice()->SetGainDUT(jx::instrument::TFWGains(DUTGain));
    }
    FW.ResetAverages();
    FW.SettingsChanged(false, 0);
    FSeqState = ssWaitMeas;
    FWaitStart = jx::platform::GetTickCount();
}

// After the setup time the averages fill; a reading far off sets the source again.
void TJXCalibFrame::StepWaitMeas(const jx::signal::RJXgDResults& V)
{
    const uint32_t Wait = ExtCalibration ? ExtWaitTime : IntWaitTime;
    int Target = 1;
    {
        std::lock_guard<jx::signal::TJXResultsExt> L(*FW.JXResults());
        if (FW.JXResults()->AvgTg)
            Target = FW.JXResults()->AvgTg->NrOfAverage();
    }
    if (ExtCalibration)
        Target = std::min(Target, RefAvg->NrOfAverage());
    Target = std::max(1, Target);
    const uint32_t Elapsed = jx::platform::GetTickCount() - FWaitStart;
    ShowStatus(1, Format(QStringLiteral("AC Source Setup Time %d s [%d s] %d of %d"),
                         {int(Elapsed / 1000), int(Wait / 1000), RefAvg->Count, Target}));
    if (Elapsed < Wait) {
        RefAvg->ClearRange = DUTAvg->ClearRange = 0.002;
        PhiAvg->ClearRange = 0.003;
        RefAvg->Clear(TestVal);
        DUTAvg->Clear(TestVal);
        PhiAvg->Clear(V.PhiSensorCorr);
        return;
    }
    const double Measured = ExtCalibration ? V.IRefEff : V.URefSensorEff;
    if (TestVal == 0) {
        Stop();
        return;
    }
    if (std::fabs(Measured - TestVal) >= 0.2 * std::fabs(TestVal)) {
        if (++FResettings > MaxResettings) {
            Abort(Format(QStringLiteral("The reading does not settle at %g\r\nSequence aborted!"), {TestVal}));
            return;
        }
        FSeqState = ssSetValues;
        return;
    }
    FResettings = 0;
    if (RefAvg->Count >= Target) {
        AddMeasurements();
        NextRow();
        if (FSeqState != ssIdle)
            FSeqState = ssInitRow;
    }
}

void TJXCalibFrame::AddMeasurements()
{
    TFStringGrid* G = MeasGrid();
    const bool Ext = ExtCalibration;
    if (QFileInfo::exists(G->FileName())) {
        G->LoadAsCSV(G->FileName(), cSep, false);
        if (G->ColCount() < MeasCols)
            G->SetColCount(MeasCols);
    }
    int Row = G->RowCount();
    if (Row == 2 && G->Cells(1, 1).trimmed().isEmpty())
        Row = 1;
    else
        G->SetRowCount(Row + 1);
    const jx::signal::RJXgDResults V = FW.CopyJXResults()->GetValues();
    TFStringGrid* S = SeqGrid();
    RefAvg->Calc();
    DUTAvg->Calc();
    PhiAvg->Calc();
    const double Ref = double(RefAvg->MeanVal), Dut = double(DUTAvg->MeanVal);
    double Phi = double(PhiAvg->MeanVal) * cDeg;
    if (Ext)
        Phi = Phi > 0 ? Phi - 180 : Phi + 180;
    const double Test = Ext ? Datron4700->GetACCurrent() : FW.ACSDevice() ? FW.ACSDevice()->GetDACVoltageEff() : TestVal;
    const double Freq = Ext ? Datron4700->GetFrequency() : FW.ACSDevice() ? FW.ACSDevice()->DACFrequency() : TestFreq;
    const auto& RefEl = Ext ? static_cast<jx::instrument::TAmplifier&>(*FW.Ref()->Shunts[size_t(RefShunt)])
                            : *FW.Ref()->Gains[size_t(RefGain)];
    const auto& TestEl = Ext ? static_cast<jx::instrument::TAmplifier&>(*FW.Test()->Shunts[size_t(DUTShunt)])
                             : *FW.Test()->Gains[size_t(DUTGain)];
    const auto Ppm = [](double A, double B) { return B != 0 ? (A - B) / B * 1e6 : 0.0; };
    const double MaxVolt = FW.ADCMaxVolt();
    const auto Excitation = [MaxVolt](double U) { return MaxVolt != 0 ? std::sqrt(2.0) * U / MaxVolt * 100 : 0.0; };
    QStringList Cells(MeasCols);
    Cells[0] = jx::platform::DateTimeToStr(StartTime);
    Cells[1] = Num(Test);
    Cells[2] = Num(Freq);
    Cells[3] = S->Cells(2, actRow);
    Cells[4] = S->Cells(3, actRow);
    Cells[5] = S->Cells(4, actRow);
    Cells[6] = Num(RefEl.GainFact);
    Cells[7] = S->Cells(5, actRow);
    Cells[8] = S->Cells(6, actRow);
    Cells[9] = S->Cells(7, actRow);
    Cells[10] = Num(TestEl.GainFact);
    Cells[11] = Num(Ref);
    Cells[12] = Num(Dut);
    Cells[13] = Num(Phi);
    Cells[14] = Num((TestEl.Phase - RefEl.Phase) * cDeg);
    Cells[15] = Num(Ref != 0 ? (Ref - Dut) / Ref * 1e6 : 0.0);
    Cells[16] = Num(Ppm(Ref, Test));
    Cells[17] = Num(Ppm(Dut, Test));
    Cells[18] = Num(Excitation(V.URefSensorEff1st));
    Cells[19] = Num(Excitation(V.UTestSensorEff1st));
    Cells[20] = Num(V.Frequency) + QStringLiteral(" Hz");
    Cells[21] = S->Cells(8, actRow);
    G->SetRows(Row, Cells);
    G->GridToCopyStr();
    G->SetModified(true);
    G->SaveAsCSV(G->FileName(), cSep, false, false, true);
    for (auto* N : {navMeas, navMeasExt})
        N->DataChanged();
    (Ext ? ctMeasExt : ctMeas)->DoChange(this);
}

// ---- the factor calculation -------------------------------------------------------------------

void TJXCalibFrame::SetupCalc(TCalibFactorCalc& C)
{
    C.OnStatus = [this](const QString& S) { ShowStatus(0, S); };
    C.OnSettingsChanged = [this] { FW.SettingsChanged(true, 0); };
    C.OnUseValues = [this](std::optional<double> F) {
        if (F)
            FW.SetCalFrequency(*F);
        // Taken: from now on the configuration stores the new values.
        KeepStoredFactors(false);
        FW.SettingsChanged(true, 0);
        LoadCalFactors();
    };
    C.OnStorePermanently = [this] {
        StoreCalFactors();
        FW.SettingsChanged(true, 0);
    };
    C.OnDiscard = [this] { CopyFactors(); };
}

void TJXCalibFrame::CalcCalibration()
{
    TCalibFactorCalc C(*FW.Ref(), *FW.Test());
    SetupCalc(C);
    C.InternTable = TableOf(sgMeas);
    C.CalcCalibration();
}

void TJXCalibFrame::CalcExtCalibration()
{
    TCalibFactorCalc C(*FW.Ref(), *FW.Test());
    SetupCalc(C);
    C.DatronTable = TableOf(sgMeasExt);
    C.CalcExtCalibration();
}

// ---- chart ------------------------------------------------------------------------------------

QString TJXCalibFrame::ChartStatistics(jx::touchui::TFChart* AChart)
{
    jx::touchui::TCalcResults R;
    if (!AChart || !AChart->CalcSelected(R))
        return QString();
    const QString U = AChart->YUnit();
    return Format(QStringLiteral("Nr: %s Min: %s Max: %s Mean: %s StdDev: %s"),
                  {QString::number(R.Count), ChartNumber(R.Min, U), ChartNumber(R.Max, U), ChartNumber(R.Mean, U),
                   ChartNumber(R.StdDev, U)});
}

void TJXCalibFrame::ChartAfterDraw(jx::touchui::TFChart* C)
{
    const QString S = ChartStatistics(C);
    // The statistics below the bottom axis, left of the X column label: not
    // across the plot.
    QGraphicsSimpleTextItem*& Item = C == ctMeas ? FStatsItem[0] : FStatsItem[1];
    if (!Item)
        Item = new QGraphicsSimpleTextItem(C->chart());
    const QRectF Plot = C->chart()->plotArea();
    const QPointF At = C->XSelBtn ? QPointF(4, C->XSelBtn->y() + 2) : Plot.bottomLeft() + QPointF(4, 20);
    if (Item->text() != S)
        Item->setText(S);
    if (Item->pos() != At)
        Item->setPos(At);
    if (C->AxisY() && C->AxisY()->titleText() != C->GetYTitle())
        C->AxisY()->setTitleText(C->GetYTitle());
}

} // namespace jx::views
