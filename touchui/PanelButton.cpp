/*
 * Implements a button that either steps through a list of captioned states on each click or opens
 * a popup panel with one child button per offered entry. The popup entries are buttons of the same
 * family with PopupOwner set, so a click on one goes through Click to EntryClick, which writes the
 * choice into the owner. Closing the popup and reporting the choice are then posted with zero
 * timers, so they run after the current event. SetState is the central step that turns an index
 * into flags, face caption and FState. SelfClick is shared by the mouse, key and popup paths and
 * marks a press that has already been acted on.
 */
#include "touchui/PanelButton.h"

#include <QRegularExpression>

#include "touchui/LangTexts.h"
#include "touchui/StateButton.h"

#include <QApplication>
#include <algorithm>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace jx::touchui {

// ---- popup form ------------------------------------------------------------------

TPopupPanelForm::TPopupPanelForm(TPanelButton* Owner)
    : QWidget(Owner, Qt::Popup | Qt::FramelessWindowHint), PanelBtn(Owner)
{
    setObjectName(QStringLiteral("PopupPanelForm"));
    // A click outside closes the popup and is not passed on: a tap on the
    // owner while its popup is open only closes it.
    setAttribute(Qt::WA_NoMouseReplay);
    setAutoFillBackground(true);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, QColor(0, 0, 255));
    setPalette(Pal);
    setGeometry(10, 10, 0, 0);
}

TPopupPanelForm::~TPopupPanelForm() = default;

// Hiding by Escape, by an outside click or by PopupAutoClose ends here, and the owner then frees
// the popup later from its timer. PanelBtn is null once FreePopup or the button's destructor has
// let go, and then nothing is posted.
void TPopupPanelForm::hideEvent(QHideEvent* E)
{
    QWidget::hideEvent(E);
    if (PanelBtn)
        PanelBtn->PostClosePopup();
}

