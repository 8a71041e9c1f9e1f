#pragma once
// Side-by-side timing of two operations in one run: the calls alternate, so that both see the
// same machine load, and each call is timed alone, so that untimed preparation (putting a
// document back to N rows, refilling a buffer) can run between them.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace jx::bench {

struct TPairTiming {
    double A = 0, B = 0; // median seconds per call
    double Ratio() const { return B > 0 ? A / B : 0; }
};

inline double Median(std::vector<double> V)
{
    if (V.empty())
        return 0;
    std::nth_element(V.begin(), V.begin() + std::ptrdiff_t(V.size() / 2), V.end());
    return V[V.size() / 2];
}

// ASamples calls of each; APrepA / APrepB run untimed before every call of their operation.
inline TPairTiming TimePair(int ASamples, const std::function<void()>& AOpA, const std::function<void()>& AOpB,
                            const std::function<void()>& APrepA = {}, const std::function<void()>& APrepB = {})
{
    std::vector<double> a, b;
    a.reserve(size_t(ASamples));
    b.reserve(size_t(ASamples));
    auto timed = [](const std::function<void()>& AOp) {
        const auto t0 = std::chrono::steady_clock::now();
        AOp();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (int i = 0; i < ASamples; ++i) {
        if (APrepA)
            APrepA();
        a.push_back(timed(AOpA));
        if (APrepB)
            APrepB();
        b.push_back(timed(AOpB));
    }
    return {Median(std::move(a)), Median(std::move(b))};
}

} // namespace jx::bench
