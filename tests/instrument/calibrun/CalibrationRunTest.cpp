// The calibration run without a widget: a fake unit (two real sensors, the
// readings it would give for what is driven, each with an error per shunt or
// gain stage), a fake calibrator (commands as a log, faults on demand), a
// fake page (sequence rows and results tables in memory), the manual clock and
// scripted questions. The results tables go to the real factor calculation.
#include "instrument/CalibrationRun.h"

#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScriptedUiServices.h"

#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <gtest/gtest.h>

namespace {

using namespace jx::instrument;
using jx::instrument::TCurrentSensor;
using jx::platform::mrOk;
using jx::platform::mrYes;
using jx::signal::RJXgDResults;
using jx::signal::TRunningAverage;
namespace ins = jx::instrument;

// Board and Answers are separate faults: Present needs both, Active asks for Answers alone. The
// setters take over and log the value even with Fails set and report the failure through their
// result, so a test sees what was tried. Assigning a fresh object clears the faults and the log in
// one go.
class TFakeCalibrator : public ICalibrator {
public:
    bool Board = true;    // the GPIB board is there
    bool Answers = true;  // the calibrator answers on the bus
    bool Fails = false;   // every setting fails to go out
    bool IsActive = false, Remote = true, Power = false;
    double Current = 0, Freq = 50;
    QStringList Log;

    // The current at its terminals.
    double Out() const { return Power ? Current : 0.0; }

    bool Present() override { return Board && Answers; }
    bool Active() override { return Answers; }
    // The log notes the request, IsActive the outcome: without an answer on the bus the log gains
    // "active" while IsActive stays false.
    void SetActive(bool A) override
    {
        IsActive = A && Answers;
        Log << (A ? QStringLiteral("active") : QStringLiteral("inactive"));
    }
    void SetRemoteActive(bool A) override { Remote = A; }
    bool SetACCurrent(double A) override
    {
        Current = A;
        Log << QStringLiteral("I %1").arg(A);
        return !Fails;
    }
    bool SetFrequency(double Hz) override
    {
        Freq = Hz;
        Log << QStringLiteral("F %1").arg(Hz);
        return !Fails;
    }
    bool SetPowerOn(bool On) override
    {
        // A repeated request for the same state is left out of the log, so a run over three rows
        // shows a single "on", although the current is logged at each setting.
        if (On != Power)
            Log << (On ? QStringLiteral("on") : QStringLiteral("off"));
        Power = On;
        return !Fails;
    }
    double ACCurrent() const override { return Current; }
    double Frequency() const override { return Freq; }
    int Address() const override { return 3; }
};

// Keeps what the run sets and computes the readings from it, which closes the loop: the run drives
// the calibrator or the source and picks shunts or gains, and Values answers with that drive plus
// the error of the element picked. Cal is a reference, so the calibrator must outlive the unit;
// giving the same object a new state keeps the reference valid.
class TFakeUnit : public ICalibRunUnit {
public:
    // Shunts of 100, 10, 1 and 0.1 ohm (full scale 25 mA .. 25 A at gain 1), gains 1, 2, 5, 10.
    TCurrentSensor Ref{"Ref", 4, 4}, Test{"Test", 4, 4};
    TFakeCalibrator& Cal;
    TRunningAverage Tg{5, 0.001};
    bool HasTg = true;
    bool Source = true;
    double SourceU = 0, SourceF = 55;
    ins::TFWGains GainRef = ins::gnGain1, GainTest = ins::gnGain1;
    // Relative reading errors per shunt (datron) or gain stage (intern).
    std::map<int, double> RefError, TestError;
    double Phi = 0.0002;
    // The share of what is driven that reaches the inputs (0: the voltage is lost).
    double Delivered = 1.0;
    // A current that flows whatever is driven.
    std::optional<double> StrayCurrent;

    // These start values are not the ones a run works with, auto range on for example, so a change
    // made by the run shows.
    ins::TCalibrationMode Mode = ins::calOff;
    ins::TFWOPMode Op = ins::opMeasure;
    bool AutoRange = true, ADCCompensation = true, Inverse = true;
    // Neither 0, which a calibration sets while it runs, nor the 50 Hz of the datron rows, so a
    // restored value can be told from both.
    double CalFreq = 52.5;
    // Installed by the run to write the factors from before a calibration into the configuration;
    // empty again once the run lets go of them.
    std::function<void(jx::platform::TCustomIniFile&)> Hook;
    int ResetCount = 0, StoresAsked = 0, HWRangesSet = 0;
    QList<double> VoltagesSet;

