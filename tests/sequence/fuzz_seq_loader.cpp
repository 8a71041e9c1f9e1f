#include "SeqFuzz.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The application object gives the timers that end a routine that never returns.
    static int argc = 1;
    static char arg0[] = "fuzz_seq_loader";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    return jx::sequence::fuzz::FuzzSeqLoader(data, size);
}
