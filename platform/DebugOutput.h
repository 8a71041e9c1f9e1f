#pragma once
// Trace output for developers: the counterpart of the debugger output.
// Lines go to stderr when enabled and to an installable sink (tests capture
// it). Callable from any thread.
#include <QString>
#include <functional>

namespace jx::platform {

using TDebugSink = std::function<void(const QString& Text)>;

// Writes one trace text (no line end is added to the sink; stderr gets one
// when the text does not end in a line break).
void OutputDebugString(const QString& Text);

// Enables or disables the copy to stderr (default: enabled when the
// environment variable JX_DEBUG_STDERR is set to a non-zero value).
void SetDebugToStderr(bool Enabled);
bool DebugToStderr();

// Installs a sink and returns the previous one; an empty function removes it.
TDebugSink SetDebugSink(TDebugSink Sink);

// Installs a sink for the lifetime of the object and restores the previous one.
class TDebugSinkGuard {
public:
    explicit TDebugSinkGuard(TDebugSink Sink) : FOld(SetDebugSink(std::move(Sink))) {}
    ~TDebugSinkGuard() { SetDebugSink(std::move(FOld)); }
    TDebugSinkGuard(const TDebugSinkGuard&) = delete;
    TDebugSinkGuard& operator=(const TDebugSinkGuard&) = delete;

private:
    TDebugSink FOld;
};

} // namespace jx::platform
