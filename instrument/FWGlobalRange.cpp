// Default sensor tables, the ranges sent to the unit and the automatic range of the data module.
#include "instrument/FWGlobal.h"

#include <cmath>

#include <QFileInfo>

#include "foundation/WinTools.h"
#include "platform/Clock.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;

namespace {
struct TShuntDef {
    const char16_t* Name;
    bool Active;
    double Gain, Shunt;
    int HwRange, HwGain;
};
const TShuntDef cRef6125[] = {{u"1    Ω (10-300mA)", false, 5, 1, 0, 0},
                              {u"150  Ω (0.75-10mA)", true, 1, 150, 0, 0},
                              {u"2200 Ω (20-75µA", true, 1, 2200, 0, 0},
                              {u"", false, 1, 1, 0, 0},
                              {u"", false, 1, 1, 0, 0}};
const TShuntDef cTest6125[] = {{u"0.022Ω (3-15A)", false, 5, 0.022, 0, 0},
                               {u"0.1  Ω (0.3-3A)", false, 5, 0.1, 0, 0},
                               {u"1    Ω (10-300mA)", false, 5, 1, 0, 0},
                               {u"150  Ω (0.75-10mA)", true, 1, 150, 0, 0},
                               {u"2200 Ω (20-75µA", true, 1, 2200, 0, 0}};
const TShuntDef cRefGen[] = {{u"1Ω 1x (3-15A)", false, 1, 1, 1, 0},     {u"1Ω 2x (3-15A)", false, 2, 1, 1, 1},
                             {u"1Ω 5x (3-15A)", false, 5, 1, 1, 2},     {u"1Ω10x (3-15A)", false, 10, 1, 1, 3},
                             {u"150Ω (0.75-10mA)", true, 1, 150, 2, 0}, {u"2200 Ω (20-75µA)", true, 1, 2200, 3, 0}};
const TShuntDef cTestGen[] = {{u"0.022Ω5x (3-15A)", false, 5, 0.022, 0, 0}, {u"1Ω 1x (3-15A)", false, 1, 1, 1, 0},
                              {u"1Ω 2x (3-15A)", false, 2, 1, 1, 1},        {u"1Ω 5x (3-15A)", false, 5, 1, 1, 2},
                              {u"1Ω10x (3-15A)", false, 10, 1, 1, 3},       {u"150Ω (0.75-10mA)", true, 1, 150, 2, 0},
                              {u"2200 Ω (20-75µA)", true, 1, 2200, 3, 0}};

template <size_t N>
void Fill(TCurrentSensor& S, const TShuntDef (&Defs)[N])
{
    S.Resize(int(N));
    for (size_t k = 0; k < N; ++k) {
        TShunt& Sh = *S.Shunts[k];
        Sh.SetVal(Defs[k].Active, QString::fromUtf16(Defs[k].Name), 0, 0, 0, Defs[k].Gain, Defs[k].Shunt);
        Sh.SetIdx(Defs[k].HwRange, TFWGains(Defs[k].HwGain));
        Sh.MaxPower = 0;
        Sh.LowLevelRange = 0;
    }
    static const double Gains[4] = {1, 2, 5, 10};
    for (size_t l = 0; l < S.Gains.size() && l < 4; ++l) {
        S.Gains[l]->SetVal(Gains[l], 1);
        // Each stage has its own code in the unit (the code SetHWRanges sends and the
        // status poll reads back); with one code for all, a gain the unit reports
        // could not be told apart and the program kept scaling with another stage.
        S.Gains[l]->SetIdx(0, TFWGains(l));
    }
    S.SetRsv(0.02);
    S.UpdateHighestPassiveShuntIdx();
    S.Publish();
}
} // namespace

