// libFuzzer entry of the configuration values and the key file.
#include "tests/instrument/ConfigFuzz.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static int Argc = 1;
    static char Name[] = "fuzz_config";
    static char* Argv[] = {Name, nullptr};
    static QCoreApplication* App = new QCoreApplication(Argc, Argv);
    static jx::instrument::test::TRawLoadFuzzEnv* Env = new jx::instrument::test::TRawLoadFuzzEnv;
    (void)App;
    return jx::instrument::test::FuzzConfig(*Env, Data, Size);
}
