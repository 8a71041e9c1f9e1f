#pragma once
// A list of equally sized images addressed by index (the controls' glyphs).
#include <QObject>
#include <QPixmap>
#include <QVector>

namespace jx::touchui {

class TImageList : public QObject {
    Q_OBJECT
public:
    TImageList(int AWidth, int AHeight, QObject* Owner = nullptr)
        : QObject(Owner), FWidth(AWidth), FHeight(AHeight) {}
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return int(FImages.size()); }
    int Add(const QPixmap& P) { FImages << P; return Count() - 1; }
    QPixmap Image(int I) const { return I >= 0 && I < Count() ? FImages[I] : QPixmap(); }

private:
    int FWidth, FHeight;
    QVector<QPixmap> FImages;
};

} // namespace jx::touchui