    explicit TFakeUnit(TFakeCalibrator& ACal) : Cal(ACal)
    {
        // With 2.5 V at the converter a shunt of 100 ohm carries at most 0.025 A, one of 0.1 ohm
        // 25 A. Index k means the same value in both sensors, and the names S0 to S3 turn up in
        // the status text.
        const double Shunts[] = {100, 10, 1, 0.1}, Gains[] = {1, 2, 5, 10};
        for (auto* S : {&Ref, &Test}) {
            for (int k = 0; k < 4; ++k) {
                S->Shunts[size_t(k)]->Shunt = Shunts[k];
                S->Shunts[size_t(k)]->Name = QStringLiteral("S%1").arg(k);
                S->Gains[size_t(k)]->GainInit = Gains[k];
            }
        }
    }
    static double Err(const std::map<int, double>& M, int K)
    {
        // A lookup by find leaves the map as it is; operator[] would add an entry and does not
        // compile on a const map.
        const auto It = M.find(K);
        return It == M.end() ? 0.0 : It->second;
    }
    // Distinct factors and phases in every element.
    void SetKnownFactors()
    {
        // Rises by 0.0003 per element through reference shunts, reference gains, test shunts and
        // test gains. Reference shunt 1 gets 1.0013 with phase 0.00013, the last test gain 1.0055;
        // none is 1, so a reset is visible at each element.
        double f = 1.001;
        for (auto* S : {&Ref, &Test}) {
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
    }
    std::vector<double> Factors() const
    {
        // Factor and phase alternate, in the order SetKnownFactors fills them. Index 2 is
        // therefore the factor of reference shunt 1, and the test sensor starts at index 16.
        std::vector<double> V;
        for (auto* S : {&Ref, &Test}) {
            for (auto& E : S->Shunts)
                V.insert(V.end(), {E->GainFact, E->Phase});
            for (auto& E : S->Gains)
                V.insert(V.end(), {E->GainFact, E->Phase});
        }
        return V;
    }

    TCurrentSensor& RefSensor() override { return Ref; }
    TCurrentSensor& TestSensor() override { return Test; }
    RJXgDResults Values() const override
    {
        // With the mode off the result keeps its default values, so the run has to set a mode
        // before it gets readings.
        RJXgDResults V;
        if (Mode == ins::calIntern) {
            // URefSensorEff is the voltage without an error, the two values below carry the error
            // of the stage. The gain enumeration serves as the map's key: gnGain2 is 1 and gnGain5
            // is 2, as the intern test relies on.
            const double U = SourceU * Delivered;
            V.URefSensorEff = U;
            V.URefSensorEff1st = U * (1 + Err(RefError, int(GainRef)));
            V.UTestSensorEff1st = U * (1 + Err(TestError, int(GainTest)));
            V.PhiSensorCorr = Phi;
            V.Frequency = SourceF;
        } else if (Mode == ins::calExtern) {
            // A stray current replaces the calibrator's output altogether, power state and
            // Delivered included, so it cannot be brought to zero by any setting. The errors
            // follow the shunts the run has selected in the sensors.
            const double I = StrayCurrent ? *StrayCurrent : Cal.Out() * Delivered;
            V.IRefEff = I * (1 + Err(RefError, Ref.ShuntIdx()));
            V.ITestEff = I * (1 + Err(TestError, Test.ShuntIdx()));
            V.PhiSensorCorr = Phi;
            V.URefSensorEff1st = V.UTestSensorEff1st = 0.5;
            V.Frequency = Cal.Freq;
        }
        return V;
    }
    void AssignTgAverage(std::initializer_list<TRunningAverage*> ATo) const override
    {
        if (HasTg)
            for (auto* A : ATo)
                A->Assign(Tg);
    }
    int TgAverageDepth() const override { return HasTg ? Tg.NrOfAverage() : 1; }
    void SetCalibrationMode(ins::TCalibrationMode AMode) override { Mode = AMode; }
    void SetOpMode(ins::TFWOPMode AMode) override { Op = AMode; }
    void SetEnableAutoRange(bool A) override { AutoRange = A; }
    void SetUseADCCompensation(bool A) override { ADCCompensation = A; }
    void SetInverseSignal(bool A) override { Inverse = A; }
    void DefaultSensorValues(ins::TResetSensorMode AMode, bool) override
    {
        // The mode names what is reset alone: rsOnlyGains spares the shunts, rsOnlyShunts spares
        // the gain stages, and any other value resets both. A datron calibration must leave the
        // gains as they are, an intern one the shunts.
        for (auto* S : {&Ref, &Test}) {
            if (AMode != ins::rsOnlyGains)
                for (auto& E : S->Shunts)
                    E->GainFact = 1, E->Phase = 0;
            if (AMode != ins::rsOnlyShunts)
                for (auto& E : S->Gains)
                    E->GainFact = 1, E->Phase = 0;
        }
    }
    void SettingsChanged(bool AStore, int) override { StoresAsked += AStore ? 1 : 0; }
    void ResetAverages() override { ++ResetCount; }
    void SetHWRanges() override { ++HWRangesSet; }
    double ADCFullScale() const override { return 8388608.0; }
    double ADCMaxVolt() const override { return 2.5; }
    double CalFrequency() const override { return CalFreq; }
    void SetCalFrequency(double F) override { CalFreq = F; }
    void SetOnStoreCalibration(std::function<void(jx::platform::TCustomIniFile&)> AHook) override
    {
        Hook = std::move(AHook);
    }
    bool HasACSource() const override { return Source; }
    void SetSourceVoltage(double AEff) override
    {
        SourceU = AEff;
        VoltagesSet << AEff;
    }
    void SetSourceFrequency(double AHz) override { SourceF = AHz; }
    void SetSourceGains(ins::TFWGains ARef, ins::TFWGains ATest) override
    {
        GainRef = ARef;
        GainTest = ATest;
    }
    double SourceVoltage() const override { return SourceU; }
    double SourceFrequency() const override { return SourceF; }
};

// Sequence, cursor, results and rows in work exist twice, with the bool AExt as index: false is
// intern, true datron. The status texts are indexed by panel instead. Results start with a title
// row, so a size of 1 means that nothing was recorded.
class TFakePage : public ICalibRunPage {
public:
    // [0] intern, [1] datron; row 0 of each holds the titles.
    QList<QStringList> Seq[2] = {{QStringList(9, QStringLiteral("title"))}, {QStringList(9, QStringLiteral("title"))}};
    int Cursor[2] = {1, 1};
    TCalibFactorCalc::TTable Results[2] = {{QStringList(CalibResultCols, QStringLiteral("title"))},
                                           {QStringList(CalibResultCols, QStringLiteral("title"))}};
    QString Status[2], DatronStatus[2];
    QList<bool> Running;
    QList<int> RowsInWork[2];
    int CalibratorShown = 0, FactorsShown = 0, GridStored = 0, Unlocked = 0, Saved = 0;

