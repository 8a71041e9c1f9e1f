/*
 * Hands the live signal views copies of the measuring data and carries out their requests to load
 * recordings and filter matrices. Signals leave as separate objects owned by the caller, so a view
 * can go on drawing them after the call has returned. Loading a recording first asks whether a
 * sequence forbids it, then touches the ranging and the raw store. File and document names come
 * from the unit's globals, not from the data module reference.
 */
#include "app/JXFWSignalSource.h"

#include "foundation/JXConsts.h"

#include "instrument/FWUnitGlobals.h"
#include "signal/MatrixFiles.h"

#include <mutex>

namespace jx::app {

using namespace jx::signal;

namespace {
// Makes a new object for the caller; a missing channel stays null, so a view must test each
// pointer before it reads the values.
std::unique_ptr<TDoubleData> Copy(const std::unique_ptr<TDoubleData>& A)
{
    if (!A)
        return nullptr;
    auto C = std::make_unique<TDoubleData>(0, true);
    C->Assign(*A);
    return C;
}
} // namespace

jx::views::TSignalBlock TJXFWSignalSource::CopyBlock(bool AScaled, bool ARaw)
{
    jx::instrument::TResultsRecords::TBlockCopy C = FW.Records().CopyBlock(AScaled, ARaw);
    jx::views::TSignalBlock B;
    // The local copy is about to be dropped, so its data is moved out and the samples are not
    // copied a second time.
    B.Scaled = std::move(C.Scaled);
    B.Raw = std::move(C.Raw);
    return B;
}

RJXgDResults TJXFWSignalSource::ReaderValues()
{
    return FW.Records().ReaderValues();
}

RJXgDResults TJXFWSignalSource::WorkingValues()
{
    return FW.Records().WorkingValues();
}

jx::views::TFilterSignals TJXFWSignalSource::CopyFilterSignals()
{
    jx::views::TFilterSignals S;
    // Signals, values and averages are all taken in one callback, so they describe the same state
    // of the record. Fetching them by separate calls could mix two processing cycles.
    FW.Records().ReadWorkingRecord([&S](const TJXResultsExt& R) {
        S.CosU1 = Copy(R.CosU1);
        S.SinU1 = Copy(R.SinU1);
        S.CosI1 = Copy(R.CosI1);
        S.SinI1 = Copy(R.SinI1);
        S.CosU = Copy(R.CosU);
        S.SinU = Copy(R.SinU);
        S.CosI = Copy(R.CosI);
        S.SinI = Copy(R.SinI);
        S.DatIC = Copy(R.DatIC);
        S.DatUR = Copy(R.DatUR);
        S.DatIR = Copy(R.DatIR);
        S.Phases = Copy(R.Phases);
        S.ResU = Copy(R.ResU);
        S.ResI = Copy(R.ResI);
        S.FullResU = Copy(R.FullResU);
        S.FullResI = Copy(R.FullResI);
        S.PhiSensor = R.Values.PhiSensor;
        S.MixedPhiSensor = R.Values.MixedPhiSensor;
        S.Frequency = R.Values.Frequency;
        S.URef = R.Values.URefSensorEff;
        S.MUTest = R.MixedUEffTest;
        S.UTest = R.Values.UTestSensorEff;
        // Phases may be absent from the record; the count is then 0.
        S.NrOfValids = R.Phases ? R.Phases->NrOfValids : 0;
        S.MixedCount = R.MixedPhiSensCount();
        // The running averages of the phi-sensor angle and of the mixed-frequency angle.
        if (R.AvgPhiSensor) {
            S.RunAvgValue = double(R.AvgPhiSensor->LastAvg);
            S.RunAvgStdDev = double(R.AvgPhiSensor->StdDev);
            S.RunAvgCount = R.AvgPhiSensor->Count;
        }
        // Each average is tested on its own, as one can exist without the other. For a missing one
        // the fields keep what TFilterSignals starts with.
        if (R.AvgMixedPhiSensor) {
            S.RunAvgMixed = double(R.AvgMixedPhiSensor->LastAvg);
            S.RunAvgMixedStdDev = double(R.AvgMixedPhiSensor->StdDev);
        }
    });
    return S;
}

int TJXFWSignalSource::CatalogKind(int i) const
{
    const auto* I = FW.Catalogue().Item(i);
    // An index without a catalogue entry gives -1 here and an empty text in CatalogUnit, so
    // callers need no range check of their own.
    return I ? int(I->Idx) : -1;
}

QString TJXFWSignalSource::CatalogUnit(int i) const
{
    const auto* I = FW.Catalogue().Item(i);
    return I ? I->GetUnit() : QString();
}

jx::views::TMeasText TJXFWSignalSource::GetMeasValue(TMeasValues AKind)
{
    jx::views::TMeasText T;
    FW.Catalogue().DisplayValue(T.Text, AKind, T.FontSize, T.InvFigure);
    return T;
}

jx::views::TSignalOpMode TJXFWSignalSource::OpMode() const
{
    // The views tell only two modes apart: whatever is not opMeasure becomes somOther.
    return FW.Source().OpMode() == jx::instrument::opMeasure ? jx::views::somMeasure : jx::views::somOther;
}

double TJXFWSignalSource::RefScale()
{
    return FW.Records().ChannelScales().Ref;
}

double TJXFWSignalSource::TestScale()
{
    return FW.Records().ChannelScales().Test;
}

QString TJXFWSignalSource::RawDataLoadRefusal() const
{
    // The callback is tested before it is called, because calling an empty std::function throws.
    // Without one, loading is not refused.
    if (IsSequenceRunning && IsSequenceRunning())
        return jx::foundation::JXConsts::SErrRawDataSeqRunning();
    return {};
}

bool TJXFWSignalSource::LoadRawData(const QString& AFileName)
{
    // Asked again here even if the caller has already done so; a refusal returns before the
    // ranging is changed.
    if (!RawDataLoadRefusal().isEmpty())
        return false;
    // The recording is calculated with its own ranges: automatic ranging off
    // first; a file that does not read leaves it as it was.
    const bool Old = FW.Range().EnableAutoRange();
    FW.SetEnableAutoRange(false);
    const bool Ok = FW.RawStore().Load(AFileName);
    // Ranging comes back only after a failed load and only if it was on before. After a successful
    // load it stays off, whatever it was.
    if (!Ok && Old)
        FW.SetEnableAutoRange(true);
    return Ok;
}

bool TJXFWSignalSource::LoadIIRMatrix(const QString& AFileName)
{
    TDoubleMatrix M;
    // A result of zero or less ends the call before SetIIRMatrix, so the records keep the matrix
    // they had.
    if (ReadDoubleMatrixFile(AFileName, M, u' ', 0) <= 0)
        return false;
    FW.Records().SetIIRMatrix(std::move(M));
    return true;
}

QString TJXFWSignalSource::CFGFileName() const
{
    return jx::instrument::FWUnit().CFGFileName;
}

QString TJXFWSignalSource::DefaultDocName() const
{
    return jx::instrument::FWUnit().DefaultDocName;
}

} // namespace jx::app
