#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>

#include "signal/JXgDCalculator.h"
#include "signal/WindowedDFT.h"
#include "signal/UIData.h"

using namespace jx::signal;
using C = std::complex<double>;

namespace {

constexpr double cFs = 48828.125;

// A bundle whose reference and test channels carry the phasors XRef and XTest at f:
// sample k holds Re(X e^(j 2 pi f t)) with t = (k - 1) / fs.
std::unique_ptr<TUIDoubleData> Bundle(int n, double f, C XRef, C XTest, double fs = cFs)
{
    auto ui = std::make_unique<TUIDoubleData>(n, true);
    TDoubleData* ch[] = {ui->UData, ui->IData};
    const C X[] = {XRef, XTest};
    for (int c = 0; c < 2; ++c) {
        for (int k = 1; k <= n; ++k)
            ch[c]->SetValue(k, std::real(X[c] * std::polar(1.0, 2 * M_PI * f * (k - 1) / fs)));
        ch[c]->NrOfValids = n;
        ch[c]->DeltaX = 1 / fs;
    }
    ui->MainsData->NrOfValids = 0;
    ui->AmpData->NrOfValids = 0;
    // the scaled channels carry empty mains and amplifier channels
    ui->SetChannel(TUIChannel::Mains, std::make_unique<TDoubleData>(0, true));
    ui->SetChannel(TUIChannel::Amp, std::make_unique<TDoubleData>(0, true));
    return ui;
}

TCalcOptRec Options()
{
    TCalcOptRec o;
    o.cMaxFreq = 1000;
    return o;
}

TCalcSettings Settings(LimWindow w = HanningWin)
{
    TCalcSettings s;
    s.LimWin = w;
    return s;
}

} // namespace

TEST(JXgDCalculator, WindowWeights)
{
    using W = TExtended (*)(double, double, double);
    struct Case { const char* name; W fn; } dft[] = {
        {"rect", &TJXgDCalculator::GetRectangularWeight}, {"tri", &TJXgDCalculator::GetDFTTriangularWeight},
        {"hann", &TJXgDCalculator::GetDFTHanningWeight}, {"hamm", &TJXgDCalculator::GetDFTHammingWeight},
        {"sinc", &TJXgDCalculator::GetDFTSincWeight},
    };
    // every DFT window has a mean of 1 over its length, so amplitudes come out unchanged
    for (const Case& c : dft) {
        const double s = 3, L = 977.3;
        const int steps = 200000;
        long double sum = 0;
        for (int i = 0; i <= steps; ++i) {
            const double w = static_cast<double>(c.fn(s + L * i / steps, s, L));
            sum += (i == 0 || i == steps) ? w / 2 : w;
        }
        EXPECT_NEAR(static_cast<double>(sum / steps), 1.0, 1e-9) << c.name;
        EXPECT_EQ(c.fn(s - 0.01, s, L), 0.0L) << c.name;
        EXPECT_EQ(c.fn(s + L + 0.01, s, L), 0.0L) << c.name;
        EXPECT_EQ(c.fn(s + 1, s, 0), 0.0L) << c.name;
    }
    EXPECT_NEAR(static_cast<double>(TJXgDCalculator::GetHammingWeight(0, 0, 8)), 0.08, 1e-15);
    EXPECT_NEAR(static_cast<double>(TJXgDCalculator::GetHammingWeight(2, 0, 8)), 0.54, 1e-15);
    EXPECT_NEAR(static_cast<double>(TJXgDCalculator::GetHanningWeight(4, 0, 8)), 1.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(TJXgDCalculator::GetTriangularWeight(2, 0, 8)), 0.5, 1e-15);
    EXPECT_EQ(TJXgDCalculator::GetSincWeight(4, 0, 8), 1.0L);
    EXPECT_EQ(TJXgDCalculator::GetWindowWeight(2, 0, 8, static_cast<LimWindow>(9)), 1.0L);
    EXPECT_EQ(TJXgDCalculator::GetWindowWeight(2, 0, 8, HammingWin), TJXgDCalculator::GetDFTHammingWeight(2, 0, 8));
}

