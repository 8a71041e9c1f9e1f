#include "platform/NotifyTarget.h"

#include "platform/DebugOutput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* Addr);
extern "C" void __tsan_release(void* Addr);
#endif

namespace jx::platform {

namespace {

// Qt's event queue is not instrumented: tell the thread checker that the
// poster's writes to an event happen before the receiver reads it.
void EventPosted(QEvent* Event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(Event);
#else
    (void)Event;
#endif
}

void EventReceived(QEvent* Event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(Event);
#else
    (void)Event;
#endif
}

// Live targets. A target is added by its constructor and removed at the very
// start of its destructor, so a post under this lock never reaches freed
// memory; events still queued are dropped by QObject's destructor.
std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}
// Never destroyed: targets may still go after the static objects' destructors have
// run (threads ending at exit, targets owned by other statics), and a destructor at
// exit would touch the set without the lock that guards it.
std::unordered_set<const TNotifyTarget*>& Registry()
{
    static auto* r = new std::unordered_set<const TNotifyTarget*>;
    return *r;
}

QEvent::Type MessageEventType()
{
    static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
    return t;
}

struct TSendCall;

// Sends waiting for a thread. A thread that waits for its own send to another
// thread handles the sends addressed to it meanwhile, so two threads that
// send to each other do not block each other until the time-out.
struct TInbox {
    std::mutex CallsLock;
    std::condition_variable Cond;
    std::deque<std::shared_ptr<TSendCall>> Calls;
};

std::shared_ptr<TInbox> InboxOf(QThread* Thread)
{
    static std::mutex m;
    static std::unordered_map<QThread*, std::shared_ptr<TInbox>> map;
    std::lock_guard<std::mutex> lock(m);
    auto& inbox = map[Thread];
    if (!inbox)
        inbox = std::make_shared<TInbox>();
    return inbox;
}

// One send across threads. Phase moves once from Pending to Running (the
// call is being handled), Abandoned (the sender gave up) or Dropped (the
// target died first); Running ends in Done or, after a time-out, Abandoned.
struct TSendCall {
    enum TPhase { Pending, Running, Done, Abandoned, Dropped };
    std::atomic<int> Phase{Pending};
    TNotifyTarget* Target = nullptr;
    TMessage Message;
    intptr_t Result = 0;
    std::shared_ptr<TInbox> SenderInbox;
    std::shared_ptr<TInbox> TargetInbox;

