// The sequence page: the tolerance limits of the fields (their marks in the
// grids, the limits editor, "Use As Limit", "Delete Limit(s)").
#include "app/JXSequenceFrame.h"

#include "app/JXMsgBoxes.h"

#include "document/QVXML.h"
#include "document/StringTable.h"
#include "document/ui/XMLDialogs.h"
#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "remote/JXRemote.h"
#include "sequence/ui/JXLimits.h"
#include "sequence/ui/SeqDialogs.h"
#include "touchui/ControlSet.h"
#include "touchui/DocDateTime.h"
#include "views/FStringGridAdapter.h"
#include "platform/MessageIds.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace jx::app {


using namespace jx::foundation;
using jx::platform::mrOk;
using jx::touchui::TFStringGrid;

namespace {

// The mark of a field with limits (38 x 9) and the list's check results
// attention and failed (15 x 15).
const QPixmap& LimitMark()
{
    // Built once on the first call and then shared. Only the right 11 pixels are painted blue; the
    // rest stays transparent, so cell text beneath it remains visible.
    static const QPixmap P = [] {
        QPixmap M(38, 9);
        M.fill(Qt::transparent);
        QPainter Pt(&M);
        Pt.setPen(Qt::NoPen);
        Pt.setBrush(QColor(0, 0, 255));
        Pt.drawRect(27, 0, 11, 9);
        return M;
    }();
    return P;
}

// Expects a state of 1 or 2: 2 gives the red dot and any other value the yellow one. The caller
// therefore has to filter out 0, as DrawListCell does.
const QPixmap& LimitStateToImage(int AState)
{
    auto Dot = [](const QColor& AColor) {
        QPixmap M(15, 15);
        M.fill(Qt::transparent);
        QPainter Pt(&M);
        Pt.setBrush(AColor);
        Pt.drawEllipse(1, 1, 12, 12);
        return M;
    };
    static const QPixmap Images[2] = {Dot(QColor(255, 200, 0)), Dot(QColor(255, 0, 0))};
    return Images[AState == 2 ? 1 : 0];
}

} // namespace

// ---- tolerance limits ----------------------------------------------------------------------

void TJXSequenceFrame::BuildListTools()
{
    // The page's list has "Use as Limit" before "Print Row(s)".
    jx::touchui::TPanelButton* B = ML->bnTools;
    // The current entries are read back as "caption",image pairs so that the new one can be put
    // among them. An entry's index is also the button state that RunListTool receives.
    QStringList Items;
    for (int i = 0; i < B->StateCount(); ++i)
        Items << QStringLiteral("\"%1\",%2").arg(B->GetCaptionOf(i)).arg(B->GetImgIndexOf(i));
    const bool Print = ML->acPrintRow->isVisible();
    // Inserts only into the expected 11 entries. A second call finds 12 and adds nothing, so the
    // entry cannot appear twice.
    if (Items.size() == 11)
        Items.insert(10, QStringLiteral("\"Use as Limit\",106"));
    B->SetCaptionItems(Items);
    // Print Row(s) is the last entry and is cut off through the highest state when its action is
    // hidden: with 12 entries the maximum is 11 with printing and 10 without.
    const int Max = Print ? int(Items.size()) - 1 : int(Items.size()) - 2;
    B->SetStateMax(Max);
    B->PopupStateMax = Max;
    B->OnClick = [this](jx::touchui::TPanelButton* Btn) {
        RunListTool(Btn->State());
        Btn->ChoosePopupState(0);
    };
}

// Maps the extended menu back to the list's own numbering. State 10 is the inserted entry handled
// by this page, so 11 has to reach the list as its original 10; the lower states are unchanged. It
// must stay in step with the insert position in BuildListTools.
void TJXSequenceFrame::RunListTool(int AState)
{
    switch (AState) {
    case 10: acUseAsLimitExecute(); break;
    case 11: ML->RunToolsState(10); break;
    default: ML->RunToolsState(AState); break;
    }
}

// The range tests come before the cell is read, since the painter asks for headers and other
// columns too. A blank label gives no mark, whatever limits the document row holds.
bool TJXSequenceFrame::HasLimitMark(int ACol, int ARow) const
{
    if (!Doc() || ARow < 1 || ACol < scFirstConn || ACol > scLastConn || ARow >= sgSequence->RowCount() ||
        sgSequence->Cells(ACol, ARow).trimmed().isEmpty())
        return false;
    return Doc()->JX().Sequence().GetLimitCount(ConnectionText(ACol, ARow), ARow, QString()) > 0;
}