    // The cells, counted from 0, are test value and frequency, at 2 and 4 the reference shunt and
    // gain, at 5 and 7 the test shunt and gain, and at 8 the letter that ends up in result column
    // 21.
    void AddRow(bool AExt, const QString& ARow) { Seq[AExt] << ARow.split(u';'); }
    // The rows of results (separators left out).
    QList<QStringList> Rows(bool AExt) const
    {
        QList<QStringList> L;
        for (qsizetype r = 1; r < Results[AExt].size(); ++r)
            if (!Results[AExt][r].join(QString()).isEmpty())
                L << Results[AExt][r];
        return L;
    }

    int SeqRowCount(bool AExt) const override { return int(Seq[AExt].size()); }
    // A row or column beyond the table gives an empty text, since value() returns a default for an
    // index out of range.
    QString SeqCell(bool AExt, int ACol, int ARow) const override { return Seq[AExt].value(ARow).value(ACol); }
    int SeqCursorRow(bool AExt) const override { return Cursor[AExt]; }
    void SelectFirstSeqRow(bool AExt) override { Cursor[AExt] = 1; }
    void ShowRowInWork(bool AExt, int ARow) override
    {
        Cursor[AExt] = ARow;
        RowsInWork[AExt] << ARow;
    }
    void UnlockSeqGrids() override { ++Unlocked; }
    void SaveSeqGrids() override { ++Saved; }
    int ResultRowCount(bool AExt) const override { return int(Results[AExt].size()); }
    void AppendSeparator(bool AExt) override { Results[AExt] << QStringList(CalibResultCols, QString()); }
    void AppendResult(bool AExt, const QStringList& ACells) override { Results[AExt] << ACells; }
    void ShowStatus(int APanel, const QString& AText, bool ADatron) override
    {
        Status[APanel] = AText;
        if (ADatron)
            DatronStatus[APanel] = AText;
    }
    void ShowRunning(bool ARunning) override { Running << ARunning; }
    void ShowCalibratorState() override { ++CalibratorShown; }
    void ShowFactors() override { ++FactorsShown; }
    void StoreGridFactors() override { ++GridStored; }
};

// Joins the fakes to a real TCalibrationRun on a clock that moves in Step. A test adds sequence
// rows, sets errors or faults, clicks a start and then steps; between two steps time stands still,
// so a fault can be placed in an exact state. Run may be destroyed and built again within a test.
class CalibRunNoWidgets : public ::testing::Test {
protected:
    // One timer step 200 ms later, after a new set of results.
    void Step()
    {
        // The clock moves before the new results arrive, and these arrive before Process looks at
        // them, so a step judges fresh values at the new time.
        Clock.Advance(200);
        Run->NewResults();
        Run->Process();
    }
    bool RunToEnd(int AMax = 5000)
    {
        // 5000 steps are 1000 s on the manual clock; the bound turns a run that hangs into a false
        // result instead of an endless loop.
        for (int i = 0; i < AMax && Run->IsRunning(); ++i)
            Step();
        return !Run->IsRunning();
    }
    bool StepUntil(TSeqStates S, int AMax = 2000)
    {
        // Returns at once when the state is S already. To meet the same state in the next row a
        // caller must first wait for a different one, as the fault test does with ssInitRow.
        for (int i = 0; i < AMax && Run->IsRunning() && Run->SeqState() != S; ++i)
            Step();
        return Run->SeqState() == S;
    }
    QStringList Messages() const
    {
        QStringList L;
        for (const auto& Q : Ui.Questions())
            L << Q.Text;
        return L;
    }
    // Datron rows at half the full scale of three shunt pairs.
    void ThreeDatronRows()
    {
        Page.AddRow(true, "0.01 A;50 Hz;0;0;0;0;0;0;A");
        Page.AddRow(true, "0.1 A;50 Hz;1;0;0;1;0;0;A");
        Page.AddRow(true, "1 A;50 Hz;2;0;0;2;0;0;A");
    }
    // What the configuration's store hook writes.
    double Stored(const char* ASection, const QString& AKey)
    {
        jx::platform::TMemIniFile Ini(QString{});
        // The result is -1 both without a hook and for a key that is not written; the factors and
        // frequencies in these tests are not negative, so it is not mistaken for one.
        if (!Unit.Hook)
            return -1;
        Unit.Hook(Ini);
        return Ini.ReadFloat(QString::fromLatin1(ASection), AKey, -1);
    }

