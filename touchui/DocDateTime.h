#pragma once
// Date and time texts in the formats of the current test document rather
// than the system's. Main thread only: the conversion swaps the process-wide
// format settings for its duration.
#include "platform/Clock.h"

#include <QString>

namespace jx::touchui {

// The document's date and time formats; the system's short date and long
// time format until a document sets them.
QString& DocDateFormat();
QString& DocTimeFormat();

// The date in DocDateFormat, and, when the time of day is not zero, a blank
// and the time in DocTimeFormat.
QString DocDateTimeToStr(jx::platform::TDateTime DT);
// Reads a text in the document formats; false (Result untouched) when it
// does not read.
bool DocStrToDateTime(const QString& S, jx::platform::TDateTime& Result);

} // namespace jx::touchui
