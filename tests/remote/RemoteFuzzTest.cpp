// Runs the command-handling fuzz body over deterministic mutations of typical
// command lines, in every program state.
#include "RemoteFuzz.h"
#include "tests/support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(RemoteFuzz, EveryLineEndsAtRest)
{
    const QList<QByteArray> Seeds = {
        "\x20*IDN?;*STB?;*ESR?",
        "\x20HV ON;HV?\nHV OFF",
        "\x21" "ACS:REFV 5000;REFV?;MAXV 12000;FRQ 60;FRQ?;MODE EXT;MODE?;STAB?",
        "\x20" "CONN GSTGAB;CONN?\nRCAP:SWCH EXT;SWITCH?;EXT 2.5e-10;EXT?;INT?",
        "\x28TEMP:UNIT FAHR;UNIT?\nALARM:ANY?;ALARMS:EMGY ON;EMERGENCY?",
        "\x28REC\nSAVE 'x.xml'\nLOAD '/nonexistent/x.xml'",
        "\xa0URMS?;CAPX?;DF?;RESX?;PWR10?;SIVAL YES;SIVAL?",
        "\x20MSET 'urms, CAPX';MDAT?;MSET?\nMSET 'URMS,FOO';MDAT?",
        "\x38INSUL:TYPE 'Oil';TYPE?\nDBG:RPER ON;SET?;HELP?",
        "\x60MEAS:VOLT?\nACS:REFV 1000\nREN '5716';GTL",
    };
    jx::testsupport::TFuzzInputs In(Seeds, "*?:;, '\"ACSMODEXTHVONFRQREFVURMSCAPXINSULTYPE0123456789.-+eE\n\t\x01\xff", 4711, "fuzz_remote");
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(jx::testsupport::RunFuzzBody(jx::remote::test::FuzzRemote, In.Next()), 0) << i;
}

} // namespace
