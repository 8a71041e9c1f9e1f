// The data module in simulation: creation and shutdown, notifications, and the served values
// converging to the simulated test object.
#include "tests/instrument/InstrumentFixture.h"
#include "tests/support/ResultsRecordsSeam.h"
#include "tests/support/CycleStateSeam.h"

#include <QThread>

#include <cmath>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/IniFile.h"
#include "bus/GPTPrinters.h"
#include "bus/RS232Device.h"
#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "tests/support/PtyPair.h"

namespace jx::instrument::test {

using namespace jx::signal;

class FWGlobalSimulation : public TInstrumentFixture {};

TEST_F(FWGlobalSimulation, CreatesItsPartsAndReleasesThemInOrder)
{
    TFWGlobal& G = Create({"/SIM"});
    // Create publishes the module through the global pointer, and Release has to clear it again,
    // which the last line checks.
    EXPECT_EQ(FWGlobal, &G);
    EXPECT_TRUE(G.Sim().Simulation());
    EXPECT_FALSE(G.Main().IsETHDevice());
    ASSERT_NE(G.Device(), nullptr);
    EXPECT_EQ(G.Device(), G.ACSDevice());
    EXPECT_EQ(G.Device()->Name(), "FW6125");
    EXPECT_EQ(G.Device()->RvChannel(), 0u); // the bare device keeps its channels
    EXPECT_TRUE(WorkingRecordOf(G) && MixedRecordOf(G) && ReaderRecordOf(G) && JXgDCalcOf(G) && G.WinMsgList());
    EXPECT_EQ(G.Ref()->Shunts.size(), 6u);
    EXPECT_EQ(G.Test()->Shunts.size(), 7u);
    EXPECT_EQ(G.Config().JXModel(), 6107);
    EXPECT_EQ(G.Config().SerialNr(), "OFFICE");
    EXPECT_TRUE(G.Config().CheckUserPassword("OFFICE"));
    EXPECT_EQ(G.Source().OpMode(), opEmergency);
    EXPECT_FALSE(G.Main().TerminateRequested());
    EXPECT_GT(G.Catalogue().Count(), 40);
    // G is not touched after this point; the global pointer is all that is read.
    Release();
    EXPECT_EQ(FWGlobal, nullptr);
}

TEST_F(FWGlobalSimulation, OpensTheStripPrinter)
{
    // The printer's port (COM1 by default) is a pseudo-terminal here.
    jx::testsupport::TPtyPair Pty;
    ASSERT_TRUE(Pty.IsValid());
    // Set before Create, so that the module finds the pseudo-terminal when it opens its printer.
    jx::bus::TRS232Device::SetComPortPath(1, Pty.SlavePath());
    TFWGlobal& G = Create({"/SIM"});
    ASSERT_NE(G.Main().LinePrinter(), nullptr);
    EXPECT_TRUE(G.Main().LinePrinter()->CheckActive()) << "the printer is tried with the simulated unit too";
    Release();
    // The path is a static setting that outlives this test. It is replaced after the module has
    // let go of the port and before the pseudo-terminal goes away.
    jx::bus::TRS232Device::SetComPortPath(1, QByteArray());
}

TEST_F(FWGlobalSimulation, TheSourceFrequencyIsTheSetOne)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    EXPECT_DOUBLE_EQ(G.Source().ACSourceFrequency(), 50);
    EXPECT_DOUBLE_EQ(G.Device()->DACFrequency(), 50) << "what the host reads with ACS:FRQ?";
    // The frequency set at the source must come out at the device, so the two never show different
    // values to the host and the operator.
    G.Source().SetACSourceFrequency(60);
    EXPECT_DOUBLE_EQ(G.Device()->DACFrequency(), 60);
}

