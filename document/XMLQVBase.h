#pragma once
// Element binding of the test document over a pugixml DOM, and the free node
// helpers that read and write attributes and child values of any node.
//
// An element object is a light handle: the DOM it belongs to (shared, so the
// DOM lives as long as a handle exists) and the node. Reading a child element
// creates it when it is missing; value accessors read and write attribute
// "Value" unless stated otherwise.
#include <QString>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <vector>

namespace jx::document {

using TDomPtr = std::shared_ptr<pugi::xml_document>;

// A value that is missing, empty or not a number where a number is required.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A child read through an interface that no element class is registered for.
class EIntfCastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A silent abort: the caller stops, the user sees nothing.
class EAbort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text conversion between the DOM (UTF-8) and the program (QString).
inline QString FromDom(const char* AText) { return QString::fromUtf8(AText); }
inline std::string ToDom(const QString& AText) { return AText.toStdString(); }

// Column attribute name: letter plus index padded to three digits (C007, C1000).
std::string ColAttrName(char ALetter, int AIndex);
// The same name written into a buffer of its own, for paths that name many columns.
struct TColAttrName {
    char Buf[24];
    const char* Text;
    TColAttrName(char ALetter, int AIndex);
    const char* c_str() const { return Text; }
};

class TXMLNode {
public:
    TXMLNode() = default;
    TXMLNode(TDomPtr ADoc, pugi::xml_node ANode) : FDoc(std::move(ADoc)), FNode(ANode) {}
    virtual ~TXMLNode() = default;

    bool IsNull() const { return !FNode; }
    pugi::xml_node Node() const { return FNode; }
    const TDomPtr& Doc() const { return FDoc; }
    bool HasChild(const char* AName) const { return FNode && FNode.child(AName); }
    bool HasAttribute(const char* AName) const { return FNode && FNode.attribute(AName); }

    // Value kinds on attribute AName of this element.
    QString AttrText(const char* AName) const;          // text: creates a missing attribute empty
    QString AttrGuarded(const char* AName) const;   // guarded text: creates nothing
    QString AttrVariant(const char* AName) const { return AttrText(AName); }
    int AttrInt(const char* AName) const;               // integer: throws EConvertError
    int AttrIntDef(const char* AName, int ADefault) const;
    double AttrFloat(const char* AName) const;          // floating: throws EConvertError
    void SetAttrText(const char* AName, const QString& AValue) const;
    void SetAttrInt(const char* AName, int AValue) const;
    void SetAttrFloat(const char* AName, double AValue) const;
    // Child kinds: the value is the text content of child element AName.
    QString ChildText(const char* AName) const;
    int ChildInt(const char* AName) const;
    void SetChildText(const char* AName, const QString& AValue) const;
    void SetChildInt(const char* AName, int AValue) const { SetChildText(AName, QString::number(AValue)); }

protected:
    // First child element AName; appended empty when missing.
    pugi::xml_node ChildNode(const char* AName) const;
    // First child element of one of two names (older name first), else AName created.
    pugi::xml_node ChildNodeOr(const char* AOldName, const char* AName) const;
    template <class T> T Child(const char* AName) const { return T(FDoc, ChildNode(AName)); }
    pugi::xml_attribute Attr(const char* AName) const;

    TDomPtr FDoc;
    mutable pugi::xml_node FNode; // a handle; the DOM is changed through const element objects
};

// Element child at position AIndex (element nodes only), or a null node.
pugi::xml_node ElementChildAt(pugi::xml_node AParent, int AIndex);
int ElementChildCount(pugi::xml_node AParent);

// Single-value elements: attribute Value of one kind.
class TXMLTextValue : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString GetValue() const { return AttrText("Value"); }
    void SetValue(const QString& AValue) const { SetAttrText("Value", AValue); }
};
class TXMLGuardedTextValue : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString GetValue() const { return AttrGuarded("Value"); }
    void SetValue(const QString& AValue) const { SetAttrText("Value", AValue); }
};
class TXMLIntValue : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    int GetValue() const { return AttrInt("Value"); }
    void SetValue(int AValue) const { SetAttrInt("Value", AValue); }
};
template <int Default>
class TXMLIntDefValue : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    int GetValue() const { return AttrIntDef("Value", Default); }
    void SetValue(int AValue) const { SetAttrInt("Value", AValue); }
};
class TXMLFloatValue : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    double GetValue() const { return AttrFloat("Value"); }
    void SetValue(double AValue) const { SetAttrFloat("Value", AValue); }
};
// Value plus a display Text (both text kind).
class TXMLValueTextPair : public TXMLTextValue {
public:
    using TXMLTextValue::TXMLTextValue;
    QString GetText() const { return AttrText("Text"); }
    void SetText(const QString& AValue) const { SetAttrText("Text", AValue); }
};
// A picture entry: Value (file name) and Title.
class TXMLJPEGFilesType : public TXMLTextValue {
public:
    using TXMLTextValue::TXMLTextValue;
    QString GetTitle() const { return AttrText("Title"); }
    void SetTitle(const QString& AValue) const { SetAttrText("Title", AValue); }
};

