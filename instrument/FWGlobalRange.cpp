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
}
} // namespace

void TFWGlobal::DefaultSensorValues(TResetSensorMode Mode, bool LoadDefault)
{
    const bool T6125 = Is6125;
    auto ADC = [this] { return TADCScale{ADCFullScale(), ADCMaxVolt()}; };
    if (!Ref) {
        Ref = std::make_unique<TCurrentSensor>(QStringLiteral("Ref"), T6125 ? 5 : 6, 4);
        Ref->OnGetADCScale = ADC;
    }
    if (!Test) {
        Test = std::make_unique<TCurrentSensor>(QStringLiteral("Tst"), T6125 ? 5 : 7, 4);
        Test->OnGetADCScale = ADC;
    }
    if (Mode == rsAll) {
        if (T6125) {
            Fill(*Ref, cRef6125);
            Fill(*Test, cTest6125);
        } else {
            Fill(*Ref, cRefGen);
            Fill(*Test, cTestGen);
        }
    }
    if (LoadDefault && QFileInfo::exists(FWUnit().DefaultCFGFileName)) {
        LoadDefaultSettings(true);
        return;
    }
    for (TCurrentSensor* S : {Ref.get(), Test.get()}) {
        if (Mode == rsOnlyShunts)
            for (auto& Sh : S->Shunts)
                Sh->ResetFactors();
        if (Mode == rsOnlyGains)
            for (auto& G : S->Gains)
                G->ResetFactors();
    }
}

bool TFWGlobal::SetHWRanges()
{
    if (!Device)
        return false;
    // A range write notifies at once, and the notification takes the unit's gains back into the
    // range models: the wanted selection is fixed before anything is sent.
    const int RefShunt = Ref->ShuntIdx(), RefGain = Ref->GainIdx();
    const int TestShunt = Test->ShuntIdx(), TestGain = Test->GainIdx();
    const TShunt& RS = *Ref->Shunts[size_t(RefShunt)];
    const TShunt& TS = *Test->Shunts[size_t(TestShunt)];
    bool Sent = false;
    const uint32_t Now = jx::platform::GetTickCount();
    if (RS.ShuntIdx != Device->RangeREF() || RS.GainIdx != Device->ShuntGainREF()) {
        AutoRangeTicks = Now;
        Device->SetShuntGainREF(RS.GainIdx);
        Device->SetRangeREF(RS.ShuntIdx);
        Sent = true;
    }
    if (int(Device->GainREF()) != RefGain) {
        AutoRangeTicks = Now;
        Device->SetGainREF(TFWGains(RefGain));
        Sent = true;
    }
    if (TS.ShuntIdx != Device->RangeDUT() || TS.GainIdx != Device->ShuntGainDUT()) {
        AutoRangeTicks = Now;
        Device->SetShuntGainDUT(TS.GainIdx);
        Device->SetRangeDUT(TS.ShuntIdx);
        Sent = true;
    }
    if (int(Device->GainDUT()) != TestGain) {
        AutoRangeTicks = Now;
        Device->SetGainDUT(TFWGains(TestGain));
        Sent = true;
    }
    // A change of the shunt gain alone is a range step as well: blocks measured
    // across it are not reported.
    if (Sent)
        Device->SetIsRanging(true);
    Ref->SetShuntIdx(RefShunt);
    Ref->SetGainIdx(RefGain);
    Test->SetShuntIdx(TestShunt);
    Test->SetGainIdx(TestGain);
    if (Sent && FSimulation)
        SimulateRawData();
    return Sent;
}

