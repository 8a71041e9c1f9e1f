// Start-up states of the measuring unit and the calibration check at their end.
#include "instrument/FWGlobal.h"

#include <cmath>

#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "instrument/JX61xxDevices.h"
#include "platform/DelphiFormat.h"

namespace jx::instrument {

using jx::platform::Format;

// Handles one start-up state per call and relies on being called again. States 1 to 3 mainly
// report progress; 4 starts the calibration check, 5 repeats until it passes or times out, 6
// switches to measuring and returns the state to 0.
void TFWGlobal::WMFWStartupState()
{
    if (FMain.StartupBusy() || !FMeasDev)
        return;
    // Keeps a nested call out until the flag is cleared at the end. A case must therefore leave
    // with break: a return would block all later calls.
    FMain.SetStartupBusy(true);
    // State 0 falls to the default branch, so a simulated unit skips the calibration check.
    if (FSim.Simulation())
        FMeasDev->SetStartupState(0);
    const QString Name = FWUnit().InstrumentName;
    switch (FMeasDev->StartupState()) {
    case 1:
        SetStartupMessage(Format(QStringLiteral("Waiting for %s .."), {Name}));
        break;
    case 2:
        SetStartupMessage(Format(QStringLiteral("Initialize %s .."), {Name}));
        FCycle.W.IsMeasuringStopped = false;
        break;
    case 3:
        SetStartupMessage(Format(QStringLiteral("Initialize %s Calibrator.."), {Name}));
        break;
    case 4:
        SetStartupMessage(QStringLiteral("Verify Calibration .."));
        FMeasDev->SetStartupState(5);
        SetStartupMessage(QStringLiteral("Applying Voltage 1.00 V.."));
        FMeasDev->SetStartupState(5);
        SetOpMode(opCalAC);
        FACSDev->SetDACVoltageEff(1.0);
        // The time base for state 5, whose limits of 4 and 10 seconds count from here.
        FMain.SetCalStartTicks(jx::platform::GetTickCount());
        break;
    case 5: {
        FACSDev->SetDACVoltageEff(1.0);
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100
        // gives 512 ms.
        const uint32_t t = jx::platform::GetTickCount() - FMain.CalStartTicks();
        const double URef = FRecords.FWorking->Values.URefSensorEff1st;
        const double UTest = FRecords.FWorking->Values.UTestSensorEff1st;
        bool Passed = false;
        if (t <= 4000) {
            SetStartupMessage(QStringLiteral("Applying Voltage ") + jx::foundation::FloatToStrFmt(0, 1, 3, UTest, false) +
                              QStringLiteral("V"));
            // With no reference signal yet, the output is lowered by 1 mV. The steps do not add
            // up, as each call sets 1.0 V again first.
            if (std::fabs(URef) <= 0.01)
                FACSDev->SetDACVoltageEff(FACSDev->GetDACVoltageEff() - 0.001);
        } else {
            // Without a usable reference signal the last stored difference is kept and shown.
            if (URef > 0.5)
                FMain.SetCalDiff(std::fabs(URef - UTest));
            const QString Ppm = jx::foundation::FloatToStrFmt(0, 1, 2, FMain.CalDiff() * 1e6, true);
            SetStartupMessage(QStringLiteral("Verify Calibration ..Diff ") + Ppm + QStringLiteral(" ppm"));
            // The difference is in volts and reads as ppm because 1 V is applied: 1.00000 V
            // against 1.00003 V gives 30 ppm and passes, while the limit is 50 ppm.
            if (URef > 0.5 && FMain.CalDiff() < 5e-05) {
                FMeasDev->SetStartupState(6);
                Passed = true;
                if (FWUnit().ProgramLog)
                    FWUnit().ProgramLog->WriteLog(Format(QStringLiteral("System calibrated %s ppm"), {Ppm}));
            }
        }
        // Between 4 and 10 seconds a missed limit is simply tried again at the next call. After
        // that the error is posted and start-up still goes on to state 6. Passed keeps a late
        // success from being reported as a failure too.
        if (t > 10000 && !Passed) {
            const QString Text = FMain.UserMode() == usrExpert
                                     ? QStringLiteral("System not calibrated !\r\nPlease use internal Calibration")
                                     : QStringLiteral("System not calibrated !\r\nPlease Contact ") + FMain.Options().SupportAddress;
            PostErrorMessage(Text, 0);
            FMeasDev->SetStartupState(6);
            if (FWUnit().ProgramLog)
                FWUnit().ProgramLog->WriteLog(
                    Format(QStringLiteral("System not calibrated %s ppm!"),
                           {jx::foundation::FloatToStrFmt(0, 1, 2, FMain.CalDiff() * 1e6, true)}));
        }
        jx::foundation::DebugFmt(QStringLiteral("%s %d"), {StartupMessage(), int(FMeasDev->DACAmplitude())});
        break;
    }
    // Reached after a passed and a timed-out check alike. SetOpMode sends the switch, connection
    // and ranges to the unit again, then the test voltage is taken away.
    case 6:
        SetOpMode(opMeasure);
        FACSDev->SetDACVoltageEff(0);
        if (FWinMsgList)
            FWinMsgList->PostNotifyAll(WM_STARTUP_FINISHED, 0, 0);
        // State 0 keeps this branch from running again at the next call.
        FMeasDev->SetStartupState(0);
        FRange.SetEnableAutoRange(true);
        FMeasDev->SetCalibrationDone(true);
        break;
    default:
        break;
    }
    FMain.SetStartupBusy(false);
}

} // namespace jx::instrument
