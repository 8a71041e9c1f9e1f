#pragma once
// Liquid-cell section XML6116 of the test document: DC-resistivity test of an
// insulating-liquid sample. Bound so that it is kept whole; the program's
// pages do not use its values.
#include "document/XMLDUTType.h"

namespace jx::document::x6116 {

using TXMLDCVoltageType = TXMLValueTextPair;
using TXMLHVOnTimeType = TXMLValueTextPair;
using TXMLDCResistivityType2 = TXMLValueTextPair;
using TXMLElectricalStressType = TXMLValueTextPair;

class TXMLSetupType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    TXMLDCVoltageType DCVoltage() const { return Child<TXMLDCVoltageType>("DCVoltage"); }
    TXMLHVOnTimeType HVOnTime() const { return Child<TXMLHVOnTimeType>("HVOnTime"); }
};

class TXMLMeasDataType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    TXMLDCResistivityType2 DCResistivity() const { return Child<TXMLDCResistivityType2>("DCResistivity"); }
    TXMLElectricalStressType ElectricalStress() const { return Child<TXMLElectricalStressType>("ElectricalStress"); }
    TXMLGridType Grid() const { return Child<TXMLGridType>("Grid"); }
};

class TXMLDCResistivityType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    TXMLSetupType Setup() const { return Child<TXMLSetupType>("Setup"); }
    TXMLMeasDataType MeasData() const { return Child<TXMLMeasDataType>("MeasData"); }
};

class TXMLDUTInsulationType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    TXMLTextValue TakenDate() const { return Child<TXMLTextValue>("TakenDate"); }
    TXMLTextValue Material() const { return Child<TXMLTextValue>("Material"); }
    TXMLTextValue Location() const { return Child<TXMLTextValue>("Location"); }
    TXMLTextValue TakenBy() const { return Child<TXMLTextValue>("TakenBy"); }
    TXMLTextValue Quantity() const { return Child<TXMLTextValue>("Quantity"); }
    TXMLTextValue Container() const { return Child<TXMLTextValue>("Container"); }
    TXMLTextValue AnalysisNr() const { return Child<TXMLTextValue>("AnalysisNr"); }
};

} // namespace jx::document::x6116

namespace jx::document {

class TXML6116Type : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString GetVersion() const { return AttrText("Version"); }
    QString GetName() const { return AttrText("Name"); }
    QString GetFileName() const { return AttrText("FileName"); }
    x6116::TXMLDCResistivityType DCResistivity() const { return Child<x6116::TXMLDCResistivityType>("DCResistivity"); }
    x6116::TXMLDUTInsulationType DUTInsulation() const { return Child<x6116::TXMLDUTInsulationType>("DUTInsulation"); }
    TXMLNotesType TestReports() const { return Child<TXMLNotesType>("TestReports"); }
    // No element class is registered for CellParams: always EIntfCastError.
    TXMLGridType CellParams() const;
    void SetVersion(const QString& A) const { SetAttrText("Version", A); }
    void SetName(const QString& A) const { SetAttrText("Name", A); }
    void SetFileName(const QString& A) const { SetAttrText("FileName", A); }
};
using IXML6116Type = TXML6116Type;

} // namespace jx::document