// The repeated children of a parent that carry the item tag, in document order.
template <class T>
class TXMLNodeCollection : public TXMLNode {
public:
    TXMLNodeCollection() = default;
    TXMLNodeCollection(TDomPtr ADoc, pugi::xml_node AParent, const char* AItemTag)
        : TXMLNode(std::move(ADoc), AParent), FItemTag(AItemTag) {}

    int Count() const
    {
        int n = 0;
        for (pugi::xml_node c = FNode.child(FItemTag); c; c = c.next_sibling(FItemTag))
            ++n;
        return n;
    }
    T Items(int AIndex) const { return T(FDoc, ItemNode(AIndex)); }
    T Add() const { return T(FDoc, NewItemNode()); }
    // New item element at child position AIndex of the parent.
    T Insert(int AIndex) const
    {
        pugi::xml_node at = ElementAt(AIndex);
        pugi::xml_node n = at ? FNode.insert_child_before(FItemTag, at) : FNode.append_child(FItemTag);
        return T(FDoc, n);
    }
    void Delete(int AIndex) const
    {
        pugi::xml_node n = ItemNode(AIndex);
        if (n)
            FNode.remove_child(n);
    }
    void Remove(const TXMLNode& ANode) const
    {
        if (ANode.Node() && ANode.Node().parent() == FNode)
            FNode.remove_child(ANode.Node());
    }
    void Clear() const
    {
        while (pugi::xml_node c = FNode.child(FItemTag))
            FNode.remove_child(c);
    }

protected:
    pugi::xml_node ItemNode(int AIndex) const
    {
        if (AIndex < 0)
            return {};
        pugi::xml_node c = FNode.child(FItemTag);
        for (int i = 0; c && i < AIndex; ++i)
            c = c.next_sibling(FItemTag);
        return c;
    }
    pugi::xml_node ElementAt(int AIndex) const { return ElementChildAt(FNode, AIndex); }
    virtual pugi::xml_node NewItemNode() const { return FNode.append_child(FItemTag); }

    const char* FItemTag = "";
};

using TXMLJPEGFilesTypeList = TXMLNodeCollection<TXMLJPEGFilesType>;
using IXMLJPEGFilesTypeList = TXMLJPEGFilesTypeList;

// --- Free node helpers -----------------------------------------------------

void GetAttrStr(pugi::xml_node ANode, const char* AName, QString& AValue);
bool SetAttrStr(pugi::xml_node ANode, const char* AName, const QString& AValue);
bool GetChildValue(pugi::xml_node ANode, const char* AName, QString& AValue);
bool SetChildValue(pugi::xml_node ANode, const char* AName, const QString& AValue);
bool SetChildValueInt(pugi::xml_node ANode, const char* AName, int AValue);
bool GetChildValueInt(pugi::xml_node ANode, const char* AName, int& AValue);
// Positions (counted over element children from 0) of the children whose
// attribute AAttrName equals AValue, both trimmed, letter case ignored.
// Empty optional when nothing matches.
std::optional<std::vector<int>> FindChildrenByAttr(pugi::xml_node ANode, const char* AAttrName, const QString& AValue);
// The same, counting only children named AChildName as matches (positions
// still over all element children).
std::optional<std::vector<int>> FindChildrenByAttr(pugi::xml_node ANode, const char* AChildName, const char* AAttrName,
                                                   const QString& AValue);
void NodeValueOrDefault(pugi::xml_node ANode, const QString& ADefault, QString& AValue);
int NodeValueToIntDef(pugi::xml_node ANode, int ADefault);

// Whole-number text as the document stores it; throws EConvertError.
int StrToIntStrict(const QString& AText);

} // namespace jx::document