void TFWGlobal::SetNoSignalCn()
{
    const RJXgDResults& v = JXResults->Values;
    if (NominalCapSwitch == capExtern) {
        TRunningAverage& F = *JXResults->AvgFreq;
        F.ClearRange = 1e6;
        F.MinStdDev = 1e6;
        if (F.NrOfData != 10)
            F.SetNrOfData(10);
        if (F.Count > 3) {
            F.Calc();
            NoSignalCn = (F.StdDev > 5 && !(IsAutoVoltageActive && IsZavra)) || v.IRefEff < NoSignalCnLevel;
        }
    } else if (IsZavra)
        NoSignalCn = !(IsHVOn && Device->DACAmplitude() != 0 && HasFrequency());
    else {
        // Both ways: a clipped or usable reference peak clears the flag, a peak that falls
        // below the no-signal level together with its current sets it again, so that a lost
        // reference is detected once more.
        const double FS = ADCFullScale();
        const double IRef = std::fabs(v.URefSensorEff1st) / (Ref->ActShunt() == 0 ? 1 : Ref->ActShunt());
        if (RefADCPeak >= FS - 1)
            NoSignalCn = false;
        else if (IRef < NoSignalCnLevel && RefADCPeak < FS * Ref->AutoRangeLevelLow)
            NoSignalCn = true;
        else
            NoSignalCn = false;
    }
}

