// The start-up form on its own: when its timer shows the main window, the
// start-up finish with the warm-up wait and the start modes, the model
// information, the progress texts, the Help button. The form reads a
// scripted view of the simulated instrument data module and talks on a bus
// of its own, so the program's windows stay out of it.
#include "AppFixture.h"
#include "app/JXHelp.h"

#include "app/JXStartup.h"
#include "platform/NotifyTarget.h"
#include "platform/MessageIds.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PagesOnList.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTimer>

using namespace jx::app;
using namespace jx::apptest;

namespace {

// Answers the form's questions from plain fields. What is not overridden, such as ModelName() or
// SerialNr(), comes from the base class over the real data module.
class TScriptedInstrument : public jx::testsupport::TPagesOnList<TJXFWInstrument> {
public:
    using TPagesOnList::TPagesOnList;
    // The overrides read these fields at the moment of the call, so a change also reaches a form
    // that already exists, the next time it asks.
    bool Sim = false, Connected = false, Calibrated = false, Zavra = false, ETH = true;
    int Model = 6107;
    TJXStartupMode Mode = smQuick;
    QString Id, Help;

    bool IsSimulation() const override { return Sim; }
    bool DeviceConnected() const override { return Connected; }
    bool DeviceCalibrated() const override { return Calibrated; }
    bool IsZavra() const override { return Zavra; }
    bool IsETHDevice() const override { return ETH; }
    int JXModel() const override { return Model; }
    TJXStartupMode StartupMode() const override { return Mode; }
    QString DeviceIdentification() const override { return Id; }
    QString HelpFile() const override { return Help; }
};

// The whole program is started first and its own forms are silenced; then FI takes the data
// module's place for the form under test. Form and Finished both listen on FI's bus, so a finish
// sent there is handled by the form and counted by the test. The tests script FI, call MakeForm
// and drive the form by its handlers or by bus messages.
class StartupFormTest : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        Start({"/SIM", "/6145"});
        // The program's own start-up is over; its form waits for nothing.
        Main().Startup->Timer1->stop();
        // The About box is a TJXStartup too, so a tick of its timer could interfere with the tests
        // in the same way.
        Program->AboutBox()->Timer1->stop();
        Main().hide();
        // The flag is static and shared by the forms of this class. A finish clears it, so it has
        // to be set again before a form can go through a first start.
        TJXStartup::FirstStart = true;
        FI = std::make_unique<TScriptedInstrument>(FW());
        // Counts only finish messages; other traffic on the bus is ignored.
        Finished.SetHandler([this](jx::platform::TMessage& M) {
            if (M.Msg == jx::WM_STARTUP_FINISHED)
                ++FinishCount;
        });
        FI->Bus.RegisterHWND(&Finished);
    }
    void TearDown() override
    {
        // The form refers to FI and is registered on its bus, so it goes first; FI is built on the
        // program's data module, so it goes before the base class takes the program down.
        Form.reset();
        FI.reset();
        TAppFixture::TearDown();
    }
    TJXStartup& MakeForm()
    {
        // The new form is built before the assignment deletes the old one. References from an
        // earlier MakeForm are invalid afterwards, so loops take a new one for each case.
        Form = std::make_unique<TJXStartup>(*FI, &MainWindow);
        FI->Bus.RegisterHWND(Form->Handle());
        // A warm-up wait is cancelled at once unless a test looks at it.
        Form->OnWarmupShow = [](TJXWarmupDlg& D) { D.bnCancel->Click(); };
        return *Form;
    }

    std::unique_ptr<TScriptedInstrument> FI;
    QWidget MainWindow;
    jx::platform::TNotifyTarget Finished;
    int FinishCount = 0;
    std::unique_ptr<TJXStartup> Form;
};

} // namespace

