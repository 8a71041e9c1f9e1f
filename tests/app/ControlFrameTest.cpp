// The instrument control frame beside the scope: on the simulated instrument
// and on a LAN unit device talking to the unit emulator (command lines
// recorded).
#include "app/ControlFrame.h"
#include "app/JXFWInstrument.h"
#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "platform/IniFile.h"
#include "platform/NotifyTarget.h"
#include "tests/app/UnitDeviceFixture.h"
#include "tests/support/ResultsRecordsSeam.h"
#include "tests/support/CycleStateSeam.h"

#include <QFile>
#include <QFileInfo>

using namespace jx::app;
using namespace jx::apptest;
using namespace jx::instrument;

namespace {

// The tests check the control frame in both directions: a changed control must reach the settings,
// the device and the ini file, and a notification must bring changed values back into the
// controls. One fixture runs the simulated instrument and can send messages straight to the
// frame's handle. The other runs against the unit emulator and compares the command lines recorded
// after a mark. Both build the scope page first, because Frame() dereferences the ControlFrame1
// pointer that this step must have filled.
class TControlFrameFixture : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        Start({"/SIM", "/6145"});
        Main().BuildPage(pgScope);
        ASSERT_NE(Main().ControlFrame1, nullptr);
    }
    TControlFrame& Frame() { return *Main().ControlFrame1; }
    void Send(uint32_t Msg) { jx::platform::SendMessage(Frame().Handle(), Msg, 0, 0); }
};

class TControlFrameUnitFixture : public TUnitDeviceFixture {
protected:
    void SetUp() override
    {
        TUnitDeviceFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here before Main() is used.
        if (IsSkipped())
            return;
        Main().BuildPage(pgScope);
        ASSERT_NE(Main().ControlFrame1, nullptr);
    }
    TControlFrame& Frame() { return *Main().ControlFrame1; }
};

