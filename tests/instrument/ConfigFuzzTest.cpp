// Runs the fuzz body of the configuration values and the key file over deterministic
// mutations of configuration texts and key files.
#include "tests/instrument/ConfigFuzz.h"
#include "tests/support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigFuzz, AnyConfigurationKeepsItsLimits)
{
    jx::instrument::test::TRawLoadFuzzEnv Env;
    ASSERT_TRUE(Env.Global);
    const QByteArray Cfg = "[Globals]\r\nMaxACVoltage=12000\r\nMinFrequency=5\r\nMaxFrequency=1000\r\n"
                           "CapSwitch=2\r\nactConnection=7\r\nExtACSource=1\r\nUserMaxACVoltage=-3\r\n"
                           "[RefSensor]\r\nShuntIdx=9\r\n[TestSensor]\r\nGainIdx=-1\r\n[ComPorts]\r\nCOM1=/dev/null\r\n"
                           "[PowerAmplifier]\r\nError=99\r\n[Calculation]\r\nLimWindow=7\r\n";
    const QByteArray Key = "UserPWD=c2VjcmV0\n =x\n==\nA=B=C\n";
    const QList<QByteArray> Seeds = {
        QByteArray(1, char(255)) + Cfg,
        QByteArray(1, char(200)) + Cfg + Key,
        QByteArray(1, char(0)) + Key,
        QByteArray(1, char(128)) + "[Globals]\r\nMaxACVoltage=nan\r\nMinFrequency=1e400\r\nAutoRangeDelay=-5\r\n" + Key,
        // A key file whose line starts with a blank and a byte-order mark: the name read
        // must be the one that reads back after a store.
        QByteArray("\x00\x20\xEF\xBB\xBFKey=\n", 10),
    };
    jx::testsupport::TFuzzInputs In(Seeds, QByteArray("0123456789.-e[]=\r\nAGlobalsMax", 29), 4741, "fuzz_config");
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(jx::testsupport::RunFuzzBody(
                      [&](const uint8_t* D, size_t S) { return jx::instrument::test::FuzzConfig(Env, D, S); },
                      In.Next(300)),
                  0)
            << i;
}

} // namespace
