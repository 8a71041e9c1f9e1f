#include "platform/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace jx::platform {

namespace {
// The installed sink. Its calls are serialised: a sink sees one text at a
// time (the tests' sinks append to plain lists), so the call runs under
// SinkCallLock. A sink that comes back, with a trace of its own or by
// installing another sink, does not take the lock again: this thread
// already holds it (InSink).
struct TSinkState {
    std::mutex SinkCallLock;           // Sink and the sink's calls
    std::shared_ptr<TDebugSink> Sink;  // a running call keeps its own reference
    std::mutex StderrLock;             // keeps each line on stderr whole; nothing is taken under it
};
TSinkState& State()
{
    static TSinkState s;
    return s;
}
// Set while this thread runs the sink (and so holds SinkCallLock).
thread_local bool InSink = false;

std::atomic<bool>& StderrFlag()
{
    static std::atomic<bool> f(qEnvironmentVariableIntValue("JX_DEBUG_STDERR") != 0);
    return f;
}
} // namespace

void OutputDebugString(const QString& Text)
{
    TSinkState& S = State();
    if (StderrFlag().load()) {
        QByteArray b = Text.toUtf8();
        if (!b.endsWith('\n'))
            b.append('\n');
        std::lock_guard<std::mutex> lock(S.StderrLock);
        std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
        std::fflush(stderr);
    }
    // A trace of the sink itself goes to stderr only: the sink would else
    // call itself without end.
    if (InSink)
        return;
    std::lock_guard<std::mutex> lock(S.SinkCallLock);
    const std::shared_ptr<TDebugSink> Sink = S.Sink;
    if (!Sink || !*Sink)
        return;
    InSink = true;
    try {
        (*Sink)(Text);
    } catch (...) {
        // A faulty sink must not break the caller's thread.
    }
    InSink = false;
}

void SetDebugToStderr(bool Enabled) { StderrFlag().store(Enabled); }
bool DebugToStderr() { return StderrFlag().load(); }

TDebugSink SetDebugSink(TDebugSink Sink)
{
    TSinkState& S = State();
    std::shared_ptr<TDebugSink> New = Sink ? std::make_shared<TDebugSink>(std::move(Sink)) : nullptr;
    if (InSink) {
        // From inside the sink: the lock is this thread's already, and the
        // running sink stays alive through the call's reference (so the
        // caller gets a copy of it).
        std::shared_ptr<TDebugSink> Old = std::exchange(S.Sink, std::move(New));
        return Old ? *Old : TDebugSink();
    }
    // Waits for a call that runs the sink on another thread: when this
    // returns, the old sink runs nowhere and what it refers to may go.
    std::lock_guard<std::mutex> lock(S.SinkCallLock);
    std::shared_ptr<TDebugSink> Old = std::exchange(S.Sink, std::move(New));
    return Old ? std::move(*Old) : TDebugSink();
}

} // namespace jx::platform
