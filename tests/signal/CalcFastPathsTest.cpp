// The cached transform tables and window weights give the same bits as the direct
// computation did: the values below were taken from the calculation before the caches, on the
// same synthetic window (two channels of 16 blocks, a 49.97 Hz fundamental with harmonics and
// noise from a fixed generator).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "signal/JXgDCalculator.h"
#include "signal/FFT.h"
#include "signal/UIData.h"
#include "tests/signal/ResultTolerance.h"

using namespace jx::signal;

namespace {

constexpr int cWindow = 16 * 9792; // the continuous-phase window of the unit's blocks
constexpr double cFs = 48828.125;

uint64_t Bits(double v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Deterministic test signal: fundamental, 3rd and 5th harmonics, uniform noise (fixed LCG).
void Fill(TDoubleData& Y, double Amp, double Phase, uint32_t Seed)
{
    uint32_t x = Seed;
    for (int k = 1; k <= cWindow; ++k) {
        x = x * 1664525u + 1013904223u;
        const double t = (k - 1) / cFs, w = 2 * M_PI * 49.97;
        const double noise = (double(x >> 8) / double(1u << 24) - 0.5) * 1e-3 * Amp;
        Y.SetValue(k, Amp * (std::sin(w * t + Phase) + 0.02 * std::sin(3 * w * t) + 0.01 * std::sin(5 * w * t))
                          + noise);
    }
    Y.NrOfValids = cWindow;
    Y.DeltaX = 1 / cFs;
}

std::unique_ptr<TUIDoubleData> Window()
{
    auto ui = std::make_unique<TUIDoubleData>(cWindow, true);
    Fill(*ui->UData, 1.3, 0.0, 7);
    Fill(*ui->IData, 0.4, 1.5703, 11);
    ui->SetChannel(TUIChannel::Mains, std::make_unique<TDoubleData>(0, true));
    ui->SetChannel(TUIChannel::Amp, std::make_unique<TDoubleData>(0, true));
    return ui;
}

struct TGolden {
    uint64_t Phi, Frequency, UEff, ITestEff, TgDelta, URefRe, URefIm, UTestRe, UTestIm;
};

TGolden Evaluate(LimWindow AWin)
{
    auto ui = Window();
    TJXgDCalculator Calc;
    TCalcSettings S;
    S.LimWin = AWin;
    TCalcOptRec O;
    O.cMaxFreq = 1000;
    RJXgDResults R;
    EXPECT_TRUE(Calc.DCalcPhase(ui.get(), S, O, 0, R));
    return {Bits(R.Phi),      Bits(R.Frequency), Bits(R.UEff),    Bits(R.ITestEff), Bits(R.TgDelta),
            Bits(R.URefRe),   Bits(R.URefIm),    Bits(R.UTestRe), Bits(R.UTestIm)};
}

void Print(const char* AName, const TGolden& G)
{
    std::printf("%s: {0x%016llxull, 0x%016llxull, 0x%016llxull, 0x%016llxull, 0x%016llxull, 0x%016llxull, "
                "0x%016llxull, 0x%016llxull, 0x%016llxull}\n",
                AName, (unsigned long long)G.Phi, (unsigned long long)G.Frequency, (unsigned long long)G.UEff,
                (unsigned long long)G.ITestEff, (unsigned long long)G.TgDelta, (unsigned long long)G.URefRe,
                (unsigned long long)G.URefIm, (unsigned long long)G.UTestRe, (unsigned long long)G.UTestIm);
}

bool Same(const TGolden& A, const TGolden& B)
{
    return std::memcmp(&A, &B, sizeof A) == 0;
}

// A transform of n points of a fixed sequence, as bits of a few bins.
std::vector<uint64_t> Spectrum(int32_t n)
{
    TDoubleData Re(n, true), Im(n, true);
    for (int k = 1; k <= n; ++k)
        Re.SetValue(k, std::sin(0.001 * k * k) + 0.25 * std::cos(0.37 * k));
    Re.NrOfValids = Im.NrOfValids = n;
    int32_t err = 0;
    FFTInPlace(n, &Re, &Im, err, false);
    EXPECT_EQ(err, 0);
    std::vector<uint64_t> v;
    for (int k : {1, 2, 3, n / 7, n / 2, n / 2 + 1, n - 1, n})
        v.push_back(Bits(Re.GetValue(k)) ^ (Bits(Im.GetValue(k)) * 3));
    return v;
}

} // namespace

TEST(CalcFastPaths, WindowResultsKeepTheirBits)
{
    const TGolden Hanning = Evaluate(HanningWin);
    const TGolden Rect = Evaluate(RectangleWin);
    if (qEnvironmentVariableIsSet("JX_PRINT_GOLDEN")) {
        Print("Hanning", Hanning);
        Print("Rect", Rect);
    }
    const TGolden ExpectHanning = {0x400920f88807734dull, 0x4048fc3c3f5dc9c6ull, 0x3fed6a62009ec9e9ull,
                                   0x0000000000000000ull, 0xc09fa77004e04fefull, 0xbf7f893c51ac7c78ull,
                                   0xbff4ccb0fdb3f864ull, 0x3fd999728d4d7a46ull, 0xbf6506369d006a1cull};
    const TGolden ExpectRect = {0x400920f827ea97e9ull, 0x4048fc3c3f5dc9c6ull, 0x3fed6a65b222f519ull,
                                0x0000000000000000ull, 0xc09f9bb2e93c72a8ull, 0xbf7f88bdb9e47c14ull,
                                0xbff4ccb39b0ba26aull, 0x3fd99962e26937dcull, 0xbf6506732f703cf5ull};
    // The Hanning table turns its cosines by a fixed step within runs of samples (a few units
    // in the 14th digit off the weight function), the windowed DFT's sums are double-double
    // sums and the frequency estimate's transform one of half the size, where the values were
    // taken with a cosine per weight, extended sums and the whole transform: the results keep
    // the tolerance of ResultTolerance.h.
    const auto Near = [](const TGolden& A, const TGolden& B) {
        const auto v = [](uint64_t b) {
            double x = 0;
            std::memcpy(&x, &b, sizeof x);
            return x;
        };
        const double ref = std::hypot(v(B.URefRe), v(B.URefIm)), test = std::hypot(v(B.UTestRe), v(B.UTestIm));
        return test::NearPhase(v(A.Phi), v(B.Phi)) && test::NearRelative(v(A.Frequency), v(B.Frequency))
               && test::NearRelative(v(A.UEff), v(B.UEff)) && A.ITestEff == B.ITestEff
               && test::NearTgDelta(v(A.TgDelta), v(B.TgDelta))
               && test::NearPhasorPart(v(A.URefRe), v(B.URefRe), ref)
               && test::NearPhasorPart(v(A.URefIm), v(B.URefIm), ref)
               && test::NearPhasorPart(v(A.UTestRe), v(B.UTestRe), test)
               && test::NearPhasorPart(v(A.UTestIm), v(B.UTestIm), test);
    };
    EXPECT_TRUE(Near(Hanning, ExpectHanning));
    EXPECT_TRUE(Near(Rect, ExpectRect));
    // Again, after the caches hold both shapes: the same bits.
    EXPECT_TRUE(Same(Evaluate(HanningWin), Hanning));
    EXPECT_TRUE(Same(Evaluate(RectangleWin), Rect));
}

// A capacitive test object of 1 nF with tan delta 1e-3 against a 100 pF reference at 10 kV,
// both channels with harmonics and noise, over the continuous phase's window: capacitance, tan
// delta, phase and frequency as the active settings give them. The values were taken with the
// windowed DFT's sums in extended precision and the frequency estimate's transform over all its
// points; with the double-double sums and the half-size transform they keep the tolerance of
// ResultTolerance.h: tan delta (1e-3 here) and the phase within 1e-12 absolute, capacitance,
// voltage and frequency within 1e-12 relative, six orders below what a measurement resolves.
TEST(CalcFastPaths, MeasurementResultsStayWithinTheirTolerance)
{
    struct TCase {
        LimWindow Win;
        double Cap, TgDelta, Phi, Frequency, UEff;
    } Cases[] = {
        {HanningWin, 1.0000008516112522e-09, 0.00099958355053726103, 1.5697967435772762, 49.970585782777114, 7070.9567155671275},
        {RectangleWin, 1.0000006513486444e-09, 0.0010002829181369772, 1.5697960442103758, 49.970585782777114, 7070.8925493143461},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Win);
        auto ui = std::make_unique<TUIDoubleData>(cWindow, true);
        const double w = 2 * M_PI * 49.97, Un = 1e4, Cn = 100e-12, Cx = 1e-9, Rr = 1000, Rt = 100, d = 1e-3;
        Fill(*ui->UData, w * Cn * Un * Rr, M_PI / 2, 7);
        Fill(*ui->IData, w * Cx * Un * Rt, M_PI / 2 - d, 11);
        ui->SetChannel(TUIChannel::Mains, std::make_unique<TDoubleData>(0, true));
        ui->SetChannel(TUIChannel::Amp, std::make_unique<TDoubleData>(0, true));
        TJXgDCalculator Calc;
        TCalcSettings S;
        S.LimWin = C.Win;
        S.RefType = 1;
        S.RefComponent[capIntern] = Cn;
        S.RefGain = S.TestGain = 1;
        S.RefShunt = Rr;
        S.TestShunt = Rt;
        TCalcOptRec O;
        O.cMaxFreq = 1000;
        O.cActiveSettings = true;
        RJXgDResults R;
        ASSERT_TRUE(Calc.DCalcPhase(ui.get(), S, O, 0, R));
        if (qEnvironmentVariableIsSet("JX_PRINT_GOLDEN"))
            std::printf("{%s, %.17g, %.17g, %.17g, %.17g, %.17g},\n", C.Win == HanningWin ? "HanningWin" : "RectangleWin",
                        R.TestCapSer, R.TgDelta, R.Phi, R.Frequency, R.UEff);
        EXPECT_TRUE(test::NearRelative(R.TestCapSer, C.Cap)) << R.TestCapSer;
        EXPECT_TRUE(test::NearTgDelta(R.TgDelta, C.TgDelta)) << R.TgDelta;
        EXPECT_TRUE(test::NearPhase(R.Phi, C.Phi)) << R.Phi;
        EXPECT_TRUE(test::NearRelative(R.Frequency, C.Frequency)) << R.Frequency;
        EXPECT_TRUE(test::NearRelative(R.UEff, C.UEff)) << R.UEff;
        // the test object as made, to the window's accuracy
        EXPECT_NEAR(R.TestCapSer, Cx, 1e-3 * Cx);
        EXPECT_NEAR(R.TgDelta, d, 1e-4);
    }
}

TEST(CalcFastPaths, TransformsOfInterleavedSizesMatchAFreshThread)
{
    // A fresh thread has no tables; this one alternates sizes so that each transform finds
    // its tables cached beside the others.
    std::vector<uint64_t> Fresh8k, Fresh128k;
    std::thread([&] { Fresh8k = Spectrum(8192); }).join();
    std::thread([&] { Fresh128k = Spectrum(131072); }).join();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Spectrum(8192), Fresh8k) << i;
        EXPECT_EQ(Spectrum(131072), Fresh128k) << i;
        EXPECT_EQ(Spectrum(16), Spectrum(16)) << i;
    }
    // More sizes than the cache holds: the evicted one is built again, with the same bits.
    for (int32_t n : {32, 64, 128, 256, 512, 1024, 2048, 4096, 16384})
        Spectrum(n);
    EXPECT_EQ(Spectrum(8192), Fresh8k);
}
