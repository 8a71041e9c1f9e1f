#pragma once
// Grid element: one table of the program (header row plus data rows) stored
// inside the test document, and loaded back into a string grid.
#include "document/DetachedRows.h"
#include "document/StringTable.h"
#include "document/XMLQVBase.h"

#include <exception>
#include <vector>

namespace jx::document {

class TXMLHeadersType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    void SetC(int AIndex, const QString& AText) const;
    QString GetC(int AIndex) const;
    // Different count: all attributes are replaced by empty C000 .. C(n-1).
    void SetCount(int ACount) const;
    int GetCount() const;
};

// One data row: C attributes hold the texts, S attributes SI values.
class TXMLRType : public TXMLHeadersType {
public:
    using TXMLHeadersType::TXMLHeadersType;
    bool GetS(int AIndex, double& AValue) const;
    void SetS(int AIndex, double AValue) const;
};

class TXMLRTypeList : public TXMLNodeCollection<TXMLRType> {
public:
    TXMLRTypeList() = default;
    TXMLRTypeList(TDomPtr ADoc, pugi::xml_node AParent) : TXMLNodeCollection(std::move(ADoc), AParent, "R") {}
    void SetColCount(int ACount) const;
    int GetColCount() const;
    // The rows, also while the measurement table keeps them outside the DOM.
    int Count() const;
    // A row element: rows kept outside the DOM are put back first.
    TXMLRType Items(int AIndex) const;
    // Row elements added or removed here are written in full by the next store.
    TXMLRType Add() const;
    TXMLRType Insert(int AIndex) const;
    void Delete(int AIndex) const;
    void Remove(const TXMLNode& ANode) const;
    void Clear() const;

protected:
    // New rows follow the last row, so the rows stay one block after the
    // element's first three non-row children.
    pugi::xml_node NewItemNode() const override;
};

class TXMLFormulaType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString GetTitle() const { return AttrText("Title"); }
    QString GetFormula() const { return AttrText("Formula"); }
    QString GetUnit() const { return AttrText("Unit"); }
    void SetTitle(const QString& A) const { SetAttrText("Title", A); }
    void SetFormula(const QString& A) const { SetAttrText("Formula", A); }
    void SetUnit(const QString& A) const { SetAttrText("Unit", A); }
};

class TXMLVisibleColsType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString GetValue() const { return AttrVariant("Value"); }
    void SetValue(const QString& A) const { SetAttrText("Value", A); }
};
using TXMLFixedRowsType = TXMLIntDefValue<1>;
using TXMLFixedColsType = TXMLIntDefValue<1>;
class TXMLColWidthsType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString GetVisible() const { return AttrText("Visible"); }
    void SetVisible(const QString& A) const { SetAttrText("Visible", A); }
};

class TXMLGridType : public TXMLNode {
public:
    TXMLGridType() = default;
    TXMLGridType(TDomPtr ADoc, pugi::xml_node ANode);

    QString GetName() const { return AttrText("Name"); }
    void SetName(const QString& A) const { SetAttrText("Name", A); }
    TXMLFixedRowsType FixedRows() const { return Child<TXMLFixedRowsType>("FixedRows"); }
    TXMLFixedColsType FixedCols() const { return Child<TXMLFixedColsType>("FixedCols"); }
    TXMLFormulaType Formula() const { return Child<TXMLFormulaType>("Formula"); }
    TXMLVisibleColsType VisibleCols() const { return Child<TXMLVisibleColsType>("VisibleCols"); }
    TXMLHeadersType Headers() const { return Child<TXMLHeadersType>("Headers"); }
    TXMLColWidthsType ColWidths() const { return Child<TXMLColWidthsType>("ColWidths"); }
    const TXMLRTypeList& R() const { return FR; }

