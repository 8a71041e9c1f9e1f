// What a host meets on the remote port, on loopback: a reset switches the
// high voltage off, an argument list where one value belongs changes
// nothing, a line dropped for its length is reported once, and unit
// characters arrive as code-page bytes ("Ohm" for resistances), never "?";
// a command refused once answers "Done" again when it is carried out.
#include "LoopbackRemote.h"

using namespace jx::remote;
using namespace jx::signal;

namespace {

struct THostCase {
    const char* Name;
    bool HVOn;
    QByteArray Line;   // sent first (none of them answers)
    QByteArray Query;  // then asked
    QByteArray Answer; // exact bytes of the answer line
};

const THostCase HostCases[] = {
    {"reset switches the high voltage off", true, "*RST", "HV?", "OFF"},
    {"reset with the high voltage off keeps it off", false, "*RST", "HV?", "OFF"},
    {"argument list where one value belongs", false, "ACS:REFV 1,5", "CMR?;EXR?;ACS:REFV?", "2;0;2500"},
    {"2000-digit number", false, "ACS:REFV " + QByteArray(2000, '1'), "CMR?;ACS:REFV?", "8;2500"},
    {"two commands apart by 1100 blanks", false, "ACS:REFV 10;" + QByteArray(1100, ' ') + "ACS:REFV 20",
     "CMR?;ACS:REFV?", "8;2500"},
    {"over-long line is reported once", false, QByteArray(3000, 'x'), "CMR?;CMR?", "8;0"},
    {"micro sign of a current", false, "", "IREF?", "\"12.5 \xB5" "A\""},
    {"resistance with Ohm", false, "", "RESX?", "\"1.20 MOhm\""},
    {"selected values with their units", false, "MSET 'IREF,RESX,ITEST'", "MDAT?",
     "\"12.5 \xB5" "A, 1.20 MOhm, 830 \xB5" "A\""},
    {"impedance keeps its unit", false, "", "ZX?", "\"4.70 kOhm\""},
};

class HostReplies : public ::testing::TestWithParam<THostCase>, protected jx::remote::test::TLoopbackRemote {
protected:
    void SetUp() override
    {
        Host.RefV = 2500;
        Host.Texts[rlIEffRef] = QStringLiteral("12.5 \u03BCA");
        Host.Texts[rlIEffTest] = QStringLiteral("830 \u03BCA");
        Host.Texts[rlTestResPar] = QStringLiteral("1.20 M\u03A9");
        Host.Texts[rlZx] = QStringLiteral("4.70 k\u03A9");
        ASSERT_NO_FATAL_FAILURE(Start());
        // The answer comes after the remote enable has been handled.
        ASSERT_EQ(C.Ask("REN '5716';*IDN?", 20000), QByteArray("Kestrow Test AG, JX 6105a, 0, 3.1.4"));
        ASSERT_TRUE(Remote->Parser->GetRemoteControlled());
    }
};

TEST_P(HostReplies, AnswerBytes)
{
    const THostCase& P = GetParam();
    Host.HVOn = P.HVOn;
    // Both lines in one write: they reach the server together, the harder case.
    ASSERT_TRUE(C.Send((P.Line.isEmpty() ? QByteArray() : P.Line + "\r\n") + P.Query + "\r\n"));
    const QByteArray A = C.ReadLine(20000);
    EXPECT_EQ(A.toStdString(), P.Answer.toStdString());
    EXPECT_FALSE(A.contains('?'));
}

INSTANTIATE_TEST_SUITE_P(Loopback, HostReplies, ::testing::ValuesIn(HostCases), [](const auto& I) {
    std::string N;
    for (char Ch : std::string(I.param.Name))
        N += std::isalnum(static_cast<unsigned char>(Ch)) ? Ch : '_';
    return N;
});

TEST_F(HostReplies, ResetSwitchesOffBeforeAnythingElse)
{
    Host.HVOn = true;
    Host.TakeLog();
    EXPECT_EQ(C.Ask("*RST;HV?", 20000), QByteArray("OFF"));
    const QStringList Log = Host.TakeLog();
    ASSERT_FALSE(Log.isEmpty());
    EXPECT_EQ(Log.first(), QStringLiteral("SetHVOff"));
}

TEST_F(HostReplies, ResetInTheLocalStateIsRefusedAndChangesNothing)
{
    EXPECT_EQ(C.Ask("GTL;ISR?", 20000), QByteArray("0"));
    Host.HVOn = true;
    EXPECT_EQ(C.Ask("*RST;HV?", 20000), QByteArray("ON"));
}

// A command without arguments that was refused (in the local state, or
// passed by the local settings query) answers "Done" again, every time,
// once it is carried out.
TEST_F(HostReplies, ACommandRefusedOnceAnswersDoneWhenCarriedOut)
{
    const struct {
        const char* Name;
        QByteArray Line, Done;
        bool Walk; // refused by the settings query rather than by the host's own line
    } Cases[] = {
        {"reset", "*RST", "\"*RST\" Done", false},
        {"record", "REC", "\"RECord\" Done", false},
        {"record after the settings query", "REC", "\"RECord\" Done", true},
    };
    ASSERT_EQ(C.Ask("DBG:RPER ON", 20000), QByteArray("\"RePlyERror\" Done"));
    for (const auto& K : Cases) {
        SCOPED_TRACE(K.Name);
        ASSERT_EQ(C.Ask("GTL", 20000), QByteArray("\"GTL\" Done"));
        if (K.Walk) {
            // (the walk without the error texts of what it passes by)
            EXPECT_TRUE(C.Ask("DBG:RPER OFF;SET?", 20000).contains("RECord")) << "the query walks the header";
            ASSERT_EQ(C.Ask("DBG:RPER ON", 20000), QByteArray("\"RePlyERror\" Done"));
        } else
            EXPECT_EQ(C.Ask(K.Line, 20000), QByteArray("Invalid Exec "));
        ASSERT_EQ(C.Ask("REN '5716'", 20000), QByteArray("\"REN\" Done"));
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(C.Ask(K.Line, 20000), K.Done) << i;
    }
    EXPECT_TRUE(C.Quiet(100)) << "no line more than asked";
}

} // namespace
