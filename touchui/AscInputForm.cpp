/*
 * Shows a modal on-screen keyboard that edits a copy of a field's text. A create function builds
 * the form and fills the copy, the caller then sets title, section, password and insert mode and
 * runs exec, and showEvent loads the entry list. The keys are turned into key events for the
 * active edit, edText or edMemo, where eventFilter takes Escape and, in the single line, Enter. OK
 * and Enter end in Confirm, which updates and stores the list before accepting; the caller then
 * reads GetText. Cancel leaves the caller's field as it was.
 */
#include "touchui/AscInputForm.h"

#include "platform/UiServices.h"
#include "touchui/ControlSet.h"
#include "touchui/QVConsts.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

namespace jx::touchui {

namespace {

// Indexed by tag - 1, so both tables and TagNames must keep the same order: tag 10 is "0" or ")",
// tag 11 is "+" or "-". The keyboard has keys for tags 1 to 15; the last two characters are
// reached through NumTableChar alone.
const char* const NumNormal[17] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "+", ";", ",", "=", ".", "/", "\\"};
const char* const NumShifted[17] = {"!", "@", "#", "$", "%", "^", "&", "*", "(", ")", "-", ":", "<", "\"", ">", "?", "|"};
const char* const TagNames[15] = {"est1", "est2", "est3", "est4", "est5", "est6", "est7", "est8",
                                  "est9", "est0", "estPlus", "estSemiColon", "estComma", "estEqual", "estPoint"};

// Geometry of the keyboard: it fits an 800 x 600 screen with its frame.
const int KbWidth = 760, Margin = 10, Gap = 2, KeyW = 48, KeyH = 44, KeysTop = 116;

QString LetterKeyName(QChar L)
{
    // The bottom row's last keys carry the other prefix.
    return (QStringLiteral("VBNM").contains(L) ? QStringLiteral("ext") : QStringLiteral("est")) + L;
}

} // namespace

QString NumTableChar(int Tag, bool Shifted)
{
    if (Tag < 1 || Tag > 17)
        return QString();
    return QString::fromLatin1(Shifted ? NumShifted[Tag - 1] : NumNormal[Tag - 1]);
}

