#include "touchui/FStringGrid.h"

#include <QStyle>

#include <QHash>

#include "platform/UiServices.h"
#include "touchui/QVConsts.h"
#include "touchui/DefineColForm.h"

#include <QPointer>

#include <QMouseEvent>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace jx::touchui {

namespace {

// Cell painting: fixed cells on the button face, the selection in the
// highlight colours, text vertically centred, 5 pixels from the left or
// aligned as the owner asks.
class TGridDelegate : public QStyledItemDelegate {
public:
    TGridDelegate(TFStringGrid* Grid) : QStyledItemDelegate(Grid), FGrid(Grid) {}
    void paint(QPainter* P, const QStyleOptionViewItem& Opt, const QModelIndex& I) const override
    {
        const bool Selected = Opt.state & QStyle::State_Selected;
        if (FGrid->OnDrawCell)
            FGrid->OnDrawCell(*P, I.column(), I.row(), Opt.rect, Selected);
        else
            FGrid->DefaultDrawCell(*P, I.column(), I.row(), Opt.rect, Selected);
    }

private:
    TFStringGrid* FGrid;
};

} // namespace

void TFStringGrid::DefaultDrawCell(QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected,
                                   const QString& AText) const
{
    const QPalette& Pal = palette();
    const bool Fixed = ARow < FixedRows() || ACol < FixedCols();
    QColor Back = Pal.color(QPalette::Base);
    if (Selected && hasFocus())
        Back = Pal.color(QPalette::Highlight);
    else if (Selected)
        Back = Pal.color(QPalette::Inactive, QPalette::Highlight);
    else if (Fixed)
        Back = Pal.color(QPalette::Button);
    P.fillRect(Rect, Back);
    DefaultDrawCellText(P, ACol, ARow, Rect, Selected, AText);
}

void TFStringGrid::DefaultDrawCellText(QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected,
                                       const QString& AText) const
{
    const QPalette& Pal = palette();
    const bool Fixed = ARow < FixedRows() || ACol < FixedCols();
    QColor Text = Pal.color(QPalette::Text);
    if (Selected && hasFocus())
        Text = Pal.color(QPalette::HighlightedText);
    else if (Selected)
        Text = Pal.color(QPalette::Inactive, QPalette::HighlightedText);
    else if (Fixed)
        Text = Pal.color(QPalette::ButtonText);
    const QString S = AText.isEmpty() ? Cells(ACol, ARow).trimmed() : AText;
    const Qt::Alignment A = FModel->OnGetAlignment ? FModel->OnGetAlignment(ACol, ARow) : Qt::AlignLeft;
    const int W = P.fontMetrics().horizontalAdvance(S);
    int X = Rect.left() + 5;
    if (A & Qt::AlignRight)
        X = Rect.left() + std::max(Rect.width() - W - 5, 3);
    else if (A & Qt::AlignHCenter)
        X = Rect.left() + std::max((Rect.width() - W) / 2, 3);
    P.setPen(Text);
    P.drawText(QRect(X, Rect.top(), Rect.right() - X, Rect.height()), Qt::AlignLeft | Qt::AlignVCenter, S);
}

