/*
 * Edits the limits of one field of the sequence grid: a list of quantities, each with a value,
 * tolerances and actions. The cursor of sgSeq picks the field; XMLToData loads its Limit nodes
 * into two grids, sgAttention for the Att_ attributes and sgFailure for the Fail_ ones, and
 * DataToXML writes them back. Quantity, value and relative mark are shared, and SetGridValues
 * copies them from the active grid to the other. DispLimiters draws its preview from the document
 * and not from the grids, so changes must be written before it runs. Both grids must keep the same
 * number of rows.
 */
#include "sequence/ui/JXLimits.h"

#include "document/XMLGridType.h"
#include "document/XMLQVBase.h"
#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "platform/DelphiFormat.h"
#include "platform/UiServices.h"
#include "touchui/AscEdit.h"
#include "touchui/ControlSet.h"
#include "touchui/FChart.h"
#include "touchui/NumEdit.h"
#include "foundation/ui/ContextHelp.h"
#include "platform/ui/WindowPlacement.h"

#include <QAreaSeries>
#include <QChart>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QResizeEvent>
#include <QScreen>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace jx::sequence::ui {

namespace JXConsts = jx::foundation::JXConsts;
using jx::foundation::SIStrToFloat;
using jx::foundation::UnitStrToFloatVal;
using jx::touchui::TFStringGrid;
using jx::touchui::TPanelButton;

namespace {

// In the order of the lc columns, since InitGrid puts Headers[c] into column c. EditLimit trims
// the padding when it uses a header as the title of an edit.
const char* const Headers[TJXLimit::lcCount] = {" MeasItem          ", " Value ", "  Rel ", " MinTol ", " MaxTol ",
                                                 " Action                              "};

QString Attr(pugi::xml_node N, const char* AName)
{
    // For a missing attribute pugixml returns an empty value, so it reads like an empty one. Where
    // the difference counts, as with SIValue and MeasItemIdx, the callers test the attribute
    // itself.
    return jx::document::FromDom(N.attribute(AName).value());
}

void SetAttr(pugi::xml_node N, const char* AName, const QString& AValue)
{
    pugi::xml_attribute A = N.attribute(AName);
    // Setting a value on a missing attribute does nothing in pugixml, so it is appended first; an
    // existing one keeps its place in the node.
    if (!A)
        A = N.append_attribute(AName);
    A.set_value(jx::document::ToDom(AValue).c_str());
}

// A value cell as a number (0 when blank or unreadable).
double CellValue(const QString& AText) { return UnitStrToFloatVal(AText, QString()); }

// A relative tolerance cell ("-5 %") as its number.
bool ReadPercent(const QString& AText, double& AValue)
{
    // "-5 %" loses its percent sign, then the blank before it, and reads as -5. A text without the
    // sign is read as well.
    QString S = AText.trimmed();
    if (S.endsWith(u'%'))
        S.chop(1);
    return SIStrToFloat(S.trimmed(), AValue);
}

// General format with two significant digits.
QString TwoDigits(double AValue)
{
    QString S = QString::number(AValue, 'g', 2);
    // Qt writes 1234 as "1.2e+03", which becomes "1.2E03"; 0.00001234 becomes "1.2E-05".
    S.replace(QLatin1String("e+"), QLatin1String("E")).replace(QLatin1String("e-"), QLatin1String("E-"));
    return S;
}

} // namespace

QString TolPlainNumber(const QString& AText)
{
    double V = 0;
    QString Unit;
    // A blank or unreadable cell gives an empty text and not "0", so that DataToXML stores no
    // tolerance in place of a tolerance of zero. The unit is read only to be dropped.
    if (AText.trimmed().isEmpty() || !jx::foundation::SIStrToFloatUnit(AText.trimmed(), V, Unit))
        return QString();
    return jx::platform::FloatToStr(V);
}