    // Declaration order is the order of life: the overrides are in place before Run is built, and
    // Run, declared last, is destroyed first. Its destructor still switches the calibrator off and
    // writes factors to the unit, so Cal, Unit and Page must exist at that point.
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride UiOverride{Ui};
    jx::platform::TManualClock Clock{1000000, 46000.5};
    jx::platform::TClockOverride ClockOverride{Clock};
    TFakeCalibrator Cal;
    TFakeUnit Unit{Cal};
    TFakePage Page;
    std::unique_ptr<TCalibrationRun> Run = std::make_unique<TCalibrationRun>(Unit, Cal, Page);
};

TEST_F(CalibRunNoWidgets, DatronRunOverThreeRangesDrivesTheCalibratorAndRecordsEachRow)
{
    ThreeDatronRows();
    Unit.RefError = {{0, 100e-6}, {1, 200e-6}, {2, -100e-6}};
    Unit.TestError = {{0, 50e-6}, {1, -300e-6}, {2, 120e-6}};
    Run->CalibrationClick(true, cbsVerificationStart);
    ASSERT_TRUE(Run->IsRunning());
    EXPECT_EQ(Unit.Mode, ins::calExtern);
    EXPECT_EQ(Unit.Op, ins::opMeasure);
    EXPECT_FALSE(Unit.AutoRange);
    EXPECT_EQ(Page.Running, QList<bool>{true});
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Messages(), QStringList{"Sequence finished"});

    // Per row: zero current until none flows, then the row's current, frequency, output on.
    QStringList Want{"active"};
    for (const char* I : {"0.01", "0.1", "1"}) {
        Want << "I 0.0007" << "I 0.0007" << QStringLiteral("I %1").arg(QLatin1String(I)) << "F 50";
        // The list has 5 entries after the first row's four, but 10 and 14 after the later ones,
        // so "on" is added once.
        if (Want.size() == 5)
            Want << "on"; // and on from then on
    }
    Want << "off" << "I 0" << "inactive";
    EXPECT_EQ(Cal.Log, Want);
    EXPECT_FALSE(Cal.Power);
    EXPECT_FALSE(Cal.IsActive);
    EXPECT_FALSE(Cal.Remote);
    EXPECT_EQ(Unit.Ref.ShuntIdx(), 2);
    EXPECT_EQ(Unit.Test.ShuntIdx(), 2);
    EXPECT_EQ(Unit.HWRangesSet, 3);
    EXPECT_EQ(Page.RowsInWork[1], (QList<int>{1, 2, 3}));

    const QList<QStringList> Rows = Page.Rows(true);
    ASSERT_EQ(Rows.size(), 3);
    const double Currents[] = {0.01, 0.1, 1};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const double I = Currents[r];
        EXPECT_DOUBLE_EQ(Rows[r][1].toDouble(), I);
        EXPECT_EQ(Rows[r][3], QString::number(r));
        EXPECT_EQ(Rows[r][7], QString::number(r));
        EXPECT_NEAR(Rows[r][11].toDouble(), I * (1 + Unit.RefError[r]), I * 1e-12);
        EXPECT_NEAR(Rows[r][12].toDouble(), I * (1 + Unit.TestError[r]), I * 1e-12);
        // Columns 16 and 17 give the deviation from the test value in ppm: an error of 100e-6 on
        // shunt 0 reads 100.
        EXPECT_NEAR(Rows[r][16].toDouble(), Unit.RefError[r] * 1e6, 1e-3);
        EXPECT_NEAR(Rows[r][17].toDouble(), Unit.TestError[r] * 1e6, 1e-3);
        EXPECT_EQ(Rows[r][20], "50 Hz");
        EXPECT_EQ(Rows[r][21], "A");
    }
    // The phase is folded by 180 degrees; the status lines went to the datron tab too.
    EXPECT_NEAR(Rows[0][13].toDouble(), Unit.Phi * 180 / M_PI - 180, 1e-9);
    EXPECT_EQ(Page.DatronStatus[0], Page.Status[0]);
    EXPECT_TRUE(Page.Status[0].startsWith("1 A@50 Hz Ref:S2 *")) << Page.Status[0].toStdString();
    EXPECT_TRUE(Page.Status[1].startsWith("AC Source Setup Time ") && Page.Status[1].contains(" [6 s] 5 of 5"))
        << Page.Status[1].toStdString();
    // Back to measuring.
    EXPECT_EQ(Unit.Mode, ins::calOff);
    EXPECT_TRUE(Unit.AutoRange);
    EXPECT_TRUE(Unit.ADCCompensation);
    EXPECT_EQ(Page.Running, (QList<bool>{true, false}));
    EXPECT_TRUE(Page.Results[0].size() == 1) << "the intern table is not touched";
}

