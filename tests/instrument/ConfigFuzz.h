#pragma once
// Fuzz body of the configuration values: any configuration text is read into the running
// simulated instrument (globals, sensors, results record, port map) without a crash, the
// limits it reads stay limits, and any key file reads back as it is written. The folder keys
// are set to the fuzz environment's own folder first, so that no input makes the reader
// create folders elsewhere.
#include "instrument/ProtectedStore.h"
#include "platform/IniFile.h"
#include "tests/instrument/RawDataLoadFuzz.h"

#include <cmath>

namespace jx::instrument::test {

inline void ConfigCheck(bool ACondition)
{
    if (!ACondition)
        __builtin_trap();
}

// First byte: where the data splits between the configuration text and the key file.
inline int FuzzConfig(TRawLoadFuzzEnv& E, const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    const char* P = reinterpret_cast<const char*>(Data + 1);
    const qsizetype N = qsizetype(Size - 1);
    const qsizetype Split = N * Data[0] / 255;
    jx::platform::TMemIniFile Ini{QString()};
    Ini.LoadFromBytes(QByteArray::fromRawData(P, Split));
    const QString Own = E.Tmp.path() + QStringLiteral("/docs/");
    for (const char* Key : {"QVOXPath", "DataPath", "TemplatesPath", "BitmapPath"})
        Ini.WriteString(QStringLiteral("Globals"), QLatin1String(Key), Own);
    TFWGlobal& G = *E.Global;
    G.LoadSettings(Ini);
    ConfigCheck(!std::isnan(G.Source().MaxACVoltage()) && G.Source().MaxACVoltage() <= 2000000);
    ConfigCheck(G.Main().MinFrequency() <= 30 && G.Main().MaxFrequency() >= 1000);
    ConfigCheck(int(G.GetCalcSettings().CapSwitch) < jx::signal::CapSwitchCount);
    ConfigCheck(int(G.ActConnection()) < jx::signal::ConnectionCount);
    E.Ui.Clear();

    const TProtectedItems Items = ParseProtectedItems(QByteArray::fromRawData(P + Split, N - Split));
    for (const auto& It : Items)
        ConfigCheck(!It.first.isEmpty() && !It.first.contains(u'=') && It.first == It.first.trimmed());
    ConfigCheck(ParseProtectedItems(FormatProtectedItems(Items)) == Items);
    return 0;
}

} // namespace jx::instrument::test
