// The processing cycle with a measuring unit that delivers blocks, run from the main thread
// and from a capture thread.
#include "tests/instrument/InstrumentFixture.h"
#include "instrument/JX61xxDevices.h"
#include "tests/support/FW6125Stream.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ResultsRecordsSeam.h"
#include "tests/support/CycleStateSeam.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace jx::instrument::test {

using namespace jx::signal;

namespace {
// A unit that cuts a sine block of the reference and the test input out of its raw buffer.
class TBlockDevice : public T61xxDeviceAbstract {
public:
    TBlockDevice()
    {
        // The samples do not come from this 16-element buffer, since ExtractData computes them
        // itself. The unit keeps ownership through Buffer and hands the base only the raw pointer,
        // so the buffer has to stay in place while blocks are delivered.
        Buffer = std::make_unique<jx::foundation::TFWRawData>(0, 16);
        Buffer->Signal();
        SetRawData(Buffer.get());
    }
    bool ExtractData(TChannelDataArray& Ext) override
    {
        ++Extracted;
        const double w = 2 * M_PI * 50;
        // Channel values are indexed from 1, so sample i belongs to time (i - 1) / 48000. The 9600
        // samples make 0.2 s, exactly ten periods of 50 Hz. At i = 241, t is 0.005 s, the sine is
        // 1 and the reference value is RefAmp itself.
        for (int i = 1; i <= 9600; ++i) {
            const double t = (i - 1) / 48000.0;
            Ext[0]->SetValue(i, int32_t(std::lround(RefAmp * std::sin(w * t))));
            // The test input lags the reference by 1 mrad, so with the default amplitude its first
            // sample is about -3000 while the reference starts at 0.
            Ext[1]->SetValue(i, int32_t(std::lround(TestAmp * std::sin(w * t - 0.001))));
        }
        return true;
    }
    // The capture thread's hand-over of a complete block.
    void BlockComplete()
    {
        // The handler is called directly, so the whole cycle runs in the calling thread and its
        // counters can be checked as soon as this returns.
        jx::platform::TMessage M;
        M.Msg = WM_CH_FAST_RAW_DATA;
        if (OnFWNotify)
            OnFWNotify(M);
    }
    std::unique_ptr<jx::foundation::TFWRawData> Buffer;
    // Peak values in converter counts. Tests change them between blocks to make the next result
    // distinguishable.
    double RefAmp = 2e6, TestAmp = 3e6;
    int Extracted = 0;
};
} // namespace

class ProcessingCycle : public TInstrumentFixture {
protected:
    void SetUp() override
    {
        TInstrumentFixture::SetUp();
        // The factory has to be in place before a test calls Create. A test that needs another
        // unit replaces it first.
        Devices.Measuring = [](IDeviceHost&) { return std::make_unique<TBlockDevice>(); };
        QDir().mkpath(DocsDir + "/root");
        WriteText(ProgramDir + "/JX6105a.cfg", "[Globals]\r\nQVOXPath=" + QFile::encodeName(DocsDir) + "/root/\r\n");
    }
    // The cast is unchecked and holds only while the factory from SetUp is in use. A test that
    // installs another unit must cast Device() to that type itself.
    TBlockDevice& Dev() { return *static_cast<TBlockDevice*>(Global->Device()); }
};

TEST_F(ProcessingCycle, IdleUnitTakesABlockOnlyAfterHalfASecond)
{
    TFWGlobal& G = Create({"/6105"});
    // The counts below only mean something if the blocks come from the unit and not from
    // simulation.
    ASSERT_FALSE(G.Sim().Simulation());
    G.Cycle().SetIdleCount(0);
    int Processed = 0;
    for (int i = 0; i < 10; ++i) {
        Clock.Advance(200);
        const uint32_t Before = G.Cycle().NrOfTotMeas();
        // Reset before each block, so that every one of them meets a main thread that has not been
        // idle.
        G.Cycle().SetIdleCount(0);
        Dev().BlockComplete();
        // Adds 1 when the block was counted. Blocks arrive at 200, 400 ... 2000 ms and those at
        // 200, 800, 1400 and 2000 are taken, because 400 ms after the last one is too early and
        // 600 ms is enough.
        Processed += G.Cycle().NrOfTotMeas() != Before;
    }
    // 2000 ms of blocks every 200 ms: the first, then one in three.
    EXPECT_EQ(Processed, 4);
    // Equal to the processed count, so a skipped block is not even extracted.
    EXPECT_EQ(Dev().Extracted, 4);
    // An idle main thread lets every block through.
    G.Cycle().SetIdleCount(3);
    // Only 200 ms after the block taken at 2000 ms, which would be too early with an idle count of
    // 0.
    Clock.Advance(200);
    const uint32_t Before = G.Cycle().NrOfTotMeas();
    Dev().BlockComplete();
    EXPECT_EQ(G.Cycle().NrOfTotMeas(), Before + 1);
}

