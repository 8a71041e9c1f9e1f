// The calibration run: the sequences row by row, the factors kept, applied and restored.
#include "instrument/CalibrationRun.h"

#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "instrument/CalibrationCells.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <tuple>
#include <utility>

namespace jx::instrument {

using jx::instrument::TCurrentSensor;
using jx::platform::Format;
using namespace calcells;

namespace {

// Phase of R + j w L.
double ImpedanceAngle(double R, double L, double W) { return std::arg(std::complex<double>(R, W * L)); }

void Say(const QString& AText, jx::platform::TMsgDlgType AType)
{
    jx::platform::UiServices().MessageBox(AText, QString(), {jx::platform::mbOK}, AType, jx::platform::mbOK);
}

} // namespace

// The destructor still calls the unit and the calibrator, so both must outlive this object.
TCalibrationRun::TCalibrationRun(ICalibRunUnit& AUnit, ICalibrator& ACalibrator, ICalibRunPage& APage)
    : FUnit(AUnit), FCal(ACalibrator), FPage(APage)
{
}

TCalibrationRun::~TCalibrationRun()
{
    // The flag still being set means that no new values were taken since the reset, so the factors
    // and the frequency from before the calibration go back into the unit.
    if (FKeepStored) {
        ApplyFactors(FStoredShunts, FStoredGains);
        FUnit.SetCalFrequency(FStoredCalFrequency);
    }
    // The callback captures this object and would be left dangling in the unit.
    FUnit.SetOnStoreCalibration(nullptr);
    if (FSeqState != ssIdle) {
        FCal.SetPowerOn(false);
        FSeqState = ssIdle;
    }
}

// ---- the factors --------------------------------------------------------------------------------

void TCalibrationRun::CollectFactors(std::vector<TAmplifierData>& AShunts, std::vector<TAmplifierData>& AGains)
{
    // Flattens both sensors into two lists, reference first, then test. With three reference and
    // two test shunts, entries 0 to 2 belong to the reference and 3 to 4 to the test sensor.
    // ApplyFactors and WriteKeptFactors walk in the same order and depend on it.
    AShunts.clear();
    AGains.clear();
    for (TCurrentSensor* S : {&FUnit.RefSensor(), &FUnit.TestSensor()}) {
        for (auto& E : S->Shunts)
            AShunts.push_back({E->GainFact, E->Phase});
        for (auto& E : S->Gains)
            AGains.push_back({E->GainFact, E->Phase});
    }
}

// The counterpart of CollectFactors. The list positions run on from the first sensor to the second
// while the element index starts again at 0. The walk ends with the shorter of list and sensor, so
// empty lists change nothing.
void TCalibrationRun::ApplyFactors(const std::vector<TAmplifierData>& AShunts,
                                   const std::vector<TAmplifierData>& AGains)
{
    size_t s = 0, g = 0;
    for (TCurrentSensor* S : {&FUnit.RefSensor(), &FUnit.TestSensor()}) {
        for (int k = 0; k < int(S->Shunts.size()) && s < AShunts.size(); ++k, ++s)
            S->SetShuntFactors(k, AShunts[s].GainFact, AShunts[s].Phase);
        for (int l = 0; l < int(S->Gains.size()) && g < AGains.size(); ++l, ++g)
            S->SetGainFactors(l, AGains[g].GainFact, AGains[g].Phase);
    }
}

void TCalibrationRun::CopyFactors() { CollectFactors(FCopyShunts, FCopyGains); }

// Emptying the copies afterwards makes a second call without a new CopyFactors do nothing.
void TCalibrationRun::RestoreFactors()
{
    ApplyFactors(FCopyShunts, FCopyGains);
    FCopyShunts.clear();
    FCopyGains.clear();
}

// Switching on takes a snapshot of the present factors and frequency, so it has to happen before
// anything resets them. Switching off leaves the snapshot in memory, but its uses depend on the
// flag or on the callback removed here.
void TCalibrationRun::KeepStoredFactors(bool AKeep)
{
    FKeepStored = AKeep;
    if (!AKeep) {
        FUnit.SetOnStoreCalibration(nullptr);
        return;
    }
    CollectFactors(FStoredShunts, FStoredGains);
    FStoredCalFrequency = FUnit.CalFrequency();
    // The callback writes the snapshot, not the sensors' momentary values, into the configuration
    // it is given.
    FUnit.SetOnStoreCalibration([this](jx::platform::TCustomIniFile& Ini) { WriteKeptFactors(Ini); });
}

void TCalibrationRun::WriteKeptFactors(jx::platform::TCustomIniFile& Ini)
{
    // The keys the sensors store their factors under.
    size_t s = 0, g = 0;
    // The key index restarts in each section while s and g run on: with three reference shunts,
    // Shunt[0] of the test sensor is entry 3 of the list. The order must match CollectFactors.
    for (auto [S, Sec] : {std::pair{&FUnit.RefSensor(), "RefSensor"}, {&FUnit.TestSensor(), "TestSensor"}}) {
        const QString Section = QString::fromLatin1(Sec);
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

// ---- starting and stopping ----------------------------------------------------------------------

void TCalibrationRun::CalibrationClick(bool AExt, int AState)
{
    StartTime = jx::platform::Now();
    // One entry point both starts and stops. The state is remembered here because the calls below
    // change it.
    const bool WasRunning = FSeqState != ssIdle;
    // The kind of sequence is fixed while a run is active, so a stopping click ends the running
    // sequence whatever AExt says.
    if (!WasRunning)
        FExt = AExt;
    const bool Calibrates = AState == cbsCalibrationStart || AState == cbsCalibrationAt;
    if (!WasRunning) {
        // A calibration resets factors: the configuration keeps the present ones until
        // the operator takes new values.
        if (Calibrates && !FKeepStored)
            KeepStoredFactors(true);
        // This copy serves verifications too and is taken before the defaults are set below. It is
        // what a stop or a refused start puts back.
        CopyFactors();
    } else {
        RestoreFactors();
        // Stopped by the operator: the configuration's values are the sensors' again.
        if (FKeepStored)
            FUnit.SetCalFrequency(FStoredCalFrequency);
        // Comes after the frequency has been put back, because it clears the flag tested just
        // above.
        KeepStoredFactors(false);
    }
    if (!WasRunning && Calibrates) {
        // Measurements for a calibration start from default factors, of the shunts for the datron
        // sequence and of the gains for the intern one. The old values must be in the snapshot and
        // the copy by now.
        FUnit.SetCalFrequency(0);
        FUnit.SetInverseSignal(false);
        if (!AExt)
            FUnit.SetUseADCCompensation(false);
        FUnit.DefaultSensorValues(AExt ? jx::instrument::rsOnlyShunts : jx::instrument::rsOnlyGains, false);
        FUnit.SettingsChanged(true, 0);
    }
    FPage.SaveSeqGrids();
    // Stop comes after the factors were put back, so the page shows the restored ones.
    if (WasRunning) {
        Stop();
        FPage.ShowFactors();
        return;
    }
    // This state neither starts a sequence nor resets anything; the copies are dropped without
    // being applied, and the sensors keep their factors.
    if (AState == cbsCalibration) {
        FCopyShunts.clear();
        FCopyGains.clear();
        KeepStoredFactors(false);
        return;
    }
    // The two At states begin at the cursor row, the others go through Start and begin at the
    // first row.
    if (AState == cbsCalibrationAt || AState == cbsVerificationAt)
        StartAt();
    else
        Start();
    // A successful start leaves the state at ssInitRow, so idle here means that the start did not
    // happen, and the steps above have to be undone.
    if (FSeqState == ssIdle) {
        // Refused (no calibrator): the instrument keeps the values it had.
        RestoreFactors();
        if (FKeepStored)
            FUnit.SetCalFrequency(FStoredCalFrequency);
        KeepStoredFactors(false);
        FPage.ShowFactors();
    }
}

bool TCalibrationRun::CalibratorReady()
{
    // The intern sequence does not use the calibrator, so its absence must not block it.
    if (!FExt)
        return true;
    if (FCal.Present())
        return true;
    Say(QStringLiteral("Sorry no Datron4700 is connected"), jx::platform::mtError);
    return false;
}

// Only warns and does not stop the start. If the calibrator is still inactive at the next Process
// call, the run is aborted there.
void TCalibrationRun::CheckDatron()
{
    if (!FCal.Active())
        Say(QStringLiteral("Please check Address of Datron \r\nAddress must be ") + QString::number(FCal.Address()),
            jx::platform::mtWarning);
    else
        FCal.SetActive(true);
    FPage.ShowCalibratorState();
}

void TCalibrationRun::Start()
{
    // Checked before the page is touched, so a refused start neither moves the selection nor adds
    // a separator. StartAt repeats the check because it is also called directly.
    if (!CalibratorReady()) {
        Stop();
        return;
    }
    FPage.SelectFirstSeqRow(FExt);
    if (FPage.ResultRowCount(FExt) > 2)
        FPage.AppendSeparator(FExt);
    StartAt();
}

// Prepares the unit and sets the first state; the rows themselves are worked off by later Process
// calls.
void TCalibrationRun::StartAt()
{
    if (!CalibratorReady()) {
        Stop();
        return;
    }
    if (FExt) {
        FUnit.SetCalibrationMode(jx::instrument::calExtern);
        CheckDatron();
        FUnit.SetOpMode(jx::instrument::opMeasure);
    } else {
        FUnit.SetOpMode(jx::instrument::opCalAC);
        FUnit.SetCalibrationMode(jx::instrument::calIntern);
    }
    FSeqState = ssInitRow;
    FResettings = 0;
    // Row 0 is not part of the sequence. With five rows the start lies within 1 to 4. The inner
    // max keeps the upper bound at 1 for an empty grid, since clamp needs its upper bound not
    // below the lower one.
    FActRow = std::clamp(FPage.SeqCursorRow(FExt), 1, std::max(1, FPage.SeqRowCount(FExt) - 1));
    FPage.ShowRunning(true);
    // The row dictates the ranges, so automatic switching must stay off until IdleUnit turns it on
    // again.
    FUnit.SetEnableAutoRange(false);
}

// Also called for a refused start, so it must work when nothing was running. The output goes off
// first, before the unit is switched back.
void TCalibrationRun::Stop()
{
    const bool Ext = FExt;
    FCal.SetPowerOn(false);
    // Set before the page and the unit are called, so that Process and NewResults do nothing if
    // they are reached from there.
    FSeqState = ssIdle;
    FPage.UnlockSeqGrids();
    IdleUnit(FUnit);
    FPage.ShowRunning(false);
    // Only the datron sequence took over the calibrator, so only then is its current set to 0 and
    // its remote control given up.
    if (Ext) {
        FCal.SetACCurrent(0);
        FCal.SetActive(false);
        FCal.SetRemoteActive(false);
    }
    FPage.ShowCalibratorState();
}

// Takes the source to 0 V before changing modes. ADC compensation and automatic ranging are
// switched on whatever they were before the run.
void TCalibrationRun::IdleUnit(ICalibRunUnit& AUnit)
{
    if (AUnit.HasACSource())
        AUnit.SetSourceVoltage(0);
    AUnit.SetOpMode(jx::instrument::opMeasure);
    AUnit.SetUseADCCompensation(true);
    AUnit.SetEnableAutoRange(true);
    AUnit.SetCalibrationMode(jx::instrument::calOff);
}

// The message comes last because the box waits for an answer, and the output must not stay on
// during that time.
void TCalibrationRun::Abort(const QString& AMessage)
{
    FCal.SetPowerOn(false);
    Stop();
    Say(AMessage, jx::platform::mtError);
}

// Row numbers run up to the row count minus 1: with five rows, a call in row 4 ends the sequence.
// The state is not set for the next row, so callers must do that, and must first check whether the
// run has become idle.
void TCalibrationRun::NextRow()
{
    if (FActRow + 1 >= FPage.SeqRowCount(FExt)) {
        FSeqState = ssIdle;
        Stop();
        Say(QStringLiteral("Sequence finished"), jx::platform::mtInformation);
        return;
    }
    ++FActRow;
}

// Passes the result through so that calls can be chained. On false the run is already aborted and
// idle, and the caller has to return without setting another state.
bool TCalibrationRun::Sent(bool Ok)
{
    if (!Ok)
        Abort(QStringLiteral("Setting the Datron4700 failed\r\nSequence aborted!"));
    return Ok;
}

// ---- the steps ----------------------------------------------------------------------------------

void TCalibrationRun::NewResults()
{
    // Results keep coming when no sequence runs and must not reach the averages then.
    if (FSeqState == ssIdle)
        return;
    const jx::signal::RJXgDResults V = FUnit.Values();
    // The datron sequence compares currents, the intern one sensor voltages. The phase is taken
    // the same way for both.
    if (FExt) {
        RefAvg.AddVal(V.IRefEff);
        DUTAvg.AddVal(V.ITestEff);
    } else {
        RefAvg.AddVal(V.URefSensorEff1st);
        DUTAvg.AddVal(V.UTestSensorEff1st);
    }
    PhiAvg.AddVal(V.PhiSensorCorr);
}

// Performs at most one step per call, and a step that changes the state takes effect with the next
// call. The sequence therefore advances only as fast as this is called and does not block between
// steps.
void TCalibrationRun::Process()
{
    if (FSeqState == ssIdle)
        return;
    // A calibrator that went from the bus ends the run.
    if (FExt && !FCal.Active()) {
        Abort(QStringLiteral("The Datron4700 does not answer\r\nSequence aborted!"));
        return;
    }
    // One set of results serves the whole step, so its decisions rest on values that belong
    // together.
    const jx::signal::RJXgDResults V = FUnit.Values();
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
void TCalibrationRun::StepInitRow()
{
    // Registers the averages that NewResults fills, so that the unit knows them before the row is
    // measured.
    FUnit.AssignTgAverage({&RefAvg, &DUTAvg, &PhiAvg});
    // A row with an empty first cell separates groups and is carried over as a separator. Each one
    // renews StartTime, so the results of a group share one time stamp. NextRow may end the run at
    // the last row, which also ends this loop.
    while (FSeqState != ssIdle && FPage.SeqCell(FExt, 0, FActRow).trimmed().isEmpty()) {
        StartTime = jx::platform::Now();
        FPage.AppendSeparator(FExt);
        NextRow();
    }
    if (FSeqState == ssIdle)
        return;
    const auto Cell = [this](int C) { return FPage.SeqCell(FExt, C, FActRow); };
    const QString Unit = FExt ? QStringLiteral("A") : QStringLiteral("V");
    double X = 0;
    // An unreadable test value becomes 0, which ends the run later in StepWaitMeas.
    TestVal = ReadNum(Cell(0), X, Unit) ? X : 0;
    TestFreq = ReadNum(Cell(1), X, QStringLiteral("Hz")) ? X : 0;
    RefShunt = ReadIndex(Cell(2));
    RefShuntGain = ReadIndex(Cell(3));
    RefGain = ReadIndex(Cell(4));
    DUTShunt = ReadIndex(Cell(5));
    DUTShuntGain = ReadIndex(Cell(6));
    DUTGain = ReadIndex(Cell(7));
    TCurrentSensor& Ref = FUnit.RefSensor();
    TCurrentSensor& Test = FUnit.TestSensor();
    // Tests the sign before the conversion to size_t. ReadIndex gives -1 for a cell that is not a
    // number, so such a cell fails here.
    const auto Inside = [](int I, size_t N) { return I >= 0 && size_t(I) < N; };
    // Later steps index the sensors with these four numbers without checking again, so a bad row
    // stops the whole sequence here.
    if (!Inside(RefShunt, Ref.Shunts.size()) || !Inside(RefGain, Ref.Gains.size()) ||
        !Inside(DUTShunt, Test.Shunts.size()) || !Inside(DUTGain, Test.Gains.size())) {
        Stop();
        Say(QStringLiteral("Sequence is wrong\r\nPlease check values\r\n\r\nSequence aborted!"),
            jx::platform::mtError);
        return;
    }
    // The row must fit both sensors, because the same test current is compared with each one's
    // limit for its shunt and gain.
    if (FExt) {
        const double FS = FUnit.ADCFullScale();
        for (auto [S, Sh, Gn] : {std::tuple{&Ref, RefShunt, RefGain}, {&Test, DUTShunt, DUTGain}}) {
            const double Max = S->CalcCurrent(Sh, Gn, FS);
            if (TestVal > Max) {
                Say(Format(QStringLiteral("Test Current %g too high for Range %d Gain %d"), {TestVal, Sh, Gn}),
                    jx::platform::mtWarning);
                // Not driven: the calibrator would overload the range.
                NextRow();
                // The state is still ssInitRow, so the next call reads the following row, unless
                // NextRow has just ended the run.
                return;
            }
        }
    }
    FPage.ShowRowInWork(FExt, FActRow);
    FResettings = 0;
    FSeqState = ssSetValues;
    if (FExt) {
        // The ranges are switched at almost no current. 0.0007 lies below the 0.001 that
        // StepWaitForZero accepts, so a calibrator that follows lets the wait end.
        if (!Sent(FCal.SetACCurrent(0.0007)))
            return;
        FZeroStart = jx::platform::GetTickCount();
        FSeqState = ssWaitForZero;
    }
}

// The ranges of the row are set once no current flows.
void TCalibrationRun::StepWaitForZero(const jx::signal::RJXgDResults& V)
{
    // Sent again on every pass while waiting, which also notices a calibrator that no longer takes
    // commands.
    if (!Sent(FCal.SetACCurrent(0.0007)))
        return;
    if (V.IRefEff < 0.001) {
        TCurrentSensor& Ref = FUnit.RefSensor();
        TCurrentSensor& Test = FUnit.TestSensor();
        // Shunts and gains of both sensors are chosen first, then handed to the hardware together.
        Ref.SetShuntIdx(RefShunt);
        Test.SetShuntIdx(DUTShunt);
        Ref.SetGainIdx(RefGain);
        Test.SetGainIdx(DUTGain);
        FUnit.SetHWRanges();
        const double W = 2 * std::numbers::pi * TestFreq;
        const auto& RS = Ref.ActShuntRec();
        const auto& TS = Test.ActShuntRec();
        // Difference of the two shunts' own phase angles at the row's frequency, test minus
        // reference, in radians. A shunt of 0.1 ohm with 1e-7 H at 50 Hz contributes about
        // 0.000314.
        ShuntPhiSensorCorrection = ImpedanceAngle(TS.Shunt, TS.Ls, W) - ImpedanceAngle(RS.Shunt, RS.Ls, W);
        FPage.ShowStatus(0,
                         Format(QStringLiteral("%s@%s Ref:%s *%f, Test:%s *%f PhiCorr %.4g"),
                                {FPage.SeqCell(FExt, 0, FActRow), FPage.SeqCell(FExt, 1, FActRow), RS.Name,
                                 Ref.ActGainRec().Shunt, TS.Name, Test.ActGainRec().Shunt,
                                 ShuntPhiSensorCorrection}),
                         FExt);
        FSeqState = ssSetValues;
    } else if (jx::platform::GetTickCount() - FZeroStart > ZeroWaitMs) {
        Abort(QStringLiteral("No zero current within 30 s\r\nSequence aborted!"));
        return;
    }
}

// The source drives the row's test value.
void TCalibrationRun::StepSetValues()
{
    if (FExt) {
        // The chain stops at the first failure, so power goes on only after current and frequency
        // were accepted.
        if (!Sent(FCal.SetACCurrent(TestVal)) || !Sent(FCal.SetFrequency(TestFreq)) || !Sent(FCal.SetPowerOn(true)))
            return;
    } else if (FUnit.HasACSource()) {
        FUnit.SetSourceVoltage(TestVal);
        FUnit.SetSourceFrequency(TestFreq);
        FUnit.SetSourceGains(jx::instrument::TFWGains(RefGain), jx::instrument::TFWGains(DUTGain));
    }
    // Readings of the previous row or of an earlier attempt must not enter the new averages.
    FUnit.ResetAverages();
    FUnit.SettingsChanged(false, 0);
    FSeqState = ssWaitMeas;
    // Each new setting of the source starts the full setup time again.
    FWaitStart = jx::platform::GetTickCount();
}

// After the setup time the averages fill; a reading far off sets the source again.
void TCalibrationRun::StepWaitMeas(const jx::signal::RJXgDResults& V)
{
    const uint32_t Wait = FExt ? ExtWaitTime : IntWaitTime;
    int Target = FUnit.TgAverageDepth();
    if (FExt)
        Target = std::min(Target, RefAvg.NrOfAverage());
    // With a target of 0 the row would be accepted before a single reading had been averaged.
    Target = std::max(1, Target);
    // The unsigned 32-bit difference stays right when the tick counter wraps around once during
    // the wait.
    const uint32_t Elapsed = jx::platform::GetTickCount() - FWaitStart;
    FPage.ShowStatus(1,
                     Format(QStringLiteral("AC Source Setup Time %d s [%d s] %d of %d"),
                            {int(Elapsed / 1000), int(Wait / 1000), RefAvg.Count, Target}),
                     FExt);
    // The averages are cleared on each pass until the setup time is over, so the result holds only
    // readings taken after the source had time to settle.
    if (Elapsed < Wait) {
        RefAvg.ClearRange = DUTAvg.ClearRange = 0.002;
        PhiAvg.ClearRange = 0.003;
        RefAvg.Clear(TestVal);
        DUTAvg.Clear(TestVal);
        PhiAvg.Clear(V.PhiSensorCorr);
        return;
    }
    const double Measured = FExt ? V.IRefEff : V.URefSensorEff;
    // Tested before the tolerance below, which would be 0 here: any reading would count as too far
    // off and the source would be set again and again.
    if (TestVal == 0) {
        Stop();
        return;
    }
    // The tolerance is 20 percent of the test value. At 5 the reading must lie strictly between 4
    // and 6; 3.9 sends the row back to the source.
    if (std::fabs(Measured - TestVal) >= 0.2 * std::fabs(TestVal)) {
        if (++FResettings > MaxResettings) {
            Abort(Format(QStringLiteral("The reading does not settle at %g\r\nSequence aborted!"), {TestVal}));
            return;
        }
        FSeqState = ssSetValues;
        return;
    }
    // A single good reading clears the counter, so MaxResettings limits attempts in a row and not
    // those of the whole measurement.
    FResettings = 0;
    // The results are written before NextRow, because they are read from the cells of the row in
    // work. NextRow may end the run, and setting ssInitRow then would revive it.
    if (RefAvg.Count >= Target) {
        AddMeasurements();
        NextRow();
        if (FSeqState != ssIdle)
            FSeqState = ssInitRow;
    }
}

// One row of the results table from the averages of the row in work.
void TCalibrationRun::AddMeasurements()
{
    const bool Ext = FExt;
    const jx::signal::RJXgDResults V = FUnit.Values();
    RefAvg.Calc();
    DUTAvg.Calc();
    PhiAvg.Calc();
    const double Ref = double(RefAvg.MeanVal), Dut = double(DUTAvg.MeanVal);
    double Phi = double(PhiAvg.MeanVal) * cDeg;
    // Turns the datron phase by half a circle and keeps it within ±180 degrees: 179.9 becomes -0.1
    // and -179.9 becomes 0.1.
    if (Ext)
        Phi = Phi > 0 ? Phi - 180 : Phi + 180;
    const bool Source = FUnit.HasACSource();
    // Takes what the calibrator or the source reports. Only without a source does the value of the
    // sequence row stand in.
    const double Test = Ext ? FCal.ACCurrent() : Source ? FUnit.SourceVoltage() : TestVal;
    const double Freq = Ext ? FCal.Frequency() : Source ? FUnit.SourceFrequency() : TestFreq;
    TCurrentSensor& RefS = FUnit.RefSensor();
    TCurrentSensor& TestS = FUnit.TestSensor();
    // The cast gives both branches the common type TAmplifier, so factor and phase are read below
    // without a second distinction. StepInitRow has checked the indices.
    const auto& RefEl = Ext ? static_cast<jx::instrument::TAmplifier&>(*RefS.Shunts[size_t(RefShunt)])
                            : *RefS.Gains[size_t(RefGain)];
    const auto& TestEl = Ext ? static_cast<jx::instrument::TAmplifier&>(*TestS.Shunts[size_t(DUTShunt)])
                             : *TestS.Gains[size_t(DUTGain)];
    // Deviation of A from B in ppm; a reference value of 0 gives 0 instead of an infinity in the
    // table.
    const auto Ppm = [](double A, double B) { return B != 0 ? (A - B) / B * 1e6 : 0.0; };
    const double MaxVolt = FUnit.ADCMaxVolt();
    // Peak of a sine as a percentage of the converter's range: 1 V effective at a maximum of 2 V
    // gives 70.7.
    const auto Excitation = [MaxVolt](double U) { return MaxVolt != 0 ? std::sqrt(2.0) * U / MaxVolt * 100 : 0.0; };
    const auto Seq = [this](int C) { return FPage.SeqCell(FExt, C, FActRow); };
    // The positions must agree with the column numbers in calcol, by which the factor calculation
    // reads this table back. Moving a cell here means changing the number there.
    QStringList Cells(CalibResultCols);
    Cells[0] = jx::platform::DateTimeToStr(StartTime);
    Cells[1] = Num(Test);
    Cells[2] = Num(Freq);
    Cells[3] = Seq(2);
    Cells[4] = Seq(3);
    Cells[5] = Seq(4);
    Cells[6] = Num(RefEl.GainFact);
    Cells[7] = Seq(5);
    Cells[8] = Seq(6);
    Cells[9] = Seq(7);
    Cells[10] = Num(TestEl.GainFact);
    Cells[11] = Num(Ref);
    Cells[12] = Num(Dut);
    Cells[13] = Num(Phi);
    // Test minus reference, in degrees. The factor calculation adds this cell to the phase in the
    // cell before it.
    Cells[14] = Num((TestEl.Phase - RefEl.Phase) * cDeg);
    Cells[15] = Num(Ref != 0 ? (Ref - Dut) / Ref * 1e6 : 0.0);
    Cells[16] = Num(Ppm(Ref, Test));
    Cells[17] = Num(Ppm(Dut, Test));
    Cells[18] = Num(Excitation(V.URefSensorEff1st));
    Cells[19] = Num(Excitation(V.UTestSensorEff1st));
    Cells[20] = Num(V.Frequency) + QStringLiteral(" Hz");
    // The adjustment letter from the sequence; CalcExtCalibration reads it to decide which shunt
    // is calibrated and against what.
    Cells[21] = Seq(8);
    FPage.AppendResult(Ext, Cells);
}

// ---- the factor calculation ---------------------------------------------------------------------

void TCalibrationRun::SetupCalc(TCalibFactorCalc& C)
{
    // The callbacks capture this object, so the calculator must not outlive the run; both callers
    // keep it as a local variable.
    C.OnStatus = [this](const QString& S) { FPage.ShowStatus(0, S, FExt); };
    C.OnSettingsChanged = [this] { FUnit.SettingsChanged(true, 0); };
    C.OnUseValues = [this](std::optional<double> F) {
        // Without a usable frequency in the table the unit keeps the one it has.
        if (F)
            FUnit.SetCalFrequency(*F);
        // Taken: from now on the configuration stores the new values.
        KeepStoredFactors(false);
        // Must follow the release of the kept factors, or a store made from here would still write
        // the old ones through the callback.
        FUnit.SettingsChanged(true, 0);
        FPage.ShowFactors();
    };
    C.OnStorePermanently = [this] {
        FPage.StoreGridFactors();
        FUnit.SettingsChanged(true, 0);
    };
    // Takes the sensors' present factors into the copy, including steps accepted before a cancel.
    // The kept values are not released, so the configuration still gets the old ones.
    C.OnDiscard = [this] { CopyFactors(); };
}

// Each call uses a fresh calculator, so no recorded partner factors survive from an earlier
// calculation. It works directly on the unit's sensors, and accepted steps show there at once.
bool TCalibrationRun::CalcCalibration(const TCalibFactorCalc::TTable& AInternTable)
{
    TCalibFactorCalc C(FUnit.RefSensor(), FUnit.TestSensor());
    SetupCalc(C);
    C.InternTable = AInternTable;
    return C.CalcCalibration();
}

bool TCalibrationRun::CalcExtCalibration(const TCalibFactorCalc::TTable& ADatronTable)
{
    TCalibFactorCalc C(FUnit.RefSensor(), FUnit.TestSensor());
    SetupCalc(C);
    C.DatronTable = ADatronTable;
    return C.CalcExtCalibration();
}

} // namespace jx::instrument
