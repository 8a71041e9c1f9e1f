// Runs the fuzz body of raw-data loading into the simulated instrument over
// deterministic mutations of saved blocks and their settings companions.
#include "tests/instrument/RawDataLoadFuzz.h"
#include "tests/support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

using jx::testsupport::LE32;

// One environment serves all 400 inputs, so a load starts from whatever state the earlier ones
// left in the instrument.
TEST(RawDataLoadFuzz, AnyBlockIsProcessedOrRefused)
{
    jx::instrument::test::TRawLoadFuzzEnv Env;
    ASSERT_TRUE(Env.Global);
    // The first byte picks the files: 0x82 has bit 1 set and 32 in its upper six bits, so 32/63 of
    // the remaining bytes go to b.dcsv and the rest to b.cfg; 0x83 does the same with b.csv.
    const QList<QByteArray> Seeds = {
        QByteArray(1, '\0') + LE32({4, 1, 0x80000000, 0xFFFFFFFF, 7}),
        QByteArray(1, '\1') + "Ch0,Ch1\r\n1,2\r\n-3,4\r\n5,6\r\n",
        QByteArray(1, char(0x82)) + LE32({2, 9, 9}) + "[Settings]\r\nCn=1e-10\r\nRef.ShuntIdx=99\r\nTest.GainIdx=-1\r\n",
        QByteArray(1, char(0x83)) + "1,2\r\n" + "[Settings]\r\nCn=-5\r\nRef.GainIdx=1\r\n",
    };
    // The length 30 is given because the character list holds a zero byte.
    jx::testsupport::TFuzzInputs In(Seeds, QByteArray("0123456789,;-\r\n[]=.CnSetings\0\xff", 30), 4711,
                                    "fuzz_rawdataload");
    for (int i = 0; i < 400; ++i) {
        const QByteArray D = In.Next(64);
        ASSERT_EQ(jx::instrument::test::FuzzRawDataLoad(Env, reinterpret_cast<const uint8_t*>(D.constData()),
                                                        size_t(D.size())),
                  0)
            << i;
    }
}

} // namespace
