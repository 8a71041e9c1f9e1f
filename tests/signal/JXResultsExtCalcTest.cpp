/*
 * Feeds synthetic four-channel blocks to a TJXResultsExt and checks the derived values: effective
 * voltages, phases, transformer ratios, cable parameters and a log line. A fixture supplies a
 * temporary folder, a scripted host and settings. Where a calculator is involved, the test
 * installs Host.OnCalc, which either returns fixed results or forwards to a real TJXgDCalculator.
 * The sliding-window tests pass blocks in sequence to one object, since its windows and filter
 * states persist between calls. There the sample offset keeps the signal continuous, while
 * RecordTime tells the object whether a block is missing.
 */
#include "signal/JXResultsExt.h"

#include <cmath>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "platform/DebugOutput.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/signal/JXResultsTestHost.h"
#include "tests/support/TempDir.h"

using namespace jx::signal;
using jx::signal::test::TTestResultsHost;

namespace {

// At 50 Hz this rate gives 976.5625 samples a period, so whole periods do not end on a sample and
// the code under test has to round.
constexpr double cFs = 48828.125;
constexpr double cPi = M_PI;

// Fills one channel with a cosine, so at phase 0 the first sample is the positive peak. Start is
// the index of the first sample in an endless signal: passing b * n for block b joins consecutive
// blocks without a phase jump. The statistics fields are set here as well, because SetValue is
// called per sample and the tests rely on Max, Min, DeltaX and NrOfValids matching the data.
void FillSine(TDoubleData& D, int32_t n, double Amp, double f, double Phase, int64_t Start = 0, double Fs = cFs)
{
    D.SetNrOfValues(n);
    // Both start values lie far outside the amplitudes used, so the first sample replaces each of
    // them.
    double Mx = -1e300, Mn = 1e300;
    for (int32_t i = 1; i <= n; ++i) {
        const double v = Amp * std::cos(2 * cPi * f * double(Start + i - 1) / Fs + Phase);
        D.SetValue(i, v);
        Mx = std::max(Mx, v);
        Mn = std::min(Mn, v);
    }
    D.NrOfValids = n;
    D.DeltaX = 1 / Fs;
    D.Max = Mx;
    D.Min = Mn;
}

// A block of the four channels: reference and test sinusoids, mains and amplifier channels.
std::unique_ptr<TUIDoubleData> MakeBlock(int32_t n, double AmpU, double AmpI, double f, double PhiU = 0,
                                         double PhiI = 0, int64_t Start = 0)
{
    auto B = std::make_unique<TUIDoubleData>(n, true);
    FillSine(*B->UData, n, AmpU, f, PhiU, Start);
    FillSine(*B->IData, n, AmpI, f, PhiI, Start);
    FillSine(*B->MainsData, n, 0.1, f, 0, Start);
    FillSine(*B->AmpData, n, 0.5, f, 0, Start);
    return B;
}

// Each test gets a new fixture object, so changes to Host, Settings or the files in Dir do not
// leak into the next test.
class JXResultsCalc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder and the configuration file both point into the temporary directory, so that a
        // test reads and writes its matrices and logs there.
        Host.Folder = Dir.Path();
        Host.ConfigFile = Dir.File("JX6105a.cfg");
        Host.WritePassThroughMatrices();
        Settings.RefGain = 1;
        Settings.TestGain = 1;
    }
    jx::testsupport::TTempDir Dir;
    jx::platform::TScriptedUiServices Ui;
    // Must stay below Ui, which it takes by reference: members are built in this order and
    // destroyed in reverse, so the override ends while Ui still exists.
    jx::platform::TUiServicesOverride UseUi{Ui};
    TTestResultsHost Host;
    TCalcSettings Settings;
};

} // namespace