TEST_F(CalibRunNoWidgets, CalibrationRunHandsItsTableToTheFactorCalculation)
{
    ThreeDatronRows();
    Unit.SetKnownFactors();
    // Taken before the click, since a calibration start resets the shunt factors to 1.
    const std::vector<double> Before = Unit.Factors();
    Unit.RefError = {{0, 100e-6}, {1, 200e-6}, {2, -150e-6}};
    Unit.TestError = {{0, -50e-6}, {1, 300e-6}, {2, 25e-6}};
    Run->CalibrationClick(true, cbsCalibrationStart);
    ASSERT_TRUE(Run->IsRunning());
    // The run starts from default shunt factors; the configuration keeps the old ones.
    EXPECT_DOUBLE_EQ(Unit.Ref.Shunts[1]->GainFact, 1.0);
    EXPECT_NE(Unit.Ref.Gains[1]->GainFact, 1.0) << "the gain stages keep theirs";
    EXPECT_DOUBLE_EQ(Unit.CalFreq, 0.0);
    EXPECT_FALSE(Unit.Inverse);
    EXPECT_TRUE(Run->KeepsStoredFactors());
    // This is 1.0013, the factor of reference shunt 1 before the reset: the hook writes the saved
    // value, not the 1.0 now in the sensor.
    EXPECT_DOUBLE_EQ(Stored("RefSensor", "Shunt[1].GainFact"), Before[2]);
    EXPECT_DOUBLE_EQ(Stored("Calibration", "Frequency"), 52.5);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Run->KeepsStoredFactors()) << "a run that ends by itself keeps them until values are taken";

    // Yes to each shunt of each row, then use and store the values.
    for (int i = 0; i < 6; ++i)
        Ui.QueueResult(mrYes);
    // Two closing questions follow the six for the shunts: use the values, then store them
    // permanently. Their answers must be queued behind the six.
    Ui.QueueResult(mrOk);
    Ui.QueueResult(mrOk);
    ASSERT_TRUE(Run->CalcExtCalibration(Page.Results[1]));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // The run measured with factors of 1, so the whole error of a shunt turns up in its new
        // factor, 1.0001 for reference shunt 0. The known factors from before play no part.
        EXPECT_NEAR(Unit.Ref.Shunts[size_t(k)]->GainFact, 1 + Unit.RefError[k], 2e-7);
        EXPECT_NEAR(Unit.Test.Shunts[size_t(k)]->GainFact, 1 + Unit.TestError[k], 2e-7);
    }
    EXPECT_FALSE(Run->KeepsStoredFactors());
    EXPECT_FALSE(Unit.Hook) << "the stores write the new values";
    EXPECT_DOUBLE_EQ(Unit.CalFreq, 50.0);
    EXPECT_EQ(Page.GridStored, 1);
    EXPECT_GE(Page.FactorsShown, 1);
}

TEST_F(CalibRunNoWidgets, InternRunSetsSourceAndGainsPerRowAndWritesItsOwnTable)
{
    // Cell 4 selects reference gain 1, a gain of 2, and cell 7 test gain 2, a gain of 5.
    Page.AddRow(false, "10 V;50 Hz;0;0;1;0;0;2;R");
    Page.AddRow(false, "5 V;60 Hz;0;0;3;0;0;0;T");
    Unit.RefError = {{1, 100e-6}, {3, -40e-6}};
    Unit.TestError = {{2, -250e-6}};
    Unit.SetKnownFactors();
    Run->CalibrationClick(false, cbsCalibrationStart);
    ASSERT_TRUE(Run->IsRunning());
    EXPECT_EQ(Unit.Mode, ins::calIntern);
    EXPECT_EQ(Unit.Op, ins::opCalAC);
    EXPECT_FALSE(Unit.ADCCompensation);
    EXPECT_DOUBLE_EQ(Unit.Ref.Gains[1]->GainFact, 1.0) << "a calibration starts from the default gains";
    EXPECT_NE(Unit.Ref.Shunts[1]->GainFact, 1.0);
    // By the time the run waits for the measurement the source is set and the gains are switched,
    // so the settings of the first row can be checked here.
    ASSERT_TRUE(StepUntil(ssWaitMeas));
    EXPECT_DOUBLE_EQ(Unit.SourceU, 10);
    EXPECT_DOUBLE_EQ(Unit.SourceF, 50);
    EXPECT_EQ(Unit.GainRef, ins::gnGain2);
    EXPECT_EQ(Unit.GainTest, ins::gnGain5);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Messages(), QStringList{"Sequence finished"});
    EXPECT_EQ(Unit.VoltagesSet, (QList<double>{10, 5, 0})) << "per row, then off";
    EXPECT_EQ(Unit.Op, ins::opMeasure);
    EXPECT_TRUE(Unit.ADCCompensation);
    const QList<QStringList> Rows = Page.Rows(false);
    ASSERT_EQ(Rows.size(), 2);
    EXPECT_DOUBLE_EQ(Rows[0][1].toDouble(), 10);
    EXPECT_DOUBLE_EQ(Rows[1][2].toDouble(), 60);
    EXPECT_EQ(Rows[0][5], "1");
    EXPECT_EQ(Rows[0][9], "2");
    EXPECT_NEAR(Rows[0][11].toDouble(), 10 * (1 + 100e-6), 1e-9);
    EXPECT_NEAR(Rows[0][12].toDouble(), 10 * (1 - 250e-6), 1e-9);
    // Column 15 is the difference of the two readings relative to the reference: (1.0001 -
    // 0.99975) / 1.0001 gives 349.965 ppm.
    EXPECT_NEAR(Rows[0][15].toDouble(), 350 / (1 + 100e-6), 1e-3);
    // The peak of the reference reading, 14.1436 V, in percent of the 2.5 V the converter takes,
    // about 565.74. The gain of the stage does not enter.
    EXPECT_NEAR(Rows[0][18].toDouble(), std::sqrt(2.0) * 10 * (1 + 100e-6) / 2.5 * 100, 1e-6);
    EXPECT_NEAR(Rows[0][13].toDouble(), Unit.Phi * 180 / M_PI, 1e-9) << "no folding for the intern table";
    EXPECT_EQ(Rows[1][21], "T");
    EXPECT_EQ(Page.Results[1].size(), 1) << "the datron table is not touched";
    EXPECT_TRUE(Cal.Log.isEmpty()) << "the calibrator is not driven";
}

