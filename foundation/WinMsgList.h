#pragma once
// The notification bus: a list of window handles (notification targets) to
// which a sender broadcasts a numbered message, posted (queued) or sent
// (synchronous). The same handle may be registered more than once and then
// receives every broadcast as often.
//
// A broadcast works on a copy of the list taken when it starts and holds no
// lock while it delivers, so handlers may register and remove handles; a
// handle removed meanwhile gets nothing more. Sending to a target of another
// thread waits at most SendTimeout milliseconds for the whole broadcast, so a
// worker that sends while the window thread waits for it cannot deadlock.
#include "platform/MessageIds.h"
#include "platform/NotifyTarget.h"
#include "platform/Sync.h"

#include <QList>
#include <QVariant>
#include <cstdint>
#include <mutex>

namespace jx::foundation {

using jx::platform::HWND;

class TWinMsgList {
public:
    TWinMsgList() = default;
    TWinMsgList(const TWinMsgList&) = delete;
    TWinMsgList& operator=(const TWinMsgList&) = delete;

    void RegisterHWND(HWND AHandle);
    // Removes the first occurrence; nothing when absent.
    void UnRegisterHWND(HWND AHandle);
    void UnRegisterAll();
    int Count() const;
    QList<HWND> Handles() const;

    // Posts to every handle in list order and returns at once; handles that
    // are no longer windows are skipped.
    void PostNotifyAll(uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0, const QVariant& Data = {});
    // Sends to every handle in list order; the windows' results are ignored.
    // Returns False when a target of another thread did not handle the
    // message in time (the rest of the broadcast still gets its turn with
    // the time that is left, at least posted when the time is used up).
    bool SendNotifyAll(uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0, const QVariant& Data = {});

    // Time limit of one SendNotifyAll across threads (ms).
    int SendTimeout() const { return FSendTimeout; }
    void SetSendTimeout(int Ms) { FSendTimeout = Ms; }

private:
    bool StillRegistered(HWND AHandle) const;

    mutable std::mutex FItemsLock; // each operation takes it alone: nothing re-enters it
    QList<HWND> FItems;
    int FSendTimeout = jx::platform::DefaultSendTimeoutMs;
};

} // namespace jx::foundation