TEST_F(ProcessingCycle, EveryHundredthBlockIsLogged)
{
    TFWGlobal& G = Create({"/6105"});
    for (int i = 0; i < 100; ++i) {
        // Steps of 600 ms exceed the half-second limit, so no block is skipped whatever the idle
        // count is.
        Clock.Advance(600);
        Dev().BlockComplete();
    }
    EXPECT_EQ(G.Cycle().NrOfTotMeas(), 100u);
    EXPECT_TRUE(ReadText(FWUnit().ProgramLog->FileName()).contains("Nr of Total Meas:100"));
}

TEST_F(ProcessingCycle, PausedMeasuringKeepsTheReaderCopyButStillNotifies)
{
    TFWGlobal& G = Create({"/6105"});
    Clock.Advance(600);
    Dev().BlockComplete();
    const double Before = ReaderRecordOf(G)->GetValues().UTestSensorEff1st;
    // A zero here would let the later comparison with the reader copy pass without proving
    // anything.
    ASSERT_GT(Before, 0);
    G.Cycle().SetIsMeasuringStoppedValue(true);
    // A third of the former amplitude, so a newly calculated block must give a different value
    // from the one kept.
    Dev().TestAmp = 1e6;
    // Delivers what the first block posted before the recorder is cleared, so that the count below
    // covers the second block alone.
    ProcessPosted();
    Recorder.Messages.clear();
    Clock.Advance(600);
    Dev().BlockComplete();
    ProcessPosted();
    EXPECT_EQ(Recorder.Count(WM_NEW_RESULTS), 1);
    EXPECT_EQ(ReaderRecordOf(G)->GetValues().UTestSensorEff1st, Before);
    // The calculation goes on while measuring is stopped: the working record moves on and only the
    // copy for readers stands still.
    EXPECT_NE(WorkingRecordOf(G)->GetValues().UTestSensorEff1st, Before);
}

TEST_F(ProcessingCycle, CycleInTheCaptureThreadPostsAndNeverAsks)
{
    TFWGlobal& G = Create({"/6105"});
    const int Asked = Ui.QuestionCount();
    Recorder.Messages.clear();
    std::thread Capture([&] {
        for (int i = 0; i < 5; ++i) {
            Clock.Advance(600);
            Dev().BlockComplete();
        }
    });
    // A reader meanwhile takes values from the reader copy under its lock.
    for (int i = 0; i < 50; ++i) {
        QString Text;
        int Font = 0, Inv = 0;
        G.Catalogue().DisplayValue(Text, rlUTestSensor1st, Font, Inv);
    }
    // Join before draining, so that all five blocks have posted their messages and the counters no
    // longer change.
    Capture.join();
    ProcessPosted();
    EXPECT_EQ(G.Cycle().NrOfTotMeas(), 5u);
    EXPECT_EQ(Recorder.Count(WM_NEW_RESULTS), 5);
    EXPECT_GE(Recorder.Count(WM_CH_FAST_RAW_DATA), 5); // device notifications are re-broadcast
    EXPECT_EQ(Ui.QuestionCount(), Asked);
    EXPECT_NEAR(ReaderRecordOf(G)->GetValues().Frequency, 50, 0.05);
}

// The pages and the remote server ask for an overflow while the capture thread calculates
// blocks into the working record.
TEST_F(ProcessingCycle, OverflowQueriesWhileTheCaptureThreadCalculates)
{
    TFWGlobal& G = Create({"/6105"});
    // 0.95 of full scale counts as overflow, while 0.9 is still inside the usable range.
    const double High = 0.95 * G.ADCFullScale();
    std::atomic<bool> Done{false};
    std::thread Capture([&] {
        for (int i = 0; i < 12; ++i) {
            // Odd blocks overflow and even ones do not, so the answer keeps changing under the
            // queries. The last block has i = 11 and leaves the reference in overflow for the
            // final checks.
            Dev().RefAmp = i % 2 ? High : 2e6;
            Clock.Advance(600);
            Dev().BlockComplete();
        }
        Done = true;
    });
    int Asked = 0;
    // At least ten rounds of queries run even if the capture thread finishes first.
    while (!Done || Asked < 10) {
        (void)G.Processing().IsOverflowRef();
        (void)G.Processing().IsOverFlowTest();
        (void)G.IsOverflow();
        (void)G.DataValid();
        ++Asked;
    }
    Capture.join();
    EXPECT_EQ(G.Cycle().NrOfTotMeas(), 12u);
    // The last block reached the reference input's limit, the test input stayed below it.
    EXPECT_TRUE(G.Processing().IsOverflowRef());
    EXPECT_FALSE(G.Processing().IsOverFlowTest());
}

