// Raw-data saving and loading: round trips through real files in a temporary folder, the
// settings companion, its checks, and the bounded waits for a busy cycle.
#include "tests/instrument/InstrumentFixture.h"
#include "tests/support/ResultsRecordsSeam.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <mutex>
#include <thread>

#include "instrument/RawDataSaving.h"
#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/RawDataStore.h"
#include "platform/IniFile.h"
#include "signal/RawDataFiles.h"

namespace jx::instrument::test {

using namespace jx::signal;

// Fixture for tests that save the running instrument's block, move its settings away and load the
// block again. The helpers build the instrument and set reference capacitor, shunts and gains in
// one step.
class RawDataSaving : public TInstrumentFixture {
protected:
    // Gives a simulated instrument that has already processed three ticks at 1000 V, so a block is
    // there to save. The auto range goes off last and later range changes are the test's own.
    TFWGlobal& Running()
    {
        TFWGlobal& G = Create({"/SIM"});
        G.Source().SetACVoltage(1000, true);
        Tick(3);
        G.SetEnableAutoRangeValue(false); // the ranges stay where a test puts them
        return G;
    }
    // Sets the channel objects and the device alike, because a gain set in the channel alone would
    // not reach the calculation. A failed assertion leaves just this helper; the calling test runs
    // on.
    void SetSettings(TFWGlobal& G, double Cn, int RS, int RG, int TS, int TG)
    {
        G.MeasSettings().SetRefComponent(G.GetCalcSettings().CapSwitch, Cn);
        ASSERT_TRUE(G.Ref()->SetShuntIdx(RS));
        ASSERT_TRUE(G.Ref()->SetGainIdx(RG));
        ASSERT_TRUE(G.Test()->SetShuntIdx(TS));
        ASSERT_TRUE(G.Test()->SetGainIdx(TG));
        // The calculation reads the gain stages back from the device.
        G.Device()->SetShuntREF(G.Ref()->ActShuntRec().ShuntIdx, G.Ref()->ActShuntRec().GainIdx, TFWGains(RG));
        G.Device()->SetShuntDUT(G.Test()->ActShuntRec().ShuntIdx, G.Test()->ActShuntRec().GainIdx, TFWGains(TG));
    }
    QString Name(const char* N) const { return Tmp.File(QString::fromLatin1(N)); }
};

// Packs four channels into one block and unpacks them into empty ones, then damages copies of the
// block in one place at a time to see each refused.
TEST(SimRawBlock, PackAndUnpackKeepEverySample)
{
    TChannelDataArray A, B;
    for (int c = 0; c < 4; ++c) {
        A[size_t(c)] = std::make_unique<TChannelData>(100);
        A[size_t(c)]->NrOfValids = 100;
        A[size_t(c)]->DeltaX = 1.0L / 48000;
        // Samples count from 1. The factor c + 1 makes the channels differ, so swapped channels
        // would show: sample 1 is -49000 in channel 0 and -196000 in channel 3. Both signs occur,
        // which also tests the sign on the way back.
        for (int i = 1; i <= 100; ++i)
            A[size_t(c)]->SetValue(i, (c + 1) * (i - 50) * 1000);
    }
    jx::foundation::TFWRawData Block(0, 0);
    ASSERT_TRUE(PackSimRawBlock(A, Block));
    ASSERT_TRUE(UnpackSimRawBlock(Block.Data(), Block.GetNrOfElements(), B));
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(B[size_t(c)]->NrOfValids, 100);
        EXPECT_NEAR(double(B[size_t(c)]->DeltaX), 1.0 / 48000, 1e-12);
        for (int i = 1; i <= 100; ++i)
            ASSERT_EQ(B[size_t(c)]->GetValue(i), A[size_t(c)]->GetValue(i));
    }
    // Truncated, foreign or oversized blocks are refused and leave the channels alone.
    std::vector<uint32_t> Q(Block.Data(), Block.Data() + Block.GetNrOfElements());
    // The data is intact here; just the stated length is one word short.
    EXPECT_FALSE(UnpackSimRawBlock(Q.data(), int32_t(Q.size()) - 1, B));
    Q[0] = 0x12345678;
    EXPECT_FALSE(UnpackSimRawBlock(Q.data(), int32_t(Q.size()), B));
    // The right first word is put back so that the refusal can come from the second word alone.
    Q[0] = cSimBlockMagic;
    Q[1] = 0xFFFFFFFF;
    EXPECT_FALSE(UnpackSimRawBlock(Q.data(), int32_t(Q.size()), B));
    EXPECT_FALSE(UnpackSimRawBlock(nullptr, 0, B));
    // B still holds the channels of the good unpack after four refusals, so a refused block must
    // not clear or partly fill them.
    EXPECT_EQ(B[0]->GetValue(1), A[0]->GetValue(1));
}

