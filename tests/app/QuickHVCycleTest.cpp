// High voltage on, off and on again within a second by a host: what the
// cycle computes from a voltage of zero is shown as no value, never as a
// number.
#include "AppFixture.h"

#include "tests/app/RemoteHost.h"
#include "tests/remote/RemoteTestClient.h"

using namespace jx::app;
using namespace jx::apptest;
using jx::remote::test::TRemoteTestClient;

TEST_F(TAppFixture, QuickHVOnOffOnGivesNoGarbage)
{
    Start({"/SIM", "/6145"});
    TRemoteTestClient C;
    ASSERT_TRUE(ConnectRemoteHost(*Program, C));
    ASSERT_TRUE(C.SendUnanswered("ACS:REFV 2000", [&] { return FW().Source().RefACVoltage() == 2000; }));
    ASSERT_TRUE(C.SendUnanswered("HV ON", [&] { return FW().IsHVOn(); }));
    Tick(1);
    ASSERT_TRUE(C.SendUnanswered("HV OFF", [&] { return !FW().IsHVOn(); }));
    Tick(1);
    ASSERT_TRUE(C.SendUnanswered("HV ON", [&] { return FW().IsHVOn(); }));
    Tick(1);
    // The set-point went back to 0 with HV OFF: the source gives no voltage, and
    // no value is measured, the voltage neither.
    EXPECT_EQ(C.Ask("HV?;:ACS:REFV?"), QByteArray("ON;0"));
    for (int i = 0; i < 10; ++i) {
        Tick(1);
        SCOPED_TRACE(i);
        for (const char* Q : {"URMS?", "DF?", "CAPX?", "FREQ?", "ITEST?", "PF?"}) {
            const QByteArray A = C.Ask(Q);
            EXPECT_TRUE(A.contains("--") || A.contains("...")) << Q << " " << A.constData();
        }
    }
    // A real voltage is measured again.
    ASSERT_TRUE(C.SendUnanswered("ACS:REFV 2000", [&] { return FW().Source().RefACVoltage() == 2000; }));
    QByteArray Cx;
    for (int i = 0; i < 40 && !Cx.contains("nF"); ++i) {
        Tick(1);
        Cx = C.Ask("CAPX?");
    }
    EXPECT_TRUE(Cx.contains("nF")) << Cx.constData() << " " << C.Ask("URMS?;:FREQ?;:ACS:REFV?").constData();
    C.Send("HV OFF;:GTL\r\n");
    EXPECT_TRUE(C.Quiet(200));
}
