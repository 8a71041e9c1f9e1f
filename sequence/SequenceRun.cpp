/*
 * Steps a test sequence forward through SeqState, one StepAction per Process call. Start and
 * Continue build and run the row script, then only choose the first state. A measured row passes
 * from InitRow through SetRowParams to SetConnectionStep, which takes one connection out of
 * actConnSet, and WaitMeasData comes back there until the set is empty. The timed waits share
 * SeqTicks, so a restart for one of them moves them all. Page calls and script hooks can end the
 * run in the middle of a step, which is why several steps look at SeqState again afterwards.
 */
#include "sequence/SequenceRun.h"

#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "platform/UiServices.h"
#include "sequence/JXRowScript.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace jx::sequence {

using namespace jx::foundation;
using jx::platform::mrCancel;
using jx::platform::mrNo;
using jx::platform::mrOk;
using jx::platform::mrYes;

namespace {

// How long WaitHVOn waits for the high voltage before it goes back to switch it on.
constexpr uint32_t HVOnAgainMs = 10000;
constexpr uint32_t HVLostMs = 5000;
// Until this time has passed, WaitMeasData neither reapplies the voltage of the internal source
// nor asks about a missing test current.
constexpr uint32_t SettleMs = 2000;
constexpr uint32_t MinRecordMs = 1000;
constexpr double ZeroCurrent = 1e-6;
constexpr double MaxVoltageRaise = 1.05;

// Indexed by TSeqState, so the order must follow that enum.
const char* const StateNames[] = {"ssIdle",         "ssInitSeq",       "ssSetHVOn",         "ssWaitHVOn",
                                  "ssInitRow",      "ssInitRowAt",     "ssSetRowParams",    "ssSetConnection",
                                  "ssWaitForNoiseCal", "ssWaitMeasData"};

} // namespace

QString SeqStateName(TSeqState S)
{
    return int(S) >= 0 && int(S) < 10 ? QString::fromLatin1(StateNames[int(S)]) : QString();
}

TSequenceRun::TSequenceRun(ISeqRunUnit& AUnit, ISeqRunPage& APage) : FUnit(AUnit), FPage(APage) {}

// ---- start, stop, continue ---------------------------------------------------------------

void TSequenceRun::Start()
{
    // The script is built and run before the voltages are checked. If either fails, Start returns
    // without setting a new state.
    if (!CreateSequence())
        return;
    if (!CheckSeqVoltages())
        return;
    InProcessRoutine = false;
    FUnit.SetMeasuringStopped(false);
    SeqState = ssInitSeq;
    FPage.RunStateChanged();
}

void TSequenceRun::Continue()
{
    if (!CheckSeqVoltages() || !CreateSequence()) {
        // Cleared here because ExecuteActRow sets it beforehand; left set, it would end a later
        // full run after one row.
        DoExecuteOneRow = false;
        return;
    }
    FUnit.SetDiscardNoSignalMsgCxTo(false);
    // Without an earlier series time there is nothing to continue, so no question is asked.
    // Otherwise Yes keeps the present series, No opens a new one, and any other answer stops the
    // run. Both ways on begin at the cursor's row.
    if (actTime.isEmpty()) {
        actTime = FPage.TimeStamp();
        SeqState = ssInitRowAt;
    } else {
        switch (AskYesNoCancel(JXConsts::SMsgContinueTestSeries())) {
        case mrYes:
            SeqState = ssInitRowAt;
            break;
        case mrNo:
            actTime = FPage.TimeStamp();
            FPage.OpenSeries();
            SeqState = ssInitRowAt;
            break;
        default:
            Stop();
            return;
        }
    }
    FUnit.SetMeasuringStopped(false);
    FPage.RunStateChanged();
    InProcessRoutine = false;
}

void TSequenceRun::ExecuteActRow()
{
    // Must be set before Continue, which clears it again when the run is refused.
    DoExecuteOneRow = true;
    Continue();
}

