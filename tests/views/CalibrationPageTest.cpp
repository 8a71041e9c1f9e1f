// The calibration page on the simulated data module: the two sequences on a
// manual clock, a simulated GPIB board with the calibrator model, scripted
// questions. The fixture plays the measuring unit: from the current the
// calibrator model drives it writes the readings of both sensors, each with
// an error chosen per shunt, into the results record the page reads.
#include "views/JXCalibration.h"
#include "tests/support/ResultsRecordsSeam.h"

#include "instrument/FWGlobal.h"
#include "platform/Clock.h"
#include "platform/GpibBoard.h"
#include "platform/GpibSim.h"
#include "platform/IniFile.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <future>
#include <thread>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace jx::views;
using namespace jx::instrument;
using namespace jx::platform;
using jx::instrument::TFWGlobal;
using jx::touchui::TFStringGrid;
using jx::touchui::TPanelButton;

namespace {

// Returns an empty array for a file that is missing or cannot be opened. A comparison of two reads
// is only worth something if one of them is known not to be empty.
QByteArray ReadBytes(const QString& F)
{
    QFile f(F);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file. The ASSERT ends only this helper when the file cannot be opened: the
// failure is recorded, but the calling test goes on.
void WriteBytes(const QString& F, const QByteArray& B)
{
    QFile f(F);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(B);
}

// A program folder under ARoot with the coefficient files the results records read.
void MakeProgramFolder(const QString& ARoot)
{
    // May run again on the same folder, as the killed child test does: mkpath accepts an existing
    // folder, QFile::copy does not overwrite a file that is there, and the program file is only
    // made when missing.
    const QString Prog = ARoot + "/prog";
    QDir().mkpath(Prog);
    const QString Src = QString::fromUtf8(JX_SOURCE_DIR) + "/data/iir/";
    for (const char* N : {"IIRMatrix.PRN", "IIR600.PRN", "IIRMatrix 0.15349.prn", "IIRMatrix 1.0.prn"})
        QFile::copy(Src + N, Prog + "/" + N);
    // An empty file is enough here. CreateFW passes this path as the program's own, and the
    // coefficient files lie beside it.
    QFile Exe(Prog + "/JX6105a");
    if (!Exe.exists() && Exe.open(QIODevice::WriteOnly))
        Exe.close();
}

// The simulated data module in a folder, the calibrator model on the board, the page.
class TCalibBench {
public:
    // The calibrator model sits at bus address 3, the address that the page names when no
    // calibrator answers. The board gets a pointer to the Datron member and the bench keeps the
    // object.
    explicit TCalibBench(const QString& ARoot) : Root(ARoot)
    {
        MakeProgramFolder(Root);
        Board.AddDevice(3, &Datron);
    }
    // The page has to go first, because its destructor may still stop a run and hand factors back
    // to the data module. Only then can the data module go, and its unit is finalized last.
    ~TCalibBench()
    {
        Page.reset();
        Global.reset();
        jx::instrument::FinalizeFWUnit();
    }
    // The unit must be initialized before the data module is constructed. Settings and documents
    // go below Root, so a second bench on the same folder finds what the first one stored.
    TFWGlobal& CreateFW()
    {
        jx::instrument::InitFWUnit(Root + "/prog/JX6105a", Root + "/appdata", 1);
        jx::instrument::TFWGlobalOptions O;
        O.Arguments = {"/SIM"};
        O.DocumentsFolder = Root + "/docs";
        // Without the module's own timers, nothing moves between two steps of the test, and each
        // run gives the same sequence of states.
        O.StartTimers = false;
        Global = std::make_unique<TFWGlobal>(O);
        return *Global;
    }
    // Needs CreateFW first. A page from an earlier call must be reset before the next call: the
    // first line replaces Unit, and the old page would still hold a reference to the one just
    // destroyed.
    TJXCalibFrame& CreatePage()
    {
        Unit = std::make_unique<TFWCalibPageUnit>(*Global);
        Page = std::make_unique<TJXCalibFrame>(nullptr, *Unit);
        Page->Timer1->stop(); // the test steps the sequence itself
        return *Page;
    }
    QString ConfigFolder() const { return QFileInfo(Global->ConfigFileName()).absolutePath(); }
    QString Cfg() const { return Global->ConfigFileName(); }
    // Writes a sequence file beside the configuration: one line per row (cells split by ';').
    void WriteSequence(bool AExt, const QStringList& Rows)
    {
        // The two headers differ only in the first column, a voltage for the instrument's own
        // source and a current for the calibrator. Tests write the file before they create the
        // page, because the page loads it when it is created.
        QByteArray B = AExt ? "TestCurr;Frequency;Ref Shunt;RefShunt Gain;RefGain;TestShunt;TestShunt Gain;TestGain;Adj\r\n"
                            : "TestVolt;Frequency;Ref Shunt;RefShunt Gain;RefGain;TestShunt;TestShunt Gain;TestGain;Adj\r\n";
        // A row has nine cells. In "10 V;50 Hz;0;0;1;0;0;2;R" the reference uses shunt 0 with
        // shunt gain 0 and gain 1, the test sensor shunt 0 with shunt gain 0 and gain 2, and the
        // last cell is the adjust letter.
        for (const QString& R : Rows)
            B += R.toUtf8() + "\r\n";
        WriteBytes(ConfigFolder() + (AExt ? "/TestSequence extern.csv" : "/TestSequence.csv"), B);
    }
    // Full scale of a range of a sensor.
    double FullScale(bool ARef, int AShunt, int AGain) const
    {
        // Asks the sensor itself, so the test currents follow the shunt values in use and are not
        // fixed numbers.
        const auto& S = ARef ? *Global->Ref() : *Global->Test();
        return S.CalcCurrent(AShunt, AGain, Global->ADCFullScale());
    }
    // Distinct, known factors and phases in every element.
    void SetKnownFactors()
    {
        // The first element gets factor 1.001 and phase 0.0001, the second 1.0013 and 0.00013, and
        // so on through both sensors. No two are alike and none has the default of 1 and 0, so a
        // reset or a swapped element shows up.
        double f = 1.001;
        for (auto* S : {Global->Ref(), Global->Test()}) {
            for (auto& E : S->Shunts) {
                E->GainFact = f;
                E->Phase = (f - 1) / 10;
                f += 0.0003;
            }
            for (auto& E : S->Gains) {
                E->GainFact = f;
                E->Phase = (f - 1) / 10;
                f += 0.0003;
            }
        }
        // Set apart from the factors and not included in Factors(), which is why the tests check
        // the calibration frequency on its own.
        Global->MeasSettings().SetCalFrequency(52.5);
    }
    // Lists factor and phase of every shunt and gain of both sensors in the order in which
    // SetKnownFactors fills them. Two lists are equal only if each value is exactly the same.
    std::vector<double> Factors() const
    {
        std::vector<double> V;
        for (auto* S : {Global->Ref(), Global->Test()}) {
            for (auto& E : S->Shunts)
                V.insert(V.end(), {E->GainFact, E->Phase});
            for (auto& E : S->Gains)
                V.insert(V.end(), {E->GainFact, E->Phase});
        }
        return V;
    }

    // What the unit measures now: the model's current through both sensors, each read with
    // the error of its active shunt.
    void Feed()
    {
        // Takes the current from what the calibrator model really puts out, not from the sequence
        // file. A command that does not arrive therefore shows up in the readings too.
        const double I = Datron.ACCurrentOut();
        const int RS = Global->Ref()->ShuntIdx(), TS = Global->Test()->ShuntIdx();
        {
            // The record is filled under its lock, and the lock ends with the block, before
            // WMNewResults is called. The page reads the same record and is told only once the
            // values are complete.
            std::lock_guard<jx::signal::TJXResultsExt> L(*ReaderRecordOf(Global));
            auto& V = ReaderRecordOf(Global)->Values;
            if (Global->Main().CalibrationMode() == jx::instrument::calIntern) {
                // The instrument's own source on both inputs, read through the gain stages in use.
                const double U = Global->ACSDevice()->GetDACVoltageEff();
                V.URefSensorEff = U;
                // In an intern run the error maps are keyed by gain index, in a calibrator run by
                // shunt index. The plain reference voltage stays exact, and only the two "1st"
                // values carry the errors. An index missing from a map is inserted with 0, which
                // means no error.
                V.URefSensorEff1st = U * (1 + RefError[int(Global->ACSDevice()->GainREF())]);
                V.UTestSensorEff1st = U * (1 + TestError[int(Global->ACSDevice()->GainDUT())]);
                V.PhiSensorCorr = PhiSensor;
                V.Frequency = Global->ACSDevice()->DACFrequency();
            }
        }
        if (Global->Main().CalibrationMode() == jx::instrument::calIntern) {
            Page->WMNewResults();
            return;
        }
        {
            std::lock_guard<jx::signal::TJXResultsExt> L(*ReaderRecordOf(Global));
            auto& V = ReaderRecordOf(Global)->Values;
            // With 1 A flowing and an error of 200e-6 for the active shunt, the reference reads
            // 1.0002 A. ReadingOverride replaces both readings whatever the current is, so that a
            // test can make them disagree with the test value.
            V.IRefEff = ReadingOverride ? *ReadingOverride : I * (1 + RefError[RS]);
            V.ITestEff = ReadingOverride ? *ReadingOverride : I * (1 + TestError[TS]);
            V.PhiSensorCorr = PhiSensor;
            V.URefSensorEff1st = 0.5;
            V.UTestSensorEff1st = 0.5;
            V.URefSensorEff = I;
            V.Frequency = Datron.Frequency();
        }
        Page->WMNewResults();
    }
    // One timer step 200 ms later, after a new result.
    void Step()
    {
        // Time passes first, then the reading arrives, then the sequence decides. In this order
        // each decision is made on a reading that belongs to the present time.
        Clock.Advance(200);
        Feed();
        Page->ProcessSequence();
    }
    // Steps until the run ends (bounded); false when it did not end.
    bool RunToEnd(int MaxSteps = 5000)
    {
        // The bound of 5000 steps equals 1000 s on the manual clock, so a run that hangs fails the
        // test and does not block it. A run that never started also returns true, hence the tests
        // that check IsRunning beforehand.
        for (int i = 0; i < MaxSteps && Page->IsRunning(); ++i)
            Step();
        return !Page->IsRunning();
    }
    bool StepUntil(TSeqStates S, int MaxSteps = 2000)
    {
        // Stops early when the run ends. The result then tells whether the wanted state was
        // reached, and callers assert it before they interfere with the run.
        for (int i = 0; i < MaxSteps && Page->IsRunning() && Page->SeqState() != S; ++i)
            Step();
        return Page->SeqState() == S;
    }
    // The texts of the questions the page has asked since the last Ui.Clear(), oldest first, so a
    // test can look for one message among others.
    QStringList Messages() const
    {
        QStringList L;
        for (const TUiQuestion& Q : Ui.Questions())
            L << Q.Text;
        return L;
    }

    QString Root;
    // Members are destroyed from the bottom up. Each guard comes after the object it installs, so
    // it is undone while that object still exists, and the data module and page, declared last, go
    // before the clock, dialogues and board they use.
    TManualClock Clock{100000, 46000.5};
    TClockOverride ClockGuard{Clock};
    TScriptedUiServices Ui;
    TUiServicesOverride UiGuard{Ui};
    TSimGpibBoard Board;
    TSimDatron4700 Datron;
    TGpibBoardOverride BoardGuard{Board};
    std::map<int, double> RefError, TestError;
    // Unset in normal runs; a value here replaces the current reading of both sensors.
    std::optional<double> ReadingOverride;
    // In radians, about 0.01146 degrees. The results tables show it in degrees.
    double PhiSensor = 0.0002;
    std::unique_ptr<TFWGlobal> Global;
    std::unique_ptr<TFWCalibPageUnit> Unit;
    std::unique_ptr<TJXCalibFrame> Page;
};

// Prepares the data module but no page. Each test can first write a sequence, set factors or
// change the board, which the page then finds when it is created.
class CalibrationPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.IsValid());
        Bench = std::make_unique<TCalibBench>(Tmp.Path());
        Bench->CreateFW();
    }
    void TearDown() override { Bench.reset(); }
    // Three datron rows on three shunt pairs, each at half the smaller full scale.
    QStringList ThreeRows()
    {
        // Each pair is a reference shunt and a test shunt. The current is half the smaller of the
        // two full scales, so neither sensor is overdriven.
        const int Pairs[3][2] = {{2, 0}, {2, 1}, {3, 2}};
        QStringList Rows;
        for (auto& P : Pairs) {
            const double FS = std::min(Bench->FullScale(true, P[0], 0), Bench->FullScale(false, P[1], 0));
            // Rounded to two digits and read back from the text, so that the number in Currents is
            // exactly the one written in the row and later found in the command log.
            const double I = QString::number(FS / 2, 'g', 2).toDouble();
            // Each call appends three more values. Indexes 0 to 2 belong to the first call of a
            // test.
            Currents << I;
            Rows << QStringLiteral("%1 A;50 Hz;%2;0;0;%3;0;0;A").arg(I).arg(P[0]).arg(P[1]);
        }
        return Rows;
    }
    QList<double> Currents;
    jx::testsupport::TTempDir Tmp;
    std::unique_ptr<TCalibBench> Bench;
};