TEST(JXgDCalculator, WindowedDFTAtExactFrequency)
{
    struct Case { LimWindow win; double tol; } wins[] = {
        {HanningWin, 1e-10}, {HammingWin, 1e-8}, {RectangleWin, 1e-7}, {TriangleWin, 1e-7}, {SincWin, 2e-2}};
    const double A = 2.5, phi = 0.3;
    for (double f : {16.7, 20.0, 50.0, 123.4, 400.0})
        for (const Case& c : wins) {
            TDoubleData y(10000, true);
            for (int k = 1; k <= 10000; ++k)
                y.SetValue(k, A * std::cos(2 * M_PI * f * (k - 1) / cFs + phi));
            y.NrOfValids = 10000;
            y.DeltaX = 1 / cFs;
            const double p = cFs / f;
            const double L = std::trunc(9999 / p) * p;
            TExtended re = 0, im = 0;
            ASSERT_TRUE(WindowedDFT(y, 1, static_cast<int>(L), L - std::trunc(L), f, 1,
                                    [](double ii, double s, double mm) { return TExtended(1); }, re, im));
            const auto w = c.win;
            TWindowWeightFunc fn = nullptr;
            switch (w) {
            case RectangleWin: fn = &TJXgDCalculator::GetRectangularWeight; break;
            case TriangleWin: fn = &TJXgDCalculator::GetDFTTriangularWeight; break;
            case HanningWin: fn = &TJXgDCalculator::GetDFTHanningWeight; break;
            case HammingWin: fn = &TJXgDCalculator::GetDFTHammingWeight; break;
            case SincWin: fn = &TJXgDCalculator::GetDFTSincWeight; break;
            }
            ASSERT_TRUE(WindowedDFT(y, 1, static_cast<int>(L), L - std::trunc(L), f, 1, fn, re, im));
            const double amp = std::hypot(static_cast<double>(re), static_cast<double>(im));
            EXPECT_NEAR(amp, A, c.tol * A) << f << " Hz window " << w;
            EXPECT_NEAR(std::atan2(static_cast<double>(im), static_cast<double>(re)), phi, c.tol) << f << " " << w;
        }
}

TEST(JXgDCalculator, PhysicalModelWithReference)
{
    // Un drives Cn (tan dn) in series with the reference shunt and Cx (tan d) in series with
    // the test shunt; the channels see the shunt voltages times their gains.
    struct Case { double f; int refType; double K; double dn; double Cx; double tgd; } cases[] = {
        {50, 1, 100e-12, 1e-4, 1e-9, 0.005},
        {20, 1, 1e-9, 0, 47e-9, 0.005},
        {123.4, 0, 1e6, 0, 2.2e-9, 0.005}, // resistive divider as reference
        {400, 1, 100e-12, 2e-4, 10e-9, 0.0005},
    };
    for (const Case& c : cases) {
        const double w = 2 * M_PI * c.f;
        TCalcSettings s = Settings(HanningWin);
        s.RefType = c.refType;
        s.CapSwitch = capExtern;
        s.RefComponent[capExtern] = c.K;
        s.RefTgDelta[capExtern] = c.dn;
        s.RefShunt = 1000;
        s.TestShunt = 10;
        s.RefGain = 2;
        s.TestGain = 0.5;
        const C Un = std::polar(14142.0, 0.4);
        C URef2;
        if (c.refType != 0) {
            const C Yn = w * c.K * C(c.dn, 1);
            URef2 = Un * s.RefShunt * Yn / (1.0 + s.RefShunt * Yn);
        } else {
            URef2 = Un * s.RefShunt / (c.K + s.RefShunt);
        }
        const C Yx = w * c.Cx * C(c.tgd, 1);
        const C UTest2 = Un * s.TestShunt * Yx / (1.0 + s.TestShunt * Yx);
        TCalcOptRec o = Options();
        o.cActiveSettings = true;
        // at the given frequency, then with the frequency estimated from the signals
        for (const bool given : {true, false}) {
            auto ui = Bundle(9792, c.f, URef2 * s.RefGain, UTest2 * s.TestGain);
            RJXgDResults r;
            r.Frequency = given ? c.f : 0;
            TJXgDCalculator calc;
            ASSERT_TRUE(calc.DCalcPhase(ui.get(), s, o, 0, r)) << c.f;
            EXPECT_TRUE(r.Valid);
            const double tol = given ? 1e-10 : 1e-7;
            EXPECT_NEAR(r.TgDelta, c.tgd, tol) << c.f << " given " << given;
            EXPECT_NEAR(r.Phi, std::atan2(1.0, c.tgd), tol) << c.f << " given " << given;
            if (given) {
                EXPECT_NEAR(r.TestCapSer / c.Cx, 1.0, 1e-9) << c.f;
                EXPECT_NEAR(r.UEff / (std::abs(Un) / std::sqrt(2.0)), 1.0, 1e-9) << c.f;
                EXPECT_NEAR(r.TestResSer * w * c.Cx * c.tgd, 1.0, 1e-6) << c.f; // parallel conductance
                EXPECT_NEAR(static_cast<double>(r.UnRe), Un.real(), 1e-6 * std::abs(Un));
                EXPECT_NEAR(static_cast<double>(r.UnIm), Un.imag(), 1e-6 * std::abs(Un));
            } else {
                // capacitance and voltage scale with the frequency found (C = I / (2 pi f U))
                EXPECT_NEAR(r.Frequency, c.f, 0.05) << c.f;
                EXPECT_NEAR(r.TestCapSer / c.Cx, 1.0, 0.05 / c.f * 2) << c.f;
            }
        }
    }
}

