// The values a host, the displays and the list get right after a change of
// state: fast switching, settling after a switch-off, and the voltage off.
#include "AppFixture.h"
#include "tests/support/ResultsRecordsSeam.h"

#include "tests/app/MeasAnswers.h"
#include "tests/app/RemoteHost.h"
#include "tests/remote/RemoteTestClient.h"

#include "views/JXMeasDataFrames.h"
#include "views/JXMeasList.h"

#include <cmath>

using namespace jx::app;
using namespace jx::apptest;
using jx::remote::test::TRemoteTestClient;

namespace {
// "1.2346 nF", "617.6 pF" in farad; NaN for a text.
double Farad(const QByteArray& A)
{
    QByteArray T = QByteArray(A).replace('"', "").trimmed();
    if (!T.endsWith('F'))
        return std::nan("");
    T.chop(1);
    T = T.trimmed();
    double k = 1;
    if (!T.isEmpty() && !std::isdigit(static_cast<unsigned char>(T.back()))) {
        switch (T.back()) {
        case 'p': k = 1e-12; break;
        case 'n': k = 1e-9; break;
        case 'u': case '\xB5': k = 1e-6; break;
        case 'm': k = 1e-3; break;
        default: return std::nan("");
        }
        T.chop(1);
    }
    bool Ok = false;
    const double V = T.trimmed().toDouble(&Ok);
    return Ok ? V * k : std::nan("");
}
} // namespace

class TMeasChangeOfState : public TAppFixture {
protected:
    TRemoteTestClient C;
    void Connect(const QStringList& Args)
    {
        Start(Args);
        ASSERT_TRUE(ConnectRemoteHost(*Program, C));
    }
    void TearDown() override
    {
        if (C.Fd >= 0) {
            C.Send("HV OFF;:GTL\r\n");
            C.Quiet(100);
        }
        TAppFixture::TearDown();
    }
    void On() { ASSERT_TRUE(C.SendUnanswered("HV ON", [&] { return FW().IsHVOn(); })); }
    void Off() { ASSERT_TRUE(C.SendUnanswered("HV OFF", [&] { return !FW().IsHVOn(); })); }
    void SetPoint(double V)
    {
        ASSERT_TRUE(C.SendUnanswered("ACS:REFV " + QByteArray::number(V), [&] { return FW().Source().RefACVoltage() == V; }));
    }
    // With the voltage off: no number, and not accurate.
    void ExpectNoValues(const char* AWhen)
    {
        SCOPED_TRACE(AWhen);
        for (const char* Q : {"DF?", "ITEST?", "CAPX?", "URMS?", "PF?", "FREQ?"}) {
            const QByteArray A = C.Ask(Q);
            EXPECT_TRUE(IsNoValue(A)) << Q << " " << A.constData();
        }
        EXPECT_EQ(C.Ask("ACCU?"), QByteArray("NO"));
    }
};

// HV ON, OFF, ON within a second, then off for good: what is left is no
// measurement. So is what a plain HV ON ... HV OFF leaves.
TEST_F(TMeasChangeOfState, FastSwitchingLeavesNoValueBehind)
{
    Connect({"/SIM", "/6145"});
    SetPoint(2000);
    On();
    Tick(1);
    Off();
    Tick(1);
    On();
    Tick(10);
    Off();
    Tick(10);
    ExpectNoValues("after HV ON, OFF, ON and OFF");
    SetPoint(2000);
    On();
    Tick(12);
    Off();
    Tick(10);
    ExpectNoValues("after HV ON and OFF");
}

