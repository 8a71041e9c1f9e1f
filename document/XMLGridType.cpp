#include "document/XMLGridType.h"

#include "foundation/StrTools.h"
#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"

#include <algorithm>
#include <exception>

namespace jx::document {

using namespace jx::foundation;

// --- Headers and rows ------------------------------------------------------

void TXMLHeadersType::SetC(int AIndex, const QString& AText) const
{
    SetAttrText(ColAttrName('C', AIndex).c_str(), AText);
}

QString TXMLHeadersType::GetC(int AIndex) const { return AttrText(ColAttrName('C', AIndex).c_str()); }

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
    FNode.remove_attributes();
    for (int i = 0; i < ACount; ++i)
        FNode.append_attribute(ColAttrName('C', i).c_str());
}

bool TXMLRType::GetS(int AIndex, double& AValue) const
{
    pugi::xml_attribute a = FNode.attribute(ColAttrName('S', AIndex).c_str());
    if (!a)
        return false;
    double v = 0;
    if (!SIStrToFloat(FromDom(a.value()), v))
        return false;
    AValue = v;
    return true;
}

void TXMLRType::SetS(int AIndex, double AValue) const { SetAttrFloat(ColAttrName('S', AIndex).c_str(), AValue); }

void TXMLRTypeList::SetColCount(int ACount) const
{
    for (pugi::xml_node r = FNode.child("R"); r; r = r.next_sibling("R"))
        TXMLRType(FDoc, r).SetCount(ACount);
}

int TXMLRTypeList::GetColCount() const
{
    pugi::xml_node r = FNode.child("R");
    return r ? TXMLRType(FDoc, r).GetCount() : 0;
}

pugi::xml_node TXMLRTypeList::NewItemNode() const
{
    pugi::xml_node last;
    for (pugi::xml_node r = FNode.child("R"); r; r = r.next_sibling("R"))
        last = r;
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
    if (ARow >= 1 && ARow <= FR.Count() && ACol >= 0)
        return FR.Items(ARow - 1).GetC(ACol);
    return {};
}

void TXMLGridType::SetCell(int ACol, int ARow, const QString& AText) const
{
    if (ACol < 0)
        return;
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
    int want = std::max(0, ARowCount - 1);
    while (FR.Count() > want)
        FR.Delete(FR.Count() - 1);
    while (FR.Count() < want)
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
    pugi::xml_node r = FNode.child("R");
    for (int i = 1; r && i < AIndex; ++i)
        r = r.next_sibling("R");
    return r;
}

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

void TXMLGridType::SetGrid(const IStringGrid& AGrid) const
{
    const int cols = AGrid.GetColCount();
    const int rows = AGrid.GetRowCount();
    SetName(AGrid.GetName());
    FixedRows().SetValue(AGrid.GetFixedRows());
    FixedCols().SetValue(AGrid.GetFixedCols());
    TXMLHeadersType h = Headers();
    h.SetCount(cols);
    for (int c = 0; c < cols; ++c)
        h.SetC(c, AGrid.GetCell(c, 0));
    QString vis;
    for (int c = 0; c < cols; ++c)
        vis += AGrid.GetColWidth(c) > 0 ? '1' : '0';
    ColWidths().SetVisible(vis);
    FR.SetColCount(cols);
    int count = FR.Count();
    while (count < rows - 1) {
        FR.Add();
        ++count;
    }
    while (count > std::max(0, rows - 1)) {
        FR.Delete(count - 1);
        --count;
    }
    if (rows == 2 && AGrid.GetCell(0, 1).trimmed().isEmpty()) {
        // The empty placeholder row keeps no limits.
        pugi::xml_node first = FNode.child("R");
        while (pugi::xml_node c = first.first_child())
            first.remove_child(c);
    }
    std::vector<QString> units(static_cast<size_t>(cols));
    std::vector<char> hasUnit(static_cast<size_t>(cols), 0);
    if (AGrid.HasUnitHandler())
        for (int c = 0; c < cols; ++c)
            hasUnit[size_t(c)] = AGrid.HasUnit(c, units[size_t(c)]);
    int r = 1;
    for (pugi::xml_node rn = FNode.child("R"); rn && r < rows; rn = rn.next_sibling("R"), ++r) {
        TXMLRType row(FDoc, rn);
        for (int c = 0; c < cols; ++c) {
            QString text = AGrid.GetCell(c, r);
            row.SetC(c, text);
            if (!hasUnit[size_t(c)])
                continue;
            const QString& u = units[size_t(c)];
            int p = u.isEmpty() ? -1 : text.indexOf(u);
            if (p >= 0)
                text.remove(p, u.size());
            double v = 0;
            QString unit;
            if (SIStrToFloatUnit(text, v, unit))
                row.SetS(c, v);
        }
    }
    pugi::xml_node vc = FNode.child("VisibleCols");
    if (vc && vc.attribute("Value")) {
        QString s;
        for (int c = 0; c < cols; ++c)
            s += AGrid.GetColWidth(c) == -1 ? '0' : '1';
        vc.attribute("Value").set_value(ToDom(s).c_str());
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