// Saves under one set of settings, moves each of the five values away and loads again. The old
// voltage can come back only if the recorded settings are in force when the block is calculated.
TEST_F(RawDataSaving, SavedBlockIsRecalculatedWithItsRecordedSettings)
{
    TFWGlobal& G = Running();
    SetSettings(G, 1.0e-10, 2, 1, 3, 2);
    // The averages restart after the change, so that UEff is not mixed with values taken under the
    // earlier settings.
    G.ResetAverages();
    Tick(3);
    const double UEff = ReaderRecordOf(G)->GetValues().UEff;
    ASSERT_GT(UEff, 0);
    const QString Fn = Name("block.csv");
    ASSERT_TRUE(G.RawStore().SaveTo(Fn));
    EXPECT_TRUE(QFileInfo::exists(Fn));
    EXPECT_TRUE(QFileInfo::exists(Name("block.dcsv")));
    ASSERT_TRUE(QFileInfo::exists(Name("block.cfg")));

    // Each value differs from the recorded one: Cn doubles and the indices 2, 1, 3, 2 all become
    // 0. A value the load failed to restore would therefore be noticed.
    SetSettings(G, 2.0e-10, 0, 0, 0, 0);
    G.ResetAverages();
    // Cleared right before the load, so the count of 1 further down covers this load's
    // notification and none from the earlier ticks.
    Recorder.Messages.clear();
    ASSERT_TRUE(G.RawStore().Load(Fn));
    EXPECT_DOUBLE_EQ(G.GetCn(), 1.0e-10);
    EXPECT_EQ(G.Ref()->ShuntIdx(), 2);
    EXPECT_EQ(G.Ref()->GainIdx(), 1);
    EXPECT_EQ(G.Test()->ShuntIdx(), 3);
    EXPECT_EQ(G.Test()->GainIdx(), 2);
    ASSERT_TRUE(G.Cycle().RawData());
    EXPECT_NEAR(ReaderRecordOf(G)->GetValues().UEff, UEff, UEff * 0.01);
    // The notification is posted, not sent directly, so the queue has to run before the messages
    // are counted.
    ProcessPosted();
    EXPECT_EQ(Recorder.Count(WM_CH_FAST_RAW_DATA), 1);

    // The simulation timer keeps processing the loaded block with the same result.
    Tick(3);
    EXPECT_NEAR(ReaderRecordOf(G)->GetValues().UEff, UEff, UEff * 0.01);
}

// Without the companion there is nothing to restore, and the load still succeeds. The settings are
// changed after the save so that they can be told from those in force when the block was recorded.
TEST_F(RawDataSaving, LoadWithoutCompanionKeepsTheSettings)
{
    TFWGlobal& G = Running();
    const QString Fn = Name("nocfg.csv");
    ASSERT_TRUE(G.RawStore().SaveTo(Fn));
    ASSERT_TRUE(QFile::remove(Name("nocfg.cfg")));
    SetSettings(G, 3.3e-10, 1, 1, 1, 1);
    ASSERT_TRUE(G.RawStore().Load(Fn));
    EXPECT_DOUBLE_EQ(G.GetCn(), 3.3e-10);
    EXPECT_EQ(G.Ref()->ShuntIdx(), 1);
    EXPECT_EQ(G.Test()->GainIdx(), 1);
}

// Each companion value is judged on its own: Cn, Ref.ShuntIdx and Ref.GainIdx are refused and keep
// the live values, while Test.ShuntIdx 2 and Test.GainIdx 1 from the same file are applied. The
// load itself still succeeds.
TEST_F(RawDataSaving, ImplausibleCompanionValuesAreNotApplied)
{
    TFWGlobal& G = Running();
    const QString Fn = Name("bad.csv");
    ASSERT_TRUE(G.RawStore().SaveTo(Fn));
    {
        jx::platform::TMemIniFile Ini(Name("bad.cfg"));
        Ini.WriteString("Settings", "Cn", "-5");
        Ini.WriteInteger("Settings", "Ref.ShuntIdx", 99);
        Ini.WriteInteger("Settings", "Ref.GainIdx", -1);
        Ini.WriteInteger("Settings", "Test.ShuntIdx", 2);
        Ini.WriteInteger("Settings", "Test.GainIdx", 1);
        ASSERT_TRUE(Ini.UpdateFile());
    }
    SetSettings(G, 4.4e-10, 1, 0, 0, 0);
    ASSERT_TRUE(G.RawStore().Load(Fn));
    EXPECT_DOUBLE_EQ(G.GetCn(), 4.4e-10);
    EXPECT_EQ(G.Ref()->ShuntIdx(), 1);
    EXPECT_EQ(G.Ref()->GainIdx(), 0);
    EXPECT_EQ(G.Test()->ShuntIdx(), 2);
    EXPECT_EQ(G.Test()->GainIdx(), 1);

    // Calls the check directly with an infinite Cn, which is refused like a negative one. The list
    // names Cn alone, so the untouched indices of R are not reported.
    TRawDataSettings S, R;
    R.Cn = std::numeric_limits<double>::infinity();
    QStringList Rejected;
    EXPECT_FALSE(AcceptRawDataSettings(R, {6, 4, 7, 4}, S, &Rejected));
    EXPECT_EQ(Rejected, QStringList{"Cn"});
}

