#pragma once
// Numbered notifications of the program's notification bus: the instrument
// data module's, the test document's and those of the main window and its pages.
#include "document/DocMessages.h"
#include "instrument/FWTypes.h"

#include <cstdint>

namespace jx::views {

using jx::instrument::WM_ACCURACY_MESSAGE;
using jx::instrument::WM_ALARMS_CHANGED;
using jx::instrument::WM_ERROR_MESSAGE;
using jx::instrument::WM_LOAD_SETTINGS;
using jx::instrument::WM_NEW_RESULTS;
using jx::instrument::WM_NO_SIGNAL_CN;
using jx::instrument::WM_NO_SIGNAL_CX;
using jx::instrument::WM_SETTINGS_CHANGED;
using jx::instrument::WM_STARTUP_FINISHED;
using jx::instrument::WM_STARTUP_MESSAGE;
using jx::instrument::WM_STATUS_CHANGED;
using jx::document::WM_DOC_READ;
using jx::document::WM_DOC_WRITE;
using jx::document::WM_NEW_DOC;
using jx::document::WM_REPORT;
using jx::document::WM_SAVE_DOC_FILE;

constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_REMOTE_RECORD = 0x59C; // posted by the remote-control module
constexpr uint32_t WM_STARTUP_INIT = 0x5A8;
constexpr uint32_t WM_SHOW_PAGE = 0x5A9;
constexpr uint32_t WM_SEQ_CONTROL = 0x5AA; // wParam 0 start, 1 stop, 2 continue at row lParam
constexpr uint32_t WM_FKEYS_CHANGED = 0x595;
constexpr uint32_t WM_TRIGGER_LEVEL = 0x6BC;

} // namespace jx::views