void TSequenceRun::Stop()
{
    // The script is broken off before its windows are freed. SeqState becomes idle before the
    // later page calls, so a step that called Stop indirectly sees the end of the run when it
    // checks the state.
    if (TJXSequencer* S = FPage.ScriptHost())
        S->Break();
    FPage.FreeScriptWindows();
    InProcessRoutine = false;
    FUnit.SetDiscardNoSignalMsgCxTo(false);
    SeqState = ssIdle;
    DoExecuteOneRow = false;
    FUnit.SetHVOn(false);
    if (ICatchValue* C = FPage.CatchValueWindow())
        C->Close();
    FPage.RunStateChanged();
    FPage.RestoreOldSequence();
}

// The regular end after the last row. Unlike Stop it does not restore the grid from the document,
// and it reports that the sequence has finished.
void TSequenceRun::End()
{
    if (TJXSequencer* S = FPage.ScriptHost())
        S->Break();
    FPage.FreeScriptWindows();
    FUnit.SetHVOn(false);
    SeqState = ssIdle;
    DoExecuteOneRow = false;
    if (ICatchValue* C = FPage.CatchValueWindow())
        C->Close();
    FPage.RunStateChanged();
    FPage.ShowMessage(JXConsts::SMsgSequenceFinished());
}

double TSequenceRun::CellVolts(int ARow) const
{
    return UnitStrToFloatVal(FPage.SeqCell(scVoltage, ARow), QStringLiteral("V"));
}

bool TSequenceRun::CheckSeqVoltages()
{
    // The maximum voltage is not applied to an external source.
    if (FUnit.ExternalACSource())
        return true;
    double Highest = 0;
    for (int r = 1; r < FPage.SeqRowCount(); ++r)
        Highest = std::max(Highest, CellVolts(r));
    if (Highest <= FUnit.MaxACVoltage())
        return true;
    const int R = AskYesNo(JXConsts::SMsgMaximumVoltage());
    // A highest row of 10000 V asks for a new limit of 10500 V.
    if (R == mrYes) {
        // Through the setter, which keeps the system's limit.
        FUnit.SetMaxACVoltage(Highest * MaxVoltageRaise);
        FUnit.SettingsChanged(false, 0);
        return true;
    }
    // No lets the run go on with the old limit; when Zavra() holds, SetRowParams then stops at the
    // first row above it.
    return R == mrNo;
}

bool TSequenceRun::CreateSequence()
{
    TJXSequencer* Seq = FPage.ScriptHost();
    if (!Seq)
        Seq = &FPage.CreateScriptHost();
    // A script that is still busy must not be rebuilt underneath itself; the caller gets false
    // without a message.
    if (Seq->Busy())
        return false;
    // A replayed block never follows the rows' set-points: the run would wait for ever.
    if (FUnit.IsReplayingRawData()) {
        FPage.ShowMessage(JXConsts::SErrSeqRawDataReplay());
        return false;
    }
    const QString DocName = FPage.DocumentFileName();
    if (DocName.isEmpty()) {
        FPage.ShowMessage(JXConsts::SErrXMLFileNameMissing());
        return false;
    }
    const QFileInfo DI(DocName);
    // Only the last suffix is replaced, so "a.b.xml" gives "a.b.seq" in the same folder.
    Seq->SetSourceFile(DI.path() + u'/' + DI.completeBaseName() + QStringLiteral(".seq"));
    bool Ok;
    if (Seq->IsToCompile() || FPage.SeqModified()) {
        QStringList Texts;
        // Grid row 1 becomes text 0, as row 0 holds no step.
        for (int r = 1; r < FPage.SeqRowCount(); ++r)
            Texts << UnescapeStr(FPage.SeqCell(scText, r));
        // A missing #END is reported once per entry but does not end the build; the source is
        // still written and compiled.
        QList<int> Missing;
        const QStringList Src = BuildRowScriptSource(Texts, &Missing);
        for (int i = 0; i < Missing.size(); ++i)
            FPage.ShowMessage(QStringLiteral("#END expected"));
        QByteArray Bytes;
        for (const QString& S : Src)
            Bytes += S.toLatin1() + "\r\n";
        if (!jx::platform::WriteFileAtomic(Seq->SourceFile(), Bytes)) {
            FPage.ShowMessage(jx::platform::Format(JXConsts::SErrWritingFile(), {Seq->SourceFile()}));
            return false;
        }
        // The code file must not look newer than the source just written.
        QFile::remove(Seq->CodeFile());
        Ok = Seq->Compile();
        if (!Ok)
            FPage.ShowScriptError();
    } else {
        Ok = Seq->LoadCodeFile();
    }
    if (!Ok || !Seq->FileTested())
        return false;
    // Running the script can change the answer of FileTested, so it is asked again for the result.
    Seq->Run();
    return Seq->FileTested();
}

