#include "platform/NotifyTarget.h"

#include "platform/DebugOutput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace jx::platform {

namespace {

// Live targets. A target is added by its constructor and removed at the very
// start of its destructor, so a post under this lock never reaches freed
// memory; events still queued are dropped by QObject's destructor.
std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_set<const TNotifyTarget*>& Registry()
{
    static std::unordered_set<const TNotifyTarget*> r;
    return r;
}

QEvent::Type MessageEventType()
{
    static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
    return t;
}

// Shared between a waiting sender and the queued call.
struct TSendState {
    enum TPhase { Pending, Running, Done, Abandoned, Dropped };
    std::mutex Mutex;
    std::condition_variable Cond;
    TPhase Phase = Pending;
    intptr_t Result = 0;
};

class TMessageEvent : public QEvent {
public:
    TMessageEvent(TMessage M, std::shared_ptr<TSendState> S)
        : QEvent(MessageEventType()), Message(std::move(M)), State(std::move(S)) {}
    ~TMessageEvent() override
    {
        if (!State)
            return;
        // Deleted without delivery (target destroyed): release the sender.
        std::lock_guard<std::mutex> lock(State->Mutex);
        if (State->Phase == TSendState::Pending) {
            State->Phase = TSendState::Dropped;
            State->Cond.notify_all();
        }
    }
    TMessage Message;
    std::shared_ptr<TSendState> State;
};

} // namespace

TNotifyTarget::TNotifyTarget(QObject* Parent) : QObject(Parent)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().insert(this);
}

TNotifyTarget::~TNotifyTarget()
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().erase(this);
}

void TNotifyTarget::HandleMessage(TMessage& Message)
{
    if (FHandler)
        FHandler(Message);
}

void TNotifyTarget::Dispatch(TMessage& Message)
{
    HandleMessage(Message);
    emit MessageReceived(Message);
}

bool TNotifyTarget::event(QEvent* Event)
{
    if (Event->type() != MessageEventType())
        return QObject::event(Event);
    auto* me = static_cast<TMessageEvent*>(Event);
    if (me->State) {
        std::lock_guard<std::mutex> lock(me->State->Mutex);
        if (me->State->Phase != TSendState::Pending)
            return true; // the sender gave up: do not act on a stale request
        me->State->Phase = TSendState::Running;
    }
    try {
        Dispatch(me->Message);
    } catch (const std::exception& e) {
        OutputDebugString(QStringLiteral("Message handler 0x%1 failed: %2")
                              .arg(me->Message.Msg, 0, 16)
                              .arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        OutputDebugString(QStringLiteral("Message handler 0x%1 failed").arg(me->Message.Msg, 0, 16));
    }
    if (me->State) {
        std::lock_guard<std::mutex> lock(me->State->Mutex);
        if (me->State->Phase == TSendState::Running) {
            me->State->Phase = TSendState::Done;
            me->State->Result = me->Message.Result;
        }
        me->State->Cond.notify_all();
    }
    return true;
}

bool IsWindow(HWND Target)
{
    if (!Target)
        return false;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    return Registry().count(Target) != 0;
}

bool PostMessage(HWND Target, uint32_t Msg, intptr_t WParam, intptr_t LParam, const QVariant& Data)
{
    if (!Target)
        return false;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    if (!Registry().count(Target))
        return false;
    QCoreApplication::postEvent(Target, new TMessageEvent(TMessage{Msg, WParam, LParam, Data, 0}, nullptr));
    return true;
}

bool SendMessageTimeout(HWND Target, uint32_t Msg, intptr_t WParam, intptr_t LParam, const QVariant& Data,
                        int TimeoutMs, intptr_t* Result)
{
    if (Result)
        *Result = 0;
    if (!Target)
        return false;
    if (TimeoutMs < 0)
        TimeoutMs = DefaultSendTimeoutMs;

    std::shared_ptr<TSendState> state;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        if (!Registry().count(Target))
            return false;
        if (Target->thread() != QThread::currentThread()) {
            state = std::make_shared<TSendState>();
            QCoreApplication::postEvent(Target,
                                        new TMessageEvent(TMessage{Msg, WParam, LParam, Data, 0}, state),
                                        Qt::HighEventPriority);
        }
    }

    if (!state) {
        // Same thread: a direct call, like a window procedure.
        TMessage m{Msg, WParam, LParam, Data, 0};
        try {
            Target->Dispatch(m);
        } catch (...) {
            OutputDebugString(QStringLiteral("Message handler 0x%1 failed").arg(Msg, 0, 16));
            return false;
        }
        if (Result)
            *Result = m.Result;
        return true;
    }

    std::unique_lock<std::mutex> lock(state->Mutex);
    const bool finished = state->Cond.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [&] {
        return state->Phase == TSendState::Done || state->Phase == TSendState::Dropped;
    });
    if (finished && state->Phase == TSendState::Done) {
        if (Result)
            *Result = state->Result;
        return true;
    }
    if (!finished) {
        // Pending: the call will be skipped; Running: its result is discarded.
        state->Phase = TSendState::Abandoned;
        lock.unlock();
        OutputDebugString(QStringLiteral("SendMessage 0x%1 timed out after %2 ms").arg(Msg, 0, 16).arg(TimeoutMs));
    }
    return false;
}

intptr_t SendMessage(HWND Target, uint32_t Msg, intptr_t WParam, intptr_t LParam, const QVariant& Data,
                     int TimeoutMs)
{
    intptr_t r = 0;
    SendMessageTimeout(Target, Msg, WParam, LParam, Data, TimeoutMs, &r);
    return r;
}

} // namespace jx::platform
