// The sequence run without a widget: a fake unit, a fake page (grid rows,
// list records, windows as flags), the manual clock and scripted questions.
// Its main paths (rows recorded at their own set-point, connections, pause
// rows, one row only) and its errors (no document, voltage above the maximum,
// high voltage lost, no test current, instructions or alarms cancelled).
#include "sequence/SequenceRun.h"

#include "foundation/JXConsts.h"
#include "platform/Clock.h"
#include "platform/UiServices.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"

#include <QFileInfo>
#include <QMap>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

using namespace jx::sequence;
using namespace jx::foundation;
using jx::platform::mrCancel;
using jx::platform::mrNo;
using jx::platform::mrYes;

class TFakeUnit : public ISeqRunUnit {
public:
    bool Zavra = false, Measuring = true, Alarm = false, Accurate = true, Ext = false, HV = false;
    bool HVFollows = true;   // the high voltage comes on when asked
    bool FollowSetPoint = true;
    bool Replaying = false;
    double RefV = 0, MaxV = 12000, ITest = 1e-3;
    int Conn = -1;
    QStringList Log;

    bool IsZavra() const override { return Zavra; }
    bool IsSimulation() const override { return false; }
    bool IsOilTester() const override { return false; }
    bool ExpertUser() const override { return false; }
    void SetMeasuringStopped(bool) override {}
    bool IsAlarm() const override { return Alarm; }
    bool IsHVOn() const override { return HV; }
    void SetHVOn(bool A) override
    {
        if (A == HV || (A && !HVFollows))
            return;
        HV = A;
        Log << (A ? QStringLiteral("HV on") : QStringLiteral("HV off"));
    }
    bool ExternalACSource() const override { return Ext; }
    double RefACVoltage() const override { return RefV; }
    void SetACVoltage(double V, bool) override
    {
        if (FollowSetPoint && V != RefV) {
            RefV = V;
            Log << QStringLiteral("U %1").arg(V);
        }
    }
    double MaxACVoltage() const override { return MaxV; }
    void SetMaxACVoltage(double V) override { MaxV = V; }
    void SetACSourceFrequency(double) override {}
    int actConnection() const override { return Conn; }
    void SetConnection(int C) override
    {
        Conn = C;
        Log << QStringLiteral("Conn %1").arg(C);
    }
    bool EnableExtAveraging() const override { return false; }
    void SetEnableExtAveraging(bool) override {}
    void ResetAverages() override {}
    void SettingsChanged(bool, int) override {}
    bool SeqDeviceMeasuring() const override { return Measuring; }
    bool IsMeasuringAccurate() const override { return Accurate; }
    bool ACVoltageStabilized() const override { return true; }
    TSeqResults SeqResults() const override { return {RefV, HV ? ITest : 0.0, {}}; }
    bool IsReplayingRawData() const override { return Replaying; }
};

class TFakePage : public ISeqRunPage, public ISeqHostCommands {
public:
    // Row 0 is the grid's title row.
    QList<QMap<int, QString>> Rows{{}};
    int Cursor = 1, CursorColumn = 1;
    QString DocName;
    QList<QPair<QString, int>> Records;
    QStringList Messages, Commands;
    int Series = 0, NewSeries = 0, Restored = 0, Stops = 0, InfoResult = 0;
    bool AlarmsCleared = true;
    TSeqLibrary Lib;
    std::unique_ptr<TJXSequencer> Host;
    std::function<void()> OnAfterStep;

    void AddRow(const QString& AVolt, const QMap<int, QString>& ALabels = {})
    {
        QMap<int, QString> R = ALabels;
        R[scDescr] = QStringLiteral("Row %1").arg(Rows.size());
        R[scVoltage] = AVolt;
        R[scFrequency] = QStringLiteral(" 50 Hz");
        Rows << R;
    }

