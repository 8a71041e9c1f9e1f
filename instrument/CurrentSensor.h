#pragma once
// Range model of one measuring input: shunts (least to most sensitive), gain stages (lowest to
// highest gain), the selection, calibration factors, power limits and the range search.
//
// Threads: the tables (shunts, gain stages, auto-range levels) belong to the main thread, which
// edits them only through the setters below (or the loader); each edit publishes a copy under
// the sensor's lock. The processing cycle in a thread of its own takes that copy at the start of
// its block (TakeTables) and reads only it; every reading operation here works on the calling
// thread's tables. The selection (shunt and gain index) is shared: atomics.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QString>

#include "instrument/FWTypes.h"

namespace jx::platform {
class TCustomIniFile;
}

namespace jx::instrument {

// One gain stage, and the common part of a shunt.
class TAmplifier {
public:
    virtual ~TAmplifier() = default;
    double Ampl(double val) const;
    void ResetFactors();
    void SetVal(double AGain, double AShunt);
    void SetVal(bool IsActiveShunt, const QString& AName, double APhaseExt, double ARs, double ALs, double AGain,
                double AShunt);
    void SetIdx(int32_t AShunt, TFWGains AGain);
    virtual void LoadSettings(jx::platform::TCustomIniFile& IniFile, const QString& ASection, const QString& AName);
    virtual void StoreSettings(jx::platform::TCustomIniFile& IniFile, const QString& ASection,
                               const QString& AName) const;

    double Shunt = 1.0;
    double GainInit = 1.0;
    double GainFact = 1.0;
    double Phase = 0;
    double Ls = 0;
    double Rs = 0;
    double PhaseExt = 0;
    QString Name;
    bool ActiveShunt = false;
    TFWGains GainIdx = gnGain1;
    int32_t ShuntIdx = 0;
};

class TShunt : public TAmplifier {
public:
    void LoadSettings(jx::platform::TCustomIniFile& IniFile, const QString& ASection, const QString& AName) override;
    void StoreSettings(jx::platform::TCustomIniFile& IniFile, const QString& ASection,
                       const QString& AName) const override;
    double MaxPower = 0;
    double LowLevelRange = 0;
};

// ADC constants of the device the sensor belongs to.
struct TADCScale {
    double FullScale = 8388608.0;
    double MaxVolt = 2.5;
};

// A copy of a sensor's tables, as the cycle works with it.
struct TSensorTables {
    std::vector<TShunt> Shunts;
    std::vector<TAmplifier> Gains;
    double AutoRangeLevelLow = 0.25;
    double AutoRangeLevelHigh = 0.9;
};

class TCurrentSensor {
public:
    TCurrentSensor(const QString& AName, int MaxShunts, int MaxGains);
    TCurrentSensor(const TCurrentSensor&) = delete;
    TCurrentSensor& operator=(const TCurrentSensor&) = delete;

    // ADC constants (of the data module's device); set by the owner.
    std::function<TADCScale()> OnGetADCScale;
    TADCScale ADC() const { return OnGetADCScale ? OnGetADCScale() : TADCScale{}; }

    // The calling thread's tables: the cycle's copy in the cycle's thread, else the main thread's.
    int ShuntCount() const { return OnCycle() ? int(FCycle.Shunts.size()) : int(Shunts.size()); }
    int GainCount() const { return OnCycle() ? int(FCycle.Gains.size()) : int(Gains.size()); }
    const TShunt& ShuntRec(int k) const { return OnCycle() ? FCycle.Shunts[size_t(k)] : *Shunts[size_t(k)]; }
    const TAmplifier& GainRec(int l) const { return OnCycle() ? FCycle.Gains[size_t(l)] : *Gains[size_t(l)]; }
    double RangeLevelLow() const { return OnCycle() ? FCycle.AutoRangeLevelLow : AutoRangeLevelLow; }
    double RangeLevelHigh() const { return OnCycle() ? FCycle.AutoRangeLevelHigh : AutoRangeLevelHigh; }
    const TShunt& ActShuntRec() const { return ShuntRec(ClampIdx(FShuntIdx, ShuntCount())); }
    const TAmplifier& ActGainRec() const { return GainRec(ClampIdx(FGainIdx, GainCount())); }
    double ActShunt() const { return ActShuntRec().Shunt; }
    double ActShuntGain() const { return ActShuntRec().GainInit; }
    double ActLs() const { return ActShuntRec().Ls; }
    double ActRs() const { return ActShuntRec().Rs; }
    double ActPhaseExt() const { return ActShuntRec().PhaseExt; }
    double ActShuntCorr() const { return ActShuntGain() * ActShuntRec().GainFact; }
    double ActShuntInCircuit() const { return ActShuntRec().ActiveShunt ? 0.0 : ActShunt(); }
    bool ShuntOnSensor() const { return FShuntIdx > 1; }
    double ShuntPhaseShift() const { return ActShuntRec().Phase + ActShuntRec().PhaseExt; }
    double ActGain() const { return ActGainRec().GainInit; }
    double GainPhaseShift() const { return ActGainRec().Phase; }
    double ActGainCorr() const { return ActGain() * ActGainRec().GainFact; }
    double CalCorrGain() const;
    double CorrGain() const;
    double TotalGainCorr() const;
    double Current(double ADCVal) const;
    double CalcCurrent(int AShunt, int AGain, double ADCVal) const;
    double LowLimit(int AShunt, int AGain) const;
    double HighLimit(int AShunt, int AGain) const;
    bool IsHighestGain() const { return FGainIdx == int(Gains.size()) - 1; }
    bool IsLowestSensitivity() const { return FShuntIdx == 0 && FGainIdx == 0; }
    bool IsHighestSensitivity() const
    {
        return FShuntIdx == int(Shunts.size()) - 1 && FGainIdx == int(Gains.size()) - 1;
    }

