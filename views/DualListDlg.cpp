#include "views/DualListDlg.h"
#include "views/ViewsServices.h"

#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/UiServices.h"
#include "views/JXFormula.h"
#include "views/JXMeasList.h"
#include "platform/ui/WindowPlacement.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace jx::views {

namespace JXConsts = jx::foundation::JXConsts;
using jx::touchui::TFStringGrid;
using jx::touchui::TPanelButton;

namespace {
QPointer<TDualListDlg> GDualList;

QString NoBlanks(QString S)
{
    S.remove(QLatin1Char(' '));
    return S;
}

// The column holding a measured value's data: a header that matches but lies
// among the fixed columns is not a value column.
int FindValueCol(const TFStringGrid& Grid, const QString& Title, const QString& FormulaTitle)
{
    const int C = FindMeasListCol(Grid, Title, FormulaTitle);
    return C >= Grid.FixedCols() ? C : -1;
}

// The note column: the catalogue's note text, or "Comment" in older files.
int FindNoteCol(const TFStringGrid& Grid)
{
    for (int c = Grid.ColCount() - 1; c >= Grid.FixedCols(); --c) {
        const QString H = NoBlanks(Grid.Cells(c, 0));
        if (H.compare(NoBlanks(JXConsts::SComment()), Qt::CaseInsensitive) == 0
            || H.compare(QLatin1String("Comment"), Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}
} // namespace

void TDualListDlg::showEvent(QShowEvent* E)
{
    QDialog::showEvent(E);
    jx::platform::CenterOn(this, parentWidget());
}

TDualListDlg::TDualListDlg(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("DualListDlg"));
    setWindowTitle(QStringLiteral("Choose Measuring Values"));
    resize(613, 446);
    auto* L = new QGridLayout(this);
    SrcLabel = new QLabel(QStringLiteral("Source"), this);
    DstLabel = new QLabel(QStringLiteral("Active Columns"), this);
    SrcLabel->setObjectName(QStringLiteral("SrcLabel"));
    DstLabel->setObjectName(QStringLiteral("DstLabel"));
    SrcList = new QListWidget(this);
    SrcList->setObjectName(QStringLiteral("SrcList"));
    DstList = new QListWidget(this);
    DstList->setObjectName(QStringLiteral("DstList"));
    for (QListWidget* W : {SrcList, DstList})
        W->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(SrcList, &QListWidget::itemDoubleClicked, this, [this] { IncludeBtnClick(); });
    auto Btn = [this](const char* AName, const QString& ACaption, int AImage, void (TDualListDlg::*ARun)()) {
        auto* B = new TPanelButton(this);
        B->setObjectName(QString::fromLatin1(AName));
        B->AddState(ACaption, AImage);
        B->SetCaption(ACaption);
        B->setMinimumSize(42, 42);
        B->OnClick = [this, ARun](TPanelButton*) { (this->*ARun)(); };
        return B;
    };
    IncludeBtn = Btn("IncludeBtn", QStringLiteral(">"), 152, &TDualListDlg::IncludeBtnClick);
    IncAllBtn = Btn("IncAllBtn", QStringLiteral(">>"), 151, &TDualListDlg::IncAllBtnClick);
    ExcludeBtn = Btn("ExcludeBtn", QStringLiteral("<"), 153, &TDualListDlg::ExcludeBtnClick);
    ExAllBtn = Btn("ExAllBtn", QStringLiteral("<<"), 154, &TDualListDlg::ExAllBtnClick);
    bnUp = Btn("bnUp", QStringLiteral("Up"), 148, &TDualListDlg::bnUpClick);
    bnDown = Btn("bnDown", QStringLiteral("Down"), 147, &TDualListDlg::bnDownClick);
    bnDefine = Btn("bnDefine", QStringLiteral("Define Formula"), 141, &TDualListDlg::bnDefineClick);
    bnDefine->setMinimumWidth(140); // room for its caption beside the image
    bnOk = new TPanelButton(this);
    bnOk->setObjectName(QStringLiteral("bnOk"));
    bnOk->SetCaption(QStringLiteral("OK"));
    bnOk->setMinimumSize(100, 42);
    bnOk->OnClick = [this](TPanelButton*) { accept(); };
    bnCancel = new TPanelButton(this);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));
    bnCancel->SetCaption(QStringLiteral("Cancel"));
    bnCancel->setMinimumSize(100, 42);
    bnCancel->OnClick = [this](TPanelButton*) { reject(); };

