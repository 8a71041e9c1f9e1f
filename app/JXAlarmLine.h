#pragma once
// The text of the main window's alarm line for an alarm state.
#include "app/JXInstrument.h"

#include <QString>

namespace jx::app {

// Empty: no alarm is shown.
QString AlarmLineText(const TAlarmState& A, bool Zavra, bool Simulation);

} // namespace jx::app
