#pragma once
// A function queued to the thread of a context object, as
// QMetaObject::invokeMethod queues it (Qt::QueuedConnection, or
// Qt::BlockingQueuedConnection to wait until it ran): it runs in the context's
// event loop, in posting order, and is dropped with its captures when the
// context is destroyed first.
//
// Use it instead of invokeMethod wherever a functor crosses threads. Qt's
// event queue is not instrumented, so the thread checker cannot see that the
// captures the sender writes happen before the receiver reads them; here the
// hand-off is told to the checker as Qt's queue makes it: the sender releases
// the receiving thread after the functor is in place, the receiving thread
// acquires before it runs or destroys the functor (and, when the sender waits,
// releases the sender afterwards). Builds without the checker call
// invokeMethod directly.
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define JX_CHECKED_HANDOFF 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define JX_CHECKED_HANDOFF 1
#endif
#endif

#if defined(JX_CHECKED_HANDOFF)
extern "C" void __tsan_acquire(void* Addr);
extern "C" void __tsan_release(void* Addr);
#endif

namespace jx::platform {

#if defined(JX_CHECKED_HANDOFF)
namespace queuedcall {

inline void Release(const void* Token) { __tsan_release(const_cast<void*>(Token)); }
inline void Acquire(const void* Token) { __tsan_acquire(const_cast<void*>(Token)); }

// Nonzero while this thread posts: the copies of the functor that the sender
// destroys itself acquire nothing.
inline thread_local int Posting = 0;

struct TPostingScope {
    TPostingScope() { ++Posting; }
    ~TPostingScope() { --Posting; }
    TPostingScope(const TPostingScope&) = delete;
    TPostingScope& operator=(const TPostingScope&) = delete;
};

// The functor as Qt's queue carries it. The receiving thread reads no member
// before it acquired: the token is its own thread.
template <typename F>
class TCall {
public:
    template <typename G>
    TCall(G&& Fn, const void* Token, const void* Done) : FFn(std::forward<G>(Fn)), FToken(Token), FDone(Done)
    {
        Release(FToken);
    }
    TCall(TCall&& Other) : FFn(std::move(Other.FFn)), FToken(Other.FToken), FDone(Other.FDone)
    {
        Release(FToken); // the last copy, the one in Qt's slot object, is written now
    }
    TCall(const TCall&) = delete;
    TCall& operator=(const TCall&) = delete;
    TCall& operator=(TCall&&) = delete;
    ~TCall()
    {
        if (!Posting)
            Acquire(QThread::currentThread()); // run or dropped: the captures go now
    }

    void operator()()
    {
        Acquire(QThread::currentThread());
        FFn();
        if (FDone)
            Release(FDone);
    }

private:
    F FFn;
    const void* FToken;
    const void* FDone;
};

} // namespace queuedcall
#endif

// Queues Fn (callable without arguments) to Context's thread. Type is
// Qt::QueuedConnection or Qt::BlockingQueuedConnection (which waits until Fn
// ran; never from Context's own thread). False for a null context.
template <typename F>
bool InvokeQueued(QObject* Context, F&& Fn, Qt::ConnectionType Type = Qt::QueuedConnection)
{
    Q_ASSERT(Type == Qt::QueuedConnection || Type == Qt::BlockingQueuedConnection);
    if (!Context)
        return false;
#if defined(JX_CHECKED_HANDOFF)
    char Done = 0;
    bool Ok = false;
    {
        queuedcall::TPostingScope Scope;
        queuedcall::TCall<std::decay_t<F>> Call(std::forward<F>(Fn), Context->thread(),
                                                Type == Qt::BlockingQueuedConnection ? &Done : nullptr);
        Ok = QMetaObject::invokeMethod(Context, std::move(Call), Type);
    }
    if (Type == Qt::BlockingQueuedConnection)
        queuedcall::Acquire(&Done);
    return Ok;
#else
    return QMetaObject::invokeMethod(Context, std::forward<F>(Fn), Type);
#endif
}

} // namespace jx::platform