TEST_F(RawDataSaving, SaveDialogProposesTheNextFreeNameAndCancelSavesNothing)
{
    TFWGlobal& G = Running();
    G.RawStore().SetFolder(Tmp.Path());
    // RawData.csv is taken, so the proposal has to move on to RawData1.csv.
    WriteText(Name("RawData.csv"), "x");
    // Dialog answers are queued before the call that asks, since Save() returns only once it has
    // its answer.
    Ui.QueueCancel();
    EXPECT_FALSE(G.RawStore().Save());
    const auto Q = Ui.LastQuestion();
    EXPECT_EQ(Q.Kind, jx::platform::uqSaveFile);
    EXPECT_EQ(Q.Caption, "Save Raw Data");
    EXPECT_EQ(Q.Filter, "*.csv");
    EXPECT_EQ(QFileInfo(Q.Value).fileName(), "RawData1.csv");
    EXPECT_FALSE(QFileInfo::exists(Name("RawData1.csv")));

    // The name is typed without an extension; the block still ends up in chosen.csv with its
    // companion chosen.cfg.
    Ui.QueueText(Name("chosen"));
    EXPECT_TRUE(G.RawStore().Save());
    EXPECT_TRUE(QFileInfo::exists(Name("chosen.csv")));
    EXPECT_TRUE(QFileInfo::exists(Name("chosen.cfg")));
}

TEST_F(RawDataSaving, LanUnitSavesTheScaledChannelsAsOneTextFile)
{
    TFWGlobal& G = Running();
    // Switching the device kind is enough to change the form of the save: one text file, with
    // neither the .dcsv block nor the settings companion.
    G.Main().SetIsETHDevice(true);
    const QString Fn = Name("lan.csv");
    ASSERT_TRUE(G.RawStore().SaveTo(Fn));
    EXPECT_GT(QFileInfo(Fn).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(Name("lan.cfg")));
    EXPECT_FALSE(QFileInfo::exists(Name("lan.dcsv")));
}

// The file is saved while the cycle is free, so the later refusal is due to the lock and not to a
// missing file.
TEST_F(RawDataSaving, ABusyCycleMakesSaveAndLoadGiveUpInsteadOfWaitingForever)
{
    TFWGlobal& G = Running();
    const QString Fn = Name("busy.csv");
    ASSERT_TRUE(G.RawStore().SaveTo(Fn));
    jx::foundation::TFWRawData Busy(0, 16); // created taken and never released: a cycle that hangs
    G.Device()->SetRawData(&Busy);
    // A short timeout of 50 ms keeps the test quick; the 60000 ms bound below is wide so that a
    // slow machine does not fail it.
    G.RawStore().SetLockTimeout(50);
    const double Cn = G.GetCn();
    QElapsedTimer T;
    T.start();
    EXPECT_FALSE(G.RawStore().Load(Fn));
    // A save that needs no block may succeed here. The check fails only when the save succeeded
    // although the cycle holds a raw block.
    EXPECT_FALSE(G.RawStore().SaveTo(Name("busy2.csv")) && G.Cycle().RawData()); // only a block save needs the lock
    EXPECT_LT(T.elapsed(), 60000);
    // The settings must not change when the load gives up, or the live measurement would go on
    // with a recording's Cn.
    EXPECT_DOUBLE_EQ(G.GetCn(), Cn);
    // Busy is a local of this test while the instrument belongs to the fixture, so the device must
    // let go of the pointer before the test ends. The same file then loads, which shows that the
    // timeout left nothing locked.
    G.Device()->SetRawData(nullptr);
    EXPECT_TRUE(G.RawStore().Load(Fn));
}

