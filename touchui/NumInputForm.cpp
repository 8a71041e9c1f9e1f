/*
 * Runs a modal keypad on which a number is entered as text together with an SI prefix. The entry
 * lives in FValueStr and FIdx; key handlers change these and call ShowValue, which rebuilds the
 * display from them. TryGetValue joins both into a number, and Confirm decides whether OK or Enter
 * may close the dialog. IsFirstKey marks an entry not yet touched, whose digits the next digit may
 * replace. Limits belong before SetParams, and prefix letters must be loaded before a prefix is
 * chosen or the prefix keys are laid out.
 */
#include "touchui/NumInputForm.h"

#include "foundation/FloatText.h"
#include "foundation/StrTools.h"
#include "platform/UiServices.h"
#include "touchui/QVConsts.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

namespace jx::touchui {

using namespace jx::foundation;

namespace {
// One index links exponent, key name, key and letter, so these tables and the order in
// RefreshPrefixLetters have to change together.
const int PrefixExp[8] = {-12, -9, -6, -3, 0, 3, 6, 9};
const char* PrefixNames[8] = {"pnPico", "pnNano", "pnMikro", "pnMilli", "pnSI", "pnKilo", "pnMega", "pnGiga"};

bool IsZero(double V)
{
    return std::fabs(V) < 1e-20;
}
} // namespace

TNumInputForm::TNumInputForm(QWidget* Owner)
    : TKeyboardForm(Owner, QStringLiteral("NumInputForm"), QStringLiteral("Input"), QSize(520, 420), QSize(60, 50))
{
    // Fixed before the keys are made, since the decimal key takes its caption from it.
    FDecimal = LocaleDecimalSeparator();

    edMemo = new QLineEdit(this);
    edMemo->setObjectName(QStringLiteral("edMemo"));
    edMemo->setReadOnly(true);
    edMemo->setGeometry(10, 10, 500, 36);
    QFont F = edMemo->font();
    F.setPointSize(14);
    edMemo->setFont(F);

    pnHelp = new QWidget(this);
    pnHelp->setObjectName(QStringLiteral("pnHelp"));
    pnHelp->setGeometry(10, 50, 500, 40);
    lbHelp = new QLabel(pnHelp);
    lbHelp->setObjectName(QStringLiteral("lbHelp"));
    lbHelp->setGeometry(0, 0, 500, 40);
    lbHelp->setWordWrap(true);
    pnHelp->hide();

    for (int i = 0; i < 8; ++i)
        FPrefixKeys << AddKey(QString::fromLatin1(PrefixNames[i]), QString(), 10 + i * 62, 95, 60, 44);
    for (int i = 0; i < 8; ++i) {
        TPanelButton* K = FPrefixKeys[i];
        K->setProperty("tag", i);
        // The letter is looked up when the key is pressed, not when it is made, so letters
        // refreshed later take effect.
        K->OnClick = [this, i](TPanelButton*) {
            ChoosePrefix(FPrefixLetters.value(i, ' '));
            // Choosing a prefix counts as editing: a digit pressed next is appended and doesn't
            // start a new number.
            IsFirstKey = false;
            ShowValue();
        };
    }
    const char* Digits[12] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", "", ""};
    // Ten digits in rows of three: "5" at index 4 lands in column 1, row 1, at 72, 199. "0" at
    // index 9 opens the fourth row at y = 307, beside the decimal and sign keys.
    for (int i = 0; i < 10; ++i) {
        const QString D = QString::fromLatin1(Digits[i]);
        TPanelButton* K = AddKey(QStringLiteral("pn") + D, D, 10 + (i % 3) * 62, 145 + (i / 3) * 54);
        K->OnClick = [this, D](TPanelButton*) { DigitKey(D); };
    }
    AddKey(QStringLiteral("pnDecimal"), QString(FDecimal), 72, 307)->OnClick = [this](TPanelButton*) {
        DigitKey(QString(FDecimal));
    };
    AddKey(QStringLiteral("pnChangeSign"), QStringLiteral("+/-"), 134, 307)->OnClick =
        [this](TPanelButton*) { ChangeSign(); };
    AddKey(QStringLiteral("pnExp"), QStringLiteral("exp"), 200, 145)->OnClick = [this](TPanelButton*) { Exp(); };
    AddKey(QStringLiteral("pnBackSpace"), QStringLiteral("\u232b"), 200, 199)->OnClick =
        [this](TPanelButton*) { BackSpace(); };
    AddKey(QStringLiteral("pnClear"), QStringLiteral("Clear"), 200, 253)->OnClick = [this](TPanelButton*) {
        FValueStr = QStringLiteral("0");
        ShowValue();
    };
    TPanelButton* Empty = AddKey(QStringLiteral("pnEmpty"), QStringLiteral("Empty"), 200, 307);
    Empty->OnClick = [this](TPanelButton*) {
        FValueStr.clear();
        ShowValue();
    };
    // Stays hidden until SetAllowEmpty permits an entry without a number.
    Empty->hide();
    AddKey(QStringLiteral("pnUndo"), QStringLiteral("Undo"), 262, 145)->OnClick = [this](TPanelButton*) {
        // CopySave holds the text formatted by SetParams, so Undo goes back to that text and not
        // to the previous key press.
        SetValueStr(CopySave);
        ShowValue();
    };
    AddKey(QStringLiteral("pnShow"), QStringLiteral("Show"), 262, 199)->OnClick = [this](TPanelButton*) { ShowKey(); };
    AddKey(QStringLiteral("pnCopy"), QStringLiteral("Copy"), 262, 253)->OnClick = [this](TPanelButton*) { CopyKey(); };
    AddKey(QStringLiteral("pnPaste"), QStringLiteral("Paste"), 262, 307)->OnClick =
        [this](TPanelButton*) { PasteKey(); };
    AddKey(QStringLiteral("pnOK"), QStringLiteral("OK"), 340, 360, 80, 50)->OnClick = [this](TPanelButton*) {
        if (Confirm())
            accept();
    };
    AddKey(QStringLiteral("pnCancel"), QStringLiteral("Cancel"), 430, 360, 80, 50)->OnClick =
        [this](TPanelButton*) {
            IsFirstKey = true;
            reject();
        };
    // Must precede SetParams, which looks the letters up for the key captions and the chosen
    // prefix.
    RefreshPrefixLetters();
    // Gives the dialog a complete state until a caller sets its own; the blank unit keeps the
    // prefix keys hidden.
    SetParams(1.54e7, QStringLiteral(" "), false, QString(), 7, 1, false, 1, false);
}

void TNumInputForm::RefreshPrefixLetters()
{
    const std::vector<QString*> P = SIPrefixConsts(); // femto .. peta
    FPrefixLetters.clear();
    // Index 0 (femto) is skipped, as it has no key. An empty constant becomes a blank, because
    // at(0) needs at least one character.
    for (int i = 1; i <= 8; ++i)
        FPrefixLetters << (P[size_t(i)]->isEmpty() ? QChar(' ') : P[size_t(i)]->at(0));
}

QString TNumInputForm::FormatLimit(double V) const
{
    return FloatToUnitStr(UnitStr, NumLen, FracLen, V, true, FixedLen, SIFactor, KillZeros);
}

// Formats the start value and splits it into number text and prefix. A missing unit, "%" or a
// fixed length allows no prefix; otherwise the last character of the SI text is the prefix unless
// it is a digit. "15.4 M" gives "15.4" and M, while "470" stays whole with a blank prefix.
void TNumInputForm::SetParams(double AValue, const QString& AUnit, bool AWithUnit, const QString& ALabel,
                              int ANumLen, int AFracLen, bool AFixedLen, double ASIFactor, bool AKillZeros)
{
    IsFirstKey = true;
    CopySave.clear();
    InitValue = AValue;
    UnitStr = AUnit;
    WithUnit = AWithUnit;
    LabelStr = ALabel;
    NumLen = ANumLen;
    FracLen = AFracLen;
    FixedLen = AFixedLen;
    SIFactor = ASIFactor;
    KillZeros = AKillZeros;
    LayoutPrefixKeys();
    QString S;
    const QString U = UnitStr.trimmed();
    if (U == QStringLiteral("%") || U.isEmpty() || FixedLen) {
        S = U.isEmpty() ? FloatToUnitStrW(QString(), NumLen, FracLen, AValue, false, FixedLen, KillZeros)
                        : FloatToStrFmtScale(NumLen, FracLen, fkFixed, AValue, SIFactor, KillZeros);
        // Set directly, because ChoosePrefix leaves FIdx as it was when no key carries the letter.
        FIdx = ' ';
        ChoosePrefix(' ');
        FValueStr = S.trimmed();
    } else {
        S = FloatToStrFmtScale(NumLen, FracLen, fkSI, AValue, SIFactor, KillZeros);
        // In a range spanning zero a positive value shows its sign: in " 5 k" the blank before the
        // digit turns into a plus, and in "5 k" one is inserted.
        if (FMin < 0 && FMax > 0 && AValue > 0) {
            int P = 0;
            while (P < S.size() && !S[P].isDigit())
                ++P;
            if (P > 0 && S[P - 1] == ' ')
                S[P - 1] = '+';
            else
                S.insert(P, '+');
        }
        const QChar Last = S.isEmpty() ? QChar(' ') : S.back();
        ChoosePrefix(Last.isDigit() ? QChar(' ') : Last);
        FValueStr = (Last.isDigit() ? S : S.left(S.size() - 1)).trimmed();
    }
    // Kept with its prefix, which SetValueStr splits off again on Undo.
    CopySave = S;
    UpdateHelp();
    ShowValue();
    // The 3 is the length of " = " in ShowValue. It has to follow ShowValue, since setText clears
    // a selection.
    edMemo->setSelection(LabelStr.isEmpty() ? 0 : LabelStr.size() + 3, FValueStr.size());
}

// Index 0 is the minimum, any other the maximum. The keys and the help text depend on the limits;
// the entry itself is neither checked nor reformatted here.
void TNumInputForm::SetLimit(int Index, double V)
{
    (Index == 0 ? FMin : FMax) = V;
    LayoutPrefixKeys();
    UpdateHelp();
}

void TNumInputForm::SetAllowEmpty(bool B)
{
    FAllowEmpty = B;
    Key(QStringLiteral("pnEmpty"))->setVisible(B);
}

void TNumInputForm::SetHint(const QString& H)
{
    FHint = H;
    UpdateHelp();
}

// A hint of the caller's own goes before the limits. Equal limits count as none, as they do in
// Confirm.
void TNumInputForm::UpdateHelp()
{
    QString T;
    if (!FHint.trimmed().isEmpty())
        T = FHint;
    else if (FMin != FMax)
        T = LabelStr.isEmpty() ? FillS(SNumValBetween, {FormatLimit(FMin), FormatLimit(FMax)})
                               : FillS(SNumValLblBtw, {LabelStr, FormatLimit(FMin), FormatLimit(FMax)});
    lbHelp->setText(T);
    pnHelp->setVisible(!T.isEmpty());
}

void TNumInputForm::LayoutPrefixKeys()
{
    // All are hidden first, so the early return below leaves no prefix key showing.
    for (TPanelButton* K : FPrefixKeys)
        K->hide();
    const QString U = UnitStr.trimmed();
    if (U.isEmpty() || U == QStringLiteral("%") || FixedLen || SIFactor != 1)
        return;
    int Lo = EngExponent(FMin), Hi = EngExponent(FMax);
    // Limits at exponent 0 say little about the useful prefixes, so the start value widens the
    // range: a value at exponent 6 gives 0 to 6 and shows the keys for 0, 3 and 6.
    if (Lo == 0 && Hi == 0 && !IsZero(InitValue)) {
        Lo = std::min(Lo, EngExponent(InitValue));
        Hi = std::max(Hi, EngExponent(InitValue));
    }
    // A negative minimum may have the larger magnitude and turn the range round. With Lo = 3 and
    // Hi = 0 neither adjustment applies, and the swap gives 0 to 3.
    if (Hi < Lo) {
        if (Hi < 0)
            Lo = -12;
        else if (Hi > 0)
            Lo = 0;
        if (Hi < Lo)
            std::swap(Lo, Hi);
    }
    for (int i = 0; i < 8; ++i) {
        const int E = PrefixExp[i];
        // If the range spans zero, the key without a prefix is added even when Lo is 3 or more, so
        // small values near zero can be entered.
        const bool Show = (E >= Lo && E <= Hi) || (E == 0 && FMin < 0 && FMax > 0 && Lo > 0);
        FPrefixKeys[i]->setVisible(Show);
        FPrefixKeys[i]->SetCaption(QString(FPrefixLetters.value(i, ' ')) + UnitStr);
    }
}

bool TNumInputForm::IsPrefixKeyVisible(int Exponent) const
{
    for (int i = 0; i < 8; ++i)
        if (PrefixExp[i] == Exponent)
            return FPrefixKeys[i]->isVisibleTo(this);
    return false;
}

// Marks the matching key in bold and takes over its letter. With an unknown letter no key is bold
// and FIdx keeps the earlier prefix.
void TNumInputForm::ChoosePrefix(QChar C)
{
    int Found = -1;
    for (int i = 0; i < 8; ++i)
        if (FPrefixLetters.value(i) == C)
            Found = i;
    for (int i = 0; i < 8; ++i) {
        QFont F = FPrefixKeys[i]->font();
        F.setBold(i == Found);
        FPrefixKeys[i]->setFont(F);
        FPrefixKeys[i]->update();
    }
    if (Found >= 0)
        FIdx = C;
}

// Reads the number alone first, to make sure nothing is left over, and then together with its
// prefix, so "1.5" with k is read as "1.5 k". On failure V is 0.
bool TNumInputForm::TryGetValue(double& V) const
{
    V = 0;
    if (FValueStr.trimmed().isEmpty())
        return false;
    // The whole text must be a number: "2E-" is not read as 2.
    QString Rest;
    double Bare = 0;
    if (!SIStrToFloatUnit(FValueStr, Bare, Rest) || !Rest.trimmed().isEmpty()
        || !UnitStrToFloat(FValueStr + ' ' + FIdx, V, QString())) {
        V = 0;
        return false;
    }
    return true;
}

// Returns 0 for an unreadable or empty entry too; TryGetValue tells these from a real 0.
double TNumInputForm::GetValue() const
{
    double V = 0;
    return TryGetValue(V) ? V : 0;
}

// Returns the entry as typed, not reformatted: "1.5" with prefix k and unit V gives "1.5 kV".
QString TNumInputForm::GetValueText() const
{
    if (!FValueStr.isEmpty() && !UnitStr.isEmpty())
        return FValueStr + ' ' + FIdx + UnitStr;
    return FValueStr;
}

QString TNumInputForm::GetValueStr(bool AWithUnit) const
{
    if (FAllowEmpty && FValueStr.isEmpty())
        return QString();
    double V = 0;
    // Without a unit there is no prefix to apply, so the text is read alone.
    if (!UnitStr.trimmed().isEmpty())
        V = GetValue();
    else if (!UnitStrToFloat(FValueStr, V, QString()))
        V = 0;
    return FloatToUnitStr(UnitStr, NumLen, FracLen, V, AWithUnit, FixedLen, SIFactor, KillZeros);
}

// With a unit and no fixed length, the last character is taken as the prefix, so S must end in one
// or in a blank: "1.5 k" becomes "1.5" and k. Empty text becomes "0".
void TNumInputForm::SetValueStr(const QString& S)
{
    if (S.isEmpty()) {
        FValueStr = QStringLiteral("0");
        return;
    }
    if (!WithUnit || FixedLen) {
        FValueStr = S;
    } else {
        ChoosePrefix(S.back());
        FValueStr = S.left(S.size() - 1);
    }
    FValueStr = FValueStr.trimmed();
}

QString TNumInputForm::DisplayText() const
{
    return edMemo->text();
}

void TNumInputForm::ShowValue()
{
    // An allowed empty entry shows nothing at all, not a prefix and unit without a number.
    if (FAllowEmpty && FValueStr.isEmpty()) {
        edMemo->clear();
        return;
    }
    const QString Body = FValueStr + ' ' + FIdx + UnitStr + ' ';
    edMemo->setText(LabelStr.isEmpty() ? Body : LabelStr + QStringLiteral(" = ") + Body);
}

void TNumInputForm::DigitKey(const QString& Caption)
{
    // The first digit replaces the start value but keeps a minus sign: 5 pressed on "-12" gives
    // "-5".
    if (IsFirstKey && AutoClear)
        FValueStr = FValueStr.trimmed().startsWith('-') ? QStringLiteral("-") : QString();
    IsFirstKey = false;
    // A lone zero gives way to the next key, so 7 after "0" gives "7" and not "07".
    if (FValueStr == QStringLiteral("0"))
        FValueStr.clear();
    if (Caption == QString(FDecimal)) {
        if (FValueStr.contains(FDecimal))
            return ShowValue();
        // A separator needs a digit before it: "-" becomes "-0" followed by the separator. A
        // second separator is ignored.
        if (FValueStr.isEmpty() || FValueStr == QStringLiteral("-")) {
            FValueStr += QStringLiteral("0") + FDecimal;
            return ShowValue();
        }
    }
    while (FValueStr.endsWith(' '))
        FValueStr.chop(1);
    FValueStr += Caption;
    ShowValue();
}

void TNumInputForm::TypedKey(const QString& Caption)
{
    // The first typed key replaces the whole value, sign included.
    if (IsFirstKey) {
        FValueStr.clear();
        // Cleared before DigitKey runs, which would otherwise apply its own first-key rule.
        IsFirstKey = false;
    }
    DigitKey(Caption);
}

void TNumInputForm::BackSpace()
{
    FValueStr = FValueStr.trimmed();
    if (!FValueStr.isEmpty())
        FValueStr.chop(1);
    // The entry never runs empty this way: deleting the last character leaves "0", while "-5"
    // first becomes "-".
    if (FValueStr.isEmpty())
        FValueStr = QStringLiteral("0");
    ShowValue();
}

void TNumInputForm::Exp()
{
    // One exponent per entry; a second press changes nothing. The start value is kept and the
    // digits that follow are appended, so "2" grows to "2E" and then "2E3".
    if (!FValueStr.contains('E', Qt::CaseInsensitive))
        FValueStr = (FValueStr.isEmpty() ? QStringLiteral("0") : FValueStr) + 'E';
    IsFirstKey = false;
    ShowValue();
}

void TNumInputForm::ChangeSign()
{
    if (FValueStr.isEmpty())
        return;
    auto Toggle = [](QString& S, int P) {
        if (P < S.size() && S[P] == '-')
            S[P] = '+';
        else if (P < S.size() && S[P] == '+')
            S[P] = '-';
        else
            S.insert(P, '-');
    };
    // Once there is an exponent, the key turns its sign and not that of the number: "2E3" becomes
    // "2E-3", then "2E+3". Without one, "5" becomes "-5", then "+5".
    const int E = FValueStr.indexOf('E', 0, Qt::CaseInsensitive);
    if (E < 0) {
        int P = 0;
        while (P < FValueStr.size() && FValueStr[P] == ' ')
            ++P;
        Toggle(FValueStr, P);
    } else {
        Toggle(FValueStr, E + 1);
    }
    ShowValue();
}

void TNumInputForm::ShowKey()
{
    // Works the entry out and formats it afresh, then splits the result into number and prefix
    // much as SetParams does.
    const QString S = FloatToUnitStrW(UnitStr, NumLen, FracLen, GetValue(), true, FixedLen, KillZeros);
    if (UnitStr.trimmed() != QStringLiteral("%")) {
        QString T = S;
        if (!UnitStr.isEmpty() && T.endsWith(UnitStr))
            T.chop(UnitStr.size());
        const QChar Last = T.isEmpty() ? QChar(' ') : T.back();
        ChoosePrefix(Last.isDigit() ? QChar(' ') : Last);
        FValueStr = (Last.isDigit() ? T : T.left(T.size() - 1)).trimmed();
    } else {
        ChoosePrefix(' ');
        QString T = S;
        T.chop(UnitStr.size());
        FValueStr = T.trimmed();
    }
    ShowValue();
}

void TNumInputForm::CopyKey()
{
    QApplication::clipboard()->setText(edMemo->text());
}

void TNumInputForm::PasteKey()
{
    QString T = QApplication::clipboard()->text();
    if (T.isEmpty())
        return;
    // CopyKey copies the whole display, so a label and its equals sign may come first. "U = 1.5
    // kV" leaves "1.5" as the number and "kV" as the rest, whose first letter selects the prefix.
    const int Eq = T.indexOf('=');
    if (Eq >= 0)
        T = T.mid(Eq + 1);
    T = T.trimmed();
    const int B = T.indexOf(' ');
    const QString V = B < 0 ? T : T.left(B);
    if (V.isEmpty())
        return;
    const QString Rest = B < 0 ? QString() : T.mid(B + 1).trimmed();
    // Taken without a test; text that is not a number is refused later by Confirm.
    FValueStr = V;
    if (Rest.size() > 1) {
        if (!UnitStr.trimmed().isEmpty()) {
            ChoosePrefix(Rest[0]);
        } else {
            double R = 0;
            QString U;
            // Without a unit there are no prefix keys, so the prefix is worked into the number
            // itself.
            if (SIStrToFloatUnit(V + ' ' + Rest, R, U))
                FValueStr = FloatToUnitStrW(QString(), 0, 15, R, false, false, true).trimmed();
        }
    }
    IsFirstKey = false;
    ShowValue();
}

bool TNumInputForm::Confirm()
{
    // Set before the checks, so that after a refusal the next digit starts a new entry.
    IsFirstKey = true;
    double V = 0;
    if (!TryGetValue(V)) {
        // An allowed empty entry passes without meeting the limits.
        if (FAllowEmpty && FValueStr.isEmpty())
            return true;
        // Unreadable text is refused, not taken as 0.
        jx::platform::UiServices().MessageBox(FillS(SNumInvalid, {FValueStr}), QString(), {jx::platform::mbOK},
                                              jx::platform::mtError, jx::platform::mbOK);
        return false;
    }
    // Both limits are themselves valid. With AllowZero, 0 passes even in a range of 5 to 10.
    if (CheckLimits && FMin != FMax && (V < FMin || V > FMax) && !(AllowZero && IsZero(V))) {
        jx::platform::UiServices().MessageBox(FillS(SNumValErr, {FormatLimit(FMin), FormatLimit(FMax)}), QString(),
                                              {jx::platform::mbOK}, jx::platform::mtError, jx::platform::mbOK);
        return false;
    }
    return true;
}

void TNumInputForm::showEvent(QShowEvent* E)
{
    QDialog::showEvent(E);
    // Prefix constants may have changed since construction. The letters come first because the
    // layout writes them into the captions.
    RefreshPrefixLetters();
    LayoutPrefixKeys();
}

void TNumInputForm::keyPressEvent(QKeyEvent* E)
{
    const QString T = E->text();
    const bool Ctrl = E->modifiers() & Qt::ControlModifier;
    const bool Shift = E->modifiers() & Qt::ShiftModifier;
    switch (E->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter confirms exactly as the OK key does, limits included.
        if (Confirm())
            accept();
        return;
    case Qt::Key_Escape:
        // Leaves the same state behind as the Cancel key.
        IsFirstKey = true;
        reject();
        return;
    case Qt::Key_Delete:
        FValueStr = QStringLiteral("0");
        ShowValue();
        return;
    case Qt::Key_Backspace:
        BackSpace();
        return;
    case Qt::Key_Insert:
        if (Ctrl)
            CopyKey();
        else if (Shift)
            PasteKey();
        // Insert without Ctrl or Shift does nothing, but is still not passed on.
        return;
    default:
        break;
    }
    // Digits and the locale's decimal separator are taken as typed input; other characters, a
    // minus sign among them, go on to QDialog.
    if (T.size() == 1 && (T[0].isDigit() || T[0] == FDecimal)) {
        TypedKey(T);
        return;
    }
    QDialog::keyPressEvent(E);
}

} // namespace jx::touchui