    int SeqRowCount() override { return int(Rows.size()); }
    QString SeqCell(int ACol, int ARow) const override { return Rows.value(ARow).value(ACol); }
    bool SeqModified() const override { return true; }
    int CursorRow() const override { return Cursor; }
    int CursorCol() const override { return CursorColumn; }
    void SetCursorRow(int ARow) override { Cursor = ARow; }
    void SelectRow(int ARow) override { Cursor = ARow; }
    void SelectCell(int ACol, int ARow) override { Cursor = ARow, CursorColumn = ACol; }
    void OpenSeries() override { ++Series; }
    void NewMeasSerie() override { ++NewSeries; }
    void AddMeasurement(const QString& ALabel, int ASeqRow) override { Records << qMakePair(ALabel, ASeqRow); }
    void ShowMessage(const QString& AText) override { Messages << AText; }
    int ShowRowInfo(int, QString&) override { return InfoResult; }
    bool AwaitAlarms() override { return AlarmsCleared; }
    void RunRowCommands(const QString& AText) override { Commands << AText; }
    void ShowCatchValue(double, double) override {}
    ICatchValue* CatchValueWindow() override { return nullptr; }
    TJXSequencer* ScriptHost() override { return Host.get(); }
    TJXSequencer& CreateScriptHost() override
    {
        Host = std::make_unique<TJXSequencer>(*this, Lib);
        return *Host;
    }
    void ShowScriptError() override { Messages << QStringLiteral("script error"); }
    void FreeScriptWindows() override {}
    QString DocumentFileName() const override { return DocName; }
    void RestoreOldSequence() override { ++Restored; }
    void PostStop() override { ++Stops; }
    QString TimeStamp() const override { return QStringLiteral("now"); }
    void RunStateChanged() override {}
    void AfterStep() override
    {
        if (OnAfterStep)
            OnAfterStep();
    }

    // The script commands.
    double GetMeasData(int) override { return 0; }
    int ListColCount() override { return 0; }
    int ListRowCount() override { return 0; }
    QString ListCell(int, int) override { return {}; }
    void SetListCell(int, int, const QString&) override {}
    int ListActRow() override { return 0; }
    void GotoSeqLine(int) override {}
    void StopSequence() override {}
};

class SeqRunNoWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.IsValid());
        Page.DocName = Tmp.File(QStringLiteral("Test.xml"));
    }
    // Steps until the run is idle (bounded); true when it is.
    bool RunToIdle(int AMax = 200)
    {
        for (int i = 0; i < AMax && Run.IsRunning(); ++i) {
            Clock.Advance(300);
            Run.Process();
        }
        return !Run.IsRunning();
    }
    QStringList Questions() const
    {
        QStringList L;
        for (const auto& Q : Ui.Questions())
            L << Q.Text;
        return L;
    }

    jx::testsupport::TTempDir Tmp;
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride UiOverride{Ui};
    jx::platform::TManualClock Clock{1000000, 46000.5};
    jx::platform::TClockOverride ClockOverride{Clock};
    TFakeUnit Unit;
    TFakePage Page;
    TSequenceRun Run{Unit, Page};
};

TEST_F(SeqRunNoWidgets, EachRowIsRecordedAtItsOwnVoltageAndTheEndSwitchesOff)
{
    Page.AddRow(QStringLiteral(" 1 kV"), {{scFirstConn, QStringLiteral("A")}});
    Page.AddRow(QStringLiteral(" 2 kV"), {{scFirstConn, QStringLiteral("B")}});
    Run.Start();
    ASSERT_EQ(Run.SeqState, ssInitSeq);
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Page.Records, (QList<QPair<QString, int>>{{"A", 1}, {"B", 2}}));
    EXPECT_EQ(Page.Messages, QStringList{JXConsts::SMsgSequenceFinished()});
    EXPECT_EQ(Unit.Log, QStringList({"Conn 0", "HV on", "U 1000", "Conn 0", "U 2000", "HV off"}));
    EXPECT_EQ(Page.Series, 1);
    EXPECT_TRUE(Questions().isEmpty());
    // The script of the rows was written beside the document.
    EXPECT_TRUE(QFileInfo::exists(Tmp.File(QStringLiteral("Test.seq"))));
}

