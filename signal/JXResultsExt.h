#pragma once
// The results record of one processing cycle: the calculator's results (Values), the cable
// and reference corrections, the averaging parameters, the running averages and the min/max
// window of the results, the buffers of the continuous and mixed-frequency phase measurement,
// the IIR coefficient matrices and the complex quantities of the impedance evaluation.
// Each record has its own lock (Acquire / Release, re-entrant for the same thread).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

#include "platform/Sync.h"
#include "signal/CalcTypes.h"
#include "signal/DoubleData.h"
#include "signal/JXResultsHost.h"
#include "signal/MinMaxCalc.h"
#include "signal/RunningAverage.h"
#include "signal/SignalTypes.h"
#include "signal/UIDoubleData.h"
#include "signal/VarExtCmplx.h"

namespace jx::platform {
class TCustomIniFile;
}

namespace jx::signal {

class TJXResultsExt;

// What the block in a record is: a measurement, values in transition (the ranges step, or the
// block is older than a switch, set-point or range change), or no measurement at all (the
// voltage off, no signal, a failed calculation). The cycle judges each block; the value
// queries and the accuracy answer go by it.
enum TMeasState : uint8_t { msNoValue = 0, msTransition = 1, msMeasurement = 2 };

using TResultsNotifyEvent = std::function<void(TJXResultsExt* Sender)>;

// Cable record indexes.
enum TCableIndex { ciInputA = 0, ciInputB = 1, ciInpHVGnd = 2, ciCnInt = 3, ciCnExt = 4, ciSpareN = 5, ciSpareX = 6 };
constexpr int CableParamsCount = 7;

class TJXResultsExt {
public:
    // AHost: the instrument data module (may be null). Reads the IIR matrices from the
    // program folder and the settings from the configuration file.
    explicit TJXResultsExt(IJXResultsHost* AHost = nullptr);
    virtual ~TJXResultsExt();
    TJXResultsExt(const TJXResultsExt&) = delete;
    TJXResultsExt& operator=(const TJXResultsExt&) = delete;

    virtual void Acquire()
    {
        if (FRecordLock.TryEnter())
            return;
        if (const auto Hook = OnWaitForRecord.load())
            Hook(this);
        FRecordLock.Enter();
    }
    // For the tests: called in a thread that finds the record held by another
    // thread, just before it waits for it.
    static inline std::atomic<void (*)(const TJXResultsExt*)> OnWaitForRecord{nullptr};
    virtual void Release() { FRecordLock.Leave(); }
    // Standard lockable names, for std::lock_guard / std::scoped_lock.
    void lock() { Acquire(); }
    void unlock() { Release(); }
    bool try_lock() { return FRecordLock.TryEnter(); }

    IJXResultsHost* Host() const { return FHost; }
    void SetHost(IJXResultsHost* AHost) { FHost = AHost; }

    // Copies results, corrections, averaging settings and the complex quantities (not the
    // buffers, filters, averages or the lock). Takes both records' locks.
    void Assign(TJXResultsExt& ASource);
    // The copy of the processing cycle into the reader copy: Values and Zx, under both locks.
    void AssignValues(TJXResultsExt& ASource);
    // A copy of Values taken under the lock.
    RJXgDResults GetValues();

    bool AssignCn(TExtended ACn, TExtended AtgD, TExtended AFreq);
    void SetValues(double AValue);
    void ResetAverage();
    void SetAverageParams(bool ExtendedAvg);
    TExtended CalcPowerFact(bool Avg) const;
    TComplexData CalcZn(TExtended AFreq) const;
    TExtended NRatio() const;
    TExtended XRatioSoll() const;

    // Configuration sections "Calculation", "FrmExtCalc", "CapParams", "ParCaps", "CondRes" and
    // the two average sections, in the host's configuration file.
    void LoadSettings();
    void StoreSettings();
    void LoadSettings(jx::platform::TCustomIniFile& AIni);
    void StoreSettings(jx::platform::TCustomIniFile& AIni);

    // Results calculations.
    bool CalcEffVoltages(const TCalcSettings& CalcSettings, TUIDoubleData* UIData);
    double CalcAmpCurrentEff(TUIDoubleData* UIData);
    double CalcAmpCurrentPhi(TUIDoubleData* UIData);
    double CalcMainsFrequency(TUIDoubleData* UIData);
    static TExtended CalcPhiSensor(TExtended URefRe, TExtended URefIm, TExtended UTestRe, TExtended UTestIm);
    bool CalcContPhaseShift(TUIDoubleData* UIData, const TCalcSettings& CalcSettings, RJXgDResults& AValues);
    bool CalcMixedPhaseShift(const TCalcSettings& CalcSettings, double MixedFrequency, TUIDoubleData* UIData,
                             int32_t NrOfResampleBuf, double& PhaseShift, double& PhShiftDev, bool Reset);
    bool CalcMixedPhaseShiftIIR00(const TCalcSettings& CalcSettings, double MixedFrequency, TUIDoubleData* UIData,
                                  double& PhaseShift);
    bool CalcMixedPhaseShiftFIR(const TCalcSettings& CalcSettings, double MixedFrequency, TUIDoubleData* UIData,
                                double& PhaseShift);
    bool CalcVKDRatios();
    TCableParams CalcCableParams(bool IsNPath, const TCalcSettings& CalcSettings);
    void DefaultCableParams();
    // Appends one line to "JXTools.log" in the program folder.
    void WriteLocalData();
    QString LocalDataLine() const;

    int32_t MixedPhiSensCount() const { return FMixedPhiSensCount; }
    double MixedPhiSensSum() const { return FMixedPhiSensSum; }

