// Row commands of a sequence row and the plain text of an instruction.
#include "sequence/JXCmdParser.h"

#include <QStringList>
#include <gtest/gtest.h>

using jx::sequence::TJXCmdParser;

namespace {

// Records what the commands do.
class TRecordingTarget : public jx::sequence::ICmdTarget {
public:
    QStringList Log;
    // The zeros matter to the command table: a #MeasDisp line that sets 0 finds that value already
    // there and must log nothing. The accessors do not check the index, so it has to stay within 0
    // to 4.
    int Displays[5] = {0, 0, 0, 0, 0};
    int Rows = 4;
    // Starts as 0 + 0j, so #SaveStrayCap has no usable impedance unless a test sets one first; the
    // table's last case relies on this.
    std::complex<double> Zx;

    void SetEnableAutoRange(bool A) override { Log << QStringLiteral("AutoRange %1").arg(A); }
    void Pause(int AMs) override { Log << QStringLiteral("Pause %1").arg(AMs); }
    // The getters write nothing to Log, so a list of expected effects shows what a command did,
    // not what it read on the way.
    int GetMeasDisplay(int I) override { return Displays[I]; }
    void SetMeasDisplay(int I, int V) override
    {
        Displays[I] = V;
        Log << QStringLiteral("MeasDisplay%1 %2").arg(I).arg(V);
    }
    void NotifyDocChanged() override { Log << QStringLiteral("DocChanged"); }
    int SeqRowCount() override { return Rows; }
    void SetActRow(int R) override { Log << QStringLiteral("ActRow %1").arg(R); }
    void NewMeasSerie() override { Log << QStringLiteral("NewSerie"); }
    std::complex<double> GetZx() override { return Zx; }
    void ApplyStray(std::complex<double> Y) override
    {
        Log << QStringLiteral("Stray %1 %2").arg(Y.real(), 0, 'g', 6).arg(Y.imag(), 0, 'g', 6);
    }
    void ShowMessage(const QString& T) override { Log << QStringLiteral("Msg ") + T; }
    // Drops the text, so the cases fix that a trace was made and at which point, but not its
    // wording.
    void Trace(const QString&) override { Log << QStringLiteral("Trace"); }
};

// Effects is the whole log in order and does not follow from Result: #RangeSn=9 returns false, yet
// auto range has already been switched off.
struct TCmdCase {
    const char* Line;
    bool Result;
    QStringList Effects;
};

} // namespace

TEST(JXCmdParser, CommandLinesAndTheirEffects)
{
    const TCmdCase Cases[] = {
        {"plain text", true, {}},
        {"", true, {}},
        {"#autorange=0", true, {"AutoRange 0"}},
        {"  #AutoRange = 1", true, {"AutoRange 1"}},
        {"#AutoRange=2", false, {}},
        {"#AutoRange", false, {}},
        {"#AutoRange=x", false, {}},
        {"#RangeSn=9", false, {"AutoRange 0"}},
        {"#RangeSx=3", false, {"AutoRange 0", "Trace"}},
        {"#Calibration=1", false, {"AutoRange 0", "Pause 500", "Trace"}},
        {"#Calibration=3", false, {"AutoRange 0"}},
        {"#GainSn=1", false, {"Trace"}},
        {"#GainSx=5", false, {}},
        {"#CapsParamsClear", false, {"Trace"}},
        {"#CapsParamsRecord=4", false, {"Trace"}},
        {"#MaxSignalRatio=4", false, {"Trace"}},
        {"#MeasDisp2=7", true, {"MeasDisplay2 7", "DocChanged"}},
        {"#MeasDisp1=0", true, {}}, // the document already holds 0
        {"#JumpTo = 3", true, {"ActRow 3"}},
        {"#JumpTo=0", false, {}},
        {"#JumpTo=4", false, {}}, // at the row count
        {"#NewMeasSerie", true, {"NewSerie"}},
        {"#Unknown=1", false, {}},
        {"#BEFORE", false, {}},
        {"#SaveStrayCap", true, {"Msg Not possible to set Stray Capacitance"}},
    };
    for (const TCmdCase& C : Cases) {
        // A fresh target for each line keeps displays and log entries of one case out of the next.
        TRecordingTarget T;
        TJXCmdParser P(T);
        EXPECT_EQ(P.ParseCmdLine(QString::fromUtf8(C.Line)), C.Result) << C.Line;
        EXPECT_EQ(T.Log, C.Effects) << C.Line << ": " << T.Log.join(" | ").toStdString();
    }
}