// Finds the limit through the list row itself: column 1 names the sequence row, the connection
// column the field, and the header of ACol the measured item. Without a document, for a header or
// fixed cell, or for an empty text the answer is 0.
int TJXSequenceFrame::ListLimitState(int ACol, int ARow) const
{
    const TFStringGrid& G = *ML->sgMeasData;
    if (!Doc() || ARow < 1 || ACol < G.FixedCols() || ARow >= G.RowCount() || ACol >= G.ColCount())
        return 0;
    const QString Text = G.Cells(ACol, ARow);
    if (Text.trimmed().isEmpty())
        return 0;
    bool Ok = false;
    // Only the first word of the cell counts, so "12 abc" refers to sequence row 12. A cell that
    // does not start with a number belongs to no sequence row and is not checked.
    const int SeqRow = G.Cells(1, ARow).trimmed().section(u' ', 0, 0).toInt(&Ok);
    if (!Ok)
        return 0;
    const QString Conn = G.Cells(Zavra() ? 3 : 2, ARow);
    return Doc()->JX().Sequence().CheckLimit(SeqRow, Conn, G.Cells(ACol, 0), Text);
}

// The text column is drawn with what GetTextOnly leaves of the cell, while the stored cell keeps
// its full content for the run. Other cells get the default drawing first, because the limit mark
// has to lie on top of it.
void TJXSequenceFrame::DrawSeqCell(QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected)
{
    if (ACol == scText && ARow >= 1) {
        const QString T = jx::sequence::TJXCmdParser::GetTextOnly(sgSequence->Cells(ACol, ARow));
        sgSequence->DefaultDrawCell(P, ACol, ARow, Rect, Selected, T.isEmpty() ? QStringLiteral(" ") : T);
        return;
    }
    sgSequence->DefaultDrawCell(P, ACol, ARow, Rect, Selected);
    if (!HasLimitMark(ACol, ARow))
        return;
    const QPixmap& M = LimitMark();
    // QRect::right() is the last pixel inside the cell, hence the + 1. In a cell spanning x 0 to
    // 99 the 38 pixel mark starts at 62, and its blue part covers 89 to 99.
    P.drawPixmap(Rect.right() - M.width() + 1, Rect.bottom() - M.height() + 1, M);
    if (sgSequence->hasFocus() && sgSequence->Row() == ARow && sgSequence->Col() == ACol) {
        P.save();
        P.setPen(QColor(0, 0, 255));
        P.setBrush(Qt::NoBrush);
        // An outline drawn with a pen extends one pixel beyond the rectangle's size, so the
        // rectangle is reduced to keep the frame inside the cell.
        P.drawRect(Rect.adjusted(0, 0, -1, -1));
        P.restore();
    }
}

// Keeps a drawing routine held in FListDraw in use and falls back to the grid's default. The state
// dot is painted last so that the cell's background does not cover it.
void TJXSequenceFrame::DrawListCell(QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected)
{
    if (FListDraw)
        FListDraw(P, ACol, ARow, Rect, Selected);
    else
        ML->sgMeasData->DefaultDrawCell(P, ACol, ARow, Rect, Selected);
    if (const int S = ListLimitState(ACol, ARow); S > 0)
        P.drawPixmap(Rect.topLeft(), LimitStateToImage(S));
}

