#pragma once
// The rows of a test document's measurement table (JX/MeasData/Grid) kept
// outside its DOM while the document is open: a table of thousands of rows
// would otherwise cost the DOM an attribute node with its own name and value
// strings per cell. Each row is held as the compact text row the measurement
// lists share, when its element is exactly attributes C000, C001, ... in
// order without children; any other row element (test conditions below it,
// SI values, attributes of other names) is kept whole in a document of its
// own. Printing puts the rows back where they stood among the table's other
// children, so the text is the one the DOM holding them prints.
//
// Only documents made with MakeDom keep their rows apart, and only while
// the table's layout is the one the program writes: the rows one block of
// R elements among element children, and no text content on the way from
// the root to the table. Anything else stays in the DOM as it is.
#include "document/XMLQVBase.h"
#include "foundation/RowStore.h"
#include "foundation/TextRow.h"

#include <memory>
#include <vector>

namespace jx::document {

// A DOM whose measurement table may keep its rows outside it.
TDomPtr MakeDom();
// Whether ADoc keeps its measurement rows outside the DOM (documents of
// MakeDom do). Switching it off puts rows already kept apart back.
void SetRowsOutsideDom(const TDomPtr& ADoc, bool AOn);
bool RowsOutsideDom(const TDomPtr& ADoc);

struct TDetachedRow {
    jx::foundation::TTextRow Texts; // a compact row: attributes C000 .. in order holding these texts
    pugi::xml_node Full;            // else the whole row element, in the rows' own document
};

struct TDetachedRows {
    pugi::xml_node Grid;
    // Element children of Grid before the rows (-1 while there are none: the
    // first row then goes after the first three, as a new row element does).
    int After = -1;
    std::vector<TDetachedRow> Rows;
    std::unique_ptr<pugi::xml_document> Side; // the whole row elements, below its first child
    // The grid's row storage when it stored these rows last (its rows before
    // the first it changed since are these rows, in place); Stamped false
    // when the rows changed otherwise since.
    jx::foundation::TRowsStamp Stamp;
    bool Stamped = false;

    // Row AIndex as a whole element of its own (made from the texts when compact).
    pugi::xml_node MakeFull(size_t AIndex);
    // A whole row element that is plain C attributes again becomes compact.
    void TryCompact(size_t AIndex);
    void RemoveRow(size_t AIndex);
    // Cell ACol of row AIndex as reading the attribute reads it: a missing
    // attribute is created empty.
    QString ReadCell(size_t AIndex, int ACol);
    // Row AIndex read up to column ACols (missing attributes created), as a
    // text row of ACols cells.
    jx::foundation::TTextRow ReadRow(size_t AIndex, int ACols);
    int AttrCount(size_t AIndex) const;
};

// The document's measurement table element (the one the JX section's
// MeasData accessor gives) without creating anything; null when missing.
pugi::xml_node MeasTableOf(const TDomPtr& ADoc);
// The rows of AGrid kept apart, or nullptr when they are in the DOM.
TDetachedRows* DetachedRowsOf(const TDomPtr& ADoc, pugi::xml_node AGrid);
// Moves the rows of AGrid out of the DOM when AGrid is the measurement table
// of a document that keeps them apart and its layout allows it; the kept rows
// when done (now or before), else nullptr.
TDetachedRows* DetachRows(const TDomPtr& ADoc, pugi::xml_node AGrid);
// Puts rows kept apart back into the DOM.
void AttachRows(const TDomPtr& ADoc, pugi::xml_node AGrid);

// Prints ANode as pugixml prints it (xml_node::print), with the rows kept
// apart in their place.
void PrintNode(pugi::xml_node ANode, pugi::xml_writer& AWriter, const char* AIndent, unsigned AFlags,
               unsigned ADepth = 0);

} // namespace jx::document
