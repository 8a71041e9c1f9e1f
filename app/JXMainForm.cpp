#include "app/JXMainForm.h"

#include "app/JXAlarmLine.h"
#include "app/ControlFrame.h"
#include "app/JX1394InfoFrames.h"
#include "app/JXQVOXSettings.h"
#include "app/JXVoltageSelectors.h"
#include "app/JXFileManagerHost.h"

#include "app/JXFWInstrument.h"
#include "document/DocRenderer.h"
#include "document/QVXML.h"
#include "views/JXAnalysisFrame.h"
#include "views/JXCalibration.h"
#include "views/JXFileLists.h"
#include "sequence/ui/JXCatchValue.h"
#include "sequence/ui/JXCmdInfo.h"
#include "sequence/ui/JXSequencerWindow.h"

#include "app/JXSetup.h"
#include "app/JXFWSetupInstrument.h"
#include "app/JXHelp.h"
#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/DelphiFormat.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "touchui/AscEdit.h"
#include "touchui/NumEdit.h"
#include "touchui/StateButton.h"
#include "platform/MessageIds.h"
#include "views/ViewsServices.h"
#include "platform/ui/WindowPlacement.h"

#include <algorithm>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QScreen>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace jx::app {

using namespace jx::foundation;
using namespace jx::views;
using jx::touchui::TPanelButton;
using jx::platform::Format;

int TJXMainForm::PageMemory[2] = {pgSetup, pgETHInfo};

namespace {

const QString Section = QStringLiteral("JXMain");

struct TFace { const char* Caption; int Image; };

void Faces(TPanelButton* B, std::initializer_list<TFace> L)
{
    for (const TFace& F : L)
        B->AddState(QString::fromLatin1(F.Caption), F.Image);
}

// The tabs: their names in the language files and their English captions.
const char* const TabNames[8] = {"tbSetup", "tbManual", "tbSequence", "tbAnalysis",
                                 "tb1394Info", "tbScope", "tbCalibration", "tbDataHistory"};
const char* const TabCaptions[8] = {"Setup", "Manual", "Sequence", "Analysis",
                                    "ETH Info", "Scope", "Calibration", "Data History"};

// The tab of a page that is made when it is first shown; the page fills it.
QWidget* PageHolder(QWidget* Parent, const char* Name)
{
    auto* W = new QWidget(Parent);
    W->setObjectName(QString::fromLatin1(Name));
    auto* L = new QVBoxLayout(W);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    return W;
}

QWidget* Placeholder(QWidget* Parent, const char* Name, const QString& Text)
{
    auto* W = new QWidget(Parent);
    W->setObjectName(QString::fromLatin1(Name));
    auto* L = new QVBoxLayout(W);
    auto* Lb = new QLabel(Text, W);
    Lb->setAlignment(Qt::AlignCenter);
    L->addWidget(Lb);
    return W;
}

// The title bar's and the alarm line's colours: bold text on a gradient from
// top to bottom, yellow on red while the high voltage is on (and for alarms),
// white on blue otherwise. Set as palette colours, not as a style sheet, so
// that the bar is not restyled by a style of its own.
void SetBarColours(QLabel* ALabel, bool AHighVoltage)
{
    QLinearGradient G(0, 0, 0, 1);
    G.setCoordinateMode(QGradient::ObjectBoundingMode);
    if (AHighVoltage) {
        G.setColorAt(0, QColor(255, 0, 0));
        G.setColorAt(0.5, QColor(128, 0, 0));
        G.setColorAt(1, QColor(81, 0, 0));
    } else {
        G.setColorAt(0, QColor(117, 116, 255));
        G.setColorAt(0.5, QColor(0, 0, 255));
        G.setColorAt(1, QColor(0, 0, 128));
    }
    QPalette Pal = ALabel->palette();
    Pal.setBrush(QPalette::Window, QBrush(G));
    Pal.setColor(QPalette::WindowText, AHighVoltage ? QColor(Qt::yellow) : QColor(Qt::white));
    ALabel->setPalette(Pal);
    ALabel->setAutoFillBackground(true);
    QFont F = ALabel->font();
    F.setBold(true);
    ALabel->setFont(F);
}

} // namespace

// ---- main window ---------------------------------------------------------------------------

