#include "foundation/MathTools.h"

#include <cmath>

namespace jx::foundation {

int FSign(double X) { return X > 0 ? 1 : (X < 0 ? -1 : 0); }

double FLogN(double Base, double X) { return std::log(X) / std::log(Base); }

double FPower(double Base, double E) { return std::exp(std::log(Base) * E); }

namespace {

// Splits |X| into a mantissa 1 <= M < 10 and a decimal exponent; powers of
// ten are applied exactly (multiplying by 10^-E for small values), so 0.3
// gives 3 and not 2.9999.
void Decade(double X, int& E, double& M)
{
    const double A = std::fabs(X);
    E = int(std::floor(std::log10(A)));
    M = E >= 0 ? A / std::pow(10.0, E) : A * std::pow(10.0, -E);
    // log10 may be off by one ulp right at a power of ten.
    if (M >= 10) {
        ++E;
        M /= 10;
    } else if (M < 1) {
        --E;
        M *= 10;
    }
}

double Compose(double X, double Step, int E)
{
    const double V = E >= 0 ? Step * std::pow(10.0, E) : Step / std::pow(10.0, -E);
    return X < 0 ? -V : V;
}

} // namespace

namespace {

// The step of the 1-2-5 table for a mantissa 1 <= M < 10: upwards the next
// step above M, downwards the step at or below M.
double NiceStep(double M, bool Up)
{
    if (Up)
        return M >= 5 ? 10 : (M >= 2 ? 5 : (M >= 1 ? 2 : 1));
    return M >= 5 ? 5 : (M >= 2 ? 2 : 1);
}

double Nice(double X, bool Up)
{
    if (X == 0)
        return 1;
    int E = 0;
    double M = 0;
    Decade(X, E, M);
    return Compose(X, NiceStep(M, Up), E);
}

} // namespace

double NiceUp(double X) { return Nice(X, true); }

double NiceDown(double X) { return Nice(X, false); }

int GetHelpContext(int Index) { return 0; }

} // namespace jx::foundation
