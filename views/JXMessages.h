#pragma once
// Numbered notifications of the program's notification bus. The instrument
// data module's ids keep their values; the instrument library will own this
// list once it publishes it (then this header only forwards it).
#include <cstdint>

namespace jx::views {

constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_ALARMS_CHANGED = 0x561;
constexpr uint32_t WM_NEW_RESULTS = 0x591;
constexpr uint32_t WM_SETTINGS_CHANGED = 0x592;
constexpr uint32_t WM_DOC_READ = 0x596;
constexpr uint32_t WM_DOC_WRITE = 0x597;
constexpr uint32_t WM_NEW_DOC = 0x59A;
constexpr uint32_t WM_REPORT = 0x59B;
constexpr uint32_t WM_STATUS_CHANGED = 0x59D;
constexpr uint32_t WM_STARTUP_FINISHED = 0x5A7;
constexpr uint32_t WM_STARTUP_MESSAGE = 0x5AB;
constexpr uint32_t WM_LOAD_SETTINGS = 0x5AC;
constexpr uint32_t WM_SAVE_DOC_FILE = 0x5AD;
constexpr uint32_t WM_ERROR_MESSAGE = 0x5B1;
constexpr uint32_t WM_ACCURACY_MESSAGE = 0x5B2;
constexpr uint32_t WM_NO_SIGNAL_CN = 0x5B3;
constexpr uint32_t WM_NO_SIGNAL_CX = 0x5B4;
// Notifications of the main window and its pages.
constexpr uint32_t WM_STARTUP_INIT = 0x5C0;
constexpr uint32_t WM_SHOW_PAGE = 0x5C1;
constexpr uint32_t WM_FKEYS_CHANGED = 0x5C2;
constexpr uint32_t WM_REMOTE_RECORD = 0x5C3;
constexpr uint32_t WM_TRIGGER_LEVEL = 0x5C4;

} // namespace jx::views