TJXMainForm::TJXMainForm(IJXInstrument& AFW) : QWidget(nullptr), FFW(AFW)
{
    setObjectName(QStringLiteral("JXMainForm"));
    setProperty("Tag", 98); // the caption is composed at run time (title bar)
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(800, 600);
    // Never larger than the screen, whatever a text asks for.
    if (const QScreen* S = QGuiApplication::primaryScreen())
        setMaximumSize(S->geometry().size());
    setWindowTitle(FFW.ModelName());
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    Main->setSpacing(0);

    auto* Title = new QWidget(this);
    Title->setFixedHeight(22);
    auto* TL = new QHBoxLayout(Title);
    TL->setContentsMargins(0, 0, 0, 0);
    TL->setSpacing(0);
    esTitleBar = new QLabel(Title);
    esTitleBar->setObjectName(QStringLiteral("esTitleBar"));
    esTitleBar->setProperty("Tag", 98);
    esTitleBar->setMinimumWidth(1); // a long title is cut off; the window keeps its width
    esAlarms = new QLabel(Title);
    esAlarms->setObjectName(QStringLiteral("esAlarms"));
    esAlarms->setFixedWidth(178);
    SetBarColours(esAlarms, true);
    esAlarms->hide();
    TL->addWidget(esTitleBar, 1);
    TL->addWidget(esAlarms);
    auto TitleButton = [&](const char* Name, const QString& Caption) {
        auto* B = new TPanelButton(Title);
        B->setObjectName(QString::fromLatin1(Name));
        B->SetCaption(Caption);
        B->setFixedSize(37, 22);
        return B;
    };
    bnScreenShot = TitleButton("bnScreenShot", QStringLiteral("[o]"));
    bnHelp = TitleButton("bnHelp", QStringLiteral("?"));
    bnMinimize = TitleButton("bnMinimize", QStringLiteral("_"));
    bnClose = TitleButton("bnClose", QStringLiteral("X"));
    // Face 0 is the button itself (an "X" where the image list has no picture);
    // a tap opens the ways to close ("Exit to Windows", "Shut Down ") in a
    // popup below it, so the narrow title button never has to show them.
    Faces(bnClose, {{"X", 0}, {"Exit to Windows", 0}, {"Shut Down ", 0}});
    bnClose->SetPopupButton(true);
    bnClose->SetPopup(true);
    for (TPanelButton* B : {bnScreenShot, bnHelp, bnMinimize, bnClose})
        TL->addWidget(B);
    Main->addWidget(Title);

    // The live views read the data module through its signal source.
    jx::views::IJXSignalSource& Sig = *FFW.SignalSource();
    JXMeasDataFrame1 = new TJXMeasDataFrame(this, Sig, 0);
    JXMeasDataFrame2 = new TJXMeasDataFrame(this, Sig, 1);
    for (TJXMeasDataFrame* D : {JXMeasDataFrame1, JXMeasDataFrame2}) {
        D->BuildUserList();
        D->LoadSettings();
    }
    Main->addWidget(JXMeasDataFrame1);
    Main->addWidget(JXMeasDataFrame2);

    PageControl = new jx::touchui::TXPPageControl(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setTabPosition(QTabWidget::East);
    // The window fits the instrument's 800 x 600 screen: a page wider than its
    // tab is cut at the right instead of widening the window.
    PageControl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The setup page works on the instrument data module through its own adapter.
    if (auto* FWI = dynamic_cast<TJXFWInstrument*>(&FFW))
        Pages[pgSetup] = JXSetupFrame1 = new TJXSetupFrame(PageControl, std::make_unique<TJXFWSetupInstrument>(*FWI));
    else
        Pages[pgSetup] = Placeholder(PageControl, "JXSetupFrame1", QStringLiteral("Setup"));
    JXManualFrame1 = new TJXManualFrame(PageControl, FFW);
    JXManualFrame1->IsSequenceRunning = [this] { return SequenceRunning(); };
    Pages[pgManual] = JXManualFrame1;
    JXSequenceFrame1 = new TJXSequenceFrame(PageControl, FFW);
    Pages[pgSequence] = JXSequenceFrame1;
    SequenceML = JXSequenceFrame1->ML;
    IsSequenceRunning = [this] { return JXSequenceFrame1->IsSequenceRunning(); };
    if (auto* FWI = dynamic_cast<TJXFWInstrument*>(&FFW))
        static_cast<TJXFWSignalSource*>(FWI->SignalSource())->IsSequenceRunning = [this] { return SequenceRunning(); };
    StartSequence = [this] { JXSequenceFrame1->StartSequence(); };
    StopSequence = [this] { JXSequenceFrame1->StopSequence(); };
    ContinueSequence = [this] { JXSequenceFrame1->ContinueSequence(); };
    // The setup page's stray-capacitance measurement runs as a sequence.
    if (JXSetupFrame1) {
        JXSetupFrame1->SequenceHooks.SetFileNameSave = [this](const QString& F) { JXSequenceFrame1->FileNameSave = F; };
        JXSetupFrame1->SequenceHooks.LoadSeqFile = [this](const QString& F) { return JXSequenceFrame1->LoadSeqFile(F); };
        JXSetupFrame1->SequenceHooks.SetCell = [this](int C, int R, const QString& T) {
            JXSequenceFrame1->sgSequence->SetCells(C, R, T);
        };
    }
    JXSequenceFrame1->OnCmdInfoDialog = [this](const QString& APicture, const QString& AText, bool AIsInfo,
                                               QString& AOut) {
        if (!CmdInfo)
            CmdInfo = new jx::sequence::ui::TJXCmdInfo(this);
        auto* D = static_cast<jx::sequence::ui::TJXCmdInfo*>(CmdInfo);
        D->SetPicture(APicture, AText, AIsInfo);
        const int R = D->exec();
        AOut = D->Text();
        return R == 1 ? 1 : 2; // closing the window counts as Break
    };
    JXSequenceFrame1->OnShowSequencer = [this] {
        if (!JXSequenceFrame1->Sequencer)
            return;
        if (!SequencerWindow)
            SequencerWindow = new jx::sequence::ui::TJXSequencerWindow(this, *JXSequenceFrame1->Sequencer);
        auto* W = static_cast<jx::sequence::ui::TJXSequencerWindow*>(SequencerWindow);
        W->Refresh();
        W->show();
        W->raise();
    };
    JXSequenceFrame1->OnCreateCatchValue = [this]() -> std::unique_ptr<jx::sequence::ICatchValue> {
        return std::make_unique<jx::sequence::ui::TJXCatchValue>(this, FFW.CFGFileName());
    };
    JXAnalysisFrame1 = new jx::views::TJXAnalysisFrame(PageControl, FFW, FFW.Document(), &FFW,
                                                       FFW.CFGFileName());
    Pages[pgAnalysis] = JXAnalysisFrame1;
    AnalysisML = JXAnalysisFrame1->ML;
    // The title says "(modified)" exactly while the document has unsaved
    // changes: it follows every change of the document's saved state.
    if (jx::document::TQVXML* Doc = FFW.Document())
        connect(Doc, &jx::document::TQVXML::SavedStateChanged, this, &TJXMainForm::SetTitleBar);
    // The service pages ETH Info and Scope are made when they are first shown.
    if (dynamic_cast<TJXFWInstrument*>(&FFW)) {
        Pages[pgETHInfo] = PageHolder(PageControl, "tb1394Info");
        FDeferred[pgETHInfo] = true;
    } else
        Pages[pgETHInfo] = Placeholder(PageControl, "JX1394InfoFrame1", QStringLiteral("ETH Info"));
    Pages[pgScope] = new QWidget(PageControl);
    Pages[pgScope]->setObjectName(QStringLiteral("tbScope"));
    FDeferred[pgScope] = true;
    // The calibration page works on the instrument data module itself and is
    // made when it is first shown; the program's calibrator is made here and
    // stopped with the instrument as the start requires.
    if (auto* Unit = FFW.CalibrationUnit()) {
        FCalibrator = new jx::views::TJXCalibrator(this);
        jx::views::TJXCalibFrame::StartIdle(Unit->RunUnit(), *FCalibrator);
        Pages[pgCalibration] = PageHolder(PageControl, "tbCalibration");
        FDeferred[pgCalibration] = true;
    } else
        Pages[pgCalibration] = Placeholder(PageControl, "JXCalibFrame1", QStringLiteral("Calibration"));
    JXLogFrame1 = new jx::views::TJXLogFrame(PageControl, Sig);
    Pages[pgDataHistory] = JXLogFrame1;
    // The raw-data trigger level follows the scope page.
    ScopeTriggerLevel = [this](double& U, double& I) {
        BuildPage(pgScope);
        JXScopeFrame1->GetTriggerLevel(U, I);
    };
    for (int i = 0; i < 8; ++i)
        PageControl->addTab(Pages[i], QString::fromLatin1(TabCaptions[i]));
    Main->addWidget(PageControl, 1);
    auto ListHooks = [this](TJXMeasList& L) {
        L.OnRecordTimerDialog = [this](int& S, bool& E) { return OnRecordTimerDialog && OnRecordTimerDialog(S, E); };
        L.OnSignalAnalysis = [this] { ToggleSignalAnalysis(); };
    };
    for (TJXMeasList* L : {SequenceML, AnalysisML})
        ListHooks(*L);
    // The manual page makes its list when it is first shown; made under
    // remote control, its controls are locked like the rest.
    JXManualFrame1->OnListMade = [this, ListHooks](TJXMeasList& L) {
        ListHooks(L);
        if (FRemoteShown) {
            EnableForRemote(true);
            SetFunctionKeys();
        }
    };
    if (JXManualFrame1->ML)
        ListHooks(*JXManualFrame1->ML);

    auto* Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(50);
    auto* PL = new QHBoxLayout(Panel1);
    PL->setContentsMargins(4, 3, 4, 3);
    for (int i = 0; i < 6; ++i) {
        bnF[i] = new TPanelButton(Panel1);
        bnF[i]->setObjectName(QStringLiteral("bnF%1").arg(i + 1));
        bnF[i]->setMinimumSize(100, 44);
        bnF[i]->WordWrap = true; // faces such as "File      Manager" take two lines
        PL->addWidget(bnF[i]);
    }
    Faces(bnF[0], {{"High Voltage  ON", 27}, {"HV OFF", 28}, {"Start Sequence", 27}, {"", -1}, {"Hold", 34}, {"Run", 9}});
    Faces(bnF[1], {{"High Voltage  OFF", 28}, {"Stop Sequence", 28}, {"Meas Start", 9}, {"Meas Stop", 10}, {"", -1},
                   {"Heating Off", 28}, {"Heating On", 15}, {"", -1}});
    Faces(bnF[2], {{"Start at    Selected", 72}, {"Service      Setup  ", 31}, {"Main", 17}, {"", -1},
                   {"Signal Analysis", 123}});
    Faces(bnF[3], {{"About", 58}, {"Device Settings", 33}, {"", -1}, {"", -1}, {"More  Analysis", 49},
                   {" Extd. Noise Reduction", 50}, {" Extd. Noise Reduction", 51}});
    Faces(bnF[4], {{"", -1}, {"Hold", 34}, {"Run", 9}, {"Noise Calibration", 132}, {"Resonating Inductor", 133},
                   {"User Configuration", 31}});
    Faces(bnF[5], {{"File      Manager", 88}, {"Toolbox", 24}, {"Toolbox", 25}});
    Main->addWidget(Panel1);

    bnF[0]->OnClick = [this](TPanelButton*) { bnF1Click(); };
    bnF[1]->OnClick = [this](TPanelButton*) { bnF2Click(); };
    bnF[2]->OnClick = [this](TPanelButton*) { bnF3Click(); };
    bnF[2]->OnMouseDown = [this](TPanelButton*, QMouseEvent*) { F3KeyStarted = jx::platform::GetTickCount() + 3000; };
    bnF[3]->OnClick = [this](TPanelButton*) { bnF4Click(); };
    bnF[4]->OnClick = [this](TPanelButton*) { bnF5Click(); };
    bnF[5]->OnClick = [this](TPanelButton*) { bnF6Click(); };
    bnClose->OnClick = [this](TPanelButton*) { bnCloseClick(); };
    bnMinimize->OnClick = [this](TPanelButton*) { showMinimized(); };
    bnHelp->OnClick = [this](TPanelButton*) { bnHelpClick(); };
    bnScreenShot->OnClick = [this](TPanelButton*) { bnScreenShotClick(); };
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int I) {
        BuildPage(I);
        PageControlChange();
    });

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("JXMainFormHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
    qApp->installEventFilter(this);

    // Each page is translated from a section of its own.
    for (int i = 0; i < 8; ++i)
        if (!FDeferred[i])
            AddPageLangComponent(Pages[i]);
    LangComponent1 = new jx::foundation::TLangComponent(this);
    LangComponent1->setObjectName(QStringLiteral("LangComponent1"));
    LangComponent1->SetOnLanguageChanged([this](jx::foundation::TLangComponent*) { LangComponent1LanguageChanged(); });
    FFW.SubscribeLanguage(LangComponent1);
    // The views' own dialogs: translated in the same language, their help is the manual's.
    jx::views::SetViewsLanguage({[this](jx::foundation::TLangComponent* C) { FFW.SubscribeLanguage(C); },
                                 [this](const QString& ASection, const QString& AName, QString& AValue) {
                                     return FFW.MakeText(ASection, AName, AValue);
                                 }});
    jx::foundation::SetHelpHandler([W = QPointer<TJXMainForm>(this)](int) {
        if (W)
            W->bnHelpClick();
    });

    // Creation order: settings, keys, start-up form, bus registration.
    ToolBar = 0;
    LoadSettings();
    PageControlChange();
    DoUpdate();
    SetTitleBar();
    SetFunctionKeys();
    Startup = new TJXStartup(FFW, this);
    Startup->show();
    FFW.RegisterPage(FHandle);
    if (JXCalibFrame1)
        FFW.RegisterPage(JXCalibFrame1->Handle());
    if (JX1394InfoFrame1)
        FFW.RegisterPage(JX1394InfoFrame1->Handle());
    FFW.RegisterPage(JXSequenceFrame1->Handle());
    FFW.RegisterPage(SequenceML->Handle());
    FFW.RegisterPage(JXAnalysisFrame1->Handle());
    FFW.RegisterPage(JXManualFrame1->Handle());
    FFW.RegisterPage(JXManualFrame1->ListHandle());
    if (JXSetupFrame1)
        FFW.RegisterPage(JXSetupFrame1->Handle());
    FFW.RegisterPage(JXMeasDataFrame1->Handle());
    FFW.RegisterPage(JXMeasDataFrame2->Handle());
    FFW.RegisterPage(Startup->Handle());
    FFW.RegisterPage(JXLogFrame1->Handle());
    if (JXScopeFrame1)
        FFW.RegisterPage(JXScopeFrame1->Handle());
    if (ControlFrame1)
        FFW.RegisterPage(ControlFrame1->Handle());
    // The voltage selector (when the settings made it) registers itself when
    // it is created; it takes its place last.
    if (auto* VS = dynamic_cast<TJXVoltageSelector*>(VoltageSelector.data())) {
        FFW.UnRegisterPage(VS->Handle());
        FFW.RegisterPage(VS->Handle());
    }
    FPagesRegistered = true;
    PageControlChange();
    FFW.NotifyPages(WM_STARTUP_INIT, 0, 0);
    // The lists show the open document.
    FFW.NotifyPages(WM_DOC_READ, 1, 0);
    FFW.SettingsChanged(false, 0);
    FFW.PostToPages(WM_STATUS_CHANGED, 0, 0);
    if (FFW.UserMode() == usrNormal && ActivePage() > pgAnalysis)
        ShowPage(pgManual);
    if (FFW.IsSimulation())
        FFW.PostToPages(WM_STARTUP_FINISHED, 0, 0);
    F3KeyStarted = 0;
}