// ---- one step ---------------------------------------------------------------------------

uint32_t TSequenceRun::Elapsed() const { return uint32_t(jx::platform::GetTickCount() - SeqTicks); }
// Elapsed subtracts in unsigned 32-bit arithmetic, so a wrap of the tick counter does no harm: a
// start at 4294967290 read at 10 gives 16 ms.
void TSequenceRun::RestartTicks() { SeqTicks = jx::platform::GetTickCount(); }

void TSequenceRun::Process()
{
    // 0 means that the clock was never started; the first wait would otherwise count from tick 0
    // and be over at once.
    if (SeqTicks == 0)
        SeqTicks = jx::platform::GetTickCount();
    // AfterStep processes the page's messages, which can call Process again before this step has
    // returned. Such a nested call does nothing.
    if (InProcessRoutine)
        return;
    InProcessRoutine = true;
    FPage.ShowRunState();
    StepAction();
    FPage.AfterStep();
    InProcessRoutine = false;
}

void TSequenceRun::StepAction()
{
    switch (SeqState) {
    case ssIdle:
        break;
    case ssInitSeq:
        actRow = 1;
        FUnit.SetDiscardNoSignalMsgCxTo(false);
        FUnit.SetEnableExtAveraging(false);
        FPage.OpenSeries();
        actTime = FPage.TimeStamp();
        // Fewer than two rows means that the grid has no step.
        if (FPage.SeqRowCount() < 2)
            Stop();
        else
            SeqState = ssInitRow;
        break;
    case ssSetHVOn:
        // An oil tester is switched on whatever its measuring mode or alarm state.
        if ((FUnit.SeqDeviceMeasuring() && !FUnit.IsAlarm()) || FUnit.IsOilTester()) {
            FUnit.SetHVOn(true);
            RestartTicks();
            SeqState = ssWaitHVOn;
        } else {
            SeqState = ssIdle;
            FPage.RunStateChanged();
        }
        break;
    case ssWaitHVOn:
        WaitHVOn();
        break;
    case ssInitRow:
    case ssInitRowAt:
        InitRow();
        break;
    case ssSetRowParams:
        SetRowParams();
        break;
    case ssSetConnection:
        SetConnectionStep();
        break;
    case ssWaitForNoiseCal:
        // Goes on to ssWaitHVOn and not straight to measuring, because the row's frequency and
        // voltage are set there.
        if (!FUnit.OnNoiseCalibration())
            SeqState = ssWaitHVOn;
        break;
    case ssWaitMeasData:
        WaitMeasData();
        break;
    }
}

