/*
 * Moves numbers between text files and memory. The reader checks a file row by row while
 * collecting the parsed values, then transposes them into a column-first matrix that reaches the
 * caller as the last step, so a failure part way leaves the caller's matrix alone. The writers
 * build their whole text in memory, one value per CRLF-ended line, and pass it to the atomic file
 * writer in one call.
 */
#include "signal/MatrixFiles.h"

#include <cmath>
#include <vector>

#include <QFile>
#include <QTextStream>

#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"

namespace jx::signal {

namespace {

// The plain writers' scientific form with 15 decimals ("1.000000000000000E+00").
QString FloatToStrSci(double AValue)
{
    // Infinities and NaN have no mantissa and exponent to print, so they take FloatToStr's text;
    // SplitMatrixLine refuses such values on reading.
    if (!std::isfinite(AValue))
        return platform::FloatToStr(AValue);
    return QString::asprintf("%.15E", AValue);
}

// Tokens of a matrix line: trimmed, cut at the separator, repeatedly.
bool SplitMatrixLine(const QString& ALine, QChar ASeparator, std::vector<double>& AValues)
{
    AValues.clear();
    QString line = ALine.trimmed();
    while (!line.isEmpty()) {
        const qsizetype p = line.indexOf(ASeparator);
        const QString token = p < 0 ? line : line.left(p);
        // Trimming the rest makes a run of blanks count as one separator when the separator is a
        // blank. A trailing separator adds no column: "1;2;" cut at ';' gives two values.
        line = p < 0 ? QString() : line.mid(p + 1).trimmed();
        double v = 0;
        if (!platform::TryStrToFloat(token, v) || !std::isfinite(v))
            return false;
        // Magnitudes up to 1e-15 become exact zeros, so -3e-16 is stored as 0.
        AValues.push_back(std::fabs(v) <= 1e-15 ? 0.0 : v);
        if (AValues.size() > 4096)
            return false;
    }
    return true;
}
} // namespace

int32_t ReadDoubleMatrixFile(const QString& AFileName, TDoubleMatrix& M, QChar ASeparator, int32_t AHeaderLines)
{
    constexpr qint64 cMaxFileSize = 64 * 1024 * 1024;
    constexpr int32_t cMaxRows = 1000000;
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > cMaxFileSize)
        return 0;
    QTextStream in(&file);
    for (int32_t i = 0; i < AHeaderLines && !in.atEnd(); ++i)
        in.readLine();
    std::vector<std::vector<double>> rows;
    std::vector<double> values;
    size_t columns = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty())
            continue;
        if (!SplitMatrixLine(line, ASeparator, values))
            return 0;
        if (rows.empty())
            columns = values.size();
        else if (values.size() != columns)
            return 0; // ragged or truncated
        if (static_cast<int32_t>(rows.size()) >= cMaxRows)
            return 0;
        rows.push_back(values);
    }
    if (in.status() != QTextStream::Ok || rows.empty() || columns == 0)
        return 0;
    // Rows "1;2" and "3;4" become result[0] = {1, 3} and result[1] = {2, 4}.
    TDoubleMatrix result(columns, std::vector<double>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < columns; ++c)
            result[c][r] = rows[r][c];
    M = std::move(result);
    return static_cast<int32_t>(rows.size());
}

void WriteDoubleDataToFile(const QString& AFileName, const TDoubleData& ASignal)
{
    QByteArray bytes;
    QTextStream out(&bytes, QIODevice::WriteOnly);
    const int32_t n = std::min(ASignal.NrOfValids, ASignal.NrOfValues);
    for (int32_t i = 1; i <= n; ++i)
        out << FloatToStrSci(ASignal.GetValue(i)) << "\r\n";
    // The stream buffers its output; without the flush the end of the text could be missing from
    // bytes.
    out.flush();
    platform::WriteFileAtomic(AFileName, bytes);
}

void WriteExtendedArrayToFile(const QString& AFileName, const TExtendedArray& AArray)
{
    QByteArray bytes;
    QTextStream out(&bytes, QIODevice::WriteOnly);
    for (const TExtended v : AArray)
        out << FloatToStrSci(static_cast<double>(v)) << "\r\n";
    out.flush();
    platform::WriteFileAtomic(AFileName, bytes);
}

} // namespace jx::signal