TJXMainForm::~TJXMainForm()
{
    qApp->removeEventFilter(this);
    FFW.NotifyPages(WM_DOC_WRITE, 0, 0);
    StoreSettings();
    FFW.UnRegisterAllPages();
    jx::views::SetViewsLanguage({});
    delete Startup;
    delete DataView;
    delete VoltageSelector;
}

jx::foundation::TLangComponent* TJXMainForm::AddPageLangComponent(QWidget* APage)
{
    auto* C = new jx::foundation::TLangComponent(APage);
    FFW.SubscribeLanguage(C);
    PageLangComponents << C;
    return C;
}

QWidget* TJXMainForm::BuildPage(int AIndex)
{
    if (AIndex < 0 || AIndex > pgDataHistory)
        return nullptr;
    if (!FDeferred[AIndex])
        return Pages[AIndex];
    FDeferred[AIndex] = false;
    auto* FWI = dynamic_cast<TJXFWInstrument*>(&FFW);
    QWidget* Holder = Pages[AIndex];
    QList<jx::platform::TNotifyTarget*> Handles;
    if (AIndex == pgETHInfo) {
        JX1394InfoFrame1 = new TJX1394InfoFrame(Holder, FWI->LinkInfo());
        // Service staff open the factory calibration record from here.
        JX1394InfoFrame1->OnQVOXSettings = [this] {
            TJXQVOXSetting D(FFW, this);
            D.exec();
        };
        Holder->layout()->addWidget(JX1394InfoFrame1);
        Pages[pgETHInfo] = JX1394InfoFrame1;
        Handles << JX1394InfoFrame1->Handle();
    } else if (AIndex == pgScope) {
        // The scope with the instrument control frame beside it.
        auto* SL = new QHBoxLayout(Holder);
        SL->setContentsMargins(0, 0, 0, 0);
        JXScopeFrame1 = new jx::views::TJXScopeFrame(Holder, *FFW.SignalSource());
        SL->addWidget(JXScopeFrame1, 1);
        auto* Side = new QVBoxLayout;
        if (FWI) {
            ControlFrame1 = new TControlFrame(Holder, FWI->HandControl());
            Side->addWidget(ControlFrame1);
        }
        auto* cbInverse = new QCheckBox(QStringLiteral("Inverse Signal"), Holder);
        cbInverse->setObjectName(QStringLiteral("cbInverse"));
        Side->addWidget(cbInverse);
        Side->addStretch(1);
        SL->addLayout(Side);
        JXScopeFrame1->frScope->MsgWindow = FHandle;
        Handles << JXScopeFrame1->Handle();
        if (ControlFrame1)
            Handles << ControlFrame1->Handle();
    } else if (AIndex == pgCalibration) {
        JXCalibFrame1 = new jx::views::TJXCalibFrame(Holder, *FFW.CalibrationUnit(), FCalibrator);
        Holder->layout()->addWidget(JXCalibFrame1);
        Pages[pgCalibration] = JXCalibFrame1;
        Handles << JXCalibFrame1->Handle();
    }
    jx::foundation::TLangComponent* Lang = AddPageLangComponent(Pages[AIndex]);
    // Made in a tab that is seen: its parts show now, except what hid itself.
    if (Holder->isVisible())
        for (QWidget* W : Holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!W->testAttribute(Qt::WA_WState_ExplicitShowHide))
                W->show();
    // Made before the window registered its pages, the page takes its place in
    // that order; made later, it joins the bus last and catches up with what
    // the other pages have seen: the end of the start-up, the settings and the
    // remote state.
    if (FPagesRegistered) {
        // Translated first, so that what the page writes at run time is not
        // overwritten by its design texts afterwards.
        QCoreApplication::removePostedEvents(Lang);
        jx::platform::SendMessage(Lang, WM_LANGUAGE_CHANGED, 0, 0);
        for (jx::platform::TNotifyTarget* H : Handles) {
            FFW.RegisterPage(H);
            if (FStartupFinished)
                jx::platform::SendMessage(H, WM_STARTUP_FINISHED, 0, 0);
            jx::platform::SendMessage(H, WM_SETTINGS_CHANGED, 0, 0);
            jx::platform::SendMessage(H, WM_STATUS_CHANGED, 0, 0);
        }
        if (FRemoteShown) {
            EnableForRemote(true);
            SetFunctionKeys();
        }
    }
    return Pages[AIndex];
}

