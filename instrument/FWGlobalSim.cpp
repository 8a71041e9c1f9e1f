// Simulation: synthetic reference and test channels of a described test object every 300 ms.
#include "instrument/FWGlobal.h"

#include "instrument/ETHCommands.h"
#include "platform/Clock.h"

#include <cmath>

namespace jx::instrument {

using namespace jx::signal;

namespace {
constexpr double cFs = 48000.0;
constexpr double cSimFramesPerBlock = 153.0; // frames of one block of the LAN unit

// Rising crossing from below -h to above +h.
struct TTrigger {
    bool Below = false, Above = false;
    bool Test(double a)
    {
        const double h = 100000, level = 0;
        if (a < level - 2 * h)
            Above = false;
        if (a > level + 2 * h)
            Below = false;
        const bool WasAbove = Above;
        if (a < level - h)
            Below = true;
        if (a > level + h)
            Above = true;
        return Above && !WasAbove && Below;
    }
};

int32_t ToSample(double s, double FS)
{
    s = std::min(s, FS);
    s = std::clamp(s, -2147483647.0, 2147483647.0);
    return int32_t(std::lround(s));
}
} // namespace

double TFWGlobal::SimAmplitudeFactor(const TCurrentSensor& S) const
{
    return S.ActShunt() * S.ActGain() * S.ActShuntGain() * std::sqrt(2.0) / ADCMaxVolt() * ADCFullScale();
}

void TFWGlobal::SimulateRawData()
{
    // A replayed recording holds the channels: nothing is generated over it.
    if (std::fabs(FSource.ACSourceFrequency()) <= 1e-12 || !FMeasDev || !FJXResults || IsReplayBlock())
        return;
    // The views copy the extracted and scaled data under the working record's lock: the
    // block is generated under it, as the processing cycle extracts a unit's block.
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    if (!FCycle.ExtractedData[0])
        CreateExtractedData();
    FRef->SetGainIdx(std::min<int>(FMeasDev->GainREF(), FRef->GainCount() - 1));
    FTest->SetGainIdx(std::min<int>(FMeasDev->GainDUT(), FTest->GainCount() - 1));
    FJXResults->Values.Valid = true;
    for (auto& Ch : FCycle.ExtractedData) {
        Ch->Min = 2147483647;
        Ch->Max = -2147483647;
        Ch->TrgPos = 0;
    }
    const double U = FSource.RefACVoltage();
    const double Cn = GetCn();
    const double FS = ADCFullScale();
    const double UEff = FJXResults->Values.UEff;
    if (U > 0 && UEff > 0 && std::fabs(U - UEff) / U < 0.1)
        FSimVoltCorr = FSimVoltCorr * U / UEff;
    else
        FSimVoltCorr = 1.0;
    const bool Silent = FIsZavra && !FIsHVOn;
    // The simulated unit's source drives the high voltage of a Zavra model
    // while measuring: its effective DAC voltage is the share of the full
    // output that the generated voltage asks for (0 while the high voltage
    // is off), as a real unit's source would stand.
    // Only the module's own simulated unit: a real one is never sent a value from here.
    const bool OwnSimUnit = FSim.FSimulation && FMeasDev == FDevice.get() && !IsETHDevice();
    if (OwnSimUnit && FIsZavra && FSource.OpMode() == opMeasure && !FExternalACSource) {
        const double Max = GetMaxSystemACVoltage();
        const double Share = Silent || !(Max > 0) || !(U > 0) ? 0.0 : std::min(U * FSimVoltCorr / Max, 1.0);
        FMeasDev->SetDACVoltageEff(Share * FMeasDev->DACMaxVoltageEff());
    }
    // With the outside calibrator its current flows through both inputs, in phase.
    double ExtI = 0, ExtF = 0;
    const bool Extern = FMain.CalibrationMode == calExtern && FSim.SimExternCurrent;
    if (Extern && (!FSim.SimExternCurrent(ExtI, ExtF) || !std::isfinite(ExtI) || !(ExtF > 0)))
        ExtI = 0, ExtF = FSource.ACSourceFrequency();
    // The corrected source voltage drives both the standard capacitor and the test object.
    const double Us = U * FSimVoltCorr;
    const bool CTScale = MeasSet().CT_XEnable && std::fabs(MeasSet().CT_XRatioHgh) > 1e-12;
    const double CTRatio = CTScale ? MeasSet().CT_XRatioLow / MeasSet().CT_XRatioHgh : 1.0;
    const double RefFactor = SimAmplitudeFactor(*FRef);
    const double TestFactor = SimAmplitudeFactor(*FTest);
    // The own simulated source of a Zavra model runs at the frequency its device was given, as a
    // real unit's source does: the extended calculation's sweep moves it through its steps.
    const bool OwnSource = OwnSimUnit && FIsZavra && FSource.OpMode() == opMeasure && !FExternalACSource;
    const double SourceF = OwnSource && FMeasDev->DACFrequency() > 0 ? FMeasDev->DACFrequency() : FSource.ACSourceFrequency();
    TChannelData& R = *FCycle.ExtractedData[0];
    TChannelData& T = *FCycle.ExtractedData[1];
    TTrigger TrR, TrT;
    // Every sample of the block is generated (the last one used to stay stale, a glitch in each
    // block) and the block is stamped like a block of the LAN unit: the number of its first
    // frame, 153 frames per block, so that consecutive blocks pass the continuity checks.
    const int32_t N = R.NrOfValues;
    const double Stamp = N > 0 ? double(FSimSampleCounter / uint64_t(N)) * cSimFramesPerBlock : 0.0;
    for (auto& Ch : FCycle.ExtractedData)
        Ch->StartTime = Stamp;
    R.NrOfValids = T.NrOfValids = N;
    for (int32_t i = 1; i <= N; ++i) {
        const double n = double(FSimSampleCounter);
        const double t = double(FSimSampleCounter % 48000) / cFs;
        const double f0 = Extern ? ExtF : SourceF;
        const double f = FSim.FSimFreqVariation ? f0 - std::cos(0.2 * M_PI * n / cFs) : f0;
        const double w = 2 * M_PI * f;
        double Ar = (U * FSimVoltCorr - FRef->ActShuntInCircuit() * U * w * Cn) * w * Cn * RefFactor;
        if (Extern)
            Ar = ExtI * RefFactor;
        if (Silent)
            Ar = 0;
        double s = Ar * std::sin(w * t);
        if (FSim.FSimHarmonics)
            s += 0.03 * Ar * std::sin(3 * w * t) + 0.07 * Ar * std::sin(5 * w * t) + 0.14 * Ar * std::sin(7 * w * t);
        const int32_t sr = ToSample(s, FS);
        R.SetValue(i, sr);
        if (R.TrgPos == 0 && TrR.Test(sr))
            R.TrgPos = i;
        double x, I;
        if (FSim.FSimIsInductance) {
            const bool Zero = std::fabs(FSim.FSimInductance) <= 1e-12;
            x = Zero ? 0 : FTest->ActShuntInCircuit() * Us / (w * FSim.FSimInductance);
            if (CTScale)
                x *= CTRatio;
            I = Zero ? 0 : (Us - x) / (w * FSim.FSimInductance);
        } else {
            x = FTest->ActShuntInCircuit() * Us * w * FSim.FSimCapacitance;
            if (CTScale)
                x *= CTRatio;
            I = (Us - x) * w * FSim.FSimCapacitance;
        }
        if (Extern)
            I = ExtI;
        if (Silent)
            I = 0;
        double At = I * TestFactor;
        if (CTScale)
            At *= CTRatio;
        const double ph = Extern ? w * t : w * t - FSim.FSimPhi - (FSim.FSimIsInductance ? M_PI : 0);
        double st = At * std::sin(ph);
        if (FSim.FSimHarmonics)
            st += 0.03 * At * std::sin(3 * ph) + 0.07 * At * std::sin(5 * ph) + 0.14 * At * std::sin(7 * ph);
        const int32_t stv = ToSample(st, FS);
        T.SetValue(i, stv);
        if (T.TrgPos == 0 && TrT.Test(stv))
            T.TrgPos = i;
        ++FSimSampleCounter;
    }
    ScaleExtractedData();
}

void TFWGlobal::SimulatedIdentification()
{
    // Only the module's own simulated unit, and only while nothing has named it.
    if (!FMeasDev || FMeasDev != FDevice.get() || !FMeasDev->DeviceId().isEmpty())
        return;
    FMeasDev->SetDeviceId(QStringLiteral("%1,%2,%3,%4")
                              .arg(QString::fromLatin1(cETHMakerName), FConfig.JXModelStr(), FConfig.SerialNr(), FConfig.SWVersion()));
}

void TFWGlobal::SimTimerTimer()
{
    if (FSimBusy || !FUIData)
        return;
    FSimBusy = true;
    // The update rate of the simulated unit: the time between its blocks.
    const uint32_t Now = jx::platform::GetTickCount();
    if (FSimLastTick != 0)
        FCycle.CycleTime = Now - FSimLastTick;
    FSimLastTick = Now;
    // A block left from a replay that has ended (or a load that failed) is not replayed.
    if (FCycle.RawData && !IsReplayBlock())
        PutRawData(nullptr);
    if (FCycle.RawData) {
        DoProcessData();
        if (FWinMsgList)
            FWinMsgList->PostNotifyAll(WM_NEW_RESULTS, 0, 0);
    } else if (FUIData->GetNrOfValids() > 0 && FConfig.SetupCFGIsValid()) {
        FMain.MinMaxDetection = FIsZavra;
        FMain.MixedPhiSensor = FIsZavra;
        // The block is generated with the state of this count of changes.
        const uint32_t Epoch = FCycle.MeasEpoch;
        FCycle.MixedWritten = false;
        SimulateRawData();
        ++FCycle.NrOfTotMeas;
        BeginBlock(Epoch);
        // The simulated unit's blocks take the mixed-frequency calculation as a unit's blocks do
        // while it measures (the extended noise reduction measures through it); the choice of the
        // noise method belongs to the live noise handling.
        if (FIsZavra && FIsHVOn && FSource.OpMode() == opMeasure && !FExternalACSource)
            CalcMixedData();
        FCycle.ProcessDataValid = CalcComponents(*FJXResults, false);
        CalcLamdaValues(MeasSet().CalcSettings, *FUIData);
        AddLamdaValues();
        if (FIsZavra) DoPowerAmpSuperVision();
        UpdateHVState();
        CheckNoSignal();
        DoAutoRange();
        JudgeWorkingRecord(FCycle.ProcessDataValid, Epoch);
        if (FCycle.MixedWritten) {
            std::lock_guard<TJXResultsExt> Mixed(*FMixedResults);
            MarkMixedRecord();
        }
        // As the unit's cycle hands them on: a finished sweep's results to the mixed-frequency
        // record, every other block to the reader copy.
        const bool Sweep = FCycle.EnableExtAveraging && FCycle.ExtCalc && FCycle.ExtCalc->Ready();
        (Sweep ? FMixedResults : FCopyJXResults)->AssignValues(*FJXResults);
        if (FWinMsgList)
            FWinMsgList->PostNotifyAll(WM_NEW_RESULTS, 0, 0);
    }
    FSimBusy = false;
}

void TFWGlobal::SetSimCapacitance(double Value)
{
    FSim.FSimCapacitance = Value;
    SimulateRawData();
}

void TFWGlobal::SetSimInductance(double Value)
{
    FSim.FSimInductance = Value;
    SimulateRawData();
}

void TFWGlobal::SetSimPhi(double Value)
{
    FSim.FSimPhi = Value;
    SimulateRawData();
    ResetAverages();
}

void TFWGlobal::SetSimHarmonics(bool Value)
{
    const bool Changed = Value != FSim.FSimHarmonics;
    FSim.FSimHarmonics = Value;
    if (Changed)
        SettingsChanged(false, 0);
}

} // namespace jx::instrument
