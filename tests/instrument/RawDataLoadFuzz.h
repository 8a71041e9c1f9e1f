#pragma once
// Fuzz body of loading a saved raw-data block into the running simulated
// instrument: the block file and its settings companion are real files in a
// temporary folder; the block is then processed like a captured one. No file
// may crash or hang the calculation.
#include "instrument/FWGlobal.h"
#include "instrument/FWUnitGlobals.h"
#include "instrument/RawDataStore.h"
#include "platform/Clock.h"
#include "tests/support/ScriptedUiServices.h"
#include "platform/UiServices.h"
#include "tests/support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

namespace jx::instrument::test {

// A simulated instrument set up once beside a program folder of its own.
class TRawLoadFuzzEnv {
public:
    TRawLoadFuzzEnv()
    {
        const QString Prog = Tmp.path() + QStringLiteral("/prog");
        QDir().mkpath(Prog);
        const QString Src = QStringLiteral(JX_SOURCE_DIR "/data/iir/");
        for (const char* N : {"IIRMatrix.PRN", "IIR600.PRN", "IIRMatrix 0.15349.prn", "IIRMatrix 1.0.prn"})
            QFile::copy(Src + QLatin1String(N), Prog + u'/' + QLatin1String(N));
        QFile Exe(Prog + QStringLiteral("/JX6105a"));
        (void)Exe.open(QIODevice::WriteOnly);
        InitFWUnit(Exe.fileName(), Tmp.path() + QStringLiteral("/appdata"), 1);
        TFWGlobalOptions O;
        O.Arguments = {QStringLiteral("/SIM")};
        O.DocumentsFolder = Tmp.path() + QStringLiteral("/docs");
        O.StartTimers = false;
        Global = std::make_unique<TFWGlobal>(O);
        Global->Source().SetACVoltage(1000, true);
        for (int i = 0; i < 3; ++i) {
            Clock.Advance(300);
            Global->SimTimerTimer();
        }
        Global->SetEnableAutoRangeValue(false);
    }
    ~TRawLoadFuzzEnv()
    {
        Global.reset();
        FinalizeFWUnit();
    }
    QString Write(const QString& AName, const char* AData, qsizetype ASize)
    {
        const QString N = Tmp.filePath(AName);
        QFile F(N);
        if (F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            F.write(AData, ASize);
        return N;
    }

    QTemporaryDir Tmp;
    jx::platform::TManualClock Clock{100000};
    jx::platform::TClockOverride ClockGuard{Clock};
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride UiGuard{Ui};
    std::unique_ptr<TFWGlobal> Global;
};

// First byte: binary block or export (bit 0), a settings companion (bit 1),
// and where the data splits between block and companion (bits 2-7).
inline int FuzzRawDataLoad(TRawLoadFuzzEnv& E, const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    const char* P = reinterpret_cast<const char*>(Data + 1);
    const qsizetype N = qsizetype(Size - 1);
    const qsizetype Split = (Data[0] & 2) ? N * (Data[0] >> 2) / 63 : N;
    QFile::remove(E.Tmp.filePath(QStringLiteral("b.cfg")));
    const QString Name = E.Write((Data[0] & 1) ? QStringLiteral("b.csv") : QStringLiteral("b.dcsv"), P, Split);
    if (Data[0] & 2)
        E.Write(QStringLiteral("b.cfg"), P + Split, N - Split);
    E.Global->RawStore().Load(Name);
    E.Ui.Clear();
    return 0;
}

} // namespace jx::instrument::test
