#pragma once
// On-screen hexadecimal keypad: edits one unsigned 32-bit value written as
// "0x" followed by hexadecimal digits (at most eight).
#include "touchui/PanelButton.h"

#include <QDialog>
#include <QMap>
#include <cstdint>

class QLabel;
class QLineEdit;

namespace jx::touchui {

class TfmHexInput : public QDialog {
    Q_OBJECT
public:
    explicit TfmHexInput(QWidget* Owner = nullptr);

    void AssignVal(uint32_t AValue, const QString& ALabel, int ANumLen);
    // "0x" and AValue in upper-case hexadecimal, at least NumLen digits.
    QString ValToStr(uint32_t AValue) const;
    // Reads S in base 16; a leading "0x" is skipped, an unreadable text gives 0.
    static uint32_t StrToVal(const QString& S);
    uint32_t GetValue() const;
    void SetValueStr(const QString& S);
    void ShowValue();

    QString ValueStr() const { return FValueStr; }
    QString DisplayText() const;
    QString LabelStr() const { return FLabelStr; }
    int NumLen() const { return FNumLen; }
    TPanelButton* Key(const QString& ObjectName) const { return FKeys.value(ObjectName, nullptr); }

    static constexpr int MaxDigits = 8;

private:
    TPanelButton* AddKey(const QString& Name, const QString& Caption, int X, int Y, int W = 60, int H = 50);
    void DigitKey(const QString& Caption);
    void BackSpace();

    uint32_t InitValue = 0;
    QString FLabelStr;
    int FNumLen = 7;
    QString FValueStr;
    QString CopySave;
    QLabel* lbTitle = nullptr;
    QLineEdit* edMemo = nullptr;
    QMap<QString, TPanelButton*> FKeys;
};

} // namespace jx::touchui
