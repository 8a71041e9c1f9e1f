#pragma once
// Range model of one measuring input: shunts (least to most sensitive), gain stages (lowest to
// highest gain), the selection, calibration factors, power limits and the range search.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

class TCurrentSensor {
public:
    TCurrentSensor(const QString& AName, int MaxShunts, int MaxGains);

    // ADC constants (of the data module's device); set by the owner.
    std::function<TADCScale()> OnGetADCScale;
    TADCScale ADC() const { return OnGetADCScale ? OnGetADCScale() : TADCScale{}; }

    TShunt& ActShuntRec() const { return *Shunts[size_t(FShuntIdx)]; }
    TAmplifier& ActGainRec() const { return *Gains[size_t(FGainIdx)]; }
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

    // The selection is written by the processing cycle (range search) and by the
    // main thread (range setters, the unit's read-back): atomics.
    std::atomic<double> FRsv{0};
    std::atomic<int32_t> FGainIdx{0};
    std::atomic<int32_t> FShuntIdx{0};
    std::atomic<int32_t> FHighestPassiveShuntIdx{0};
    QString Name;
    std::vector<std::unique_ptr<TShunt>> Shunts;
    std::vector<std::unique_ptr<TAmplifier>> Gains;
    double AutoRangeLevelLow = 0.25;
    double AutoRangeLevelHigh = 0.9;
};

} // namespace jx::instrument