// The edits and keys are made first and the state is set at the end, because the setters look the
// keys up by name. The form starts empty in multi-line mode; the assign functions choose the edit
// that is really used.
TAscInputForm::TAscInputForm(QWidget* Owner)
    : TKeyboardForm(Owner, QStringLiteral("AscInputForm"), QStringLiteral("Keyboard"), QSize(KbWidth, 408),
                    QSize(KeyW, KeyH))
{
    // The prompt line: the field's hint, or the title the field gave the keyboard.
    lbPrompt = new QLabel(this);
    lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
    lbPrompt->setGeometry(Margin, 4, KbWidth - 2 * Margin, 24);
    lbPrompt->setWordWrap(false);
    lbPrompt->setProperty("Tag", 98); // composed at run time, not translated
    edText = new QLineEdit(this);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setGeometry(Margin, 30, KbWidth - 2 * Margin, 34);
    edText->installEventFilter(this);
    edMemo = new QPlainTextEdit(this);
    edMemo->setObjectName(QStringLiteral("edMemo"));
    edMemo->setGeometry(Margin, 30, KbWidth - 2 * Margin, 80);
    edMemo->installEventFilter(this);
    edMemo->hide();
    lbSelect = new QListWidget(this);
    lbSelect->setObjectName(QStringLiteral("lbSelect"));
    lbSelect->setGeometry(Margin, 64, KbWidth - 2 * Margin, 90);
    lbSelect->hide();
    connect(lbSelect, &QListWidget::itemClicked, this, [this](QListWidgetItem* I) {
        edText->setText(I->text());
        lbSelect->clear();
        lbSelect->hide();
    });
    connect(edText, &QLineEdit::textChanged, this, [this] {
        if (isVisible())
            RefreshSelect();
    });

    // The key rows, laid out from left to right: each key starts where the
    // one before it ended, so no key ever lies over another; a width of 0
    // takes the rest of the row.
    struct KeyDef {
        const char* Name;
        int Width;
    };
    const std::vector<std::vector<KeyDef>> Rows = {
        {{"est1", KeyW}, {"est2", KeyW}, {"est3", KeyW}, {"est4", KeyW}, {"est5", KeyW}, {"est6", KeyW},
         {"est7", KeyW}, {"est8", KeyW}, {"est9", KeyW}, {"est0", KeyW}, {"estPlus", KeyW}, {"pnBackSpace", 0}},
        {{"pnTab", 72}, {"estQ", KeyW}, {"estW", KeyW}, {"estE", KeyW}, {"estR", KeyW}, {"estT", KeyW},
         {"estY", KeyW}, {"estU", KeyW}, {"estI", KeyW}, {"estO", KeyW}, {"estP", KeyW}, {"estSemiColon", KeyW},
         {"pnDelete", 0}},
        {{"pnCaps", 96}, {"estA", KeyW}, {"estS", KeyW}, {"estD", KeyW}, {"estF", KeyW}, {"estG", KeyW},
         {"estH", KeyW}, {"estJ", KeyW}, {"estK", KeyW}, {"estL", KeyW}, {"estComma", KeyW}, {"estEqual", KeyW},
         {"pnEnter", 0}},
        {{"pnShift1", 120}, {"estZ", KeyW}, {"estX", KeyW}, {"estC", KeyW}, {"extV", KeyW}, {"extB", KeyW},
         {"extN", KeyW}, {"extM", KeyW}, {"estPoint", KeyW}, {"pnShift2", 96}, {"pnHome", 58}, {"pnEnd", 0}},
        {{"bnSpecialChar", 72}, {"estSpace", 0}, {"pnLeft", 58}, {"pnUp", 58}, {"pnDown", 58}, {"pnRight", 58}},
    };
    const int Right = KbWidth - Margin;
    for (size_t r = 0; r < Rows.size(); ++r) {
        const int Y = KeysTop + int(r) * (KeyH + Gap);
        // The width of a "rest" key: what the fixed keys of the row leave.
        int Fixed = 0, Rest = 0;
        for (const KeyDef& D : Rows[r]) {
            Fixed += D.Width;
            Rest += D.Width == 0;
        }
        // First row: 11 keys of 48 take 528 and 11 gaps take 22, so of the 740 between the margins
        // 190 are left for Backspace. In the last row the space bar gets 740 - 304 - 10 = 426.
        // Rest is tested to avoid a division by zero.
        const int RestW = Rest ? (Right - Margin - Fixed - Gap * (int(Rows[r].size()) - 1)) / Rest : 0;
        int X = Margin;
        for (const KeyDef& D : Rows[r]) {
            const int W = D.Width ? D.Width : RestW;
            AddKey(QString::fromLatin1(D.Name), QString(), X, Y, W, KeyH);
            X += W + Gap;
        }
    }

    for (int i = 0; i < 15; ++i) {
        TPanelButton* K = Key(QString::fromLatin1(TagNames[i]));
        // The tag selects the character in the tables; letters and the space bar have tag 0 and
        // take theirs from the caption.
        K->setProperty("tag", i + 1);
        FTagged << K;
    }
    for (QChar L : QStringLiteral("QWERTYUIOPASDFGHJKLZXCVBNM")) {
        TPanelButton* K = Key(LetterKeyName(L));
        K->SetCaption(QString(L));
        K->setProperty("tag", 0);
        FLetters << K;
    }
    for (TPanelButton* K : FTagged + FLetters)
        K->OnClick = [this](TPanelButton* S) { CharKey(S); };
    TPanelButton* Space = Key(QStringLiteral("estSpace"));
    Space->SetCaption(QStringLiteral(" "));
    Space->setProperty("tag", 0);
    Space->OnClick = [this](TPanelButton* S) { CharKey(S); };

    // Keys that type no character show their names or the usual symbols.
    Key(QStringLiteral("pnBackSpace"))->SetCaption(QStringLiteral("Backspace"));
    Key(QStringLiteral("pnBackSpace"))->OnClick = [this](TPanelButton*) { SendKey(Qt::Key_Backspace, QString()); };
    Key(QStringLiteral("pnCaps"))->SetCaption(QStringLiteral("Caps Lock"));
    Key(QStringLiteral("pnCaps"))->OnClick = [this](TPanelButton*) { SetCaps(!FCapsOn); };
    for (const char* N : {"pnShift1", "pnShift2"}) {
        Key(QString::fromLatin1(N))->SetCaption(QStringLiteral("\u21e7 Shift"));
        Key(QString::fromLatin1(N))->OnClick = [this](TPanelButton*) { SetShift(!FShiftOn); };
    }
    Key(QStringLiteral("pnEnter"))->SetCaption(QStringLiteral("Enter"));
    // Sent like a real key: in the single line eventFilter turns it into Confirm, in the memo it
    // starts a new line.
    Key(QStringLiteral("pnEnter"))->OnClick = [this](TPanelButton*) { SendKey(Qt::Key_Return, QStringLiteral("\r")); };
    Key(QStringLiteral("pnTab"))->SetCaption(QStringLiteral("Tab"));
    // Sent as text with an unknown key code, because Qt would take Key_Tab as a request to move
    // the focus.
    Key(QStringLiteral("pnTab"))->OnClick = [this](TPanelButton*) { SendKey(Qt::Key_unknown, QStringLiteral("\t")); };
    struct Nav {
        const char* Name;
        const char* Caption;
        int Key;
    } Navs[] = {{"pnLeft", "\u2190", Qt::Key_Left},  {"pnRight", "\u2192", Qt::Key_Right},
                {"pnUp", "\u2191", Qt::Key_Up},      {"pnDown", "\u2193", Qt::Key_Down},
                {"pnHome", "Home", Qt::Key_Home},   {"pnEnd", "End", Qt::Key_End},
                {"pnDelete", "Delete", Qt::Key_Delete}};
    for (const Nav& N : Navs) {
        TPanelButton* K = Key(QString::fromLatin1(N.Name));
        K->SetCaption(QString::fromUtf8(N.Caption));
        // Copied for the lambda: Navs is gone by the time the key is clicked.
        const int Code = N.Key;
        K->OnClick = [this, Code](TPanelButton*) { SendKey(Code, QString()); };
    }

    TPanelButton* Special = Key(QStringLiteral("bnSpecialChar"));
    Special->SetCaption(QString(QChar(0x03A9)));
    QStringList Specials;
    for (const QString& C : {QStringLiteral("\u03a9"), QStringLiteral("["), QStringLiteral("]"), QStringLiteral("?"),
                             QStringLiteral("\u00b0"), QStringLiteral("_"), QStringLiteral("\u20ac"),
                             QStringLiteral("\u00a3"), QStringLiteral("\u03a9"), QStringLiteral("\u03b1"),
                             QStringLiteral("\u03b2"), QStringLiteral("\u03b3"), QStringLiteral("\u03b4"),
                             QStringLiteral("\u03b5"), QStringLiteral("\u03bc"), QStringLiteral("\u03c3"),
                             QStringLiteral("\u03c6"), QStringLiteral("\u03c1"), QStringLiteral("\u03be")})
        Specials << '"' + C + QStringLiteral("\",-1");
    Special->SetCaptionItems(Specials);
    Special->SetPopupButton(true);
    Special->SetPopup(true);
    Special->PopupElements = 5;
    Special->PopupWidth = Special->PopupHeight = 50;
    Special->SetState(0);
    Special->OnClick = [this](TPanelButton* S) {
        // A click while the popup is present but closed types nothing. Otherwise the character of
        // the current state is sent; a selection in the single line is dropped first, so that the
        // character is inserted and does not replace the text.
        if (S->IsPopupOpen() || !S->PopupPanel) {
            const QString C = S->GetCaptionOf(S->State());
            if (auto* E = qobject_cast<QLineEdit*>(ActEdit()))
                E->deselect();
            SendKey(Qt::Key_unknown, C);
        }
    };

    // The five key rows end above this: 116 + 5 * 46 + 8 = 354, and with 44 for the buttons the
    // last row ends at 398 of 408.
    const int Y5 = KeysTop + 5 * (KeyH + Gap) + 8;
    AddKey(QStringLiteral("bnCopy"), QStringLiteral("Copy"), Margin, Y5, 70, KeyH)->OnClick = [this](TPanelButton*) {
        // A password never goes to the clipboard.
        if (FPassword)
            return;
        QApplication::clipboard()->setText(FMultiLine ? edMemo->toPlainText() : edText->text());
    };
    AddKey(QStringLiteral("bnPaste"), QStringLiteral("Paste"), Margin + 74, Y5, 70, KeyH)->OnClick = [this](TPanelButton*) {
        const QString T = QApplication::clipboard()->text();
        if (T.isEmpty())
            return;
        if (FMultiLine)
            edMemo->setPlainText(T);
        else
            edText->setText(T);
    };
    // Undo goes back in one step to the text the keyboard was opened with.
    AddKey(QStringLiteral("pnUndo"), QStringLiteral("Undo"), Margin + 148, Y5, 70, KeyH)->OnClick = [this](TPanelButton*) {
        if (FMultiLine)
            edMemo->setPlainText(CopySave);
        else
            edText->setText(CopySave);
    };
    AddKey(QStringLiteral("bnEntries"), QStringLiteral("List"), Margin + 222, Y5, 70, KeyH)->OnClick = [this](TPanelButton*) {
        if (lbSelect->isVisible()) {
            lbSelect->hide();
            return;
        }
        RefreshSelect();
        // RefreshSelect lists the entries that match the text. With none, or with an empty text,
        // the button offers the whole list in sorted order.
        if (FSelectList && lbSelect->count() == 0 && !FPassword) {
            lbSelect->addItems(FSelectList->SortedView());
            lbSelect->setVisible(lbSelect->count() > 0 && FInsertMode != imNoSelList);
            lbSelect->raise();
        }
    };
    TPanelButton* Mode = AddKey(QStringLiteral("bnInsertMode"), QStringLiteral(""), Margin + 296, Y5, 150, KeyH);
    // The position in this list is the state InsertModeChoice receives, and SetInsertMode marks
    // positions 4 to 7; an item moved here must be moved in both.
    Mode->SetCaptionItems({QStringLiteral("\"\",5"), QStringLiteral("\"Add Entry\",10"),
                           QStringLiteral("\"Clear Entry\",8"), QStringLiteral("\"Clear All\",9"),
                           QStringLiteral("\"Ask Insert\",6"), QStringLiteral("\"Auto Insert\",6"),
                           QStringLiteral("\"No Insert\",6"), QStringLiteral("\"No Selection List\",6")});
    Mode->SetPopupButton(true);
    Mode->SetPopup(true);
    Mode->SetState(0);
    Mode->OnClick = [this](TPanelButton* S) { InsertModeChoice(S->State()); };
    FHelpPanel = new QWidget(this);
    FHelpPanel->setObjectName(QStringLiteral("pnHelp"));
    FHelpPanel->setGeometry(Margin, 64, KbWidth - 2 * Margin, 50);
    lbHelp = new QLabel(FHelpPanel);
    lbHelp->setObjectName(QStringLiteral("lbHelp"));
    lbHelp->setGeometry(0, 0, KbWidth - 2 * Margin, 50);
    lbHelp->setWordWrap(true);
    lbHelp->setText(SSorryNoHlpAvail);
    FHelpPanel->hide();
    TPanelButton* Help = AddKey(QStringLiteral("BtnHelp"), QStringLiteral("Help"), Margin + 450, Y5, 70, KeyH);
    Help->OnClick = [this](TPanelButton*) { FHelpPanel->setVisible(!FHelpPanel->isVisible()); };
    Help->hide();
    AddKey(QStringLiteral("pnOK"), QStringLiteral("OK"), KbWidth - Margin - 204, Y5, 100, KeyH)->OnClick = [this](TPanelButton*) { Confirm(); };
    AddKey(QStringLiteral("pnCancel"), QStringLiteral("Cancel"), KbWidth - Margin - 100, Y5, 100, KeyH)->OnClick =
        [this](TPanelButton*) { reject(); };
    UpdateCaptions();
    UpdatePrompt();
    AssignString(QString(), true);
    SetInsertMode(imAutoInsert);
}

