// Runs the fuzz bodies of the raw-data readers and of the matrix reader over
// deterministic mutations of valid files.
#include "tests/signal/RawDataFuzz.h"
#include "tests/support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

using jx::testsupport::RunFuzzBody;
using jx::testsupport::TFuzzInputs;
using jx::testsupport::LE32;

TEST(RawDataFuzz, ReadersKeepTheirCounts)
{
    // Binary: a count of 2, two channels; export; listing with companions.
    const QList<QByteArray> Seeds = {
        QByteArray(1, '\0') + LE32({2, 0x11223344, 0x80000000, 1, 0xFFFFFFFF}),
        QByteArray(1, '\1') + "Ch0,Ch1\r\n1,2\r\n-3,4\r\n0x10,5\r\n",
        QByteArray(1, char(0x82)) + "Nr;Ch0;Ch1\r\n1;11223344;1\r\n" + LE32({1, 7, 8}),
        QByteArray(1, char(0xFE)) + "1,2\r\n" + "[Settings]\r\nCn=1e-10\r\nRef.ShuntIdx=2\r\nTest.GainIdx=-1\r\n",
    };
    TFuzzInputs In(Seeds, "0123456789,;-x\r\n[]=.CnhSettings", 4711, "fuzz_rawdata");
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(RunFuzzBody(jx::signal::test::FuzzRawData, In.Next()), 0) << i;
}

TEST(RawDataFuzz, MatrixReaderKeepsItsShape)
{
    const QList<QByteArray> Seeds = {
        QByteArray(1, '\0') + "1.0 2.0 3.0\r\n4 5 6\r\n",
        QByteArray(1, '\5') + "header\r\n1\t2\r\n3\t-4e-3\r\n",
        QByteArray(1, '\2') + "1,2,3\n,\n4,5,6\n",
        QByteArray(1, '\3') + "1;2\r\n3;4;5\r\n",
    };
    TFuzzInputs In(Seeds, "0123456789 \t,;.-+eE\r\nnaNinf", 4711, "fuzz_matrix");
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(RunFuzzBody(jx::signal::test::FuzzDoubleMatrix, In.Next()), 0) << i;
}

} // namespace
