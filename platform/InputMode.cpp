/*
 * Defines the two shared flags; touch operation starts on, entry lists off.
 */
#include "platform/InputMode.h"

namespace jx::platform {

std::atomic<bool> TouchOperation{true};
std::atomic<bool> UseInputLists{false};

} // namespace jx::platform
