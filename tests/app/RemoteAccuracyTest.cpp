// ACCU? of a host on the program's LAN server, with the simulated Zavra
// source: NO while the values settle after HV ON, YES once they are steady,
// the same answer the sequence page goes by.
#include "AppFixture.h"

#include "tests/app/RemoteHost.h"
#include "tests/remote/RemoteTestClient.h"

using namespace jx::app;
using namespace jx::apptest;
using jx::remote::test::TRemoteTestClient;

TEST_F(TAppFixture, AccuracyIsNoWhileSettlingAndYesOnceSteady)
{
    Start({"/SIM", "/6145"});
    TRemoteTestClient C;
    ASSERT_TRUE(ConnectRemoteHost(*Program, C));
    ASSERT_TRUE(C.SendUnanswered("ACS:REFV 2000", [&] { return FW().Source().RefACVoltage() == 2000; }));
    ASSERT_TRUE(C.SendUnanswered("HV ON", [&] { return FW().IsHVOn(); }));
    Tick(1);
    EXPECT_EQ(C.Ask("ACCU?"), QByteArray("NO")) << "the first cycle after HV ON";
    // Steady values within a simulated minute; from then on both answers agree.
    QByteArray A;
    int Cycles = 0;
    for (; Cycles < 200 && A != "YES"; ++Cycles) {
        Tick(1);
        A = C.Ask("ACCU?");
        EXPECT_EQ(A == "YES", Program->Instrument()->IsMeasuringAccurate()) << Cycles;
    }
    EXPECT_EQ(A, QByteArray("YES")) << "after " << Cycles << " cycles";
    C.Send("SIVAL YES\r\n");
    EXPECT_TRUE(C.Quiet(200));
    const double U = C.Ask("URMS?").replace("\"", "").toDouble();
    EXPECT_NEAR(U, 2000, 20) << "a host waiting for YES reads the steady voltage";
    C.Send("HV OFF;:GTL\r\n");
    EXPECT_TRUE(C.Quiet(200));
}
