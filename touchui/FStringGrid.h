#pragma once
// The table control of the program: a view over the string grid's data core
// with per-column filter buttons over the header cells, row navigation,
// clipboard rows and CSV files.
#include "touchui/FStringGridCore.h"
#include "touchui/FStringGridModel.h"
#include "touchui/PanelButton.h"
#include "touchui/TextWidthCache.h"

#include <QTableView>

namespace jx::touchui {

class TFStringGrid : public QTableView {
    Q_OBJECT
public:
    explicit TFStringGrid(QWidget* Parent = nullptr);
    ~TFStringGrid() override;

    TFStringGridCore& Core() { return FCore; }
    const TFStringGridCore& OriginalGrid() const { return FCore; }
    TFStringGridModel& Model() { return *FModel; }

    // ---- the grid's properties, as the pages use them
    void SetName(const QString& AName);
    QString Name() const { return FCore.Name(); }
    int RowCount() const { return FCore.RowCount(); }
    int ColCount() const { return FCore.ColCount(); }
    int FixedRows() const { return FCore.FixedRows(); }
    int FixedCols() const { return FCore.FixedCols(); }
    void SetRowCount(int V) { FCore.SetRowCount(V); }
    void SetColCount(int V) { FCore.SetColCount(V); }
    void SetFixedRows(int V) { FCore.SetFixedRows(V); }
    void SetFixedCols(int V) { FCore.SetFixedCols(V); }
    QString Cells(int ACol, int ARow) const { return FCore.Cells(ACol, ARow); }
    void SetCells(int ACol, int ARow, const QString& S) { FCore.SetCells(ACol, ARow, S); }
    QStringList Rows(int ARow) const { return FCore.Rows(ARow); }
    void SetRows(int ARow, const QStringList& L) { FCore.SetRows(ARow, L); }
    void AppendRow(const QStringList& L) { FCore.AppendRow(L); }
    void AppendRow(const jx::foundation::TTextRow& R) { FCore.AppendRow(R); }
    jx::foundation::TTextRow TextRow(int ARow) const { return FCore.TextRow(ARow); }
    int ColWidths(int ACol) const { return FCore.ColWidths(ACol); }
    void SetColWidths(int ACol, int W) { FCore.SetColWidths(ACol, W); }
    bool Modified() const { return FCore.Modified(); }
    void SetModified(bool M) { FCore.SetModified(M); }
    QString FileName() const { return FCore.FileName(); }
    void SetFileName(const QString& F) { FCore.SetFileName(F); }
    QString IniFileName;
    bool Editable() const { return FModel->Editable; }
    void SetEditable(bool B);

    void GridToCopyStr() { FCore.GridToCopyStr(); }
    void CopyStrToGrid() { FCore.CopyStrToGrid(); }
    void InsertRow(int AtRow) { FCore.InsertRow(AtRow); }
    void InsertCol(int AtCol) { FCore.InsertCol(AtCol); }
    void Append(const TFStringGrid& AGrid) { FCore.Append(AGrid.FCore); }
    void Assign(const TFStringGrid& Source) { FCore.Assign(Source.FCore); }
    QString GetFilter() { return FCore.GetFilter(); }
    void SetFilter(const QString& F);
    void AdjustWidths(bool AllRows, bool Expand);
    // AdjustWidths(true, Expand) after rows were appended at the end: the
    // same widths, measuring only the new rows where it can.
    void AdjustWidthsAppended(bool Expand);
    // The text widths remembered for fitting, shared by every grid.
    static TTextWidthCache& WidthCache();
    bool LoadAsCSV(const QString& FileName, QChar ASep, bool Append) { return FCore.LoadAsCSV(FileName, ASep, Append); }
    bool SaveAsCSV(const QString& FileName, QChar ASep, bool SIValues, bool Append, bool All)
    {
        return FCore.SaveAsCSV(FileName, ASep, SIValues, Append, All);
    }
    QString GetAsCSVStr(const QString& LeadStr, QChar ASep, bool SIValues, bool All) const
    {
        return FCore.GetAsCSVStr(LeadStr, ASep, SIValues, All);
    }
    bool LoadAsCommaText(const QString& F, bool Append) { return FCore.LoadAsCommaText(F, Append); }
    bool SaveAsCommaText(const QString& F, bool Append, bool All) { return FCore.SaveAsCommaText(F, Append, All); }
    // Column widths remembered in IniFileName, section = grid name, key "ColWidths".
    void LoadDefaultColWidths();
    bool StoreDefaultColWidths();