TEST_F(CalibRunNoWidgets, StopTestMidRunRestoresTheFactorsAndReleasesTheCalibrator)
{
    ThreeDatronRows();
    Unit.SetKnownFactors();
    const std::vector<double> Before = Unit.Factors();
    Run->CalibrationClick(true, cbsCalibrationStart);
    ASSERT_TRUE(StepUntil(ssWaitMeas));
    EXPECT_TRUE(Cal.Power);
    EXPECT_DOUBLE_EQ(Unit.Ref.Shunts[0]->GainFact, 1.0);
    const int Shown = Page.FactorsShown;
    // The stop takes effect within the click, without another step, so the output, the factors and
    // the mode are checked right after it.
    Run->CalibrationClick(true, cbsStopTest);
    EXPECT_FALSE(Run->IsRunning());
    EXPECT_FALSE(Cal.Power);
    EXPECT_EQ(Unit.Factors(), Before);
    EXPECT_DOUBLE_EQ(Unit.CalFreq, 52.5);
    EXPECT_FALSE(Run->KeepsStoredFactors());
    EXPECT_FALSE(Unit.Hook);
    EXPECT_EQ(Page.FactorsShown, Shown + 1) << "the grid shows the restored values";
    EXPECT_TRUE(Page.Rows(true).isEmpty());
    EXPECT_EQ(Unit.Mode, ins::calOff);
    EXPECT_TRUE(Messages().isEmpty());
    // Steps after the stop do nothing.
    const QStringList Log = Cal.Log;
    Step();
    EXPECT_EQ(Cal.Log, Log);
}

TEST_F(CalibRunNoWidgets, RunDestroyedMidRunHandsBackTheFactorsFromBefore)
{
    ThreeDatronRows();
    Unit.SetKnownFactors();
    const std::vector<double> Before = Unit.Factors();
    Run->CalibrationClick(true, cbsCalibrationStart);
    ASSERT_TRUE(StepUntil(ssWaitMeas));
    // The destructor has to switch off and restore on its own, as no click or step follows. It
    // runs here while the unit and the calibrator are still alive to be looked at.
    Run.reset();
    EXPECT_FALSE(Cal.Power);
    EXPECT_EQ(Unit.Factors(), Before);
    EXPECT_DOUBLE_EQ(Unit.CalFreq, 52.5);
    EXPECT_FALSE(Unit.Hook);
}

