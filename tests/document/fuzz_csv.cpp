// libFuzzer entry of the document's CSV loader.
#include "tests/document/CsvFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return jx::document::fuzz::FuzzCsv(Data, Size); }