bool TFWGlobal::DoAutoRange()
{
    const uint32_t Now = jx::platform::GetTickCount();
    if (AutoRangeTicks == 0)
        AutoRangeTicks = Now;
    if (!EnableAutoRange || (!FSimulation && FOpMode != opMeasure)) {
        RefADCPeak = TestADCPeak = 0;
        return false;
    }
    if (Device->IsRanging() || RangeSkipCount < 0) {
        RefADCPeak = TestADCPeak = 0;
        ResetAverages();
        ++RangeSkipCount;
        return true;
    }
    const RJXgDResults& v = JXResults->Values;
    const bool Overflow = IsOverflow();
    if (Overflow) {
        RefADCPeak = v.RefADCMax;
        TestADCPeak = v.TestADCMax;
    } else {
        RefADCPeak = (v.RefADCMax - v.RefADCMin) / 2;
        TestADCPeak = (v.TestADCMax - v.TestADCMin) / 2;
    }
    RangeChanged = false;
    const double FS = ADCFullScale();
    const double IRef = std::fabs(v.URefSensorEff1st) / (Ref->ActShunt() == 0 ? 1 : Ref->ActShunt());
    const double ITest = std::fabs(v.UTestSensorEff1st) / (Test->ActShunt() == 0 ? 1 : Test->ActShunt());
    // 6. Reference signal present?
    SetNoSignalCn();
    // 7. Reference input.
    const double RHigh = FS * Ref->AutoRangeLevelHigh, RLow = FS * Ref->AutoRangeLevelLow;
    const bool RefClipped = RefADCPeak >= FS - 1;
    if (!NoSignalCn) {
        if (RHigh >= RefADCPeak) {
            if (RLow > RefADCPeak || IRef < 1e-4) {
                ++RefIncCount;
                if (!Ref->IsHighestSensitivity() && RefIncCount > 2)
                    RangeChanged = Ref->ADCFindRange(RefADCPeak, IRef);
            } else
                RefIncCount = 0;
        } else {
            RefIncCount = 0;
            RangeChanged = RefClipped ? Ref->DoLowerShunt() : Ref->ADCFindRange(RefADCPeak, IRef);
        }
        if (!RangeChanged)
            RangeChanged = Ref->CheckPower(IRef);
    } else if (NominalCapSwitch == capExtern) {
        if (Ref->ShuntIdx() != Ref->HighestPassiveShuntIdx()) {
            Ref->SetShuntIdx(Ref->HighestPassiveShuntIdx());
            Device->SetShuntGainREF(Ref->ActShuntRec().GainIdx);
            RangeChanged = true;
        }
        RefIncCount = 0;
    }
    // 8. Test signal present?
    const double THigh = FS * Test->AutoRangeLevelHigh, TLow = FS * Test->AutoRangeLevelLow;
    NoSignalCx = TLow > TestADCPeak && ITest < (MeasSet().CT_XEnable ? 2 : 1) * NoSignalCxLevel;
    // 9. Test input.
    const bool TestClipped = TestADCPeak >= FS - 1;
    const int LastGain = int(Test->Gains.size()) - 1;
    auto ToShunt = [&](int s) {
        if (Test->ShuntIdx() != s || Test->GainIdx() != 0) {
            Test->SetShuntIdx(s);
            Test->SetGainIdx(0);
            RangeChanged = true;
        }
    };
    if (NoSignalCn && !OnNoiseCalibration() && FOpMode == opMeasure && !MeasSet().FreqFromTestSensor) {
        if (!Test->IsLowestSensitivity()) {
            Test->SetToLowestSensitivity();
            RangeChanged = true;
        }
        TestIncCount = 0;
    } else if ((NoSignalCn && !MeasSet().FreqFromTestSensor) || !NoSignalCx || NominalCapSwitch == capCurrentBooster) {
        if (THigh >= TestADCPeak) {
            if (TLow > TestADCPeak || ITest < 1e-4) {
                ++TestIncCount;
                if (!Test->IsHighestSensitivity() && TestIncCount > 2) {
                    if (Test->ShuntIdx() < Test->HighestPassiveShuntIdx() && Test->GainIdx() == LastGain)
                        ToShunt(Test->HighestPassiveShuntIdx());
                    else if (Test->IsLowestSensitivity() && Test->GainIdx() == LastGain)
                        ToShunt(Test->ShuntIdx() + 1);
                    else if ((RangeChanged = Test->ADCFindRange(TestADCPeak, ITest) || RangeChanged)) {
                        DbgAutoRangeStr = jx::platform::Format(QStringLiteral("Test.ADCFindRanges %g %d %d"),
                                                               {ITest, Test->ShuntIdx(), Test->GainIdx()});
                        DbgLog(3, nullptr, DbgAutoRangeStr);
                    }
                }
            } else
                TestIncCount = 0;
        } else {
            TestIncCount = 0;
            if (!TestClipped)
                RangeChanged = Test->DoDecSensitivity() || RangeChanged;
            else if (Test->ShuntIdx() > 0)
                ToShunt(Test->ShuntIdx() - 1);
        }
        if (!RangeChanged)
            RangeChanged = Test->CheckPower(ITest);
    } else {
        if (!Test->IsHighestSensitivity() && (Test->ShuntIdx() < Test->HighestPassiveShuntIdx() || NoSignalCn))
            ToShunt(Test->HighestPassiveShuntIdx());
        TestIncCount = 0;
    }
    // 10. Current comparator limit.
    if (MeasSet().CT_XEnable) {
        const int Last = int(Test->Shunts.size()) - 1;
        bool Limited = false;
        if (v.ITestEff > 2 || MeasSet().CT_XRatioLow == 5) {
            if (Test->ShuntIdx() > Last - 2) {
                Test->SetShuntIdx(std::max(0, Last - 2));
                Limited = true;
            }
        } else if (Test->ShuntIdx() == Last) {
            Test->SetShuntIdx(Last - 1);
            Test->SetGainIdx(LastGain);
            Limited = true;
        }
        RangeChanged = RangeChanged || Limited;
    }
    // 11.
    if (!RangeChanged)
        RangeChanged = Ref->CheckIfHigherGainPossible(IRef);
    if (!RangeChanged)
        RangeChanged = Test->CheckIfHigherGainPossible(ITest);
    // 12.
    if (RangeChanged) {
        RangeChanged = SetHWRanges();
        if (RangeChanged) {
            RangeSkipCount = -1;
            AutoRangeTicks = jx::platform::GetTickCount();
            DbgAutoRangeStr = jx::platform::Format(
                QStringLiteral("AutoRange - %d %d %d -%g  %g  %d %d,  %d %d"),
                {int(NoSignalCn), int(NoSignalCx), int(Overflow), v.IRefEff, v.ITestEff, Ref->ShuntIdx(),
                 Ref->GainIdx(), Test->ShuntIdx(), Test->GainIdx()});
            DbgLog(3, nullptr, DbgAutoRangeStr);
            ResetAverages();
            SettingsChanged(false, 0);
        }
    }
    return RangeChanged;
}

} // namespace jx::instrument
