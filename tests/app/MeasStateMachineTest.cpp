// The numbers a host and the displays get at every change of state: random
// sequences of HV ON, HV OFF, set-points, records, range steps, the auto range and
// extended noise reduction on and off (and on until its sweeps answer YES), the load of a
// recording and the end of its replay, and
// queries at random short intervals against the simulated Zavra 6145 over the
// real remote server, the simulation's time on the manual clock. After every
// step: with the voltage off and no replay no value is a number and ACCU? is NO;
// ACCU? YES only with the simulated object's Cx and DF (the recording's during a
// replay); no number outside the range of its quantity.
//
// JX_MEAS_SEED replays a sequence (the seed is printed on failure);
// JX_MEAS_SOAK_SECONDS runs sequences for that long (the soak of the README);
// JX_MEAS_TRACE prints the steps, and with a failure the state of the cycle and
// of the records after each block of the last steps.
#include "AppFixture.h"
#include "tests/support/CycleStateSeam.h"
#include "tests/support/ResultsRecordsSeam.h"

#include "tests/app/MeasAnswers.h"
#include "tests/app/RemoteHost.h"
#include "tests/remote/RemoteTestClient.h"

#include "instrument/MixedFreq.h"
#include "views/JXMeasList.h"

#include <QElapsedTimer>
#include <cmath>
#include <deque>
#include <random>
#include <string>

using namespace jx::app;
using namespace jx::apptest;
using jx::remote::test::TRemoteTestClient;

namespace {

// The number of a plain answer (SIVAL YES), or NaN for a text.
double Number(const QByteArray& A)
{
    bool Ok = false;
    const double V = QByteArray(A).replace('"', "").trimmed().toDouble(&Ok);
    return Ok ? V : std::nan("");
}

// DF always answers its display text: a fixed-point number.
double DFNumber(const QByteArray& A)
{
    return Number(A);
}

uint64_t SeedFromEnv()
{
    const QByteArray E = qgetenv("JX_MEAS_SEED");
    if (!E.isEmpty())
        return E.toULongLong();
    return std::random_device{}();
}

} // namespace

class TMeasStateMachine : public TAppFixture {
protected:
    TRemoteTestClient C;
    std::mt19937_64 Rng;

    void SetUp() override
    {
        TAppFixture::SetUp();
        Start({"/SIM", "/6145"});
        ASSERT_TRUE(ConnectRemoteHost(*Program, C));
        C.Send("SIVAL YES\r\n");
        ASSERT_TRUE(C.Quiet(100));
    }
    void TearDown() override
    {
        C.Send("HV OFF;:GTL\r\n");
        C.Quiet(100);
        TAppFixture::TearDown();
    }
    int Pick(int n) { return int(Rng() % uint64_t(n)); }

