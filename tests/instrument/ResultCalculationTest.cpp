// Result calculation against closed-form circuit values, on blocks synthesised here: a
// reference current through Cn and a test current through the test object (and its cable).
#include "tests/instrument/InstrumentFixture.h"
#include "instrument/CurrentSensor.h"
#include "tests/support/ResultsRecordsSeam.h"
#include "tests/support/CycleStateSeam.h"

#include <cmath>
#include <complex>

namespace jx::instrument::test {

using namespace jx::signal;
using Cplx = std::complex<double>;

// Turns complex circuit values into two channels of converter counts, runs the calculation on them
// and compares the figures left in the working record with the closed form. Setup comes first, as
// it creates the instrument and sets the shunts and Cn that Block assumes. Block then fills and
// scales the extracted data, and Run calculates on it; settings that a test changes go in before
// the calculation. The last two tests create the instrument themselves: one feeds plain voltages
// to check the gain stages, the other fills two records by hand to see which one is displayed.
class ResultCalculation : public TInstrumentFixture {
protected:
    static constexpr double F = 50, U = 1000, Cn = 1e-10;

    TFWGlobal& Setup(const QStringList& Args = {"/SIM"})
    {
        TFWGlobal& G = Create(Args);
        G.MeasSettings().SetCapSwitch(capIntern);
        G.MeasSettings().SetRefComponent(capIntern, Cn);
        G.MeasSettings().SetRefTgDelta(capIntern, 0);
        // Block uses the single value 2200 for both channels, so another shunt index here needs
        // another scale there.
        G.Ref()->SetShuntIdx(5);  // 2200 Ohm, active
        G.Test()->SetShuntIdx(6); // 2200 Ohm, active
        // Start without a cable: its resistance is taken out of the result, so a leftover value
        // would shift the loss factor in tests that give Block the current of Zx alone.
        for (auto& P : WorkingRecordOf(G)->CableParams)
            P = TCableParams{};
        for (auto& L : WorkingRecordOf(G)->CableCnLen)
            L = 0;
        return G;
    }
    // Writes one block: reference current of Cn at U, test current ITest (peak phasor, relative
    // to the source voltage), optionally inverted.
    void Block(TFWGlobal& G, Cplx ITest, bool Invert = false)
    {
        const double w = 2 * M_PI * F;
        const Cplx IRef = Cplx(0, w * Cn) * (U * std::sqrt(2.0));
        // Counts per ampere: the shunt turns amperes into volts, ADCMaxVolt into a fraction of the
        // range, ADCFullScale into counts. The reference current of about 44.4 uA peak thus gives
        // 0.098 V at the shunt.
        const double Scale = 2200 / G.ADCMaxVolt() * G.ADCFullScale();
        TChannelData& R = *ExtractedDataOf(G)[0];
        TChannelData& T = *ExtractedDataOf(G)[1];
        // 9600 samples at 48 kHz last 0.2 s, exactly ten periods at 50 Hz. Sample numbers start at
        // 1, so the time is taken from i - 1.
        for (int i = 1; i <= 9600; ++i) {
            const double t = (i - 1) / 48000.0;
            const double r = std::abs(IRef) * Scale * std::sin(w * t + std::arg(IRef));
            double x = std::abs(ITest) * Scale * std::sin(w * t + std::arg(ITest));
            if (Invert)
                x = -x;
            R.SetValue(i, int32_t(std::lround(r)));
            T.SetValue(i, int32_t(std::lround(x)));
        }
        G.Processing().ScaleExtractedData();
    }
    // Calculates the same block n times and returns the result of the last pass only.
    bool Run(TFWGlobal& G, int n = 3)
    {
        bool Ok = false;
        for (int i = 0; i < n; ++i)
            Ok = G.Processing().CalcComponents(*WorkingRecordOf(G), false);
        return Ok;
    }
};

struct TObjectCase {
    const char* Name;
    double Cs, Tg;
};

TEST_F(ResultCalculation, SeriesCapacitorWithLossesForEveryConnectionAndCable)
{
    const double w = 2 * M_PI * F;
    // Cable resistances per input; the connection decides which ones lie in the test path.
    const double RA = 800, RB = 1200, RH = 600;
    struct TConn {
        TConnection C;
        // Resistance left in the test path: the inputs that carry the measured current lie in
        // parallel. With 800 and 1200 Ohm, cnUSTA_B gives 480 Ohm; with the 600 Ohm of the third
        // input as well, cnGSTA_B gives 266.7 Ohm.
        double RX;
    } Conns[] = {{cnUSTA, RA},
                 {cnUSTB, RB},
                 {cnUSTA_B, 1 / (1 / RA + 1 / RB)},
                 {cnGSTA_B, 1 / (1 / RA + 1 / RB + 1 / RH)},
                 {cnGSTgA, 1 / (1 / RB + 1 / RH)},
                 {cnGSTgB, 1 / (1 / RA + 1 / RH)},
                 {cnGSTgA_B, RH}};
    const TObjectCase Objects[] = {{"lossless", 1e-9, 0}, {"lossy", 2.2e-9, 0.003}, {"small", 1e-10, 0.0005}};
    for (const TConn& K : Conns)
        for (const TObjectCase& O : Objects) {
            SCOPED_TRACE(std::string(O.Name) + " connection " + std::to_string(int(K.C)));
            TFWGlobal& G = Setup();
            G.SetActConnection(K.C);
            auto& P = WorkingRecordOf(G)->CableParams;
            // The first and third values multiply to the wanted resistance, here 10 * 80 = 800
            // Ohm.
            P[ciInputA] = TCableParams{10, 0, RA / 10, 0, 0};
            P[ciInputB] = TCableParams{10, 0, RB / 10, 0, 0};
            P[ciInpHVGnd] = TCableParams{10, 0, RH / 10, 0, 0};
            const Cplx Zx(O.Tg / (w * O.Cs), -1 / (w * O.Cs));
            // The source drives the object and the cable in series, while the expected values
            // below describe Zx alone. Left in, 800 Ohm on 1 nF (3.18 MOhm) would add 2.5e-4 to
            // the loss factor, far beyond the 2e-6 allowed.
            Block(G, U * std::sqrt(2.0) / (Zx + K.RX));
            ASSERT_TRUE(Run(G));
            const RJXgDResults& v = WorkingRecordOf(G)->Values;
            EXPECT_NEAR(v.TgDelta, O.Tg, 2e-6);
            EXPECT_NEAR(v.TestCapSer, O.Cs, O.Cs * 1e-4);
            EXPECT_NEAR(v.TestCapPar, O.Cs / (1 + O.Tg * O.Tg), O.Cs * 1e-4);
            EXPECT_NEAR(v.Phi, std::atan2(-1.0, O.Tg), 2e-6);
            // The applied voltage comes from the current through Cn at the measured frequency.
            const double Fr = F / v.Frequency;
            EXPECT_NEAR(v.Frequency, F, 0.05);
            EXPECT_NEAR(v.UEff, U * Fr, U * 5e-5);
            // Fr enters once, because only the voltage is derived through the frequency; the test
            // current is measured directly.
            const double S = U * U / std::abs(Zx) * Fr;
            EXPECT_NEAR(v.ApparentPower, S, S * 1e-4);
            // For small losses the real power is nearly S times the loss factor, hence the same
            // 2e-6 as for TgDelta.
            EXPECT_NEAR(v.RealPower, S * std::fabs(std::cos(std::arg(Zx))), S * 2e-6);
            EXPECT_NEAR(v.ReactivePower, S * std::fabs(std::sin(std::arg(Zx))), S * 1e-4);
            EXPECT_NEAR(v.ITestEff, U / std::abs(Zx + K.RX), U / std::abs(Zx) * 1e-4);
            EXPECT_NEAR(v.IRefEff, U * w * Cn, U * w * Cn * 1e-4);
        }
}

TEST_F(ResultCalculation, ActivePartOfTheWrongSignGivesANegativeDissipationFactor)
{
    const double w = 2 * M_PI * F, Cs = 1e-9, Tg = 0.002;
    TFWGlobal& G = Setup();
    const Cplx Zx(-Tg / (w * Cs), -1 / (w * Cs));
    Block(G, U * std::sqrt(2.0) / Zx);
    ASSERT_TRUE(Run(G));
    EXPECT_NEAR(WorkingRecordOf(G)->Values.TgDelta, -Tg, 2e-6);
}

TEST_F(ResultCalculation, InductanceWithAndWithoutTheInverseSignalFlag)
{
    // The flag turns the phase sensor by pi and the test phase back by pi before the circuit
    // model: the impedance stays, the phase sensor shows the turned phase.
    const double w = 2 * M_PI * F, L = 50, Rs = 300;
    double Sensor[2] = {0, 0};
    for (bool Invert : {false, true}) {
        TFWGlobal& G = Setup();
        G.MeasSettings().SetInverseSignal(Invert);
        const Cplx Zx(Rs, w * L);
        // Both passes get the same block, so a difference between the two phase sensor readings
        // comes from the flag alone.
        Block(G, U * std::sqrt(2.0) / Zx);
        ASSERT_TRUE(Run(G, 4));
        const RJXgDResults& v = WorkingRecordOf(G)->Values;
        EXPECT_NEAR(v.TestResSer, Rs, 1.0) << Invert;
        EXPECT_NEAR(v.TestIndSer, L, L * 1e-3) << Invert;
        EXPECT_GT(v.Phi, 0) << Invert;
        Sensor[Invert] = v.PhiSensor;
    }
    // A turn by +pi and one by -pi are the same, so only the magnitude of the wrapped difference
    // counts.
    EXPECT_NEAR(std::fabs(TProcessingCycle::NormalizeAngle(Sensor[1] - Sensor[0], 2 * M_PI)), M_PI, 1e-6);
}

TEST_F(ResultCalculation, CurrentComparatorScalesTheTestCurrent)
{
    const double w = 2 * M_PI * F, Cs = 1e-8, k = 10;
    TFWGlobal& G = Setup();
    G.MeasSettings().SetCT_XEnable(true);
    G.MeasSettings().SetCT_XRatioHgh(100);
    G.MeasSettings().SetCT_XRatioLow(10);
    G.MeasSettings().SetCCMeasuringMode(ccConfA);
    const Cplx Zx(0, -1 / (w * Cs));
    // The sensor sees a tenth of the object's current, and the ratio 100 / 10 has to bring it
    // back.
    Block(G, U * std::sqrt(2.0) / Zx / k);
    ASSERT_TRUE(Run(G));
    EXPECT_NEAR(WorkingRecordOf(G)->Values.TestCapSer, Cs, Cs * 1e-4);
    // A low ratio of 0 keeps the ratio 1.
    G.MeasSettings().SetCT_XRatioLow(0);
    // The full current this time: if the old ratio of 10 still applied, the result would be 1e-7 F
    // instead of 1e-8 F.
    Block(G, U * std::sqrt(2.0) / Zx);
    ASSERT_TRUE(Run(G));
    EXPECT_NEAR(WorkingRecordOf(G)->Values.TestCapSer, Cs, Cs * 1e-4);
}

TEST_F(ResultCalculation, StrayAdmittanceIsRemoved)
{
    const double w = 2 * M_PI * F, Cs = 1e-9, Cstray = 2e-11;
    TFWGlobal& G = Setup();
    G.MeasSettings().SetStrayCalcWithParams(true);
    G.MeasSettings().SetStrayY(TComplexData(0, w * Cstray));
    // Parallel admittances add, so the block shows 1.02 nF. Without the correction the result
    // would be 2 % too high, against a tolerance of 0.01 %.
    const Cplx Y = Cplx(0, w * (Cs + Cstray));
    Block(G, U * std::sqrt(2.0) * Y);
    ASSERT_TRUE(Run(G));
    EXPECT_NEAR(WorkingRecordOf(G)->Values.TestCapSer, Cs, Cs * 1e-4);
}

TEST_F(ResultCalculation, ZeroStandardCapacitorStopsWithoutImpedanceValues)
{
    TFWGlobal& G = Setup();
    // Must follow Setup, which sets Cn. Block still builds its reference current from the
    // constant, so the channel carries a signal and only the setting is zero.
    G.MeasSettings().SetRefComponent(capIntern, 0);
    // A marker that must survive the calculation, showing that the stop comes before the
    // capacitance is written.
    WorkingRecordOf(G)->Values.TestCapPar = 123;
    Block(G, Cplx(0, 1e-4));
    EXPECT_FALSE(G.Processing().CalcComponents(*WorkingRecordOf(G), false));
    EXPECT_EQ(WorkingRecordOf(G)->Values.TestCapPar, 123);
}

TEST_F(ResultCalculation, NormalizeAngleStaysWithinPlusMinusPi)
{
    // The second argument is a full turn: 4 becomes 4 - 6.283 = -2.283, while 0.5 is already in
    // range and stays.
    const double Cases[][2] = {{0.5, 0.5}, {4, 4 - 2 * M_PI}, {-4, -4 + 2 * M_PI}, {7, 7 - 2 * M_PI}, {3.2, 3.2 - 2 * M_PI}};
    for (const auto& C : Cases)
        EXPECT_NEAR(double(TProcessingCycle::NormalizeAngle(C[0], 2 * M_PI)), C[1], 1e-12) << C[0];
}

} // namespace jx::instrument::test