TFStringGrid::TFStringGrid(QWidget* Parent) : QTableView(Parent)
{
    FModel = new TFStringGridModel(FCore, this);
    setModel(FModel);
    setItemDelegate(new TGridDelegate(this));
    // A text longer than its column (at most 150 pixels after fitting) is
    // shown whole as the cell's tip.
    FModel->OnGetHint = [this](int ACol, int ARow) {
        const QString T = FCore.Cells(ACol, ARow).trimmed();
        const int Margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
        return fontMetrics().horizontalAdvance(T) + Margin > columnWidth(ACol) - (showGrid() ? 1 : 0) ? T : QString();
    };
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(24);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    FCore.OnChanged = nullptr;
    // A reset of the rows (new widths, a new row count) keeps the cursor
    // cell while it still exists, as the grid's users rely on Row and Col.
    // A reset the view's sync makes (a column widened for its filter values)
    // lies inside the first: the cursor of the outer one counts.
    connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (FResetDepth++ == 0)
            FResetCursor = QPoint(currentIndex().column(), currentIndex().row());
    });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        SyncView();
        if (FResetDepth > 0 && --FResetDepth > 0)
            return;
        const QPoint C = FResetCursor;
        FResetCursor = QPoint(-1, -1);
        if (selectionModel() && C.x() >= 0 && C.y() >= 0 && C.x() < ColCount() && C.y() < RowCount())
            selectionModel()->setCurrentIndex(FModel->index(C.y(), C.x()), QItemSelectionModel::NoUpdate);
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int C, int, int W) {
        if (!FInSync && W > 0)
            FCore.SetColWidths(C, W);
        PlaceButtons();
    });
    SyncView();
}

TFStringGrid::~TFStringGrid()
{
    setModel(nullptr);
}

void TFStringGrid::SetName(const QString& AName)
{
    setObjectName(AName);
    FCore.SetName(AName);
}