TEST_F(CalibrationPage, DatronRunOfThreeRowsDrivesTheCalibratorAndAppendsOneRowEach)
{
    Bench->WriteSequence(true, ThreeRows());
    // Reference shunt 2 is used by two rows and must give the same error in both, while the three
    // test shunts each have their own.
    Bench->RefError = {{2, 200e-6}, {3, -100e-6}};
    Bench->TestError = {{0, 50e-6}, {1, -300e-6}, {2, 120e-6}};
    TJXCalibFrame& P = Bench->CreatePage();
    // Creating the page can already talk to the calibrator, so the log is emptied to hold the
    // run's commands only.
    Bench->Datron.ClearMessages();
    P.CalibrationClick(true, cbsCalibrationStart);
    ASSERT_TRUE(P.IsRunning());
    EXPECT_EQ(Bench->Global->Main().CalibrationMode(), jx::instrument::calExtern);
    ASSERT_TRUE(Bench->RunToEnd());
    EXPECT_TRUE(Bench->Messages().contains("Sequence finished")) << Bench->Messages().join("|").toStdString();

    // The command log: per row the zero current, then the row's current, frequency, output on.
    const QList<QByteArray> Lines = Bench->Datron.Lines();
    // Each search starts behind the line found before, which proves the order of the commands
    // while other lines may stand in between. A current sent before its zero command would not be
    // found.
    int At = 0;
    for (double I : Currents) {
        for (const QByteArray& Want : {QByteArray("F3R0M0.0007="), "F3R0M" + QByteArray::number(I, 'g', 15) + "=",
                                       QByteArray("H50="), QByteArray("O1=")}) {
            const int Found = Lines.indexOf(Want, At);
            ASSERT_GE(Found, 0) << Want.toStdString() << " after line " << At;
            At = Found + 1;
        }
    }
    EXPECT_EQ(Lines.last(), QByteArray("O0=")) << "the output ends off";
    EXPECT_TRUE(Bench->Datron.Refused().isEmpty());
    EXPECT_FALSE(Bench->Datron.OutputOn());

    // One results row per sequence row, with the readings the unit gave.
    TFStringGrid* G = P.sgMeasExt;
    // The header and three results. An empty table already has a blank second row, and the first
    // result fills it.
    ASSERT_EQ(G->RowCount(), 4);
    // The same pairs as in ThreeRows, split into the reference and the test shunts.
    const int Ref[3] = {2, 2, 3}, Tst[3] = {0, 1, 2};
    for (int r = 1; r <= 3; ++r) {
        const double I = Currents[r - 1];
        EXPECT_DOUBLE_EQ(G->Cells(1, r).toDouble(), I);
        EXPECT_EQ(G->Cells(3, r), QString::number(Ref[r - 1]));
        EXPECT_EQ(G->Cells(7, r), QString::number(Tst[r - 1]));
        EXPECT_NEAR(G->Cells(11, r).toDouble(), I * (1 + Bench->RefError[Ref[r - 1]]), I * 1e-12);
        EXPECT_NEAR(G->Cells(12, r).toDouble(), I * (1 + Bench->TestError[Tst[r - 1]]), I * 1e-12);
        // Column 16 gives the deviation of the reference in parts per million: an error of 200e-6
        // must show as 200.
        EXPECT_NEAR(G->Cells(16, r).toDouble(), Bench->RefError[Ref[r - 1]] * 1e6, 1e-3);
        EXPECT_EQ(G->Cells(20, r), "50 Hz");
        EXPECT_EQ(G->Cells(21, r), "A");
    }
    // The phase column is folded by 180 degrees.
    EXPECT_NEAR(G->Cells(13, 1).toDouble(), Bench->PhiSensor * 180 / M_PI - 180, 1e-9);
    // Written to its own file; the intern results stay untouched.
    const QByteArray File = ReadBytes(Bench->ConfigFolder() + "/TestResults Extern.csv");
    // Each line ends with CR LF, so four of them are the header and three results.
    EXPECT_EQ(File.count("\r\n"), 4);
    EXPECT_FALSE(QFileInfo::exists(Bench->ConfigFolder() + "/TestResults.csv"));
    EXPECT_EQ(Bench->Global->Main().CalibrationMode(), jx::instrument::calOff);
    // The chart's statistics of the sensor difference over the three rows.
    const QString Stats = TJXCalibFrame::ChartStatistics(P.ctMeasExt);
    EXPECT_TRUE(Stats.startsWith("Nr: 3 Min: ")) << Stats.toStdString();
}

