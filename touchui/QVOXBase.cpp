#include "touchui/QVOXBase.h"

#include "foundation/StrTools.h"
#include "platform/UiServices.h"
#include "touchui/AscEdit.h"
#include "touchui/FStringGrid.h"
#include "touchui/QVConsts.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QPointer>

namespace jx::touchui {

using namespace jx::foundation;

namespace {
QPointer<TQVOXBase> GInstance;

std::vector<QString*> UnitTexts()
{
    return {&SSIVolt, &SSIAmpere, &SSIVA, &SSIVAR, &SSIWatt, &SSIHz, &SSISeconds, &SSIFarad,
            &SSIHenry, &SSIRelHumidity, &SSICRad, &SSICelsius, &SSIFarenheit, &SSIImpedance, &SSIAdmittance,
            &SSIOhm, &SSIMeter, &SSITesla, &SSIKiloGramm, &SSITons, &SSIMinutes, &SSIPCPerSeconds, &SSIPressure};
}
} // namespace

// ---- TSIConversion ---------------------------------------------------------------------

TSIConversion::TSIConversion()
{
    SetSIUnits();
}

void TSIConversion::SetSIUnits()
{
    FUnits.clear();
    for (QString* S : UnitTexts())
        FUnits << *S;
}

QString TSIConversion::SIUnit(int Idx) const
{
    return Idx >= 0 && Idx < Count() ? FUnits[Idx] : QString();
}

QString TSIConversion::SIToStr(double r, int SIUnitIdx, int FracLen) const
{
    return FloatToStrFmt(0, FracLen, fkSI, r, true) + SIUnit(SIUnitIdx);
}

double TSIConversion::StrToSI(const QString& AString, int SIUnitIdx, double ADefault) const
{
    Q_UNUSED(SIUnitIdx);
    double V = 0;
    QString U;
    return SIStrToFloatUnit(AString, V, U) ? V : ADefault;
}

TSIConversion& SIConversion()
{
    static TSIConversion C;
    return C;
}

// ---- TQVOXBase --------------------------------------------------------------------------

TQVOXBase::TQVOXBase(QObject* Owner) : QObject(Owner)
{
    setObjectName(QStringLiteral("QVOXBase"));
    GInstance = this;
    Image32x16 = new TImageList(32, 16, this);
    OkCancel64x32 = new TImageList(64, 32, this);
    im32x32XP = new TImageList(32, 32, this);
    im32x32_2K = new TImageList(32, 32, this);
    ActiveControl = [] { return QApplication::focusWidget(); };

    const QString E = QStringLiteral("Edit"), L = QStringLiteral("AscEditList"), G = QStringLiteral("StringGrid");
    EditUndo1 = Make("EditUndo1", "&Undo", E, QKeySequence::Undo, [this] { if (auto* A = ActiveEdit()) A->undo(); });
    EditCut1 = Make("EditCut1", "Cu&t", E, QKeySequence::Cut, [this] { if (auto* A = ActiveEdit()) A->cut(); });
    EditCopy1 = Make("EditCopy1", "&Copy", E, QKeySequence::Copy, [this] { if (auto* A = ActiveEdit()) A->copy(); });
    EditPaste1 = Make("EditPaste1", "&Paste", E, QKeySequence::Paste, [this] { if (auto* A = ActiveEdit()) A->paste(); });
    EditSelectAll1 = Make("EditSelectAll1", "Select &All", E, QKeySequence::SelectAll,
                          [this] { if (auto* A = ActiveEdit()) A->selectAll(); });
    EditDelete1 = Make("EditDelete1", "&Delete", E, QKeySequence::Delete, [this] { if (auto* A = ActiveEdit()) A->del(); });
    acLockEntry = Make("acLockEntry", "Lock Entry", L, {}, [this] {
        if (auto* A = ActiveEdit())
            A->setReadOnly(acLockEntry->isChecked());
    });
    acLockEntry->setCheckable(true);
    acClearEntry = Make("acClearEntry", "Clear Entry", L, {}, [this] {
        if (auto* A = ActiveEdit())
            A->ClearSelectionEntry(A->text());
    });
    acClearAll = Make("acClearAll", "Clear All", L, {}, [this] { if (auto* A = ActiveEdit()) A->ClearSelectionList(); });
    acAskInsert = Make("acAskInsert", "Ask Insert", L, {}, [this] { SetMode(imAskBeforeInsert); });
    acAutoInsert = Make("acAutoInsert", "Auto Insert", L, {}, [this] { SetMode(imAutoInsert); });
    acNoInsert = Make("acNoInsert", "No Insert", L, {}, [this] { SetMode(imNoInsert); });
    acNoList = Make("acNoList", "No Selection List", L, {}, [this] { SetMode(imNoSelList); });
    acOnlySelectionList = Make("acOnlySelectionList", "Only Selection List", L, {}, [this] { SetMode(imOnlyListEntries); });
    acClearEntry->setToolTip(QStringLiteral("Clears actual Entry from List"));
    acClearAll->setToolTip(QStringLiteral("Clear the whole list"));
    acAskInsert->setToolTip(QStringLiteral("Ask before insert entry in list"));
    acAutoInsert->setToolTip(QStringLiteral("All entries are automatically insert in list"));
    acNoInsert->setToolTip(QStringLiteral("No entries are inserted in list"));
    acNoList->setToolTip(QStringLiteral("No selection List will be used"));
    acOnlySelectionList->setToolTip(QStringLiteral("Only values from the list are selectable"));
    auto* Group = new QActionGroup(this);
    for (QAction* A : {acAskInsert, acAutoInsert, acNoInsert, acNoList, acOnlySelectionList}) {
        A->setCheckable(true);
        Group->addAction(A);
    }
    acOnlySelectionList->setChecked(true);

    acSGCut = Make("acSGCut", "Cu&t", G, QKeySequence::Cut, [this] { if (auto* S = ActiveGrid()) S->Cut(); });
    acSGCopy = Make("acSGCopy", "&Copy", G, QKeySequence::Copy, [this] { if (auto* S = ActiveGrid()) S->Copy(); });
    acSGPaste = Make("acSGPaste", "&Paste", G, QKeySequence::Paste, [this] { if (auto* S = ActiveGrid()) S->Paste(); });
    acSGSelectAll = Make("acSGSelectAll", "Select &All", G, QKeySequence::SelectAll,
                         [this] { if (auto* S = ActiveGrid()) S->SelectAll(); });
    acSGtDelete = Make("acSGtDelete", "&Delete", G, QKeySequence::Delete, [this] { GridDelete(); });
    acSGInsert = Make("acSGInsert", "Insert Row", G, QKeySequence(Qt::Key_Insert),
                      [this] { if (auto* S = ActiveGrid()) S->Insert(); });
    acSGAdjustWidth = Make("acSGAdjustWidth", "Adjust Widths", G, {},
                           [this] { if (auto* S = ActiveGrid()) S->AdjustWidths(true, true); });
    agSGDefineColumns = Make("agSGDefineColumns", "Define Columns", G, {},
                             [this] { if (auto* S = ActiveGrid()) S->DefineColumns(); });
    acSGLoad = Make("acSGLoad", "Load CSV", G, QKeySequence::Open, [this] { if (auto* S = ActiveGrid()) S->Load(true); });
    acSGSave = Make("acSGSave", "Save As CSV", G, QKeySequence::Save, [this] { if (auto* S = ActiveGrid()) S->Save(); });
    acSGEditable = Make("acSGEditable", "Editable", G, {}, [this] {
        if (auto* S = ActiveGrid()) {
            S->SetEditable(!S->Editable());
            acSGEditable->setChecked(S->Editable());
        }
    });
    acSGEditable->setCheckable(true);
    // The actions work through the menus; their shortcuts are shown there
    // but never taken from the focused control's own keys.
    for (QAction* A : findChildren<QAction*>())
        A->setShortcutContext(Qt::WidgetShortcut);

    pmAscEdit = new QMenu();
    pmAscEdit->setObjectName(QStringLiteral("pmAscEdit"));
    pmAscEdit->addActions({EditUndo1});
    pmAscEdit->addSeparator();
    pmAscEdit->addActions({EditCut1, EditCopy1, EditPaste1, EditDelete1, EditSelectAll1});
    pmAscEdit->addSeparator();
    QMenu* List = pmAscEdit->addMenu(QStringLiteral("Entry List"));
    List->setObjectName(QStringLiteral("miEntryList"));
    List->addActions({acLockEntry, acClearEntry, acClearAll});
    List->addSeparator();
    List->addActions({acAskInsert, acAutoInsert, acNoInsert, acNoList, acOnlySelectionList});

    pmStrGrid = new QMenu();
    pmStrGrid->setObjectName(QStringLiteral("pmStrGrid"));
    pmStrGrid->addActions({acSGCut, acSGCopy, acSGPaste, acSGSelectAll, acSGtDelete, acSGInsert});
    pmStrGrid->addSeparator();
    pmStrGrid->addActions({acSGAdjustWidth, agSGDefineColumns, acSGEditable});
    pmStrGrid->addSeparator();
    pmStrGrid->addActions({acSGLoad, acSGSave});
}

TQVOXBase::~TQVOXBase()
{
    delete pmAscEdit;
    delete pmStrGrid;
}

TQVOXBase* TQVOXBase::Instance()
{
    return GInstance;
}

QAction* TQVOXBase::Make(const QString& Name, const QString& Caption, const QString& Category,
                         const QKeySequence& Key, std::function<void()> Run)
{
    auto* A = new QAction(Caption, this);
    A->setObjectName(Name);
    A->setProperty("category", Category);
    A->setShortcut(Key);
    connect(A, &QAction::triggered, this, [Run] { Run(); });
    return A;
}

TAscEdit* TQVOXBase::ActiveEdit() const
{
    return qobject_cast<TAscEdit*>(ActiveControl ? ActiveControl() : nullptr);
}

TFStringGrid* TQVOXBase::ActiveGrid() const
{
    QWidget* W = ActiveControl ? ActiveControl() : nullptr;
    // The focus may sit in the grid's in-place editor.
    while (W && !qobject_cast<TFStringGrid*>(W))
        W = W->parentWidget();
    return qobject_cast<TFStringGrid*>(W);
}

void TQVOXBase::SetMode(TInsertMode M)
{
    if (auto* A = ActiveEdit())
        A->SetInsertMode(M);
    CheckInsertMode(M, ActiveEdit() && ActiveEdit()->isReadOnly());
}

void TQVOXBase::CheckInsertMode(TInsertMode Mode, bool ReadOnly)
{
    QAction* Map[] = {acNoInsert, acAutoInsert, acAskInsert, acNoList, acOnlySelectionList};
    for (int i = 0; i < 5; ++i)
        Map[i]->setChecked(int(Mode) == i);
    acLockEntry->setChecked(ReadOnly);
}

void TQVOXBase::GridDelete()
{
    TFStringGrid* S = ActiveGrid();
    if (!S)
        return;
    const bool One = S->SelectedRows().size() <= 1;
    const QString Q = One ? SDeleteRecordQuestion : SDeleteMultipleRecordsQuestion;
    if (jx::platform::UiServices().MessageBox(Q, QString(), {jx::platform::mbOK, jx::platform::mbCancel},
                                              jx::platform::mtConfirmation, jx::platform::mbOK)
        != jx::platform::mrOk)
        return;
    if (One)
        S->Delete();
    else
        S->DeleteSelectedRows();
}

void TQVOXBase::SetLM(TTextReader Reader, bool BuildMode)
{
    FReader = std::move(Reader);
    FBuildMode = BuildMode;
    if (FReader)
        MakeConsts();
}

void TQVOXBase::MakeConsts()
{
    if (!FReader)
        return;
    for (const TConstEntry& E : QVConstTable())
        *E.Text = FReader(QStringLiteral("QVConsts"), QString::fromLatin1(E.Key), *E.Text);
    if (!FBuildMode) {
        // Parsing and formatting use the translated prefix letters.
        const std::vector<QString*> P = SIPrefixConsts();
        for (int i = 0; i < int(P.size()); ++i)
            SetSIPrefixText(i, *P[size_t(i)]);
    }
    SIConversion().SetSIUnits();
}

} // namespace jx::touchui