TAscInputForm::~TAscInputForm() = default;

// The caller owns the result; TAscEdit::Click keeps it in a unique_ptr. Assigning follows the
// default help text, because a hint of the field replaces it.
TAscInputForm* TAscInputForm::CreateWithEdit(QWidget* Owner, QLineEdit* AEdit)
{
    auto* F = new TAscInputForm(Owner);
    F->lbHelp->setText(SSorryNoHlpAvail);
    F->AssignTEdit(AEdit);
    F->IsAsked = false;
    return F;
}

TAscInputForm* TAscInputForm::CreateWithMemo(QWidget* Owner, QPlainTextEdit* AMemo)
{
    auto* F = new TAscInputForm(Owner);
    F->lbHelp->setText(SSorryNoHlpAvail);
    F->AssignTMemo(AMemo);
    F->IsAsked = false;
    return F;
}

QWidget* TAscInputForm::ActEdit() const
{
    return FMultiLine ? static_cast<QWidget*>(edMemo) : static_cast<QWidget*>(edText);
}

void TAscInputForm::AssignTEdit(QLineEdit* AEdit)
{
    FMultiLine = false;
    edMemo->hide();
    edText->show();
    edText->setText(AEdit ? AEdit->text() : QString());
    // The reference for Undo and for Confirm's test whether the text was changed.
    CopySave = edText->text();
    // With the text selected, the first character typed replaces it, since CharKey removes a
    // selection first.
    edText->selectAll();
    SetCaps(false);
    if (AEdit && !AEdit->toolTip().isEmpty()) {
        lbHelp->setText(AEdit->toolTip());
        SetPrompt(AEdit->toolTip());
    }
    if (AEdit && AEdit->echoMode() != QLineEdit::Normal)
        SetPasswordMode(true);
    UpdateListButtons();
}

