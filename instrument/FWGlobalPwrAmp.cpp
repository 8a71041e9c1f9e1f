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
        if (WinMsgList)
            WinMsgList->PostNotifyAll(Msg, 0, 0);
    };

    TPwrAmpBlock B;
    B.HVOn = IsHVOn;
    B.Valid = DataValid();
    B.Enabled = EnablePwrAmpSuperVision;
    B.ExternalACSource = ExternalACSource;
    B.MeasureOrSimulation = FOpMode == opMeasure || FSimulation;
    B.ResonatingInductance = ResonatingInductanceEnabled;
    B.ExpertMode = FUserMode == usrExpert;
    B.CurrentBooster = NominalCapSwitch == jx::signal::capCurrentBooster;
    B.SourceFrequency = ACSourceFrequency;
    B.ApparentPower = JXResults->Values.ApparentPower;
    B.ITestEff = JXResults->Values.ITestEff;
    B.AmpCurrentEff = JXResults->Values.AmpCurrentEff;
    PwrAmp.DoPowerAmpSuperVision(B);

    PwrAmpOnDuration = PwrAmp.OnDuration;
    PwrAmpLastOnTime = PwrAmp.LastOnTime;
}

} // namespace jx::instrument