// A file that cannot be opened reads as empty, the same as a file without content.
QByteArray ReadFile(const QString& AName)
{
    QFile F(AName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// A device whose status word the test sets.
class TStatusDevice : public T61xxDeviceAbstract {
public:
    // Writes the inherited status field directly, so no unit has to deliver the word.
    void SetStatus(uint32_t S) { FDeviceStatus = S; }
};

} // namespace

TEST_F(TControlFrameFixture, SitsBesideTheScopeAndFollowsSettingsChanges)
{
    EXPECT_EQ(Frame().parentWidget(), Main().JXScopeFrame1->parentWidget());
    EXPECT_EQ(Main().Pages[pgScope]->findChild<QCheckBox*>("cbInverse", Qt::FindDirectChildrenOnly)->text(),
              QStringLiteral("Inverse Signal"));
    // Registered on the bus: a change elsewhere reaches the frame.
    FW().MeasSettings().SetInverseSignal(true);
    FW().Source().SetRegVoltIPart(12.5);
    FW().SetActConnection(jx::signal::cnGSTgB);
    // The values above were set on the settings objects, not through the frame. This call
    // announces them, and Pump lets queued events run before the controls are read.
    FW().SettingsChanged(false, 0);
    Pump();
    EXPECT_TRUE(Frame().cbInverse->isChecked());
    EXPECT_DOUBLE_EQ(Frame().edVIPart->Value(), 12.5);
    EXPECT_EQ(Frame().bnConnection->State(), int(jx::signal::cnGSTgB));
}

TEST_F(TControlFrameFixture, StartupFillsTheRangeButtonsWithTheShuntNames)
{
    // A wrong caption list goes in first, so the checks on the REF button pass only if the startup
    // message really refills it.
    Frame().bnRangeREF->SetCaptionItems({"\"x\",-1"});
    Send(jx::WM_STARTUP_FINISHED);
    for (auto [B, S] : {std::pair{Frame().bnRangeREF, FW().Ref()}, std::pair{Frame().bnRangeDUT, FW().Test()}}) {
        ASSERT_EQ(B->StateCount(), int(S->Shunts.size()));
        // StateMax is the last valid index, one less than the number of shunts.
        EXPECT_EQ(B->StateMax(), int(S->Shunts.size()) - 1);
        for (int i = 0; i < B->StateCount(); ++i) {
            EXPECT_EQ(B->GetCaptionOf(i), S->Shunts[size_t(i)]->Name);
            EXPECT_EQ(B->GetImgIndexOf(i), -1);
        }
    }
}

TEST_F(TControlFrameFixture, ChangingAFieldStoresTheSettingsLoadingDoesNot)
{
    const QString Cfg = FW().ConfigFileName();
    const QByteArray Before = ReadFile(Cfg);
    // The setting now differs from what the control shows, so loading really changes the control.
    // A change handler that stored during loading would alter the file's bytes.
    FW().Source().SetRegVoltPPart(33);
    Frame().DataToFields();
    Frame().StatusRefresh();
    Pump();
    EXPECT_EQ(ReadFile(Cfg), Before) << "writing into the controls stores nothing";

    // The same kind of change outside loading counts as an entry by the user: it must reach both
    // the setting and the ini file.
    Frame().edVPPart->SetValue(44.5);
    EXPECT_DOUBLE_EQ(FW().Source().RegVoltPPart(), 44.5);
    jx::platform::TMemIniFile Ini(Cfg);
    EXPECT_DOUBLE_EQ(Ini.ReadFloat("Globals", "RegVoltPPart", 0), 44.5);
}

TEST_F(TControlFrameFixture, AutoRangingDisablesRangeAndGainButtons)
{
    FW().SetEnableAutoRange(true);
    Pump();
    auto Buttons = {Frame().bnRangeREF, Frame().bnRangeDUT, Frame().bnGainREF, Frame().bnGainDUT};
    EXPECT_TRUE(Frame().cbEnableAutoRange->isChecked());
    for (auto* B : Buttons)
        EXPECT_FALSE(B->isEnabled()) << B->objectName().toStdString();
    // The gain of channel 3 is not governed by auto ranging and stays operable.
    EXPECT_TRUE(Frame().bnGainCh3->isEnabled());

    // Unticking enables them and stores the settings at once.
    Frame().Loading = true;
    // Loading is held true around this edit so that the 77 found in the ini file below shows the
    // untick storing the fields, not the edit itself.
    Frame().edVIPart->SetValue(77);
    Frame().Loading = false;
    Frame().cbEnableAutoRange->setChecked(false);
    EXPECT_FALSE(FW().Range().EnableAutoRange());
    for (auto* B : Buttons)
        EXPECT_TRUE(B->isEnabled()) << B->objectName().toStdString();
    jx::platform::TMemIniFile Ini(FW().ConfigFileName());
    EXPECT_DOUBLE_EQ(Ini.ReadFloat("Globals", "RegVoltIPart", 0), 77);
}

TEST_F(TControlFrameFixture, MixedPhiSensorSwitchesNoiseDetectionOff)
{
    FW().Cycle().SetAutoDetectNoiseReduction(true);
    const bool Old = FW().Main().MixedPhiSensor();
    // Going to the opposite of the current setting makes the test independent of the default.
    Frame().cbMixedPhiSensor->setChecked(!Old);
    EXPECT_EQ(FW().Main().MixedPhiSensor(), !Old);
    EXPECT_FALSE(FW().Cycle().AutoDetectNoiseReduction());
}

TEST_F(TControlFrameFixture, StatusWordShowsEightHexDigits)
{
    TStatusDevice D;
    T61xxDeviceAbstract* Old = FW().Device();
    // D lives on the stack, so the old device must be put back before the test ends. The loop uses
    // EXPECT, which does not return early and skip that step.
    FW().SetDevices(&D, FW().ACSDevice());
    struct Case {
        uint32_t Status;
        const char* Text;
    } const Cases[] = {{0, "0x00000000"}, {0xA5, "0x000000A5"}, {0x10000, "0x00010000"}, {0xDEADBEEF, "0xDEADBEEF"}};
    // 0xA5 needs six leading zeros, while 0xDEADBEEF has its top bit set and must still be shown
    // as an unsigned number.
    for (const Case& C : Cases) {
        D.SetStatus(C.Status);
        Send(jx::WM_NEW_RESULTS);
        EXPECT_EQ(Frame().lbStatus->text(), QString::fromLatin1(C.Text));
    }
    FW().SetDevices(Old, FW().ACSDevice());
}

TEST_F(TControlFrameFixture, LiveValuesAndHoldFreezesThem)
{
    {
        // The record is written under its lock, and the inner block releases it before any message
        // makes the frame read the values.
        std::lock_guard<jx::signal::TJXResultsExt> L(*ReaderRecordOf(FW()));
        auto& V = ReaderRecordOf(FW())->Values;
        V.RefADCEff = 0.0123456;
        V.URefSensorDC = -0.002;
        V.TestADCEff = 1.5;
        V.UTestSensorDC = 0;
        // The excitation labels relate the peak to 0x800000: a quarter of it must show as 25.0%
        // and an eighth as 12.5%.
        V.RefADCMax = 0x800000 / 4;
        V.TestADCMax = 0x800000 / 8;
    }
    FW().Cycle().SetIsMeasuringStoppedValue(true);
    const QString Frozen = Frame().lbAC1->text();
    Send(jx::WM_NEW_RESULTS);
    EXPECT_EQ(Frame().lbAC1->text(), Frozen) << "on hold nothing changes";
    EXPECT_EQ(Frame().lbExitationN->text(), QStringLiteral("12.3%"));
    FW().Cycle().SetIsMeasuringStoppedValue(false);
    Send(jx::WM_NEW_RESULTS);
    // Volts are shown as millivolts with three decimals: 0.0123456 V is 12.3456 mV and rounds to
    // 12.346. The unit stays mV for larger values too, so 1.5 V reads 1500.000mV.
    EXPECT_EQ(Frame().lbAC1->text(), QStringLiteral("12.346mV"));
    EXPECT_EQ(Frame().lbDC1->text(), QStringLiteral("-2.000mV"));
    EXPECT_EQ(Frame().lbAC2->text(), QStringLiteral("1500.000mV"));
    EXPECT_EQ(Frame().lbDC2->text(), QStringLiteral("0.000mV"));
    EXPECT_EQ(Frame().lbExitationN->text(), QStringLiteral("25.0%"));
    EXPECT_EQ(Frame().lbExitationX->text(), QStringLiteral("12.5%"));
    // The expected text comes from the same function the label should use, so this checks the
    // input behind it; the format has its own test below.
    EXPECT_EQ(Frame().lbACFact1->text(), GainChainText(Program->Adapter()->HandControl().Input(true)));
    UIDataOf(FW())->Acquire();
    const int N = UIDataOf(FW())->GetNrOfValids();
    UIDataOf(FW())->Release();
    EXPECT_EQ(Frame().lbSize->text(), QString::number(N));
}

TEST(GainChainText, FourDecimalsTrailingZerosStripped)
{
    THandInput S;
    S.Present = S.ChainValid = true;
    S.ShuntGainInit = 150;
    S.ShuntGainFact = 1.00025;
    S.StageGainInit = 5;
    S.StageGainFact = 0.99999;
    // 1.00025 rounds to 1.0003, and 0.99999 rounds to 1.0000, which loses its zeros and becomes 1.
    // The whole numbers 150 and 5 appear without decimals.
    EXPECT_EQ(GainChainText(S), QStringLiteral("1/(150*1.0003*5*1)"));
    S.ChainValid = false;
    EXPECT_EQ(GainChainText(S), QString()) << "an index outside its list shows nothing";
}

TEST_F(TControlFrameFixture, RangeBeyondTheShuntListIsRefused)
{
    Send(jx::WM_STARTUP_FINISHED);
    const int Count = int(FW().Ref()->Shunts.size());
    const int Old = FW().Ref()->ShuntIdx();
    const int OldRange = FW().Device()->RangeREF();
    // Valid positions run from 0 to Count - 1. The button's maximum is raised so that it can hold
    // Count, the first position outside the list.
    Frame().bnRangeREF->SetStateMax(Count + 1);
    Frame().bnRangeREF->SetState(Count);
    Frame().bnRangeClick(true);
    EXPECT_EQ(FW().Ref()->ShuntIdx(), Old);
    EXPECT_EQ(FW().Device()->RangeREF(), OldRange);
    // Refusing also means setting the button back, so that it does not show a range that is not in
    // use.
    EXPECT_EQ(Frame().bnRangeREF->State(), Old);
}

TEST_F(TControlFrameFixture, HandAmplitudeInMeasureModeStaysBelowTheVoltageLimit)
{
    FW().SetOpMode(opMeasure);
    FW().Source().SetMaxACVoltage(5000);
    const uint32_t Limit = uint32_t(FW().Source().GetDACValue(FW().Source().MaxACVoltage()));
    // Makes sure that the first case really asks for more than the limit; otherwise it would prove
    // nothing.
    ASSERT_LT(Limit, 32000u);
    struct Case {
        bool HVOn;
        int Position;
        // With high voltage on, 32000 is cut to Limit while half of Limit passes unchanged. With
        // it off, 32000 passes in full.
        uint32_t Amplitude;
    } const Cases[] = {{true, 32000, Limit}, {true, int(Limit / 2), Limit / 2}, {false, 32000, 32000}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Position);
        FW().SetHVOnState(C.HVOn);
        // Passing through 0 makes the next setValue a real change, whatever position the previous
        // case left.
        Frame().tbACVoltage->setValue(0);
        Frame().tbACVoltage->setValue(C.Position);
        EXPECT_EQ(FW().Device()->DACAmplitude(), C.Amplitude);
    }
    FW().SetHVOnState(false);
}