void TFStringGrid::SetEditable(bool B)
{
    FModel->Editable = B;
    setEditTriggers(B ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(B ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
}

void TFStringGrid::SyncView()
{
    ++FSyncCount;
    FInSync = true;
    for (int c = 0; c < FCore.ColCount(); ++c) {
        const int W = FCore.ColWidths(c);
        setColumnHidden(c, W <= 0);
        if (W > 0)
            setColumnWidth(c, W);
    }
    FInSync = false;
    if (FCore.OnHasFilter)
        AddStrGridColPopups(false);
    else
        PlaceButtons();
}

TTextWidthCache& TFStringGrid::WidthCache()
{
    static TTextWidthCache Cache;
    return Cache;
}

std::function<int(const QString&)> TFStringGrid::TextMeasure()
{
    // Fitting measures every cell: the widths of texts already measured in
    // this font are remembered (main thread only, like every widget), in
    // storage of a fixed size that starts again when full, so that a
    // recording does not keep one entry per recorded value; fitting the rows
    // a record appends measures only those.
    static QString WidthsFont;
    TTextWidthCache& Cache = WidthCache();
    const QString Key = font().key();
    if (Key != WidthsFont) {
        Cache.Clear();
        WidthsFont = Key;
    }
    return [FM = QFontMetrics(font()), &Cache](const QString& S) {
        return Cache.Width(S, [&FM](const QString& T) { return FM.horizontalAdvance(T); });
    };
}

void TFStringGrid::AdjustWidths(bool AllRows, bool Expand)
{
    FCore.AdjustWidths(AllRows, Expand, viewport()->width(), TextMeasure(), font().key());
}

void TFStringGrid::AdjustWidthsAppended(bool Expand)
{
    FCore.AdjustWidthsAppended(Expand, viewport()->width(), TextMeasure(), font().key());
}

void TFStringGrid::SetFilter(const QString& F)
{
    // Applying the filter resets the view, whose sync rebuilds the filter
    // buttons of a grid with filters; they are rebuilt here when that did
    // not happen or a change handler ran after it.
    const int Syncs = FSyncCount;
    FCore.SetFilter(F);
    if (FSyncCount == Syncs || !FCore.OnHasFilter || FCore.OnChanged)
        AddStrGridColPopups();
}

void TFStringGrid::AddStrGridColPopups(bool ARebuild)
{
    if (ARebuild)
        FCore.AddStrGridColPopups();
    else
        FCore.UpdateFilters();
    while (SBList.size() < std::max(FCore.ColCount(), 2))
        SBList << nullptr;
    for (int c = 0; c < SBList.size(); ++c) {
        const TColFilter& F = FCore.Filter(c);
        if (c >= FCore.ColCount() || F.Mode == fsNone) {
            delete SBList[c];
            SBList[c] = nullptr;
            continue;
        }
        TPanelButton* B = SBList[c];
        if (!B) {
            B = new TPanelButton(viewport());
            B->setObjectName(QStringLiteral("%1Filter%2").arg(objectName()).arg(c));
            B->setProperty("Tag", 98); // column values, not texts for a language file
            SBList[c] = B;
        }
        if (B->IsPopupOpen())
            continue;
        B->Selection = F.Mode;
        B->SetPopup(true);
        B->WordWrap = false;
        QStringList Items;
        for (int i = 0; i < F.Count(); ++i)
            Items << '"' + DoubleAmpersand(F.ItemCaption(i)) + QStringLiteral("\",-1");
        B->SetCaptionItems(Items);
        for (int i = 0; i < F.Count(); ++i)
            B->SetSelected(i, F.IsSelected(i));
        B->OnClick = [this](TPanelButton* S) { OnPopupClick(S); };
        B->SetCaption(DoubleAmpersand(FCore.FilterCaption(c)));
        B->show();
    }
    WidenForFilterFaces();
    PlaceButtons();
}

void TFStringGrid::WidenForFilterFaces()
{
    // A filter button shows the value chosen ("->Manual") in the header
    // cell: its column has room for each value of the list (up to 300
    // pixels: a longer value would make the column outgrow the screen).
    if (FWidening)
        return;
    QList<QPair<int, int>> Wider;
    for (int c = 0; c < SBList.size() && c < FCore.ColCount(); ++c) {
        TPanelButton* B = SBList[c];
        if (!B || FCore.ColWidths(c) <= 0)
            continue;
        int Need = 0;
        for (int i = 1; i < B->StateCount(); ++i)
            Need = std::max(Need, B->fontMetrics().horizontalAdvance(B->GetCaptionOf(i).trimmed()) + 8);
        Need = std::min(Need, 300);
        if (Need > FCore.ColWidths(c))
            Wider << qMakePair(c, Need);
    }
    if (Wider.isEmpty())
        return;
    FWidening = true;
    for (const auto& [C, W] : Wider)
        FCore.SetColWidths(C, W);
    FWidening = false;
}

void TFStringGrid::OnPopupClick(TPanelButton* Sender)
{
    const int C = SBList.indexOf(Sender);
    if (C < 0)
        return;
    std::vector<bool> Sel;
    for (int i = 0; i < Sender->StateCount(); ++i)
        Sel.push_back(Sender->IsSelected(i));
    if (state() == QAbstractItemView::EditingState)
        closePersistentEditor(currentIndex());
    FCore.SetFilterFlags(C, Sel);
    FCore.ApplyFilters();
    // Refresh the flags the filter changed (entry 0 in a multi choice).
    for (int c = 0; c < SBList.size(); ++c)
        if (SBList[c] && c < FCore.ColCount()) {
            const TColFilter& F = FCore.Filter(c);
            for (int i = 0; i < F.Count(); ++i)
                SBList[c]->SetSelected(i, F.IsSelected(i));
            SBList[c]->SetCaption(DoubleAmpersand(FCore.FilterCaption(c)));
        }
    PlaceButtons();
}

void TFStringGrid::PlaceButtons()
{
    for (int c = 0; c < SBList.size(); ++c) {
        TPanelButton* B = SBList[c];
        if (!B)
            continue;
        if (c >= FCore.ColCount() || FCore.ColWidths(c) <= 0 || FCore.RowCount() < 1) {
            B->hide();
            continue;
        }
        const QRect R = visualRect(FModel->index(0, c));
        B->setGeometry(R.left(), R.top() - 1, R.width(), R.height() + 1);
        B->show();
    }
}

void TFStringGrid::resizeEvent(QResizeEvent* E)
{
    QTableView::resizeEvent(E);
    PlaceButtons();
}

void TFStringGrid::mousePressEvent(QMouseEvent* E)
{
    FDragCol = -1;
    if (ColMoving && E->button() == Qt::LeftButton) {
        const QModelIndex I = indexAt(E->position().toPoint());
        if (I.isValid() && I.row() == 0 && I.column() >= FixedCols()) {
            FDragCol = I.column();
            return;
        }
    }
    // A click keeps the left column where it is.
    FKeepLeft = true;
    QTableView::mousePressEvent(E);
    FKeepLeft = false;
}

void TFStringGrid::mouseReleaseEvent(QMouseEvent* E)
{
    const int From = FDragCol;
    FDragCol = -1;
    if (From < 0) {
        QTableView::mouseReleaseEvent(E);
        return;
    }
    // A fixed column never takes a moved one; outside the columns nothing moves.
    const int To = columnAt(E->position().toPoint().x());
    if (To < FixedCols() || To == From || To >= ColCount())
        return;
    FCore.MoveColumn(From, To);
    if (OnColumnMoved)
        OnColumnMoved(From, To);
}

void TFStringGrid::wheelEvent(QWheelEvent* E)
{
    if (Col() >= ColCount())
        SetRow(Row());
    FKeepLeft = true;
    QTableView::wheelEvent(E);
    FKeepLeft = false;
}

void TFStringGrid::scrollTo(const QModelIndex& Index, ScrollHint Hint)
{
    const int Left = horizontalScrollBar()->value();
    const int Top = verticalScrollBar()->value();
    QTableView::scrollTo(Index, Hint);
    if (FKeepLeft)
        horizontalScrollBar()->setValue(Left);
    // A fixed row is always in view: going to it scrolls no data rows.
    if (Index.isValid() && Index.row() < FixedRows())
        verticalScrollBar()->setValue(Top);
    else
        KeepBelowFixedRows(Index);
}

void TFStringGrid::scrollContentsBy(int Dx, int Dy)
{
    QTableView::scrollContentsBy(Dx, Dy);
    // The scroll moved the fixed rows' pixels with the data: draw them again.
    if (Dy != 0 && FixedRowsHeight() > 0) {
        AlignBelowFixedRows();
        viewport()->update();
    }
    PlaceButtons();
}

void TFStringGrid::updateGeometries()
{
    QTableView::updateGeometries();
    if (AlignBelowFixedRows())
        viewport()->update();
}

bool TFStringGrid::AlignBelowFixedRows()
{
    // At the end of the rows the table puts the last row on the bottom edge,
    // which leaves the row below the fixed ones half covered by them: the
    // rows start at a row's edge instead (all of the last rows still fit).
    QScrollBar* V = verticalScrollBar();
    if (verticalScrollMode() != ScrollPerItem || FixedRowsHeight() <= 0 || V->maximum() <= 0 ||
        V->value() != V->maximum())
        return false;
    const int Offset = verticalHeader()->sectionPosition(verticalHeader()->logicalIndex(V->value()));
    if (Offset < 0 || verticalHeader()->offset() == Offset)
        return false;
    verticalHeader()->setOffset(Offset);
    updateEditorGeometries();
    return true;
}

// ---- fixed rows ---------------------------------------------------------------------

int TFStringGrid::FixedRowsHeight() const
{
    const int F = std::min(FixedRows(), model() ? model()->rowCount(rootIndex()) : 0);
    if (F <= 0)
        return 0;
    return verticalHeader()->sectionPosition(F - 1) + verticalHeader()->sectionSize(F - 1);
}

int TFStringGrid::RowAt(int Y) const
{
    // Within the band of the fixed rows: the fixed row at its own place.
    if (verticalOffset() != 0 && Y >= 0 && Y < FixedRowsHeight())
        for (int r = 0; r < FixedRows(); ++r) {
            const int T = verticalHeader()->sectionPosition(r), H = verticalHeader()->sectionSize(r);
            if (H > 0 && Y >= T && Y < T + H)
                return r;
        }
    return rowAt(Y);
}

QRect TFStringGrid::visualRect(const QModelIndex& Index) const
{
    QRect R = QTableView::visualRect(Index);
    // A fixed row stands where it stands with the view scrolled to the top.
    if (Index.isValid() && Index.row() < FixedRows() && !R.isEmpty())
        R.translate(0, verticalOffset());
    return R;
}

QModelIndex TFStringGrid::indexAt(const QPoint& P) const
{
    if (verticalOffset() == 0 || P.y() < 0 || P.y() >= FixedRowsHeight())
        return QTableView::indexAt(P);
    const int R = RowAt(P.y()), C = columnAt(P.x());
    return R >= 0 && C >= 0 ? model()->index(R, C, rootIndex()) : QModelIndex();
}

void TFStringGrid::KeepBelowFixedRows(const QModelIndex& Index)
{
    const int B = FixedRowsHeight();
    if (!Index.isValid() || B <= 0)
        return;
    // Scrolled to the top line of the viewport, the row lies under the fixed
    // rows: up by a row (or the pixels it is covered by) until it comes out.
    QScrollBar* V = verticalScrollBar();
    for (int i = 0; i < 64 && V->value() > V->minimum(); ++i) {
        const QRect R = QTableView::visualRect(Index);
        if (R.isEmpty() || R.top() >= B)
            break;
        V->setValue(verticalScrollMode() == ScrollPerItem ? V->value() - 1 : V->value() - (B - R.top()));
    }
}

void TFStringGrid::paintEvent(QPaintEvent* E)
{
    QTableView::paintEvent(E);
    if (verticalOffset() == 0 || FixedRowsHeight() <= 0)
        return;
    QPainter P(viewport());
    PaintFixedRows(P);
}

void TFStringGrid::PaintFixedRows(QPainter& P)
{
    // As the table paints its cells: the background, each cell in its rect
    // without the grid line, then the grid lines right and below each cell.
    const int B = FixedRowsHeight();
    const int Right = std::min(viewport()->width(), horizontalHeader()->length() - horizontalOffset());
    P.fillRect(QRect(0, 0, viewport()->width(), B), viewport()->palette().brush(viewport()->backgroundRole()));
    QStyleOptionViewItem Opt;
    initViewItemOption(&Opt);
    const int Grid = showGrid() ? 1 : 0;
    const int F = std::min(FixedRows(), model()->rowCount(rootIndex()));
    for (int r = 0; r < F; ++r) {
        const int Top = verticalHeader()->sectionPosition(r), H = verticalHeader()->sectionSize(r);
        if (H <= 0)
            continue;
        for (int c = 0; c < model()->columnCount(rootIndex()); ++c) {
            const int X = columnViewportPosition(c), W = columnWidth(c);
            if (isColumnHidden(c) || W <= 0 || X + W <= 0 || X >= viewport()->width())
                continue;
            const QModelIndex I = model()->index(r, c, rootIndex());
            QStyleOptionViewItem O = Opt;
            O.rect = QRect(X, Top, W - Grid, H - Grid);
            O.index = I;
            if (selectionModel() && selectionModel()->isSelected(I))
                O.state |= QStyle::State_Selected;
            P.save();
            P.setClipRect(O.rect);
            itemDelegateForIndex(I)->paint(&P, O, I);
            P.restore();
        }
        if (Grid) {
            const QColor Line = QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &Opt, this)));
            P.setPen(QPen(Line, 1, gridStyle()));
            P.drawLine(0, Top + H - 1, Right - 1, Top + H - 1);
        }
    }
    if (Grid) {
        const QColor Line = QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &Opt, this)));
        P.setPen(QPen(Line, 1, gridStyle()));
        for (int c = 0; c < model()->columnCount(rootIndex()); ++c) {
            const int X = columnViewportPosition(c), W = columnWidth(c);
            if (isColumnHidden(c) || W <= 0 || X + W <= 0 || X >= viewport()->width())
                continue;
            P.drawLine(X + W - 1, 0, X + W - 1, B - 1);
        }
    }
}

