// The command language line by line: answers, handler calls, register bits
// and the lines the server sends of its own.
#include "ParserFixture.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

using namespace jx::remote;
using jx::remote::test::TParserFixture;

namespace {

struct TLineCase {
    const char* Name;
    bool Remote;
    QByteArray Line;
    QByteArray Answer;
    // "id=value" of every setting handler call, in order, joined by " ".
    const char* SetCalls;
    uint16_t CMR, EXR;
};

QByteArray SetCallText(const std::vector<jx::remote::test::THandlerCall>& Calls)
{
    QByteArray S;
    for (const auto& C : Calls)
        if (!C.IsAnswer) {
            if (!S.isEmpty())
                S += ' ';
            S += QByteArray::number(C.Id) + '=' + C.Value;
        }
    return S;
}

const QByteArray Id = "Kestrow Test AG, TParser488, 0, 1.0";

const TLineCase LineCases[] = {
    {"identity", false, "*IDN?", Id, "", 0, 0},
    {"identity lower case", false, "*idn?", Id, "", 0, 0},
    {"two queries", false, "*IDN?;*IDN?", Id + ";" + Id, "", 0, 0},
    {"query and trailing separator", false, "*IDN?;", Id, "", 0, 0},
    {"trailing blanks", false, "*IDN?  ", Id, "", 0, 0},
    {"unknown header discards the line", true, "FOO;HV ON", "", "", 1, 0},
    {"in-between form is unknown", true, "ACS:FREQ 50", "", "", 1, 0},
    {"short and long forms", true, "ACS:MODE EXT;ACSOURCE:FREQUENCY 60", "", "102=1 104=60", 0, 0},
    {"header after ';' found one level up", true, "ACS:MODE ext;FRQ 50;HV on", "", "102=1 104=50 101=1", 0, 0},
    {"setting then query at the top level", true, "HV ON;HV?", "ON", "101=1", 0, 0},
    {"enum after two blanks", true, "HV  ON", "", "", 2, 0},
    {"unknown label calls nothing", true, "HV ONN", "", "", 2, 0},
    {"number with inner blanks", true, "ACS:REFV 1 000", "", "103=1000", 0, 0},
    {"comma after the last argument", true, "ACS:REFV 1,5", "", "", 2, 0},
    {"unit after a number", true, "ACS:REFV 10 kV", "", "", 2, 0},
    {"unit after a number, next unit still runs", true, "ACS:REFV 10 kV;HV?", "OFF", "", 2, 0},
    {"number that does not convert", true, "ACS:REFV 1.5.3", "", "", 2, 0},
    {"integer with a sign", true, "CNT -5", "", "", 2, 0},
    {"integer out of range", true, "CNT 5000", "", "", 0, 5},
    {"quoted text with doubled quotes", true, "INSUL:TYPE 'Oil ''A''';INSUL:TYPE?", "\"Oil 'A'\"", "112=Oil 'A'", 0, 0},
    {"double quotes inside", true, "INSUL:TYPE \"a\"\"\"\"b\";TYPE?", "\"a\"\"\"\"b\"", "112=a\"\"b", 0, 0},
    {"empty text", true, "INSUL:TYPE ''", "", "112=", 0, 0},
    {"text without end", true, "INSUL:TYPE 'abc", "", "", 2, 0},
    {"text with a separator inside", true, "INSUL:TYPE 'a;REC'", "", "112=a;REC", 0, 0},
    {"text followed by garbage", true, "INSUL:TYPE 'a' b;REC", "", "120=", 2, 0},
    {"setting refused in local state", false, "HV ON", "", "", 0, 4},
    {"refused argument is not read as a command", false, "HV REC;HV?", "OFF", "", 0, 4},
    {"refused quoted argument is skipped whole", false, "INSUL:TYPE 'x;REC';HV?", "OFF", "", 0, 4},
    {"setting of a query-only node is skipped", true, "*STB REC", "", "", 0, 0},
    {"query of a set-only node", true, "LOAD?", "", "", 0, 1},
    {"query refused in local state", false, "REN?", "", "", 0, 2},
    {"missing colon", true, "ACS MODE", "", "", 4, 0},
    {"character other than blank or query", true, "HV,ON", "", "", 4, 0},
    {"header without its parameter before ';'", true, "HV;HV?", "OFF", "", 0, 0},
    // The state of a line is the one it started in.
    {"remote enable followed by more units", false, "REN;HV ON;HV?", "OFF", "", 0, 4},
    {"setting allowed in both states", false, "CNT 7;CNT?", "7", "201=7", 0, 0},
    {"local query of a real", false, "ACS:FRQ?", "0", "", 0, 0},
};

class ParserLines : public ::testing::TestWithParam<TLineCase> {};

TEST_P(ParserLines, AnswersCallsAndRegisters)
{
    const TLineCase& C = GetParam();
    TParserFixture F;
    F.P.SetRemoteControlled(C.Remote);
    const QByteArray A = F.Run(C.Line);
    EXPECT_EQ(A.trimmed(), C.Answer) << C.Line.constData();
    EXPECT_EQ(SetCallText(F.Calls), QByteArray(C.SetCalls)) << C.Line.constData();
    EXPECT_EQ(F.Reg(rgCMR), C.CMR) << C.Line.constData();
    EXPECT_EQ(F.Reg(rgEXR), C.EXR) << C.Line.constData();
    // Whatever the line, the parser is back at rest and the next line works.
    EXPECT_TRUE(F.P.CmdList()->IsResting());
    EXPECT_EQ(F.Run("*IDN?").trimmed(), Id);
}

INSTANTIATE_TEST_SUITE_P(Lines, ParserLines, ::testing::ValuesIn(LineCases),
                         [](const auto& I) {
                             std::string N;
                             for (char Ch : std::string(I.param.Name))
                                 N += std::isalnum(static_cast<unsigned char>(Ch)) ? Ch : '_';
                             return N;
                         });

TEST(Parser, RealAnswersUseTheArgumentNumberFormat)
{
    TParserFixture F;
    F.EnterRemote();
    const struct {
        const char* Set;
        const char* Answer;
    } Cases[] = {{"10000", "1E+0004"},  {"9999", "9999"}, {"0.001", "0.001"}, {"0.0005", "5E-0004"},
                 {"0", "0"},            {"12345", "1.2345E+0004"}, {"-0.25", "-0.25"}, {"1234.5", "1234.5"}};
    for (const auto& C : Cases) {
        F.Run(QByteArray("ACS:REFV ") + C.Set);
        EXPECT_EQ(F.Run("ACS:REFV?").trimmed(), QByteArray(C.Answer)) << C.Set;
    }
    EXPECT_EQ(FormatArgNumber(12345), QByteArray(" 1.2345E+0004"));
    EXPECT_EQ(FormatArgNumber(-0.0005), QByteArray("-5E-0004"));
    EXPECT_EQ(F.Run("ACS:REFV 12345;REFV?;HV?"), QByteArray(" 1.2345E+0004;OFF"));
}

// The general number text, as the argument format defines it.
QByteArray ReferenceNumberText(double X)
{
    const double A = std::fabs(X);
    char Buf[64];
    if (A > 9999 || (A < 0.001 && X != 0)) {
        std::snprintf(Buf, sizeof Buf, "%.14E", A);
        QByteArray S(Buf);
        const qsizetype E = S.indexOf('E');
        QByteArray Mant = S.left(E);
        while (Mant.endsWith('0'))
            Mant.chop(1);
        if (Mant.endsWith('.'))
            Mant.chop(1);
        std::snprintf(Buf, sizeof Buf, "%c%sE%c%04d", X < 0 ? '-' : ' ', Mant.constData(), S[E + 1],
                      S.mid(E + 2).toInt());
        return Buf;
    }
    std::snprintf(Buf, sizeof Buf, "%.10f", X);
    QByteArray S(Buf);
    while (S.contains('.') && S.endsWith('0'))
        S.chop(1);
    if (S.endsWith('.'))
        S.chop(1);
    return S == "-0" ? QByteArray("0") : S;
}

TEST(Parser, WholeNumbersFormatAsTheGeneralPath)
{
    for (double X : {0.0, -0.0, 1.0, -1.0, 9999.0, -9999.0, 10000.0, -10000.0, 12000.0, 10001.0, 123456789.0,
                     100000000.0, 999999999999999.0, -123456789012345.0, 1e15, 2.5e15, 1e20, 12345.5, 0.5})
        EXPECT_EQ(FormatArgNumber(X), ReferenceNumberText(X)) << X;
}

TEST(Parser, IdentForms)
{
    const struct {
        const char* Ident;
        const char* Long;
        const char* Short;
    } Cases[] = {{"R~ef~CAP~", "RefCAP", "RCAP"},
                 {"M~eas~DAT~a~", "MeasDATa", "MDAT"},
                 {"D~e~B~u~G", "DeBuG", "DBG"},
                 {"FR~e~Q~uency~", "FReQuency", "FRQ"},
                 {"AB~CD", "ABCD", "ABCD"},
                 {"*IDN", "*IDN", "*IDN"}};
    for (const auto& C : Cases) {
        EXPECT_EQ(StripOptionalIdent(C.Ident, true), QByteArray(C.Long));
        EXPECT_EQ(StripOptionalIdent(C.Ident, false), QByteArray(C.Short));
    }
    TCommand N(0xFFFF, " M~eas~DAT~a~ ", 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(N.CheckIdent("mdat"));
    EXPECT_TRUE(N.CheckIdent(" MEASDATA "));
    EXPECT_FALSE(N.CheckIdent("MEASD"));
}

TEST(Parser, AnswerLongerThanTheOutputBufferIsCompleteAndTheLineGoesOn)
{
    TParserFixture F;
    const QByteArray A = F.Run("LONG?;*IDN?;LONG?");
    const QByteArray L = '"' + F.LongText + '"';
    EXPECT_EQ(A, L + ";" + Id + ";" + L);
    EXPECT_TRUE(F.P.CmdList()->IsResting());
}

TEST(Parser, LineLongerThanTheInputBufferIsRefusedWhole)
{
    TParserFixture F;
    F.EnterRemote();
    QByteArray Line = "CNT 1;" + QByteArray(1100, ' ') + "CNT 2";
    EXPECT_EQ(F.Run(Line), QByteArray());
    EXPECT_TRUE(F.Calls.empty());
    EXPECT_EQ(F.Reg(rgCMR), cmrParserError);
}

TEST(Parser, RegisterQueriesClearAndSummariseUpToRequestService)
{
    TParserFixture F;
    F.Run("FOO");
    EXPECT_EQ(F.Reg(rgCMR), cmrUnknownCommand);
    EXPECT_EQ(F.Reg(rgESR), esrCMR);
    EXPECT_EQ(F.Reg(rgSTB), stbESR | stbRQS);
    EXPECT_EQ(F.Run("*STB?").trimmed(), QByteArray("96"));
    EXPECT_EQ(F.Run("*STB?").trimmed(), QByteArray("0"));
    // A second error of the same kind changes no masked value: no new summary.
    F.Run("FOO");
    EXPECT_EQ(F.Reg(rgSTB), 0);
    EXPECT_EQ(F.Run("*ESR?;CMR?").trimmed(), QByteArray("32;1"));
    EXPECT_EQ(F.Run("*ESR?;CMR?").trimmed(), QByteArray("0;0"));
}

TEST(Parser, MasksThroughTheCommonCommands)
{
    TParserFixture F;
    F.EnterRemote();
    F.Run("*SRE 0");
    EXPECT_EQ(F.Run("*SRE?").trimmed(), QByteArray("64"));
    F.Run("*ESE 0");
    F.Run("FOO");
    EXPECT_EQ(F.Reg(rgCMR), cmrUnknownCommand);
    EXPECT_EQ(F.Reg(rgESR), esrCMR);
    EXPECT_EQ(F.Reg(rgSTB) & stbESR, 0);
    F.Run("ISE 300");
    EXPECT_EQ(F.Reg(rgEXR), exrOutOfRange);
    F.Run("ISE 8");
    EXPECT_EQ(F.Run("ISE?;*TST?").trimmed(), QByteArray("8;0"));
}

TEST(Parser, RemoteEnableWithPassword)
{
    const struct {
        const char* Line;
        bool Remote;
        uint16_t CMR;
    } Cases[] = {{"REN '5716'", true, 0},     {"REN \"5716\"", true, 0},  {"REN '0000'", false, cmrWrongPassword},
                 {"REN", false, cmrWrongPassword}, {"REN 5716", false, cmrInvalidArgument},
                 {"REN '57160'", false, cmrWrongPassword}};
    for (const auto& C : Cases) {
        TParserFixture F;
        F.P.SetRENPasswordEnable(true);
        F.P.SetRENPassword("5716");
        int RenEvents = 0;
        F.P.OnREN = [&](TParser488*) { ++RenEvents; };
        F.Run(C.Line);
        EXPECT_EQ(F.P.GetRemoteState(), C.Remote) << C.Line;
        EXPECT_EQ(RenEvents > 0, C.Remote) << C.Line;
        EXPECT_EQ(F.Reg(rgCMR), C.CMR) << C.Line;
        EXPECT_EQ((F.Reg(rgISR) & isrRemote) != 0, C.Remote) << C.Line;
    }
}

TEST(Parser, RemoteEnableWithoutPasswordAndGoToLocal)
{
    TParserFixture F;
    int Gtl = 0;
    F.P.OnGTL = [&](TParser488*) { ++Gtl; };
    F.Run("REN");
    EXPECT_TRUE(F.P.GetRemoteState());
    F.Run("HV ON");
    EXPECT_EQ(SetCallText(F.Calls), QByteArray("101=1"));
    F.Run("GTL");
    EXPECT_FALSE(F.P.GetRemoteState());
    EXPECT_EQ(F.Reg(rgISR) & isrRemote, 0);
    EXPECT_EQ(Gtl, 1);
    F.Run("HV OFF");
    EXPECT_TRUE(F.Calls.empty());
    EXPECT_EQ(F.Reg(rgEXR), exrRefusedSetLocal);
}

TEST(Parser, ReplyModeSendsDoneAndErrorTexts)
{
    TParserFixture F;
    F.EnterRemote();
    F.Run("DBG:RPER ON");
    EXPECT_EQ(F.Sent, QList<QByteArray>{"\"RePlyERror\" Done"});
    F.Run("ACS:MODE EXT");
    EXPECT_EQ(F.Sent, QList<QByteArray>{"\"MODE\" Done"});
    F.Run("FOO");
    EXPECT_EQ(F.Sent, QList<QByteArray>{"Invalid Command "});
    F.Run("HV  ON");
    EXPECT_EQ(F.Sent, QList<QByteArray>{"Invalid Argument "});
    F.Run("ACS:REFV 10 kV");
    EXPECT_EQ(F.Sent, QList<QByteArray>{"Invalid Argument "});
    EXPECT_EQ(F.Run("DEBUG:REPLYERROR?").trimmed(), QByteArray("ON"));
    F.P.SetRemoteControlled(false);
    F.Run("HV ON");
    EXPECT_EQ(F.Sent, QList<QByteArray>{"Invalid Exec "});
}

TEST(Parser, HelpAndSettingsStrings)
{
    TParserFixture F;
    F.Run("HELP?");
    ASSERT_EQ(F.Sent.size(), 1);
    EXPECT_TRUE(F.Sent[0].startsWith("*WAI;*STB;*SRE;*ESR;*ESE;ISR;ISE;CMR;EXR;DDR;QYR;*IDN;*RST;*TST;REN;GTL;SET;HELP;"
                                     "DeBuG;ACSource;HV;"))
        << F.Sent[0].constData();
    EXPECT_TRUE(F.Sent[0].endsWith("CNT;"));
    F.Run("SET?");
    ASSERT_FALSE(F.Sent.isEmpty());
    const QByteArray S = F.Sent.last();
    EXPECT_TRUE(S.startsWith("*SRE 255;*ESE 65535;ISE 255;DeBuG:RePlyERror OFF;ACSource:MODE INTERN;FReQuency 0;REFVoltage 0;HV OFF;"))
        << S.constData();
    // The long answer is cut to the temporary buffer's 100 bytes.
    const qsizetype L = S.indexOf("LONG ");
    ASSERT_GE(L, 0);
    EXPECT_EQ(S.mid(L + 5, 101), '"' + QByteArray(99, 'x') + ';');
}

TEST(Parser, ErrorTexts)
{
    TStatus488 R;
    const struct {
        int Code;
        const char* Text;
    } Cases[] = {{1, "No Exec Proc"},   {2, "Invalid Argument"},  {3, "No Answer Proc"},  {4, "Invalid Range"},
                 {5, "No String End"},  {6, "Invalid Command"},   {7, "No more Arguments"}, {8, "Illegal Syntax"},
                 {9, "Parser Error"},   {10, "Invalid Exec"},     {11, "Invalid Anwser"}, {12, "Wrong Password"},
                 {13, "Error: 13"}};
    for (const auto& C : Cases) {
        QByteArray T;
        RemoteErrorText(R, nullptr, false, C.Code, 0, T);
        EXPECT_EQ(T, QByteArray(C.Text));
    }
}

TEST(Parser, RingBufferKeepsItsContentWhenFull)
{
    TIOBuffer B(4);
    for (uint8_t C : {'a', 'b', 'c', 'd'})
        EXPECT_TRUE(B.PutByte(C));
    EXPECT_FALSE(B.PutByte('e'));
    uint8_t X;
    QByteArray S;
    while (B.GetByte(X))
        S += char(X);
    EXPECT_EQ(S, QByteArray("abcd"));
    EXPECT_EQ(B.LastByte, 0);
    // Wrapping around keeps the order.
    for (int Round = 0; Round < 3; ++Round) {
        EXPECT_TRUE(B.PutByte('1'));
        EXPECT_TRUE(B.PutByte('2'));
        EXPECT_TRUE(B.GetByte(X));
        EXPECT_EQ(X, '1');
        EXPECT_TRUE(B.GetByte(X));
        EXPECT_EQ(X, '2');
    }
    EXPECT_TRUE(B.IsEmpty());
}

} // namespace
