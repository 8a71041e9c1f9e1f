/*
 * Runs a text field that completes and collects earlier entries, and a multi-line field without
 * such a list. In standard operation typing goes through Complete, which proposes an entry from
 * FSelectList, and leaving the field or pressing Enter goes through DoExit, which updates the list
 * and then reports changes. In touch operation Click opens a modal keyboard on a copy of the text
 * and takes the result back if it is accepted. The list comes from PrepareList, run by the first
 * show or touch click; until then the list steps are skipped.
 */
#include "touchui/AscEdit.h"

#include "platform/UiServices.h"
#include "touchui/AscInputForm.h"
#include "touchui/ControlSet.h"
#include "touchui/LangTexts.h"
#include "touchui/QVConsts.h"
#include "touchui/QVOXBase.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace jx::touchui {

namespace {
// Shared by the fields of this program: while Complete changes a text and the drop-down, a nested
// call returns at once.
bool GCompleting = false;
} // namespace

TSelectionListForm::TSelectionListForm(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SelectionListForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(10, 10, 100, 100);
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    lbSelect = new QListWidget(this);
    lbSelect->setObjectName(QStringLiteral("lbSelect"));
    lbSelect->setFrameShape(QFrame::NoFrame);
    L->addWidget(lbSelect);
    hide();
}

// ---- TAscEdit --------------------------------------------------------------------------

TAscEdit::TAscEdit(QWidget* Parent) : TTouchEdit(Parent)
{
    // Qt emits textEdited for the user's edits but not for setText, so a text set by the program,
    // or by Complete itself, starts no completion.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& T) { Complete(T); });
}

TAscEdit::~TAscEdit() = default;

bool TAscEdit::GetLangText(jx::foundation::TLangTextKind Kind, QString& Value) const
{
    if (!GetHintAndText(*this, jx::foundation::lkText, text(), Kind, Value))
        return false;
    // focusInEvent appends SAddInfo to the tool tip; it is cut off here so that the help text does
    // not get into the translated hint.
    const int P = Kind == jx::foundation::lkHint ? Value.indexOf(SAddInfo) : -1;
    if (P >= 0)
        Value.truncate(P);
    return true;
}

void TAscEdit::SetLangText(jx::foundation::TLangTextKind Kind, const QString& Value)
{
    SetHintAndText(*this, jx::foundation::lkText, Kind, Value, [this](const QString& S) { setText(S); });
}

void TAscEdit::PrepareList()
{
    // The list is built once with the section name of that moment; a later SetSectionName does not
    // move an existing list to another section.
    if (FSelectList)
        return;
    // Without a section name, one is made from the window and the field: "edName" in window
    // "Form1" gives "Form1.edName", and without a window around it ".edName". The insert mode is
    // then reset to imAutoInsert, whatever was set before.
    if (FSectionName.isEmpty()) {
        const QString Owner = window() && window() != this ? window()->objectName() : QString();
        FSectionName = Owner + '.' + objectName();
        FInsertMode = imAutoInsert;
    }
    FSelectList = std::make_unique<TSelectList>(FSectionName, 1000);
    FSelectList->Load(FInsertMode);
}

void TAscEdit::showEvent(QShowEvent* E)
{
    QLineEdit::showEvent(E);
    PrepareList();
}

void TAscEdit::SetInsertMode(TInsertMode M)
{
    FInsertMode = M;
    if (FSelectList && !IsPassword())
        FSelectList->Store(M);
}

void TAscEdit::ClearSelectionEntry(const QString& AText)
{
    if (FSelectList && FSelectList->Contains(AText) && AskYes(FillS(SDeleteElement, {AText})))
        FSelectList->Remove(AText);
}

void TAscEdit::ClearSelectionList()
{
    if (FSelectList && AskYes(SDeleteListAll))
        FSelectList->Clear();
}

void TAscEdit::Click()
{
    if (TouchOperation && isEnabled()) {
        // A click can come before the first show; the keyboard needs the section name that
        // PrepareList fills in.
        PrepareList();
        std::unique_ptr<TAscInputForm> K(TAscInputForm::CreateWithEdit(this, this));
        // These settings must precede exec: the keyboard's showEvent reads the section name,
        // password state and mode when it loads its own list.
        K->SetPasswordMode(IsPassword());
        K->SetSectionName(FSectionName);
        K->IsAsked = IsAsked;
        K->SetInsertMode(IsPassword() ? imNoInsert : UseInputLists ? FInsertMode : imNoSelList);
        K->setWindowTitle(toolTip());
        const int R = K->exec();
        if (R == QDialog::Accepted) {
            IsAsked = K->IsAsked;
            if (FSelectList && !IsPassword()) {
                TInsertMode M = FInsertMode;
                FSelectList->Load(M); // the keyboard may have changed the list
            }
            setText(K->GetText());
            if (OnChange)
                OnChange(this);
        }
        FModalResult = R == QDialog::Accepted ? jx::platform::mrOk : jx::platform::mrCancel;
    } else {
        HideDropDown();
        FModalResult = jx::platform::mrOk;
    }
    if (OnClick)
        OnClick(this);
}