void TAscInputForm::AssignTMemo(QPlainTextEdit* AMemo)
{
    FMultiLine = true;
    edText->hide();
    edMemo->show();
    const QString T = AMemo ? AMemo->toPlainText() : QString();
    // A text of blanks or line breaks alone is shown as empty, but CopySave keeps it as it was, so
    // Undo can bring it back.
    edMemo->setPlainText(T.trimmed().isEmpty() ? QString() : T);
    CopySave = T;
    edMemo->moveCursor(QTextCursor::End);
    SetCaps(false);
    lbSelect->hide();
    if (AMemo && !AMemo->toolTip().isEmpty()) {
        lbHelp->setText(AMemo->toolTip());
        SetPrompt(AMemo->toolTip());
    }
    UpdateListButtons();
}

void TAscInputForm::AssignString(const QString& AString, bool MultiLine)
{
    FMultiLine = MultiLine;
    edMemo->setVisible(MultiLine);
    edText->setVisible(!MultiLine);
    if (MultiLine) {
        edMemo->setPlainText(AString);
        edMemo->moveCursor(QTextCursor::End);
    } else {
        edText->setText(AString);
        edText->end(false);
    }
    CopySave = AString;
    SetCaps(false);
    UpdateListButtons();
}

QString TAscInputForm::GetText() const
{
    return FMultiLine ? edMemo->toPlainText() : edText->text();
}