// Builds the two grids and their buttons, but loads no limits; that is left to XMLToData. The tabs
// come before the connection to currentChanged and the grids before SetWidths, because the code
// behind these reads both grids.
TJXLimit::TJXLimit(QWidget* AOwner, TFStringGrid* AsgSeq, jx::document::TQVXML* ADoc, const ILimitCatalog& ACatalog)
    : QDialog(AOwner), sgSeq(AsgSeq), JXDoc(ADoc), FCatalog(ACatalog)
{
    setObjectName(QStringLiteral("JXLimit"));
    setWindowTitle(QStringLiteral("Edit Tolerance Conditions for PASS and ATTENTION (Limits)"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto* L = new QVBoxLayout(this);
    lbSeqInfo = new QLabel(QStringLiteral("Actual Limit Row: "), this);
    lbSeqInfo->setObjectName(QStringLiteral("lbSeqInfo"));
    L->addWidget(lbSeqInfo);

    auto* Mid = new QHBoxLayout;
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::West);
    // The grid is handed back through the reference parameter, so sgAttention and sgFailure are
    // set by the two calls below.
    auto MakeTab = [&](const char* AName, const char* ACaption, TFStringGrid*& AGrid, const char* AGridName) {
        auto* T = new QWidget(PageControl1);
        T->setObjectName(QString::fromLatin1(AName));
        auto* TL = new QVBoxLayout(T);
        TL->setContentsMargins(0, 0, 0, 0);
        AGrid = new TFStringGrid(T);
        AGrid->setObjectName(QString::fromLatin1(AGridName));
        AGrid->SetName(QString::fromLatin1(AGridName));
        TL->addWidget(AGrid);
        PageControl1->addTab(T, QString::fromLatin1(ACaption));
        return T;
    };
    tbAttention = MakeTab("tbAttention", "PASS", sgAttention, "sgAttention");
    tbFailure = MakeTab("tbFailure", "ATTENTION", sgFailure, "sgFailure");
    // Changing the tab copies the shared columns of the tab that was shown.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int AIndex) {
        // FActiveTab still names the tab being left, so the copy goes from its grid to the one now
        // shown. After the switch the second call copies nothing and only sets the Relative button
        // for the new grid's row.
        SetGridValues(true);
        FActiveTab = AIndex;
        SetGridValues(false);
    });
    Mid->addWidget(PageControl1, 3);

    FChart1 = new QChartView(this);
    FChart1->setObjectName(QStringLiteral("FChart1"));
    FChart1->chart()->setTitle(QStringLiteral("Preview"));
    FChart1->chart()->legend()->hide();
    Mid->addWidget(FChart1, 2);
    L->addLayout(Mid, 1);

    auto* Legend = new QLabel(QStringLiteral("FAIL = All points located outside the PASS resp. ATTENTION limits"), this);
    L->addWidget(Legend);
    auto* Bottom = new QHBoxLayout;
    // Captures Bottom by reference, so after Bottom is replaced further down, the same lambda
    // fills the second row of buttons.
    auto MakeButton = [&](const char* AName, const char* ACaption) {
        auto* B = new TPanelButton(this);
        B->setObjectName(QString::fromLatin1(AName));
        B->SetCaption(QString::fromLatin1(ACaption));
        B->setMinimumSize(80, 36);
        Bottom->addWidget(B);
        return B;
    };
    bnAdd = MakeButton("bnAdd", "Add");
    bnDelete = MakeButton("bnDelete", "Delete");
    bnRelative = MakeButton("bnRelative", "Relative to Reference");
    // The two states carry the same text; they differ only in the number, which bnRelativeClick
    // reads as 0 absolute and 1 relative.
    bnRelative->AddState(QStringLiteral("Relative to Reference"), -1);
    bnRelative->AddState(QStringLiteral("Relative to Reference"), -1);
    bnRelative->SetStateMax(1);
    bnRelative->setMinimumWidth(QFontMetrics(bnRelative->font()).horizontalAdvance(bnRelative->Caption()) + 16);
    bnApplyToAll = MakeButton("bnApplyToAll", "Apply to all");
    bnEditLimit = MakeButton("bnEditLimit", "Edit");
    Bottom->addStretch(1);
    L->addLayout(Bottom);
    Bottom = new QHBoxLayout;
    bnPrev = MakeButton("bnPrev", "Previous");
    bnNext = MakeButton("bnNext", "Next");
    bnHelp = MakeButton("bnHelp", "Help");
    Bottom->addStretch(1);
    bnOk = MakeButton("bnOk", "OK");
    bnCancel = MakeButton("bnCancel", "Cancel");
    L->addLayout(Bottom);

    bnAdd->OnClick = [this](TPanelButton*) { bnAddClick(); };
    bnDelete->OnClick = [this](TPanelButton*) { bnDeleteClick(); };
    // The button has already changed its state.
    bnRelative->OnClick = [this](TPanelButton*) {
        // The state is flipped before bnRelativeClick runs, because that method takes the state it
        // finds as the mode to change to.
        bnRelative->SetState(1 - bnRelative->State());
        bnRelativeClick();
    };
    bnApplyToAll->OnClick = [this](TPanelButton*) { bnApplyToAllClick(); };
    bnEditLimit->OnClick = [this](TPanelButton*) { bnEditLimitClick(); };
    bnPrev->OnClick = [this](TPanelButton*) { bnPrevClick(); };
    bnNext->OnClick = [this](TPanelButton*) { bnNextClick(); };
    bnHelp->OnClick = [](TPanelButton*) {
        jx::foundation::ShowContextHelp(3);
    };
    // OK and Cancel only end the dialog with their result. Changes made in between have already
    // gone into the nodes through MeasValClick, bnEditLimitClick or Navigate.
    bnOk->OnClick = [this](TPanelButton*) { done(jx::platform::mrOk); };
    bnCancel->OnClick = [this](TPanelButton*) { done(jx::platform::mrCancel); };

    // A hidden table that DispLimiters fills with the numbers behind the preview chart.
    sgData = new TFStringGrid(this);
    sgData->setObjectName(QStringLiteral("sgData"));
    sgData->hide();

    // A single click stores and redraws through MeasValClick; a double click opens the editor for
    // the cell.
    for (TFStringGrid* G : {sgAttention, sgFailure}) {
        InitGrid(G);
        connect(G, &QAbstractItemView::clicked, this, [this](const QModelIndex&) { MeasValClick(); });
        connect(G, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { bnEditLimitClick(); });
    }
    bnRelative->SetState(1);
    SetWidths();
    // The editor's design size is 900 x 420; on the instrument's 800 x 600
    // screen it takes the screen's width, its buttons in two rows.
    resize(790, 460);
    setFixedSize(size());
}

TJXLimit::~TJXLimit() = default;

std::vector<TPanelButton*>& TJXLimit::Buttons(TFStringGrid* AGrid)
{
    // Entry i of a list belongs to grid row i + 1, as row 0 is the header. Whatever adds or
    // removes a row must keep the list in step.
    return AGrid == sgAttention ? FAttButtons : FFailButtons;
}

const std::vector<TPanelButton*>& TJXLimit::Buttons(TFStringGrid* AGrid) const
{
    return AGrid == sgAttention ? FAttButtons : FFailButtons;
}

void TJXLimit::InitGrid(TFStringGrid* AGrid)
{
    // One header row and one data row are the least a grid has; DeleteRow clears the last data row
    // instead of removing it.
    AGrid->SetRowCount(2);
    AGrid->SetColCount(lcCount);
    AGrid->SetFixedRows(1);
    AGrid->SetFixedCols(1);
    for (int c = 0; c < lcCount; ++c)
        AGrid->SetCells(c, 0, QString::fromLatin1(Headers[c]));
    // The first data row exists from the start, so its button is made here and not by bnAddClick.
    AddButtonRow(AGrid, 0);
}

// Lays a popup button over the quantity cell of the next row without one. The grid row must exist
// before the call, since the row number follows from the length of the button list. AState is the
// catalogue entry to propose.
void TJXLimit::AddButtonRow(TFStringGrid* AGrid, int AState)
{
    auto* B = new TPanelButton(AGrid->viewport());
    B->setObjectName(QStringLiteral("pbMeasItem"));
    for (int i = 0; i < FCatalog.Count(); ++i)
        B->AddState(FCatalog.Caption(i), -1);
    B->SetStateMin(0);
    B->SetStateMax(std::max(0, FCatalog.Count() - 1));
    B->PopupStateMin = 0;
    B->PopupStateMax = std::max(0, FCatalog.Count() - 1);
    B->SetPopup(true);
    B->WordWrap = false;
    // The list of quantities as wide as its longest caption ("Ambient
    // Temperature", "Temperature Correction"), not as the narrow cell.
    int Widest = 0;
    for (int i = 0; i < FCatalog.Count(); ++i)
        Widest = std::max(Widest, B->fontMetrics().horizontalAdvance(FCatalog.Caption(i).trimmed()));
    B->PopupWidth = std::max(AGrid->columnWidth(lcItem), Widest + 16);
    B->OnClick = [this](TPanelButton*) { MeasValClick(); };
    Buttons(AGrid).push_back(B);
    const int Row = int(Buttons(AGrid).size());
    if (FCatalog.Count() > 0) {
        // Clamped so that a row number beyond the catalogue proposes its last entry: with 5
        // entries, 7 becomes 4. The test for an empty catalogue is needed, as std::clamp must not
        // get an upper bound below the lower one.
        B->SetState(std::clamp(AState, 0, FCatalog.Count() - 1));
        AGrid->SetCells(lcItem, Row, B->Caption());
    }
    B->show();
    PlaceButtons(AGrid);
}

// The buttons are free widgets over the viewport and not part of the cells, so they have to be
// placed again after each change of rows, widths or dialog size.
void TJXLimit::PlaceButtons(TFStringGrid* AGrid)
{
    const auto& Bs = Buttons(AGrid);
    for (int i = 0; i < int(Bs.size()); ++i) {
        const QRect R = AGrid->visualRect(AGrid->Model().index(i + 1, lcItem));
        // For a cell without a valid rectangle the button gets a default place in the top left
        // corner, 24 pixels high.
        Bs[size_t(i)]->setGeometry(R.isValid() ? R : QRect(0, 0, AGrid->ColWidths(lcItem), 24));
    }
}