    // JX_MEAS_TRACE: the steps, and the state of the cycle and the records after every block,
    // kept for the last steps and printed with a failure.
    const bool Tracing = qEnvironmentVariableIsSet("JX_MEAS_TRACE");
    std::deque<std::string> History;
    static std::string Rec(const char* AName, const jx::signal::TJXResultsExt& R)
    {
        const auto& M = *R.MinMaxPhiSensor;
        return QString::asprintf("%s[e%u s%d a%d r%d U%.1f Tg%.7f Cx%.5g phi%.7f mm n%d lo%.7g hi%.7g std%.2g rst%u acc%d eff%d] ", AName,
                                 R.MeasEpoch, int(R.MeasState), int(R.MeasAccurate), int(R.MeasReplay),
                                 double(R.Values.UEff), double(R.Values.TgDelta), double(R.Values.TestCapPar),
                                 double(R.Values.PhiSensorCorr), M.CountPhi(), double(M.TotalPhiMin), double(M.TotalPhiMax),
                                 double(M.StdDev()), M.LastReset, int(M.Accuracy()), int(M.EffVoltAccuracy()))
            .toStdString();
    }
    std::string Snapshot(const char* AWhat)
    {
        auto& G = FW();
        auto& W = jx::instrument::TCycleStateTestSeam::Work(G);
        std::string S = QString::asprintf("%s t%u ep%u be%u hv%d U%.0f f%.3f ref%d/%d test%d/%d ext%d rep%d rng%d skip%d ",
                                          AWhat, jx::platform::GetTickCount(), G.Cycle().MeasEpoch(), W.BlockEpoch,
                                          int(G.IsHVOn()), G.Source().RefACVoltage(),
                                          G.Device() ? G.Device()->DACFrequency() : -1.0, G.Ref()->ShuntIdx(), G.Ref()->GainIdx(),
                                          G.Test()->ShuntIdx(), G.Test()->GainIdx(), int(G.Cycle().EnableExtAveraging()),
                                          int(G.RawStore().IsReplaying()), G.Device() ? int(G.Device()->IsRanging()) : -1,
                                          int(G.Range().RangeSkipCount()))
                              .toStdString();
        if (const jx::instrument::TExtCalcSweep* X = G.Cycle().ExtCalc())
            S += QString::asprintf("sweep[act%d step%d res%d rdy%d acc%d phi%.7f] ", int(X->SweepActive()), X->StepIndex(),
                                   int(X->HasResult()), int(X->Ready()), int(X->Accuracy()), X->MeanPhase())
                     .toStdString();
        S += Rec("W", *WorkingRecordOf(G)) + Rec("R", *ReaderRecordOf(G)) + Rec("M", *MixedRecordOf(G));
        return S;
    }
    void Note(const std::string& S)
    {
        if (!Tracing)
            return;
        History.push_back(S);
        if (History.size() > 4000)
            History.pop_front();
    }
    void PrintHistory()
    {
        for (const std::string& S : History)
            std::printf("  %s\n", S.c_str());
        std::fflush(stdout);
    }
    // n cycles as the fixture's, with the state after each block in the trace.
    void Tick(int n)
    {
        for (int i = 0; i < n; ++i) {
            Clock.Advance(300);
            FW().SimTimerTimer();
            if (Tracing)
                Note(Snapshot("block"));
        }
        Pump();
        if (Tracing)
            Note(Snapshot("pumped"));
    }
    int Yes = 0, ReplayYes = 0, ExtYes = 0, Steps = 0;
    // A recording of the default object at 2 kV (MakeRecording) and its values.
    QString Recording;
    jx::signal::RJXgDResults Recorded{};

    // The voltage switched on at AVolts, then up to 200 blocks until the measurement
    // settles: the last ACCU? answer.
    QByteArray SwitchOnAndSettle(int AVolts)
    {
        if (!C.SendUnanswered("ACS:REFV " + QByteArray::number(AVolts), [&] { return FW().Source().RefACVoltage() == AVolts; }) ||
            !C.SendUnanswered("HV ON", [&] { return FW().IsHVOn(); }))
            return "not switched on";
        QByteArray A;
        for (int i = 0; i < 200 && A != "YES"; ++i) {
            Tick(1);
            A = C.Ask("ACCU?");
        }
        return A;
    }

    void MakeRecording()
    {
        ASSERT_EQ(SwitchOnAndSettle(2000), QByteArray("YES"));
        Recording = Tmp.Path() + "/recording.csv";
        ASSERT_TRUE(FW().RawStore().SaveTo(Recording));
        Recorded = ReaderRecordOf(FW())->GetValues();
        ASSERT_TRUE(C.SendUnanswered("HV OFF", [&] { return !FW().IsHVOn(); }));
    }

    // Sends a command with a query behind it (its answer says the line was carried out)
    // and waits until its effect shows.
    template <class TDone>
    void Do(const QByteArray& ACmd, TDone ADone)
    {
        ASSERT_FALSE(C.Ask(ACmd + ";:HV?").isEmpty()) << ACmd.constData();
        for (int i = 0; i < 2000 && !ADone(); ++i)
            C.Quiet(5);
        ASSERT_TRUE(ADone()) << ACmd.constData();
    }

    // The rows recorded so far by the manual page's list.
    int RecordedRows()
    {
        jx::views::TJXMeasList* L = Manual().ML;
        return L ? L->sgMeasData->RowCount() : 0;
    }

