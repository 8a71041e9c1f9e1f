#pragma once
// Numeric helpers for chart axes (1-2-5 steps) and small integer helpers.
#include <cstdint>

namespace jx::foundation {

inline int32_t IMax(int32_t A, int32_t B) { return A > B ? A : B; }
inline int32_t IMin(int32_t A, int32_t B) { return A < B ? A : B; }
inline void ISwap(int32_t& A, int32_t& B)
{
    const int32_t T = A;
    A = B;
    B = T;
}
// 1 for X > 0, 0 for X = 0, -1 for X < 0.
int FSign(double X);
// ln X / ln Base.
double FLogN(double Base, double X);
// exp(ln Base * E); Base must be positive.
double FPower(double Base, double E);
// The 1-2-5 step above |X| (exact steps go to the next one), sign kept; 1 for 0.
double NiceUp(double X);
// The 1-2-5 step at or below |X|, sign kept; 1 for 0.
double NiceDown(double X);

// Help context of a help index. No help contexts are assigned: always 0.
int GetHelpContext(int Index);

} // namespace jx::foundation