void TSequenceRun::WaitHVOn()
{
    // A device outside its measuring mode also passes, so the step does not wait for a high
    // voltage it will not report. With the internal source the state stays here until the voltage
    // has stabilized, and frequency and voltage are set again at each step.
    if (FUnit.IsHVOn() || !FUnit.SeqDeviceMeasuring()) {
        FUnit.SetACSourceFrequency(UnitStrToFloatVal(FPage.SeqCell(scFrequency, actRow), QStringLiteral("Hz")));
        if (!FUnit.IsSimulation() || FUnit.IsOilTester())
            FUnit.SetACVoltage(actVolt, true);
        if (FUnit.ExternalACSource() || FUnit.ACVoltageStabilized())
            SeqState = ssWaitMeasData;
        FUnit.ResetPhiSensorError();
        RestartTicks();
    }
    // The high voltage has not come on in time, so it is switched on once more.
    if (SeqState == ssWaitHVOn && !FUnit.IsHVOn() && FUnit.SeqDeviceMeasuring() && Elapsed() > HVOnAgainMs)
        SeqState = ssSetHVOn;
}

void TSequenceRun::InitRow()
{
    // Kept from the start of the step, since the calls below may change SeqState. A run from the
    // cursor takes its row from there, with row 1 as the lowest.
    const bool At = SeqState == ssInitRowAt;
    if (At)
        actRow = std::max(1, FPage.CursorRow());
    if (actRow >= FPage.SeqRowCount()) {
        End();
        return;
    }
    // The row's opening hook runs before its instructions and commands are handled, and it may
    // stop the run.
    if (TJXSequencer* S = FPage.ScriptHost()) {
        S->ExecProc(RowProcName(actRow, false));
        if (SeqState == ssIdle)
            return;
    }
    QString Text;
    // The stop is posted, not called, so that it takes place after this step has unwound; the idle
    // state keeps further steps from acting until then.
    if (FPage.ShowRowInfo(actRow, Text) == mrCancel) {
        SeqState = ssIdle;
        FPage.PostStop();
        return;
    }
    if (SeqState == ssIdle)
        return;
    if (Zavra() && FUnit.IsAlarm()) {
        // The wait closes by itself once the alarms are gone, or on Cancel.
        if (!FPage.AwaitAlarms()) {
            SeqState = ssIdle;
            FPage.PostStop();
            return;
        }
    }
    FPage.RunRowCommands(FPage.SeqCell(scText, actRow));
    if (SeqState == ssIdle)
        return;
    // A JumpTo command may have moved the row.
    if (actRow < 1 || actRow >= FPage.SeqRowCount()) {
        End();
        return;
    }
    if (!At)
        FPage.SelectRow(actRow);
    const int CurCol = FPage.CursorCol();
    // A start from a connection cell leaves out the connections to its left: with the cursor in
    // column 6, columns 6 to 10 are considered. A start elsewhere takes them all.
    FirstConnCol = At && CurCol >= scFirstConn && CurCol <= scLastConn ? CurCol : scFirstConn;
    // A row without a voltage is a pause row, except on an oil tester, where a description is
    // enough to have it measured.
    if (FPage.SeqCell(scVoltage, actRow).trimmed().isEmpty()) {
        if (FUnit.IsOilTester() && !FPage.SeqCell(scDescr, actRow).trimmed().isEmpty()) {
            SeqState = ssSetRowParams;
        } else if (actRow < FPage.SeqRowCount() - 1) {
            // A pause row: a new series, then the next row.
            ++actRow;
            SeqState = ssInitRow;
            FPage.NewMeasSerie();
        } else {
            End();
        }
    } else {
        SeqState = ssSetRowParams;
    }
}

void TSequenceRun::SetRowParams()
{
    // The limits apply only when Zavra() holds. The message shows the limit in kV, so 12000 V
    // appears as 12.
    const double V = CellVolts(actRow);
    if (Zavra() && (V < 0 || V > FUnit.MaxACVoltage())) {
        FPage.ShowMessage(
            jx::platform::Format(JXConsts::SErrValBetween(), {jx::platform::FloatToStr(FUnit.MaxACVoltage() / 1000)}));
        SeqState = ssIdle;
        // Every end goes through the one stop.
        Stop();
        return;
    }
    actVolt = V;
    actConnSet = 0;
    // Each filled connection cell sets one bit: columns 4 and 6 give bits 0 and 2, a set of 5.
    // actConn is provisional here, as SetConnectionStep chooses the one to measure.
    if (Zavra()) {
        for (int c = FirstConnCol; c <= scLastConn; ++c)
            if (!FPage.SeqCell(c, actRow).trimmed().isEmpty()) {
                actConnSet |= TConnectionSet(1u << (c - scFirstConn));
                actConn = c - scFirstConn;
            }
    } else {
        actConnSet = 1; // cnUSTA
    }
    SeqState = ssSetConnection;
}

