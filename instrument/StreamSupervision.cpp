/*
 * Decides from the device's stamps and counters whether measuring data still flow, and keeps
 * figures for the log. Judge only names a reason; Trip latches it with the block count of that
 * moment, which Healthy later compares against. NoteProcessed sets the baseline from which Report
 * counts blocks, gaps and skips.
 */
#include "instrument/StreamSupervision.h"

namespace jx::instrument {

namespace {
// A stamp of 0 means "never": older than anything.
uint32_t AgeOf(uint32_t ANow, uint32_t AThen)
{
    return AThen == 0 ? UINT32_MAX : TStreamSupervision::Age(ANow, AThen);
}

QString AgeText(uint32_t AAge)
{
    return AAge == UINT32_MAX ? QStringLiteral("never") : QStringLiteral("%1 ms ago").arg(AAge);
}
} // namespace

void TStreamSupervision::NoteProcessed(uint32_t ATick, uint32_t ABlocks, uint32_t AGaps)
{
    // The low bit keeps a real stamp from being 0, which would read as "never"; an even tick moves
    // 1 ms ahead, which Age turns into 0.
    FLastProcessedTick = ATick | 1u;
    FProcessedBlocks = ABlocks;
    FProcessedGaps = AGaps;
    for (auto& S : FSkipped)
        S = 0;
}

void TStreamSupervision::NoteSkipped(TSkip AWhy)
{
    if (AWhy >= 0 && AWhy < skCount)
        ++FSkipped[size_t(AWhy)];
}

void TStreamSupervision::NoteSwitchedOn(uint32_t ATick) { FHVOnTick = ATick; }

TStreamSupervision::TReason TStreamSupervision::Judge(uint32_t ANow, const TStream& AStream) const
{
    if (!AStream.Supervised)
        return srNone;
    if (AStream.LinkBroken)
        return srLinkBroken;
    // Blocks come every 0.2 s; the switch-on gives the stream the same grace.
    if (AgeOf(ANow, AStream.LastBlockTick) > cSilenceMs && Age(ANow, FHVOnTick.load()) > cSilenceMs)
        return srStreamLost;
    return srNone;
}

bool TStreamSupervision::Healthy(uint32_t ANow, const TStream& AStream) const
{
    if (!AStream.Supervised || AStream.LinkBroken || AgeOf(ANow, AStream.LastBlockTick) > cSilenceMs)
        return false;
    // After a trip the stream must have come back: two complete blocks since.
    return Alarm() == srNone || AStream.Blocks - FTripBlocks.load() >= 2;
}

void TStreamSupervision::Trip(TReason AReason, const TStream& AStream)
{
    // Stored before the alarm, so a thread that sees the new alarm also compares with this trip's
    // count.
    FTripBlocks = AStream.Blocks;
    FAlarm = AReason;
}

bool TStreamSupervision::CauseChanged(bool ALasts)
{
    const bool Changed = ALasts != FCauseLasted;
    FCauseLasted = ALasts;
    return Changed;
}

bool TStreamSupervision::StreamWentSilent(uint32_t ANow, const TStream& AStream)
{
    // The block count identifies a silence: stopping at 120 reports once, then not again until
    // further blocks arrive and stop. A stream without any block yet reports nothing.
    if (AStream.Blocks == 0 || AStream.Blocks == FSilentAtBlocks || AgeOf(ANow, AStream.LastBlockTick) <= cSilenceMs)
        return false;
    FSilentAtBlocks = AStream.Blocks;
    return true;
}

QString TStreamSupervision::ReasonText(TReason AReason)
{
    switch (AReason) {
    case srStreamLost:
        return QStringLiteral("no data from the measuring unit");
    case srLinkBroken:
        return QStringLiteral("command channel to the measuring unit broken");
    default:
        return QString();
    }
}

QString TStreamSupervision::Report(uint32_t ANow, const TStream& AStream) const
{
    // Each later arg() fills the lowest place marker left, so the calls must keep the order %4 to
    // %10.
    auto Skipped = [this](TSkip W) { return FSkipped[size_t(W)].load(); };
    return QStringLiteral("Supervision: last frame %1, last complete block %2, last processed block %3; "
                          "since the last processed block %4 complete blocks and %5 frame gaps, not calculated: "
                          "%6 throttled, %7 busy, %8 waited, %9 across a range step, %10 not extracted")
        .arg(AgeText(AgeOf(ANow, AStream.LastFrameTick)), AgeText(AgeOf(ANow, AStream.LastBlockTick)),
             AgeText(AgeOf(ANow, FLastProcessedTick.load())))
        .arg(AStream.Blocks - FProcessedBlocks.load())
        .arg(AStream.Gaps - FProcessedGaps.load())
        .arg(Skipped(skThrottled))
        .arg(Skipped(skBusy))
        .arg(Skipped(skWaited))
        .arg(Skipped(skRangeStep))
        .arg(Skipped(skNotExtracted));
}

} // namespace jx::instrument