TEST_F(CalibrationPage, AcceptedCalculationOfARunStoresTheNewShuntFactors)
{
    // Readings 1.0002 x the test value on reference shunt 2, exact on test shunt 0.
    const double FS = std::min(Bench->FullScale(true, 2, 0), Bench->FullScale(false, 0, 0));
    // The second row runs at half this current on the same pair of shunts, so the calculation has
    // two points for each of the two factors.
    const double I = QString::number(FS / 2, 'g', 2).toDouble();
    Bench->WriteSequence(true, {QStringLiteral("%1 A;50 Hz;2;0;0;0;0;0;A").arg(I),
                                QStringLiteral("%1 A;50 Hz;2;0;0;0;0;0;A").arg(I / 2)});
    Bench->RefError = {{2, 200e-6}};
    TJXCalibFrame& P = Bench->CreatePage();
    P.CalibrationClick(true, cbsCalibrationStart);
    ASSERT_TRUE(Bench->RunToEnd());
    // Removes the messages of the run, so that M[0] and M[1] below are the first two questions of
    // the calculation.
    Bench->Ui.Clear();
    // Yes to both steps, OK to use them, OK to store them.
    for (int A : {mrYes, mrYes, mrOk, mrOk})
        Bench->Ui.QueueResult(A);
    // Asks four questions one after the other, so all four answers have to be waiting when it is
    // called.
    P.CalcExtCalibration();
    const QStringList M = Bench->Messages();
    ASSERT_GE(M.size(), 4) << M.join("|").toStdString();
    // The calibration ran with a factor of 1, and a reading 1.0002 times the test value gives
    // 1.0002. The factor is thus the reading divided by the test value, not the reciprocal. The
    // exact test shunt gives 1.
    EXPECT_TRUE(M[0].contains("New Factor: 1.0002000")) << M[0].toStdString();
    EXPECT_TRUE(M[1].contains("New Factor: 1.0000000")) << M[1].toStdString();
    EXPECT_NEAR(Bench->Global->Ref()->Shunts[2]->GainFact, 1.0002, 1e-7);
    // Once the result is accepted, the factors from before the run are no longer held back, so the
    // next store writes the new ones. The file is read again below to confirm it.
    EXPECT_FALSE(P.KeepsStoredFactors());
    EXPECT_DOUBLE_EQ(Bench->Global->MeasSet().CalFrequency, 50.0);
    TMemIniFile Ini(Bench->Cfg());
    EXPECT_NEAR(Ini.ReadFloat("RefSensor", "Shunt[2].GainFact", 0), 1.0002, 1e-7);
}

TEST_F(CalibrationPage, InternRunSetsTheSourceAndGainsAndWritesItsOwnTable)
{
    // The two rows use reference gains 1 and 3 and test gains 2 and 0, all on shunt 0. The error
    // maps below are keyed by these gains.
    Bench->WriteSequence(false, {"10 V;50 Hz;0;0;1;0;0;2;R", "5 V;60 Hz;0;0;3;0;0;0;T"});
    Bench->RefError = {{1, 100e-6}, {3, -40e-6}};
    Bench->TestError = {{2, -250e-6}};
    // A factor far from 1, so that the reset at the start of a calibration can be seen.
    Bench->Global->Ref()->Gains[1]->GainFact = 1.2;
    TJXCalibFrame& P = Bench->CreatePage();
    P.CalibrationClick(false, cbsCalibrationStart);
    ASSERT_TRUE(P.IsRunning());
    EXPECT_EQ(Bench->Global->Main().CalibrationMode(), jx::instrument::calIntern);
    EXPECT_EQ(Bench->Global->Source().OpMode(), jx::instrument::opCalAC);
    EXPECT_DOUBLE_EQ(Bench->Global->Ref()->Gains[1]->GainFact, 1.0) << "a calibration starts from the default gains";
    ASSERT_TRUE(Bench->RunToEnd());
    EXPECT_TRUE(Bench->Messages().contains("Sequence finished"));
    // At the end the source must be back in measuring mode and its voltage at zero, whatever the
    // last row had set.
    EXPECT_EQ(Bench->Global->Source().OpMode(), jx::instrument::opMeasure);
    EXPECT_DOUBLE_EQ(Bench->Global->ACSDevice()->GetDACVoltageEff(), 0.0) << "the source is off at the end";
    TFStringGrid* G = P.sgMeas;
    ASSERT_EQ(G->RowCount(), 3);
    EXPECT_DOUBLE_EQ(G->Cells(1, 1).toDouble(), 10);
    EXPECT_DOUBLE_EQ(G->Cells(2, 2).toDouble(), 60);
    EXPECT_EQ(G->Cells(5, 1), "1");
    EXPECT_EQ(G->Cells(9, 1), "2");
    EXPECT_NEAR(G->Cells(11, 1).toDouble(), 10 * (1 + 100e-6), 1e-9);
    EXPECT_NEAR(G->Cells(12, 1).toDouble(), 10 * (1 - 250e-6), 1e-9);
    // Column 15 is the difference between the sensors in parts per million of the reference: (100
    // + 250) / 1.0001, about 349.965. It is positive because the reference reads higher than the
    // test sensor.
    EXPECT_NEAR(G->Cells(15, 1).toDouble(), 350 / (1 + 100e-6), 1e-3);
    EXPECT_EQ(G->Cells(21, 2), "T");
    EXPECT_NEAR(G->Cells(13, 1).toDouble(), Bench->PhiSensor * 180 / M_PI, 1e-9) << "no folding for the intern table";
    EXPECT_TRUE(QFileInfo::exists(Bench->ConfigFolder() + "/TestResults.csv"));
    EXPECT_FALSE(QFileInfo::exists(Bench->ConfigFolder() + "/TestResults Extern.csv"));
    // Still the header and one blank row, so the intern run added nothing to the calibrator's
    // table.
    EXPECT_EQ(P.sgMeasExt->RowCount(), 2);
}