QString TAscInputForm::GetSectionName() const
{
    if (!FSectionName.isEmpty())
        return FSectionName;
    // Without a given name the section comes from the owner and its parent: the keyboard of
    // "edName" in "Form1" uses "Form1.edName". An unnamed or absent grandparent leaves "edName".
    const QObject* O = parent();
    if (!O)
        return QString();
    const QObject* OO = O->parent();
    return OO && !OO->objectName().isEmpty() ? OO->objectName() + '.' + O->objectName() : O->objectName();
}

void TAscInputForm::SetInsertMode(TInsertMode M)
{
    FInsertMode = M;
    TPanelButton* B = Key(QStringLiteral("bnInsertMode"));
    // Menu position of the mode: imAutoInsert gives 5, so item 5 gets image 7 and items 4, 6 and 7
    // get image 6. A mode without an item gives -1 and marks none.
    const int Marked = M == imAskBeforeInsert ? 4 : M == imAutoInsert ? 5 : M == imNoInsert ? 6 : M == imNoSelList ? 7 : -1;
    for (int i = 4; i <= 7; ++i)
        B->SetImgIndexOf(i, i == Marked ? 7 : 6);
    UpdateListButtons();
}

// Set this before the form is first shown; showEvent decides by it whether the stored list is
// loaded.
void TAscInputForm::SetPasswordMode(bool B)
{
    FPassword = B;
    edText->setEchoMode(B ? QLineEdit::Password : QLineEdit::Normal);
    if (B)
        lbSelect->hide();
    UpdateListButtons();
}