// The calibrator missing at the start, or failing in the middle of a row.
TEST_F(CalibRunNoWidgets, CalibratorFaultsEndTheRunWithTheOutputOff)
{
    // At splits the cases: with ssIdle the fault is there before the click and the start is
    // refused; otherwise it comes in the second row, when one row is already recorded.
    struct TCase {
        const char* Name;
        TSeqStates At;  // the state the fault comes in (ssIdle: before the start)
        std::function<void(TFakeCalibrator&, TFakeUnit&)> Fault;
        const char* Message;
    } Cases[] = {
        {"no board", ssIdle, [](TFakeCalibrator& C, TFakeUnit&) { C.Board = false; },
         "Sorry no Datron4700 is connected"},
        {"not answering at the start", ssIdle, [](TFakeCalibrator& C, TFakeUnit&) { C.Answers = false; },
         "Sorry no Datron4700 is connected"},
        {"gone from the bus", ssWaitMeas, [](TFakeCalibrator& C, TFakeUnit&) { C.Answers = false; },
         "The Datron4700 does not answer\r\nSequence aborted!"},
        {"setting fails", ssWaitMeas,
         [](TFakeCalibrator& C, TFakeUnit& U) {
             // Failing settings alone would not show in this state, where the run sets nothing as
             // long as the reading is right.
             C.Fails = true;
             U.Delivered = 0; // the reading is off: the current is set again
         },
         "Setting the Datron4700 failed\r\nSequence aborted!"},
        {"setting fails at the zero current", ssWaitForZero,
         [](TFakeCalibrator& C, TFakeUnit&) { C.Fails = true; }, "Setting the Datron4700 failed\r\nSequence aborted!"},
        {"current flows without the calibrator", ssWaitForZero,
         [](TFakeCalibrator&, TFakeUnit& U) { U.StrayCurrent = 0.01; },
         "No zero current within 30 s\r\nSequence aborted!"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The old run goes first, because its destructor uses Cal, Unit and Page, which are
        // changed next. Unit is not replaced but set back field by field; it refers to Cal, which
        // stays the same object under the assignment.
        Run.reset();
        Cal = TFakeCalibrator();
        Unit.StrayCurrent.reset();
        Unit.Delivered = 1;
        Unit.SetKnownFactors();
        Unit.CalFreq = 52.5;
        Page = TFakePage();
        ThreeDatronRows();
        Ui.Clear();
        Run = std::make_unique<TCalibrationRun>(Unit, Cal, Page);
        const std::vector<double> Before = Unit.Factors();
        if (C.At == ssIdle)
            C.Fault(Cal, Unit);
        // The first row is done before the fault comes in the second.
        Run->CalibrationClick(true, cbsCalibrationStart);
        if (C.At != ssIdle) {
            ASSERT_TRUE(StepUntil(ssWaitMeas));
            // ssInitRow comes up again once the first row is recorded; after that the wait for
            // C.At finds the state in the second row instead of the first.
            ASSERT_TRUE(StepUntil(ssInitRow));
            ASSERT_EQ(Page.Rows(true).size(), 1);
            ASSERT_TRUE(StepUntil(C.At));
            C.Fault(Cal, Unit);
        }
        // 400 steps are 80 s, more than the 30 s the run waits for a zero current.
        ASSERT_TRUE(RunToEnd(400));
        EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(C.Message)});
        EXPECT_FALSE(Cal.Power);
        EXPECT_EQ(Unit.Mode, ins::calOff);
        EXPECT_TRUE(Unit.AutoRange);
        EXPECT_LE(Page.Rows(true).size(), 1) << "no row from a broken-off one";
        if (C.At == ssIdle) {
            // Refused: nothing driven, the factors as they were.
            EXPECT_FALSE(Cal.Log.contains("on"));
            EXPECT_EQ(Unit.Factors(), Before);
            EXPECT_DOUBLE_EQ(Unit.CalFreq, 52.5);
            EXPECT_FALSE(Run->KeepsStoredFactors());
        }
    }
}

// The intern source's voltage does not reach the inputs: the source is set
// again a few times, then the run gives up; a voltage that comes back after
// one setting is measured.
TEST_F(CalibRunNoWidgets, VoltageLostIsSetAgainThenAborts)
{
    Page.AddRow(false, "10 V;50 Hz;0;0;1;0;0;2;R");
    Run->CalibrationClick(false, cbsVerificationStart);
    ASSERT_TRUE(StepUntil(ssWaitMeas));
    Unit.Delivered = 0;
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Messages(), QStringList{"The reading does not settle at 10\r\nSequence aborted!"});
    // One setting at the start of the row, then MaxResettings more before the run gives up.
    EXPECT_EQ(Unit.VoltagesSet.count(10.0), 1 + TCalibrationRun::MaxResettings);
    EXPECT_DOUBLE_EQ(Unit.SourceU, 0.0) << "the source is off";
    EXPECT_TRUE(Page.Rows(false).isEmpty());

    // Once more, with the voltage back after the first new setting.
    Ui.Clear();
    Unit.VoltagesSet.clear();
    Unit.Delivered = 1;
    Run->CalibrationClick(false, cbsVerificationStart);
    ASSERT_TRUE(StepUntil(ssWaitMeas));
    // Half the voltage, 5 V of 10 V, is off far enough to lead back to ssSetValues. Delivery is
    // whole again from there on, so the second setting gets measured and the count of 10 V
    // settings is 2.
    Unit.Delivered = 0.5;
    ASSERT_TRUE(StepUntil(ssSetValues));
    Unit.Delivered = 1;
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Messages(), QStringList{"Sequence finished"});
    EXPECT_EQ(Unit.VoltagesSet.count(10.0), 2);
    EXPECT_EQ(Page.Rows(false).size(), 1);
}

