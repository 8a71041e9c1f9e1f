// The simulation: synthetic reference and test channels of a described test object.
#include "instrument/Simulation.h"

#include <algorithm>
#include <cmath>

namespace jx::instrument {

using namespace jx::signal;

namespace {

// Rising crossing from below -h to above +h.
struct TTrigger {
    // Both flags carry over from sample to sample, so one trigger serves one channel and must see
    // its samples in order.
    bool Below = false, Above = false;
    bool Test(double a)
    {
        const double h = 100000, level = 0;
        // For -250000, 50000, 150000 the first sample sets Below, the second changes nothing and
        // the third sets Above and returns true. A further 150000 returns false, as Above is
        // cleared again below -200000.
        if (a < level - 2 * h)
            Above = false;
        if (a > level + 2 * h)
            Below = false;
        const bool WasAbove = Above;
        if (a < level - h)
            Below = true;
        if (a > level + h)
            Above = true;
        return Above && !WasAbove && Below;
    }
};

} // namespace

int32_t TSimulation::ConverterCounts(double ASignal, double AFullScale)
{
    // This limit is exact in a double, so a clamped value fits int32_t. A full scale below 1,
    // infinite or NaN leaves it in force.
    constexpr double cLimit = 2147483647.0;
    double Lo = -cLimit, Hi = cLimit;
    if (AFullScale >= 1 && std::isfinite(AFullScale)) {
        Lo = std::max(-AFullScale, -cLimit);
        Hi = std::min(AFullScale - 1, cLimit);
    }
    // std::clamp would pass NaN through, and converting NaN to an integer is undefined. Infinite
    // signals saturate below.
    if (std::isnan(ASignal))
        return 0;
    return int32_t(std::clamp(std::round(ASignal), Lo, Hi));
}

void TSimulation::SetCapacitance(double Value)
{
    FCapacitance = Value;
    FHost.Resimulate();
}

void TSimulation::SetInductance(double Value)
{
    FInductance = Value;
    FHost.Resimulate();
}

void TSimulation::SetPhi(double Value)
{
    FPhi = Value;
    FHost.Resimulate();
    FHost.ResetAverages();
}

void TSimulation::SetHarmonics(bool Value)
{
    const bool Changed = Value != FHarmonics;
    FHarmonics = Value;
    if (Changed)
        FHost.SettingsChanged();
}

double TSimulation::UpdateVoltageCorrection(double ASetPoint, double AMeasured)
{
    const double U = ASetPoint, UEff = AMeasured;
    // The factor builds on its last value: for 1000 set and 980 measured it goes from 1.0 to about
    // 1.020. At 850 measured, 15 % off, it returns to 1.0, as it does for zero, negative or NaN
    // input.
    if (U > 0 && UEff > 0 && std::fabs(U - UEff) / U < 0.1)
        FVoltCorr = FVoltCorr * U / UEff;
    else
        FVoltCorr = 1.0;
    return FVoltCorr;
}

bool TSimulation::BeginTick()
{
    // A caller that got true must call EndTick, or later ticks are refused.
    if (FBusy)
        return false;
    FBusy = true;
    return true;
}

bool TSimulation::TakeCycleTime(uint32_t ANow, uint32_t& ATime)
{
    const bool Has = FLastTick != 0;
    // The unsigned difference survives a wrap of the tick count: from 4294967290 to 5 it gives 11.
    if (Has)
        ATime = ANow - FLastTick;
    FLastTick = ANow;
    return Has;
}

void TSimulation::Generate(TChannelDataArray& AChannels, const TSimBlock& B)
{
    if (!AChannels[0] || !AChannels[1])
        return;
    for (auto& Ch : AChannels) {
        if (!Ch)
            continue;
        Ch->Min = 2147483647;
        Ch->Max = -2147483647;
        Ch->TrgPos = 0;
    }
    // With the outside calibrator its current flows through both inputs, in phase.
    double ExtI = 0, ExtF = 0;
    const bool Extern = B.ExternCalibrator && FExternCurrent;
    // Extern stays true, so an unusable reading gives zero current on both inputs rather than the
    // test object's current.
    if (Extern && (!FExternCurrent(ExtI, ExtF) || !std::isfinite(ExtI) || !(ExtF > 0)))
        ExtI = 0, ExtF = B.SetFrequency;
    const double U = B.Voltage;
    const double Cn = B.Cn;
    const double FS = B.FullScale;
    // The corrected source voltage drives both the standard capacitor and the test object.
    const double Us = U * FVoltCorr;
    const bool CTScale = B.CTScale;
    const double CTRatio = B.CTRatio;
    const double RefFactor = B.RefFactor;
    const double TestFactor = B.TestFactor;
    TChannelData& R = *AChannels[0];
    TChannelData& T = *AChannels[1];
    TTrigger TrR, TrT;
    // Every sample of the block is generated (the last one used to stay stale, a glitch in each
    // block) and the block is stamped like a block of the LAN unit: the number of its first
    // frame, 153 frames per block, so that consecutive blocks pass the continuity checks.
    const int32_t N = R.NrOfValues;
    // With N = 4800 and 14400 samples generated so far, the block number is 3 and the stamp 459.
    const double Stamp = N > 0 ? double(FSampleCounter / uint64_t(N)) * cFramesPerBlock : 0.0;
    for (auto& Ch : AChannels)
        if (Ch)
            Ch->StartTime = Stamp;
    R.NrOfValids = T.NrOfValids = N;
    for (int32_t i = 1; i <= N; ++i) {
        const double n = double(FSampleCounter);
        // Time restarts each second, where a whole-number frequency has completed whole periods.
        // The wandering below needs the full count n: its period is 10 s, from f0 - 1 Hz at the
        // start to f0 + 1 Hz after 5 s.
        const double t = double(FSampleCounter % 48000) / cSampleRate;
        const double f0 = Extern ? ExtF : B.SourceFrequency;
        const double f = FFreqVariation ? f0 - std::cos(0.2 * M_PI * n / cSampleRate) : f0;
        const double w = 2 * M_PI * f;
        // The voltage drop across the reference shunt is taken off before the rest drives the
        // capacitor's current.
        double Ar = (U * FVoltCorr - B.RefShuntInCircuit * U * w * Cn) * w * Cn * RefFactor;
        if (Extern)
            Ar = ExtI * RefFactor;
        if (B.Silent)
            Ar = 0;
        double s = Ar * std::sin(w * t);
        if (FHarmonics)
            s += 0.03 * Ar * std::sin(3 * w * t) + 0.07 * Ar * std::sin(5 * w * t) + 0.14 * Ar * std::sin(7 * w * t);
        const int32_t sr = ConverterCounts(s, FS);
        R.SetValue(i, sr);
        if (R.TrgPos == 0 && TrR.Test(sr))
            R.TrgPos = i;
        double x, I;
        if (FIsInductance) {
            // Zero inductance would divide by zero; it gives no current instead.
            const bool Zero = std::fabs(FInductance) <= 1e-12;
            x = Zero ? 0 : B.TestShuntInCircuit * Us / (w * FInductance);
            if (CTScale)
                x *= CTRatio;
            I = Zero ? 0 : (Us - x) / (w * FInductance);
        } else {
            x = B.TestShuntInCircuit * Us * w * FCapacitance;
            if (CTScale)
                x *= CTRatio;
            I = (Us - x) * w * FCapacitance;
        }
        if (Extern)
            I = ExtI;
        if (B.Silent)
            I = 0;
        double At = I * TestFactor;
        if (CTScale)
            At *= CTRatio;
        // Inductive current is opposite in phase to capacitive current, hence the half turn; the
        // loss angle delays the test current against the reference.
        const double ph = Extern ? w * t : w * t - FPhi - (FIsInductance ? M_PI : 0);
        double st = At * std::sin(ph);
        if (FHarmonics)
            st += 0.03 * At * std::sin(3 * ph) + 0.07 * At * std::sin(5 * ph) + 0.14 * At * std::sin(7 * ph);
        const int32_t stv = ConverterCounts(st, FS);
        T.SetValue(i, stv);
        if (T.TrgPos == 0 && TrT.Test(stv))
            T.TrgPos = i;
        // The counter runs on between calls, which keeps the phase continuous from block to block.
        ++FSampleCounter;
    }
}

} // namespace jx::instrument