void TFStringGrid::UpdateFixedRows()
{
    if (verticalOffset() != 0 && FixedRowsHeight() > 0)
        viewport()->update(0, 0, viewport()->width(), FixedRowsHeight());
}

void TFStringGrid::selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected)
{
    QTableView::selectionChanged(Selected, Deselected);
    UpdateFixedRows();
}

void TFStringGrid::currentChanged(const QModelIndex& Current, const QModelIndex& Previous)
{
    QTableView::currentChanged(Current, Previous);
    UpdateFixedRows();
}

// ---- current row and selection ----------------------------------------------------

int TFStringGrid::Row() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

int TFStringGrid::Col() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void TFStringGrid::SetRow(int ARow)
{
    if (ARow < 0 || ARow >= RowCount())
        return;
    const int C = std::max(Col(), FCore.FixedCols());
    const QModelIndex I = FModel->index(ARow, std::min(C, ColCount() - 1));
    setCurrentIndex(I);
    // Also when it was current already and has been scrolled away since.
    FKeepLeft = true;
    scrollTo(I);
    FKeepLeft = false;
}

std::vector<int> TFStringGrid::SelectedRows() const
{
    std::vector<int> Rows;
    if (selectionModel())
        for (const QModelIndex& I : selectionModel()->selectedIndexes())
            Rows.push_back(I.row());
    if (Rows.empty() && Row() >= 0)
        Rows.push_back(Row());
    std::sort(Rows.begin(), Rows.end());
    Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
    return Rows;
}

