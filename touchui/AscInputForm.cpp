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

const char* const NumNormal[17] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "+", ";", ",", "=", ".", "/", "\\"};
const char* const NumShifted[17] = {"!", "@", "#", "$", "%", "^", "&", "*", "(", ")", "-", ":", "<", "\"", ">", "?", "|"};
const char* const TagNames[15] = {"est1", "est2", "est3", "est4", "est5", "est6", "est7", "est8",
                                  "est9", "est0", "estPlus", "estSemiColon", "estComma", "estEqual", "estPoint"};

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

TAscInputForm::TAscInputForm(QWidget* Owner)
    : TKeyboardForm(Owner, QStringLiteral("AscInputForm"), QStringLiteral("Keyboard"), QSize(660, 420), QSize(48, 44))
{

    edText = new QLineEdit(this);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setGeometry(10, 10, 640, 34);
    edText->installEventFilter(this);
    edMemo = new QPlainTextEdit(this);
    edMemo->setObjectName(QStringLiteral("edMemo"));
    edMemo->setGeometry(10, 10, 640, 80);
    edMemo->installEventFilter(this);
    edMemo->hide();
    lbSelect = new QListWidget(this);
    lbSelect->setObjectName(QStringLiteral("lbSelect"));
    lbSelect->setGeometry(10, 44, 640, 90);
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

    const int Y0 = 100, DY = 50, DX = 50;
    for (int i = 0; i < 11; ++i) {
        TPanelButton* K = AddKey(QString::fromLatin1(TagNames[i]), QString(), 10 + i * DX, Y0);
        K->setProperty("tag", i + 1);
        FTagged << K;
    }
    const QString Rows[3] = {QStringLiteral("QWERTYUIOP"), QStringLiteral("ASDFGHJKL"), QStringLiteral("ZXCVBNM")};
    const int RowX[3] = {35, 60, 85};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < Rows[r].size(); ++i) {
            const QChar L = Rows[r][i];
            TPanelButton* K = AddKey(LetterKeyName(L), QString(L), RowX[r] + i * DX, Y0 + (r + 1) * DY);
            K->setProperty("tag", 0);
            FLetters << K;
        }
    auto Tagged = [this](int Tag, int X, int Y) {
        TPanelButton* K = AddKey(QString::fromLatin1(TagNames[Tag - 1]), QString(), X, Y);
        K->setProperty("tag", Tag);
        FTagged << K;
    };
    Tagged(12, 535, Y0 + DY);
    Tagged(13, 510, Y0 + 2 * DY);
    Tagged(14, 560, Y0 + 2 * DY);
    Tagged(15, 435, Y0 + 3 * DY);
    for (TPanelButton* K : FTagged + FLetters)
        K->OnClick = [this](TPanelButton* S) { CharKey(S); };
    TPanelButton* Space = AddKey(QStringLiteral("estSpace"), QStringLiteral(" "), 160, Y0 + 4 * DY, 200);
    Space->setProperty("tag", 0);
    Space->OnClick = [this](TPanelButton* S) { CharKey(S); };

    AddKey(QStringLiteral("pnBackSpace"), QStringLiteral("<-"), 560, Y0, 90)->OnClick =
        [this](TPanelButton*) { SendKey(Qt::Key_Backspace, QString()); };
    AddKey(QStringLiteral("pnCaps"), QStringLiteral("Caps Lock"), 10, Y0 + 2 * DY, 48)->OnClick =
        [this](TPanelButton*) { SetCaps(!FCapsOn); };
    AddKey(QStringLiteral("pnShift1"), QStringLiteral("^"), 10, Y0 + 3 * DY, 72)->OnClick =
        [this](TPanelButton*) { SetShift(!FShiftOn); };
    AddKey(QStringLiteral("pnShift2"), QStringLiteral("^"), 485, Y0 + 3 * DY, 72)->OnClick =
        [this](TPanelButton*) { SetShift(!FShiftOn); };
    AddKey(QStringLiteral("pnEnter"), QStringLiteral("Enter"), 610, Y0 + DY, 40, 94)->OnClick =
        [this](TPanelButton*) { SendKey(Qt::Key_Return, QStringLiteral("\r")); };
    AddKey(QStringLiteral("pnTab"), QStringLiteral("Tab"), 10, Y0 + 4 * DY)->OnClick = [this](TPanelButton*) {
        SendKey(Qt::Key_unknown, QStringLiteral("\t"));
    };
    struct Nav {
        const char* Name;
        const char* Caption;
        int Key;
        int X, Y;
    } Navs[] = {{"pnLeft", "<", Qt::Key_Left, 370, Y0 + 4 * DY},   {"pnRight", ">", Qt::Key_Right, 420, Y0 + 4 * DY},
                {"pnUp", "^", Qt::Key_Up, 470, Y0 + 4 * DY},       {"pnDown", "v", Qt::Key_Down, 520, Y0 + 4 * DY},
                {"pnHome", "Home", Qt::Key_Home, 560, Y0 + 3 * DY}, {"pnEnd", "End", Qt::Key_End, 606, Y0 + 3 * DY},
                {"pnDelete", "Delete", Qt::Key_Delete, 510, Y0 + DY}};
    for (const Nav& N : Navs) {
        TPanelButton* K = AddKey(QString::fromLatin1(N.Name), QString::fromLatin1(N.Caption), N.X, N.Y, 46);
        const int Code = N.Key;
        K->OnClick = [this, Code](TPanelButton*) { SendKey(Code, QString()); };
    }
    Key(QStringLiteral("estSemiColon"))->setGeometry(560, Y0 + DY, 48, 44);

    TPanelButton* Special = AddKey(QStringLiteral("bnSpecialChar"), QString(QChar(0x03A9)), 60, Y0 + 4 * DY, 90);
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
        if (S->IsPopupOpen() || !S->PopupPanel) {
            const QString C = S->GetCaptionOf(S->State());
            if (auto* E = qobject_cast<QLineEdit*>(ActEdit()))
                E->deselect();
            SendKey(Qt::Key_unknown, C);
        }
    };

    const int Y5 = Y0 + 5 * DY + 10;
    AddKey(QStringLiteral("bnCopy"), QStringLiteral("Copy"), 10, Y5, 70)->OnClick = [this](TPanelButton*) {
        // A password never goes to the clipboard.
        if (FPassword)
            return;
        QApplication::clipboard()->setText(FMultiLine ? edMemo->toPlainText() : edText->text());
    };
    AddKey(QStringLiteral("bnPaste"), QStringLiteral("Paste"), 85, Y5, 70)->OnClick = [this](TPanelButton*) {
        const QString T = QApplication::clipboard()->text();
        if (T.isEmpty())
            return;
        if (FMultiLine)
            edMemo->setPlainText(T);
        else
            edText->setText(T);
    };
    AddKey(QStringLiteral("pnUndo"), QStringLiteral("Undo"), 160, Y5, 70)->OnClick = [this](TPanelButton*) {
        if (FMultiLine)
            edMemo->setPlainText(CopySave);
        else
            edText->setText(CopySave);
    };
    AddKey(QStringLiteral("bnEntries"), QStringLiteral("List"), 235, Y5, 70)->OnClick = [this](TPanelButton*) {
        if (lbSelect->isVisible()) {
            lbSelect->hide();
            return;
        }
        RefreshSelect();
        if (FSelectList && lbSelect->count() == 0 && !FPassword) {
            lbSelect->addItems(FSelectList->SortedView());
            lbSelect->setVisible(lbSelect->count() > 0 && FInsertMode != imNoSelList);
        }
    };
    TPanelButton* Mode = AddKey(QStringLiteral("bnInsertMode"), QStringLiteral(""), 310, Y5, 90);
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
    FHelpPanel->setGeometry(10, 44, 640, 50);
    lbHelp = new QLabel(FHelpPanel);
    lbHelp->setObjectName(QStringLiteral("lbHelp"));
    lbHelp->setGeometry(0, 0, 640, 50);
    lbHelp->setWordWrap(true);
    lbHelp->setText(SSorryNoHlpAvail);
    FHelpPanel->hide();
    TPanelButton* Help = AddKey(QStringLiteral("BtnHelp"), QStringLiteral("Help"), 405, Y5, 70);
    Help->OnClick = [this](TPanelButton*) { FHelpPanel->setVisible(!FHelpPanel->isVisible()); };
    Help->hide();
    AddKey(QStringLiteral("pnOK"), QStringLiteral("OK"), 480, Y5, 80)->OnClick = [this](TPanelButton*) { Confirm(); };
    AddKey(QStringLiteral("pnCancel"), QStringLiteral("Cancel"), 570, Y5, 80)->OnClick =
        [this](TPanelButton*) { reject(); };
    UpdateCaptions();
    AssignString(QString(), true);
    SetInsertMode(imAutoInsert);
}