void TSequenceRun::SetConnectionStep()
{
    // An empty set on entry means that the row has no connection marked from FirstConnCol on;
    // after a recording this state is entered only with connections left. The row is skipped by
    // moving the cursor, because ssInitRowAt reads its row from there.
    if (actConnSet == 0) {
        const int Cur = FPage.CursorRow();
        if (Cur < FPage.SeqRowCount() - 1) {
            FPage.SetCursorRow(Cur + 1);
            SeqState = ssInitRowAt;
            FPage.OpenSeries();
            actTime = FPage.TimeStamp();
        } else {
            Stop();
        }
        return;
    }
    // The lowest bit goes first: a set of 5 yields connection 0 and leaves 4, and the next pass
    // yields connection 2. The set is therefore already empty while the last connection is being
    // measured.
    int C = 0;
    while (!(actConnSet & (1u << C)))
        ++C;
    actConn = C;
    if (Zavra())
        FPage.SelectCell(C + scFirstConn, actRow);
    actConnSet = TConnectionSet(actConnSet & ~(1u << C));
    // Must be worked out before SetConnection, while actConnection() still tells the previous
    // connection.
    const bool Switch = !(FUnit.IsHVOn() && actConn == FUnit.actConnection());
    FUnit.SetConnection(actConn);
    FUnit.SettingsChanged(false, 0);
    // With an external source the run skips the high-voltage states and goes straight to measuring
    // beside the tuning window. The lock is released for each connection so that its averages are
    // reset anew.
    if (FUnit.ExternalACSource()) {
        CatchValueLocked = false;
        SeqState = ssWaitMeasData;
        FPage.ShowCatchValue(FUnit.SeqResults().UEff, actVolt);
    } else if (!Switch) {
        // Same connection with the high voltage on: only the new set-point has to be applied. A
        // change of connection under high voltage waits for the noise calibration first.
        SeqState = ssWaitHVOn;
    } else if (FUnit.IsHVOn()) {
        SeqState = ssWaitForNoiseCal;
    } else {
        SeqState = ssSetHVOn;
    }
    RestartTicks();
}

bool TSequenceRun::NoSignalCheck()
{
    // With the default of 5000 ms the question comes after 5 s, or after 20 s with external
    // averaging. True means that measuring may go on, false that the run was stopped here.
    const uint32_t Allowed = uint32_t(SeqWaitForMeasSignal) * (FUnit.EnableExtAveraging() ? 4u : 1u);
    if (FUnit.DiscardNoSignalMsgCx() || std::fabs(FUnit.SeqResults().ITestEff) > ZeroCurrent || Elapsed() <= Allowed)
        return true;
    if (AskYesNo(JXConsts::SErrNoTestSignal()) != mrYes) {
        Stop();
        return false;
    }
    // When set, this ends the questions and also lets WaitMeasData accept a stabilized voltage
    // without accurate values. Otherwise the question returns after another full wait.
    FUnit.SetDiscardNoSignalMsgCxTo(FUnit.ExpertUser() || Zavra());
    RestartTicks();
    return true;
}