TEST_F(FWGlobalSimulation, PostsSettingsErrorsAndStartupTextsByValue)
{
    TFWGlobal& G = Create({"/SIM"});
    // Drops what creation sent, so that the counts and the front message below belong to the calls
    // of this test.
    Recorder.Messages.clear();
    G.SettingsChanged(false, 0xFFFF);
    G.SettingsChangedRemote();
    G.PostErrorMessage("first", 1);
    G.SetStartupMessage("step");
    G.PostErrorMessage("second", 0);
    ProcessPosted();
    const auto* S = Recorder.Last(WM_SETTINGS_CHANGED);
    ASSERT_NE(S, nullptr);
    // The last settings message is the one from SettingsChangedRemote. The front one comes from
    // SettingsChanged, whose second argument arrives as LParam.
    EXPECT_EQ(S->WParam, 10);
    EXPECT_EQ(Recorder.Count(WM_SETTINGS_CHANGED), 2);
    EXPECT_EQ(Recorder.Messages.front().LParam, 0xFFFF);
    // Each message carries its own text, not the text the field holds later.
    std::vector<QString> Errors;
    for (const auto& M : Recorder.Messages)
        if (M.Msg == WM_ERROR_MESSAGE)
            Errors.push_back(M.Data.toString());
    ASSERT_EQ(Errors.size(), 2u);
    EXPECT_EQ(Errors[0], "first");
    EXPECT_EQ(Errors[1], "second");
    EXPECT_EQ(Recorder.Last(WM_STARTUP_MESSAGE)->Data.toString(), "step");
    // The field itself keeps just the latest text, which is why the messages have to carry copies.
    EXPECT_EQ(G.ErrorMessage(), "second");
}

TEST_F(FWGlobalSimulation, UserModeChangeRebuildsCatalogueOnlyOnAChange)
{
    TFWGlobal& G = Create({"/SIM"});
    const int Normal = G.Catalogue().Count();
    Recorder.Messages.clear();
    // The module is already in this mode, so the call must not send a settings message.
    G.SetUserMode(usrNormal);
    ProcessPosted();
    EXPECT_EQ(Recorder.Count(WM_SETTINGS_CHANGED), 0);
    G.SetUserMode(usrExpert);
    ProcessPosted();
    // Expert mode shows more entries than normal mode, so a larger count proves that the catalogue
    // was built anew.
    EXPECT_GT(G.Catalogue().Count(), Normal);
    ASSERT_NE(Recorder.Last(WM_SETTINGS_CHANGED), nullptr);
    EXPECT_EQ(Recorder.Last(WM_SETTINGS_CHANGED)->LParam, 20);
}

TEST_F(FWGlobalSimulation, MessagesFromAnotherThreadArePostedNeverShown)
{
    TFWGlobal& G = Create({"/SIM"});
    // Compared again at the end: a failure in a worker thread must not open a dialog, it has to
    // arrive as a posted message.
    const int Asked = Ui.QuestionCount();
    Recorder.Messages.clear();
    std::thread Worker([&] {
        G.SetStartupMessage("from worker"); // must not pump the main thread's messages
        // Neither the source file nor the target's directories exist, so the copy is bound to
        // fail.
        G.ConfigFiles().DoCopyFile(Tmp.Path() + "/missing-source", Tmp.Path() + "/nowhere/x/y"); // a failure to report
    });
    // Joining first means that both messages are already queued when ProcessPosted delivers them
    // in the main thread, and that the recorder is not read while the worker still runs.
    Worker.join();
    ProcessPosted();
    EXPECT_EQ(Ui.QuestionCount(), Asked);
    ASSERT_NE(Recorder.Last(WM_STARTUP_MESSAGE), nullptr);
    ASSERT_NE(Recorder.Last(WM_ERROR_MESSAGE), nullptr);
    EXPECT_TRUE(Recorder.Last(WM_ERROR_MESSAGE)->Data.toString().startsWith("Error writing file"));
}

TEST_F(FWGlobalSimulation, TimerTickRunsTheCycleAndPostsNewResults)
{
    TFWGlobal& G = Create({"/SIM"});
    G.Source().SetACVoltage(1000, true);
    Recorder.Messages.clear();
    // Each tick has to yield exactly one new-results message, hence the count of 3 below.
    Tick(3);
    ProcessPosted();
    EXPECT_EQ(Recorder.Count(WM_NEW_RESULTS), 3);
    EXPECT_GT(ReaderRecordOf(G)->GetValues().Frequency, 0);
    EXPECT_EQ(G.UIData()->UData->NrOfValids, 9600);
}

