// libFuzzer entry of loading raw-data blocks into the simulated instrument
// (built separately with clang).
#include "tests/instrument/RawDataLoadFuzz.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static int Argc = 1;
    static char Arg0[] = "fuzz_rawdataload";
    static char* Argv[] = {Arg0, nullptr};
    static QCoreApplication* App = new QCoreApplication(Argc, Argv);
    static auto* Env = new jx::instrument::test::TRawLoadFuzzEnv;
    (void)App;
    return jx::instrument::test::FuzzRawDataLoad(*Env, Data, Size);
}