TEST_F(SeqRunNoWidgets, ZavraMeasuresEachLabelledConnectionOnlyAtTheSetPoint)
{
    Unit.Zavra = true;
    Page.AddRow(QStringLiteral(" 2 kV"), {{scFirstConn, QStringLiteral("C1")}, {scFirstConn + 3, QStringLiteral("C2")}});
    Unit.FollowSetPoint = false; // the source stays at 0 V: nothing may be recorded
    Run.Start();
    for (int i = 0; i < 20; ++i) {
        Clock.Advance(300);
        Run.Process();
    }
    EXPECT_TRUE(Page.Records.isEmpty());
    EXPECT_EQ(Run.SeqState, ssWaitMeasData);
    Unit.FollowSetPoint = true;
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Unit.Log.filter(QStringLiteral("Conn ")), QStringList({"Conn 0", "Conn 3"}));
    EXPECT_EQ(Page.Records, (QList<QPair<QString, int>>{{"Row 1", 1}, {"Row 1", 1}}));
    EXPECT_FALSE(Unit.HV);
}

TEST_F(SeqRunNoWidgets, APauseRowOpensANewSeriesAndTheRunGoesOn)
{
    Page.AddRow(QStringLiteral(" 1 kV"), {{scFirstConn, QStringLiteral("A")}});
    Page.AddRow(QString());
    Page.AddRow(QStringLiteral(" 1 kV"), {{scFirstConn, QStringLiteral("B")}});
    Run.Start();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Page.NewSeries, 1);
    EXPECT_EQ(Page.Records, (QList<QPair<QString, int>>{{"A", 1}, {"B", 3}}));
}

TEST_F(SeqRunNoWidgets, OneRowOnlyStopsAfterTheCursorsRow)
{
    Page.AddRow(QStringLiteral(" 1 kV"), {{scFirstConn, QStringLiteral("A")}});
    Page.AddRow(QStringLiteral(" 2 kV"), {{scFirstConn, QStringLiteral("B")}});
    Page.Cursor = 1;
    Run.ExecuteActRow();
    ASSERT_EQ(Run.SeqState, ssInitRowAt);
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Page.Records, (QList<QPair<QString, int>>{{"A", 1}}));
    EXPECT_EQ(Page.Messages, QStringList{JXConsts::SMsgStepFinished()});
}

TEST_F(SeqRunNoWidgets, AStepIsNeverEnteredTwice)
{
    Page.AddRow(QStringLiteral(" 1 kV"), {{scFirstConn, QStringLiteral("A")}});
    Run.Start();
    QList<TSeqState> Seen;
    // A new set of results arrives while the step processes the page's messages.
    Page.OnAfterStep = [&] {
        Seen << Run.SeqState;
        Run.Process();
    };
    Clock.Advance(300);
    Run.Process();
    EXPECT_EQ(Seen, QList<TSeqState>{ssInitRow});
    EXPECT_FALSE(Run.InProcessRoutine);
}

TEST_F(SeqRunNoWidgets, WithoutADocumentOrDuringAReplayNothingStarts)
{
    const struct {
        const char* Name;
        bool Replaying, Document;
        QString Message;
    } Cases[] = {{"no document", false, false, JXConsts::SErrXMLFileNameMissing()},
                 {"raw-data replay", true, true, JXConsts::SErrSeqRawDataReplay()}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeUnit U;
        U.Replaying = C.Replaying;
        TFakePage P;
        if (C.Document)
            P.DocName = Page.DocName;
        P.AddRow(QStringLiteral(" 1 kV"));
        TSequenceRun R(U, P);
        R.Start();
        R.Continue();
        EXPECT_FALSE(R.IsRunning());
        EXPECT_EQ(P.Messages, QStringList({C.Message, C.Message}));
        EXPECT_FALSE(U.HV);
    }
}

