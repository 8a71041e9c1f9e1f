#include "foundation/FormWidgets.h"

#include <atomic>

namespace jx::foundation {

namespace {

std::atomic<IFormWidgets*> Installed{nullptr};

} // namespace

IFormWidgets* SetFormWidgets(IFormWidgets* Widgets) { return Installed.exchange(Widgets); }

IFormWidgets* FormWidgets() { return Installed.load(); }

} // namespace jx::foundation