TEST_F(RawDataSaving, UnreadableFilesLoadNothing)
{
    TFWGlobal& G = Running();
    EXPECT_FALSE(G.RawStore().Load(Name("missing.dcsv")));
    // The length is explicit because of the zero bytes: 4 bytes and the 7 letters make 11, which
    // is not a multiple of four.
    WriteText(Name("junk.dcsv"), QByteArray("\x05\x00\x00\x00garbage", 11));
    EXPECT_FALSE(G.RawStore().Load(Name("junk.dcsv")));
    EXPECT_FALSE(G.Cycle().RawData());
}

// A recording is replayed under its own settings: a live simulated block at 2 kV saved
// through the save dialog, then loaded while the voltage is off, the ranges and Cn moved and
// the auto range on, gives the live block's values at every later tick.
TEST_F(RawDataSaving, ReplayOfALiveBlockGivesItsValuesUnderItsOwnSettings)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    G.SetOpMode(opMeasure);
    G.Source().SetACVoltage(2000, true);
    G.SetHVOn();
    // Forty ticks let the auto range settle; the indices read below are the ones it chose, not
    // ones set by the test.
    Tick(40);
    ASSERT_TRUE(G.Range().EnableAutoRange());
    const RJXgDResults Live = ReaderRecordOf(G)->GetValues();
    ASSERT_NEAR(Live.UEff, 2000, 2);
    ASSERT_GT(Live.TestCapPar, 1e-9);
    const int TS = G.Test()->ShuntIdx(), TG = G.Test()->GainIdx(), RS = G.Ref()->ShuntIdx(), RG = G.Ref()->GainIdx();
    const double Cn = G.GetCn();
    G.RawStore().SetFolder(Tmp.Path());
    Ui.QueueText(Name("RawData.csv"));
    ASSERT_TRUE(G.RawStore().Save());
    {
        jx::platform::TMemIniFile Ini(Name("RawData.cfg"));
        EXPECT_EQ(Ini.ReadInteger("Settings", "Test.ShuntIdx", -1), TS);
        EXPECT_EQ(Ini.ReadInteger("Settings", "Test.GainIdx", -1), TG);
    }

    // The live state moves away from the recording's.
    G.SetHVOff();
    Tick(5);
    // The test shunt and Cn move and the auto range goes back on, so a replay that used live
    // settings, or let the auto range act, would show other values.
    SetSettings(G, 2 * Cn, 0, 0, 6, 0);
    G.SetEnableAutoRangeValue(true);
    EXPECT_FALSE(G.RawStore().IsReplaying());
    ASSERT_TRUE(G.RawStore().Load(Name("RawData.csv")));
    EXPECT_TRUE(G.RawStore().IsReplaying());
    EXPECT_TRUE(G.RawStore().IsReplayBlock());
    // The first pass checks the state right after the load, before any tick; the other eleven
    // follow one tick each, so a later cycle that overwrites the replay is caught too.
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const RJXgDResults v = ReaderRecordOf(G)->GetValues();
        EXPECT_NEAR(v.TestCapPar, Live.TestCapPar, 1e-6 * Live.TestCapPar);
        EXPECT_NEAR(v.TgDelta, Live.TgDelta, 1e-6);
        EXPECT_NEAR(v.UEff, Live.UEff, 1e-6 * Live.UEff);
        EXPECT_EQ(G.Test()->ShuntIdx(), TS) << "the auto range keeps the replay's range";
        EXPECT_EQ(G.Test()->GainIdx(), TG);
        EXPECT_EQ(G.Ref()->ShuntIdx(), RS);
        EXPECT_EQ(G.Ref()->GainIdx(), RG);
        EXPECT_DOUBLE_EQ(G.GetCn(), Cn);
        // The scaled channels stay the recording's: the generator does not write over them.
        EXPECT_GT(G.Cycle().UIRawData()->ChTest->Max, 0);
        QString Text;
        EXPECT_NEAR(Served(rlTestCapPar, &Text), Live.TestCapPar, 1e-6 * Live.TestCapPar) << Text.toStdString();
        EXPECT_FALSE(G.IsHVOn()) << "the replay leaves the live high-voltage state alone";
        Tick(1);
    }
}