void TAscInputForm::UpdateListButtons()
{
    Key(QStringLiteral("bnInsertMode"))->setVisible(UseInputLists && !FPassword);
    // showEvent creates FSelectList at the first show, so the button cannot appear earlier; that
    // is why showEvent ends with another call of this function.
    Key(QStringLiteral("bnEntries"))
        ->setVisible(UseInputLists && !FMultiLine && FInsertMode != imNoInsert && FInsertMode != imNoSelList
                     && !FPassword && FSelectList && FSelectList->Count() > 0);
}

QString TAscInputForm::TagChar(int Tag) const
{
    return NumTableChar(Tag, FShiftOn || FCapsOn);
}

void TAscInputForm::UpdateCaptions()
{
    for (TPanelButton* K : FTagged) {
        const QString C = TagChar(K->property("tag").toInt());
        // A single "&" in a button text marks a shortcut key, so it is doubled for display.
        // CharKey reads the character from the table and types one.
        K->SetCaption(C == QStringLiteral("&") ? QStringLiteral("&&") : C);
    }
}

void TAscInputForm::SetShift(bool On)
{
    FShiftOn = On;
    for (const char* N : {"pnShift1", "pnShift2"}) {
        TPanelButton* K = Key(QString::fromLatin1(N));
        K->SetShowPressed(On);
        K->SetUseBackGroundColor(On);
        K->SetBackGroundColor(QColor(128, 128, 128));
        QFont F = K->font();
        F.setBold(On);
        K->setFont(F);
    }
    UpdateCaptions();
}

void TAscInputForm::SetCaps(bool On)
{
    FCapsOn = On;
    if (TPanelButton* K = Key(QStringLiteral("pnCaps")))
        K->SetShowPressed(On);
    UpdateCaptions();
}

void TAscInputForm::SendKey(int KeyCode, const QString& Text, Qt::KeyboardModifiers Mods)
{
    QWidget* E = ActEdit();
    // The click may have moved the focus to the key; the edit needs it back to show the cursor.
    E->setFocus();
    // sendEvent delivers before it returns and leaves ownership here, so the events can live on
    // the stack. They pass eventFilter like keys from a real keyboard.
    QKeyEvent Press(QEvent::KeyPress, KeyCode, Mods, Text);
    QKeyEvent Release(QEvent::KeyRelease, KeyCode, Mods, Text);
    QCoreApplication::sendEvent(E, &Press);
    QCoreApplication::sendEvent(E, &Release);
}