TEST(JXgDCalculator, ChannelsOnlyLagAndFailures)
{
    TJXgDCalculator calc;
    const double f = 50;
    const double delta = 0.004;
    auto ui = Bundle(10000, f, C(1, 0), std::polar(0.7, -delta));
    RJXgDResults r;
    r.Frequency = f;
    ASSERT_TRUE(calc.DCalcPhase(ui.get(), Settings(), Options(), 0, r));
    EXPECT_NEAR(r.TgDelta, std::tan(delta), 1e-10);
    EXPECT_NEAR(r.Phi, M_PI / 2 - delta, 1e-10);
    EXPECT_DOUBLE_EQ(r.XOfs, 0);

    // no test signal at all: no current component, the evaluation fails
    auto quad = Bundle(10000, f, C(1, 0), C(0, 0));
    RJXgDResults q;
    q.Frequency = f;
    EXPECT_FALSE(calc.DCalcPhase(quad.get(), Settings(RectangleWin), Options(), 0, q));
    EXPECT_FALSE(q.Valid);
    EXPECT_EQ(q.TgDelta, 0.0);
    EXPECT_EQ(q.UEff, 0.0);

    // with the settings on, a current in phase with the voltage across the object fails
    TCalcSettings s = Settings();
    s.RefType = 0;
    s.RefComponent[capIntern] = 0;
    s.RefShunt = s.TestShunt = s.RefGain = s.TestGain = 1;
    TCalcOptRec o = Options();
    o.cActiveSettings = true;
    auto inPhase = Bundle(10000, f, C(2, 0), C(1, 0));
    RJXgDResults p;
    p.Frequency = f;
    EXPECT_FALSE(calc.DCalcPhase(inPhase.get(), s, o, 0, p));

    // invalid settings or time base: documented fall-back, no infinities
    struct Bad { const char* name; std::function<void(TCalcSettings&, TUIDoubleData&)> spoil; } bad[] = {
        {"gain 0", [](TCalcSettings& cs, TUIDoubleData&) { cs.RefGain = 0; }},
        {"shunt 0", [](TCalcSettings& cs, TUIDoubleData&) { cs.TestShunt = 0; }},
        {"ref shunt 0", [](TCalcSettings& cs, TUIDoubleData&) { cs.RefShunt = 0; }},
        {"Cn 0", [](TCalcSettings& cs, TUIDoubleData&) { cs.RefType = 1; }},
        {"no time base", [](TCalcSettings&, TUIDoubleData& d) { d.IData->DeltaX = 0; }},
        {"no samples", [](TCalcSettings&, TUIDoubleData& d) { d.UData->NrOfValids = 0; }},
    };
    for (const Bad& b : bad) {
        TCalcSettings cs = s;
        auto d = Bundle(10000, f, C(2, 0), C(0, 1));
        b.spoil(cs, *d);
        RJXgDResults res;
        res.Frequency = f;
        EXPECT_FALSE(calc.DCalcPhase(d.get(), cs, o, 0, res)) << b.name;
        EXPECT_FALSE(res.Valid);
        EXPECT_TRUE(std::isfinite(res.TgDelta) && std::isfinite(res.XOfs) && std::isfinite(res.UEff)) << b.name;
        EXPECT_EQ(res.TgDelta, 0.0) << b.name;
    }
}