TEST_F(ProcessingCycle, CancelledTransfersSkipTheBlock)
{
    TFWGlobal& G = Create({"/6105"});
    // Set before the block arrives, although 600 ms have passed and it would otherwise be due.
    G.Device()->SetCancelIO(true);
    Clock.Advance(600);
    Dev().BlockComplete();
    EXPECT_EQ(G.Cycle().NrOfTotMeas(), 0u);
}

namespace {
// A unit whose blocks are the IEEE 1394 stream, cut by the device base's own extraction.
class TStreamDevice : public T61xxDeviceAbstract {
public:
    explicit TStreamDevice(const std::vector<uint32_t>& Q) : Block(std::make_unique<jx::foundation::TFWRawData>(0, int32_t(Q.size())))
    {
        Load(Q);
        SetRawData(Block.get());
    }
    // Replaces the content of the same Block object, so the pointer given to SetRawData stays
    // valid from one stream to the next.
    void Load(const std::vector<uint32_t>& Q)
    {
        // The size follows the new stream, as its length may differ from the previous one.
        Block->SetNrOfElements(int32_t(Q.size()));
        Block->AssignRawData(Q.data(), int32_t(Q.size()));
        Block->Signal();
    }
    void BlockComplete()
    {
        jx::platform::TMessage M;
        M.Msg = WM_CH_FAST_RAW_DATA;
        if (OnFWNotify)
            OnFWNotify(M);
    }
    std::unique_ptr<jx::foundation::TFWRawData> Block;
};

// The default of -1 builds a stream without a bad tag.
std::vector<uint32_t> SineStream(double RefAmp, double TestAmp, int64_t BadTagAt = -1)
{
    jx::testsupport::TFW6125StreamBuilder B;
    // Captured by value because the builder keeps the function and calls it later. Channel 0 is
    // the reference, channel 1 the test input, and the others are zero.
    B.Sample = [=](int Ch, int64_t N) {
        const double Ph = 2 * M_PI * 50 * double(N) / 48000;
        return int32_t(std::lround(Ch == 0 ? RefAmp * std::sin(Ph) : Ch == 1 ? TestAmp * std::sin(Ph - 0.001) : 0.0));
    };
    B.BadTagAt = BadTagAt;
    return B.Build(1200); // 0.2 s
}
} // namespace

TEST_F(ProcessingCycle, ABlockThatFailsToExtractIsNotCalculated)
{
    // Replaces the factory from SetUp, so Dev() must not be used in this test.
    Devices.Measuring = [](IDeviceHost&) { return std::make_unique<TStreamDevice>(SineStream(2e6, 3e6)); };
    TFWGlobal& G = Create({"/6105"});
    auto& D = *static_cast<TStreamDevice*>(G.Device());
    Clock.Advance(600);
    D.BlockComplete();
    ASSERT_EQ(G.Cycle().NrOfTotMeas(), 1u);
    const double Good = WorkingRecordOf(G)->GetValues().UTestSensorEff1st;
    ASSERT_GT(Good, 0);
    const int32_t GoodSamples = ExtractedDataOf(G)[0]->NrOfValids;

    // The next block carries a bad channel tag half-way: the channels hold only its
    // first half, with another amplitude, and nothing of it may reach the results.
    D.Load(SineStream(2e6, 1e6, 4800));
    Clock.Advance(600);
    D.BlockComplete();
    EXPECT_EQ(G.Cycle().NrOfTotMeas(), 1u);
    EXPECT_EQ(G.Cycle().NrOfFailedExtractions(), 1u);
    // Fewer valid samples than before show that the channels were really overwritten in part, so
    // the unchanged result below comes from skipping the calculation.
    EXPECT_LT(ExtractedDataOf(G)[0]->NrOfValids, GoodSamples);
    EXPECT_EQ(WorkingRecordOf(G)->GetValues().UTestSensorEff1st, Good);

    // A clean block is calculated again.
    D.Load(SineStream(2e6, 1e6));
    Clock.Advance(600);
    D.BlockComplete();
    EXPECT_EQ(G.Cycle().NrOfTotMeas(), 2u);
    EXPECT_NE(WorkingRecordOf(G)->GetValues().UTestSensorEff1st, Good);
}

