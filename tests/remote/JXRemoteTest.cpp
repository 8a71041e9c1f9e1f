// The instrument command tree against a fake program: handler effects,
// refusals with their register bits, measured values under the results lock,
// document work in the main thread, and the module's settings.
#include "FakeRemoteHost.h"
#include "RemoteTestClient.h"

#include "remote/JXRemote.h"
#include "tests/support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace jx::remote;
using namespace jx::signal;
using jx::remote::test::PumpEvents;
using jx::remote::test::TFakeRemoteHost;
using jx::remote::test::TRemoteTestClient;

namespace {

// A failed assertion returns from this helper only, and the calling test goes on. Opening for
// writing truncates, so the file holds just Text afterwards.
void WriteConfig(const QString& Path, const QByteArray& Text)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Text);
}

// Lines go straight into the parser through ExecuteLine, without a socket, so effects can be
// checked as soon as Run returns.
class JXRemoteTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        Host.ConfigFile = Dir.File("JX6105a.cfg");
        WriteConfig(Host.ConfigFile, "[JXRemote]\r\nLANPort=0\r\n");
        Host.Texts[rlUEff] = QStringLiteral("10.00 kV");
        Host.Values[rlUEff] = 10000;
        Host.Texts[rlTestCapPar] = QStringLiteral("1.500 nF");
        Host.Values[rlTestCapPar] = 1.5e-9;
        Host.Texts[rlTgDelta] = QStringLiteral("0.500 %");
        Host.Values[rlTgDelta] = 0.005;
        Host.Texts[rlTestResPar] = QStringLiteral("1.20 M\u03A9");
        Host.Values[rlTestResPar] = 1.2e6;
        Remote = std::make_unique<TJXRemote>(&Host, nullptr, false);
        // Drops whatever the construction logged, so that the tests see only calls caused by their
        // own lines.
        Host.TakeLog();
        Remote->Parser->OnLineSent = [this](const QByteArray& L) { Sent.append(L); };
    }
    // Query answers are the return value, while "Done" and error texts arrive in Sent, which holds
    // only the lines of the latest call. Trimming touches just the two ends, so blanks inside an
    // answer stay visible.
    QByteArray Run(const QByteArray& Line)
    {
        Sent.clear();
        return Remote->Parser->ExecuteLine(Line).trimmed();
    }
    uint16_t Reg(TRegisterId R) { return Remote->Parser->Registers().GetRegister(R); }
    void Clear() { Remote->Parser->Registers().ClearRegisters488(); }

    jx::testsupport::TTempDir Dir;
    // Declared before Remote and therefore destroyed after it: the module keeps a pointer to this
    // host.
    TFakeRemoteHost Host;
    std::unique_ptr<TJXRemote> Remote;
    QList<QByteArray> Sent;
};

// Calls must match the host's log exactly, in order and number. EXR and DDR are whole register
// values, not masks, so 0 means that no bit was set.
struct TTreeCase {
    const char* Name;
    const char* Prepare; // host state: "hv", "alarm", "ext"
    QByteArray Line;
    QByteArray Answer;
    QStringList Calls;
    uint16_t EXR, DDR;
};

