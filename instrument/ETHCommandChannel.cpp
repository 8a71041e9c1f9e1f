#include "instrument/ETHCommandChannel.h"

#include "platform/Clock.h"

namespace jx::instrument {

using jx::bus::ceOk;

bool TETHCommandChannel::Open()
{
    std::lock_guard<std::mutex> l(FChannelLock);
    FLan.Open(true);
    const bool ok = FLan.ErrorCode == ceOk && FLan.Present();
    FWasConnected = FWasConnected || ok;
    return ok;
}

void TETHCommandChannel::Close()
{
    std::lock_guard<std::mutex> l(FChannelLock);
    FLan.Close();
    FWasConnected = false;
}

bool TETHCommandChannel::Ready(bool AForceReconnect)
{
    if (FLan.Present()) {
        if (FLan.ErrorCode != ceOk)
            FLan.Error(0); // a time-out or a refused receive ends with that exchange
        return true;
    }
    if (!FWasConnected)
        return false; // never connected: the program runs without the unit
    MarkBroken();
    const uint32_t now = jx::platform::GetTickCount();
    if (!AForceReconnect && FTriedReconnect && now - FLastReconnect < ReconnectIntervalMs)
        return false;
    FTriedReconnect = true;
    FLastReconnect = now;
    const uint32_t keep = FLan.ConnectTimeOut;
    FLan.ConnectTimeOut = ReconnectTimeOutMs;
    Drop();
    FLan.Error(0);
    FLan.Open(true);
    FLan.ConnectTimeOut = keep;
    return FLan.ErrorCode == ceOk && FLan.Present();
}

void TETHCommandChannel::Drop()
{
    // Closing forgets the trace windows; the service views keep theirs.
    const jx::bus::TTraceWindow in = FLan.Input, out = FLan.Output;
    FLan.Close();
    FLan.Input = in;
    FLan.Output = out;
}

void TETHCommandChannel::MarkBroken()
{
    if (!FBroken.exchange(true))
        FNotifyBroken = true;
}

void TETHCommandChannel::FireBroken()
{
    bool due;
    {
        std::lock_guard<std::mutex> l(FChannelLock);
        due = FNotifyBroken;
        FNotifyBroken = false;
    }
    if (due && OnBroken)
        OnBroken();
}

bool TETHCommandChannel::SendLocked(const QByteArray& ALine)
{
    FLan.SendStr(ALine);
    if (FLan.ErrorCode == ceOk)
        return true;
    Drop(); // the connection is broken: the next exchange reconnects
    MarkBroken();
    return false;
}

void TETHCommandChannel::FlushLocked(uint64_t AId, bool* AOwn)
{
    for (;;) {
        std::pair<uint64_t, QByteArray> Line;
        {
            std::lock_guard<std::mutex> p(FPendingLock);
            if (FPending.empty())
                return;
            Line = std::move(FPending.front());
            FPending.pop_front();
        }
        const bool ok = Ready(false) && SendLocked(Line.second);
        if (AOwn && Line.first == AId)
            *AOwn = ok;
    }
}

void TETHCommandChannel::DrainPending()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> l(FChannelLock, std::try_to_lock);
            if (!l.owns_lock())
                return; // the holder sends them when its exchange has ended
            FlushLocked();
        }
        FireBroken();
        std::lock_guard<std::mutex> p(FPendingLock);
        if (FPending.empty())
            return; // else queued while this thread held the channel
    }
}

bool TETHCommandChannel::Send(const QByteArray& ALine)
{
    uint64_t Id;
    {
        std::lock_guard<std::mutex> p(FPendingLock);
        Id = ++FPendingId;
        FPending.emplace_back(Id, ALine);
    }
    bool ok = true;
    {
        std::unique_lock<std::mutex> l(FChannelLock, std::try_to_lock);
        if (!l.owns_lock())
            return true; // another exchange is in progress: its thread sends the line after it
        FlushLocked(Id, &ok);
    }
    FireBroken();
    DrainPending();
    return ok;
}

bool TETHCommandChannel::SendCritical(const QByteArray& ALine)
{
    bool ok;
    {
        std::lock_guard<std::mutex> l(FChannelLock);
        FlushLocked();
        ok = (Ready(false) && SendLocked(ALine)) || (Ready(true) && SendLocked(ALine));
    }
    FireBroken();
    DrainPending();
    return ok;
}

bool TETHCommandChannel::Reconnect()
{
    bool ok;
    {
        std::lock_guard<std::mutex> l(FChannelLock);
        ok = Ready(false);
    }
    FireBroken();
    DrainPending();
    return ok;
}

bool TETHCommandChannel::Query(const QByteArray& ALine, QByteArray& AAnswer, uint16_t ATimeOutMs)
{
    bool ok = false;
    {
        std::lock_guard<std::mutex> l(FChannelLock);
        FlushLocked(); // the lines queued before it go first
        AAnswer.clear();
        if (Ready(false)) {
            FLan.ClearBuff();
            if (SendLocked(ALine)) {
                const uint16_t keep = FLan.GetTimeOut();
                if (ATimeOutMs)
                    FLan.SetTimeOut(ATimeOutMs);
                FLan.ReceiveStr(AAnswer);
                if (ATimeOutMs)
                    FLan.SetTimeOut(keep);
                ok = FLan.ErrorCode == ceOk;
                if (!ok) {
                    AAnswer.clear();
                    // A unit that stops answering is treated as gone: the
                    // owner identifies and starts it again.
                    if (FWasConnected)
                        MarkBroken();
                }
            }
        }
        FlushLocked(); // the lines queued while it waited for the answer
    }
    FireBroken();
    DrainPending();
    return ok;
}

} // namespace jx::instrument
