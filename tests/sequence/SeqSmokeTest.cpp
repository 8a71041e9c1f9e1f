#include "SeqTestHost.h"

#include <gtest/gtest.h>

using namespace jx::sequence;
using namespace jx::sequence::test;

TEST(SeqSmoke, HelloWorld)
{
    TSeqTestHost h;
    EXPECT_EQ(h.CompileRun(Prog("VAR i: INTEGER;", "i := 2 + 3; OutI(i); Out('hi');")), QStringList({"5", "hi"}));
}
