#pragma once
// A test signal of n samples f(1) .. f(n), all valid, spaced dt apart.
#include <functional>
#include <memory>

#include "signal/DoubleData.h"

namespace jx::signaltest {

inline std::unique_ptr<jx::signal::TDoubleData> Signal(int n, double dt, const std::function<double(int)>& f)
{
    auto d = std::make_unique<jx::signal::TDoubleData>(n, true);
    for (int i = 1; i <= n; ++i)
        d->SetValue(i, f(i));
    d->NrOfValids = n;
    d->DeltaX = dt;
    return d;
}

} // namespace jx::signaltest
