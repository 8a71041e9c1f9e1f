// The raw-data store on a host of its own, without the data module: a saved
// block comes back with the settings it was recorded with, applied before the
// block is processed; only the simulation replays on; a running cycle is never
// entered.
#include "instrument/RawDataStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace jx::instrument;
using namespace jx::signal;
using jx::foundation::TFWRawData;

namespace {

// Stands in for the instrument and writes one letter per call into Log: A settings applied, C
// measurement change, R averages reset, P block processed, N views notified. A test reads the
// order of the store's calls from that string.
class TFakeRawDataHost : public IRawDataHost {
public:
    bool Simulation() const override { return Sim; }
    bool LiveLANUnit() const override { return false; }
    QString DocumentsFolder() const override { return {}; }
    TFWRawData* RawBlock() const override { return Block.get(); }
    TFWRawData* UnitBuffer() const override { return nullptr; }
    bool WriteScaledBlock(const QString&) override { return false; }
    bool PackSimulatedBlock(TFWRawData&) override { return false; }
    TRawDataSettings PresentSettings() const override { return Present; }
    TRawDataLimits SettingsLimits() const override { return TRawDataLimits{4, 3, 4, 3}; }
    void ApplyRecordedSettings(const TRawDataSettings& S) override
    {
        Applied.push_back(S);
        Log.push_back('A');
    }
    // Refuses at once when a cycle is running and otherwise marks the host busy until EndCycle(),
    // so a Busy left set after a load means the store did not end its cycle.
    bool TryBeginCycle() override
    {
        if (Busy)
            return false;
        Busy = true;
        return true;
    }
    void EndCycle() override { Busy = false; }
    bool CycleIdle() const override { return !Busy; }
    void NoteMeasChange() override { Log.push_back('C'); }
    void ResetAverages() override { Log.push_back('R'); }
    // Count and trigger level take effect only when no block exists yet. Signal() releases the new
    // block, which is created taken; otherwise the next user would wait for it.
    TFWRawData& CycleBlock(int32_t ACount, double ATrgLevel) override
    {
        if (!Block) {
            Block = std::make_unique<TFWRawData>(0, ACount);
            Block->Params.TrgLevel = ATrgLevel;
            Block->Signal();
        }
        return *Block;
    }
    void ProcessBlock() override
    {
        Log.push_back('P');
        // Noted during processing because the answer may differ after the load: without simulation
        // the block counts as a replay here but no longer afterwards.
        ReplayWhileProcessing = Store && Store->IsReplayBlock();
    }
    void DropBlock() override { Block.reset(); }
    void NotifyNewRawData() override { Log.push_back('N'); }

    bool Sim = false, Busy = false, ReplayWhileProcessing = false;
    TRawDataSettings Present;
    std::vector<TRawDataSettings> Applied;
    std::string Log;
    std::unique_ptr<TFWRawData> Block;
    const TRawDataStore* Store = nullptr;
};

// A block of a few quadlets saved with the given settings.
QString SavedBlock(const jx::testsupport::TTempDir& Tmp, const TRawDataSettings& S)
{
    TFakeRawDataHost H;
    H.Present = S;
    H.Block = std::make_unique<TFWRawData>(0, 0);
    const std::vector<uint32_t> Q{1, 2, 3, 4, 5, 6, 7, 8};
    H.Block->AssignRawData(Q.data(), int32_t(Q.size()));
    H.Block->Signal();
    TRawDataStore Store(H);
    const QString Fn = Tmp.File(QStringLiteral("Block.csv"));
    EXPECT_TRUE(Store.SaveTo(Fn));
    return Fn;
}

} // namespace

// The same file is loaded by a live host and by a simulated one. Both go through the same steps;
// they part only after the load, when the simulation alone goes on replaying.
TEST(RawDataStore, ALoadedBlockIsProcessedUnderItsRecordedSettingsAndOnlyTheSimulationReplays)
{
    jx::testsupport::TTempDir Tmp;
    const TRawDataSettings Recorded{2.5e-10, 2, 1, 3, 2};
    const QString Fn = SavedBlock(Tmp, Recorded);
    for (const bool Sim : {false, true}) {
        TFakeRawDataHost H;
        H.Sim = Sim;
        H.Present = TRawDataSettings{1e-10, 0, 0, 0, 0};
        TRawDataStore Store(H);
        // The host is built first because the store needs it, so its pointer back to the store can
        // only be set here.
        H.Store = &Store;
        // Set before the load, because the level is handed over when the block is created.
        Store.SetTrgLevelValue(1234);
        ASSERT_TRUE(Store.Load(Fn)) << Sim;
        // Settings first, a new measurement, then the block, then the views hear of it.
        EXPECT_EQ(H.Log, "ACRPN") << Sim;
        ASSERT_EQ(H.Applied.size(), 1u);
        EXPECT_DOUBLE_EQ(H.Applied[0].Cn, Recorded.Cn);
        EXPECT_EQ(H.Applied[0].TestShuntIdx, Recorded.TestShuntIdx);
        EXPECT_EQ(Store.ReplaySettings().RefGainIdx, Recorded.RefGainIdx);
        EXPECT_TRUE(H.ReplayWhileProcessing) << Sim;
        EXPECT_DOUBLE_EQ(H.Block->Params.TrgLevel, 1234);
        EXPECT_EQ(H.Block->GetNrOfElements(), 8);
        // A live unit's next block replaces the loaded one; the simulation replays on.
        EXPECT_EQ(Store.IsReplayBlock(), Sim);
        EXPECT_EQ(Store.IsReplaying(), Sim);
        EXPECT_FALSE(H.Busy);
        // Emptied so that the next check sees the calls of EndReplay() alone: one C for the
        // simulation, none for the live host, which also keeps its block.
        H.Log.clear();
        Store.EndReplay();
        EXPECT_FALSE(Store.IsReplayBlock());
        EXPECT_EQ(H.Log, Sim ? "C" : "") << "only a replay ends";
        EXPECT_EQ(H.Block == nullptr, Sim) << "the loaded block goes with the replay";
    }
}

TEST(RawDataStore, ARunningCycleIsNotEnteredAndNothingIsApplied)
{
    jx::testsupport::TTempDir Tmp;
    const QString Fn = SavedBlock(Tmp, TRawDataSettings{2.5e-10, 2, 1, 3, 2});
    TFakeRawDataHost H;
    H.Sim = true;
    // Set by hand as if another cycle were running. The load must fail before its first call that
    // changes anything, hence the empty log, even though the file is good.
    H.Busy = true;
    TRawDataStore Store(H);
    EXPECT_FALSE(Store.Load(Fn));
    EXPECT_EQ(H.Log, "");
    EXPECT_FALSE(Store.IsReplayBlock());
    EXPECT_FALSE(Store.Load(Tmp.File(QStringLiteral("none.csv"))));
}
