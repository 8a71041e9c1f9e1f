// The main window's function keys F1 to F6: their faces on each page and in
// each state, what a press does, and the password and service access behind them.
#include "app/JXMainForm.h"

#include "app/ControlFrame.h"
#include "app/JXFWInstrument.h"
#include "app/JXFileManagerHost.h"
#include "app/JXServiceAccess.h"
#include "app/JXUserConfig.h"
#include "app/JXVoltageSelectors.h"
#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "platform/UiServices.h"
#include "platform/ui/WindowPlacement.h"
#include "sequence/ui/FmResonance.h"
#include "sequence/ui/JXSequencerWindow.h"
#include "touchui/AscInputForm.h"
#include "touchui/StateButton.h"
#include "views/JXFileLists.h"
#include "views/JXDataViews.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimer>

namespace jx::app {

using namespace jx::foundation;
using namespace jx::views;
using jx::touchui::TPanelButton;
using jx::platform::Format;

namespace {

// Runs its action after every resize of the watched window.
class TResizeHook : public QObject {
public:
    // Becomes a child of AOwner, which deletes it, so the hook needs no owner of its own beyond
    // that object.
    TResizeHook(QObject* AOwner, std::function<void()> AAction) : QObject(AOwner), FAction(std::move(AAction)) {}
    bool eventFilter(QObject* O, QEvent* E) override
    {
        // An event filter runs before the watched widget handles the event itself, so its children
        // are not yet laid out for the new size. The zero timer puts the action off until control
        // is back in the event loop. With the hook as the timer's context, a pending call is
        // dropped if the hook is deleted first.
        if (E->type() == QEvent::Resize || E->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { FAction(); });
        // The base class returns false, so the event still reaches the watched widget.
        return QObject::eventFilter(O, E);
    }

private:
    std::function<void()> FAction;
};

// Pins the button to the single face N. The minimum drops to 0 first so that the range is never
// upside down on the way: from 5..6 to face 3 it goes 0..6, 0..3, 3..3. Setting the maximum to 3
// straight away would leave it below the old minimum 5.
void Fixed(TPanelButton* B, int N)
{
    B->SetStateMin(0);
    B->SetStateMax(N);
    B->SetStateMin(N);
    B->SetState(N);
}

// Lets the button show the faces Min to Max and selects State, which the caller must keep within
// them. The minimum passes through 0 for the same reason as in Fixed.
void Range(TPanelButton* B, int Min, int Max, int State)
{
    B->SetStateMin(0);
    B->SetStateMax(Max);
    B->SetStateMin(Min);
    B->SetState(State);
}

} // namespace

// Derives faces, enabled states and visible tabs afresh from the instrument, the active page and
// ToolBar, so it can be called after any change. Service mode is settled first and returns early;
// otherwise general defaults are set and the branches per page override them, which makes the
// order of the steps matter.
void TJXMainForm::SetFunctionKeys()
{
    // The last button stands for all six: until it exists there is nothing to set.
    if (!bnF[5])
        return;
    TPanelButton *F1 = bnF[0], *F2 = bnF[1], *F3 = bnF[2], *F4 = bnF[3], *F5 = bnF[4], *F6 = bnF[5];
    const bool Remote = FFW.RemoteControlled();
    const bool Zavra = FFW.IsZavra(), Oil = FFW.IsOilTester();
    const bool HV = FFW.IsHVOn(), Hold = FFW.GetMeasuringStopped(), Ext = FFW.ExternalACSource();
    const bool Seq = SequenceRunning();
    const int Page = ActivePage();
    // Both faces of the extended noise reduction carry the same caption: the button
    // also shows itself pressed while it is on.
    F4->SetShowPressed(false);
    // F4 on the sequence and manual pages: face 3 when the model is not Zavra or the AC source is
    // external, otherwise 6 and pressed while extended averaging is on, 5 while it is off.
    auto NoiseFace = [&] {
        if (!Zavra || Ext)
            Fixed(F4, 3);
        else {
            Range(F4, 5, 6, FFW.EnableExtAveraging() ? 6 : 5);
            F4->SetShowPressed(FFW.EnableExtAveraging());
        }
    };
    // Face 2 of the close button exists only on a touch screen outside simulation. Elsewhere a
    // state of 2 is cut to 1, so that it fits the smaller range; states 0 and 1 are kept.
    if (FFW.IsSimulation() || !FFW.RunOnTouchScreen())
        Range(bnClose, 0, 1, bnClose->State() > 1 ? 1 : bnClose->State());
    else
        Range(bnClose, 0, 2, bnClose->State());

    if (FFW.InService()) {
        // Relies on the order of TMainPage: indices 0 to 3 are the operator pages, 4 to 7 the
        // service pages. A page inserted in that enum shifts both loops here and the two below.
        for (int i = 0; i < 4; ++i)
            PageControl->setTabVisible(i, false);
        for (int i = 4; i < 8; ++i)
            PageControl->setTabVisible(i, true);
        if (Zavra || Oil)
            Range(F1, 0, 1, HV ? 1 : 0);
        else
            Range(F1, 4, 5, Hold ? 5 : 4);
        F1->setEnabled(!Remote);
        Range(F2, 2, 3, Hold ? 2 : 3);
        F2->setEnabled((Zavra || Oil) && !Remote);
        Fixed(F3, 2);
        Fixed(F4, 3);
        F4->setEnabled((Zavra || Oil) && !Remote);
        Range(F5, 1, 2, Hold ? 1 : 2);
        Range(F6, 1, 2, ToolBar == 1 ? 1 : 2);
        F6->setEnabled(!Remote);
        return;
    }
    for (int i = 4; i < 8; ++i)
        PageControl->setTabVisible(i, false);
    for (int i = 0; i < 4; ++i)
        PageControl->setTabVisible(i, true);
    // 1.
    Fixed(F5, 0);
    if (Page == pgManual && Zavra && FFW.ResonatingInductanceEnabled())
        Fixed(F5, 4);
    else if (Page == pgSetup && Zavra)
        Fixed(F5, 5);
    // 2.
    Fixed(F6, 0);
    F6->setEnabled(!Seq && !Remote);
    // 3.
    if (Zavra) {
        // Valid as it stands on the setup and manual pages; the sequence and analysis branch below
        // sets F1 again. With an external source F2 stays usable only on the sequence and analysis
        // pages, and only while the high voltage is on.
        F1->setEnabled(!(Ext || HV) && !Remote);
        F2->setEnabled(HV && !(Ext && Page != pgSequence && Page != pgAnalysis));
    }
    // 4.
    F3->setEnabled(!Remote);
    F4->setEnabled(!Remote);
    if (Page == pgSequence || Page == pgAnalysis) {
        Fixed(F1, 2);
        // An external source may have its voltage on before the start; with the internal one, high
        // voltage already on blocks F1. An alarm or remote control blocks it in both cases.
        F1->setEnabled(!(FFW.IsAlarm() || (HV && !Ext)) && !Remote);
        if (Zavra || Oil) {
            // Face 1 belongs to the sequence and is enabled only while one runs. Face 0 remains
            // for high voltage that is on from the internal source with no sequence running; there
            // the enabled state set further up stays in force.
            if (Ext || !HV || Seq) {
                Fixed(F2, 1);
                F2->setEnabled(Seq);
            } else {
                Fixed(F2, 0);
            }
        } else if (Seq) {
            Fixed(F2, 1);
            F2->setEnabled(true);
        } else {
            Fixed(F2, 7);
            F2->setEnabled(false);
        }
        Fixed(F3, 0);
        // F3 and F4 follow F1, so one alarm disables all three on the sequence page. On the
        // analysis page F4 is enabled again below, because its file list does not depend on the
        // high voltage.
        F3->setEnabled(F1->isEnabled() && !Remote);
        F4->setEnabled(F1->isEnabled() && !Remote);
        if (Page == pgSequence) {
            NoiseFace();
        } else {
            Fixed(F4, 4);
            F4->setEnabled(true);
        }
    } else if (Page == pgSetup || Page == pgManual) {
        if (Zavra) {
            Fixed(F1, 0);
            Fixed(F2, 0);
        } else if (Oil) {
            Range(F1, 0, 1, HV ? 1 : 0);
            Range(F2, 5, 6, 6);
        } else {
            Range(F1, 4, 5, Hold ? 5 : 4);
            Fixed(F2, 7);
        }
        if (Page == pgSetup) {
            // Matches bnF3Click: in expert mode the key switches to service directly, in normal
            // mode it asks for the password first.
            Fixed(F3, FFW.UserMode() == usrExpert ? 1 : 3);
            Fixed(F4, 0);
        } else {
            Fixed(F4, 3);
            Fixed(F3, 4);
            NoiseFace();
        }
    }
}

// Service mode is decided first, then the page, then the model, so on the sequence and analysis
// pages F1 starts the sequence whatever the model is.
void TJXMainForm::bnF1Click()
{
    const bool Zavra = FFW.IsZavra(), Oil = FFW.IsOilTester();
    const int Page = ActivePage();
    if (FFW.InService()) {
        if (FFW.ExternalACSource()) {
            FFW.SetMeasuringStopped(bnF[0]->State() == 5);
        } else if (FFW.IsHVOn()) {
            FFW.SetHVOn(false);
            // The sequence hooks are optional. Calling an empty std::function throws, hence the
            // test before each call.
            if (StopSequence) StopSequence();
        } else {
            FFW.SetHVOn(true);
        }
        SetFunctionKeys();
        return;
    }
    if (Page == pgSequence || Page == pgAnalysis) {
        if (StartSequence) StartSequence();
        return;
    }
    if (!Zavra && !Oil) {
        // Takes the hold state from the face the button has at this moment, in the coding of
        // SetFunctionKeys: 5 is hold, 4 is measuring.
        FFW.SetMeasuringStopped(bnF[0]->State() == 5);
        SetFunctionKeys();
    } else if (Oil) {
        FFW.SetHVOn(!FFW.IsHVOn());
    } else if (!FFW.ExternalACSource() && !FFW.IsHVOn()) {
        // On Zavra models F1 only switches on; switching off is left to F2.
        FFW.SetHVOn(true);
    }
}

void TJXMainForm::bnF2Click()
{
    const int Page = ActivePage();
    if (FFW.InService()) {
        FFW.SetMeasuringStopped(!FFW.GetMeasuringStopped());
    } else if (Page == pgSequence || Page == pgAnalysis) {
        // The sequence is told to stop before the high voltage goes off, here and in the branch
        // below.
        if (StopSequence) StopSequence();
        if (FFW.IsZavra()) FFW.SetHVOn(false);
    } else if (FFW.IsZavra()) {
        if (StopSequence) StopSequence();
        FFW.SetHVOn(false);
    } else if (FFW.IsOilTester()) {
        FFW.SettingsChanged(false, 0);
    }
    SetFunctionKeys();
}

// Entry is emptied first, so text left over from an earlier call cannot pass for an answer. The
// caller must check the result before using Entry.
bool TJXMainForm::AskPassword(QString& Entry)
{
    const QString Hint = QStringLiteral("Please Enter Password");
    Entry.clear();
    if (!FFW.OnScreenInput())
        return jx::platform::UiServices().PasswordQuery(FFW.ModelName(), Hint, Entry);
    // On-screen input: the keyboard edits a masked field. A password field
    // keeps no entry list and the keyboard offers no copy into the clipboard.
    QLineEdit Edit;
    Edit.setEchoMode(QLineEdit::Password);
    Edit.setToolTip(Hint);
    // Declared after Edit and therefore destroyed before it, so the keyboard never outlives the
    // field it edits.
    std::unique_ptr<jx::touchui::TAscInputForm> K(jx::touchui::TAscInputForm::CreateWithEdit(this, &Edit));
    K->SetPasswordMode(true);
    K->SetInsertMode(jx::touchui::imNoInsert);
    K->setWindowTitle(FFW.ModelName());
    if (K->exec() != QDialog::Accepted)
        return false;
    Entry = K->GetText();
    return true;
}

bool TJXMainForm::ServicePasswordOk()
{
    QString Entry;
    if (!AskPassword(Entry))
        return false;
    // Only the service access code opens the service mode: the serial number
    // is on the screen for everybody to read.
    return TJXServiceAccess(FFW.CFGFileName()).CheckServiceCode(Entry);
}

bool TJXMainForm::UserPasswordOk()
{
    QString Entry;
    if (!AskPassword(Entry))
        return false;
    // The service code opens the user configuration too; the user password is checked only when
    // that code does not match.
    return TJXServiceAccess(FFW.CFGFileName()).CheckServiceCode(Entry)
           || FFW.CheckUserPassword(Entry);
}

void TJXMainForm::bnF3Click()
{
    const int Page = ActivePage();
    if (!FFW.InService() && Page == pgManual) {
        ToggleSignalAnalysis();
    } else if (!FFW.InService() && (Page == pgSequence || Page == pgAnalysis)) {
        if (ContinueSequence) ContinueSequence();
    } else if (FFW.UserMode() == usrNormal) {
        // The hold gate lets the prompt open whenever the tick count differs
        // from the value the pointer press stored.
        if (jx::platform::GetTickCount() != F3KeyStarted && ServicePasswordOk()) {
            // The user mode stays expert after this, and as long as it does F3 switches between
            // the modes without asking again.
            FFW.SetUserMode(usrExpert);
            FFW.SetInService(true);
            FFW.SetMeasuringStopped(false);
            // Makes the service tabs visible before ShowPage selects one of them.
            SetFunctionKeys();
            ShowPage(PageMemory[1]);
        }
    } else {
        // Stores the page under the mode being left, before the mode flips; the same expression
        // below then reads the entry of the mode entered. Leaving Setup for service writes 0 to
        // PageMemory[0] and shows PageMemory[1].
        PageMemory[FFW.InService() ? 1 : 0] = ActivePage();
        FFW.SetInService(!FFW.InService());
        SetFunctionKeys();
        FFW.SetMeasuringStopped(false);
        ShowPage(PageMemory[FFW.InService() ? 1 : 0]);
    }
    PageControlChange();
}

void TJXMainForm::bnF4Click()
{
    if (FFW.InService())
        return;
    const int Page = ActivePage();
    if (Page == pgSetup) {
        if (OnAbout) OnAbout();
    } else if (Page == pgAnalysis) {
        jx::views::TJXFileList Dlg(this, FFW, FFW.CFGFileName());
        Dlg.exec();
    } else if (FFW.IsZavra()) {
        ExtendedNoiseReduction();
    }
    SetFunctionKeys();
}

// Asks only when switching on is doubtful; switching off needs no answer. A cancelled question
// leaves Choice at -1 and the setting untouched.
void TJXMainForm::ExtendedNoiseReduction()
{
    using namespace jx::platform;
    auto AskOk = [this](const QString& Text) {
        return UiServices().MessageBox(Text, FFW.ModelName(), {mbOK, mbCancel}, mtConfirmation, mbOK) == mrOk;
    };
    const double Noise = FFW.NoiseFrequency();
    const double Test = FFW.ACSourceFrequency();
    int Choice = -1; // -1 none, 0 off, 1 on
    // Noise at 50 Hz and a test frequency of 53 Hz differ by 3, so the user is asked. At 51 Hz the
    // difference is 1 and averaging is switched on at once. A noise frequency of 0 means no noise
    // signal and is handled further down.
    if (Noise != 0 && !FFW.EnableExtAveraging() && std::abs(Test - Noise) > 2) {
        auto Hz = [](double F) { return FloatToStrFmt(0, 2, fkFixed, F, false) + QStringLiteral("Hz"); };
        if (AskOk(Format(JXConsts::SErrDifferenceTestAndNoise(), {Hz(Noise), Hz(Test)})))
            Choice = 1;
    } else if (Noise != 0) {
        Choice = FFW.EnableExtAveraging() ? 0 : 1;
    } else if (FFW.EnableExtAveraging()) {
        Choice = 0;
    } else if (AskOk(JXConsts::SErrNoNoiseSignal())) {
        Choice = 1;
    }
    if (Choice >= 0)
        FFW.SetEnableExtAveraging(Choice == 1); // under the working record's lock
}

void TJXMainForm::bnF5Click()
{
    if (FFW.InService()) {
        FFW.SetMeasuringStopped(bnF[4]->State() == 1);
        SetFunctionKeys();
        return;
    }
    const int Page = ActivePage();
    if (FFW.ExternalACSource() && Page != pgSetup)
        return;
    if (Page == pgManual && FFW.IsZavra() && FFW.ResonatingInductanceEnabled()) {
        ToggleResonance();
        return;
    }
    if (Page == pgSetup && !FFW.ExternalACSource()) {
        if (UserPasswordOk()) {
            TUserConfigForm F(FFW, this);
            F.exec();
        }
    }
}

void TJXMainForm::ToggleResonance()
{
    if (Resonance) {
        // Unregistered while the window still exists, since its handle is needed for that.
        // Deleting it clears the QPointer, so the next press opens a new window.
        FFW.UnRegisterPage(Resonance->Handle());
        delete Resonance.data();
        return;
    }
    auto* W = new jx::sequence::ui::TFmResonance(this);
    W->OnReadPhase = [this](double& P) { return FFW.ResonancePhase(P); };
    W->GetPhaseShift180 = [this] { return FFW.InductancePhaseShift180(); };
    W->SetPhaseShift180 = [this](bool A) { FFW.SetInductancePhaseShift180(A); };
    connect(W, &QDialog::finished, this, [this] {
        if (Resonance) {
            FFW.UnRegisterPage(Resonance->Handle());
            // The dialog is still emitting finished at this point; deleting it directly would
            // destroy the sender in the middle of its own signal.
            Resonance->deleteLater();
        }
    });
    Resonance = W;
    FFW.RegisterPage(W->Handle());
    W->SettingsChanged();
    W->show();
}

void TJXMainForm::bnF6Click()
{
    if (FFW.InService()) {
        ToggleVoltageSelector();
        StoreSettings();
        return;
    }
    // Any hold is lifted for the file manager and put back afterwards as it was found.
    const bool Hold = FFW.GetMeasuringStopped();
    FFW.SetMeasuringStopped(false);
    ShowFileManager(false);
    FFW.SetMeasuringStopped(Hold);
}

void TJXMainForm::ToggleSignalAnalysis()
{
    // A window that exists but is hidden counts as closed and is shown again below. If closing
    // destroyed it, the QPointer is null and a new one is built.
    if (DataView && DataView->isVisible()) {
        DataView->close();
        return;
    }
    if (!DataView) {
        auto* V = new jx::views::TJXDataView(*FFW.SignalSource());
        V->SetOnSimulation(OnToggleSimulation);
        V->SetOnSimulationSettings(OnSimulationSettings);
        // Its own way out by touch: a Close button in the free end of the
        // page tabs' row, kept in the top right corner as the window resizes.
        jx::touchui::TXPPageControl* Tabs = V->PageControl1;
        auto* Close = new TPanelButton(Tabs);
        Close->setObjectName(QStringLiteral("bnClose"));
        Close->SetCaption(QStringLiteral("Close"));
        Close->OnClick = [V](TPanelButton*) { V->close(); };
        auto Place = [Tabs, Close] {
            // Beside the tabs, never below them: the pages start there.
            const int H = std::max(20, Tabs->tabBar()->height() - 2);
            // The width is the caption plus 24 pixels, with 2 left free at the right. A caption 40
            // wide on tabs 600 wide gives a button 64 wide at x = 534.
            Close->setGeometry(Tabs->width() - 2 - (Close->fontMetrics().horizontalAdvance(Close->Caption()) + 24), 0,
                               Close->fontMetrics().horizontalAdvance(Close->Caption()) + 24, H);
            Close->raise();
        };
        Place();
        // The hook belongs to the button, so it goes when the button goes and Place is not run on
        // a deleted one.
        Tabs->installEventFilter(new TResizeHook(Close, Place));
        DataView = V;
    }
    // Centred on the main window, whole on the screen, and never over the
    // function keys: F3 closes it again by touch, with or without a window
    // manager.
    DataView->show();
    // Shown first, because the window frame that the placement has to count is only known then.
    // Centring comes before KeepFunctionKeysFree, which would otherwise have its correction
    // undone.
    jx::platform::CenterOn(DataView, this);
    KeepFunctionKeysFree(DataView);
}

// Leaves W alone when it ends above the keys, otherwise moves it up and shortens it only if it is
// too tall. With the keys at 700 and Top at 0, a frame 650 high moves to y = 50. One 720 high with
// 30 of frame gets a 670 client height and y = 0. The minimum height of W takes precedence, and
// then W can still reach over the keys.
void TJXMainForm::KeepFunctionKeysFree(QWidget* W)
{
    if (!W || !bnF[0] || !bnF[0]->isVisible())
        return;
    const int KeysTop = bnF[0]->mapToGlobal(QPoint(0, 0)).y();
    const int Top = std::max(frameGeometry().top(), 0);
    QRect F = W->frameGeometry();
    if (F.bottom() < KeysTop)
        return;
    const int Frame = F.height() - W->height();
    if (F.height() > KeysTop - Top)
        W->resize(W->width(), std::max(W->minimumHeight(), KeysTop - Top - Frame));
    // Read again, as the resize may have changed the height used for the move.
    F = W->frameGeometry();
    W->move(F.left(), std::max(Top, KeysTop - F.height()));
}

void TJXMainForm::ToggleVoltageSelector()
{
    // A window the settings created hidden counts as closed.
    if (VoltageSelector && VoltageSelector->isVisible()) {
        // Deleting also clears the QPointer, so the next press builds a new window.
        delete VoltageSelector;
        ToolBar = 0;
    } else {
        if (!VoltageSelector)
            CreateVoltageSelector();
        VoltageSelector->show();
        ToolBar = 1;
    }
}

void TJXMainForm::CreateVoltageSelector()
{
    // Only TJXFWInstrument offers the hand control the real selector works on. Any other
    // instrument gets an empty tool window without a parent, so that toggling works the same way.
    if (auto* FWI = dynamic_cast<TJXFWInstrument*>(&FFW)) {
        auto* VS = new TJXVoltageSelector(FWI->HandControl(), this);
        // Closed by its own button: no longer open, and F6 offers it again.
        VS->OnClosed = [this] {
            ToolBar = 0;
            SetFunctionKeys();
        };
        VoltageSelector = VS;
        return;
    }
    VoltageSelector = new QWidget(nullptr, Qt::Tool);
    VoltageSelector->setObjectName(QStringLiteral("JXVoltageSelector"));
}

} // namespace jx::app