void TFStringGrid::WidenSelection(int AFromCol, int AToCol)
{
    AFromCol = std::max(AFromCol, 0);
    AToCol = std::min(AToCol, ColCount() - 1);
    if (!selectionModel() || AFromCol > AToCol)
        return;
    QItemSelection Sel;
    const std::vector<int> Rows = SelectedRows();
    for (size_t i = 0; i < Rows.size();) {
        size_t j = i;
        while (j + 1 < Rows.size() && Rows[j + 1] == Rows[j] + 1)
            ++j;
        if (Rows[i] >= 0 && Rows[j] < RowCount())
            Sel.select(FModel->index(Rows[i], AFromCol), FModel->index(Rows[j], AToCol));
        i = j + 1;
    }
    if (!Sel.isEmpty())
        selectionModel()->select(Sel, QItemSelectionModel::ClearAndSelect);
}

void TFStringGrid::DeleteSelectedRows()
{
    const int Cur = Row();
    FCore.DeleteRowList(SelectedRows());
    SetRow(std::min(std::max(Cur, 1), RowCount() - 1));
}

void TFStringGrid::First()
{
    SetRow(1);
}

void TFStringGrid::Last()
{
    SetRow(RowCount() - 1);
}

void TFStringGrid::Next()
{
    if (Row() < RowCount() - 1)
        SetRow(Row() + 1);
}