TAscInputForm::~TAscInputForm() = default;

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
    CopySave = edText->text();
    edText->selectAll();
    SetCaps(false);
    if (AEdit && !AEdit->toolTip().isEmpty())
        lbHelp->setText(AEdit->toolTip());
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
    edMemo->setPlainText(T.trimmed().isEmpty() ? QString() : T);
    CopySave = T;
    edMemo->moveCursor(QTextCursor::End);
    SetCaps(false);
    lbSelect->hide();
    if (AMemo && !AMemo->toolTip().isEmpty())
        lbHelp->setText(AMemo->toolTip());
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
    const int Marked = M == imAskBeforeInsert ? 4 : M == imAutoInsert ? 5 : M == imNoInsert ? 6 : M == imNoSelList ? 7 : -1;
    for (int i = 4; i <= 7; ++i)
        B->SetImgIndexOf(i, i == Marked ? 7 : 6);
    UpdateListButtons();
}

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
    E->setFocus();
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
    if (Tag == 0)
        C = Up ? C.toUpper() : C.toLower();
    // Typed at the end of the text, a selection replaced first.
    if (FMultiLine) {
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
    const int Code = Tag == 11 ? (Up ? Qt::Key_Minus : Qt::Key_Plus) : Qt::Key_unknown;
    SendKey(Code, C, Tag == 11 ? Qt::KeypadModifier : Qt::NoModifier);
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
        if (!IsAsked || T.compare(CopySave, Qt::CaseInsensitive) != 0) {
            if (FInsertMode == imAutoInsert) {
                FSelectList->AddToList(T);
            } else if (FInsertMode == imAskBeforeInsert && !T.isEmpty() && !FSelectList->Contains(T)) {
                if (AskYes(FillS(SAddToList, {T})))
                    FSelectList->AddToList(T);
                IsAsked = true;
            }
        }
    }
    StoreList();
    accept();
}