TEST(JXgDCalculator, LengthLimitAndOffsets)
{
    TJXgDCalculator calc;
    const double f = 50;
    // the amplitude doubles after sample 5000: a limit of 5000 sees only the first part
    auto ui = Bundle(10000, f, C(1, 0), C(1, -0.1));
    for (int k = 5001; k <= 10000; ++k) {
        ui->UData->SetValue(k, 2 * ui->UData->GetValue(k));
        ui->IData->SetValue(k, 2 * ui->IData->GetValue(k));
    }
    for (int len : {5000, 20000}) {
        auto copy = TUIDoubleData::CreateCopyOfUIData(*ui);
        RJXgDResults r;
        r.Frequency = f;
        ASSERT_TRUE(calc.DCalcPhase(copy.get(), Settings(), Options(), len, r));
        if (len == 5000) {
            EXPECT_NEAR(r.UEff, 1 / std::sqrt(2.0), 1e-9);
            EXPECT_NEAR(r.TgDelta, 0.1, 1e-9);
        } else {
            EXPECT_GT(r.UEff, 1.2 / std::sqrt(2.0));
        }
    }

    // a fractional offset on the test channel enters its time base: the sample times are
    // (k - 1 - 0.3) / fs, and the same phasor comes out
    const double delta = 0.002;
    auto off = Bundle(10000, f, C(1, 0), std::polar(1.0, -delta));
    for (int k = 1; k <= 10000; ++k)
        off->IData->SetValue(k, std::cos(2 * M_PI * f * (k - 1 - 0.3) / cFs - delta));
    off->IData->XOffset = 0.3;
    RJXgDResults r;
    r.Frequency = f;
    ASSERT_TRUE(calc.DCalcPhase(off.get(), Settings(), Options(), 0, r));
    EXPECT_NEAR(r.XOfs, -0.3, 1e-12);
    EXPECT_NEAR(r.TgDelta, std::tan(delta), 1e-9);
    EXPECT_NEAR(off->IData->XOffset, 0.3, 1e-12);

    // a whole-sample offset moves the start index of the later channel
    auto shift = Bundle(10000, f, C(1, 0), std::polar(1.0, -delta));
    for (int k = 1; k <= 10000; ++k)
        shift->UData->SetValue(k, std::cos(2 * M_PI * f * (k - 1 - 7.0) / cFs));
    shift->UData->XOffset = 7;
    RJXgDResults s;
    s.Frequency = f;
    ASSERT_TRUE(calc.DCalcPhase(shift.get(), Settings(), Options(), 0, s));
    EXPECT_NEAR(s.TgDelta, std::tan(delta), 1e-9);
    EXPECT_EQ(shift->UData->XOffset, 0.0);
}