// The limits come from the fake host. A reference voltage of 5000 lies under MaxV, 10000, and
// gives one SetACVoltage call, while 10001 sets exrOutOfRange and calls nothing. The maximum
// itself may be raised to the system's 12000 but not to 12001, and a frequency of 5 is below the
// minimum of 15. A header after a semicolon is looked up on the level of the one before, so
// "ACS:REFV 5000;REFV?" asks for the same value.
const TTreeCase TreeCases[] = {
    {"hv on", "", "HV ON;HV?", "ON", {"SetHVOn"}, 0, 0},
    {"hv on with alarm is refused", "alarm", "HV ON;HV?", "OFF", {}, 0, ddrNotNow},
    {"hv on with external source is refused", "ext", "HV ON", "", {}, 0, ddrNotNow},
    {"hv off", "hv", "HV OFF", "", {"SetHVOff"}, 0, 0},
    {"mistyped label does not switch", "", "HV 0N", "", {}, 0, 0},
    {"reference voltage", "", "ACS:REFV 5000;REFV?", "5000", {"SetACVoltage 5000 1"}, 0, 0},
    {"reference voltage above the maximum", "", "ACS:REFV 10001", "", {}, exrOutOfRange, 0},
    {"reference voltage with a comma", "", "ACS:REFV 1,5", "", {}, 0, 0},
    {"reference voltage with a unit", "", "ACS:REFV 10 kV", "", {}, 0, 0},
    {"maximum voltage", "", "ACS:MAXV 12000", "", {"SetMaxACVoltage 12000"}, 0, 0},
    {"maximum voltage beyond the system", "", "ACS:MAXV 12001", "", {}, exrOutOfRange, 0},
    {"frequency", "", "ACS:FRQ 60;FRQ?", "60", {"SetDACFrequency 60"}, 0, 0},
    {"frequency below the minimum", "", "ACS:FREQUENCY 5", "", {}, exrOutOfRange, 0},
    {"source mode", "", "ACS:MODE EXT;MODE?", "EXTERN", {"SetExternalACSource 1"}, 0, 0},
    {"source mode with hv on", "hv", "ACS:MODE EXT", "", {}, 0, ddrNotNow},
    {"stabilized", "hv", "ACS:STAB?", "YES", {}, 0, 0},
    {"connection", "", "CONN GSTGAB;CONN?", "GSTGAB", {"SetConnection 6"}, 0, 0},
    {"connection long form", "", "CONNECTION USTB", "", {"SetConnection 1"}, 0, 0},
    {"capacitor switch", "", "RCAP:SWCH EXT;SWITCH?", "EXTERN", {"SetNominalCapSwitch 1"}, 0, 0},
    {"capacitor switch with hv on", "hv", "REFCAP:SWITCH EXT", "", {}, 0, ddrNotNow},
    {"external capacitor", "", "RCAP:EXT 2.5e-10;EXT?", "2.5E-0010", {}, 0, 0},
    {"external capacitor zero", "", "RCAP:EXT 0", "", {}, exrOutOfRange, 0},
    {"internal capacitor", "", "RCAP:INT?", "1E-0010", {}, 0, 0},
    {"temperature unit", "", "TEMP:UNIT FAHR;UNIT?", "FAHRENHEIT", {}, 0, 0},
    {"alarm any", "alarm", "ALARM:ANY?", "ON", {}, 0, 0},
    {"single alarm keeps its value", "", "ALARMS:EMGY ON;EMERGENCY?", "ON", {}, 0, 0},
    {"record", "", "REC", "", {"WM_REMOTE_RECORD"}, 0, 0},
    {"save", "", "SAVE 'C:\\data\\t1.xml'", "", {"WM_REMOTE_SAVE C:/data/t1.xml"}, 0, 0},
    {"load of a missing file", "", "LOAD '/nonexistent/x.xml'", "", {}, 0, ddrDocumentFailed},
    {"measured values", "", "URMS?;CAPX?;DF?", "\"10.00 kV\";\"1.500 nF\";\"0.500 %\"", {}, 0, 0},
    {"resistance with Ohm", "", "RESX?", "\"1.20 MOhm\"", {}, 0, 0},
    {"plain numbers", "", "SIVAL YES;URMS?;DF?;SIVAL?", "\"10000\";\"0.500 %\";YES", {}, 0, 0},
    // (numbers in double quotes, E exponents; the selection in one quoted string)
    {"numbers of the selection", "", "MSET 'URMS,CAPX';SIVAL YES;MDAT?;CAPX?", "\"10000, 1.5E-9\";\"1.5E-9\"", {}, 0,
     0},
    {"selection", "", "MSET 'urms, CAPX';MDAT?;MSET?", "\"10.00 kV, 1.500 nF\";\"urms, CAPX\"", {}, 0, 0},
    {"selection with an unknown keyword", "", "MSET 'URMS,FOO,CAPX';MDAT?;MSET?", "\"10.00 kV\";\"\"", {},
     exrTooManyArguments, 0},
    {"missing value", "", "PWR10?", "\" -- \"", {}, 0, 0},
};

// Uses WithParamInterface because the fixture already derives from Test; TestWithParam would bring
// that base in a second time.
class JXRemoteLines : public JXRemoteTree, public ::testing::WithParamInterface<TTreeCase> {};

TEST_P(JXRemoteLines, EffectsAndRegisters)
{
    const TTreeCase& C = GetParam();
    const QByteArray Prep = C.Prepare;
    // The state is set through the fields and not the setters, so the preparation leaves no entry
    // in the call log.
    Host.HVOn = Prep == "hv";
    Host.Alarm = Prep == "alarm";
    Host.ExtSource = Prep == "ext";
    // Setting commands are refused in the local state, so without this the cases would test that
    // refusal instead of their own.
    Remote->Parser->SetRemoteControlled(true);
    EXPECT_EQ(Run(C.Line), C.Answer) << C.Line.constData();
    EXPECT_EQ(Host.TakeLog(), C.Calls) << C.Line.constData();
    EXPECT_EQ(Reg(rgEXR), C.EXR) << C.Line.constData();
    EXPECT_EQ(Reg(rgDDR), C.DDR) << C.Line.constData();
    EXPECT_EQ(Host.ReadsWithoutLock, 0);
}

