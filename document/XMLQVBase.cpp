#include "document/XMLQVBase.h"

#include "foundation/StrTools.h"
#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"

#include <cstdio>

namespace jx::document {

using namespace jx::foundation;

TColAttrName::TColAttrName(char ALetter, int AIndex)
{
    if (AIndex < 0) {
        std::snprintf(Buf, sizeof Buf, "%c%03d", ALetter, AIndex);
        Text = Buf;
        return;
    }
    // Digits from the right, at least three.
    char* end = Buf + sizeof Buf - 1;
    char* p = end;
    *end = 0;
    unsigned v = unsigned(AIndex);
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (end - p < 3)
        *--p = '0';
    *--p = ALetter;
    Text = p;
}

std::string ColAttrName(char ALetter, int AIndex) { return TColAttrName(ALetter, AIndex).c_str(); }

int StrToIntStrict(const QString& AText)
{
    bool ok = false;
    int v = AText.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(AText).toStdString());
    return v;
}

static double StrToFloatStrict(const QString& AText)
{
    QString s = AText.trimmed();
    bool ok = false;
    double v = s.toDouble(&ok);
    if (!ok) {
        // The document may have been written with a comma as decimal separator.
        QString t = s;
        t.replace(',', '.');
        v = t.toDouble(&ok);
    }
    if (!ok || s.isEmpty())
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(AText).toStdString());
    return v;
}

pugi::xml_attribute TXMLNode::Attr(const char* AName) const
{
    if (!FNode)
        throw EConvertError("element missing");
    pugi::xml_attribute a = FNode.attribute(AName);
    if (!a)
        a = FNode.append_attribute(AName);
    return a;
}

QString TXMLNode::AttrText(const char* AName) const { return FromDom(Attr(AName).value()); }

QString TXMLNode::AttrGuarded(const char* AName) const
{
    if (!FNode)
        return {};
    pugi::xml_attribute a = FNode.attribute(AName);
    return a ? FromDom(a.value()) : QString();
}

int TXMLNode::AttrInt(const char* AName) const { return StrToIntStrict(AttrText(AName)); }

int TXMLNode::AttrIntDef(const char* AName, int ADefault) const
{
    QString s = AttrText(AName);
    if (s.isEmpty())
        return ADefault;
    return StrToIntStrict(s);
}

double TXMLNode::AttrFloat(const char* AName) const { return StrToFloatStrict(AttrText(AName)); }

void TXMLNode::SetAttrText(const char* AName, const QString& AValue) const
{
    Attr(AName).set_value(ToDom(AValue).c_str());
}

void TXMLNode::SetAttrInt(const char* AName, int AValue) const { SetAttrText(AName, QString::number(AValue)); }

void TXMLNode::SetAttrFloat(const char* AName, double AValue) const
{
    SetAttrText(AName, jx::platform::FloatToStr(AValue));
}

QString TXMLNode::ChildText(const char* AName) const { return FromDom(ChildNode(AName).text().get()); }

int TXMLNode::ChildInt(const char* AName) const { return StrToIntStrict(ChildText(AName)); }

void TXMLNode::SetChildText(const char* AName, const QString& AValue) const
{
    ChildNode(AName).text().set(ToDom(AValue).c_str());
}

pugi::xml_node TXMLNode::ChildNode(const char* AName) const
{
    if (!FNode)
        throw EConvertError("element missing");
    pugi::xml_node c = FNode.child(AName);
    if (!c)
        c = FNode.append_child(AName);
    return c;
}

pugi::xml_node TXMLNode::ChildNodeOr(const char* AOldName, const char* AName) const
{
    if (FNode) {
        if (pugi::xml_node old = FNode.child(AOldName))
            return old;
    }
    return ChildNode(AName);
}

// --- Free node helpers -----------------------------------------------------