void TJXLimit::resizeEvent(QResizeEvent* E)
{
    QDialog::resizeEvent(E);
    // The base class has to lay out the dialog first, so that the cell rectangles are read from
    // the new geometry.
    PlaceButtons(sgAttention);
    PlaceButtons(sgFailure);
}

TPanelButton* TJXLimit::ItemButton(TFStringGrid* AGrid, int ARow) const
{
    const auto& Bs = Buttons(AGrid);
    // The header row and rows without a button give nullptr, which the callers test for.
    return ARow >= 1 && ARow <= int(Bs.size()) ? Bs[size_t(ARow - 1)] : nullptr;
}

QString TJXLimit::ItemCaption(TFStringGrid* AGrid, int ARow) const
{
    TPanelButton* B = ItemButton(AGrid, ARow);
    return B ? B->Caption() : QString();
}

int TJXLimit::CatalogIndexOfRow(TFStringGrid* AGrid, int ARow) const
{
    // Found by comparing the caption exactly. The result is -1 for a row without a button as well
    // as for a caption that is not in the catalogue.
    const QString C = ItemCaption(AGrid, ARow);
    for (int i = 0; i < FCatalog.Count(); ++i)
        if (FCatalog.Caption(i) == C)
            return i;
    return -1;
}

void TJXLimit::ChooseItem(TFStringGrid* AGrid, int ARow, int AIndex)
{
    if (TPanelButton* B = ItemButton(AGrid, ARow)) {
        B->SetState(AIndex);
        AGrid->SetCells(lcItem, ARow, B->Caption());
        // SetGridValues works on the current row of the active grid, so the cursor has to stand on
        // the changed row before MeasValClick copies and stores it.
        AGrid->setCurrentIndex(AGrid->Model().index(ARow, lcItem));
        MeasValClick();
    }
}

// Gives both grids the same column widths, so that the columns do not jump when the tab changes.
// It reads both grids and all their buttons, so it has to run after rows are added or captions
// change.
void TJXLimit::SetWidths()
{
    for (TFStringGrid* G : {sgAttention, sgFailure})
        G->AdjustWidths(true, true);
    // The quantity column holds its button: room for the longest caption
    // the button can show once chosen ("Insulation Temperature").
    int Widest = 0;
    for (TFStringGrid* G : {sgAttention, sgFailure})
        for (TPanelButton* B : Buttons(G))
            for (int i = 0; i < B->StateCount(); ++i)
                Widest = std::max(Widest, B->fontMetrics().horizontalAdvance(B->GetCaptionOf(i).trimmed()));
    // Both grids get the wider of the two widths.
    for (int c = 0; c < lcCount; ++c) {
        int W = std::max(sgAttention->ColWidths(c), sgFailure->ColWidths(c));
        // A quantity column of width 0 is left as it is. Otherwise it gets the widest caption plus
        // 12 pixels, even if that caption is not chosen at present.
        if (c == lcItem && W > 0 && Widest > 0)
            W = std::max(W, Widest + 12);
        sgAttention->SetColWidths(c, W);
        sgFailure->SetColWidths(c, W);
    }
    for (TFStringGrid* G : {sgAttention, sgFailure}) {
        // Has to come before PlaceButtons: setGeometry keeps within a widget's fixed width, so the
        // old width would otherwise win over the new cell.
        for (TPanelButton* B : Buttons(G))
            B->setFixedWidth(std::max(20, G->ColWidths(lcItem)));
        PlaceButtons(G);
    }
}

// FActiveTab is used and not the tab control's own index, because that index has already changed
// when currentChanged arrives and the old grid is still needed.
TFStringGrid* TJXLimit::ActiveGrid() const { return FActiveTab == 1 ? sgFailure : sgAttention; }
TFStringGrid* TJXLimit::PassiveGrid() const { return FActiveTab == 1 ? sgAttention : sgFailure; }

QString TJXLimit::GetConnection() const
{
    const int C = sgSeq->Col(), R = sgSeq->Row();
    // With IsZavra the connection is the column's header in row 0 and the same for the whole
    // column; otherwise it is the text of the cell under the cursor.
    return FCatalog.IsZavra() ? sgSeq->Cells(C, 0) : sgSeq->Cells(C, R);
}

pugi::xml_node TJXLimit::CursorRowNode() const
{
    // Without a document the node is empty, and DataToXML then returns without writing.
    return JXDoc ? JXDoc->JX().Sequence().Grid().GetRowNode(sgSeq->Row()) : pugi::xml_node();
}

std::vector<pugi::xml_node> TJXLimit::FieldLimits(pugi::xml_node ANode, const QString& AConnStr) const
{
    return JXDoc ? JXDoc->JX().Sequence().FindLimits(ANode, AConnStr) : std::vector<pugi::xml_node>();
}