TEST_F(ProcessingCycle, StateQueries)
{
    TFWGlobal& G = Create({"/6105"});
    G.Source().SetACSourceFrequencyValue(50);
    // With the source at 50 Hz, a measured 64.9 Hz is still accepted and 65 Hz is not, so the
    // upper limit itself is excluded.
    WorkingRecordOf(G)->Values.Frequency = 64.9;
    EXPECT_TRUE(G.Processing().HasFrequency());
    WorkingRecordOf(G)->Values.Frequency = 65;
    EXPECT_FALSE(G.Processing().HasFrequency());
    EXPECT_TRUE(TFWGlobal::IsUSTConnection(cnUSTA_B));
    EXPECT_FALSE(TFWGlobal::IsUSTConnection(cnGSTA_B));
    WorkingRecordOf(G)->Values.RefADCMax = 0.95 * G.ADCFullScale();
    EXPECT_TRUE(G.Processing().IsOverflowRef());
    EXPECT_TRUE(G.IsOverflow());
    EXPECT_FALSE(G.Processing().IsOverFlowTest());
    // A value of 800 still counts as the touch screen, and 801 is the first that does not.
    EXPECT_TRUE(TFWGlobal::RunOnTouchScreen(800));
    EXPECT_FALSE(TFWGlobal::RunOnTouchScreen(801));
}

// The overflow of an input is judged on both sides of the converter's range.
TEST_F(ProcessingCycle, OverflowOnEitherSideOfTheRange)
{
    TFWGlobal& G = Create({"/6105"});
    const double FS = G.ADCFullScale();
    struct TCase {
        const char* Name;
        double RefMax, RefMin, TestMax, TestMin; // parts of full scale
        bool Ref, Test;
    };
    const TCase Cases[] = {
        {"inside", 0.5, -0.5, 0.5, -0.5, false, false},
        {"reference above", 0.95, -0.1, 0.5, -0.5, true, false},
        {"reference below", 0.1, -0.95, 0.5, -0.5, true, false},
        {"reference saturated below", 0.2, -1.0, 0.5, -0.5, true, false},
        {"test above", 0.5, -0.5, 0.95, -0.1, false, true},
        {"test below", 0.5, -0.5, 0.1, -0.95, false, true},
        {"both below", 0.1, -1.0, 0.1, -1.0, true, true},
        {"just inside the usable range", 0.9, -0.9, 0.9, -0.9, false, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A reference into the working record, so the assignments below are what the overflow
        // queries read.
        auto& V = WorkingRecordOf(G)->Values;
        V.RefADCMax = C.RefMax * FS;
        V.RefADCMin = C.RefMin * FS;
        V.TestADCMax = C.TestMax * FS;
        V.TestADCMin = C.TestMin * FS;
        EXPECT_EQ(G.Processing().IsOverflowRef(), C.Ref);
        EXPECT_EQ(G.Processing().IsOverFlowTest(), C.Test);
        // The overall answer is true as soon as either input overflows.
        EXPECT_EQ(G.IsOverflow(), C.Ref || C.Test);
    }
}

TEST(DeviceInterface, BareDeviceStoresAndNotifiesRangeChanges)
{
    jx::platform::TManualClock Clock(5000);
    // Installed before the device is created, so that its ranging time runs on the manual clock.
    jx::platform::TClockOverride Guard(Clock);
    T61xxDeviceAbstract D;
    int Notified = 0;
    D.OnFWNotify = [&](jx::platform::TMessage& M) {
        EXPECT_EQ(M.Msg, WM_FW_DEVICE_STATUS);
        EXPECT_EQ(M.WParam, 1);
        ++Notified;
    };
    D.SetRangeREF(0); // unchanged: neither ranging nor notification
    EXPECT_FALSE(D.IsRanging());
    EXPECT_EQ(Notified, 0);
    D.SetRangeREF(2);
    EXPECT_TRUE(D.IsRanging());
    EXPECT_EQ(Notified, 1);
    // Ranging still holds at exactly 500 ms after the change and ends at 501 ms.
    Clock.Advance(500);
    EXPECT_TRUE(D.IsRanging());
    Clock.Advance(1);
    EXPECT_FALSE(D.IsRanging());
    D.SetShuntDUT(3, gnGain5, gnGain2);
    EXPECT_EQ(D.RangeDUT(), 3);
    EXPECT_EQ(D.ShuntGainDUT(), gnGain5);
    EXPECT_EQ(D.GainDUT(), gnGain2);
    // Still 1, so SetShuntDUT stored the shunt range and both gains without sending a
    // notification.
    EXPECT_EQ(Notified, 1);
    TChannelDataArray Ext;
    // The base has been given no raw data here and reports that nothing was extracted.
    EXPECT_FALSE(D.ExtractData(Ext));
    EXPECT_FALSE(D.HW_OVL_REF());
    EXPECT_FALSE(D.GetStatusFlag(1));
    // The effective value of a sine of 5 V peak to peak, about 1.768 V.
    EXPECT_NEAR(D.DACMaxVoltageEff(), 5.0 / (2 * std::sqrt(2.0)), 1e-12);
    D.OnFWNotify = nullptr;
    D.SetRangeDUT(1); // dropped without a handler
    uint32_t Errors = 0;
    D.OnError = [&](T61xxDeviceAbstract*, uint32_t S) { Errors = S; };
    D.SetError(7);
    EXPECT_EQ(Errors, 7u);
}

} // namespace jx::instrument::test