namespace {
// Waits while the program goes on processing its messages.
void WaitProcessing(int Ms)
{
    QEventLoop Loop;
    QTimer::singleShot(std::max(0, Ms), &Loop, &QEventLoop::quit);
    Loop.exec();
}
} // namespace

void TJXMainForm::bnHelpClick()
{
    // The manual opens at its page of contents where the reader can be told a page.
    ShowInstructionsManual(FFW.HelpFile(), FFW.ModelName(),
                           OnOpenDocument ? OnOpenDocument : [](const QString& F) {
                               return jx::platform::OpenPdfAtPage(F, IJXInstrument::HelpStartPage);
                           });
}

bool TJXMainForm::OpenWithDesktop(const QString& AFile, const std::function<bool(const QString&)>& AOpen)
{
    std::function<bool(const QString&)> Open = OnOpenDocument ? OnOpenDocument : AOpen;
    if (!Open)
        Open = [](const QString& F) { return jx::platform::OpenDocument(F); };
    const bool Opened = !AFile.isEmpty() && QFileInfo(AFile).isFile() && Open(AFile);
    if (!Opened)
        jx::platform::UiServices().MessageBox(jx::platform::Format(jx::foundation::JXConsts::SErrOpenFile(), {AFile}),
                                              FFW.ModelName(), {jx::platform::mbOK}, jx::platform::mtError,
                                              jx::platform::mbOK);
    return Opened;
}

