#pragma once
// Supervision of the LAN unit while the high voltage is on.
//
// The loss of data is judged from what the unit delivers: the device stamps every frame and
// every complete block as it arrives, whatever the processing cycle then does with the
// block (processes it, drops it while busy, skips it across a range step, refuses it for a
// gap). No complete block for cSilenceMs, or a broken command channel, trips. The trip's
// reason stays (the alarm line, the log) until the operator switches on again; that is
// accepted once the cause has gone: the unit answers again and streams complete blocks.
//
// Threads and fields:
// - the capture thread (the processing cycle) writes the cycle's counts: the tick of the
//   last processed block and the blocks dropped or skipped since then, by reason (atomics;
//   the main thread reads them for the trip's report);
// - the main thread (the supervision timer; switch-on also from the remote thread) writes
//   the alarm, the switch-on tick and the trip's counts (atomics); every thread reads the
//   alarm.
// Tick stamps are the program's wrapping millisecond counter. A stamp that another thread
// takes just after the judge read its "now" lies ahead of that now: its age is 0, not 49 days.
#include <array>
#include <atomic>
#include <cstdint>

#include <QString>

namespace jx::instrument {

class TStreamSupervision {
public:
    enum TReason { srNone = 0, srStreamLost = 1, srLinkBroken = 2 };
    // Why the cycle did not calculate a complete block.
    enum TSkip {
        skThrottled,    // not taken: off the set-point the cycle takes about two blocks a second
        skBusy,         // the cycle was still busy, or the device cancelled its input
        skWaited,       // complete while the previous cycle ran: it waited in the capture's buffer
        skRangeStep,    // measured partly before a range or gain step
        skNotExtracted, // invalid data or a time gap in the block
        skCount
    };
    static constexpr uint32_t cSilenceMs = 800;
    static constexpr uint32_t cCheckMs = 100;

    // What the device reports of the stream, read by the judge.
    struct TStream {
        bool Supervised = false;    // the unit's stream is expected (capture open)
        bool LinkBroken = false;    // the command channel broke and was not identified again
        uint32_t LastFrameTick = 0; // 0: none yet
        uint32_t LastBlockTick = 0; // 0: none yet
        uint32_t Blocks = 0;        // complete blocks so far
        uint32_t Gaps = 0;          // sequence gaps so far (each drops the block being collected)
    };

    // Milliseconds from AThen to ANow; 0 when AThen lies ahead of ANow.
    static uint32_t Age(uint32_t ANow, uint32_t AThen)
    {
        const uint32_t d = ANow - AThen;
        return int32_t(d) < 0 ? 0 : d;
    }

    // ---- capture thread ----
    void NoteProcessed(uint32_t ATick, uint32_t ABlocks, uint32_t AGaps);
    void NoteSkipped(TSkip AWhy);

    // ---- main thread ----
    void NoteSwitchedOn(uint32_t ATick);
    // The reason the stream is lost now while the high voltage is on (srNone: it is not).
    TReason Judge(uint32_t ANow, const TStream& AStream) const;
    // True while the stream is healthy: the channel answers and complete blocks arrived
    // within cSilenceMs, after the last trip.
    bool Healthy(uint32_t ANow, const TStream& AStream) const;
    // Latches the alarm and remembers the stream's counts of the moment.
    void Trip(TReason AReason, const TStream& AStream);
    // The operator switched on again: the alarm ends.
    void Clear() { FAlarm = srNone; }
    TReason Alarm() const { return TReason(FAlarm.load()); }
    // The alarm is latched and its cause is still there.
    bool CauseLasts(uint32_t ANow, const TStream& AStream) const
    {
        return Alarm() != srNone && !Healthy(ANow, AStream);
    }
    static QString ReasonText(TReason AReason);
    // Ages and counts for the program log at a trip.
    QString Report(uint32_t ANow, const TStream& AStream) const;

    // ---- main thread only (the supervision timer) ----
    // True when the presence of the alarm's cause changed since the last call.
    bool CauseChanged(bool ALasts);
    // True once for each silence of the stream (no complete block for cSilenceMs): the values
    // of the stream's last block are not to be shown any longer.
    bool StreamWentSilent(uint32_t ANow, const TStream& AStream);

    uint32_t SkippedSinceProcessed(TSkip AWhy) const { return FSkipped[size_t(AWhy)].load(); }
    uint32_t LastProcessedTick() const { return FLastProcessedTick.load(); }

private:
    std::atomic<uint32_t> FLastProcessedTick{0};
    std::atomic<uint32_t> FProcessedBlocks{0}, FProcessedGaps{0};
    std::array<std::atomic<uint32_t>, skCount> FSkipped{};
    std::atomic<uint32_t> FHVOnTick{0};
    std::atomic<int> FAlarm{srNone};
    std::atomic<uint32_t> FTripBlocks{0};
    bool FCauseLasted = false;          // main thread
    uint32_t FSilentAtBlocks = 0;       // main thread: the block count at the last silence
};

} // namespace jx::instrument