// Recordings under different ranges and gains, each replayed after the live ranges moved.
TEST_F(RawDataSaving, RecordingsUnderDifferentRangesReplayTheirOwnValues)
{
    struct TCase {
        double U, Cx, Phi;
        int RS, RG, TS, TG;
    } Cases[] = {{2000, 1.2346e-9, 0.0004, 4, 0, 5, 3}, {2000, 1.2346e-9, 0.0004, 4, 1, 5, 1},
                 {10000, 1.0e-9, 0.001, 4, 0, 5, 0},   {1000, 47e-9, 0.002, 4, 0, 4, 3},
                 {500, 1.0e-10, 0.005, 4, 2, 6, 1},    {5000, 2.2e-9, 0.0001, 5, 0, 4, 2}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.U << " V " << C.Cx << " F shunts " << C.TS << "/" << C.TG);
        // Each case gets a new instrument, so neither the previous replay nor its ranges carry
        // over.
        TFWGlobal& G = Create({"/SIM"});
        G.Sim().SetCapacitance(C.Cx);
        G.Sim().SetPhi(C.Phi);
        G.Source().SetACVoltage(C.U, true);
        // Off before the ranges are set, or the twenty ticks could move them away from the case's
        // own.
        G.SetEnableAutoRangeValue(false);
        SetSettings(G, 1.0e-10, C.RS, C.RG, C.TS, C.TG);
        Tick(20);
        const RJXgDResults Live = ReaderRecordOf(G)->GetValues();
        // The test channel must stay below full scale; a clipped signal would make the comparison
        // meaningless.
        ASSERT_LT(Live.TestADCMax, G.ADCFullScale());
        ASSERT_GT(Live.TestCapPar, 0);
        const QString Fn = Name("table.csv");
        ASSERT_TRUE(G.RawStore().SaveTo(Fn));
        // The offsets are smaller than their moduli, so each index changes and stays in range: in
        // the first case 4, 0, 5, 3 become 5, 1, 0, 0.
        SetSettings(G, 3.0e-10, (C.RS + 1) % 6, (C.RG + 1) % 4, (C.TS + 2) % 7, (C.TG + 1) % 4);
        G.SetEnableAutoRangeValue(true);
        ASSERT_TRUE(G.RawStore().Load(Fn));
        Tick(6);
        const RJXgDResults v = ReaderRecordOf(G)->GetValues();
        EXPECT_NEAR(v.TestCapPar, Live.TestCapPar, 1e-6 * Live.TestCapPar);
        EXPECT_NEAR(v.TgDelta, Live.TgDelta, 1e-6);
        EXPECT_EQ(G.Test()->ShuntIdx(), C.TS);
        EXPECT_EQ(G.Test()->GainIdx(), C.TG);
        EXPECT_EQ(G.Ref()->ShuntIdx(), C.RS);
        EXPECT_EQ(G.Ref()->GainIdx(), C.RG);
    }
}

// The remote server asks ACCU? while it holds the reader record's lock; the cycle copies a
// replayed block into that record while it holds the working record's. Both at once, many
// times, with the accuracy judged as a measurement: neither waits for the other for good
// (the thread checker sees one order of the two locks).
TEST_F(RawDataSaving, AccuracyAskedUnderTheReaderLockDuringAReplayNeverDeadlocks)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    G.SetOpMode(opMeasure);
    G.Source().SetACVoltage(2000, true);
    G.SetHVOn();
    Tick(40);
    const QString Fn = Name("accu.csv");
    ASSERT_TRUE(G.RawStore().SaveTo(Fn));
    // With the voltage off before the load, an accurate measurement can come only from the replay.
    G.SetHVOff();
    ASSERT_TRUE(G.RawStore().Load(Fn));
    std::atomic<bool> Stop{false};
    std::atomic<int> Asked{0}, Accurate{0};
    std::thread Remote([&] {
        while (!Stop) {
            // The record is chosen anew in each round, and the accuracy is asked while its lock is
            // held, which is the lock order under test.
            TJXResultsExt& R = G.Cycle().EnableExtAveraging() && !G.InService() ? *MixedRecordOf(G) : *ReaderRecordOf(G);
            std::lock_guard<TJXResultsExt> Lock(R);
            Accurate += G.IsMeasuringAccurate() ? 1 : 0;
            ++Asked;
        }
    });
    for (int i = 0; i < 150; ++i) {
        Tick(1);
        std::this_thread::yield();
    }
    // Stop has to be set before the join, since the thread's loop ends on nothing else.
    Stop = true;
    Remote.join();
    // Shows that the other thread really asked; without it the test could pass with no contention
    // at all.
    EXPECT_GT(Asked.load(), 0);
    EXPECT_GT(Accurate.load(), 0) << "the replay is a measurement that settles";
    EXPECT_TRUE(G.IsMeasuringAccurate());
}

} // namespace jx::instrument::test