// Simulated blocks are whole and consecutive like the unit's: every sample of the block
// continues the sine, and the stamps of consecutive blocks lie 153 frames apart.
TEST_F(FWGlobalSimulation, BlocksAreWholeAndStampedLikeUnitBlocks)
{
    TFWGlobal& G = Create({"/SIM"});
    G.Source().SetACSourceFrequency(52);
    G.Source().SetACVoltage(1000, true);
    Tick(20); // the ranges settle (a range change regenerates the block)
    // Stamp of the last settled block; each following block is measured against its predecessor.
    double Last = G.UIData()->UData->RecordTime;
    for (int b = 0; b < 4; ++b) {
        Tick(1);
        // Voltage and current blocks are both compared with the same previous stamp, so the two
        // channels must also agree with each other.
        for (const TDoubleData* D : {G.UIData()->UData, G.UIData()->IData}) {
            ASSERT_EQ(D->NrOfValids, 9600);
            EXPECT_EQ(D->RecordTime - Last, 153.0) << b;
            // The block's largest absolute value, used to scale the tolerance of the sine check.
            // Samples are counted from 1 up to and including NrOfValids.
            double A = 0;
            for (int i = 1; i <= D->NrOfValids; ++i)
                A = std::max(A, std::fabs(D->GetValue(i)));
            // At 48000 samples a second a 52 Hz sine advances by 0.0068 rad per sample, which
            // makes c about 1.99995. A block of 9600 samples holds 10.4 periods, so it does not
            // end where a period ends.
            ASSERT_GT(A, 0);
            // A sampled sine obeys v(i-1) + v(i+1) = 2 cos(wT) v(i), also at the block's end.
            const double c = 2 * std::cos(2 * M_PI * 52 / 48000);
            // Start, middle and end of the block. The last index reaches sample 9600 through i +
            // 1, so a tail that was left empty or stale would break the relation.
            for (int i : {2, 4800, 9599})
                EXPECT_NEAR(D->GetValue(i - 1) + D->GetValue(i + 1), c * D->GetValue(i), A * 1e-3) << b << " " << i;
        }
        // Moved on after both channels were checked; doing it inside the inner loop would compare
        // the current block with the voltage block of the same tick.
        Last = G.UIData()->UData->RecordTime;
    }
}

// The views copy the simulated block under the working record's lock: a timer tick in another
// thread does not touch the extracted or scaled data while a view holds it.
TEST_F(FWGlobalSimulation, SimulatedBlockIsFilledUnderTheWorkingRecordsLock)
{
    TFWGlobal& G = Create({"/SIM"});
    G.Source().SetACVoltage(1000, true);
    Tick(2);
    // Stamps of the scaled and of the extracted data before the tick. While the lock is held both
    // must stay as they are.
    const double Stamp = G.UIData()->UData->RecordTime;
    const TExtended RawStamp = ExtractedDataOf(G)[0]->StartTime;
    std::atomic<bool> Done{false};
    std::thread Cycle;
    // The tick is called directly in another thread below, so the test clock is advanced by hand
    // first.
    Clock.Advance(300);
    // The tick's thread says when it waits for the working record.
    static std::atomic<const TJXResultsExt*> Watched{nullptr};
    // The hook is a lambda without captures and can therefore reach these variables only because
    // they are static. They are atomic because the tick's thread uses them while the test thread
    // polls.
    static std::atomic<bool> Waiting{false};
    // Statics keep their values between runs of the test in one process, so both are set anew each
    // time.
    Watched = WorkingRecordOf(G);
    Waiting = false;
    TJXResultsExt::OnWaitForRecord = [](const TJXResultsExt* R) {
        // Waits for other records do not count; the test is about the working record.
        if (R == Watched.load())
            Waiting = true;
    };
    {
        // Taken before the thread starts, so the tick cannot get past the record first.
        std::lock_guard<TJXResultsExt> ViewLock(*WorkingRecordOf(G));
        Cycle = std::thread([&] {
            G.SimTimerTimer();
            Done = true;
        });
        // The deadline keeps the test from hanging. The loop also ends when the tick finishes
        // without ever waiting, and the checks below then report it.
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Waiting && !Done && std::chrono::steady_clock::now() < End)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(Waiting) << "the tick never waited for the working record";
        EXPECT_FALSE(Done);
        EXPECT_EQ(G.UIData()->UData->RecordTime, Stamp);
        EXPECT_EQ(ExtractedDataOf(G)[0]->StartTime, RawStamp);
    }
    // Joined after the lock's scope has ended. Joining inside it would deadlock, because the tick
    // is waiting for that very lock.
    Cycle.join();
    // Removed once the tick's thread is gone, so that no thread can be calling the hook while it
    // is replaced.
    TJXResultsExt::OnWaitForRecord = nullptr;
    EXPECT_TRUE(Done);
    EXPECT_GT(G.UIData()->UData->RecordTime, Stamp);
}