void TAscEdit::focusInEvent(QFocusEvent* E)
{
    QLineEdit::focusInEvent(E);
    QString H = toolTip();
    // The help text is not added twice: "Name" gets it appended, the next focus finds it at P = 4
    // and leaves it, and in touch operation left(4) gives "Name" again.
    const int P = H.indexOf(SAddInfo);
    if (!TouchOperation && P < 0)
        H += SAddInfo;
    else if (TouchOperation && P >= 0)
        H = H.left(P);
    setToolTip(H);
    SaveText = text();
    FExitRun = false;
    if (TQVOXBase* B = TQVOXBase::Instance())
        B->CheckInsertMode(FInsertMode, isReadOnly());
}

void TAscEdit::focusOutEvent(QFocusEvent* E)
{
    QLineEdit::focusOutEvent(E);
    // Moving into the drop-down list is not leaving the field, so the exit steps wait.
    if (FSelectFrm && FSelectFrm->lbSelect->hasFocus())
        return;
    // Enter has run DoExit already when FExitRun is set; the loss of focus that follows must not
    // repeat it.
    if (!FExitRun)
        DoExit();
    FExitRun = false;
}

void TAscEdit::DoExit()
{
    // Set first, because a message box opened below takes the focus and would start DoExit again
    // from focusOutEvent.
    FExitRun = true;
    const QString T = text();
    // A password never joins an entry list.
    if (UseInputLists && FSelectList && !IsPassword()) {
        EnsureSelectFrm();
        switch (FInsertMode) {
        case imAutoInsert:
            if (FSelectList->AddToList(T))
                FSelectList->Store(FInsertMode);
            break;
        case imAskBeforeInsert:
            // The question waits for the event loop, so no dialog opens in the middle of a focus
            // change; AskInsert checks the text again because it may differ by then.
            if (!IsAsked && !T.isEmpty() && !FSelectList->Contains(T))
                QTimer::singleShot(0, this, [this] { AskInsert(); });
            break;
        case imOnlyListEntries:
            if (!T.isEmpty() && !FSelectList->Contains(T)) {
                jx::platform::UiServices().MessageBox(SErrOnlyListValues, QString(), {jx::platform::mbOK},
                                                      jx::platform::mtWarning, jx::platform::mbOK);
                // Clearing counts as a change below: with "abc" on entry and a rejected "xyz",
                // OnChange reports the empty text; a field that was empty on entry reports
                // nothing.
                clear();
            }
            break;
        default:
            break;
        }
        if (FSelectFrm && !FSelectFrm->lbSelect->hasFocus())
            HideDropDown();
    }
    // Blanks at the ends do not count: "abc" to "abc " is no change. SaveText moves on, so a
    // second DoExit with the same text does not call OnChange.
    if (text().trimmed() != SaveText.trimmed()) {
        SaveText = text();
        if (OnChange)
            OnChange(this);
    }
    if (OnExit)
        OnExit(this);
}

void TAscEdit::AskInsert()
{
    const QString T = text();
    if (FSelectList && !IsPassword() && !T.isEmpty() && !FSelectList->Contains(T)
        && AskYes(FillS(SAddToList, {T}))) {
        FSelectList->AddToList(T);
        FSelectList->Store(FInsertMode);
    }
    IsAsked = true;
}

void TAscEdit::EnsureSelectFrm()
{
    if (FSelectFrm || !UseInputLists)
        return;
    FSelectFrm = new TSelectionListForm(this);
    FSelectFrm->resize(width(), 100);
    connect(FSelectFrm->lbSelect, &QListWidget::itemClicked, this, [this](QListWidgetItem* I) {
        setText(I->text());
        HideDropDown();
        setFocus();
    });
}

void TAscEdit::FillDropDown()
{
    EnsureSelectFrm();
    if (!FSelectFrm || !FSelectList)
        return;
    QStringList Items;
    const int At = FSelectList->FillList(Items, text());
    FSelectFrm->lbSelect->clear();
    FSelectFrm->lbSelect->addItems(Items);
    if (At >= 0 && At < Items.size())
        FSelectFrm->lbSelect->setCurrentRow(At);
    // One line more than the entries, within 3 to 8: 1 entry gives 3 lines, 5 give 6 and 20 give
    // 8, each as high as the field.
    const int Lines = std::clamp(int(Items.size()) + 1, 3, 8);
    FSelectFrm->resize(width(), Lines * height());
    FSelectFrm->move(mapToGlobal(QPoint(-1, height() - 1)));
}