void TAscInputForm::CharKey(TPanelButton* K)
{
    const int Tag = K->property("tag").toInt();
    const bool Up = FShiftOn || FCapsOn;
    QString C;
    if (Tag > 0)
        C = TagChar(Tag);
    else
        C = K->Caption().left(1);
    // Letters are stored as capitals in the caption: "Q" gives "q" unless Shift or Caps Lock is
    // on. The space is the same in both.
    if (Tag == 0)
        C = Up ? C.toUpper() : C.toLower();
    // Typed at the end of the text, a selection replaced first.
    if (FMultiLine) {
        // textCursor returns a copy; without setTextCursor the move to the end would have no
        // effect on the memo.
        QTextCursor Cur = edMemo->textCursor();
        if (Cur.hasSelection())
            Cur.removeSelectedText();
        Cur.movePosition(QTextCursor::End);
        edMemo->setTextCursor(Cur);
    } else {
        if (edText->hasSelectedText())
            edText->del();
        edText->end(false);
    }
    // Tag 11 is the plus key, which becomes minus when shifted, and is sent as a keypad key with
    // its real code. The others carry just their text.
    const int Code = Tag == 11 ? (Up ? Qt::Key_Minus : Qt::Key_Plus) : Qt::Key_unknown;
    SendKey(Code, C, Tag == 11 ? Qt::KeypadModifier : Qt::NoModifier);
    // Shift holds for one character, Caps Lock until it is switched off.
    if (FShiftOn)
        SetShift(false);
}

void TAscInputForm::RefreshSelect()
{
    lbSelect->clear();
    if (FMultiLine || FPassword || !FSelectList)
        return lbSelect->hide();
    const QString T = edText->text();
    if (!T.isEmpty()) {
        QStringList All;
        FSelectList->FillList(All, T);
        lbSelect->addItems(FSelectList->Matching(T));
        if (lbSelect->count() > 0)
            lbSelect->setCurrentRow(0);
    }
    lbSelect->setVisible(lbSelect->count() > 0 && FInsertMode != imNoSelList);
    lbSelect->raise(); // the list drops down over the keys
}

void TAscInputForm::InsertModeChoice(int State)
{
    const QString T = edText->text();
    switch (State) {
    case 1:
        if (FSelectList && !FPassword && !FSelectList->Contains(T) && AskYes(FillS(SAddToList, {T})))
            FSelectList->AddToList(T);
        break;
    case 2:
        if (FSelectList && FSelectList->Contains(T) && AskYes(FillS(SDeleteElement, {T}))) {
            FSelectList->Remove(T);
            // Clearing also refreshes the drop-down through textChanged, so the removed entry
            // disappears from it.
            edText->clear();
        }
        break;
    case 3:
        if (FSelectList && AskYes(SDeleteListAll))
            FSelectList->Clear();
        break;
    case 4: SetInsertMode(imAskBeforeInsert); break;
    case 5: SetInsertMode(imAutoInsert); break;
    case 6: SetInsertMode(imNoInsert); break;
    case 7: SetInsertMode(imNoSelList); break;
    default: break;
    }
    UpdateListButtons();
}

void TAscInputForm::StoreList()
{
    // Only a list read from the file is written back: a keyboard shown
    // without entry lists never empties the stored list, and a password
    // field never writes one.
    if (FSelectList && FSelectList->Loaded() && !FPassword)
        FSelectList->Store(FInsertMode);
}