namespace jx::instrument::test {

TEST_F(ResultCalculation, CalibrationModesUseTheGainStagesOnly)
{
    // 1 V rms at both inputs; the reference shunt 2 has a shunt gain of 5.
    struct TCase {
        TFWOPMode Mode;
        // In opCalAC the shunt gain is left out and the 1 V stays; in opMeasure it is divided by
        // 5, giving 0.2 V.
        double URef1st;
    } Cases[] = {{opCalAC, 1.0}, {opMeasure, 0.2}};
    for (const TCase& C : Cases) {
        QDir().mkpath(DocsDir + "/root");
        WriteText(ProgramDir + "/JX6105a.cfg", "[Globals]\r\nQVOXPath=" + QFile::encodeName(DocsDir) + "/root/\r\n");
        TFWGlobal& G = Create({"/6105"});
        G.Source().SetOpModeValue(C.Mode);
        G.Ref()->SetShuntIdx(2);
        G.Test()->SetShuntIdx(1);
        // Counts for the peak of 1 V rms; no shunt resistance enters, as the signal is given as a
        // voltage.
        const double A = std::sqrt(2.0) / G.ADCMaxVolt() * G.ADCFullScale();
        for (int i = 1; i <= 9600; ++i) {
            const double s = A * std::sin(2 * M_PI * F * (i - 1) / 48000.0);
            ExtractedDataOf(G)[0]->SetValue(i, int32_t(std::lround(s)));
            ExtractedDataOf(G)[1]->SetValue(i, int32_t(std::lround(s)));
        }
        G.Processing().ScaleExtractedData();
        G.Processing().CalcComponents(*WorkingRecordOf(G), false);
        EXPECT_NEAR(WorkingRecordOf(G)->Values.URefSensorEff1st, C.URef1st, 1e-4) << int(C.Mode);
        EXPECT_NEAR(WorkingRecordOf(G)->Values.UTestSensorEff1st, 1.0, 1e-4) << int(C.Mode);
    }
}

TEST_F(ResultCalculation, ExtendedAveragingServesTheMixedFrequencyRecord)
{
    TFWGlobal& G = Create({"/SIM"});
    G.SetNoSignalCnValue(false);
    // Different values in the two records, so the number returned tells which one was read.
    MixedRecordOf(G)->Values.UEff = 111;
    ReaderRecordOf(G)->Values.UEff = 222;
    for (TJXResultsExt* R : {MixedRecordOf(G), ReaderRecordOf(G)}) {
        // Both records get the same state and epoch, leaving the choice to the averaging switch
        // and the service mode.
        R->MeasState = msMeasurement;
        R->MeasEpoch = G.Cycle().MeasEpoch();
    }
    QString Text;
    int Font = 0, Inv = 0;
    EXPECT_EQ(G.Catalogue().DisplayValue(Text, rlUEff, Font, Inv), 222);
    G.Cycle().SetEnableExtAveragingValue(true);
    EXPECT_EQ(G.Catalogue().DisplayValue(Text, rlUEff, Font, Inv), 111);
    // Service mode outranks extended averaging: the switch is still on, yet the reader's record is
    // shown again.
    G.SetInService(true);
    EXPECT_EQ(G.Catalogue().DisplayValue(Text, rlUEff, Font, Inv), 222);
}

} // namespace jx::instrument::test
