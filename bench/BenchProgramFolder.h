#pragma once
// The program folder the benchmarks start the instrument data module in: the
// delivered filter matrices beside an empty program file, and the unit
// initialised on it with its application data below ARoot.
#include <QDir>
#include <QFile>
#include <QString>

#include "instrument/FWUnitGlobals.h"

inline void InitBenchProgramFolder(const QString& ARoot)
{
    const QString Prog = ARoot + "/prog";
    QDir().mkpath(Prog);
    for (const char* N : {"IIRMatrix.PRN", "IIR600.PRN", "IIRMatrix 0.15349.prn"})
        QFile::copy(QString::fromUtf8(JX_SOURCE_DIR) + "/data/iir/" + N, Prog + "/" + N);
    QFile Exe(Prog + "/JX6105a");
    Exe.open(QIODevice::WriteOnly);
    Exe.close();
    jx::instrument::InitFWUnit(Prog + "/JX6105a", ARoot + "/appdata", 1);
}