    // Fields (public as in the component model of the program).
    TResultsNotifyEvent OnAccuracyError;
    std::unique_ptr<TUIDoubleData> AmpCurrData; // borrows its channels during an evaluation
    std::unique_ptr<TUIDoubleData> ContData;    // owned sliding windows of the continuous phase
    std::unique_ptr<TUIDoubleData> FContCopy;   // the calculator's copy of them, kept for its memory
    double FMixedPhiSensClearRange = 0;
    double FMixedPhiSensSum = 0;
    int32_t FMixedPhiSensCount = 0;
    RJXgDResults Values;
    TExtended PhiSensorCorrFact = 0;
    TExtended CableCap[2] = {0, 0}; // 0: reference path Cn, 1: test path Cx
    TExtended CableRes[2] = {0, 0};
    TExtended CapPCB[2] = {0, 0};
    TExtended CableCnLen[CapSwitchCount] = {0, 0, 0, 0};
    TExtended CableCxLen = 0;
    QString TemperatureUnit;
    TCableParams CableParams[CableParamsCount];
    TExtended ParallelCaps[ConnectionCount][9] = {};
    TExtended CondResistors[ConnectionCount][9] = {}; // k 1 .. 8 used
    int32_t AvgDeep[4] = {0, 0, 0, 0};                // 0 UST, 1 GST, 2 extended, 3 spare
    double AvgClearRange[3] = {0, 0, 0};
    double AvgMinStdDev[3] = {0, 0, 0};
    double AvgMinAccCount[3] = {0, 0, 0};
    bool EnableAveraging = true;
    TComplexData ZSx, ZSn, USn, USx, Udelta, Zn, UZn, Un, UZx, HVSum, LVSum, Zx;
    // The judgement of the block in Values and the count of measurement changes it was taken
    // under (copied with Values by AssignValues); MeasReplay: a replayed raw block;
    // MeasAccurate: the averages of the block's measurement had settled (the cycle judges
    // it under this record's lock, so a reader of a copy needs no other lock for it).
    TMeasState MeasState = msNoValue;
    uint32_t MeasEpoch = 0;
    bool MeasReplay = false;
    bool MeasAccurate = false;
    double MixedRefRatio = 0;
    double MixedUEffTest = 0;
    std::unique_ptr<TRunningAverage> AvgMixedUEffTest;
    TMixedFilterMode MixedFilterMode = mfIIR;
    double PhaseShiftCorr = 0;
    std::unique_ptr<TDoubleData> Phases;
    TDoubleMatrix YU1, YI1;
    // Work buffers of the mixed evaluation (created empty with the record). The resampling
    // filter's full-rate outputs are not kept: it stores only what the decimation takes.
    std::unique_ptr<TDoubleData> ResU, ResI, DatUC, DatUR, DatIC, DatIR, FullResU, FullResI, SinU,
        CosU, SinI, CosI, SinU1, CosU1, SinI1, CosI1, TPValues;
    TDoubleMatrix IIRResample;
    TDoubleMatrix IIRMatrix;
    TDoubleMatrix YCosU1, YSinU1, YCosI1, YSinI1;
    std::unique_ptr<TRunningAverage> AvgUEff, AvgIRefEff, AvgITestEff, AvgTg, AvgIndVal, AvgFreq, AvgPhiSensor1,
        AvgPhiSensor;
    std::unique_ptr<TMinMaxCalc> MinMaxPhiSensor;
    std::unique_ptr<TRunningAverage> AvgMixedPhiSensor, AvgMixedPhiSensor1;
    TExtended RefScale = 0;
    TExtended TestScale = 0;
    TExtended RParCn = 0;
    TExtended Cn = 0;
    int32_t SmplsPerPeriodes_N = 0;
    int32_t SmplsPerPeriodes_X = 0;
    double NrOfPeriodes_N = 0;
    double NrOfPeriodes_X = 0;
    double NrOfSamplesAPeriode_N = 0;
    double NrOfSamplesAPeriode_X = 0;
    std::unique_ptr<TDoubleData> TimeSignal_Un, TimeSignal_Ix, TimeSignal_Ux, TimeSignal_Ucx;

    // Time stamps of the last block appended to the continuous and the mixed windows, and the
    // running phase counters of the mixer (reference and test window).
    double FContLastTime = 0;
    double FMixedLastTime = 0;
    double FMixedPhaseU = 0;
    double FMixedPhaseI = 0;

private:
    void ReadIIRMatrices();
    // Resampling filter and decimation by 32 of a block into ResU, ResI (IIRFilterDecimate).
    bool ResampleBlock(const TDoubleData& U, const TDoubleData& I);
    // IIR low pass of the four mixer outputs (state snapshot at ASnap), then their time base.
    bool LowPassMixerOutputs(int32_t ASnap, const TDoubleData& U, const TDoubleData& I, double ADeltaXU,
                             double ADeltaXI);
    void StampMixerOutputs(const TDoubleData& U, const TDoubleData& I, double ADeltaXU, double ADeltaXI);
    // Phases, amplitudes and mean of the low-passed mixer outputs AFirst .. ALast: phases reduced
    // by whole turns, or shifted by ACorrection; the test amplitude averaged or not; the phase
    // sum counted or not.
    bool EvaluateMixerOutputs(const TCalcSettings& CalcSettings, int32_t AFirst, int32_t ALast, double ACorrection,
                              bool AReduce, bool AAverage, bool ACount, double& PhaseShift);
    IJXResultsHost* FHost = nullptr;
    jx::platform::TCriticalSection FRecordLock;
};

} // namespace jx::signal
