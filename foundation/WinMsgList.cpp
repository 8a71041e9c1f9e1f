#include "foundation/WinMsgList.h"

#include <QThread>
#include <chrono>

namespace jx::foundation {


void TWinMsgList::RegisterHWND(HWND AHandle)
{
    std::lock_guard<std::mutex> G(FItemsLock);
    FItems.append(AHandle);
}

void TWinMsgList::UnRegisterHWND(HWND AHandle)
{
    std::lock_guard<std::mutex> G(FItemsLock);
    FItems.removeOne(AHandle);
}

void TWinMsgList::UnRegisterAll()
{
    std::lock_guard<std::mutex> G(FItemsLock);
    FItems.clear();
}

int TWinMsgList::Count() const
{
    std::lock_guard<std::mutex> G(FItemsLock);
    return int(FItems.size());
}

QList<HWND> TWinMsgList::Handles() const
{
    std::lock_guard<std::mutex> G(FItemsLock);
    return FItems;
}

bool TWinMsgList::StillRegistered(HWND AHandle) const
{
    std::lock_guard<std::mutex> G(FItemsLock);
    return FItems.contains(AHandle);
}

void TWinMsgList::PostNotifyAll(uint32_t Msg, intptr_t WParam, intptr_t LParam, const QVariant& Data)
{
    for (HWND H : Handles())
        if (StillRegistered(H))
            jx::platform::PostMessage(H, Msg, WParam, LParam, Data);
}

bool TWinMsgList::SendNotifyAll(uint32_t Msg, intptr_t WParam, intptr_t LParam, const QVariant& Data)
{
    using Clock = std::chrono::steady_clock;
    const auto Deadline = Clock::now() + std::chrono::milliseconds(std::max(0, FSendTimeout));
    bool AllDelivered = true;
    for (HWND H : Handles()) {
        if (!StillRegistered(H) || !jx::platform::IsWindow(H))
            continue;
        if (H->thread() == QThread::currentThread()) {
            jx::platform::SendMessageTimeout(H, Msg, WParam, LParam, Data, 0);
            continue;
        }
        const auto Left =
            std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
        if (Left <= 0) {
            // Time is used up: the window still hears of it, later.
            jx::platform::PostMessage(H, Msg, WParam, LParam, Data);
            AllDelivered = false;
            continue;
        }
        if (!jx::platform::SendMessageTimeout(H, Msg, WParam, LParam, Data, int(Left)))
            AllDelivered = false;
    }
    return AllDelivered;
}

} // namespace jx::foundation