    int32_t ShuntIdx() const { return FShuntIdx; }
    int32_t GainIdx() const { return FGainIdx; }
    // False (index unchanged, "ShuntIdx Error" / "GainIdx Error" traced) outside the arrays.
    bool SetShuntIdx(int32_t Value);
    bool SetGainIdx(int32_t Value);
    double Rsv() const { return FRsv; }
    void SetRsv(double Value) { FRsv = Value; }
    int32_t HighestPassiveShuntIdx() const { return FHighestPassiveShuntIdx; }
    void UpdateHighestPassiveShuntIdx();

    void SetToLowestSensitivity();
    void SetToHighestSensitivity();
    bool DoIncSensitivity();
    bool DoDecSensitivity();
    bool DoLowerShunt();
    bool FindRange(double ACurrent, double ACurrentRMS);
    bool ADCFindRange(double ADCVal, double ACurrentRMS);
    bool IsOverPower(int AShunt, double ACurrent) const;
    bool CheckPower(double ACurrent);
    bool CheckIfHigherGainPossible(double ACurrent);
    // hwShuntGain: the shunt gain the unit reports (-1: not known).
    bool SetWithHWRanges(int32_t hwSensorIdx, int32_t hwGainIdx, int32_t hwShuntGain = -1);
    void Resize(int MaxShunts);

    void LoadSettings(jx::platform::TCustomIniFile& IniFile, const QString& AName);
    void StoreSettings(jx::platform::TCustomIniFile& IniFile, const QString& AName) const;

    // ---- the main thread's setters: each publishes the tables to the cycle ----------------
    // A calibration factor and phase shift (rad) of a shunt or a gain stage (out of range: none).
    void SetShuntFactors(int k, double AGainFact, double APhase);
    void SetGainFactors(int l, double AGainFact, double APhase);
    // Any change of one shunt's or gain stage's values (the calibration page's table).
    void EditShunt(int k, const std::function<void(TShunt&)>& AEdit);
    void EditGain(int l, const std::function<void(TAmplifier&)>& AEdit);
    void SetAutoRangeLevels(double ALow, double AHigh);
    // After edits of the public tables in place (defaults, the loader): publishes them.
    void Publish();
    // The cycle, at the start of a block in its own thread: takes the tables published last.
    void TakeTables();
    uint32_t PublishedCount() const { return FPublishedGen.load(); }

    // The selection is written by the processing cycle (range search) and by the
    // main thread (range setters, the unit's read-back): atomics.
    std::atomic<double> FRsv{0};
    std::atomic<int32_t> FGainIdx{0};
    std::atomic<int32_t> FShuntIdx{0};
    std::atomic<int32_t> FHighestPassiveShuntIdx{0};
    QString Name;
    // The main thread's tables: read freely there, written only through the setters above
    // (or in place followed by Publish).
    std::vector<std::unique_ptr<TShunt>> Shunts;
    std::vector<std::unique_ptr<TAmplifier>> Gains;
    double AutoRangeLevelLow = 0.25;
    double AutoRangeLevelHigh = 0.9;

private:
    bool OnCycle() const { return FCycleThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    static int ClampIdx(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }
    // The copy published under FPublishedLock (FPublishedGen counts the publications) and the
    // cycle's own, with the publication it was taken from.
    mutable std::mutex FPublishedLock;
    TSensorTables FPublished;
    std::atomic<uint32_t> FPublishedGen{0};
    TSensorTables FCycle;
    uint32_t FCycleGen = 0;
    std::atomic<std::thread::id> FCycleThread{};
};

} // namespace jx::instrument
