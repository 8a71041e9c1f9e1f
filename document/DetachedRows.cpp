#include "document/DetachedRows.h"

#include <QStringList>

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace jx::document {

using jx::foundation::TTextRow;

namespace {

struct TDomEntry {
    bool On = true;
    std::unique_ptr<TDetachedRows> Rows;
};

std::mutex GDomsMutex;
// By the document node of each DOM made with MakeDom.
std::unordered_map<const void*, TDomEntry> GDoms;

const void* KeyOf(const pugi::xml_document& ADoc) { return ADoc.internal_object(); }

TDomEntry* EntryOf(const TDomPtr& ADoc)
{
    if (!ADoc)
        return nullptr;
    auto it = GDoms.find(KeyOf(*ADoc));
    return it == GDoms.end() ? nullptr : &it->second;
}

struct TStringWriter : pugi::xml_writer {
    std::string Out;
    void write(const void* AData, size_t ASize) override { Out.append(static_cast<const char*>(AData), ASize); }
};

// A cell text as the DOM holds it: UTF-8, short ASCII texts on the stack.
struct TCellUtf8 {
    char Small[96];
    QByteArray Bytes;
    const char* Text = Small;
    TCellUtf8(const TTextRow& ARow, qsizetype ACol)
    {
        const QLatin1StringView l = ARow.latin1(ACol);
        const qsizetype n = l.size();
        if (!ARow.isWide() && n < qsizetype(sizeof Small)) {
            const char* p = l.data();
            qsizetype i = 0;
            for (; i < n && static_cast<unsigned char>(p[i]) < 0x80; ++i)
                Small[i] = p[i];
            if (i == n) {
                Small[n] = 0;
                return;
            }
        }
        Bytes = ARow.at(ACol).toUtf8();
        Text = Bytes.constData();
    }
    TCellUtf8(const TCellUtf8&) = delete;
    TCellUtf8& operator=(const TCellUtf8&) = delete;
};

std::string ColName(int AIndex)
{
    return ColAttrName('C', AIndex);
}

// Whether the attributes of ARow are C000 .. in order with texts that read
// back unchanged, and it has no children: then AOut holds the texts.
bool CompactTexts(pugi::xml_node ARow, TTextRow& AOut)
{
    if (ARow.first_child())
        return false;
    QStringList texts;
    int c = 0;
    for (pugi::xml_attribute a = ARow.first_attribute(); a; a = a.next_attribute(), ++c) {
        if (ColName(c) != a.name())
            return false;
        const char* v = a.value();
        const size_t n = std::strlen(v);
        bool ascii = true;
        for (size_t i = 0; i < n && ascii; ++i)
            ascii = static_cast<unsigned char>(v[i]) < 0x80;
        QString t = QString::fromUtf8(v, qsizetype(n));
        if (!ascii) {
            const QByteArray back = t.toUtf8();
            if (size_t(back.size()) != n || std::memcmp(back.constData(), v, n) != 0)
                return false; // bytes that are not UTF-8 stay as they are
        }
        texts.append(std::move(t));
    }
    AOut = TTextRow(texts);
    return true;
}

void FillRow(pugi::xml_node ARow, const TTextRow& ATexts)
{
    for (qsizetype c = 0; c < ATexts.size(); ++c)
        ARow.append_attribute(ColName(int(c)).c_str()).set_value(TCellUtf8(ATexts, c).Text);
}

bool IsTextNode(pugi::xml_node ANode)
{
    return ANode.type() == pugi::node_pcdata || ANode.type() == pugi::node_cdata;
}

// Whether an element prints as its start tag, its children one after the
// other and its end tag: no text among its children.
bool PrintsByChildren(pugi::xml_node AElement)
{
    if (AElement.type() != pugi::node_element || *AElement.value())
        return false;
    for (pugi::xml_node c = AElement.first_child(); c; c = c.next_sibling())
        if (IsTextNode(c))
            return false;
    return true;
}

bool IsAncestorOrSelf(pugi::xml_node AAncestor, pugi::xml_node ANode)
{
    for (; ANode; ANode = ANode.parent())
        if (ANode == AAncestor)
            return true;
    return false;
}

// The rows put back into AGrid of a copy (the same layout as ARows.Grid).
void InsertRows(const TDetachedRows& ARows, pugi::xml_node AGrid)
{
    const pugi::xml_node at = ARows.After >= 0 ? ElementChildAt(AGrid, ARows.After) : pugi::xml_node();
    for (const TDetachedRow& r : ARows.Rows) {
        if (r.Full) {
            if (at)
                AGrid.insert_copy_before(r.Full, at);
            else
                AGrid.append_copy(r.Full);
        } else {
            FillRow(at ? AGrid.insert_child_before("R", at) : AGrid.append_child("R"), r.Texts);
        }
    }
}

class TSplicePrinter {
public:
    TSplicePrinter(const TDetachedRows& ARows, pugi::xml_writer& AWriter, const char* AIndent, unsigned AFlags)
        : FRows(ARows), FW(AWriter), FIndent(AIndent), FFlags(AFlags)
    {
        FLines = (AFlags & pugi::format_raw) == 0;
        FIndentOn = FLines && (AFlags & (pugi::format_indent | pugi::format_indent_attributes)) != 0;
    }

    // The start tags of the elements from ATop down to the table; false
    // when one does not come out as expected.
    bool Prepare(pugi::xml_node ATop, unsigned ADepth)
    {
        std::vector<pugi::xml_node> chain;
        for (pugi::xml_node n = FRows.Grid; n; n = n == ATop ? pugi::xml_node() : n.parent())
            chain.insert(chain.begin(), n);
        FHeads.clear();
        for (size_t i = 0; i < chain.size(); ++i) {
            std::string head;
            if (!StartTag(chain[i], ADepth + unsigned(i), head))
                return false;
            FHeads.push_back(std::move(head));
        }
        return true;
    }

    // ATop and its content; Prepare(ATop, ADepth) first.
    void Print(pugi::xml_node AElement, unsigned ADepth, size_t ALevel = 0)
    {
        const bool isGrid = AElement == FRows.Grid;
        if (!AElement.first_child() && !(isGrid && !FRows.Rows.empty())) {
            AElement.print(FW, FIndent, FFlags, pugi::encoding_utf8, ADepth);
            return;
        }
        Write(FHeads[ALevel]);
        if (FLines)
            Write("\n");
        int index = 0;
        bool rowsDone = !isGrid;
        for (pugi::xml_node c = AElement.first_child();; c = c.next_sibling()) {
            if (!rowsDone && (!c || index == FRows.After)) {
                PrintRows(ADepth + 1);
                rowsDone = true;
            }
            if (!c)
                break;
            if (c.type() == pugi::node_element)
                ++index;
            if (IsAncestorOrSelf(c, FRows.Grid)) {
                Print(c, ADepth + 1, ALevel + 1);
            } else {
                c.print(FW, FIndent, FFlags, pugi::encoding_utf8, ADepth + 1);
            }
        }
        if (FIndentOn)
            for (unsigned i = 0; i < ADepth; ++i)
                Write(FIndent);
        Write("</");
        Write(AElement.name());
        Write(">");
        if (FLines)
            Write("\n");
    }

private:
    void Write(std::string_view AText) { FW.write(AText.data(), AText.size()); }

    // The start tag as pugixml writes it: printed for an empty copy of the
    // element, whose closing "/>" becomes ">".
    bool StartTag(pugi::xml_node AElement, unsigned ADepth, std::string& AOut)
    {
        pugi::xml_document tmp;
        pugi::xml_node e = tmp.append_child(AElement.name());
        for (pugi::xml_attribute a = AElement.first_attribute(); a; a = a.next_attribute())
            e.append_attribute(a.name()).set_value(a.value());
        TStringWriter w;
        e.print(w, FIndent, FFlags, pugi::encoding_utf8, ADepth);
        const std::string_view tail = FLines ? std::string_view(" />\n") : std::string_view("/>");
        if (w.Out.size() < tail.size() || std::string_view(w.Out).substr(w.Out.size() - tail.size()) != tail)
            return false;
        w.Out.resize(w.Out.size() - tail.size());
        w.Out += '>';
        AOut = std::move(w.Out);
        return true;
    }

    // The compact rows written as pugixml writes such an element: its
    // escapes of every ASCII character and the text around the attributes
    // are taken from what it prints, so that the bytes are its own.
    void PrintRows(unsigned ADepth)
    {
        if (!PrepareRowText(ADepth)) {
            PrintRowsThroughDom(ADepth);
            return;
        }
        std::string out;
        auto flush = [&] {
            FW.write(out.data(), out.size());
            out.clear();
        };
        for (const TDetachedRow& r : FRows.Rows) {
            if (r.Full) {
                flush();
                r.Full.print(FW, FIndent, FFlags, pugi::encoding_utf8, ADepth);
                continue;
            }
            const qsizetype n = r.Texts.size();
            if (n == 0) {
                out += FEmptyRow;
                continue;
            }
            out += FRowHead;
            for (qsizetype c = 0; c < n; ++c) {
                out += ' ';
                out += TColAttrName('C', int(c)).c_str();
                out += "=\"";
                const TCellUtf8 v(r.Texts, c);
                for (const char* p = v.Text; *p; ++p) {
                    const unsigned char b = static_cast<unsigned char>(*p);
                    if (b < 0x80 && FEscaped[b])
                        out += FEscape[b];
                    else
                        out += char(b);
                }
                out += '"';
            }
            out += FRowTail;
            if (out.size() >= 65536)
                flush();
        }
        flush();
    }

    // The texts around a row's attributes at depth ADepth and the escape
    // of each ASCII character in an attribute value, printed by pugixml.
    bool PrepareRowText(unsigned ADepth)
    {
        if (FPreparedDepth == int(ADepth))
            return FPreparedOk;
        FPreparedDepth = int(ADepth);
        FPreparedOk = false;
        auto print = [&](pugi::xml_node ANode) {
            TStringWriter w;
            ANode.print(w, FIndent, FFlags, pugi::encoding_utf8, ADepth);
            return w.Out;
        };
        pugi::xml_document tmp;
        pugi::xml_node r = tmp.append_child("R");
        FEmptyRow = print(r);
        pugi::xml_attribute a = r.append_attribute("C000");
        a.set_value("x");
        const std::string one = print(r);
        const std::string mid = " C000=\"x\"";
        const size_t at = one.find(mid);
        if (at == std::string::npos || one.find(mid, at + 1) != std::string::npos)
            return false;
        FRowHead = one.substr(0, at);
        FRowTail = one.substr(at + mid.size());
        for (int b = 1; b < 0x80; ++b) {
            const char v[2] = {char(b), 0};
            a.set_value(v);
            const std::string t = print(r);
            if (t.size() < FRowHead.size() + FRowTail.size() + 8 || t.compare(0, FRowHead.size(), FRowHead) != 0 ||
                t.compare(t.size() - FRowTail.size(), FRowTail.size(), FRowTail) != 0)
                return false;
            // Between ' C000="' and the closing quote.
            const std::string e = t.substr(FRowHead.size() + 7, t.size() - FRowHead.size() - FRowTail.size() - 8);
            FEscaped[b] = e != v;
            FEscape[b] = e;
        }
        // Bytes of other characters go as they are.
        a.set_value("\xC3\xA9\xE6\xB8\xAC");
        if (print(r) != FRowHead + " C000=\"\xC3\xA9\xE6\xB8\xAC\"" + FRowTail)
            return false;
        FPreparedOk = true;
        return true;
    }

    void PrintRowsThroughDom(unsigned ADepth)
    {
        pugi::xml_document tmp;
        pugi::xml_node row = tmp.append_child("R");
        int count = 0;
        for (const TDetachedRow& r : FRows.Rows) {
            if (r.Full) {
                r.Full.print(FW, FIndent, FFlags, pugi::encoding_utf8, ADepth);
                continue;
            }
            const int n = int(r.Texts.size());
            while (count > n) {
                row.remove_attribute(row.last_attribute());
                --count;
            }
            while (count < n)
                row.append_attribute(ColName(count++).c_str());
            int c = 0;
            for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute(), ++c)
                a.set_value(TCellUtf8(r.Texts, c).Text);
            row.print(FW, FIndent, FFlags, pugi::encoding_utf8, ADepth);
        }
    }

    const TDetachedRows& FRows;
    pugi::xml_writer& FW;
    const char* FIndent;
    unsigned FFlags;
    bool FLines = false, FIndentOn = false;
    std::vector<std::string> FHeads;
    int FPreparedDepth = -1;
    bool FPreparedOk = false;
    std::string FEmptyRow, FRowHead, FRowTail;
    std::string FEscape[0x80];
    bool FEscaped[0x80] = {};
};

} // namespace