    // ---- current cell and selection
    int Row() const;
    int Col() const;
    void SetRow(int ARow);
    // Visible rows of the selection (or the current row), ascending.
    std::vector<int> SelectedRows() const;
    void DeleteSelectedRows();
    // The selection (or the current row) widened to the columns AFromCol ..
    // AToCol, its rows kept.
    void WidenSelection(int AFromCol, int AToCol);

    // ---- operations of the navigator and the shared actions
    virtual void Prior();
    virtual void Next();
    virtual void First();
    virtual void Last();
    virtual void Insert();
    virtual void Load(bool PromptIt);
    virtual void Save();
    virtual void Copy();
    virtual void Paste();
    virtual void Delete();
    // Opens the column chooser; true on OK. "Use As Default" (shown with an
    // IniFileName) stores the widths as the grid's "ColWidths" default.
    virtual bool DefineColumns();
    int ModalResult = 0; // result of the last column chooser
    virtual void SelectAll();
    // Copy, then delete every copied row.
    virtual void Cut();

    // ---- cell painting: the owner's handler paints instead of the default
    // when assigned; it may call DefaultDrawCell itself.
    std::function<void(QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected)> OnDrawCell;
    void DefaultDrawCell(QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected,
                         const QString& AText = QString()) const;
    void DefaultDrawCellText(QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected,
                             const QString& AText = QString()) const;

    // ---- column moving: with ColMoving a column's header cell (row 0, right
    // of the fixed columns) is dragged onto another column's place; the
    // handler learns the old and the new position.
    bool ColMoving = false;
    std::function<void(int AFrom, int ATo)> OnColumnMoved;
    void SetDefaultColWidth(int W) { FCore.SetDefaultColWidth(W); }

    // ---- fixed rows: they stay at the top of the view while the data rows
    // scroll below them (by the scroll bar, the wheel, a swipe or the cursor).
    // The height of the fixed rows, and the row shown at a point of the
    // viewport (a fixed row within that band).
    int FixedRowsHeight() const;
    int RowAt(int Y) const;
    QRect visualRect(const QModelIndex& Index) const override;
    QModelIndex indexAt(const QPoint& P) const override;

    // ---- filter buttons; ARebuild false builds the filters only where the
    // data changed since their last build.
    void AddStrGridColPopups(bool ARebuild = true);
    void OnPopupClick(TPanelButton* Sender);
    QList<TPanelButton*> SBList;

protected:
    void resizeEvent(QResizeEvent* E) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void wheelEvent(QWheelEvent* E) override;
    void scrollTo(const QModelIndex& Index, ScrollHint Hint = EnsureVisible) override;
    void scrollContentsBy(int Dx, int Dy) override;
    void paintEvent(QPaintEvent* E) override;
    void updateGeometries() override;
    void selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) override;
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;

private:
    // The fixed rows drawn over the top of the scrolled rows.
    void PaintFixedRows(QPainter& P);
    // Rows scrolled to under the fixed rows come out below them.
    void KeepBelowFixedRows(const QModelIndex& Index);
    void UpdateFixedRows();
    bool AlignBelowFixedRows();
    // Columns with a filter button widened to show its values.
    void WidenForFilterFaces();
    bool FWidening = false;
    void SyncView();
    std::function<int(const QString&)> TextMeasure();
    void PlaceButtons();
    QString FileFilter(bool ForSave) const;

    TFStringGridCore FCore;
    TFStringGridModel* FModel;
    bool FInSync = false;
    int FSyncCount = 0; // views synced so far
    QPoint FResetCursor{-1, -1};
    int FResetDepth = 0; // resets under way (one inside another)
    bool FKeepLeft = false;
    int FDragCol = -1; // header cell pressed for a column move
};

} // namespace jx::touchui