// Replaces the contents of both grids by the limits of one field. The sequence grid is reloaded
// first, as its cells supply the info line; then the rows are cut down to one, grown to the number
// of nodes and filled.
void TJXLimit::XMLToData(pugi::xml_node ANode, const QString& AConnStr)
{
    if (OnReloadSeqGrid)
        OnReloadSeqGrid();
    const int R = sgSeq->Row(), C = sgSeq->Col();
    QStringList Parts;
    if (FCatalog.IsZavra())
        Parts << sgSeq->Cells(0, R) << sgSeq->Cells(1, R) << sgSeq->Cells(2, R) << sgSeq->Cells(3, R) << AConnStr
              << sgSeq->Cells(C, R);
    else
        Parts << sgSeq->Cells(0, R) << sgSeq->Cells(3, R) << AConnStr;
    lbSeqInfo->setText(jx::touchui::DoubleAmpersand(QStringLiteral("Actual Limit Row: ") + Parts.join(QStringLiteral(", "))));

    for (TFStringGrid* G : {sgAttention, sgFailure})
        for (int r = 1; r < G->RowCount(); ++r)
            for (int c = 1; c <= 4; ++c)
                G->SetCells(c, r, QString());
    // Rows go from the end and from both grids together, so that row r keeps meaning the same
    // limit in both.
    while (sgAttention->RowCount() > 2) {
        DeleteRow(sgAttention, sgAttention->RowCount() - 1);
        DeleteRow(sgFailure, sgFailure->RowCount() - 1);
    }
    // The remaining row also loses its action text here, which the loop above leaves out.
    for (TFStringGrid* G : {sgAttention, sgFailure})
        for (int c = 1; c < lcCount; ++c)
            G->SetCells(c, 1, QString());

    const std::vector<pugi::xml_node> Nodes = FieldLimits(ANode, AConnStr);
    // bnAddClick disables bnAdd once there is a row for each catalogue entry, and this ends the
    // loop. With 3 entries it stops at RowCount 4, the header included.
    while (sgAttention->RowCount() - 1 < int(Nodes.size()) && bnAdd->isEnabled())
        bnAddClick();
    // Never goes beyond the rows that were really made.
    const int N = std::min(int(Nodes.size()), sgAttention->RowCount() - 1);
    for (int i = 0; i < N; ++i) {
        const pugi::xml_node L = Nodes[size_t(i)];
        const int Row = i + 1;
        QString Item = Attr(L, "MeasItem").trimmed();
        if (FCatalog.IndexOf(Item) < 0 && FCatalog.Count() > 0) {
            // An item not in the catalogue: by its index when the node has
            // one, the first entry without.
            if (L.attribute("MeasItemIdx")) {
                bool Ok = false;
                // An index that does not read or lies outside the catalogue leaves the item's own
                // text in place.
                const int Idx = Attr(L, "MeasItemIdx").trimmed().toInt(&Ok);
                if (Ok && Idx >= 0 && Idx < FCatalog.Count())
                    Item = FCatalog.Caption(Idx);
            } else {
                Item = FCatalog.Caption(0);
            }
        }
        for (TFStringGrid* G : {sgAttention, sgFailure}) {
            TPanelButton* B = ItemButton(G, Row);
            // The button is switched only when it knows the item; the cell gets the text in any
            // case.
            const int State = B ? B->GetIndexOf(Item, true) : -1;
            if (B && State >= 0)
                B->SetState(State);
            G->SetCells(lcItem, Row, Item);
        }
        QString Value;
        // SIValue takes precedence over the Value text and is formatted anew for the quantity; one
        // that does not read counts as 0. Nodes without it show their Value text unchanged.
        if (L.attribute("SIValue")) {
            double V = 0;
            if (!SIStrToFloat(Attr(L, "SIValue"), V))
                V = 0;
            Value = FCatalog.ValueText(Item, V);
        } else {
            Value = Attr(L, "Value");
        }
        // A missing or unreadable mark converts to 0 and so means absolute.
        const bool Rel = Attr(L, "IsRel").trimmed().toInt() != 0;
        for (TFStringGrid* G : {sgAttention, sgFailure}) {
            G->SetCells(lcValue, Row, Value);
            G->SetCells(lcRel, Row, Rel ? QStringLiteral("Y") : QStringLiteral("N"));
        }
        // The stored tolerance is a bare number whose meaning depends on IsRel: -5 shows as "-5 %"
        // when relative, and as a value in the quantity's unit when not. One that does not read
        // leaves the cell blank.
        auto Tol = [&](const char* AName) {
            double V = 0;
            if (!SIStrToFloat(Attr(L, AName), V))
                return QString();
            return Rel ? jx::platform::FloatToStr(V) + QStringLiteral(" %") : FCatalog.ValueText(Item, V);
        };
        sgAttention->SetCells(lcMinTol, Row, Tol("Att_MinTol"));
        sgAttention->SetCells(lcMaxTol, Row, Tol("Att_MaxTol"));
        sgAttention->SetCells(lcAction, Row, Attr(L, "Att_Action"));
        sgFailure->SetCells(lcMinTol, Row, Tol("Fail_MinTol"));
        sgFailure->SetCells(lcMaxTol, Row, Tol("Fail_MaxTol"));
        sgFailure->SetCells(lcAction, Row, Attr(L, "Fail_Action"));
    }
    SetWidths();
    // Copies nothing, as both grids have just been filled alike; it sets the Relative button to
    // suit the current row.
    SetGridValues(false);
}

// Writes the rows back by position: the first stored row goes into the field's first Limit node
// and so on. Missing nodes are appended and surplus ones removed. The shared columns are taken
// from sgAttention, so the caller has to bring the grids into line first when the other tab is
// active.
void TJXLimit::DataToXML(pugi::xml_node ANode, const QString& AConnStr)
{
    if (!ANode)
        return;
    std::vector<pugi::xml_node> Nodes = FieldLimits(ANode, AConnStr);
    const QStringList Conns = JXConsts::SConnectionStrings();
    size_t Stored = 0;
    for (int r = 1; r < sgAttention->RowCount() && r < sgFailure->RowCount(); ++r) {
        // A value present in only one grid is taken over by the other, so a row is left out only
        // when neither has one.
        if (sgAttention->Cells(lcValue, r).trimmed().isEmpty())
            sgAttention->SetCells(lcValue, r, sgFailure->Cells(lcValue, r));
        if (sgFailure->Cells(lcValue, r).trimmed().isEmpty())
            sgFailure->SetCells(lcValue, r, sgAttention->Cells(lcValue, r));
        const QString Value = sgAttention->Cells(lcValue, r);
        if (Value.isEmpty())
            continue;
        // The button's caption is what the operator sees and goes before the cell text, which
        // serves only when there is no caption.
        const QString Item = ItemCaption(sgAttention, r).isEmpty() ? sgAttention->Cells(lcItem, r)
                                                                    : ItemCaption(sgAttention, r);
        double SI = 0;
        const bool HasSI = SIStrToFloat(Value, SI);
        pugi::xml_node L;
        if (Stored < Nodes.size()) {
            L = Nodes[Stored];
        } else {
            // A new node gets its attributes in the documented order.
            L = ANode.append_child("Limit");
            for (const char* N : {"Connection", "MeasItem", "Value", "IsRel", "Att_MinTol", "Att_MaxTol", "Att_Action",
                                  "Fail_MinTol", "Fail_MaxTol", "Fail_Action", "ConnectionIdx", "MeasItemIdx"})
                L.append_attribute(N);
            if (HasSI)
                L.append_attribute("SIValue");
        }
        // Counts written rows and not grid rows, so skipped rows leave no gap: with rows 1 and 3
        // filled and row 2 blank, they go into nodes 0 and 1.
        ++Stored;
        SetAttr(L, "Connection", AConnStr);
        SetAttr(L, "MeasItem", Item);
        SetAttr(L, "Value", Value);
        SetAttr(L, "IsRel", sgAttention->Cells(lcRel, r).trimmed() == QLatin1String("Y") ? QStringLiteral("1")
                                                                                          : QStringLiteral("0"));
        // Only the number is stored, without percent sign or unit; IsRel tells later how to read
        // it.
        SetAttr(L, "Att_MinTol", TolPlainNumber(sgAttention->Cells(lcMinTol, r)));
        SetAttr(L, "Att_MaxTol", TolPlainNumber(sgAttention->Cells(lcMaxTol, r)));
        SetAttr(L, "Att_Action", sgAttention->Cells(lcAction, r));
        SetAttr(L, "Fail_MinTol", TolPlainNumber(sgFailure->Cells(lcMinTol, r)));
        SetAttr(L, "Fail_MaxTol", TolPlainNumber(sgFailure->Cells(lcMaxTol, r)));
        SetAttr(L, "Fail_Action", sgFailure->Cells(lcAction, r));
        // indexOf gives -1 for a connection that is not in the list, and this is stored as it is.
        SetAttr(L, "ConnectionIdx", QString::number(Conns.indexOf(AConnStr.trimmed())));
        SetAttr(L, "MeasItemIdx", QString::number(FCatalog.IndexOf(Item.trimmed())));
        // When the value does not read as a number, an SIValue already in the node is emptied, so
        // that no number of an earlier value stays behind.
        if (HasSI || L.attribute("SIValue"))
            SetAttr(L, "SIValue", HasSI ? jx::platform::FloatToStr(SI) : QString());
    }
    // Nodes of the field beyond the stored rows go, the last first.
    for (size_t i = Nodes.size(); i > Stored; --i)
        ANode.remove_child(Nodes[i - 1]);
}