    // Checks every invariant against one set of answers.
    void Check(const QByteArray& Hv, double RefV, const QList<QByteArray>& A)
    {
        ASSERT_EQ(A.size(), 5) << "ACCU?, URMS?, CAPX?, DF?, ITEST?";
        SCOPED_TRACE(testing::Message() << Hv.constData() << " " << RefV << " " << A.join(';').constData());
        const bool Replay = FW().RawStore().IsReplaying();
        const bool Off = (Hv == "OFF" || RefV <= 0) && !Replay;
        const QByteArray& Accu = A[0];
        if (Off) {
            EXPECT_EQ(Accu, QByteArray("NO")) << "ACCU? with the voltage off";
            for (int i = 1; i < 5; ++i)
                EXPECT_TRUE(IsNoValue(A[i])) << "a number with the voltage off: " << A[i].constData();
        }
        const double U = Number(A[1]), Cx = Number(A[2]), DF = DFNumber(A[3]), I = Number(A[4]);
        for (int i = 1; i < 5; ++i)
            EXPECT_TRUE(IsNoValue(A[i]) || !std::isnan(Number(A[i]))) << "neither value nor no-value: " << A[i].constData();
        if (!std::isnan(U))
            EXPECT_TRUE(U >= 0 && U <= 16500) << "URMS " << U;
        if (!std::isnan(Cx))
            EXPECT_TRUE(Cx > 0 && Cx < 1e-3) << "CAPX " << Cx;
        if (!std::isnan(DF))
            EXPECT_TRUE(std::fabs(DF) < 10) << "DF " << DF;
        if (!std::isnan(I))
            EXPECT_TRUE(I >= 0 && I <= 1) << "ITEST " << I;
        if (Accu == "YES" && Replay) {
            ++ReplayYes;
            EXPECT_NEAR(Cx, Recorded.TestCapPar, 0.01 * Recorded.TestCapPar) << "CAPX of a replay under ACCU? YES";
            EXPECT_NEAR(DF, Recorded.TgDelta, 5e-5) << "DF of a replay under ACCU? YES";
            EXPECT_NEAR(U, Recorded.UEff, 0.01 * Recorded.UEff) << "URMS of a replay under ACCU? YES";
        } else if (Accu == "YES") {
            ++Yes;
            if (FW().Cycle().EnableExtAveraging())
                ++ExtYes;
            EXPECT_FALSE(Off);
            EXPECT_NEAR(Cx, cSimCx, 0.01 * cSimCx) << "CAPX under ACCU? YES";
            EXPECT_NEAR(DF, cSimDF, 5e-5) << "DF under ACCU? YES";
            EXPECT_NEAR(U, RefV, 0.01 * RefV) << "URMS under ACCU? YES";
        }
    }

    // Checks the last recorded row: with the voltage off its values are no numbers.
    void CheckRecord(bool Off)
    {
        jx::views::TJXMeasList* L = Manual().ML;
        ASSERT_NE(L, nullptr);
        const auto& G = *L->sgMeasData;
        const int Row = G.RowCount() - 1;
        for (int c = G.FixedCols(); c < G.ColCount(); ++c) {
            const int Idx = FW().Catalogue().IndexOf(G.Cells(c, 0));
            if (Idx < 0 || !FW().Catalogue().Item(Idx))
                continue;
            const auto K = FW().Catalogue().Item(Idx)->Idx;
            const QString V = G.Cells(c, Row).trimmed();
            if (Off && (K == jx::signal::rlUEff || K == jx::signal::rlTestCapPar || K == jx::signal::rlTgDelta ||
                        K == jx::signal::rlIEffTest || K == jx::signal::rlFrequency))
                EXPECT_TRUE(V == "--" || V == "...") << "recorded " << G.Cells(c, 0).toStdString() << " " << V.toStdString();
        }
    }