void TFWGlobal::DefaultSensorValues(TResetSensorMode Mode, bool LoadDefault)
{
    const bool T6125 = FIs6125;
    auto ADC = [this] { return TADCScale{ADCFullScale(), ADCMaxVolt()}; };
    if (!FRef) {
        FRef = std::make_unique<TCurrentSensor>(QStringLiteral("Ref"), T6125 ? 5 : 6, 4);
        FRef->OnGetADCScale = ADC;
    }
    if (!FTest) {
        FTest = std::make_unique<TCurrentSensor>(QStringLiteral("Tst"), T6125 ? 5 : 7, 4);
        FTest->OnGetADCScale = ADC;
    }
    if (Mode == rsAll) {
        if (T6125) {
            Fill(*FRef, cRef6125);
            Fill(*FTest, cTest6125);
        } else {
            Fill(*FRef, cRefGen);
            Fill(*FTest, cTestGen);
        }
    }
    if (LoadDefault && QFileInfo::exists(FWUnit().DefaultCFGFileName)) {
        LoadDefaultSettings(true);
        return;
    }
    for (TCurrentSensor* S : {FRef.get(), FTest.get()}) {
        if (Mode == rsOnlyShunts)
            for (auto& Sh : S->Shunts)
                Sh->ResetFactors();
        if (Mode == rsOnlyGains)
            for (auto& G : S->Gains)
                G->ResetFactors();
        S->Publish();
    }
}

bool TFWGlobal::SetHWRanges()
{
    if (!FMeasDev)
        return false;
    // A range write notifies at once, and the notification takes the unit's gains back into the
    // range models: the wanted selection is fixed before anything is sent.
    const int RefShunt = FRef->ShuntIdx(), RefGain = FRef->GainIdx();
    const int TestShunt = FTest->ShuntIdx(), TestGain = FTest->GainIdx();
    const TShunt& RS = FRef->ShuntRec(RefShunt);
    const TShunt& TS = FTest->ShuntRec(TestShunt);
    bool Sent = false;
    const uint32_t Now = jx::platform::GetTickCount();
    if (RS.ShuntIdx != FMeasDev->RangeREF() || RS.GainIdx != FMeasDev->ShuntGainREF()) {
        FRange.AutoRangeTicks = Now;
        FMeasDev->SetShuntGainREF(RS.GainIdx);
        FMeasDev->SetRangeREF(RS.ShuntIdx);
        Sent = true;
    }
    if (int(FMeasDev->GainREF()) != RefGain) {
        FRange.AutoRangeTicks = Now;
        FMeasDev->SetGainREF(TFWGains(RefGain));
        Sent = true;
    }
    if (TS.ShuntIdx != FMeasDev->RangeDUT() || TS.GainIdx != FMeasDev->ShuntGainDUT()) {
        FRange.AutoRangeTicks = Now;
        FMeasDev->SetShuntGainDUT(TS.GainIdx);
        FMeasDev->SetRangeDUT(TS.ShuntIdx);
        Sent = true;
    }
    if (int(FMeasDev->GainDUT()) != TestGain) {
        FRange.AutoRangeTicks = Now;
        FMeasDev->SetGainDUT(TFWGains(TestGain));
        Sent = true;
    }
    // A change of the shunt gain alone is a range step as well: blocks measured
    // across it are not reported.
    if (Sent) {
        FMeasDev->SetIsRanging(true);
        NoteMeasChange();
    }
    FRef->SetShuntIdx(RefShunt);
    FRef->SetGainIdx(RefGain);
    FTest->SetShuntIdx(TestShunt);
    FTest->SetGainIdx(TestGain);
    if (Sent && FSim.FSimulation)
        SimulateRawData();
    return Sent;
}

void TFWGlobal::SetNoSignalCn()
{
    const RJXgDResults& v = FJXResults->Values;
    if (FNominalCapSwitch == capExtern) {
        TRunningAverage& F = *FJXResults->AvgFreq;
        F.ClearRange = 1e6;
        F.MinStdDev = 1e6;
        if (F.NrOfData != 10)
            F.SetNrOfData(10);
        if (F.Count > 3) {
            F.Calc();
            FRange.NoSignalCn = (F.StdDev > 5 && !(FSource.IsAutoVoltageActive && FIsZavra)) || v.IRefEff < MeasSet().NoSignalCnLevel;
        }
    } else if (FIsZavra)
        FRange.NoSignalCn = !(FIsHVOn && FMeasDev->DACAmplitude() != 0 && HasFrequency());
    else {
        // Both ways: a clipped or usable reference peak clears the flag, a peak that falls
        // below the no-signal level together with its current sets it again, so that a lost
        // reference is detected once more.
        const double FS = ADCFullScale();
        const double IRef = std::fabs(v.URefSensorEff1st) / (FRef->ActShunt() == 0 ? 1 : FRef->ActShunt());
        if (FRange.RefADCPeak >= FS - 1)
            FRange.NoSignalCn = false;
        else if (IRef < MeasSet().NoSignalCnLevel && FRange.RefADCPeak < FS * FRef->RangeLevelLow())
            FRange.NoSignalCn = true;
        else
            FRange.NoSignalCn = false;
    }
}