    bool Move(TPhase From, TPhase To)
    {
        int expected = From;
        return Phase.compare_exchange_strong(expected, To);
    }
};

void Unqueue(const std::shared_ptr<TSendCall>& Call)
{
    std::lock_guard<std::mutex> lock(Call->TargetInbox->CallsLock);
    auto& q = Call->TargetInbox->Calls;
    q.erase(std::remove(q.begin(), q.end(), Call), q.end());
}

void WakeSender(TSendCall& Call)
{
    std::lock_guard<std::mutex> lock(Call.SenderInbox->CallsLock);
    Call.SenderInbox->Cond.notify_all();
}

void Trace(uint32_t Msg, const char* What)
{
    OutputDebugString(QStringLiteral("Message handler 0x%1 failed%2%3")
                          .arg(Msg, 0, 16)
                          .arg(What ? QStringLiteral(": ") : QString(), QString::fromLocal8Bit(What ? What : "")));
}

// Handles a claimed call in the target's thread and reports to the sender.
void Execute(TSendCall& Call)
{
    try {
        Call.Target->Dispatch(Call.Message);
    } catch (const std::exception& e) {
        Trace(Call.Message.Msg, e.what());
    } catch (...) {
        Trace(Call.Message.Msg, nullptr);
    }
    Call.Result = Call.Message.Result;
    Call.Move(TSendCall::Running, TSendCall::Done); // fails when the sender gave up: result discarded
    WakeSender(Call);
}

class TMessageEvent : public QEvent {
public:
    TMessageEvent(TMessage M, std::shared_ptr<TSendCall> C)
        : QEvent(MessageEventType()), Message(std::move(M)), Call(std::move(C)) {}
    ~TMessageEvent() override
    {
        EventReceived(this); // also when dropped unhandled, in the destroying thread
        // Deleted without being handled (target destroyed): release the sender.
        if (Call && Call->Move(TSendCall::Pending, TSendCall::Dropped)) {
            Unqueue(Call);
            WakeSender(*Call);
        }
    }
    TMessage Message;
    std::shared_ptr<TSendCall> Call;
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

void TNotifyTarget::customEvent(QEvent* Event)
{
    EventReceived(Event);
    if (Event->type() != MessageEventType())
        return QObject::customEvent(Event);
    auto* me = static_cast<TMessageEvent*>(Event);
    if (me->Call) {
        // Skipped when the sender gave up or a waiting loop handled it already.
        if (!me->Call->Move(TSendCall::Pending, TSendCall::Running))
            return;
        Unqueue(me->Call);
        Execute(*me->Call);
        return;
    }
    try {
        Dispatch(me->Message);
    } catch (const std::exception& e) {
        Trace(me->Message.Msg, e.what());
    } catch (...) {
        Trace(me->Message.Msg, nullptr);
    }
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
    auto* ev = new TMessageEvent(TMessage{Msg, WParam, LParam, Data, 0}, nullptr);
    EventPosted(ev);
    QCoreApplication::postEvent(Target, ev);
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

    std::shared_ptr<TSendCall> call;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        if (!Registry().count(Target))
            return false;
        QThread* targetThread = Target->thread();
        if (targetThread != QThread::currentThread()) {
            call = std::make_shared<TSendCall>();
            call->Target = Target;
            call->Message = TMessage{Msg, WParam, LParam, Data, 0};
            call->SenderInbox = InboxOf(QThread::currentThread());
            call->TargetInbox = InboxOf(targetThread);
            {
                std::lock_guard<std::mutex> ilock(call->TargetInbox->CallsLock);
                call->TargetInbox->Calls.push_back(call);
                call->TargetInbox->Cond.notify_all();
            }
            auto* ev = new TMessageEvent(call->Message, call);
            EventPosted(ev);
            QCoreApplication::postEvent(Target, ev, Qt::HighEventPriority);
        }
    }

    if (!call) {
        // Same thread: a direct call, like a window procedure.
        TMessage m{Msg, WParam, LParam, Data, 0};
        try {
            Target->Dispatch(m);
        } catch (const std::exception& e) {
            Trace(Msg, e.what());
            return false;
        } catch (...) {
            Trace(Msg, nullptr);
            return false;
        }
        if (Result)
            *Result = m.Result;
        return true;
    }

    // Wait; meanwhile handle the sends that other threads address to this one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    TInbox& mine = *call->SenderInbox;
    std::unique_lock<std::mutex> lock(mine.CallsLock);
    for (;;) {
        const int phase = call->Phase.load();
        if (phase == TSendCall::Done || phase == TSendCall::Dropped)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        if (!mine.Calls.empty()) {
            std::shared_ptr<TSendCall> in = mine.Calls.front();
            mine.Calls.pop_front();
            lock.unlock();
            if (IsWindow(in->Target) && in->Target->thread() == QThread::currentThread() &&
                in->Move(TSendCall::Pending, TSendCall::Running))
                Execute(*in);
            lock.lock();
            continue;
        }
        mine.Cond.wait_until(lock, deadline);
    }
    lock.unlock();

    if (call->Phase.load() == TSendCall::Done) {
        if (Result)
            *Result = call->Result;
        return true;
    }
    if (call->Phase.load() == TSendCall::Dropped)
        return false;
    // Time-out: a pending call will be skipped, a running one's result discarded.
    if (call->Move(TSendCall::Pending, TSendCall::Abandoned))
        Unqueue(call);
    else
        call->Move(TSendCall::Running, TSendCall::Abandoned);
    if (call->Phase.load() == TSendCall::Done) {
        // Finished just now, before it could be abandoned.
        if (Result)
            *Result = call->Result;
        return true;
    }
    OutputDebugString(QStringLiteral("SendMessage 0x%1 timed out after %2 ms").arg(Msg, 0, 16).arg(TimeoutMs));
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