    // One random sequence of ASteps steps.
    void RunSequence(int ASteps)
    {
        static const int SetPoints[] = {0, 500, 2000, 5000};
        for (int Step = 0; Step < ASteps && !HasFailure(); ++Step) {
            SCOPED_TRACE(Step);
            ++Steps;
            const int Kind = Pick(13);
            if (Tracing) {
                const std::string Line = QString::asprintf("step %d kind %d replay %d ext. noise reduction %d", Step, Kind,
                                                           int(FW().RawStore().IsReplaying()), int(FW().Cycle().EnableExtAveraging()))
                                             .toStdString();
                std::printf("%s\n", Line.c_str());
                Note(Line);
            }
            switch (Kind) {
            case 0:
                Do("HV ON", [&] { return FW().IsHVOn(); });
                break;
            case 1:
                Do("HV OFF", [&] { return !FW().IsHVOn(); });
                break;
            case 2: {
                const double V = SetPoints[Pick(4)];
                Do("ACS:REFV " + QByteArray::number(V), [&] { return FW().Source().RefACVoltage() == V; });
                break;
            }
            case 3: {
                const int Before = RecordedRows();
                const bool Off = (!FW().IsHVOn() || FW().Source().RefACVoltage() <= 0) && !FW().RawStore().IsReplaying();
                // The record takes the values the host would read now.
                Do("REC", [&] { return RecordedRows() > Before; });
                CheckRecord(Off);
                break;
            }
            case 4: {
                // A range step of the test input, as the control frame takes one.
                auto& T = *FW().Test();
                T.SetShuntIdx(Pick(T.ShuntCount()));
                FW().SetHWRanges();
                break;
            }
            case 5:
                // Extended noise reduction on or off, as F4 switches it.
                FW().SetEnableExtAveraging(Pick(2) == 1);
                break;
            case 6:
                // Load Raw Data: the recording, with its own ranges.
                FW().SetEnableAutoRange(false);
                ASSERT_TRUE(FW().RawStore().Load(Recording));
                break;
            case 7:
                // The replay ends (HV ON ends it as well).
                FW().RawStore().EndReplay();
                break;
            case 8:
                // The auto range off or on, as the control frame switches it: with it off a range
                // step and the blocks while the ranges step are the operator's alone.
                FW().SetEnableAutoRange(Pick(2) == 1);
                break;
            case 12:
                // Extended noise reduction on, and blocks until ACCU? answers YES (at most 300),
                // asked after every block: its sweeps then hold a result, which the changes of the
                // next steps must not carry on into their values.
                FW().SetEnableExtAveraging(true);
                for (int n = 300; n > 0 && !HasFailure() && C.Ask("ACCU?") != "YES"; --n) {
                    Tick(1);
                    CheckAnswers();
                }
                break;
            default:
                // Mostly a few cycles; now and then long enough to settle, asked after every
                // block then (a value that comes out wrong while the windows settle is seen
                // whenever it is answered as accurate, not only at the end).
                if (Pick(6) == 0) {
                    for (int n = 30 + Pick(60); n > 0 && !HasFailure(); --n) {
                        Tick(1);
                        CheckAnswers();
                    }
                } else
                    Tick(1 + Pick(4));
                break;
            }
            if (HasFailure())
                break;
            if (Tracing)
                Note(Snapshot("done"));
            CheckAnswers();
        }
    }

    // Asks the state and the values as a host does and checks them.
    void CheckAnswers()
    {
        const QByteArray Hv = C.Ask("HV?");
        const double RefV = C.Ask("ACS:REFV?").toDouble();
        if (Tracing)
            Note(Snapshot("asking"));
        const QByteArray Answer = C.Ask("ACCU?;:URMS?;:CAPX?;:DF?;:ITEST?");
        if (Tracing) {
            Note(Snapshot("answered"));
            Note("answer " + Hv.toStdString() + " " + std::to_string(RefV) + " " + Answer.toStdString());
        }
        Check(Hv, RefV, Answer.split(';'));
        if (HasFailure() && Tracing)
            PrintHistory();
    }
};

// The checkers' builds run the cycle several times slower (the extended noise reduction's
// sweeps most of all): one shorter round there shows the threads' races, the normal build runs
// three (a seed replays in the build it failed in).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr uint64_t cLeastRounds = 1;
constexpr int cRoundSteps = 100;
#else
constexpr uint64_t cLeastRounds = 3;
constexpr int cRoundSteps = 200;
#endif

TEST_F(TMeasStateMachine, RandomSequencesKeepTheInvariants)
{
    const uint64_t Seed = SeedFromEnv();
    SCOPED_TRACE(testing::Message() << "JX_MEAS_SEED=" << Seed);
    const int SoakSeconds = qEnvironmentVariableIntValue("JX_MEAS_SOAK_SECONDS");
    QElapsedTimer Elapsed;
    Elapsed.start();
    uint64_t Round = 0;
    MakeRecording();
    ASSERT_FALSE(HasFailure());
    do {
        Rng.seed(Seed + Round);
        SCOPED_TRACE(testing::Message() << "round " << Round);
        RunSequence(cRoundSteps);
        ++Round;
    } while (!HasFailure() && (Round < cLeastRounds || Elapsed.elapsed() < qint64(SoakSeconds) * 1000));
    std::printf("%llu rounds, %d steps, %d answers YES, %d of them during a replay, %d with extended noise reduction, %d violations\n",
                (unsigned long long)Round, Steps, Yes + ReplayYes, ReplayYes, ExtYes,
                int(::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count()));
    if (HasFailure())
        std::printf("replay with JX_MEAS_SEED=%llu (round %llu)\n", (unsigned long long)Seed,
                    (unsigned long long)(Round - 1)); // the round that failed, as its trace names it
}

