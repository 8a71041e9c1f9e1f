#include "touchui/DefineColForm.h"

#include "touchui/FStringGrid.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace jx::touchui {

TDefineColForm::TDefineColForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("DefineColForm"));
    setWindowTitle(QStringLiteral("Define Columns"));
    auto* L = new QVBoxLayout(this);
    clTitles = new QListWidget(this);
    clTitles->setObjectName(QStringLiteral("clTitles"));
    // Two columns of entries.
    clTitles->setFlow(QListView::TopToBottom);
    clTitles->setWrapping(true);
    clTitles->setResizeMode(QListView::Adjust);
    L->addWidget(clTitles, 1);
    auto* Boxes = new QHBoxLayout;
    cbDefault = new QCheckBox(QStringLiteral("Use As Default"), this);
    cbDefault->setObjectName(QStringLiteral("cbDefault"));
    cbSelectAll = new QCheckBox(QStringLiteral("Select All"), this);
    cbSelectAll->setObjectName(QStringLiteral("cbSelectAll"));
    cbDeselectAll = new QCheckBox(QStringLiteral("Deselect All"), this);
    cbDeselectAll->setObjectName(QStringLiteral("cbDeselectAll"));
    for (QCheckBox* C : {cbDefault, cbSelectAll, cbDeselectAll})
        Boxes->addWidget(C);
    L->addLayout(Boxes);
    auto* Buttons = new QHBoxLayout;
    bnOk = new QPushButton(QStringLiteral("OK"), this);
    bnOk->setObjectName(QStringLiteral("bnOk"));
    bnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));
    Buttons->addStretch(1);
    Buttons->addWidget(bnOk);
    Buttons->addWidget(bnCancel);
    L->addLayout(Buttons);
    resize(420, 360);
    connect(cbSelectAll, &QCheckBox::clicked, this, [this] { SelectAllClick(); });
    connect(cbDeselectAll, &QCheckBox::clicked, this, [this] { DeselectAllClick(); });
    connect(bnOk, &QPushButton::clicked, this, [this] {
        ApplyToGrid();
        done(1);
    });
    connect(bnCancel, &QPushButton::clicked, this, [this] { done(2); });
}

void TDefineColForm::SetStringGrid(TFStringGrid* AGrid)
{
    FStringGrid = AGrid;
    clTitles->clear();
    if (AGrid)
        for (int c = 0; c < AGrid->ColCount(); ++c) {
            auto* I = new QListWidgetItem(AGrid->Cells(c, 0), clTitles);
            I->setFlags(I->flags() | Qt::ItemIsUserCheckable);
            I->setCheckState(AGrid->ColWidths(c) > 0 ? Qt::Checked : Qt::Unchecked);
        }
    cbDefault->setChecked(false);
}

void TDefineColForm::SelectAllClick()
{
    cbDeselectAll->setChecked(false);
    for (int i = 0; i < clTitles->count(); ++i)
        clTitles->item(i)->setCheckState(Qt::Checked);
}

void TDefineColForm::DeselectAllClick()
{
    cbSelectAll->setChecked(false);
    for (int i = 0; i < clTitles->count(); ++i)
        clTitles->item(i)->setCheckState(Qt::Unchecked);
}

void TDefineColForm::ApplyToGrid()
{
    if (!FStringGrid)
        return;
    const int N = std::min(clTitles->count(), FStringGrid->ColCount());
    for (int c = 0; c < N; ++c)
        FStringGrid->SetColWidths(c, clTitles->item(c)->checkState() == Qt::Checked ? 20 : -1);
    FStringGrid->AdjustWidths(true, true);
}

} // namespace jx::touchui