// Rows the run cannot drive: a bad index aborts before anything is driven, a
// zero test value ends the run, a current above a range is reported and the
// next row runs.
TEST_F(CalibRunNoWidgets, RowsOutOfLimits)
{
    // 0.1 A through the 100 ohm of shunt 0 would be 10 V against a full scale of 2.5 V, while
    // shunt 2 with 1 ohm takes up to 2.5 A. The two range cases swap the sensors, so the limit is
    // checked on both sides, and the message names the range of the sensor that is exceeded. Valid
    // indices are 0 to 3 for shunts and gains alike, which makes 4 the first one beyond the
    // sensor.
    struct TCase {
        const char* Name;
        QStringList Rows;
        const char* Message;  // empty: none
        int Recorded;
        bool Driven;  // the calibrator's output came on
    } Cases[] = {
        {"index not a number", {"0.01 A;50 Hz;x;0;0;0;0;0;A"},
         "Sequence is wrong\r\nPlease check values\r\n\r\nSequence aborted!", 0, false},
        {"negative index", {"0.01 A;50 Hz;0;0;0;-1;0;0;A"},
         "Sequence is wrong\r\nPlease check values\r\n\r\nSequence aborted!", 0, false},
        {"shunt beyond the sensor", {"0.01 A;50 Hz;4;0;0;0;0;0;A"},
         "Sequence is wrong\r\nPlease check values\r\n\r\nSequence aborted!", 0, false},
        {"gain beyond the sensor", {"0.01 A;50 Hz;0;0;0;0;0;4;A"},
         "Sequence is wrong\r\nPlease check values\r\n\r\nSequence aborted!", 0, false},
        {"above the reference range", {"0.1 A;50 Hz;0;0;0;2;0;0;A", "0.01 A;50 Hz;0;0;0;0;0;0;A"},
         "Test Current 0.1 too high for Range 0 Gain 0", 1, true},
        {"above the test range", {"0.1 A;50 Hz;2;0;0;0;0;0;A", "0.01 A;50 Hz;0;0;0;0;0;0;A"},
         "Test Current 0.1 too high for Range 0 Gain 0", 1, true},
        {"zero test value", {"0 A;50 Hz;0;0;0;0;0;0;A", "0.01 A;50 Hz;0;0;0;0;0;0;A"}, "", 0, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Run.reset();
        Cal = TFakeCalibrator();
        Page = TFakePage();
        for (const QString& R : C.Rows)
            Page.AddRow(true, R);
        Ui.Clear();
        Run = std::make_unique<TCalibrationRun>(Unit, Cal, Page);
        Run->CalibrationClick(true, cbsVerificationStart);
        ASSERT_TRUE(RunToEnd());
        QStringList Want;
        if (*C.Message)
            Want << QString::fromUtf8(C.Message);
        // The cases that record nothing end without "Sequence finished", the one with the zero
        // test value included.
        if (C.Recorded)
            Want << "Sequence finished";
        EXPECT_EQ(Messages(), Want);
        EXPECT_EQ(Page.Rows(true).size(), C.Recorded);
        EXPECT_EQ(Cal.Log.contains("on"), C.Driven);
        EXPECT_FALSE(Cal.Power);
        if (C.Recorded) {
            EXPECT_DOUBLE_EQ(Page.Rows(true)[0][1].toDouble(), 0.01) << "the next row ran";
        }
    }
}

// A second run after a finished one: a separator first, rows from the top, and
// the configuration still keeps the factors from before the first calibration.
TEST_F(CalibRunNoWidgets, ReEntryAfterAFinishedRun)
{
    Page.AddRow(false, "10 V;50 Hz;0;0;0;0;0;0;A");
    // Nine empty cells: the run measures nothing for such a row and puts a separator into the
    // results.
    Page.AddRow(false, ";;;;;;;;");
    Page.AddRow(false, "5 V;50 Hz;0;0;1;0;0;1;A");
    Unit.SetKnownFactors();
    const double OldGain = Unit.Ref.Gains[1]->GainFact;
    Run->CalibrationClick(false, cbsCalibrationStart);
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(Page.Rows(false).size(), 2);
    // title, row, separator of the empty row, row
    EXPECT_EQ(Page.Results[0].size(), 4);

    Ui.Clear();
    // With the cursor on the last row, a start that used the selected row would not begin at row
    // 1.
    Page.Cursor[0] = 3;
    Run->CalibrationClick(false, cbsCalibrationStart);
    ASSERT_TRUE(Run->IsRunning());
    EXPECT_EQ(Run->ActRow(), 1) << "a start begins at the top";
    // The separator is there right after the click, before the first row of the new run is
    // measured.
    ASSERT_EQ(Page.Results[0].size(), 5);
    EXPECT_TRUE(Page.Results[0][4].join(QString()).isEmpty()) << "a separator before the new rows";
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Messages(), QStringList{"Sequence finished"});
    EXPECT_EQ(Page.Rows(false).size(), 4);
    EXPECT_EQ(Page.Rows(false)[2][1], Page.Rows(false)[0][1]);
    // Still 1.0025, from before the first calibration. The first run left factors of 1 in the gain
    // stages, and saving those at the second start would lose the old ones.
    EXPECT_DOUBLE_EQ(Stored("RefSensor", "Gain[1].GainFact"), OldGain);

    // "Verification At" starts at the selected row and resets nothing.
    Ui.Clear();
    // Differs from both the default 1 and the old 1.0025, so a reset or a restore by the run would
    // be seen.
    Unit.Ref.Gains[1]->GainFact = 1.01;
    Page.Cursor[0] = 3;
    Run->CalibrationClick(false, cbsVerificationAt);
    EXPECT_EQ(Run->ActRow(), 3);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Page.Rows(false).size(), 5);
    EXPECT_DOUBLE_EQ(Unit.Ref.Gains[1]->GainFact, 1.01);
}

TEST_F(CalibRunNoWidgets, CheckDatronNamesTheAddressWhenNoneAnswers)
{
    Cal.Answers = false;
    Run->CheckDatron();
    EXPECT_EQ(Messages(), QStringList{"Please check Address of Datron \r\nAddress must be 3"});
    EXPECT_FALSE(Cal.IsActive);
    Cal.Answers = true;
    Ui.Clear();
    Run->CheckDatron();
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_TRUE(Cal.IsActive);
    // Both checks refresh the page, the failed one too.
    EXPECT_EQ(Page.CalibratorShown, 2);
}

} // namespace