// A steady measurement reaches ACCU? YES within a simulated minute (the
// sequences above must not pass merely by never answering YES).
TEST_F(TMeasStateMachine, SteadyMeasurementAnswersYes)
{
    ASSERT_EQ(SwitchOnAndSettle(2000), QByteArray("YES"));
    Check("ON", 2000, C.Ask("ACCU?;:URMS?;:CAPX?;:DF?;:ITEST?").split(';'));
}

// Switched on while measuring, the extended noise reduction sweeps the simulated source: no
// value of Cx or DF and ACCU? NO until the sweeps have settled, then ACCU? YES with the
// simulated object's values (the sequences above must not pass merely by never answering YES
// with it on).
TEST_F(TMeasStateMachine, ExtendedNoiseReductionAnswersTheObjectsValues)
{
    ASSERT_NE(SwitchOnAndSettle(2000), QByteArray("not switched on"));
    FW().SetEnableExtAveraging(true);
    QByteArray A;
    bool NoValue = false;
    for (int i = 0; i < 400 && A != "YES"; ++i) {
        Tick(1);
        const QList<QByteArray> V = C.Ask("ACCU?;:URMS?;:CAPX?;:DF?;:ITEST?").split(';');
        Check("ON", 2000, V);
        ASSERT_FALSE(HasFailure()) << i;
        A = V[0];
        NoValue = NoValue || (IsNoValue(V[2]) && IsNoValue(V[3]));
    }
    EXPECT_TRUE(NoValue) << "no Cx and DF before the first sweep has ended";
    ASSERT_EQ(A, QByteArray("YES"));
    EXPECT_TRUE(FW().Cycle().EnableExtAveraging());
    EXPECT_GT(ExtYes, 0);
}

// A set-point of 0 under extended noise reduction: the blocks carry no signal, and the test
// current is none either (not one made of a mixed test voltage from the measurement before,
// which tripped the transformer-current supervision and switched the voltage off).
TEST_F(TMeasStateMachine, ExtendedNoiseReductionAtSetPointZeroHasNoTestCurrent)
{
    ASSERT_NE(SwitchOnAndSettle(5000), QByteArray("not switched on"));
    FW().SetEnableExtAveraging(true);
    for (int i = 0; i < 60 && !FW().Cycle().ExtCalc()->HasResult(); ++i)
        Tick(1);
    ASSERT_GT(WorkingRecordOf(FW())->MixedUEffTest, 0);
    Do("ACS:REFV 0", [&] { return FW().Source().RefACVoltage() == 0; });
    for (int i = 0; i < 30; ++i) {
        Tick(1);
        SCOPED_TRACE(i);
        ASSERT_EQ(double(WorkingRecordOf(FW())->Values.ITestEff), 0);
        Check(C.Ask("HV?"), 0, C.Ask("ACCU?;:URMS?;:CAPX?;:DF?;:ITEST?").split(';'));
    }
    EXPECT_TRUE(FW().IsHVOn()) << "no supervision trip";
    EXPECT_EQ(int(FW().Cycle().PwrAmpSuperVisionError()), 0);
}

// With the auto range off, a test input on a too sensitive range is clipped: its Cx is far
// too small however steady it is, and ACCU? never answers YES for it.
TEST_F(TMeasStateMachine, AClippedInputIsNeverAccurate)
{
    ASSERT_NE(SwitchOnAndSettle(2000), QByteArray("not switched on"));
    FW().SetEnableAutoRange(false);
    int Clipped = 0;
    for (int Shunt = 0; Shunt < FW().Test()->ShuntCount(); ++Shunt) {
        FW().Test()->SetShuntIdx(Shunt);
        FW().SetHWRanges();
        for (int i = 0; i < 40; ++i) {
            Tick(1);
            SCOPED_TRACE(testing::Message() << "shunt " << Shunt << " block " << i);
            const QList<QByteArray> V = C.Ask("ACCU?;:URMS?;:CAPX?;:DF?;:ITEST?").split(';');
            Check("ON", 2000, V);
            ASSERT_FALSE(HasFailure());
            if (FW().IsOverflow()) {
                ++Clipped;
                EXPECT_EQ(V[0], QByteArray("NO"));
            }
        }
    }
    EXPECT_GT(Clipped, 0) << "no range clipped the input";
}