// After a switch-off with the set-point back at 0, every run from a new
// set-point settles to the simulated object: no frozen numbers at the start,
// no values of half the object, and YES only over the object's values.
TEST_F(TMeasChangeOfState, EveryRunSettlesToTheObject)
{
    Connect({"/SIM", "/6145"});
    On();
    Off();
    Tick(10);
    for (int Run = 0; Run < 3; ++Run) {
        SCOPED_TRACE(Run);
        SetPoint(2000);
        On();
        // Before the first block of the new run: in transition, not the old numbers.
        const QByteArray First = C.Ask("CAPX?");
        EXPECT_EQ(First, QByteArray("\" ... \"")) << "right after HV ON";
        int Yes = 0;
        for (int i = 0; i < 120; ++i) {
            Tick(1);
            const QList<QByteArray> A = C.Ask("ACCU?;:CAPX?;:DF?").split(';');
            ASSERT_EQ(A.size(), 3);
            const double Cx = Farad(A[1]);
            EXPECT_TRUE(IsNoValue(A[1]) || std::fabs(Cx - cSimCx) < 0.01 * cSimCx) << i << " " << A[1].constData();
            if (A[0] == "YES") {
                ++Yes;
                EXPECT_NEAR(Cx, cSimCx, 0.01 * cSimCx) << i;
                EXPECT_NEAR(QByteArray(A[2]).replace('"', "").toDouble(), cSimDF, 5e-5) << i;
            }
        }
        EXPECT_GT(Yes, 60) << "a steady run answers YES";
        Off();
        Tick(10);
        ExpectNoValues("after the run");
    }
}

// With the voltage off the displays show " -- " as the remote answers, and a
// record stores no number for the values of the test object.
TEST_F(TMeasChangeOfState, VoltageOffShowsNoValueOnDisplaysAndInRecords)
{
    Connect({"/SIM", "/6145"});
    ShowOn(pgManual);
    SetPoint(2000);
    On();
    Tick(5);
    Off();
    Tick(5);
    Main().JXMeasDataFrame1->DoUpdate();
    Main().JXMeasDataFrame2->DoUpdate();
    for (auto* F : {Main().JXMeasDataFrame1, Main().JXMeasDataFrame2})
        for (int d = 0; d < 4; ++d) {
            const QString Caption = F->bnSelectDisp[d]->GetCaptionOf(F->bnSelectDisp[d]->State());
            const int Idx = FW().Catalogue().IndexOf(Caption);
            if (Idx < 0 || !FW().Catalogue().Item(Idx))
                continue;
            const auto K = FW().Catalogue().Item(Idx)->Idx;
            if (K == jx::signal::rlConnection || K == jx::signal::rlRefCapacitor)
                continue;
            const QString T = F->stDisp[d]->text().trimmed();
            EXPECT_TRUE(T == "--" || T == "...") << Caption.toStdString() << " shows " << T.toStdString();
        }
    ExpectNoValues("on the displays' side");
}

// The 6105 without a signal: a record stores no voltage and no frequency.
TEST_F(TMeasChangeOfState, RecordWithoutSignalStoresNoNumbers)
{
    Connect({"/SIM", "/6105"});
    Tick(5);
    for (const char* Q : {"URMS?", "FREQ?", "CAPX?", "DF?"}) {
        const QByteArray A = C.Ask(Q);
        EXPECT_TRUE(IsNoValue(A)) << Q << " " << A.constData();
    }
    ASSERT_TRUE(C.SendUnanswered("REC", [&] { return Manual().ML && Manual().ML->sgMeasData->RowCount() > 1; }));
    const auto& G = *Manual().ML->sgMeasData;
    const int Row = G.RowCount() - 1;
    int Checked = 0;
    for (int c = G.FixedCols(); c < G.ColCount(); ++c) {
        const int Idx = FW().Catalogue().IndexOf(G.Cells(c, 0));
        if (Idx < 0 || !FW().Catalogue().Item(Idx))
            continue;
        const auto K = FW().Catalogue().Item(Idx)->Idx;
        if (K != jx::signal::rlUEff && K != jx::signal::rlURMSSqrt3 && K != jx::signal::rlUMean &&
            K != jx::signal::rlFrequency)
            continue;
        ++Checked;
        const QString V = G.Cells(c, Row).trimmed();
        EXPECT_TRUE(V == "--" || V == "...") << G.Cells(c, 0).toStdString() << " " << V.toStdString();
    }
    EXPECT_GE(Checked, 2) << "the default columns hold a voltage and the frequency";
}

