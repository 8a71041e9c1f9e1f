/*
 * Keeps a table of texts in memory, one row object per row, and moves it to and from CSV. The size
 * setters keep row cells, column widths and fixed counts in step, and storing a cell beyond the
 * edge grows the table through them. Row 0 serves as the header: appending matches columns by it,
 * and the CSV export writes units into it. Appending and loading finish with GridToCopyStr once
 * they have stored their rows, which here just counts the calls.
 */
#include "document/StringTable.h"

#include "foundation/StrTools.h"
#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace jx::document {

using namespace jx::foundation;

namespace {
constexpr int DefaultColWidth = 64;
}

TStringTable::TStringTable(const QString& AName) : FName(AName)
{
    // FColCount is already 1, so the new row gets its cell here; the column call is still needed
    // to give FWidths its first entry.
    SetRowCount(1);
    SetColCount(1);
}

void TStringTable::SetRowCount(int AValue)
{
    AValue = std::max(0, AValue);
    // Rows kept have their cells already: only the new ones are filled.
    FCells.resize(size_t(AValue), jx::foundation::TTextRow(QStringList(), FColCount));
    // Leaves at least one row unfixed: with 2 fixed rows, going from 3 rows to 2 leaves 1 fixed.
    FFixedRows = std::min(FFixedRows, std::max(0, AValue - 1));
}

void TStringTable::SetColCount(int AValue)
{
    AValue = std::max(0, AValue);
    FColCount = AValue;
    for (auto& row : FCells)
        if (std::as_const(row).size() != AValue)
            row = std::as_const(row).resized(AValue);
    FWidths.resize(size_t(AValue), DefaultColWidth);
    FFixedCols = std::min(FFixedCols, std::max(0, AValue - 1));
}

void TStringTable::SetFixedRows(int AValue)
{
    // Zero passes even for an empty table; a higher count must leave an unfixed row.
    if (AValue < 0 || (AValue > 0 && AValue >= GetRowCount()))
        throw std::out_of_range("Fixed row count must be less than row count");
    FFixedRows = AValue;
}

void TStringTable::SetFixedCols(int AValue)
{
    if (AValue < 0 || (AValue > 0 && AValue >= FColCount))
        throw std::out_of_range("Fixed column count must be less than column count");
    FFixedCols = AValue;
}

QString TStringTable::GetCell(int ACol, int ARow) const
{
    if (ARow < 0 || ARow >= GetRowCount() || ACol < 0 || ACol >= FColCount)
        return {};
    return FCells[size_t(ARow)].at(ACol);
}

void TStringTable::SetCell(int ACol, int ARow, const QString& AText)
{
    if (ARow < 0 || ACol < 0)
        return;
    if (ARow >= GetRowCount())
        SetRowCount(ARow + 1);
    if (ACol >= FColCount)
        SetColCount(ACol + 1);
    // Taken after both resizes, which may replace the row. An equal text leaves the row object
    // untouched, so a comparison by shared data still finds it unchanged.
    const jx::foundation::TTextRow& row = std::as_const(FCells)[size_t(ARow)];
    if (!row.cellEquals(ACol, AText))
        FCells[size_t(ARow)] = row.withCell(ACol, AText);
}

int TStringTable::GetColWidth(int ACol) const
{
    if (ACol < 0 || ACol >= FColCount)
        return 0;
    return FWidths[size_t(ACol)];
}

void TStringTable::SetColWidth(int ACol, int AWidth)
{
    if (ACol < 0 || ACol >= FColCount)
        throw std::out_of_range("Grid index out of range");
    FWidths[size_t(ACol)] = AWidth;
}

void TStringTable::Append(const IStringGrid& AOther)
{
    int first = GetRowCount();
    int add = AOther.GetRowCount() - 1;
    // A table with at most a header row still takes over the columns of a grid without data rows;
    // a longer one returns early in that case.
    if (first < 2)
        add = AOther.GetRowCount();
    if (add <= 0)
        return;
    // Column of this grid for each column of the other one, by header text.
    std::vector<int> map;
    for (int c = 0; c < AOther.GetColCount(); ++c) {
        QString h = AOther.GetCell(c, 0);
        int found = -1;
        // With no rows, GetCell returns an empty text that a blank header would match, so the
        // search waits until first is 1, once a header has been written.
        for (int k = 0; k < FColCount && first > 0; ++k)
            if (GetCell(k, 0) == h) { found = k; break; }
        if (found < 0) {
            found = FColCount;
            SetColCount(FColCount + 1);
            if (first == 0)
                SetRowCount(1);
            SetCell(found, 0, h);
            first = std::max(first, 1);
        }
        map.push_back(found);
    }
    int start = GetRowCount();
    // The other grid's header is not copied: 3 rows here and 4 there give 6, and its rows 1 to 3
    // land in rows 3 to 5.
    SetRowCount(start + AOther.GetRowCount() - 1);
    for (int r = 1; r < AOther.GetRowCount(); ++r)
        for (int c = 0; c < AOther.GetColCount(); ++c)
            SetCell(map[size_t(c)], start + r - 1, AOther.GetCell(c, r));
    GridToCopyStr();
}