// One block that is not of the steady measurement, without a change of state (ADisturb makes
// it, ARestore ends it): it is judged AState, and what it carried is not averaged into the values
// that ACCU? YES vouches for after it. The min/max windows hold a block for 100 blocks: one such
// block shifted their middle (Cx, DF) by half its difference for that long, judged steady.
class TMeasOneBlockOff : public TMeasStateMachine {
protected:
    template <class TDisturb, class TRestore>
    void OneBlockOffThenSettle(TDisturb ADisturb, TRestore ARestore, jx::signal::TMeasState AState)
    {
        ASSERT_EQ(SwitchOnAndSettle(2000), QByteArray("YES"));
        // With the auto range off (as after the load of a recording) nothing else starts the
        // averages again.
        FW().SetEnableAutoRange(false);
        const uint32_t Epoch = FW().Cycle().MeasEpoch();
        ADisturb();
        Tick(1);
        ARestore();
        ASSERT_EQ(WorkingRecordOf(FW())->MeasState, AState);
        ASSERT_EQ(FW().Cycle().MeasEpoch(), Epoch) << "the same measurement goes on";
        int Accurate = 0;
        for (int i = 0; i < 120 && !HasFailure(); ++i) {
            Tick(1);
            SCOPED_TRACE(i);
            const QList<QByteArray> V = C.Ask("ACCU?;:URMS?;:CAPX?;:DF?;:ITEST?").split(';');
            Check("ON", 2000, V);
            Accurate += V[0] == "YES";
        }
        EXPECT_EQ(FW().Cycle().MeasEpoch(), Epoch);
        EXPECT_GT(Accurate, 0);
    }
};

// The one block while the ranges step, with a test current a fifth larger.
TEST_F(TMeasOneBlockOff, ABlockInTransition)
{
    auto& Sim = FW().Sim();
    const double Cx = Sim.Capacitance();
    OneBlockOffThenSettle(
        [&] {
            FW().Device()->SetIsRanging(true);
            Sim.SetCapacitanceValue(1.2 * Cx);
        },
        [&] { Sim.SetCapacitanceValue(Cx); }, jx::signal::msTransition);
}

// The simulated source 8 % above its set-point for one block, as after a change before its
// correction has settled: a value, but not one of the settled voltage.
TEST_F(TMeasOneBlockOff, ABlockBeforeTheSourceHasSettled)
{
    OneBlockOffThenSettle([&] { FW().Sim().UpdateVoltageCorrection(2000, 2000 / 1.08); }, [] {},
                          jx::signal::msMeasurement);
    EXPECT_NEAR(double(WorkingRecordOf(FW())->Values.UEff), 2000, 2);
}

// A change of the measured state while the extended noise reduction holds a result of its
// sweeps: the sweeps' averages are of the state before, and ACCU? YES comes again only with the
// values measured after the change. The simulated object's loss angle changes with it, so that
// a value of the sweeps before the change shows.
enum class TSweepChange { RangeStep, NotedChange, NotedChangeWithoutAGap, RecordingLoadedAndEnded };

class TMeasExtSweep : public TMeasStateMachine {
protected:
    // Extended noise reduction at AVolts until ACCU? answers YES.
    void SettleExtended(int AVolts = 2000)
    {
        ASSERT_NE(SwitchOnAndSettle(AVolts), QByteArray("not switched on"));
        FW().SetEnableExtAveraging(true);
        QByteArray A;
        for (int i = 0; i < 400 && A != "YES"; ++i) {
            Tick(1);
            A = C.Ask("ACCU?");
        }
        ASSERT_EQ(A, QByteArray("YES"));
        ASSERT_TRUE(FW().Cycle().ExtCalc()->HasResult());
    }
    // Blocks until AEnough live ACCU? YES (at most AMax): each one's values must be the object's now.
    int LiveYesAfter(double ADF, int AMax, int AEnough = 3)
    {
        int LiveYes = 0;
        for (int i = 0; i < AMax && LiveYes < AEnough && !HasFailure(); ++i) {
            Tick(1);
            SCOPED_TRACE(i);
            const QList<QByteArray> V = C.Ask("ACCU?;:URMS?;:CAPX?;:DF?;:ITEST?").split(';');
            if (V.size() != 5 || V[0] != "YES" || FW().RawStore().IsReplaying())
                continue;
            ++LiveYes;
            EXPECT_NEAR(DFNumber(V[3]), ADF, 5e-5) << "DF under ACCU? YES";
            EXPECT_NEAR(Number(V[2]), cSimCx, 0.01 * cSimCx) << "CAPX under ACCU? YES";
        }
        return LiveYes;
    }
};

