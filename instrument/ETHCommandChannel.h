#pragma once
// The LAN unit's command channel on top of the LAN client: command lines
// without answer and queries with one answer line each, one exchange at a
// time. A failed exchange never silences the link for good: the client's
// error code latches every later call, so the channel clears it before the
// next exchange while the connection stands, and reconnects (with the ping
// check, at most every ReconnectIntervalMs) when a connection that once
// worked has died. Stale bytes (a late answer to a query that timed out)
// are discarded before a query, so answers never slip by one. A command line
// sent while another thread's exchange waits for the unit (a late unit: up to
// its time-out) does not wait for it: the line goes out, in order, as soon as
// that exchange has ended, by whichever thread holds the channel then.
#include "bus/LANDevice.h"

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <functional>
#include <deque>
#include <mutex>

namespace jx::instrument {

class TETHCommandChannel {
public:
    explicit TETHCommandChannel(jx::bus::TLANDevice& ALan) : FLan(ALan) {}

    // Connects with the ping check; True when connected.
    bool Open();
    void Close();
    // Sends one command line; True when it went out, or (while another exchange is in
    // progress) when it is queued to go out right after that exchange.
    bool Send(const QByteArray& ALine);
    // As Send, but a failed line is tried once more right after a reconnect
    // (switching the high voltage off must reach the unit).
    bool SendCritical(const QByteArray& ALine);
    // Sends a query and reads one answer line; False (AAnswer empty) when
    // none came within the client's time-out.
    // ATimeOutMs (not 0) replaces the client's answer time-out for this query.
    bool Query(const QByteArray& ALine, QByteArray& AAnswer, uint16_t ATimeOutMs = 0);

    // The connection broke (a failed write, a reset, an answer that timed out)
    // since the last ClearBroken: the owner runs its start-up handshake again.
    bool Broken() const { return FBroken.load(); }
    void ClearBroken() { FBroken = false; }
    // Reconnects a broken connection (with the ping check) now; True when
    // the channel stands.
    bool Reconnect();
    // Called (in the thread of the failed exchange, outside the channel's
    // lock) when the channel breaks.
    std::function<void()> OnBroken;

    uint32_t ReconnectIntervalMs = 2000;
    uint32_t ReconnectTimeOutMs = 1000;

private:
    bool Ready(bool AForceReconnect);
    bool SendLocked(const QByteArray& ALine);
    void Drop();
    void MarkBroken();
    void FireBroken();
    // Sends the queued lines, in order (under FChannelLock); AOwn receives the outcome of line AId.
    void FlushLocked(uint64_t AId = 0, bool* AOwn = nullptr);
    // Sends what others queued while this thread held the channel, unless another
    // thread holds it now (that one sends them).
    void DrainPending();

    jx::bus::TLANDevice& FLan;
    std::mutex FChannelLock;
    std::mutex FPendingLock; // the queued lines
    std::deque<std::pair<uint64_t, QByteArray>> FPending;
    uint64_t FPendingId = 0;
    std::atomic<bool> FBroken{false};
    bool FNotifyBroken = false; // OnBroken is due once the lock is released
    bool FWasConnected = false;
    bool FTriedReconnect = false;
    uint32_t FLastReconnect = 0;
};

} // namespace jx::instrument