void TFStringGrid::Prior()
{
    if (Row() > 1)
        SetRow(Row() - 1);
}

void TFStringGrid::Insert()
{
    const int At = std::max(Row(), 0) + 1;
    FCore.InsertRow(At);
    SetRow(At);
    FCore.SetModified(true);
}

void TFStringGrid::Delete()
{
    const int R = Row();
    if (R < 1)
        return;
    FCore.DeleteRowList({R});
    SetRow(std::min(R, RowCount() - 1));
    FCore.SetModified(true);
}

void TFStringGrid::SelectAll()
{
    if (RowCount() < 2)
        return;
    selectionModel()->select(QItemSelection(FModel->index(1, 0), FModel->index(RowCount() - 1, ColCount() - 1)),
                             QItemSelectionModel::ClearAndSelect);
}

void TFStringGrid::Copy()
{
    QString S;
    for (int R : SelectedRows())
        S += FCore.VisibleRowCommaText(R) + '\n';
    QApplication::clipboard()->setText(S);
}

void TFStringGrid::Cut()
{
    // Every row that went to the clipboard leaves the grid.
    Copy();
    const std::vector<int> Rows = SelectedRows();
    if (Rows.empty())
        return;
    const int Cur = Row();
    FCore.DeleteRowList(Rows);
    SetRow(std::min(std::max(Cur, 1), RowCount() - 1));
}