class TMeasExtSweepChange : public TMeasExtSweep, public testing::WithParamInterface<TSweepChange> {};

TEST_P(TMeasExtSweepChange, NoYesWithTheValuesOfTheStateBefore)
{
    if (GetParam() == TSweepChange::RecordingLoadedAndEnded)
        MakeRecording();
    SettleExtended();
    ASSERT_FALSE(HasFailure());
    const double Phi = 0.0012;
    // The object changes at once. Its setter generates the block again, which the mixed-frequency
    // window takes as a gap and starts again from; the plain store keeps the blocks going on
    // without one, and the window holds blocks of the object before for its whole depth.
    if (GetParam() == TSweepChange::NotedChangeWithoutAGap)
        FW().Sim().SetPhiValue(Phi);
    else
        FW().Sim().SetPhi(Phi);
    switch (GetParam()) {
    case TSweepChange::RangeStep: {
        // The auto range steps the test input back where it belongs: changes as well.
        auto& T = *FW().Test();
        T.SetShuntIdx((T.ShuntIdx() + 1) % T.ShuntCount());
        FW().SetHWRanges();
        break;
    }
    case TSweepChange::NotedChange:
    case TSweepChange::NotedChangeWithoutAGap:
        FW().NoteMeasChange();
        break;
    case TSweepChange::RecordingLoadedAndEnded:
        FW().SetEnableAutoRange(false);
        ASSERT_TRUE(FW().RawStore().Load(Recording));
        Tick(3);
        FW().RawStore().EndReplay();
        break;
    }
    EXPECT_TRUE(FW().Cycle().EnableExtAveraging());
    EXPECT_GT(LiveYesAfter(std::tan(Phi), 600), 0) << "no ACCU? YES after the change";
}

std::string SweepChangeName(const testing::TestParamInfo<TSweepChange>& I)
{
    static const char* const Names[] = {"RangeStep", "NotedChange", "NotedChangeWithoutAGap", "RecordingLoadedAndEnded"};
    return Names[int(I.param)];
}

INSTANTIATE_TEST_SUITE_P(, TMeasExtSweepChange,
                         testing::Values(TSweepChange::RangeStep, TSweepChange::NotedChange,
                                         TSweepChange::NotedChangeWithoutAGap, TSweepChange::RecordingLoadedAndEnded),
                         SweepChangeName);

// With the auto range off the operator's range step is a change of the measured state as well:
// the sweep starts again, on the range the operator chose (the auto range stays off).
TEST_F(TMeasExtSweep, AnOperatorsRangeStepRestartsTheSweepOnItsRange)
{
    SettleExtended();
    ASSERT_FALSE(HasFailure());
    FW().SetEnableAutoRange(false);
    const double Phi = 0.0012;
    FW().Sim().SetPhi(Phi);
    auto& T = *FW().Test();
    T.SetToLowestSensitivity();
    FW().SetHWRanges();
    const int Shunt = T.ShuntIdx();
    Tick(1);
    EXPECT_FALSE(FW().Cycle().ExtCalc()->HasResult()) << "the sweep goes on with the results of the range before";
    LiveYesAfter(std::tan(Phi), 200);
    EXPECT_FALSE(FW().Range().EnableAutoRange());
    EXPECT_EQ(T.ShuntIdx(), Shunt);
}

// The same set-point sent again regenerates the simulated block: a gap in the blocks, and the
// mixed-frequency window fills again, but no change of the measured state. Until the window is
// full the blocks have no mixed result; none of them may take the place of the sweeps' result
// that ACCU? YES vouches for (the first of them, right after a sweep had ended, did: the
// mixed-frequency record took its values, Cx 0, and the next block called them a measurement).
TEST_F(TMeasExtSweep, BlocksWithoutAMixedResultKeepTheSweepsResult)
{
    SettleExtended();
    ASSERT_FALSE(HasFailure());
    // Right after a sweep has ended (its result is ready for this block).
    for (int i = 0; i < 200 && !FW().Cycle().ExtCalc()->Ready(); ++i)
        Tick(1);
    ASSERT_TRUE(FW().Cycle().ExtCalc()->Ready());
    const uint32_t Epoch = FW().Cycle().MeasEpoch();
    Do("ACS:REFV 2000", [&] { return FW().Source().RefACVoltage() == 2000; });
    Pump(); // the simulation of the set-point, queued by the remote server's thread
    EXPECT_GT(LiveYesAfter(cSimDF, 60, 60), 0);
    EXPECT_EQ(FW().Cycle().MeasEpoch(), Epoch);
}

