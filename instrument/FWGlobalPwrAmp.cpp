// Power-amplifier supervision of the data module: feeds the supervision with the previous
// block's results and carries its decisions to the source and the windows.
#include "instrument/FWGlobal.h"

namespace jx::instrument {

void TFWGlobal::DoPowerAmpSuperVision()
{
    PwrAmp.Error = PwrAmpSuperVisionError;
    PwrAmp.OnDuration = PwrAmpOnDuration;
    PwrAmp.OffDuration = PwrAmpOffDuration;
    PwrAmp.LastOnTime = PwrAmpLastOnTime;
    PwrAmp.OnSetError = [this](TPwrAmpErrorStates V) { SetPwrAmpSuperVisionError(V); };
    PwrAmp.OnSetMaxACVoltage = [this](double V) { SetMaxACVoltage(V); };
    PwrAmp.OnSetHVOff = [this] { SetHVOff(); };
    PwrAmp.OnPostAll = [this](uint32_t Msg) {
        if (FWinMsgList)
            FWinMsgList->PostNotifyAll(Msg, 0, 0);
    };

    TPwrAmpBlock B;
    B.HVOn = FIsHVOn;
    B.Valid = DataValid();
    B.Enabled = EnablePwrAmpSuperVision;
    B.ExternalACSource = FExternalACSource;
    B.MeasureOrSimulation = FOpMode == opMeasure || FSimulation;
    B.ResonatingInductance = ResonatingInductanceEnabled;
    B.ExpertMode = FUserMode == usrExpert;
    B.CurrentBooster = FNominalCapSwitch == jx::signal::capCurrentBooster;
    B.SourceFrequency = ACSourceFrequency;
    B.ApparentPower = FJXResults->Values.ApparentPower;
    B.ITestEff = FJXResults->Values.ITestEff;
    B.AmpCurrentEff = FJXResults->Values.AmpCurrentEff;
    PwrAmp.DoPowerAmpSuperVision(B);

    PwrAmpOnDuration = PwrAmp.OnDuration;
    PwrAmpLastOnTime = PwrAmp.LastOnTime;
}

} // namespace jx::instrument