TEST(JXgDCalculator, FrequencyEstimation)
{
    TJXgDCalculator calc;
    std::vector<double> freqs;
    for (double f = 20; f <= 400; f += 7.3)
        freqs.push_back(f);
    freqs.push_back(400);
    freqs.push_back(49.7);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 0.02);
    for (double f : freqs) {
        auto ui = Bundle(9792, f, std::polar(1.0, 0.4), std::polar(0.3, 2.0));
        for (int k = 1; k <= 9792; ++k) { // 2 % noise on both channels
            ui->UData->SetValue(k, ui->UData->GetValue(k) + noise(rng));
            ui->IData->SetValue(k, ui->IData->GetValue(k) + noise(rng));
        }
        RJXgDResults r;
        r.Frequency = 0;
        ASSERT_TRUE(calc.DCalcPhase(ui.get(), Settings(), Options(), 0, r)) << f;
        EXPECT_NEAR(r.Frequency, f, 0.05) << f;
        auto ui2 = Bundle(9792, f, std::polar(1.0, 0.4), std::polar(0.3, 2.0));
        EXPECT_NEAR(calc.DoubleCalcFrequency(ui2.get(), Options()), f, 0.05) << f;
    }
    // 10000 samples of 50 Hz: bin 9 of the 8192-point spectrum, refined by the crossings
    auto x = Bundle(10000, 50, C(1, 0), C(1, 0));
    EXPECT_NEAR(calc.DCalcFrequency(x->UData, Options()), 50, 0.05);
    EXPECT_NEAR(calc.ReArray->DeltaX, 1 / cFs, 1e-15);
    // short record (2000 samples): the spectral estimate fails, the crossings of all samples count
    auto shortRec = Bundle(2000, 50, C(1, 0), C(1, 0));
    double f = 0;
    std::unique_ptr<TUIDoubleData> filtered;
    EXPECT_TRUE(calc.EstimateFrequency(shortRec.get(), Options(), f, filtered));
    EXPECT_NEAR(f, 50, 0.05);
}

TEST(JXgDCalculator, ExpectedFrequencyTakesLargestBinInBand)
{
    TJXgDCalculator calc;
    TCalcOptRec o = Options();
    struct Case { double f, expected; } cases[] = {{415, 400}, {50, 50}, {390, 400}, {60, 50}};
    for (const Case& c : cases) {
        o.cMainFreq = c.expected;
        auto ui = Bundle(9792, c.f, C(1, 0), C(0.5, 0.5));
        EXPECT_NEAR(calc.DoubleCalcFrequency(ui.get(), o), c.f, 0.05) << c.f;
    }
    // the peak search itself on a small spectrum: bins 2..8, width 10 Hz
    TDoubleData re(32, true), im(32, true);
    re.DeltaX = 10;
    const double mags[] = {0, 0, 0.1, 0.2, 0.3, 1.0, 0.4, 0.2, 5.0}; // bin 9 is the global peak
    for (int b = 1; b <= 9; ++b)
        re.SetValue(b, mags[b - 1]);
    int32_t peak = 0;
    ASSERT_TRUE(TJXgDCalculator::FindSpectralPeak(re, im, 32, 0, 0, peak));
    EXPECT_EQ(peak, 9);
    ASSERT_TRUE(TJXgDCalculator::FindSpectralPeak(re, im, 32, 50, 0, peak)); // band 47.5 .. 52.5: bin 6 (50 Hz)
    EXPECT_EQ(peak, 6);
    ASSERT_TRUE(TJXgDCalculator::FindSpectralPeak(re, im, 32, 37, 0, peak)); // band 35.2 .. 38.9: empty
    EXPECT_EQ(peak, 9);
    ASSERT_TRUE(TJXgDCalculator::FindSpectralPeak(re, im, 32, 0, 6, peak)); // highest bin 6
    EXPECT_EQ(peak, 6);
    EXPECT_FALSE(TJXgDCalculator::FindSpectralPeak(re, im, 32, 0, 1, peak));
}