TEST(JXCmdParser, TheListKeepsTheCommandNumbers)
{
    TRecordingTarget T;
    TJXCmdParser P(T);
    // Fatal on a wrong size, because the indexes up to 16 would otherwise run past the list. A
    // command's position is its number, so an entry inserted in the middle shifts those behind it.
    ASSERT_EQ(P.CmdList.size(), 17);
    EXPECT_EQ(P.CmdList[0], QStringLiteral("RANGESN=I"));
    EXPECT_EQ(P.CmdList[11], QStringLiteral("JUMPTO=I"));
    EXPECT_EQ(P.CmdList[16], QStringLiteral("SAVESTRAYCAP="));
}

TEST(JXCmdParser, SaveStrayCapTakesTheAdmittanceOfThePresentMeasurement)
{
    TRecordingTarget T;
    // 1 nF with tan delta 0.01 at 50 Hz: Y = w C (0.01 + j).
    const double w = 314.15926535897932384;
    const std::complex<double> Y(w * 1e-9 * 0.01, w * 1e-9);
    // The target delivers an impedance, hence the inverse. Y is about 3.14E-9 + j 3.14E-7: the
    // imaginary part over w gives 1E-9 F, and real over imaginary part gives 0.01, shown as 1%.
    T.Zx = 1.0 / Y;
    TJXCmdParser P(T);
    EXPECT_TRUE(P.ParseCmdLine(QStringLiteral("#SaveStrayCap")));
    ASSERT_EQ(T.Log.size(), 2);
    EXPECT_TRUE(T.Log[0].contains(QStringLiteral("Capacitance =1"))) << T.Log[0].toStdString();
    EXPECT_TRUE(T.Log[0].contains(QStringLiteral("E-9F\r\n"))) << T.Log[0].toStdString();
    EXPECT_TRUE(T.Log[0].contains(QStringLiteral("TanD =1%"))) << T.Log[0].toStdString();
    EXPECT_TRUE(T.Log[1].startsWith(QStringLiteral("Stray "))) << T.Log[1].toStdString();
}

TEST(JXCmdParser, ParseAllRunsEveryLineEvenAfterAFailure)
{
    TRecordingTarget T;
    TJXCmdParser P(T);
    // Escaped as in the grid's instruction column.
    EXPECT_TRUE(P.ParseAll(QStringLiteral("Connect HV\\r\\n#JumpTo=9\\r\\n#AutoRange=1\\r\\n#NewMeasSerie")));
    // With 4 rows #JumpTo=9 is refused and leaves no entry, and plain text leaves none either;
    // ParseAll returns true all the same.
    EXPECT_EQ(T.Log, QStringList({"AutoRange 1", "NewSerie"}));
}

TEST(JXCmdParser, GetTextOnly)
{
    // In holds backslash escapes, Out real CR LF. In the third case, splitting at each CR and LF
    // gives First, empty, the command, empty, Last; without the command four lines remain, joined
    // by three CR LF.
    const struct {
        const char* In;
        const char* Out;
    } Cases[] = {
        {"", ""},
        {"One line", "One line"},
        // CR LF pairs give an empty line between the two characters.
        {"First\\r\\n#AutoRange=1\\r\\nLast", "First\r\n\r\n\r\nLast"},
        {"A\\n#before\\nbegin\\nend;\\n#END\\nB", "A\r\n\r\nB"},
        {"A\\n#GLOBAL\\nvar x: integer;\\n#end\\nB", "A\r\n\r\nB"},
        // A block without an end swallows all but its last line.
        {"A\\n#AFTER\\nbegin\\nend;\\nTail", "A\r\n\r\nTail"},
        {"  #JumpTo=2\\nText", "Text"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TJXCmdParser::GetTextOnly(QString::fromUtf8(C.In)), QString::fromUtf8(C.Out)) << C.In;
}
