#pragma once
// Turns-ratio section TTR of the test document. Bound so that it is kept
// whole; the program reads only its measured table.
#include "document/XMLJXType.h"

namespace jx::document::ttr {

// Standard: writing Value also writes ValueStr, the standard's name.
class TXMLStandardType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    int GetValue() const { return AttrInt("Value"); }
    QString GetValueStr() const { return AttrText("ValueStr"); }
    void SetValue(int AValue) const;
    void SetValueStr(const QString& A) const { SetAttrText("ValueStr", A); }
};

class TXMLConditionType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    TXMLTextValue AmbientTemp() const { return Child<TXMLTextValue>("AmbientTemp"); }
    TXMLTextValue RelHumidity() const { return Child<TXMLTextValue>("RelHumidity"); }
    TXMLTextValue Pressure() const { return Child<TXMLTextValue>("Pressure"); }
};

class TXMLSetupType : public TXMLNode {
public:
    TXMLSetupType() = default;
    TXMLSetupType(TDomPtr ADoc, pugi::xml_node ANode) : TXMLNode(std::move(ADoc), ANode) { InitValues(); }
    TXMLTextValue ActTestVoltage() const { return Child<TXMLTextValue>("ActTestVoltage"); }
    TXMLIntDefValue<0> ActMeasWindingH() const { return Child<TXMLIntDefValue<0>>("ActMeasWindingH"); }
    TXMLIntDefValue<0> ActMeasWindingX() const { return Child<TXMLIntDefValue<0>>("ActMeasWindingX"); }
    TXMLIntValue ActMeasHVTapIdx() const { return Child<TXMLIntValue>("ActMeasHVTapIdx"); }
    TXMLIntValue ActMeasLVTapIdx() const { return Child<TXMLIntValue>("ActMeasLVTapIdx"); }
    TXMLIntValue ActMeasTVTapIdx() const { return Child<TXMLIntValue>("ActMeasTVTapIdx"); }
    TXMLTextValue ActWindMeasPhaseA() const { return Child<TXMLTextValue>("ActWindMeasPhaseA"); }
    TXMLTextValue ActWindMeasPhaseB() const { return Child<TXMLTextValue>("ActWindMeasPhaseB"); }
    TXMLTextValue ActWindMeasPhaseC() const { return Child<TXMLTextValue>("ActWindMeasPhaseC"); }
    TXMLStandardType Standard() const { return Child<TXMLStandardType>("Standard"); }
    TXMLConditionType Condition() const { return Child<TXMLConditionType>("Condition"); }
    TXMLTextValue TimeFormat() const { return Child<TXMLTextValue>("TimeFormat"); }
    TXMLTextValue DateFormat() const { return Child<TXMLTextValue>("DateFormat"); }
    void InitValues() const {}
};

class TXMLMeasurementType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    TXMLGridType Grid() const { return Child<TXMLGridType>("Grid"); }
};

class TXMLAnalysisType : public TXMLNode {
public:
    TXMLAnalysisType() = default;
    TXMLAnalysisType(TDomPtr ADoc, pugi::xml_node ANode) : TXMLNode(ADoc, ANode), FJPEGFiles(ADoc, ANode, "JPEGFiles") {}
    TXMLTextValue MaxRelRatioErrorGreen() const { return Child<TXMLTextValue>("MaxRelRatioErrorGreen"); }
    TXMLTextValue MaxRelRatioErrorYellow() const { return Child<TXMLTextValue>("MaxRelRatioErrorYellow"); }
    TXMLTextValue MaxRelPhaseErrorGreen() const { return Child<TXMLTextValue>("MaxRelPhaseErrorGreen"); }
    TXMLTextValue MaxRelPhaseErrorYellow() const { return Child<TXMLTextValue>("MaxRelPhaseErrorYellow"); }
    TXMLIntValue GraphSelection() const { return Child<TXMLIntValue>("GraphSelection"); }
    TXMLTextValue JPEGName() const { return Child<TXMLTextValue>("JPEGName"); }
    TXMLIntValue JPEGCount() const { return Child<TXMLIntValue>("JPEGCount"); }
    const TXMLJPEGFilesTypeList& JPEGFiles() const { return FJPEGFiles; }
    TXMLIntValue XSelection() const { return Child<TXMLIntValue>("XSelection"); }
    TXMLIntValue YSelection() const { return Child<TXMLIntValue>("YSelection"); }
    TXMLGridType Grid() const { return Child<TXMLGridType>("Grid"); }

private:
    TXMLJPEGFilesTypeList FJPEGFiles;
};

} // namespace jx::document::ttr

namespace jx::document {

class TXMLTTRType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    ttr::TXMLMeasurementType Measurement() const { return Child<ttr::TXMLMeasurementType>("Measurement"); }
    QString GetVersion() const { return AttrText("Version"); }
    ttr::TXMLSetupType Setup() const { return Child<ttr::TXMLSetupType>("Setup"); }
    void SetVersion(const QString& A) const { SetAttrText("Version", A); }
    ttr::TXMLAnalysisType Analysis() const { return Child<ttr::TXMLAnalysisType>("Analysis"); }
    void InitValues() const {}
};
using IXMLTTRType = TXMLTTRType;

} // namespace jx::document
