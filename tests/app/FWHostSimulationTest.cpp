// The remote commands end to end against the instrument data module in
// simulation: a host on the loopback LAN server drives the Zavra model.
#include "tests/remote/RemoteTestClient.h"

#include "instrument/FWTypes.h"
#include "document/QVXML.h"
#include "instrument/JX61xxDevices.h"
#include "platform/IniFile.h"
#include "remote/JXRemote.h"
#include "app/JXRemoteFWHost.h"
#include "tests/instrument/InstrumentFixture.h"

#include <QMap>

namespace {

using namespace jx::instrument;
using jx::instrument::test::ProcessPosted;
using jx::remote::TJXRemote;
using jx::remote::TJXRemoteFWHost;
using jx::remote::test::TRemoteTestClient;

// An empty subclass that gives these tests a suite name of their own; Create, Tick, Tmp and
// Recorder come from the instrument fixture.
class RemoteInSimulation : public jx::instrument::test::TInstrumentFixture {};

TEST_F(RemoteInSimulation, HostRunsTheWholeRoad)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    ASSERT_TRUE(G.IsZavra());
    {
        // Written before TJXRemote is built, and the inner scope ends the ini object first. Port 0
        // lets the system pick a free port, which GetPort then tells the client.
        jx::platform::TIniFile Ini(G.ConfigFileName());
        Ini.WriteInteger("JXRemote", "LANPort", 0);
    }
    TJXRemoteFWHost Host(G);
    jx::document::TQVXML Document;
    Document.New();
    jx::document::TQVXML* DocPtr = &Document;
    // The host takes the address of the pointer, so DocPtr has to stay alive as well as Document.
    Host.BindDocument(&DocPtr);
    int DocReads = 0;
    Host.Document.SendDocRead = [&](intptr_t, intptr_t) { ++DocReads; };
    TJXRemote Remote(&Host);
    ASSERT_TRUE(Remote.Parser->IsRunning());
    TRemoteTestClient C;
    ASSERT_TRUE(C.Connect(Remote.LANServer->GetPort()));

    EXPECT_EQ(C.Ask("*IDN?"), ("Kestrow Test AG, " + G.ModelName() + ", 0, " + G.Config().SWVersion()).toLatin1());
    EXPECT_EQ(C.Ask("*STB?;*ESR?"), QByteArray("0;0"));
    // REN sends no answer to wait for, so the client polls the parser's state instead.
    ASSERT_TRUE(C.SendUnanswered("REN '5716'", [&] { return Remote.Parser->GetRemoteControlled(); }));
    EXPECT_TRUE(G.Main().IsRemoteControlled());
    // FRQ 60 stands under the ACS: prefix before it; the colon in :CONN goes back to the root. The
    // settings answer nothing, so two queries give two fields.
    EXPECT_EQ(C.Ask("ACS:REFV 1000;FRQ 60;:CONN GSTGA;CONN?;ACS:REFV?"), QByteArray("GSTGA;1000"));
    EXPECT_EQ(G.ActConnection(), jx::signal::cnGSTgA);
    EXPECT_DOUBLE_EQ(G.Device()->DACFrequency(), 60);
    EXPECT_EQ(C.Ask("ACS:REFV 1e9;EXR?"), QByteArray("5"));
    // An alarm in the simulated device keeps the high voltage off, so the expected answer follows
    // the alarm state.
    EXPECT_EQ(C.Ask("HV ON;HV?"), G.IsAlarm() ? QByteArray("OFF") : QByteArray("ON"));
    Tick(10);
    const QByteArray Data = C.Ask("MSET 'URMS,CAPX,DF';MDAT?");
    // Three selected values are parted by two commas.
    EXPECT_EQ(Data.count(','), 2) << Data.constData();
    EXPECT_FALSE(Data.contains("--")) << Data.constData();
    C.Send("INSUL:TEMP 21.5;REC\r\n");
    EXPECT_TRUE(C.Quiet(200));
    EXPECT_EQ(DocReads, 1);
    EXPECT_EQ(Document.JX().Setup().InsulationTemp().GetValue(), QString::fromUtf8("21.5 \u00B0C"));
    EXPECT_EQ(C.Ask("INSUL:TEMP?"), QByteArray("21.5"));
    // Posted messages reach the recorder when the queue is processed, so the counts are read after
    // this call.
    ProcessPosted();
    EXPECT_EQ(Recorder.Count(jx::WM_REMOTE_RECORD), 1);
    EXPECT_EQ(Recorder.Count(jx::WM_STATUS_CHANGED), 1);
    const QString Existing = Tmp.File("t1.xml");
    WriteText(Existing, "<x/>");
    C.Send("SAVE '" + Tmp.File("t2.xml").toLatin1() + "';LOAD '" + Existing.toLatin1() + "'\r\n");
    EXPECT_TRUE(C.Quiet(200));
    ProcessPosted();
    const auto* Save = Recorder.Last(jx::WM_REMOTE_SAVE);
    const auto* Load = Recorder.Last(jx::WM_REMOTE_LOAD);
    ASSERT_TRUE(Save && Load);
    EXPECT_EQ(Save->Data.toString(), Tmp.File("t2.xml"));
    EXPECT_EQ(Load->Data.toString(), Existing);
    C.Send("HV OFF;GTL\r\n");
    // The answer to this query shows that the unanswered line before it was carried out, so the
    // state can be read directly below.
    EXPECT_EQ(C.Ask("ISR?"), QByteArray("0"));
    EXPECT_FALSE(G.IsHVOn());
    EXPECT_FALSE(Remote.Parser->GetRemoteControlled());
    EXPECT_FALSE(G.Main().IsRemoteControlled());
    ProcessPosted();
    // The recorder's count is cumulative: it stood at 1 before, so this last line added one.
    EXPECT_EQ(Recorder.Count(jx::WM_STATUS_CHANGED), 2);
}

} // namespace
