// Power-amplifier supervision of the data module: feeds the supervision with the previous
// block's results and carries its decisions to the source and the windows.
#include "instrument/FWGlobal.h"

namespace jx::instrument {

// The supervision object is refilled from FCycle.W at each call, and its on-duration and last
// on-time are copied back afterwards, so FCycle.W carries them from block to block. Error is not
// copied back: a change leaves through OnSetError.
void TFWGlobal::DoPowerAmpSuperVision()
{
    FCycle.W.PwrAmp.Error = FCycle.W.PwrAmpSuperVisionError;
    FCycle.W.PwrAmp.OnDuration = FCycle.W.PwrAmpOnDuration;
    FCycle.W.PwrAmp.OffDuration = MeasSet().PwrAmpOffDuration;
    FCycle.W.PwrAmp.LastOnTime = FCycle.W.PwrAmpLastOnTime;
    // The callbacks have to be set before the supervision runs below, since its decisions reach
    // the module through them.
    FCycle.W.PwrAmp.OnSetError = [this](TPwrAmpErrorStates V) { SetPwrAmpSuperVisionError(V); };
    FCycle.W.PwrAmp.OnSetMaxACVoltage = [this](double V) { FSource.SetMaxACVoltage(V); };
    FCycle.W.PwrAmp.OnSetHVOff = [this] { SetHVOff(); };
    FCycle.W.PwrAmp.OnPostAll = [this](uint32_t Msg) {
        if (FWinMsgList)
            FWinMsgList->PostNotifyAll(Msg, 0, 0);
    };

    TPwrAmpBlock B;
    B.HVOn = FIsHVOn;
    B.Valid = DataValid();
    B.Enabled = MeasSet().EnablePwrAmpSuperVision;
    B.ExternalACSource = FExternalACSource;
    // Simulation counts in any operating mode: with OpMode other than opMeasure and Simulation()
    // true, the result is still true.
    B.MeasureOrSimulation = FSource.OpMode() == opMeasure || FSim.Simulation();
    B.ResonatingInductance = FSource.ResonatingInductanceEnabled();
    B.ExpertMode = FMain.UserMode() == usrExpert;
    B.CurrentBooster = FNominalCapSwitch == jx::signal::capCurrentBooster;
    B.SourceFrequency = FSource.ACSourceFrequency();
    B.ApparentPower = FRecords.FWorking->Values.ApparentPower;
    B.ITestEff = FRecords.FWorking->Values.ITestEff;
    B.AmpCurrentEff = FRecords.FWorking->Values.AmpCurrentEff;
    FCycle.W.PwrAmp.DoPowerAmpSuperVision(B);

    // OffDuration is left out, as it is read afresh from the settings at the next call.
    FCycle.W.PwrAmpOnDuration = FCycle.W.PwrAmp.OnDuration;
    FCycle.W.PwrAmpLastOnTime = FCycle.W.PwrAmp.LastOnTime;
}

} // namespace jx::instrument