// --- The rows -----------------------------------------------------------------

pugi::xml_node TDetachedRows::MakeFull(size_t AIndex)
{
    TDetachedRow& r = Rows[AIndex];
    if (r.Full)
        return r.Full;
    if (!Side) {
        Side = std::make_unique<pugi::xml_document>();
        Side->append_child("Rows");
    }
    r.Full = Side->first_child().append_child("R");
    FillRow(r.Full, r.Texts);
    r.Texts = TTextRow();
    return r.Full;
}

void TDetachedRows::TryCompact(size_t AIndex)
{
    TDetachedRow& r = Rows[AIndex];
    TTextRow t;
    if (!r.Full || !CompactTexts(r.Full, t))
        return;
    r.Full.parent().remove_child(r.Full);
    r.Full = pugi::xml_node();
    r.Texts = std::move(t);
}

void TDetachedRows::RemoveRow(size_t AIndex)
{
    if (Rows[AIndex].Full)
        Rows[AIndex].Full.parent().remove_child(Rows[AIndex].Full);
    Rows.erase(Rows.begin() + qsizetype(AIndex));
}

QString TDetachedRows::ReadCell(size_t AIndex, int ACol)
{
    TDetachedRow& r = Rows[AIndex];
    if (!r.Full) {
        const qsizetype n = r.Texts.size();
        if (ACol < n)
            return r.Texts.at(ACol);
        if (ACol == n) {
            // The missing attribute is created behind the others.
            r.Texts = r.Texts.resized(n + 1);
            return QString();
        }
        MakeFull(AIndex);
    }
    const std::string name = ColName(ACol);
    pugi::xml_attribute a = r.Full.attribute(name.c_str());
    if (!a)
        a = r.Full.append_attribute(name.c_str());
    return FromDom(a.value());
}

