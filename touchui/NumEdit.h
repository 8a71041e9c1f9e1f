#pragma once
// Numeric fields: TNumEdit (a number with unit, SI prefix, label and
// limits; a tap opens the numeric keypad in touch operation, typing and
// Enter in standard operation), THexEdit (a 32-bit value in hexadecimal)
// and TNumLabel (a large painted number, the last digits in a second colour).
#include "foundation/LangTranslatable.h"
#include "touchui/TouchEdit.h"

#include <QLineEdit>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace jx::touchui {

// Translated by its unit (only while it shows one) and its label; the value
// stays as it is and the text shows it with the new unit.
class TNumEdit : public TTouchEdit, public jx::foundation::ILangTranslatable {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* Parent = nullptr);
    bool GetLangText(jx::foundation::TLangTextKind Kind, QString& Value) const override;
    void SetLangText(jx::foundation::TLangTextKind Kind, const QString& Value) override;

    double Value() const { return FValue; }
    void SetValue(double V);
    double Min() const { return FMin; }
    double Max() const { return FMax; }
    void SetMin(double V);
    void SetMax(double V);
    int NumLen() const { return FNumLen; }
    void SetNumLen(int V);
    int FracLen() const { return FFracLen; }
    void SetFracLen(int V);
    bool FixedLen() const { return FFixedLen; }
    void SetFixedLen(bool B);
    bool WithUnit() const { return FWithUnit; }
    void SetWithUnit(bool B);
    QString UnitStr() const { return FUnitStr; }
    void SetUnitStr(const QString& S);
    QString LabelStr() const { return FLabelStr; }
    void SetLabelStr(const QString& S);
    bool KillZeros() const { return FKillZeros; }
    void SetKillZeros(bool B);
    double SIFactor() const { return FSIFactor; }
    void SetSIFactor(double F);
    bool AllowText = false;
    bool AllowZero = false;
    bool WithCheckLimits = true;
    bool AutoHint = true;

    // The full text path: reads S, checks the limits and shows the result.
    void SetText(const QString& S);
    QString Text() const { return text(); }
    bool CheckLimits(bool ShowMsg);
    void ShowBorders();
    void SetHint();
    QString FormatValue(double V, bool AWithUnit) const;
    QString Hint() const { return toolTip(); }
    // The tap: opens the keypad in touch operation.
    void Click() override;
    // Opens the keypad in either operation: the value on OK (the keypad
    // checks the limits), the text as before on Cancel; the modal result.
    int ShowKeypad();

    std::function<void(TNumEdit*)> OnChange, OnExit, OnClick;
    std::function<void(TNumEdit*, QKeyEvent*)> OnKeyUp;

protected:
    void keyReleaseEvent(QKeyEvent* E) override;
    void focusOutEvent(QFocusEvent* E) override;

private:
    void Rewrite();
    QString Formatted() const { return FormatValue(FValue, FWithUnit); }

    double FValue = 150000;
    double FMin = 0, FMax = 0;
    int FNumLen = 0, FFracLen = 0;
    bool FFixedLen = false, FWithUnit = false, FKillZeros = false;
    QString FUnitStr, FLabelStr;
    double FSIFactor = 1.0;
    bool FLoading = true;
};

class THexEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THexEdit(QWidget* Parent = nullptr);
    uint32_t Value() const { return FValue; }
    void SetValue(uint32_t V);
    int NumLen() const { return FNumLen; }
    void SetNumLen(int N);
    QString LabelStr() const { return FLabelStr; }
    void SetLabelStr(const QString& S);
    // "0x" and the value in upper-case hexadecimal, NumLen digits.
    QString ValToStr(uint32_t V) const;
    int ModalResult() const { return 1; }
    // The tap: opens the hexadecimal keypad in touch operation.
    virtual void Click();
    std::function<void(THexEdit*)> OnClick;

protected:
    void mousePressEvent(QMouseEvent* E) override;

private:
    uint32_t FValue = 2172218;
    int FNumLen = 8;
    QString FLabelStr = QStringLiteral("Clock");
};

enum TVertAlignment { vtTop, vtCenter, vtBottom };

class TNumLabel : public QWidget {
    Q_OBJECT
public:
    explicit TNumLabel(QWidget* Parent = nullptr);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& S);
    int BackStrLen() const { return FBackStrLen; }
    void SetBackStrLen(int N);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment A);
    TVertAlignment AlignVert() const { return FAlignVert; }
    void SetAlignVert(TVertAlignment A);
    QColor ColorHighLight() const { return FHigh; }
    void SetColorHighLight(const QColor& C);
    QColor ColorBackLight() const { return FBack; }
    void SetColorBackLight(const QColor& C);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& C);
    // The three parts painted: highlight, back-light digits, highlight.
    static void SplitCaption(const QString& S, int BackStrLen, QString& A, QString& B, QString& C);
    // Font size used at the last paint.
    int PaintedFontSize() const { return FPaintedSize; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString FCaption = QStringLiteral("17.23");
    int FBackStrLen = 1;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    TVertAlignment FAlignVert = vtBottom;
    QColor FHigh = QColor(0, 255, 0), FBack = QColor(0, 128, 0), FColor = Qt::black;
    int FPaintedSize = 0;
};

class TNumEdit;
// A ready numeric edit: unit, value, decimals, limits, trailing zeros removed.
TNumEdit* CreateNumEdit(QWidget* AOwner, int FracLen, const QString& AUnit, double AValue, double AMin,
                        double AMax);

} // namespace jx::touchui
