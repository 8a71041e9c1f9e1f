#pragma once
// Process-wide input switches: the touch controls read them at the moment of
// a tap, the instrument data module sets them from the operator settings at
// every settings change and after reading the configuration. They live here
// so that the core module and the control set see the same two flags.
#include <atomic>

namespace jx::platform {

// On-screen input: editable fields open on-screen keypads and keyboards.
extern std::atomic<bool> TouchOperation;
// Input fields offer their stored entry lists.
extern std::atomic<bool> UseInputLists;

} // namespace jx::platform
