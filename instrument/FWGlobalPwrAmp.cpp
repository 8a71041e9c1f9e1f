// Power-amplifier supervision of the data module: feeds the supervision with the previous
// block's results and carries its decisions to the source and the windows.
#include "instrument/FWGlobal.h"

namespace jx::instrument {

void TFWGlobal::DoPowerAmpSuperVision()
{
    FCycle.PwrAmp.Error = FCycle.PwrAmpSuperVisionError;
    FCycle.PwrAmp.OnDuration = FCycle.PwrAmpOnDuration;
    FCycle.PwrAmp.OffDuration = MeasSet().PwrAmpOffDuration;
    FCycle.PwrAmp.LastOnTime = FCycle.PwrAmpLastOnTime;
    FCycle.PwrAmp.OnSetError = [this](TPwrAmpErrorStates V) { SetPwrAmpSuperVisionError(V); };
    FCycle.PwrAmp.OnSetMaxACVoltage = [this](double V) { FSource.SetMaxACVoltage(V); };
    FCycle.PwrAmp.OnSetHVOff = [this] { SetHVOff(); };
    FCycle.PwrAmp.OnPostAll = [this](uint32_t Msg) {
        if (FWinMsgList)
            FWinMsgList->PostNotifyAll(Msg, 0, 0);
    };

    TPwrAmpBlock B;
    B.HVOn = FIsHVOn;
    B.Valid = DataValid();
    B.Enabled = MeasSet().EnablePwrAmpSuperVision;
    B.ExternalACSource = FExternalACSource;
    B.MeasureOrSimulation = FSource.OpMode() == opMeasure || FSim.Simulation();
    B.ResonatingInductance = FSource.ResonatingInductanceEnabled();
    B.ExpertMode = FMain.UserMode() == usrExpert;
    B.CurrentBooster = FNominalCapSwitch == jx::signal::capCurrentBooster;
    B.SourceFrequency = FSource.ACSourceFrequency();
    B.ApparentPower = FJXResults->Values.ApparentPower;
    B.ITestEff = FJXResults->Values.ITestEff;
    B.AmpCurrentEff = FJXResults->Values.AmpCurrentEff;
    FCycle.PwrAmp.DoPowerAmpSuperVision(B);

    FCycle.PwrAmpOnDuration = FCycle.PwrAmp.OnDuration;
    FCycle.PwrAmpLastOnTime = FCycle.PwrAmp.LastOnTime;
}

} // namespace jx::instrument
