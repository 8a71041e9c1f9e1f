#pragma once
// Fuzz bodies for the parsers that read outside input: Delphi format strings
// from language files and INI text.
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace jx::platform::fuzz {

// The first byte picks the arguments, the rest is the format string.
inline int FuzzFormat(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    const QString fmt = DecodeText(QByteArray(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1)));
    TFormatArgs args;
    const uint8_t pick = Data[0];
    for (int i = 0; i < (pick & 7); ++i) {
        switch ((pick >> 3) + i) {
        case 0: args.emplace_back(int(pick) - 128); break;
        case 1: args.emplace_back(1.5e300 * (pick & 1 ? -1 : 1)); break;
        case 2: args.emplace_back(QString("txt")); break;
        case 3: args.emplace_back(static_cast<const void*>(Data)); break;
        case 4: args.emplace_back((long long)(-1)); break;
        default: args.emplace_back(1e-300); break;
        }
    }
    bool ok = false;
    const QString out = Format(fmt, args, &ok);
    // Widths and precisions are bounded: the result cannot explode.
    if (out.size() > fmt.size() * 200000 + 4096)
        __builtin_trap();
    return 0;
}

// In memory: the text as a file would hold it, read, changed and written back as bytes.
inline int FuzzIniText(const uint8_t* Data, size_t Size)
{
    TMemIniFile ini{QString()};
    ini.LoadFromBytes(QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    for (const QString& s : ini.ReadSections()) {
        for (const QString& k : ini.ReadSection(s)) {
            ini.ReadString(s, k, {});
            ini.ReadFloat(s, k, 0);
            ini.ReadDateTime(s, k, 0);
        }
    }
    const QStringList Sections = ini.ReadSections();
    ini.WriteString("Fuzz", "Key", "Value");
    // What would be written reads back with the same sections and the new value.
    TMemIniFile back{QString()};
    back.LoadFromBytes(ini.Bytes());
    if (back.ReadString("Fuzz", "Key", {}) != "Value")
        __builtin_trap();
    auto Others = [](QStringList L) {
        L.removeIf([](const QString& S) { return S.trimmed().compare(QLatin1String("Fuzz"), Qt::CaseInsensitive) == 0; });
        return L.size();
    };
    if (Others(back.ReadSections()) != Others(Sections))
        __builtin_trap();
    return 0;
}

} // namespace jx::platform::fuzz
