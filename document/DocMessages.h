#pragma once
// Notifications about the open test document on the program's bus.
#include <cstdint>

namespace jx::document {

constexpr uint32_t WM_DOC_READ = 0x596;      // wParam 1: titles too, 0: data only
constexpr uint32_t WM_DOC_WRITE = 0x597;     // wParam: the save option
constexpr uint32_t WM_NEW_DOC = 0x59A;
constexpr uint32_t WM_REPORT = 0x59B;
constexpr uint32_t WM_SAVE_DOC_FILE = 0x5AD; // the document writer's own, posted to itself

} // namespace jx::document
