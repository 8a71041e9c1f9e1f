/*
 * Models a current input as a table of shunts and a table of gain stages, with one selected pair,
 * and turns converter readings into currents through them. The autoranging methods move that pair
 * by comparing a current with the limits of each pair and the power each shunt may take. Table
 * changes made through the setters or by loading settings act on the working tables and end in
 * Publish, which puts out a complete copy under a lock. TakeTables fetches that copy for the
 * measuring cycle, so it must be called for published changes to reach the cycle's tables.
 */
#include "instrument/CurrentSensor.h"

#include <cmath>
#include <limits>

#include "foundation/WinTools.h"
#include "platform/IniFile.h"

namespace jx::instrument {

using jx::foundation::DbgLog;

// ---- TAmplifier ----------------------------------------------------------------------------

double TAmplifier::Ampl(double val) const
{
    // A zero gain, factor or shunt gives 0 instead of a division by zero, and CalCorrGain tests
    // for that 0. With GainInit 10, GainFact 1 and Shunt 0.1, a val of 1 gives 1 / 10 / 0.1 = 1.
    const double Div = GainInit * GainFact * Shunt;
    return Div == 0 ? 0 : val / (GainInit * GainFact) / Shunt;
}

void TAmplifier::ResetFactors()
{
    Phase = 0;
    PhaseExt = 0;
    GainFact = 1;
}

// Setting new nominal values drops the calibration: the old GainFact and phases belonged to the
// previous gain and shunt.
void TAmplifier::SetVal(double AGain, double AShunt)
{
    GainInit = AGain;
    Shunt = AShunt;
    ResetFactors();
}

void TAmplifier::SetVal(bool IsActiveShunt, const QString& AName, double APhaseExt, double ARs, double ALs,
                        double AGain, double AShunt)
{
    // Must run before the assignments below, because it ends in ResetFactors, which would clear
    // the PhaseExt set last.
    SetVal(AGain, AShunt);
    Name = AName;
    ActiveShunt = IsActiveShunt;
    Ls = ALs;
    Rs = ARs;
    PhaseExt = APhaseExt;
}

void TAmplifier::SetIdx(int32_t AShunt, TFWGains AGain)
{
    ShuntIdx = AShunt;
    GainIdx = AGain;
}

// Every key falls back to the field's present value, so a missing key leaves that field as it was.
void TAmplifier::LoadSettings(jx::platform::TCustomIniFile& Ini, const QString& S, const QString& P)
{
    QString N = Ini.ReadString(S, P + "Name", Name);
    // Each capital letter O in the name becomes the Greek omega used as the ohm sign, so "10 O" is
    // read as "10 Ω".
    N.replace(QChar(u'O'), QChar(0x03A9));
    Name = N;
    GainInit = Ini.ReadFloat(S, P + "Gain", GainInit);
    GainFact = Ini.ReadFloat(S, P + "GainFact", GainFact);
    const int G = Ini.ReadInteger(S, P + "GainIdx", int(GainIdx));
    // An index outside gnGain1 to gnGain10 is dropped and the present one kept, so a damaged file
    // can't put an invalid value into the enumeration.
    GainIdx = TFWGains(G >= gnGain1 && G <= gnGain10 ? G : int(GainIdx));
    Shunt = Ini.ReadFloat(S, P + "Shunt", Shunt);
    Phase = Ini.ReadFloat(S, P + "Phase", Phase);
    PhaseExt = Ini.ReadFloat(S, P + "PhaseExt", PhaseExt);
    Ls = Ini.ReadFloat(S, P + "Ls", Ls);
    Rs = Ini.ReadFloat(S, P + "Rs", Rs);
    ActiveShunt = Ini.ReadBool(S, P + "ActiveShunt", ActiveShunt);
    ShuntIdx = Ini.ReadInteger(S, P + "ShuntIdx", ShuntIdx);
}

// The keys must stay the same as in LoadSettings; a key renamed on one side only would not fail
// but quietly leave the present value in place at loading.
void TAmplifier::StoreSettings(jx::platform::TCustomIniFile& Ini, const QString& S, const QString& P) const
{
    Ini.WriteString(S, P + "Name", Name);
    Ini.WriteFloat(S, P + "Gain", GainInit);
    Ini.WriteFloat(S, P + "GainFact", GainFact);
    Ini.WriteInteger(S, P + "GainIdx", int(GainIdx));
    Ini.WriteFloat(S, P + "Shunt", Shunt);
    Ini.WriteFloat(S, P + "Phase", Phase);
    Ini.WriteFloat(S, P + "PhaseExt", PhaseExt);
    Ini.WriteFloat(S, P + "Ls", Ls);
    Ini.WriteFloat(S, P + "Rs", Rs);
    Ini.WriteBool(S, P + "ActiveShunt", ActiveShunt);
    Ini.WriteInteger(S, P + "ShuntIdx", ShuntIdx);
}

void TShunt::LoadSettings(jx::platform::TCustomIniFile& Ini, const QString& S, const QString& P)
{
    TAmplifier::LoadSettings(Ini, S, P);
    // Zero switches either feature off: no power limit in IsOverPower, no early step to the next
    // shunt in FindRange.
    MaxPower = Ini.ReadFloat(S, P + "MaxPower", MaxPower);
    LowLevelRange = Ini.ReadFloat(S, P + "LowLevelRange", LowLevelRange);
}

void TShunt::StoreSettings(jx::platform::TCustomIniFile& Ini, const QString& S, const QString& P) const
{
    TAmplifier::StoreSettings(Ini, S, P);
    Ini.WriteFloat(S, P + "MaxPower", MaxPower);
    Ini.WriteFloat(S, P + "LowLevelRange", LowLevelRange);
}

// ---- TCurrentSensor ------------------------------------------------------------------------

namespace {
QString ShuntPrefix(int k) { return QStringLiteral("Shunt[%1].").arg(k); }
QString GainPrefix(int l) { return QStringLiteral("Gain[%1].").arg(l); }
} // namespace

TCurrentSensor::TCurrentSensor(const QString& AName, int MaxShunts, int MaxGains) : Name(AName)
{
    // At least one shunt and one gain stage exist even for a count of 0, so index 0 always has a
    // record behind it.
    for (int i = 0; i < std::max(1, MaxShunts); ++i)
        Shunts.push_back(std::make_unique<TShunt>());
    for (int i = 0; i < std::max(1, MaxGains); ++i)
        Gains.push_back(std::make_unique<TAmplifier>());
    Publish();
}

// Shrinks or grows at the end, so the remaining shunts keep their values. The selected index is
// pulled back to the last shunt if its own was removed.
void TCurrentSensor::Resize(int MaxShunts)
{
    MaxShunts = std::max(1, MaxShunts);
    while (int(Shunts.size()) > MaxShunts)
        Shunts.pop_back();
    while (int(Shunts.size()) < MaxShunts)
        Shunts.push_back(std::make_unique<TShunt>());
    if (FShuntIdx >= MaxShunts)
        FShuntIdx = MaxShunts - 1;
    Publish();
}

// Converter counts per unit at the gain stage's input, the inverse of what one count stands for.
// With MaxVolt 10, FullScale 32768, gain 10 and the stage's Shunt 1, one count is 10 / 32768 / 10,
// so the result is 32768.
double TCurrentSensor::CalCorrGain() const
{
    const TADCScale A = ADC();
    const double v = ActGainRec().Ampl(A.MaxVolt / A.FullScale);
    return v == 0 ? 0 : 1.0 / v;
}

double TCurrentSensor::CorrGain() const
{
    return CalCorrGain() * ActShuntRec().GainInit * ActShuntRec().GainFact;
}

double TCurrentSensor::TotalGainCorr() const
{
    return CorrGain() * GainValue(ActShuntRec().GainIdx) * ActShuntRec().Shunt;
}

// Goes backwards through the signal path: counts to volts, then divided by the gain stage, then by
// the shunt. With FullScale 32768 and MaxVolt 10, a count of 16384 is 5 V; a gain of 10 makes it
// 0.5 V, and a 0.1 shunt of gain 1 gives 5 A. The result is a magnitude without sign, and 0 for an
// index outside the tables.
double TCurrentSensor::CalcCurrent(int AShunt, int AGain, double ADCVal) const
{
    if (AShunt < 0 || AShunt >= ShuntCount() || AGain < 0 || AGain >= GainCount())
        return 0;
    const TADCScale A = ADC();
    const double u = A.FullScale == 0 ? 0 : ADCVal / A.FullScale * A.MaxVolt;
    const double u1 = GainRec(AGain).Ampl(u);
    return std::fabs(ShuntRec(AShunt).Ampl(u1));
}

double TCurrentSensor::Current(double ADCVal) const
{
    const double I = CalcCurrent(FShuntIdx, FGainIdx, std::fabs(ADCVal));
    // CalcCurrent returns a magnitude, so the reading's sign is put back here.
    return ADCVal < 0 ? -I : I;
}

// The current at which this pair reads the low level's share of full scale. If full scale is 10 A
// and the level 0.2, the limit is 2 A.
double TCurrentSensor::LowLimit(int AShunt, int AGain) const
{
    return CalcCurrent(AShunt, AGain, ADC().FullScale * RangeLevelLow());
}

double TCurrentSensor::HighLimit(int AShunt, int AGain) const
{
    return CalcCurrent(AShunt, AGain, ADC().FullScale * RangeLevelHigh());
}

// An index outside the table is logged and refused, and the selection stays as it was.
bool TCurrentSensor::SetShuntIdx(int32_t Value)
{
    if (Value < 0 || Value >= ShuntCount()) {
        DbgLog(3, nullptr, QStringLiteral("ShuntIdx Error"));
        return false;
    }
    FShuntIdx = Value;
    return true;
}

bool TCurrentSensor::SetGainIdx(int32_t Value)
{
    if (Value < 0 || Value >= GainCount()) {
        DbgLog(3, nullptr, QStringLiteral("GainIdx Error"));
        return false;
    }
    FGainIdx = Value;
    return true;
}

// The strict comparison keeps the first of equal shunts, and 0 is stored when no passive shunt
// with a positive value exists. Passive 0.1, active 10 and passive 1 give index 2.
void TCurrentSensor::UpdateHighestPassiveShuntIdx()
{
    int Best = -1;
    for (int k = 0; k < ShuntCount(); ++k) {
        const TShunt& S = ShuntRec(k);
        if (!S.ActiveShunt && S.Shunt > 0 && (Best < 0 || S.Shunt > ShuntRec(Best).Shunt))
            Best = k;
    }
    FHighestPassiveShuntIdx = Best < 0 ? 0 : Best;
}

// The range methods rely on the tables being ordered by rising sensitivity: index 0 is the least
// sensitive.
void TCurrentSensor::SetToLowestSensitivity()
{
    FShuntIdx = 0;
    FGainIdx = 0;
}

void TCurrentSensor::SetToHighestSensitivity()
{
    FShuntIdx = ShuntCount() - 1;
    FGainIdx = GainCount() - 1;
}

// Gains are used up before the shunt changes. With three gains, shunt 0 goes from gain 1 to gain
// 2, and then to shunt 1 with gain 0.
bool TCurrentSensor::DoIncSensitivity()
{
    if (IsHighestSensitivity())
        return false;
    if (!IsHighestGain())
        ++FGainIdx;
    else {
        ++FShuntIdx;
        FGainIdx = 0;
    }
    return true;
}

bool TCurrentSensor::DoDecSensitivity()
{
    if (IsLowestSensitivity())
        return false;
    if (FGainIdx > 0)
        --FGainIdx;
    else {
        --FShuntIdx;
        FGainIdx = GainCount() - 1;
    }
    return true;
}

// From a higher gain only the gain drops to 0; the shunt goes down when the gain is already 0.
// Shunt 2 with gain 1 thus goes to shunt 2, gain 0, and then to shunt 1, gain 0.
bool TCurrentSensor::DoLowerShunt()
{
    if (IsLowestSensitivity())
        return false;
    if (FGainIdx == 0 && FShuntIdx > 0)
        --FShuntIdx;
    FGainIdx = 0;
    return true;
}

// Searches from the least sensitive pair upwards and refines the first one whose limits enclose
// ACurrent. ACurrent is compared with the limits, ACurrentRMS only with the power ratings. True
// from the normal path means that a range was found, even if it is the one already selected.
bool TCurrentSensor::FindRange(double ACurrent, double ACurrentRMS)
{
    const int nS = ShuntCount();
    const int nG = GainCount();
    const int PrevShunt = FShuntIdx;
    double lo = 0;
    bool AboveAll = true;
    for (int s = 0; s < nS; ++s) {
        for (int g = 0; g < nG; ++g) {
            const double hi = HighLimit(s, g);
            lo = LowLimit(s, g);
            if (ACurrent <= hi)
                AboveAll = false;
            if (ACurrent < lo || ACurrent > hi)
                continue;
            int ss = s, gg = g;
            // A shunt's last gain and the next shunt's first gain can have the same product, such
            // as 0.5 times 4 and 2 times 1. The next shunt is then taken, which leaves its higher
            // gains available.
            if (gg == nG - 1 && ss < nS - 1) {
                const double a = ShuntRec(ss).Shunt * GainRec(gg).GainInit;
                const double b = ShuntRec(ss + 1).Shunt * GainRec(0).GainInit;
                if (std::fabs(a - b) <= std::numeric_limits<double>::epsilon() * std::max(std::fabs(a), std::fabs(b))) {
                    ++ss;
                    gg = 0;
                }
            }
            // The shunt before takes over at its highest gain, the nearest in sensitivity. The
            // result here tells only whether the shunt changed; the gain index is set in either
            // case.
            if (IsOverPower(ss, ACurrentRMS) && ss > 0) {
                FShuntIdx = ss - 1;
                FGainIdx = nG - 1;
                return FShuntIdx != PrevShunt;
            }
            // Ranges overlap and the search stops at the least sensitive match, so one more gain
            // step is taken if the current still fits below its high limit.
            if (gg < nG - 1 && HighLimit(ss, gg + 1) > ACurrent)
                ++gg;
            // Below the LowLevelRange share of full scale the next shunt is preferred, if its
            // power rating allows. It gets the lowest gain whose low limit the current reaches, or
            // the last gain if none does.
            const double LLR = ShuntRec(ss).LowLevelRange;
            if (LLR != 0 && ss + 1 < nS && CalcCurrent(ss, gg, ADC().FullScale * LLR) > ACurrent &&
                !IsOverPower(ss + 1, ACurrentRMS)) {
                ++ss;
                int First = nG - 1;
                for (int k = 0; k < nG; ++k)
                    if (LowLimit(ss, k) <= ACurrent) {
                        First = k;
                        break;
                    }
                gg = First;
            }
            FShuntIdx = ss;
            FGainIdx = gg;
            return true;
        }
    }
    // After the full search lo holds the low limit of the most sensitive pair, so a smaller
    // current gets highest sensitivity. Otherwise nothing matched and the selection is left alone.
    if (ACurrent < lo) {
        SetToHighestSensitivity();
        return true;
    }
    (void)AboveAll;
    return false;
}

bool TCurrentSensor::ADCFindRange(double ADCVal, double ACurrentRMS)
{
    // The reading is converted with the pair it was taken in, before FindRange changes the
    // selection. The code below then works on the newly chosen pair.
    const bool r = FindRange(CalcCurrent(FShuntIdx, FGainIdx, ADCVal), ACurrentRMS);
    if (ADCVal >= 4000)
        return r;
    if (FShuntIdx > 0) {
        if (IsHighestSensitivity())
            return true;
        --FShuntIdx;
        // With four shunts, a step from 2 to 1 resets the gain, while a step from 3 to 2 keeps it.
        if (FShuntIdx < ShuntCount() - 2)
            FGainIdx = 0;
        return true;
    }
    return r;
}

// A MaxPower of 0 means no limit, and an index outside the table is never over power.
bool TCurrentSensor::IsOverPower(int AShunt, double ACurrent) const
{
    if (AShunt < 0 || AShunt >= ShuntCount())
        return false;
    const TShunt& S = ShuntRec(AShunt);
    const double P = ACurrent * ACurrent * S.Shunt;
    if (S.MaxPower == 0 || P == 0)
        return false;
    if (P > S.MaxPower) {
        DbgLog(3, nullptr, QStringLiteral("Shunt %s OverPower %.3g-%.3g"), {Name, S.MaxPower, P});
        return true;
    }
    // Leaving an unlimited shunt needs a margin of 20 percent, so that the selection doesn't hover
    // at the limit. With MaxPower 1 and a power of 0.85, the shunt is refused if the active one
    // has no limit, but accepted otherwise.
    return S.MaxPower - P < 0.2 * S.MaxPower && ActShuntRec().MaxPower == 0;
}

bool TCurrentSensor::CheckPower(double ACurrent)
{
    if (!IsOverPower(FShuntIdx, ACurrent))
        return false;
    DbgLog(3, nullptr, QStringLiteral("Shunt %s OverPower %.5f %.5f"),
           {Name, ActShuntRec().MaxPower, ACurrent * ACurrent * ActShunt()});
    // ACurrent is an RMS value; the limits are compared with the peak of a sine, the power with
    // the RMS value itself.
    return FindRange(std::sqrt(2.0) * ACurrent, ACurrent);
}

// Moves by at most one gain or shunt step by itself and returns true when it did; only the
// low-level case hands over to a full search.
bool TCurrentSensor::CheckIfHigherGainPossible(double ACurrent)
{
    const double Ipk = std::sqrt(2.0) * ACurrent;
    const int nS = ShuntCount();
    const int nG = GainCount();
    if (!IsHighestGain()) {
        if (Ipk > LowLimit(FShuntIdx, FGainIdx + 1) && Ipk < HighLimit(FShuntIdx, FGainIdx + 1)) {
            ++FGainIdx;
            DbgLog(3, nullptr, QStringLiteral("Shunt %s  Higher Gain Possible %.3g"), {Name, Ipk});
            return true;
        }
    } else if (FShuntIdx < nS - 1) {
        const double hiCur = HighLimit(FShuntIdx, FGainIdx);
        const double hiN = HighLimit(FShuntIdx + 1, nG - 1);
        const double loN = LowLimit(FShuntIdx + 1, nG - 1);
        // The next shunt is judged at its highest gain, and must there have a smaller range than
        // the present pair. It is entered at gain 0, from where later calls can raise the gain
        // step by step.
        if (hiN < hiCur && loN < Ipk && Ipk < hiN && !IsOverPower(FShuntIdx + 1, Ipk)) {
            DbgLog(3, nullptr, QStringLiteral("Shunt %s  Higher Shunt Possible %.3g"), {Name, Ipk});
            ++FShuntIdx;
            FGainIdx = 0;
            return true;
        }
    }
    const double LLR = ActShuntRec().LowLevelRange;
    if (LLR != 0 && Ipk != 0 && CalcCurrent(FShuntIdx, FGainIdx, ADC().FullScale * LLR) > Ipk &&
        Ipk > LowLimit(FShuntIdx, FGainIdx)) {
        DbgLog(3, nullptr, QStringLiteral("Shunt %s  Low Level reached %.3g"), {Name, Ipk});
        return FindRange(Ipk, ACurrent);
    }
    return false;
}

// Follows the range the hardware reports and returns whether the selection changed. A negative
// hwShuntGain matches any shunt gain; codes found in no table leave the selection alone.
bool TCurrentSensor::SetWithHWRanges(int32_t hwSensorIdx, int32_t hwGainIdx, int32_t hwShuntGain)
{
    bool Changed = false;
    // Several shunts may share one hardware range and differ only by their shunt gain: the
    // selection is kept while it matches, and the shunt gain decides between the others.
    auto Matches = [&](int k, bool WithGain) {
        const TShunt& S = ShuntRec(k);
        return S.ShuntIdx == hwSensorIdx && (!WithGain || hwShuntGain < 0 || int(S.GainIdx) == hwShuntGain);
    };
    if (!Matches(FShuntIdx, true)) {
        int Found = -1;
        for (int k = 0; k < ShuntCount() && Found < 0; ++k)
            if (Matches(k, true))
                Found = k;
        // The shunt gain is ignored only when the present shunt isn't on the reported hardware
        // range at all. If just its gain differs and no exact match exists, the shunt stays.
        if (Found < 0 && !Matches(FShuntIdx, false))
            for (int k = 0; k < ShuntCount() && Found < 0; ++k)
                if (Matches(k, false))
                    Found = k;
        if (Found >= 0 && Found != FShuntIdx) {
            FShuntIdx = Found;
            Changed = true;
        }
    }
    if (int(GainRec(FGainIdx).GainIdx) != hwGainIdx) {
        for (int l = 0; l < GainCount(); ++l)
            if (int(GainRec(l).GainIdx) == hwGainIdx && l != FGainIdx) {
                FGainIdx = l;
                Changed = true;
            }
    }
    return Changed;
}

void TCurrentSensor::LoadSettings(jx::platform::TCustomIniFile& Ini, const QString& AName)
{
    int Count = 0;
    // The number of shunts isn't stored but counted from the Name keys up to the first gap, at
    // most 64: entries 0, 1 and 3 give two shunts.
    while (Count < 64 && Ini.ValueExists(AName, ShuntPrefix(Count) + "Name"))
        ++Count;
    // Without any shunt entry the tables and FRsv keep their present values; only the autorange
    // levels are still read.
    if (Count > 0) {
        Resize(Count);
        for (int k = 0; k < Count; ++k)
            Shunts[size_t(k)]->LoadSettings(Ini, AName, ShuntPrefix(k));
        for (int l = 0; l < int(Gains.size()); ++l)
            Gains[size_t(l)]->LoadSettings(Ini, AName, GainPrefix(l));
        FRsv = Ini.ReadFloat(AName, "Rsv", FRsv);
        UpdateHighestPassiveShuntIdx();
    }
    AutoRangeLevelLow = Ini.ReadFloat(AName, "AutoRangeLevelLow", AutoRangeLevelLow);
    AutoRangeLevelHigh = Ini.ReadFloat(AName, "AutoRangeLevelHigh", AutoRangeLevelHigh);
    // Resize has already published the table once, before the values were read; this call puts out
    // the loaded ones.
    Publish();
}

void TCurrentSensor::StoreSettings(jx::platform::TCustomIniFile& Ini, const QString& AName) const
{
    for (int k = 0; k < int(Shunts.size()); ++k)
        Shunts[size_t(k)]->StoreSettings(Ini, AName, ShuntPrefix(k));
    for (int l = 0; l < int(Gains.size()); ++l)
        Gains[size_t(l)]->StoreSettings(Ini, AName, GainPrefix(l));
    Ini.WriteFloat(AName, "AutoRangeLevelLow", AutoRangeLevelLow);
    Ini.WriteFloat(AName, "AutoRangeLevelHigh", AutoRangeLevelHigh);
    Ini.WriteFloat(AName, "Rsv", FRsv);
}

// ---- the tables' setters and their publication ---------------------------------------------

void TCurrentSensor::SetShuntFactors(int k, double AGainFact, double APhase)
{
    // Both values change within one edit, so the cycle can't get a new gain factor with an old
    // phase.
    EditShunt(k, [&](TShunt& S) {
        S.GainFact = AGainFact;
        S.Phase = APhase;
    });
}

void TCurrentSensor::SetGainFactors(int l, double AGainFact, double APhase)
{
    EditGain(l, [&](TAmplifier& G) {
        G.GainFact = AGainFact;
        G.Phase = APhase;
    });
}

// The way to change a shunt: the edit and its publication stay together. An index outside the
// table is ignored, without calling AEdit or publishing.
void TCurrentSensor::EditShunt(int k, const std::function<void(TShunt&)>& AEdit)
{
    if (k < 0 || k >= int(Shunts.size()))
        return;
    AEdit(*Shunts[size_t(k)]);
    Publish();
}

void TCurrentSensor::EditGain(int l, const std::function<void(TAmplifier&)>& AEdit)
{
    if (l < 0 || l >= int(Gains.size()))
        return;
    AEdit(*Gains[size_t(l)]);
    Publish();
}

void TCurrentSensor::SetAutoRangeLevels(double ALow, double AHigh)
{
    AutoRangeLevelLow = ALow;
    AutoRangeLevelHigh = AHigh;
    Publish();
}

void TCurrentSensor::Publish()
{
    // The copy is built before the lock is taken, so a reader waits only for the move. It holds
    // records by value, so Resize may free the working shunts without touching what was published.
    TSensorTables T;
    T.Shunts.reserve(Shunts.size());
    for (const auto& S : Shunts)
        T.Shunts.push_back(*S);
    T.Gains.reserve(Gains.size());
    for (const auto& G : Gains)
        T.Gains.push_back(*G);
    T.AutoRangeLevelLow = AutoRangeLevelLow;
    T.AutoRangeLevelHigh = AutoRangeLevelHigh;
    std::lock_guard<std::mutex> Lock(FPublishedLock);
    FPublished = std::move(T);
    // Raised under the lock together with the tables, so a number read under the lock belongs to
    // the tables copied there.
    ++FPublishedGen;
}

// Remembers the calling thread as the cycle's and refreshes its private copy. An unchanged
// generation returns without the lock, which keeps the usual call cheap; a publication just after
// that test is picked up by the next call.
void TCurrentSensor::TakeTables()
{
    FCycleThread = std::this_thread::get_id();
    if (FPublishedGen.load() == FCycleGen)
        return;
    std::lock_guard<std::mutex> Lock(FPublishedLock);
    FCycle = FPublished;
    FCycleGen = FPublishedGen.load();
}

} // namespace jx::instrument
