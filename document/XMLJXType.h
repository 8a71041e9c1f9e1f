#pragma once
// JX section of the test document (this instrument's setup, sequence and
// measured data) and its Setup element. Children met under the older names
// JXSetup, TJXSequence and TJXMeasData are bound with the same classes
// (construct them on the node); the accessors read and create only the
// current names.
#include "document/XMLSequenceType.h"

namespace jx::document {

using TXMLMaxACVoltageType = TXMLFloatValue;
using TXMLMeasDisplayType = TXMLIntValue;
using TXMLSWVersionType = TXMLGuardedTextValue;
using TXMLCheckMandatoriesType = TXMLIntValue;
using TXMLJPEGNameType = TXMLTextValue;
using TXMLJPEGCountType = TXMLIntValue;
using TXMLStandardCapacitorType = TXMLTextValue;
using TXMLStandardCapacitorValueType = TXMLValueTextPair;
using TXMLStandardCapacitorTanDType = TXMLTextValue;
using TXMLStandardCapCableLenType = TXMLValueTextPair;
using TXMLMeasCableLenType = TXMLValueTextPair;
using TXMLSerialNrType = TXMLTextValue;
using TXMLCalibrationDateType = TXMLTextValue;
using TXMLTimeFormatType = TXMLTextValue;
using TXMLDateFormatType = TXMLTextValue;
using TXMLHideSequenceType = TXMLIntValue;
using TXMLHideMeasDataType = TXMLIntValue;
using TXMLHideAnalysisType = TXMLIntValue;
using TXMLInsulationDefinitionType = TXMLTextValue;
using TXMLInsulationTempType = TXMLTextValue;
using TXMLAmbientTempType = TXMLTextValue;
using TXMLRelHumidityType = TXMLTextValue;
using TXMLTempCorrectionType = TXMLTextValue;
using TXMLFreqCorrectionType = TXMLTextValue;

// Values are the text contents of child elements.
class TXMLCurrentComparatorType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    int GetXEnable() const { return ChildInt("XEnable"); }
    QString GetMode() const { return ChildText("Mode"); }
    QString GetXRatioLow() const { return ChildText("XRatioLow"); }
    QString GetXRatioHigh() const { return ChildText("XRatioHigh"); }
    QString GetHVCableResistor() const { return ChildText("HVCableResistor"); }
    void SetXEnable(int A) const { SetChildInt("XEnable", A); }
    void SetMode(const QString& A) const { SetChildText("Mode", A); }
    void SetXRatioLow(const QString& A) const { SetChildText("XRatioLow", A); }
    void SetXRatioHigh(const QString& A) const { SetChildText("XRatioHigh", A); }
    void SetHVCableResistor(const QString& A) const { SetChildText("HVCableResistor", A); }
};

class TXMLSetupType : public TXMLNode {
public:
    TXMLSetupType() = default;
    TXMLSetupType(TDomPtr ADoc, pugi::xml_node ANode) : TXMLNode(ADoc, ANode), FJPEGFiles(ADoc, ANode, "JPEGFiles") {}

    TXMLMaxACVoltageType MaxACVoltage() const { return Child<TXMLMaxACVoltageType>("MaxACVoltage"); }
    // AIndex 1 .. 8.
    TXMLMeasDisplayType MeasDisplay(int AIndex) const;
    TXMLSWVersionType SWVersion() const { return Child<TXMLSWVersionType>("SWVersion"); }
    TXMLCheckMandatoriesType CheckMandatories() const { return Child<TXMLCheckMandatoriesType>("CheckMandatories"); }
    TXMLJPEGNameType JPEGName() const { return Child<TXMLJPEGNameType>("JPEGName"); }
    TXMLJPEGCountType JPEGCount() const { return Child<TXMLJPEGCountType>("JPEGCount"); }
    TXMLStandardCapacitorType StandardCapacitor() const { return Child<TXMLStandardCapacitorType>("StandardCapacitor"); }
    TXMLStandardCapacitorValueType StandardCapacitorValue() const { return Child<TXMLStandardCapacitorValueType>("StandardCapacitorValue"); }
    TXMLStandardCapacitorTanDType StandardCapacitorTanD() const { return Child<TXMLStandardCapacitorTanDType>("StandardCapacitorTanD"); }
    TXMLStandardCapCableLenType StandardCapCableLen() const { return Child<TXMLStandardCapCableLenType>("StandardCapCableLen"); }
    TXMLMeasCableLenType MeasCableLen() const { return Child<TXMLMeasCableLenType>("MeasCableLen"); }
    TXMLCurrentComparatorType CurrentComparator() const { return Child<TXMLCurrentComparatorType>("CurrentComparator"); }
    TXMLSerialNrType SerialNr() const { return Child<TXMLSerialNrType>("SerialNr"); }
    TXMLCalibrationDateType CalibrationDate() const { return Child<TXMLCalibrationDateType>("CalibrationDate"); }
    // The child TGrid when present, otherwise Grid (created when missing).
    TXMLGridType Grid() const { return TXMLGridType(FDoc, ChildNodeOr("TGrid", "Grid")); }
    TXMLTimeFormatType TimeFormat() const { return Child<TXMLTimeFormatType>("TimeFormat"); }
    TXMLDateFormatType DateFormat() const { return Child<TXMLDateFormatType>("DateFormat"); }
    TXMLHideSequenceType HideSequence() const { return Child<TXMLHideSequenceType>("HideSequence"); }
    TXMLHideMeasDataType HideMeasData() const { return Child<TXMLHideMeasDataType>("HideMeasData"); }
    TXMLHideAnalysisType HideAnalysis() const { return Child<TXMLHideAnalysisType>("HideAnalysis"); }
    const TXMLJPEGFilesTypeList& JPEGFiles() const { return FJPEGFiles; }
    TXMLInsulationDefinitionType InsulationDefinition() const { return Child<TXMLInsulationDefinitionType>("InsulationDefinition"); }
    TXMLInsulationTempType InsulationTemp() const { return Child<TXMLInsulationTempType>("InsulationTemp"); }
    TXMLAmbientTempType AmbientTemp() const { return Child<TXMLAmbientTempType>("AmbientTemp"); }
    TXMLRelHumidityType RelHumidity() const { return Child<TXMLRelHumidityType>("RelHumidity"); }
    TXMLTempCorrectionType TempCorrection() const { return Child<TXMLTempCorrectionType>("TempCorrection"); }
    TXMLFreqCorrectionType FreqCorrection() const { return Child<TXMLFreqCorrectionType>("FreqCorrection"); }

private:
    TXMLJPEGFilesTypeList FJPEGFiles;
};
using IXMLSetupType = TXMLSetupType;

class TXMLJXType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString GetName() const { return AttrText("Name"); }
    QString GetVersion() const { return AttrText("Version"); }
    void SetName(const QString& A) const { SetAttrText("Name", A); }
    void SetVersion(const QString& A) const { SetAttrText("Version", A); }
    TXMLSetupType Setup() const { return Child<TXMLSetupType>("Setup"); }
    TXMLSequenceType Sequence() const { return Child<TXMLSequenceType>("Sequence"); }
    TXMLMeasDataType MeasData() const { return Child<TXMLMeasDataType>("MeasData"); }
};
using IXMLJXType = TXMLJXType;

} // namespace jx::document