// Brings the Relative button into line with the active grid's current row and, with ACopy, carries
// the quantity, value and mark to the other grid. Tolerances and actions are never copied, as they
// belong to one tab each.
void TJXLimit::SetGridValues(bool ACopy)
{
    TFStringGrid* A = ActiveGrid();
    TFStringGrid* P = PassiveGrid();
    const int Row = std::max(1, A->Row());
    if (Row >= A->RowCount())
        return;
    // Percentages need a reference other than zero, so a value of 0, blank or unreadable forces
    // the row to absolute and locks the button.
    if (CellValue(A->Cells(lcValue, Row)) != 0) {
        bnRelative->setEnabled(true);
    } else {
        A->SetCells(lcRel, Row, QStringLiteral("N"));
        bnRelative->setEnabled(false);
    }
    bnRelative->SetState(A->Cells(lcRel, Row).trimmed() == QLatin1String("Y") ? 1 : 0);
    if (ACopy && Row < P->RowCount()) {
        TPanelButton* BA = ItemButton(A, Row);
        TPanelButton* BP = ItemButton(P, Row);
        if (BA && BP) {
            // The state is copied as well as the text, because DataToXML asks the button for the
            // quantity before it looks at the cell.
            BP->SetState(BA->State());
            A->SetCells(lcItem, Row, BA->Caption());
            P->SetCells(lcItem, Row, BA->Caption());
        }
        P->SetCells(lcValue, Row, A->Cells(lcValue, Row));
        P->SetCells(lcRel, Row, A->Cells(lcRel, Row));
    }
    SetWidths();
}

// The order matters: the copy makes sgAttention current, DataToXML reads the shared columns from
// there, and DispLimiters then reads the updated document.
void TJXLimit::MeasValClick()
{
    SetGridValues(true);
    DataToXML(CursorRowNode(), GetConnection());
    DispLimiters();
}

void TJXLimit::bnEditLimitClick()
{
    TFStringGrid* G = ActiveGrid();
    EditLimit(G, G->Col(), G->Row());
    // EditLimit has already copied the shared columns if it changed anything. It may also return
    // without an edit, and the grid is then stored as it stands.
    DataToXML(CursorRowNode(), GetConnection());
    DispLimiters();
}

void TJXLimit::EditLimit(TFStringGrid* AGrid, int ACol, int ARow)
{
    // The quantity column is left to its popup button, and the header row is not editable.
    if (ACol <= lcItem || ACol >= lcCount || ARow < 1 || ARow >= AGrid->RowCount())
        return;
    const int Item = CatalogIndexOfRow(AGrid, ARow);
    if (Item < 0)
        return;
    // The mark cannot be typed; a message is shown instead, and the mark changes through
    // bnRelative, which also converts the tolerances.
    if (ACol == lcRel) {
        jx::platform::UiServices().MessageBox(JXConsts::SErrRelToRef(), QString(), {jx::platform::mbOK},
                                              jx::platform::mtInformation, jx::platform::mbOK);
        return;
    }
    const QString Header = AGrid->Cells(ACol, 0).trimmed();
    if (ACol == lcAction) {
        QString T = AGrid->Cells(ACol, ARow);
        bool Ok;
        if (jx::touchui::TouchOperation) {
            // The on-screen keyboard edits a text edit of the form.
            jx::touchui::TAscEdit Edit(this);
            Edit.hide();
            Edit.setObjectName(QStringLiteral("edAction"));
            Edit.setToolTip(Header);
            Edit.setText(T);
            // The result is read right after this call, so it relies on Click returning only once
            // the keyboard has been closed.
            Edit.Click();
            Ok = Edit.ModalResult() == jx::platform::mrOk;
            T = Edit.text();
        } else {
            Ok = jx::platform::UiServices().InputQuery(Header, Header, T);
        }
        if (Ok)
            AGrid->SetCells(ACol, ARow, T);
    } else {
        const double RowValue = CellValue(AGrid->Cells(lcValue, ARow));
        // Only the two tolerance columns can be in percent, in a row not marked "N" and with a
        // value to refer to; the value itself is edited in the quantity's unit.
        const bool Percent = AGrid->Cells(lcRel, ARow).trimmed() != QLatin1String("N") && ACol != lcValue && RowValue != 0;
        TLimitNumEdit E;
        E.Label = Header;
        E.Text = AGrid->Cells(ACol, ARow);
        if (Percent) {
            double P = 0;
            // The result is not tested: P starts at 0, and the cell's own text is put into the
            // edit further down.
            ReadPercent(E.Text, P);
            E.Value = P;
            E.FracLen = 2;
            E.Unit = QStringLiteral("%");
        } else {
            E.Value = CellValue(E.Text);
            E.FracLen = FCatalog.FracLen(Item);
            E.Unit = FCatalog.Unit(Item);
            struct TRange {
                const char* Unit;
                double Min, Max;
            };
            static const TRange Ranges[] = {{"F", 1e-12, 0.99}, {"V", 1, 1e6},        {"W", 1e-6, 1e6},
                                            {"VA", 1e-6, 1e6},  {"VAR", 1e-6, 1e6},   {"\u03A9", 1e-6, 1e6},
                                            {"A", 1e-6, 100}};
            // The range is chosen by the unit alone, for instance 1 to 1e6 for "V". A unit that is
            // not in the table leaves HasLimits false, and the edit is then created with 0 for
            // both ends.
            for (const TRange& R : Ranges)
                if (E.Unit == QString::fromUtf8(R.Unit)) {
                    E.HasLimits = true;
                    E.Min = R.Min;
                    E.Max = R.Max;
                }
        }
        E.FixedLen = FCatalog.FixedLen(Item);
        // The numeric keypad with the edit's unit, digits and limits.
        std::unique_ptr<jx::touchui::TNumEdit> N(
            jx::touchui::CreateNumEdit(this, E.FracLen, E.Unit, E.Value, E.HasLimits ? E.Min : 0, E.HasLimits ? E.Max : 0));
        N->hide();
        N->WithCheckLimits = !E.HasLimits;
        N->AllowZero = E.HasLimits;
        N->SetFixedLen(E.FixedLen != 0);
        N->SetLabelStr(E.Label);
        // Replaces the text formatted from E.Value by the cell's own, so the operator starts from
        // exactly what the grid shows.
        N->SetText(E.Text.trimmed());
        const bool Ok = N->ShowKeypad() == jx::platform::mrOk;
        E.Text = N->text();
        // The cell text gets a leading blank, so whatever compares or parses cells has to trim
        // them first. After a cancelled keypad the cell stays as it was.
        if (Ok)
            AGrid->SetCells(ACol, ARow, u' ' + E.Text.trimmed());
    }
    AGrid->GridToCopyStr();
    SetGridValues(true);
}