TTextRow TDetachedRows::ReadRow(size_t AIndex, int ACols)
{
    TDetachedRow& r = Rows[AIndex];
    if (!r.Full) {
        if (r.Texts.size() < ACols)
            r.Texts = r.Texts.resized(ACols);
        return r.Texts.size() == ACols ? r.Texts : r.Texts.resized(ACols);
    }
    QStringList texts;
    texts.reserve(ACols);
    for (int c = 0; c < ACols; ++c)
        texts.append(ReadCell(AIndex, c));
    return TTextRow(texts);
}

int TDetachedRows::AttrCount(size_t AIndex) const
{
    const TDetachedRow& r = Rows[AIndex];
    if (!r.Full)
        return int(r.Texts.size());
    int n = 0;
    for (pugi::xml_attribute a = r.Full.first_attribute(); a; a = a.next_attribute())
        ++n;
    return n;
}

// --- Documents ------------------------------------------------------------------

TDomPtr MakeDom()
{
    auto* doc = new pugi::xml_document;
    {
        std::lock_guard lock(GDomsMutex);
        GDoms[KeyOf(*doc)] = TDomEntry();
    }
    return TDomPtr(doc, [](pugi::xml_document* ADoc) {
        std::unique_ptr<TDetachedRows> rows;
        {
            std::lock_guard lock(GDomsMutex);
            auto it = GDoms.find(KeyOf(*ADoc));
            if (it != GDoms.end()) {
                rows = std::move(it->second.Rows);
                GDoms.erase(it);
            }
        }
        delete ADoc;
    });
}