void TJXMainForm::bnScreenShotClick()
{
    const bool WasStopped = FFW.GetMeasuringStopped();
    FFW.SetMeasuringStopped(true);
    WaitProcessing(ScreenShotSettleMs);
    QWidget* Form = QApplication::activeWindow() ? QApplication::activeWindow() : this;
    const QImage Picture = Form->grab().toImage();
    QByteArray Jpeg;
    {
        QBuffer Buf(&Jpeg);
        Buf.open(QIODevice::WriteOnly);
        Picture.save(&Buf, "JPG", 100);
    }
    WaitProcessing(ScreenShotResumeMs);
    FFW.SetMeasuringStopped(WasStopped);

    const QString Folder = ScreenShotFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                               : ScreenShotFolder;
    QString FileName = jx::foundation::UniqueFileName(QDir(Folder).filePath(QStringLiteral("ScreenShot.jpg")));
    if (!jx::platform::UiServices().SaveFileName(QStringLiteral("Save Screenshot"), QStringLiteral("JPEG|*.JPG"),
                                                 Folder, FileName))
        return;
    if (QFileInfo(FileName).suffix().isEmpty())
        FileName += QStringLiteral(".JPG");
    QString Error;
    if (Jpeg.isEmpty() || !jx::platform::WriteFileAtomic(FileName, Jpeg, &Error))
        jx::platform::UiServices().MessageBox(jx::platform::Format(jx::foundation::JXConsts::SErrOpenFile(), {FileName}),
                                              FFW.ModelName(), {jx::platform::mbOK}, jx::platform::mtError,
                                              jx::platform::mbOK);
}

void TJXMainForm::ShowReport()
{
    // The pages write their data into the document first (the sequence page
    // stores it); the stored document, rendered with the program's style
    // sheet into an HTML file beside it, is the report a browser shows.
    FFW.NotifyPages(WM_DOC_WRITE, 1, 0);
    WaitProcessing(ReportWaitMs);
    const QString Doc = FFW.Document() ? FFW.Document()->GetFileName() : QString();
    QString Html;
    if (!jx::document::TDocRenderer::RenderReportFile(Doc, Html)) {
        jx::platform::UiServices().MessageBox(jx::platform::Format(jx::foundation::JXConsts::SErrOpenFile(), {Doc}),
                                              FFW.ModelName(), {jx::platform::mbOK}, jx::platform::mtError,
                                              jx::platform::mbOK);
        return;
    }
    OpenWithDesktop(Html);
}