void TAscInputForm::showEvent(QShowEvent* E)
{
    QDialog::showEvent(E);
    ActEdit()->setFocus();
    if (!FSelectList && !FMultiLine) {
        FSelectList = std::make_unique<TSelectList>(GetSectionName(), 1000);
        if (FPassword) {
            // A password field neither reads nor writes an entry list.
        } else if (UseInputLists) {
            TInsertMode M = FInsertMode;
            FSelectList->Load(M);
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
        return true;
    }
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
        if (!FSelectList || FPassword || FSelectList->Count() == 0)
            return false;
        const bool Jump = K->key() == Qt::Key_Home || K->key() == Qt::Key_End;
        if (Jump && !lbSelect->isVisible())
            return false;
        int I = FSelectList->ActIndex;
        if (K->key() == Qt::Key_Up)
            --I;
        else if (K->key() == Qt::Key_Down)
            ++I;
        else
            I = K->key() == Qt::Key_Home ? 0 : FSelectList->Count() - 1;
        I = std::clamp(I, 0, FSelectList->Count() - 1);
        FSelectList->ActIndex = I;
        edText->setText(FSelectList->GetSortedItem(I));
        FSelectList->ActIndex = I;
        return true;
    }
    default:
        return false;
    }
}

} // namespace jx::touchui