INSTANTIATE_TEST_SUITE_P(Tree, JXRemoteLines, ::testing::ValuesIn(TreeCases), [](const auto& I) {
    std::string N;
    // GoogleTest allows only letters, digits and underscores here: "hv on" becomes "hv_on". Names
    // differing only in blanks or punctuation would collide.
    for (char Ch : std::string(I.param.Name))
        N += std::isalnum(static_cast<unsigned char>(Ch)) ? Ch : '_';
    return N;
});

TEST_F(JXRemoteTree, RefusedCommandsNeverAnswerDone)
{
    Remote->Parser->SetRemoteControlled(true);
    // With this switch on, a setting command replies with "Done" or an error text; both arrive
    // through Sent.
    Run("DBG:RPER ON");
    EXPECT_EQ(Sent, QList<QByteArray>{"\"RePlyERror\" Done"});
    const struct {
        const char* Prepare;
        QByteArray Line;
        bool Done;
    } Cases[] = {{"", "HV ON", true},          {"alarm", "HV ON", false},     {"", "ACS:REFV 99999", false},
                 {"", "MSET 'URMS,FOO'", false}, {"", "LOAD '/no/such.xml'", false}, {"", "INSUL:TYPE 'Foo'", false},
                 {"", "INSUL:TYPE 'Oil'", true}, {"hv", "ACS:MODE EXT", false}, {"", "REC", true}};
    for (const auto& C : Cases) {
        // Set anew for each case, since the accepted "HV ON" of the first one leaves the voltage
        // on, which would make later cases depend on their order.
        Host.HVOn = QByteArray(C.Prepare) == "hv";
        Host.Alarm = QByteArray(C.Prepare) == "alarm";
        Run(C.Line);
        bool Done = false;
        // One line ending in "Done" anywhere in the output is enough to fail a refusal, even
        // beside an error text.
        for (const QByteArray& L : Sent)
            Done |= L.endsWith("Done");
        EXPECT_EQ(Done, C.Done) << C.Line.constData();
        if (!C.Done)
            EXPECT_FALSE(Sent.isEmpty()) << "a refusal answers with an error text: " << C.Line.constData();
    }
}

TEST_F(JXRemoteTree, SideEffectsOnlyInTheRemoteState)
{
    // The settings file serves as a file known to exist, so a refused LOAD can be put down to the
    // local state and not to a missing file.
    const QFileInfo Existing(Host.ConfigFile);
    for (const QByteArray& Line :
         {QByteArray("REC"), QByteArray("SAVE '/tmp/a.xml'"), "LOAD '" + Existing.filePath().toLatin1() + "'",
          QByteArray("HV ON"), QByteArray("SET?"), QByteArray("CONN USTB")}) {
        // The module has not been switched to remote control yet, so each of these lines has to
        // leave the host's log empty.
        Run(Line);
        EXPECT_EQ(Host.TakeLog(), QStringList()) << Line.constData();
    }
    EXPECT_FALSE(Host.HVOn);
    // The same in the remote state; the settings query is a query there too:
    // it names REC, LOAD and SAVE and runs none of them.
    Remote->Parser->SetRemoteControlled(true);
    Run("LOAD '" + Existing.filePath().toLatin1() + "'");
    EXPECT_EQ(Host.TakeLog(), QStringList{"WM_REMOTE_LOAD " + Existing.filePath()});
    // The accepted path is also kept by the module. It is compared again after the settings query,
    // which must not overwrite it.
    EXPECT_EQ(Remote->GetRemoteSeqFile(), Existing.filePath());
    // Clears what the refused lines above left in the registers, so the later check of the event
    // register concerns the settings query alone.
    Clear();
    Run("SET?");
    const QByteArray Settings = Sent.join();
    EXPECT_TRUE(Settings.contains(";LOAD ;RECord;SAVE ;")) << Settings.toStdString();
    EXPECT_EQ(Host.TakeLog(), QStringList());
    EXPECT_EQ(Reg(rgESR), 0) << "no error 11 from the set-only LOAD and SAVE";
    EXPECT_EQ(Remote->GetRemoteSeqFile(), Existing.filePath());
}

