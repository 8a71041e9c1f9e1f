// libFuzzer entry of the list, grid and remote settings read from configuration text.
#include "tests/touchui/SettingsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return jx::touchui::test::FuzzSettings(Data, Size); }
