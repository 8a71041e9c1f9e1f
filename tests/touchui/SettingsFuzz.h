#pragma once
// Fuzz body of the settings that the lists, grids and the remote port read out of the
// configuration text: column widths, the record time, the remote port and its password.
// Any text must read into widths a grid can lay out, and what is written back must read the
// same again.
#include "foundation/SecretDigest.h"
#include "platform/IniFile.h"
#include "touchui/FStringGridCore.h"

#include <cstddef>
#include <cstdint>

namespace jx::touchui::test {

inline void SettingsCheck(bool ACondition)
{
    if (!ACondition)
        __builtin_trap();
}

// First byte: the grid's column count (1..16).
inline int FuzzSettings(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    jx::platform::TMemIniFile Ini{QString()};
    Ini.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1)));

    // A grid's widths, as the list pages read them ("ColWidths" under the grid's name).
    TFStringGridCore G;
    G.SetColCount(1 + Data[0] % 16);
    G.SetRowCount(3);
    G.SetColWidthsText(Ini.ReadString(QStringLiteral("sgMeasData"), QStringLiteral("ColWidths"), QString()));
    const QString Text = G.ColWidthsText();
    SettingsCheck(Text.split(u';').size() == G.ColCount());
    TFStringGridCore Back;
    Back.SetColCount(G.ColCount());
    Back.SetColWidthsText(Text);
    SettingsCheck(Back.ColWidthsText() == Text);
    G.AdjustWidths(true, true, 800, [](const QString& S) { return int(S.size()) * 7; });
    for (int c = 0; c < G.ColCount(); ++c)
        SettingsCheck(G.ColWidths(c) < 1 || (G.ColWidths(c) >= 10 && G.ColWidths(c) <= 800));

    (void)Ini.ReadInteger(QStringLiteral("JXManual"), QStringLiteral("RecordTime"), 10);
    (void)Ini.ReadInteger(QStringLiteral("Remote"), QStringLiteral("LANPort"), 23451);
    // The remote-enable password: any protected text reads to a digest (or none) whose
    // stored form reads back to the same. (A clear text is only hashed: nothing to parse.)
    const QString Stored = Ini.ReadString(QStringLiteral("Remote"), QStringLiteral("RENPW"), QString());
    if (jx::foundation::TSecretDigest::IsProtectedText(Stored)) {
        const auto P = jx::foundation::TSecretDigest::FromStored(Stored);
        SettingsCheck(!P.FromClearText());
        if (P.IsSet())
            SettingsCheck(jx::foundation::TSecretDigest::FromStored(P.StoredText()).StoredText() == P.StoredText());
    }
    return 0;
}

} // namespace jx::touchui::test
