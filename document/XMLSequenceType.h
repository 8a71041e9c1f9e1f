#pragma once
// Sequence element of the JX section (the sequence table with the tolerance
// limits of its rows) and the MeasData element (the measurement list).
#include "document/XMLGridType.h"

namespace jx::document {

using TXMLXSelectionType = TXMLIntDefValue<0>;
using TXMLYSelectionType = TXMLIntDefValue<0>;
using TXMLFieldSelectionType = TXMLGuardedTextValue;

// Rectangle of table cells (inclusive).
struct TGridRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Check results of CheckLimit.
enum : int { lcPass = 0, lcAttention = 1, lcFail = 2 };

class TXMLSequenceType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    // The child TGrid when present, otherwise Grid (created when missing).
    TXMLGridType Grid() const { return TXMLGridType(FDoc, ChildNodeOr("TGrid", "Grid")); }
    TXMLXSelectionType XSelection() const { return Child<TXMLXSelectionType>("XSelection"); }
    TXMLYSelectionType YSelection() const { return Child<TXMLYSelectionType>("YSelection"); }
    TXMLFieldSelectionType FieldSelection() const { return Child<TXMLFieldSelectionType>("FieldSelection"); }

    void AddLimit(int ARow, const QString& AConnection, const QString& AMeasItem, const QString& AValue, bool AIsRel,
                  int AConnectionIdx, int AMeasItemIdx, double ASIValue) const;
    void SetLimit(int ARow, const QString& AConnection, const QString& AMeasItem, const QString& AValue, bool AIsRel,
                  int AConnectionIdx, int AMeasItemIdx, double ASIValue) const;
    bool GetLimit(int ARow, const QString& AConnection, const QString& AMeasItem, double& AttMin, double& AttMax,
                  QString& AttAction, double& FailMin, double& FailMax, QString& FailAction) const;
    int GetLimitCount(const QString& AConnection, int ARow, const QString& AMeasItem) const;
    void SetLimitTolerances(bool AIsFail, const QString& AMeasItem, bool AIsRel, const QString& AMinTol,
                            const QString& AMaxTol, const QString& AAction, const QString& AValue) const;
    int CheckLimit(int ARow, const QString& AConnection, const QString& AMeasItem, const QString& AValue) const;
    void DeleteLimits(const TGridRect& ARect, bool AFromGrid) const;
    // The Limit elements of the row for the connection (by its text, else by
    // its index in the connection list), in document order.
    std::vector<pugi::xml_node> FindLimits(pugi::xml_node ARow, const QString& AConnection) const;

private:
    pugi::xml_node MatchLimit(pugi::xml_node ARow, const QString& AConnection, const QString& AMeasItem) const;
    mutable bool InRoutine = false;
};
using IXMLSequenceType = TXMLSequenceType;

class TXMLMeasDataType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    TXMLGridType Grid() const { return TXMLGridType(FDoc, ChildNodeOr("TGrid", "Grid")); }
};
using IXMLMeasDataType = TXMLMeasDataType;

} // namespace jx::document