TEST_F(CalibrationPage, EmptyRowsEndAtOnceWithOneSeparatorEach)
{
    Bench->WriteSequence(false, {";;;;;;;;", ";;;;;;;;", ";;;;;;;;"});
    TJXCalibFrame& P = Bench->CreatePage();
    // Counted before the start, since the blank rows are appended behind what is there, unlike a
    // first result, which fills the blank row.
    const int Before = P.sgMeas->RowCount();
    P.CalibrationClick(false, cbsVerificationStart);
    ASSERT_TRUE(P.IsRunning());
    // One step must get through all three rows: an empty row sets nothing and has no settling time
    // to wait for.
    Bench->Step();
    EXPECT_FALSE(P.IsRunning());
    EXPECT_TRUE(Bench->Messages().contains("Sequence finished"));
    EXPECT_EQ(P.sgMeas->RowCount(), Before + 3);
    for (int r = Before; r < Before + 3; ++r)
        EXPECT_TRUE(P.sgMeas->Rows(r).join("").isEmpty());
    EXPECT_EQ(P.sgMeasExt->RowCount(), 2) << "the datron results are not touched";
    EXPECT_FALSE(QFileInfo::exists(Bench->ConfigFolder() + "/TestResults Extern.csv"));
}

TEST_F(CalibrationPage, StopTestRestoresTheFactorsAndLeavesTheConfigurationAsItWas)
{
    Bench->WriteSequence(true, ThreeRows());
    Bench->SetKnownFactors();
    TJXCalibFrame& P = Bench->CreatePage();
    // The open tab is part of the stored settings, so it is chosen before the file is stored and
    // read. Changed later, it would alter the bytes by itself.
    P.PageControl1->setCurrentIndex(ctSeqDatron);
    P.show();
    QCoreApplication::processEvents();
    P.StoreSettings();
    const std::vector<double> Before = Bench->Factors();
    const QByteArray Bytes = ReadBytes(Bench->Cfg());
    // ReadBytes gives an empty array for a missing file, and two missing files would compare
    // equal. This makes sure that there is something to compare.
    ASSERT_FALSE(Bytes.isEmpty());

    P.CalibrationClick(true, cbsCalibrationStart);
    ASSERT_TRUE(Bench->StepUntil(ssWaitMeas));
    // The run works on reset shunt factors, but every store keeps the old ones.
    EXPECT_DOUBLE_EQ(Bench->Global->Ref()->Shunts[2]->GainFact, 1.0);
    // The calibration frequency is reset together with the factors while the run goes, and must
    // come back with them after the stop.
    EXPECT_DOUBLE_EQ(Bench->Global->MeasSet().CalFrequency, 0.0);
    // Both ways of storing are tried during the run, the page's own and the data module's. Neither
    // may write the reset factors into the file.
    P.StoreSettings();
    Bench->Global->SettingsChanged(true, 0);
    EXPECT_EQ(ReadBytes(Bench->Cfg()), Bytes);

    // Both buttons offer only "Stop Test " while the run goes; a tap stops it.
    for (TPanelButton* B : {P.bnShuntTest, P.bnCalibrationExt}) {
        EXPECT_EQ(B->GetCaptionOf(B->State()), "Stop Test ");
        EXPECT_FALSE(B->Popup());
    }
    // The tap goes through the button, not through a direct call, so it also covers what the
    // button does in its running state.
    P.bnCalibrationExt->Click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(P.IsRunning());
    EXPECT_TRUE(P.bnCalibrationExt->Popup()) << "the states 0 to 4 are offered again";
    EXPECT_FALSE(Bench->Datron.OutputOn());
    // Compared exactly: the stop must put back the saved numbers themselves, not values calculated
    // again.
    EXPECT_EQ(Bench->Factors(), Before);
    EXPECT_DOUBLE_EQ(Bench->Global->MeasSet().CalFrequency, 52.5);
    EXPECT_EQ(ReadBytes(Bench->Cfg()), Bytes);
    // The grid shows the restored values again.
    EXPECT_DOUBLE_EQ(P.sgCal->Cells(5, 3).toDouble(), Bench->Global->Ref()->Shunts[2]->GainFact);
}

TEST_F(CalibrationPage, PageClosedDuringARunHandsBackTheFactorsFromBefore)
{
    Bench->WriteSequence(true, ThreeRows());
    Bench->SetKnownFactors();
    const std::vector<double> Before = Bench->Factors();
    TJXCalibFrame& P = Bench->CreatePage();
    P.CalibrationClick(true, cbsCalibrationStart);
    ASSERT_TRUE(Bench->StepUntil(ssWaitMeas));
    // P refers to a destroyed page from here on, so the checks below use the bench only. The
    // destructor has to do what a stop does: output off, then factors and frequency back.
    Bench->Page.reset(); // the program ends
    EXPECT_FALSE(Bench->Datron.OutputOn());
    EXPECT_EQ(Bench->Factors(), Before);
    EXPECT_DOUBLE_EQ(Bench->Global->MeasSet().CalFrequency, 52.5);
    // The hook belongs to the page. Left in place, it would be called by a later store after the
    // page is gone.
    EXPECT_FALSE(Bench->Global->Main().HasStoreCalibrationHook());
}

TEST_F(CalibrationPage, RunThatEndsByItselfKeepsTheStoredFactorsUntilTheCalculationIsTaken)
{
    Bench->WriteSequence(true, ThreeRows());
    Bench->SetKnownFactors();
    TJXCalibFrame& P = Bench->CreatePage();
    // Writes the configuration with the known factors before the run starts, as the state that
    // must outlast it.
    P.StoreSettings();
    const QByteArray Bytes = ReadBytes(Bench->Cfg());
    P.CalibrationClick(true, cbsCalibrationStart);
    ASSERT_TRUE(Bench->RunToEnd());
    // In memory the defaults the run started with; in the file the old factors.
    EXPECT_DOUBLE_EQ(Bench->Global->Test()->Shunts[0]->GainFact, 1.0);
    // Unlike a stop, a normal end leaves the default factors in memory, because the results were
    // measured with them. Until a calculation is accepted, the page keeps the earlier factors for
    // each store.
    EXPECT_TRUE(P.KeepsStoredFactors());
    Bench->Global->SettingsChanged(true, 0);
    EXPECT_EQ(ReadBytes(Bench->Cfg()), Bytes);
}