bool TFWGlobal::DoAutoRange()
{
    const uint32_t Now = jx::platform::GetTickCount();
    if (FRange.AutoRangeTicks == 0)
        FRange.AutoRangeTicks = Now;
    if (!FRange.EnableAutoRange || (!FSim.FSimulation && FSource.FOpMode != opMeasure)) {
        FRange.RefADCPeak = FRange.TestADCPeak = 0;
        return false;
    }
    if (FMeasDev->IsRanging() || FRange.RangeSkipCount < 0) {
        FRange.RefADCPeak = FRange.TestADCPeak = 0;
        ResetAverages();
        ++FRange.RangeSkipCount;
        return true;
    }
    const RJXgDResults& v = FJXResults->Values;
    const bool Overflow = IsOverflow();
    if (Overflow) {
        FRange.RefADCPeak = v.RefADCMax;
        FRange.TestADCPeak = v.TestADCMax;
    } else {
        FRange.RefADCPeak = (v.RefADCMax - v.RefADCMin) / 2;
        FRange.TestADCPeak = (v.TestADCMax - v.TestADCMin) / 2;
    }
    FRange.RangeChanged = false;
    const double FS = ADCFullScale();
    const double IRef = std::fabs(v.URefSensorEff1st) / (FRef->ActShunt() == 0 ? 1 : FRef->ActShunt());
    const double ITest = std::fabs(v.UTestSensorEff1st) / (FTest->ActShunt() == 0 ? 1 : FTest->ActShunt());
    // 6. Reference signal present?
    SetNoSignalCn();
    // 7. Reference input.
    const double RHigh = FS * FRef->RangeLevelHigh(), RLow = FS * FRef->RangeLevelLow();
    const bool RefClipped = FRange.RefADCPeak >= FS - 1;
    if (!FRange.NoSignalCn) {
        if (RHigh >= FRange.RefADCPeak) {
            if (RLow > FRange.RefADCPeak || IRef < 1e-4) {
                ++FRange.RefIncCount;
                if (!FRef->IsHighestSensitivity() && FRange.RefIncCount > 2)
                    FRange.RangeChanged = FRef->ADCFindRange(FRange.RefADCPeak, IRef);
            } else
                FRange.RefIncCount = 0;
        } else {
            FRange.RefIncCount = 0;
            FRange.RangeChanged = RefClipped ? FRef->DoLowerShunt() : FRef->ADCFindRange(FRange.RefADCPeak, IRef);
        }
        if (!FRange.RangeChanged)
            FRange.RangeChanged = FRef->CheckPower(IRef);
    } else if (FNominalCapSwitch == capExtern) {
        if (FRef->ShuntIdx() != FRef->HighestPassiveShuntIdx()) {
            FRef->SetShuntIdx(FRef->HighestPassiveShuntIdx());
            FMeasDev->SetShuntGainREF(FRef->ActShuntRec().GainIdx);
            FRange.RangeChanged = true;
        }
        FRange.RefIncCount = 0;
    }
    // 8. Test signal present?
    const double THigh = FS * FTest->RangeLevelHigh(), TLow = FS * FTest->RangeLevelLow();
    FRange.NoSignalCx = TLow > FRange.TestADCPeak && ITest < (MeasSet().CT_XEnable ? 2 : 1) * MeasSet().NoSignalCxLevel;
    // 9. Test input.
    const bool TestClipped = FRange.TestADCPeak >= FS - 1;
    const int LastGain = FTest->GainCount() - 1;
    auto ToShunt = [&](int s) {
        if (FTest->ShuntIdx() != s || FTest->GainIdx() != 0) {
            FTest->SetShuntIdx(s);
            FTest->SetGainIdx(0);
            FRange.RangeChanged = true;
        }
    };
    if (FRange.NoSignalCn && !OnNoiseCalibration() && FSource.FOpMode == opMeasure && !MeasSet().FreqFromTestSensor) {
        if (!FTest->IsLowestSensitivity()) {
            FTest->SetToLowestSensitivity();
            FRange.RangeChanged = true;
        }
        FRange.TestIncCount = 0;
    } else if ((FRange.NoSignalCn && !MeasSet().FreqFromTestSensor) || !FRange.NoSignalCx || FNominalCapSwitch == capCurrentBooster) {
        if (THigh >= FRange.TestADCPeak) {
            if (TLow > FRange.TestADCPeak || ITest < 1e-4) {
                ++FRange.TestIncCount;
                if (!FTest->IsHighestSensitivity() && FRange.TestIncCount > 2) {
                    if (FTest->ShuntIdx() < FTest->HighestPassiveShuntIdx() && FTest->GainIdx() == LastGain)
                        ToShunt(FTest->HighestPassiveShuntIdx());
                    else if (FTest->IsLowestSensitivity() && FTest->GainIdx() == LastGain)
                        ToShunt(FTest->ShuntIdx() + 1);
                    else if ((FRange.RangeChanged = FTest->ADCFindRange(FRange.TestADCPeak, ITest) || FRange.RangeChanged)) {
                        FCycle.DbgAutoRangeStr = jx::platform::Format(QStringLiteral("Test.ADCFindRanges %g %d %d"),
                                                               {ITest, FTest->ShuntIdx(), FTest->GainIdx()});
                        DbgLog(3, nullptr, FCycle.DbgAutoRangeStr);
                    }
                }
            } else
                FRange.TestIncCount = 0;
        } else {
            FRange.TestIncCount = 0;
            if (!TestClipped)
                FRange.RangeChanged = FTest->DoDecSensitivity() || FRange.RangeChanged;
            else if (FTest->ShuntIdx() > 0)
                ToShunt(FTest->ShuntIdx() - 1);
        }
        if (!FRange.RangeChanged)
            FRange.RangeChanged = FTest->CheckPower(ITest);
    } else {
        if (!FTest->IsHighestSensitivity() && (FTest->ShuntIdx() < FTest->HighestPassiveShuntIdx() || FRange.NoSignalCn))
            ToShunt(FTest->HighestPassiveShuntIdx());
        FRange.TestIncCount = 0;
    }
    // 10. Current comparator limit.
    if (MeasSet().CT_XEnable) {
        const int Last = FTest->ShuntCount() - 1;
        bool Limited = false;
        if (v.ITestEff > 2 || MeasSet().CT_XRatioLow == 5) {
            if (FTest->ShuntIdx() > Last - 2) {
                FTest->SetShuntIdx(std::max(0, Last - 2));
                Limited = true;
            }
        } else if (FTest->ShuntIdx() == Last) {
            FTest->SetShuntIdx(Last - 1);
            FTest->SetGainIdx(LastGain);
            Limited = true;
        }
        FRange.RangeChanged = FRange.RangeChanged || Limited;
    }
    // 11.
    if (!FRange.RangeChanged)
        FRange.RangeChanged = FRef->CheckIfHigherGainPossible(IRef);
    if (!FRange.RangeChanged)
        FRange.RangeChanged = FTest->CheckIfHigherGainPossible(ITest);
    // 12.
    if (FRange.RangeChanged) {
        FRange.RangeChanged = SetHWRanges();
        if (FRange.RangeChanged) {
            FRange.RangeSkipCount = -1;
            FRange.AutoRangeTicks = jx::platform::GetTickCount();
            FCycle.DbgAutoRangeStr = jx::platform::Format(
                QStringLiteral("AutoRange - %d %d %d -%g  %g  %d %d,  %d %d"),
                {int(FRange.NoSignalCn), int(FRange.NoSignalCx), int(Overflow), v.IRefEff, v.ITestEff, FRef->ShuntIdx(),
                 FRef->GainIdx(), FTest->ShuntIdx(), FTest->GainIdx()});
            DbgLog(3, nullptr, FCycle.DbgAutoRangeStr);
            ResetAverages();
            SettingsChanged(false, 0);
        }
    }
    return FRange.RangeChanged;
}

} // namespace jx::instrument