TEST(JXgDCalculator, SpectralBandWeights)
{
    TDoubleData re(32, true), im(32, true);
    for (int b = 1; b <= 32; ++b) {
        re.SetValue(b, 1);
        im.SetValue(b, 1);
    }
    TJXgDCalculator::ApplySpectralBand(re, im, 32, 10); // mirror bin 24
    const double d1 = 0.08 + 0.46 * (1 + std::sqrt(0.5)), d3 = 0.08 + 0.46 * (1 - std::sqrt(0.5));
    const double expect[] = {0, 0, 0, 0, 0, 0.08, d3, 0.54, d1, 1, d1, 0.54, d3, 0.08, 0, 0,
                             0, 0, 0, 0.08, d3, 0.54, d1, 1, d1, 0.54, d3, 0.08, 0, 0, 0, 0};
    for (int b = 1; b <= 32; ++b) {
        EXPECT_NEAR(re.GetValue(b), expect[b - 1], 1e-12) << b;
        EXPECT_NEAR(im.GetValue(b), expect[b - 1], 1e-12) << b;
    }
}

TEST(JXgDCalculator, BandFilteredBundleKeepsChannelRoles)
{
    TJXgDCalculator calc;
    TCalcOptRec o = Options();
    o.cFilterData = true;
    for (bool testFreq : {false, true}) {
        o.cTestFreq = testFreq;
        auto ui = Bundle(10000, 50, C(1, 0), C(0, 3));
        double f = 0;
        std::unique_ptr<TUIDoubleData> filtered;
        ASSERT_TRUE(calc.EstimateFrequency(ui.get(), o, f, filtered));
        ASSERT_TRUE(filtered);
        double uMax = 0, uMin = 0, iMax = 0, iMin = 0;
        filtered->UData->GetYMinYMax(uMax, uMin);
        filtered->IData->GetYMinYMax(iMax, iMin);
        EXPECT_NEAR(uMax, 1, 0.05) << testFreq;
        EXPECT_NEAR(iMax, 3, 0.15) << testFreq;
        EXPECT_EQ(filtered->UData->NrOfValids, 4098); // samples 2048 .. 6145 of the 8192
        EXPECT_EQ(filtered->UData->XOffset, -2047.0);
    }
    // the whole evaluation on the band-filtered channels
    auto ui = Bundle(10000, 50, C(1, 0), std::polar(1.0, -(M_PI / 2 - 0.01)));
    RJXgDResults r;
    o.cTestFreq = false;
    ASSERT_TRUE(calc.DCalcPhase(ui.get(), Settings(), o, 0, r));
    EXPECT_NEAR(r.Frequency, 50, 0.05);
    EXPECT_NEAR(r.Phi, 0.01, 1e-3);
}

TEST(JXgDCalculator, FIRLowPass)
{
    const auto& c = TJXgDCalculator::FIRLowPassCoefficients();
    struct Case { int i; double v; } cases[] = {
        {100, 0.009350880311306204}, {99, 0.009348696315384677}, {98, 0.009342146591240424},
        {50, 0.004966823753038955}, {2, 0.0007096481843238576}, {1, 0.0007027418441303622},
        {0, 0.0006998118660173703}};
    double sum = 0;
    for (double v : c)
        sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-15);
    for (const Case& k : cases) {
        EXPECT_NEAR(c[k.i], k.v, 1e-17) << k.i;
        EXPECT_EQ(c[k.i], c[200 - k.i]);
    }
    // magnitude response: -3 dB near 0.0032 fs, more than 43 dB down from 0.01 fs upwards
    auto gain = [&](double rel) {
        C h = 0;
        for (int i = 0; i <= 200; ++i)
            h += c[i] * std::polar(1.0, -2 * M_PI * rel * i);
        return std::abs(h);
    };
    EXPECT_NEAR(gain(0.0032), std::sqrt(0.5), 0.03);
    for (double rel = 0.01; rel <= 0.5; rel += 0.0005)
        EXPECT_LT(20 * std::log10(gain(rel)), -43) << rel;

    TDoubleData shortSig(200, true);
    for (int k = 1; k <= 200; ++k)
        shortSig.SetValue(k, k % 3);
    shortSig.NrOfValids = 200;
    TJXgDCalculator::FIRLowPass001(&shortSig);
    EXPECT_EQ(shortSig.GetValue(7), 1.0);
    TDoubleData constant(301, true);
    for (int k = 1; k <= 301; ++k)
        constant.SetValue(k, 2.5);
    constant.NrOfValids = 301;
    TJXgDCalculator::FIRLowPass001(&constant);
    for (int k = 1; k <= 301; ++k)
        EXPECT_NEAR(constant.GetValue(k), 2.5, 1e-14);
    // a delayed impulse comes out as the taps, centred on the impulse (delay compensated)
    TDoubleData imp(1000, true);
    imp.SetValue(500, 1);
    imp.NrOfValids = 1000;
    TJXgDCalculator::FIRLowPass001(&imp);
    EXPECT_NEAR(imp.GetValue(500), c[100], 1e-18);
    EXPECT_NEAR(imp.GetValue(450), c[50], 1e-18);
}

