#pragma once
// Fuzz bodies of the signal files read from outside: raw-data files (binary,
// comma-separated export, saved listing with its binary companion, settings
// companion) and the text matrices of the filter coefficients. Real files in
// a temporary folder; no input may crash, hang, or deliver blocks shorter
// than the count it reports.
#include "tests/support/ScriptedUiServices.h"
#include "platform/UiServices.h"
#include "signal/RawDataFiles.h"
#include "signal/MatrixFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace jx::signal::test {

inline QString FuzzWriteFile(const QString& AName, const char* AData, qsizetype ASize)
{
    static QTemporaryDir* Dir = new QTemporaryDir;
    const QString N = Dir->filePath(AName);
    QFile F(N);
    if (F.open(QIODevice::WriteOnly | QIODevice::Truncate))
        F.write(AData, ASize);
    return N;
}

inline void FuzzCheckBlocks(bool AOk, const TRawChannels& B, uint32_t ACount)
{
    if (!AOk) {
        if (!B.empty() || ACount != 0)
            std::abort();
        return;
    }
    for (const auto& C : B)
        if (C.size() < ACount)
            std::abort();
}

// First byte: the kind of file (bits 0-1) and where the data splits between
// the file and its companion (bits 2-7).
inline int FuzzRawData(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride Guard(Ui);
    const char* P = reinterpret_cast<const char*>(Data + 1);
    const qsizetype N = qsizetype(Size - 1);
    const qsizetype Split = N * (Data[0] >> 2) / 63;
    TRawChannels B;
    uint32_t Count = 0;
    QString Name;
    switch (Data[0] & 3) {
    case 0: Name = FuzzWriteFile(QStringLiteral("f.dcsv"), P, N); break;
    case 1: Name = FuzzWriteFile(QStringLiteral("f.csv"), P, N); break;
    default:
        // A listing (or export) with a binary companion, and a settings companion.
        Name = FuzzWriteFile(QStringLiteral("f.csv"), P, Split);
        FuzzWriteFile(QStringLiteral("f.dcsv"), P + Split, N - Split);
        FuzzWriteFile(QStringLiteral("f.cfg"), P + Split, N - Split);
        break;
    }
    FuzzCheckBlocks(ReadRawDataFile(Name, B, Count), B, Count);
    TRawDataSettings S;
    ReadRawDataSettings(Name, S);

    const QByteArray Bytes(P, N);
    B.clear();
    Count = 0;
    FuzzCheckBlocks(ParseRawDataBinary(Bytes, B, Count), B, Count);
    B.clear();
    Count = 0;
    FuzzCheckBlocks(ParseRawDataCSV(Bytes, B, Count), B, Count);
    return 0;
}

// First byte: the separator (bits 0-1: space, tab, comma, semicolon) and the
// header lines (bits 2-3).
inline int FuzzDoubleMatrix(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    static const QChar Seps[] = {u' ', u'\t', u',', u';'};
    const QString Name =
        FuzzWriteFile(QStringLiteral("m.prn"), reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    TDoubleMatrix M{{1.0}};
    const int32_t Rows = ReadDoubleMatrixFile(Name, M, Seps[Data[0] & 3], (Data[0] >> 2) & 3);
    if (Rows == 0) {
        if (M.size() != 1 || M[0].size() != 1)
            std::abort(); // a refused file leaves the matrix alone
        return 0;
    }
    for (const auto& C : M)
        if (C.size() != size_t(Rows))
            std::abort();
    return 0;
}

} // namespace jx::signal::test
