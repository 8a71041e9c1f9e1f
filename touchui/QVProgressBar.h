#pragma once
// Progress bar painted as one solid bar or as a row of rounded bubbles.
#include <QFrame>

namespace jx::touchui {

enum TProgressBarOrientation { pbHorizontal, pbVertical };
enum TQVKinds { qvSolid, qvBubbles };

class TQVProgressBar : public QFrame {
    Q_OBJECT
public:
    explicit TQVProgressBar(QWidget* Parent = nullptr);
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    // Both limits are stored only while Min stays below Max.
    void SetMin(int V) { SetRange(V, FMax); }
    void SetMax(int V) { SetRange(FMin, V); }
    void SetRange(int AMin, int AMax);
    int Position() const { return FPosition; }
    void SetPosition(int P);
    int Step = 10;
    bool Smooth = false;
    TProgressBarOrientation Orientation = pbHorizontal;
    TQVKinds Kind() const { return FKind; }
    void SetKind(TQVKinds K) { FKind = K; update(); }
    int TotalBubbles() const { return FTotalBubbles; }
    void SetTotalBubbles(int N) { FTotalBubbles = N; update(); }
    QColor BarColor() const { return FBarColor; }
    void SetBarColor(const QColor& C) { FBarColor = C; update(); }
    QColor BackColor() const { return FBackColor; }
    void SetBackColor(const QColor& C) { FBackColor = C; update(); }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& S) { FCaption = S; update(); }
    void StepIt() {}
    void StepBy(int) {}
    // Lit bubbles for the position (the minimum does not count).
    int LitBubbles() const;

protected:
    void paintEvent(QPaintEvent* E) override;

private:
    int FMin = 0, FMax = 100, FPosition = 0;
    TQVKinds FKind = qvSolid;
    int FTotalBubbles = 10;
    QColor FBarColor = QColor(49, 106, 197), FBackColor;
    QString FCaption;
};

} // namespace jx::touchui
