#include "platform/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace jx::platform {

namespace {
std::recursive_mutex& SinkMutex()
{
    static std::recursive_mutex m;
    return m;
}
TDebugSink& SinkRef()
{
    static TDebugSink s;
    return s;
}
std::atomic<bool>& StderrFlag()
{
    static std::atomic<bool> f(qEnvironmentVariableIntValue("JX_DEBUG_STDERR") != 0);
    return f;
}
} // namespace

void OutputDebugString(const QString& Text)
{
    std::lock_guard<std::recursive_mutex> lock(SinkMutex());
    if (StderrFlag().load()) {
        QByteArray b = Text.toUtf8();
        if (!b.endsWith('\n'))
            b.append('\n');
        std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
        std::fflush(stderr);
    }
    if (SinkRef()) {
        try {
            SinkRef()(Text);
        } catch (...) {
            // A faulty sink must not break the caller's thread.
        }
    }
}

void SetDebugToStderr(bool Enabled) { StderrFlag().store(Enabled); }
bool DebugToStderr() { return StderrFlag().load(); }

TDebugSink SetDebugSink(TDebugSink Sink)
{
    std::lock_guard<std::recursive_mutex> lock(SinkMutex());
    TDebugSink old = std::move(SinkRef());
    SinkRef() = std::move(Sink);
    return old;
}

} // namespace jx::platform