// With the auto range off a test input on a too sensitive range is clipped: its Cx is far too
// small, and the sweeps, however steady, never make it accurate.
TEST_F(TMeasExtSweep, AClippedInputIsNeverAccurate)
{
    SettleExtended(5000);
    ASSERT_FALSE(HasFailure());
    FW().SetEnableAutoRange(false);
    auto& T = *FW().Test();
    bool Clipping = false;
    for (int Shunt = 0; Shunt < T.ShuntCount() && !Clipping; ++Shunt) {
        T.SetShuntIdx(Shunt);
        FW().SetHWRanges();
        Tick(3);
        Clipping = FW().IsOverflow();
    }
    ASSERT_TRUE(Clipping) << "no range clipped the input";
    // Until the sweeps of the clipped input agree (their own accuracy): ACCU? still says NO.
    const auto& X = *FW().Cycle().ExtCalc();
    int Accurate = 0, Blocks = 0;
    for (; Blocks < 3000 && !X.Accuracy() && !HasFailure(); ++Blocks) {
        Tick(1);
        SCOPED_TRACE(Blocks);
        ASSERT_TRUE(FW().IsOverflow());
        Accurate += C.Ask("ACCU?") == "YES";
    }
    ASSERT_TRUE(X.Accuracy()) << "the sweeps of the clipped input never agreed";
    EXPECT_EQ(Accurate, 0);
    EXPECT_EQ(C.Ask("ACCU?"), QByteArray("NO"));
}

// Each step's phase comes from a window of blocks at its own frequency only: every sweep gives the
// object's loss angle, the first one after the start as well as those after a whole cycle of
// the steps.
TEST_F(TMeasExtSweep, EverySweepGivesTheObjectsPhase)
{
    ASSERT_NE(SwitchOnAndSettle(5000), QByteArray("not switched on"));
    FW().SetEnableAutoRange(false);
    FW().SetEnableExtAveraging(true);
    const auto& X = *FW().Cycle().ExtCalc();
    ASSERT_EQ(X.StepCount(), 4);
    std::vector<double> Sweeps;
    double Sum = 0;
    for (int i = 0; i < 800 && Sweeps.size() < 3; ++i) {
        const bool Had = X.HasResult();
        const int Step = X.StepIndex();
        Tick(1);
        // A sweep has ended: the newest value of the sweeps' phase average.
        if (X.HasResult() && (!Had || (Step == X.StepCount() - 1 && X.StepIndex() == 0))) {
            const double n = double(Sweeps.size() + 1);
            Sweeps.push_back(X.MeanPhase() * n - Sum);
            Sum = X.MeanPhase() * n;
        }
    }
    ASSERT_EQ(Sweeps.size(), 3u);
    for (size_t i = 0; i < Sweeps.size(); ++i)
        EXPECT_NEAR(Sweeps[i], std::atan(cSimDF), 3e-5) << "sweep " << i;
}

// The sweep's own steps move the source's frequency: no change of the measured state, and the
// sweeps go on to a result of all of them (they must not start the sweep again).
TEST_F(TMeasExtSweep, TheSweepsOwnStepsAreNoChange)
{
    SettleExtended();
    ASSERT_FALSE(HasFailure());
    FW().SetEnableAutoRange(false);
    const uint32_t Epoch = FW().Cycle().MeasEpoch();
    const auto& X = *FW().Cycle().ExtCalc();
    // Through every step of one more sweep and back to its first.
    int Steps = 0, Last = X.StepIndex();
    for (int i = 0; i < 400 && Steps <= X.StepCount(); ++i) {
        Tick(1);
        if (X.StepIndex() != Last)
            ++Steps;
        Last = X.StepIndex();
        ASSERT_TRUE(X.HasResult()) << i;
    }
    EXPECT_GT(Steps, X.StepCount());
    EXPECT_EQ(FW().Cycle().MeasEpoch(), Epoch);
    EXPECT_EQ(C.Ask("ACCU?"), QByteArray("YES"));
}
