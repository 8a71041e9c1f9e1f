#include "signal/SampleMath.h"

#include <algorithm>
#include <cmath>

// No multiply and add is fused anywhere in this file, so that clang gives the bits GCC gives.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace jx::signal {

double MeanOfRange(const TDoubleData& ASignal, int32_t AFirst, int32_t ALast)
{
    const int64_t span = int64_t(ALast) - AFirst + 1;
    if (span <= 0)
        return 0;
    double sum = 0;
    for (int32_t i = std::max(AFirst, 1); i <= std::min(ASignal.NrOfValids, ALast); ++i)
        sum += ASignal.GetValue(i);
    return sum / static_cast<double>(span);
}

double FloatMod(double a, double b)
{
    if (a == 0)
        return b;
    return b - a * std::trunc(b / a);
}

} // namespace jx::signal
