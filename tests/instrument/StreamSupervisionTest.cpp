// The supervision's judgement of the unit's stream: ages of the arrival stamps (also stamps
// that another thread took just after the judge read its clock, and across the wrap of the
// 32-bit tick count), the switch-on grace, the broken channel, when an alarm's cause has
// gone, and what a trip reports.
#include "instrument/StreamSupervision.h"

#include <gtest/gtest.h>

using namespace jx::instrument;
using S = TStreamSupervision;

namespace {

S::TStream Streaming(uint32_t ALastBlock, uint32_t ABlocks = 10)
{
    S::TStream s;
    s.Supervised = true;
    s.LastFrameTick = ALastBlock;
    s.LastBlockTick = ALastBlock;
    s.Blocks = ABlocks;
    return s;
}

} // namespace

TEST(StreamSupervision, JudgesTheAgeOfTheLastCompleteBlock)
{
    struct {
        const char* Name;
        uint32_t Now, LastBlock, HVOn;
        bool LinkBroken;
        S::TReason Expected;
    } cases[] = {
        {"block just now", 100000, 100000, 50000, false, S::srNone},
        // The capture thread stamps a block (lowest bit set) after the judge read its clock.
        {"stamp one millisecond ahead", 100000, 100001, 50000, false, S::srNone},
        {"stamp a few milliseconds ahead", 100000, 100007, 50000, false, S::srNone},
        {"block 800 ms ago", 100000, 99200, 50000, false, S::srNone},
        {"block 801 ms ago", 100000, 99199, 50000, false, S::srStreamLost},
        {"no block yet, switched on 800 ms ago", 100000, 0, 99200, false, S::srNone},
        {"no block yet, switched on 801 ms ago", 100000, 0, 99199, false, S::srStreamLost},
        {"old block, switched on just now", 100000, 10000, 99900, false, S::srNone},
        {"tick count wrapped, block 21 ms ago", 5, 0xFFFFFFF0u, 0xFFF00000u, false, S::srNone},
        {"tick count wrapped, block 932 ms ago", 100, 0xFFFFFCC0u, 0xFFF00000u, false, S::srStreamLost},
        {"channel broken, stream fine", 100000, 100000, 50000, true, S::srLinkBroken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        S sup;
        sup.NoteSwitchedOn(c.HVOn);
        S::TStream s = Streaming(c.LastBlock);
        s.LinkBroken = c.LinkBroken;
        EXPECT_EQ(sup.Judge(c.Now, s), c.Expected);
    }
    // Without a supervised stream (capture closed) there is nothing to judge.
    S sup;
    EXPECT_EQ(sup.Judge(100000, S::TStream{}), S::srNone);
}

TEST(StreamSupervision, TheCauseLastsUntilTheUnitStreamsAndAnswersAgain)
{
    S sup;
    EXPECT_FALSE(sup.CauseLasts(1000, S::TStream{})); // no alarm
    // Tripped at 10 blocks: the stream stopped.
    sup.Trip(S::srStreamLost, Streaming(5000, 10));
    EXPECT_EQ(sup.Alarm(), S::srStreamLost);
    EXPECT_TRUE(sup.CauseLasts(6000, Streaming(5000, 10)));
    // One fresh block is not yet a stream; two are.
    EXPECT_TRUE(sup.CauseLasts(9000, Streaming(8900, 11)));
    EXPECT_FALSE(sup.CauseLasts(9200, Streaming(9100, 12)));
    // The channel broken again, or the stream silent again: the cause is back.
    S::TStream broken = Streaming(9100, 12);
    broken.LinkBroken = true;
    EXPECT_TRUE(sup.CauseLasts(9200, broken));
    EXPECT_TRUE(sup.CauseLasts(9901, Streaming(9100, 12)));
    S::TStream closed = Streaming(9100, 12);
    closed.Supervised = false;
    EXPECT_TRUE(sup.CauseLasts(9200, closed));
    // The operator switched on: the alarm ends, whatever the stream does then.
    sup.Clear();
    EXPECT_EQ(sup.Alarm(), S::srNone);
    EXPECT_FALSE(sup.CauseLasts(20000, Streaming(0, 0)));
}

TEST(StreamSupervision, AnnouncesChangesOfTheCauseAndEachSilenceOnce)
{
    S sup;
    EXPECT_FALSE(sup.CauseChanged(false));
    EXPECT_TRUE(sup.CauseChanged(true));
    EXPECT_FALSE(sup.CauseChanged(true));
    EXPECT_TRUE(sup.CauseChanged(false));

    EXPECT_FALSE(sup.StreamWentSilent(1000, Streaming(0, 0))); // nothing streamed yet
    EXPECT_FALSE(sup.StreamWentSilent(1800, Streaming(1000, 5)));
    EXPECT_TRUE(sup.StreamWentSilent(1801, Streaming(1000, 5)));
    EXPECT_FALSE(sup.StreamWentSilent(5000, Streaming(1000, 5))); // the same silence
    EXPECT_FALSE(sup.StreamWentSilent(6000, Streaming(5900, 6)));
    EXPECT_TRUE(sup.StreamWentSilent(7000, Streaming(5900, 6)));
}

TEST(StreamSupervision, TheTripReportGivesAgesAndWhyBlocksWereNotCalculated)
{
    S sup;
    sup.NoteProcessed(9001, 40, 2);
    sup.NoteSkipped(S::skWaited);
    sup.NoteSkipped(S::skWaited);
    sup.NoteSkipped(S::skRangeStep);
    sup.NoteSkipped(S::skBusy);
    sup.NoteSkipped(S::skNotExtracted);
    sup.NoteSkipped(S::skThrottled);
    S::TStream s = Streaming(9400, 45);
    s.LastFrameTick = 9950;
    s.Gaps = 3;
    const QString r = sup.Report(10000, s);
    EXPECT_TRUE(r.contains("last frame 50 ms ago")) << r.toStdString();
    EXPECT_TRUE(r.contains("last complete block 600 ms ago")) << r.toStdString();
    EXPECT_TRUE(r.contains("last processed block 999 ms ago")) << r.toStdString();
    EXPECT_TRUE(r.contains("5 complete blocks and 1 frame gaps")) << r.toStdString();
    EXPECT_TRUE(r.contains("1 throttled, 1 busy, 2 waited, 1 across a range step, 1 not extracted")) << r.toStdString();
    EXPECT_TRUE(sup.Report(10000, S::TStream{}).contains("last frame never"));
    // A processed block starts the counts again.
    sup.NoteProcessed(10001, 46, 3);
    EXPECT_EQ(sup.SkippedSinceProcessed(S::skWaited), 0u);
}
