// The remote port as a VISA host meets it: one connection on 127.0.0.1,
// lines ended with CR LF, each request answered (or not) with exact bytes,
// registers read back through the status queries. Each case is one session
// of lines on a fresh server; a line without an expected answer must give
// none.
#include "LoopbackRemote.h"

#include <vector>

using namespace jx::remote;
using namespace jx::signal;

namespace {

constexpr const char* NoAnswer = nullptr;

struct TStep {
    QByteArray Line;
    const char* Answer; // exact bytes of the answer line, or NoAnswer
};

struct TSessionCase {
    const char* Name;
    std::vector<TStep> Steps;
};

const QByteArray Ren = "REN '5716'";

// clang-format off
const TSessionCase SessionCases[] = {
    {"identity", {{"*IDN?", "Kestrow Test AG, JX 6105a, 0, 3.1.4"},
                  {"*idn?", "Kestrow Test AG, JX 6105a, 0, 3.1.4"}}},
    {"self test answers 0", {{"*TST?", "0"}, {"CMR?;EXR?", "0;0"}}},
    {"registers start clear", {{"*STB?;*ESR?;ISR?;CMR?;EXR?;DDR?;QYR?", "0;0;0;0;0;0;0"}}},
    {"default masks", {{"*SRE?;*ESE?;ISE?", "255;65535;255"}}},
    {"wait does nothing and reports nothing", {{"*WAI", NoAnswer}, {"*WAI;CMR?;EXR?", "0;0"}}},
    // The common commands of this language stop at *WAI .. HELP: *CLS and
    // *OPC are unknown headers like any other.
    {"unknown header sets CMR 1, ESR 32, STB 32 and 64",
     {{"*CLS", NoAnswer}, {"CMR?;CMR?", "1;0"}, {"*ESR?;*ESR?", "32;0"}, {"*STB?;*STB?", "96;0"}}},
    {"operation complete is not part of the language", {{"*OPC?", NoAnswer}, {"*OPC", NoAnswer}, {"CMR?", "1"}}},
    {"no error queue header", {{"SYST:ERR?", NoAnswer}, {"CMR?", "1"}}},
    {"unknown header discards the rest of its line",
     {{"FOO;*IDN?", NoAnswer}, {"*IDN?;FOO;*TST?", "Kestrow Test AG, JX 6105a, 0, 3.1.4;"}, {"CMR?", "1"}}},
    {"query on the line after an error", {{"BOGUS 12", NoAnswer}, {"*TST?", "0"}}},
    {"abbreviation between the forms is unknown", {{"REN '5716';ACSO:REFV?", NoAnswer}, {"CMR?", "1"}}},
    {"error texts in reply mode", {{"DBG:RPER ON", "\"RePlyERror\" Done"}, {"FOO", "Invalid Command "},
                                   {"DBG:RPER?", "ON"}, {"DBG:RPER OFF", NoAnswer}, {"FOO", NoAnswer},
                                   {"DEBUG:REPLYERROR?", "OFF"}}},
    {"event enable needs the remote state",
     {{"*ESE 0", NoAnswer}, {"EXR?;*ESE?", "4;65535"}, {Ren, NoAnswer}, {"*ESE 0;*ESE?", "0"}}},
    {"event enable 0 keeps the event summary out of STB",
     {{Ren, NoAnswer}, {"*STB?", "65"}, {"*ESE 0;*ESE?", "0"}, {"FOO", NoAnswer}, {"CMR?;*STB?;*ESR?", "1;0;0"}}},
    {"event enable out of range", {{Ren, NoAnswer}, {"*ESE 300", NoAnswer}, {"*ESE?;EXR?", "65535;5"}}},
    {"integer with a sign is an invalid argument", {{Ren, NoAnswer}, {"*ESE +4", NoAnswer}, {"*ESE?;CMR?", "65535;2"}}},
    {"service request enable keeps bit 64",
     {{Ren, NoAnswer}, {"*SRE 0;*SRE?", "64"}, {"*SRE 32;*SRE?", "96"}, {"*sre 255;*sre?", "255"}}},
    {"service request enable 0 keeps STB clear of summaries",
     {{Ren, NoAnswer}, {"*STB?", "65"}, {"*SRE 0", NoAnswer}, {"FOO", NoAnswer}, {"*STB?;*ESR?", "0;32"}}},
    {"instrument status after remote enable and go to local",
     {{"ISR?", "0"}, {Ren + ";ISR?;ISR?", "4;0"}, {"GTL", NoAnswer}, {"*RST", NoAnswer}, {"EXR?", "4"}}},
    {"wrong password stays local",
     {{"REN '1234'", NoAnswer}, {"CMR?", "16"}, {"*RST", NoAnswer}, {"EXR?", "4"}, {"ISR?", "0"}}},
    {"password is case-sensitive text, must be quoted and given",
     {{"REN", NoAnswer}, {"CMR?", "16"}, {"REN 5716", NoAnswer}, {"CMR?;ISR?", "2;0"},
      {"REN \"5716\";ISR?", "4"}}},
    {"query of REN is refused", {{"REN?", NoAnswer}, {"EXR?", "2"}}},
    {"setting refused in the local state changes nothing",
     {{"ACS:REFV 100", NoAnswer}, {"EXR?;ACS:REFV?", "4;2500"}, {"HV ON", NoAnswer}, {"HV?", "OFF"}}},
    {"header list",
     {{"HELP?", "*WAI;*STB;*SRE;*ESR;*ESE;ISR;ISE;CMR;EXR;DDR;QYR;*IDN;*RST;*TST;REN;GTL;SET;HELP;DeBuG;RefCAP;HV;"
                "ACSource;CONNection;TEMPerature;INSULation;AMBient;FILE;LOAD;RECord;SAVE;SIVALues;ACCUracy;"
                "OVERflow;MeasSET;MeasDATa;URMS;DF;DF20;PF;PF20;CAPX;FREQ;IREF;ITEST;RESX;PWRA;PWRP;PWRQ;PWR25;"
                "PWR10;INDX;RINDX;ZX;YX;ALARMs;"},
      {"*TST?", "0"}}},
    {"queries are allowed in the local state", {{"HV?;CONN?;ACS:REFV?", "OFF;USTA;2500"}}},
    // The state of a line is taken when the line starts.
    {"settings in the line of the remote enable are still refused",
     {{Ren + ";ACS:REFV 100", NoAnswer}, {"ACS:REFV?;ISR?", "2500;4"}}},
    {"reset in the remote state", {{Ren, NoAnswer}, {"*RST", NoAnswer}, {"CMR?;EXR?", "0;0"}}},
    {"several settings on one line",
     {{Ren, NoAnswer}, {"ACS:REFV 100;FRQ 60;MAXV 5000", NoAnswer}, {"ACS:REFV?;FRQ?;MAXV?", "100;60;5000"},
      {"ACS:MODE INT;:HV ON;HV?", "ON"}}},
    {"two queries on one line and a trailing separator", {{"HV?;CONN?", "OFF;USTA"}, {"HV?;", "OFF"}}},
    {"number forms",
     {{Ren, NoAnswer}, {"ACS:REFV 1e3;REFV?", "1000"}, {"ACS:REFV 1.5E+03;REFV?", "1500"},
      {"ACS:REFV +1200;REFV?", "1200"}, {"ACS:REFV  1 3 0 0;REFV?", "1300"},
      {"ACS:REFV 1250.25;REFV?", "1250.25"}, {"ACS:REFV .5e1;REFV?", "5"}, {"CMR?;EXR?", "0;0"}}},
    {"answer number forms",
     {{Ren, NoAnswer}, {"ACS:MAXV 12000;REFV 11234.5;REFV?;REFV?", "1.12345E+0004; 1.12345E+0004"},
      {"ACS:REFV 10000;REFV?", "1E+0004"}, {"ACS:REFV 9999;REFV?", "9999"}, {"ACS:REFV 0;REFV?", "0"}}},
    {"number that is no number",
     {{Ren, NoAnswer}, {"ACS:REFV abc", NoAnswer}, {"CMR?;ACS:REFV?", "2;2500"}, {"ACS:REFV 1,5;CMR?", "2"}}},
    {"number out of range", {{Ren, NoAnswer}, {"ACS:REFV -5;ACS:REFV?", "2500"}, {"ACS:REFV 20000;EXR?", "5"}}},
    {"long and short forms and case",
     {{Ren, NoAnswer}, {"acsource:refvoltage 600;ACS:REFV?", "600"}, {"AcS:rEfV 700;ACSOURCE:REFVOLTAGE?", "700"},
      {"hv on;hv?", "ON"}, {"HV off;HV?", "OFF"}, {"conn gstgab;CONN?", "GSTGAB"},
      {"CONNECTION USTB;CONNECTION?", "USTB"}}},
    {"enumeration with a wrong label changes nothing",
     {{Ren, NoAnswer}, {"HV MAYBE", NoAnswer}, {"CMR?;HV?", "2;OFF"}, {"HV  ON", NoAnswer}, {"CMR?;HV?", "2;OFF"}}},
    {"demo host session",
     {{"*IDN?", "Kestrow Test AG, JX 6105a, 0, 3.1.4"}, {Ren, NoAnswer}, {"ACS:REFV 2000", NoAnswer},
      {"HV ON", NoAnswer}, {"HV?;ACS:REFV?", "ON;2000"}, {"CONN GSTgA;CONN?", "GSTGA"},
      {"MDAT?", "\"\""}, {"MSET 'URMS,DF';MSET?", "\"URMS,DF\""}, {"MDAT?", "\"2.00 kV, 0.120 %\""},
      {"URMS?;DF?", "\"2.00 kV\";\"0.120 %\""}, {"HV OFF;HV?", "OFF"}, {"CMR?;EXR?;DDR?", "0;0;0"}}},
    {"high voltage on is refused under an alarm", {{Ren, NoAnswer}, {"ALARM:ANY?", "ON"}, {"HV ON;HV?;DDR?", "OFF;1"}}},
    {"unknown measured-value keyword", {{Ren, NoAnswer}, {"MSET 'URMS,XYZ,DF'", NoAnswer}, {"EXR?;MDAT?", "6;\"2.00 kV\""}}},
};
// clang-format on

class VisaHostFixture : public ::testing::Test, protected jx::remote::test::TLoopbackRemote {
protected:
    void SetUp() override
    {
        Host.RefV = 2500;
        Host.Texts[rlUEff] = QStringLiteral("2.00 kV");
        Host.Texts[rlTgDelta] = QStringLiteral("0.120 %");
        ASSERT_NO_FATAL_FAILURE(Start());
    }
};

class VisaHost : public VisaHostFixture, public ::testing::WithParamInterface<TSessionCase> {};

TEST_P(VisaHost, Session)
{
    const TSessionCase& P = GetParam();
    if (std::string(P.Name).find("alarm") != std::string::npos)
        Host.Alarm = true;
    for (const TStep& S : P.Steps) {
        ASSERT_TRUE(C.Send(S.Line + "\r\n"));
        if (S.Answer == NoAnswer) {
            // Also lets the server take the line on its own: lines that
            // reach it in one piece are parsed as one line joined by ';'.
            EXPECT_TRUE(C.Quiet(300)) << "answer to " << S.Line.toStdString() << ": " << C.Pending.toStdString();
            continue;
        }
        bool Ok = false;
        const QByteArray A = C.ReadLine(20000, &Ok);
        ASSERT_TRUE(Ok) << "no answer to " << S.Line.toStdString();
        EXPECT_EQ(A.toStdString(), std::string(S.Answer)) << "request " << S.Line.toStdString();
    }
    // Nothing more than the answers asked for.
    EXPECT_TRUE(C.Quiet(200)) << "stray line " << C.Pending.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Loopback, VisaHost, ::testing::ValuesIn(SessionCases), [](const auto& I) {
    std::string N;
    for (char Ch : std::string(I.param.Name))
        N += std::isalnum(static_cast<unsigned char>(Ch)) ? Ch : '_';
    return N;
});

// Answers longer than the 256-byte output buffer reach the host whole, in one
// line, and the next line is parsed from the top level.
TEST_F(VisaHostFixture, LongAnswersArriveWhole)
{
    const QByteArray Keys = "URMS,DF,DF20,PF,PF20,CAPX,FREQ,IREF,ITEST,RESX,PWRA,PWRP,PWRQ,PWR25,PWR10,INDX";
    QByteArray Expected = "\"";
    int K = 0;
    for (const QByteArray& Key : Keys.split(',')) {
        TMeasValues Kind;
        ASSERT_TRUE(Remote->MeasValList.GetVal(Key, Kind));
        const QString Text = QStringLiteral("%1 reading %2 kV").arg(QString::fromLatin1(Key)).arg(++K);
        Host.Texts[Kind] = Text;
        Expected += (K > 1 ? ", " : "") + Text.toLatin1();
    }
    Expected += '"';
    ASSERT_GT(Expected.size(), 256);
    ASSERT_TRUE(C.Send("REN '5716'\r\n"));
    ASSERT_TRUE(C.Quiet(300));
    EXPECT_EQ(C.Ask("MSET '" + Keys + "';*TST?").toStdString(), "0");
    EXPECT_EQ(C.Ask("MDAT?").toStdString(), Expected.toStdString());
    EXPECT_EQ(C.Ask("MDAT?;*IDN?").toStdString(),
              (Expected + ";Kestrow Test AG, JX 6105a, 0, 3.1.4").toStdString());
    const QByteArray Settings = C.Ask("SET?");
    EXPECT_GT(Settings.size(), 256);
    EXPECT_TRUE(Settings.startsWith("*SRE 255;*ESE 65535;ISE 255;DeBuG:RePlyERror OFF;")) << Settings.toStdString();
    EXPECT_TRUE(Settings.contains(";MeasSET \"" + Keys + "\";")) << Settings.toStdString();
    EXPECT_EQ(C.Ask("*TST?;CMR?").toStdString(), "0;0");
    EXPECT_TRUE(C.Quiet(200)) << "stray line " << C.Pending.toStdString();
}

} // namespace
