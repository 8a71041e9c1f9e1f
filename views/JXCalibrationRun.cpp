// The calibration page's run: the calibration sequences row by row, the factors kept,
// applied and restored.
#include "views/JXCalibrationLocal.h"

namespace jx::views {

// ---- the sequences ----------------------------------------------------------------------------

void TJXCalibFrame::CollectFactors(std::vector<TAmplifierData>& AShunts, std::vector<TAmplifierData>& AGains) const
{
    // Both lists are flat, the reference sensor's elements first and the test sensor's after them.
    // ApplyFactors and WriteKeptFactors depend on this order, since no index is kept with an
    // entry.
    AShunts.clear();
    AGains.clear();
    for (TCurrentSensor* S : {FW.Ref(), FW.Test()}) {
        for (auto& E : S->Shunts)
            AShunts.push_back({E->GainFact, E->Phase});
        for (auto& E : S->Gains)
            AGains.push_back({E->GainFact, E->Phase});
    }
}

// Writes lists made by CollectFactors back to the sensors. The counters run on from one sensor to
// the next: with three reference shunts, entries 0 to 2 go to the reference and entry 3 is the
// test sensor's first. Elements beyond the end of a list keep their factors, so an empty list
// changes nothing.
void TJXCalibFrame::ApplyFactors(const std::vector<TAmplifierData>& AShunts,
                                 const std::vector<TAmplifierData>& AGains)
{
    const auto Put = [](auto& List, const std::vector<TAmplifierData>& From, size_t& k) {
        for (auto& E : List)
            if (k < From.size()) {
                E->GainFact = From[k].GainFact;
                // The index moves on only here, after both fields of the entry have been read.
                E->Phase = From[k++].Phase;
            }
    };
    size_t s = 0, g = 0;
    for (TCurrentSensor* S : {FW.Ref(), FW.Test()}) {
        Put(S->Shunts, AShunts, s);
        Put(S->Gains, AGains, g);
    }
}

// This copy serves the return to the state before a run. It is separate from FStoredShunts and
// FStoredGains, which serve the configuration file.
void TJXCalibFrame::CopyFactors() { CollectFactors(CopyShunts, CopyGains); }

void TJXCalibFrame::RestoreFactors()
{
    // The copy is used up by this: a second call without CopyFactors in between finds empty lists
    // and leaves the sensors alone.
    ApplyFactors(CopyShunts, CopyGains);
    CopyShunts.clear();
    CopyGains.clear();
}

// While keeping is on, a store of the calibration writes the factors and the frequency captured
// here, whatever the sensors hold by then. The handler captures this, so it must not outlive the
// frame.
void TJXCalibFrame::KeepStoredFactors(bool AKeep)
{
    FKeepStored = AKeep;
    if (!AKeep) {
        FW.SetOnStoreCalibration(nullptr);
        return;
    }
    CollectFactors(FStoredShunts, FStoredGains);
    FStoredCalFrequency = FW.CalFrequency();
    FW.SetOnStoreCalibration([this](jx::platform::TCustomIniFile& Ini) { WriteKeptFactors(Ini); });
}

void TJXCalibFrame::WriteKeptFactors(jx::platform::TCustomIniFile& Ini) const
{
    // The keys the sensors store their factors under.
    size_t s = 0, g = 0;
    for (auto [S, Sec] : {std::pair{FW.Ref(), "RefSensor"}, {FW.Test(), "TestSensor"}}) {
        const QString Section = QString::fromLatin1(Sec);
        // k starts again with each sensor and makes the key, while s runs on through the flat
        // list. With three reference shunts, the test sensor's Shunt[0] is written from entry 3.
        for (size_t k = 0; k < S->Shunts.size() && s < FStoredShunts.size(); ++k, ++s) {
            Ini.WriteFloat(Section, QStringLiteral("Shunt[%1].GainFact").arg(k), FStoredShunts[s].GainFact);
            Ini.WriteFloat(Section, QStringLiteral("Shunt[%1].Phase").arg(k), FStoredShunts[s].Phase);
        }
        for (size_t l = 0; l < S->Gains.size() && g < FStoredGains.size(); ++l, ++g) {
            Ini.WriteFloat(Section, QStringLiteral("Gain[%1].GainFact").arg(l), FStoredGains[g].GainFact);
            Ini.WriteFloat(Section, QStringLiteral("Gain[%1].Phase").arg(l), FStoredGains[g].Phase);
        }
    }
    Ini.WriteFloat("Calibration", "Frequency", FStoredCalFrequency);
}

// One click handler for starting and stopping: a click during a run stops it, whatever AState
// says. When idle, AState chooses between a calibration, which resets factors first, and a
// verification, which measures with the present ones.
void TJXCalibFrame::CalibrationClick(bool AExt, int AState)
{
    StartTime = jx::platform::Now();
    // Noted before anything else, because Stop and StartAt change FSeqState further down.
    // ExtCalibration is changed only when idle, as the steps of a run and Stop depend on it.
    const bool WasRunning = FSeqState != ssIdle;
    if (!WasRunning)
        ExtCalibration = AExt;
    const bool Calibrates = AState == cbsCalibrationStart || AState == cbsCalibrationAt;
    // FKeepStored can still be set from a calibration that reached its last row. The factors kept
    // then must not be replaced by those that run left in the sensors.
    if (!WasRunning) {
        // A calibration resets factors: the configuration keeps the present ones until
        // the operator takes new values.
        if (Calibrates && !FKeepStored)
            KeepStoredFactors(true);
        // Copied before DefaultSensorValues below resets factors, so that a stop or a refused
        // start can bring them back.
        CopyFactors();
    } else {
        RestoreFactors();
        // Stopped by the operator: the configuration's values are the sensors' again.
        if (FKeepStored)
            FW.SetCalFrequency(FStoredCalFrequency);
        KeepStoredFactors(false);
    }
    if (!WasRunning && Calibrates) {
        FW.SetCalFrequency(0);
        FW.SetInverseSignal(false);
        if (!AExt)
            FW.SetUseADCCompensation(false);
        // The external kind asks for a reset of the shunts, the internal one for the gains. These
        // are the same elements whose factors AddMeasurements writes into the results.
        FW.DefaultSensorValues(AExt ? jx::instrument::rsOnlyShunts : jx::instrument::rsOnlyGains, false);
        FW.SettingsChanged(true, 0);
    }
    SaveSeqGrids();
    if (WasRunning) {
        Stop();
        LoadCalFactors();
        return;
    }
    // No run is started for this state. The sensors keep their present factors, and the kept copy
    // no longer takes part in a store.
    if (AState == cbsCalibration) {
        CopyShunts.clear();
        CopyGains.clear();
        KeepStoredFactors(false);
        return;
    }
    // StartAt begins at the selected row, Start moves the grid to row 1 first.
    if (AState == cbsCalibrationAt || AState == cbsVerificationAt)
        StartAt();
    else
        Start();
    // A successful StartAt leaves ssInitRow, so ssIdle at this point means that the calibrator
    // check failed.
    if (FSeqState == ssIdle) {
        // Refused (no calibrator): the instrument keeps the values it had.
        RestoreFactors();
        if (FKeepStored)
            FW.SetCalFrequency(FStoredCalFrequency);
        KeepStoredFactors(false);
        LoadCalFactors();
    }
}

// Only the external kind needs the calibrator, with both the GPIB board present and the device
// active. The operator has already seen the message when this returns false.
bool TJXCalibFrame::CheckCalibrator()
{
    if (!ExtCalibration)
        return true;
    if (jx::platform::GpibBoard().BoardPresent() && Datron4700->GetActive())
        return true;
    jx::platform::UiServices().MessageBox(QStringLiteral("Sorry no Datron4700 is connected"), QString(),
                                          {jx::platform::mbOK}, jx::platform::mtError, jx::platform::mbOK);
    return false;
}

void TJXCalibFrame::Start()
{
    // Checked before the grids are touched, so a refused start neither moves the row nor adds a
    // separator to the results.
    if (!CheckCalibrator()) {
        Stop();
        return;
    }
    TFStringGrid* G = SeqGrid();
    G->setFocus();
    G->SetRow(1);
    if (MeasGrid()->RowCount() > 2)
        AppendSeparator(MeasGrid());
    StartAt();
}

void TJXCalibFrame::StartAt()
{
    if (!CheckCalibrator()) {
        Stop();
        return;
    }
    if (ExtCalibration) {
        FW.SetCalibrationMode(jx::instrument::calExtern);
        bnDatronCheckClick();
        FW.SetOpMode(jx::instrument::opMeasure);
    } else {
        FW.SetOpMode(jx::instrument::opCalAC);
        FW.SetCalibrationMode(jx::instrument::calIntern);
    }
    // Leaving ssIdle is what starts the run: ProcessSequence does nothing in ssIdle, and its next
    // call reads the row actRow.
    FSeqState = ssInitRow;
    FResettings = 0;
    // Row 0 holds the titles. The inner max keeps the upper bound at 1 or more, since std::clamp
    // needs its bounds in order even for a grid with titles only.
    actRow = std::clamp(SeqGrid()->Row(), 1, std::max(1, SeqGrid()->RowCount() - 1));
    SetCalButtons(true);
    // The rows choose the ranges, so automatic switching stays off until IdleInstrument turns it
    // on again.
    FW.SetEnableAutoRange(false);
}

void TJXCalibFrame::SetCalButtons(bool ARunning)
{
    // Both buttons change together, so either one stops a run. With the lowest and highest state
    // both at cbsStopTest, stopping is the only choice left; idle buttons offer the whole span
    // again through their popup.
    for (TPanelButton* B : {bnShuntTest, bnCalibrationExt}) {
        if (ARunning) {
            B->SetPopup(false);
            B->SetStateMin(cbsStopTest);
            B->SetStateMax(cbsStopTest);
            B->SetState(cbsStopTest);
        } else {
            B->SetStateMin(cbsCalibration);
            B->SetStateMax(cbsVerificationAt);
            B->SetState(cbsCalibration);
            B->SetPopup(true);
            B->PopupStateMin = cbsCalibration;
            B->PopupStateMax = cbsVerificationAt;
        }
    }
}

// Ends a run from whichever step it is in, and is also called for a refused start, so it must work
// when nothing has run yet.
void TJXCalibFrame::Stop()
{
    const bool Ext = ExtCalibration;
    // The calibrator's output goes off first, before the instrument changes its modes.
    Datron4700->SetPowerOn(false);
    FSeqState = ssIdle;
    for (TFStringGrid* G : {sgSeq, sgSeqExt}) {
        G->SetEditable(true);
        G->setSelectionBehavior(QAbstractItemView::SelectItems);
        G->viewport()->update();
    }
    IdleInstrument(FW);
    SetCalButtons(false);
    if (Ext) {
        // The current is set to zero while the device is still active; only then is it released.
        Datron4700->SetACCurrent(0);
        Datron4700->SetActive(false);
        Datron4700->SetRemoteActive(false);
    }
    ShowDatronState();
}

// Brings the instrument back from calibration to measuring: no source voltage, ADC compensation
// and automatic ranges on, calibration mode off. It uses only the object passed in, none of the
// frame's state.
void TJXCalibFrame::IdleInstrument(jx::instrument::TFWGlobal& AFW)
{
    if (AFW.ACSDevice())
        AFW.ACSDevice()->SetDACVoltageEff(0);
    AFW.SetOpMode(jx::instrument::opMeasure);
    AFW.SetUseADCCompensation(true);
    AFW.SetEnableAutoRange(true);
    AFW.SetCalibrationMode(jx::instrument::calOff);
}

void TJXCalibFrame::Abort(const QString& AMessage)
{
    Datron4700->SetPowerOn(false);
    // Stop comes before the message, so the run has ended and the output is off while the operator
    // reads it.
    Stop();
    jx::platform::UiServices().MessageBox(AMessage, QString(), {jx::platform::mbOK}, jx::platform::mtError,
                                          jx::platform::mbOK);
}

void TJXCalibFrame::NextRow()
{
    // With 5 rows the last one is row 4, and 4 + 1 >= 5 ends the run. FSeqState is then ssIdle,
    // which callers must check before they set another state, or the finished run would start
    // again.
    if (actRow + 1 >= SeqGrid()->RowCount()) {
        FSeqState = ssIdle;
        Stop();
        jx::platform::UiServices().MessageBox(QStringLiteral("Sequence finished"), QString(), {jx::platform::mbOK},
                                              jx::platform::mtInformation, jx::platform::mbOK);
        return;
    }
    ++actRow;
}

void TJXCalibFrame::ShowStatus(int APanel, const QString& S)
{
    StatusPanel[APanel]->setText(S);
    if (ExtCalibration)
        DatronStatusPanel[APanel]->setText(S);
}

// Passes Ok on and ends the run when it is false, so the caller only has to return. Chained with
// ||, the first failed command keeps the later ones from being sent.
bool TJXCalibFrame::Sent(bool Ok)
{
    if (!Ok)
        Abort(QStringLiteral("Setting the Datron4700 failed\r\nSequence aborted!"));
    return Ok;
}

// Each call does one step and returns. A row goes from ssInitRow, for the external kind through
// ssWaitForZero, to ssSetValues and ssWaitMeas, then back to ssInitRow for the next row. Waiting
// means staying in the same state until a later call.
void TJXCalibFrame::ProcessSequence()
{
    if (FSeqState == ssIdle)
        return;
    // A step can open a message box, and a timer firing meanwhile could enter the sequence a
    // second time. The guard's destructor starts Timer1 again on each way out, the early return
    // below included.
    Timer1->stop();
    struct TRestart {
        QTimer* T;
        ~TRestart() { T->start(); }
    } Restart{Timer1};

    // A calibrator that went from the bus ends the run.
    if (ExtCalibration && !Datron4700->GetActive()) {
        Abort(QStringLiteral("The Datron4700 does not answer\r\nSequence aborted!"));
        return;
    }
    const jx::signal::RJXgDResults V = FW.CopyJXResults()->GetValues();
    switch (FSeqState) {
    case ssIdle:
        break;
    case ssInitRow:
        StepInitRow();
        break;
    case ssWaitForZero:
        StepWaitForZero(V);
        break;
    case ssSetValues:
        StepSetValues();
        break;
    case ssWaitMeas:
        StepWaitMeas(V);
        break;
    }
}

// The row in work is read and checked; the datron sequence first waits for zero current.
void TJXCalibFrame::StepInitRow()
{
    TFStringGrid* G = SeqGrid();
    {
        // The averaging setup is read under the lock of the results. Without AvgTg the three
        // averages stay as they are.
        std::lock_guard<jx::signal::TJXResultsExt> L(*FW.JXResults());
        if (FW.JXResults()->AvgTg)
            for (auto* A : {RefAvg.get(), DUTAvg.get(), PhiAvg.get()})
                A->Assign(*FW.JXResults()->AvgTg);
    }
    // A row with an empty first cell is a separator: it sets the results apart and gives the
    // following rows a new start time. NextRow can end the run inside this loop, so the state is
    // tested before the cell.
    while (FSeqState != ssIdle && G->Cells(0, actRow).trimmed().isEmpty()) {
        StartTime = jx::platform::Now();
        AppendSeparator(MeasGrid());
        NextRow();
    }
    if (FSeqState == ssIdle)
        return;
    const QString Unit = ExtCalibration ? QStringLiteral("A") : QStringLiteral("V");
    double X = 0;
    // Text that cannot be read counts as 0, and StepWaitMeas ends the run for a test value of 0.
    TestVal = ReadNum(G->Cells(0, actRow), X, Unit) ? X : 0;
    TestFreq = ReadNum(G->Cells(1, actRow), X, QStringLiteral("Hz")) ? X : 0;
    RefShunt = ReadIndex(G->Cells(2, actRow));
    RefShuntGain = ReadIndex(G->Cells(3, actRow));
    RefGain = ReadIndex(G->Cells(4, actRow));
    DUTShunt = ReadIndex(G->Cells(5, actRow));
    DUTShuntGain = ReadIndex(G->Cells(6, actRow));
    DUTGain = ReadIndex(G->Cells(7, actRow));
    // With N elements the indices 0 to N - 1 pass. AddMeasurements uses these four indices without
    // another check.
    const auto Inside = [](int I, size_t N) { return I >= 0 && size_t(I) < N; };
    if (!Inside(RefShunt, FW.Ref()->Shunts.size()) || !Inside(RefGain, FW.Ref()->Gains.size()) ||
        !Inside(DUTShunt, FW.Test()->Shunts.size()) || !Inside(DUTGain, FW.Test()->Gains.size())) {
        Stop();
        jx::platform::UiServices().MessageBox(
            QStringLiteral("Sequence is wrong\r\nPlease check values\r\n\r\nSequence aborted!"), QString(),
            {jx::platform::mbOK}, jx::platform::mtError, jx::platform::mbOK);
        return;
    }
    if (ExtCalibration) {
        const double FS = FW.ADCFullScale();
        for (auto [S, Sh, Gn] : {std::tuple{FW.Ref(), RefShunt, RefGain}, {FW.Test(), DUTShunt, DUTGain}}) {
            // The test current has to fit both sensors, so the smaller of the two limits decides.
            const double Max = S->CalcCurrent(Sh, Gn, FS);
            if (TestVal > Max) {
                jx::platform::UiServices().MessageBox(
                    Format(QStringLiteral("Test Current %g too high for Range %d Gain %d"), {TestVal, Sh, Gn}),
                    QString(), {jx::platform::mbOK}, jx::platform::mtWarning, jx::platform::mbOK);
                // Not driven: the calibrator would overload the range.
                NextRow();
                // FSeqState is still ssInitRow, so the next call reads the following row, unless
                // NextRow has just ended the run.
                return;
            }
        }
    }
    G->SetRow(actRow);
    G->SetEditable(false);
    G->setSelectionBehavior(QAbstractItemView::SelectRows);
    G->setFocus();
    G->viewport()->update();
    FResettings = 0;
    FSeqState = ssSetValues;
    if (ExtCalibration) {
        // 0.0007 lies below the 0.001 that StepWaitForZero accepts as no current, so the wait can
        // end without an exact zero.
        if (!Sent(Datron4700->SetACCurrent(0.0007)))
            return;
        FZeroStart = jx::platform::GetTickCount();
        FSeqState = ssWaitForZero;
    }
}

// The ranges of the row are set once no current flows.
void TJXCalibFrame::StepWaitForZero(const jx::signal::RJXgDResults& V)
{
    TFStringGrid* G = SeqGrid();
    if (!Sent(Datron4700->SetACCurrent(0.0007)))
        return;
    if (V.IRefEff < 0.001) {
        FW.Ref()->SetShuntIdx(RefShunt);
        FW.Test()->SetShuntIdx(DUTShunt);
        FW.Ref()->SetGainIdx(RefGain);
        FW.Test()->SetGainIdx(DUTGain);
        FW.SetHWRanges();
        // Angular frequency of the row: 50 Hz gives 314.16.
        const double W = 2 * std::numbers::pi * TestFreq;
        const auto& RS = FW.Ref()->ActShuntRec();
        const auto& TS = FW.Test()->ActShuntRec();
        // Test minus reference, each angle from the shunt's resistance and Ls at the row's
        // frequency. It is taken after the new indices are set, so that it belongs to this row's
        // shunts.
        ShuntPhiSensorCorrection = ImpedanceAngle(TS.Shunt, TS.Ls, W) - ImpedanceAngle(RS.Shunt, RS.Ls, W);
        ShowStatus(0, Format(QStringLiteral("%s@%s Ref:%s *%f, Test:%s *%f PhiCorr %.4g"),
                             {G->Cells(0, actRow), G->Cells(1, actRow), RS.Name, FW.Ref()->ActGainRec().Shunt,
                              TS.Name, FW.Test()->ActGainRec().Shunt, ShuntPhiSensorCorrection}));
        FSeqState = ssSetValues;
    } else if (jx::platform::GetTickCount() - FZeroStart > ZeroWaitMs) {
        Abort(QStringLiteral("No zero current within 30 s\r\nSequence aborted!"));
        return;
    }
}

// The source drives the row's test value.
void TJXCalibFrame::StepSetValues()
{
    if (ExtCalibration) {
        // Current and frequency are set before the output goes on. After a failed command the run
        // is already stopped, so the state must not be touched any more.
        if (!Sent(Datron4700->SetACCurrent(TestVal)) || !Sent(Datron4700->SetFrequency(TestFreq)) ||
            !Sent(Datron4700->SetPowerOn(true)))
            return;
    } else if (FW.ACSDevice()) {
        FW.ACSDevice()->SetDACVoltageEff(TestVal);
        FW.ACSDevice()->SetDACFrequency(TestFreq);
        // The internal kind skips StepWaitForZero, so the row's gains are set here.
        FW.ACSDevice()->SetGainREF(jx::instrument::TFWGains(RefGain));
        FW.ACSDevice()->SetGainDUT(jx::instrument::TFWGains(DUTGain));
    }
    // Readings taken with the former source values must not enter the new averages.
    FW.ResetAverages();
    FW.SettingsChanged(false, 0);
    FSeqState = ssWaitMeas;
    FWaitStart = jx::platform::GetTickCount();
}

// After the setup time the averages fill; a reading far off sets the source again.
void TJXCalibFrame::StepWaitMeas(const jx::signal::RJXgDResults& V)
{
    const uint32_t Wait = ExtCalibration ? ExtWaitTime : IntWaitTime;
    int Target = 1;
    {
        std::lock_guard<jx::signal::TJXResultsExt> L(*FW.JXResults());
        if (FW.JXResults()->AvgTg)
            Target = FW.JXResults()->AvgTg->NrOfAverage();
    }
    // The external kind waits for no more readings than RefAvg is set to hold.
    if (ExtCalibration)
        Target = std::min(Target, RefAvg->NrOfAverage());
    Target = std::max(1, Target);
    // Kept in 32 unsigned bits, so the difference survives a wrap of the tick counter: start
    // 0xFFFFFF00 and now 0x00000100 give 512 ms.
    const uint32_t Elapsed = jx::platform::GetTickCount() - FWaitStart;
    ShowStatus(1, Format(QStringLiteral("AC Source Setup Time %d s [%d s] %d of %d"),
                         {int(Elapsed / 1000), int(Wait / 1000), RefAvg->Count, Target}));
    if (Elapsed < Wait) {
        // Until the setup time is over, each call clears the averages again, so readings of a
        // source still settling do not count.
        RefAvg->ClearRange = DUTAvg->ClearRange = 0.002;
        PhiAvg->ClearRange = 0.003;
        RefAvg->Clear(TestVal);
        DUTAvg->Clear(TestVal);
        PhiAvg->Clear(V.PhiSensorCorr);
        return;
    }
    const double Measured = ExtCalibration ? V.IRefEff : V.URefSensorEff;
    // With a test value of 0 the tolerance below would be 0 too, and each finite reading would
    // count as too far off.
    if (TestVal == 0) {
        Stop();
        return;
    }
    // The limit is 20 % of the test value: at 5 A, readings up to 4 A or from 6 A on send the row
    // back to ssSetValues, and the setup time starts anew.
    if (std::fabs(Measured - TestVal) >= 0.2 * std::fabs(TestVal)) {
        if (++FResettings > MaxResettings) {
            Abort(Format(QStringLiteral("The reading does not settle at %g\r\nSequence aborted!"), {TestVal}));
            return;
        }
        FSeqState = ssSetValues;
        return;
    }
    // Only failures in a row count towards MaxResettings.
    FResettings = 0;
    if (RefAvg->Count >= Target) {
        // The results are written before NextRow moves actRow, because AddMeasurements copies
        // cells of the row just measured.
        AddMeasurements();
        NextRow();
        if (FSeqState != ssIdle)
            FSeqState = ssInitRow;
    }
}

void TJXCalibFrame::AddMeasurements()
{
    TFStringGrid* G = MeasGrid();
    const bool Ext = ExtCalibration;
    // The file's rows are loaded first, so the new one is added to what is on disk. A file with
    // fewer columns is widened to take the result cells.
    if (QFileInfo::exists(G->FileName())) {
        G->LoadAsCSV(G->FileName(), cSep, false);
        if (G->ColCount() < MeasCols)
            G->SetColCount(MeasCols);
    }
    int Row = G->RowCount();
    // Titles plus one empty line is an empty grid, and that line is used. Otherwise 5 rows become
    // 6 and the result goes into row 5.
    if (Row == 2 && G->Cells(1, 1).trimmed().isEmpty())
        Row = 1;
    else
        G->SetRowCount(Row + 1);
    const jx::signal::RJXgDResults V = FW.CopyJXResults()->GetValues();
    TFStringGrid* S = SeqGrid();
    RefAvg->Calc();
    DUTAvg->Calc();
    PhiAvg->Calc();
    const double Ref = double(RefAvg->MeanVal), Dut = double(DUTAvg->MeanVal);
    double Phi = double(PhiAvg->MeanVal) * cDeg;
    // Turns the external phase by half a circle towards zero: 179.9 becomes -0.1 and -179.9
    // becomes 0.1.
    if (Ext)
        Phi = Phi > 0 ? Phi - 180 : Phi + 180;
    const double Test = Ext ? Datron4700->GetACCurrent() : FW.ACSDevice() ? FW.ACSDevice()->GetDACVoltageEff() : TestVal;
    const double Freq = Ext ? Datron4700->GetFrequency() : FW.ACSDevice() ? FW.ACSDevice()->DACFrequency() : TestFreq;
    // The cast to the common base lets one reference stand for either a shunt or a gain.
    const auto& RefEl = Ext ? static_cast<jx::instrument::TAmplifier&>(*FW.Ref()->Shunts[size_t(RefShunt)])
                            : *FW.Ref()->Gains[size_t(RefGain)];
    const auto& TestEl = Ext ? static_cast<jx::instrument::TAmplifier&>(*FW.Test()->Shunts[size_t(DUTShunt)])
                             : *FW.Test()->Gains[size_t(DUTGain)];
    // Relative to the second value: 5.0005 against 5 gives 100 ppm. A base of 0 gives 0 instead of
    // a division by zero.
    const auto Ppm = [](double A, double B) { return B != 0 ? (A - B) / B * 1e6 : 0.0; };
    const double MaxVolt = FW.ADCMaxVolt();
    // The effective value becomes a peak through the root of 2: 1 V with a maximum of 5 V is 28.3
    // %.
    const auto Excitation = [MaxVolt](double U) { return MaxVolt != 0 ? std::sqrt(2.0) * U / MaxVolt * 100 : 0.0; };
    QStringList Cells(MeasCols);
    Cells[0] = jx::platform::DateTimeToStr(StartTime);
    Cells[1] = Num(Test);
    Cells[2] = Num(Freq);
    Cells[3] = S->Cells(2, actRow);
    Cells[4] = S->Cells(3, actRow);
    Cells[5] = S->Cells(4, actRow);
    Cells[6] = Num(RefEl.GainFact);
    Cells[7] = S->Cells(5, actRow);
    Cells[8] = S->Cells(6, actRow);
    Cells[9] = S->Cells(7, actRow);
    Cells[10] = Num(TestEl.GainFact);
    Cells[11] = Num(Ref);
    Cells[12] = Num(Dut);
    Cells[13] = Num(Phi);
    Cells[14] = Num((TestEl.Phase - RefEl.Phase) * cDeg);
    // Unlike the two errors below, this is relative to the reference reading and positive when the
    // test sensor reads less.
    Cells[15] = Num(Ref != 0 ? (Ref - Dut) / Ref * 1e6 : 0.0);
    Cells[16] = Num(Ppm(Ref, Test));
    Cells[17] = Num(Ppm(Dut, Test));
    Cells[18] = Num(Excitation(V.URefSensorEff1st));
    Cells[19] = Num(Excitation(V.UTestSensorEff1st));
    Cells[20] = Num(V.Frequency) + QStringLiteral(" Hz");
    Cells[21] = S->Cells(8, actRow);
    G->SetRows(Row, Cells);
    G->GridToCopyStr();
    G->SetModified(true);
    // Saved after each row, so a run that ends early keeps the rows already measured.
    G->SaveAsCSV(G->FileName(), cSep, false, false, true);
    for (auto* N : {navMeas, navMeasExt})
        N->DataChanged();
    (Ext ? ctMeasExt : ctMeas)->DoChange(this);
}

} // namespace jx::views