void TJXMainForm::LangComponent1LanguageChanged()
{
    // The pages are forms of their own, so the tab captions are read here,
    // each language starting from the English caption.
    for (int i = 0; i < 8; ++i) {
        QString V = QString::fromLatin1(TabCaptions[i]);
        if (!FFW.MakeText(objectName(), QString::fromLatin1(TabNames[i]) + QStringLiteral(".Caption"), V))
            break; // no language manager: the tabs keep their captions
        PageControl->setTabText(i, V);
    }
    // The pages translate their own run-time texts on the bus message.
    FFW.NotifyPages(WM_LANGUAGE_CHANGED, 0, 0);
    PageControlChange();
    SetTitleBar();
    ShowAlarms();
}

void TJXMainForm::LoadSettings()
{
    jx::platform::TMemIniFile Ini(FFW.CFGFileName());
    int Page = Ini.ReadInteger(Section, QStringLiteral("ActivePageIndex"), PageControl->currentIndex());
    FFW.SetInService(Ini.ReadBool(Section, QStringLiteral("InServiceMenu"), false));
    ToolBar = Ini.ReadInteger(Section, QStringLiteral("ToolBar"), 0);
    if (!(FFW.IsSimulation() || FFW.UserMode() == usrExpert))
        ToolBar = 0;
    if (ToolBar == 1 && !VoltageSelector) {
        CreateVoltageSelector();
        if (FFW.UserMode() == usrExpert)
            VoltageSelector->show();
    }
    if (FFW.UserMode() == usrNormal && Page > pgAnalysis) {
        Page = pgSetup;
        FFW.SetInService(false);
    }
    if (Page < 0 || Page > pgDataHistory)
        Page = pgSetup;
    ShowPage(Page);
    JXManualFrame1->LoadSettings();
}

void TJXMainForm::StoreSettings()
{
    jx::platform::TMemIniFile Ini(FFW.CFGFileName());
    Ini.WriteInteger(Section, QStringLiteral("ActivePageIndex"), ActivePage());
    Ini.WriteBool(Section, QStringLiteral("InServiceMenu"), FFW.InService());
    Ini.WriteInteger(Section, QStringLiteral("ToolBar"), ToolBar);
    Ini.UpdateFile();
}

int TJXMainForm::ActivePage() const
{
    return PageControl->currentIndex();
}

void TJXMainForm::ShowPage(int AIndex)
{
    if (AIndex < 0 || AIndex > pgDataHistory)
        return;
    PageControl->setTabVisible(AIndex, true);
    PageControl->setCurrentIndex(AIndex);
}

void TJXMainForm::HandleMessage(jx::platform::TMessage& M)
{
    switch (M.Msg) {
    case WM_NEW_RESULTS:
        break; // the value displays read the reader copy themselves
    case WM_ALARMS_CHANGED:
        // An alarm that has gone enables the switch-on keys again.
        DoUpdate();
        SetFunctionKeys();
        break;
    case WM_STARTUP_FINISHED:
        FStartupFinished = true;
        DoUpdate();
        break;
    case WM_SETTINGS_CHANGED:
        DoUpdate();
        if (M.WParam != 2) {
            FollowRemoteState();
            SetFunctionKeys();
            SetTitleBar();
            StoreSettings();
        }
        break;
    case WM_STATUS_CHANGED: {
        PageControlChange();
        SetFunctionKeys();
        FollowRemoteState();
        SetTitleBar();
        DoUpdate();
        break;
    }
    case WM_FKEYS_CHANGED:
        // A sequence that starts or ends changes the keys and the title
        // (also when the voltage was off already and no status follows).
        SetFunctionKeys();
        SetTitleBar();
        break;
    case WM_DOC_READ:
        jx::platform::PostMessage(FHandle, WM_SETTINGS_CHANGED, 0, 0);
        break;
    case WM_REPORT:
        ShowReport();
        break;
    case WM_SHOW_PAGE:
        if (M.WParam >= pgSetup && M.WParam <= pgAnalysis)
            ShowPage(int(M.WParam));
        PageControlChange();
        break;
    case WM_ACCURACY_MESSAGE:
    case WM_NO_SIGNAL_CN:
    case WM_NO_SIGNAL_CX:
        SignalWarning(M.Msg);
        break;
    case WM_TRIGGER_LEVEL: {
        // The scope's voltage trigger level is in percent of full scale; the block's in ADC counts.
        double U = 0, I = 0;
        if (ScopeTriggerLevel)
            ScopeTriggerLevel(U, I);
        FFW.SetRawDataTrgLevel(U * 8388608.0 / 100.0);
        break;
    }
    case WM_ERROR_MESSAGE:
        jx::platform::UiServices().MessageBox(M.Data.toString(), FFW.ModelName(), {jx::platform::mbOK},
                                              jx::platform::mtError, jx::platform::mbOK);
        if (M.LParam == 1)
            close();
        break;
    default:
        break;
    }
}

