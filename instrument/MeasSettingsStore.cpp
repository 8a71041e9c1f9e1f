// The measurement settings: publication under the lock and the cycle's copy per block.
#include "instrument/MeasSettingsStore.h"

namespace jx::instrument {

const TFWMeasSettings& TMeasSettingsStore::Get() const
{
    if (FHost.OnMainThread())
        return FMain;
    if (OnCycleThread())
        return FCycle;
    // Any other thread (a status or remote thread) reads a copy of its own.
    thread_local TFWMeasSettings Copy;
    std::lock_guard<std::mutex> Lock(FPublishedLock);
    Copy = FPublished;
    return Copy;
}

TFWMeasSettings& TMeasSettingsStore::Own()
{
    if (FHost.OnMainThread())
        return FMain;
    return FCycle;
}

void TMeasSettingsStore::Publish()
{
    std::lock_guard<std::mutex> Lock(FPublishedLock);
    FPublished = FMain;
    ++FGeneration;
}

bool TMeasSettingsStore::Take()
{
    if (FHost.OnMainThread())
        return false;
    FCycleThread = std::this_thread::get_id();
    if (FGeneration.load() == FCycleGeneration)
        return false;
    std::lock_guard<std::mutex> Lock(FPublishedLock);
    FCycle.TakeFrom(FPublished, FMaxFreqHeld);
    FCycleGeneration = FGeneration.load();
    return true;
}

// ---- the main thread's setters: each change published at once ----------------------------

void TMeasSettingsStore::SetRefComponent(jx::signal::TCapSwitch ASwitch, double Value)
{
    if (int(ASwitch) >= jx::signal::CapSwitchCount)
        return;
    Edit([&](TFWMeasSettings& S) { S.CalcSettings.RefComponent[ASwitch] = Value; });
}

void TMeasSettingsStore::SetCapSwitch(jx::signal::TCapSwitch Value)
{
    Edit([&](TFWMeasSettings& S) { S.CalcSettings.CapSwitch = Value; });
}

void TMeasSettingsStore::SetRefTgDelta(jx::signal::TCapSwitch ASwitch, double Value)
{
    if (int(ASwitch) >= jx::signal::CapSwitchCount)
        return;
    Edit([&](TFWMeasSettings& S) { S.CalcSettings.RefTgDelta[ASwitch] = Value; });
}

void TMeasSettingsStore::SetADCOfsCompensation(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CalcSettings.ADCOfsCompensation = Value; });
}

void TMeasSettingsStore::SetUseADCCompensation(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.CalcSettings.UseADCCompensation = Value; });
}

void TMeasSettingsStore::SetMainFreq(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CalcOptions.cMainFreq = Value; });
}

void TMeasSettingsStore::SetMaxFreq(int32_t Value)
{
    Edit([&](TFWMeasSettings& S) { S.CalcOptions.cMaxFreq = Value; });
}

void TMeasSettingsStore::SetFreqFromTestSensor(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.FreqFromTestSensor = Value; });
}

void TMeasSettingsStore::SetMinMaxCalcPerPeriod(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.MinMaxCalcPerPeriod = Value; });
}

void TMeasSettingsStore::SetInverseSignal(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.InverseSignal = Value; });
}

void TMeasSettingsStore::SetCalFrequency(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CalFrequency = Value; });
}

void TMeasSettingsStore::SetCnx(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.Cnx = Value; });
}

void TMeasSettingsStore::SetCT_XEnable(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_XEnable = Value; });
}

void TMeasSettingsStore::SetCT_XPhaseShift180(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_XPhaseShift180 = Value; });
}

void TMeasSettingsStore::SetCT_NEnable(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_NEnable = Value; });
}

void TMeasSettingsStore::SetCT_XRatioHgh(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_XRatioHgh = Value; });
}

void TMeasSettingsStore::SetCT_XRatioLow(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_XRatioLow = Value; });
}

void TMeasSettingsStore::SetCT_NRatioHgh(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_NRatioHgh = Value; });
}

void TMeasSettingsStore::SetCT_NRatioLow(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_NRatioLow = Value; });
}

void TMeasSettingsStore::SetCCMeasuringMode(TCCMeasuringMode Value)
{
    Edit([&](TFWMeasSettings& S) { S.CCMeasuringMode = Value; });
}

void TMeasSettingsStore::SetHVCableResistor(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.HVCableResistor = Value; });
}

void TMeasSettingsStore::SetTestCableResistor(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.TestCableResistor = Value; });
}

void TMeasSettingsStore::SetStrayY(const jx::signal::TComplexData& Value)
{
    Edit([&](TFWMeasSettings& S) { S.StrayY = Value; });
}

void TMeasSettingsStore::SetStrayTestVoltage(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.StrayTestVoltage = Value; });
}

void TMeasSettingsStore::SetStrayCalcWithParams(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.StrayCalcWithParams = Value; });
}

void TMeasSettingsStore::SetInductancePhaseShift180(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.InductancePhaseShift180 = Value; });
}

void TMeasSettingsStore::SetEnableNoiseReductionUST(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.EnableNoiseReductionUST = Value; });
}

void TMeasSettingsStore::SetEnableNoiseReductionGST(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.EnableNoiseReductionGST = Value; });
}

void TMeasSettingsStore::SetEnablePwrAmpSuperVision(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.EnablePwrAmpSuperVision = Value; });
}

void TMeasSettingsStore::SetPwrAmpOffDuration(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.PwrAmpOffDuration = Value; });
}

void TMeasSettingsStore::SetAutoRangeDelay(uint32_t Value)
{
    Edit([&](TFWMeasSettings& S) { S.AutoRangeDelay = Value; });
}

void TMeasSettingsStore::SetMaxCBCurrent(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.MaxCBCurrent = Value; });
}

} // namespace jx::instrument
