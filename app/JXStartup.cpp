#include "app/JXStartup.h"
#include "app/JXHelp.h"
#include "app/JXFileManagerHost.h"

#include "instrument/FWUnitGlobals.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "platform/Process.h"
#include "platform/MessageIds.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace jx::app {

using jx::touchui::TPanelButton;

bool TJXStartup::FirstStart = true;

namespace {
TPanelButton* Button(QWidget* P, const char* Name, const QString& Caption)
{
    auto* B = new TPanelButton(P);
    B->setObjectName(QString::fromLatin1(Name));
    B->SetCaption(Caption);
    B->setMinimumSize(110, 40);
    return B;
}

// Centres a window on the screen's work area.
void CentreOnScreen(QWidget* W)
{
    if (const QScreen* S = QGuiApplication::primaryScreen()) {
        QRect R = W->frameGeometry();
        R.moveCenter(S->availableGeometry().center());
        W->move(R.topLeft());
    }
}
} // namespace

TJXWarmupDlg::TJXWarmupDlg(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("JXWarmupDlg"));
    setWindowTitle(QStringLiteral("Warmup Message"));
    resize(399, 188);
    CentreOnScreen(this);
    auto* L = new QVBoxLayout(this);
    lbInfo = new QLabel(this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    L->addWidget(lbInfo, 1);
    bnCancel = Button(this, "bnCancel", QStringLiteral("Cancel"));
    bnCancel->OnClick = [this](TPanelButton*) { bnCancelClick(); };
    L->addWidget(bnCancel, 0, Qt::AlignRight);
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, [this] { Timer1Timer(); });
    FTimer.start();
    SetEndTime();
    // A system that has warmed up already closes the dialog at once.
    if (WarmupFinished())
        QTimer::singleShot(0, this, &QDialog::accept);
    ShowInfo();
}

void TJXWarmupDlg::SetEndTime()
{
    // Counted from the start of the system: its up time is the tick count,
    // taken without the 32-bit wrap, so that a system that has run for
    // 49.7 days is not asked to warm up again.
    const double UpSeconds = double(jx::platform::GetTickCount64() / 1000);
    EndTime = jx::platform::Now() + (WarmUpDuration - UpSeconds) / 86400.0;
}

bool TJXWarmupDlg::WarmupFinished() const
{
    return jx::platform::Now() > EndTime;
}

void TJXWarmupDlg::ShowInfo()
{
    // The remaining time in whole seconds, none once it has run out.
    const double Remaining = std::max(0.0, std::round((EndTime - jx::platform::Now()) * 86400.0)) / 86400.0;
    lbInfo->setText(jx::platform::Format(
        QStringLiteral("For achieving the accuracy of the system, \r\nit is necessary to warm up the system for %d "
                       "Minutes.\r\n\r\nYou can cancel this dialog to continue with reduced accuracy.\r\n\r\n"
                       "Remaining time: %s\r\n\r\n"),
        {WarmUpDuration / 60, jx::platform::FormatDateTime(QStringLiteral("h:mm:ss"), Remaining)}));
}

void TJXWarmupDlg::Timer1Timer()
{
    if (WarmupFinished()) {
        accept();
        return;
    }
    ShowInfo();
}