// The calibrator's own faults as the program's adapter meets them on the bus
// (the run's handling of each fault is the run's tests'): the run stops with
// the output off and records no row of the broken-off one.
TEST_F(CalibrationPage, CalibratorFaultsOnTheBusStopTheRunWithTheOutputOff)
{
    // In the first case the device does not respond at all, in the second it is there but the
    // transfer fails. The page must tell the two apart in its message.
    struct TCase {
        const char* Name;
        TSimDeviceMode Mode;
        const char* Message;
    } Cases[] = {
        {"gone from the bus", sdAbsent, "The Datron4700 does not answer\r\nSequence aborted!"},
        {"every handshake stalls", sdFailing, "Setting the Datron4700 failed\r\nSequence aborted!"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Both cases share one bench, so everything the case before has changed is set back here.
        // The old page must be gone before CreatePage makes a new unit.
        Bench->Page.reset();
        Bench->Ui.Clear();
        Bench->Datron.SetMode(sdPresent);
        Bench->ReadingOverride.reset();
        Bench->WriteSequence(true, ThreeRows());
        TJXCalibFrame& P = Bench->CreatePage();
        P.CalibrationClick(true, cbsVerificationStart);
        // The fault is brought in only while the run waits for a measurement, so the start and the
        // first setting have succeeded and the calibrator is really in use.
        ASSERT_TRUE(Bench->StepUntil(ssWaitMeas));
        Bench->Datron.SetMode(C.Mode);
        if (C.Mode == sdFailing)
            Bench->ReadingOverride = 0.0; // the reading is off: the current is set again
        // 200 steps are 40 s on the manual clock, so the run has to give up within that time.
        ASSERT_TRUE(Bench->RunToEnd(200));
        EXPECT_FALSE(P.IsRunning());
        EXPECT_TRUE(Bench->Messages().contains(QString::fromUtf8(C.Message))) << Bench->Messages().join("|").toStdString();
        // Asks the program's own adapter and not the model, because a device that does not answer
        // cannot be switched off over the bus any more.
        EXPECT_FALSE(P.Datron4700->GetPowerOn()) << "the program holds the output off";
        EXPECT_EQ(P.sgMeasExt->RowCount(), 2) << "no row from a run that broke off";
        EXPECT_EQ(Bench->Global->Main().CalibrationMode(), jx::instrument::calOff);
    }
}

TEST_F(CalibrationPage, DatronStartWithoutBoardIsRefused)
{
    Bench->WriteSequence(true, ThreeRows());
    Bench->SetKnownFactors();
    // Saved before the page exists, to show that a refused start changes neither the factors nor
    // the frequency.
    const std::vector<double> Before = Bench->Factors();
    // The board is taken away before the page is created, so that the page comes up with both
    // captions empty.
    SetGpibBoard(nullptr); // the default: no board
    TJXCalibFrame& P = Bench->CreatePage();
    EXPECT_EQ(P.bnIEEE488->Caption(), "");
    EXPECT_EQ(P.bnDatronPresent->Caption(), "");
    P.CalibrationClick(true, cbsCalibrationStart);
    EXPECT_FALSE(P.IsRunning());
    EXPECT_TRUE(Bench->Messages().contains("Sorry no Datron4700 is connected"));
    // A calibration that did not start leaves the factors as they were.
    EXPECT_EQ(Bench->Factors(), Before);
    EXPECT_DOUBLE_EQ(Bench->Global->MeasSet().CalFrequency, 52.5);
    EXPECT_FALSE(P.KeepsStoredFactors());
    // Puts the bench's board back; ShowDatronState then has to find it without a new page.
    SetGpibBoard(&Bench->Board);
    P.ShowDatronState();
    EXPECT_EQ(P.bnIEEE488->Caption(), "IEEE 488  Present");
    EXPECT_EQ(P.bnDatronPresent->Caption(), "Datron  Present");
}

TEST_F(CalibrationPage, RowAboveFullScaleIsReportedAndNotDriven)
{
    // The limit of reference shunt 2 with gain 0. Three times this value is too high for the row,
    // whatever the test shunt would allow.
    const double FS = Bench->FullScale(true, 2, 0);
    // The same text goes into the row, the expected message and the command that must not appear,
    // so all three agree to the digit.
    const QString Big = QString::number(FS * 3, 'g', 3);
    QStringList Rows = ThreeRows().mid(0, 1);
    Rows.prepend(Big + " A;50 Hz;2;0;0;0;0;0;A");
    Bench->WriteSequence(true, Rows);
    TJXCalibFrame& P = Bench->CreatePage();
    P.CalibrationClick(true, cbsVerificationStart);
    ASSERT_TRUE(Bench->RunToEnd());
    bool Reported = false;
    for (const QString& M : Bench->Messages())
        Reported |= M.startsWith("Test Current " + Big + " too high for Range 2 Gain 0");
    EXPECT_TRUE(Reported) << Bench->Messages().join("|").toStdString();
    // The message alone is not enough: the log must also show that the current never went to the
    // calibrator.
    for (const QByteArray& L : Bench->Datron.Lines())
        EXPECT_NE(L, "F3R0M" + Big.toLatin1() + "=");
    // The header and one result, that of the second row. The refused row leaves neither a result
    // nor a gap.
    EXPECT_EQ(P.sgMeasExt->RowCount(), 2);
    EXPECT_DOUBLE_EQ(P.sgMeasExt->Cells(1, 1).toDouble(), Currents[0]) << "the next row ran";
}

// Reading the calibration grid back: a cell that does not read keeps the present value.
TEST_F(CalibrationPage, CalibrationGridReadsBackWhatReads)
{
    TJXCalibFrame& P = Bench->CreatePage();
    auto& Sh = *Bench->Global->Ref()->Shunts[1];
    auto& Gn = *Bench->Global->Test()->Gains[0];
    const double OldPhase = Sh.Phase;
    ASSERT_EQ(P.sgCal->Cells(0, 2), "Ref.Shunts[1]");
    // The grid lists the reference shunts, the reference gains, the test shunts and then the test
    // gains, with the header in row 0. Reference shunt 1 is therefore in row 2, and the first test
    // gain follows after the three groups before it.
    const int GainRow = 1 + int(Bench->Global->Ref()->Shunts.size() + Bench->Global->Ref()->Gains.size() +
                                Bench->Global->Test()->Shunts.size());
    ASSERT_EQ(P.sgCal->Cells(0, GainRow), "Test.Gains[0]");
    P.sgCal->SetCells(5, 2, "1.0025");
    // Does not read as a number, so the phase must stay at OldPhase while the factor in the same
    // row is taken over.
    P.sgCal->SetCells(6, 2, "n/a");
    P.sgCal->SetCells(6, GainRow, "0.01");
    P.StoreCalFactors();
    EXPECT_DOUBLE_EQ(Sh.GainFact, 1.0025);
    EXPECT_DOUBLE_EQ(Sh.Phase, OldPhase);
    // The grid shows the phase in degrees and the sensor keeps radians: 0.01 degrees become about
    // 0.0001745.
    EXPECT_NEAR(Gn.Phase, 0.01 * M_PI / 180, 1e-15);
}

// On a touch screen a cell is edited on the keypad, with the column's header and unit.
TEST_F(CalibrationPage, TouchEditingUsesTheKeypadWithTheColumnsUnit)
{
    // In the calibration grid the typed text becomes a plain number in the base unit, so "2.5
    // mOhm" gives 0.0025. The sequence grids keep the text with its unit.
    struct TCase {
        const char* Name;
        int Grid; // 0 calibration grid, 1 intern sequence, 2 datron sequence
        int Col;
        const char* Caption;
        const char* Unit;
        const char* Typed;
        const char* Cell;
    } Cases[] = {
        {"shunt value", 0, 1, "Shunt[Ohm]", "Ohm", "2.5 mOhm", "0.0025"},
        {"inductance", 0, 2, "Ls[H]", "H", "1 µH", "1E-6"},
        {"factor", 0, 5, "Factor", "", "1.0001", "1.0001"},
        {"test voltage", 1, 0, "TestVolt", "V", "10 V", "10 V"},
        {"test current", 2, 0, "TestCurr", "A", "0.5 A", "0.5 A"},
        {"frequency", 2, 1, "Frequency", "Hz", "60 Hz", "60 Hz"},
        {"index", 2, 2, "Ref Shunt", "", "3", "3"},
    };
    TJXCalibFrame& P = Bench->CreatePage();
    // TouchOperation is shared by the whole program, so it is put back at the end. The checks in
    // between use EXPECT, which does not leave the test, so the restoring line is reached.
    const bool Old = jx::platform::TouchOperation;
    jx::platform::TouchOperation = true;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFStringGrid* G = C.Grid == 0 ? P.sgCal : C.Grid == 1 ? P.sgSeq : P.sgSeqExt;
        QString Caption, Unit;
        // Stands in for the keypad: it notes the caption and unit offered, enters the typed text
        // and returns true for OK. It refers to locals of this loop pass, so each pass installs
        // its own.
        P.OnKeypad = [&](const QString& ACaption, const QString& AUnit, QString& AValue) {
            Caption = ACaption;
            Unit = AUnit;
            AValue = QString::fromUtf8(C.Typed);
            return true;
        };
        P.CellClick(G, G->model()->index(1, C.Col));
        EXPECT_EQ(Caption, QString::fromUtf8(C.Caption));
        EXPECT_EQ(Unit, QString::fromUtf8(C.Unit));
        EXPECT_EQ(G->Cells(C.Col, 1), QString::fromUtf8(C.Cell));
    }
    // Cancelled: the cell stays.
    P.OnKeypad = [](const QString&, const QString&, QString& AValue) {
        // A value is written although the entry is cancelled. The page has to go by the result
        // false and ignore the text.
        AValue = "7";
        return false;
    };
    P.CellClick(P.sgSeqExt, P.sgSeqExt->model()->index(1, 3));
    EXPECT_NE(P.sgSeqExt->Cells(3, 1), "7");
    jx::platform::TouchOperation = Old;
    // Taken over by the sensor and the sequence file.
    EXPECT_DOUBLE_EQ(Bench->Global->Ref()->Shunts[0]->Shunt, 0.0025);
    // No store was called here, so the edits must have been written to the sequence file as they
    // were made.
    EXPECT_TRUE(ReadBytes(Bench->ConfigFolder() + "/TestSequence extern.csv").contains("0.5 A;60 Hz;3;"));
}