// ---- on the unit emulator ------------------------------------------------------------

TEST_F(TControlFrameUnitFixture, LoadingWritesNothingToTheUnit)
{
    const size_t From = Mark();
    Frame().DataToFields();
    Frame().StatusRefresh();
    FW().SettingsChanged(false, 0);
    Pump();
    // Direct loading, the status refresh and an announced settings change must all leave the unit
    // alone; showing values must not command it.
    EXPECT_EQ(LinesSince(From), std::vector<std::string>{});
}

TEST_F(TControlFrameUnitFixture, FrequencyBarSetsTheSourceFrequency)
{
    // This first move lies before the mark, so its command is not counted, and the step to 500 is
    // sure to be a change.
    Frame().tbFreq->setValue(100);
    const size_t From = Mark();
    Frame().tbFreq->setValue(500);
    // The bar counts in tenths of a hertz: 500 gives 50 Hz and 555 gives 55.5 Hz.
    EXPECT_DOUBLE_EQ(Dev.DACFrequency(), 50.0);
    EXPECT_EQ(Frame().lbFreqPos->text(), QStringLiteral("50 Hz"));
    EXPECT_EQ(LinesSince(From), std::vector<std::string>{"ACS 50.00, 0"});
    Frame().tbFreq->setValue(555);
    EXPECT_EQ(Frame().lbFreqPos->text(), QStringLiteral("55.5 Hz"));
}

