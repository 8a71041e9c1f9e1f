#pragma once
// Test-object elements: DUTGeneral (general data of the device under test)
// and DUTTrafoData (transformer nameplate data as a list of windings).
#include "document/XMLGridType.h"

namespace jx::document {

using TXMLDUTClassType = TXMLTextValue;
using TXMLDUTType = TXMLTextValue;
using TXMLDescriptionType = TXMLTextValue;
using TXMLUserType = TXMLTextValue;
using TXMLManufacturerType = TXMLTextValue;
using TXMLLocationType = TXMLTextValue;
using TXMLSerialNoType = TXMLTextValue;
using TXMLInventoryNoType = TXMLTextValue;
using TXMLBuiltType = TXMLTextValue;
using TXMLAuxiliaryTitleType = TXMLTextValue;
using TXMLOperatorType = TXMLTextValue;
using TXMLSupervisorType = TXMLTextValue;
using TXMLJobType = TXMLTextValue;
using TXMLNotesType = TXMLTextValue;

// Seven free slots S0 .. S6.
class TXMLAuxListType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    static constexpr int Count = 7;
    QString GetS(int AIndex) const;
    void SetS(int AIndex, const QString& AValue) const;
};
using TXMLAuxTitleListType = TXMLAuxListType;
using TXMLAuxTextListType = TXMLAuxListType;

class TXMLDUTGeneralType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString GetVersion() const { return AttrText("Version"); }
    void SetVersion(const QString& A) const { SetAttrText("Version", A); }
    TXMLDUTClassType Class() const { return Child<TXMLDUTClassType>("Class"); }
    TXMLDUTType Type() const { return Child<TXMLDUTType>("Type"); }
    TXMLDescriptionType Description() const { return Child<TXMLDescriptionType>("Description"); }
    TXMLUserType User() const { return Child<TXMLUserType>("User"); }
    TXMLManufacturerType Manufacturer() const { return Child<TXMLManufacturerType>("Manufacturer"); }
    TXMLLocationType Location() const { return Child<TXMLLocationType>("Location"); }
    TXMLSerialNoType SerialNo() const { return Child<TXMLSerialNoType>("SerialNo"); }
    TXMLInventoryNoType InventoryNo() const { return Child<TXMLInventoryNoType>("InventoryNo"); }
    TXMLBuiltType Built() const { return Child<TXMLBuiltType>("Built"); }
    TXMLAuxiliaryTitleType AuxiliaryTitle() const { return Child<TXMLAuxiliaryTitleType>("AuxiliaryTitle"); }
    TXMLOperatorType Operator() const { return Child<TXMLOperatorType>("Operator"); }
    TXMLSupervisorType Supervisor() const { return Child<TXMLSupervisorType>("Supervisor"); }
    TXMLJobType Job() const { return Child<TXMLJobType>("Job"); }
    TXMLNotesType Notes() const { return Child<TXMLNotesType>("Notes"); }
    TXMLAuxTitleListType AuxTitleList() const { return Child<TXMLAuxTitleListType>("AuxTitleList"); }
    TXMLAuxTextListType AuxTextList() const { return Child<TXMLAuxTextListType>("AuxTextList"); }
};
using IXMLDUTGeneralType = TXMLDUTGeneralType;

// Text of a winding connection code 0..7; "??" for any other value.
QString WindingConfigurationCode(int AValue);

class TXMLConfigurationType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    int GetValue() const { return AttrInt("Value"); }
    // Writes Value, then ValueStr as the code's text.
    void SetValue(int AValue) const;
    // The text of the stored Value (ValueStr itself is not read).
    QString GetValueStr() const { return WindingConfigurationCode(GetValue()); }
    void SetValueStr(const QString& A) const { SetAttrText("ValueStr", A); }
};
using IXMLConfigurationType = TXMLConfigurationType;

using TXMLNominalPowerType = TXMLTextValue;
using TXMLNominalCurrentType = TXMLTextValue;
using TXMLNominalVoltageType = TXMLTextValue;
using TXMLVectorGroupType = TXMLIntValue;
using TXMLTapChangerAvailableType = TXMLIntValue;
using TXMLNrOfTapsType = TXMLIntValue;
using TXMLNominalTapType = TXMLIntValue;
using TXMLFirstTapType = TXMLIntValue;
using TXMLTrafoConfigurationType = TXMLTextValue;

class TXMLTapChangerDataType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString GetName() const { return AttrText("Name"); }
    void SetName(const QString& A) const { SetAttrText("Name", A); }
    TXMLNrOfTapsType NrOfTaps() const { return Child<TXMLNrOfTapsType>("NrOfTaps"); }
    TXMLNominalTapType NominalTap() const { return Child<TXMLNominalTapType>("NominalTap"); }
    TXMLFirstTapType FirstTap() const { return Child<TXMLFirstTapType>("FirstTap"); }
    TXMLGridType Grid() const { return Child<TXMLGridType>("Grid"); }
    virtual void InitValues() const;
};

class TXMLWindingType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString GetName() const { return AttrText("Name"); }
    void SetName(const QString& A) const { SetAttrText("Name", A); }
    int GetAvail() const { return AttrInt("Avail"); }
    void SetAvail(int A) const { SetAttrInt("Avail", A); }
    TXMLNominalPowerType NominalPower() const { return Child<TXMLNominalPowerType>("NominalPower"); }
    TXMLNominalCurrentType NominalCurrent() const { return Child<TXMLNominalCurrentType>("NominalCurrent"); }
    TXMLNominalVoltageType NominalVoltage() const { return Child<TXMLNominalVoltageType>("NominalVoltage"); }
    TXMLConfigurationType Configuration() const { return Child<TXMLConfigurationType>("Configuration"); }
    TXMLVectorGroupType VectorGroup() const { return Child<TXMLVectorGroupType>("VectorGroup"); }
    TXMLTapChangerAvailableType TapChangerAvailable() const { return Child<TXMLTapChangerAvailableType>("TapChangerAvailable"); }
    TXMLTapChangerDataType TapChangerData() const { return Child<TXMLTapChangerDataType>("TapChangerData"); }
    virtual void InitValues() const;
};

class TXMLDUTTrafoDataType : public TXMLNodeCollection<TXMLWindingType> {
public:
    TXMLDUTTrafoDataType() = default;
    TXMLDUTTrafoDataType(TDomPtr ADoc, pugi::xml_node ANode) : TXMLNodeCollection(std::move(ADoc), ANode, "Winding") {}
    QString GetVersion() const { return AttrText("Version"); }
    void SetVersion(const QString& A) const { SetAttrText("Version", A); }
    TXMLTrafoConfigurationType TrafoConfiguration() const { return Child<TXMLTrafoConfigurationType>("TrafoConfiguration"); }
    TXMLWindingType Winding(int AIndex) const { return Items(AIndex); }
    // New winding with its initial values.
    TXMLWindingType Add() const;
    TXMLWindingType Insert(int AIndex) const;
};
using IXMLDUTTrafoDataType = TXMLDUTTrafoDataType;

} // namespace jx::document
