#include "instrument/ETHCommandChannel.h"

#include "platform/Clock.h"

namespace jx::instrument {

using jx::bus::ceOk;

bool TETHCommandChannel::Open()
{
    std::lock_guard<std::mutex> l(FLock);
    FLan.Open(true);
    const bool ok = FLan.ErrorCode == ceOk && FLan.Present();
    FWasConnected = FWasConnected || ok;
    return ok;
}

void TETHCommandChannel::Close()
{
    std::lock_guard<std::mutex> l(FLock);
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
        std::lock_guard<std::mutex> l(FLock);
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

bool TETHCommandChannel::Send(const QByteArray& ALine)
{
    bool ok;
    {
        std::lock_guard<std::mutex> l(FLock);
        ok = Ready(false) && SendLocked(ALine);
    }
    FireBroken();
    return ok;
}

bool TETHCommandChannel::SendCritical(const QByteArray& ALine)
{
    bool ok;
    {
        std::lock_guard<std::mutex> l(FLock);
        ok = (Ready(false) && SendLocked(ALine)) || (Ready(true) && SendLocked(ALine));
    }
    FireBroken();
    return ok;
}

bool TETHCommandChannel::Reconnect()
{
    bool ok;
    {
        std::lock_guard<std::mutex> l(FLock);
        ok = Ready(false);
    }
    FireBroken();
    return ok;
}

bool TETHCommandChannel::Query(const QByteArray& ALine, QByteArray& AAnswer, uint16_t ATimeOutMs)
{
    bool ok = false;
    {
        std::lock_guard<std::mutex> l(FLock);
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
    }
    FireBroken();
    return ok;
}

} // namespace jx::instrument