void TAscEdit::ShowDropDown()
{
    if (!UseInputLists || !FSelectList || IsPassword())
        return;
    FillDropDown();
    if (FSelectFrm && FSelectFrm->lbSelect->count() > 0 && FInsertMode != imNoSelList)
        FSelectFrm->show();
}

void TAscEdit::HideDropDown()
{
    if (FSelectFrm)
        FSelectFrm->hide();
}

void TAscEdit::Complete(const QString& Typed)
{
    if (TouchOperation || !UseInputLists || !hasFocus() || GCompleting || !FSelectList || IsPassword())
        return;
    GCompleting = true;
    IsAsked = false;
    QStringList Items;
    const int At = FSelectList->FillList(Items, Typed);
    const QString D = At >= 0 && At < Items.size() ? Items[At] : QString();
    if (D.isEmpty() || D == Typed || !D.startsWith(Typed, Qt::CaseInsensitive)) {
        HideDropDown();
    } else {
        setText(D);
        // The added part is selected so that the next key replaces it: "be" with the entry
        // "Berlin" becomes "Berlin", with setSelection(2, 4) marking "rlin".
        setSelection(Typed.size(), D.size() - Typed.size());
        FillDropDown();
        if (FSelectFrm) {
            FSelectFrm->lbSelect->setCurrentRow(At);
            if (FInsertMode != imNoSelList)
                FSelectFrm->show();
        }
    }
    GCompleting = false;
}

void TAscEdit::mouseDoubleClickEvent(QMouseEvent* E)
{
    QLineEdit::mouseDoubleClickEvent(E);
    if (UseInputLists)
        ShowDropDown();
    if (OnDblClick)
        OnDblClick(this);
}

void TAscEdit::keyPressEvent(QKeyEvent* E)
{
    if (TouchOperation) {
        TTouchEdit::keyPressEvent(E);
        return;
    }
    // Password texts never go to the clipboard (the edit also refuses copy
    // and cut in password mode).
    if (IsPassword() && (E->matches(QKeySequence::Copy) || E->matches(QKeySequence::Cut)))
        return;
    if (E->key() == Qt::Key_Down && UseInputLists) {
        IsAsked = false;
        ShowDropDown();
        if (FSelectFrm && FSelectFrm->isVisible())
            FSelectFrm->lbSelect->setFocus();
        return;
    }
    QLineEdit::keyPressEvent(E);
}

void TAscEdit::keyReleaseEvent(QKeyEvent* E)
{
    if (!TouchOperation) {
        const int K = E->key();
        if (K == Qt::Key_Return || K == Qt::Key_Enter) {
            if (FSelectFrm && FSelectFrm->isVisible() && FSelectFrm->lbSelect->currentItem()
                && FSelectFrm->lbSelect->hasFocus())
                setText(FSelectFrm->lbSelect->currentItem()->text());
            else
                DoExit();
        } else if (K == Qt::Key_Escape) {
            HideDropDown();
        }
    }
    if (OnKeyUp)
        OnKeyUp(this, E);
    QLineEdit::keyReleaseEvent(E);
}

void TAscEdit::contextMenuEvent(QContextMenuEvent* E)
{
    TQVOXBase* B = TQVOXBase::Instance();
    if (!B) {
        QLineEdit::contextMenuEvent(E);
        return;
    }
    setFocus();
    B->CheckInsertMode(FInsertMode, isReadOnly());
    B->pmAscEdit->exec(E->globalPos());
}

// ---- TAscMemo ------------------------------------------------------------------------------

TAscMemo::TAscMemo(QWidget* Parent) : QPlainTextEdit(Parent) {}

bool TAscMemo::GetLangText(jx::foundation::TLangTextKind Kind, QString& Value) const
{
    return GetHintAndText(*this, jx::foundation::lkText, toPlainText(), Kind, Value);
}

void TAscMemo::SetLangText(jx::foundation::TLangTextKind Kind, const QString& Value)
{
    SetHintAndText(*this, jx::foundation::lkText, Kind, Value, [this](const QString& S) { setPlainText(S); });
}

void TAscMemo::Click()
{
    if (TouchOperation) {
        std::unique_ptr<TAscInputForm> K(TAscInputForm::CreateWithMemo(this, this));
        K->setWindowTitle(toolTip());
        const int R = K->exec();
        if (R == QDialog::Accepted)
            setPlainText(K->GetText());
        FModalResult = R == QDialog::Accepted ? jx::platform::mrOk : jx::platform::mrCancel;
    }
    if (OnClick)
        OnClick(this);
}

void TAscMemo::mousePressEvent(QMouseEvent* E)
{
    // In touch operation the press goes to the keyboard and not to the editor, so it sets no
    // cursor; otherwise Click just calls OnClick.
    if (TouchOperation) {
        Click();
        return;
    }
    QPlainTextEdit::mousePressEvent(E);
    Click();
}

} // namespace jx::touchui