// Works on the field under the cursor. The editor may alter the document's limits while it is
// open, so OK writes its data to the field and any other result puts back the copies taken
// beforehand.
void TJXSequenceFrame::bnEditLimitsClick()
{
    TFStringGrid& G = *sgSequence;
    if (!Doc())
        return;
    // Outside the Zavra family the label column is the only field of a row, so the cursor is moved
    // there before its position is tested and the editor reads it.
    if (!Zavra() && G.Row() >= 1)
        G.setCurrentIndex(G.Model().index(G.Row(), scFirstConn));
    const int R = G.Row(), C = G.Col();
    if (R <= 0 || C < scFirstConn || C > scLastConn) {
        ShowMessage(JXConsts::SErrSetLimits());
        return;
    }
    if (G.Cells(C, R).trimmed().isEmpty()) {
        ShowMessage(JXConsts::SErrNoFieldLabel());
        return;
    }
    G.SetModified(true);
    // Cancel gives back the limits as they were: every row's limit
    // elements are kept aside while the editor is open.
    const auto DG = Doc()->JX().Sequence().Grid();
    pugi::xml_document Kept;
    std::vector<pugi::xml_node> Rows;
    for (int r = 0; r < DG.GetRowCount(); ++r) {
        pugi::xml_node N = DG.GetRowNode(r);
        Rows.push_back(N);
        // Every row gets an "R" element, even one without a node or limits. The restore below
        // pairs rows and copies purely by position and would shift if one were left out.
        pugi::xml_node K = Kept.append_child("R");
        if (N)
            for (pugi::xml_node L = N.child("Limit"); L; L = L.next_sibling("Limit"))
                K.append_copy(L);
    }
    auto Editor = std::make_unique<jx::sequence::ui::TJXLimit>(window(), sgSequence, Doc(), *FLimitCatalog);
    Editor->OnReloadSeqGrid = [this] {
        // The field under the cursor stays the editor's field.
        const int Row = sgSequence->Row(), Col = sgSequence->Col();
        LoadSequenceGrid();
        if (Row >= 0 && Row < sgSequence->RowCount() && Col >= 0)
            sgSequence->setCurrentIndex(sgSequence->Model().index(Row, Col));
    };
    const QString Conn = Editor->GetConnection();
    const pugi::xml_node Node = DG.GetRowNode(R);
    Editor->XMLToData(Node, Conn);
    // Measuring stays stopped for as long as the modal editor is open and is released below for
    // either result.
    FW.SetMeasuringStopped(true);
    const int Result = OnShowLimitEditor ? OnShowLimitEditor(*Editor) : Editor->exec();
    if (Result == mrOk) {
        // The row and the connection are asked for again instead of reusing Node and Conn, so the
        // data goes to the field that is current when the editor closes.
        Editor->DataToXML(DG.GetRowNode(sgSequence->Row()), Editor->GetConnection());
        ML->sgMeasData->viewport()->update();
    } else {
        pugi::xml_node K = Kept.child("R");
        for (pugi::xml_node N : Rows) {
            if (N) {
                // The row's present limits are removed before the copies are appended, otherwise
                // both sets would remain. The next sibling is fetched first because remove_child
                // invalidates L.
                for (pugi::xml_node L = N.child("Limit"); L;) {
                    pugi::xml_node Next = L.next_sibling("Limit");
                    N.remove_child(L);
                    L = Next;
                }
                for (pugi::xml_node L = K.child("Limit"); L; L = L.next_sibling("Limit"))
                    N.append_copy(L);
            }
            K = K.next_sibling("R");
        }
    }
    FW.SetMeasuringStopped(false);
    Editor.reset();
    sgSequence->viewport()->update();
    DoNotifyDocChangement(1);
}