void TJXMainForm::SignalWarning(uint32_t Msg)
{
    // One dialog per kind at a time; a message that comes while it is open is dropped.
    static bool Busy[3] = {false, false, false};
    const int k = Msg == WM_ACCURACY_MESSAGE ? 0 : Msg == WM_NO_SIGNAL_CN ? 1 : 2;
    if (!isVisible() || Busy[k])
        return;
    Busy[k] = true;
    using namespace jx::platform;
    if (k == 0) {
        const bool Ext = FFW.ExternalACSource();
        const int R = UiServices().MessageBox(Ext ? JXConsts::SErrMsgExtendedAccuracy() : JXConsts::SErrMsgExtendedFilter(),
                                              FFW.ModelName(), {mbOK, mbCancel}, mtConfirmation, mbOK);
        if (R == mrOk) {
            if (!Ext)
                FFW.SetEnableExtAveraging(true);
        } else {
            FFW.SetDiscardAccuracyMsg();
        }
        FFW.ResetAverages();
        FFW.SettingsChanged(false, 0);
    } else {
        const QString Text = k == 1 ? JXConsts::SErrMsgNoSignalAtCn() : JXConsts::SErrNoTestSignal();
        // Anything but a clear Yes switches the high voltage off.
        if (UiServices().MessageBox(Text, FFW.ModelName(), {mbYes, mbNo}, mtWarning, mbNo) == mrYes) {
            if (k == 1)
                FFW.SetDiscardNoSignalMsgCn();
            else
                FFW.SetDiscardNoSignalMsgCx();
        } else {
            FFW.SetHVOn(false);
            if (k == 1 && StopSequence)
                StopSequence();
        }
    }
    Busy[k] = false;
}

void TJXMainForm::EnableForRemote(bool Remote)
{
    EnableComponentsOfClass(this, !Remote,
                            {&jx::touchui::TAscEdit::staticMetaObject, &jx::touchui::TPanelButton::staticMetaObject,
                             &jx::touchui::TNumEdit::staticMetaObject, &jx::touchui::TAscMemo::staticMetaObject,
                             &jx::touchui::TStateButton::staticMetaObject});
    bnClose->setEnabled(true);
}

void TJXMainForm::FollowRemoteState()
{
    // Controls follow the remote state when it changes; the keys are
    // refreshed after, so a key the state disables stays disabled.
    const bool Remote = FFW.RemoteControlled();
    if (Remote == FRemoteShown)
        return;
    FRemoteShown = Remote;
    EnableForRemote(Remote);
    SetFunctionKeys();
}

void TJXMainForm::ArrangeControls()
{
    const int Page = ActivePage();
    const bool HV = FFW.IsHVOn();
    if (FFW.IsZavra() || (Page != pgSetup && Page != pgAnalysis)) {
        JXMeasDataFrame1->setVisible((Page == pgSetup || Page == pgAnalysis) ? HV : true);
        JXMeasDataFrame2->setVisible(!(FFW.IsZavra() || FFW.InService()));
    } else {
        JXMeasDataFrame1->setVisible(HV);
        JXMeasDataFrame2->hide();
    }
}

void TJXMainForm::PageControlChange()
{
    ArrangeControls();
    SetFunctionKeys();
}

void TJXMainForm::SetTitleBar()
{
    QString T = FFW.TitleText();
    if (FFW.RemoteControlled())
        T += QStringLiteral(" -Remote Controlled-");
    if (FFW.IsSimulation())
        T += QStringLiteral(" -Simulated-");
    if (!RemotePortProblem.isEmpty())
        T += QStringLiteral(" -") + RemotePortProblem + QLatin1Char('-');
    if (auto* Doc = FFW.Document()) {
        const QString F = Doc->GetFileName();
        if (!F.isEmpty()) {
            T += QLatin1Char(' ') + ShortenFileName(F, 1, true, Doc->FileExtension(), true);
            if (QFileInfo::exists(F + Doc->XMLSaveExtension))
                T += QStringLiteral("(modified)");
        }
    }
    if (SequenceRunning())
        T += QStringLiteral(" -Running-");
    if (FFW.GetMeasuringStopped())
        T += QStringLiteral(" -Hold");
    setWindowTitle(T);
    esTitleBar->setText(T);
}

void TJXMainForm::DoUpdate()
{
    const bool HV = FFW.IsHVOn();
    if (HV != TitleHVColours || !esTitleBar->autoFillBackground()) {
        TitleHVColours = HV;
        SetBarColours(esTitleBar, HV);
    }
    ArrangeControls();
    ShowAlarms();
}

void TJXMainForm::ShowAlarms()
{
    const QString T = AlarmLineText(FFW.AlarmState(), FFW.IsZavra(), FFW.IsSimulation());
    // The line widens for a longer text (the title beside it gives way).
    esAlarms->setFixedWidth(std::max(178, esAlarms->fontMetrics().horizontalAdvance(T) + 8));
    esAlarms->setText(T);
    esAlarms->setVisible(!T.isEmpty());
}

bool TJXMainForm::HandlesKey(int Key, Qt::KeyboardModifiers Modifiers) const
{
    if (Modifiers == Qt::NoModifier)
        return Key >= Qt::Key_F5 && Key <= Qt::Key_F10;
    if (Modifiers != Qt::AltModifier || ActivePage() != pgManual || FFW.InService())
        return false;
    return Key == Qt::Key_C || (FFW.IsZavra() && (Key == Qt::Key_F || Key == Qt::Key_V));
}

bool TJXMainForm::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers)
{
    if (Modifiers == Qt::NoModifier && Key >= Qt::Key_F5 && Key <= Qt::Key_F10) {
        switch (Key) {
        case Qt::Key_F5: bnF1Click(); break;
        case Qt::Key_F6: bnF2Click(); break;
        case Qt::Key_F7: bnF3Click(); break;
        case Qt::Key_F8: bnF4Click(); break;
        case Qt::Key_F9: bnF5Click(); break;
        case Qt::Key_F10: bnF6Click(); break;
        }
        return true;
    }
    if (Modifiers == Qt::AltModifier && ActivePage() == pgManual && !FFW.InService()) {
        if (FFW.IsZavra()) {
            if (Key == Qt::Key_C) { JXManualFrame1->bnConnection->DoPopup(); return true; }
            if (Key == Qt::Key_F) { JXManualFrame1->edFrequency->setFocus(); return true; }
            if (Key == Qt::Key_V) { JXManualFrame1->edRefVoltage->setFocus(); return true; }
        } else if (Key == Qt::Key_C) {
            JXManualFrame1->bnConnection1->DoPopup();
            return true;
        }
    }
    return false;
}