void TSequenceRun::WaitMeasData()
{
    const bool Ext = FUnit.ExternalACSource();
    // Invalid data or regulation holds the clock at its start, so the times below count from the
    // last such result.
    if (!FUnit.DataValid() || FUnit.IsRegulating())
        RestartTicks();
    const double UEff = FUnit.SeqResults().UEff;
    ICatchValue* CatchValue = Ext ? FPage.CatchValueWindow() : nullptr;
    if (Ext) {
        if (CatchValue)
            CatchValue->SetValue(UEff, actVolt);
    } else if (FUnit.SeqDeviceMeasuring() && !FUnit.IsHVOn() && Elapsed() > HVLostMs) {
        // Either answer changes the state of the run, so this step must not go on to record. Yes
        // resumes through Continue, at the cursor's row.
        if (AskYesNo(JXConsts::SMsgErrHVSwitchedOff()) == mrYes) {
            Continue();
        } else {
            // No further stay in the sequence: the one stop switches off.
            Stop();
        }
        return;
    } else if (Elapsed() > SettleMs) {
        // Applies the set-point again when the reference differs from it or the output amplitude
        // is zero.
        if (FUnit.RefACVoltage() != actVolt || FUnit.DACAmplitude() == 0)
            FUnit.SetACVoltage(actVolt, true);
        if (!NoSignalCheck())
            return;
    }
    bool Accepted;
    if (Ext) {
        if (!NoSignalCheck())
            return;
        const bool InRange = CatchValue && CatchValue->IsInRange(UEff);
        // The averages are reset once, when the voltage first comes into range, so that values
        // from the tuning do not enter the recorded row.
        if (!CatchValueLocked && InRange) {
            CatchValueLocked = true;
            FUnit.ResetAverages();
        }
        // Recorded automatically once accurate and in range, or at any value when the operator
        // chooses Record.
        Accepted = (FUnit.IsMeasuringAccurate() && InRange) || (CatchValue && CatchValue->ModalResult() == mrOk);
        if (Accepted) {
            if (CatchValue)
                CatchValue->Close();
        } else if (CatchValue && CatchValue->ModalResult() == mrCancel) {
            Stop();
            return;
        }
    } else {
        // A row is recorded only at its own set-point: the values of the row
        // before (or of a set-point not yet applied) are not this row's.
        const bool AtSetPoint = !Zavra() || std::fabs(FUnit.RefACVoltage() - actVolt) <= 1e-6 * std::max(1.0, actVolt);
        // The set-point tolerance is a millionth of the voltage, 0.01 V at 10000 V, and never less
        // than 1e-6 V. After a missing signal was accepted, a stabilized voltage is enough.
        Accepted = AtSetPoint && ((FUnit.IsMeasuringAccurate() && !FUnit.IsRegulating()) ||
                                  (FUnit.DiscardNoSignalMsgCx() && FUnit.ACVoltageStabilized()));
    }
    // Without acceptance the state stays as it is and the next step looks again. The minimum time
    // applies to the internal source only.
    if (!Accepted || !(Ext || Elapsed() > MinRecordMs))
        return;
    FPage.AddMeasurement(FPage.SeqCell(Zavra() ? scDescr : scFirstConn, actRow), actRow);
    if (SeqState == ssIdle)
        return;
    if (TJXSequencer* S = FPage.ScriptHost()) {
        // The closing hook runs after each recorded connection, whereas the opening hook runs once
        // when the row is entered.
        S->ExecProc(RowProcName(actRow, true));
        if (SeqState == ssIdle)
            return;
    }
    // Further connections of the same row come before the next row.
    if (actConnSet != 0) {
        SeqState = ssSetConnection;
        return;
    }
    RestartTicks();
    ++actRow;
    if (actRow < FPage.SeqRowCount()) {
        // A run of one row ends here, after its last connection. The flag is cleared so that the
        // next run is not cut short.
        if (DoExecuteOneRow) {
            DoExecuteOneRow = false;
            SeqState = ssIdle;
            FPage.RunStateChanged();
            FPage.FreeScriptWindows();
            FPage.ShowMessage(JXConsts::SMsgStepFinished());
        } else {
            SeqState = ssInitRow;
        }
    } else {
        End();
    }
}

} // namespace jx::sequence
