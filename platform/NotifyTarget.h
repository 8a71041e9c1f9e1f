#pragma once
// Window handles and numbered messages. A TNotifyTarget is a QObject that
// receives messages with two integer parameters and an optional payload.
// PostMessage queues (safe from any thread); SendMessage calls directly on
// the target's own thread and, from another thread, queues the call and
// waits with a time-out. Texts travel by value in Data, never as addresses.
#include <QObject>
#include <QVariant>
#include <cstdint>
#include <functional>

namespace jx::platform {

struct TMessage {
    uint32_t Msg = 0;
    intptr_t WParam = 0;
    intptr_t LParam = 0;
    QVariant Data;
    intptr_t Result = 0;
};

class TNotifyTarget : public QObject {
    Q_OBJECT
public:
    using THandler = std::function<void(TMessage& Message)>;

    explicit TNotifyTarget(QObject* Parent = nullptr);
    ~TNotifyTarget() override;

    // Handler called for every message (after none was given: only the
    // virtual HandleMessage and the signal). Set it in the target's thread.
    void SetHandler(THandler Handler) { FHandler = std::move(Handler); }

    // Delivers a message at once in the calling thread (used by the
    // dispatcher; call it only in the target's thread).
    void Dispatch(TMessage& Message);

signals:
    // Emitted for every message after the handlers ran; a directly connected
    // slot may set Message.Result.
    void MessageReceived(jx::platform::TMessage& Message);

protected:
    // Override to handle messages; the default calls the handler function.
    virtual void HandleMessage(TMessage& Message);
    // The messages come as custom events; every other event (e.g. a call
    // that Qt queued to this object) is left to QObject, unread here.
    void customEvent(QEvent* Event) override;

private:
    THandler FHandler;
};

// A window handle: the address of a live target, or null.
using HWND = TNotifyTarget*;

// Default wait of SendMessage across threads.
constexpr int DefaultSendTimeoutMs = 5000;

// True while the target exists (it is registered from construction until
// its destructor starts).
bool IsWindow(HWND Target);

// Queues the message for the target's thread. False for a null or dead
// target. Safe from any thread.
bool PostMessage(HWND Target, uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0,
                 const QVariant& Data = {});

// Delivers the message and returns true with the handler's result. On the
// target's own thread the handler runs at once. From another thread the call
// is queued and waited for up to TimeoutMs (negative: the default); on a
// time-out, or when the target dies first, the call is abandoned: it
// returns false and the message will not be handled late.
bool SendMessageTimeout(HWND Target, uint32_t Msg, intptr_t WParam, intptr_t LParam,
                        const QVariant& Data, int TimeoutMs, intptr_t* Result = nullptr);

// SendMessageTimeout returning the handler's result, 0 when not delivered.
intptr_t SendMessage(HWND Target, uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0,
                     const QVariant& Data = {}, int TimeoutMs = DefaultSendTimeoutMs);

} // namespace jx::platform

Q_DECLARE_METATYPE(jx::platform::TMessage)
