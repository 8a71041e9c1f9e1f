#pragma once
// Runs a piece of work in the main thread and waits for it from a worker
// thread, in short slices: the wait gives up when the caller's abort test
// turns true (the server is being stopped while the main thread waits for
// it) or after the time-out. Work given up before it started never runs.
// The work must capture by value what it uses.
#include <functional>

namespace jx::remote {

// True when the work ran (at once when called in the main thread or when no
// application object exists); False when it was given up or, run from a
// worker thread, ended with an exception. With AGiveUpIfLate False, work not
// started within the time-out still runs later, and work still running at the
// time-out goes on: the caller no longer waits for either.
bool RunInMainThread(const std::function<void()>& AWork, int ATimeoutMs, const std::function<bool()>& AAbort,
                     bool AGiveUpIfLate = true);

} // namespace jx::remote