// Converts the minimum and maximum tolerance of a row between percent and absolute. For a value of
// 200, an absolute -10 becomes -10 * 100 / 200 = -5 %, and back again 200 * -5 / 100 = -10.
void TJXLimit::DispCell(TFStringGrid* AGrid, int ARow, bool AChangeToRelative)
{
    if (ARow < 1 || ARow >= AGrid->RowCount())
        return;
    const double V = CellValue(AGrid->Cells(lcValue, ARow));
    // Without a reference value the division below has no meaning, so the row stays unchanged.
    if (V == 0)
        return;
    const int Item = CatalogIndexOfRow(AGrid, ARow);
    // Both results are collected before either is written, so a second cell that does not read
    // cannot leave the row half converted. A blank cell stays blank.
    QString New[2];
    for (int k = 0; k < 2; ++k) {
        const int Col = lcMinTol + k;
        const QString S = AGrid->Cells(Col, ARow);
        if (S.trimmed().isEmpty())
            continue;
        double T = 0;
        if (AChangeToRelative) {
            // A cell that does not read leaves the row as it was.
            if (!SIStrToFloat(S.trimmed(), T))
                return;
            const double P = T * 100 / V;
            New[k] = (k == 0 ? jx::platform::FloatToStr(P) : TwoDigits(P)) + QStringLiteral(" %");
        } else {
            if (!ReadPercent(S, T))
                return;
            // Two decimals more than the quantity normally shows, to lose less in the conversion;
            // a quantity outside the catalogue gets 2 + 2 = 4.
            const int Frac = (Item >= 0 ? FCatalog.FracLen(Item) : 2) + 2;
            New[k] = jx::foundation::FloatToStrFmt(0, Frac, 3, V * T / 100, true).trimmed() +
                     (Item >= 0 ? FCatalog.Unit(Item) : QString());
        }
    }
    for (int k = 0; k < 2; ++k)
        if (!New[k].isEmpty())
            AGrid->SetCells(lcMinTol + k, ARow, New[k]);
}

void TJXLimit::bnRelativeClick()
{
    // The button's new state: 1 relative, 0 absolute.
    const bool Rel = bnRelative->State() == 1;
    const QString Mark = Rel ? QStringLiteral("Y") : QStringLiteral("N");
    TFStringGrid* A = ActiveGrid();
    const int Row = std::max(1, A->Row());
    // The mark goes into both grids because DataToXML reads it from sgAttention, whichever tab is
    // shown. The nodes are not written here; that happens at the next DataToXML.
    for (TFStringGrid* G : {sgAttention, sgFailure})
        if (Row < G->RowCount())
            G->SetCells(lcRel, Row, Mark);
    DispCell(A, Row, Rel);
}

void TJXLimit::DeleteRow(TFStringGrid* AGrid, int ARow)
{
    if (ARow < 0 || ARow >= AGrid->RowCount())
        return;
    // With only one data row left, that row is cleared from column 1 on, whatever ARow says, and
    // its button stays.
    if (AGrid->RowCount() < 3) {
        for (int c = 1; c < AGrid->ColCount(); ++c)
            AGrid->SetCells(c, 1, QString());
        return;
    }
    if (ARow < 1)
        return;
    auto& Bs = Buttons(AGrid);
    if (ARow <= int(Bs.size())) {
        // The button leaves the list together with its row, so the later ones move up one place:
        // deleting row 2 removes entry 1, and the former row 3 becomes row 2 with its own button.
        delete Bs[size_t(ARow - 1)];
        Bs.erase(Bs.begin() + (ARow - 1));
    }
    for (int r = ARow; r < AGrid->RowCount() - 1; ++r)
        AGrid->SetRows(r, AGrid->Rows(r + 1));
    AGrid->SetRowCount(AGrid->RowCount() - 1);
    PlaceButtons(AGrid);
}

void TJXLimit::bnAddClick()
{
    for (TFStringGrid* G : {sgAttention, sgFailure}) {
        // The row must exist before AddButtonRow fills its quantity cell. The first Add raises
        // RowCount from 2 to 3 and passes 1, the second catalogue entry, as the first row already
        // proposes entry 0.
        G->SetRowCount(G->RowCount() + 1);
        for (int c = 0; c < lcCount; ++c)
            G->SetCells(c, G->RowCount() - 1, QString());
        // The n-th added row proposes the n-th catalogue entry.
        AddButtonRow(G, G->RowCount() - 2);
    }
    SetWidths();
    // One row for each catalogue entry is the most; the 1 stands for the header row.
    if (sgAttention->RowCount() >= FCatalog.Count() + 1)
        bnAdd->setEnabled(false);
}

void TJXLimit::bnDeleteClick()
{
    // Read once before anything is deleted, since removing a row may move the cursor of the active
    // grid and the second call would then hit another row.
    const int Row = ActiveGrid()->Row();
    DeleteRow(sgAttention, Row);
    DeleteRow(sgFailure, Row);
    if (sgAttention->RowCount() < FCatalog.Count() + 1)
        bnAdd->setEnabled(true);
}

bool TJXLimit::IsLabelCell(int ACol, int ARow) const
{
    if (ARow < 1 || ARow >= sgSeq->RowCount())
        return false;
    // Without IsZavra only the first connection column holds a connection text, so cells in other
    // columns are no fields to stop at.
    if (!FCatalog.IsZavra() && ACol != FirstConnCol)
        return false;
    return !sgSeq->Cells(ACol, ARow).trimmed().isEmpty();
}

// Searches for the next or previous field in reading order, starting beside the cursor. Past the
// last connection column it goes on at the first column of the next row, and the other way round
// backwards. It returns false at either end of the grid and then leaves ACol and ARow unset.
bool TJXLimit::FindField(bool ANext, int& ACol, int& ARow) const
{
    int C = sgSeq->Col(), R = sgSeq->Row();
    if (ANext) {
        for (;;) {
            ++C;
            if (C > LastConnCol) {
                C = FirstConnCol;
                ++R;
            }
            if (R >= sgSeq->RowCount())
                return false;
            if (IsLabelCell(C, R))
                break;
        }
    } else {
        for (;;) {
            --C;
            if (C < FirstConnCol) {
                C = LastConnCol;
                --R;
            }
            // Row 0 is the header, so the backward search ends there.
            if (R <= 0)
                return false;
            if (IsLabelCell(C, R))
                break;
        }
    }
    ACol = C;
    ARow = R;
    return true;
}

void TJXLimit::UpdateNavButtons()
{
    int C, R;
    // The search is run only for its answer; the position found is not used.
    bnNext->setEnabled(FindField(true, C, R));
    bnPrev->setEnabled(FindField(false, C, R));
}