// One simulated object with its source settings. An empty Model adds no model argument, Phi is the
// loss angle in radians, and U is compared with the served effective voltage.
struct TSimCase {
    const char* Model;
    double C, Phi, F, U;
};

class FWGlobalConvergence : public TInstrumentFixture, public ::testing::WithParamInterface<TSimCase> {};

TEST_P(FWGlobalConvergence, ServedValuesApproachTheSimulatedObject)
{
    const TSimCase& P = GetParam();
    QStringList Args{"/SIM"};
    if (P.Model[0])
        Args << P.Model;
    TFWGlobal& G = Create(Args);
    G.Sim().SetCapacitance(P.C);
    G.Sim().SetPhi(P.Phi);
    G.Source().SetACSourceFrequency(P.F);
    G.Source().SetACVoltage(P.U, true);
    // Without high voltage the /6145 model delivers no signal, so the source voltage alone would
    // not be enough for every case.
    G.SetHVOn();
    // Gives the automatic range and the served values time to settle before they are compared.
    Tick(60);
    QString Text;
    const double Cx = Served(rlTestCapPar, &Text);
    // The tolerance is relative: for 1e-9 the served capacitance may be off by 2e-13. The voltage
    // check below works the same way and allows 10 V at 10000 V.
    EXPECT_NEAR(Cx, P.C, P.C * 2e-4) << Text.toStdString();
    // An absolute limit, since tan delta is small: a Phi of 0.001 must be served as 0.001 to
    // within 0.000001.
    EXPECT_NEAR(Served(rlTgDelta), std::tan(P.Phi), 1e-6);
    // The calculator estimates the frequency to within 0.05 Hz.
    EXPECT_NEAR(Served(rlFrequency), P.F, 0.05);
    EXPECT_NEAR(Served(rlUEff), P.U, P.U * 1e-3);
    EXPECT_TRUE(G.Cycle().ProcessDataValid());
    EXPECT_FALSE(G.Range().NoSignalCn());
    // The peaks sit inside the usable part of the ADC range after auto range.
    const RJXgDResults v = ReaderRecordOf(G)->GetValues();
    const double FS = G.ADCFullScale();
    // The upper bound leaves a tenth of the range free; the lower one works out at 0.125 of full
    // scale. A range that is too coarse therefore fails just as one that is too sensitive does.
    EXPECT_LE(v.TestADCMax, 0.9 * FS);
    EXPECT_GE(v.TestADCMax, 0.25 * FS * 0.5);
}

INSTANTIATE_TEST_SUITE_P(Models, FWGlobalConvergence,
                         ::testing::Values(TSimCase{"", 1e-9, 0.001, 50, 10000}, TSimCase{"/6125", 2.2e-9, 0.0004, 60, 5000},
                                           TSimCase{"/6145", 1e-9, 0.002, 50, 10000},
                                           TSimCase{"/6085", 4.7e-9, 0.0001, 50, 2000},
                                           TSimCase{"/6115", 1e-10, 0.005, 50, 2000}));

