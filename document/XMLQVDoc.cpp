#include "document/XMLQVDoc.h"

#include "document/DetachedRows.h"
#include "platform/TextCodec.h"

#include <QFile>

namespace jx::document {

namespace {

constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

TXMLQVOXDocType Bind(const TDomPtr& ADoc, QString* AError)
{
    pugi::xml_node root = ADoc->document_element();
    if (!root || std::string_view(root.name()) != "QVOXDoc") {
        if (AError)
            *AError = QStringLiteral("The root element is not QVOXDoc");
        return {};
    }
    return TXMLQVOXDocType(ADoc, root);
}

// Copies P/A below Q as B (children only); returns the new element or null.
pugi::xml_node CopyRenamedElement(pugi::xml_node P, pugi::xml_node Q, const char* A, const char* B)
{
    pugi::xml_node src = P.child(A);
    if (!src)
        return {};
    if (pugi::xml_node old = Q.child(A))
        Q.remove_child(old);
    pugi::xml_node dst = Q.append_child(B);
    for (pugi::xml_node c = src.first_child(); c; c = c.next_sibling())
        dst.append_copy(c);
    return dst;
}

// 8-bit Windows code page named in the declaration of a file without
// byte-order mark (written by other programs of the family).
bool DeclaresCp1252(const QByteArray& AData)
{
    if (AData.startsWith("\xFF\xFE") || AData.startsWith("\xFE\xFF") || AData.startsWith("\xEF\xBB\xBF"))
        return false;
    const QByteArray head = AData.left(256).toLower();
    const int end = head.indexOf("?>");
    if (!head.startsWith("<?xml") || end < 0)
        return false;
    const QByteArray decl = head.left(end);
    return decl.contains("windows-1252") || decl.contains("cp1252");
}

} // namespace

TXMLQVOXDocType LoadQVOXDocFromBuffer(const QByteArray& AData, QString* AError)
{
    TDomPtr doc = MakeDom();
    pugi::xml_parse_result res;
    if (DeclaresCp1252(AData)) {
        const QByteArray utf8 = jx::platform::Cp1252ToString(AData).toUtf8();
        res = doc->load_buffer(utf8.constData(), size_t(utf8.size()), ParseOptions, pugi::encoding_utf8);
    } else {
        res = doc->load_buffer(AData.constData(), size_t(AData.size()), ParseOptions);
    }
    if (!res) {
        if (AError)
            *AError = QStringLiteral("%1 at offset %2").arg(QString::fromUtf8(res.description())).arg(res.offset);
        return {};
    }
    return Bind(doc, AError);
}

TXMLQVOXDocType LoadQVOXDoc(const QString& AFileName, QString* AError)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (AError)
            *AError = f.errorString();
        return {};
    }
    return LoadQVOXDocFromBuffer(f.readAll(), AError);
}

TXMLQVOXDocType NewQVOXDoc()
{
    TDomPtr doc = MakeDom();
    pugi::xml_node root = doc->append_child("QVOXDoc");
    root.append_attribute("Version").set_value("1.1");
    return TXMLQVOXDocType(doc, root);
}

TXMLQVOXDocType ConvertOldLayout(const TXMLQVOXDocType& ARoot)
{
    if (ARoot.IsNull())
        return ARoot;
    pugi::xml_node old = ARoot.Node().child("TZavra6145Doc");
    if (!old)
        return ARoot;
    try {
        TXMLQVOXDocType result = NewQVOXDoc();
        pugi::xml_node root = result.Node();
        CopyRenamedElement(old, root, "TJXEUTDoc", "DUTGeneral");
        pugi::xml_node jx = root.append_child("JX");
        struct { const char* From; const char* To; } sections[] = {
            {"JXSetup", "Setup"}, {"TJXSequence", "Sequence"}, {"TJXMeasdata", "MeasData"}, {"TJXMeasData", "MeasData"}};
        for (auto& s : sections) {
            pugi::xml_node src = old.child(s.From);
            if (!src || jx.child(s.To))
                continue;
            pugi::xml_node sec = CopyRenamedElement(old, jx, s.From, s.To);
            if (pugi::xml_node g = CopyRenamedElement(src, sec, "TGrid", "Grid"))
                (void)g;
        }
        return result;
    } catch (...) {
        return ARoot;
    }
}

} // namespace jx::document