void TAscInputForm::Confirm()
{
    if (!FMultiLine && !FPassword && FSelectList) {
        const QString T = edText->text();
        // Once the user has been asked, the text is handled again if it differs from the opening
        // text by more than case: after "Berlin", "berlin" is skipped and "Bern" goes on.
        if (!IsAsked || T.compare(CopySave, Qt::CaseInsensitive) != 0) {
            if (FInsertMode == imAutoInsert) {
                FSelectList->AddToList(T);
            } else if (FInsertMode == imAskBeforeInsert && !T.isEmpty() && !FSelectList->Contains(T)) {
                if (AskYes(FillS(SAddToList, {T})))
                    FSelectList->AddToList(T);
                // Set after Yes and No alike; TAscEdit::Click takes it back into the field, so
                // leaving the field does not ask a second time.
                IsAsked = true;
            }
        }
    }
    StoreList();
    accept();
}

void TAscInputForm::SetPrompt(const QString& P)
{
    FPrompt = P;
    UpdatePrompt();
}

void TAscInputForm::UpdatePrompt()
{
    // The field's own hint first; without one the title the field gave the
    // keyboard, so that what is asked stands in the dialog itself.
    lbPrompt->setText(FPrompt.trimmed().isEmpty() ? windowTitle() : FPrompt);
}

void TAscInputForm::changeEvent(QEvent* E)
{
    if (E->type() == QEvent::WindowTitleChange && lbPrompt)
        UpdatePrompt();
    TKeyboardForm::changeEvent(E);
}

void TAscInputForm::showEvent(QShowEvent* E)
{
    QDialog::showEvent(E);
    ActEdit()->setFocus();
    // Done at the first show, when the caller has set section, password state and mode; showing
    // again keeps the list. A memo gets none.
    if (!FSelectList && !FMultiLine) {
        FSelectList = std::make_unique<TSelectList>(GetSectionName(), 1000);
        if (FPassword) {
            // A password field neither reads nor writes an entry list.
        } else if (UseInputLists) {
            TInsertMode M = FInsertMode;
            FSelectList->Load(M);
            // Load can change the mode, and SetInsertMode also brings marks and buttons into line
            // with it.
            SetInsertMode(M);
        } else {
            SetInsertMode(imNoSelList);
        }
    }
    UpdateListButtons();
}

bool TAscInputForm::eventFilter(QObject* O, QEvent* E)
{
    if (E->type() != QEvent::KeyPress)
        return QDialog::eventFilter(O, E);
    auto* K = static_cast<QKeyEvent*>(E);
    if (K->key() == Qt::Key_Escape) {
        reject();
        // Returning true ends the event here; false lets the edit handle the key as usual.
        return true;
    }
    // In the memo the other keys go through, so Enter starts a new line there.
    if (O != edText)
        return false;
    switch (K->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter confirms like OK: the insert mode decides what joins the list.
        Confirm();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End: {
        // With no entries the keys keep their normal meaning in the edit. This also ensures that
        // Count() - 1 is not below 0, which clamp needs.
        if (!FSelectList || FPassword || FSelectList->Count() == 0)
            return false;
        const bool Jump = K->key() == Qt::Key_Home || K->key() == Qt::Key_End;
        // Home and End move the cursor unless the list is open; Up and Down step through the
        // entries even while it is closed.
        if (Jump && !lbSelect->isVisible())
            return false;
        int I = FSelectList->ActIndex;
        if (K->key() == Qt::Key_Up)
            --I;
        else if (K->key() == Qt::Key_Down)
            ++I;
        else
            I = K->key() == Qt::Key_Home ? 0 : FSelectList->Count() - 1;
        // With 5 entries, Up at 0 gives -1 and stays at 0, and Down at 4 gives 5 and stays at 4.
        I = std::clamp(I, 0, FSelectList->Count() - 1);
        FSelectList->ActIndex = I;
        edText->setText(FSelectList->GetSortedItem(I));
        // setText runs RefreshSelect, whose FillList call searches the list again; the index is
        // set once more so that the next Up or Down starts from I.
        FSelectList->ActIndex = I;
        return true;
    }
    default:
        return false;
    }
}

} // namespace jx::touchui
