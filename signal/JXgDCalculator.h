#pragma once
// Capacitance and dissipation-factor calculator: phasors of the reference and the test channel
// at the signal frequency (windowed DFT over whole periods with a fractional last interval),
// turned into test voltage, current, phase, tan delta, capacitance and resistance; with the
// frequency estimate (spectral peak refined by level crossings) and the signal conditioning
// (band filtering through the spectrum, 201-tap FIR low pass).
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "signal/CalcTypes.h"
#include "signal/DoubleData.h"
#include "signal/SignalTypes.h"
#include "signal/UIDoubleData.h"

namespace jx::signal {

class TUIData;

// The input peaks of a results record (RefADCMax, RefADCMin, TestADCMax, TestADCMin) are read
// by other threads (the overflow queries of the pages and the remote server) while the
// processing cycle calculates a block into the working record: the calculator stores them,
// and those readers load them, as atomics. Every other field of the working record is read
// under its lock.
inline void StoreADCPeak(double& APeak, double AValue)
{
    std::atomic_ref<double>(APeak).store(AValue, std::memory_order_relaxed);
}
inline double LoadADCPeak(const double& APeak)
{
    return std::atomic_ref<double>(const_cast<double&>(APeak)).load(std::memory_order_relaxed);
}

// Phasors of the two channels period by period.
struct RVecResults {
    TExtendedArray RefRe, RefIm, TestRe, TestIm;
    std::vector<double> PhiSensor, PhiSensorCorr;
    TExtendedArray RefEff1st, TestEff1st;
};

class TJXgDCalculator {
public:
    TJXgDCalculator();
    ~TJXgDCalculator();
    TJXgDCalculator(const TJXgDCalculator&) = delete;
    TJXgDCalculator& operator=(const TJXgDCalculator&) = delete;

    // Phasor evaluation of UData/IData at Res.Frequency (0 or below: estimated). Changes the
    // bundle (alignment, low pass, shortened copies). Res.Valid := result.
    bool DCalcPhase(TUIDoubleData* AUIData, const TCalcSettings& CalcSettings, const TCalcOptRec& CalcOptions,
                    int32_t Len, RJXgDResults& Res);
    // True when DCalcPhase with these options leaves the bundle exactly as it is.
    static bool KeepsInput(const TUIDoubleData& AUIData, const TCalcOptRec& CalcOptions);
    bool CalcPhasePerPeriod(TUIDoubleData* AUIData, const TCalcSettings& CalcSettings,
                            const TCalcOptRec& CalcOptions, int32_t Len, double& AFrequency, RVecResults& Res);
    bool CalcAtFreq(const TUIData* AUIData, const TCalcSettings& CalcSettings, const TCalcOptRec& CalcOptions,
                    double fs, double fx, int32_t Len, RJXgDResults& Res);
    bool Calc(const TUIData* AUIData, const TCalcSettings& CalcSettings, const TCalcOptRec& CalcOptions, int32_t Len,
              RJXgDResults& Res);
    bool CalcBesidesFreq(const TUIData* AUIData, const TCalcSettings& CalcSettings, const TCalcOptRec& CalcOptions,
                         double fs, double f1, double f2, int32_t Len, RJXgDResults& Res);
    bool CalcDoubleAtFreq(TUIDoubleData* AUIData, const TCalcSettings& CalcSettings, const TCalcOptRec& CalcOptions,
                          double fs, double fx, int32_t Len, RJXgDResults& Res);
    bool CalcDoubleBesidesFreq(TUIDoubleData* AUIData, const TCalcSettings& CalcSettings,
                               const TCalcOptRec& CalcOptions, double fs, double f1, double f2, int32_t Len,
                               RJXgDResults& Res);
    // Record length and the two evaluation frequencies of a two-frequency measurement.
    static bool CalcDualFreqRelations(double fs, double fm, double dfm, double tm, double& f1, double& f2,
                                      int32_t& Len);
    double DCalcFrequency(const TDoubleData* AData, const TCalcOptRec& CalcOptions);
    double DoubleCalcFrequency(TUIDoubleData* AUIData, const TCalcOptRec& CalcOptions);

    // Window weights (0 outside the window). The DFT variants have a mean of 1 over the window.
    static TExtended GetWindowWeight(double ii, double iStart, double mm, LimWindow LimWin);
    static TExtended GetRectangularWeight(double ii, double iStart, double mm);
    static TExtended GetTriangularWeight(double ii, double iStart, double mm);
    static TExtended GetDFTTriangularWeight(double ii, double iStart, double mm);
    static TExtended GetHanningWeight(double ii, double iStart, double mm);
    static TExtended GetDFTHanningWeight(double ii, double iStart, double mm);
    static TExtended GetHammingWeight(double ii, double iStart, double mm);
    static TExtended GetDFTHammingWeight(double ii, double iStart, double mm);
    static TExtended GetSincWeight(double ii, double iStart, double mm);
    static TExtended GetDFTSincWeight(double ii, double iStart, double mm);

    // Frequency estimation and signal conditioning.
    bool EstimateFrequency(TUIDoubleData* AUIData, const TCalcOptRec& CalcOptions, double& AFrequency,
                           std::unique_ptr<TUIDoubleData>& AFiltered);
    bool EstimateChannelFrequency(TUIDoubleData* AUIData, const TCalcOptRec& CalcOptions, double& AFrequency,
                                  double& ABinWidth, std::unique_ptr<TUIDoubleData>& AFiltered);
    bool SpectralFrequency(const TDoubleData* AChannel, int32_t ACount, double& AFrequency, double& ABinWidth,
                           int32_t& APeakBin, std::unique_ptr<TDoubleData>& AFilteredCopy,
                           const TCalcOptRec& CalcOptions);
    // Peak of the spectrum (bin width Re.DeltaX); with an expected frequency the largest bin
    // within +-5 % of it.
    static bool FindSpectralPeak(const TDoubleData& ARe, const TDoubleData& AIm, int32_t ABins,
                                 double AExpectedFrequency, int32_t AHighestBin, int32_t& APeakBin);
    static void ApplySpectralBand(TDoubleData& ARe, TDoubleData& AIm, int32_t ABins, int32_t APeakBin);
    // The bins ApplySpectralBand keeps (1-based, ascending, each once): within 4 of the peak
    // and of its mirror.
    static std::vector<int32_t> SpectralBandBins(int32_t ABins, int32_t APeakBin);
    // The same for the listed bins only (1-based, each once): the others keep their values.
    static void ApplySpectralBandAt(TDoubleData& ARe, TDoubleData& AIm, int32_t ABins, int32_t APeakBin,
                                    const std::vector<int32_t>& ABand);
    static bool FrequencyFromCrossings(const TDoubleData& AChannel, int32_t AFirst, double& AFrequency,
                                       int32_t ALast);
    static void FilterUIData(TUIDoubleData* AUIData);
    static void FIRLowPass001(TDoubleData* AnArray);
    static const std::array<double, 201>& FIRLowPassCoefficients();

    // Spectral work arrays (created on first use).
    std::unique_ptr<TDoubleData> ReArray;
    std::unique_ptr<TDoubleData> ImArray;

private:
    struct TPrepared;
    bool Prepare(TUIDoubleData* AUIData, const TCalcOptRec& CalcOptions, int32_t Len, double& AFrequency,
                 TPrepared& APrep);
    bool PhasorEvaluation(TUIDoubleData* AUIData, const TCalcSettings& CalcSettings, const TCalcOptRec& CalcOptions,
                          int32_t Len, RJXgDResults& Res);
};

} // namespace jx::signal