void TStringTable::AdjustWidths(bool AAllRows, bool)
{
    // Headless: widths follow the text length (10 .. 150), hidden columns stay.
    for (int c = 0; c < FColCount; ++c) {
        if (FWidths[size_t(c)] < 1)
            continue;
        int w = 0;
        int rows = AAllRows ? GetRowCount() : std::min(1, GetRowCount());
        for (int r = 0; r < rows; ++r)
            w = std::max(w, int(GetCell(c, r).size() + 3) * 7);
        // Five characters give (5 + 3) * 7 = 56; from 19 characters on, the limit of 150 applies.
        FWidths[size_t(c)] = std::clamp(w, 10, 150);
    }
}

QString TStringTable::GetAsCSVStr(const QString& ALeadStr, QChar ASep, bool ASIValues, bool AAll,
                                  QChar ADecimalSep) const
{
    QString out;
    for (int r = 0; r < GetRowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < FColCount; ++c) {
            if (!AAll && GetColWidth(c) < 0)
                continue;
            QString text = GetCell(c, r);
            QString unit;
            if (ASIValues && HasUnit(c, unit)) {
                if (r == 0) {
                    text += QStringLiteral(" [") + unit + ']';
                } else {
                    // The unit is cut from a copy, so a cell that does not parse keeps its full
                    // text. With unit V, "12 V" reaches the parser as "12 ".
                    QString t = text;
                    int p = t.indexOf(unit);
                    if (!unit.isEmpty() && p >= 0)
                        t.remove(p, unit.size());
                    double v = 0;
                    QString u;
                    if (SIStrToFloatUnit(t, v, u)) {
                        text = jx::platform::FloatToStr(v);
                        if (ADecimalSep != u'.')
                            text.replace(u'.', ADecimalSep);
                    }
                }
            }
            // Escaping comes last so that it also sees converted numbers, where a decimal comma
            // may equal the separator.
            fields << CsvField(text, ASep);
        }
        out += ALeadStr + fields.join(ASep) + QStringLiteral("\r\n");
    }
    return out;
}

bool TStringTable::SaveAsCSV(const QString& AFileName, QChar ASep, bool ASIValues, bool AAppend, bool AAll,
                             QString* AError) const
{
    QByteArray data;
    if (AAppend) {
        QFile f(AFileName);
        if (f.exists() && f.open(QIODevice::ReadOnly)) {
            // The write replaces the whole file, so appending reads the old bytes first and puts
            // them in front. Their trailing line breaks are reduced to one, which leaves no blank
            // line at the joint.
            data = f.readAll();
            while (data.endsWith('\n') || data.endsWith('\r'))
                data.chop(1);
            if (!data.isEmpty())
                data += "\r\n";
        }
    }
    data += GetAsCSVStr(QString(), ASep, ASIValues, AAll).toUtf8();
    return jx::platform::WriteFileAtomic(AFileName, data, AError);
}

bool TStringTable::LoadAsCSV(const QString& AFileName, QChar ASep, bool AAppend)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    LoadCSVBytes(f.readAll(), ASep, AAppend);
    return true;
}

void TStringTable::LoadCSVBytes(const QByteArray& raw, QChar ASep, bool AAppend)
{
    // Same detection as the grid's own files: byte-order marks, UTF-8, else the
    // Windows code page the instrument's older files were written in.
    const QString text = jx::platform::DecodeText(raw);
    QStringList lines = text.split(QStringLiteral("\n"));
    for (auto& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    // A final line break leaves one empty piece that is no row; other blank lines stay and become
    // rows with one empty field.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int row = 0;
    if (!AAppend) {
        SetRowCount(1);
    } else {
        row = std::max(0, GetRowCount() - 1);
        if (GetRowCount() > 1 && !lines.isEmpty())
            lines.removeFirst();
    }
    // Without lines, a plain load leaves the table cut to one row, an append leaves it unchanged,
    // and no snapshot is counted.
    if (lines.isEmpty())
        return;
    // Fields as the grid reads them: quoted fields may hold the separator.
    auto Fields = [ASep](const QString& ALine) {
        QStringList F = SplitCsvLine(ALine, ASep);
        if (F.isEmpty())
            F << QString();
        return F;
    };
    // The first line sets the width, and an append can only widen the table. Longer lines further
    // down add columns through SetCell.
    const int cols = int(Fields(lines.first()).size());
    if (!AAppend || cols > FColCount)
        SetColCount(std::max(1, cols));
    if (!AAppend)
        SetRowCount(int(lines.size()));
    for (const QString& line : lines) {
        const QStringList fields = Fields(line);
        for (int c = 0; c < fields.size(); ++c)
            SetCell(c, row, fields[c]);
        ++row;
    }
    GridToCopyStr();
}

} // namespace jx::document