void TJXLimit::Navigate(bool ANext)
{
    TFStringGrid* A = ActiveGrid();
    // Remembered because XMLToData deletes rows and builds them again, which may move the cursor.
    const int OldCol = A->Col(), OldRow = A->Row();
    // Has to come before the cursor moves, as CursorRowNode and GetConnection follow sgSeq and
    // would otherwise name the new field.
    DataToXML(CursorRowNode(), GetConnection());
    int C, R;
    if (FindField(ANext, C, R)) {
        // The model takes row before column, the other way round from Cells.
        sgSeq->setCurrentIndex(sgSeq->Model().index(R, C));
        XMLToData(CursorRowNode(), GetConnection());
    }
    UpdateNavButtons();
    SetWidths();
    DispLimiters();
    // The old cell is chosen again only if the new field has as many rows.
    if (OldRow >= 0 && OldRow < A->RowCount() && OldCol >= 0 && OldCol < A->ColCount())
        A->setCurrentIndex(A->Model().index(OldRow, OldCol));
}

void TJXLimit::bnNextClick() { Navigate(true); }
void TJXLimit::bnPrevClick() { Navigate(false); }

// Carries the selected rows of the active tab over to the whole sequence after a confirmation. A
// second question decides whether the current row's value is set in the fields too or only the
// tolerances and the action are passed on.
void TJXLimit::bnApplyToAllClick()
{
    if (!JXDoc)
        return;
    TFStringGrid* A = ActiveGrid();
    const bool Fail = A == sgFailure;
    std::vector<int> Rows = A->SelectedRows();
    // Drops the header and any row outside the grid from the selection before its rows are used as
    // indexes.
    Rows.erase(std::remove_if(Rows.begin(), Rows.end(), [&](int r) { return r < 1 || r >= A->RowCount(); }), Rows.end());
    QStringList Items;
    for (int r : Rows)
        Items << ItemCaption(A, r);
    const QString Band = Fail ? JXConsts::SAttention() : QStringLiteral("Pass");
    auto& Ui = jx::platform::UiServices();
    if (Ui.MessageBox(jx::platform::Format(JXConsts::SMsgApplyLimits(), {Items.join(QStringLiteral(", ")), Band}),
                      QString(), {jx::platform::mbOK, jx::platform::mbCancel}, jx::platform::mtConfirmation,
                      jx::platform::mbOK) != jx::platform::mrOk)
        return;
    const int Cur = std::max(1, A->Row());
    QString Value;
    // Value stays empty after No, and the loop below then writes no values. After Yes this one
    // value serves all selected rows, not each row's own.
    if (Cur < A->RowCount() &&
        Ui.MessageBox(jx::platform::Format(JXConsts::SMsgMeasForLimit(), {A->Cells(lcValue, Cur)}), QString(),
                      {jx::platform::mbYes, jx::platform::mbNo}, jx::platform::mtConfirmation,
                      jx::platform::mbYes) == jx::platform::mrYes)
        Value = A->Cells(lcValue, Cur);
    const auto Seq = JXDoc->JX().Sequence();
    for (int s : Rows) {
        if (OnReloadSeqGrid)
            OnReloadSeqGrid();
        const QString Item = ItemCaption(A, s);
        const bool Rel = A->Cells(lcRel, s).trimmed() == QLatin1String("Y");
        if (!Value.isEmpty()) {
            for (int r = 1; r < sgSeq->RowCount(); ++r)
                for (int c = FirstConnCol; c <= (FCatalog.IsZavra() ? LastConnCol : FirstConnCol); ++c) {
                    if (sgSeq->Cells(c, r).trimmed().isEmpty())
                        continue;
                    const QString Conn = FCatalog.IsZavra() ? sgSeq->Cells(c, 0) : sgSeq->Cells(c, r);
                    Seq.SetLimit(r, Conn, Item, Value, Rel, -1, -1, CellValue(Value));
                }
        }
        // Runs after the values are set, so the limits written above are already in place. Fail
        // selects the tolerance set that belongs to the active tab.
        Seq.SetLimitTolerances(Fail, Item, Rel, TolPlainNumber(A->Cells(lcMinTol, s)),
                               TolPlainNumber(A->Cells(lcMaxTol, s)), A->Cells(lcAction, s), Value);
    }
    sgSeq->viewport()->update();
    DispLimiters();
}

void TJXLimit::FormShow()
{
    // Refreshes only what depends on the position and the document; the limits themselves are not
    // loaded when the window is shown.
    UpdateNavButtons();
    DispLimiters();
}

void TJXLimit::showEvent(QShowEvent* E)
{
    QDialog::showEvent(E);
    jx::platform::CenterOn(this, parentWidget());
    FormShow();
}