void TFStringGrid::Paste()
{
    const QString T = QApplication::clipboard()->text();
    if (T.isEmpty())
        return;
    const int At = std::max(Row(), 1);
    const int N = FCore.PasteText(T, At);
    if (N > 0)
        SetRow(At + N);
}

QString TFStringGrid::FileFilter(bool ForSave) const
{
    QString F = QStringLiteral("Comma Separated Values(*.csv)|*.csv|All files (*.*)|*.*");
    const QString Ext = QFileInfo(FCore.FileName()).suffix();
    if (!Ext.isEmpty() && Ext.compare(QStringLiteral("csv"), Qt::CaseInsensitive) != 0) {
        const QString E = '.' + Ext;
        F = (ForSave ? QStringLiteral("*%1|*%1|") : QStringLiteral("(*%1)|*%1|")).arg(E) + F;
    }
    return F;
}

void TFStringGrid::Load(bool PromptIt)
{
    QString Name = FCore.FileName();
    if (QFileInfo(Name).suffix().isEmpty())
        Name += QStringLiteral(".csv");
    if (PromptIt) {
        if (!jx::platform::UiServices().OpenFileName(SLoadStringGrid, FileFilter(false),
                                                     QFileInfo(Name).path(), Name))
            return;
        FCore.SetFileName(Name);
    }
    if (FCore.LoadAsCSV(Name, FCore.ListSeparator(), false))
        FCore.SetModified(false);
}

void TFStringGrid::Save()
{
    QString Name = FCore.FileName();
    if (QFileInfo(Name).suffix().isEmpty())
        Name += QStringLiteral(".csv");
    // A cancelled dialog leaves the data unsaved: Modified stays as it is.
    if (!jx::platform::UiServices().SaveFileName(SSaveStringGrid, FileFilter(true), QFileInfo(Name).path(), Name))
        return;
    FCore.SetFileName(Name);
    FCore.SaveAsCSV(Name, FCore.ListSeparator(), false, false, true);
}

bool TFStringGrid::DefineColumns()
{
    // One chooser for every grid, created on first use.
    static QPointer<TDefineColForm> Form;
    if (!Form)
        Form = new TDefineColForm(nullptr);
    Form->SetStringGrid(this);
    Form->cbDefault->setVisible(!IniFileName.isEmpty());
    ModalResult = Form->exec();
    if (ModalResult != 1)
        return false;
    if (!IniFileName.isEmpty() && Form->cbDefault->isChecked())
        StoreDefaultColWidths();
    return true;
}

} // namespace jx::touchui

#include "platform/IniFile.h"

namespace jx::touchui {

void TFStringGrid::LoadDefaultColWidths()
{
    if (IniFileName.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(IniFileName);
    const QString S = Ini.ReadString(Name(), QStringLiteral("ColWidths"), QString());
    if (S.isEmpty())
        return;
    FCore.SetColWidthsText(S);
    AdjustWidths(true, true);
}

bool TFStringGrid::StoreDefaultColWidths()
{
    if (IniFileName.isEmpty())
        return false;
    jx::platform::TMemIniFile Ini(IniFileName);
    // Enclosed in quotes, as the reader strips one pair.
    Ini.WriteString(Name(), QStringLiteral("ColWidths"), '"' + FCore.ColWidthsText() + '"');
    return Ini.UpdateFile();
}

} // namespace jx::touchui
