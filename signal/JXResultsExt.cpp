/*
 * Holds the results and settings of a measurement evaluation: the electrical values, running
 * averages, correction data for cables and capacitors, filter matrices and sample buffers. The
 * constructor sets defaults, reads the filter matrices, and then lays the configuration file over
 * the defaults, so a key that is absent leaves its default in place. The loaded averaging
 * parameters reach the averages for tan delta and sensor phase once SetAverageParams has picked a
 * parameter group. Copies between two objects and the snapshot from GetValues are made under the
 * object's own lock; the other methods here take no lock, so a caller sharing the object between
 * threads has to hold it.
 */
#include "signal/JXResultsExt.h"

#include <cstdio>

#include <cmath>
#include <mutex>

#include <QCoreApplication>
#include <QDir>

#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "signal/JXgDCalculator.h"
#include "signal/MatrixFiles.h"

namespace jx::signal {

namespace {

// These section names are part of the configuration file format. Renaming one makes existing files
// fall back to the current values for the whole section, because a missing key is not an error.
const QString cSecCalc = QStringLiteral("Calculation");
const QString cSecExtCalc = QStringLiteral("FrmExtCalc");
const QString cSecMixedPhi = QStringLiteral("Calculation.AvgMixedPhiSensor");
const QString cSecMixedUEff = QStringLiteral("Calculation.AvgMixedUEffTest");
const QString cSecCapParams = QStringLiteral("CapParams");
const QString cSecParCaps = QStringLiteral("ParCaps");
const QString cSecCondRes = QStringLiteral("CondRes");

// Indexed like CableParams, from 0 to ciCnExt, and used as the key prefix, for example
// "InputA.Len". The order must follow the cable indices, and a further cable needs a further name
// here.
const char* const cCableNames[5] = {"InputA", "InputB", "InpHVGnd", "CnInt", "CnExt"};
// Suffixes of the averaging keys, in the order of the group index that SetAverageParams chooses: 0
// normal, 1 GST connection, 2 extended averaging. Index 1 therefore reads "AvgDeep_GST".
const char* const cGroupNames[3] = {"UST", "GST", "EXT"};

std::unique_ptr<TRunningAverage> MakeAverage(int32_t ADepth, double AClear, double AMinStdDev, double AMinAccCount)
{
    auto A = std::make_unique<TRunningAverage>(ADepth, AClear);
    A->MinStdDev = AMinStdDev;
    A->MinAccCount = AMinAccCount;
    return A;
}

// "<prefix>_<i>_<k>", built in one go: a configuration load reads well over a hundred of them.
QString Key(const char* APrefix, int i, int k)
{
    // Indices 2 and 5 with the prefix Val give "Val_2_5". snprintf returns the length the full
    // text would need, so a result of 64 or more means it was cut; an empty key is then returned
    // rather than a shortened one that could match another entry.
    char B[64];
    const int N = std::snprintf(B, sizeof B, "%s_%d_%d", APrefix, i, k);
    return QString::fromLatin1(B, N > 0 && N < int(sizeof B) ? N : 0);
}

// The current value is passed as the default, so an absent key keeps it. The value goes through
// double in both directions, which means digits beyond double precision are not kept.
TExtended ReadExt(jx::platform::TCustomIniFile& AIni, const QString& ASection, const QString& AKey, TExtended ACur)
{
    return AIni.ReadFloat(ASection, AKey, double(ACur));
}

} // namespace

// The order matters. SetValues comes first because it overwrites the correction factors, the
// averages must exist before LoadSettings hands them the configuration, and LoadSettings comes
// last so that file values win over the defaults. The host is already called from here (folder,
// model name, configuration file), so it must be ready for use when it is passed in. A null host
// is accepted and leaves the defaults.
TJXResultsExt::TJXResultsExt(IJXResultsHost* AHost) : FHost(AHost)
{
    SetValues(0);
    AvgUEff = MakeAverage(50, 10.0, 5.0, 0.2);
    AvgIRefEff = MakeAverage(50, 5e-06, 0.05, 0.2);
    AvgITestEff = MakeAverage(50, 5e-06, 0.05, 0.2);
    AvgIndVal = MakeAverage(100, 0.003, 0.05, 0.2);
    AvgFreq = MakeAverage(100, 50.0, 5.0, 0.2);
    AvgFreq->ClearRange = 5.0;
    AvgTg = MakeAverage(10, 0, 8e-05, 0.2);
    // SetValues(0) has just zeroed both correction factors; 1.0 is the neutral value for a factor.
    Values.FrequencyCorrection = 1.0;
    Values.TemperatureCorrection = 1.0;
    AvgPhiSensor = MakeAverage(10, 0, 8e-05, 0.2);
    AvgPhiSensor1 = MakeAverage(10, 0, 8e-05, 0.2);
    AvgMixedPhiSensor = MakeAverage(10, 0, 8e-05, 0.2);
    AvgMixedPhiSensor1 = MakeAverage(10, 0, 8e-05, 0.2);
    AvgMixedUEffTest = MakeAverage(10, 0, 8e-05, 0.2);
    MinMaxPhiSensor = std::make_unique<TMinMaxCalc>(100);

    // In these pairs index 0 belongs to the Cn side and index 1 to the Cx side, as the
    // configuration keys CableCapCn and CableCapCx show.
    CableCap[0] = CableCap[1] = 2e-10;
    CableRes[0] = CableRes[1] = 0.0048;
    CapPCB[0] = CapPCB[1] = 1.04e-09;
    CableCnLen[capIntern] = 0.3;
    CableCnLen[capExtern] = 20.0;
    CableCnLen[capCurrentBooster] = 2.0;
    CableCnLen[capNone] = 0;
    CableCxLen = 0;
    PhiSensorCorrFact = 0;
    // Depths per averaging group. Entry 3 has no counterpart in the range, deviation and count
    // arrays, is neither loaded nor stored, and is not selected by SetAverageParams.
    AvgDeep[0] = 100;
    AvgDeep[1] = 100;
    AvgDeep[2] = 200;
    AvgDeep[3] = 0;
    const double Clear[3] = {0.07, 0.07, 0.5}, Dev[3] = {0.001, 0.001, 0.5}, Acc[3] = {0.1, 0.1, 0.1};
    for (int g = 0; g < 3; ++g) {
        AvgClearRange[g] = Clear[g];
        AvgMinStdDev[g] = Dev[g];
        AvgMinAccCount[g] = Acc[g];
    }
    Values.AmbientTemperature = 20.0;
    Values.InsulationTemperature = 20.0;
    Values.RelativeHumidity = 50.0;
    TemperatureUnit = QStringLiteral("°C");
    MixedFilterMode = mfIIR;
    for (int i = 0; i < CableParamsCount; ++i)
        CableParams[i] = TCableParams{};
    // Until the configuration supplies lengths, each cable's length equals its index: 0 for
    // InputA, 1 for InputB, 2 for InpHVGnd and so on.
    for (int i = 0; i <= ciCnExt; ++i)
        CableParams[i].Len = i;

    // Every buffer starts as an existing array of length zero, so later code can resize it without
    // first testing for a null pointer.
    for (auto* B : {&Phases, &ResU, &ResI, &DatUC, &DatUR, &DatIC, &DatIR, &FullResU, &FullResI,
                    &SinU, &CosU, &SinI, &CosI, &SinU1, &CosU1, &SinI1, &CosI1, &TPValues})
        *B = std::make_unique<TDoubleData>(0, true);
    ReadIIRMatrices();
    AmpCurrData = TUIDoubleData::CreateHolder();
    ContData = TUIDoubleData::CreateHolder();
    ContData->SetChannel(TUIChannel::U, std::make_unique<TDoubleData>(0, true));
    ContData->SetChannel(TUIChannel::I, std::make_unique<TDoubleData>(0, true));
    // empty, as in the calculator's copy of the window (the sample count is that of U and I)
    ContData->SetChannel(TUIChannel::Mains, std::make_unique<TDoubleData>(0, true));
    ContData->SetChannel(TUIChannel::Amp, std::make_unique<TDoubleData>(0, true));
    EnableAveraging = true;
    LoadSettings();
}

TJXResultsExt::~TJXResultsExt()
{
    // The holder only borrows its channels during an evaluation; make sure it owns none now.
    if (AmpCurrData) {
        // Channels the holder does not own are detached by setting them to null without ownership;
        // those it does own stay with it and are left to its own destruction.
        for (TUIChannel C : {TUIChannel::U, TUIChannel::I, TUIChannel::Mains, TUIChannel::Amp})
            if (!AmpCurrData->IsOwned(C))
                AmpCurrData->SetChannel(C, nullptr, false);
    }
}

// Reads both filter matrices from the program folder, or from the application's directory when
// there is no host. A file that yields nothing is reported as missing, whatever the cause. The
// loop then goes on to the next file, so two absent files give two messages.
void TJXResultsExt::ReadIIRMatrices()
{
    const QString Folder = FHost ? FHost->ProgramFolder() : QCoreApplication::applicationDirPath();
    const struct {
        const char* Name;
        TDoubleMatrix* Matrix;
    } Files[] = {{"IIRMatrix.PRN", &IIRMatrix}, {"IIR600.PRN", &IIRResample}};
    for (const auto& F : Files) {
        const QString Name = QString::fromLatin1(F.Name);
        if (ReadDoubleMatrixFile(QDir(Folder).filePath(Name), *F.Matrix, u' ', 0) > 0)
            continue;
        const QString Model = FHost ? FHost->ModelName() : QString();
        jx::platform::UiServices().MessageBox(
            jx::platform::Format(QStringLiteral("\"%s\" can not start \r\nFollowing file is missing: \"%s\""),
                                 {Model, Name}),
            QString(), {jx::platform::mbOK}, jx::platform::mtError, jx::platform::mbOK);
        // This only asks the host to end the program. Control returns here and the constructor
        // runs to its end, so the object must stay usable until the host acts.
        if (FHost)
            FHost->RequestTerminate();
    }
}

// Copies the values, settings, scales and period data, but not the running averages, the sample
// buffers, the filter matrices or the measurement state fields; AssignValues carries the last of
// these. A new setting has to be added here by hand, or copies will silently keep their old value.
void TJXResultsExt::Assign(TJXResultsExt& ASource)
{
    // Must come before the lock, which would otherwise be given the same object twice.
    if (&ASource == this)
        return;
    // Both objects are locked in one step with deadlock avoidance, so one thread copying A to B
    // while another copies B to A cannot leave each waiting for the other.
    std::scoped_lock Both(*this, ASource);
    Values = ASource.Values;
    PhiSensorCorrFact = ASource.PhiSensorCorrFact;
    for (int i = 0; i < 2; ++i) {
        CableCap[i] = ASource.CableCap[i];
        CableRes[i] = ASource.CableRes[i];
        CapPCB[i] = ASource.CapPCB[i];
    }
    for (int i = 0; i < CapSwitchCount; ++i)
        CableCnLen[i] = ASource.CableCnLen[i];
    CableCxLen = ASource.CableCxLen;
    TemperatureUnit = ASource.TemperatureUnit;
    for (int i = 0; i < CableParamsCount; ++i)
        CableParams[i] = ASource.CableParams[i];
    // All nine columns are copied, although the configuration covers only columns 0 to 6 of the
    // capacitances and 1 to 5 of the resistors.
    for (int i = 0; i < ConnectionCount; ++i)
        for (int k = 0; k < 9; ++k) {
            ParallelCaps[i][k] = ASource.ParallelCaps[i][k];
            CondResistors[i][k] = ASource.CondResistors[i][k];
        }
    for (int g = 0; g < 4; ++g)
        AvgDeep[g] = ASource.AvgDeep[g];
    for (int g = 0; g < 3; ++g) {
        AvgClearRange[g] = ASource.AvgClearRange[g];
        AvgMinStdDev[g] = ASource.AvgMinStdDev[g];
        AvgMinAccCount[g] = ASource.AvgMinAccCount[g];
    }
    EnableAveraging = ASource.EnableAveraging;
    ZSx = ASource.ZSx;
    ZSn = ASource.ZSn;
    USn = ASource.USn;
    USx = ASource.USx;
    Udelta = ASource.Udelta;
    Zn = ASource.Zn;
    UZn = ASource.UZn;
    Un = ASource.Un;
    UZx = ASource.UZx;
    HVSum = ASource.HVSum;
    LVSum = ASource.LVSum;
    Zx = ASource.Zx;
    MixedRefRatio = ASource.MixedRefRatio;
    MixedUEffTest = ASource.MixedUEffTest;
    MixedFilterMode = ASource.MixedFilterMode;
    PhaseShiftCorr = ASource.PhaseShiftCorr;
    RefScale = ASource.RefScale;
    TestScale = ASource.TestScale;
    RParCn = ASource.RParCn;
    Cn = ASource.Cn;
    SmplsPerPeriodes_N = ASource.SmplsPerPeriodes_N;
    SmplsPerPeriodes_X = ASource.SmplsPerPeriodes_X;
    NrOfPeriodes_N = ASource.NrOfPeriodes_N;
    NrOfPeriodes_X = ASource.NrOfPeriodes_X;
    NrOfSamplesAPeriode_N = ASource.NrOfSamplesAPeriode_N;
    NrOfSamplesAPeriode_X = ASource.NrOfSamplesAPeriode_X;
}

// The lighter copy for passing on a finished measurement: the values with Zx and the measurement
// state, taken under both locks so that they belong together. Settings such as cable data and Cn
// remain those of the target.
void TJXResultsExt::AssignValues(TJXResultsExt& ASource)
{
    if (&ASource == this)
        return;
    std::scoped_lock Both(*this, ASource);
    Values = ASource.Values;
    Zx = ASource.Zx;
    MeasState = ASource.MeasState;
    MeasEpoch = ASource.MeasEpoch;
    MeasReplay = ASource.MeasReplay;
    MeasAccurate = ASource.MeasAccurate;
}

// The copy is made while the guard is still held, since the return value is built before local
// objects are destroyed. The caller gets a consistent set that later updates do not touch.
RJXgDResults TJXResultsExt::GetValues()
{
    std::lock_guard Guard(*this);
    return Values;
}

// Only the capacitance is used; the tan delta and frequency arguments are ignored, and the result
// is true for every input.
bool TJXResultsExt::AssignCn(TExtended ACn, TExtended /*AtgD*/, TExtended /*AFreq*/)
{
    Cn = ACn;
    return true;
}

// Sets the measured and derived values to one number, the two correction factors included, so a
// caller that resets with 0 must set those back to 1 as the constructor does. Temperatures and
// humidity are left alone.
void TJXResultsExt::SetValues(double AValue)
{
    RJXgDResults& v = Values;
    v.UEff = v.UMean = v.ITestEff = v.ITestMean = v.IRefEff = v.URefSensorPP = v.UTestSensorPP = AValue;
    v.MixedPhiSensor = AValue;
    v.PhiSensorCorr = v.PhiSensorCorr2 = v.PhiSensor = v.Frequency = AValue;
    v.TestCapPar = v.TestResPar = v.TestIndPar = v.TestCapSer = v.TestResSer = v.TestIndSer = AValue;
    v.Imagn = v.Ife = v.FrequencyCorrection = v.TemperatureCorrection = AValue;
    v.TgDelta = v.TgDelta2 = v.URefStart = v.UTestStart = v.AvgTgDelta = v.XOfs = v.DSensorFreq = AValue;
    v.AmpCurrentPeak = v.AmpCurrentEff = v.AmpCurrentPhi = v.ISensorDiffEff = AValue;
    v.URefSensorEff1st = v.URefSensorEff = v.UTestSensorEff1st = v.UTestSensorEff = AValue;
    v.URefSensorMean = v.UTestSensorMean = v.URefSensorDC = v.UTestSensorDC = AValue;
    v.UTestRe = v.UTestIm = v.MainsFrequency = AValue;
    v.ReactivePower = v.RealPower = v.ApparentPower = AValue;
    v.RefADCEff = v.TestADCEff = AValue;
    StoreADCPeak(v.RefADCMax, AValue); // read by other threads as atomics
    StoreADCPeak(v.TestADCMax, AValue);
    StoreADCPeak(v.RefADCMin, AValue);
    StoreADCPeak(v.TestADCMin, AValue);
}

// Restarts the phase and mixed averages, handing each one its own present mean instead of zero.
// The averages for voltage, currents, inductance, frequency and tan delta are not touched.
void TJXResultsExt::ResetAverage()
{
    for (TRunningAverage* A : {AvgMixedPhiSensor.get(), AvgMixedPhiSensor1.get(), AvgPhiSensor.get(),
                               AvgPhiSensor1.get(), AvgMixedUEffTest.get()})
        A->Clear(A->MeanVal, 0);
    MinMaxPhiSensor->Clear(MinMaxPhiSensor->MeanVal());
    // Sum and count are reset together, because a mean formed from one old and one new part would
    // be wrong.
    FMixedPhiSensSum = 0;
    FMixedPhiSensCount = 0;
}

// Carries EnableAveraging and the parameters of one group into the averages. Changing
// EnableAveraging, AvgDeep or the other group arrays, also through LoadSettings, has no effect on
// them until this is called again.
void TJXResultsExt::SetAverageParams(bool ExtendedAvg)
{
    const bool NoAvg = !EnableAveraging;
    for (TRunningAverage* A : {AvgMixedPhiSensor.get(), AvgMixedPhiSensor1.get(), AvgMixedUEffTest.get(),
                               AvgPhiSensor.get(), AvgPhiSensor1.get(), AvgUEff.get(), AvgIRefEff.get(),
                               AvgITestEff.get(), AvgIndVal.get(), AvgFreq.get()})
        A->NoAverage = NoAvg;
    MinMaxPhiSensor->NoAverage = NoAvg;

    // Extended averaging takes precedence over the connection type. Without a host the connection
    // is unknown and group 0 applies.
    int g = 0;
    if (ExtendedAvg)
        g = 2;
    else if (FHost && IsGSTConnection(FHost->ActConnection()))
        g = 1;
    for (TRunningAverage* A : {AvgTg.get(), AvgPhiSensor.get(), AvgPhiSensor1.get()}) {
        A->SetNrOfData(AvgDeep[g]);
        A->ClearRange = AvgClearRange[g];
        A->MinStdDev = AvgMinStdDev[g];
        A->MinAccCount = AvgMinAccCount[g];
    }
    MinMaxPhiSensor->SetSize(AvgDeep[g]);
    MinMaxPhiSensor->SetClearRange(AvgClearRange[g]);
    MinMaxPhiSensor->MinStdDev = AvgMinStdDev[g];
    MinMaxPhiSensor->MinAccCount = AvgMinAccCount[g];
}

// Turns tan delta into the power factor, x / sqrt(x^2 + 1), with the sign kept: 0.75 gives 0.75 /
// 1.25 = 0.6. A NaN or infinite tan delta gives 0.
TExtended TJXResultsExt::CalcPowerFact(bool Avg) const
{
    const TExtended x = Avg ? Values.AvgTgDelta : Values.TgDelta;
    if (!std::isfinite(x))
        return 0;
    // hypot keeps x / sqrt(x^2 + 1) exact where x^2 would overflow.
    return x / std::hypot(x, TExtended(1));
}

// Impedance of the resistance RParCn in parallel with the capacitance Cn at the given frequency.
TComplexData TJXResultsExt::CalcZn(TExtended AFreq) const
{
    // RParCn / (1 + j 2 pi f Cn RParCn); the denominator never vanishes (real part 1).
    const TExtended b = 2 * M_PIl * AFreq * Cn * RParCn;
    // Multiplying by the conjugate (1 - jb) makes the denominator real. With b = 1 the result is
    // RParCn / 2 - j RParCn / 2; at frequency 0 it is RParCn alone.
    const TExtended d = 1 + b * b;
    return TComplexData(RParCn / d, -RParCn * b / d);
}

// Returns 0 when there is no host or the low side is 0, so callers dividing by the ratio must test
// for that first.
TExtended TJXResultsExt::NRatio() const
{
    if (!FHost || FHost->CT_NRatioLow() == 0)
        return 0;
    // The cast comes before the division, so 5 to 2 gives 2.5 even if the host delivers whole
    // numbers.
    return TExtended(FHost->CT_NRatioHgh()) / FHost->CT_NRatioLow();
}

TExtended TJXResultsExt::XRatioSoll() const
{
    if (!FHost || FHost->CT_XRatioLow() == 0)
        return 0;
    return TExtended(FHost->CT_XRatioHgh()) / FHost->CT_XRatioLow();
}

void TJXResultsExt::LoadSettings()
{
    if (!FHost || FHost->ConfigFileName().isEmpty())
        return;
    jx::platform::TIniFile Ini(FHost->ConfigFileName());
    LoadSettings(Ini);
}

void TJXResultsExt::StoreSettings()
{
    if (!FHost || FHost->ConfigFileName().isEmpty())
        return;
    // The memory variant collects the writes, and the file on disk changes only with UpdateFile.
    // Dropping that call would lose all of them.
    jx::platform::TMemIniFile Ini(FHost->ConfigFileName());
    StoreSettings(Ini);
    Ini.UpdateFile();
}

// Reads each setting with its present value as the default, so loading a partial file changes only
// what it contains. The averages must already exist, as three of them read their own sections
// here.
void TJXResultsExt::LoadSettings(jx::platform::TCustomIniFile& AIni)
{
    PhiSensorCorrFact = ReadExt(AIni, cSecCalc, QStringLiteral("PhiSensorCorrFact"), PhiSensorCorrFact);
    CableCnLen[capIntern] = ReadExt(AIni, cSecCalc, QStringLiteral("CableCnIntLen"), CableCnLen[capIntern]);
    CableCnLen[capExtern] = ReadExt(AIni, cSecCalc, QStringLiteral("CableCnExtLen"), CableCnLen[capExtern]);
    CableCnLen[capCurrentBooster] =
        ReadExt(AIni, cSecCalc, QStringLiteral("CableCnCBLen"), CableCnLen[capCurrentBooster]);
    CableCxLen = ReadExt(AIni, cSecCalc, QStringLiteral("CableCxLen"), CableCxLen);
    CableCap[0] = ReadExt(AIni, cSecCalc, QStringLiteral("CableCapCn"), CableCap[0]);
    CableCap[1] = ReadExt(AIni, cSecCalc, QStringLiteral("CableCapCx"), CableCap[1]);
    CapPCB[0] = ReadExt(AIni, cSecCalc, QStringLiteral("CapPCBCn"), CapPCB[0]);
    CapPCB[1] = ReadExt(AIni, cSecCalc, QStringLiteral("CapPCBCx"), CapPCB[1]);
    CableRes[0] = ReadExt(AIni, cSecCalc, QStringLiteral("CableResCn"), CableRes[0]);
    CableRes[1] = ReadExt(AIni, cSecCalc, QStringLiteral("CableResCx"), CableRes[1]);
    for (int g = 0; g < 3; ++g) {
        const QString G = QLatin1String(cGroupNames[g]);
        AvgDeep[g] = AIni.ReadInteger(cSecCalc, QStringLiteral("AvgDeep_") + G, AvgDeep[g]);
        AvgClearRange[g] = AIni.ReadFloat(cSecCalc, QStringLiteral("AvgClearRange_") + G, AvgClearRange[g]);
        AvgMinStdDev[g] = AIni.ReadFloat(cSecCalc, QStringLiteral("AvgMinDev_") + G, AvgMinStdDev[g]);
        AvgMinAccCount[g] = AIni.ReadFloat(cSecCalc, QStringLiteral("AvgMinAccCnt_") + G, AvgMinAccCount[g]);
    }
    // Only the two known filter modes are taken; anything else keeps the current one.
    const int Mode = AIni.ReadInteger(cSecExtCalc, QStringLiteral("MixedFilterMode"), int(MixedFilterMode));
    if (Mode == mfIIR || Mode == mfFIR)
        MixedFilterMode = TMixedFilterMode(Mode);
    // Both phase averages read the same section and so share one set of parameters.
    AvgMixedPhiSensor->LoadSettings(AIni, cSecMixedPhi);
    AvgMixedPhiSensor1->LoadSettings(AIni, cSecMixedPhi);
    AvgMixedUEffTest->LoadSettings(AIni, cSecMixedUEff);
    for (int i = 0; i <= ciCnExt; ++i) {
        const QString N = QLatin1String(cCableNames[i]);
        TCableParams& C = CableParams[i];
        C.CapCoating = AIni.ReadFloat(cSecCapParams, N + QStringLiteral(".CapCoating"), C.CapCoating);
        C.ResCoating = AIni.ReadFloat(cSecCapParams, N + QStringLiteral(".ResCoating"), C.ResCoating);
        C.Len = AIni.ReadFloat(cSecCapParams, N + QStringLiteral(".Len"), C.Len);
    }
    // Capacitances and resistors use the same "Val_i_k" keys and are kept apart only by their
    // section.
    for (int i = 0; i < ConnectionCount; ++i)
        for (int k = 0; k <= 6; ++k)
            ParallelCaps[i][k] = ReadExt(AIni, cSecParCaps, Key("Val", i, k), ParallelCaps[i][k]);
    for (int i = 0; i < ConnectionCount; ++i)
        for (int k = 1; k <= 5; ++k)
            CondResistors[i][k] = ReadExt(AIni, cSecCondRes, Key("Val", i, k), CondResistors[i][k]);
    if (FHost && FHost->CFGSWVersion().trimmed().isEmpty()) {
        // Configurations of the first software versions kept the parallel capacitances one
        // position lower.
        for (int i = 0; i < ConnectionCount; ++i) {
            // Has to run after the capacitances are read, since reading them later would overwrite
            // the moved entries.
            ParallelCaps[i][4] = ParallelCaps[i][3];
            ParallelCaps[i][5] = 0;
            ParallelCaps[i][6] = 0;
        }
    }
}

// Counterpart of the loading overload: section names, keys and index ranges must match it, or a
// stored value will not be found again. It only writes into the given object; flushing to disk is
// up to the caller.
void TJXResultsExt::StoreSettings(jx::platform::TCustomIniFile& AIni)
{
    AIni.WriteFloat(cSecCalc, QStringLiteral("PhiSensorCorrFact"), double(PhiSensorCorrFact));
    AIni.WriteFloat(cSecCalc, QStringLiteral("CableCnIntLen"), double(CableCnLen[capIntern]));
    AIni.WriteFloat(cSecCalc, QStringLiteral("CableCnExtLen"), double(CableCnLen[capExtern]));
    AIni.WriteFloat(cSecCalc, QStringLiteral("CableCnCBLen"), double(CableCnLen[capCurrentBooster]));
    AIni.WriteFloat(cSecCalc, QStringLiteral("CableCxLen"), double(CableCxLen));
    AIni.WriteFloat(cSecCalc, QStringLiteral("CableCapCn"), double(CableCap[0]));
    AIni.WriteFloat(cSecCalc, QStringLiteral("CableCapCx"), double(CableCap[1]));
    AIni.WriteFloat(cSecCalc, QStringLiteral("CapPCBCn"), double(CapPCB[0]));
    AIni.WriteFloat(cSecCalc, QStringLiteral("CapPCBCx"), double(CapPCB[1]));
    AIni.WriteFloat(cSecCalc, QStringLiteral("CableResCn"), double(CableRes[0]));
    AIni.WriteFloat(cSecCalc, QStringLiteral("CableResCx"), double(CableRes[1]));
    for (int g = 0; g < 3; ++g) {
        const QString G = QLatin1String(cGroupNames[g]);
        AIni.WriteFloat(cSecCalc, QStringLiteral("AvgDeep_") + G, AvgDeep[g]);
        AIni.WriteFloat(cSecCalc, QStringLiteral("AvgClearRange_") + G, AvgClearRange[g]);
        AIni.WriteFloat(cSecCalc, QStringLiteral("AvgMinDev_") + G, AvgMinStdDev[g]);
        AIni.WriteFloat(cSecCalc, QStringLiteral("AvgMinAccCnt_") + G, AvgMinAccCount[g]);
    }
    AIni.WriteFloat(cSecCalc, QStringLiteral("MixedClearRange"), AvgMixedPhiSensor->ClearRange);
    AIni.WriteInteger(cSecExtCalc, QStringLiteral("MixedFilterMode"), int(MixedFilterMode));
    for (int i = 0; i <= ciCnExt; ++i) {
        const QString N = QLatin1String(cCableNames[i]);
        const TCableParams& C = CableParams[i];
        AIni.WriteFloat(cSecCapParams, N + QStringLiteral(".CapCoating"), C.CapCoating);
        AIni.WriteFloat(cSecCapParams, N + QStringLiteral(".ResCoating"), C.ResCoating);
        AIni.WriteFloat(cSecCapParams, N + QStringLiteral(".Len"), C.Len);
    }
    for (int i = 0; i < ConnectionCount; ++i)
        for (int k = 0; k <= 6; ++k)
            AIni.WriteFloat(cSecParCaps, Key("Val", i, k), double(ParallelCaps[i][k]));
    for (int i = 0; i < ConnectionCount; ++i)
        for (int k = 1; k <= 5; ++k)
            AIni.WriteFloat(cSecCondRes, Key("Val", i, k), double(CondResistors[i][k]));
    // AvgMixedPhiSensor1 is not written, because it loads from this same section.
    AvgMixedPhiSensor->StoreSettings(AIni, cSecMixedPhi);
    AvgMixedUEffTest->StoreSettings(AIni, cSecMixedUEff);
}

} // namespace jx::signal