void SetRowsOutsideDom(const TDomPtr& ADoc, bool AOn)
{
    if (!AOn)
        if (pugi::xml_node grid = MeasTableOf(ADoc))
            AttachRows(ADoc, grid);
    std::lock_guard lock(GDomsMutex);
    if (TDomEntry* e = EntryOf(ADoc))
        e->On = AOn;
}

bool RowsOutsideDom(const TDomPtr& ADoc)
{
    std::lock_guard lock(GDomsMutex);
    const TDomEntry* e = EntryOf(ADoc);
    return e && e->On;
}

pugi::xml_node MeasTableOf(const TDomPtr& ADoc)
{
    if (!ADoc)
        return {};
    const pugi::xml_node root = ADoc->document_element();
    if (std::string_view(root.name()) != "QVOXDoc")
        return {};
    const pugi::xml_node meas = root.child("JX").child("MeasData");
    const pugi::xml_node old = meas.child("TGrid");
    return old ? old : meas.child("Grid");
}

TDetachedRows* DetachedRowsOf(const TDomPtr& ADoc, pugi::xml_node AGrid)
{
    if (!ADoc || !AGrid)
        return nullptr;
    std::lock_guard lock(GDomsMutex);
    TDomEntry* e = EntryOf(ADoc);
    return e && e->Rows && e->Rows->Grid == AGrid ? e->Rows.get() : nullptr;
}