TEST_F(CalibrationPage, DefaultValuesOnlyAfterConfirmation)
{
    Bench->SetKnownFactors();
    const std::vector<double> Before = Bench->Factors();
    TJXCalibFrame& P = Bench->CreatePage();
    Bench->Ui.Clear(); // the start-up's own messages
    // The first click is cancelled and must leave each factor as it was; the second is confirmed.
    Bench->Ui.QueueResult(mrCancel);
    P.bnCalDefaultClick();
    ASSERT_EQ(Bench->Ui.QuestionCount(), 1) << Bench->Messages().join("|").toStdString();
    EXPECT_EQ(Bench->Ui.LastQuestion().Text,
              "Attention\r\n***********\r\nDo you want to use Default Values?\r\nAll Values are overridden.\r\n"
              "Calibration has to be done again!");
    EXPECT_EQ(Bench->Factors(), Before);
    Bench->Ui.QueueResult(mrOk);
    P.bnCalDefaultClick();
    EXPECT_DOUBLE_EQ(Bench->Global->Ref()->Shunts[2]->GainFact, 1.0);
    EXPECT_DOUBLE_EQ(Bench->Global->Test()->Gains[3]->Phase, 0.0);
    // Written as "1" without decimals. Row 3 is reference shunt 2, as the shunts start in row 1.
    EXPECT_EQ(P.sgCal->Cells(5, 3), "1") << "the grid shows the defaults";
}

TEST_F(CalibrationPage, CheckDatronNamesTheAddressWhenNoneAnswers)
{
    TJXCalibFrame& P = Bench->CreatePage();
    // The calibrator vanishes after the page was created with it present, so the check button has
    // to ask the bus again and not rely on what was found at the start.
    Bench->Datron.SetMode(sdAbsent);
    P.bnDatronCheckClick();
    EXPECT_TRUE(Bench->Messages().contains("Please check Address of Datron \r\nAddress must be 3"));
    EXPECT_EQ(P.bnDatronPresent->Caption(), "");
    Bench->Datron.SetMode(sdPresent);
    Bench->Ui.Clear();
    P.bnDatronCheckClick();
    // A successful check is silent and only changes the captions.
    EXPECT_EQ(Bench->Ui.QuestionCount(), 0);
    EXPECT_EQ(P.bnDatronActivate->Caption(), "Datron  Remote");
    // The calibrator is in remote after the check, so this button returns it to local, and the
    // empty caption shows that.
    P.bnDatronActivateClick();
    EXPECT_EQ(P.bnDatronActivate->Caption(), "") << "set to local";
    EXPECT_FALSE(Bench->Datron.OutputOn());
}

// The fields show degrees, percent and seconds; the data module keeps radians, fractions and ms.
TEST_F(CalibrationPage, FieldsAndDataInTheirUnits)
{
    TJXCalibFrame& P = Bench->CreatePage();
    // Typed in the units of the fields: 0.5 degrees must arrive as about 0.0087266 rad, 25 percent
    // as 0.25, and 2.5 s as 2500 ms.
    P.edClearRange->setText("0.5");
    P.edMinStdDev->setText("0.01");
    P.edMinAccCount->setText("25");
    P.edAvgDeep->setText("40");
    P.edIntWaitTime->setText("2.5");
    P.edRSV->setText("0.07");
    P.edCnx->setText("1.5E-11");
    P.edCableCap[0]->setText("33");
    P.FieldsToData();
    const auto& R = *WorkingRecordOf(Bench->Global);
    EXPECT_NEAR(R.AvgClearRange[0], 0.5 * M_PI / 180, 1e-15);
    EXPECT_NEAR(R.AvgMinStdDev[0], 0.01 * M_PI / 180, 1e-15);
    EXPECT_DOUBLE_EQ(R.AvgMinAccCount[0], 0.25);
    EXPECT_EQ(R.AvgDeep[0], 40);
    EXPECT_EQ(P.Run().IntWaitTime, 2500u);
    // Only one Rsv field was filled in, and the value has to reach both sensors.
    EXPECT_DOUBLE_EQ(Bench->Global->Test()->Rsv(), 0.07) << "the test sensor takes the reference's Rsv";
    EXPECT_DOUBLE_EQ(Bench->Global->MeasSet().Cnx, 1.5e-11);
    EXPECT_DOUBLE_EQ(R.CableParams[0].CapCoating, 33);
    // DataToFields has to overwrite this text with the stored value. The two checks that follow
    // also show that radians and fractions convert back to the numbers typed.
    P.edClearRange->setText("junk");
    P.DataToFields();
    EXPECT_DOUBLE_EQ(P.edClearRange->text().toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(P.edMinAccCount->text().toDouble(), 25);
}

// The cycle writes the working record on its own thread: the fields read it under the
// record's lock, so they show the record as the cycle leaves it, never half-way.
TEST_F(CalibrationPage, FieldsReadTheWorkingRecordUnderItsLock)
{
    TJXCalibFrame& P = Bench->CreatePage();
    jx::signal::TJXResultsExt& R = *WorkingRecordOf(Bench->Global);
    // The record keeps separate averaging values for UST connections and for the others, at index
    // 0 and 1. The thread has to write to the one that the page shows.
    const int k = TFWGlobal::IsUSTConnection(Bench->Global->ActConnection()) ? 0 : 1;
    // Makes sure that the other thread holds the lock before the page reads. Without this,
    // DataToFields could run first and show the old values.
    std::promise<void> Locked;
    std::thread Cycle([&] {
        std::lock_guard<jx::signal::TJXResultsExt> L(R);
        Locked.set_value();
        // Keeps the lock for a while with the old values still in place. A reader that did not
        // wait for the lock would pick those up.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        R.AvgDeep[k] = 77;
        R.CableParams[1].ResCoating = 4.5;
    });
    Locked.get_future().wait();
    P.DataToFields();
    // The thread must be joined before its object is destroyed, otherwise the program is
    // terminated.
    Cycle.join();
    EXPECT_DOUBLE_EQ(P.edAvgDeep->text().toDouble(), 77);
    EXPECT_DOUBLE_EQ(P.edCableRes[1]->text().toDouble(), 4.5);
}

// The page's settings and its sequence files live beside the configuration file.
TEST_F(CalibrationPage, SettingsAndSequenceFilesBesideTheConfiguration)
{
    {
        TJXCalibFrame& P = Bench->CreatePage();
        P.edExtWaitTime->setText("4.5");
        P.PageControl1->setCurrentIndex(ctSeqDatron);
        P.sgSeqExt->SetCells(0, 1, "0.02 A");
        // The test marks the grid as modified itself, so that the store below has an edit to
        // write.
        P.sgSeqExt->SetModified(true);
        P.StoreSettings();
    }
    TMemIniFile Ini(Bench->Cfg());
    // The field holds seconds and the file milliseconds: 4.5 becomes 4500.
    EXPECT_EQ(Ini.ReadInteger("JXCalibration", "ExtWaitTime", 0), 4500);
    EXPECT_EQ(Ini.ReadInteger("JXCalibration", "PageIndex", 0), int(ctSeqDatron));
    const QByteArray Seq = ReadBytes(Bench->ConfigFolder() + "/TestSequence extern.csv");
    EXPECT_TRUE(Seq.startsWith("TestCurr;Frequency;Ref Shunt;")) << Seq.toStdString();
    EXPECT_TRUE(Seq.contains("0.02 A;")) << Seq.toStdString();
    // The first page must be gone before the second is created. The new one can then know the
    // values only from the files.
    Bench->Page.reset();
    TJXCalibFrame& Q = Bench->CreatePage();
    EXPECT_EQ(Q.Run().ExtWaitTime, 4500u);
    EXPECT_EQ(Q.PageControl1->currentIndex(), int(ctSeqDatron));
    EXPECT_EQ(Q.sgSeqExt->Cells(0, 1), "0.02 A");
}

// ---- a child killed during a run -------------------------------------------------------------

// The child: runs a datron calibration in the folder it is given, stores the configuration
// mid-run, says so and waits to be killed.
TEST(CalibrationPageChild, DISABLED_RunUntilKilled)
{
    // The parent passes its folder in this variable. Without it the test skips itself, so a run of
    // all disabled tests does not start a calibration by accident.
    const QString Root = qEnvironmentVariable("JX_CALIB_CHILD_ROOT");
    if (Root.isEmpty())
        GTEST_SKIP() << "runs only as the child of KilledChildLeavesTheStoredFactors";
    TCalibBench B(Root);
    // Loads the configuration that the parent has stored, so the run begins with the known
    // factors.
    B.CreateFW();
    TJXCalibFrame& P = B.CreatePage();
    P.CalibrationClick(true, cbsCalibrationStart);
    ASSERT_TRUE(B.StepUntil(ssWaitMeas));
    // Both kinds of store happen during the run and before the parent is told, so the kill comes
    // after the file was written with the reset factors in memory.
    P.StoreSettings();
    B.Global->SettingsChanged(true, 0);
    std::fprintf(stderr, "CALIB RUNNING\n");
    // The parent waits for this text, so it must leave the process at once.
    std::fflush(stderr);
    // Keeps the run going for at least a minute of real time, 600 passes of 100 ms. If the kill
    // never comes, the child still ends by itself.
    for (int i = 0; i < 600; ++i) {
        B.Step();
        QThread::msleep(100);
    }
}

TEST_F(CalibrationPage, KilledChildLeavesTheStoredFactors)
{
    Bench->WriteSequence(true, ThreeRows());
    Bench->SetKnownFactors();
    Bench->Global->StoreSettings();
    // The values as the configuration gives them back. The old bench goes first: its clock,
    // dialogue and board overrides are undone in the reverse order of their installation.
    Bench.reset();
    // A value can change slightly when it is written as text and read again. Before is therefore
    // taken from a bench that has loaded the file, as the last bench in this test does.
    Bench = std::make_unique<TCalibBench>(Tmp.Path());
    Bench->CreateFW();
    const std::vector<double> Before = Bench->Factors();
    const QString Cfg = Bench->Cfg();
    Bench->CreatePage().StoreSettings(); // the page's own section, as the child writes it
    Bench.reset(); // the child takes the folder
    // Read after the bench has gone, so whatever it wrote while closing is already part of the
    // expected bytes.
    const QByteArray Bytes = ReadBytes(Cfg);
    // Forked by the test's own code, so that the thread checker keeps seeing this process.
    jx::testsupport::TForkedChild Child;
    // The child is this same test program, limited to the one disabled test. The offscreen
    // platform lets it create its page without a display.
    ASSERT_TRUE(Child.Start(QCoreApplication::applicationFilePath(),
                            {"--gtest_filter=CalibrationPageChild.DISABLED_RunUntilKilled",
                             "--gtest_also_run_disabled_tests"},
                            {{"JX_CALIB_CHILD_ROOT", Tmp.Path()}, {"QT_QPA_PLATFORM", "offscreen"}}));
    ASSERT_TRUE(Child.WaitForText("CALIB RUNNING", 60000)) << Child.ErrorOutput().toStdString();
    // SIGKILL cannot be caught, so no destructor of the child runs and nothing is handed back.
    // Only what is in the file can bring the old factors back.
    ASSERT_TRUE(Child.Kill(SIGKILL, 30000));

    EXPECT_EQ(ReadBytes(Cfg), Bytes);
    Bench = std::make_unique<TCalibBench>(Tmp.Path());
    Bench->CreateFW();
    EXPECT_EQ(Bench->Factors(), Before);
    EXPECT_DOUBLE_EQ(Bench->Global->MeasSet().CalFrequency, 52.5);
}

} // namespace