TEST_F(SeqRunNoWidgets, AVoltageAboveTheMaximumIsAsked)
{
    const struct {
        const char* Name;
        int Answer;
        bool Runs;
        double MaxAfter;
    } Cases[] = {{"raised", mrYes, true, 12000 * 1.05}, {"kept", mrNo, true, 10000}, {"cancelled", mrCancel, false, 10000}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeUnit U;
        U.MaxV = 10000;
        TFakePage P;
        P.DocName = Page.DocName;
        P.AddRow(QStringLiteral(" 12 kV"));
        TSequenceRun R(U, P);
        Ui.Clear();
        Ui.QueueResult(C.Answer);
        R.Start();
        EXPECT_EQ(Questions(), QStringList{JXConsts::SMsgMaximumVoltage()});
        EXPECT_EQ(R.IsRunning(), C.Runs);
        EXPECT_DOUBLE_EQ(U.MaxV, C.MaxAfter);
    }
}

TEST_F(SeqRunNoWidgets, LostHighVoltageAndMissingCurrentAskAndStopOnNo)
{
    const struct {
        const char* Name;
        std::function<void(TFakeUnit&)> Fault;
        QString Question;
    } Cases[] = {
        {"high voltage lost", [](TFakeUnit& U) { U.HV = false; }, JXConsts::SMsgErrHVSwitchedOff()},
        {"no test current", [](TFakeUnit& U) { U.ITest = 0; }, JXConsts::SErrNoTestSignal()},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeUnit U;
        U.Accurate = false; // the row waits for its values
        TFakePage P;
        P.DocName = Page.DocName;
        P.AddRow(QStringLiteral(" 1 kV"), {{scFirstConn, QStringLiteral("A")}});
        TSequenceRun R(U, P);
        Ui.Clear();
        R.Start();
        for (int i = 0; i < 10 && R.SeqState != ssWaitMeasData; ++i) {
            Clock.Advance(300);
            R.Process();
        }
        ASSERT_EQ(R.SeqState, ssWaitMeasData);
        C.Fault(U);
        Ui.QueueResult(mrNo);
        for (int i = 0; i < 40 && R.IsRunning(); ++i) {
            Clock.Advance(300);
            R.Process();
        }
        EXPECT_FALSE(R.IsRunning());
        EXPECT_EQ(Questions(), QStringList{C.Question});
        EXPECT_FALSE(U.HV);
        EXPECT_EQ(P.Restored, 1);
        EXPECT_TRUE(P.Records.isEmpty());
    }
}

TEST_F(SeqRunNoWidgets, CancelledInstructionsOrAlarmsAskThePageToStop)
{
    const struct {
        const char* Name;
        bool Zavra, Alarm, AlarmsCleared;
        int Info;
    } Cases[] = {{"instructions cancelled", false, false, true, mrCancel},
                 {"alarms not cleared", true, true, false, 0}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeUnit U;
        U.Zavra = C.Zavra;
        U.Alarm = C.Alarm;
        TFakePage P;
        P.DocName = Page.DocName;
        P.InfoResult = C.Info;
        P.AlarmsCleared = C.AlarmsCleared;
        P.AddRow(QStringLiteral(" 1 kV"), {{scFirstConn, QStringLiteral("A")}});
        TSequenceRun R(U, P);
        R.Start();
        for (int i = 0; i < 5 && R.IsRunning(); ++i) {
            Clock.Advance(300);
            R.Process();
        }
        EXPECT_FALSE(R.IsRunning());
        EXPECT_EQ(P.Stops, 1);
        EXPECT_TRUE(P.Commands.isEmpty());
        EXPECT_FALSE(U.HV);
    }
}

TEST_F(SeqRunNoWidgets, ZavraRowAboveTheMaximumStopsWithItsMessage)
{
    Unit.Zavra = true;
    Unit.MaxV = 10000;
    Page.AddRow(QStringLiteral(" 12 kV"), {{scFirstConn, QStringLiteral("C1")}});
    Ui.QueueResult(mrNo); // the maximum stays
    Run.Start();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Page.Messages, QStringList{QStringLiteral("Value must be between 0 and 10 kV \r\n Sequence stopped")});
    EXPECT_EQ(Page.Restored, 1);
    EXPECT_TRUE(Page.Records.isEmpty());
}

} // namespace
