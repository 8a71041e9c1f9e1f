#include "signal/Harmonics.h"

#include <cmath>

#include "signal/WindowedDFT.h"

// No multiply and add is fused anywhere in this file, so that clang gives the bits GCC gives.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace jx::signal {

namespace {
TExtended RectWeight(double ii, double iStart, double mm)
{
    return (ii < iStart - 1e-12 || ii - 1e-12 > iStart + mm) ? 0 : 1;
}
} // namespace

bool CalcHarmonics(int32_t AFirst, int32_t ALast, int32_t AStep, double F, int32_t APeriods, int32_t AStartOffset,
                   const TDoubleData* ASignal, TDoubleData* AAmplitudes, TDoubleData* APhases)
{
    if (!ASignal || !AAmplitudes || !APhases || F == 0 || ASignal->DeltaX == 0)
        return false;
    if (AFirst < 0 || ALast < AFirst || AStep < 1 || APeriods < 1 || AStartOffset < 0)
        return false;
    const double dt = ASignal->DeltaX;
    // the window spans exactly P periods, also when a period is not a whole number of samples
    const double L = APeriods / (dt * F);
    if (!std::isfinite(L) || L < 1 || L > 2e9)
        return false;
    const int32_t N = static_cast<int32_t>(std::trunc(L));
    const double r = L - N;
    const int64_t need = int64_t(AStartOffset) + N + 1 + (r > 1e-12 ? 1 : 0);
    if (ASignal->NrOfValids < need)
        return false;
    TDoubleData* outs[] = {AAmplitudes, APhases};
    for (TDoubleData* o : outs) {
        o->SetNrOfValues(ALast + 1);
        o->ResetValues();
        for (int32_t h = AFirst; h <= ALast; ++h)
            o->SetValue(h, 0);
    }
    AAmplitudes->Max = 0;
    for (int32_t h = AFirst; h <= ALast; h += AStep) {
        TExtended re = 0, im = 0;
        if (!WindowedDFT(*ASignal, AStartOffset + 1, N, r, h * F / APeriods, 0, &RectWeight, re, im))
            return false;
        // half the peak phasor: the mean of x * e^(-j w t)
        const double xr = static_cast<double>(re / 2), xi = static_cast<double>(im / 2);
        const double amp = std::hypot(xr, xi);
        AAmplitudes->SetValue(h, amp);
        if (amp > AAmplitudes->Max)
            AAmplitudes->Max = amp;
        APhases->SetValue(h, amp != 0 ? std::atan2(xi, xr) : 0.0);
    }
    AAmplitudes->DeltaX = 1 / dt / L;
    APhases->DeltaX = AAmplitudes->DeltaX;
    AAmplitudes->NrOfValids = ALast;
    return true;
}

} // namespace jx::signal