TEST_F(JXRemoteTree, DocumentCommands)
{
    Remote->Parser->SetRemoteControlled(true);
    Run("INSUL:TEMP 23.46");
    // The value is rounded to one decimal and stored as text with its unit: 23.46 becomes "23.5
    // °C". The query reads that text back and so answers 23.5, not the number sent.
    EXPECT_EQ(Host.DocTexts.value("InsulationTemp"), QString::fromUtf8("23.5 \u00B0C"));
    EXPECT_EQ(Host.TakeLog(), QStringList{"WM_DOC_READ 2 10"});
    EXPECT_EQ(Run("INSUL:TEMP?"), QByteArray("23.5"));
    Run("AMB:HUM 45;AMB:TEMP 19");
    EXPECT_EQ(Host.DocTexts.value("RelHumidity"), QStringLiteral("45.0 % r.h."));
    // The stored "45.0 % r.h." comes back as 45: the answer is the number alone, without unit or
    // trailing zero.
    EXPECT_EQ(Run("AMB:HUM?;TEMP?"), QByteArray("45;19"));
    // The fake host knows only "Oil" as an insulation, so this name sets ddrInsulationUnknown.
    Run("INSUL:TYPE 'Foo'");
    EXPECT_EQ(Reg(rgDDR), ddrInsulationUnknown);
    EXPECT_EQ(Host.TakeLog(), (QStringList{"WM_DOC_READ 2 10", "WM_DOC_READ 2 10", "WM_DOC_READ 2 10"}));
    Run("INSUL:TYPE 'Oil'");
    // The correction reads -1 while the host reports it as not valid; once CorrValid is set, the
    // same query gives the host's factor, 0.87.
    EXPECT_EQ(Run("INSUL:TYPE?;INSUL:CORR?;FILE?"), QByteArray("\"Oil\";-1;\"/data/test.xml\""));
    Host.CorrValid = true;
    EXPECT_EQ(Run("INSUL:CORR?"), QByteArray("0.87"));
    // Without an open document a setting is refused.
    Host.Doc = false;
    // Removes the bit of the unknown insulation, since the register is compared as a whole with
    // ddrNotNow.
    Clear();
    Run("INSUL:TEMP 20");
    EXPECT_EQ(Reg(rgDDR), ddrNotNow);
}

// A document's value is read as the number its text starts with; a text
// that starts with none reads 0.
TEST_F(JXRemoteTree, DocumentNumbersReadFromTheirTexts)
{
    // Leading blanks and tabs are skipped, and a sign, a bare point or an exponent is accepted:
    // "-3.25e1" gives -32.5 and "+.5" gives 0.5. An exponent without digits is left out, so "1e
    // °C" reads 1. In "x 5" the number does not come first, so the result is 0.
    const struct {
        const char* Text;
        const char* Answer;
    } Cases[] = {{"21.5 \u00B0C", "21.5"}, {"  -3.25e1 \u00B0F", "-32.5"}, {"\t+.5", "0.5"},   {"7.", "7"},
                 {"1e \u00B0C", "1"},       {"--", "0"},                    {"", "0"},           {"x 5", "0"},
                 {"45.0 % r.h.", "45"},      {"2E+2", "200"}};
    for (const auto& C : Cases) {
        Host.DocTexts["AmbientTemp"] = QString::fromUtf8(C.Text);
        EXPECT_EQ(Run("AMB:TEMP?"), QByteArray(C.Answer)) << C.Text;
    }
}

TEST_F(JXRemoteTree, ModelsOutsideTheFamilyHaveNoSourceCommands)
{
    // The fixture's module was built for the other family, so it is destroyed and a new one
    // constructed after the flag has changed. The new parser has no OnLineSent callback, hence the
    // checks below use the returned answer only.
    Remote.reset();
    Host.Zavra = false;
    Remote = std::make_unique<TJXRemote>(&Host, nullptr, false);
    Remote->Parser->SetRemoteControlled(true);
    for (const QByteArray& Line : {QByteArray("HV?"), QByteArray("ACS:REFV?"), QByteArray("CONN?"),
                                   QByteArray("ALARM:ANY?")}) {
        // The unknown-command bit of the previous line would otherwise let this one pass without
        // setting it.
        Clear();
        EXPECT_EQ(Run(Line), QByteArray()) << Line.constData();
        EXPECT_EQ(Reg(rgCMR), cmrUnknownCommand) << Line.constData();
    }
    // These two exist outside the family as well. The blank after the semicolon is part of the
    // answer, visible here because Run trims only the ends.
    EXPECT_EQ(Run("SIVAL?;RCAP:INT?"), QByteArray("NO; 1E-0010"));
}

