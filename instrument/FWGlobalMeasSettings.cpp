// The measurement settings of the instrument data module: the main thread's setters, their
// publication under the lock and the copy the processing cycle takes for its block.
#include "instrument/FWGlobal.h"

#include <mutex>

#include <QThread>

namespace jx::instrument {

using namespace jx::signal;

// Which thread is the module's: the one the measurement settings belong to.
class TFWGlobal::TMeasSettingsLink : public IMeasSettingsHost {
public:
    explicit TMeasSettingsLink(const TFWGlobal& AOwner) : FOwner(AOwner) {}
    bool OnMainThread() const override { return FOwner.OnMainThread(); }

private:
    const TFWGlobal& FOwner;
};

std::unique_ptr<IMeasSettingsHost> TFWGlobal::MakeMeasSettingsLink()
{
    return std::make_unique<TMeasSettingsLink>(*this);
}

bool TFWGlobal::OnMainThread() const
{
    return QThread::currentThread() == thread();
}

const TFWMeasSettings& TFWGlobal::MeasSet() const
{
    return FMeasSettings.Get();
}

bool TFWGlobal::ReadsWorkingRecordDirectly() const
{
    // The cycle writes the working record, in the thread it last ran in (the main thread in
    // simulation); before its first block nobody does.
    const std::thread::id Writer = FWorkingThread.load();
    return Writer == std::thread::id() || Writer == std::this_thread::get_id();
}

void TFWGlobal::TakeMeasSettings()
{
    if (OnMainThread())
        return; // the simulation's cycle reads the main thread's settings directly
    // The sensors' tables (calibration factors, auto-range levels) likewise.
    FRef->TakeTables();
    FTest->TakeTables();
    FMeasSettings.Take();
}

void TFWGlobal::SetRefComponent(TCapSwitch ASwitch, double Value)
{
    if (int(ASwitch) >= CapSwitchCount)
        return;
    EditMeasSet([&](TFWMeasSettings& S) { S.CalcSettings.RefComponent[ASwitch] = Value; });
}

void TFWGlobal::SetCapSwitch(TCapSwitch Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CalcSettings.CapSwitch = Value; });
}

void TFWGlobal::SetRefTgDelta(TCapSwitch ASwitch, double Value)
{
    if (int(ASwitch) >= CapSwitchCount)
        return;
    EditMeasSet([&](TFWMeasSettings& S) { S.CalcSettings.RefTgDelta[ASwitch] = Value; });
}

void TFWGlobal::SetADCOfsCompensation(double Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CalcSettings.ADCOfsCompensation = Value; });
}

void TFWGlobal::SetUseADCCompensation(bool Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CalcSettings.UseADCCompensation = Value; });
}

void TFWGlobal::SetMainFreq(double Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CalcOptions.cMainFreq = Value; });
}

void TFWGlobal::SetMaxFreq(int32_t Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CalcOptions.cMaxFreq = Value; });
}

void TFWGlobal::SetFreqFromTestSensor(bool Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.FreqFromTestSensor = Value; });
}

void TFWGlobal::SetMinMaxCalcPerPeriod(bool Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.MinMaxCalcPerPeriod = Value; });
}

void TFWGlobal::SetInverseSignal(bool Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.InverseSignal = Value; });
}

void TFWGlobal::SetCalFrequency(double Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CalFrequency = Value; });
}

void TFWGlobal::SetCnx(double Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.Cnx = Value; });
}

void TFWGlobal::SetCT_XEnable(bool Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CT_XEnable = Value; });
}

void TFWGlobal::SetCT_XPhaseShift180(bool Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CT_XPhaseShift180 = Value; });
}

void TFWGlobal::SetCT_NEnable(bool Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CT_NEnable = Value; });
}

void TFWGlobal::SetCT_XRatioHgh(double Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CT_XRatioHgh = Value; });
}

void TFWGlobal::SetCT_XRatioLow(double Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CT_XRatioLow = Value; });
}

void TFWGlobal::SetCT_NRatioHgh(double Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CT_NRatioHgh = Value; });
}

void TFWGlobal::SetCT_NRatioLow(double Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CT_NRatioLow = Value; });
}

void TFWGlobal::SetCCMeasuringMode(TCCMeasuringMode Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.CCMeasuringMode = Value; });
}

void TFWGlobal::SetHVCableResistor(double Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.HVCableResistor = Value; });
}

void TFWGlobal::SetTestCableResistor(double Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.TestCableResistor = Value; });
}

void TFWGlobal::SetStrayY(const TComplexData& Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.StrayY = Value; });
}

void TFWGlobal::SetStrayTestVoltage(double Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.StrayTestVoltage = Value; });
}

void TFWGlobal::SetStrayCalcWithParams(bool Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.StrayCalcWithParams = Value; });
}

void TFWGlobal::SetInductancePhaseShift180(bool Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.InductancePhaseShift180 = Value; });
}

void TFWGlobal::SetEnableNoiseReductionUST(bool Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.EnableNoiseReductionUST = Value; });
}

void TFWGlobal::SetEnableNoiseReductionGST(bool Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.EnableNoiseReductionGST = Value; });
}

void TFWGlobal::SetEnablePwrAmpSuperVision(bool Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.EnablePwrAmpSuperVision = Value; });
}

void TFWGlobal::SetPwrAmpOffDuration(double Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.PwrAmpOffDuration = Value; });
}

void TFWGlobal::SetAutoRangeDelay(uint32_t Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.AutoRangeDelay = Value; });
}

void TFWGlobal::SetMaxCBCurrent(double Value)
{
    EditMeasSet([&](TFWMeasSettings& S) { S.MaxCBCurrent = Value; });
}

} // namespace jx::instrument
