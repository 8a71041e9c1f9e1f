#pragma once
// Records and enumerations shared by the calculator, the results record and the instrument
// core: the results of one processing cycle, the calculator settings and options, the test
// connections, the DFT windows, the capacitor switch, the cable record and the filter choice.
#include <cstdint>
#include <initializer_list>

#include "signal/SignalTypes.h"

namespace jx::signal {

enum TConnection : uint8_t { cnUSTA, cnUSTB, cnUSTA_B, cnGSTA_B, cnGSTgA, cnGSTgB, cnGSTgA_B };
constexpr int ConnectionCount = 7;

// Set of test connections (bit i stands for the connection with ordinal i).
class TConnectionSet {
public:
    constexpr TConnectionSet() = default;
    constexpr TConnectionSet(std::initializer_list<TConnection> AItems)
    {
        for (TConnection C : AItems)
            FBits = uint8_t(FBits | (1u << C));
    }
    constexpr bool Contains(TConnection C) const { return (FBits >> C) & 1u; }
    constexpr void Include(TConnection C) { FBits = uint8_t(FBits | (1u << C)); }
    constexpr void Exclude(TConnection C) { FBits = uint8_t(FBits & ~(1u << C)); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr uint8_t Bits() const { return FBits; }
    constexpr bool operator==(const TConnectionSet&) const = default;

private:
    uint8_t FBits = 0;
};

// True for the GST connections (ordinals above cnUSTA_B).
constexpr bool IsGSTConnection(TConnection C) { return C > cnUSTA_B; }

enum LimWindow : uint8_t { RectangleWin, TriangleWin, HanningWin, HammingWin, SincWin };

enum TCapSwitch : uint8_t { capIntern, capExtern, capCurrentBooster, capNone };
constexpr int CapSwitchCount = 4;

enum TMixedFilterMode : uint8_t { mfIIR, mfFIR };

// Values of the lambda (waveform power) evaluation.
struct RLamdaValues {
    double TgDelta = 0;
    double PowerFactor = 0;
    double ReactivePower = 0;
    double RealPower = 0;
    double ApparentPower = 0;
    double ITestRMS = 0;
    double UTestRMS = 0;
};

// Results of one processing cycle, indexed by the measured-value kinds.
struct RJXgDResults {
    bool Valid = false;
    double UEff = 0;
    double UMean = 0;
    double ITestEff = 0;
    double ITestMean = 0;
    double IRefEff = 0;
    double URefSensorPP = 0;
    double UTestSensorPP = 0;
    double Phi = 0;
    double Phi1 = 0;
    double Phi2 = 0;
    double MixedPhiSensor = 0;
    double PhiSensorLP = 0;
    double PhiSensorLF = 0;
    double PhiSensorHF = 0;
    double PhiSensorCorr = 0;
    double PhiSensorCorr2 = 0;
    double PhiSensor = 0;
    double Frequency = 0;
    double TestCapPar = 0;
    double TestResPar = 0;
    double TestIndPar = 0;
    double TestCapSer = 0;
    double TestResSer = 0;
    double TestIndSer = 0;
    double Imagn = 0;
    double Ife = 0;
    double FrequencyCorrection = 0;
    double TemperatureCorrection = 0;
    double TgDelta = 0;
    double TgDelta2 = 0;
    double URefStart = 0;
    double UTestStart = 0;
    double AvgTgDelta = 0;
    double XOfs = 0;
    double DSensorFreq = 0;
    double SamplingFreqRef = 0;
    double SamplingFreqTest = 0;
    double AmpCurrentPeak = 0;
    double AmpCurrentEff = 0;
    double AmpCurrentPhi = 0;
    double ISensorDiffEff = 0;
    double URefSensorEff1st = 0;
    double URefSensorEff = 0;
    double UTestSensorEff1st = 0;
    double UTestSensorEff = 0;
    double URefSensorMean = 0;
    double UTestSensorMean = 0;
    double URefSensorDC = 0;
    double UTestSensorDC = 0;
    double RatioErrorPC = 0;
    double RatioCorrectionFactor = 0;
    double TransformerCorrectionFactor = 0;
    double PhaseErrorMin = 0;
    double PhaseErrorCRad = 0;
    double IPXAbs = 0;
    double IPXRel = 0;
    double ISXAbs = 0;
    double ISXRel = 0;
    double IPNAbs = 0;
    double IPNRel = 0;
    double ISNAbs = 0;
    double ISNRel = 0;
    int32_t NrOfValids = 0;
    TExtended URefRe = 0;
    TExtended URefIm = 0;
    TExtended UTestRe = 0;
    TExtended UTestIm = 0;
    TExtended MainsFrequency = 0;
    double NoiseFreq[2] = {0, 0};
    double NoiseRatio[2] = {0, 0};
    double NoisePhi[2] = {0, 0};
    double NoiseCurr[2] = {0, 0};
    double ReactivePower = 0;
    double RealPower = 0;
    double ApparentPower = 0;
    RLamdaValues Lamda;
    double AmbientTemperature = 0;
    double InsulationTemperature = 0;
    double RelativeHumidity = 0;
    TExtended URef2Re = 0;
    TExtended URef2Im = 0;
    TExtended UTest2Re = 0;
    TExtended UTest2Im = 0;
    TExtended UnRe = 0;
    TExtended UnIm = 0;
    TExtended Uc1Re = 0;
    TExtended Uc1Im = 0;
    TExtended Ic1Re = 0;
    TExtended Ic1Im = 0;
    TExtended Uc2Re = 0;
    TExtended Uc2Im = 0;
    TExtended Ic2Re = 0;
    TExtended Ic2Im = 0;
    double RefADCMax = 0;
    double RefADCMin = 0;
    double RefADCEff = 0;
    double TestADCMax = 0;
    double TestADCMin = 0;
    double TestADCEff = 0;
};

// Calculator settings; the instrument data module holds the instance the cycle passes on.
struct TCalcSettings {
    LimWindow LimWin = RectangleWin;
    double RefComponent[CapSwitchCount] = {0, 0, 0, 0}; // Cn (F), or a resistance for a resistive reference
    double RefTgDelta[CapSwitchCount] = {0, 0, 0, 0};
    int32_t RefType = 0;                                  // 0: resistive reference; other: capacitive
    double RefGain = 0;
    double TestGain = 0;
    double RefShunt = 0;
    double TestShunt = 0;
    bool RefTestShuntParallel = false;
    TCapSwitch CapSwitch = capIntern;
    bool DoCalc = false;
    double ADCOfsCompensation = 0;
    bool UseADCCompensation = false;
};

// Calculator options.
struct TCalcOptRec {
    bool cActiveSettings = false;
    bool cFilterData = false;
    bool cActiveTgDelta2 = false;
    bool cLowPassFilter = false;
    int32_t cMaxFreq = 0;
    bool cTestFreq = false;
    double cMainFreq = 0;
};

// One measuring cable: length, coating per length and the totals of the cable model.
struct TCableParams {
    double Len = 0;
    double CapCoating = 0;
    double ResCoating = 0;
    double TotalRes = 0;
    double TotalCap = 0;
};

} // namespace jx::signal