TEST_F(JXRemoteTree, Identity)
{
    // The model and the version are what the fake host returns from ModelName and SWVersion.
    EXPECT_EQ(Run("*IDN?"), QByteArray("Kestrow Test AG, JX 6105a, 0, 3.1.4"));
}

// ------------------------------------------------------------ settings

class JXRemoteSettings : public ::testing::Test {
protected:
    QByteArray ConfigText()
    {
        QFile F(Host.ConfigFile);
        F.open(QIODevice::ReadOnly);
        return F.readAll();
    }
    jx::testsupport::TTempDir Dir;
    TFakeRemoteHost Host;
};

TEST_F(JXRemoteSettings, DefaultPasswordAndProtectedStorage)
{
    Host.ConfigFile = Dir.File("a.cfg");
    WriteConfig(Host.ConfigFile, "[JXRemote]\r\nLANPort=0\r\n");
    TJXRemote R(&Host, nullptr, false);
    // The file names no password, so the built-in default has to be accepted here.
    R.Parser->ExecuteLine("REN '5716'");
    EXPECT_TRUE(R.Parser->GetRemoteState());
    R.StoreSettings();
    const QByteArray Text = ConfigText();
    EXPECT_FALSE(Text.contains("RENPW=5716")); // the digest's hex digits may hold any four-digit run
    // The stored entry begins with a marker instead of the password itself.
    EXPECT_TRUE(Text.contains("RENPW=$JXPW1$"));
    // Read back by a new module: the same password.
    TJXRemote R2(&Host, nullptr, false);
    // Proves that the stored form still verifies: this module knows the password only from the
    // file just written.
    R2.Parser->ExecuteLine("REN '5716'");
    EXPECT_TRUE(R2.Parser->GetRemoteState());
}

TEST_F(JXRemoteSettings, ClearTextOfAnOlderFileIsAcceptedAndReplaced)
{
    Host.ConfigFile = Dir.File("b.cfg");
    WriteConfig(Host.ConfigFile, "[JXRemote]\r\nLANPort=0\r\nRENPW=8123\r\n");
    TJXRemote R(&Host, nullptr, false);
    // Checked without a call of StoreSettings: constructing the module has already replaced the
    // clear text.
    EXPECT_FALSE(ConfigText().contains("RENPW=8123"));
    // A password from the file takes the place of the default, so the default no longer opens the
    // remote state.
    R.Parser->ExecuteLine("REN '5716'");
    EXPECT_FALSE(R.Parser->GetRemoteState());
    R.Parser->ExecuteLine("REN '8123'");
    EXPECT_TRUE(R.Parser->GetRemoteState());
}

TEST_F(JXRemoteSettings, PortOutOfRangeEndsTheReading)
{
    Host.ConfigFile = Dir.File("c.cfg");
    WriteConfig(Host.ConfigFile, "[JXRemote]\r\nLANPort=70000\r\nEnabled=0\r\n");
    TJXRemote R(&Host, nullptr, false);
    // 70000 exceeds the highest TCP port, 65535, so the default port stays. The Enabled=0 behind
    // it is not taken either, which shows that the reading stopped at the bad entry.
    EXPECT_EQ(R.LANServer->GetPort(), TJXRemote::cDefaultLANPort);
    EXPECT_TRUE(R.GetEnabled());
}

TEST_F(JXRemoteSettings, DisabledServerDoesNotListen)
{
    Host.ConfigFile = Dir.File("d.cfg");
    WriteConfig(Host.ConfigFile, "[JXRemote]\r\nLANPort=0\r\nEnabled=0\r\n");
    TJXRemote R(&Host);
    EXPECT_FALSE(R.Parser->IsRunning());
    // Enabling at run time starts the server without a new module. The port is asked from the
    // server, as the configured 0 leaves the choice to the system.
    R.SetEnabled(true);
    ASSERT_TRUE(R.Parser->IsRunning());
    TRemoteTestClient C;
    ASSERT_TRUE(C.Connect(R.LANServer->GetPort()));
    EXPECT_EQ(C.Ask("*IDN?"), QByteArray("Kestrow Test AG, JX 6105a, 0, 3.1.4"));
}

// ------------------------------------------------------------ end to end

