/*
 * Shows one signal source in a window with four pages: harmonic spectrum, scope, log and filter
 * signals. The constructor builds the widgets, loads the settings and registers three message
 * targets with the source; the destructor removes them. After that HandleMessage drives the
 * display: new results redraw the spectrum and status line, mixed data the filter curves, and a
 * page is drawn only while it is in front. Page and channel changes are stored at once, except
 * while FLoading marks that settings are being read. The filter page can also dump its buffers to
 * numbered files.
 */
#include "views/JXDataViews.h"
#include "views/ViewsServices.h"

#include "foundation/StrTools.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "signal/Harmonics.h"
#include "signal/MatrixFiles.h"
#include "touchui/PanelButton.h"
#include "touchui/XPPageControl.h"
#include "platform/MessageIds.h"
#include "platform/ui/ProgramFont.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

namespace jx::views {

using namespace jx::signal;
using jx::foundation::FloatToUnitStr;

namespace {
const QString Section = QStringLiteral("JXSpectrum");
// DoSpectrum casts the tab index straight to TSpectrumChannel, so the order of these captions must
// match that type.
const char* const ChannelCaptions[4] = {"In (Ref)", "Ix (Test)", "Un", "Noise"};
// RefreshFilters pairs series and signal by index alone, so this order must match its Sources
// table. The last two, 12 and 13, are filled even while hidden.
const char* const FilterNames[14] = {"Series1 CosU1", "Series2 SinU1", "Series3 CosI1", "Series4 SinI1",
                                     "Series5 CosU",  "Series6 SinU",  "Series7 CosI",  "Series8 SinI",
                                     "FastLineSeries4 DatIC", "FastLineSeries6 DatUR", "FastLineSeries5 DatIR",
                                     "FastLineSeries7 Phases", "FastLineSeries1 ResU", "FastLineSeries2 ResI"};
// The dump's files, in writing order.
const char* const DumpNames[11] = {"FullResU-", "FullResI-", "Phases-", "CosU-", "SinU-", "CosI-",
                                   "SinI-",     "CosU1-",    "SinU1-",  "CosI1-", "SinI1-"};

QString SI(double V, const QString& Unit)
{
    return FloatToUnitStr(Unit, 0, 3, V, true, false, 1, false).trimmed();
}

// The caller gets the series through ASeries, but the chart owns it and the axes. The category
// axis starts empty; DoSpectrum gives it the frequencies.
QChart* BarChart(const QString& Title, const QString& LeftTitle, const QString& BottomTitle, QBarSeries*& ASeries,
                 double Min, double Max)
{
    auto* C = new QChart;
    C->setTitle(Title);
    C->legend()->hide();
    // Little frame around the plot: the two charts share the window's height.
    C->setMargins(QMargins(4, 2, 4, 2));
    C->layout()->setContentsMargins(0, 0, 0, 0);
    C->setBackgroundRoundness(0);
    ASeries = new QBarSeries;
    C->addSeries(ASeries);
    auto* X = new QBarCategoryAxis;
    X->setTitleText(BottomTitle);
    auto* Y = new QValueAxis;
    Y->setTitleText(LeftTitle);
    Y->setRange(Min, Max);
    // Both axes have to belong to the chart before the series can be attached to them.
    C->addAxis(X, Qt::AlignBottom);
    C->addAxis(Y, Qt::AlignLeft);
    ASeries->attachAxis(X);
    ASeries->attachAxis(Y);
    return C;
}
} // namespace

TJXDataView::TJXDataView(IJXSignalSource& ASource, QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                          Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint),
      FW(ASource)
{
    setObjectName(QStringLiteral("JXDataView"));
    setWindowTitle(QStringLiteral("Signal Analysis"));
    // The caption bar's help button (and F1) answer with the application's help.
    InstallContextHelp(this, 0);
    resize(738, 466);
    auto* Main = new QVBoxLayout(this);
    // No frame of its own around the pages: with it the window stood taller
    // than the room above the main window's function keys.
    Main->setContentsMargins(0, 0, 0, 0);
    Main->setSpacing(2);
    PageControl1 = new jx::touchui::TXPPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Main->addWidget(PageControl1, 1);

    // SPECTRUM
    tbSpectrum = new QWidget(PageControl1);
    tbSpectrum->setObjectName(QStringLiteral("tbSpectrum"));
    auto* SL = new QGridLayout(tbSpectrum);
    // The charts take the page's height: a narrow margin only.
    SL->setContentsMargins(4, 4, 4, 4);
    // A tab bar without pages: the tabs only choose the channel, and the same two charts serve the
    // four of them.
    pcChannel = new QTabBar(tbSpectrum);
    pcChannel->setObjectName(QStringLiteral("pcChannel"));
    for (const char* C : ChannelCaptions)
        pcChannel->addTab(QString::fromLatin1(C));
    SL->addWidget(pcChannel, 0, 0, 1, 2);
    chAmplitude = BarChart(QStringLiteral("Amplitude Spectrum"), QStringLiteral("% of the 1st Harmonic"),
                           QStringLiteral("Frequency"), srAmplitude, 0, 105);
    // The phase chart stands under the amplitudes, at the same frequencies.
    FChart2 = BarChart(QStringLiteral("Phase Spectrum"), QStringLiteral("Phase \u00B0 (-180\u00B0..180\u00B0)"), QString(),
                       srPhase, -180, 180);
    auto* V1 = new QChartView(chAmplitude, tbSpectrum);
    auto* V2 = new QChartView(FChart2, tbSpectrum);
    // Each plot as high as its turned axis title is long.
    for (QChartView* V : {V1, V2}) {
        const QChart* C = V->chart();
        const QString T = C->axes(Qt::Vertical).value(0)->titleText();
        const int Title = QFontMetrics(C->axes(Qt::Vertical).value(0)->titleFont()).horizontalAdvance(T);
        // A title 150 pixels long gives a minimum height of 230 for the amplitudes and 210 for the
        // phases.
        V->setMinimumHeight(Title + (V == V1 ? 80 : 60));
    }
    SL->addWidget(V1, 1, 0);
    SL->addWidget(V2, 2, 0);
    auto* Info = new QVBoxLayout;
    auto Label = [&](const char* Name, const char* Text) {
        auto* L = new QLabel(QString::fromLatin1(Text), tbSpectrum);
        L->setObjectName(QString::fromLatin1(Name));
        Info->addWidget(L);
        return L;
    };
    lbDistortion = Label("lbDistortion", "Distortion:");
    lbURMS1stTitle = Label("lbURMS1stTitle", "");
    lbUrms1st = Label("lbUrms1st", "--");
    lbURMSTitle = Label("lbURMSTitle", "");
    lbUrmsAll = Label("lbUrmsAll", "--");
    lbHarms = Label("lbHarms", "Harmonics:");
    // DoSpectrum pads the harmonics' columns with blanks, which line up only in a font of fixed
    // width.
    lbHarms->setFont(QFont(jx::platform::ProgramMonoFontFamily()));
    Info->addStretch(1);
    SL->addLayout(Info, 1, 1, 2, 1);
    SL->setColumnStretch(0, 1);
    PageControl1->addTab(tbSpectrum, QStringLiteral("SPECTRUM"));

    // SCOPE
    tbScope = new QWidget(PageControl1);
    tbScope->setObjectName(QStringLiteral("tbScope"));
    auto* ScL = new QVBoxLayout(tbScope);
    JXScopeFrame1 = new TJXScopeFrame(tbScope, FW, QStringLiteral("JXScopeFrame1"));
    JXScopeFrame1->bnNoise->SetCaptionOf(2, QStringLiteral("Line Signal"));
    ScL->addWidget(JXScopeFrame1, 1);
    auto* ScB = new QHBoxLayout;
    bnSimulation = new QPushButton(QStringLiteral("Simulate AC Signal"), tbScope);
    bnSimulation->setObjectName(QStringLiteral("bnSimulation"));
    // Enabled once the program hands over its simulation settings window.
    bnSimulation->setEnabled(false);
    ScB->addWidget(bnSimulation);
    ScB->addStretch(1);
    ScL->addLayout(ScB);
    PageControl1->addTab(tbScope, QStringLiteral("SCOPE"));

    // LOG
    tbLog = new QWidget(PageControl1);
    tbLog->setObjectName(QStringLiteral("tbLog"));
    auto* LL = new QVBoxLayout(tbLog);
    JXLogFrame1 = new TJXLogFrame(tbLog, FW, QStringLiteral("JXLogFrame1"));
    LL->addWidget(JXLogFrame1);
    PageControl1->addTab(tbLog, QStringLiteral("LOG"));

    // Inside Filters
    tbFilters = new QWidget(PageControl1);
    tbFilters->setObjectName(QStringLiteral("tbFilters"));
    auto* FL = new QGridLayout(tbFilters);
    chFilters = new QChart;
    chFilters->legend()->hide();
    for (int i = 0; i < 14; ++i) {
        auto* S = new QLineSeries;
        S->setName(QString::fromLatin1(FilterNames[i]));
        chFilters->addSeries(S);
        FilterSeries[size_t(i)] = S;
    }
    // Called after the series are added, because the default axes are made from the series the
    // chart already has.
    chFilters->createDefaultAxes();
    FL->addWidget(new QChartView(chFilters, tbFilters), 0, 0, 1, 2);
    Memo2 = new QPlainTextEdit(tbFilters);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    FL->addWidget(Memo2, 1, 0, 1, 2);
    cbWriteCalcs = new QCheckBox(QStringLiteral("Write Calculations"), tbFilters);
    cbWriteCalcs->setObjectName(QStringLiteral("cbWriteCalcs"));
    lbFilterMode = new QLabel(tbFilters);
    lbFilterMode->setObjectName(QStringLiteral("lbFilterMode"));
    FL->addWidget(cbWriteCalcs, 2, 0);
    FL->addWidget(lbFilterMode, 2, 1);
    PageControl1->addTab(tbFilters, QStringLiteral("Inside Filters"));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    Main->addWidget(StatusBar1);

    // Connected only after the tabs exist: adding the first tab already emits currentChanged, and
    // the handler would store settings before they were loaded.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) { PageControl1Change(); });
    connect(pcChannel, &QTabBar::currentChanged, this, [this](int) { pcChannelChange(); });
    connect(cbWriteCalcs, &QCheckBox::clicked, this, [this] { cbWriteCalcsClick(); });

    // Creation.
    PhaseData = std::make_unique<TDoubleData>(0, true);
    AmpData = std::make_unique<TDoubleData>(0, true);
    // Harmonics 1, 3, 5 up to 15 by default; LoadSettings below replaces these with stored values.
    StartHarmonic = 1;
    EndHarmonic = 15;
    StepHarmonic = 2;
    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("JXDataViewHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
    // Needs both frames and the tabs in place, since it loads the frames' settings and selects a
    // page and a channel.
    LoadSettings();
    JXScopeFrame1->frScope->MsgWindow = FHandle;
    // Registration comes once the widgets and buffers HandleMessage works with exist, as messages
    // may arrive from here on.
    FW.RegisterPage(FHandle);
    FW.RegisterPage(JXScopeFrame1->Handle());
    FW.RegisterPage(JXLogFrame1->Handle());
    JXLogFrame1->bnLoadRawData->setVisible(FW.IsSimulation());
    JXLogFrame1->DataToFields();
    JXScopeFrame1->frScope->SetScope(scdAll);
}

TJXDataView::~TJXDataView()
{
    // Qt deletes the child widgets after this body, in the base class destructor, so the frames
    // can still be asked for their handles here.
    FW.UnRegisterPage(FHandle);
    FW.UnRegisterPage(JXScopeFrame1->Handle());
    FW.UnRegisterPage(JXLogFrame1->Handle());
}

void TJXDataView::showEvent(QShowEvent* E)
{
    QWidget::showEvent(E);
    // Channels 4 to 6 of the scope frame are not offered in this window.
    for (int i = 4; i < 7; ++i) {
        JXScopeFrame1->cbCh[i]->hide();
        JXScopeFrame1->pnCh[i]->hide();
    }
    // Asked again each time the window is shown, so a change of the expert state takes effect
    // without building the window anew.
    PageControl1->setTabVisible(PageControl1->indexOf(tbFilters), FW.IsExpert());
    tbFilters->setEnabled(FW.IsExpert());
    JXScopeFrame1->cbCh[3]->setVisible(FW.IsZavra());
    JXScopeFrame1->pnCh[3]->setVisible(FW.IsZavra());
    JXScopeFrame1->frScope->SetEnableChannel(3, FW.IsZavra());
    // Lets HandleMessage refresh the simulation button and the filter name through the same path
    // as a change of settings.
    jx::platform::PostMessage(FHandle, WM_SETTINGS_CHANGED, 0, 0);
}

void TJXDataView::changeEvent(QEvent* E)
{
    QWidget::changeEvent(E);
    // Deactivating the window removes the highlight of the active page tab.
    if (E->type() == QEvent::ActivationChange && !isActiveWindow())
        PageControl1->tabBar()->setTabTextColor(PageControl1->currentIndex(), QColor());
}

void TJXDataView::LoadSettings()
{
    // Selecting the page and the channel below calls both change handlers. Without the flag they
    // would write a half loaded state back to the file.
    FLoading = true;
    JXScopeFrame1->LoadSettings();
    JXLogFrame1->LoadSettings();
    jx::platform::TMemIniFile Ini(FW.CFGFileName());
    const int Page = Ini.ReadInteger(Section, QStringLiteral("PageIndex"), 0);
    const int Ch = Ini.ReadInteger(Section, QStringLiteral("SpectrumCh"), 0);
    // The key names must stay the same as in StoreSettings, or values already stored would no
    // longer be found.
    StartHarmonic = Ini.ReadInteger(Section, QStringLiteral("StartHamonic"), 1);
    EndHarmonic = Ini.ReadInteger(Section, QStringLiteral("EndHamonic"), 15);
    StepHarmonic = Ini.ReadInteger(Section, QStringLiteral("StepHamonic"), 2);
    // Stored values are bounded.
    if (StepHarmonic < 1)
        StepHarmonic = 2;
    if (StartHarmonic < 1)
        StartHarmonic = 1;
    if (EndHarmonic < StartHarmonic || EndHarmonic > 1000)
        EndHarmonic = 15;
    // The filter page was added last and is for experts only: with four pages, a stored index of 3
    // becomes 2 for other users. A page added behind it would break this rule.
    const int LastPage = PageControl1->count() - 1;
    PageControl1->setCurrentIndex(std::clamp(Page, 0, FW.IsExpert() ? LastPage : LastPage - 1));
    pcChannel->setCurrentIndex(std::clamp(Ch, 0, pcChannel->count() - 1));
    FLoading = false;
}

void TJXDataView::StoreSettings()
{
    JXLogFrame1->StoreSettings();
    jx::platform::TMemIniFile Ini(FW.CFGFileName());
    Ini.WriteInteger(Section, QStringLiteral("PageIndex"), PageControl1->currentIndex());
    Ini.WriteInteger(Section, QStringLiteral("SpectrumCh"), pcChannel->currentIndex());
    Ini.WriteInteger(Section, QStringLiteral("StartHamonic"), StartHarmonic);
    Ini.WriteInteger(Section, QStringLiteral("EndHamonic"), EndHarmonic);
    Ini.WriteInteger(Section, QStringLiteral("StepHamonic"), StepHarmonic);
    // The entries are held in memory until this call writes them to the file.
    Ini.UpdateFile();
}

void TJXDataView::PageControl1Change()
{
    if (FLoading)
        return;
    QTabBar* Bar = PageControl1->tabBar();
    // The current tab turns blue. An invalid QColor gives the others their normal text colour
    // back.
    for (int i = 0; i < Bar->count(); ++i)
        Bar->setTabTextColor(i, i == Bar->currentIndex() ? QColor(Qt::blue) : QColor());
    StoreSettings();
}

void TJXDataView::pcChannelChange()
{
    if (FLoading)
        return;
    // Only the tabs are coloured here. The charts follow with the next WM_NEW_RESULTS, when
    // DoSpectrum reads the tab index.
    for (int i = 0; i < pcChannel->count(); ++i)
        pcChannel->setTabTextColor(i, i == pcChannel->currentIndex() ? QColor(Qt::blue) : QColor());
    StoreSettings();
}

// Takes the chosen channel from a copied block, finds its harmonics and fills the charts, the text
// and the labels. The bars are relative to the largest harmonic, while q turns raw amplitudes into
// amperes or volts for the text.
void TJXDataView::DoSpectrum()
{
    const RJXgDResults W = FW.WorkingValues();
    double f = W.Frequency;
    // Written as a negated range so that NaN, which fails both comparisons, also ends at 50 Hz.
    if (FW.NoSignal() || !(f >= FW.MinFrequency() && f <= FW.MaxFrequency()))
        f = 50;
    Fundamental = f;
    const TSpectrumChannel Ch = TSpectrumChannel(pcChannel->currentIndex());
    const TSignalBlock B = FW.CopyBlock(true, false);
    // Without a scaled block the last spectrum stays on display.
    if (!B.Scaled)
        return;
    const TDoubleData* Sig = nullptr;
    double q = 1;
    // One count in amperes: with scale 1, a shunt of 0.1 Ohm and 1e6 counts per volt it is 1e-5 A.
    auto Scale = [](double AScale, double AShunt, double AGain) {
        const double D = AShunt * AGain;
        return D != 0 ? AScale / D : 0.0; // no range known: no value rather than counts
    };
    switch (Ch) {
    case spRef:
    case spUn:
        // Both channels use the reference current; spUn derives its voltage from it.
        Sig = B.Scaled->UData;
        q = Scale(FW.RefScale(), FW.RefShunt(), FW.RefCountsPerVolt());
        if (Ch == spUn) {
            // A capacitor's voltage is its current divided by 2 * pi * f * C. With 100 pF at 50 Hz
            // the divisor is 3.14e-8, so 3.14 µA stands for 100 V.
            const double D = 2 * M_PI * f * FW.GetCn();
            q = D != 0 ? q / D : 0;
        }
        break;
    case spTest:
        Sig = B.Scaled->IData;
        q = Scale(FW.TestScale(), FW.TestShunt(), FW.TestCountsPerVolt());
        break;
    case spNoise:
        Sig = B.Scaled->MainsData;
        q = std::ldexp(1.0, -24);
        break;
    }
    // A harmonic end beyond what the block resolves gives the default.
    int End = EndHarmonic;
    // Half the sampling rate is the highest frequency a block can show. With DeltaX = 1/48000 s
    // that is 24 kHz, so at 50 Hz an end of 481 is replaced by 15.
    if (Sig && Sig->DeltaX > 0 && End * f > 0.5 / Sig->DeltaX)
        End = 15;
    const int Step = StepHarmonic >= 1 ? StepHarmonic : 2;
    Percent.clear();
    if (!Sig || !CalcHarmonics(1, End, Step, f, 1, 0, Sig, AmpData.get(), PhaseData.get())) {
        // Clearing also deletes the bar sets; Fill makes new ones at the next success. Percent is
        // already empty, and a Distortion of -1 stands for no value.
        srAmplitude->clear();
        srPhase->clear();
        lbDistortion->setText(QStringLiteral("Distortion: --"));
        Distortion = -1;
        return;
    }
    const bool IsUn = Ch == spUn;
    // q holds the reactance at the fundamental only. It falls with the frequency, so the voltage
    // of harmonic n needs a further division by n.
    auto Amp = [&](int n) { return AmpData->GetValue(n) / (IsUn ? n : 1); };
    double Largest = 0;
    // The values are stored under their harmonic number, counted from 1, so this loop and the next
    // take the same steps as CalcHarmonics.
    for (int n = 1; n <= AmpData->NrOfValids; n += Step)
        Largest = std::max(Largest, Amp(n));
    QList<qreal> ValA, ValP;
    QStringList Cats;
    QString Text;
    double Total = 0, Upper = 0;
    const QString Unit = IsUn ? QStringLiteral("V") : QStringLiteral("A");
    for (int n = 1; n <= AmpData->NrOfValids; n += Step) {
        const double a = Amp(n);
        // The largest harmonic is the 100 % mark, which need not be the fundamental. A signal of
        // zeros gives 0 % instead of a division by zero.
        const double p = Largest == 0 ? 0 : a / Largest * 100;
        Percent.push_back(p);
        ValA << p;
        ValP << PhaseData->GetValue(n) * 180 / M_PI;
        Cats << QString::number(n * AmpData->DeltaX, 'f', 0);
        // p / 100 * Largest is a again, so this is a * q times the root of 2, the same factor the
        // two labels at the end use.
        const double Rms = 2 / std::sqrt(2.0) * p / 100 * q * Largest;
        // The SI number is joined as text: a byte format would lose the micro sign.
        Text += QString::asprintf("%2d. %5.0f Hz ", n, n * f) +
                QStringLiteral("%1").arg(jx::foundation::FloatToStrFmtScale(8, 3, jx::foundation::fkSI, Rms, 1, false), 8) +
                Unit + QString::asprintf(" %6.1f %%", p) + QLatin1Char('\n');
        // Squares are summed in the channel's unit: Total over the listed harmonics, Upper over
        // those above the first. Harmonics that Step leaves out enter neither sum.
        const double r = a * q;
        Total += r * r;
        if (n > 1)
            Upper += r * r;
    }
    // The bar sets are kept; only their values and the categories change.
    auto Fill = [](QBarSeries* Sr, const QString& Name, const QList<qreal>& V) {
        QBarSet* Set = Sr->count() == 1 ? Sr->barSets().first() : nullptr;
        if (!Set) {
            Sr->clear();
            Set = new QBarSet(Name);
            Sr->append(Set);
        }
        // A different number of harmonics replaces the whole set. Otherwise only bars whose value
        // changed are touched, which spares the chart needless redrawing.
        if (Set->count() != V.size()) {
            Set->remove(0, Set->count());
            Set->append(V);
        } else
            for (int i = 0; i < V.size(); ++i)
                if (Set->at(i) != V[i])
                    Set->replace(i, V[i]);
    };
    Fill(srAmplitude, QStringLiteral("Amplitude"), ValA);
    Fill(srPhase, QStringLiteral("Phase"), ValP);
    // The categories are whole hertz, so a small drift of the frequency leaves them equal and the
    // axes are not set again.
    if (Cats != FLastCategories) {
        FLastCategories = Cats;
        for (QChart* C : {chAmplitude, FChart2})
            if (auto* X = qobject_cast<QBarCategoryAxis*>(C->axes(Qt::Horizontal).value(0)))
                X->setCategories(Cats);
    }
    HarmsText = Text;
    // The label changes with every second call only, starting with the second; HarmsText holds the
    // newest text each time.
    if (++SpectrumCalls % 2 == 0)
        lbHarms->setText(QStringLiteral("Harmonics:\n") + Text);
    if (Total == 0) {
        Distortion = -1;
        lbDistortion->setText(QStringLiteral("Distortion: --"));
    } else {
        // Relative to the whole signal, not to the fundamental: a fundamental of 1 with a third
        // harmonic of 0.1 gives sqrt(0.01 / 1.01), shown as 9.950 %.
        Distortion = std::sqrt(Upper / Total) * 100;
        lbDistortion->setText(QStringLiteral("Distortion: ") + QString::number(Distortion, 'f', 3) +
                              QStringLiteral(" %"));
    }
    const QString Title = pcChannel->tabText(pcChannel->currentIndex());
    lbURMS1stTitle->setText(Title + QStringLiteral(" 1st."));
    lbURMSTitle->setText(Title);
    if (IsUn && !(FW.GetCn() > 0)) {
        // Without a reference capacitance there is no voltage across it.
        lbUrms1st->setText(QStringLiteral("--"));
        lbUrmsAll->setText(QStringLiteral("--"));
        return;
    }
    lbUrms1st->setText(SI(2 * Amp(1) * q / std::sqrt(2.0), Unit));
    // q is already contained in Total, so it must not be applied again here as it is for the first
    // harmonic above.
    lbUrmsAll->setText(SI(2 / std::sqrt(2.0) * std::sqrt(Total), Unit));
}

void TJXDataView::UpdateStatus()
{
    // A replay says so: the window's title carries the log frame's caption with the file.
    const QString Title = FW.IsReplayingRawData() && !JXLogFrame1->Caption.isEmpty()
                              ? QStringLiteral("Signal Analysis - ") + JXLogFrame1->Caption
                              : QStringLiteral("Signal Analysis");
    if (windowTitle() != Title)
        setWindowTitle(Title);
    const RJXgDResults W = FW.WorkingValues();
    // SI numbers: the prefix letter stands right before the line's "A".
    const QString Ref = jx::foundation::FloatToStrFmtScale(12, 3, 3, W.IRefEff, 1, false);
    const QString Test = jx::foundation::FloatToStrFmtScale(12, 3, 3, W.ITestEff, 1, false);
    // The currents are joined as text: a byte format would lose the micro sign.
    StatusBar1->showMessage(QString::asprintf("Rn = %g*%g, Rx = %g*%g, ", FW.RefShunt(), FW.RefGain(),
                                              FW.TestShunt(), FW.TestGain()) +
                            QStringLiteral("Ref %1A, Test %2A").arg(Ref, 12).arg(Test, 12));
}

void TJXDataView::RefreshFilters()
{
    // Keeps a second call from refilling the series while the first is still at work.
    if (FFiltersBusy)
        return;
    FFiltersBusy = true;
    // Works on a copy, so the curves and the figures below belong to the same state of the
    // filters.
    const TFilterSignals S = FW.CopyFilterSignals();
    const std::unique_ptr<TDoubleData>* Sources[14] = {&S.CosU1, &S.SinU1, &S.CosI1, &S.SinI1, &S.CosU,
                                                       &S.SinU,  &S.CosI,  &S.SinI,  &S.DatIC, &S.DatUR,
                                                       &S.DatIR, &S.Phases, &S.ResU, &S.ResI};
    for (int i = 0; i < 14; ++i) {
        QLineSeries* Sr = FilterSeries[size_t(i)];
        // ResU and ResI always, the others while their series is shown.
        if (i < 12 && !Sr->isVisible())
            continue;
        QList<QPointF> P;
        // A signal that does not exist leaves P empty, and replace then clears its curve instead
        // of leaving an old one.
        if (const TDoubleData* D = Sources[i]->get()) {
            const int N = std::min(D->NrOfValids, D->NrOfValues);
            P.reserve(N);
            // The values count from 1 but the time from 0: value 1 stands at x = 0, value 2 at
            // DeltaX.
            for (int ii = 1; ii <= N; ++ii)
                P << QPointF((ii - 1) * D->DeltaX, D->GetValue(ii));
        }
        Sr->replace(P);
    }
    const double Diff = S.CosU1 && S.CosI1 ? S.CosU1->RecordTime - S.CosI1->RecordTime : 0;
    // The lower bound keeps the relative difference at the end of the "Mixed" line from dividing
    // by zero.
    const double UT = std::max(std::fabs(S.UTest), 1e-7);
    Memo2->clear();
    Memo2->appendPlainText(QString::asprintf("Diff : %7.7f", Diff));
    // The time difference in samples at 48000 per second: 0.001 s is 48 samples.
    Memo2->appendPlainText(QString::asprintf("DSamp: %7.7f", Diff * 48000));
    Memo2->appendPlainText(QString::asprintf("PhiSensor %7.7f, %7.7f %d", S.PhiSensor * 180 / M_PI,
                                             S.MixedPhiSensor * 180 / M_PI, S.NrOfValids));
    Memo2->appendPlainText(QString::asprintf("Mixed %d Freq %7.2f, URef %7.7f, MUTest %7.7f UTest %7.7f  %7.7f",
                                             S.MixedCount, S.Frequency, S.URef, S.MUTest, S.UTest,
                                             (S.MUTest - S.UTest) / UT));
    Memo2->appendPlainText(QString::asprintf("PhiSensor RunAvg %7.7f, %7.7f,  %d, %7.7f %7.7f", S.RunAvgValue,
                                             S.RunAvgStdDev, S.RunAvgCount, S.RunAvgMixed, S.RunAvgMixedStdDev));
    FFiltersBusy = false;
}

int TJXDataView::NextDumpNumber() const
{
    const QDir D(FW.ProgramFolder());
    int N = 0;
    // A number is taken as soon as one of the eleven files has it, so an incomplete dump is not
    // mixed with a new one. The first gap wins: with dumps 0 and 2 present, the next is 1.
    auto Used = [&](int K) {
        for (const char* Name : DumpNames)
            if (QFile::exists(D.filePath(QString::fromLatin1(Name) + QString::number(K) + QStringLiteral(".prn"))))
                return true;
        return false;
    };
    while (Used(N) && N < 100000)
        ++N;
    return N;
}

void TJXDataView::cbWriteCalcsClick()
{
    // Only checking the box starts a dump. The setChecked calls below do not emit clicked, so
    // clearing the box does not come back here.
    if (!cbWriteCalcs->isChecked() || FDumping || !FW.HasRawData())
        return;
    FDumping = true;
    const QDir D(FW.ProgramFolder());
    const QString Matrix = QStringLiteral("IIRMatrix.PRN");
    // The matrix is loaded before a number is chosen or a file written, so a missing matrix leaves
    // no partial dump behind.
    if (!FW.LoadIIRMatrix(D.filePath(Matrix))) {
        // The dump is not possible; the program goes on.
        jx::platform::UiServices().MessageBox(QLatin1Char('"') + FW.ModelName() +
                                                  QStringLiteral("\" can not start \r\nFollowing file is missing: \"") +
                                                  Matrix + QLatin1Char('"'),
                                              QString(), {jx::platform::mbOK}, jx::platform::mtError,
                                              jx::platform::mbOK);
        cbWriteCalcs->setChecked(false);
        FDumping = false;
        return;
    }
    // Each dump takes the next free number, never overwriting an earlier one.
    const int N = NextDumpNumber();
    const TFilterSignals S = FW.CopyFilterSignals();
    // Same order as DumpNames, since buffer and file name are paired by index.
    const std::unique_ptr<TDoubleData>* Buffers[11] = {&S.FullResU, &S.FullResI, &S.Phases, &S.CosU, &S.SinU, &S.CosI,
                                                       &S.SinI,     &S.CosU1,    &S.SinU1,  &S.CosI1, &S.SinI1};
    for (int i = 0; i < 11; ++i) {
        const QString Name = D.filePath(QString::fromLatin1(DumpNames[i]) + QString::number(N) + QStringLiteral(".prn"));
        // A missing buffer still gets a file, with no values in it, so a dump has its eleven files
        // under one number.
        if (const TDoubleData* B = Buffers[i]->get())
            WriteDoubleDataToFile(Name, *B);
        else
            WriteDoubleDataToFile(Name, TDoubleData(0, true));
    }
    DumpNumber = N;
    cbWriteCalcs->setChecked(false);
    FDumping = false;
}

void TJXDataView::HandleMessage(jx::platform::TMessage& M)
{
    switch (M.Msg) {
    case WM_NEW_RESULTS:
        // The spectrum costs a block copy and a harmonic analysis, so it is worked out only while
        // its page is in front. The status line below is shown under each page and needs only a
        // visible window.
        if (!FW.IsMeasuringStopped() && isVisible() && PageControl1->currentWidget() == tbSpectrum)
            DoSpectrum();
        if (isVisible())
            UpdateStatus();
        break;
    case WM_SETTINGS_CHANGED:
        bnSimulation->setVisible(FW.IsSimulation());
        lbFilterMode->setText(FW.IIRFilterName());
        if (FOnSimulationSettings)
            FOnSimulationSettings();
        break;
    case WM_LOAD_SETTINGS:
        LoadSettings();
        break;
    case jx::WM_MIXED_DATA:
        // Only the filter page uses these signals, so the copying is skipped while it is hidden or
        // measuring is stopped.
        if (!FW.IsMeasuringStopped() && isVisible() && PageControl1->currentWidget() == tbFilters)
            RefreshFilters();
        break;
    default:
        break;
    }
}

void TJXDataView::SetOnSimulation(std::function<void()> A)
{
    // Drops the button's former connections, so a later call replaces the action instead of adding
    // a second one. An empty function leaves the button disabled.
    bnSimulation->disconnect();
    bnSimulation->setEnabled(bool(A));
    if (A)
        QObject::connect(bnSimulation, &QPushButton::clicked, this, [A] { A(); });
}

} // namespace jx::views
