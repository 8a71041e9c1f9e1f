#pragma once
// On-screen numeric keypad: edits one number as text with an SI prefix and a
// unit, and checks it against limits when the user confirms.
#include "touchui/KeyboardForm.h"
#include "touchui/PanelButton.h"

#include <QDialog>
#include <QMap>

class QLabel;
class QLineEdit;

namespace jx::touchui {

class TNumInputForm : public TKeyboardForm {
    Q_OBJECT
public:
    explicit TNumInputForm(QWidget* Owner = nullptr);

    void SetParams(double AValue, const QString& AUnit, bool AWithUnit, const QString& ALabel, int ANumLen,
                   int AFracLen, bool AFixedLen, double ASIFactor, bool AKillZeros);
    double Min() const { return FMin; }
    double Max() const { return FMax; }
    void SetMin(double V) { SetLimit(0, V); }
    void SetMax(double V) { SetLimit(1, V); }
    void SetLimit(int Index, double V);
    bool AllowEmpty() const { return FAllowEmpty; }
    void SetAllowEmpty(bool B);
    bool AllowZero = false;
    bool CheckLimits = true;
    QString Hint() const { return FHint; }
    void SetHint(const QString& H);

    // The edited value; 0 for an empty or unreadable value.
    double GetValue() const;
    // False when the value text does not read as a number.
    bool TryGetValue(double& V) const;
    QString GetValueText() const;
    QString GetValueStr(bool AWithUnit) const;
    void SetValueStr(const QString& S);
    void ShowValue();
    QString ValueStr() const { return FValueStr; }
    QChar Idx() const { return FIdx; }
    QString DisplayText() const;
    bool IsPrefixKeyVisible(int Exponent) const;

    // Confirms as the OK key does: false (and the keypad stays open) when the
    // value is unreadable or outside the limits.
    bool Confirm();

    bool IsFirstKey = true;
    bool AutoClear = true;

protected:
    void keyPressEvent(QKeyEvent* E) override;
    void showEvent(QShowEvent* E) override;

private:
    void LayoutPrefixKeys();
    void ChoosePrefix(QChar C);
    void UpdateHelp();
    void DigitKey(const QString& Caption);
    void TypedKey(const QString& Caption);
    void BackSpace();
    void ChangeSign();
    void Exp();
    void ShowKey();
    void CopyKey();
    void PasteKey();
    QString FormatLimit(double V) const;
    void RefreshPrefixLetters();

    double FMin = 0, FMax = 0;
    QString FHint;
    bool FAllowEmpty = false;
    QChar FIdx = ' ';
    int NumLen = 7, FracLen = 1;
    double SIFactor = 1;
    QString UnitStr = QStringLiteral(" ");
    bool WithUnit = false;
    bool KillZeros = false;
    double InitValue = 0;
    QString FValueStr;
    QString CopySave;
    QString LabelStr;
    bool FixedLen = false;
    QChar FDecimal = '.';
    QLineEdit* edMemo = nullptr;
    QLabel* lbHelp = nullptr;
    QWidget* pnHelp = nullptr;
    QList<TPanelButton*> FPrefixKeys; // pico .. giga
    QList<QChar> FPrefixLetters;
};

} // namespace jx::touchui