TEST_F(StartupFormTest, TimerShowsTheMainWindowOnceTheUnitIsReady)
{
    struct TCase {
        const char* Name;
        bool Sim, Connected, Calibrated, MainVisible;
        bool Shown;
    };
    // Without a connection there is no calibration to wait for and the window is shown at once; a
    // connected unit holds it back until it is calibrated.
    const TCase Cases[] = {
        {"simulation waits for the constructor's finish", true, false, false, false, false},
        {"unit not connected at all", false, false, false, false, true},
        {"unit connected, still calibrating", false, true, false, false, false},
        {"unit connected and calibrated", false, true, true, false, true},
        {"main window already visible", true, false, false, true, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FI->Sim = C.Sim;
        FI->Connected = C.Connected;
        FI->Calibrated = C.Calibrated;
        MainWindow.setVisible(C.MainVisible);
        FinishCount = 0;
        TJXStartup& F = MakeForm();
        // The tick is called directly, so no case waits for the timer's real interval.
        F.Timer1Timer();
        Pump();
        EXPECT_EQ(MainWindow.isVisible(), C.Shown);
        // The form's own finish handling ran as well (it is on the bus).
        EXPECT_EQ(FinishCount, C.Shown ? 1 : 0);
        EXPECT_EQ(TJXStartup::FirstStart, !C.Shown);
        // The flag outlives the form, so a case that showed the window would otherwise stop the
        // next one.
        TJXStartup::FirstStart = true;
        MainWindow.hide();
    }
}

TEST_F(StartupFormTest, TimerIntervalFollowsTheUnitsState)
{
    struct TCase { bool Sim, Calibrated; int Interval; };
    // Simulation gives 5 s, a calibrated unit 2 s and one that is not calibrated 15 s. The
    // interval is already set by the constructor, as the form is never shown here.
    for (const TCase C : {TCase{true, false, 5000}, TCase{false, true, 2000}, TCase{false, false, 15000}}) {
        FI->Sim = C.Sim;
        FI->Calibrated = C.Calibrated;
        TJXStartup& F = MakeForm();
        EXPECT_TRUE(F.Timer1->isActive());
        EXPECT_EQ(F.Timer1->interval(), C.Interval);
    }
}

TEST_F(StartupFormTest, AfterTheFirstFinishTheTimerDoesNothing)
{
    FI->Sim = false; // not connected: a tick would show the main window
    TJXStartup& F = MakeForm();
    // Cleared only after the form is made, so its timer was set up as on a first start and the
    // tick itself has to notice the flag.
    TJXStartup::FirstStart = false;
    F.Timer1Timer();
    Pump();
    EXPECT_FALSE(MainWindow.isVisible());
    EXPECT_EQ(FinishCount, 0);
}

TEST_F(StartupFormTest, WarmupWaitOnlyForModelsThatNeedIt)
{
    struct TCase {
        const char* Name;
        bool Sim, Zavra;
        uint64_t UpMs;
        bool Shown;
    };
    // The limit is 30 minutes, or 1800000 ms, of system uptime. 600000 ms is 10 minutes and leaves
    // the 0:20:00 checked below; 1900000 ms is past the limit and leaves no wait.
    const TCase Cases[] = {
        {"6105 ten minutes after the system start", false, false, 600000, true},
        {"Zavra model", false, true, 600000, false},
        {"simulation", true, false, 600000, false},
        {"system up for more than 30 minutes", false, false, 1900000, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        jx::platform::TManualClock Up(C.UpMs, 46000.5);
        // Declared after Up and so destroyed before it: the override never outlives the clock it
        // refers to.
        jx::platform::TClockOverride O(Up);
        FI->Sim = C.Sim;
        FI->Zavra = C.Zavra;
        FI->Model = C.Zavra ? 6145 : 6105;
        TJXStartup::FirstStart = true;
        TJXStartup& F = MakeForm();
        F.show();
        QString Info;
        bool MainShownBefore = false;
        int Shows = 0;
        // Replaces the handler from MakeForm, so it has to cancel the dialog itself or the wait
        // would go on.
        F.OnWarmupShow = [&](TJXWarmupDlg& D) {
            ++Shows;
            Info = D.lbInfo->text();
            MainShownBefore = MainWindow.isVisible();
            D.bnCancel->Click();
        };
        F.StartupFinished();
        EXPECT_EQ(Shows, C.Shown ? 1 : 0);
        if (C.Shown) {
            EXPECT_TRUE(Info.contains("Remaining time: 0:20:00")) << Info.toStdString();
            EXPECT_TRUE(MainShownBefore) << "the main window is shown before the wait";
        }
        EXPECT_EQ(F.WarmupDlg, nullptr) << "the dialog is freed after the wait";
        EXPECT_FALSE(TJXStartup::FirstStart);
        EXPECT_TRUE(MainWindow.isVisible());
        MainWindow.hide();
    }
}

TEST_F(StartupFormTest, FinishDuringTheWarmupWaitAndAfterItChangesNothing)
{
    jx::platform::TManualClock Up(600000, 46000.5);
    jx::platform::TClockOverride O(Up);
    FI->Model = 6105;
    TJXStartup& F = MakeForm();
    // Without the handler the dialog is left to run its own event loop.
    F.OnWarmupShow = nullptr;
    F.show();
    bool WasVisible = false, FirstStartDuringWait = false;
    // The real modal dialog: while it is open a further finish arrives,
    // then the operator cancels.
    QTimer::singleShot(0, &F, [&] {
        ASSERT_NE(F.WarmupDlg, nullptr);
        WasVisible = F.WarmupDlg->isVisible();
        // The flag is read right after this call, so the test relies on the bus delivering the
        // message before it returns.
        FI->Bus.SendNotifyAll(jx::WM_STARTUP_FINISHED, 0, 0);
        FirstStartDuringWait = TJXStartup::FirstStart;
        F.WarmupDlg->bnCancel->Click();
    });
    // Returns only when the dialog is closed. The single shot queued above runs inside the
    // dialog's event loop and presses Cancel there.
    F.StartupFinished();
    EXPECT_TRUE(WasVisible);
    EXPECT_TRUE(FirstStartDuringWait) << "the second finish was ignored while the dialog was open";
    EXPECT_FALSE(TJXStartup::FirstStart);
    EXPECT_TRUE(MainWindow.isVisible());
    // A later finish neither shows the form nor opens another wait.
    MainWindow.hide();
    FI->Bus.SendNotifyAll(jx::WM_STARTUP_FINISHED, 0, 0);
    EXPECT_FALSE(MainWindow.isVisible());
    EXPECT_FALSE(F.isVisible());
}

TEST_F(StartupFormTest, StartModes)
{
    // Select mode puts the choice on the form's buttons; the form stays closed.
    struct TCase { TJXStartupMode Mode; bool FormOffersChoice; };
    for (const TCase C : {TCase{smQuick, false}, TCase{smLoadFile, false}, TCase{smLoadLast, false},
                          TCase{smSelect, true}}) {
        SCOPED_TRACE(int(C.Mode));
        // Simulation keeps the warm-up wait out, so the file manager is the only modal dialog to
        // expect.
        FI->Sim = true;
        FI->Mode = C.Mode;
        TJXStartup::FirstStart = true;
        TJXStartup& F = MakeForm();
        F.show();
        // The file-manager mode shows the file manager modally: closed here.
        QString Modal;
        // StartupFinished blocks while the file manager is open, but its event loop still serves
        // this timer. Polling is needed because the dialog exists only some time after the call.
        QTimer Closer;
        Closer.setInterval(20);
        QObject::connect(&Closer, &QTimer::timeout, [&] {
            if (auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                Modal = D->objectName();
                D->reject();
            }
        });
        Closer.start();
        F.StartupFinished();
        Pump();
        Closer.stop();
        // Checks both directions: the file manager appears in its mode and stays away in the
        // others.
        EXPECT_EQ(Modal == QStringLiteral("JXFileManager"), C.Mode == smLoadFile);
        EXPECT_TRUE(MainWindow.isVisible());
        EXPECT_FALSE(F.isVisible());
        // The form is hidden by now, so isVisible() would be false for any button; isVisibleTo
        // tells whether it would show together with the form.
        EXPECT_EQ(F.bnQuickStart->isVisibleTo(&F), C.FormOffersChoice);
        EXPECT_EQ(F.bnFileManager->isVisibleTo(&F), C.FormOffersChoice);
        EXPECT_EQ(F.bnHelp->isVisibleTo(&F), C.FormOffersChoice);
        EXPECT_FALSE(F.bnOK->isVisibleTo(&F));
        EXPECT_FALSE(F.Timer1->isActive());
        if (C.FormOffersChoice) {
            // The finish has already shown the main window, so it is hidden first to see what the
            // button does.
            MainWindow.hide();
            F.bnQuickStartClick();
            EXPECT_TRUE(MainWindow.isVisible()) << "Quick Measurement shows the main window";
        }
        MainWindow.hide();
    }
}

TEST_F(StartupFormTest, ModelInformation)
{
    // A picture for the 6105; none delivered for the 6145.
    QImage Pic(40, 20, QImage::Format_RGB32);
    Pic.fill(Qt::darkBlue);
    // The model number is part of the file name, so this one picture serves the 6105 only.
    ASSERT_TRUE(Pic.save(ProgramDir + "/About6105.bmp", "BMP"));
    struct TCase {
        const char* Name;
        int Model;
        bool Zavra, ETH;
        const char* Id;
        bool Picture, ModelText;
        const char* Options;
        const char* Amp;
    };
    // The amplifier text begins after the fourth comma, runs to the end and is trimmed: from
    // "Kestrow,6145,123,2.1, PA 3 kVA, 50 Hz " comes "PA 3 kVA, 50 Hz", its own comma kept. The
    // 6105, no Zavra model, shows none although its fifth field is filled, and three fields give
    // an empty text.
    const TCase Cases[] = {
        {"picture delivered", 6105, false, true, "Kestrow,6105,123,1.0,ignored", true, false, "Ethernet", ""},
        {"picture missing", 6145, true, true, "Kestrow,6145,123,2.1, PA 3 kVA, 50 Hz ", false, false, "Ethernet",
         "PA 3 kVA, 50 Hz"},
        {"model without picture", 6085, false, false, "", false, true, nullptr, ""},
        {"short identification", 6146, true, false, "Kestrow,6146,1", false, false, nullptr, ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FI->Model = C.Model;
        FI->Zavra = C.Zavra;
        FI->ETH = C.ETH;
        FI->Id = QString::fromLatin1(C.Id);
        TJXStartup& F = MakeForm();
        EXPECT_EQ(!F.Image1->pixmap().isNull(), C.Picture);
        // No message box for a missing picture; the panel names the model instead of standing empty.
        EXPECT_EQ(F.Image1->text(), C.Picture ? QString() : FI->ModelName());
        EXPECT_EQ(F.lbModel->isVisibleTo(&F), C.ModelText);
        // Without Ethernet the label shows the model name in place of an option.
        EXPECT_EQ(F.lbOptions->text(), C.Options ? QString::fromLatin1(C.Options) : FI->ModelName());
        EXPECT_EQ(F.lbAmp->text(), QString::fromLatin1(C.Amp));
    }
}

TEST_F(StartupFormTest, ProgressTextsAndTheLateIdentification)
{
    // Only a Zavra model shows the amplifier text, so the late identification would be invisible
    // without this.
    FI->Zavra = true;
    FI->Model = 6145;
    TJXStartup& F = MakeForm();
    EXPECT_EQ(F.lbStatusInfo->text(), QStringLiteral("Initialize System .. "));
    EXPECT_TRUE(F.lbAmp->text().isEmpty());
    // The identification answer arrives with a later progress text.
    FI->Id = QStringLiteral("Kestrow,6145,1,2, Power Unit 4 kVA");
    FI->Bus.SendNotifyAll(jx::WM_STARTUP_MESSAGE, 0, 0, QStringLiteral("Calibrate Ref Channel"));
    EXPECT_EQ(F.lbStatusInfo->text(), QStringLiteral("Calibrate Ref Channel"));
    EXPECT_EQ(F.lbAmp->text(), QStringLiteral("Power Unit 4 kVA"));
}

TEST_F(StartupFormTest, CaptionAndFieldsOnShow)
{
    TJXStartup& F = MakeForm();
    // Stopped by hand so that the active timer at the end can only come from show().
    F.Timer1->stop();
    F.show();
    EXPECT_EQ(F.windowTitle(), FI->ModelName() + QStringLiteral(" Startup"));
    EXPECT_EQ(F.lbSerialNo->text(), FI->SerialNr());
    EXPECT_EQ(F.lbCalibrationDate->text(), FI->LastCalibrationDate());
    EXPECT_EQ(F.lbSWVersion->text(), FI->SWVersion());
    EXPECT_FALSE(F.lbFileDate->text().isEmpty()) << "the program file's date";
    EXPECT_TRUE(F.Timer1->isActive()) << "showing sets the timer again";
}

TEST_F(StartupFormTest, HelpOpensTheManualWhenThereIsOne)
{
    const QString Manual = ProgramDir + "/Manual6105a.pdf";
    QFile M(Manual);
    ASSERT_TRUE(M.open(QIODevice::WriteOnly));
    M.write("%PDF-1.4\n");
    M.close();
    struct TCase { QString Help; int Opened; };
    for (const TCase& C : {TCase{Manual, 1}, TCase{ProgramDir + "/missing.pdf", 0}, TCase{QString(), 0}}) {
        FI->Help = C.Help;
        TJXStartup& F = MakeForm();
        QStringList Opened;
        // Takes the place of the real opening, so no viewer is started and the path can be
        // checked.
        F.OnOpenDocument = [&](const QString& A) {
            Opened << A;
            return true;
        };
        // The count runs on over the cases, so only its growth from here tells whether this click
        // said something.
        const int Asked = Ui.QuestionCount();
        F.bnHelpClick();
        // Must be an ASSERT: first() on an empty list below would be invalid.
        ASSERT_EQ(Opened.size(), C.Opened);
        if (C.Opened) {
            EXPECT_EQ(Opened.first(), Manual);
        }
        // The one help road: a missing manual is said, as the main window says it.
        EXPECT_EQ(Ui.QuestionCount() > Asked, C.Opened == 0);
        if (C.Opened == 0)
            EXPECT_EQ(Ui.LastQuestion().Text, NoManualText(C.Help));
    }
}

namespace {
// One language: its application file with the given sections and its common file.
void WriteLanguage(const QString& AFolder, const QString& AName, const QString& ASections)
{
    const QString Files[2][2] = {
        {AName + ".lan",
         QStringLiteral("[6105a]\nLanguage=\"%1\"\nVersion=1.0.0\nCommonLanguageFile=\"%1.ori\"\n").arg(AName) + ASections},
        {AName + ".ori", QStringLiteral("[Common]\nLanguage=\"%1\"\n").arg(AName)}};
    for (const auto& F : Files) {
        QFile Out(AFolder + F[0]);
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // replace() changes its string in place, so it works on a copy of the constant table
        // entry.
        Out.write(QString(F[1]).replace("\n", "\r\n").toUtf8());
    }
}
} // namespace

TEST_F(StartupFormTest, LanguageChangeTranslatesTheAboutBoxAndKeepsItsValues)
{
    // The closing slash is needed, as WriteLanguage puts the file name straight behind the folder.
    const QString Lang = Tmp.Path() + "/Language/";
    QDir().mkpath(Lang);
    WriteLanguage(Lang, "English", QString());
    // A translation that also carries the value labels' design texts.
    WriteLanguage(Lang, "German",
                  "[JXStartup]\nlbSWVersionTitle.Caption=\"Software-Version\"\nlbSWVersion.Caption=\"0.0\"\n"
                  "lbFileDate.Caption=\"\"\n");
    jx::foundation::TLangManager* LM = FW().LM();
    ASSERT_NE(LM, nullptr);
    LM->SetLanguageFolder(Lang);
    // The position depends on the list the manager built from the folder, so it is looked up by
    // name; -1 for a missing language is caught before SetLanguage.
    const int German = int(LM->LanguageList().indexOf(QStringLiteral("German")));
    ASSERT_GE(German, 0);
    TJXStartup* About = Program->AboutBox();
    FW().SetLanguage(German);
    Pump();
    EXPECT_EQ(About->findChild<QLabel*>("lbSWVersionTitle")->text(), QStringLiteral("Software-Version"));
    // The translation file sets this label to "0.0" and the date to an empty text, so both checks
    // fail if the values are not filled in again after translating.
    EXPECT_EQ(About->lbSWVersion->text(), FW().Config().SWVersion()) << "the version is shown again after the translation";
    EXPECT_FALSE(About->lbFileDate->text().isEmpty());
}

// Hidden for the rest of the run, the form gives its window's picture back;
// shown again (the About box, a second start) it is the same form.
TEST_F(StartupFormTest, HiddenFormFreesItsWindowAndWorksWhenShownAgain)
{
    FI->Sim = true;
    // Select mode changes which buttons are shown, a state that has to survive the release of the
    // window.
    FI->Mode = smSelect;
    TJXStartup& F = MakeForm();
    F.show();
    Pump();
    ASSERT_NE(F.windowHandle(), nullptr);
    ASSERT_NE(F.backingStore(), nullptr);
    F.StartupFinished();
    // The window is released from the event loop after the hiding, so the checks below need this
    // Pump.
    Pump();
    EXPECT_FALSE(F.isVisible());
    EXPECT_TRUE(MainWindow.isVisible());
    EXPECT_EQ(F.windowHandle(), nullptr) << "no native window while hidden";
    EXPECT_EQ(F.backingStore(), nullptr) << "no backing store while hidden";
    // isHidden reads the button's own hidden flag, so it works while the form itself is not
    // visible.
    EXPECT_FALSE(F.bnQuickStart->isHidden()) << "the select mode's buttons are kept";

    // Made again when it is shown again: caption, fields and timer as on a first show.
    FI->Sim = false;
    F.show();
    Pump();
    EXPECT_TRUE(F.isVisible());
    EXPECT_NE(F.windowHandle(), nullptr);
    EXPECT_NE(F.backingStore(), nullptr);
    EXPECT_EQ(F.windowTitle(), FI->ModelName() + QStringLiteral(" Startup"));
    EXPECT_EQ(F.lbSerialNo->text(), FI->SerialNr());
    // Simulation was switched off while the form was hidden and the unit is not calibrated: 15 s,
    // where a value kept from the first show would be 5 s.
    EXPECT_EQ(F.Timer1->interval(), 15000) << "the unit's state as it is now";
    EXPECT_TRUE(F.Timer1->isActive());
    EXPECT_EQ(F.size(), QSize(497, 379));
    const QImage Picture = F.grab().toImage();
    // A pixel close to the lower left corner, where the form's background has to be drawn again.
    EXPECT_EQ(Picture.pixelColor(2, Picture.height() - 2), QColor(241, 241, 237)) << "painted as before";
    F.hide();
    Pump();
    EXPECT_EQ(F.backingStore(), nullptr);
}

TEST_F(StartupFormTest, WarmupWaitKeepsTheFormsWindowUntilItEnds)
{
    jx::platform::TManualClock Up(600000, 46000.5); // ten minutes after the system start
    jx::platform::TClockOverride O(Up);
    FI->Model = 6105; // a model that warms up, outside simulation
    TJXStartup& F = MakeForm();
    F.show();
    Pump();
    bool CreatedDuringWait = false;
    F.OnWarmupShow = [&](TJXWarmupDlg& D) {
        Pump(); // the release the hiding asked for runs meanwhile
        // The form is already hidden here, but the dialog it owns is open, so the release has to
        // be put off instead of dropped.
        CreatedDuringWait = F.windowHandle() != nullptr;
        D.bnCancel->Click();
    };
    F.StartupFinished();
    EXPECT_TRUE(CreatedDuringWait) << "the warm-up dialog's owner keeps its window while it waits";
    Pump();
    EXPECT_EQ(F.windowHandle(), nullptr) << "freed once the wait is over";
}

// Works on the plain fixture, because the subject is the program's own About box with the real
// data module.
TEST_F(TAppFixture, AboutBoxShownTwiceIsFreedBetweenItsShowings)
{
    Start({"/SIM", "/6145"});
    Pump();
    EXPECT_FALSE(Main().Startup->isVisible());
    EXPECT_EQ(Main().Startup->backingStore(), nullptr) << "the start-up form after the start";
    TJXStartup* About = Program->AboutBox();
    ShowOn(pgSetup);
    for (int i = 0; i < 2; ++i) {
        // Set only in the callback, so the check after the click also proves that the box was
        // really open.
        bool Painted = false;
        // Queued before the click, so it runs while the box is open and closes it from inside.
        QTimer::singleShot(0, About, [About, &Painted] {
            Painted = About->backingStore() != nullptr && !About->grab().isNull();
            EXPECT_TRUE(About->bnOK->isVisible());
            EXPECT_TRUE(About->lbStatusInfo->text().isEmpty());
            About->bnOKClick();
        });
        Main().bnF4Click();
        Pump();
        EXPECT_TRUE(Painted) << "showing " << i;
        EXPECT_FALSE(About->isVisible());
        EXPECT_EQ(About->backingStore(), nullptr) << "after showing " << i;
    }
}
