// The automatic range of the two inputs and the ranges sent to the unit.
#include "instrument/Ranging.h"

#include <cmath>

#include "foundation/WinTools.h"
#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "signal/RunningAverage.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;

bool TRanging::SetHWRanges()
{
    T61xxDeviceAbstract* const Dev = FHost.MeasDevice();
    if (!Dev)
        return false;
    TCurrentSensor& Ref = FHost.Ref();
    TCurrentSensor& Test = FHost.Test();
    // A range write notifies at once, and the notification takes the unit's gains back into the
    // range models: the wanted selection is fixed before anything is sent.
    const int RefShunt = Ref.ShuntIdx(), RefGain = Ref.GainIdx();
    const int TestShunt = Test.ShuntIdx(), TestGain = Test.GainIdx();
    const TShunt& RS = Ref.ShuntRec(RefShunt);
    const TShunt& TS = Test.ShuntRec(TestShunt);
    bool Sent = false;
    const uint32_t Now = jx::platform::GetTickCount();
    if (RS.ShuntIdx != Dev->RangeREF() || RS.GainIdx != Dev->ShuntGainREF()) {
        FAutoRangeTicks = Now;
        Dev->SetShuntGainREF(RS.GainIdx);
        Dev->SetRangeREF(RS.ShuntIdx);
        Sent = true;
    }
    if (int(Dev->GainREF()) != RefGain) {
        FAutoRangeTicks = Now;
        Dev->SetGainREF(TFWGains(RefGain));
        Sent = true;
    }
    if (TS.ShuntIdx != Dev->RangeDUT() || TS.GainIdx != Dev->ShuntGainDUT()) {
        FAutoRangeTicks = Now;
        Dev->SetShuntGainDUT(TS.GainIdx);
        Dev->SetRangeDUT(TS.ShuntIdx);
        Sent = true;
    }
    if (int(Dev->GainDUT()) != TestGain) {
        FAutoRangeTicks = Now;
        Dev->SetGainDUT(TFWGains(TestGain));
        Sent = true;
    }
    // A change of the shunt gain alone is a range step as well: blocks measured
    // across it are not reported.
    if (Sent) {
        Dev->SetIsRanging(true);
        FHost.NoteMeasChange();
    }
    Ref.SetShuntIdx(RefShunt);
    Ref.SetGainIdx(RefGain);
    Test.SetShuntIdx(TestShunt);
    Test.SetGainIdx(TestGain);
    if (Sent && FHost.Simulation())
        FHost.Resimulate();
    return Sent;
}

void TRanging::DetectNoSignalCn()
{
    const RJXgDResults& v = FHost.Block();
    TCurrentSensor& Ref = FHost.Ref();
    if (FHost.NominalCapSwitch() == capExtern) {
        TRunningAverage& F = FHost.FrequencyAverage();
        F.ClearRange = 1e6;
        F.MinStdDev = 1e6;
        if (F.NrOfData != 10)
            F.SetNrOfData(10);
        if (F.Count > 3) {
            F.Calc();
            FNoSignalCn = (F.StdDev > 5 && !(FHost.IsAutoVoltageActive() && FHost.IsZavra())) || v.IRefEff < FHost.MeasSet().NoSignalCnLevel;
        }
    } else if (FHost.IsZavra())
        FNoSignalCn = !(FHost.IsHVOn() && FHost.MeasDevice()->DACAmplitude() != 0 && FHost.HasFrequency());
    else {
        // Both ways: a clipped or usable reference peak clears the flag, a peak that falls
        // below the no-signal level together with its current sets it again, so that a lost
        // reference is detected once more.
        const double FS = FHost.ADCFullScale();
        const double IRef = std::fabs(v.URefSensorEff1st) / (Ref.ActShunt() == 0 ? 1 : Ref.ActShunt());
        if (FRefADCPeak >= FS - 1)
            FNoSignalCn = false;
        else if (IRef < FHost.MeasSet().NoSignalCnLevel && FRefADCPeak < FS * Ref.RangeLevelLow())
            FNoSignalCn = true;
        else
            FNoSignalCn = false;
    }
}