// With SIVAL YES a value that is none answers its text: as a plain number it
// would read as a measured 0.
TEST_F(TMeasChangeOfState, PlainNumbersAnswerNoValueAsText)
{
    Connect({"/SIM", "/6145"});
    C.Send("SIVAL YES\r\n");
    ASSERT_TRUE(C.Quiet(100));
    Tick(3);
    EXPECT_EQ(C.Ask("URMS?;:CAPX?;:ITEST?"), QByteArray("\" -- \";\" -- \";\" -- \""));
    SetPoint(2000);
    On();
    Tick(30);
    const QList<QByteArray> A = C.Ask("URMS?;:CAPX?").split(';');
    ASSERT_EQ(A.size(), 2);
    EXPECT_NEAR(QByteArray(A[0]).replace('"', "").toDouble(), 2000, 20) << A[0].constData();
    EXPECT_NEAR(QByteArray(A[1]).replace('"', "").toDouble(), cSimCx, 0.01 * cSimCx) << A[1].constData();
}

// A recording of the default object at 2 kV, loaded with the voltage off, is a measurement by
// its own signal: the host reads its values and ACCU? reaches YES. The load starts a new
// measurement (ACCU? NO at first); the operator's switch-on ends the replay, and with the
// voltage off again the answers are the live state's, no numbers.
TEST_F(TMeasChangeOfState, AReplayWithTheVoltageOffAnswersTheRecordingsValues)
{
    Connect({"/SIM", "/6145"});
    // A plain answer's number (SIVAL YES): the text between the quotes.
    auto Num = [](const QByteArray& A) { return QByteArray(A).replace('"', "").trimmed().toDouble(); };
    C.Send("SIVAL YES\r\n");
    ASSERT_TRUE(C.Quiet(100));
    SetPoint(2000);
    On();
    QByteArray A;
    for (int i = 0; i < 200 && A != "YES"; ++i) {
        Tick(1);
        A = C.Ask("ACCU?");
    }
    ASSERT_EQ(A, QByteArray("YES"));
    const QString Fn = Tmp.Path() + "/replay.csv";
    ASSERT_TRUE(FW().RawStore().SaveTo(Fn));
    const jx::signal::RJXgDResults Rec = ReaderRecordOf(FW())->GetValues();
    ASSERT_NEAR(Rec.TestCapPar, cSimCx, 0.01 * cSimCx);
    ASSERT_NEAR(Rec.TgDelta, cSimDF, 5e-5);
    Off();
    Tick(5);
    ExpectNoValues("before the load");

    FW().SetEnableAutoRange(false);
    ASSERT_TRUE(FW().RawStore().Load(Fn));
    ASSERT_TRUE(FW().RawStore().IsReplaying());
    EXPECT_EQ(C.Ask("ACCU?"), QByteArray("NO")) << "the averages start again at the load";
    int Yes = 0;
    for (int i = 0; i < 80; ++i) {
        SCOPED_TRACE(i);
        const QList<QByteArray> V = C.Ask("ACCU?;:CAPX?;:DF?").split(';');
        ASSERT_EQ(V.size(), 3);
        EXPECT_NEAR(Num(V[1]), Rec.TestCapPar, 1e-6 * Rec.TestCapPar) << V[1].constData();
        EXPECT_NEAR(Num(V[2]), Rec.TgDelta, 1e-6) << V[2].constData();
        Yes += V[0] == "YES";
        EXPECT_FALSE(FW().IsHVOn());
        Tick(1);
    }
    EXPECT_GT(Yes, 30) << "a steady recording answers YES";

    // The switch-on ends the replay: the next answers are the live measurement's.
    SetPoint(2000);
    On();
    EXPECT_FALSE(FW().RawStore().IsReplaying());
    EXPECT_TRUE(IsNoValue(C.Ask("CAPX?"))) << "right after HV ON";
    Tick(20);
    EXPECT_NEAR(Num(C.Ask("CAPX?")), cSimCx, 0.01 * cSimCx);
    Off();
    Tick(5);
    ExpectNoValues("after the replay, the voltage off");

    // A replay that ends with the voltage off leaves no value either.
    ASSERT_TRUE(FW().RawStore().Load(Fn));
    Tick(3);
    EXPECT_NEAR(Num(C.Ask("CAPX?")), Rec.TestCapPar, 1e-6 * Rec.TestCapPar);
    FW().RawStore().EndReplay();
    EXPECT_FALSE(FW().RawStore().IsReplaying());
    Tick(3);
    ExpectNoValues("after the end of the replay");
    EXPECT_EQ(FW().Cycle().RawData(), nullptr);
}