TEST_F(TControlFrameUnitFixture, RangeWithHardwareNumberThreeAtListPositionTwo)
{
    ASSERT_GE(FW().Ref()->Shunts.size(), 3u);
    TShunt& Sh = *FW().Ref()->Shunts[2];
    // Position and hardware number are made to differ, so that mixing them up shows: ShuntIdx()
    // must stay at list position 2, while the device, the command line and the emulator get 3.
    Sh.ShuntIdx = 3;
    Sh.GainIdx = gnGain2;
    Frame().bnRangeREF->SetState(2);
    const size_t From = Mark();
    Frame().bnRangeClick(true);
    EXPECT_EQ(FW().Ref()->ShuntIdx(), 2);
    EXPECT_EQ(Dev.RangeREF(), 3);
    EXPECT_EQ(Dev.ShuntGainREF(), gnGain2);
    EXPECT_EQ(LinesSince(From), std::vector<std::string>{"MRANGE 1, 3, 1"});
    EXPECT_EQ(Emu.State().Range[0], 3);
}

TEST_F(TControlFrameUnitFixture, ButtonsDriveModeAndGains)
{
    struct Case {
        const char* What;
        jx::touchui::TPanelButton* Button;
        int State;
        std::function<void()> Click;
        std::string Line;
    } const Cases[] = {
        {"line gain", Frame().bnGainCh3, 2, [&] { Frame().bnGainCh3Click(); }, "GAIN 3, 2"},
        {"amplifier gain", Frame().bnGainCh4, 3, [&] { Frame().bnGainCh4Click(); }, "GAIN 4, 3"},
        {"test input gain", Frame().bnGainDUT, 1, [&] { Frame().bnGainDUTClick(); }, "GAIN 2, 1"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        // SetState comes before the mark, so the one line expected afterwards must come from the
        // click. Its second number is the button's state.
        C.Button->SetState(C.State);
        const size_t From = Mark();
        C.Click();
        EXPECT_EQ(LinesSince(From), std::vector<std::string>{C.Line});
    }
    // The button's state number is the numeric value of the operating mode.
    Frame().bnOpMode->SetState(int(opCalAC));
    Frame().bnOpModeClick();
    EXPECT_EQ(FW().Source().OpMode(), opCalAC);
}
