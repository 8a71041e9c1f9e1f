// The measurement settings: publication under the lock and the cycle's copy per block.
#include "instrument/MeasSettingsStore.h"

namespace jx::instrument {

const TFWMeasSettings& TMeasSettingsSetters::Get() const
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

TFWMeasSettings& TMeasSettingsSetters::Own()
{
    if (FHost.OnMainThread())
        return FMain;
    return FCycle;
}

void TMeasSettingsSetters::Publish()
{
    std::lock_guard<std::mutex> Lock(FPublishedLock);
    FPublished = FMain;
    ++FGeneration;
}

bool TMeasSettingsSetters::Take()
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

void TMeasSettingsSetters::SetRefComponent(jx::signal::TCapSwitch ASwitch, double Value)
{
    if (int(ASwitch) >= jx::signal::CapSwitchCount)
        return;
    Edit([&](TFWMeasSettings& S) { S.CalcSettings.RefComponent[ASwitch] = Value; });
}

void TMeasSettingsSetters::SetCapSwitch(jx::signal::TCapSwitch Value)
{
    Edit([&](TFWMeasSettings& S) { S.CalcSettings.CapSwitch = Value; });
}

void TMeasSettingsSetters::SetRefTgDelta(jx::signal::TCapSwitch ASwitch, double Value)
{
    if (int(ASwitch) >= jx::signal::CapSwitchCount)
        return;
    Edit([&](TFWMeasSettings& S) { S.CalcSettings.RefTgDelta[ASwitch] = Value; });
}

void TMeasSettingsSetters::SetADCOfsCompensation(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CalcSettings.ADCOfsCompensation = Value; });
}

void TMeasSettingsSetters::SetUseADCCompensation(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.CalcSettings.UseADCCompensation = Value; });
}

void TMeasSettingsSetters::SetMainFreq(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CalcOptions.cMainFreq = Value; });
}

void TMeasSettingsSetters::SetMaxFreq(int32_t Value)
{
    Edit([&](TFWMeasSettings& S) { S.CalcOptions.cMaxFreq = Value; });
}

void TMeasSettingsSetters::SetFreqFromTestSensor(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.FreqFromTestSensor = Value; });
}

void TMeasSettingsSetters::SetMinMaxCalcPerPeriod(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.MinMaxCalcPerPeriod = Value; });
}

void TMeasSettingsSetters::SetInverseSignal(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.InverseSignal = Value; });
}

void TMeasSettingsSetters::SetCalFrequency(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CalFrequency = Value; });
}

void TMeasSettingsSetters::SetCnx(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.Cnx = Value; });
}

void TMeasSettingsSetters::SetCT_XEnable(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_XEnable = Value; });
}

void TMeasSettingsSetters::SetCT_XPhaseShift180(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_XPhaseShift180 = Value; });
}

void TMeasSettingsSetters::SetCT_NEnable(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_NEnable = Value; });
}

void TMeasSettingsSetters::SetCT_XRatioHgh(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_XRatioHgh = Value; });
}

void TMeasSettingsSetters::SetCT_XRatioLow(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_XRatioLow = Value; });
}

void TMeasSettingsSetters::SetCT_NRatioHgh(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_NRatioHgh = Value; });
}

void TMeasSettingsSetters::SetCT_NRatioLow(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.CT_NRatioLow = Value; });
}

void TMeasSettingsSetters::SetCCMeasuringMode(TCCMeasuringMode Value)
{
    Edit([&](TFWMeasSettings& S) { S.CCMeasuringMode = Value; });
}

void TMeasSettingsSetters::SetHVCableResistor(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.HVCableResistor = Value; });
}

void TMeasSettingsSetters::SetTestCableResistor(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.TestCableResistor = Value; });
}

void TMeasSettingsSetters::SetStrayY(const jx::signal::TComplexData& Value)
{
    Edit([&](TFWMeasSettings& S) { S.StrayY = Value; });
}

void TMeasSettingsSetters::SetStrayTestVoltage(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.StrayTestVoltage = Value; });
}

void TMeasSettingsSetters::SetStrayCalcWithParams(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.StrayCalcWithParams = Value; });
}

void TMeasSettingsSetters::SetInductancePhaseShift180(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.InductancePhaseShift180 = Value; });
}

void TMeasSettingsSetters::SetEnableNoiseReductionUST(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.EnableNoiseReductionUST = Value; });
}

void TMeasSettingsSetters::SetEnableNoiseReductionGST(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.EnableNoiseReductionGST = Value; });
}

void TMeasSettingsSetters::SetEnablePwrAmpSuperVision(bool Value)
{
    Edit([&](TFWMeasSettings& S) { S.EnablePwrAmpSuperVision = Value; });
}

void TMeasSettingsSetters::SetPwrAmpOffDuration(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.PwrAmpOffDuration = Value; });
}

void TMeasSettingsSetters::SetAutoRangeDelay(uint32_t Value)
{
    Edit([&](TFWMeasSettings& S) { S.AutoRangeDelay = Value; });
}

void TMeasSettingsSetters::SetMaxCBCurrent(double Value)
{
    Edit([&](TFWMeasSettings& S) { S.MaxCBCurrent = Value; });
}

} // namespace jx::instrument
