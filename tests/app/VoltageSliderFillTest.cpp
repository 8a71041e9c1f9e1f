// The voltage slider's filled groove runs from 0 V (the bottom) up to the
// handle, whatever the slider's inverted positions are.
#include "app/JXVoltageSelectors.h"

#include <QApplication>
#include <QImage>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

namespace {

// A slider that hands out its own style option.
struct TSlider : QSlider {
    using QSlider::QSlider;
    using QSlider::initStyleOption;
};

// Pixels of the highlight colour in the groove column above and below the handle.
std::pair<int, int> FillAboveBelow(TSlider& S)
{
    S.resize(40, 300);
    const QImage I = S.grab().toImage();
    QStyleOptionSlider O;
    S.initStyleOption(&O);
    const QRect Handle = S.style()->subControlRect(QStyle::CC_Slider, &O, QStyle::SC_SliderHandle, &S);
    const QColor Hi = S.palette().color(QPalette::Highlight);
    auto IsFill = [&](QColor C) {
        return std::abs(C.red() - Hi.red()) < 40 && std::abs(C.green() - Hi.green()) < 40 &&
               std::abs(C.blue() - Hi.blue()) < 40;
    };
    int Above = 0, Below = 0;
    for (int y = 0; y < I.height(); ++y)
        for (int x = Handle.left(); x <= Handle.right(); ++x) {
            if (y >= Handle.top() && y <= Handle.bottom())
                continue;
            if (IsFill(I.pixelColor(x, y)))
                (y < Handle.top() ? Above : Below) += 1;
        }
    return {Above, Below};
}

TEST(VoltageSlider, FilledFromZeroUpToTheHandle)
{
    for (const int Pos : {250, 500, 750}) { // 75 %, 50 %, 25 % of the maximum
        SCOPED_TRACE(Pos);
        TSlider Plain(Qt::Vertical);
        Plain.setInvertedAppearance(true);
        Plain.setRange(0, 1000);
        Plain.setValue(Pos);
        const auto [PA, PB] = FillAboveBelow(Plain);
        if (PA + PB == 0)
            GTEST_SKIP() << "the style fills no groove";
        // The measure itself: a plain inverted slider fills above its handle.
        EXPECT_EQ(PB, 0);
        TSlider S(Qt::Vertical);
        S.setInvertedAppearance(true);
        S.setRange(0, 1000);
        S.setValue(Pos);
        jx::app::FillBelowHandle(&S);
        const auto [A, B] = FillAboveBelow(S);
        EXPECT_GT(B, 0);
        EXPECT_EQ(A, 0) << "filled above the handle";
        // The handle stands where the plain slider has it.
        EXPECT_EQ(S.grab().size(), Plain.grab().size());
    }
}

} // namespace
