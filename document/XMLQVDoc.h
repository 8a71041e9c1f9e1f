#pragma once
// Root element QVOXDoc of a test document and the unit functions that load,
// create and convert documents.
#include "document/XML6116.h"
#include "document/XMLTTR.h"

namespace jx::document {

class TXMLQVOXDocType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString GetName() const { return AttrText("Name"); }
    QString GetFileName() const { return AttrText("FileName"); }
    QString GetVersion() const { return AttrText("Version"); }
    TXMLDUTGeneralType DUTGeneral() const { return Child<TXMLDUTGeneralType>("DUTGeneral"); }
    TXMLDUTTrafoDataType DUTTrafoData() const { return TXMLDUTTrafoDataType(FDoc, ChildNode("DUTTrafoData")); }
    TXMLTTRType TTR() const { return Child<TXMLTTRType>("TTR"); }
    TXMLJXType JX() const { return Child<TXMLJXType>("JX"); }
    TXML6116Type XML6116() const { return Child<TXML6116Type>("XML6116"); }
    void SetName(const QString& A) const { SetAttrText("Name", A); }
    void SetFileName(const QString& A) const { SetAttrText("FileName", A); }
    void SetVersion(const QString& A) const { SetAttrText("Version", A); }
};
using IXMLQVOXDocType = TXMLQVOXDocType;

// Parses a file; AError holds the reason when the result is null (not
// well-formed, or the root element is not QVOXDoc).
TXMLQVOXDocType LoadQVOXDoc(const QString& AFileName, QString* AError = nullptr);
// Same for document text in memory (any encoding the parser detects).
TXMLQVOXDocType LoadQVOXDocFromBuffer(const QByteArray& AData, QString* AError = nullptr);
// New document whose root QVOXDoc has Version "1.1".
TXMLQVOXDocType NewQVOXDoc();
// Documents of the older layout keep all data in a container TZavra6145Doc;
// returns the converted root, or ARoot unchanged (also on any error).
TXMLQVOXDocType ConvertOldLayout(const TXMLQVOXDocType& ARoot);

} // namespace jx::document
