// Runs the fuzz body of the LAN unit's frames and answers over deterministic mutations of
// frames in and out of sequence and of the answers the unit gives.
#include "tests/instrument/ETHUnitFuzz.h"
#include "tests/support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

// A frame of the unit: the sequence number in the first quadlet (big endian, top byte
// ignored), then 256 quadlets of samples.
QByteArray Frame(uint32_t ASeq, char AFill = '\x11')
{
    QByteArray F(1028, AFill);
    F[0] = 0;
    F[1] = char(ASeq >> 16);
    F[2] = char(ASeq >> 8);
    F[3] = char(ASeq);
    return F;
}

TEST(ETHUnitFuzz, AnyFramesAndAnswersAreTakenOrRefused)
{
    const QList<QByteArray> Seeds = {
        QByteArray(1, '\2') + Frame(1) + Frame(2) + Frame(3) + Frame(4),
        QByteArray(1, '\3') + Frame(7) + Frame(9) + Frame(10, '\xff') + Frame(0xFFFFFF),
        QByteArray(1, '\0') + "0x0000A5F1\n1\n0\n1, 3, 2\n2, -1, 7\n3, 2\nZAVRA 6145,1.0\n,,,\n",
        QByteArray(1, '\1') + "  0x0x12zz  \n2 ,x, 1\n4, 3\n" + Frame(5).left(600),
    };
    jx::testsupport::TFuzzInputs In(Seeds, QByteArray("0123456789abcdefxX, \n\r-\0\xff", 26), 4712,
                                    "fuzz_ethunit");
    for (int i = 0; i < 600; ++i) {
        const QByteArray D = In.Next(3000);
        ASSERT_EQ(jx::testsupport::RunFuzzBody(jx::instrument::fuzz::FuzzETHUnit, D), 0) << i;
    }
}

} // namespace
