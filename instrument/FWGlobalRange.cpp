// Default sensor tables of the data module, and the link through which the ranging
// (Ranging.h) reaches the rest of the module.
#include "instrument/FWGlobalLinks.h"

#include <cmath>

#include <QFileInfo>

#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "signal/RunningAverage.h"
#include "instrument/CurrentSensor.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;

namespace {
// One row of a default table. Fill passes Active, Name, Gain and Shunt to SetVal, and HwRange and
// HwGain to SetIdx. A row's position in its table becomes its shunt index in the sensor, so
// inserting or reordering rows changes what a stored index refers to.
struct TShuntDef {
    const char16_t* Name;
    bool Active;
    double Gain, Shunt;
    int HwRange, HwGain;
};
// The two unnamed, inactive rows bring this table to five entries, the length of cTest6125 and the
// size both 6125 sensors are created with. Their shunt and gain of 1 keep the factors from being
// zero.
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
// The first four rows are one shunt under HwRange 1, told apart by HwGain: codes 0, 1, 2 and 3
// stand for gains 1, 2, 5 and 10, the same pairing Fill gives the sensor's own gain stages.
const TShuntDef cRefGen[] = {{u"1Ω 1x (3-15A)", false, 1, 1, 1, 0},     {u"1Ω 2x (3-15A)", false, 2, 1, 1, 1},
                             {u"1Ω 5x (3-15A)", false, 5, 1, 1, 2},     {u"1Ω10x (3-15A)", false, 10, 1, 1, 3},
                             {u"150Ω (0.75-10mA)", true, 1, 150, 2, 0}, {u"2200 Ω (20-75µA)", true, 1, 2200, 3, 0}};
// The extra 0.022 Ω row in front shifts the others by one against cRefGen: the 150 Ω shunt is
// index 4 there and 5 here, while its HwRange is 2 in both. Indices of the two sensors are
// therefore not interchangeable, but the range codes are.
const TShuntDef cTestGen[] = {{u"0.022Ω5x (3-15A)", false, 5, 0.022, 0, 0}, {u"1Ω 1x (3-15A)", false, 1, 1, 1, 0},
                              {u"1Ω 2x (3-15A)", false, 2, 1, 1, 1},        {u"1Ω 5x (3-15A)", false, 5, 1, 1, 2},
                              {u"1Ω10x (3-15A)", false, 10, 1, 1, 3},       {u"150Ω (0.75-10mA)", true, 1, 150, 2, 0},
                              {u"2200 Ω (20-75µA)", true, 1, 2200, 3, 0}};

// N is deduced from the array, so the length of a table alone decides how many shunts the sensor
// gets.
template <size_t N>
void Fill(TCurrentSensor& S, const TShuntDef (&Defs)[N])
{
    // Must come before the loop, which dereferences S.Shunts[k] up to N - 1.
    S.Resize(int(N));
    for (size_t k = 0; k < N; ++k) {
        TShunt& Sh = *S.Shunts[k];
        Sh.SetVal(Defs[k].Active, QString::fromUtf16(Defs[k].Name), 0, 0, 0, Defs[k].Gain, Defs[k].Shunt);
        Sh.SetIdx(Defs[k].HwRange, TFWGains(Defs[k].HwGain));
        Sh.MaxPower = 0;
        Sh.LowLevelRange = 0;
    }
    static const double Gains[4] = {1, 2, 5, 10};
    // Bounded by the sensor's own stages as well as by the four values; stages beyond the fourth
    // would keep what they had.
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

// Works in three steps: create the sensors if they are missing, refill them from the tables for
// rsAll, then either load the default settings file or reset the factors that the mode names.
void TFWGlobal::DefaultSensorValues(TResetSensorMode Mode, bool LoadDefault)
{
    const bool T6125 = Is6125();
    // Evaluated at each request, so a sensor gets the full scale and voltage of that moment and
    // not those at its creation. It captures the module, which owns both sensors.
    auto ADC = [this] { return TADCScale{ADCFullScale(), ADCMaxVolt()}; };
    // Later calls keep the existing object, so references handed out by the links stay valid. The
    // sizes equal the table lengths, since a mode other than rsAll does not run Fill.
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
    // The file is loaded on top of the tables filled above, and the return skips the factor resets
    // below. If the file is absent, a requested load falls through to those resets.
    if (LoadDefault && QFileInfo::exists(FWUnit().DefaultCFGFileName)) {
        FFiles.LoadDefaultSettings(true);
        return;
    }
    // After rsAll neither condition in the loop holds, so the sensors are only published once
    // more.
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

// ---- the ranging's view of the module -----------------------------------------------------------

class TFWGlobal::TLinks::TRangeLink final : public IRangingHost {
public:
    explicit TRangeLink(TFWGlobal& AOwner) : G(AOwner) {}
    // Can be null, as the module's own tests of FMeasDev show; a caller has to check it.
    T61xxDeviceAbstract* MeasDevice() const override { return G.FMeasDev; }
    // Dereferenced without a test: DefaultSensorValues must have created both sensors before the
    // ranging asks for them.
    TCurrentSensor& Ref() const override { return *G.FRef; }
    TCurrentSensor& Test() const override { return *G.FTest; }
    bool Simulation() const override { return G.FSim.Simulation(); }
    bool IsZavra() const override { return G.IsZavra(); }
    bool IsHVOn() const override { return G.FIsHVOn; }
    TFWOPMode OpMode() const override { return G.FSource.OpMode(); }
    bool IsAutoVoltageActive() const override { return G.FSource.IsAutoVoltageActive(); }
    TCapSwitch NominalCapSwitch() const override { return G.FNominalCapSwitch; }
    const TFWMeasSettings& MeasSet() const override { return G.MeasSet(); }
    // A reference into the working record and not a copy, so its values change when the next block
    // is calculated.
    const RJXgDResults& Block() const override { return G.FRecords.FWorking->Values; }
    TRunningAverage& FrequencyAverage() override { return *G.FRecords.FWorking->AvgFreq; }
    double ADCFullScale() const override { return G.ADCFullScale(); }
    bool IsOverflow() override { return G.IsOverflow(); }
    bool HasFrequency() const override { return G.FProcessing.HasFrequency(); }
    bool OnNoiseCalibration() const override { return G.OnNoiseCalibration(); }
    void NoteMeasChange() override { G.NoteMeasChange(); }
    void SettingsChanged(bool Storing, uint16_t LParam) override { G.SettingsChanged(Storing, LParam); }
    void ResetAverages() override { G.ResetAverages(); }
    void Resimulate() override { G.SimulateRawData(); }
    void SetDbgAutoRangeStr(const QString& AText) override { G.FCycle.W.DbgAutoRangeStr = AText; }

private:
    TFWGlobal& G;
};

// The link only borrows the module through a reference and must not outlive it.
std::unique_ptr<IRangingHost> TFWGlobal::TLinks::MakeRangeLink(TFWGlobal& G)
{
    return std::make_unique<TRangeLink>(G);
}

} // namespace jx::instrument