    auto* Mid = new QVBoxLayout;
    Mid->addStretch(1);
    for (TPanelButton* B : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn})
        Mid->addWidget(B);
    Mid->addStretch(1);
    auto* Right = new QVBoxLayout;
    Right->addStretch(1);
    Right->addWidget(bnUp);
    Right->addWidget(bnDown);
    Right->addStretch(1);
    L->addWidget(SrcLabel, 0, 0);
    L->addWidget(DstLabel, 0, 2);
    L->addWidget(SrcList, 1, 0);
    L->addLayout(Mid, 1, 1);
    L->addWidget(DstList, 1, 2);
    L->addLayout(Right, 1, 3);
    auto* Bottom = new QHBoxLayout;
    Bottom->addWidget(bnDefine);
    Bottom->addStretch(1);
    Bottom->addWidget(bnOk);
    Bottom->addWidget(bnCancel);
    L->addLayout(Bottom, 2, 0, 1, 4);
    InstallContextHelp(this, 1);
    TranslateWindow(this);
}

TDualListDlg& TDualListDlg::Instance()
{
    if (!GDualList) {
        GDualList = new TDualListDlg(nullptr);
        qAddPostRoutine([] { delete GDualList.data(); });
    }
    TranslateWindow(GDualList.data());
    return *GDualList;
}

void TDualListDlg::AddItem(QListWidget* AList, const QString& ACaption, int AIdx)
{
    auto* It = new QListWidgetItem(ACaption, AList);
    It->setData(IdxRole, AIdx);
}

QList<int> TDualListDlg::ActiveIndices() const
{
    QList<int> R;
    for (int i = 0; i < DstList->count(); ++i)
        R << DstList->item(i)->data(IdxRole).toInt();
    return R;
}

void TDualListDlg::SetButtons()
{
    const bool SrcEmpty = SrcList->count() == 0;
    const bool DstEmpty = DstList->count() == 0;
    IncludeBtn->setEnabled(!SrcEmpty);
    IncAllBtn->setEnabled(!SrcEmpty);
    ExcludeBtn->setEnabled(!DstEmpty);
    ExAllBtn->setEnabled(!DstEmpty);
}

void TDualListDlg::MoveSelected(QListWidget* From, QListWidget* To)
{
    QList<int> Sel;
    for (int i = 0; i < From->count(); ++i)
        if (From->item(i)->isSelected())
            Sel << i;
    const int First = Sel.isEmpty() ? -1 : Sel.front();
    // From the last selected to the first: they arrive in reverse order.
    for (int k = int(Sel.size()) - 1; k >= 0; --k) {
        QListWidgetItem* It = From->takeItem(Sel[k]);
        It->setSelected(false);
        To->addItem(It);
    }
    From->clearSelection();
    if (From->count() > 0) {
        const int At = First < 0 ? 0 : std::min(First, From->count() - 1);
        From->setCurrentRow(At);
        From->item(At)->setSelected(true);
    }
    SetButtons();
}

void TDualListDlg::MoveAll(QListWidget* From, QListWidget* To)
{
    while (From->count() > 0) {
        QListWidgetItem* It = From->takeItem(0);
        It->setSelected(false);
        To->addItem(It);
    }
    From->setCurrentRow(-1);
    SetButtons();
}

void TDualListDlg::IncludeBtnClick() { MoveSelected(SrcList, DstList); }
void TDualListDlg::ExcludeBtnClick() { MoveSelected(DstList, SrcList); }
void TDualListDlg::IncAllBtnClick() { MoveAll(SrcList, DstList); }
void TDualListDlg::ExAllBtnClick() { MoveAll(DstList, SrcList); }

void TDualListDlg::bnUpClick()
{
    const int I = DstList->currentRow();
    if (I <= 0 || DstList->selectedItems().isEmpty())
        return;
    QListWidgetItem* It = DstList->takeItem(I);
    DstList->insertItem(I - 1, It);
    DstList->clearSelection();
    DstList->setCurrentRow(I - 1);
    It->setSelected(true);
}

void TDualListDlg::bnDownClick()
{
    const int I = DstList->currentRow();
    if (I < 0 || I >= DstList->count() - 1 || DstList->selectedItems().isEmpty())
        return;
    QListWidgetItem* It = DstList->takeItem(I);
    DstList->insertItem(I + 1, It);
    DstList->clearSelection();
    DstList->setCurrentRow(I + 1);
    It->setSelected(true);
}

void TDualListDlg::bnDefineClick()
{
    TJXFormula::Instance().Execute(Doc);
}