class JXRemoteLan : public ::testing::Test {
protected:
    // Here the module runs its server and the client talks to it over a real connection, so
    // command lines and document work cross threads as they do in use. Only texts are set; the
    // numeric values stay 0.
    void SetUp() override
    {
        Host.ConfigFile = Dir.File("JX6105a.cfg");
        WriteConfig(Host.ConfigFile, "[JXRemote]\r\nLANPort=0\r\n");
        Host.Texts[rlUEff] = QStringLiteral("2.000 kV");
        Host.Texts[rlTgDelta] = QStringLiteral("0.310 %");
        Remote = std::make_unique<TJXRemote>(&Host);
        ASSERT_TRUE(Remote->Parser->IsRunning());
        ASSERT_TRUE(C.Connect(Remote->LANServer->GetPort()));
    }
    jx::testsupport::TTempDir Dir;
    TFakeRemoteHost Host;
    std::unique_ptr<TJXRemote> Remote;
    TRemoteTestClient C;
};

TEST_F(JXRemoteLan, TheWholeRoad)
{
    EXPECT_EQ(C.Ask("*IDN?"), QByteArray("Kestrow Test AG, JX 6105a, 0, 3.1.4"));
    // In IEEE 488.2 the 16 is the execution error bit of the event register. Reading that register
    // clears it, which matters for the later reads in this test.
    EXPECT_EQ(C.Ask("HV ON;*ESR?;EXR?"), QByteArray("16;4")); // refused: local state
    // The wrong password is noted in CMR and leaves the command error bit, 32, in the event
    // register, where it stays until the next *ESR? further down.
    EXPECT_EQ(C.Ask("REN '1111';CMR?"), QByteArray("16"));
    EXPECT_FALSE(Remote->Parser->GetRemoteControlled());
    EXPECT_TRUE(C.SendUnanswered("REN '5716'", [&] { return Remote->Parser->GetRemoteControlled(); }));
    // Earlier errors left their summary in the status byte.
    EXPECT_EQ(C.Ask("ISR?;*STB?"), QByteArray("4;97"));
    EXPECT_EQ(C.Ask("*STB?"), QByteArray("0"));
    // REFV and FRQ are found on the ACS level that the first header opened; the leading colon
    // before CONN goes back to the top of the tree.
    EXPECT_EQ(C.Ask("ACS:MODE INT;REFV 2000;FRQ 50;:CONN GSTGA;CONN?;HV ON;HV?"), QByteArray("GSTGA;ON"));
    EXPECT_EQ(C.Ask("MSET 'URMS,DF';MDAT?"), QByteArray("\"2.000 kV, 0.310 %\""));
    const QString Doc = Dir.File("test1.xml");
    // LOAD is refused for a file that does not exist, so one is created here. The target of SAVE
    // need not exist.
    WriteConfig(Doc, "<x/>");
    C.Send("REC;SAVE '" + Dir.File("new.xml").toLatin1() + "';LOAD '" + Doc.toLatin1() + "'\r\n");
    // None of the three commands answers. A stray line would also be taken for the answer to the
    // next query.
    EXPECT_TRUE(C.Quiet(200));
    C.Send("INSUL:TEMP 21.5\r\n");
    // The query follows the setting at once and must already see it. The 32 is still the command
    // error from the wrong password, and the next read finds the register empty.
    EXPECT_EQ(C.Ask("INSUL:TEMP?;*ESR?"), QByteArray("21.5;32"));
    EXPECT_EQ(C.Ask("*ESR?"), QByteArray("0"));
    C.Send("GTL\r\n");
    EXPECT_EQ(C.Ask("ISR?"), QByteArray("0"));
    EXPECT_FALSE(Remote->Parser->GetRemoteControlled());
    const QStringList Log = Host.TakeLog();
    // Only presence is checked, not order. The log reaches back to the construction of the module,
    // as nothing has emptied it before.
    for (const QString& Expected :
         {QStringLiteral("WM_STATUS_CHANGED"), QStringLiteral("SetConnection 4"), QStringLiteral("SetHVOn"),
          QStringLiteral("WM_REMOTE_RECORD"), "WM_REMOTE_SAVE " + Dir.File("new.xml"), "WM_REMOTE_LOAD " + Doc,
          QStringLiteral("WM_DOC_READ 2 10")})
        EXPECT_TRUE(Log.contains(Expected)) << Expected.toStdString() << " in " << Log.join('|').toStdString();
    // One for entering the remote state and one for leaving it; neither the wrong password nor the
    // refused command may add another.
    EXPECT_EQ(Log.count("WM_STATUS_CHANGED"), 2);
    EXPECT_GT(Host.MainCalls, 0);
    EXPECT_EQ(Host.OffMainThread, 0);
    EXPECT_EQ(Host.ReadsWithoutLock, 0);
}