bool TJXMainForm::eventFilter(QObject* O, QEvent* E)
{
    if (O == esTitleBar) {
        switch (E->type()) {
        case QEvent::MouseButtonPress: esTitleBarMouseDown(static_cast<QMouseEvent*>(E)); return false;
        case QEvent::MouseMove: esTitleBarMouseMove(static_cast<QMouseEvent*>(E)); return false;
        case QEvent::MouseButtonDblClick: esTitleBarDblClick(); return true;
        default: break;
        }
    }
    if (O == esAlarms && E->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(E)->button() == Qt::LeftButton) {
        esAlarmsClick();
        return true;
    }
    // The form's keys come before any shortcut of its controls (the labels'
    // access letters): claimed here, they arrive as key presses.
    if (E->type() == QEvent::ShortcutOverride) {
        auto* W = qobject_cast<QWidget*>(O);
        auto* K = static_cast<QKeyEvent*>(E);
        if (W && W->window() == this && HandlesKey(K->key(), K->modifiers())) {
            E->accept();
            return true;
        }
    }
    // The form previews the keys of all its controls; each acts once per press.
    if (E->type() == QEvent::KeyPress) {
        auto* W = qobject_cast<QWidget*>(O);
        auto* K = static_cast<QKeyEvent*>(E);
        if (W && W->window() == this && !K->isAutoRepeat() && FormKeyDown(K->key(), K->modifiers()))
            return true;
    }
    return QWidget::eventFilter(O, E);
}

void TJXMainForm::bnCloseClick()
{
    // Unstored measurements are asked for first; "Shut Down " asks too: on No
    // or Cancel nothing has been let go and the program goes on.
    const bool ShutDown = bnClose->State() == 2;
    if (!QueryClose())
        return;
    if (ShutDown
        && jx::platform::UiServices().MessageBox(JXConsts::SMsgShutDown(), FFW.ModelName(),
                                                 {jx::platform::mbYes, jx::platform::mbNo}, jx::platform::mtConfirmation,
                                                 jx::platform::mbNo) != jx::platform::mrYes)
        return;
    // The high voltage is off before the device is let go.
    FFW.SetMeasuringStopped(true);
    FFW.SetHVOn(false);
    FFW.CloseDevice();
    if (FFW.RunOnTouchScreen())
        ShowTaskBar(true);
    FClosing = true;
    FFW.PostToPages(WM_CLOSE, 1, 0);
    close();
    if (ShutDown)
        OnShutdownSystem ? OnShutdownSystem() : ShutdownWindows(false);
}

void TJXMainForm::esAlarmsClick()
{
    if (!FFW.IsZavra())
        return;
    FFW.SetEnableExtAveraging(false);
    if (FFW.IsSimulation())
        FFW.PwrAmpResetError(true);
    DoUpdate();
}

void TJXMainForm::esTitleBarMouseDown(QMouseEvent* E)
{
    if (FFW.RunOnTouchScreen()) {
        MoveStart = QPoint(-1, -1);
        return;
    }
    const QScreen* S = screen();
    if (E->button() == Qt::LeftButton && !(S && width() >= S->geometry().width()))
        MoveStart = E->globalPosition().toPoint();
}

void TJXMainForm::esTitleBarMouseMove(QMouseEvent* E)
{
    if (MoveStart == QPoint(-1, -1) || !(E->buttons() & Qt::LeftButton))
        return;
    const QPoint P = E->globalPosition().toPoint();
    QPoint To = pos() + (P - MoveStart);
    MoveStart = P;
    // The title bar stays reachable: left edge left of the total monitor width,
    // top above the total monitor height, less the title bar's height.
    QRect Total;
    for (const QScreen* S : QGuiApplication::screens())
        Total |= S->geometry();
    const int H = esTitleBar->height();
    To.setX(std::min(To.x(), Total.right() + 1 - H));
    To.setY(std::min(To.y(), Total.bottom() + 1 - H));
    move(To);
}

void TJXMainForm::esTitleBarDblClick()
{
    if (!FFW.RunOnTouchScreen())
        bnMaximizeClick();
}

void TJXMainForm::bnMaximizeClick()
{
    const QScreen* S = screen();
    if (!S)
        return;
    if (width() >= S->geometry().width()) {
        if (MoveRect.isValid())
            setGeometry(MoveRect);
    } else {
        MoveRect = geometry();
        setGeometry(QRect(S->availableGeometry().topLeft(), S->geometry().size()));
    }
    ArrangeControls();
    MoveStart = QPoint(-1, -1);
}

void TJXMainForm::showEvent(QShowEvent* E)
{
    QWidget::showEvent(E);
    // On the instrument's own screen the window fills it.
    if (FFW.RunOnTouchScreen())
        if (const QScreen* S = screen())
            setGeometry(QRect(QPoint(0, 0), S->size()));
}

bool TJXMainForm::QueryClose()
{
    return !OnCloseQuery || OnCloseQuery() != 2;
}

void TJXMainForm::closeEvent(QCloseEvent* E)
{
    // A close from the title bar (or the desktop) asks for unstored measurements
    // as the close button does.
    if (!FClosing && !QueryClose()) {
        E->ignore();
        return;
    }
    if (!FClosing) {
        FFW.SetHVOn(false);
        FFW.CloseDevice();
        FClosing = true;
    }
    QWidget::closeEvent(E);
}

} // namespace jx::app
