// The measurement settings on their own: a fake of the module that names its thread
// (IMeasSettingsHost); the publication of the main thread's changes and the copy the cycle
// takes once per block, in real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <type_traits>
#include <utility>

#include <QByteArray>

#include "instrument/FWGlobal.h"
#include "instrument/MeasSettingsStore.h"

namespace jx::instrument::test {

using namespace jx::signal;

namespace {

class TFakeSettingsHost : public IMeasSettingsHost {
public:
    bool OnMainThread() const override { return std::this_thread::get_id() == Main; }
    std::thread::id Main = std::this_thread::get_id();
};

// Runs AWork in a thread of its own (the cycle's or another reader's) and waits for it.
template <class F> void InThread(F AWork)
{
    std::thread T(AWork);
    T.join();
}

} // namespace

TEST(MeasSettingsStore, MainThreadSeesItsEditAtOnceAndEachEditIsPublished)
{
    TFakeSettingsHost Host;
    TMeasSettingsStore Store{Host};
    const uint32_t Gen = Store.Generation();
    Store.Edit([](TFWMeasSettings& S) { S.Cnx = 1e-9; });
    EXPECT_DOUBLE_EQ(Store.Get().Cnx, 1e-9);
    EXPECT_EQ(Store.Generation(), Gen + 1);
    EXPECT_EQ(&Store.Own(), &Store.Main()); // the main thread writes its own settings
    EXPECT_FALSE(Store.Take());             // the simulated cycle reads them directly

    double Other = 0;
    InThread([&] { Other = Store.Get().Cnx; });
    EXPECT_DOUBLE_EQ(Other, 1e-9);
}

TEST(MeasSettingsStore, WritesInPlaceReachOtherThreadsOnlyWithThePublication)
{
    TFakeSettingsHost Host;
    TMeasSettingsStore Store{Host};
    Store.Main().HVCableResistor = 12; // a loader writing many settings
    Store.Main().TestCableResistor = 34;
    double Hv = -1, Test = -1;
    InThread([&] { Hv = Store.Get().HVCableResistor; Test = Store.Get().TestCableResistor; });
    EXPECT_EQ(Hv, 0);
    EXPECT_EQ(Test, 0);
    Store.Publish();
    InThread([&] { Hv = Store.Get().HVCableResistor; Test = Store.Get().TestCableResistor; });
    EXPECT_EQ(Hv, 12);
    EXPECT_EQ(Test, 34);
}

// The cycle takes the published copy at the start of its block; a change during the block
// waits for the next one, and a block without a change copies nothing.
TEST(MeasSettingsStore, CycleTakesTheCopyOncePerBlock)
{
    TFakeSettingsHost Host;
    TMeasSettingsStore Store{Host};
    Store.Edit([](TFWMeasSettings& S) { S.CalFrequency = 50; });
    std::atomic<int> Step{0};
    std::atomic<bool> Edited{false};
    double SeenBefore = 0, SeenAfterEdit = 0, SeenNextBlock = 0;
    bool FirstTake = false, IdleTake = true, NextTake = false;
    std::thread Cycle([&] {
        FirstTake = Store.Take();
        SeenBefore = Store.Get().CalFrequency;
        IdleTake = Store.Take(); // nothing changed: no copy
        Step = 1;
        while (!Edited.load())
            std::this_thread::yield();
        SeenAfterEdit = Store.Get().CalFrequency; // still the block's copy
        NextTake = Store.Take();
        SeenNextBlock = Store.Get().CalFrequency;
        EXPECT_TRUE(Store.OnCycleThread());
        EXPECT_EQ(Store.CycleGeneration(), Store.Generation());
    });
    while (Step.load() == 0)
        std::this_thread::yield();
    Store.Edit([](TFWMeasSettings& S) { S.CalFrequency = 60; });
    Edited = true;
    Cycle.join();
    EXPECT_TRUE(FirstTake);
    EXPECT_DOUBLE_EQ(SeenBefore, 50);
    EXPECT_FALSE(IdleTake);
    EXPECT_DOUBLE_EQ(SeenAfterEdit, 50);
    EXPECT_TRUE(NextTake);
    EXPECT_DOUBLE_EQ(SeenNextBlock, 60);
    EXPECT_FALSE(Store.OnCycleThread());
}

// What the cycle writes into its own copy (the block's gains and shunts, the test frequency,
// the highest frequency while a noise calibration holds it) survives the next take; the rest
// comes from the main thread.
TEST(MeasSettingsStore, CycleKeepsItsOwnMembersAcrossATake)
{
    struct TCase {
        bool Held;
        int32_t ExpectedMaxFreq;
    };
    for (const TCase C : {TCase{false, 2500}, TCase{true, 200}}) {
        SCOPED_TRACE(C.Held);
        TFakeSettingsHost Host;
        TMeasSettingsStore Store{Host};
        Store.Edit([](TFWMeasSettings& S) { S.CalcOptions.cMaxFreq = 1000; });
        InThread([&] {
            Store.Take();
            TFWMeasSettings& Own = Store.Own();
            EXPECT_NE(&Own, &Store.Main());
            Own.CalcSettings.RefGain = 7;
            Own.CalcSettings.TestGain = 8;
            Own.CalcSettings.RefShunt = 9;
            Own.CalcSettings.TestShunt = 10;
            Own.CalcOptions.cTestFreq = true;
            Own.CalcOptions.cMaxFreq = 200;
            Own.Cnx = 1; // not the cycle's: the next take replaces it
            Store.SetMaxFreqHeld(C.Held);
        });
        Store.Edit([](TFWMeasSettings& S) {
            S.CalcOptions.cMaxFreq = 2500;
            S.CalcSettings.RefGain = 1;
            S.Cnx = 2;
        });
        InThread([&] {
            ASSERT_TRUE(Store.Take());
            const TFWMeasSettings& S = Store.Get();
            EXPECT_EQ(S.CalcSettings.RefGain, 7);
            EXPECT_EQ(S.CalcSettings.TestGain, 8);
            EXPECT_EQ(S.CalcSettings.RefShunt, 9);
            EXPECT_EQ(S.CalcSettings.TestShunt, 10);
            EXPECT_TRUE(S.CalcOptions.cTestFreq);
            EXPECT_EQ(S.CalcOptions.cMaxFreq, C.ExpectedMaxFreq);
            EXPECT_DOUBLE_EQ(S.Cnx, 2);
        });
    }
}

// Random edits of the main thread against a cycle that takes its copy per block and a reader
// thread, in real threads: every copy is one whole publication (two settings the main thread
// always edits together are equal in it) and no thread sees the settings go back.
// JX_MEASSET_SEED replays a sequence.
TEST(MeasSettingsStore, RandomEditsAgainstCycleAndReaderGiveWholePublications)
{
    const QByteArray E = qgetenv("JX_MEASSET_SEED");
    const uint64_t Seed = E.isEmpty() ? std::random_device{}() : E.toULongLong();
    SCOPED_TRACE(testing::Message() << "JX_MEASSET_SEED=" << Seed);
    std::mt19937_64 Rng(Seed);
    TFakeSettingsHost Host;
    TMeasSettingsStore Store{Host};
    std::atomic<bool> Done{false};
    std::atomic<int> Torn{0}, Back{0}, Blocks{0};
    auto Check = [&](const TFWMeasSettings& S, double& ALast) {
        if (S.Cnx != S.CalFrequency || S.Cnx != S.HVCableResistor)
            ++Torn;
        if (S.Cnx < ALast)
            ++Back;
        ALast = S.Cnx;
    };
    std::thread Cycle([&] {
        double Last = 0;
        while (!Done.load()) {
            Store.Take();
            Check(Store.Get(), Last);
            Store.Own().CalcOptions.cTestFreq = !Store.Own().CalcOptions.cTestFreq; // the block's own work
            ++Blocks;
        }
    });
    std::thread Reader([&] {
        double Last = 0;
        while (!Done.load())
            Check(Store.Get(), Last);
    });
    double Value = 0;
    for (int i = 0; i < 20000; ++i) {
        Value += double(1 + Rng() % 3);
        if (Rng() % 4 == 0) {
            Store.Main().Cnx = Value; // a loader: in place, published once
            Store.Main().CalFrequency = Value;
            Store.Main().HVCableResistor = Value;
            Store.Publish();
        } else {
            Store.Edit([&](TFWMeasSettings& S) {
                S.Cnx = Value;
                S.CalFrequency = Value;
                S.HVCableResistor = Value;
            });
        }
        if (Rng() % 64 == 0)
            std::this_thread::yield();
    }
    while (Blocks.load() < 3)
        std::this_thread::yield();
    Done = true;
    Cycle.join();
    Reader.join();
    EXPECT_EQ(Torn.load(), 0);
    EXPECT_EQ(Back.load(), 0);
    if (::testing::Test::HasFailure())
        std::printf("replay with JX_MEASSET_SEED=%llu\n", (unsigned long long)Seed);
}

// What reaches the cycle's side of the store: its copy, its take, the writes in place and the
// publication of them.
template <class T>
concept ReachesCycleSide = requires(T& S) { S.Own(); } || requires(T& S) { S.Take(); } ||
                           requires(T& S) { S.Main(); } || requires(T& S) { S.Publish(); } ||
                           requires(T& S) { S.Edit([](TFWMeasSettings&) {}); } ||
                           requires(T& S) { S.SetMaxFreqHeld(true); };

TEST(MeasSettingsStore, TheModuleHandsOutOnlyTheMainThreadsSettersAndReads)
{
    using TView = std::remove_reference_t<decltype(std::declval<TFWGlobal&>().MeasSettings())>;
    static_assert(!ReachesCycleSide<TView>, "a page could write the cycle's copy");
    static_assert(requires(TView& S) {
        S.SetCnx(1e-9);
        S.SetRefComponent(capIntern, 1e-10);
        S.Get();
    });
    // The module's own store has that side (the rule above is no empty one).
    static_assert(requires(TMeasSettingsStore& S) {
        S.Own();
        S.Take();
        S.Main();
        S.Publish();
    });
    SUCCEED();
}

} // namespace jx::instrument::test