TEST_F(JXRemoteLan, DeactivationWhileTheMainThreadIsBusy)
{
    C.Send("REN '5716'\r\n");
    // REN sends no answer to wait for, so this interval gives it time to be carried out while
    // confirming the silence.
    EXPECT_TRUE(C.Quiet(200));
    Host.TakeLog();
    // The main thread does not serve events now: the line is answered after its short
    // wait, its work waits in the main thread's queue.
    // (read without serving events: the answer to the query behind it says the line is done)
    C.Send("INSUL:TYPE 'Oil';*TST?\r\n");
    QByteArray Answer;
    // The timer is invalid at first, which lets the loop in, and is started in the body. From then
    // on the loop ends with a complete line or after 10 seconds.
    for (QElapsedTimer W; !W.isValid() || (!Answer.contains("\r\n") && W.elapsed() < 10000);) {
        if (!W.isValid())
            W.start();
        pollfd P{C.Fd, POLLIN, 0};
        char Buf[256];
        if (::poll(&P, 1, 10) > 0) {
            const ssize_t N = ::recv(C.Fd, Buf, sizeof Buf, 0);
            if (N <= 0)
                break;
            Answer.append(Buf, int(N));
        }
    }
    // Only the query answers; the setting before it is silent because error replies are not
    // switched on here.
    ASSERT_EQ(Answer, QByteArray("0\r\n"));
    // Taken before the deactivation to show that stopping does not carry out the waiting document
    // work on the way.
    const int Before = Host.MainCalls;
    QElapsedTimer T;
    T.start();
    // Called in the very thread that the queued work needs. If stopping waited for that work,
    // neither could go on, hence the limit on the elapsed time.
    Remote->Parser->SetActive(false);
    EXPECT_FALSE(Remote->Parser->IsRunning());
    EXPECT_LT(T.elapsed(), 10000);
    EXPECT_EQ(Host.MainCalls, Before);
    // The work the line was answered for is carried out when the main thread can.
    PumpEvents(100);
    EXPECT_EQ(Host.DocTexts.value("InsulationDefinition"), QStringLiteral("Oil"));
}

