#pragma once
// What the remote value answers of the default simulated object are checked
// against, shared by the change-of-state tests.
#include <QByteArray>

namespace jx::apptest {

constexpr double cSimCx = 1.2346e-9; // the default simulated object
constexpr double cSimDF = 0.00040;

// A value answer without a number: the texts of no value and of values in transition.
inline bool IsNoValue(const QByteArray& A)
{
    const QByteArray T = QByteArray(A).replace('"', "").trimmed();
    return T == "--" || T == "...";
}

} // namespace jx::apptest
