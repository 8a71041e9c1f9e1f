#pragma once
// TCatchValue: a tuning gauge that draws a value against a target with an
// accepted band: red below and above, green inside, the target as a thin
// line and the value as a thick one with its text.
#include <QColor>
#include <QPen>
#include <QString>
#include <QWidget>
#include <functional>

namespace jx::sequence::ui {

class TCatchValue : public QWidget {
public:
    explicit TCatchValue(QWidget* AOwner = nullptr);

    double Value() const { return FValue; }
    double FitVal() const { return FFitVal; }
    double DeltaMin() const { return FDeltaMin; }
    double DeltaMax() const { return FDeltaMax; }
    double FitPos() const { return FFitPos; }
    double Min() const { return FMin; }
    double Max() const { return FMax; }
    void SetValue(double A) { Set(FValue, A); }
    void SetFitVal(double A) { Set(FFitVal, A); }
    void SetDeltaMin(double A) { Set(FDeltaMin, A); }
    void SetDeltaMax(double A) { Set(FDeltaMax, A); }
    // Outside 0 .. 1: ignored.
    void SetFitPos(double A);
    // A limit within 1e-12 of the other one is ignored.
    void SetMin(double A);
    void SetMax(double A);

    double FastLevel = 0.75;
    bool AutoAdjust = true;
    int NumLen = 6, FracLen = 0;
    bool FixedLen = false;
    QString UnitStr = QStringLiteral("V");
    bool WithUnit = true;
    QPen PenValue{QColor(Qt::blue), 5};
    QPen PenFit{QColor(Qt::green), 1};
    QColor BrushLow{Qt::red}, BrushHgh{Qt::red}, BrushFit{Qt::darkGreen};
    std::function<void(TCatchValue* Sender, QString& Text)> OnGetValue;

    QString GetValue(double AValue) const;
    bool IsInRange(double AValue) const;
    // 0 far below, 1 below, 2 inside, 3 above, 4 far above.
    int GetControlAction() const;

    // The geometry of the last paint (for the views and the tests).
    struct TLayout {
        int BandLeft = 0, BandRight = 0, Target = 0, ValueX = 0;
        double Ratio = 1;
    };
    TLayout Layout(int W) const;

protected:
    void paintEvent(QPaintEvent* E) override;

private:
    void Set(double& AField, double AValue);
    double FValue = 0, FFitVal = 50, FDeltaMin = 0.05, FDeltaMax = 0.05, FFitPos = 0.5, FMin = 0, FMax = 100;
};

} // namespace jx::sequence::ui