// An overdriven simulated input delivers what a converter delivers: its counts saturate at both
// ends of the range, never beyond, the block is in overflow, and the automatic range steps the
// input out of it.
TEST_F(FWGlobalSimulation, OverdrivenInputSaturatesAtBothEndsAndRangesOut)
{
    TFWGlobal& G = Create({"/SIM"});
    // Automatic ranging would leave the overdriven range before the saturated block could be
    // looked at, so it stays off until the end.
    G.SetEnableAutoRangeValue(false);
    G.Sim().SetCapacitance(1e-6);
    G.Source().SetACVoltage(10000, true);
    G.SetHVOn();
    // Together with the large capacitance and 10000 V this drives the test input far past its
    // range.
    G.Test()->SetToHighestSensitivity();
    Tick(2);
    const double FS = G.ADCFullScale();
    const TChannelData& T = *G.Cycle().ExtractedData()[1];
    ASSERT_GT(T.NrOfValids, 0);
    // The limits are not symmetrical: as in two's complement, the negative end reaches -FS while
    // the positive end stops at FS - 1.
    for (int32_t i = 1; i <= T.NrOfValids; ++i)
        ASSERT_TRUE(T.GetValue(i) >= -FS && T.GetValue(i) <= FS - 1) << i << ": " << T.GetValue(i);
    EXPECT_EQ(T.Max, FS - 1);
    EXPECT_EQ(T.Min, -FS);
    // The raw channel describes the same block without a copy of its counts.
    const TChannelData& Raw = *G.Cycle().UIRawData()->ChTest;
    EXPECT_EQ(Raw.Max, T.Max);
    EXPECT_EQ(Raw.Min, T.Min);
    EXPECT_EQ(double(Raw.DeltaY), double(T.DeltaY));
    EXPECT_EQ(Raw.StartTime, T.StartTime);
    // The raw channel carries limits, scale and stamp but no samples, so its count has to be 0.
    EXPECT_EQ(Raw.NrOfValids, 0);
    EXPECT_EQ(WorkingRecordOf(G)->GetValues().TestADCMin, -FS);
    EXPECT_TRUE(G.Processing().IsOverFlowTest());
    // Remembered for the comparison after ranging. Shunt and gain are joined into one number,
    // shunt times gain count plus gain: with 4 gains, shunt 2 and gain 1 give 9, shunt 1 and gain
    // 3 give 7.
    const int Shunt = G.Test()->ShuntIdx(), Gain = G.Test()->GainIdx();
    G.SetEnableAutoRangeValue(true);
    // A single tick must be enough for the automatic range to react to the overflow.
    Tick(1);
    EXPECT_LT(G.Test()->ShuntIdx() * G.Test()->GainCount() + G.Test()->GainIdx(), Shunt * G.Test()->GainCount() + Gain);
}

TEST_F(FWGlobalSimulation, ZavraWithHighVoltageOffServesNoSignal)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    // The source voltage is set but SetHVOn is deliberately not called, so both raw channels must
    // stay at 0 and the no-signal flag must be set.
    G.Source().SetACVoltage(5000, true);
    Tick(5);
    const RJXgDResults v = WorkingRecordOf(G)->GetValues();
    EXPECT_EQ(G.Cycle().UIRawData()->ChRef->Max, 0);
    EXPECT_EQ(G.Cycle().UIRawData()->ChTest->Max, 0);
    EXPECT_TRUE(G.Range().NoSignalCn());
    (void)v;
}

TEST_F(FWGlobalSimulation, ZavraSourceVoltageFollowsTheGeneratedHighVoltage)
{
    // The simulated unit's DAC shows the share of its full output that the
    // high voltage takes, never a zero that looks measured while 7.5 kV are on.
    TFWGlobal& G = Create({"/SIM", "/6145"});
    G.SetOpMode(opMeasure);
    G.Source().SetACVoltage(7500, true);
    G.SetHVOn();
    Tick(10);
    const double Full = G.Device()->DACMaxVoltageEff();
    // A full output of 0 would make the expected value and its tolerance both 0, and the next
    // check would prove nothing.
    ASSERT_GT(Full, 0);
    // The expected share is the set voltage over the system's maximum. If that maximum were 15000
    // V, the DAC would have to show half its full output; the tolerance is 2 % of full output.
    EXPECT_NEAR(G.Device()->GetDACVoltageEff(), 7500.0 / G.Source().GetMaxSystemACVoltage() * Full, 0.02 * Full);
    G.SetHVOff();
    Tick(2);
    EXPECT_DOUBLE_EQ(G.Device()->GetDACVoltageEff(), 0.0);
}

TEST_F(FWGlobalSimulation, LossOfTheReferenceIsDetectedAgain)
{
    TFWGlobal& G = Create({"/SIM"});
    G.Source().SetACVoltage(10000, true);
    G.SetHVOn();
    Tick(20);
    EXPECT_FALSE(G.Range().NoSignalCn());
    // The high voltage stays on; just the source voltage drops to 0. The flag has to follow in
    // both directions, so it is checked before, during and after the loss.
    G.Source().SetACVoltage(0, true);
    Tick(10);
    EXPECT_TRUE(G.Range().NoSignalCn());
    G.Source().SetACVoltage(10000, true);
    Tick(20);
    EXPECT_FALSE(G.Range().NoSignalCn());
}

