#pragma once
// Fuzz body of the string grid's file loading (CSV and comma text) from the
// bytes of a file, in memory: no file may crash or hang the grid, every cell
// of the loaded grid must be readable, the grid must write itself out, and
// what its rows hold grows with the file, not with its width times its lines.
#include "tests/support/ScriptedUiServices.h"
#include "platform/UiServices.h"
#include "touchui/FStringGridCore.h"

#include <cstdint>
#include <cstdlib>

namespace jx::touchui::test {

// First byte: the loader (bit 0), appending (bit 1), a second load appended
// (bit 2) and the CSV separator (bits 3-4: comma, semicolon, tab, space).
inline int FuzzGridFile(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    static const QChar Seps[] = {u',', u';', u'\t', u' '};
    const QByteArray Bytes(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride Guard(Ui);
    const uint8_t S = Data[0];
    const QChar Sep = Seps[(S >> 3) & 3];
    TFStringGridCore G;
    G.SetColCount(3);
    G.SetRowCount(3);
    G.SetCells(1, 1, QStringLiteral("1 nF"));
    auto Load = [&](bool Append) {
        if (S & 1)
            G.LoadCommaTextBytes(Bytes, Append);
        else
            G.LoadCSVBytes(Bytes, Sep, Append);
    };
    Load(S & 2);
    if (S & 4)
        Load(true);
    size_t Held = 0;
    for (int r = 0; r < G.RowCount(); ++r) {
        for (int c = 0; c < G.ColCount(); ++c)
            (void)G.Cells(c, r);
        Held += G.TextRow(r).heldBytes();
    }
    if (Held > 64 * Size + 4096)
        std::abort();
    (void)G.GetAsCSVStr(QString(), Sep, false, true);
    (void)G.CopyText(0, G.RowCount() - 1);
    return 0;
}

} // namespace jx::touchui::test
