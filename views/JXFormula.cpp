/*
 * Edits the title, formula and unit of a document's measurement-list formula in one modal dialog
 * that is built once and then reused. Execute holds the document pointer only while the modal loop
 * runs: FormShow fills the edits before it, and bnOkClick writes them back before accepting, so
 * cancelling leaves the document as it was.
 */
#include "views/JXFormula.h"
#include "views/ViewsServices.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace jx::views {

using jx::touchui::TAscEdit;
using jx::touchui::TPanelButton;

namespace {
// The QPointer turns null when the dialog is deleted, so Instance builds a new one instead of
// returning a dangling reference.
QPointer<TJXFormula> GFormula;
}

TJXFormula::TJXFormula(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("JXFormula"));
    setWindowTitle(QStringLiteral("Formula Definition"));
    auto* L = new QGridLayout(this);
    auto Edit = [this, L](const char* AName, const QString& AField, int ARow, bool Insert) {
        auto* Lb = new QLabel(AField, this);
        // Dropping the first two letters pairs the names: "edTitle" gives its label "lbTitle".
        Lb->setObjectName(QStringLiteral("lb") + QString::fromLatin1(AName).mid(2));
        L->addWidget(Lb, ARow, 0);
        auto* E = new TAscEdit(this);
        E->setObjectName(QString::fromLatin1(AName));
        E->setToolTip(QStringLiteral("Please Enter Text for \"%1\"").arg(AField));
        E->SetSectionName(QStringLiteral("JXFormula.") + QString::fromLatin1(AName));
        if (!Insert)
            E->SetInsertMode(jx::touchui::imNoInsert);
        E->setMinimumWidth(320);
        L->addWidget(E, ARow, 1);
        return E;
    };
    edTitle = Edit("edTitle", QStringLiteral("Title"), 0, true);
    edFormula = Edit("edFormula", QStringLiteral("Formula"), 1, false);
    edUnit = Edit("edUnit", QStringLiteral("Unit"), 2, false);
    auto* B = new QHBoxLayout;
    bnOk = new TPanelButton(this);
    bnOk->setObjectName(QStringLiteral("bnOk"));
    bnOk->SetCaption(QStringLiteral("OK"));
    bnOk->setMinimumSize(100, 40);
    bnOk->OnClick = [this](TPanelButton*) { bnOkClick(); };
    bnCancel = new TPanelButton(this);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));
    bnCancel->SetCaption(QStringLiteral("Cancel"));
    bnCancel->setMinimumSize(100, 40);
    bnCancel->OnClick = [this](TPanelButton*) { reject(); };
    B->addStretch(1);
    B->addWidget(bnOk);
    B->addWidget(bnCancel);
    L->addLayout(B, 3, 0, 1, 2);
    TranslateWindow(this);
}

TJXFormula& TJXFormula::Instance()
{
    if (!GFormula) {
        GFormula = new TJXFormula(nullptr);
        // The dialog has no parent to delete it, so this runs when the application object goes
        // down; deleting a null pointer does nothing.
        qAddPostRoutine([] { delete GFormula.data(); });
    }
    TranslateWindow(GFormula.data());
    return *GFormula;
}

int TJXFormula::Execute(jx::document::TQVXML* ADoc)
{
    FDoc = ADoc;
    FormShow();
    const int R = exec();
    FDoc = nullptr;
    // Closing the dialog any way other than OK gives 2.
    return R == QDialog::Accepted ? 1 : 2;
}

void TJXFormula::FormShow()
{
    if (!FDoc)
        return;
    const auto F = FDoc->JX().MeasData().Grid().Formula();
    edTitle->setText(F.GetTitle());
    edFormula->setText(F.GetFormula());
    edUnit->setText(F.GetUnit());
}

void TJXFormula::bnOkClick()
{
    // Without a document OK still accepts, but nothing is written.
    if (FDoc) {
        const auto F = FDoc->JX().MeasData().Grid().Formula();
        F.SetTitle(edTitle->text());
        F.SetFormula(edFormula->text());
        F.SetUnit(edUnit->text());
    }
    accept();
}

} // namespace jx::views
