// The three results records and what the pages do to them: each operation takes the record's
// lock inside, each reader returns a copy taken under it.
#include "instrument/ResultsRecords.h"

#include "platform/IniFile.h"
#include "signal/RunningAverage.h"

#include <algorithm>

namespace jx::instrument {

using jx::signal::TJXResultsExt;

// Has to run before the other operations, because nearly all of them lock the working record
// without testing that it exists. The three records share the one host.
void TResultsRecords::Create(jx::signal::IJXResultsHost* AResultsHost)
{
    FWorking = std::make_unique<TJXResultsExt>(AResultsHost);
    FMixed = std::make_unique<TJXResultsExt>(AResultsHost);
    FReader = std::make_unique<TJXResultsExt>(AResultsHost);
}

// Both lengths change under one lock, so no reader that locks the record sees a new one beside an
// old one. The entries of the other capacitors stay as they are.
void TResultsRecords::SetCableLengths(jx::signal::TCapSwitch ACn, double ACnLen, double ACxLen)
{
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    FWorking->CableCxLen = ACxLen;
    FWorking->CableCnLen[ACn] = ACnLen;
}

void TResultsRecords::SetCnCableLength(jx::signal::TCapSwitch ACn, double ALen)
{
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    FWorking->CableCnLen[ACn] = ALen;
}

void TResultsRecords::ApplyTestCableLength()
{
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    // Copies the length that SetCableLengths stored, so it has to be called again after that
    // length changes. Only the first three entries are set; any further cables keep their own
    // length.
    for (int i = 0; i < 3; ++i)
        FWorking->CableParams[i].Len = FWorking->CableCxLen;
}

TResultsRecords::TCableLengths TResultsRecords::CableLengths() const
{
    TCableLengths L;
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    for (int c = 0; c < jx::signal::CapSwitchCount; ++c)
        L.CnLen[c] = FWorking->CableCnLen[c];
    L.CxLen = FWorking->CableCxLen;
    return L;
}

void TResultsRecords::SetClimate(std::optional<double> AInsulationTemp, std::optional<double> AAmbientTemp,
                           std::optional<double> ARelHumidity)
{
    // One lock covers all three values, so a reader under the lock gets them as one set. The
    // numbers are stored as given, without conversion, and must already be in the record's
    // temperature unit.
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    if (AInsulationTemp)
        FWorking->Values.InsulationTemperature = *AInsulationTemp;
    if (AAmbientTemp)
        FWorking->Values.AmbientTemperature = *AAmbientTemp;
    if (ARelHumidity)
        FWorking->Values.RelativeHumidity = *ARelHumidity;
}

void TResultsRecords::SetTemperatureCorrection(double K)
{
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    FWorking->Values.TemperatureCorrection = K;
    // Published while the lock is still held. Two setters running at once therefore cannot leave
    // the atomic with one factor and the record with the other.
    FTemperatureCorrection = K;
}

double TResultsRecords::TemperatureCorrection() const
{
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    return FWorking->Values.TemperatureCorrection;
}

void TResultsRecords::SetTemperatureUnit(const QString& AUnit)
{
    // One record after the other: never two of their locks at once.
    for (TJXResultsExt* R : {FWorking.get(), FReader.get(), FMixed.get()}) {
        // A record that has not been made yet is passed over, so this also works before Create.
        if (!R)
            continue;
        std::lock_guard<TJXResultsExt> Lock(*R);
        R->TemperatureUnit = AUnit;
    }
}

void TResultsRecords::ChangeTemperatureUnit(bool ToCelsius)
{
    // For example 212 becomes 100 towards Celsius, and 20 becomes 68 towards Fahrenheit.
    auto Conv = [ToCelsius](double T) { return ToCelsius ? (T - 32) * 5 / 9 : T * 9 / 5 + 32; };
    {
        // The record's temperatures change their unit with the record's unit text, so no row
        // ever pairs a Celsius number with "°F".
        std::lock_guard<TJXResultsExt> Lock(*FWorking);
        const bool WasF = FWorking->TemperatureUnit.contains(u'F');
        // True only for a real change: from Fahrenheit to Celsius, or from Celsius to Fahrenheit.
        // Asking for the unit already in use converts nothing, so a repeated call does not shift
        // the temperatures twice. A unit text without an F, even an empty one, counts as Celsius.
        if (WasF == ToCelsius) {
            FWorking->Values.InsulationTemperature = Conv(FWorking->Values.InsulationTemperature);
            FWorking->Values.AmbientTemperature = Conv(FWorking->Values.AmbientTemperature);
        }
    }
    SetTemperatureUnit(QString::fromUtf16(ToCelsius ? u"\u00b0C" : u"\u00b0F"));
}

QString TResultsRecords::TemperatureUnit() const
{
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    return FWorking->TemperatureUnit;
}

QString TResultsRecords::ReaderTemperatureUnit() const
{
    std::lock_guard<TJXResultsExt> Lock(*FReader);
    return FReader->TemperatureUnit;
}

jx::signal::RJXgDResults TResultsRecords::WorkingValues() const { return FWorking->GetValues(); }

jx::signal::RJXgDResults TResultsRecords::ReaderValues() const { return FReader->GetValues(); }

TResultsRecords::TReaderSnapshot TResultsRecords::ReaderSnapshot() const
{
    TReaderSnapshot S;
    std::lock_guard<TJXResultsExt> Lock(*FReader);
    S.Values = FReader->Values;
    S.Zx = FReader->Zx;
    // Calculated under the same lock as the copies above, so the power factor belongs to the
    // values it is returned with.
    S.PowerFactor = double(FReader->CalcPowerFact(false));
    return S;
}

std::unique_lock<TJXResultsExt> TResultsRecords::LockReaderRecord() const
{
    // The choice is made once, before locking. If the mode changes while the caller holds the
    // lock, the lock stays on the record chosen here. The caller must let it go before the records
    // are destroyed.
    TJXResultsExt& R = H.ReadersShowMixed() ? *FMixed : *FReader;
    return std::unique_lock<TJXResultsExt>(R);
}

void TResultsRecords::ReadWorkingRecord(const std::function<void(const TJXResultsExt&)>& ARead) const
{
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    // The callback runs with the lock held, so a slow one holds up the cycle. It must not wait for
    // another thread that needs this record.
    ARead(*FWorking);
}

void TResultsRecords::SetIIRMatrix(jx::signal::TDoubleMatrix AMatrix)
{
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    // Any copying of the matrix happens when the argument is passed, so only the move is done
    // under the lock.
    FWorking->IIRMatrix = std::move(AMatrix);
}

void TResultsRecords::StoreResultsSettings()
{
    // Without a configuration file the settings are dropped silently; the caller gets no sign of
    // it.
    if (H.ConfigFileName().isEmpty())
        return;
    jx::platform::TMemIniFile Ini(H.ConfigFileName());
    {
        std::lock_guard<TJXResultsExt> Lock(*FWorking);
        FWorking->StoreSettings(Ini);
    }
    // The file is written outside the lock: the cycle never waits for the disk.
    Ini.UpdateFile();
}

void TResultsRecords::ResetPhiSensorError()
{
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    if (FWorking->AvgPhiSensor)
        FWorking->AvgPhiSensor->ResetError();
}

TResultsRecords::TChannelScales TResultsRecords::ChannelScales() const
{
    // Both scales are read under one lock so that they come from the same block.
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    return {double(FWorking->RefScale), double(FWorking->TestScale)};
}

TResultsRecords::TAveragingSetup TResultsRecords::AveragingSetup(bool AMixed) const
{
    TAveragingSetup S;
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    const TJXResultsExt& R = *FWorking;
    S.EnableAveraging = R.EnableAveraging;
    for (int i = 0; i < TAveragingSetup::Cables; ++i)
        S.Cable[i] = R.CableParams[i];
    // The mixed-frequency record's lock is taken inside the working record's, which is the order
    // that prevents a deadlock. If that record has no phase average, control falls through to the
    // per-connection settings below. The switch and the cables come from the working record in
    // either case.
    if (AMixed && FMixed) {
        std::lock_guard<TJXResultsExt> Mixed(*FMixed);
        if (const jx::signal::TRunningAverage* A = FMixed->AvgPhiSensor.get()) {
            S.Deep = A->NrOfData;
            S.ClearRange = A->ClearRange;
            S.MinStdDev = A->MinStdDev;
            S.MinAccCount = A->MinAccCount;
            return S;
        }
    }
    // Entry 0 of the averaging arrays belongs to the UST family and entry 1 to GST.
    // SetAveragingSetup must use the same mapping.
    const int k = H.USTConnectionNow() ? 0 : 1;
    S.Deep = R.AvgDeep[k];
    S.ClearRange = R.AvgClearRange[k];
    S.MinStdDev = R.AvgMinStdDev[k];
    S.MinAccCount = R.AvgMinAccCount[k];
    return S;
}

void TResultsRecords::SetAveragingSetup(bool AMixed, const TAveragingSetup& ASetup)
{
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    TJXResultsExt& R = *FWorking;
    // Stays false when the mixed-frequency record or its phase average is missing. The values then
    // go to the per-connection entry, which is also where AveragingSetup looks in that case. When
    // it becomes true, the per-connection entries are left alone.
    bool Done = false;
    if (AMixed && FMixed) {
        std::lock_guard<TJXResultsExt> Mixed(*FMixed);
        if (jx::signal::TRunningAverage* A = FMixed->AvgPhiSensor.get()) {
            // The depth is cut to a whole number before the lower bound applies: 8.9 becomes 8,
            // and 0.7 becomes 0 and then 1.
            A->SetNrOfData(std::max(1, int(ASetup.Deep)));
            A->ClearRange = ASetup.ClearRange;
            A->MinStdDev = ASetup.MinStdDev;
            A->MinAccCount = ASetup.MinAccCount;
            Done = true;
        }
    }
    if (!Done) {
        const int k = H.USTConnectionNow() ? 0 : 1;
        R.AvgDeep[k] = std::max(1, int(ASetup.Deep));
        R.AvgClearRange[k] = ASetup.ClearRange;
        R.AvgMinStdDev[k] = ASetup.MinStdDev;
        R.AvgMinAccCount[k] = ASetup.MinAccCount;
    }
    // A length edited in ASetup is ignored, so a setup read earlier cannot bring back an old cable
    // length.
    for (int i = 0; i < TAveragingSetup::Cables; ++i) {
        R.CableParams[i].CapCoating = ASetup.Cable[i].CapCoating;
        R.CableParams[i].ResCoating = ASetup.Cable[i].ResCoating;
    }
    R.EnableAveraging = ASetup.EnableAveraging;
    // Comes after the assignments so that the new limits, coatings and switch are already in the
    // record.
    R.SetAverageParams(false);
}

bool TResultsRecords::PhaseAverageInfo(bool AMixed, TPhaseAverageInfo& AInfo) const
{
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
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
    // Filled in even when the result is false; the other fields of AInfo then keep what the caller
    // had in them.
    AInfo.MixedCount = FWorking->MixedPhiSensCount();
    // Unlike AveragingSetup, an existing mixed-frequency record without a phase average gives
    // false here and does not fall back to the working record.
    if (AMixed && FMixed) {
        std::lock_guard<TJXResultsExt> Mixed(*FMixed);
        return Take(FMixed->AvgPhiSensor.get());
    }
    return Take(FWorking->AvgPhiSensor.get());
}

int32_t TResultsRecords::ScaledBlockValids() const
{
    // The cycle scales each block into the data under the working record's lock.
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    const jx::signal::TUIDoubleData* Scaled = H.ScaledBlock();
    return Scaled ? Scaled->GetNrOfValids() : 0;
}

TResultsRecords::TBlockCopy TResultsRecords::CopyBlock(bool AScaled, bool ARaw) const
{
    TBlockCopy B;
    // One lock spans both copies, so the scaled values and the raw channels belong to the same
    // block. A part that was not asked for stays null, just like one without data.
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    if (const jx::signal::TUIDoubleData* Scaled = H.ScaledBlock(); Scaled && AScaled)
        B.Scaled = jx::signal::TUIDoubleData::CreateCopyOfUIData(*Scaled);
    for (size_t c = 0; c < B.Raw.size() && ARaw; ++c)
        if (const jx::signal::TChannelData* E = H.ExtractedChannels()[c].get()) {
            // Each channel gets an object of its own, so the caller can go on using it after the
            // lock is released and the cycle has moved on.
            B.Raw[c] = std::make_unique<jx::signal::TChannelData>(0);
            B.Raw[c]->Assign(*E);
        }
    return B;
}

void TResultsRecords::AssignTgAverage(std::initializer_list<jx::signal::TRunningAverage*> ATo) const
{
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    // Without an average the targets keep their old contents, and the caller is not told. The
    // pointers in ATo are used unchecked, so none may be null.
    if (FWorking->AvgTg)
        for (auto* A : ATo)
            A->Assign(*FWorking->AvgTg);
}

int TResultsRecords::TgAverageDepth() const
{
    std::lock_guard<TJXResultsExt> Lock(*FWorking);
    return FWorking->AvgTg ? FWorking->AvgTg->NrOfAverage() : 1;
}

} // namespace jx::instrument