// Walks the selected list rows and the labelled sequence fields in parallel, both in ascending
// order, and sets limits only while their connections agree. Each selected list column supplies
// one limit for the matched field.
void TJXSequenceFrame::acUseAsLimitExecute()
{
    if (!Doc())
        return;
    TFStringGrid& L = *ML->sgMeasData;
    TFStringGrid& G = *sgSequence;
    const QModelIndexList Sel = L.selectionModel() ? L.selectionModel()->selectedIndexes() : QModelIndexList();
    if (Sel.isEmpty()) {
        ShowMessage(JXConsts::SErrLimitRange());
        return;
    }
    if (G.Col() < scFirstConn || G.Col() > scLastConn) {
        ShowMessage(Zavra() ? JXConsts::SErrSetStartPosition() : JXConsts::SErrSetStartPositionLabel());
        return;
    }
    std::vector<int> ListRows, ListCols;
    for (const QModelIndex& I : Sel) {
        if (I.row() >= 1)
            ListRows.push_back(I.row());
        ListCols.push_back(I.column());
    }
    // Rows and columns are reduced to sorted sets and then combined, so selecting only column 4 in
    // row 2 and column 5 in row 3 uses all four crossings.
    auto Unique = [](std::vector<int>& V) {
        std::sort(V.begin(), V.end());
        V.erase(std::unique(V.begin(), V.end()), V.end());
    };
    Unique(ListRows);
    Unique(ListCols);
    const auto Seq = Doc()->JX().Sequence();
    const int ConnCol = Zavra() ? 3 : 2;
    int Col = G.Col(), Row = std::max(1, G.Row());
    for (int m : ListRows) {
        // The next labelled field from the current position on.
        int FieldRow = -1;
        QString Label;
        while (Row < G.RowCount()) {
            // Past the last usable column the search goes on at the first one of the next row.
            // Outside the Zavra family only scFirstConn is usable, so each row offers one field.
            if (Col > scLastConn || (!Zavra() && Col > scFirstConn)) {
                Col = scFirstConn;
                ++Row;
                continue;
            }
            if (!G.Cells(Col, Row).trimmed().isEmpty()) {
                FieldRow = Row;
                Label = ConnectionText(Col, Row).trimmed();
                // Steps past the field just taken, so the next list row looks for a new one. With
                // a single label column and labels in rows 3 and 5, the second list row wraps to
                // row 4, finds it blank and takes row 5.
                ++Col;
                break;
            }
            ++Col;
        }
        const QString ListConn = L.Cells(ConnCol, m).trimmed();
        if (FieldRow < 0 || Label.compare(ListConn, Qt::CaseInsensitive) != 0) {
            // A search that ran off the end leaves Row equal to RowCount, so it is clamped for the
            // message: with 8 rows, 8 becomes 7.
            const int Reached = std::min(Row, G.RowCount() - 1);
            ShowMessage(jx::platform::Format(JXConsts::SErrSeqMeasDataConflict(),
                                             {G.Cells(scNr, Reached), Label, Label, L.Cells(0, m), L.Cells(ConnCol, 0),
                                              L.Cells(ConnCol, m)}));
            G.viewport()->update();
            L.viewport()->update();
            return;
        }
        for (int c : ListCols) {
            const QString Text = L.Cells(c, m);
            QString Unit;
            double V = 0;
            // Where the column has a unit, its first occurrence is cut out and the remainder
            // parsed: "1.5 kHz" with the unit "Hz" leaves "1.5 k", keeping the prefix. A text that
            // cannot be parsed gives the value 0, while SetLimit still receives the text itself.
            if (L.Core().OnHasUnit && L.Core().OnHasUnit(c, Unit) && !Unit.isEmpty()) {
                QString T = Text;
                const int P = T.indexOf(Unit);
                if (P >= 0)
                    T.remove(P, Unit.size());
                QString Rest;
                if (!SIStrToFloatUnit(T.trimmed(), V, Rest))
                    V = 0;
            } else if (!UnitStrToFloat(Text, V, QString())) {
                V = 0;
            }
            const QString Item = L.Cells(c, 0);
            Seq.SetLimit(FieldRow, Label, Item, Text, false, int(JXConsts::SConnectionStrings().indexOf(Label)),
                         FW.GetMeasValueIdx(Item), V);
        }
    }
    G.viewport()->update();
    L.viewport()->update();
    DoNotifyDocChangement(1);
    ShowMessage(JXConsts::SDone());
}


// An empty selection returns before the question is asked, and nothing is changed unless the
// operator confirms.
void TJXSequenceFrame::acDeleteLimitsExecute()
{
    if (!Doc() || !sgSequence->selectionModel())
        return;
    const QModelIndexList Sel = sgSequence->selectionModel()->selectedIndexes();
    if (Sel.isEmpty() || AskOkCancel(JXConsts::SMsgDeleteSelLimits()) != mrOk)
        return;
    // Starts inverted, with the low edges too high and the high edges at -1, so the first cell
    // sets all four. The result is the bounding rectangle: selecting rows 2 and 5 also covers rows
    // 3 and 4.
    jx::document::TGridRect R{SeqColCount, sgSequence->RowCount(), -1, -1};
    for (const QModelIndex& I : Sel) {
        R.Left = std::min(R.Left, I.column());
        R.Right = std::max(R.Right, I.column());
        R.Top = std::min(R.Top, I.row());
        R.Bottom = std::max(R.Bottom, I.row());
    }
    // The connection of a field is its header on the Zavra family, its label otherwise.
    if (Zavra()) {
        Doc()->JX().Sequence().DeleteLimits(R, true);
    } else {
        const auto Seq = Doc()->JX().Sequence();
        // Here the selected columns do not matter. In each covered row the limits whose Connection
        // equals the row's label, compared without surrounding blanks but with case, are removed;
        // rows without a node are skipped.
        for (int r = R.Top; r <= R.Bottom; ++r)
            if (pugi::xml_node Row = Seq.Grid().GetRowNode(r))
                for (pugi::xml_node L = Row.child("Limit"); L;) {
                    pugi::xml_node Next = L.next_sibling("Limit");
                    if (QString::fromUtf8(L.attribute("Connection").value()).trimmed() ==
                        sgSequence->Cells(scFirstConn, r).trimmed())
                        Row.remove_child(L);
                    L = Next;
                }
    }
    sgSequence->viewport()->update();
    DoNotifyDocChangement(1);
}

} // namespace jx::app