namespace {
// Skipped unless the environment names a folder. A verification run comes first, so that the
// result tabs have something to show, and each tab handles its events before the picture is taken.
TEST_F(CalibrationPage, ScreenshotsOfTheTabsWhenAsked)
{
    const QString Dir = qEnvironmentVariable("JX_SCREENSHOT_DIR");
    if (Dir.isEmpty())
        GTEST_SKIP() << "set JX_SCREENSHOT_DIR to write pictures of the calibration page";
    Bench->WriteSequence(true, ThreeRows());
    TJXCalibFrame& P = Bench->CreatePage();
    P.CalibrationClick(true, cbsVerificationStart);
    ASSERT_TRUE(Bench->RunToEnd());
    P.resize(800, 480);
    P.show();
    for (int i = 0; i < P.PageControl1->count(); ++i) {
        P.PageControl1->setCurrentIndex(i);
        QCoreApplication::processEvents();
        EXPECT_TRUE(P.grab().save(Dir + QStringLiteral("/calib%1.png").arg(i)));
    }
}
} // namespace

// Values kept in other units show readable digits, with their SI unit where
// they have one; a field the user did not touch stores its value unchanged.
TEST_F(CalibrationPage, FieldsShowReadableNumbersAndKeepUntouchedValues)
{
    TJXCalibFrame& P = Bench->CreatePage();
    auto& G = *Bench->Global;
    auto& R = *WorkingRecordOf(G);
    // 0.07 rad is 4.010705 degrees, shown as 4.0107. Read back, that text would give about
    // 0.0699999, so an untouched field must keep the stored value and not convert its own text.
    R.AvgClearRange[0] = 0.07;
    R.AvgMinStdDev[0] = 0.001;
    // Shown with a unit prefix as "123.45 pF"; in the same way the 0.02 set below must appear as
    // 20 milliohm.
    G.MeasSettings().SetRefComponent(jx::signal::capIntern, 1.2345e-10);
    G.Ref()->SetRsv(0.02);
    G.MeasSettings().SetCnx(1e-11);
    P.DataToFields();
    const struct {
        QLineEdit* E;
        const char* Text;
    } Cases[] = {
        {P.edClearRange, "4.0107"},
        {P.edMinStdDev, "0.0572958"},
        {P.edIntCnValue, "123.45 pF"},
        {P.edRSV, "20 m\u03a9"},
        {P.edCnx, "10 pF"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(C.E->text(), QString::fromUtf8(C.Text)) << C.E->objectName().toStdString();
        // The text also has to be narrow enough, at most 120 pixels in the field's own font.
        EXPECT_LE(C.E->fontMetrics().horizontalAdvance(C.E->text()), 120) << C.E->objectName().toStdString();
    }
    // No field was edited since DataToFields, so this store must not change any of the values by
    // rounding.
    P.FieldsToData();
    EXPECT_DOUBLE_EQ(R.AvgClearRange[0], 0.07);
    EXPECT_DOUBLE_EQ(R.AvgMinStdDev[0], 0.001);
    EXPECT_DOUBLE_EQ(G.GetCalcSettings().RefComponent[jx::signal::capIntern], 1.2345e-10);
    EXPECT_DOUBLE_EQ(G.Ref()->Rsv(), 0.02);
    // What the user types is read with or without its unit.
    P.edIntCnValue->setText("100 pF");
    // A plain number is taken in the base unit, here farad, while "100 pF" above is converted by
    // its prefix to 1e-10.
    P.edCnx->setText("2E-11");
    P.FieldsToData();
    EXPECT_NEAR(G.GetCalcSettings().RefComponent[jx::signal::capIntern], 1e-10, 1e-22);
    EXPECT_DOUBLE_EQ(G.MeasSet().Cnx, 2e-11);
}

// The page on a fake of its unit, without the data module: the fields show what the unit
// reports and hand the edits back through it.
namespace {

// Stands in for the data module behind a run. It has two real sensor objects, while the setters
// for mode, ranges and source do nothing. Calls that matter to the tests are written to Log.
class TFakeRunUnit : public ICalibRunUnit {
public:
    TCurrentSensor Ref{"Ref", 4, 4}, Test{"Test", 4, 4};
    QStringList Log;
    TCurrentSensor& RefSensor() override { return Ref; }
    TCurrentSensor& TestSensor() override { return Test; }
    jx::signal::RJXgDResults Values() const override { return {}; }
    void AssignTgAverage(std::initializer_list<jx::signal::TRunningAverage*>) const override {}
    int TgAverageDepth() const override { return 10; }
    void SetCalibrationMode(TCalibrationMode) override {}
    void SetOpMode(TFWOPMode) override {}
    void SetEnableAutoRange(bool) override {}
    void SetUseADCCompensation(bool) override {}
    void SetInverseSignal(bool) override {}
    void DefaultSensorValues(TResetSensorMode, bool) override { Log << QStringLiteral("DefaultSensorValues"); }
    // Only a change that asks for storing is logged; a plain notice leaves no trace.
    void SettingsChanged(bool AStore, int) override
    {
        if (AStore)
            Log << QStringLiteral("Store settings");
    }
    void ResetAverages() override {}
    void SetHWRanges() override {}
    double ADCFullScale() const override { return 1 << 23; }
    double ADCMaxVolt() const override { return 10; }
    double CalFrequency() const override { return 52.5; }
    void SetCalFrequency(double) override {}
    void SetOnStoreCalibration(std::function<void(jx::platform::TCustomIniFile&)>) override {}
    // Without a source of its own, the voltage, frequency and gain calls have nothing to drive.
    bool HasACSource() const override { return false; }
    void SetSourceVoltage(double) override {}
    void SetSourceFrequency(double) override {}
    void SetSourceGains(TFWGains, TFWGains) override {}
    double SourceVoltage() const override { return 0; }
    double SourceFrequency() const override { return 0; }
};

// Keeps the page's settings in plain fields that a test can set beforehand and read afterwards.
// Its store calls go into the log of the run unit, so one list shows them all in their order.
class TFakePageUnit : public ICalibPageUnit {
public:
    TFakeRunUnit Run;
    QString Cfg;
    TAveragingSetup Setup[2]; // the family's average, the mixed record's
    bool MinMax = false;
    double CnxValue = 2e-12, Ofs = 0.001, Cn = 1e-10;
    ICalibRunUnit& RunUnit() override { return Run; }
    QString ConfigFileName() const override { return Cfg; }
    bool IsZavra() const override { return true; }
    // The flag serves directly as the index: false reads Setup[0], true reads Setup[1].
    TAveragingSetup AveragingSetup(bool AMixed) const override { return Setup[AMixed]; }
    void SetAveragingSetup(bool AMixed, const TAveragingSetup& S) override { Setup[AMixed] = S; }
    bool PhaseAverageInfo(bool, TPhaseAverageInfo&) const override { return false; }
    bool MixedPhiSensor() const override { return false; }
    bool MinMaxCalcPerPeriod() const override { return MinMax; }
    void SetMinMaxCalcPerPeriod(bool A) override { MinMax = A; }
    double Cnx() const override { return CnxValue; }
    void SetCnx(double A) override { CnxValue = A; }
    double ADCOfsCompensation() const override { return Ofs; }
    void SetADCOfsCompensation(double A) override { Ofs = A; }
    double InternalCn() const override { return Cn; }
    void SetInternalCn(double A) override { Cn = A; }
    void StoreSettings() override { Run.Log << QStringLiteral("StoreSettings"); }
    // Reports success, so the page follows the path on which the factory copy was written.
    bool SaveToFactorySettings() override
    {
        Run.Log << QStringLiteral("SaveToFactorySettings");
        return true;
    }
};

// Creates no page. Each test makes its own as a local, which is destroyed before the unit, the
// board and the dialogues that it uses.
class CalibrationPageOnAFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.IsValid());
        Unit.Cfg = Tmp.File("JX6105a.cfg");
        Unit.Setup[0].Deep = 20;
        // Half a degree in radians, so the field must show 0.5.
        Unit.Setup[0].ClearRange = 0.5 * M_PI / 180;
        Unit.Setup[0].Cable[2].ResCoating = 3.5;
        // Differs from the 20 of the other setup, so the field shows which of the two was read.
        Unit.Setup[1].Deep = 70;
    }
    jx::testsupport::TTempDir Tmp;
    TManualClock Clock{100000, 46000.5};
    TClockOverride ClockGuard{Clock};
    TScriptedUiServices Ui;
    TUiServicesOverride UiGuard{Ui};
    TSimGpibBoard Board;
    TGpibBoardOverride BoardGuard{Board};
    TFakePageUnit Unit;
};

} // namespace