TEST_F(FWGlobalSimulation, DeltaTDividesThePhaseByTwoPi)
{
    TFWGlobal& G = Create({"/SIM"});
    {
        // The values are written straight into the reader record, under its lock. No tick follows,
        // so the cycle does not replace them before they are served.
        std::lock_guard<TJXResultsExt> L(*ReaderRecordOf(G));
        ReaderRecordOf(G)->Values.PhiSensor = 0.01;
        ReaderRecordOf(G)->Values.Frequency = 50;
        ReaderRecordOf(G)->MeasState = msMeasurement;
        // State and epoch make the record look like a result of the measurement now running, not
        // one left over from earlier.
        ReaderRecordOf(G)->MeasEpoch = G.Cycle().MeasEpoch();
    }
    G.SetNoSignalCnValue(false);
    // The phase over the angular frequency gives the time shift: 0.01 / (2 pi * 50) is about 31.8
    // microseconds.
    EXPECT_NEAR(Served(rlDeltaT), 0.01 / (2 * M_PI * 50), 1e-12);
    {
        std::lock_guard<TJXResultsExt> L(*ReaderRecordOf(G));
        // The conversion divides by the frequency, so at 0 the served value must be 0 with dashes
        // as its text.
        ReaderRecordOf(G)->Values.Frequency = 0;
    }
    QString Text;
    EXPECT_EQ(Served(rlDeltaT, &Text), 0);
    EXPECT_EQ(Text, " -- ");
}

TEST_F(FWGlobalSimulation, TanDeltaCarriesNoOffsetInAnyUserMode)
{
    // The same simulated object gives the same tan delta in both user modes.
    double Tg[2];
    for (int Mode = 0; Mode < 2; ++Mode) {
        TFWGlobal& G = Create(Mode ? QStringList{"/SIM", "/6105", "/EXPERT"} : QStringList{"/SIM", "/6105"});
        G.Sim().SetPhi(0.001);
        G.Source().SetACVoltage(10000, true);
        G.SetHVOn();
        Tick(40);
        Tg[Mode] = ReaderRecordOf(G)->GetValues().TgDelta;
    }
    // The two modes must agree far more closely than either has to match the true value, so a
    // small offset added in one mode is noticed even if it would pass the check below.
    EXPECT_NEAR(Tg[0], Tg[1], 1e-7);
    EXPECT_NEAR(Tg[0], std::tan(0.001), 2e-6);
}

} // namespace jx::instrument::test

namespace jx::instrument::test {

TEST_F(FWGlobalSimulation, LanguageChangeTranslatesCaptionsAndIsStored)
{
    TFWGlobal& G = Create({"/SIM"});
    // Exactly two languages are expected; the indices used below, and 5 as an index outside the
    // list, rest on that.
    ASSERT_EQ(G.LM()->Count(), 2);
    const int English = 0, German = 1;
    EXPECT_EQ(G.LM()->LanguageList()[English], "English");
    EXPECT_EQ(G.Config().Language(), English);
    EXPECT_EQ(G.Catalogue().Caption(G.Catalogue().UEffIdx()), "U rms");
    Recorder.Messages.clear();
    G.SetLanguage(German);
    ProcessPosted();
    EXPECT_EQ(Recorder.Count(jx::WM_LANGUAGE_CHANGED), 1);
    EXPECT_EQ(G.Catalogue().Caption(G.Catalogue().UEffIdx()), "U eff");
    // Looking the entry up by "Ueff" still finds the same index with the German captions active.
    EXPECT_EQ(G.Catalogue().IndexOf("Ueff"), G.Catalogue().UEffIdx());
    // Read back from the file while the module is running, so the choice must be stored at once
    // and not at shutdown. The default of -1 cannot be mistaken for a stored language.
    jx::platform::TMemIniFile Ini(CfgFile());
    EXPECT_EQ(Ini.ReadInteger("Options", "Language", -1), German);
    G.SetLanguage(5); // outside the list
    EXPECT_EQ(G.Config().Language(), German);
    // Going back must restore the first caption, so the translation may not overwrite the English
    // text for good.
    G.SetLanguage(English);
    EXPECT_EQ(G.Catalogue().Caption(G.Catalogue().UEffIdx()), "U rms");
}

} // namespace jx::instrument::test
