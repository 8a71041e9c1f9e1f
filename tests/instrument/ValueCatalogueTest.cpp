// The measured-value catalogue on a host of its own, without the data module:
// the entries of each model family and view, and the display query's gate.
#include "instrument/CurrentSensor.h"
#include "instrument/ValueCatalogue.h"

#include <gtest/gtest.h>

using namespace jx::instrument;
using namespace jx::signal;

namespace {

class TFakeCatalogueHost : public ICatalogueHost {
public:
    bool IsZavra() const override { return Zavra; }
    bool Is6085() const override { return Model6085; }
    bool Is6125() const override { return false; }
    bool ExpertView() const override { return Expert; }
    bool InService() const override { return false; }
    TJXResultsExt& ShownRecord() override { return Shown; }
    const TJXResultsExt& ReaderCopy() const override { return Shown; }
    double WorkingTemperatureCorrection() const override { return 1; }
    TMeasState ReadMeasState(const TJXResultsExt& R) const override { return R.MeasState; }
    bool UnitRanging() const override { return Ranging; }
    bool UnitGivesNoValue() const override { return NoValue; }
    TConnection ActConnection() const override { return cnUSTB; }
    TCapSwitch NominalCapSwitch() const override { return capIntern; }
    const TCalcSettings& CalcSettings() const override { return Settings; }
    const TCurrentSensor& RefSensor() const override { return Sensor; }
    const TCurrentSensor& TestSensor() const override { return Sensor; }
    double ADCFullScale() const override { return 8388608; }
    bool HasNoise() const override { return false; }
    int NrOfValids() const override { return 0; }

    bool Zavra = false, Model6085 = false, Expert = false, Ranging = false, NoValue = false;
    TJXResultsExt Shown;
    TCalcSettings Settings;
    TCurrentSensor Sensor{QStringLiteral("Ref"), 4, 3};
};

} // namespace

TEST(ValueCatalogue, EntriesFollowTheModelFamilyAndTheView)
{
    struct TCase {
        bool Zavra, Model6085, Expert;
        bool WantConnection, WantRatioError, WantPhiSensor;
        const char* WantUEff;
    };
    const TCase Cases[] = {
        {false, false, false, false, false, false, "U rms"},
        {true, false, false, true, false, false, "U rms"},
        {false, true, false, false, true, false, "IPX "},   // the 6085 measures on the primary current
        {false, false, true, false, false, true, "U rms"},
    };
    for (const TCase& C : Cases) {
        TFakeCatalogueHost H;
        H.Zavra = C.Zavra;
        H.Model6085 = C.Model6085;
        H.Expert = C.Expert;
        TValueCatalogue Cat(H);
        Cat.Init();
        const std::string Name = std::to_string(C.Zavra) + std::to_string(C.Model6085) + std::to_string(C.Expert);
        EXPECT_EQ(Cat.IndexOf(QStringLiteral("Connection")) >= 0, C.WantConnection) << Name;
        EXPECT_EQ(Cat.IndexOf(QStringLiteral("Ratio Error %")) >= 0, C.WantRatioError) << Name;
        EXPECT_EQ(Cat.IndexOf(QStringLiteral("Phi Sensor")) >= 0, C.WantPhiSensor) << Name;
        ASSERT_GE(Cat.UEffIdx(), 0) << Name;
        EXPECT_EQ(Cat.Caption(Cat.UEffIdx()), QString::fromLatin1(C.WantUEff)) << Name;
        EXPECT_EQ(Cat.Caption(Cat.IEffIdx()), QStringLiteral("Ix rms")) << Name;
        Cat.Free();
        EXPECT_EQ(Cat.Count(), 0) << Name;
    }
}

TEST(ValueCatalogue, TheDisplayQueryShowsOnlyWhatTheBlockAndTheUnitAllow)
{
    struct TCase {
        TMeasState State;
        bool Ranging, NoValue;
        TMeasValues Kind;
        const char* Want; // null: a number
    };
    const TCase Cases[] = {
        {msMeasurement, false, false, rlUEff, nullptr},
        {msTransition, false, false, rlUEff, " ... "},
        {msMeasurement, true, false, rlUEff, " ... "},     // the unit steps its ranges
        {msMeasurement, false, true, rlUEff, " -- "},      // no signal, or still starting up
        {msNoValue, false, false, rlUEff, " -- "},
        {msNoValue, false, false, rlConnection, "UST B"},  // a setting shows whatever the block is
    };
    for (const TCase& C : Cases) {
        TFakeCatalogueHost H;
        TValueCatalogue Cat(H);
        Cat.Init();
        H.Shown.MeasState = C.State;
        H.Shown.Values.UEff = 10000;
        H.Ranging = C.Ranging;
        H.NoValue = C.NoValue;
        QString Text;
        int FontSize = 0, Inv = -1;
        const double V = Cat.DisplayValue(Text, C.Kind, FontSize, Inv);
        const std::string Name = std::to_string(int(C.State)) + std::to_string(C.Ranging) + std::to_string(C.NoValue);
        if (C.Want) {
            EXPECT_EQ(Text, QString::fromLatin1(C.Want)) << Name;
        } else {
            EXPECT_DOUBLE_EQ(V, 10000) << Name;
            EXPECT_TRUE(Text.contains(u'V')) << Name << " " << Text.toStdString();
        }
        EXPECT_EQ(Inv, 0) << Name;
    }
}
