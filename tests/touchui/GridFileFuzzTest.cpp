// Runs the fuzz body of the string grid's file loading over deterministic
// mutations of CSV and comma-text files.
#include "tests/support/FuzzInputs.h"
#include "tests/touchui/GridFileFuzz.h"

#include <gtest/gtest.h>

namespace {

TEST(GridFileFuzz, LoadedGridsStayReadable)
{
    const QList<QByteArray> Seeds = {
        QByteArray(1, '\0') + "Nr,Item,Value\r\n1,Cx,\"1 nF\"\r\n2,\"a \"\"b\"\"\",3\r\n",
        QByteArray(1, '\x0a') + "A;B\r\n1;2\r\n\r\n;;;;\r\n",
        QByteArray(1, '\1') + "\"Nr\",\"Item\"\r\n\"1\",\"a,b\"\r\n2,\"x\r\n",
        QByteArray(1, '\7') + "a,b,c\n1,2\n3,4,5,6\n",
    };
    jx::testsupport::TFuzzInputs In(Seeds, "abc123,;\t \"\r\n", 4711, "fuzz_gridfile");
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(jx::testsupport::RunFuzzBody(jx::touchui::test::FuzzGridFile, In.Next()), 0) << i;
}

} // namespace