TDetachedRows* DetachRows(const TDomPtr& ADoc, pugi::xml_node AGrid)
{
    if (!ADoc || !AGrid)
        return nullptr;
    {
        std::lock_guard lock(GDomsMutex);
        TDomEntry* e = EntryOf(ADoc);
        if (!e || !e->On)
            return nullptr;
        if (e->Rows && e->Rows->Grid == AGrid)
            return e->Rows.get();
    }
    if (AGrid != MeasTableOf(ADoc))
        return nullptr;
    // The way from the root to the table prints child by child, and the
    // table's rows are one block among element children.
    for (pugi::xml_node n = AGrid; n && n.type() == pugi::node_element; n = n.parent())
        if (!PrintsByChildren(n))
            return nullptr;
    int index = 0, first = -1, count = 0;
    bool ended = false;
    for (pugi::xml_node c = AGrid.first_child(); c; c = c.next_sibling(), ++index) {
        if (c.type() != pugi::node_element)
            return nullptr;
        if (std::string_view(c.name()) == "R") {
            if (ended)
                return nullptr;
            if (first < 0)
                first = index;
            ++count;
        } else if (first >= 0) {
            ended = true;
        }
    }
    auto rows = std::make_unique<TDetachedRows>();
    rows->Grid = AGrid;
    rows->After = first;
    rows->Rows.reserve(size_t(count));
    for (pugi::xml_node c = first >= 0 ? ElementChildAt(AGrid, first) : pugi::xml_node(); count > 0; --count) {
        const pugi::xml_node next = c.next_sibling();
        TDetachedRow r;
        if (!CompactTexts(c, r.Texts)) {
            if (!rows->Side) {
                rows->Side = std::make_unique<pugi::xml_document>();
                rows->Side->append_child("Rows");
            }
            r.Full = rows->Side->first_child().append_copy(c);
        }
        rows->Rows.push_back(std::move(r));
        AGrid.remove_child(c);
        c = next;
    }
    std::lock_guard lock(GDomsMutex);
    TDomEntry* e = EntryOf(ADoc);
    if (!e)
        return nullptr;
    e->Rows = std::move(rows);
    return e->Rows.get();
}

void AttachRows(const TDomPtr& ADoc, pugi::xml_node AGrid)
{
    std::unique_ptr<TDetachedRows> rows;
    {
        std::lock_guard lock(GDomsMutex);
        TDomEntry* e = EntryOf(ADoc);
        if (!e || !e->Rows || e->Rows->Grid != AGrid)
            return;
        rows = std::move(e->Rows);
    }
    InsertRows(*rows, AGrid);
}

void PrintNode(pugi::xml_node ANode, pugi::xml_writer& AWriter, const char* AIndent, unsigned AFlags, unsigned ADepth)
{
    const TDetachedRows* rows = nullptr;
    if (ANode) {
        std::lock_guard lock(GDomsMutex);
        auto it = GDoms.find(ANode.root().internal_object());
        if (it != GDoms.end() && it->second.Rows)
            rows = it->second.Rows.get();
    }
    if (!rows || ANode.type() != pugi::node_element || !IsAncestorOrSelf(ANode, rows->Grid)) {
        ANode.print(AWriter, AIndent, AFlags, pugi::encoding_utf8, ADepth);
        return;
    }
    bool plain = true;
    for (pugi::xml_node n = rows->Grid; plain && n; n = n == ANode ? pugi::xml_node() : n.parent())
        plain = PrintsByChildren(n);
    if (plain) {
        TSplicePrinter p(*rows, AWriter, AIndent, AFlags);
        if (p.Prepare(ANode, ADepth)) {
            p.Print(ANode, ADepth);
            return;
        }
    }
    // Text content on the way to the table: a copy with the rows in it prints.
    std::vector<int> path; // element positions from ANode down to the table
    for (pugi::xml_node n = rows->Grid; n != ANode; n = n.parent()) {
        int i = 0;
        for (pugi::xml_node s = n.previous_sibling(); s; s = s.previous_sibling())
            ++i;
        path.insert(path.begin(), i);
    }
    pugi::xml_document copy;
    pugi::xml_node grid = copy.append_copy(ANode);
    const pugi::xml_node top = grid;
    for (int i : path) {
        grid = grid.first_child();
        for (int k = 0; k < i; ++k)
            grid = grid.next_sibling();
    }
    InsertRows(*rows, grid);
    top.print(AWriter, AIndent, AFlags, pugi::encoding_utf8, ADepth);
}

} // namespace jx::document
