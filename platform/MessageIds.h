#pragma once
// The numbers of every message the program's notification targets carry, in
// one table so that no two senders pick the same number and no number is
// defined twice. They are program-wide (namespace jx): each layer posts and
// handles its own, the pages handle them all. The values are those the
// program has always used.
#include <cstdint>

namespace jx {

// ---- system messages the code kept from the original window procedures
constexpr uint32_t WM_CLOSE = 0x0010;
// Device arrival and removal on the IEEE 1394 bus (wParam: one of the DBT_ events).
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t DBT_DEVICEARRIVAL = 0x8000;
constexpr uint32_t DBT_DEVICEQUERYREMOVE = 0x8001;
constexpr uint32_t DBT_DEVICEREMOVEPENDING = 0x8003;
constexpr uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;

// ---- the instrument data module and its measuring devices
constexpr uint32_t WM_CH_RAW_DATA = 0x560;
constexpr uint32_t WM_ALARMS_CHANGED = 0x561;
constexpr uint32_t WM_CH_FAST_RAW_DATA = 0x565;
constexpr uint32_t WM_MIXED_DATA = 0x568;
constexpr uint32_t WM_NEW_RESULTS = 0x591;
constexpr uint32_t WM_SETTINGS_CHANGED = 0x592;
constexpr uint32_t WM_STATUS_CHANGED = 0x59D;
constexpr uint32_t WM_STARTUP_FINISHED = 0x5A7;
constexpr uint32_t WM_STARTUP_MESSAGE = 0x5AB;
constexpr uint32_t WM_LOAD_SETTINGS = 0x5AC;
constexpr uint32_t WM_ERROR_MESSAGE = 0x5B1;
constexpr uint32_t WM_ACCURACY_MESSAGE = 0x5B2;
constexpr uint32_t WM_NO_SIGNAL_CN = 0x5B3;
constexpr uint32_t WM_NO_SIGNAL_CX = 0x5B4;

// ---- the IEEE 1394 bus and unit
constexpr uint32_t WM_FW_SCAN_FINISHED = 0x918;
constexpr uint32_t WM_FW_TRANSMISSION_STARTED = 0x919;
constexpr uint32_t WM_FW_DEVICE_STATUS = 0x91A;
constexpr uint32_t WM_FW_STARTUP_STATE = 0x91B;
// The reset thread saw a bus reset; the bus window re-scans in the main thread.
constexpr uint32_t WM_FW_BUS_RESET = 0x91C;

// ---- the test document
constexpr uint32_t WM_DOC_READ = 0x596;      // wParam 1: titles too, 0: data only
constexpr uint32_t WM_DOC_WRITE = 0x597;     // wParam: the save option
constexpr uint32_t WM_NEW_DOC = 0x59A;
constexpr uint32_t WM_REPORT = 0x59B;
constexpr uint32_t WM_SAVE_DOC_FILE = 0x5AD; // the document writer's own, posted to itself

// ---- the remote control: requests posted to the pages; the file name travels in the message data
constexpr uint32_t WM_REMOTE_LOAD = 0x598;
constexpr uint32_t WM_REMOTE_SAVE = 0x599;
constexpr uint32_t WM_REMOTE_RECORD = 0x59C;

// ---- the main window and its pages
constexpr uint32_t WM_FKEYS_CHANGED = 0x595;
constexpr uint32_t WM_STARTUP_INIT = 0x5A8;
constexpr uint32_t WM_SHOW_PAGE = 0x5A9;
constexpr uint32_t WM_SEQ_CONTROL = 0x5AA; // wParam 0 start, 1 stop, 2 continue at row lParam
constexpr uint32_t WM_SEQ_STEP = 0x5AF;
constexpr uint32_t WM_TRIGGER_LEVEL = 0x6BC;
constexpr uint32_t WM_LOAD_VIEWS = 0x1938;

// ---- the user-interface language has changed; every form re-reads its texts
constexpr uint32_t WM_LANGUAGE_CHANGED = 0x0FCC;

// ---- the UDP socket's notification, as the original window procedure's
constexpr uint32_t WM_USU_ASYNCSELECT = 0x1667;

} // namespace jx
