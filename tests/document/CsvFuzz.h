#pragma once
// Fuzz body of the document's CSV loader: any bytes load into a table whose every cell can
// be read, and what the table writes reads back to the same text (a file the program wrote
// is read back as it was written).
#include "document/StringTable.h"

#include <QRegularExpression>
#include <cstddef>
#include <cstdint>

namespace jx::document::fuzz {

inline void CsvCheck(bool ACondition)
{
    if (!ACondition)
        __builtin_trap();
}

// First byte: the separator (bits 0-1: semicolon, comma, tab, blank) and appending to a
// table that holds a header and a row (bit 2).
inline int FuzzCsv(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    static const QChar Seps[] = {u';', u',', u'\t', u' '};
    const QChar Sep = Seps[Data[0] & 3];
    const bool Append = Data[0] & 4;
    const QByteArray Raw(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    TStringTable T;
    if (Append) {
        T.SetColCount(2);
        T.SetRowCount(2);
        T.SetCell(0, 0, QStringLiteral("U [V]"));
        T.SetCell(1, 0, QStringLiteral("Note"));
        T.SetCell(0, 1, QStringLiteral("10000"));
        T.SetCell(1, 1, QStringLiteral("a; \"b\""));
    }
    T.LoadCSVBytes(Raw, Sep, Append);
    CsvCheck(T.GetRowCount() >= 1 && T.GetColCount() >= 1);
    for (int r = 0; r < T.GetRowCount(); ++r)
        for (int c = 0; c < T.GetColCount(); ++c)
            (void)T.GetCell(c, r);
    // Written, read and written again: the same text. A separator at a line's end adds no
    // field when read, so trailing empty cells are left out of the comparison.
    const QString S1 = T.GetAsCSVStr(QString(), Sep, false, true);
    // The file is UTF-8 without a mark: a first cell that begins with U+FEFF would read as one.
    if (!S1.isValidUtf16() || S1.startsWith(QChar(0xFEFF)))
        return 0;
    TStringTable Back;
    Back.LoadCSVBytes(S1.toUtf8(), Sep, false);
    const QString S2 = Back.GetAsCSVStr(QString(), Sep, false, true);
    auto Trimmed = [Sep](QString S) {
        S.remove(QRegularExpression(QStringLiteral("%1+(?=\\r\\n)").arg(QRegularExpression::escape(QString(Sep)))));
        return S;
    };
    CsvCheck(Trimmed(S1) == Trimmed(S2));
    return 0;
}

} // namespace jx::document::fuzz
