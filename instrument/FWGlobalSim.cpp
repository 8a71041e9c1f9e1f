// The simulated cycle: every 300 ms a block of the simulated unit (Simulation.h generates its
// channels) runs through the calculation as a unit's block does.
#include "instrument/FWGlobalLinks.h"

#include "instrument/ETHCommands.h"
#include "platform/Clock.h"
#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/MixedFreq.h"
#include "instrument/RawDataStore.h"

#include <cmath>

namespace jx::instrument {

using namespace jx::signal;

// What the simulation sees of the module.
class TFWGlobal::TLinks::TSimLink : public ISimulationHost {
public:
    explicit TSimLink(TFWGlobal& AOwner) : G(AOwner) {}
    void Resimulate() override { G.SimulateRawData(); }
    void ResetAverages() override { G.ResetAverages(); }
    void SettingsChanged() override { G.SettingsChanged(false, 0); }

private:
    TFWGlobal& G;
};

std::unique_ptr<ISimulationHost> TFWGlobal::TLinks::MakeSimLink(TFWGlobal& G)
{
    return std::make_unique<TSimLink>(G);
}

namespace {
double SimAmplitudeFactor(const TFWGlobal& G, const TCurrentSensor& S)
{
    return S.ActShunt() * S.ActGain() * S.ActShuntGain() * std::sqrt(2.0) / G.ADCMaxVolt() * G.ADCFullScale();
}
} // namespace

void TFWGlobal::SimulateRawData()
{
    // A replayed recording holds the channels: nothing is generated over it.
    if (std::fabs(FSource.ACSourceFrequency()) <= 1e-12 || !FMeasDev || !FRecords.FWorking || FRawStore->IsReplayBlock())
        return;
    // The views copy the extracted and scaled data under the working record's lock: the
    // block is generated under it, as the processing cycle extracts a unit's block.
    std::lock_guard<TJXResultsExt> Lock(*FRecords.FWorking);
    if (!FCycle.W.ExtractedData[0])
        FProcessing.CreateExtractedData();
    FRef->SetGainIdx(std::min<int>(FMeasDev->GainREF(), FRef->GainCount() - 1));
    FTest->SetGainIdx(std::min<int>(FMeasDev->GainDUT(), FTest->GainCount() - 1));
    FRecords.FWorking->Values.Valid = true;
    const double U = FSource.RefACVoltage();
    const double Corr = FSim.UpdateVoltageCorrection(U, FRecords.FWorking->Values.UEff);
    const bool Silent = IsZavra() && !FIsHVOn;
    // The simulated unit's source drives the high voltage of a Zavra model
    // while measuring: its effective DAC voltage is the share of the full
    // output that the generated voltage asks for (0 while the high voltage
    // is off), as a real unit's source would stand.
    // Only the module's own simulated unit: a real one is never sent a value from here.
    const bool OwnSimUnit = FSim.Simulation() && FMeasDev == FDevice.get() && !FMain.IsETHDevice();
    if (OwnSimUnit && IsZavra() && FSource.OpMode() == opMeasure && !FExternalACSource) {
        const double Max = FSource.GetMaxSystemACVoltage();
        const double Share = Silent || !(Max > 0) || !(U > 0) ? 0.0 : std::min(U * Corr / Max, 1.0);
        FMeasDev->SetDACVoltageEff(Share * FMeasDev->DACMaxVoltageEff());
    }
    TSimBlock B;
    B.Voltage = U;
    B.SetFrequency = FSource.ACSourceFrequency();
    B.Cn = GetCn();
    B.FullScale = ADCFullScale();
    B.Silent = Silent;
    B.ExternCalibrator = FMain.CalibrationMode() == calExtern;
    B.CTScale = MeasSet().CT_XEnable && std::fabs(MeasSet().CT_XRatioHgh) > 1e-12;
    B.CTRatio = B.CTScale ? MeasSet().CT_XRatioLow / MeasSet().CT_XRatioHgh : 1.0;
    B.RefFactor = SimAmplitudeFactor(*this, *FRef);
    B.TestFactor = SimAmplitudeFactor(*this, *FTest);
    B.RefShuntInCircuit = FRef->ActShuntInCircuit();
    B.TestShuntInCircuit = FTest->ActShuntInCircuit();
    // The own simulated source of a Zavra model runs at the frequency its device was given, as a
    // real unit's source does: the extended calculation's sweep moves it through its steps.
    const bool OwnSource = OwnSimUnit && IsZavra() && FSource.OpMode() == opMeasure && !FExternalACSource;
    B.SourceFrequency = OwnSource && FMeasDev->DACFrequency() > 0 ? FMeasDev->DACFrequency() : FSource.ACSourceFrequency();
    FSim.Generate(FCycle.W.ExtractedData, B);
    FProcessing.ScaleExtractedData();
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
    if (FSim.Busy() || !FUIData)
        return;
    FSim.BeginTick();
    // The update rate of the simulated unit: the time between its blocks.
    uint32_t Elapsed = 0;
    if (FSim.TakeCycleTime(jx::platform::GetTickCount(), Elapsed))
        FCycle.W.CycleTime = Elapsed;
    // A block left from a replay that has ended (or a load that failed) is not replayed.
    if (FCycle.W.RawData && !FRawStore->IsReplayBlock())
        FProcessing.PutRawData(nullptr);
    if (FCycle.W.RawData) {
        FProcessing.DoProcessData();
        if (FWinMsgList)
            FWinMsgList->PostNotifyAll(WM_NEW_RESULTS, 0, 0);
    } else if (FUIData->GetNrOfValids() > 0 && FConfig.SetupCFGIsValid()) {
        FMain.SetMinMaxDetection(IsZavra());
        FMain.SetMixedPhiSensor(IsZavra());
        // The block is generated with the state of this count of changes.
        const uint32_t Epoch = FCycle.W.MeasEpoch;
        FCycle.W.MixedWritten = false;
        SimulateRawData();
        ++FCycle.W.NrOfTotMeas;
        FProcessing.BeginBlock(Epoch);
        // The simulated unit's blocks take the mixed-frequency calculation as a unit's blocks do
        // while it measures (the extended noise reduction measures through it); the choice of the
        // noise method belongs to the live noise handling.
        if (IsZavra() && FIsHVOn && FSource.OpMode() == opMeasure && !FExternalACSource)
            FProcessing.CalcMixedData();
        FCycle.W.ProcessDataValid = FProcessing.CalcComponents(*FRecords.FWorking, false);
        FProcessing.CalcLamdaValues(MeasSet().CalcSettings, *FUIData);
        if (IsZavra()) FProcessing.DoPowerAmpSuperVision();
        FProcessing.UpdateHVState();
        FProcessing.CheckNoSignal();
        DoAutoRange();
        FProcessing.JudgeWorkingRecord(FCycle.W.ProcessDataValid, Epoch);
        if (FCycle.W.MixedWritten) {
            std::lock_guard<TJXResultsExt> Mixed(*FRecords.FMixed);
            FProcessing.MarkMixedRecord();
        }
        // As the unit's cycle hands them on: a finished sweep's results to the mixed-frequency
        // record, every other block to the reader copy.
        const bool Sweep = FCycle.W.EnableExtAveraging && FCycle.W.ExtCalc && FCycle.W.ExtCalc->Ready();
        (Sweep ? FRecords.FMixed : FRecords.FReader)->AssignValues(*FRecords.FWorking);
        if (FWinMsgList)
            FWinMsgList->PostNotifyAll(WM_NEW_RESULTS, 0, 0);
    }
    FSim.EndTick();
}

} // namespace jx::instrument