TEST(JXgDCalculator, LowPassOptionKeepsAccuracy)
{
    TJXgDCalculator calc;
    TCalcOptRec o = Options();
    o.cLowPassFilter = true;
    const double delta = 0.003;
    auto ui = Bundle(10000, 50, C(1, 0), std::polar(0.5, -delta));
    // mains-like disturbance at 2 kHz on both channels is removed by the low pass
    for (int k = 1; k <= 10000; ++k) {
        ui->UData->SetValue(k, ui->UData->GetValue(k) + 0.2 * std::sin(2 * M_PI * 2000 * k / cFs));
        ui->IData->SetValue(k, ui->IData->GetValue(k) + 0.2 * std::cos(2 * M_PI * 2000 * k / cFs));
    }
    RJXgDResults r;
    r.Frequency = 50;
    ASSERT_TRUE(calc.DCalcPhase(ui.get(), Settings(), o, 0, r));
    EXPECT_NEAR(r.TgDelta, std::tan(delta), 2e-5);
}

TEST(JXgDCalculator, PerPeriodPhasors)
{
    TJXgDCalculator calc;
    auto ui = Bundle(10000, 50, std::polar(2.0, 0.5), std::polar(1.0, -0.25));
    double f = 50;
    RVecResults v;
    ASSERT_TRUE(calc.CalcPhasePerPeriod(ui.get(), Settings(), Options(), 0, f, v));
    ASSERT_EQ(v.RefRe.size(), 10u);
    ASSERT_EQ(v.PhiSensor.size(), 10u);
    for (size_t p = 0; p < v.RefRe.size(); ++p) {
        // each window starts trunc(976.5625) samples later: the phase moves with it
        const double t0 = p * 976.0 / cFs;
        const C ref = std::polar(2.0, 0.5) * std::polar(1.0, 2 * M_PI * 50 * t0);
        EXPECT_NEAR(static_cast<double>(v.RefRe[p]), ref.real(), 2e-8) << p;
        EXPECT_NEAR(static_cast<double>(v.RefIm[p]), ref.imag(), 2e-8) << p;
        const C test = std::polar(1.0, -0.25) * std::polar(1.0, 2 * M_PI * 50 * t0);
        EXPECT_NEAR(static_cast<double>(v.TestRe[p]), test.real(), 2e-8) << p;
    }
}

TEST(JXgDCalculator, CorrelationTgDelta)
{
    TJXgDCalculator calc;
    TCalcOptRec o = Options();
    o.cActiveTgDelta2 = true;
    const double delta = 0.05;
    auto ui = Bundle(10000, 50, C(1, 0), std::polar(0.7, -delta));
    RJXgDResults r;
    r.Frequency = 50;
    ASSERT_TRUE(calc.DCalcPhase(ui.get(), Settings(), o, 0, r));
    EXPECT_NEAR(r.TgDelta2, std::tan(delta), 1e-3);
    auto same = Bundle(10000, 50, C(1, 0), C(1, 0));
    RJXgDResults s;
    s.Frequency = 50;
    calc.DCalcPhase(same.get(), Settings(), o, 0, s);
    EXPECT_TRUE(std::isfinite(s.TgDelta2));
    EXPECT_NEAR(s.TgDelta2, 0, 1e-6);
}