// TPanelButton::keyPressEvent hands keys other than Return and Enter to QWidget, which ignores
// them, so Escape pressed on a focused entry travels up to this handler.
void TPopupPanelForm::keyPressEvent(QKeyEvent* E)
{
    if (E->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(E);
}

// Works in two passes: first it picks rows, columns and a place on the screen, then it creates the
// entries and lays them out column by column. H and W are the size of one entry. Elements is a
// fixed number of columns, or 0 to let the available space decide.
void TPopupPanelForm::SetPanelBtn(TPanelButton* Owner, int H, int W, int Elements)
{
    PanelBtn = Owner;
    const QRect Scr = Owner->screen() ? Owner->screen()->geometry()
                                      : QGuiApplication::primaryScreen()->geometry();
    const int SW = Scr.width(), SH = Scr.height();
    const QPoint Corner = Owner->mapToGlobal(QPoint(0, Owner->height()));
    int Left = Corner.x(), Top = Corner.y();
    const bool SB = Owner->IsStateButton();
    if (SB)
        Elements = 0;
    int Lo = Owner->PopupStateMin, Hi = Owner->PopupStateMax;
    // A popup range of 0 to 0 means that none was set, so the cycling range applies.
    // PopupEntryWidth chooses its range the same way, and the two must agree or the measured width
    // would not fit the entries shown.
    if (SB || (Lo == 0 && Hi == 0)) {
        Lo = Owner->StateMin();
        Hi = Owner->StateMax();
    }
    // Entries flagged "N" are not offered in the popup.
    int N = 0;
    for (int i = Lo; i <= Hi; ++i)
        if (!Owner->IsInPopup(i))
            ++N;
    if (N <= 0 || H <= 0 || W <= 0)
        return;
    hide();
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(Pal);
    int X = Left - 6, Y = Top;
    // Rows that fit below the button: with a screen height of 800, Y at 600 and H of 48 this is
    // 200 / 48 = 4. If not even one fits, the space above is counted instead, less one row.
    int R = (SH - Y) / H;
    if (R < 1)
        R = std::max(Y / H - 1, 1);
    int Width = 0, Q = 1;
    const bool PB = Owner->PopupButton();
    // The first offered entry of a popup button is its face and takes no cell, so N - 1 entries
    // are laid out. The column count is rounded up: with N = 8 and R = 3, (8 - 2) / 3 + 1 = 3
    // columns hold the 7 entries, and W = 100 gives a width of 311.
    if (PB && N > 1) {
        R = std::max(std::min(R, N - 1), 1);
        if (Elements == 0) {
            Width = W * ((N - 2) / R + 1) + 11;
            if (Width > SW && !SB) {
                R = SW / W + 1;
                Width = W * ((N - 2) / R + 1) + 11;
            }
        } else {
            R = N;
            Width = Elements * W + 11;
        }
        if (Left + Width > SW) {
            X = Left + Owner->width() + 6 - Width;
            Left = X;
        } else {
            X = Left - 6;
        }
    } else {
        R = std::max(std::min(R, N), 1);
        Width = W * ((N - 1) / R + 1) + 11;
        X = Left - 6;
    }
    // Entries in one run wider than the screen wrap into more rows, so that
    // every entry lies on the panel and the panel on the screen.
    if (Elements == 0 && !SB && Width > SW) {
        // Example: 12 entries of width 150 on a screen 800 wide give 789 / 150 = 5 columns, (12 +
        // 4) / 5 = 3 rows and a width of 761.
        const int Entries = PB && N > 1 ? N - 1 : N;
        const int Cols = std::max((SW - 11) / W, 1);
        R = (Entries + Cols - 1) / Cols;
        Width = std::min(Entries, Cols) * W + 11;
        if (Left + Width > SW)
            Left = std::max(SW - Width, 0);
    }
    // With fixed columns, Q is the number of rows in each: 8 entries over 3 columns give 2.67,
    // rounded to 3.
    if (Elements > 0)
        Q = std::max(int(std::nearbyint(double(R) / Elements)), 1); // at least one row per column
    int FormH = Elements == 0 ? H * R + 11 + (SW < Width && !SB ? 10 : 0) : Q * H + 11;
    // Moves the panel above the button when it would come within one entry height of the screen's
    // bottom and there is room above. With SH = 800, Top = 600, H = 48 and FormH = 203, 851 passes
    // the bottom, so Y becomes 600 - 203 - 48 = 349.
    if (FormH + Y + H >= SH && Y - H - FormH > 0) {
        X = Left - 3;
        Y = Top - FormH - H;
    }
    Left = std::max(X, 0);
    Top = std::max(Y, 0);
    if (Left + Width >= SW) {
        Left = std::max(Left + W - Width + 6, 0);
        if (Left == 0 && !SB)
            Width = SW - 10;
    }
    // Whatever the placement above gives, the panel stays whole on the screen.
    Width = std::min(Width, SW);
    FormH = std::min(FormH, SH);
    // Width and FormH must be cut to the screen before this point, because std::clamp is undefined
    // when its upper bound is below its lower one.
    Left = std::clamp(Left, 0, SW - Width);
    Top = std::clamp(Top, 0, SH - FormH);
    setGeometry(Scr.x() + Left, Scr.y() + Top, Width, FormH);

    TPanelButton* Last = nullptr;
    int RunTop = 6;
    int Offered = 0; // entries placed so far
    for (int i = Lo; i <= Hi; ++i) {
        if (Owner->IsInPopup(i))
            continue;
        // The popup is the parent, so the entries are destroyed together with it. SBList only lets
        // Deselect find them.
        TPanelButton* B = SB ? new TStateButton(this) : new TPanelButton(this);
        B->setObjectName(QStringLiteral("PopupEntry%1").arg(i));
        // Must be set before SetCaptionItems and SetState: it makes SetCaptionItems size the
        // entry's own flag list, and makes StateCaption return the single entry's caption instead
        // of the joined selection.
        B->PopupOwner = Owner;
        B->OnAfterDraw = Owner->OnAfterDraw;
        QStringList Items;
        if (Owner->PopupImages) {
            // The owner's lines are passed on whole when images are wanted. Otherwise they are
            // rebuilt with image index -1, which draws no image.
            Items = Owner->CaptionItems();
        } else {
            for (int k = 0; k < Owner->StateCount(); ++k)
                Items << '"' + Owner->GetCaptionOf(k) + QStringLiteral("\",-1");
        }
        B->SetCaptionItems(Items);
        // The flags can be copied only now, since SetSelected ignores an index beyond the list
        // that SetCaptionItems has just sized.
        for (int k = 0; k < Owner->StateCount(); ++k)
            B->SetSelected(k, Owner->IsSelected(k));
        B->SetImageList(Owner->ImageList());
        // Each entry holds the full list of captions but is pinned to the one state i. EntryClick
        // later reads that state as the index of the choice.
        B->SetStateMax(i);
        B->SetStateMin(i);
        B->Selection = Owner->Selection;
        B->SetState(i);
        B->Layout = Owner->Layout;
        B->setFont(Owner->font());
        B->setPalette(Owner->palette());
        B->SetUseBackGroundColor(Owner->UseBackGroundColor());
        B->SetBackGroundColor(Owner->BackGroundColor());
        B->WordWrap = Owner->WordWrap;
        B->resize(W, H);
        B->DoRedraw = true;
        // For a popup button the first offered entry gets P = -1 and is hidden. With 3 rows, the
        // next three get P = 0 to 2 and fill column 0, and P = 3 starts column 1 at the top.
        int P = Offered++ - (PB ? 1 : 0);
        if (P < 0) {
            B->hide();
        } else {
            const int Rows = Elements > 0 ? Q : R;
            const int Col = P / Rows;
            if (P % Rows == 0)
                RunTop = 3;
            B->move(Col * W + 3, RunTop);
        }
        RunTop += H;
        const bool Chosen = (i == Owner->State() && !PB) || Owner->IsSelected(i);
        B->SetEntryLook(Chosen || (SB && PB && Owner->Selection == fsNone));
        if (Chosen) {
            B->SetPressed(true);
            QFont F = B->font();
            F.setBold(true);
            B->setFont(F);
            Last = B;
        }
        SBList << B;
    }
    // Focus is given after showing, to the last chosen entry, so that Return acts on it at once.
    // Without a chosen entry the panel takes the focus itself and can still receive Escape.
    show();
    if (Last)
        Last->setFocus();
    else
        setFocus();
}

// ---- button ------------------------------------------------------------------------

TPanelButton::TPanelButton(QWidget* Parent) : QWidget(Parent)
{
    setGeometry(10, 10, 150, 48);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

// The link back is cut before the popup is deleted, so no event during its deletion can reach a
// button that is being destroyed.
TPanelButton::~TPanelButton()
{
    if (PopupPanel) {
        PopupPanel->PanelBtn = nullptr;
        delete PopupPanel;
    }
}

// Keeps one selection flag per entry. A changed number of entries clears the flags altogether, so
// adding a fourth state to three drops an earlier selection. While the popup is open the flags
// stay as they are, and IsSelected reads an index past their end as not selected.
void TPanelButton::SyncSelList()
{
    if (PopupOwner || IsPopupOpen())
        return;
    if (FSelList.Count() != StateCount()) {
        FSelList.Clear();
        for (int i = 0; i < StateCount(); ++i)
            FSelList.Add(TDataObject(false));
    }
}

// Replacing the list also resets the cycling range to all entries, so a narrower range must be set
// again afterwards. The current state is applied anew to refresh the caption.
void TPanelButton::SetCaptionItems(const QStringList& Items)
{
    for (const QString& L : Items)
        CheckCaptionItem(L);
    FCaptionItems = Items;
    SyncSelList();
    // SyncSelList does nothing for popup entries, so their flag list is sized here.
    if (PopupOwner && FSelList.Count() != StateCount()) {
        FSelList.Clear();
        for (int i = 0; i < StateCount(); ++i)
            FSelList.Add(TDataObject(false));
    }
    FStateMin = 0;
    FStateMax = std::max(StateCount() - 1, 0);
    DoRedraw = true;
    SetState(State());
}

namespace {

// Each run of two or more blanks as one line break.
QString BreakAtBlankRuns(const QString& S)
{
    if (!S.contains(QLatin1String("  ")))
        return S;
    QString R;
    R.reserve(S.size());
    for (qsizetype I = 0; I < S.size();) {
        qsizetype E = I;
        while (E < S.size() && S[E] == u' ')
            ++E;
        // A run at the start or end of the text gives a line break too. A single blank is copied
        // unchanged.
        if (E - I >= 2) {
            R += u'\n';
            I = E;
        } else {
            R += S[I++];
        }
    }
    return R;
}

// An entry line: a caption in double quotes, a comma, the image index and
// optionally a comma and a flag field.
QString LineCaption(QString L)
{
    int k = 0;
    while (k < L.size() && L[k].isSpace())
        ++k;
    L = L.mid(k);
    if (L.isEmpty() || L[0] != '"')
        return QString();
    L = L.mid(1);
    const int Q = L.indexOf('"');
    // Without a closing quote the whole rest counts as the caption, so "Stop with only its opening
    // quote still reads as Stop. LineImage returns -1 for such a line.
    return Q < 0 ? L : L.left(Q);
}

// Searches for commas only after the closing quote, so a comma inside the caption does no harm.
// The line "Run", 5,N gives 5, and a missing or unreadable number gives -1.
int LineImage(const QString& Line)
{
    QString L = Line.trimmed();
    if (L.isEmpty() || L[0] != '"')
        return -1;
    L = L.mid(1);
    const int Q = L.indexOf('"');
    if (Q < 0)
        return -1;
    L = L.mid(Q + 1);
    const int C = L.indexOf(',');
    if (C < 0)
        return -1;
    L = L.mid(C + 1);
    const int C2 = L.indexOf(',');
    bool Ok = false;
    const int V = (C2 < 0 ? L : L.left(C2)).trimmed().toInt(&Ok);
    return Ok ? V : -1;
}

} // namespace

QString TPanelButton::GetCaptionOf(int Index) const
{
    if (Index < 0 || Index >= StateCount())
        return QString();
    return LineCaption(FCaptionItems[Index]);
}

int TPanelButton::GetImgIndexOf(int Index) const
{
    if (Index < 0 || Index >= StateCount())
        return -1;
    return LineImage(FCaptionItems[Index]);
}

// True when the third field is N in either case, which makes the callers leave the entry out of
// the popup. For "Off",3,N the text after the quote splits into an empty part, 3 and N, so the
// flag is F[2]. Malformed lines and bad indexes give false, so such entries are offered.
bool TPanelButton::IsInPopup(int Index) const
{
    if (Index < 0 || Index >= StateCount())
        return false;
    QString L = FCaptionItems[Index].trimmed();
    if (L.isEmpty() || L[0] != '"')
        return false;
    L = L.mid(1);
    const int Q = L.indexOf('"');
    if (Q < 0)
        return false;
    const QStringList F = L.mid(Q + 1).split(',');
    return F.size() >= 3 && F[2].trimmed().toUpper() == QStringLiteral("N");
}

void TPanelButton::SetCaptionOf(int Index, const QString& ACaption)
{
    if (Index < 0 || Index >= StateCount())
        return;
    FCaptionItems[Index] = '"' + ACaption + QStringLiteral("\",") + QString::number(GetImgIndexOf(Index));
    DoRedraw = true;
    // The face of a popup button follows the rules in StateCaption, so only a plain button showing
    // this very entry takes the new text directly.
    if (Index == FState && !FPopupButton)
        FCaption = ACaption;
    update();
}

void TPanelButton::SetImgIndexOf(int Index, int AnImage)
{
    if (Index < 0 || Index >= StateCount())
        return;
    FCaptionItems[Index] = '"' + GetCaptionOf(Index) + QStringLiteral("\", ") + QString::number(AnImage);
    update();
}

// Extends the cycling range to the new last entry. SetState is not called, so the face keeps its
// caption until the state is next applied.
void TPanelButton::AddState(const QString& ACaption, int AImageIndex)
{
    FCaptionItems << '"' + ACaption + QStringLiteral("\",") + QString::number(AImageIndex);
    SyncSelList();
    FStateMax = StateCount() - 1;
}

// Returns the first match, ignoring case, or -1. With RemoveSpaces the blanks are dropped on both
// sides, so "start up" finds "StartUp".
int TPanelButton::GetIndexOf(const QString& S, bool RemoveSpaces) const
{
    QString T = S;
    if (RemoveSpaces)
        T.remove(' ');
    for (int i = 0; i < StateCount(); ++i) {
        QString C = GetCaptionOf(i);
        if (RemoveSpaces)
            C.remove(' ');
        if (C.compare(T, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TPanelButton::IsSelected(int Index) const
{
    return Index >= 0 && Index < FSelList.Count() && FSelList[Index].bVal();
}

void TPanelButton::SetSelected(int Index, bool B)
{
    if (Index < 0 || Index >= FSelList.Count())
        return;
    FSelList[Index].SetbVal(B);
}

void TPanelButton::ClearSelection()
{
    for (auto& O : FSelList.Items())
        O.SetbVal(false);
}

// Entry 0 excludes the others: when it is flagged, its caption stands alone. Otherwise flagged
// entries 1 and 3 with captions A and C give "A, C", and no flags give "[..]".
QString TPanelButton::MultiCaption() const
{
    if (IsSelected(0))
        return GetCaptionOf(0);
    QStringList Parts;
    for (int i = 1; i < StateCount(); ++i)
        if (IsSelected(i))
            Parts << GetCaptionOf(i);
    return Parts.isEmpty() ? QStringLiteral("[..]") : Parts.join(QStringLiteral(", "));
}

void TPanelButton::SetState(int Index)
{
    // An index outside the list, such as the -1 Click uses for a button without states, is only
    // stored. The caption, flags and FPopupState stay, which is what keeps the text of a key made
    // by CreateKey.
    if (Index < 0 || Index >= StateCount()) {
        FState = Index;
        return;
    }
    int Shown = Index;
    // A popup button always shows state 0 as its face, so FState stays 0 and the choice is kept in
    // FPopupState and the flags. Single selection first clears the old flag and never flags entry
    // 0, while multiple selection adds to what is already flagged.
    if (FPopupButton) {
        switch (Selection) {
        case fsNone:
            break;
        case fsSingle:
            ClearSelection();
            if (Index > 0)
                SetSelected(Index, true);
            FPopupState = Index;
            break;
        case fsMulti:
            FPopupState = Index;
            SetSelected(Index, true);
            break;
        }
        Shown = 0;
    } else {
        FPopupState = Index;
    }
    // Has to follow the flag changes above, because MultiCaption reads the flags.
    FCaption = StateCaption(Index);
    if (DoRedraw || Shown != FState) {
        DoRedraw = false;
        FState = Shown;
    }
    update();
}

QString TPanelButton::StateCaption(int Index) const
{
    if (FPopupButton) {
        switch (Selection) {
        case fsNone:
            return GetCaptionOf(0); // entry 0 is the face
        case fsSingle:
            return GetCaptionOf(Index);
        case fsMulti:
            return MultiCaption();
        }
    }
    // A selection popup shows its choices; otherwise the state's caption.
    return (Selection != fsNone && !PopupOwner) ? MultiCaption() : GetCaptionOf(Index);
}

void TPanelButton::SetStateMin(int V)
{
    if (V < 0 || V >= StateCount())
        return;
    if (V != FStateMin)
        DoRedraw = true;
    FStateMin = V;
    // A state outside the new range moves to its lower end: with a range of 1 to 3, state 0
    // becomes 1. A state inside the range is applied again, which refreshes the caption.
    // SetStateMax does the same.
    SetState(State() < FStateMin || State() > FStateMax ? FStateMin : State());
}

void TPanelButton::SetStateMax(int V)
{
    if (V < 0 || V >= StateCount())
        return;
    if (V != FStateMax)
        DoRedraw = true;
    FStateMax = V;
    SetState(State() < FStateMin || State() > FStateMax ? FStateMin : State());
}

void TPanelButton::SetPressed(bool B)
{
    if (FPressed == B)
        return;
    FPressed = B;
    update();
}

void TPanelButton::SetShowPressed(bool B)
{
    if (FShowPressed != B) {
        FShowPressed = B;
        update();
    }
}

void TPanelButton::SetUseBackGroundColor(bool B)
{
    FUseBackGroundColor = B;
    update();
}

void TPanelButton::SetBackGroundColor(const QColor& C)
{
    FBackGroundColor = C;
    update();
}

void TPanelButton::SetImageList(TImageList* L)
{
    FImageList = L;
    update();
}

// Changes the face text alone and leaves the entry lines untouched, so the next SetState with a
// valid index replaces it.
void TPanelButton::SetCaption(const QString& S)
{
    FCaption = S;
    DoRedraw = true;
    update();
}

// PopupPanel can still be set after the popup was hidden, until the posted ClosePopupNotify frees
// it, so visibility is tested as well.
bool TPanelButton::IsPopupOpen() const
{
    return PopupPanel && PopupPanel->isVisible();
}

// Acts as a toggle, because Click closes a popup that already exists. Click leaves SelfClick set,
// and it is cleared here so that the next close or release is not taken as already handled.
void TPanelButton::DoPopup()
{
    SetPopup(true);
    Click();
    SelfClick = false;
}

void TPanelButton::FreePopup()
{
    if (!PopupPanel)
        return;
    TPopupPanelForm* F = PopupPanel;
    PopupPanel = nullptr;
    F->PanelBtn = nullptr; // its hiding posts nothing any more
    F->hide();
    // Deletion is deferred because the call can come while an event of the popup or one of its
    // entries is still being handled.
    F->deleteLater();
}

int TPanelButton::PopupEntryWidth() const
{
    int Lo = PopupStateMin, Hi = PopupStateMax;
    if (IsStateButton() || (Lo == 0 && Hi == 0)) {
        Lo = StateMin();
        Hi = StateMax();
    }
    // Measured in bold because SetPanelBtn makes chosen entries bold. Without any caption the
    // result is 0 and OpenPopup keeps its own width.
    QFont Bold = font();
    Bold.setBold(true);
    const QFontMetrics FM(Bold);
    int Need = 0;
    for (int i = Lo; i <= Hi; ++i) {
        if (IsInPopup(i))
            continue;
        QString T = StripMnemonic(GetCaptionOf(i));
        int Text = 0;
        if (WordWrap) {
            // A wrapping entry needs its longest word.
            for (const QString& Word : BreakAtBlankRuns(T).split(QRegularExpression(QStringLiteral("\\s+")),
                                                                 Qt::SkipEmptyParts))
                Text = std::max(Text, FM.horizontalAdvance(Word));
            Text += 2 * WrapMargin;
        } else {
            // Line feeds break the drawn text even without word wrap, so the widest single line
            // decides.
            for (const QString& Line : T.split(QLatin1Char('\n')))
                Text = std::max(Text, FM.horizontalAdvance(Line));
        }
        const bool Img = PopupImages && FImageList && GetImgIndexOf(i) >= 0 && FImageList->Width() > 0;
        // Adds room for frame and image: a text of 90 with an image 24 wide needs 90 + 12 + 24 + 8
        // = 134.
        if (Text > 0)
            Need = std::max(Need, Text + 12 + (Img ? FImageList->Width() + 8 : 0));
    }
    return Need;
}

void TPanelButton::OpenPopup()
{
    int W = PopupWidth, H = PopupHeight;
    // A PopupWidth of 0 means entries of the button's own size, and PopupHeight is then ignored.
    // Selection popups get 10 pixels more.
    if (PopupWidth == 0) {
        W = width() + (Selection != fsNone ? 10 : 0);
        H = height();
    } else if (H == 0) {
        H = height();
    }
    // Every entry gets the room its face needs (in bold, as the chosen one
    // is drawn): an entry is never narrower than its text.
    W = std::max(W, PopupEntryWidth());
    auto* F = new TPopupPanelForm(this);
    PopupPanel = F;
    F->SetPanelBtn(this, H, W, PopupElements);
}

// Takes one of three paths: a popup entry reports to its owner, a button with a popup opens or
// frees it, and a plain button moves to its next state. Only the last calls OnClick directly,
// while choices from a popup reach it through PostClick.
void TPanelButton::Click()
{
    if (!isEnabled())
        return;
    if (PopupOwner) {
        EntryClick();
        SelfClick = true;
        return;
    }
    if (FPopup) {
        if (PopupPanel) {
            FreePopup();
            FPressed = false;
            update();
        } else {
            OpenPopup();
        }
        SelfClick = true;
        return;
    }
    DoRedraw = true;
    // Cycles within the range: with 0 to 2, state 2 goes back to 0. A range of one state is simply
    // applied again.
    if (StateCount() == 0)
        SetState(-1);
    else if (State() < FStateMax)
        SetState(State() + 1);
    else
        SetState(FStateMin);
    FPressed = false;
    // A button that is not visible changes its state without calling OnClick. The handler must not
    // delete the button, since SelfClick is still written after it.
    if (isVisible() && !FPopup && isEnabled() && OnClick)
        OnClick(this);
    SelfClick = true;
}

void TPanelButton::Deselect(int J)
{
    SetSelected(J, false);
    if (PopupPanel)
        for (TPanelButton* B : PopupPanel->SBList)
            if (B->FState == J) {
                B->SetSelected(J, false);
                B->SetPressed(false);
            }
}

void TPanelButton::ChoosePopupState(int Index)
{
    SetState(Index);
    // SetState does not touch FPopupState for a popup button without selection, so it is stored
    // here. ClosePopupNotify would otherwise bring back the earlier choice.
    if (Index >= 0 && Index < StateCount())
        FPopupState = Index;
    update();
}

// Runs on the entry, while O is the button that opened the popup. Without selection the choice is
// applied and the popup closed. With selection the entry is toggled and the popup stays open
// unless PopupAutoClose is set.
void TPanelButton::EntryClick()
{
    TPanelButton* O = PopupOwner;
    const int S = FState;
    if (Selection == fsNone) {
        O->SetState(S);
        O->FPopupState = S;
        O->update();
        if (O->FPopupButton)
            ClearSelection();
    }
    if (O->PopupPanel) {
        if (Selection == fsNone) {
            // ClosePopupNotify keeps a visible popup while SelfClick is set, so the owner's flag
            // is cleared before the close is posted.
            O->SelfClick = false;
            O->PostClosePopup();
        } else {
            FPressed = !FPressed;
            // Choosing another entry removes entry 0 from a multiple selection. Choosing entry 0
            // leaves the other flags set, but MultiCaption then shows entry 0 alone.
            if (Selection == fsMulti && FPressed && S > 0 && O->IsSelected(0))
                O->Deselect(0);
            // This loop can also reach the tapped entry itself. Tapping the chosen entry again
            // therefore leaves nothing selected on a plain button, while the next step forces it
            // on for a popup button, which keeps its choice.
            if (Selection == fsSingle)
                for (int j = 0; j < O->StateCount(); ++j)
                    if (O->IsSelected(j))
                        O->Deselect(j);
            if (O->FPopupButton && Selection == fsSingle)
                FPressed = true;
            QFont F = font();
            F.setBold(FPressed);
            setFont(F);
            SetEntryLook(FPressed);
            update();
            // The entry holds its own copy of the flags, so both lists are updated.
            SetSelected(S, FPressed);
            O->SetSelected(S, FPressed);
            O->FPopupState = S;
            if (Selection == fsMulti)
                O->SetCaption(O->MultiCaption());
            if (O->PopupAutoClose)
                O->PopupPanel->hide();
        }
    }
    O->PostClick();
}

// Called from the popup's hideEvent and from an entry's click, so the closing waits until that
// handler has returned. Qt drops the timer if the button is destroyed first.
void TPanelButton::PostClosePopup()
{
    QPointer<TPanelButton> Self(this);
    QTimer::singleShot(0, this, [Self] {
        if (Self)
            Self->ClosePopupNotify();
    });
}

void TPanelButton::PostClick()
{
    QPointer<TPanelButton> Self(this);
    QTimer::singleShot(0, this, [Self] {
        if (Self)
            Self->ClickNotify();
    });
}

void TPanelButton::ClosePopupNotify()
{
    // A hidden popup is finished whoever hid it.
    if (PopupPanel && (!SelfClick || !PopupPanel->isVisible())) {
        FreePopup();
        SetPressed(false);
    }
    // EntryClick only stores a single selection's index in FPopupState, so this is where the face
    // caption catches up with it.
    SetState(FPopupState);
    SelfClick = false;
}

void TPanelButton::ClickNotify()
{
    if (OnClick)
        OnClick(this);
}

// ---- language manager --------------------------------------------------------------

bool TPanelButton::GetLangText(jx::foundation::TLangTextKind Kind, QString& Value) const
{
    // A popup entry shows a copy of its owner's entries: no texts of its own.
    return !PopupOwner && GetHintAndText(*this, jx::foundation::lkCaption, FCaption, Kind, Value);
}

void TPanelButton::SetLangText(jx::foundation::TLangTextKind Kind, const QString& Value)
{
    SetHintAndText(*this, jx::foundation::lkCaption, Kind, Value, [this](const QString& S) { SetCaption(S); });
}

bool TPanelButton::GetLangItems(QStringList& Items) const
{
    Items = PopupOwner ? QStringList() : FCaptionItems;
    return !Items.isEmpty();
}

void TPanelButton::SetLangItems(const QStringList& Items)
{
    // Not SetCaptionItems: that resets the cycling range and re-applies the
    // state (which flags entries in a selection popup). A translation brings
    // texts and images; an entry the program keeps out of the popup stays out.
    QStringList Next = Items;
    // Example: if the present entry is "Off",3,N and the new line is "Aus",4, the stored line
    // becomes "Aus",4,N. Lines beyond the present number of entries are taken as they come.
    for (int i = 0; i < std::min(int(Next.size()), StateCount()); ++i)
        if (IsInPopup(i) && Next[i].trimmed().startsWith(u'"')) {
            const QString Line = Next[i];
            Next[i] = '"' + LineCaption(Line) + QStringLiteral("\",") + QString::number(LineImage(Line)) +
                      QStringLiteral(",N");
        }
    FCaptionItems = Next;
    SyncSelList();
    ApplyLangCaption();
}

void TPanelButton::ApplyLangCaption()
{
    if (State() >= 0 && State() < StateCount())
        SetCaption(StateCaption(State()));
}

void TPanelButton::mousePressEvent(QMouseEvent* E)
{
    if (E->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(E);
        return;
    }
    SelfClick = false;
    // A press outside an existing popup is marked as handled and FHeld stays unset, so the release
    // that follows does not click and open the popup again.
    if (PopupPanel && !PopupPanel->geometry().contains(E->globalPosition().toPoint())) {
        SelfClick = true;
        FPressed = false;
        return;
    }
    // With selection, FPressed marks a chosen entry and is toggled by EntryClick, so pressing must
    // not change it. FHeld alone then shows the press.
    if (Selection == fsNone && isEnabled() && !FPressed)
        FPressed = true;
    FHeld = true;
    update();
    if (OnMouseDown)
        OnMouseDown(this, E);
}

void TPanelButton::mouseReleaseEvent(QMouseEvent* E)
{
    if (E->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(E);
        return;
    }
    const bool WasHeld = FHeld;
    FHeld = false;
    if (OnMouseUp)
        OnMouseUp(this, E);
    // A click needs a press that began on this button and a release inside it. SelfClick blocks a
    // second action when a handler has already called Click during the press.
    if (!SelfClick && WasHeld && rect().contains(E->position().toPoint())) {
        // An entry keeps FPressed, because EntryClick works out the new choice from its old value.
        if (!PopupOwner)
            FPressed = false;
        Click();
    } else if (SelfClick && StateCount() == 0) {
        SetPressed(false);
    }
    if (!PopupOwner && !FPopup)
        FPressed = false;
    SelfClick = false;
    update();
}

void TPanelButton::keyPressEvent(QKeyEvent* E)
{
    if (E->key() == Qt::Key_Return || E->key() == Qt::Key_Enter) {
        SelfClick = false;
        Click();
        SelfClick = false;
        // A popup opened by the key takes the focus, so the following keys, such as Escape, go to
        // it.
        if (PopupPanel)
            PopupPanel->setFocus();
        return;
    }
    QWidget::keyPressEvent(E);
}

// The RGB888 format has no alpha channel, so transparency is lost even when Grey is false. With
// Grey, dark pixels turn white and the rest a muted grey: (30,30,30) sums to 90 and becomes white,
// while (200,100,60) sums to 360 and becomes grey 90. The brightest result is 765 / 4 = 191.
QImage TPanelButton::DisabledImage(const QImage& Src, bool Grey)
{
    QImage I = Src.convertToFormat(QImage::Format_RGB888);
    if (!Grey)
        return I;
    for (int y = 0; y < I.height(); ++y)
        for (int x = 0; x < I.width(); ++x) {
            const QColor C = I.pixelColor(x, y);
            const int Sum = C.red() + C.green() + C.blue();
            I.setPixelColor(x, y, Sum < 200 ? QColor(255, 255, 255) : QColor(Sum / 4, Sum / 4, Sum / 4));
        }
    return I;
}

void TPanelButton::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    DrawItem(P);
    if (OnAfterDraw)
        OnAfterDraw(this, P);
}

// Draws from the outside in: focus line, frame and fill, image, then text in the space left. R
// shrinks as borders are drawn, so each later step must use the current R.
void TPanelButton::DrawItem(QPainter& P)
{
    QRect R = rect();
    const QPalette& Pal = palette();
    const bool Held = FHeld && isEnabled();
    QColor Pen = Qt::black;
    if (hasFocus()) {
        P.setPen(Qt::black);
        P.drawRect(R.adjusted(0, 0, -1, -1));
        R.adjust(1, 1, -1, -1);
    }
    auto Frame = [&P](QRect Rc, QColor Line, QColor Fill) {
        P.fillRect(Rc, Fill);
        P.setPen(Line);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the
        // reduction by 1.
        P.drawRect(Rc.adjusted(0, 0, -1, -1));
    };
    // The order sets the priority: an own background colour hides the pressed look, and the chosen
    // look of an entry comes before the held one.
    if (FUseBackGroundColor) {
        Frame(R, Pen, FBackGroundColor);
        R.adjust(1, 1, -1, -1);
    } else if (FPressed && PopupOwner) {
        Frame(R, Pal.color(QPalette::Dark), QColor(192, 192, 192));
        R.adjust(1, 1, -1, -1);
    } else if (Held || FShowPressed) {
        Frame(R, Pal.color(QPalette::Dark), Pal.color(QPalette::Button));
        R.adjust(1, 1, -1, -1);
    } else {
        // Raised push-button frame.
        P.fillRect(R, Pal.color(QPalette::Button));
        P.setPen(Pal.color(QPalette::Light));
        P.drawLine(R.topLeft(), R.topRight());
        P.drawLine(R.topLeft(), R.bottomLeft());
        P.setPen(Pal.color(QPalette::Shadow));
        P.drawLine(R.bottomLeft(), R.bottomRight());
        P.drawLine(R.topRight(), R.bottomRight());
    }
    if (Held)
        R.translate(1, 1);
    // Image of the shown state (entry 0 for a popup whose state has none).
    QPixmap Img;
    if (FImageList) {
        int Idx = GetImgIndexOf(FState);
        if (Idx < 0 && FPopup)
            Idx = GetImgIndexOf(0);
        // An image taller than the button is left out altogether and the text gets the whole face.
        if (Idx >= 0 && FImageList->Width() > 0 && FImageList->Height() > 0
            && FImageList->Height() <= height()) {
            Img = FImageList->Image(Idx);
            if (!Img.isNull() && !isEnabled())
                Img = QPixmap::fromImage(DisabledImage(Img.toImage(), DrawDisabledImage));
        }
    }
    const int Spacing = 4;
    QRect TextR = R;
    if (!Img.isNull()) {
        const QSize S = Img.size();
        QPoint At;
        switch (Layout) {
        case blGlyphLeft:
            // With R.left() at 0 and an image 24 wide, the image starts at 4 and the text at 4 +
            // 24 + 4 = 32. The other layouts reserve space in the same way on their own side.
            At = QPoint(R.left() + 4, R.top() + (R.height() - S.height()) / 2);
            TextR.setLeft(At.x() + S.width() + Spacing);
            break;
        case blGlyphRight:
            At = QPoint(R.right() - 4 - S.width(), R.top() + (R.height() - S.height()) / 2);
            TextR.setRight(At.x() - Spacing);
            break;
        case blGlyphTop:
            At = QPoint(R.left() + (R.width() - S.width()) / 2, R.top() + 4);
            TextR.setTop(At.y() + S.height() + Spacing);
            break;
        case blGlyphBottom:
            At = QPoint(R.left() + (R.width() - S.width()) / 2, R.bottom() - 4 - S.height());
            TextR.setBottom(At.y() - Spacing);
            break;
        }
        P.drawPixmap(At, Img);
    }
    const int Flags = Qt::AlignCenter | (WordWrap ? Qt::TextWordWrap : 0);
    QString Text = StripMnemonic(FCaption);
    // A wrapping face marks its line break with a run of blanks ("File
    // Manager" padded to push "Manager" onto the second line): it breaks
    // there instead of showing the blanks.
    if (WordWrap) {
        Text = BreakAtBlankRuns(Text);
        // PopupEntryWidth adds the same margin twice, so a change here must keep both in step.
        TextR.adjust(WrapMargin, 0, -WrapMargin, 0);
    }
    if (!isEnabled()) {
        // A light copy shifted by one pixel under the dark text gives the etched look of a
        // disabled button, so the light one must be drawn first.
        P.setPen(Pal.color(QPalette::Light));
        P.drawText(TextR.translated(1, 1), Flags, Text);
        P.setPen(Pal.color(QPalette::Dark));
        P.drawText(TextR, Flags, Text);
    } else {
        P.setPen(Pal.color(QPalette::ButtonText));
        P.drawText(TextR, Flags, Text);
    }
}

TPanelButton* CreateFaceButton(QWidget* Parent, const QString& Name, const QString& Caption, int Image,
                               int AMinHeight)
{
    auto* B = new TPanelButton(Parent);
    B->setObjectName(Name);
    B->AddState(Caption, Image);
    // Goes through SetState, which puts the caption of the single entry on the face. AddState does
    // not do that.
    B->SetStateMax(0);
    B->setMinimumHeight(AMinHeight);
    return B;
}

// The key has no entry lines, only a face text, so clicking it changes no caption and just calls
// OnClick. Without focus, a tap on it leaves the keyboard focus where it was.
TPanelButton* CreateKey(QWidget* Parent, const QString& Name, const QString& Caption, const QRect& R)
{
    auto* B = new TPanelButton(Parent);
    B->setObjectName(Name);
    B->setGeometry(R);
    B->SetCaption(Caption);
    B->setFocusPolicy(Qt::NoFocus);
    return B;
}

} // namespace jx::touchui
