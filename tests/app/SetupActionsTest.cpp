// The setup page's actions in the simulated program, with scripted
// questions: each refusal, the external Cn list, the test-frequency
// detection, the stray-capacitance sequence, the data folder and the
// remote password.
#include "app/JXSetup.h"
#include "foundation/JXConsts.h"
#include "instrument/FWUnitGlobals.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "remote/JXRemote.h"
#include "tests/app/SetupFixture.h"
#include "platform/MessageIds.h"
#include "tests/support/ResultsRecordsSeam.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace jx::app;
using namespace jx::apptest;
namespace JXConsts = jx::foundation::JXConsts;
namespace sig = jx::signal;

namespace {

using SetupActions = TSetupFixture;

// The list is read from the configuration file, so the test writes its own entries there after the
// start and has the page load its settings a second time.
TEST_F(SetupActions, ExternalCnListOfThree)
{
    StartOn({"/SIM"});
    {
        jx::platform::TMemIniFile Ini(jx::instrument::FWUnit().CFGFileName);
        Ini.WriteInteger("JXSetup", "ExternalCnList.Count", 3);
        // The file keys count from 1 while the button states count from 0. State 1 is therefore
        // entry 2, with 2 * 2.0 = 4 m and 2 * 100e-12 F = 200 pF, the values expected below.
        for (int i = 1; i <= 3; ++i) {
            Ini.WriteFloat("JXSetup", QStringLiteral("ExternalCnList[%1].len").arg(i), i * 2.0);
            Ini.WriteFloat("JXSetup", QStringLiteral("ExternalCnList[%1].Value").arg(i), i * 100e-12);
        }
        // The entries have to be in the file before LoadSettings runs; if the write fails, the
        // later checks mean nothing, so the test stops here.
        ASSERT_TRUE(Ini.UpdateFile());
    }
    S().LoadSettings();
    ASSERT_EQ(S().bnCnList->StateCount(), 3);
    // isHidden() reads the widget's own hidden flag, so the check does not depend on the window
    // being on screen.
    EXPECT_FALSE(S().gbExternalCnList->isHidden());
    EXPECT_EQ(S().bnCnList->GetCaptionOf(1), "Cn = 200 pF, 4.00 m");
    EXPECT_FALSE(FW().Config().LoadSettingsFromXML());
    // The handler takes no argument, so the new state must be in the button before it is called.
    S().bnCnList->SetState(1);
    S().bnCnListClick();
    EXPECT_DOUBLE_EQ(FW().GetCalcSettings().RefComponent[sig::capExtern], 200e-12);
    {
        // The working record is itself the lock. The inner block holds it just for this one read.
        std::lock_guard<sig::TJXResultsExt> G(*WorkingRecordOf(FW()));
        EXPECT_DOUBLE_EQ(WorkingRecordOf(FW())->CableCnLen[sig::capExtern], 4.0);
    }
    // A new object reads the choice back from the file. The default of -1 cannot be confused with
    // a valid index, and the index is stored counting from 0 like the button state.
    jx::platform::TMemIniFile Ini(jx::instrument::FWUnit().CFGFileName);
    EXPECT_EQ(Ini.ReadInteger("JXSetup", "ExternalCnList.Selected", -1), 1);
}

TEST_F(SetupActions, TestFrequencyDetection)
{
    StartOn({"/SIM"});
    struct Case {
        double Mains;
        double Expected;
    };
    // A measured frequency near a nominal one is taken to it, 49.8 to 50 and 60.2 to 60; a reading
    // of 0 gives 50.
    for (const Case& C : {Case{49.8, 50}, Case{0, 50}, Case{60.2, 60}}) {
        SCOPED_TRACE(C.Mains);
        {
            // The lock covers the write alone and is released before the click handler runs.
            std::lock_guard<sig::TJXResultsExt> G(*WorkingRecordOf(FW()));
            WorkingRecordOf(FW())->Values.MainsFrequency = C.Mains;
        }
        // Clears the result of the previous case. 49.8 and 0 both expect 50, so without this the
        // second case could pass on a value left over from the first.
        S().edTestFreq->SetValue(0);
        S().bnTestFreqEnable->SetState(1);
        S().bnTestFreqEnableClick();
        EXPECT_DOUBLE_EQ(S().edTestFreq->Value(), C.Expected);
        EXPECT_DOUBLE_EQ(FW().GetCalcOptions().cMainFreq, C.Expected);
    }
    // Off is stored as a frequency of 0; the last case left 60 there, so the change can be seen.
    S().bnTestFreqEnable->SetState(0);
    S().bnTestFreqEnableClick();
    EXPECT_DOUBLE_EQ(FW().GetCalcOptions().cMainFreq, 0);
}

// The same click is made twice, first with the alarm standing and then without it, so the alarm
// alone decides between refusal and switching.
TEST_F(SetupActions, ExternalSupplyRefusedWhileAlarm)
{
    StartOn({"/SIM", "/6145"});
    FW().MeasSettings().SetEnablePwrAmpSuperVision(true);
    FW().Cycle().SetPwrAmpSuperVisionErrorValue(jx::instrument::pwa2kVA);
    ASSERT_TRUE(FW().IsAlarm());
    // A known starting point: supply off and the present capacitor noted, so that a refusal can be
    // checked as leaving both unchanged.
    FW().SetExternalACSource(false);
    const auto Cap = FW().NominalCapSwitch();
    S().bnExtACSupply->SetState(1);
    S().bnExtACSupplyClick();
    EXPECT_EQ(Count(JXConsts::SErrExternalCn()), 1);
    EXPECT_FALSE(FW().ExternalACSource());
    EXPECT_EQ(FW().NominalCapSwitch(), Cap);
    EXPECT_EQ(S().bnExtACSupply->State(), 0);
    // Without the alarm the supply is switched and the external Cn used.
    FW().Cycle().SetPwrAmpSuperVisionErrorValue(jx::instrument::pwaOK);
    // The refusal put the button back to 0, so it has to be set again before the second click.
    S().bnExtACSupply->SetState(1);
    S().bnExtACSupplyClick();
    EXPECT_TRUE(FW().ExternalACSource());
    EXPECT_EQ(FW().NominalCapSwitch(), sig::capExtern);
}

TEST_F(SetupActions, StraySequenceNeedsItsFile)
{
    StartOn({"/SIM"});
    // Set beforehand because an accepted sequence clears it; while it stays true, no sequence has
    // been started.
    FW().MeasSettings().SetStrayCalcWithParams(true);
    const QString File = jx::instrument::FWUnit().ToolsPath + jx::instrument::FWUnit().StrayCapFileName;
    QFile::remove(File);
    QStringList Loaded;
    // The hook notes the path and, through the comma operator, returns true to report a successful
    // load.
    S().SequenceHooks.LoadSeqFile = [&](const QString& F) { return Loaded << F, true; };
    QList<std::pair<int, QString>> Cells;
    // Packs the two cell indices into one number, first * 10 + second, so 21 below stands for
    // indices 2 and 1, and 22 for 2 and 2.
    S().SequenceHooks.SetCell = [&](int C, int R, const QString& T) { Cells << std::pair{C * 10 + R, T}; };
    // Cancel: nothing at all.
    Ui.QueueResult(jx::platform::mrCancel);
    S().bnDetStrayParClick();
    EXPECT_TRUE(FW().MeasSet().StrayCalcWithParams);
    // Missing file: reported with its path; nothing cleared or stored.
    Ui.QueueResult(jx::platform::mrOk);
    S().bnDetStrayParClick();
    EXPECT_EQ(Ui.LastQuestion().Text, jx::platform::Format(JXConsts::SErrOpenFile(), {File}));
    EXPECT_TRUE(FW().MeasSet().StrayCalcWithParams);
    EXPECT_TRUE(Loaded.isEmpty());
    // With the file the sequence page gets it and the stray test voltage.
    QDir().mkpath(QFileInfo(File).absolutePath());
    ASSERT_TRUE(jx::testsupport::WriteFileBytes(File, "<JX/>"));
    Ui.QueueResult(jx::platform::mrOk);
    S().bnDetStrayParClick();
    EXPECT_FALSE(FW().MeasSet().StrayCalcWithParams);
    EXPECT_EQ(Loaded, QStringList{File});
    // Cells is not emptied between the runs, so exactly two entries also show that the cancelled
    // run and the one without a file wrote no cell.
    ASSERT_EQ(Cells.size(), 2);
    EXPECT_EQ(Cells[0].first, 21);
    EXPECT_EQ(Cells[1].first, 22);
    EXPECT_EQ(Cells[0].second, S().edStrayVolt->Text());
}

TEST_F(SetupActions, DataFolderChoice)
{
    StartOn({"/SIM"});
    auto& U = jx::instrument::FWUnit();
    const QString Old = U.QVOXPath;
    QString Home;
    S().OnDocumentFolderChanged = [&](const QString& F) { Home = F; };
    // A folder that cannot be made is reported; the old one stays.
    if (geteuid() != 0) {
        const QString Locked = Tmp.Path() + "/locked";
        QDir().mkpath(Locked);
        // Mode 0500 lets the owner enter and list the folder but not create anything in it. Root
        // is not held by these bits, hence the user check around this part.
        chmod(Locked.toLocal8Bit().constData(), 0500);
        Ui.QueueText(Locked + "/data");
        Ui.QueueResult(jx::platform::mrOk);
        S().bnDataPathClick();
        EXPECT_EQ(U.QVOXPath, Old);
        // Gives back write access, without which entries in the folder could not be made or
        // removed later.
        chmod(Locked.toLocal8Bit().constData(), 0700);
    }
    {
        // A plain file in the way cannot become a folder, also for root.
        ASSERT_TRUE(jx::testsupport::WriteFileBytes(Tmp.Path() + "/file", "x"));
        Ui.QueueText(Tmp.Path() + "/file");
        Ui.QueueResult(jx::platform::mrOk);
        S().bnDataPathClick();
        EXPECT_EQ(U.QVOXPath, Old);
        EXPECT_TRUE(Ui.LastQuestion().Text.contains(Tmp.Path() + "/file"));
    }
    // Cancelled question: nothing.
    Ui.QueueText(Tmp.Path() + "/new");
    // A path is queued along with the cancel, so the test shows that an entered text is dropped
    // and not merely that an empty one is ignored.
    Ui.QueueResult(jx::platform::mrCancel);
    S().bnDataPathClick();
    EXPECT_EQ(U.QVOXPath, Old);
    // Accepted: the four folders below it exist and the dialogs start in Data.
    Ui.QueueText(Tmp.Path() + "/new");
    Ui.QueueResult(jx::platform::mrOk);
    S().bnDataPathClick();
    // The path is entered without a closing slash and stored with one, as is the folder passed to
    // OnDocumentFolderChanged.
    EXPECT_EQ(U.QVOXPath, Tmp.Path() + "/new/");
    for (const char* F : {"Data", "Data/Working", "Templates", "Bitmap"})
        EXPECT_TRUE(QFileInfo(Tmp.Path() + "/new/" + F).isDir()) << F;
    EXPECT_EQ(Home, Tmp.Path() + "/new/Data/");
}

// Four characters are accepted and three refused. The field is emptied in both cases, so the
// entered text does not remain in it.
TEST_F(SetupActions, RemotePassword)
{
    StartOn({"/SIM"});
    auto* R = jx::remote::JXRemote;
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(S().edRemotePassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(S().edRemotePassword->InsertMode(), jx::touchui::imNoInsert);
    S().edRemotePassword->setText("abcd");
    S().edRemotePasswordChange();
    EXPECT_TRUE(R->Parser->GetRENPassword().Verify("abcd"));
    EXPECT_TRUE(S().edRemotePassword->text().isEmpty());
    // Three characters: refused, the stored password stays.
    S().edRemotePassword->setText("xyz");
    S().edRemotePasswordChange();
    EXPECT_EQ(Count(JXConsts::SErrPassword()), 1);
    // Checking against the earlier password proves that the refused entry did not overwrite it.
    EXPECT_TRUE(R->Parser->GetRENPassword().Verify("abcd"));
    EXPECT_TRUE(S().edRemotePassword->text().isEmpty());
}

TEST_F(SetupActions, RemoteSetupOnAMissingPort)
{
    StartOn({"/SIM"});
    auto* R = jx::remote::JXRemote;
    // This is a static setting that outlives the fixture's objects, so the paths are reset at the
    // end of the test.
    jx::bus::TRS232Device::SetComPortPath(4, (Tmp.Path() + "/no-such-tty").toLocal8Bit());
    // The dialog's OK moved the server to "Com 4", which is not there.
    S().OnRemoteSetupDialog = [R] {
        // The port and device are changed while the server is inactive; activating it again is
        // what tries to open the missing port.
        R->RS232Device->SetComPort(jx::bus::rsCOM4);
        R->Parser->SetActive(false);
        R->Parser->SetActDevice(R->RS232Device);
        R->Parser->SetActive(true);
        return true;
    };
    S().bnRemoteSetupClick();
    EXPECT_EQ(Count(JXConsts::SErrComPortUsed()), 1);
    EXPECT_FALSE(S().pnRS232->isHidden());
    R->Parser->SetActive(false);
    jx::bus::TRS232Device::ResetComPortPaths();
}

TEST_F(SetupActions, GoToLocalAndFactorySettings)
{
    StartOn({"/SIM"});
    auto* R = jx::remote::JXRemote;
    // Set first, since otherwise the check after the click could pass without the handler doing
    // anything.
    R->Parser->SetRemoteControlled(true);
    S().bnGoToLocalClick();
    EXPECT_FALSE(R->Parser->GetRemoteControlled());
    // The cancel is queued before the click because the handler asks its question during the call;
    // only the wording of the question is checked.
    Ui.QueueResult(jx::platform::mrCancel);
    S().bnFactorySettingsClick();
    EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SMsgUseFactory());
}

TEST_F(SetupActions, CurrentComparatorConfiguration)
{
    StartOn({"/SIM"});
    struct Case {
        int State;
        bool XEnable;
        bool Shown;
        QString Label;
    };
    // State 4 appears with and without the enable switch, which shows that the resistance field
    // needs both a fitting state and the switch. Rows that hide the field carry an empty label,
    // which is not compared.
    const Case Cases[] = {{3, true, true, JXConsts::STestCableResistance()},
                          {4, true, true, JXConsts::SHVCableResistance()},
                          {2, true, false, QString()},
                          {4, false, false, QString()}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.State);
        // The switch uses state 3 for on and 2 for off. Both buttons are set before the one
        // handler call that evaluates them.
        S().cbCT_XEnable->SetState(C.XEnable ? 3 : 2);
        S().bnCCConfiguration->SetState(C.State);
        S().bnCCConfigurationClick();
        // The stored mode is one below the button state, so state 3 gives mode 2.
        EXPECT_EQ(int(FW().MeasSet().CCMeasuringMode), C.State - 1);
        EXPECT_EQ(FW().MeasSet().CT_XEnable, C.XEnable);
        EXPECT_EQ(!S().edCableResistor->isHidden(), C.Shown);
        if (C.Shown)
            EXPECT_EQ(S().lbHVCableResistor->text(), C.Label);
    }
}

} // namespace
