#include "document/XMLGridType.h"

#include "document/RowMatch.h"

#include "foundation/StrTools.h"
#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"

#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace jx::document {

using namespace jx::foundation;

// --- Rows stored last ------------------------------------------------------
//
// What the last store wrote into a grid element: its row elements and the
// texts each got. The next store of the same grid writes only the rows whose
// texts differ. Kept for grids that hand out their row storage, whose lists
// share their data with the stored ones until the grid changes a row.

namespace {

struct TStoredRows {
    std::weak_ptr<pugi::xml_document> Doc;
    int Cols = 0;
    std::vector<char> HasUnit;
    std::vector<QString> Units;
    std::vector<pugi::xml_node> Nodes;           // R elements of table rows 1..
    std::vector<pugi::xml_attribute> FirstAttrs; // their first attribute after the store
    std::vector<TTextRow> Cells;                 // their texts; empty: write it next time
    struct TPendingRow {
        size_t Row;
        TTextRow Texts;    // what the store wrote into it
        bool Added;        // added by the store: C and S attributes in column order
    };
    std::vector<TPendingRow> Pending;            // the rows whose texts are empty there, in order
    jx::foundation::TRowsStamp Stamp;            // the grid's row storage when stored
    pugi::xml_node Headers;                      // the header row element
    pugi::xml_attribute HeadersFirst;            // its first attribute after the store
    TTextRow Heads;                              // its texts
};

std::mutex GStoredMutex;
std::unordered_map<const void*, TStoredRows> GStored; // by grid element
std::atomic<bool> GAnyStored{false};

bool TakeStored(pugi::xml_node AGrid, TStoredRows& AOut)
{
    if (!GAnyStored.load(std::memory_order_relaxed))
        return false;
    std::lock_guard lock(GStoredMutex);
    auto it = GStored.find(AGrid.internal_object());
    if (it == GStored.end())
        return false;
    AOut = std::move(it->second);
    GStored.erase(it);
    GAnyStored = !GStored.empty();
    return true;
}

void PutStored(pugi::xml_node AGrid, TStoredRows&& AStored)
{
    std::lock_guard lock(GStoredMutex);
    auto [at, added] = GStored.try_emplace(AGrid.internal_object());
    at->second = std::move(AStored);
    GAnyStored = true;
    // Entries of documents that are gone, looked for when another grid comes in.
    if (added)
        for (auto it = GStored.begin(); it != GStored.end();)
            it = it->second.Doc.expired() ? GStored.erase(it) : std::next(it);
}

// How many of the first rows of AGrid are still those the last store wrote
// from the rows of AData, in place: the rows of the grid's storage before the
// first it changed since, when the element's rows are the ones stored (as
// far as their ends tell).
// ACount: how many rows the store wrote (0 when nothing is known).
size_t StoredRowsInPlace(pugi::xml_node AGrid, const TDomPtr& ADoc, const IStringGrid& AData, pugi::xml_node AFirst,
                         pugi::xml_node ALast, size_t& ACount)
{
    ACount = 0;
    if (!GAnyStored.load(std::memory_order_relaxed) || !AData.RowData())
        return 0;
    std::lock_guard lock(GStoredMutex);
    auto it = GStored.find(AGrid.internal_object());
    if (it == GStored.end())
        return 0;
    const TStoredRows& s = it->second;
    if (s.Nodes.empty() || s.Nodes.front() != AFirst || s.Nodes.back() != ALast || ADoc == nullptr ||
        s.Doc.expired() || s.Doc.owner_before(ADoc) || ADoc.owner_before(s.Doc))
        return 0;
    const int changedFrom = AData.FirstRowChangedSince(s.Stamp);
    if (changedFrom <= 0)
        return 0;
    ACount = s.Nodes.size();
    return std::min(size_t(changedFrom - 1), ACount);
}

// A change made outside the store: its next store writes every row.
void ForgetStored(pugi::xml_node AGrid)
{
    if (!AGrid || !GAnyStored.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(GStoredMutex);
    GStored.erase(AGrid.internal_object());
    GAnyStored = !GStored.empty();
}

// The grid element a row element or the header row belongs to (other children: none).
pugi::xml_node GridOfRow(pugi::xml_node ANode)
{
    if (!ANode)
        return {};
    const std::string_view name = ANode.name();
    return name == "R" || name == "Headers" ? ANode.parent() : pugi::xml_node();
}

pugi::xml_node NextElement(pugi::xml_node ANode)
{
    do
        ANode = ANode.next_sibling();
    while (ANode && ANode.type() != pugi::node_element);
    return ANode;
}

pugi::xml_attribute AttrOf(pugi::xml_node ANode, const char* AName)
{
    pugi::xml_attribute a = ANode.attribute(AName);
    return a ? a : ANode.append_attribute(AName);
}

int AttrCount(pugi::xml_node ANode)
{
    int n = 0;
    for (pugi::xml_attribute a = ANode.first_attribute(); a; a = a.next_attribute())
        ++n;
    return n;
}

void SetAttrCount(pugi::xml_node ANode, int ACount)
{
    if (AttrCount(ANode) == ACount)
        return;
    ANode.remove_attributes();
    for (int i = 0; i < ACount; ++i)
        ANode.append_attribute(TColAttrName('C', i).c_str());
}

// The columns with a unit and their units; both empty when no column has one.
struct TUnits {
    std::vector<char> Has;
    std::vector<QString> Units;
    bool operator==(const TUnits&) const = default;
    bool HasUnit(int ACol) const { return size_t(ACol) < Has.size() && Has[size_t(ACol)]; }
};

// Data row AIndex of a grid (its row AIndex + 1): the grid's own row block when it has one, else
// its cells' texts.
TTextRow DataRowOf(const IStringGrid& AGrid, const TTextRow* AData, int ACols, size_t AIndex)
{
    if (AData)
        return AData[AIndex + 1];
    QStringList l;
    l.reserve(ACols);
    for (int c = 0; c < ACols; ++c)
        l.append(AGrid.GetCell(c, int(AIndex) + 1));
    return TTextRow(l);
}

TUnits UnitsOf(const IStringGrid& AGrid, int ACols)
{
    TUnits u;
    if (!AGrid.HasUnitHandler())
        return u;
    u.Has.assign(size_t(ACols), 0);
    u.Units.resize(size_t(ACols));
    bool any = false;
    for (int c = 0; c < ACols; ++c)
        any |= (u.Has[size_t(c)] = AGrid.HasUnit(c, u.Units[size_t(c)])) != 0;
    if (!any)
        u = TUnits();
    return u;
}

// A text as the DOM holds it (what ToDom gives, without the second copy).
// Short ASCII texts, most cells, are converted on the stack.
struct TUtf8 {
    char Small[96];
    QByteArray Bytes;
    const char* Text = Small;
    explicit TUtf8(const QString& AText)
    {
        const qsizetype n = AText.size();
        if (n < qsizetype(sizeof Small)) {
            const char16_t* u = reinterpret_cast<const char16_t*>(AText.utf16());
            qsizetype i = 0;
            for (; i < n && u[i] < 0x80 && u[i] != 0; ++i)
                Small[i] = char(u[i]);
            if (i == n) {
                Small[n] = 0;
                return;
            }
        }
        Bytes = AText.toUtf8();
        Text = Bytes.constData();
    }
    // Cell ACol of a row: Latin-1 bytes below 0x80 are already UTF-8.
    TUtf8(const TTextRow& ARow, qsizetype ACol)
    {
        const QLatin1StringView l = ARow.latin1(ACol);
        const qsizetype n = l.size();
        if (!ARow.isWide() && n < qsizetype(sizeof Small)) {
            qsizetype i = 0;
            for (; i < n && static_cast<unsigned char>(l[i].toLatin1()) < 0x80 && l[i].toLatin1() != 0; ++i)
                Small[i] = l[i].toLatin1();
            if (i == n) {
                Small[n] = 0;
                return;
            }
        }
        Bytes = ARow.at(ACol).toUtf8();
        Text = Bytes.constData();
    }
    TUtf8(const TUtf8&) = delete;
    TUtf8& operator=(const TUtf8&) = delete;
    const char* c_str() const { return Text; }
};

// A float text as FloatToStr writes it, in UTF-8 on the stack.
struct TFloatUtf8 {
    char Text[64];
    explicit TFloatUtf8(double AValue) { jx::platform::FloatToStrUtf8(AValue, Text, sizeof Text); }
    const char* c_str() const { return Text; }
};

// An attribute (appended when missing) given a text, written only when it
// differs from what the attribute holds.
void SetAttrIfChanged(pugi::xml_node ANode, const char* AName, const char* AValue)
{
    pugi::xml_attribute a = AttrOf(ANode, AName);
    if (std::strcmp(a.value(), AValue) != 0)
        a.set_value(AValue);
}

// An integer in decimal, as QString::number writes it.
struct TIntText {
    char Text[16];
    explicit TIntText(int AValue) { *std::to_chars(Text, Text + sizeof Text - 1, AValue).ptr = 0; }
    const char* c_str() const { return Text; }
};

// One '1' or '0' per column.
struct TFlags {
    char Small[128];
    std::string Big;
    char* Text;
    explicit TFlags(int ACount)
    {
        const size_t n = size_t(std::max(0, ACount));
        if (n >= sizeof Small) {
            Big.assign(n, '0');
            Text = Big.data();
        } else {
            Text = Small;
        }
        Text[n] = 0;
    }
    TFlags(const TFlags&) = delete;
    TFlags& operator=(const TFlags&) = delete;
    void Set(int AIndex, bool AOn) { Text[AIndex] = AOn ? '1' : '0'; }
    const char* c_str() const { return Text; }
};

// SI value of a cell of a column with a unit; false when the text holds none.
bool CellSIValue(const QString& AText, const QString& AUnit, double& AValue)
{
    const qsizetype p = AUnit.isEmpty() ? -1 : AText.indexOf(AUnit);
    if (p < 0)
        return SIStrToFloatValue(AText, AValue);
    // The text without the unit, on the stack when short.
    QVarLengthArray<char16_t, 96> t;
    const char16_t* u = reinterpret_cast<const char16_t*>(AText.utf16());
    t.append(u, p);
    t.append(u + p + AUnit.size(), AText.size() - p - AUnit.size());
    return SIStrToFloatValue(QStringView(t.constData(), t.size()), AValue);
}

// Writes the texts of one data row, as setting its column count, then each
// C attribute and the S attribute of each column with a unit, does. The
// result: true when storing the same texts again leaves the row as it is.
// AReset: the row existed before this store; rows added by it keep what
// they got (nothing) and get their attributes one column after the other.
bool StoreRow(pugi::xml_node ARow, const TTextRow& ACells, int ACols, const TUnits& AUnits, bool AReset)
{
    auto text = [&](int c) { return ACells.at(c); };
    double v = 0;
    const int before = AttrCount(ARow);
    if (AReset && before != ACols) {
        // The column count resets the row: C000 .. in order, then the S
        // attributes, appended in column order.
        ARow.remove_attributes();
        for (int c = 0; c < ACols; ++c)
            ARow.append_attribute(TColAttrName('C', c).c_str()).set_value(TUtf8(ACells, c).c_str());
        for (int c = 0; c < ACols; ++c)
            if (AUnits.HasUnit(c) && CellSIValue(text(c), AUnits.Units[size_t(c)], v))
                ARow.append_attribute(TColAttrName('S', c).c_str())
                    .set_value(TFloatUtf8(v).c_str());
        return true;
    }
    if (before == 0) {
        // A new row: every name is new, C and S attributes in column order.
        for (int c = 0; c < ACols; ++c) {
            ARow.append_attribute(TColAttrName('C', c).c_str()).set_value(TUtf8(ACells, c).c_str());
            if (AUnits.HasUnit(c) && CellSIValue(text(c), AUnits.Units[size_t(c)], v))
                ARow.append_attribute(TColAttrName('S', c).c_str())
                    .set_value(TFloatUtf8(v).c_str());
        }
        return AttrCount(ARow) == ACols;
    }
    // The attributes stay; each is found by name. While every column so far
    // was the attribute at its own position, the next position is tried
    // first: no earlier attribute can carry the name then.
    pugi::xml_attribute next = ARow.first_attribute();
    bool inOrder = true;
    for (int c = 0; c < ACols; ++c) {
        const TColAttrName name('C', c);
        pugi::xml_attribute a;
        if (inOrder && next && std::strcmp(name.c_str(), next.name()) == 0) {
            a = next;
            next = next.next_attribute();
        } else {
            inOrder = false;
            a = AttrOf(ARow, name.c_str());
        }
        a.set_value(TUtf8(ACells, c).c_str());
        if (AUnits.HasUnit(c) && CellSIValue(text(c), AUnits.Units[size_t(c)], v)) {
            inOrder = false;
            AttrOf(ARow, TColAttrName('S', c).c_str()).set_value(TFloatUtf8(v).c_str());
        }
    }
    // Attributes added: the next store resets the row to the column count.
    return AttrCount(ARow) == ACols;
}

// A row a store added, stored again with the texts it got then: its S
// attributes move behind its C attributes, which is what resetting it to the
// column count writes (the same texts giving the same SI values). False,
// and the row left as it is, when its attributes are not C000 .. in order
// with S attributes between them.
bool MoveSBehind(pugi::xml_node ARow, int ACols)
{
    std::vector<pugi::xml_attribute> s;
    int c = 0;
    for (pugi::xml_attribute a = ARow.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (name[0] == 'S') {
            s.push_back(a);
        } else {
            if (c >= ACols || std::strcmp(TColAttrName('C', c).c_str(), name) != 0)
                return false;
            ++c;
        }
    }
    if (c != ACols)
        return false;
    for (pugi::xml_attribute a : s) {
        const std::string name = a.name(), value = a.value();
        ARow.remove_attribute(a);
        ARow.append_attribute(name.c_str()).set_value(value.c_str());
    }
    return true;
}

bool SameTexts(const TTextRow& AGrid, const TTextRow& AStored, int ACols)
{
    if (AStored.size() < ACols || AGrid.size() < ACols)
        return false;
    if (AGrid.isSharedWith(AStored))
        return true;
    for (int c = 0; c < ACols; ++c)
        if (!AGrid.cellEquals(c, AStored.at(c)))
            return false;
    return true;
}

// The texts of a row element's cells 0 .. ACols - 1, each found by its
// name (a missing one is empty); creates nothing.
TTextRow ElementTexts(pugi::xml_node ARow, int ACols)
{
    QStringList texts;
    texts.reserve(ACols);
    pugi::xml_attribute next = ARow.first_attribute();
    for (int c = 0; c < ACols; ++c) {
        const TColAttrName name('C', c);
        pugi::xml_attribute a;
        if (next && std::strcmp(next.name(), name.c_str()) == 0)
            a = next;
        else
            a = ARow.attribute(name.c_str());
        if (a)
            next = a.next_attribute();
        texts.append(a ? FromDom(a.value()) : QString());
    }
    return TTextRow(texts);
}

// Whether a row stored before and a row of the grid hold the same texts in
// cells 0 .. ACols - 1 (cells outside a row are empty).
bool SameCells(const TTextRow& AOld, const TTextRow& ANew, int ACols)
{
    if (AOld.isSharedWith(ANew))
        return true;
    for (int c = 0; c < ACols; ++c)
        if (AOld.cellSize(c) != ANew.cellSize(c))
            return false;
    if (AOld.size() == ACols && ANew.size() == ACols)
        return AOld == ANew;
    for (int c = 0; c < ACols; ++c)
        if (AOld.cellSize(c) > 0 && !AOld.cellEquals(c, ANew.at(c)))
            return false;
    return true;
}

// The test conditions of a measurement series (the "Info" child of the row
// element that starts it) belong to the rows of the series: when the rows
// holding them go, they move to the next row that stays, provided that is a
// recorded row (its time cell not blank) without conditions of its own, so
// every row that showed them shows them still. AOldInfo(o): the conditions
// of old row o; AIsRecord(n): whether new row n is a recorded row;
// ATarget(o): the element of old row o, which a new row continues.
template <class TOldInfo, class TIsRecord, class TTarget>
void CarryConditions(const std::vector<int>& AMatch, TOldInfo AOldInfo, TIsRecord AIsRecord, TTarget ATarget)
{
    pugi::xml_node pending;
    size_t next = 0; // the first old row not looked at
    for (size_t j = 0; j < AMatch.size(); ++j) {
        if (AMatch[j] < 0)
            continue;
        const size_t k = size_t(AMatch[j]);
        for (; next < k; ++next)
            if (pugi::xml_node info = AOldInfo(next))
                pending = info;
        next = k + 1;
        if (AOldInfo(k)) {
            pending = pugi::xml_node();
        } else if (pending && AIsRecord(j)) {
            ATarget(k).append_move(pending);
            pending = pugi::xml_node();
        }
    }
}

// The row elements of AGrid in the order AMatch gives: an old row no new row
// continues loses its element, a new row gets an empty element (AFresh).
void ArrangeDomRows(pugi::xml_node AGrid, const std::vector<pugi::xml_node>& AOld, const std::vector<int>& AMatch,
                    std::vector<char>& AFresh)
{
    std::vector<char> used(AOld.size(), 0);
    AFresh.assign(AMatch.size(), 0);
    pugi::xml_node prev;
    for (size_t j = 0; j < AMatch.size(); ++j) {
        if (AMatch[j] >= 0) {
            prev = AOld[size_t(AMatch[j])];
            used[size_t(AMatch[j])] = 1;
            continue;
        }
        prev = prev ? AGrid.insert_child_after("R", prev) : AGrid.insert_child_before("R", AOld.front());
        AFresh[j] = 1;
    }
    for (size_t o = 0; o < AOld.size(); ++o)
        if (!used[o])
            AGrid.remove_child(AOld[o]);
}

// The same for rows kept outside the DOM; a new row is an empty compact row.
void ArrangeDetachedRows(TDetachedRows& ARows, const std::vector<int>& AMatch)
{
    std::vector<TDetachedRow> rows(AMatch.size());
    std::vector<char> used(ARows.Rows.size(), 0);
    for (size_t j = 0; j < AMatch.size(); ++j)
        if (AMatch[j] >= 0) {
            rows[j] = std::move(ARows.Rows[size_t(AMatch[j])]);
            used[size_t(AMatch[j])] = 1;
        }
    for (size_t o = 0; o < ARows.Rows.size(); ++o)
        if (!used[o] && ARows.Rows[o].Full)
            ARows.Rows[o].Full.parent().remove_child(ARows.Rows[o].Full);
    ARows.Rows = std::move(rows);
}

} // namespace

// --- Headers and rows ------------------------------------------------------

void TXMLHeadersType::SetC(int AIndex, const QString& AText) const
{
    ForgetStored(GridOfRow(FNode));
    SetAttrText(TColAttrName('C', AIndex).c_str(), AText);
}

QString TXMLHeadersType::GetC(int AIndex) const
{
    const TColAttrName name('C', AIndex);
    // Reading a missing cell creates it: the row then differs from what the
    // last store wrote, and the next store writes it again.
    if (FNode && !FNode.attribute(name.c_str()))
        ForgetStored(GridOfRow(FNode));
    return AttrText(name.c_str());
}

int TXMLHeadersType::GetCount() const
{
    int n = 0;
    for (pugi::xml_attribute a = FNode.first_attribute(); a; a = a.next_attribute())
        ++n;
    return n;
}

void TXMLHeadersType::SetCount(int ACount) const
{
    if (GetCount() == ACount)
        return;
    ForgetStored(GridOfRow(FNode));
    SetAttrCount(FNode, ACount);
}

bool TXMLRType::GetS(int AIndex, double& AValue) const
{
    pugi::xml_attribute a = FNode.attribute(TColAttrName('S', AIndex).c_str());
    if (!a)
        return false;
    double v = 0;
    if (!SIStrToFloat(FromDom(a.value()), v))
        return false;
    AValue = v;
    return true;
}

void TXMLRType::SetS(int AIndex, double AValue) const
{
    ForgetStored(GridOfRow(FNode));
    SetAttrFloat(TColAttrName('S', AIndex).c_str(), AValue);
}

namespace {

// Rows kept outside the DOM go back into it, for what only the DOM does.
void PutRowsBack(const TDomPtr& ADoc, pugi::xml_node AGrid)
{
    if (!DetachedRowsOf(ADoc, AGrid))
        return;
    ForgetStored(AGrid);
    AttachRows(ADoc, AGrid);
}

} // namespace

int TXMLRTypeList::Count() const
{
    if (const TDetachedRows* d = DetachedRowsOf(FDoc, FNode))
        return int(d->Rows.size());
    return TXMLNodeCollection::Count();
}

TXMLRType TXMLRTypeList::Items(int AIndex) const
{
    PutRowsBack(FDoc, FNode);
    return TXMLNodeCollection::Items(AIndex);
}

TXMLRType TXMLRTypeList::Add() const
{
    PutRowsBack(FDoc, FNode);
    ForgetStored(FNode);
    return TXMLNodeCollection::Add();
}

TXMLRType TXMLRTypeList::Insert(int AIndex) const
{
    PutRowsBack(FDoc, FNode);
    ForgetStored(FNode);
    return TXMLNodeCollection::Insert(AIndex);
}

void TXMLRTypeList::Delete(int AIndex) const
{
    PutRowsBack(FDoc, FNode);
    ForgetStored(FNode);
    TXMLNodeCollection::Delete(AIndex);
}

void TXMLRTypeList::Remove(const TXMLNode& ANode) const
{
    PutRowsBack(FDoc, FNode);
    ForgetStored(FNode);
    TXMLNodeCollection::Remove(ANode);
}

void TXMLRTypeList::Clear() const
{
    PutRowsBack(FDoc, FNode);
    ForgetStored(FNode);
    TXMLNodeCollection::Clear();
}

void TXMLRTypeList::SetColCount(int ACount) const
{
    PutRowsBack(FDoc, FNode);
    ForgetStored(FNode);
    for (pugi::xml_node r = FNode.child("R"); r; r = r.next_sibling("R"))
        TXMLRType(FDoc, r).SetCount(ACount);
}

int TXMLRTypeList::GetColCount() const
{
    if (const TDetachedRows* d = DetachedRowsOf(FDoc, FNode))
        return d->Rows.empty() ? 0 : d->AttrCount(0);
    pugi::xml_node r = FNode.child("R");
    return r ? TXMLRType(FDoc, r).GetCount() : 0;
}

namespace {

// The last child named R (as the search by name meets them), found from the
// end: only the children after the rows are walked.
pugi::xml_node LastRowElement(pugi::xml_node AGrid)
{
    for (pugi::xml_node n = AGrid.last_child(); n; n = n.previous_sibling())
        if (std::string_view(n.name()) == "R")
            return n;
    return {};
}

} // namespace

pugi::xml_node TXMLRTypeList::NewItemNode() const
{
    const pugi::xml_node last = LastRowElement(FNode);
    if (last)
        return FNode.insert_child_after("R", last);
    if (pugi::xml_node at = ElementChildAt(FNode, 3))
        return FNode.insert_child_before("R", at);
    return FNode.append_child("R");
}

// --- Grid element ----------------------------------------------------------

TXMLGridType::TXMLGridType(TDomPtr ADoc, pugi::xml_node ANode)
    : TXMLNode(ADoc, ANode), FR(ADoc, ANode)
{
}

QString TXMLGridType::GetCell(int ACol, int ARow) const
{
    if (ARow == 0) {
        TXMLHeadersType h = Headers();
        return ACol >= 0 && ACol < h.GetCount() ? h.GetC(ACol) : QString();
    }
    if (TDetachedRows* d = DetachedRowsOf(FDoc, FNode))
        return ARow >= 1 && size_t(ARow) <= d->Rows.size() && ACol >= 0 ? d->ReadCell(size_t(ARow - 1), ACol)
                                                                        : QString();
    if (ARow >= 1 && ARow <= FR.Count() && ACol >= 0)
        return FR.Items(ARow - 1).GetC(ACol);
    return {};
}

void TXMLGridType::SetCell(int ACol, int ARow, const QString& AText) const
{
    if (ACol < 0)
        return;
    if (ARow != 0)
        PutRowsBack(FDoc, FNode);
    if (ARow == 0) {
        TXMLHeadersType h = Headers();
        if (ACol < h.GetCount())
            h.SetC(ACol, AText);
    } else if (ARow >= 1 && ARow <= FR.Count()) {
        FR.Items(ARow - 1).SetC(ACol, AText);
    }
}

void TXMLGridType::SetRowCount(int ARowCount) const
{
    PutRowsBack(FDoc, FNode);
    const int want = std::max(0, ARowCount - 1);
    int count = FR.Count();
    if (count > want) {
        ForgetStored(FNode);
        for (; count > want; --count)
            FNode.remove_child(LastRowElement(FNode));
    }
    for (; count < want; ++count)
        FR.Add();
}

int TXMLGridType::GetRowCount() const { return FR.Count() + 1; }

void TXMLGridType::SetColCount(int ACount) const
{
    Headers().SetCount(ACount);
    FR.SetColCount(ACount);
}

int TXMLGridType::GetColCount() const { return std::min(Headers().GetCount(), FR.GetColCount()); }

pugi::xml_node TXMLGridType::GetRowNode(int AIndex) const
{
    if (!FNode || AIndex < 1)
        return {};
    // A row kept outside the DOM is handed out as its whole element.
    if (TDetachedRows* d = DetachedRowsOf(FDoc, FNode))
        return size_t(AIndex) <= d->Rows.size() ? d->MakeFull(size_t(AIndex - 1)) : pugi::xml_node();
    pugi::xml_node r = FNode.child("R");
    for (int i = 1; r && i < AIndex; ++i)
        r = r.next_sibling("R");
    return r;
}

pugi::xml_node TXMLGridType::RowChild(int ARow, const char* AName) const
{
    if (!FNode || ARow < 1)
        return {};
    if (const TDetachedRows* d = DetachedRowsOf(FDoc, FNode))
        return size_t(ARow) <= d->Rows.size() ? d->Rows[size_t(ARow - 1)].Full.child(AName) : pugi::xml_node();
    return GetRowNode(ARow).child(AName);
}

jx::foundation::TTextRow TXMLGridType::GetRowTexts(int ARow, int ACols) const
{
    if (TDetachedRows* d = DetachedRowsOf(FDoc, FNode))
        return ARow >= 1 && size_t(ARow) <= d->Rows.size() ? d->ReadRow(size_t(ARow - 1), ACols)
                                                           : TTextRow(QStringList(), ACols);
    if (ARow < 1 || ARow > FR.Count())
        return TTextRow(QStringList(), ACols);
    const TXMLRType row = FR.Items(ARow - 1);
    QStringList texts;
    texts.reserve(ACols);
    for (int c = 0; c < ACols; ++c)
        texts.append(row.GetC(c));
    return TTextRow(texts);
}

namespace {

// The time cell of a row element, read without creating it.
bool ElementHasTime(pugi::xml_node ARow)
{
    return !FromDom(ARow.attribute("C000").value()).trimmed().isEmpty();
}

} // namespace

void TXMLGridType::DeleteRows(std::vector<int> ARows) const
{
    const int count = FR.Count();
    std::sort(ARows.begin(), ARows.end());
    ARows.erase(std::unique(ARows.begin(), ARows.end()), ARows.end());
    ARows.erase(std::remove_if(ARows.begin(), ARows.end(), [&](int r) { return r < 1 || r > count; }), ARows.end());
    if (!FNode || ARows.empty())
        return;
    ForgetStored(FNode);
    std::vector<int> match;
    match.reserve(size_t(count));
    for (int r = 1, k = 0; r <= count; ++r) {
        if (k < int(ARows.size()) && ARows[size_t(k)] == r)
            ++k;
        else
            match.push_back(r - 1);
    }
    if (TDetachedRows* d = DetachedRowsOf(FDoc, FNode)) {
        d->Stamped = false;
        CarryConditions(
            match, [&](size_t o) { return d->Rows[o].Full ? d->Rows[o].Full.child("Info") : pugi::xml_node(); },
            [&](size_t n) {
                const TDetachedRow& r = d->Rows[size_t(match[n])];
                return r.Full ? ElementHasTime(r.Full) : !r.Texts.at(0).trimmed().isEmpty();
            },
            [&](size_t o) { return d->MakeFull(o); });
        ArrangeDetachedRows(*d, match);
        if (d->Rows.empty())
            d->After = -1;
        return;
    }
    std::vector<pugi::xml_node> olds;
    for (pugi::xml_node rn = FNode.child("R"); rn; rn = rn.next_sibling("R"))
        olds.push_back(rn);
    CarryConditions(
        match, [&](size_t o) { return olds[o].child("Info"); },
        [&](size_t n) { return ElementHasTime(olds[size_t(match[n])]); }, [&](size_t o) { return olds[o]; });
    std::vector<char> fresh;
    ArrangeDomRows(FNode, olds, match, fresh);
}

void TXMLGridType::InsertRows(int AAt, int ACount) const
{
    const int count = FR.Count();
    if (!FNode || ACount <= 0 || AAt < 1 || AAt > count + 1)
        return;
    if (count == 0) {
        SetRowCount(1 + ACount);
        return;
    }
    ForgetStored(FNode);
    std::vector<int> match;
    match.reserve(size_t(count + ACount));
    for (int r = 1; r <= count + 1; ++r) {
        if (r == AAt)
            match.insert(match.end(), size_t(ACount), -1);
        if (r <= count)
            match.push_back(r - 1);
    }
    if (TDetachedRows* d = DetachedRowsOf(FDoc, FNode)) {
        d->Stamped = false;
        ArrangeDetachedRows(*d, match);
        return;
    }
    std::vector<pugi::xml_node> olds;
    for (pugi::xml_node rn = FNode.child("R"); rn; rn = rn.next_sibling("R"))
        olds.push_back(rn);
    std::vector<char> fresh;
    ArrangeDomRows(FNode, olds, match, fresh);
}

bool TXMLGridType::DetachRows() const
{
    if (DetachedRowsOf(FDoc, FNode))
        return true;
    if (!RowsOutsideDom(FDoc) || FNode != MeasTableOf(FDoc))
        return false;
    if (!jx::document::DetachRows(FDoc, FNode))
        return false;
    ForgetStored(FNode);
    return true;
}

void TXMLGridType::AttachRows() const { PutRowsBack(FDoc, FNode); }

void TXMLGridType::InitGrid() const
{
    FixedRows().SetValue(1);
    FixedCols().SetValue(1);
    Headers().SetCount(5);
    FR.Clear();
    FR.Add().SetCount(5);
}

bool TXMLGridType::LoadFailed(const std::exception& AError, QString* AText) const
{
    if (AText)
        *AText = QStringLiteral("Table \"%1\" could not be loaded: %2").arg(GetName(), QString::fromUtf8(AError.what()));
    return false;
}

void TXMLGridType::LoadSizes(IStringGrid& AGrid) const
{
    AGrid.SetColCount(std::max(1, Headers().GetCount()));
    AGrid.SetRowCount(FR.Count() + 1);
    AGrid.SetFixedRows(std::min(FixedRows().GetValue(), AGrid.GetRowCount() - 1));
    AGrid.SetFixedCols(std::min(FixedCols().GetValue(), AGrid.GetColCount() - 1));
}

bool TXMLGridType::GetGrid(IStringGrid& AGrid, QString* AError) const
{
    try {
        LoadSizes(AGrid);
        const int cols = AGrid.GetColCount();
        TXMLHeadersType h = Headers();
        for (int c = 0; c < cols; ++c)
            AGrid.SetCell(c, 0, h.GetC(c));
        if (TDetachedRows* d = DetachedRowsOf(FDoc, FNode)) {
            for (size_t i = 0; i < d->Rows.size(); ++i) {
                const TTextRow row = d->ReadRow(i, cols);
                for (int c = 0; c < cols; ++c)
                    AGrid.SetCell(c, int(i) + 1, row.at(c));
            }
        }
        int r = 1;
        for (pugi::xml_node rn = FNode.child("R"); rn; rn = rn.next_sibling("R"), ++r) {
            TXMLRType row(FDoc, rn);
            for (int c = 0; c < cols; ++c)
                AGrid.SetCell(c, r, row.GetC(c));
        }
        pugi::xml_node vc = FNode.child("VisibleCols");
        if (vc && vc.attribute("Value")) {
            const QString s = FromDom(vc.attribute("Value").value());
            // One character per column; characters beyond the grid are ignored.
            for (int c = 0; c < std::min<int>(int(s.size()), cols); ++c)
                AGrid.SetColWidth(c, s[c] == '0' ? -1 : 1);
        }
        AGrid.GridToCopyStr();
        return true;
    } catch (const std::exception& e) {
        return LoadFailed(e, AError);
    }
}

bool TXMLGridType::GetGridSI(IStringGrid& AGrid, QString* AError) const
{
    try {
        LoadSizes(AGrid);
        const int cols = AGrid.GetColCount();
        const bool conv = AGrid.HasConvertSIHandler();
        if (TDetachedRows* d = DetachedRowsOf(FDoc, FNode)) {
            for (size_t i = 0; i < d->Rows.size(); ++i) {
                const int r = int(i) + 1;
                if (!d->Rows[i].Full) {
                    // Plain C attributes: no SI values.
                    const TTextRow row = d->ReadRow(i, cols);
                    for (int c = 0; c < cols; ++c)
                        AGrid.SetCell(c, r, row.at(c));
                    continue;
                }
                TXMLRType row(FDoc, d->Rows[i].Full);
                for (int c = 0; c < cols; ++c) {
                    double v = 0;
                    if (conv && row.GetS(c, v))
                        AGrid.SetCell(c, r, AGrid.ConvertSI(c, v, row.GetC(c)));
                    else
                        AGrid.SetCell(c, r, row.GetC(c));
                }
            }
        }
        int r = 1;
        for (pugi::xml_node rn = FNode.child("R"); rn; rn = rn.next_sibling("R"), ++r) {
            TXMLRType row(FDoc, rn);
            for (int c = 0; c < cols; ++c) {
                double v = 0;
                if (conv && row.GetS(c, v))
                    AGrid.SetCell(c, r, AGrid.ConvertSI(c, v, row.GetC(c)));
                else
                    AGrid.SetCell(c, r, row.GetC(c));
            }
        }
        return true;
    } catch (const std::exception& e) {
        return LoadFailed(e, AError);
    }
}

namespace {

bool SameDocument(const std::weak_ptr<pugi::xml_document>& AStored, const TDomPtr& ADoc)
{
    return ADoc && !AStored.expired() && !AStored.owner_before(ADoc) && !ADoc.owner_before(AStored);
}

// Whether the element's R children are still exactly the stored rows, in
// order and one block (other children before and after them only), each
// with the first attribute the store left. Notes the first ColWidths and
// VisibleCols children on the way, as a search by name finds them.
bool StoredRowsIntact(pugi::xml_node AGrid, const TStoredRows& AStored, pugi::xml_node& AColWidths,
                      pugi::xml_node& AVisibleCols)
{
    auto other = [&](pugi::xml_node n) {
        const std::string_view name = n.name();
        if (!AColWidths && name == "ColWidths")
            AColWidths = n;
        else if (!AVisibleCols && name == "VisibleCols")
            AVisibleCols = n;
        return name != "R";
    };
    pugi::xml_node n = AGrid.first_child();
    if (n && n.type() != pugi::node_element)
        n = NextElement(n);
    for (; n && n != AStored.Nodes.front(); n = NextElement(n))
        if (!other(n))
            return false;
    // Handles compared by their bits: the library's comparison is a call.
    auto same = [](auto A, auto B) { return std::bit_cast<std::uintptr_t>(A) == std::bit_cast<std::uintptr_t>(B); };
    const size_t count = AStored.Nodes.size();
    for (size_t i = 0; i < count; ++i) {
        // The row elements lie far apart in memory: it is asked for ahead.
        if (i + 8 < count)
            __builtin_prefetch(std::bit_cast<const void*>(AStored.Nodes[i + 8]));
        if (!same(n, AStored.Nodes[i]) || !same(n.first_attribute(), AStored.FirstAttrs[i]))
            return false;
        n = n.next_sibling();
        if (n && !(i + 1 < count && same(n, AStored.Nodes[i + 1])) && n.type() != pugi::node_element)
            n = NextElement(n);
    }
    for (; n; n = NextElement(n))
        if (!other(n))
            return false;
    return true;
}

pugi::xml_node PreviousElement(pugi::xml_node ANode)
{
    do
        ANode = ANode.previous_sibling();
    while (ANode && ANode.type() != pugi::node_element);
    return ANode;
}

// The same for an element whose rows only the stores and the element classes
// change: its first R child and its last are the first and last stored rows,
// each with the first attribute the store left. Only the children before the
// first row and after the last are walked.
bool StoredEndsIntact(pugi::xml_node AGrid, const TStoredRows& AStored, pugi::xml_node& AColWidths,
                      pugi::xml_node& AVisibleCols)
{
    auto note = [&](pugi::xml_node n) {
        const std::string_view name = n.name();
        if (!AColWidths && name == "ColWidths")
            AColWidths = n;
        else if (!AVisibleCols && name == "VisibleCols")
            AVisibleCols = n;
    };
    auto isRow = [](pugi::xml_node n) { return std::string_view(n.name()) == "R"; };
    pugi::xml_node first = AGrid.first_child();
    if (first && first.type() != pugi::node_element)
        first = NextElement(first);
    for (; first && !isRow(first); first = NextElement(first))
        note(first);
    if (first != AStored.Nodes.front() || first.first_attribute() != AStored.FirstAttrs.front())
        return false;
    pugi::xml_node last = AGrid.last_child();
    if (last && last.type() != pugi::node_element)
        last = PreviousElement(last);
    std::vector<pugi::xml_node> after; // children after the last row, last first
    for (; last && !isRow(last); last = PreviousElement(last))
        after.push_back(last);
    if (last != AStored.Nodes.back() || last.first_attribute() != AStored.FirstAttrs.back())
        return false;
    // In document order, as a search by name meets them.
    for (auto it = after.rbegin(); it != after.rend(); ++it)
        note(*it);
    return true;
}

} // namespace

void TXMLGridType::SetGrid(const IStringGrid& AGrid) const { StoreGrid(AGrid, TStoreMode::CheckEveryRow); }

void TXMLGridType::SetGridOwnedRows(const IStringGrid& AGrid) const { StoreGrid(AGrid, TStoreMode::CheckEndRows); }

void TXMLGridType::SetGridFull(const IStringGrid& AGrid) const { StoreGrid(AGrid, TStoreMode::WriteAll); }

void TXMLGridType::StoreDetached(const IStringGrid& AGrid, TDetachedRows& ARows) const
{
    const int cols = AGrid.GetColCount();
    const int rows = AGrid.GetRowCount();
    const TTextRow* data = AGrid.RowData();
    // The empty placeholder row keeps no limits.
    const bool placeholder = rows == 2 && AGrid.GetCell(0, 1).trimmed().isEmpty();
    SetAttrIfChanged(FNode, "Name", TUtf8(AGrid.GetName()).c_str());
    SetAttrIfChanged(FixedRows().Node(), "Value", TIntText(AGrid.GetFixedRows()).c_str());
    SetAttrIfChanged(FixedCols().Node(), "Value", TIntText(AGrid.GetFixedCols()).c_str());
    {
        QStringList texts;
        texts.reserve(cols);
        for (int c = 0; c < cols; ++c)
            texts.append(AGrid.GetCell(c, 0));
        StoreRow(Headers().Node(), TTextRow(texts), cols, TUnits(), true);
    }
    {
        TFlags vis(cols);
        for (int c = 0; c < cols; ++c)
            vis.Set(c, AGrid.GetColWidth(c) > 0);
        SetAttrIfChanged(ColWidths().Node(), "Visible", vis.c_str());
    }
    const size_t want = size_t(std::max(0, rows - 1));
    auto newRow = [&](size_t AIndex) { return DataRowOf(AGrid, data, cols, AIndex); };
    {
        // Rows removed or inserted before others: each row keeps its element.
        std::vector<TTextRow> texts(ARows.Rows.size());
        std::vector<char> read(ARows.Rows.size(), 0);
        auto oldRow = [&](size_t o) -> const TTextRow& {
            const TDetachedRow& r = ARows.Rows[o];
            if (!r.Full)
                return r.Texts;
            if (!read[o]) {
                texts[o] = ElementTexts(r.Full, cols);
                read[o] = 1;
            }
            return texts[o];
        };
        // The rows the grid left as it stored them last are in place.
        const int changedFrom = ARows.Stamped && data ? AGrid.FirstRowChangedSince(ARows.Stamp) : 0;
        const size_t known = changedFrom <= 0 ? 0 : std::min(size_t(changedFrom - 1), ARows.Rows.size());
        const std::vector<int> match =
            known >= std::min(ARows.Rows.size(), want)
                ? std::vector<int>()
                : MatchRows(
                      ARows.Rows.size(), want,
                      [&](size_t o, size_t n) { return SameCells(oldRow(o), newRow(n), cols); }, known);
        if (!match.empty() && !MatchIsPositional(match, ARows.Rows.size())) {
            CarryConditions(
                match,
                [&](size_t o) { return ARows.Rows[o].Full ? ARows.Rows[o].Full.child("Info") : pugi::xml_node(); },
                [&](size_t n) { return !newRow(n).at(0).trimmed().isEmpty(); },
                [&](size_t o) { return ARows.MakeFull(o); });
            ArrangeDetachedRows(ARows, match);
        }
    }
    // As in the DOM: rows beyond the table go from the end, missing ones
    // follow the last row (the first after the first three children), and
    // every row gets the texts of its table row in C000 .. in order; a row
    // element of another make is written as the DOM's row would be.
    while (ARows.Rows.size() > want)
        ARows.RemoveRow(ARows.Rows.size() - 1);
    const size_t kept = ARows.Rows.size();
    if (want == 0)
        ARows.After = -1;
    else if (kept == 0)
        ARows.After = std::min(3, ElementChildCount(FNode));
    ARows.Rows.resize(want);
    if (placeholder && ARows.Rows[0].Full)
        while (pugi::xml_node c = ARows.Rows[0].Full.first_child())
            ARows.Rows[0].Full.remove_child(c);
    for (size_t i = 0; i < want; ++i) {
        TTextRow row;
        if (data) {
            row = data[i + 1];
        } else {
            QStringList l;
            l.reserve(cols);
            for (int c = 0; c < cols; ++c)
                l.append(AGrid.GetCell(c, int(i) + 1));
            row = TTextRow(l);
        }
        TDetachedRow& r = ARows.Rows[i];
        if (r.Full) {
            StoreRow(r.Full, row, cols, TUnits(), i < kept);
            ARows.TryCompact(i);
        } else if (row.size() == cols) {
            if (!r.Texts.isSharedWith(row))
                r.Texts = std::move(row);
        } else {
            TTextRow t = row.resized(cols);
            if (t != r.Texts)
                r.Texts = std::move(t);
        }
    }
    pugi::xml_node visibleCols = FNode.child("VisibleCols");
    if (visibleCols && visibleCols.attribute("Value")) {
        TFlags s(cols);
        for (int c = 0; c < cols; ++c)
            s.Set(c, AGrid.GetColWidth(c) != -1);
        SetAttrIfChanged(visibleCols, "Value", s.c_str());
    }
    ARows.Stamped = data != nullptr;
    if (data)
        ARows.Stamp = AGrid.RowsStamp();
}

void TXMLGridType::StoreGrid(const IStringGrid& AGrid, TStoreMode AMode) const
{
    const int cols = AGrid.GetColCount();
    const int rows = AGrid.GetRowCount();
    const TTextRow* data = AGrid.RowData();
    TUnits units = UnitsOf(AGrid, cols);
    // The measurement table keeps its rows outside the DOM; SI values are
    // written into the DOM's rows.
    if (units.Has.empty()) {
        if (DetachRows())
            if (TDetachedRows* d = DetachedRowsOf(FDoc, FNode)) {
                StoreDetached(AGrid, *d);
                return;
            }
    } else {
        PutRowsBack(FDoc, FNode);
    }
    // The empty placeholder row keeps no limits.
    const bool placeholder = rows == 2 && AGrid.GetCell(0, 1).trimmed().isEmpty();
    const size_t want = size_t(std::max(0, rows - 1));
    auto cells = [&](size_t AIndex) { return DataRowOf(AGrid, data, cols, AIndex); };
    // The measurement table: rows removed or inserted before others keep
    // their elements (and the test conditions below them) with them.
    std::vector<char> fresh;
    // Of a table only the stores change, the rows the grid left as they were
    // stored are in place: when that is every row, nothing is compared.
    size_t storedCount = 0;
    const size_t known = FNode && AMode == TStoreMode::CheckEndRows
                             ? StoredRowsInPlace(FNode, FDoc, AGrid, FNode.child("R"), LastRowElement(FNode), storedCount)
                             : 0;
    if (FNode && !(storedCount > 0 && known >= std::min(storedCount, want)) && FNode == MeasTableOf(FDoc)) {
        std::vector<pugi::xml_node> olds;
        for (pugi::xml_node rn = FNode.child("R"); rn; rn = rn.next_sibling("R"))
            olds.push_back(rn);
        std::vector<TTextRow> texts(olds.size());
        std::vector<char> read(olds.size(), 0);
        auto oldRow = [&](size_t o) -> const TTextRow& {
            if (!read[o]) {
                texts[o] = ElementTexts(olds[o], cols);
                read[o] = 1;
            }
            return texts[o];
        };
        const std::vector<int> match = MatchRows(
            olds.size(), want, [&](size_t o, size_t n) { return SameCells(oldRow(o), cells(n), cols); }, known);
        if (!MatchIsPositional(match, olds.size())) {
            ForgetStored(FNode);
            CarryConditions(
                match, [&](size_t o) { return olds[o].child("Info"); },
                [&](size_t n) { return !cells(n).at(0).trimmed().isEmpty(); }, [&](size_t o) { return olds[o]; });
            ArrangeDomRows(FNode, olds, match, fresh);
        }
    }
    auto isFresh = [&](size_t i) { return i < fresh.size() && fresh[i] != 0; };

    TStoredRows stored;
    pugi::xml_node colWidths, visibleCols;
    const bool had = TakeStored(FNode, stored);
    // The first table row the grid may have changed since the last store
    // (0: any), and where its rows stand now.
    const int changedFrom = had && data ? AGrid.FirstRowChangedSince(stored.Stamp) : 0;
    const jx::foundation::TRowsStamp stamp = data ? AGrid.RowsStamp() : jx::foundation::TRowsStamp();
    const bool onlyChanged = AMode != TStoreMode::WriteAll && had && data && !placeholder && rows >= 2 &&
                             cols == stored.Cols && units.Has == stored.HasUnit && units.Units == stored.Units &&
                             !stored.Nodes.empty() && SameDocument(stored.Doc, FDoc) &&
                             (AMode == TStoreMode::CheckEndRows
                                  ? StoredEndsIntact(FNode, stored, colWidths, visibleCols)
                                  : StoredRowsIntact(FNode, stored, colWidths, visibleCols));

    // Values already in place are not written again (the same bytes either way).
    SetAttrIfChanged(FNode, "Name", TUtf8(AGrid.GetName()).c_str());
    SetAttrIfChanged(FixedRows().Node(), "Value", TIntText(AGrid.GetFixedRows()).c_str());
    SetAttrIfChanged(FixedCols().Node(), "Value", TIntText(AGrid.GetFixedCols()).c_str());
    // Of an element only the stores change, a header row stored with the
    // same texts is left as it is. The header row is written as a data row
    // without units is.
    const pugi::xml_node headers = Headers().Node();
    bool headsKept = AMode == TStoreMode::CheckEndRows && onlyChanged && headers == stored.Headers &&
                     headers.first_attribute() == stored.HeadersFirst && stored.Heads.size() >= cols;
    // The grid's own header row, kept as it was stored, is found without comparing texts.
    if (headsKept && !(data && rows > 0 && SameTexts(data[0], stored.Heads, cols)))
        for (int c = 0; headsKept && c < cols; ++c)
            headsKept = stored.Heads.cellEquals(c, AGrid.GetCell(c, 0));
    TTextRow heads;
    if (headsKept) {
        heads = std::move(stored.Heads);
    } else {
        QStringList texts;
        texts.reserve(cols);
        for (int c = 0; c < cols; ++c)
            texts.append(AGrid.GetCell(c, 0));
        heads = TTextRow(texts);
        StoreRow(headers, heads, cols, TUnits(), true);
        // Kept as the grid's list, which the next store compares by its storage.
        if (data && rows > 0 && SameTexts(data[0], heads, cols))
            heads = data[0];
    }
    {
        TFlags vis(cols);
        for (int c = 0; c < cols; ++c)
            vis.Set(c, AGrid.GetColWidth(c) > 0);
        SetAttrIfChanged((onlyChanged && colWidths ? colWidths : ColWidths().Node()), "Visible", vis.c_str());
    }

    if (onlyChanged) {
        while (stored.Nodes.size() > want) {
            FNode.remove_child(stored.Nodes.back());
            stored.Nodes.pop_back();
            stored.FirstAttrs.pop_back();
            stored.Cells.pop_back();
        }
        const size_t kept = stored.Nodes.size();
        while (stored.Nodes.size() < want) {
            stored.Nodes.push_back(FNode.insert_child_after("R", stored.Nodes.back()));
            stored.FirstAttrs.emplace_back();
            stored.Cells.emplace_back();
        }
        std::vector<TStoredRows::TPendingRow> pending;
        auto storeRow = [&](size_t i, const TStoredRows::TPendingRow* ALeft) {
            const TTextRow& row = data[i + 1];
            if (i < kept && SameTexts(row, stored.Cells[i], cols))
                return;
            const bool stable = (i < kept && ALeft && ALeft->Added && SameTexts(row, ALeft->Texts, cols) &&
                                 MoveSBehind(stored.Nodes[i], cols)) ||
                                StoreRow(stored.Nodes[i], row, cols, units, i < kept);
            stored.Cells[i] = stable ? row : TTextRow();
            stored.FirstAttrs[i] = stored.Nodes[i].first_attribute();
            if (!stable)
                pending.push_back({i, row, i >= kept});
        };
        // Rows before the first the grid may have changed hold the lists
        // stored last, but for those left to be written by this store.
        const size_t from = changedFrom <= 0 ? 0 : std::min(size_t(changedFrom - 1), kept);
        auto left = stored.Pending.cbegin();
        for (; left != stored.Pending.cend() && left->Row < from; ++left)
            storeRow(left->Row, &*left);
        for (size_t i = from; i < want; ++i) {
            while (left != stored.Pending.cend() && left->Row < i)
                ++left;
            storeRow(i, left != stored.Pending.cend() && left->Row == i ? &*left : nullptr);
        }
        stored.Pending = std::move(pending);
    } else {
        // Rows beyond the table go, missing ones follow the last row.
        const auto& list = static_cast<const TXMLNodeCollection<TXMLRType>&>(FR);
        size_t count = size_t(list.Count());
        // The last rows go from the end, each found without a walk from the first.
        for (; count > want; --count)
            FNode.remove_child(LastRowElement(FNode));
        const size_t kept = count;
        for (; count < want; ++count)
            list.Add();
        if (placeholder) {
            pugi::xml_node first = FNode.child("R");
            while (pugi::xml_node c = first.first_child())
                first.remove_child(c);
        }
        stored = TStoredRows();
        size_t i = 0;
        for (pugi::xml_node rn = FNode.child("R"); rn && i < want; rn = rn.next_sibling("R"), ++i) {
            const TTextRow row = cells(i);
            const bool existed = i < kept && !isFresh(i);
            const bool stable = StoreRow(rn, row, cols, units, existed);
            if (data) {
                if (!stable)
                    stored.Pending.push_back({i, row, !existed});
                stored.Nodes.push_back(rn);
                stored.FirstAttrs.push_back(rn.first_attribute());
                stored.Cells.push_back(stable ? row : TTextRow());
            }
        }
        visibleCols = FNode.child("VisibleCols");
    }
    if (visibleCols && visibleCols.attribute("Value")) {
        TFlags s(cols);
        for (int c = 0; c < cols; ++c)
            s.Set(c, AGrid.GetColWidth(c) != -1);
        SetAttrIfChanged(visibleCols, "Value", s.c_str());
    }
    if (data && FNode) {
        stored.Doc = FDoc;
        stored.Stamp = stamp;
        stored.Headers = headers;
        stored.HeadersFirst = headers.first_attribute();
        stored.Heads = std::move(heads);
        stored.Cols = cols;
        if (!onlyChanged) { // else they are the same
            stored.HasUnit = std::move(units.Has);
            stored.Units = std::move(units.Units);
        }
        PutStored(FNode, std::move(stored));
    }
}

QString TXMLGridType::GetAsCSVStr(const QString& ALeadStr, QChar ASep) const
{
    TStringTable t;
    GetGrid(t);
    return t.GetAsCSVStr(ALeadStr, ASep, true, true);
}

bool TXMLGridType::SaveAsCSV(const QString& AFileName, QChar ASep, bool AAppend, bool AAll) const
{
    TStringTable t;
    GetGrid(t);
    return t.SaveAsCSV(AFileName, ASep, true, AAppend, AAll);
}

bool TXMLGridType::LoadFromCSV(const QString& AFileName, QChar ASep, bool AAppend) const
{
    TStringTable t;
    t.LoadAsCSV(AFileName, ASep, AAppend);
    SetGrid(t);
    return true;
}

bool TXMLGridType::NormalizeRowLayout() const
{
    if (!FNode)
        return false;
    PutRowsBack(FDoc, FNode);
    std::vector<pugi::xml_node> kids, rows, others;
    for (pugi::xml_node c = FNode.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        kids.push_back(c);
        (std::string_view(c.name()) == "R" ? rows : others).push_back(c);
    }
    auto canonical = [&] {
        for (size_t n = 1; n <= rows.size(); ++n)
            if (2 + n >= kids.size() || kids[2 + n] != rows[n - 1])
                return false;
        return true;
    };
    if (canonical())
        return false;
    ForgetStored(FNode);
    // Limits of row n sit below the child at position FirstRow + n.
    std::vector<std::pair<size_t, std::vector<pugi::xml_node>>> moves;
    for (size_t p = size_t(FFirstRow) + 1; p < kids.size(); ++p) {
        size_t n = p - size_t(FFirstRow);
        if (n - 1 < rows.size() && kids[p] == rows[n - 1])
            continue;
        std::vector<pugi::xml_node> limits;
        for (pugi::xml_node l = kids[p].child("Limit"); l; l = l.next_sibling("Limit"))
            limits.push_back(l);
        if (!limits.empty())
            moves.emplace_back(n, std::move(limits));
    }
    for (auto& [n, limits] : moves)
        for (pugi::xml_node l : limits) {
            if (n - 1 < rows.size())
                rows[n - 1].append_move(l);
            else
                l.parent().remove_child(l); // a row the table does not have
        }
    // Order: three non-row children, the rows, then the other children.
    for (const char* name : {"FixedRows", "FixedCols", "Headers"}) {
        if (others.size() >= 3)
            break;
        if (!FNode.child(name))
            others.insert(others.begin(), FNode.prepend_child(name));
    }
    std::vector<pugi::xml_node> order(others.begin(), others.begin() + std::min<size_t>(3, others.size()));
    order.insert(order.end(), rows.begin(), rows.end());
    if (others.size() > 3)
        order.insert(order.end(), others.begin() + 3, others.end());
    for (pugi::xml_node n : order)
        FNode.append_move(n);
    return true;
}

} // namespace jx::document