TEST(JXgDCalculator, TwoFrequencyEvaluation)
{
    double f1 = 0, f2 = 0;
    int32_t len = 0;
    ASSERT_TRUE(TJXgDCalculator::CalcDualFreqRelations(cFs, 60, 5, 2, f1, f2, len));
    EXPECT_GE(len, 8192);
    EXPECT_LE(len, 262144);
    const double beat = cFs / 5;
    EXPECT_NEAR(len / beat, std::round(len / beat), 1e-3); // whole number of 5 Hz beat periods
    EXPECT_NEAR(f1, 55, 0.01);
    EXPECT_NEAR(f2, 65, 0.01);
    EXPECT_FALSE(TJXgDCalculator::CalcDualFreqRelations(cFs, 60, 0, 2, f1, f2, len));

    // two components, each with its own loss angle; the test channel starts 3 samples later
    const double d1 = 0.004, d2 = 0.006;
    const int n = 48828;
    auto ui = std::make_unique<TUIDoubleData>(n, true);
    const double fa = 55, fb = 65;
    for (int k = 1; k <= n; ++k) {
        const double t = (k - 1) / cFs;
        const double ti = (k - 1 - 3.0) / cFs;
        ui->UData->SetValue(k, std::cos(2 * M_PI * fa * t) + std::cos(2 * M_PI * fb * t));
        ui->IData->SetValue(k, std::cos(2 * M_PI * fa * ti - d1) + std::cos(2 * M_PI * fb * ti - d2));
    }
    for (TDoubleData* d : {ui->UData, ui->IData}) {
        d->NrOfValids = n;
        d->DeltaX = 1 / cFs;
    }
    ui->IData->XOffset = 3;
    ui->SetChannel(TUIChannel::Mains, std::make_unique<TDoubleData>(0, true));
    ui->SetChannel(TUIChannel::Amp, std::make_unique<TDoubleData>(0, true));
    TJXgDCalculator calc;
    RJXgDResults r;
    ASSERT_TRUE(calc.CalcDoubleBesidesFreq(ui.get(), Settings(), Options(), cFs, fa, fb, 0, r));
    EXPECT_TRUE(r.Valid);
    EXPECT_NEAR(r.Phi1, M_PI / 2 - d1, 1e-4);
    EXPECT_NEAR(r.Phi2, M_PI / 2 - d2, 1e-4);
    EXPECT_NEAR(r.TgDelta, (fa * std::tan(d1) + fb * std::tan(d2)) / (fa + fb), 1e-4);
    EXPECT_NEAR(r.Frequency, 60, 1e-9);
}

TEST(JXgDCalculator, RawBundleEvaluation)
{
    TUIData raw(10000);
    TChannelData* ch[] = {raw.ChRef, raw.ChTest, raw.ChMains, raw.ChAmp};
    for (TChannelData* c : ch) {
        c->DeltaX = 1 / static_cast<long double>(cFs);
        c->DeltaY = 1e-6L;
    }
    const double delta = 0.01;
    for (int k = 1; k <= 10000; ++k) {
        const double a = 2 * M_PI * 50 * (k - 1) / cFs;
        raw.ChRef->SetValue(k, static_cast<int32_t>(std::lround(1e6 * std::cos(a))));
        raw.ChTest->SetValue(k, static_cast<int32_t>(std::lround(1e6 * std::cos(a - delta))));
        raw.ChMains->SetValue(k, 0);
        raw.ChAmp->SetValue(k, 0);
    }
    TJXgDCalculator calc;
    RJXgDResults r;
    ASSERT_TRUE(calc.CalcAtFreq(&raw, Settings(), Options(), cFs, 50, 0, r));
    EXPECT_NEAR(r.TgDelta, std::tan(delta), 1e-5);
    EXPECT_EQ(r.RefADCMax, 1e6);
    RJXgDResults b;
    EXPECT_FALSE(calc.CalcAtFreq(&raw, Settings(), Options(), cFs, 50, 20000, b)); // fewer samples than asked
    raw.ChRef->DeltaX = 0;
    raw.ChTest->DeltaX = 0;
    EXPECT_FALSE(calc.CalcAtFreq(&raw, Settings(), Options(), cFs, 50, 0, b));
}
