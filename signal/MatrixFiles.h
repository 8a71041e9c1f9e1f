#pragma once
// The text matrix reader of the filter coefficient files and the two plain value writers.
#include <cstdint>

#include <QString>

#include "signal/DoubleData.h"
#include "signal/SignalTypes.h"

namespace jx::signal {

// Reads a text matrix (one row per line) column by column into M (M[column][row]).
// Returns the number of rows; 0 when the file cannot be read, a token does not convert, the
// rows differ in length or the sizes are beyond the limits. M is unchanged on failure.
int32_t ReadDoubleMatrixFile(const QString& AFileName, TDoubleMatrix& M, QChar ASeparator, int32_t AHeaderLines);
void WriteDoubleDataToFile(const QString& AFileName, const TDoubleData& ASignal);
void WriteExtendedArrayToFile(const QString& AFileName, const TExtendedArray& AArray);

} // namespace jx::signal
