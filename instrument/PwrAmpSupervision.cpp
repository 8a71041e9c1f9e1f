#include "instrument/PwrAmpSupervision.h"

#include <algorithm>

#include "instrument/FWTypes.h"

namespace jx::instrument {

namespace {
constexpr double cSecond = 1.0 / 86400.0;
constexpr double cMinute = 60 * cSecond;

// Counts a consecutive-block rule; True from the seventh block on.
bool Count(int& Counter, bool Condition)
{
    if (!Condition) {
        Counter = 0;
        return false;
    }
    const bool Fires = Counter >= 6;
    if (Counter < 1000000)
        ++Counter;
    return Fires;
}
} // namespace

int TPwrAmpSupervision::PowerBand(double VA)
{
    // Every load from 1500 VA up belongs to a band; a load exactly on a band border is
    // supervised by the lower band, so that no load point escapes the budget.
    if (!(VA >= 1500))
        return 0;
    if (VA <= 2000)
        return 1;
    if (VA <= 3000)
        return 2;
    if (VA <= 4000)
        return 3;
    return 4;
}

double TPwrAmpSupervision::BandLimit(int Band)
{
    switch (Band) {
    case 1: return 30 * cMinute;
    case 2: return 5 * cMinute;
    case 3: return 1 * cMinute;
    case 4: return 10 * cSecond;
    default: return cFullBudget;
    }
}

void TPwrAmpSupervision::SetError(TErrorState S)
{
    if (S == Error)
        return;
    Error = S;
    if (OnSetError)
        OnSetError(S);
}

void TPwrAmpSupervision::AlarmNotification()
{
    const uint32_t Now = jx::platform::GetTickCount();
    if (!FAlarmStarted) {
        FAlarmStarted = true;
        FAlarmTick = Now;
        return;
    }
    if (Now - FAlarmTick > 1000) {
        FAlarmTick = Now;
        if (OnPostAll)
            OnPostAll(WM_ALARMS_CHANGED);
    }
}

void TPwrAmpSupervision::ResetError(bool ForceIt)
{
    if (ForceIt || Error == pwaOK || IsCurrentState(Error)) {
        SetError(pwaOK);
        LastOnTime = 0;
        OnDuration = cFullBudget;
    }
}

void TPwrAmpSupervision::DoPowerAmpSuperVision(const TPwrAmpBlock& B)
{
    if (!B.HVOn) {
        ChargedSpan = 0;
        BandCount = CurrentCount = CB5Count = CB10Count = 0;
    }
    const bool Applies = B.Enabled && !B.ExternalACSource && B.MeasureOrSimulation && !B.ResonatingInductance;
    if (!Applies) {
        if (!B.Enabled)
            SetError(pwaOK);
    } else {
        const double Now = jx::platform::Now();
        if (!B.ExpertMode && B.SourceFrequency < 40 && OnSetMaxACVoltage)
            OnSetMaxACVoltage(5000);

        // Low load: restore the budget after 5 min, let a power error cool down.
        if (B.ApparentPower < 1500) {
            if (LowLoadTime != 0 && Now - LowLoadTime > 5 * cMinute) {
                OnDuration = cFullBudget;
                ChargedSpan = 0;
                LowLoadTime = 0;
            }
            if (Error != pwaOK) {
                if (LastOnTime != 0 && Now - LastOnTime > OffDuration) {
                    LastOnTime = 0;
                    SetError(pwaOK);
                    OnDuration = cFullBudget;
                    ChargedSpan = 0;
                    if (OnPostAll)
                        OnPostAll(WM_STATUS_CHANGED);
                } else
                    AlarmNotification();
            } else {
                if (B.HVOn && B.Valid && ChargedSpan == 0 && LastOnTime != 0) {
                    ChargedSpan = Now - LastOnTime;
                    OnDuration -= ChargedSpan;
                    LowLoadTime = Now;
                } else if (ChargedSpan != 0)
                    LastOnTime = 0;
                if (!B.HVOn)
                    LastOnTime = 0;
            }
        }

        // Power bands.
        TErrorState Candidate = pwaOK;
        const int Band = B.Valid ? PowerBand(B.ApparentPower) : 0;
        if (Count(BandCount, Band != 0)) {
            OnDuration = std::min(OnDuration, BandLimit(Band));
            Candidate = TErrorState(pwa2kVA + Band - 1);
        }

        // Test current.
        const bool CurrentOk = B.Valid && !B.ExternalACSource && !B.CurrentBooster;
        if (CurrentOk && B.ITestEff > 0.45) {
            if (Count(CurrentCount, true)) {
                OnDuration = std::min(OnDuration, 10 * cSecond);
                Candidate = pwa450mA;
            }
        } else if (CurrentOk && B.ITestEff > 0.3 && Candidate == pwa2kVA) {
            if (Count(CurrentCount, true)) {
                OnDuration = std::min(OnDuration, 5 * cMinute);
                Candidate = pwa300mA;
            }
        } else
            CurrentCount = 0;

        // Current booster 10 A.
        if (Count(CB10Count, B.Valid && B.CurrentBooster && B.HVOn && B.ITestEff > 10)) {
            SetError(pwaCB10A);
            OnDuration = 0;
        }

        if (Candidate != pwaOK) {
            if (LastOnTime != 0) {
                if (Now - LastOnTime > OnDuration) {
                    SetError(Candidate);
                    if (IsCurrentState(Candidate)) {
                        LastOnTime = 0;
                        OnDuration = cFullBudget;
                    } else
                        LastOnTime = Now;
                    ChargedSpan = 0;
                } else
                    AlarmNotification();
            } else {
                LastOnTime = Now;
                ChargedSpan = 0;
            }
        }

        // Current booster 5 A.
        if (Count(CB5Count, B.Valid && B.CurrentBooster && B.HVOn && B.AmpCurrentEff > 5)) {
            SetError(pwaCB5A);
            OnDuration = 0;
        }
    }
    if (Error != pwaOK && B.HVOn && OnSetHVOff)
        OnSetHVOff();
}

} // namespace jx::instrument