TEST_F(CalibrationPageOnAFake, FieldsShowTheUnitsSetupAndHandTheEditsBack)
{
    TJXCalibFrame P(nullptr, Unit);
    P.DataToFields();
    EXPECT_DOUBLE_EQ(P.edAvgDeep->text().toDouble(), 20);
    EXPECT_DOUBLE_EQ(P.edClearRange->text().toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(P.edCableRes[2]->text().toDouble(), 3.5);
    // Switches the fields to the second setup. DataToFields is called by hand to show its values.
    P.cbMixed->setChecked(true);
    P.DataToFields();
    EXPECT_DOUBLE_EQ(P.edAvgDeep->text().toDouble(), 70) << "the mixed record's average";
    // Switched back before the edits, so that they go to Setup[0]. Setup[1] is checked for its old
    // value at the end.
    P.cbMixed->setChecked(false);
    P.DataToFields();
    P.edAvgDeep->setText("0");
    P.edCableCap[4]->setText("12");
    P.edRSV->setText("0.07");
    P.edIntCnValue->setText("1.5"); // no capacitor of 1.5 F: kept as it was
    P.cbMinMaxPP->setChecked(true);
    // Removes what creating and filling the page has logged, so the entry found below comes from
    // FieldsToData.
    Unit.Run.Log.clear();
    P.FieldsToData();
    // The typed 0 is raised to 1, as an average needs at least one value.
    EXPECT_DOUBLE_EQ(Unit.Setup[0].Deep, 1) << "at least one value";
    EXPECT_DOUBLE_EQ(Unit.Setup[0].Cable[4].CapCoating, 12);
    EXPECT_DOUBLE_EQ(Unit.Setup[1].Deep, 70) << "the mixed record's average stays";
    EXPECT_DOUBLE_EQ(Unit.Run.Test.Rsv(), 0.07) << "the test sensor takes the reference's Rsv";
    // The implausible 1.5 was refused and the old 1e-10 stays, while the other edits made at the
    // same time are taken over.
    EXPECT_DOUBLE_EQ(Unit.Cn, 1e-10);
    EXPECT_TRUE(Unit.MinMax);
    EXPECT_TRUE(Unit.Run.Log.contains(QStringLiteral("Store settings")));
}

TEST_F(CalibrationPageOnAFake, SaveStoresTheConfigurationAndTheFactoryCopy)
{
    TJXCalibFrame P(nullptr, Unit);
    // Cleared after the page is created, so that both entries can only come from the click. The
    // test asks for both but not for their order.
    Unit.Run.Log.clear();
    P.bnSaveCalClick();
    EXPECT_TRUE(Unit.Run.Log.contains(QStringLiteral("StoreSettings")));
    EXPECT_TRUE(Unit.Run.Log.contains(QStringLiteral("SaveToFactorySettings")));
}