void ExchangeGridCols(TFStringGrid& Grid, int A, int B)
{
    auto& Core = Grid.Core();
    if (A == B || A < 0 || B < 0 || A >= Core.ColCount() || B >= Core.ColCount())
        return;
    const int Lo = std::min(A, B), Hi = std::max(A, B);
    // Two moves swap the columns with everything they carry (hidden rows,
    // widths, filters).
    Core.MoveColumn(Hi, Lo);
    Core.MoveColumn(Lo + 1, Hi);
}

bool ChooseMeasListCols(TFStringGrid& Grid, IJXMeasSource& MeasValList, jx::document::TQVXML* ADoc,
                        QString& VisibleCols)
{
    TDualListDlg& D = TDualListDlg::Instance();
    D.Doc = ADoc;
    D.SrcList->clear();
    D.DstList->clear();
    const bool Micro = ADoc && ADoc->IsZavraMicroFile();
    const int Fx = Grid.FixedCols();
    const int Count = MeasValList.CatalogCount();
    QList<int> Active;
    {
        QString Rest = VisibleCols;
        while (!Rest.trimmed().isEmpty()) {
            int32_t I = -1;
            const bool Ok = jx::foundation::ExtractInt(Rest, QLatin1Char(','), I);
            if (!Ok)
                continue;
            const int Lo = Micro ? Fx : 0;
            if (I >= Lo && I < Count && !MeasValList.CatalogCaption(I).trimmed().isEmpty() && !Active.contains(I)) {
                Active << I;
                D.AddItem(D.DstList, MeasValList.CatalogCaption(I), I);
            }
        }
    }
    for (int i = Micro ? Fx + 1 : 0; i < Count; ++i)
        if (!MeasValList.CatalogCaption(i).trimmed().isEmpty() && !Active.contains(i))
            D.AddItem(D.SrcList, MeasValList.CatalogCaption(i), i);
    D.SetButtons();
    const int R = D.exec();
    D.Doc = nullptr;
    if (R != QDialog::Accepted)
        return true;

    const QList<int> New = D.ActiveIndices();
    QStringList Parts;
    for (int I : New)
        Parts << QString::number(I);
    const QString NewCols = Parts.join(QStringLiteral(", "));
    if (NewCols.compare(VisibleCols.trimmed(), Qt::CaseInsensitive) == 0
        || jx::foundation::AskOkCancel(JXConsts::SMsgUseSelection()) != jx::platform::mrOk)
        return true;

    const QString FormulaTitle = ADoc ? ADoc->JX().MeasData().Grid().Formula().GetTitle() : QString();
    Grid.CopyStrToGrid();
    if (Micro) {
        for (int c = Fx; c < Grid.ColCount(); ++c)
            Grid.SetColWidths(c, -1);
        for (int I : New)
            if (I > Fx && I < Grid.ColCount())
                Grid.SetColWidths(I, 1);
        Grid.GridToCopyStr();
        Grid.AdjustWidths(true, true);
        VisibleCols = NewCols;
        return true;
    }
    const int n = int(New.size());
    // Room for every chosen value and the note behind them; the note column
    // (found by its header) goes to its new place first.
    const int NoteCol = FindNoteCol(Grid);
    Grid.SetColCount(std::max(Grid.ColCount(), Fx + n + 1));
    if (NoteCol >= 0)
        ExchangeGridCols(Grid, NoteCol, Fx + n);
    // The kept values move with their data to their new places.
    int p = Fx;
    for (int I : New) {
        const int C = FindValueCol(Grid, MeasValList.CatalogCaption(I), FormulaTitle);
        if (C >= 0 && C != p && C != Fx + n)
            ExchangeGridCols(Grid, C, p);
        ++p;
    }
    // A newly chosen value starts with empty cells.
    p = Fx;
    for (int I : New) {
        if (p >= Grid.ColCount())
            break;
        const int C = FindValueCol(Grid, MeasValList.CatalogCaption(I), FormulaTitle);
        if (C < 0)
            for (int r = 1; r < Grid.RowCount(); ++r)
                Grid.SetCells(p, r, QString());
        ++p;
    }
    // A note column that did not exist yet starts empty as well.
    if (NoteCol < 0)
        for (int r = 1; r < Grid.RowCount(); ++r)
            Grid.SetCells(Fx + n, r, QString());
    VisibleCols = NewCols;
    BuildMeasListTitles(Grid, MeasValList, VisibleCols, FormulaTitle);
    return true;
}

} // namespace jx::views
