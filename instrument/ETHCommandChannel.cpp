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

bool TETHCommandChannel::SendLocked(const QByteArray& ALine)
{
    FLan.SendStr(ALine);
    if (FLan.ErrorCode == ceOk)
        return true;
    Drop(); // the connection is broken: the next exchange reconnects
    return false;
}

bool TETHCommandChannel::Send(const QByteArray& ALine)
{
    std::lock_guard<std::mutex> l(FLock);
    return Ready(false) && SendLocked(ALine);
}

bool TETHCommandChannel::SendCritical(const QByteArray& ALine)
{
    std::lock_guard<std::mutex> l(FLock);
    if (Ready(false) && SendLocked(ALine))
        return true;
    return Ready(true) && SendLocked(ALine);
}

bool TETHCommandChannel::Query(const QByteArray& ALine, QByteArray& AAnswer)
{
    std::lock_guard<std::mutex> l(FLock);
    AAnswer.clear();
    if (!Ready(false))
        return false;
    FLan.ClearBuff();
    if (!SendLocked(ALine))
        return false;
    FLan.ReceiveStr(AAnswer);
    if (FLan.ErrorCode != ceOk) {
        AAnswer.clear();
        return false;
    }
    return true;
}

} // namespace jx::instrument
