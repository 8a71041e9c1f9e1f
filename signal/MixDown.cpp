/*
 * Mixes a real signal with a cosine and a negated sine and thins out the result. Both mixing entry
 * points run the same loop and differ only in the sample counter: one starts at zero, the other
 * takes it over and hands it back, so that consecutive blocks join without a phase jump.
 */
#include "signal/MixDown.h"

#include <algorithm>
#include <cmath>

// No multiply and add is fused anywhere in this file, so that clang gives the bits GCC gives.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace jx::signal {

namespace {

constexpr double cPi = 3.14159265358979323846;

bool Mix(const TDoubleData* x, TDoubleData* c, TDoubleData* s, double startCounter, double* counterOut, double fs,
         double f)
{
    if (!x || !c || !s)
        return true;
    c->Assign(*x);
    s->Assign(*x);
    if (!(fs > 0) || !std::isfinite(f)) {
        // no sampling rate: nothing can be mixed, the outputs stay empty
        c->NrOfValids = 0;
        s->NrOfValids = 0;
        return false;
    }
    const int32_t n = std::min(x->NrOfValids, x->NrOfValues);
    // Radians per sample: f = 1000 at fs = 8000 gives pi/4, so the sample with counter 2 is mixed
    // at pi/2.
    const double w = 2 * cPi * f / fs;
    const double* xv = x->Data();
    double* cv = c->DataFront(n);
    double* sv = s->DataFront(n);
    double counter = startCounter;
    for (int32_t k = 0; k < n; ++k) {
        const double a = w * counter;
        cv[k] = xv[k] * std::cos(a);
        sv[k] = -xv[k] * std::sin(a);
        counter += 1;
    }
    c->NrOfValids = n;
    s->NrOfValids = n;
    // Reached only after a full pass; with an unusable rate or frequency the caller's counter
    // keeps its value.
    if (counterOut)
        *counterOut = counter;
    return true;
}
} // namespace

bool MixDown(const TDoubleData* ASignal, TDoubleData* ACosOut, TDoubleData* ASinOut, double fs, double f)
{
    return Mix(ASignal, ACosOut, ASinOut, 0, nullptr, fs, f);
}

bool MixDownContinuous(const TDoubleData* ASignal, TDoubleData* ACosOut, TDoubleData* ASinOut,
                       double& APhaseCounter, double fs, double f)
{
    return Mix(ASignal, ACosOut, ASinOut, APhaseCounter, &APhaseCounter, fs, f);
}

// Takes every m-th sample without filtering. Only whole groups of m count: 10 valid samples with m
// = 4 give samples 0 and 4, and sample 8 is dropped.
bool DecimateData(const TDoubleData* ASignal, int32_t m, TDoubleData* ADest)
{
    if (!ASignal || !ADest || m <= 0)
        return false;
    const int32_t n = std::min(ASignal->NrOfValids, ASignal->NrOfValues) / m;
    ADest->SetNrOfValues(n);
    const double* xv = ASignal->Data();
    double* dv = ADest->DataFront(n);
    for (int32_t i = 0; i < n; ++i)
        dv[i] = xv[static_cast<size_t>(m) * i];
    ADest->NrOfValids = n;
    ADest->DeltaX = m * ASignal->DeltaX;
    ADest->RecordTime = ASignal->RecordTime;
    ADest->XOffset = ASignal->XOffset;
    return true;
}

} // namespace jx::signal
