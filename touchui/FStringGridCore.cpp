#include "touchui/FStringGridCore.h"

#include "foundation/StrTools.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"
#include "platform/UiServices.h"
#include "touchui/QVConsts.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

namespace jx::touchui {

using jx::platform::UiServices;

namespace {


void ShowMessage(const QString& Text)
{
    UiServices().MessageBox(Text, QString(), {jx::platform::mbOK}, jx::platform::mtError,
                            jx::platform::mbOK);
}

// Splits text into lines at CR LF, LF or CR; a final line break ends the
// last line and adds no empty line.
QStringList SplitLines(const QString& Text)
{
    QStringList L;
    QString Cur;
    for (int i = 0; i < Text.size(); ++i) {
        const QChar C = Text[i];
        if (C == '\r' || C == '\n') {
            L << Cur;
            Cur.clear();
            if (C == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
                ++i;
        } else {
            Cur += C;
        }
    }
    if (!Cur.isEmpty())
        L << Cur;
    return L;
}

bool StartsLikeNumber(const QString& S)
{
    if (S.isEmpty())
        return false;
    const QChar C = S[0];
    return C.isDigit() || C == '+' || C == '-' || C == '.' || C == ',';
}

bool LooksLikeDateTime(const QString& S)
{
    static const QRegularExpression Date(QStringLiteral("^\\s*\\d{1,4}[./-]\\d{1,2}[./-]\\d{1,4}"));
    return S.contains(':') || Date.match(S).hasMatch();
}

QString GeneralNumber(double V)
{
    // General form, up to 15 significant digits, the system's decimal separator.
    QString S = QString::number(V, 'g', 15);
    const QChar Dec = QLocale().decimalPoint().at(0);
    if (Dec != '.')
        S.replace('.', Dec);
    return S;
}

// Reads the lines of a text file; false when it cannot be opened.
bool ReadTextLines(const QString& FileName, QStringList& Lines)
{
    QFile In(FileName);
    if (!In.exists() || !In.open(QIODevice::ReadOnly))
        return false;
    Lines = SplitLines(jx::platform::DecodeText(In.readAll()));
    return true;
}

// Writes Text (lines ended by CR LF) to FileName, after the file's own text
// when Append. An appended file keeps the encoding its byte-order mark
// showed; otherwise the 8-bit code page, unless the text holds characters it
// cannot carry: then UTF-8 with a byte-order mark, so that nothing is lost.
bool WriteTextFile(const QString& FileName, const QString& Text, bool Append)
{
    jx::platform::TTextEncoding Enc = jx::platform::teCp1252;
    QString Whole;
    if (Append && QFile::exists(FileName)) {
        QFile In(FileName);
        if (!In.open(QIODevice::ReadOnly))
            return false;
        Whole = jx::platform::DecodeText(In.readAll(), &Enc);
        if (!Whole.isEmpty() && !Whole.endsWith('\n') && !Whole.endsWith('\r'))
            Whole += QStringLiteral("\r\n");
        if (Enc == jx::platform::teUtf8)
            Enc = jx::platform::teCp1252;
    }
    Whole += Text;
    if (Enc == jx::platform::teCp1252) {
        bool Lossless = true;
        jx::platform::StringToCp1252(Whole, &Lossless);
        if (!Lossless)
            Enc = jx::platform::teUtf8Bom;
    }
    return jx::platform::WriteFileAtomic(FileName, jx::platform::EncodeText(Whole, Enc));
}

} // namespace

QString TColFilter::ItemCaption(int I) const
{
    if (I == 0)
        return Header;
    if (I < 1 || I > Values.size())
        return QString();
    return QStringLiteral("->") + Values[I - 1];
}

TFStringGridCore::TFStringGridCore()
{
    FRows.assign(5, QStringList());
    for (QStringList& R : FRows)
        ResizeRow(R);
    FColWidths.assign(size_t(FColCount), FDefaultColWidth);
    FFilters.resize(size_t(FColCount));
    // Qt has no list separator of its own; a comma as where the locale gives none.
    FListSeparator = ',';
}

void TFStringGridCore::SetName(const QString& AName)
{
    FName = AName;
    FFileName = AName + QStringLiteral(".CSV");
}

void TFStringGridCore::ResizeRow(QStringList& R) const
{
    while (R.size() < FColCount)
        R << QString();
    while (R.size() > FColCount)
        R.removeLast();
}

int TFStringGridCore::RowCount() const
{
    return FFiltered ? FRowSet.Count() + 1 : int(FRows.size());
}

int TFStringGridCore::MapRow(int ARow) const
{
    if (ARow < 0)
        return -1;
    if (!FFiltered)
        return ARow < int(FRows.size()) ? ARow : -1;
    if (ARow == 0)
        return 0;
    return ARow <= FRowSet.Count() ? FRowSet[ARow - 1].iVal : -1;
}

QString TFStringGridCore::FullCell(int ACol, int AFullRow) const
{
    if (ACol < 0 || ACol >= FColCount || AFullRow < 0 || AFullRow >= int(FRows.size()))
        return QString();
    return FRows[size_t(AFullRow)][ACol];
}

QString& TFStringGridCore::FullRef(int ACol, int AFullRow)
{
    return FRows[size_t(AFullRow)][ACol];
}

QString TFStringGridCore::Cells(int ACol, int ARow) const
{
    return FullCell(ACol, MapRow(ARow));
}

void TFStringGridCore::SetCells(int ACol, int ARow, const QString& S)
{
    const int F = MapRow(ARow);
    if (ACol < 0 || ACol >= FColCount || F < 0)
        return;
    QString& C = FullRef(ACol, F);
    if (C == S)
        return;
    C = S;
    FFiltersDirty = true;
    if (FObserver)
        FObserver->GridCellChanged(ACol, ARow);
}

QStringList TFStringGridCore::Rows(int ARow) const
{
    const int F = MapRow(ARow);
    if (F < 0) {
        QStringList Empty;
        ResizeRow(Empty);
        return Empty;
    }
    return FRows[size_t(F)];
}

void TFStringGridCore::SetRows(int ARow, const QStringList& Cells)
{
    const int F = MapRow(ARow);
    if (F < 0)
        return;
    QStringList R = Cells;
    ResizeRow(R);
    FRows[size_t(F)] = R;
    FFiltersDirty = true;
    Reset();
}

void TFStringGridCore::ClearRow(int ARow)
{
    SetRows(ARow, QStringList());
}

int TFStringGridCore::ColWidths(int ACol) const
{
    return ACol >= 0 && ACol < int(FColWidths.size()) ? FColWidths[size_t(ACol)] : 0;
}

void TFStringGridCore::SetColWidths(int ACol, int Width)
{
    if (ACol < 0 || ACol >= int(FColWidths.size()) || FColWidths[size_t(ACol)] == Width)
        return;
    FColWidths[size_t(ACol)] = Width;
    FFiltersDirty = true;
    Reset();
}

void TFStringGridCore::SetDefaultColWidth(int W)
{
    FDefaultColWidth = std::max(W, 0);
    FColWidths.assign(size_t(FColCount), FDefaultColWidth);
    FFiltersDirty = true;
    Reset();
}

void TFStringGridCore::Changed()
{
    FFiltersDirty = true;
    if (OnChanged)
        OnChanged();
}

void TFStringGridCore::Reset()
{
    if (FObserver)
        FObserver->GridReset();
}

void TFStringGridCore::SetRowCount(int Value)
{
    Value = std::max(Value, 1);
    const int Old = RowCount();
    if (OnRowColChange)
        OnRowColChange(Value, FColCount);
    if (Value == Old)
        return;
    if (Value > Old) {
        // New rows start empty; in a filtered view they go to the end of the
        // data and are shown.
        const int First = int(FRows.size());
        QStringList Blank;
        ResizeRow(Blank);
        for (int i = Old; i < Value; ++i) {
            FRows.push_back(Blank);
            if (FFiltered)
                FRowSet.Add(TDataObject(int(FRows.size()) - 1));
        }
        Q_UNUSED(First);
        if (FObserver)
            FObserver->GridRowsAppended(Old, Value - 1);
    } else {
        // Dropping visible rows drops the data rows they show; rows a filter
        // hides stay.
        if (FFiltered) {
            std::vector<int> Drop;
            for (int r = Value; r < Old; ++r)
                Drop.push_back(MapRow(r));
            RemoveFullRows(Drop);
        } else {
            FRows.resize(size_t(Value));
        }
        if (FFixedRows >= Value)
            FFixedRows = Value - 1;
        Reset();
    }
    Changed();
}

void TFStringGridCore::SetColCount(int Value)
{
    Value = std::max(Value, 1);
    if (OnRowColChange)
        OnRowColChange(RowCount(), Value);
    if (Value == FColCount)
        return;
    FColCount = Value;
    for (QStringList& R : FRows)
        ResizeRow(R);
    FColWidths.resize(size_t(Value), FDefaultColWidth);
    FFilters.assign(size_t(Value), TColFilter());
    if (FFixedCols >= Value)
        FFixedCols = Value - 1;
    Reset();
    Changed();
}

void TFStringGridCore::SetFixedRows(int Value)
{
    Value = std::clamp(Value, 0, std::max(RowCount() - 1, 0));
    FFixedRows = Value;
    if (!FFiltered)
        FFixedRowsUnfiltered = Value;
    Reset();
}

void TFStringGridCore::SetFixedCols(int Value)
{
    FFixedCols = std::clamp(Value, 0, std::max(FColCount - 1, 0));
    Reset();
}

void TFStringGridCore::GridToCopyStr()
{
    if (!FFiltered)
        return;
    FFiltered = false;
    FRowSet.Clear();
    FFixedRows = std::min(FFixedRowsUnfiltered, std::max(int(FRows.size()) - 1, 0));
    for (TColFilter& F : FFilters)
        std::fill(F.Sel.begin(), F.Sel.end(), false);
    FFiltersDirty = true;
    Reset();
}

void TFStringGridCore::InsertFullRow(int At)
{
    QStringList Blank;
    ResizeRow(Blank);
    FRows.insert(FRows.cbegin() + At, Blank);
    for (TDataObject& O : FRowSet.Items())
        if (O.iVal >= At)
            ++O.iVal;
}

void TFStringGridCore::RemoveFullRows(std::vector<int> FullRows)
{
    std::sort(FullRows.begin(), FullRows.end());
    FullRows.erase(std::unique(FullRows.begin(), FullRows.end()), FullRows.end());
    FullRows.erase(std::remove_if(FullRows.begin(), FullRows.end(),
                                  [this](int r) { return r < 1 || r >= int(FRows.size()); }),
                   FullRows.end());
    if (FullRows.empty())
        return;
    // New index of every old row (-1 removed), then one compaction pass.
    std::vector<int> NewIndex(FRows.size());
    size_t k = 0;
    int Next = 0;
    for (size_t r = 0; r < FRows.size(); ++r) {
        if (k < FullRows.size() && FullRows[k] == int(r)) {
            NewIndex[r] = -1;
            ++k;
        } else {
            NewIndex[r] = Next++;
        }
    }
    std::vector<QStringList> Kept;
    Kept.reserve(size_t(Next));
    for (size_t r = 0; r < FRows.size(); ++r)
        if (NewIndex[r] >= 0)
            Kept.push_back(std::move(FRows[r]));
    FRows = std::move(Kept);
    TDataList Map;
    for (const TDataObject& O : FRowSet.Items())
        if (NewIndex[size_t(O.iVal)] >= 0)
            Map.Add(TDataObject(NewIndex[size_t(O.iVal)]));
    FRowSet = Map;
}

void TFStringGridCore::InsertRow(int AtRow)
{
    AtRow = std::clamp(AtRow, 0, RowCount());
    if (OnRowColChange)
        OnRowColChange(RowCount() + 1, FColCount);
    if (!FFiltered) {
        InsertFullRow(AtRow);
    } else {
        // The new row goes before the data row that visible row AtRow shows
        // (at the end of the data below the last visible row).
        const int At = (AtRow >= 1 && AtRow <= FRowSet.Count()) ? MapRow(AtRow) : int(FRows.size());
        InsertFullRow(std::max(At, 1));
        FRowSet.Insert(std::clamp(AtRow - 1, 0, FRowSet.Count()), TDataObject(std::max(At, 1)));
    }
    Reset();
    Changed();
}

void TFStringGridCore::InsertCol(int AtCol)
{
    AtCol = std::clamp(AtCol, 0, FColCount);
    if (OnRowColChange)
        OnRowColChange(RowCount(), FColCount + 1);
    ++FColCount;
    for (QStringList& R : FRows)
        R.insert(AtCol, QString());
    FColWidths.insert(FColWidths.begin() + AtCol, FDefaultColWidth);
    FFilters.insert(FFilters.begin() + AtCol, TColFilter());
    Reset();
    Changed();
}

void TFStringGridCore::MoveColumn(int AFrom, int ATo)
{
    if (AFrom == ATo || AFrom < 0 || ATo < 0 || AFrom >= FColCount || ATo >= FColCount)
        return;
    for (QStringList& R : FRows) {
        ResizeRow(R);
        R.move(AFrom, ATo);
    }
    const int W = FColWidths[size_t(AFrom)];
    FColWidths.erase(FColWidths.begin() + AFrom);
    FColWidths.insert(FColWidths.begin() + ATo, W);
    const TColFilter F = FFilters[size_t(AFrom)];
    FFilters.erase(FFilters.begin() + AFrom);
    FFilters.insert(FFilters.begin() + ATo, F);
    Reset();
    Changed();
}

void TFStringGridCore::DeleteRows(int Top, int Bottom)
{
    std::vector<int> V;
    for (int r = std::max(Top, 1); r <= Bottom; ++r)
        V.push_back(r);
    DeleteRowList(V);
}

void TFStringGridCore::DeleteRowList(std::vector<int> VisibleRows)
{
    bool Deleted = false;
    if (RowCount() >= 2) {
        std::vector<int> Full;
        for (int r : VisibleRows)
            if (r >= 1) {
                const int F = MapRow(r);
                if (F >= 1)
                    Full.push_back(F);
            }
        Deleted = !Full.empty();
        RemoveFullRows(Full);
        if (FRows.size() < 2 && !FFiltered) {
            QStringList Blank;
            ResizeRow(Blank);
            FRows.push_back(Blank);
        }
    } else if (!FFiltered && FRows.size() >= 2) {
        // Nothing to delete: the first data row is emptied.
        QStringList Blank;
        ResizeRow(Blank);
        Deleted = FRows[1] != Blank;
        FRows[1] = Blank;
    }
    FFixedRows = std::min(RowCount() - 1, FFixedRows);
    if (Deleted)
        FModified = true; // the data differs from the file now
    Reset();
    Changed();
}

void TFStringGridCore::Append(const TFStringGridCore& AGrid)
{
    const int First = int(FRows.size());
    const int Add = AGrid.RowCount() - 1;
    if (Add <= 0 && AGrid.ColCount() == 0)
        return;
    // Columns matched by header, missing ones added at the right.
    std::vector<int> Target(size_t(AGrid.ColCount()));
    for (int c = 0; c < AGrid.ColCount(); ++c) {
        const QString H = AGrid.Cells(c, 0);
        int Found = -1;
        for (int i = 0; i < FColCount; ++i)
            if (FRows[0][i] == H) {
                Found = i;
                break;
            }
        if (Found < 0) {
            ++FColCount;
            for (QStringList& R : FRows)
                R << QString();
            FColWidths.push_back(FDefaultColWidth);
            FFilters.emplace_back();
            Found = FColCount - 1;
            FRows[0][Found] = H;
        }
        Target[size_t(c)] = Found;
    }
    for (int r = 1; r <= Add; ++r) {
        QStringList Row;
        ResizeRow(Row);
        for (int c = 0; c < AGrid.ColCount(); ++c)
            Row[Target[size_t(c)]] = AGrid.Cells(c, r);
        FRows.push_back(Row);
        if (FFiltered)
            FRowSet.Add(TDataObject(int(FRows.size()) - 1));
    }
    Q_UNUSED(First);
    FFiltersDirty = true;
    Reset();
}

void TFStringGridCore::Assign(const TFStringGridCore& Source)
{
    if (&Source == this)
        return;
    FColCount = Source.ColCount();
    FRows.clear();
    for (int r = 0; r < Source.RowCount(); ++r)
        FRows.push_back(Source.Rows(r));
    FColWidths = Source.FColWidths;
    FFixedRows = FFixedRowsUnfiltered = Source.FixedRows();
    FFixedCols = Source.FixedCols();
    FFiltered = false;
    FRowSet.Clear();
    FFilters.assign(size_t(FColCount), TColFilter());
    Reset();
    Changed();
}

// ---- filters ---------------------------------------------------------------

bool TFStringGridCore::OwnFilterListHandling(int ACol) const
{
    if (!OnGetFilterEntries)
        return false;
    QStringList L;
    OnGetFilterEntries(ACol, L);
    return !L.isEmpty();
}

void TFStringGridCore::BuildFilter(int ACol, TColFilter& F)
{
    QStringList Source;
    if (OnGetFilterEntries)
        OnGetFilterEntries(ACol, Source);
    const bool Own = !Source.isEmpty();
    QStringList Values;
    auto Add = [&Values](const QString& S) {
        const QString T = S.trimmed();
        if (T.isEmpty())
            return;
        for (const QString& V : Values)
            if (V.compare(T, Qt::CaseInsensitive) == 0)
                return;
        Values << T;
    };
    if (Own) {
        for (const QString& S : Source)
            Add(S);
    } else {
        bool InGroup = false;
        for (size_t r = 1; r < FRows.size(); ++r) {
            const QString& S = std::as_const(FRows)[r][ACol];
            if (ACol == 0) {
                // Column 0 groups rows: only the first cell of each run of
                // non-blank cells is offered.
                const bool Blank = S.trimmed().isEmpty();
                if (!Blank && !InGroup)
                    Add(S);
                InGroup = !Blank;
            } else {
                Add(S);
            }
        }
    }
    if (F.Sorted)
        Values.sort(Qt::CaseInsensitive);
    // Keep the choices that still exist.
    std::vector<bool> Sel(size_t(Values.size()) + 1, false);
    bool Any = false;
    for (int i = 0; i < Values.size(); ++i)
        for (int j = 0; j < F.Values.size(); ++j)
            if (F.IsSelected(j + 1) && F.Values[j].compare(Values[i], Qt::CaseInsensitive) == 0) {
                Sel[size_t(i) + 1] = true;
                Any = true;
            }
    if (!Any)
        Sel[0] = true;
    F.Values = Values;
    F.Sel = Sel;
    F.Header = FRows.empty() ? QString() : std::as_const(FRows)[0][ACol].trimmed();
}

void TFStringGridCore::AddStrGridColPopups()
{
    FFiltersDirty = false;
    FFilters.resize(size_t(FColCount));
    if (!OnHasFilter) {
        FFilters.assign(size_t(FColCount), TColFilter());
        return;
    }
    for (int c = 0; c < FColCount; ++c) {
        TSGSelection Mode = fsNone;
        bool Sorted = false;
        OnHasFilter(c, Mode, Sorted);
        TColFilter& F = FFilters[size_t(c)];
        if (Mode == fsNone || ColWidths(c) <= 0) {
            F = TColFilter();
            continue;
        }
        F.Mode = Mode;
        F.Sorted = Sorted;
        BuildFilter(c, F);
    }
}

void TFStringGridCore::EnsureFilters()
{
    if (FFiltersDirty || FFilters.size() != size_t(FColCount))
        AddStrGridColPopups();
}

const TColFilter& TFStringGridCore::Filter(int ACol)
{
    EnsureFilters();
    static const TColFilter None;
    return ACol >= 0 && ACol < int(FFilters.size()) ? FFilters[size_t(ACol)] : None;
}

void TFStringGridCore::SetFilterFlags(int ACol, const std::vector<bool>& Sel)
{
    EnsureFilters();
    if (ACol < 0 || ACol >= int(FFilters.size()))
        return;
    TColFilter& F = FFilters[size_t(ACol)];
    for (size_t i = 0; i < F.Sel.size(); ++i)
        F.Sel[i] = i < Sel.size() && Sel[i];
}

void TFStringGridCore::ChooseFilterItem(int ACol, int I)
{
    EnsureFilters();
    if (ACol < 0 || ACol >= int(FFilters.size()))
        return;
    TColFilter& F = FFilters[size_t(ACol)];
    if (F.Mode == fsNone || I < 0 || I >= int(F.Sel.size()))
        return;
    const bool Now = !F.Sel[size_t(I)];
    if (F.Mode == fsSingle)
        std::fill(F.Sel.begin(), F.Sel.end(), false);
    else if (Now && I > 0)
        F.Sel[0] = false; // entry 0 stands for all entries
    F.Sel[size_t(I)] = Now;
}

QString TFStringGridCore::FilterCaption(int ACol)
{
    const TColFilter& F = Filter(ACol);
    if (F.Mode == fsNone)
        return QString();
    if (F.IsSelected(0))
        return F.Header;
    QStringList Parts;
    for (int i = 1; i < F.Count(); ++i)
        if (F.IsSelected(i))
            Parts << F.ItemCaption(i);
    if (Parts.isEmpty())
        return QStringLiteral("[..]");
    if (F.Mode == fsSingle)
        return Parts.first();
    return Parts.join(QStringLiteral(", "));
}

QStringList TFStringGridCore::ChosenValues(const TColFilter& F) const
{
    QStringList L;
    for (int i = (F.Mode == fsMulti ? 1 : 0); i < F.Count(); ++i)
        if (F.IsSelected(i) && i > 0)
            L << F.Values[i - 1];
    if (F.Sorted)
        L.sort(Qt::CaseInsensitive);
    return L;
}

void TFStringGridCore::ApplyFilters()
{
    EnsureFilters();
    const bool WasFiltered = FFiltered;
    if (!WasFiltered)
        FFixedRowsUnfiltered = FFixedRows;
    // Candidate rows: every data row of the full grid.
    std::vector<char> Keep(FRows.size(), 1);
    if (!Keep.empty())
        Keep[0] = 0;
    bool Restricted = false;
    for (int c = 0; c < FColCount; ++c) {
        TColFilter& F = FFilters[size_t(c)];
        if (F.Mode == fsNone || F.Count() <= 1)
            continue;
        if (F.IsSelected(0)) {
            if (F.Mode == fsMulti)
                for (size_t i = 1; i < F.Sel.size(); ++i)
                    F.Sel[i] = false;
            continue;
        }
        Restricted = true;
        const QStringList List = ChosenValues(F);
        auto InList = [&List](const QString& S) { return List.contains(S.trimmed(), Qt::CaseInsensitive); };
        if (OnIsInList && OwnFilterListHandling(c)) {
            for (size_t r = 1; r < FRows.size(); ++r)
                if (Keep[r] && !OnIsInList(List, c, int(r)))
                    Keep[r] = 0;
        } else if (c == 0) {
            // A matching row keeps its group: the rows below it down to and
            // including the next blank row.
            bool InGroup = false;
            for (size_t r = 1; r < FRows.size(); ++r) {
                const QString& S = std::as_const(FRows)[r][0];
                const bool Blank = S.trimmed().isEmpty();
                if (!InGroup && !Blank && InList(S))
                    InGroup = true;
                if (!InGroup)
                    Keep[r] = 0;
                if (Blank)
                    InGroup = false;
            }
        } else {
            for (size_t r = 1; r < FRows.size(); ++r) {
                const QString& S = std::as_const(FRows)[r][c];
                if (!S.trimmed().isEmpty() && !InList(S))
                    Keep[r] = 0;
            }
        }
    }
    FRowSet.Clear();
    if (!Restricted) {
        FFiltered = false;
        FFixedRows = std::min(FFixedRowsUnfiltered, std::max(int(FRows.size()) - 1, 0));
    } else {
        FFiltered = true;
        std::vector<int> Kept;
        for (size_t r = 1; r < FRows.size(); ++r)
            if (Keep[r])
                Kept.push_back(int(r));
        // Blank separator rows never follow each other.
        for (size_t i = 0; i < Kept.size(); ++i) {
            const bool Blank = std::as_const(FRows)[size_t(Kept[i])][0].trimmed().isEmpty();
            const bool NextBlank =
                i + 1 < Kept.size() && std::as_const(FRows)[size_t(Kept[i + 1])][0].trimmed().isEmpty();
            if (!(Blank && NextBlank))
                FRowSet.Add(TDataObject(Kept[i]));
        }
        FFixedRows = RowCount() < 2 ? 0 : 1;
    }
    Reset();
    if (OnChanged)
        OnChanged();
}

QString TFStringGridCore::GetFilter()
{
    EnsureFilters();
    QString S;
    for (int c = 0; c < std::max(FColCount, 2); ++c) {
        if (c < FColCount && FFilters[size_t(c)].Mode != fsNone)
            S += FilterCaption(c);
        S += ';';
    }
    return S;
}

void TFStringGridCore::SetFilter(const QString& AFilter)
{
    EnsureFilters();
    const QStringList Parts = AFilter.split(';');
    for (int c = 0; c < FColCount && c < Parts.size(); ++c) {
        TColFilter& F = FFilters[size_t(c)];
        if (F.Mode == fsNone || F.Count() <= 1)
            continue;
        const QString Part = Parts[c];
        if (!Part.trimmed().startsWith(QStringLiteral("->"))) {
            std::fill(F.Sel.begin(), F.Sel.end(), false);
            F.Sel[0] = true;
            continue;
        }
        QStringList Values;
        QString Rest = Part;
        while (!Rest.trimmed().isEmpty()) {
            Rest = Rest.trimmed().mid(2);
            const int P = Rest.indexOf(',');
            Values << (P < 0 ? Rest : Rest.left(P)).trimmed();
            Rest = P < 0 ? QString() : Rest.mid(P + 1);
        }
        F.Sel[0] = false;
        for (int i = 1; i < F.Count(); ++i)
            F.Sel[size_t(i)] = Values.contains(F.Values[i - 1], Qt::CaseInsensitive);
    }
    ApplyFilters();
}

// ---- comma text --------------------------------------------------------------

QString TFStringGridCore::RowToCommaText(const QStringList& Cells)
{
    if (Cells.size() == 1 && Cells[0].isEmpty())
        return QStringLiteral("\"\"");
    QStringList Out;
    for (const QString& C : Cells) {
        bool Quote = false;
        for (QChar Ch : C)
            if (Ch == ',' || Ch == '"' || (Ch.unicode() >= 1 && Ch.unicode() <= 32)) {
                Quote = true;
                break;
            }
        if (Quote) {
            QString Q = C;
            Q.replace('"', QStringLiteral("\"\""));
            Out << '"' + Q + '"';
        } else {
            Out << C;
        }
    }
    return Out.join(',');
}

QStringList TFStringGridCore::CommaTextToRow(const QString& Line, int ColCount)
{
    QStringList Items;
    // Control characters, NUL included, separate like blanks (an item stops at
    // them, so each must be passed here or the scan stands still).
    auto Skip = [&Line](int& i) {
        while (i < Line.size() && Line[i].unicode() <= 32)
            ++i;
    };
    int i = 0;
    Skip(i);
    while (i < Line.size()) {
        QString Item;
        if (Line[i] == '"') {
            ++i;
            while (i < Line.size()) {
                if (Line[i] == '"') {
                    if (i + 1 < Line.size() && Line[i + 1] == '"') {
                        Item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                Item += Line[i++];
            }
        } else {
            while (i < Line.size() && Line[i] != ',' && Line[i].unicode() > 32)
                Item += Line[i++];
        }
        Items << Item;
        Skip(i);
        if (i < Line.size() && Line[i] == ',') {
            ++i;
            Skip(i);
            if (i >= Line.size())
                Items << QString(); // a comma at the very end adds an empty item
        }
        else if (i < Line.size() && Line[i] != '"' && Line[i].unicode() > 32) {
            // no comma between two items: go on with the next one
        }
    }
    QStringList Row;
    for (int c = 0; c < ColCount; ++c)
        Row << (c < Items.size() ? (Items[c].isEmpty() ? QStringLiteral(" ") : Items[c]) : QString());
    return Row;
}

QString TFStringGridCore::CopyText(int Top, int Bottom) const
{
    QString S;
    for (int r = std::max(Top, 0); r <= Bottom && r < RowCount(); ++r)
        S += VisibleRowCommaText(r) + '\n';
    return S;
}

int TFStringGridCore::PasteText(const QString& Text, int AtRow)
{
    int Row = std::max(AtRow, 1);
    int N = 0;
    QString Rest = Text;
    while (!Rest.trimmed().isEmpty()) {
        const int P = Rest.indexOf('\n');
        QString Line = P < 0 ? Rest : Rest.left(P); // a last line without line feed counts too
        Rest = P < 0 ? QString() : Rest.mid(P + 1);
        if (Line.endsWith('\r'))
            Line.chop(1);
        if (Line.isEmpty())
            continue;
        InsertRow(Row);
        SetRows(Row, CommaTextToRow(Line, FColCount));
        ++Row;
        ++N;
    }
    if (N > 0) {
        FModified = true;
        Changed();
    }
    return N;
}

// ---- CSV ------------------------------------------------------------------------

QString TFStringGridCore::ExtractUnit(const QString& S)
{
    const QString T = S.trimmed();
    if (T.isEmpty())
        return QString();
    if (T.contains('%'))
        return QStringLiteral("%");
    if (T.contains(QChar(0x00B0)))
        return QString(QChar(0x00B0));
    double V = 0;
    QString UnitText;
    jx::foundation::SIStrToFloatUnit(T, V, UnitText);
    const QString F = jx::foundation::FloatToStrFmt(0, 3, jx::foundation::fkSI, V, true).trimmed();
    if (!F.isEmpty()) {
        const QChar Last = F.back();
        if (Last.isLetter() || Last == QChar(0x00B5) || Last == QChar(0x03BC)) {
            const int P = T.indexOf(Last);
            if (P >= 0)
                return T.mid(P + 1).trimmed();
        }
    }
    const int B = T.indexOf(' ');
    return B >= 0 ? T.mid(B + 1).trimmed() : QString();
}

QString TFStringGridCore::GetAsCSVStr(const QString& LeadStr, QChar ASep, bool SIValues, bool All) const
{
    std::vector<int> Cols;
    for (int c = 0; c < FColCount; ++c)
        if (All || ColWidths(c) >= 0)
            Cols.push_back(c);
    // A field that holds the separator or a double quote is quoted, so that
    // it reads back as one field.
    auto Field = [ASep](const QString& S) { return jx::foundation::CsvField(S, ASep); };
    std::vector<QString> Units(static_cast<size_t>(FColCount));
    if (SIValues)
        for (int c : Cols)
            for (size_t r = 1; r < FRows.size(); ++r) {
                const QString S = FRows[r][c].trimmed();
                if (S.isEmpty())
                    continue;
                double V = 0;
                QString U;
                QString Bare = S;
                Bare.remove(' ');
                if (StartsLikeNumber(S) && !LooksLikeDateTime(S)
                    && (jx::foundation::SIStrToFloatUnit(Bare, V, U) || !U.isEmpty()))
                    Units[size_t(c)] = ExtractUnit(S);
                break;
            }
    QString Out;
    for (size_t r = 0; r < FRows.size(); ++r) {
        QStringList Line;
        for (size_t k = 0; k < Cols.size(); ++k) {
            const int c = Cols[k];
            QString S = FRows[r][c];
            if (SIValues && r == 0) {
                if (!Units[size_t(c)].isEmpty())
                    S += '[' + Units[size_t(c)] + ']';
            } else if (SIValues) {
                S = S.trimmed();
                const QString U = ExtractUnit(S);
                QString NoUnit = S;
                if (!U.isEmpty()) {
                    const int P = NoUnit.lastIndexOf(U);
                    if (P >= 0)
                        NoUnit.remove(P, U.size());
                }
                double V = 0;
                const bool IsTime = S.contains(':');
                if (StartsLikeNumber(S) && !IsTime && jx::foundation::UnitStrToFloat(NoUnit, V, QString())
                    && (!U.isEmpty() || !LooksLikeDateTime(S)))
                    S = GeneralNumber(V);
            }
            // The header line of a file keeps an empty last column as "".
            if (r == 0 && k + 1 == Cols.size() && Cols.size() > 1 && S.isEmpty())
                Line << QStringLiteral("\"\"");
            else
                Line << Field(S);
        }
        Out += LeadStr + Line.join(ASep) + QStringLiteral("\r\n");
    }
    return Out;
}

bool TFStringGridCore::SaveAsCSV(const QString& FileName, QChar ASep, bool SIValues, bool Append, bool All)
{
    QString Text = GetAsCSVStr(QString(), ASep, SIValues, All);
    while (Text.endsWith('\r') || Text.endsWith('\n'))
        Text.chop(1);
    if (!WriteTextFile(FileName, Text + QStringLiteral("\r\n"), Append)) {
        ShowMessage(FillS(SErrWritingFile, {FileName}));
        return false; // the data is still not saved
    }
    FModified = false;
    return true;
}

bool TFStringGridCore::LoadLines(const QString& FileName, bool Append, const TLineFormat& Format)
{
    QStringList Lines;
    if (!ReadTextLines(FileName, Lines)) {
        ShowMessage(QStringLiteral("Cannot open input file.") + FileName);
        return false;
    }
    return LoadTextLines(Lines, Append, Format);
}

void TFStringGridCore::LoadCSVBytes(const QByteArray& Bytes, QChar ASep, bool Append)
{
    LoadTextLines(SplitLines(jx::platform::DecodeText(Bytes)), Append,
                  {lfCsv, [ASep](const QString& L) { return jx::foundation::SplitCsvLine(L, ASep); }});
}

void TFStringGridCore::LoadCommaTextBytes(const QByteArray& Bytes, bool Append)
{
    LoadTextLines(SplitLines(jx::platform::DecodeText(Bytes)), Append,
                  {lfCommaText, [this](const QString& L) { return CommaTextToRow(L, FColCount); }});
}

bool TFStringGridCore::LoadTextLines(const QStringList& Lines, bool Append, const TLineFormat& Format)
{
    GridToCopyStr();
    const bool Csv = Format.Kind == lfCsv;
    int Row = 0;
    int First = 0;
    if (!Append || FRows.size() < 2) {
        if (!Append) {
            FRows.resize(1);
            if (Csv)
                FRows[0] = QStringList();
        }
        // The first line gives the columns: its fields (CSV; at least one), or
        // its commas (comma text; a line without one keeps the grid's).
        int Cols = 0;
        if (Csv)
            Cols = Lines.isEmpty() ? 1 : std::max<int>(int(Format.Split(Lines[0]).size()), 1);
        else if (!Lines.isEmpty() && Lines[0].contains(','))
            Cols = int(Lines[0].count(',')) + 1;
        if (Cols > 0 && (!Csv || !Append || Cols > FColCount)) {
            FColCount = Cols;
            FColWidths.resize(size_t(Cols), FDefaultColWidth);
            FFilters.assign(size_t(Cols), TColFilter());
            for (QStringList& R : FRows)
                ResizeRow(R);
        }
    } else {
        // Appending below data: the file's header line is skipped; for CSV a
        // blank last row is reused, a filled one is kept.
        First = 1;
        Row = int(FRows.size());
        if (Csv) {
            bool LastBlank = true;
            for (const QString& C : FRows.back())
                if (!C.trimmed().isEmpty())
                    LastBlank = false;
            if (LastBlank)
                --Row;
        }
    }
    for (int i = First; i < Lines.size(); ++i, ++Row) {
        const QStringList Fields = Format.Split(Lines[i]);
        if (Csv && Fields.size() > FColCount) {
            FColCount = int(Fields.size());
            FColWidths.resize(size_t(FColCount), FDefaultColWidth);
            FFilters.resize(size_t(FColCount));
            for (QStringList& R : FRows)
                ResizeRow(R);
        }
        while (int(FRows.size()) <= Row) {
            QStringList Blank;
            ResizeRow(Blank);
            FRows.push_back(Blank);
        }
        QStringList& R = FRows[size_t(Row)];
        if (Csv) {
            for (int c = 0; c < Fields.size(); ++c)
                R[c] = Fields[c];
        } else
            R = Fields; // a whole row of the grid's columns
    }
    if (Csv) {
        if (FRows.empty()) {
            QStringList Blank;
            ResizeRow(Blank);
            FRows.push_back(Blank);
        }
        FFixedRows = std::min(FFixedRows, int(FRows.size()) - 1);
        FFixedCols = std::min(FFixedCols, FColCount - 1);
    } else
        FModified = false;
    Reset();
    Changed();
    return true;
}

bool TFStringGridCore::LoadAsCSV(const QString& FileName, QChar ASep, bool Append)
{
    return LoadLines(FileName, Append, {lfCsv, [ASep](const QString& L) { return jx::foundation::SplitCsvLine(L, ASep); }});
}


bool TFStringGridCore::SaveAsCommaText(const QString& FileName, bool Append, bool All)
{
    Q_UNUSED(All);
    QString Text;
    for (const QStringList& R : std::as_const(FRows))
        Text += RowToCommaText(R) + QStringLiteral("\r\n");
    if (!WriteTextFile(FileName, Text, Append)) {
        ShowMessage(QStringLiteral("Error writing File :") + FileName);
        return false;
    }
    FModified = false;
    return true;
}

bool TFStringGridCore::LoadAsCommaText(const QString& FileName, bool Append)
{
    // Each row is split to the grid's column count of the moment (the first
    // line may have set it).
    return LoadLines(FileName, Append, {lfCommaText, [this](const QString& L) { return CommaTextToRow(L, FColCount); }});
}

// ---- widths -------------------------------------------------------------------------

void TFStringGridCore::AdjustWidths(bool AllRows, bool Expand, int ClientWidth,
                                    const std::function<int(const QString&)>& TextWidth)
{
    int Total = FColCount;
    int Hidden = 0;
    for (int c = 0; c < FColCount; ++c) {
        if (ColWidths(c) < 1) {
            ++Hidden;
            continue;
        }
        int W = 0;
        if (AllRows) {
            for (int r = 0; r < RowCount(); ++r)
                W = std::max(W, TextWidth(QStringLiteral("  ") + Cells(c, r) + ' '));
        } else {
            W = TextWidth(' ' + Cells(c, 0).trimmed() + ' ');
        }
        FColWidths[size_t(c)] = std::clamp(W, 10, 150);
        Total += FColWidths[size_t(c)];
    }
    Total -= Hidden;
    if (Total > 0 && Total < ClientWidth) {
        double K = double(ClientWidth) / Total;
        if (!Expand)
            K = std::min(K, 1.2);
        for (int c = 0; c < FColCount; ++c)
            if (FColWidths[size_t(c)] >= 1)
                FColWidths[size_t(c)] = int(std::lround(FColWidths[size_t(c)] * K));
    }
    FFiltersDirty = true;
    Reset();
}

QString TFStringGridCore::ColWidthsText() const
{
    QStringList L;
    for (int c = 0; c < FColCount; ++c)
        L << QString::number(ColWidths(c) > 0 ? ColWidths(c) : -1);
    return L.join(';');
}

void TFStringGridCore::SetColWidthsText(const QString& S)
{
    int c = 0;
    for (const QString& P : S.split(';')) {
        bool Ok = false;
        const int W = P.trimmed().toInt(&Ok);
        if (!Ok)
            continue;
        if (c >= FColCount)
            break;
        FColWidths[size_t(c++)] = W;
    }
    Reset();
}

} // namespace jx::touchui
