/*
 * Keeps a number and its text in step in a decimal and a hexadecimal field, and paints a caption
 * in two colours. In TNumEdit, text goes in through SetText, which reads it, tests it against the
 * limits and writes it back, while Rewrite formats the stored value without reading anything.
 * Limits of 0 and 0 mean that there are none. ShowKeypad hands the settings to a modal keypad and
 * returns its result through SetValue.
 */
#include "touchui/NumEdit.h"

#include "foundation/StrTools.h"
#include "platform/UiServices.h"
#include "touchui/ControlSet.h"
#include "touchui/HexInputForm.h"
#include "touchui/NumInputForm.h"
#include "touchui/QVConsts.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <cmath>

namespace jx::touchui {

using namespace jx::foundation;

namespace {
// The tolerance is absolute and far below pico values: 1e-12 and 2e-12 still count as different.
bool Differs(double A, double B)
{
    return std::fabs(A - B) >= 1e-20;
}

// Cuts the last occurrence wherever it stands, not just at the end: "12.5 mm" without "mm" leaves
// "12.5 " with its blank.
QString RemoveLast(const QString& S, const QString& Sub)
{
    if (Sub.isEmpty())
        return S;
    QString R = S;
    const int P = R.lastIndexOf(Sub);
    if (P >= 0)
        R.remove(P, Sub.size());
    return R;
}
} // namespace

// ---- TNumEdit ------------------------------------------------------------------------

TNumEdit::TNumEdit(QWidget* Parent) : TTouchEdit(Parent)
{
    setObjectName(QStringLiteral("NumEdit"));
    SetText(Formatted());
    // FLoading starts as true and holds OnChange back until the first text has been set.
    FLoading = false;
}

QString TNumEdit::FormatValue(double V, bool AWithUnit) const
{
    return FloatToUnitStr(FUnitStr, FNumLen, FFracLen, V, AWithUnit, FFixedLen, FSIFactor, FKillZeros);
}

// Goes straight to QLineEdit, so the value is not read back from its text and OnChange stays
// silent.
void TNumEdit::Rewrite()
{
    QLineEdit::setText(Formatted());
}

void TNumEdit::SetValue(double V)
{
    if (AutoHint)
        SetHint();
    // Compared before FValue is overwritten, because SetText below already finds V stored and
    // cannot report this change itself.
    const bool Changed = Differs(V, FValue);
    FValue = V;
    SetText(Formatted());
    if (Changed && !FLoading && OnChange)
        OnChange(this);
}

void TNumEdit::SetMin(double V)
{
    FMin = V;
    SetHint();
}

void TNumEdit::SetMax(double V)
{
    FMax = V;
    SetHint();
}

// Unlike the setters that use Rewrite, this one and SetFracLen pass through SetText, so the value
// is read back from the newly formatted text and may take over its rounding.
void TNumEdit::SetNumLen(int V)
{
    FNumLen = V;
    SetText(Formatted());
}

void TNumEdit::SetFracLen(int V)
{
    FFracLen = V;
    SetText(Formatted());
}

void TNumEdit::SetFixedLen(bool B)
{
    FFixedLen = B;
    Rewrite();
}

void TNumEdit::SetWithUnit(bool B)
{
    FWithUnit = B;
    Rewrite();
}

void TNumEdit::SetUnitStr(const QString& S)
{
    FUnitStr = S;
    // Showing the unit follows from having one; a different choice needs SetWithUnit after this
    // call.
    FWithUnit = !S.isEmpty();
    Rewrite();
}

void TNumEdit::SetLabelStr(const QString& S)
{
    FLabelStr = S;
    Rewrite();
    SetHint();
}

void TNumEdit::SetKillZeros(bool B)
{
    FKillZeros = B;
    Rewrite();
}

void TNumEdit::SetSIFactor(double F)
{
    // A factor of 0 is ignored and the previous one stays.
    if (F == 0 || F == FSIFactor)
        return;
    FSIFactor = F;
    Rewrite();
}

void TNumEdit::SetHint()
{
    if (FMin != 0 || FMax != 0)
        setToolTip(FillS(SNumHint, {FLabelStr, FormatValue(FMin, true), FormatValue(FMax, true)}));
    else
        setToolTip('\'' + FLabelStr + '\'');
}

bool TNumEdit::GetLangText(jx::foundation::TLangTextKind Kind, QString& Value) const
{
    switch (Kind) {
    case jx::foundation::lkUnit:
        Value = FUnitStr;
        // Value is filled even when the answer is false; callers must go by the result.
        return FWithUnit;
    case jx::foundation::lkLabel:
        Value = FLabelStr;
        return true;
    default:
        return false;
    }
}

void TNumEdit::SetLangText(jx::foundation::TLangTextKind Kind, const QString& Value)
{
    // Only a real change rewrites the text (an entry being typed stays).
    if (Kind == jx::foundation::lkUnit && Value != FUnitStr) {
        SetUnitStr(Value);
        if (AutoHint)
            SetHint(); // the limits in the hint carry the unit
    } else if (Kind == jx::foundation::lkLabel && Value != FLabelStr) {
        SetLabelStr(Value);
    }
}

void TNumEdit::ShowBorders()
{
    jx::platform::UiServices().MessageBox(
        FillS(SNumHint, {FLabelStr, FormatValue(FMin, true), FormatValue(FMax, true)}), QString(),
        {jx::platform::mbOK}, jx::platform::mtWarning, jx::platform::mbOK);
}

void TNumEdit::SetText(const QString& S)
{
    QString T = S;
    // The unit is cut by length from the end, so it has to be the last thing in S.
    if (FWithUnit && !FUnitStr.isEmpty() && S.contains(FUnitStr))
        T.chop(FUnitStr.size());
    if (FSIFactor != 1)
        T += GetSIPrefix(FSIFactor);
    const QString Lead = T.trimmed();
    double V = 0;
    bool Read = false;
    // Text that doesn't begin with a digit, sign or point is not tried as a number, so a word
    // typed under AllowText leaves FValue alone.
    if (!Lead.isEmpty() && (Lead[0].isDigit() || Lead[0] == '+' || Lead[0] == '-' || Lead[0] == '.'))
        Read = UnitStrToFloat(T, V, QString());
    bool Changed = false;
    if (Read) {
        const bool NoLimits = FMin == 0 && FMax == 0;
        // Both limits are inclusive. With limits 5 to 10 and AllowZero, 0 is accepted as well,
        // while 3 is not.
        if (NoLimits || (AllowZero && std::fabs(V) < 1e-20) || (FMin <= V && V <= FMax)) {
            // Set for accepted values alone, so a refused entry never reaches OnChange.
            Changed = Differs(V, FValue);
            FValue = V;
        } else if (isVisible() && hasFocus()) {
            ShowBorders();
        }
        if (AllowText) {
            QLineEdit::setText(S);
        } else if (FMin < 0 && 0 < FMax && FValue > 0) {
            // When the range spans zero, a positive value shows its sign. A leading blank gives
            // way to it, so " 5" becomes "+5" at the same length, while "5" grows to "+5".
            QString Shown = S;
            int P = 0;
            while (P < Shown.size() && Shown[P] == ' ')
                ++P;
            if (P < Shown.size() && Shown[P] != '+' && Shown[P] != '-') {
                if (P > 0)
                    Shown[P - 1] = '+';
                else
                    Shown.insert(0, '+');
            }
            QLineEdit::setText(Shown);
        } else {
            // The entry as read (the limits message has been shown).
            FValue = V;
            // FValue now holds the entry even if it lies outside the limits, which is how
            // CheckLimits can find and report it.
            QString Shown = Formatted();
            if (alignment() & Qt::AlignRight)
                Shown += ' ';
            QLineEdit::setText(Shown);
        }
    } else {
        QLineEdit::setText(AllowText ? S : Formatted());
    }
    if (AutoHint)
        SetHint();
    if (Changed && !FLoading && OnChange)
        OnChange(this);
}

// Reads the shown text first, so a call also commits what has been typed and may fire OnChange.
// With AllowText the check passes whatever the value.
bool TNumEdit::CheckLimits(bool ShowMsg)
{
    SetText(text());
    if ((FMin == 0 && FMax == 0) || (FMin <= FValue && FValue <= FMax) || AllowText)
        return true;
    if (ShowMsg)
        ShowBorders();
    return false;
}

void TNumEdit::Click()
{
    // Without the keypad a click still counts as confirmed: the result is mrOk and OnClick runs.
    if (!TouchOperation || !isEnabled()) {
        FModalResult = jx::platform::mrOk;
        if (OnClick)
            OnClick(this);
        return;
    }
    ShowKeypad();
}

int TNumEdit::ShowKeypad()
{
    const QString OldText = text();
    const QString Unit = FWithUnit ? FUnitStr : QString();
    // The keypad starts from the text on show, and from the stored value if that text can't be
    // read.
    double V = FValue;
    QString T = RemoveLast(text(), Unit);
    if (!UnitStrToFloat(T, V, QString()))
        V = FValue;
    TNumInputForm F(window());
    // The limits go in before SetParams, which uses them to pick the prefix keys and to decide on
    // a leading plus sign.
    F.SetMin(FMin);
    F.SetMax(FMax);
    F.SetParams(V, Unit, FWithUnit, FLabelStr, FNumLen, FFracLen, FFixedLen, FSIFactor, FKillZeros);
    F.SetAllowEmpty(AllowText);
    F.AllowZero = AllowZero;
    F.CheckLimits = WithCheckLimits;
    const int R = F.exec();
    if (R == QDialog::Accepted)
        SetValue(F.GetValue());
    else
        SetText(OldText.trimmed());
    // Stored before OnClick runs, so the handler can already tell OK from Cancel.
    FModalResult = R == QDialog::Accepted ? jx::platform::mrOk : jx::platform::mrCancel;
    if (OnClick)
        OnClick(this);
    return FModalResult;
}

void TNumEdit::keyReleaseEvent(QKeyEvent* E)
{
    // The handler runs before Enter commits the text, so it still finds the previous value.
    if (OnKeyUp)
        OnKeyUp(this, E);
    if (!TouchOperation && (E->key() == Qt::Key_Return || E->key() == Qt::Key_Enter))
        SetText(text());
    QLineEdit::keyReleaseEvent(E);
}

void TNumEdit::focusOutEvent(QFocusEvent* E)
{
    if (!TouchOperation)
        SetText(text());
    QLineEdit::focusOutEvent(E);
    // Runs last, so in standard operation OnExit finds the typed text already read.
    if (OnExit)
        OnExit(this);
}

// AOwner, when given, deletes the edit as its Qt parent. The value is set last so that it is
// formatted with the final unit and decimals and judged by the final limits.
TNumEdit* CreateNumEdit(QWidget* AOwner, int FracLen, const QString& AUnit, double AValue, double AMin,
                        double AMax)
{
    auto* E = new TNumEdit(AOwner);
    E->SetUnitStr(AUnit);
    E->SetKillZeros(true);
    E->SetFracLen(FracLen);
    E->SetMin(AMin);
    E->SetMax(AMax);
    E->SetValue(AValue);
    return E;
}

// ---- THexEdit ------------------------------------------------------------------------

THexEdit::THexEdit(QWidget* Parent) : QLineEdit(Parent)
{
    setObjectName(QStringLiteral("HexEdit"));
    setText(ValToStr(FValue));
}

// Upper case applies to the digits, not to the "0x". The default 2172218 gives "0x0021253A" at 8
// digits; at 4 it stays "0x21253A", since padding never cuts.
QString THexEdit::ValToStr(uint32_t V) const
{
    return QStringLiteral("0x") + QString::number(V, 16).toUpper().rightJustified(FNumLen, '0');
}

void THexEdit::SetValue(uint32_t V)
{
    FValue = V;
    setText(ValToStr(V));
}

void THexEdit::SetLabelStr(const QString& S)
{
    FLabelStr = S;
    setText(ValToStr(FValue));
}

void THexEdit::SetNumLen(int N)
{
    FNumLen = N;
    // The default label and 8 digits give "Clock= 0x0021253A"; Click looks for the same "= " to
    // find the value again.
    setText(FLabelStr.isEmpty() ? ValToStr(FValue) : FLabelStr + QStringLiteral("= ") + ValToStr(FValue));
}

void THexEdit::Click()
{
    if (TouchOperation && isEnabled()) {
        TfmHexInput F(window());
        // Text is read only while the stored value is 0; any other value goes to the keypad as it
        // is.
        if (FValue == 0) {
            // The own text may carry the label: the value follows "= ".
            QString T = text();
            const int P = T.lastIndexOf(QStringLiteral("= "));
            if (P >= 0)
                T = T.mid(P + 2);
            FValue = TfmHexInput::StrToVal(T);
        }
        F.AssignVal(FValue, FLabelStr, FNumLen);
        if (F.exec() == QDialog::Accepted) {
            FValue = F.GetValue();
            setText(F.ValToStr(FValue));
        }
    }
    if (OnClick)
        OnClick(this);
}

void THexEdit::mousePressEvent(QMouseEvent* E)
{
    // The line edit handles the press first, because Click may open a modal dialog and return only
    // when it closes.
    QLineEdit::mousePressEvent(E);
    Click();
}

// ---- TNumLabel -------------------------------------------------------------------------

TNumLabel::TNumLabel(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("NumLabel"));
    QFont F = font();
    F.setPointSize(18);
    setFont(F);
    setGeometry(20, 20, 150, 2 * style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    setAutoFillBackground(false);
}

// Like the setters below, it ends in update(), which queues a repaint, so several calls in a row
// are painted together.
void TNumLabel::SetCaption(const QString& S) { FCaption = S; update(); }
void TNumLabel::SetBackStrLen(int N) { FBackStrLen = N; update(); }
void TNumLabel::SetAlignment(Qt::Alignment A) { FAlignment = A; update(); }
void TNumLabel::SetAlignVert(TVertAlignment A) { FAlignVert = A; update(); }
void TNumLabel::SetColorHighLight(const QColor& C) { FHigh = C; update(); }
void TNumLabel::SetColorBackLight(const QColor& C) { FBack = C; update(); }
void TNumLabel::SetColor(const QColor& C) { FColor = C; update(); }

// Counts BackStrLen characters back from the last digit, so a unit behind the number stays out of
// B. "17.23 V" with 2 gives "17.", "23" and " V". A negative length counts as 0, and the three
// parts joined are again the whole caption.
void TNumLabel::SplitCaption(const QString& S, int BackStrLen, QString& A, QString& B, QString& C)
{
    int I = 0; // 1-based position of the last digit
    for (int k = 0; k < S.size(); ++k)
        if (S[k].isDigit())
            I = k + 1;
    const int N = std::max(BackStrLen, 0);
    const int LenA = std::max(I - N, 0);
    A = S.left(LenA);
    B = S.mid(LenA, N);
    C = S.mid(LenA + B.size());
}

void TNumLabel::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.fillRect(rect(), FColor);
    QFont F = font();
    // A font sized in pixels reports no point size, and 18 stands in for it.
    int Size = F.pointSize() > 0 ? F.pointSize() : 18;
    F.setPointSize(Size);
    // Shrinks a copy of the font point by point until the caption fits, stopping at 8 even if it
    // is still too wide. The widget's own font is untouched, so the text can grow again when there
    // is more room.
    while (QFontMetrics(F).horizontalAdvance(FCaption) > width() && Size > 8)
        F.setPointSize(--Size);
    FPaintedSize = Size;
    P.setFont(F);
    const QFontMetrics FM(F);
    const int TW = FM.horizontalAdvance(FCaption), TH = FM.height();
    int X = 0, Y = 0;
    if (FAlignment & Qt::AlignRight)
        X = width() - TW;
    else if (FAlignment & Qt::AlignHCenter)
        X = (width() - TW) / 2;
    if (FAlignVert == vtCenter)
        Y = (height() - TH) / 2;
    else if (FAlignVert == vtBottom)
        Y = height() - TH;
    QString A, B, C;
    SplitCaption(FCaption, FBackStrLen, A, B, C);
    // drawText takes the baseline, not the top edge, hence the ascent.
    const int Base = Y + FM.ascent();
    P.setPen(FHigh);
    P.drawText(X, Base, A);
    // Each part starts where the previous one ended.
    X += FM.horizontalAdvance(A);
    P.setPen(FBack);
    P.drawText(X, Base, B);
    X += FM.horizontalAdvance(B);
    P.setPen(FHigh);
    P.drawText(X, Base, C);
}

} // namespace jx::touchui