    QString GetCell(int ACol, int ARow) const;
    void SetCell(int ACol, int ARow, const QString& AText) const;
    void SetRowCount(int ARowCount) const;
    int GetRowCount() const;
    void SetColCount(int ACount) const;
    int GetColCount() const;
    // Element owning the limits of table row AIndex (data rows from 1): its R element.
    pugi::xml_node GetRowNode(int AIndex) const;
    // The first child element AName of table row ARow (data rows from 1),
    // or null; creates nothing.
    pugi::xml_node RowChild(int ARow, const char* AName) const;
    // Removes the table rows ARows (data rows from 1) with their elements,
    // wherever the rows are kept. The test conditions of a measurement series
    // ("Info" below the row that starts it) whose rows holding them go move
    // to the next remaining row when that is a recorded row (its time cell
    // not blank) without conditions of its own.
    void DeleteRows(std::vector<int> ARows) const;
    // Inserts ACount empty rows before table row AAt (data rows from 1; the
    // row count appends them); the rows after keep their elements.
    void InsertRows(int AAt, int ACount) const;
    // The texts of table row ARow (data rows from 1) in ACols cells, read as
    // GetCell reads them (missing cell attributes are created empty).
    jx::foundation::TTextRow GetRowTexts(int ARow, int ACols) const;

    // The rows of the document's measurement table are kept outside the DOM
    // (see DetachedRows.h): a store without SI values, and the loading of a
    // document, move them out; the element classes read and store them there,
    // and what they cannot do there puts them back into the DOM first.
    bool DetachRows() const;
    void AttachRows() const;
    bool RowsDetached() const { return DetachedRowsOf(FDoc, FNode) != nullptr; }
    void InitGrid() const;

    // Load into a grid. A table that does not read is reported (AError) and
    // left as it is; the result is then False.
    bool GetGrid(IStringGrid& AGrid, QString* AError = nullptr) const;
    bool GetGridSI(IStringGrid& AGrid, QString* AError = nullptr) const;
    // Stores the grid. Rows whose texts have not changed since the last store
    // into this element are left as they are when nothing else changed them
    // since: the element then reads exactly as after SetGridFull. Any change
    // made through these element classes, and rows added, removed or moved by
    // any path, make the next store write every row.
    void SetGrid(const IStringGrid& AGrid) const;
    // Stores the grid as SetGrid does, for an element whose row elements
    // nothing but these element classes and the stores add, remove, move or
    // rewrite (the measurement list's table): of the rows stored last, only
    // the first and the last are checked for such changes made by another
    // path, and a header row stored with the same texts is left as it is, so
    // a store costs what the changed rows cost, whatever the length of the
    // table. An element the stores did not write last is written as SetGrid
    // writes it.
    void SetGridOwnedRows(const IStringGrid& AGrid) const;
    // Stores the grid writing every row, whatever the element held.
    void SetGridFull(const IStringGrid& AGrid) const;

    QString GetAsCSVStr(const QString& ALeadStr, QChar ASep) const;
    bool SaveAsCSV(const QString& AFileName, QChar ASep, bool AAppend, bool AAll) const;
    bool LoadFromCSV(const QString& AFileName, QChar ASep, bool AAppend) const;

    // Documents written with rows addressed by child position (the row
    // elements not directly after the first three children) get their Limit
    // children moved to the R element of their row, and the children
    // reordered so that both ways of addressing agree. True when changed.
    bool NormalizeRowLayout() const;

    // Child position the positional row addressing counts from.
    int FirstRow() const { return FFirstRow; }

private:
    // How a store finds the rows it may leave: none (every row written), the
    // walk over all row elements, or the check of the first and last.
    enum class TStoreMode { WriteAll, CheckEveryRow, CheckEndRows };
    void StoreGrid(const IStringGrid& AGrid, TStoreMode AMode) const;
    void StoreDetached(const IStringGrid& AGrid, TDetachedRows& ARows) const;
    void LoadSizes(IStringGrid& AGrid) const;
    bool LoadFailed(const std::exception& AError, QString* AText) const;
    TXMLRTypeList FR;
    int FFirstRow = 2;
};

using IXMLGridType = TXMLGridType;
using IXMLHeadersType = TXMLHeadersType;
using IXMLRTypeList = TXMLRTypeList;

} // namespace jx::document
