// What the pages do to the cycle's results records and what they read of them: each operation
// takes the record's lock inside, each reader returns a copy taken under it.
#include "instrument/FWGlobal.h"

#include "platform/IniFile.h"

#include <algorithm>

namespace jx::instrument {

using jx::signal::TJXResultsExt;

void TFWGlobal::SetCableLengths(jx::signal::TCapSwitch ACn, double ACnLen, double ACxLen)
{
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    FJXResults->CableCxLen = ACxLen;
    FJXResults->CableCnLen[ACn] = ACnLen;
}

void TFWGlobal::SetCnCableLength(jx::signal::TCapSwitch ACn, double ALen)
{
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    FJXResults->CableCnLen[ACn] = ALen;
}

void TFWGlobal::ApplyTestCableLength()
{
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    for (int i = 0; i < 3; ++i)
        FJXResults->CableParams[i].Len = FJXResults->CableCxLen;
}

TFWGlobal::TCableLengths TFWGlobal::CableLengths() const
{
    TCableLengths L;
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    for (int c = 0; c < jx::signal::CapSwitchCount; ++c)
        L.CnLen[c] = FJXResults->CableCnLen[c];
    L.CxLen = FJXResults->CableCxLen;
    return L;
}

void TFWGlobal::SetClimate(std::optional<double> AInsulationTemp, std::optional<double> AAmbientTemp,
                           std::optional<double> ARelHumidity)
{
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    if (AInsulationTemp)
        FJXResults->Values.InsulationTemperature = *AInsulationTemp;
    if (AAmbientTemp)
        FJXResults->Values.AmbientTemperature = *AAmbientTemp;
    if (ARelHumidity)
        FJXResults->Values.RelativeHumidity = *ARelHumidity;
}

void TFWGlobal::SetTemperatureCorrection(double K)
{
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    FJXResults->Values.TemperatureCorrection = K;
}

double TFWGlobal::TemperatureCorrection() const
{
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    return FJXResults->Values.TemperatureCorrection;
}

void TFWGlobal::SetTemperatureUnit(const QString& AUnit)
{
    // One record after the other: never two of their locks at once.
    for (TJXResultsExt* R : {FJXResults.get(), FCopyJXResults.get(), FMixedResults.get()}) {
        if (!R)
            continue;
        std::lock_guard<TJXResultsExt> Lock(*R);
        R->TemperatureUnit = AUnit;
    }
}

void TFWGlobal::ChangeTemperatureUnit(bool ToCelsius)
{
    auto Conv = [ToCelsius](double T) { return ToCelsius ? (T - 32) * 5 / 9 : T * 9 / 5 + 32; };
    {
        // The record's temperatures change their unit with the record's unit text, so no row
        // ever pairs a Celsius number with "°F".
        std::lock_guard<TJXResultsExt> Lock(*FJXResults);
        const bool WasF = FJXResults->TemperatureUnit.contains(u'F');
        if (WasF == ToCelsius) {
            FJXResults->Values.InsulationTemperature = Conv(FJXResults->Values.InsulationTemperature);
            FJXResults->Values.AmbientTemperature = Conv(FJXResults->Values.AmbientTemperature);
        }
    }
    SetTemperatureUnit(QString::fromUtf16(ToCelsius ? u"\u00b0C" : u"\u00b0F"));
}

QString TFWGlobal::TemperatureUnit() const
{
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    return FJXResults->TemperatureUnit;
}

QString TFWGlobal::ReaderTemperatureUnit() const
{
    std::lock_guard<TJXResultsExt> Lock(*FCopyJXResults);
    return FCopyJXResults->TemperatureUnit;
}

jx::signal::RJXgDResults TFWGlobal::WorkingValues() const { return FJXResults->GetValues(); }

jx::signal::RJXgDResults TFWGlobal::ReaderValues() const { return FCopyJXResults->GetValues(); }

TFWGlobal::TReaderSnapshot TFWGlobal::ReaderSnapshot() const
{
    TReaderSnapshot S;
    std::lock_guard<TJXResultsExt> Lock(*FCopyJXResults);
    S.Values = FCopyJXResults->Values;
    S.Zx = FCopyJXResults->Zx;
    S.PowerFactor = double(FCopyJXResults->CalcPowerFact(false));
    return S;
}

std::unique_lock<TJXResultsExt> TFWGlobal::LockReaderRecord() const
{
    TJXResultsExt& R = FCycle.EnableExtAveraging && !FInService ? *FMixedResults : *FCopyJXResults;
    return std::unique_lock<TJXResultsExt>(R);
}

void TFWGlobal::ReadWorkingRecord(const std::function<void(const TJXResultsExt&)>& ARead) const
{
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    ARead(*FJXResults);
}

void TFWGlobal::SetIIRMatrix(jx::signal::TDoubleMatrix AMatrix)
{
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    FJXResults->IIRMatrix = std::move(AMatrix);
}

void TFWGlobal::StoreResultsSettings()
{
    if (ConfigFileName().isEmpty())
        return;
    jx::platform::TMemIniFile Ini(ConfigFileName());
    {
        std::lock_guard<TJXResultsExt> Lock(*FJXResults);
        FJXResults->StoreSettings(Ini);
    }
    // The file is written outside the lock: the cycle never waits for the disk.
    Ini.UpdateFile();
}

void TFWGlobal::SwitchExtAveraging(bool AOn)
{
    {
        // The switch itself: the filter, the sweep window and the source frequency follow it.
        std::lock_guard<TJXResultsExt> Lock(*FJXResults);
        SetEnableExtAveraging(AOn);
    }
    ResetAverages();
}

void TFWGlobal::ResetPhiSensorError()
{
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    if (FJXResults->AvgPhiSensor)
        FJXResults->AvgPhiSensor->ResetError();
}

TFWGlobal::TChannelScales TFWGlobal::ChannelScales() const
{
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    return {double(FJXResults->RefScale), double(FJXResults->TestScale)};
}

int32_t TFWGlobal::ScaledBlockValids() const
{
    // The cycle scales each block into the data under the working record's lock.
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    return FUIData ? FUIData->GetNrOfValids() : 0;
}

TFWGlobal::TBlockCopy TFWGlobal::CopyBlock(bool AScaled, bool ARaw) const
{
    TBlockCopy B;
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    if (FUIData && AScaled)
        B.Scaled = jx::signal::TUIDoubleData::CreateCopyOfUIData(*FUIData);
    for (size_t c = 0; c < B.Raw.size() && ARaw; ++c)
        if (const jx::signal::TChannelData* E = FCycle.ExtractedData[c].get()) {
            B.Raw[c] = std::make_unique<jx::signal::TChannelData>(0);
            B.Raw[c]->Assign(*E);
        }
    return B;
}

void TFWGlobal::SizeEmptySimulatedBlock(int32_t ANrOfValues)
{
    // Only in simulation, where no capture thread writes the block.
    if (!FSim.Simulation() || !FUIData)
        return;
    std::lock_guard<jx::signal::TUIDoubleData> Lock(*FUIData);
    if (FUIData->GetNrOfValids() > 0)
        return;
    for (auto C : {jx::signal::TUIChannel::U, jx::signal::TUIChannel::I})
        if (jx::signal::TDoubleData* D = FUIData->Channel(C)) {
            D->SetNrOfValues(ANrOfValues);
            D->NrOfValids = D->NrOfValues;
        }
}

TFWGlobal::TAveragingSetup TFWGlobal::AveragingSetup(bool AMixed) const
{
    TAveragingSetup S;
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    const TJXResultsExt& R = *FJXResults;
    S.EnableAveraging = R.EnableAveraging;
    for (int i = 0; i < TAveragingSetup::Cables; ++i)
        S.Cable[i] = R.CableParams[i];
    if (AMixed && FMixedResults) {
        std::lock_guard<TJXResultsExt> Mixed(*FMixedResults);
        if (const jx::signal::TRunningAverage* A = FMixedResults->AvgPhiSensor.get()) {
            S.Deep = A->NrOfData;
            S.ClearRange = A->ClearRange;
            S.MinStdDev = A->MinStdDev;
            S.MinAccCount = A->MinAccCount;
            return S;
        }
    }
    const int k = IsUSTConnection(ActConnection()) ? 0 : 1;
    S.Deep = R.AvgDeep[k];
    S.ClearRange = R.AvgClearRange[k];
    S.MinStdDev = R.AvgMinStdDev[k];
    S.MinAccCount = R.AvgMinAccCount[k];
    return S;
}

void TFWGlobal::SetAveragingSetup(bool AMixed, const TAveragingSetup& ASetup)
{
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    TJXResultsExt& R = *FJXResults;
    bool Done = false;
    if (AMixed && FMixedResults) {
        std::lock_guard<TJXResultsExt> Mixed(*FMixedResults);
        if (jx::signal::TRunningAverage* A = FMixedResults->AvgPhiSensor.get()) {
            A->SetNrOfData(std::max(1, int(ASetup.Deep)));
            A->ClearRange = ASetup.ClearRange;
            A->MinStdDev = ASetup.MinStdDev;
            A->MinAccCount = ASetup.MinAccCount;
            Done = true;
        }
    }
    if (!Done) {
        const int k = IsUSTConnection(ActConnection()) ? 0 : 1;
        R.AvgDeep[k] = std::max(1, int(ASetup.Deep));
        R.AvgClearRange[k] = ASetup.ClearRange;
        R.AvgMinStdDev[k] = ASetup.MinStdDev;
        R.AvgMinAccCount[k] = ASetup.MinAccCount;
    }
    for (int i = 0; i < TAveragingSetup::Cables; ++i) {
        R.CableParams[i].CapCoating = ASetup.Cable[i].CapCoating;
        R.CableParams[i].ResCoating = ASetup.Cable[i].ResCoating;
    }
    R.EnableAveraging = ASetup.EnableAveraging;
    R.SetAverageParams(false);
}

bool TFWGlobal::PhaseAverageInfo(bool AMixed, TPhaseAverageInfo& AInfo) const
{
    std::lock_guard<TJXResultsExt> Lock(*FJXResults);
    const auto Take = [&AInfo](const jx::signal::TRunningAverage* A) {
        if (!A)
            return false;
        AInfo.Count = A->Count;
        AInfo.LastVal = double(A->LastVal);
        AInfo.MeanVal = double(A->MeanVal);
        AInfo.StdDev = double(A->StdDev);
        AInfo.Accuracy = A->Accuracy;
        return true;
    };
    AInfo.MixedCount = FJXResults->MixedPhiSensCount();
    if (AMixed && FMixedResults) {
        std::lock_guard<TJXResultsExt> Mixed(*FMixedResults);
        return Take(FMixedResults->AvgPhiSensor.get());
    }
    return Take(FJXResults->AvgPhiSensor.get());
}

} // namespace jx::instrument