TEST_F(JXResultsCalc, EffVoltagesOfFiftyHertzBlock)
{
    TJXResultsExt R(&Host);
    R.RefScale = 1.5;
    R.TestScale = 1;
    Settings.RefGain = 4;
    Settings.TestGain = 2;
    auto B = MakeBlock(9765, 8, 3, 50);
    // The exact peaks replace the sampled ones, because the samples need not hit -8 precisely and
    // the peak-to-peak checks below allow only 1e-9.
    B->UData->Max = 8;
    B->UData->Min = -8;
    B->IData->Max = 3;
    B->IData->Min = -3;
    // These real and imaginary parts are the fundamental's phasors, set by hand since no
    // calculator runs here. The reference is purely real and the test purely imaginary, so both
    // parts must enter the magnitudes behind the Eff1st values.
    R.Values.Frequency = 50;
    R.Values.URefRe = 8;
    R.Values.URefIm = 0;
    R.Values.UTestRe = 0;
    R.Values.UTestIm = 3;
    ASSERT_TRUE(R.CalcEffVoltages(Settings, B.get()));
    // Worked through: 9765 / 976.5625 is 9.999, of which 9 whole periods count; 9 * 976.5625 is
    // 8789.06, which gives 8789 samples. The remaining 976 samples stay out of the sensor values.
    EXPECT_DOUBLE_EQ(R.NrOfSamplesAPeriode_N, 976.5625);
    EXPECT_DOUBLE_EQ(R.NrOfPeriodes_N, 9);
    EXPECT_EQ(R.SmplsPerPeriodes_N, 8789);
    EXPECT_EQ(R.SmplsPerPeriodes_X, 8789);
    const double A = 2; // amplitude after the reference gain
    EXPECT_NEAR(R.Values.URefSensorEff, A / std::sqrt(2.0) * 1.5, 1e-4);
    // The mean is that of the rectified signal, 2 * A / pi for a sinusoid; the plain mean is the
    // DC value checked next, which is near zero.
    EXPECT_NEAR(R.Values.URefSensorMean, 2 * A / cPi * 1.5, 1e-4);
    EXPECT_NEAR(R.Values.URefSensorDC, 0, 1e-4);
    EXPECT_NEAR(R.Values.UTestSensorEff, 1.5 / std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(R.Values.URefSensorPP, 16.0 / 4 * 1.5, 1e-9);
    EXPECT_NEAR(R.Values.UTestSensorPP, 6.0 / 2, 1e-9);
    EXPECT_DOUBLE_EQ(R.Values.URefStart, 8);
    // Phasor magnitude over sqrt(2) and gain, times the scale: 8 / (1.414 * 4) * 1.5 is about
    // 2.121. The test channel gives 3 / (1.414 * 2), about 1.061.
    EXPECT_NEAR(R.Values.URefSensorEff1st, 8 / (std::sqrt(2.0) * 4) * 1.5, 1e-12);
    EXPECT_NEAR(R.Values.UTestSensorEff1st, 3 / (std::sqrt(2.0) * 2), 1e-12);
    // Amplifier channel: RMS over the scale of the ADC.
    const double Scale = Host.FullScale / Host.MaxVolt * 100 / 6.6;
    // (RMS over all samples, which are not whole periods)
    EXPECT_NEAR(R.Values.AmpCurrentEff * Scale, 0.5 / std::sqrt(2.0), 1e-4);
}

TEST_F(JXResultsCalc, EffVoltagesRejectUnsuitableBlocks)
{
    // StartWritten records how far the method gets before it gives up: the first three cases
    // return before URefStart is stored, the others after it. At 1 Hz a period needs 48828 samples
    // but the block has 9765. With the test channel's DeltaX halved, a period takes 1953.125 of
    // its samples, so 9 periods would need 17578.
    const struct {
        const char* Name;
        int32_t N;
        double f;
        double RefGain, TestGain;
        double TestDeltaXFactor;
        bool StartWritten;
    } Cases[] = {
        {"99 samples", 99, 50, 1, 1, 1, false},
        {"frequency zero", 9765, 0, 1, 1, 1, false},
        {"test gain zero", 9765, 50, 1, 0, 1, false},
        {"reference gain zero", 9765, 50, 0, 1, 1, true},
        {"shorter than a period", 9765, 1, 1, 1, 1, true},
        {"test channel too short for the periods", 9765, 50, 1, 1, 0.5, true},
    };
    for (const auto& C : Cases) {
        TJXResultsExt R(&Host);
        R.RefScale = R.TestScale = 1;
        // The signal itself stays at 50 Hz in every case; only the frequency stored in Values
        // below varies, and that is what the method divides by.
        auto B = MakeBlock(C.N, 1, 1, 50);
        B->IData->DeltaX *= C.TestDeltaXFactor;
        Settings.RefGain = C.RefGain;
        Settings.TestGain = C.TestGain;
        R.Values.Frequency = C.f;
        // A marker that the cosine of amplitude 1 cannot produce, so any other value afterwards
        // means the field was written.
        R.Values.URefStart = -7;
        EXPECT_FALSE(R.CalcEffVoltages(Settings, B.get())) << C.Name;
        EXPECT_EQ(R.Values.URefStart != -7, C.StartWritten) << C.Name;
        for (double V : {R.Values.URefSensorEff, R.Values.URefSensorMean, R.Values.URefSensorDC,
                         R.Values.URefSensorPP, R.Values.UTestSensorEff, R.Values.UTestSensorPP})
            EXPECT_TRUE(std::isfinite(V)) << C.Name;
    }
    TJXResultsExt R(&Host);
    R.Values.Frequency = 50;
    EXPECT_FALSE(R.CalcEffVoltages(Settings, nullptr));
}

TEST_F(JXResultsCalc, AdcCompensationUsesActiveRange)
{
    TJXResultsExt R(&Host);
    R.RefScale = R.TestScale = 1;
    auto B = MakeBlock(9765, 1, 1, 50);
    R.Values.Frequency = 50;
    // An amplitude of sqrt(2) gives an effective value of exactly 1, which leaves the compensation
    // visible as the difference.
    R.Values.URefRe = std::sqrt(2.0);
    R.Values.UTestRe = std::sqrt(2.0);
    Settings.UseADCCompensation = true;
    Settings.ADCOfsCompensation = 0.5;
    Host.RefShuntGain = 2;
    Host.RefGain = 5;
    Host.TestShuntGain = 0; // a range without gain adds nothing
    ASSERT_TRUE(R.CalcEffVoltages(Settings, B.get()));
    // The offset is divided by the product of the active range's gains: 0.5 / (2 * 5) is 0.05. The
    // gains come from the host, not from Settings.RefGain, which is 1 here.
    EXPECT_NEAR(R.Values.URefSensorEff1st, 1 + 0.05, 1e-12);
    EXPECT_NEAR(R.Values.UTestSensorEff1st, 1, 1e-12);
}

TEST_F(JXResultsCalc, AmplifierPhaseAndMainsFrequencyUseTheCalculator)
{
    TJXResultsExt R(&Host);
    auto B = MakeBlock(1000, 1, 1, 50);
    // Kept for comparing addresses: the calculator must receive the block's own U channel, and the
    // amplifier channel in place of I.
    TDoubleData* const U = B->UData;
    const struct {
        double Phi;
        bool Shift;
        double Expected;
    } Cases[] = {{1.0, false, 1.0}, {1.0, true, 1.0 - cPi}, {-1.0, true, -1.0 + cPi}};
    for (const auto& C : Cases) {
        Host.Shift180 = C.Shift;
        Host.OnCalc = [&](TUIDoubleData& H, RJXgDResults& Res) {
            EXPECT_EQ(H.UData, U);
            EXPECT_EQ(H.IData, B->AmpData);
            EXPECT_DOUBLE_EQ(Res.Frequency, 0);
            // The calculator may put a shortened copy into the holder.
            H.SetChannel(TUIChannel::I, TDoubleData::CreateReducedCopy(*H.IData, 1, 10));
            Res.Phi = C.Phi;
            return true;
        };
        EXPECT_NEAR(R.CalcAmpCurrentPhi(B.get()), C.Expected, 1e-15);
        // The holder only borrows the channels, so it must be empty again after the call;
        // otherwise it would keep pointers into a block that its owner may destroy.
        EXPECT_EQ(R.AmpCurrData->UData, nullptr);
        EXPECT_EQ(R.AmpCurrData->IData, nullptr);
        EXPECT_EQ(B->AmpData->NrOfValids, 1000); // the owner's channel is untouched
    }
    Host.OnCalc = [](TUIDoubleData&, RJXgDResults& Res) {
        Res.Frequency = 49.98;
        return true;
    };
    EXPECT_DOUBLE_EQ(R.CalcMainsFrequency(B.get()), 49.98);
    Host.OnCalc = [](TUIDoubleData&, RJXgDResults& Res) {
        Res.Frequency = 49.98;
        return false;
    };
    // A failed calculation yields 0 even though the callback has already stored 49.98 in the
    // result.
    EXPECT_DOUBLE_EQ(R.CalcMainsFrequency(B.get()), 0);
    EXPECT_DOUBLE_EQ(R.CalcAmpCurrentPhi(B.get()), 0);
    B->AmpData->NrOfValids = 0;
    EXPECT_DOUBLE_EQ(R.CalcAmpCurrentPhi(B.get()), 0);
    EXPECT_DOUBLE_EQ(R.CalcAmpCurrentEff(B.get()), 0);
    TJXResultsExt NoHost;
    EXPECT_DOUBLE_EQ(NoHost.CalcMainsFrequency(B.get()), 0);
}

TEST(JXResultsCalcPhi, SensorPhaseIsReducedToHalfTurns)
{
    const double D = cPi / 180;
    // The result is reference minus test angle, brought back by a full turn when it leaves the
    // half-turn range: 170 - (-170) is 340 and becomes -20, while -90 - 135 is -225 and becomes
    // 135.
    const struct {
        double Ref, Test, Expected;
    } Cases[] = {{170, -170, -20}, {-170, 170, 20}, {10, -10, 20}, {90, 90, 0}, {180, -179, -1}, {-90, 135, 135}};
    for (const auto& C : Cases) {
        // The test phasor is twice as long as the reference, which must not affect the angle.
        const TExtended r = TJXResultsExt::CalcPhiSensor(std::cos(C.Ref * D), std::sin(C.Ref * D),
                                                         2 * std::cos(C.Test * D), 2 * std::sin(C.Test * D));
        EXPECT_NEAR(double(r) / D, C.Expected, 1e-9) << C.Ref << " " << C.Test;
    }
    // A phasor with a part that is not finite gives phase 0 instead of passing NaN on.
    EXPECT_DOUBLE_EQ(double(TJXResultsExt::CalcPhiSensor(NAN, 1, 1, 1)), 0);
    EXPECT_DOUBLE_EQ(double(TJXResultsExt::CalcPhiSensor(1, 1, INFINITY, 1)), 0);
}

TEST_F(JXResultsCalc, TransformerRatiosClosedForm)
{
    TJXResultsExt R(&Host);
    Host.XHgh = 200;
    Host.XLow = 5; // nominal ratio 40
    Host.NHgh = 100;
    Host.NLow = 5; // reference ratio 20
    R.AvgPhiSensor->NoAverage = true;
    R.AvgPhiSensor->AddVal(0.002);
    // The mean is set apart from the value just added so that the checks can tell them apart: the
    // transformer correction factor uses 0.002, the two phase errors use 0.001.
    R.AvgPhiSensor->MeanVal = 0.001;
    R.AvgITestEff->NoAverage = R.AvgIRefEff->NoAverage = true;
    R.AvgITestEff->AddVal(1.01);
    R.AvgIRefEff->AddVal(2.0);
    R.Values.ITestEff = 1.0;
    R.Values.IRefEff = 2.0;
    ASSERT_TRUE(R.CalcVKDRatios());
    const double Err = (40.0 / 20 * 1.01 / 2.0 - 1) * 100; // 1 %
    EXPECT_NEAR(R.Values.RatioErrorPC, Err, 1e-12);
    const double RCF = 1 / (Err / 100 + 1);
    EXPECT_NEAR(R.Values.RatioCorrectionFactor, RCF, 1e-12);
    // The phase enters in minutes of arc: 0.002 rad is about 6.875 minutes, and divided by 2600
    // that takes about 0.00264 off the ratio correction factor.
    EXPECT_NEAR(R.Values.TransformerCorrectionFactor, RCF - 0.002 * 60 * 180 / cPi / 2600, 1e-12);
    EXPECT_NEAR(R.Values.PhaseErrorCRad, 0.1, 1e-15);
    EXPECT_NEAR(R.Values.PhaseErrorMin, 0.001 * 60 * 180 / cPi, 1e-12);
    // The primary current comes from Values.ITestEff, which is 1.0, not from the averaged 1.01: 40
    // * 1.0 / 1.01 is about 39.6, or 19.8 % of the rated 200.
    EXPECT_NEAR(R.Values.IPXAbs, 40 * 1.0 * RCF, 1e-12);
    EXPECT_NEAR(R.Values.IPXRel, 40 * RCF * 100 / 200, 1e-12);
    EXPECT_DOUBLE_EQ(R.Values.ISXRel, 1.0 * 100 / 5);
    EXPECT_DOUBLE_EQ(R.Values.IPNAbs, 40);
    EXPECT_DOUBLE_EQ(R.Values.ISNAbs, 2.0);

    // No reference current: the ratio error stays, the factors are recomputed from it.
    R.AvgIRefEff->AddVal(0);
    R.Values.RatioErrorPC = 4;
    R.CalcVKDRatios();
    EXPECT_DOUBLE_EQ(R.Values.RatioErrorPC, 4);
    EXPECT_NEAR(R.Values.RatioCorrectionFactor, 1 / 1.04, 1e-12);
}

TEST_F(JXResultsCalc, TransformerRatiosWithZeroDivisorsStayFinite)
{
    const struct {
        const char* Name;
        double XHgh, XLow, NHgh, NLow;
        double ErrBefore;
    } Cases[] = {{"all ratings zero", 0, 0, 0, 0, 2},
                 {"reference ratio zero", 100, 5, 0, 5, 2},
                 {"reference low zero", 100, 5, 100, 0, 2},
                 {"ratio error of -100 %", 100, 5, 100, 5, -100}};
    for (const auto& C : Cases) {
        TJXResultsExt R(&Host);
        Host.XHgh = C.XHgh;
        Host.XLow = C.XLow;
        Host.NHgh = C.NHgh;
        Host.NLow = C.NLow;
        R.AvgIRefEff->NoAverage = R.AvgITestEff->NoAverage = true;
        // Matches only the name "ratio error of -100 %". Its reference current is zero, so the
        // preset error survives and 1 / (Err / 100 + 1) would divide by zero. Renaming the cases
        // can therefore change what they test.
        R.AvgIRefEff->AddVal(C.Name[0] == 'r' && C.Name[1] == 'a' ? 0 : 1);
        R.AvgITestEff->AddVal(1);
        R.Values.ITestEff = R.Values.IRefEff = 1;
        R.Values.RatioErrorPC = C.ErrBefore;
        EXPECT_TRUE(R.CalcVKDRatios());
        for (double V : {R.Values.RatioErrorPC, R.Values.RatioCorrectionFactor, R.Values.TransformerCorrectionFactor,
                         R.Values.IPXAbs, R.Values.IPXRel, R.Values.ISXRel, R.Values.IPNAbs, R.Values.IPNRel,
                         R.Values.ISNRel})
            EXPECT_TRUE(std::isfinite(V)) << C.Name;
    }
}

TEST_F(JXResultsCalc, CableModelPerConnection)
{
    // The first three values of each record are length, capacitance per length and resistance per
    // length. For input B, 20 * 2e-10 gives 4e-9 and 20 * 0.002 gives 0.04. All three input
    // resistances come to 0.04, so the capacitances show which cables were combined.
    TJXResultsExt R(&Host);
    R.CableParams[ciInputA] = {10, 1e-10, 0.004, 0, 0};
    R.CableParams[ciInputB] = {20, 2e-10, 0.002, 0, 0};
    R.CableParams[ciInpHVGnd] = {5, 4e-10, 0.008, 0, 0};
    R.CableParams[ciCnInt] = {1, 7e-11, 0.001, 0, 0};
    R.CableParams[ciSpareN] = {3, 1e-11, 0.5, 0, 0};
    R.CableCnLen[capExtern] = 6;
    R.CableParams[ciCnExt].CapCoating = 1.5e-10;
    R.CableParams[ciCnExt].ResCoating = 0.003;
    const double ResA = 0.04, ResB = 0.04, ResG = 0.04, CapA = 1e-9, CapB = 4e-9, CapG = 2e-9;
    // Cables that act together are in parallel: capacitances add, and resistances combine by their
    // reciprocals, so two of 0.04 give 0.02. A combination has no length of its own, hence Len is
    // zero unless a single cable is meant.
    const struct {
        TConnection Conn;
        double Res, Cap;
        bool Single;
    } Cases[] = {
        {cnUSTA, ResA, CapA, true},
        {cnUSTB, ResB, CapB, true},
        {cnUSTA_B, 1 / (1 / ResA + 1 / ResB), CapA + CapB, false},
        {cnGSTA_B, 1 / (1 / ResA + 1 / ResB + 1 / ResG), CapA + CapB + CapG, false},
        {cnGSTgA, 1 / (1 / ResB + 1 / ResG), CapB + CapG, false},
        {cnGSTgB, 1 / (1 / ResA + 1 / ResG), CapA + CapG, false},
        {cnGSTgA_B, ResG, CapG, true},
    };
    for (const auto& C : Cases) {
        Host.Connection = C.Conn;
        const TCableParams P = R.CalcCableParams(false, Settings);
        EXPECT_NEAR(P.TotalRes, C.Res, 1e-15) << int(C.Conn);
        EXPECT_NEAR(P.TotalCap, C.Cap, 1e-22) << int(C.Conn);
        EXPECT_EQ(P.Len != 0, C.Single) << int(C.Conn);
    }
    // A cable of the combination without length gives zeros.
    R.CableParams[ciInputB].Len = 0;
    // One cable without length makes its resistance zero, whose reciprocal cannot be formed. The
    // whole result is then zero, including the share of input A.
    Host.Connection = cnUSTA_B;
    const TCableParams Z = R.CalcCableParams(false, Settings);
    EXPECT_EQ(Z.TotalRes, 0);
    EXPECT_EQ(Z.TotalCap, 0);
    EXPECT_EQ(Z.Len, 0);
    EXPECT_EQ(Z.CapCoating, 0);
    EXPECT_EQ(Z.ResCoating, 0);
    // Reference path: external Cn takes its length from the capacitor switch.
    // The configured length stays in the record, so that storing the settings
    // after a run writes back what the user set.
    R.CableParams[ciCnExt].Len = 4;
    Settings.CapSwitch = capExtern;
    const TCableParams N = R.CalcCableParams(true, Settings);
    EXPECT_DOUBLE_EQ(N.Len, 6);
    // The length of 6 from the switch setting counts, not the 4 in the record: 6 * 0.003 is 0.018.
    EXPECT_NEAR(N.TotalRes, 0.018, 1e-15);
    Settings.CapSwitch = capIntern;
    EXPECT_DOUBLE_EQ(R.CalcCableParams(true, Settings).TotalCap, 7e-11);
    EXPECT_DOUBLE_EQ(R.CableParams[ciCnExt].Len, 4);
    Settings.DoCalc = true;
    // With DoCalc set the spare cable is used, 3 * 0.5, although the capacitor switch still says
    // internal.
    EXPECT_DOUBLE_EQ(R.CalcCableParams(true, Settings).TotalRes, 1.5);
}

TEST_F(JXResultsCalc, ContinuousPhaseRejectsTheBlockAfterAGap)
{
    TJXResultsExt R(&Host);
    QStringList Trace;
    jx::platform::TDebugSinkGuard Sink([&](const QString& T) { Trace << T; });
    Host.OnCalc = [](TUIDoubleData& H, RJXgDResults& Res) {
        H.UData->XOffset = 99; // the calculator changes what it is given
        Res.Phi = 0.5;
        return true;
    };
    RJXgDResults V;
    double Stamp = 1000;
    int Block = 0;
    // Block advances by one on every call, so the samples stay continuous even where the test
    // skips a time stamp. A gap can thus be seen only in RecordTime.
    auto Feed = [&](double AStamp) {
        auto B = MakeBlock(100, 1, 1, 50, 0, 0, int64_t(Block++) * 100);
        B->UData->RecordTime = B->IData->RecordTime = AStamp;
        return R.CalcContPhaseShift(B.get(), Settings, V);
    };
    for (int i = 1; i <= 15; ++i, Stamp += 153)
        EXPECT_FALSE(Feed(Stamp)) << i;
    EXPECT_TRUE(Feed(Stamp)); // the sixteenth block fills the window
    // The calculator receives the whole window at once, 16 blocks of 100 samples.
    EXPECT_EQ(Host.LastCalcValids, 1600);
    EXPECT_EQ(R.ContData->UData->XOffset, 0); // the window itself is not changed by the calculator
    Stamp += 153;
    EXPECT_TRUE(Feed(Stamp)); // sliding
    EXPECT_TRUE(Trace.isEmpty());

    Stamp += 2 * 153; // one block lost
    EXPECT_FALSE(Feed(Stamp)); // this very block is not evaluated with the old window
    EXPECT_TRUE(Trace.contains(QStringLiteral("Cont Failed 306")));
    // The block that reveals the gap is kept as the first of the new window, which is why 14 more
    // blocks fail below and the next one succeeds.
    EXPECT_EQ(R.ContData->UData->NrOfValids, 100);
    for (int i = 2; i <= 15; ++i) {
        Stamp += 153;
        EXPECT_FALSE(Feed(Stamp)) << i;
    }
    Stamp += 153;
    EXPECT_TRUE(Feed(Stamp)); // sixteen blocks after the gap
    // One call for the first full window, one for the slide and one after the gap; incomplete
    // windows never reach the calculator.
    EXPECT_EQ(Host.CalcCalls, 3);
}

namespace {

// Fourth-order Butterworth low pass as two sections, in the layout of the matrix files.
void WriteLowPass(const QString& AName, double fc, double fs)
{
    // Bilinear transform with the cutoff prewarped, so that the digital filter has its corner at
    // fc exactly. fc must stay below fs / 2, where the tangent has its pole.
    const double K = std::tan(cPi * fc / fs);
    double b[2][3], a[2][3];
    // The quality factors of the two pole pairs of a fourth-order Butterworth filter, 1 / (2
    // cos(pi / 8)) and 1 / (2 cos(3 pi / 8)).
    const double Q[2] = {0.54119610, 1.30656296};
    for (int s = 0; s < 2; ++s) {
        const double Norm = 1 / (1 + K / Q[s] + K * K);
        b[s][0] = K * K * Norm;
        // The numerator 1, 2, 1 times b0 sums to 4 * K * K * Norm, as does the denominator, so
        // each section has gain 1 at frequency zero.
        b[s][1] = 2 * b[s][0];
        b[s][2] = b[s][0];
        a[s][0] = 1;
        a[s][1] = 2 * (K * K - 1) * Norm;
        a[s][2] = (1 - K / Q[s] + K * K) * Norm;
    }
    QFile F(AName);
    F.open(QIODevice::WriteOnly);
    // Each row holds one coefficient index and each column one polynomial, numerator and
    // denominator by turns. Seventeen digits keep the doubles exact: at 2 Hz and fs = cFs / 32 the
    // denominator sums to only about 7e-5, so coarse rounding would shift the gain.
    for (int k = 0; k < 3; ++k)
        F.write(QString::asprintf("%.17g %.17g %.17g %.17g\r\n", b[0][k], a[0][k], b[1][k], a[1][k]).toLatin1());
}

} // namespace

TEST_F(JXResultsCalc, MixedPhaseOverSlidingWindow)
{
    WriteLowPass(Dir.File("IIRMatrix.PRN"), 2, cFs / 32);
    TJXResultsExt R(&Host);
    R.RefScale = R.TestScale = 1;
    R.Values.URefSensorEff = 2 / std::sqrt(2.0);
    const double Phi = 0.01;
    const int32_t N = 9765;
    double Shift = 0, Dev = 0;
    double Stamp = 0;
    bool Got = false;
    for (int b = 0; b < 24; ++b, Stamp += 153) {
        auto B = MakeBlock(N, 2, 0.5, 50, Phi, 0, int64_t(b) * N);
        B->UData->RecordTime = B->IData->RecordTime = Stamp;
        const bool Ok = R.CalcMixedPhaseShift(Settings, 50, B.get(), 4, Shift, Dev, false);
        // With a window of four blocks, blocks 0 to 2 only fill it and block 3 gives the first
        // result.
        EXPECT_EQ(Ok, b >= 3) << b;
        Got = Ok;
    }
    ASSERT_TRUE(Got);
    EXPECT_NEAR(Shift, Phi, 2e-4);
    EXPECT_NEAR(R.MixedUEffTest, 0.5 / std::sqrt(2.0), 1e-3);
    EXPECT_GT(R.MixedPhiSensCount(), 0);
    EXPECT_EQ(R.Phases->NrOfValids, R.CosU1->NrOfValids);

    // A gap empties the windows: the next result needs four new blocks.
    QStringList Trace;
    jx::platform::TDebugSinkGuard Sink([&](const QString& T) { Trace << T; });
    // The loop has already advanced the stamp once, so this second step leaves 306 between two
    // blocks, the number expected in the trace.
    Stamp += 153;
    for (int b = 0; b < 4; ++b, Stamp += 153) {
        auto B = MakeBlock(N, 2, 0.5, 50, Phi, 0, int64_t(b + 30) * N);
        B->UData->RecordTime = B->IData->RecordTime = Stamp;
        EXPECT_EQ(R.CalcMixedPhaseShift(Settings, 50, B.get(), 4, Shift, Dev, false), b == 3) << b;
    }
    EXPECT_TRUE(Trace.contains(QStringLiteral("Mixed Failed 306")));
}

// After a gap the signal may be another one (a range step, another set-point or object): the first
// window of the new blocks gives their phase, nothing of the filters' state from before the gap.
TEST_F(JXResultsCalc, MixedPhaseAfterAGapIsTheNewSignals)
{
    WriteLowPass(Dir.File("IIRMatrix.PRN"), 2, cFs / 32);
    TJXResultsExt R(&Host);
    R.RefScale = R.TestScale = 1;
    R.Values.URefSensorEff = 2 / std::sqrt(2.0);
    const int32_t N = 9765;
    double Shift = 0, Dev = 0, Stamp = 0;
    for (int b = 0; b < 12; ++b, Stamp += 153) {
        auto B = MakeBlock(N, 2, 0.5, 50, 0.01, 0, int64_t(b) * N);
        B->UData->RecordTime = B->IData->RecordTime = Stamp;
        R.CalcMixedPhaseShift(Settings, 50, B.get(), 4, Shift, Dev, false);
    }
    ASSERT_NEAR(Shift, 0.01, 2e-4);
    // A gap, then a test current five times larger with another phase. The first window starts
    // the filters from rest (a small transient of its own); from the second on the phase is the
    // new signal's. Filtered on from the old signal's state, the first windows were off by up
    // to twice the change.
    Stamp += 153;
    const double Phi = 0.03;
    std::vector<double> Shifts;
    for (int b = 0; b < 8; ++b, Stamp += 153) {
        auto B = MakeBlock(N, 2, 2.5, 50, Phi, 0, int64_t(b + 20) * N);
        B->UData->RecordTime = B->IData->RecordTime = Stamp;
        if (R.CalcMixedPhaseShift(Settings, 50, B.get(), 4, Shift, Dev, false))
            Shifts.push_back(Shift);
    }
    // Eight blocks with a window of four give results for the fourth to the eighth, which makes
    // five.
    ASSERT_EQ(Shifts.size(), 5u);
    EXPECT_NEAR(Shifts[0], Phi, 1.5e-3);
    // The tolerance is a hundredth of the change from 0.01 to 0.03, so a remainder of the old
    // signal would show.
    for (size_t i = 1; i < Shifts.size(); ++i)
        EXPECT_NEAR(Shifts[i], Phi, 2e-4) << i;
}

TEST_F(JXResultsCalc, MixedVariantsRejectUnsuitableInput)
{
    TJXResultsExt R(&Host);
    auto B = MakeBlock(9765, 1, 1, 50);
    double Shift = 0, Dev = 0;
    EXPECT_FALSE(R.CalcMixedPhaseShift(Settings, 50, nullptr, 4, Shift, Dev, false));
    EXPECT_FALSE(R.CalcMixedPhaseShift(Settings, 50, B.get(), 0, Shift, Dev, false));
    R.Values.Frequency = 0;
    EXPECT_FALSE(R.CalcMixedPhaseShiftIIR00(Settings, 50, B.get(), Shift));
    // The frequency is valid again, so the rejection for a zero DeltaX below cannot come from it.
    R.Values.Frequency = 50;
    // The FIR variant has no taps: nothing to evaluate, not a zero phase.
    EXPECT_FALSE(R.CalcMixedPhaseShiftFIR(Settings, 50, B.get(), Shift));
    B->IData->DeltaX = 0;
    EXPECT_FALSE(R.CalcMixedPhaseShiftIIR00(Settings, 50, B.get(), Shift));
}

TEST_F(JXResultsCalc, MixedSingleBlockAndFirVariants)
{
    WriteLowPass(Dir.File("IIRMatrix.PRN"), 2, cFs / 32);
    TJXResultsExt R(&Host);
    R.RefScale = R.TestScale = 1;
    R.Values.URefSensorEff = 1;
    R.Values.Frequency = 50;
    double Shift = 0;
    // Single block: the filters carry their states, so a run of blocks settles.
    for (int b = 0; b < 12; ++b) {
        auto B = MakeBlock(9765, 1, 1, 50, 0.02, 0, int64_t(b) * 9765);
        // Unlike the sliding variant, this one gives a result from the very first block and leaves
        // the count of mixed phase values at zero.
        ASSERT_TRUE(R.CalcMixedPhaseShiftIIR00(Settings, 50, B.get(), Shift));
    }
    EXPECT_NEAR(Shift, 0.02, 0.01);
    EXPECT_EQ(R.MixedPhiSensCount(), 0);

    // FIR with a short moving-average low pass over blocks of a 2 Hz mixed signal.
    R.TPValues->SetNrOfValues(8);
    for (int t = 1; t <= 8; ++t)
        R.TPValues->SetValue(t, 1.0 / 8);
    R.TPValues->NrOfValids = 8;
    Host.Mains = 50;
    auto B = MakeBlock(9765, 1, 1, 50, 0.3, 0.1);
    ASSERT_TRUE(R.CalcMixedPhaseShiftFIR(Settings, 50, B.get(), Shift));
    EXPECT_TRUE(std::isfinite(Shift));
    EXPECT_EQ(R.Phases->NrOfValids, 6); // frequency at the mains: the last six values
}

TEST_F(JXResultsCalc, DiagnosticLogLine)
{
    TJXResultsExt R(&Host);
    R.ZSn = TComplexData(0, 2);
    R.Values.PhiSensor = cPi / 2;
    R.Values.TgDelta = 0.001;
    R.Values.TestCapPar = 1e-9;
    R.WriteLocalData();
    // The second call must append a data line without repeating the header. Splitting at the line
    // feeds then gives the header, two equal lines and an empty rest, four parts in all, with the
    // carriage returns still attached.
    R.WriteLocalData();
    QFile F(Dir.File("JXTools.log"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QList<QByteArray> Lines = F.readAll().split('\n');
    ASSERT_EQ(Lines.size(), 4);
    EXPECT_EQ(Lines[0], QByteArray("ZSn, ZSx, Usr, Ust, Udelta, PhiSensor,Zn, Zx, UZn, UZx, Un, HVSum, LVSum, tgD, Phi, "
                                   "TCap, TRes\r"));
    // ZSn is 0 + 2i, written as magnitude and angle in degrees; ZSx was not set and appears as
    // zero.
    EXPECT_TRUE(Lines[1].startsWith("2exp 90, 0exp 0, ")) << Lines[1].constData();
    EXPECT_TRUE(Lines[1].contains(", 90, ")) << Lines[1].constData();
    EXPECT_TRUE(Lines[1].endsWith("0.001, 0, 1E-9, 0, \r")) << Lines[1].constData();
    EXPECT_EQ(Lines[1], Lines[2]);
}

TEST_F(JXResultsCalc, DefaultCableParams)
{
    TJXResultsExt R(&Host);
    R.DefaultCableParams();
    EXPECT_DOUBLE_EQ(double(R.CableCxLen), 20.0);
    EXPECT_DOUBLE_EQ(double(R.CableCnLen[capIntern]), 1.0);
    EXPECT_DOUBLE_EQ(R.CableParams[ciInpHVGnd].ResCoating, 0.0061);
    EXPECT_DOUBLE_EQ(R.CableParams[ciCnExt].Len, 0.3);
}

#include "signal/JXgDCalculator.h"

TEST_F(JXResultsCalc, WithTheRealCalculator)
{
    TJXgDCalculator Calc;
    Host.Options.cMaxFreq = 1000;
    Host.Settings.RefGain = Host.Settings.TestGain = 1;
    // The callback refers to the local Calc and is valid only within this test body. The
    // calculator works with Host.Settings, while the method under test gets the fixture's
    // Settings, so the gains are set in both.
    Host.OnCalc = [&](TUIDoubleData& H, RJXgDResults& Res) {
        return Calc.DCalcPhase(&H, Host.Settings, Host.Options, 0, Res);
    };
    TJXResultsExt R(&Host);
    // Mains channel at 49.5 Hz: its frequency is estimated.
    auto B = MakeBlock(9765, 1, 1, 50);
    // Only the mains channel is refilled; the others stay at 50 Hz, so a result of 49.5 shows
    // which channel was evaluated.
    FillSine(*B->MainsData, 9765, 0.3, 49.5, 0);
    EXPECT_NEAR(R.CalcMainsFrequency(B.get()), 49.5, 0.05);

    // Continuous window of 16 blocks with a phase step between the channels.
    RJXgDResults V;
    const double Phi = 0.003;
    bool Ok = false;
    // The window fills with the last of the 16 blocks, so only the final value of Ok counts.
    // Together they hold 32000 samples, nearly 33 periods.
    for (int b = 0; b < 16; ++b) {
        auto Blk = MakeBlock(2000, 1, 0.5, 50, Phi, 0, int64_t(b) * 2000);
        Blk->UData->RecordTime = Blk->IData->RecordTime = 153.0 * b;
        Ok = R.CalcContPhaseShift(Blk.get(), Settings, V);
    }
    ASSERT_TRUE(Ok);
    EXPECT_NEAR(V.Frequency, 50, 0.01);
    EXPECT_NEAR(double(TJXResultsExt::CalcPhiSensor(V.URefRe, V.URefIm, V.UTestRe, V.UTestIm)), Phi, 1e-4);
}