// Rebuilds the preview for the chosen quantity on the present connection. It collects the limits
// of all sequence rows from the document, scales them, finds the axis ranges and then replaces the
// chart's series and axes. The x position of a point is its sequence row.
void TJXLimit::DispLimiters()
{
    FPreview = TPreviewSeries();
    sgData->SetRowCount(2);
    sgData->SetFixedRows(1);
    sgData->SetFixedCols(0);
    sgData->SetColCount(7);
    for (int c = 0; c < 7; ++c)
        sgData->SetCells(c, 1, QString());
    const QString Conn = GetConnection();
    TFStringGrid* A = ActiveGrid();
    const QString Chosen = ItemCaption(A, std::max(1, A->Row()));
    QString XTitle, YTitle, LastValue;
    if (JXDoc) {
        const auto Seq = JXDoc->JX().Sequence();
        const auto DG = Seq.Grid();
        int DataRow = 1;
        for (int l = 1; l < sgSeq->RowCount(); ++l) {
            XTitle = Conn + QStringLiteral(", ") + DG.GetCell(0, 0);
            for (pugi::xml_node N : FieldLimits(DG.GetRowNode(l), Conn)) {
                const QString Item = Attr(N, "MeasItem");
                YTitle = Item;
                // Only the quantity of the active grid's current row is drawn, compared without
                // regard to case.
                if (Item.compare(Chosen, Qt::CaseInsensitive) != 0)
                    continue;
                if (DataRow >= sgData->RowCount())
                    sgData->SetRowCount(DataRow + 1);
                const QString ValueText = Attr(N, "Value");
                LastValue = ValueText;
                sgData->SetCells(0, DataRow, Item);
                sgData->SetCells(1, DataRow, sgSeq->Cells(2, l));
                sgData->SetCells(2, DataRow, ValueText);
                const double V = CellValue(ValueText);
                double AttMin, AttMax, FailMin, FailMax;
                QString AttAction, FailAction;
                // A limit for which GetLimit fails still gets its line in sgData, with blank limit
                // columns, but no point in the chart.
                if (Seq.GetLimit(l, Conn, Item, AttMin, AttMax, AttAction, FailMin, FailMax, FailAction)) {
                    sgData->SetCells(3, DataRow, jx::platform::FloatToStr(AttMin));
                    sgData->SetCells(4, DataRow, jx::platform::FloatToStr(AttMax));
                    sgData->SetCells(5, DataRow, jx::platform::FloatToStr(FailMin));
                    sgData->SetCells(6, DataRow, jx::platform::FloatToStr(FailMax));
                    FPreview.Data << QPointF(l, V);
                    // The names follow the coloured bands: green reaches up to the PASS maximum,
                    // the upper yellow band up to the ATTENTION maximum, the lower one up to the
                    // PASS minimum, and red up to the ATTENTION minimum.
                    FPreview.OkMax << QPointF(l, AttMax);
                    FPreview.AttentionMin << QPointF(l, AttMin);
                    FPreview.AttentionMax << QPointF(l, FailMax);
                    FPreview.FailMin << QPointF(l, FailMin);
                }
                ++DataRow;
            }
        }
    }
    // The chart's scale from the largest value of its series and the unit of
    // the last value text, as every chart of the program scales its axes.
    QList<QPointF>* const Drawn[] = {&FPreview.Data, &FPreview.OkMax, &FPreview.AttentionMin, &FPreview.AttentionMax,
                                     &FPreview.FailMin};
    double Largest = 0;
    for (const auto* S : Drawn)
        for (const QPointF& P : *S)
            Largest = std::max(Largest, std::fabs(P.y()));
    jx::touchui::TFChart::AxisScale(jx::touchui::TFChart::CellUnit(LastValue), false, Largest, FPreview.YMultiplier,
                                    FPreview.YAxeUnit);
    // All five series get the same factor, and before the ranges are taken, so that points and
    // axis agree.
    for (auto* S : Drawn)
        for (QPointF& P : *S)
            P.setY(P.y() * FPreview.YMultiplier);
    // Ranges over every point drawn.
    bool Any = false;
    double X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
    for (const auto* S : Drawn)
        for (const QPointF& P : *S) {
            if (!Any) {
                X0 = X1 = P.x();
                Y0 = Y1 = P.y();
                Any = true;
            }
            X0 = std::min(X0, P.x());
            X1 = std::max(X1, P.x());
            Y0 = std::min(Y0, P.y());
            Y1 = std::max(Y1, P.y());
        }
    // Whole numbers along X (the row numbers) get ticks on whole numbers
    // only, not 0.45, 0.55, ... 1.55.
    bool Whole = Any;
    for (const auto* S : Drawn)
        for (const QPointF& P : *S)
            Whole = Whole && P.x() == std::round(P.x());
    // A single sequence row would give an axis without width: row 3 becomes 2.5 to 3.5, and with
    // the margin below 2.45 to 3.55.
    if (X0 == X1) {
        X0 -= 0.5;
        X1 += 0.5;
    }
    const double W = X1 - X0, H = Y1 - Y0;
    X0 -= W * 0.05;
    X1 += W * 0.05;
    Y0 -= H * 0.3;
    Y1 += H * 0.3;
    FPreview.XMin = X0;
    FPreview.XMax = X1;
    FPreview.YMin = Y0;
    FPreview.YMax = Y1;

    QChart* Ch = FChart1->chart();
    // The chart deletes its series here, so the sr pointers are cleared below before the early
    // return can leave them dangling.
    Ch->removeAllSeries();
    for (QAbstractAxis* Ax : Ch->axes())
        Ch->removeAxis(Ax), delete Ax;
    srFailMax = srAttentionMax = srOkMax = srAttentionMin = srOkMin = srFailMin = nullptr;
    srData = nullptr;
    // Without points the chart stays empty, with neither axes nor series.
    if (!Any)
        return;
    FPreview.FailMax = {QPointF(X0, Y1), QPointF(X1, Y1), QPointF(X0, Y1), QPointF(X1, Y1)};
    // Each band's border runs from the left to the right end.
    auto Extend = [&](QList<QPointF>& S) {
        if (S.isEmpty())
            return;
        // A limit of 105 at row 3 alone becomes a level line from 2.45 over 3 to 3.55, so that the
        // band fills the whole width.
        S.prepend(QPointF(X0, S.first().y()));
        S.append(QPointF(X1, S.last().y()));
    };
    Extend(FPreview.OkMax);
    Extend(FPreview.AttentionMin);
    Extend(FPreview.AttentionMax);
    Extend(FPreview.FailMin);
    auto* AxX = new QValueAxis;
    AxX->setRange(X0, X1);
    if (Whole) {
        AxX->setTickType(QValueAxis::TicksDynamic);
        AxX->setTickAnchor(0);
        // At most about ten ticks, a whole number of rows apart: an axis from -0.5 to 32.5 gives
        // ceil(3.3) = 4.
        AxX->setTickInterval(std::max(1.0, std::ceil((X1 - X0) / 10)));
        AxX->setLabelFormat(QStringLiteral("%d"));
    }
    AxX->setTitleText(XTitle);
    auto* AxY = new QValueAxis;
    AxY->setRange(Y0, Y1);
    AxY->setTitleText(FPreview.YAxeUnit.isEmpty() ? YTitle : YTitle + u' ' + FPreview.YAxeUnit);
    // The axes have to belong to the chart before a series can be attached to them.
    Ch->addAxis(AxX, Qt::AlignBottom);
    Ch->addAxis(AxY, Qt::AlignLeft);
    auto Area = [&](const QList<QPointF>& APoints, const QColor& AColor) -> QAreaSeries* {
        auto* Upper = new QLineSeries;
        auto* Lower = new QLineSeries;
        for (const QPointF& P : APoints) {
            Upper->append(P.x(), P.y());
            // Each area reaches from its border down to the bottom of the chart, so the areas
            // overlap and the order in which they are added decides what is seen.
            Lower->append(P.x(), Y0);
        }
        auto* S = new QAreaSeries(Upper, Lower);
        // An area series does not own its border lines: they go with it.
        Upper->setParent(S);
        Lower->setParent(S);
        S->setColor(AColor);
        S->setBorderColor(AColor);
        Ch->addSeries(S);
        S->attachAxis(AxX);
        S->attachAxis(AxY);
        return S;
    };
    // Added from the highest border to the lowest, each covering the lower part of the one before.
    // With limits 90, 95, 105 and 110, a height of 100 ends up green, 92 and 107 yellow, 85 and
    // 115 red. The order must not change.
    srFailMax = Area(FPreview.FailMax, QColor(255, 128, 128));
    srAttentionMax = Area(FPreview.AttentionMax, QColor(253, 255, 164));
    srOkMax = Area(FPreview.OkMax, QColor(128, 255, 128));
    srAttentionMin = Area(FPreview.AttentionMin, QColor(255, 255, 164));
    srOkMin = Area({}, QColor(128, 255, 128));
    srFailMin = Area(FPreview.FailMin, QColor(255, 128, 128));
    // The value line comes last so that no area hides it.
    srData = new QLineSeries;
    for (const QPointF& P : FPreview.Data)
        srData->append(P.x(), P.y());
    Ch->addSeries(srData);
    srData->attachAxis(AxX);
    srData->attachAxis(AxY);
}

} // namespace jx::sequence::ui