TJXStartup::TJXStartup(IJXInstrument& AFW, QWidget* AMainWindow) : QDialog(nullptr), FW(AFW), FMainWindow(AMainWindow)
{
    setObjectName(QStringLiteral("JXStartup"));
    // Texts the form fills in at run time stay out of the language files.
    setProperty("Tag", 98);
    // No border and no border icons.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(497, 379);
    CentreOnScreen(this);
    {
        QPalette Pal = palette();
        Pal.setColor(QPalette::Window, QColor(241, 241, 237));
        setPalette(Pal);
    }
    auto* L = new QVBoxLayout(this);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setProperty("Tag", 98); // its text is the model's name, not one for a language file
    Image1->setMinimumHeight(150);
    Image1->setAlignment(Qt::AlignCenter);
    // The form keeps its size whatever the panel shows.
    Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Image1->setWordWrap(true);
    L->addWidget(Image1, 1);
    auto* G = new QGridLayout;
    auto Row = [&](int R, const char* CaptionName, const QString& Caption, QLabel*& Value, const char* Name) {
        auto* C = new QLabel(Caption, this);
        if (CaptionName)
            C->setObjectName(QString::fromLatin1(CaptionName));
        G->addWidget(C, R, 0);
        Value = new QLabel(this);
        Value->setObjectName(QString::fromLatin1(Name));
        Value->setProperty("Tag", 98);
        G->addWidget(Value, R, 1);
    };
    Row(0, "lbSWVersionTitle", QStringLiteral("Software Version"), lbSWVersion, "lbSWVersion");
    Row(1, "lbSerialNoTitle", QStringLiteral("Serial No."), lbSerialNo, "lbSerialNo");
    Row(2, "lbCalibrationDateTitle", QStringLiteral("Calibration Date"), lbCalibrationDate, "lbCalibrationDate");
    Row(3, "lbFileDateTitle", QStringLiteral("File Date"), lbFileDate, "lbFileDate");
    Row(4, nullptr, QString(), lbOptions, "lbOptions");
    Row(5, nullptr, QString(), lbAmp, "lbAmp");
    L->addLayout(G);
    lbModel = new QLabel(this);
    lbModel->setObjectName(QStringLiteral("lbModel"));
    lbModel->setProperty("Tag", 98);
    L->addWidget(lbModel);
    lbStatusInfo = new QLabel(QStringLiteral("Initialize System .. "), this);
    lbStatusInfo->setObjectName(QStringLiteral("lbStatusInfo"));
    lbStatusInfo->setProperty("Tag", 98);
    L->addWidget(lbStatusInfo);
    auto* B = new QHBoxLayout;
    bnQuickStart = Button(this, "bnQuickStart", QStringLiteral("Quick Measurement"));
    bnFileManager = Button(this, "bnFileManager", QStringLiteral("File Manager"));
    bnHelp = Button(this, "bnHelp", QStringLiteral("Help"));
    bnOK = Button(this, "bnOK", QStringLiteral("OK"));
    for (TPanelButton* b : {bnQuickStart, bnFileManager, bnHelp, bnOK})
        B->addWidget(b);
    L->addLayout(B);
    bnQuickStart->OnClick = [this](TPanelButton*) { bnQuickStartClick(); };
    bnFileManager->OnClick = [this](TPanelButton*) { bnFileManagerClick(); };
    bnHelp->OnClick = [this](TPanelButton*) { bnHelpClick(); };
    bnOK->OnClick = [this](TPanelButton*) { bnOKClick(); };
    Timer1 = new QTimer(this);
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // FormCreate
    bnOK->hide();
    bnHelp->hide();
    bnQuickStart->hide();
    bnFileManager->hide();
    lbModel->hide();
    SetModelInfo();
    lbSWVersion->setText(FW.SWVersion());
    ShowFileDate();
    SetTimerInterval();
    Timer1->start();

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("JXStartupHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });

    LangComponent1 = new jx::foundation::TLangComponent(this);
    LangComponent1->setObjectName(QStringLiteral("LangComponent1"));
    LangComponent1->SetOnLanguageChanged([this](jx::foundation::TLangComponent*) { LangComponent1LanguageChanged(); });
    FW.SubscribeLanguage(LangComponent1);
}

QString TJXStartup::ProgramFileName()
{
    const QString& F = jx::instrument::FWUnit().ProgramFile;
    return F.isEmpty() ? QCoreApplication::applicationFilePath() : F;
}

void TJXStartup::ShowFileDate()
{
    const QFileInfo Fi(ProgramFileName());
    lbFileDate->setText(Fi.exists() ? jx::platform::DateTimeToStr(jx::platform::QDateTimeToDateTime(Fi.lastModified()))
                                    : QString());
}

void TJXStartup::SetTimerInterval()
{
    Timer1->setInterval(FW.IsSimulation() ? 5000 : FW.DeviceCalibrated() ? 2000 : 15000);
}

QString TJXStartup::ModelPictureFile(int AModel)
{
    switch (AModel) {
    case 6105: return QStringLiteral("About6105.bmp");
    case 6106:
    case 6107: return QStringLiteral("About6105a.bmp");
    case 6115: return QStringLiteral("About6115.bmp");
    case 6125:
    case 6126: return QStringLiteral("About6125.bmp");
    case 6145: return QStringLiteral("About6145.bmp");
    case 6146: return QStringLiteral("About6146.bmp");
    default: return QString();
    }
}

void TJXStartup::SetModelInfo()
{
    lbOptions->setText(FW.IsETHDevice() ? QStringLiteral("Ethernet") : FW.ModelName());
    const QString Pic = ModelPictureFile(FW.JXModel());
    // A missing picture file leaves the image empty.
    const QPixmap P = Pic.isEmpty() ? QPixmap()
                                    : QPixmap(QFileInfo(ProgramFileName()).absolutePath() + QLatin1Char('/') + Pic);
    if (P.isNull()) {
        // Without its picture the upper panel names the model, large, rather
        // than standing empty.
        Image1->clear();
        QFont F = font();
        F.setPointSize(std::max(F.pointSize(), 9) * 2);
        F.setBold(true);
        Image1->setFont(F);
        Image1->setText(FW.ModelName());
    } else
        Image1->setPixmap(P);
    lbModel->setVisible(Pic.isEmpty());
    // The power unit's description: the identification answer without its
    // first four fields.
    QString Amp;
    if (FW.IsZavra()) {
        const QStringList F = FW.DeviceIdentification().split(QLatin1Char(','));
        Amp = F.size() > 4 ? F.mid(4).join(QLatin1Char(',')).trimmed() : QString();
    }
    lbAmp->setText(Amp);
}

void TJXStartup::FormShow()
{
    setWindowTitle(FW.ModelName() + QStringLiteral(" Startup"));
    lbModel->setText(FW.JXModelStr());
    lbSerialNo->setText(FW.SerialNr());
    lbCalibrationDate->setText(FW.LastCalibrationDate());
    SetTimerInterval();
    Timer1->start();
}

void TJXStartup::showEvent(QShowEvent* E)
{
    FormShow();
    QDialog::showEvent(E);
}

void TJXStartup::hideEvent(QHideEvent* E)
{
    QDialog::hideEvent(E);
    // The form is hidden for most of the run (and the About box between its
    // showings): its window's picture is freed once the hiding is done.
    QTimer::singleShot(0, this, [this] { ReleaseWindow(); });
}

void TJXStartup::ReleaseWindow()
{
    // The warm-up wait is a window of the form's own: both stay while it runs.
    if (isVisible() || WarmupDlg || (!windowHandle() && !backingStore()))
        return;
    destroy(true, true);
}

void TJXStartup::LangComponent1LanguageChanged()
{
    lbSWVersion->setText(FW.SWVersion());
    ShowFileDate();
    SetModelInfo();
}

void TJXStartup::HandleMessage(jx::platform::TMessage& M)
{
    using namespace jx::views;
    switch (M.Msg) {
    case WM_STARTUP_FINISHED:
        StartupFinished();
        break;
    case WM_STARTUP_MESSAGE:
        lbStatusInfo->setText(M.Data.toString());
        // The identification answer may have arrived meanwhile.
        if (lbAmp->text().isEmpty())
            SetModelInfo();
        // Painted at once, while the start-up goes on.
        QCoreApplication::processEvents();
        break;
    case WM_STATUS_CHANGED:
        SetModelInfo();
        break;
    default:
        break;
    }
}

void TJXStartup::ShowMainWindow()
{
    if (FMainWindow) {
        FMainWindow->setWindowState(Qt::WindowNoState);
        FMainWindow->show();
    }
}

void TJXStartup::Timer1Timer()
{
    if (!FirstStart)
        return;
    const bool Hidden = FMainWindow && !FMainWindow->isVisible();
    if (Hidden && (FW.IsSimulation() || FW.DeviceConnected())) {
        const bool WarmupOver = !WarmupDlg || WarmupDlg->WarmupFinished();
        if (!(FW.DeviceConnected() && FW.DeviceCalibrated() && WarmupOver))
            return;
    }
    ShowMainWindow();
    FW.PostToPages(jx::WM_STARTUP_FINISHED, 0, 0);
}

void TJXStartup::StartupFinished()
{
    if ((WarmupDlg && WarmupDlg->isVisible()) || !FirstStart)
        return;
    SetModelInfo();
    hide();
    Timer1->stop();
    ShowMainWindow();
    if (!FW.IsZavra() && !FW.IsSimulation()) {
        WarmupDlg = new TJXWarmupDlg(this);
        if (!WarmupDlg->WarmupFinished()) {
            if (OnWarmupShow)
                OnWarmupShow(*WarmupDlg);
            else
                WarmupDlg->exec();
        }
        delete WarmupDlg;
        WarmupDlg = nullptr;
        ReleaseWindow();
    }
    FirstStart = false;
    switch (FW.StartupMode()) {
    case smQuick: bnQuickStartClick(); break;
    case smLoadFile: bnFileManagerClick(); break;
    case smLoadLast: LoadLastFile(); break;
    case smSelect:
        // The choice is offered on the form's buttons; the form itself stays
        // closed, so the main window is what the operator sees.
        bnQuickStart->show();
        bnFileManager->show();
        bnHelp->show();
        break;
    }
}

void TJXStartup::bnQuickStartClick()
{
    hide();
    ShowMainWindow();
}

// Both start modes show the main window with the document they opened.
void TJXStartup::bnFileManagerClick()
{
    hide();
    ShowFileManager(true);
    ShowMainWindow();
}

void TJXStartup::LoadLastFile()
{
    hide();
    FileManagerLoadLastFile();
    ShowMainWindow();
}

void TJXStartup::bnHelpClick()
{
    // The one help road of the program, at the page the main window's help opens as well.
    ShowInstructionsManual(FW.HelpFile(), FW.ModelName(),
                           OnOpenDocument ? OnOpenDocument : [](const QString& F) {
                               return jx::platform::OpenPdfAtPage(F, IJXInstrument::HelpStartPage);
                           });
}

int TJXStartup::ShowAbout()
{
    hide();
    bnOK->show();
    bnHelp->show();
    bnQuickStart->hide();
    bnFileManager->hide();
    lbStatusInfo->clear();
    const int Result = exec();
    // Only the start-up waits on the timer.
    Timer1->stop();
    return Result;
}

} // namespace jx::app