// A line waits at most its short time for the main thread's document work, then it is
// answered: a query after a setting with the setting's value, a refusal the document's last
// state already decides at once, one the main thread finds later in the register; the work
// goes on in order when the main thread serves events again.
TEST_F(JXRemoteLan, DocumentCommandsAnswerInTimeWhileTheMainThreadIsBusy)
{
    C.Send("REN '5716'\r\n");
    EXPECT_TRUE(C.Quiet(200));
    // Makes the settings answer too, so that each line sent below can be timed by its reply.
    ASSERT_EQ(C.Ask("DBG:RPER ON"), QByteArray("\"RePlyERror\" Done"));
    // While the main thread serves events: the document as it is.
    EXPECT_EQ(C.Ask("INSUL:TYPE 'Oil'"), QByteArray("\"TYPE\" Done"));
    EXPECT_EQ(C.Ask("INSUL:TYPE 'Water'"), QByteArray("Invalid Exec "));
    // This read also clears the register, so a 4 found at the end of the test must come from the
    // lines sent in between.
    EXPECT_EQ(C.Ask("DDR?"), QByteArray("4"));
    const QByteArray File = C.Ask("FILE?");
    EXPECT_EQ(File, QByteArray("\"/data/test.xml\""));
    struct TLine {
        QByteArray Sent, Answer;
        // Stays -1 when no answer came, which the check for at least 0 reports for that line.
        qint64 Ms = -1;
    };
    std::vector<TLine> Lines;
    // "Oil" and "Water" were judged above while events were served, so they can be decided without
    // the main thread. "Paper" is new and can only be accepted for now.
    for (const char* S : {"INSUL:TEMP 21.5", "INSUL:TEMP?", "AMB:HUM 40", "AMB:HUM?", "AMB:TEMP 19", "AMB:TEMP?",
                          "INSUL:TYPE 'Water'", "INSUL:TYPE 'Oil'", "INSUL:TYPE?", "INSUL:TYPE 'Paper'", "FILE?",
                          "INSUL:CORR?"})
        Lines.push_back({S, {}});
    std::mutex M;
    std::condition_variable Cv;
    bool Done = false;
    // The host in a thread of its own; the main thread serves no events meanwhile.
    std::thread HostThread([&] {
        // Kept across the lines, so bytes received behind one line end are not lost for the next
        // answer.
        QByteArray Pending;
        for (TLine& L : Lines) {
            QElapsedTimer T;
            T.start();
            const QByteArray Out = L.Sent + "\r\n";
            // MSG_NOSIGNAL turns a closed connection into an error return instead of a signal that
            // would end the test program.
            if (::send(C.Fd, Out.constData(), size_t(Out.size()), MSG_NOSIGNAL) != Out.size())
                break;
            while (!Pending.contains("\r\n") && T.elapsed() < 4000) {
                pollfd P{C.Fd, POLLIN, 0};
                if (::poll(&P, 1, 100) > 0) {
                    char B[512];
                    const ssize_t N = ::recv(C.Fd, B, sizeof B, 0);
                    // Leaves only the receiving loop. The missing line end is then noticed below
                    // and ends the whole run.
                    if (N <= 0)
                        break;
                    Pending.append(B, N);
                }
            }
            const int At = Pending.indexOf("\r\n");
            if (At < 0)
                break;
            L.Answer = Pending.left(At);
            Pending.remove(0, At + 2);
            L.Ms = T.elapsed();
        }
        // Reached after an early break as well, so the main thread is woken without waiting out
        // its time limit.
        std::lock_guard<std::mutex> G(M);
        Done = true;
        Cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> G(M);
        // Blocks the main thread without an event loop, which is the condition under test. The
        // predicate covers a notification sent before the wait began. Twelve lines of at most
        // about 4 seconds each stay within the 60.
        Cv.wait_for(G, std::chrono::seconds(60), [&] { return Done; });
    }
    // Lines is written by the other thread without a lock, so it may be read only after this join.
    HostThread.join();
    for (const TLine& L : Lines) {
        EXPECT_GE(L.Ms, 0) << L.Sent.constData();
        EXPECT_LE(L.Ms, 250) << L.Sent.constData() << " waited " << L.Ms << " ms";
    }
    // The indices follow the order of the list above; a line inserted there shifts every answer
    // behind it.
    auto Answer = [&](size_t i) { return Lines[i].Answer; };
    EXPECT_EQ(Answer(0), QByteArray("\"TEMPerature\" Done"));
    EXPECT_EQ(Answer(1), QByteArray("21.5"));
    EXPECT_EQ(Answer(3), QByteArray("40"));
    EXPECT_EQ(Answer(5), QByteArray("19"));
    EXPECT_EQ(Answer(6), QByteArray("Invalid Exec ")) << "the unknown type is refused at once";
    EXPECT_EQ(Answer(7), QByteArray("\"TYPE\" Done"));
    EXPECT_EQ(Answer(8), QByteArray("\"Oil\""));
    EXPECT_EQ(Answer(9), QByteArray("\"TYPE\" Done")) << "not judged yet: taken, judged by the main thread";
    EXPECT_EQ(Answer(10), File);
    EXPECT_EQ(Answer(11), QByteArray("-1"));
    // The main thread serves events again: the work is carried out in order, and the type it
    // found unknown is in the register.
    PumpEvents(200);
    EXPECT_EQ(Host.DocTexts.value("InsulationTemp"), QStringLiteral("21.5 \u00B0C"));
    EXPECT_EQ(Host.DocTexts.value("RelHumidity"), QStringLiteral("40.0 % r.h."));
    // "Paper" was answered with "Done" but then found unknown by the main thread, so the earlier
    // "Oil" is still in the document.
    EXPECT_EQ(Host.DocTexts.value("InsulationDefinition"), QStringLiteral("Oil"));
    // The late refusal shows up in the register although its line was answered long ago; the
    // second read proves that it was cleared.
    EXPECT_EQ(C.Ask("DDR?"), QByteArray("4"));
    EXPECT_EQ(C.Ask("DDR?"), QByteArray("0"));
    EXPECT_EQ(Host.OffMainThread, 0);
}

TEST_F(JXRemoteLan, TwoHostsGetTheirOwnAnswers)
{
    TRemoteTestClient B;
    ASSERT_TRUE(B.Connect(Remote->LANServer->GetPort()));
    for (int i = 0; i < 5; ++i) {
        // Both queries are under way before either answer is read, so an answer sent to the wrong
        // connection would show as the other host's value.
        C.Send("URMS?\r\n");
        B.Send("DF?\r\n");
        EXPECT_EQ(C.ReadLine(), QByteArray("\"2.000 kV\""));
        EXPECT_EQ(B.ReadLine(), QByteArray("\"0.310 %\""));
    }
}

} // namespace