void GetAttrStr(pugi::xml_node ANode, const char* AName, QString& AValue)
{
    pugi::xml_attribute a = ANode ? ANode.attribute(AName) : pugi::xml_attribute();
    AValue = a ? FromDom(a.value()) : QString();
}

bool SetAttrStr(pugi::xml_node ANode, const char* AName, const QString& AValue)
{
    if (!ANode)
        return false;
    pugi::xml_attribute a = ANode.attribute(AName);
    bool existed = bool(a);
    if (!a)
        a = ANode.append_attribute(AName);
    a.set_value(ToDom(AValue).c_str());
    return existed;
}

bool GetChildValue(pugi::xml_node ANode, const char* AName, QString& AValue)
{
    if (!ANode)
        return false;
    if (pugi::xml_node c = ANode.child(AName)) {
        QString v;
        GetAttrStr(c, "Value", v);
        AValue = UnescapeStr(v);
        return true;
    }
    pugi::xml_node c = ANode.append_child(AName);
    QString esc = EscapeStr(AValue);
    c.append_attribute("Value").set_value(ToDom(esc).c_str());
    AValue = UnescapeStr(esc);
    return false;
}

bool SetChildValue(pugi::xml_node ANode, const char* AName, const QString& AValue)
{
    if (!ANode)
        return false;
    QString esc = EscapeStr(AValue);
    pugi::xml_node c = ANode.child(AName);
    if (c)
        SetAttrStr(c, "Value", esc);
    else
        ANode.append_child(AName).append_attribute("Value").set_value(ToDom(esc).c_str());
    return true;
}

bool SetChildValueInt(pugi::xml_node ANode, const char* AName, int AValue)
{
    return SetChildValue(ANode, AName, QString::number(AValue));
}

bool GetChildValueInt(pugi::xml_node ANode, const char* AName, int& AValue)
{
    QString s;
    if (!GetChildValue(ANode, AName, s))
        return false;
    if (s.trimmed().isEmpty())
        return true;
    bool ok = false;
    int v = s.trimmed().toInt(&ok);
    if (!ok)
        return false;
    AValue = v;
    return true;
}

std::optional<std::vector<int>> FindChildrenByAttr(pugi::xml_node ANode, const char* AAttrName, const QString& AValue)
{
    return FindChildrenByAttr(ANode, nullptr, AAttrName, AValue);
}

std::optional<std::vector<int>> FindChildrenByAttr(pugi::xml_node ANode, const char* AChildName, const char* AAttrName,
                                                   const QString& AValue)
{
    if (!ANode)
        return std::nullopt;
    std::vector<int> result;
    const QString want = AValue.trimmed();
    int pos = 0;
    for (pugi::xml_node c = ANode.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        pugi::xml_attribute a = c.attribute(AAttrName);
        if (a && (!AChildName || std::string_view(c.name()) == AChildName)) {
            if (FromDom(a.value()).trimmed().compare(want, Qt::CaseInsensitive) == 0)
                result.push_back(pos);
        }
        ++pos;
    }
    if (result.empty())
        return std::nullopt;
    return result;
}

void NodeValueOrDefault(pugi::xml_node ANode, const QString& ADefault, QString& AValue)
{
    QString v;
    GetAttrStr(ANode, "Value", v);
    AValue = v.isEmpty() ? ADefault : v;
}

int NodeValueToIntDef(pugi::xml_node ANode, int ADefault)
{
    QString v;
    GetAttrStr(ANode, "Value", v);
    if (v.isEmpty())
        return ADefault;
    return StrToIntStrict(v);
}

pugi::xml_node ElementChildAt(pugi::xml_node AParent, int AIndex)
{
    if (!AParent || AIndex < 0)
        return {};
    int i = 0;
    for (pugi::xml_node c = AParent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (i++ == AIndex)
            return c;
    }
    return {};
}

int ElementChildCount(pugi::xml_node AParent)
{
    int n = 0;
    for (pugi::xml_node c = AParent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            ++n;
    return n;
}

} // namespace jx::document
