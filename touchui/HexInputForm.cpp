#include "touchui/HexInputForm.h"

#include <QLabel>
#include <QLineEdit>

namespace jx::touchui {

namespace {
bool HasPrefix(const QString& S)
{
    return S.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive);
}

QString Digits(const QString& S)
{
    return HasPrefix(S) ? S.mid(2) : S;
}
} // namespace

TfmHexInput::TfmHexInput(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("fmHexInput"));
    setWindowTitle(QStringLiteral("Hexadecimal Input"));
    setFixedSize(330, 400);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, QColor(248, 246, 245));
    setPalette(Pal);

    lbTitle = new QLabel(QStringLiteral("Hexadecimal Input"), this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->setGeometry(10, 6, 310, 24);
    edMemo = new QLineEdit(this);
    edMemo->setObjectName(QStringLiteral("edMemo"));
    edMemo->setReadOnly(true);
    edMemo->setGeometry(10, 34, 310, 36);
    QFont F = edMemo->font();
    F.setPointSize(14);
    edMemo->setFont(F);

    // 0 .. F in four rows of four, the command keys in the right column.
    const char* Keys[16] = {"C", "D", "E", "F", "8", "9", "A", "B", "4", "5", "6", "7", "0", "1", "2", "3"};
    for (int i = 0; i < 16; ++i) {
        const QString D = QString::fromLatin1(Keys[i]);
        AddKey(QStringLiteral("pn") + D, D, 10 + (i % 4) * 62, 80 + (i / 4) * 54)->OnClick =
            [this, D](TPanelButton*) { DigitKey(D); };
    }
    AddKey(QStringLiteral("pnShow"), QStringLiteral("Show"), 258, 80)->OnClick = [this](TPanelButton*) {
        FValueStr = ValToStr(StrToVal(FValueStr));
        ShowValue();
    };
    AddKey(QStringLiteral("pnClear"), QStringLiteral("Clear"), 258, 134)->OnClick = [this](TPanelButton*) {
        FValueStr = QStringLiteral("0x0");
        ShowValue();
    };
    AddKey(QStringLiteral("pnBackSpace"), QStringLiteral("\u232b"), 258, 188)->OnClick =
        [this](TPanelButton*) { BackSpace(); };
    AddKey(QStringLiteral("pnUndo"), QStringLiteral("Undo"), 258, 242)->OnClick = [this](TPanelButton*) {
        SetValueStr(CopySave);
        ShowValue();
    };
    AddKey(QStringLiteral("pnOk"), QStringLiteral("OK"), 150, 310, 80, 50)->OnClick =
        [this](TPanelButton*) { accept(); };
    AddKey(QStringLiteral("pnCancel"), QStringLiteral("Cancel"), 240, 310, 80, 50)->OnClick =
        [this](TPanelButton*) { reject(); };

    AssignVal(13127, QStringLiteral("Clock"), 7);
}

TPanelButton* TfmHexInput::AddKey(const QString& Name, const QString& Caption, int X, int Y, int W, int H)
{
    TPanelButton* B = CreateKey(this, Name, Caption, QRect(X, Y, W, H));
    FKeys.insert(Name, B);
    return B;
}

void TfmHexInput::AssignVal(uint32_t AValue, const QString& ALabel, int ANumLen)
{
    InitValue = AValue;
    FLabelStr = ALabel;
    FNumLen = ANumLen;
    FValueStr = ValToStr(AValue);
    CopySave = FValueStr;
    ShowValue();
    // The value part is shown selected.
    const QString T = edMemo->text();
    edMemo->setSelection(int(T.size() - FValueStr.size()), int(FValueStr.size()));
}

QString TfmHexInput::ValToStr(uint32_t AValue) const
{
    return QStringLiteral("0x") + QString::number(AValue, 16).toUpper().rightJustified(FNumLen, '0');
}

uint32_t TfmHexInput::StrToVal(const QString& S)
{
    const QString D = Digits(S.trimmed());
    if (D.isEmpty())
        return 0;
    bool Ok = false;
    const qulonglong V = D.toULongLong(&Ok, 16);
    return Ok && V <= 0xFFFFFFFFull ? uint32_t(V) : 0;
}

uint32_t TfmHexInput::GetValue() const
{
    return FValueStr.isEmpty() ? 0 : StrToVal(FValueStr);
}

void TfmHexInput::SetValueStr(const QString& S)
{
    if (S.isEmpty()) {
        FValueStr.clear();
        return;
    }
    FValueStr = QStringLiteral("0x") + Digits(S);
    while (FValueStr.endsWith(' '))
        FValueStr.chop(1);
}

QString TfmHexInput::DisplayText() const
{
    return FLabelStr.isEmpty() ? FValueStr : FLabelStr + QStringLiteral("= ") + FValueStr;
}

void TfmHexInput::ShowValue()
{
    edMemo->setText(DisplayText());
}

void TfmHexInput::DigitKey(const QString& Caption)
{
    if (FValueStr == QStringLiteral("0"))
        FValueStr.clear();
    while (FValueStr.endsWith(' '))
        FValueStr.chop(1);
    if (Digits(FValueStr).size() >= MaxDigits)
        return;
    FValueStr += Caption;
    ShowValue();
}

void TfmHexInput::BackSpace()
{
    FValueStr.chop(1);
    if (FValueStr.isEmpty())
        FValueStr = QStringLiteral("0x0");
    ShowValue();
}

} // namespace jx::touchui
