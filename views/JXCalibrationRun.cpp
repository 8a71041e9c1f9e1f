// The calibration page's side of its run: the timer's step, the buttons, and the
// sequence and results grids as the run reads and fills them.
#include "views/JXCalibrationLocal.h"

namespace jx::views {

void TJXCalibFrame::ProcessSequence()
{
    if (!FRun->IsRunning())
        return;
    Timer1->stop();
    struct TRestart {
        QTimer* T;
        ~TRestart() { T->start(); }
    } Restart{Timer1};
    FRun->Process();
}

void TJXCalibFrame::SetCalButtons(bool ARunning)
{
    for (TPanelButton* B : {bnShuntTest, bnCalibrationExt}) {
        if (ARunning) {
            B->SetPopup(false);
            B->SetStateMin(cbsStopTest);
            B->SetStateMax(cbsStopTest);
            B->SetState(cbsStopTest);
        } else {
            B->SetStateMin(cbsCalibration);
            B->SetStateMax(cbsVerificationAt);
            B->SetState(cbsCalibration);
            B->SetPopup(true);
            B->PopupStateMin = cbsCalibration;
            B->PopupStateMax = cbsVerificationAt;
        }
    }
}

void TJXCalibFrame::ShowStatus(int APanel, const QString& AText, bool ADatron)
{
    StatusPanel[APanel]->setText(AText);
    if (ADatron)
        DatronStatusPanel[APanel]->setText(AText);
}

// ---- the sequence grids -------------------------------------------------------------------------

int TJXCalibFrame::SeqRowCount(bool AExt) const { return SeqGrid(AExt)->RowCount(); }

QString TJXCalibFrame::SeqCell(bool AExt, int ACol, int ARow) const { return SeqGrid(AExt)->Cells(ACol, ARow); }

int TJXCalibFrame::SeqCursorRow(bool AExt) const { return SeqGrid(AExt)->Row(); }

void TJXCalibFrame::SelectFirstSeqRow(bool AExt)
{
    TFStringGrid* G = SeqGrid(AExt);
    G->setFocus();
    G->SetRow(1);
}

void TJXCalibFrame::ShowRowInWork(bool AExt, int ARow)
{
    TFStringGrid* G = SeqGrid(AExt);
    G->SetRow(ARow);
    G->SetEditable(false);
    G->setSelectionBehavior(QAbstractItemView::SelectRows);
    G->setFocus();
    G->viewport()->update();
}

void TJXCalibFrame::UnlockSeqGrids()
{
    for (TFStringGrid* G : {sgSeq, sgSeqExt}) {
        G->SetEditable(true);
        G->setSelectionBehavior(QAbstractItemView::SelectItems);
        G->viewport()->update();
    }
}

void TJXCalibFrame::SaveSeqGrids()
{
    for (TFStringGrid* G : {sgSeq, sgSeqExt})
        if (G->Modified())
            G->SaveAsCSV(G->FileName(), cSep, false, false, true);
}

// ---- the results grids --------------------------------------------------------------------------

int TJXCalibFrame::ResultRowCount(bool AExt) const { return MeasGrid(AExt)->RowCount(); }

// The grid is brought up to date from its file first; the first data row is
// reused while it is the only one and empty.
void TJXCalibFrame::AppendResult(bool AExt, const QStringList& ACells)
{
    TFStringGrid* G = MeasGrid(AExt);
    if (QFileInfo::exists(G->FileName())) {
        G->LoadAsCSV(G->FileName(), cSep, false);
        if (G->ColCount() < MeasCols)
            G->SetColCount(MeasCols);
    }
    int Row = G->RowCount();
    if (Row == 2 && G->Cells(1, 1).trimmed().isEmpty())
        Row = 1;
    else
        G->SetRowCount(Row + 1);
    G->SetRows(Row, ACells);
    G->GridToCopyStr();
    G->SetModified(true);
    G->SaveAsCSV(G->FileName(), cSep, false, false, true);
    for (auto* N : {navMeas, navMeasExt})
        N->DataChanged();
    (AExt ? ctMeasExt : ctMeas)->DoChange(this);
}

} // namespace jx::views