bool TRanging::DoAutoRange()
{
    const uint32_t Now = jx::platform::GetTickCount();
    if (FAutoRangeTicks == 0)
        FAutoRangeTicks = Now;
    if (!FEnableAutoRange || (!FHost.Simulation() && FHost.OpMode() != opMeasure)) {
        FRefADCPeak = FTestADCPeak = 0;
        return false;
    }
    if (FHost.MeasDevice()->IsRanging() || FRangeSkipCount < 0) {
        FRefADCPeak = FTestADCPeak = 0;
        FHost.ResetAverages();
        ++FRangeSkipCount;
        return true;
    }
    const RJXgDResults& v = FHost.Block();
    TCurrentSensor& Ref = FHost.Ref();
    TCurrentSensor& Test = FHost.Test();
    const bool Overflow = FHost.IsOverflow();
    if (Overflow) {
        // The overdriven side decides: a block may be driven past either end of the range.
        FRefADCPeak = ADCPeakMagnitude(v.RefADCMax, v.RefADCMin);
        FTestADCPeak = ADCPeakMagnitude(v.TestADCMax, v.TestADCMin);
    } else {
        FRefADCPeak = (v.RefADCMax - v.RefADCMin) / 2;
        FTestADCPeak = (v.TestADCMax - v.TestADCMin) / 2;
    }
    FRangeChanged = false;
    const double FS = FHost.ADCFullScale();
    const double IRef = std::fabs(v.URefSensorEff1st) / (Ref.ActShunt() == 0 ? 1 : Ref.ActShunt());
    const double ITest = std::fabs(v.UTestSensorEff1st) / (Test.ActShunt() == 0 ? 1 : Test.ActShunt());
    // 6. Reference signal present?
    DetectNoSignalCn();
    // 7. Reference input.
    const double RHigh = FS * Ref.RangeLevelHigh(), RLow = FS * Ref.RangeLevelLow();
    const bool RefClipped = FRefADCPeak >= FS - 1;
    if (!FNoSignalCn) {
        if (RHigh >= FRefADCPeak) {
            if (RLow > FRefADCPeak || IRef < 1e-4) {
                ++FRefIncCount;
                if (!Ref.IsHighestSensitivity() && FRefIncCount > 2)
                    FRangeChanged = Ref.ADCFindRange(FRefADCPeak, IRef);
            } else
                FRefIncCount = 0;
        } else {
            FRefIncCount = 0;
            FRangeChanged = RefClipped ? Ref.DoLowerShunt() : Ref.ADCFindRange(FRefADCPeak, IRef);
        }
        if (!FRangeChanged)
            FRangeChanged = Ref.CheckPower(IRef);
    } else if (FHost.NominalCapSwitch() == capExtern) {
        if (Ref.ShuntIdx() != Ref.HighestPassiveShuntIdx()) {
            Ref.SetShuntIdx(Ref.HighestPassiveShuntIdx());
            FHost.MeasDevice()->SetShuntGainREF(Ref.ActShuntRec().GainIdx);
            FRangeChanged = true;
        }
        FRefIncCount = 0;
    }
    // 8. Test signal present?
    const double THigh = FS * Test.RangeLevelHigh(), TLow = FS * Test.RangeLevelLow();
    FNoSignalCx = TLow > FTestADCPeak && ITest < (FHost.MeasSet().CT_XEnable ? 2 : 1) * FHost.MeasSet().NoSignalCxLevel;
    // 9. Test input.
    const bool TestClipped = FTestADCPeak >= FS - 1;
    const int LastGain = Test.GainCount() - 1;
    auto ToShunt = [&](int s) {
        if (Test.ShuntIdx() != s || Test.GainIdx() != 0) {
            Test.SetShuntIdx(s);
            Test.SetGainIdx(0);
            FRangeChanged = true;
        }
    };
    if (FNoSignalCn && !FHost.OnNoiseCalibration() && FHost.OpMode() == opMeasure && !FHost.MeasSet().FreqFromTestSensor) {
        if (!Test.IsLowestSensitivity()) {
            Test.SetToLowestSensitivity();
            FRangeChanged = true;
        }
        FTestIncCount = 0;
    } else if ((FNoSignalCn && !FHost.MeasSet().FreqFromTestSensor) || !FNoSignalCx || FHost.NominalCapSwitch() == capCurrentBooster) {
        if (THigh >= FTestADCPeak) {
            if (TLow > FTestADCPeak || ITest < 1e-4) {
                ++FTestIncCount;
                if (!Test.IsHighestSensitivity() && FTestIncCount > 2) {
                    if (Test.ShuntIdx() < Test.HighestPassiveShuntIdx() && Test.GainIdx() == LastGain)
                        ToShunt(Test.HighestPassiveShuntIdx());
                    else if (Test.IsLowestSensitivity() && Test.GainIdx() == LastGain)
                        ToShunt(Test.ShuntIdx() + 1);
                    else if ((FRangeChanged = Test.ADCFindRange(FTestADCPeak, ITest) || FRangeChanged)) {
                        const QString Text = jx::platform::Format(QStringLiteral("Test.ADCFindRanges %g %d %d"),
                                                                  {ITest, Test.ShuntIdx(), Test.GainIdx()});
                        FHost.SetDbgAutoRangeStr(Text);
                        DbgLog(3, nullptr, Text);
                    }
                }
            } else
                FTestIncCount = 0;
        } else {
            FTestIncCount = 0;
            if (!TestClipped)
                FRangeChanged = Test.DoDecSensitivity() || FRangeChanged;
            else if (Test.ShuntIdx() > 0)
                ToShunt(Test.ShuntIdx() - 1);
        }
        if (!FRangeChanged)
            FRangeChanged = Test.CheckPower(ITest);
    } else {
        if (!Test.IsHighestSensitivity() && (Test.ShuntIdx() < Test.HighestPassiveShuntIdx() || FNoSignalCn))
            ToShunt(Test.HighestPassiveShuntIdx());
        FTestIncCount = 0;
    }
    // 10. Current comparator limit.
    if (FHost.MeasSet().CT_XEnable) {
        const int Last = Test.ShuntCount() - 1;
        bool Limited = false;
        if (v.ITestEff > 2 || FHost.MeasSet().CT_XRatioLow == 5) {
            if (Test.ShuntIdx() > Last - 2) {
                Test.SetShuntIdx(std::max(0, Last - 2));
                Limited = true;
            }
        } else if (Test.ShuntIdx() == Last) {
            Test.SetShuntIdx(Last - 1);
            Test.SetGainIdx(LastGain);
            Limited = true;
        }
        FRangeChanged = FRangeChanged || Limited;
    }
    // 11.
    if (!FRangeChanged)
        FRangeChanged = Ref.CheckIfHigherGainPossible(IRef);
    if (!FRangeChanged)
        FRangeChanged = Test.CheckIfHigherGainPossible(ITest);
    // 12.
    if (FRangeChanged) {
        FRangeChanged = SetHWRanges();
        if (FRangeChanged) {
            FRangeSkipCount = -1;
            FAutoRangeTicks = jx::platform::GetTickCount();
            const QString Text = jx::platform::Format(
                QStringLiteral("AutoRange - %d %d %d -%g  %g  %d %d,  %d %d"),
                {int(FNoSignalCn), int(FNoSignalCx), int(Overflow), v.IRefEff, v.ITestEff, Ref.ShuntIdx(),
                 Ref.GainIdx(), Test.ShuntIdx(), Test.GainIdx()});
            FHost.SetDbgAutoRangeStr(Text);
            DbgLog(3, nullptr, Text);
            FHost.ResetAverages();
            FHost.SettingsChanged(false, 0);
        }
    }
    return FRangeChanged;
}

} // namespace jx::instrument
