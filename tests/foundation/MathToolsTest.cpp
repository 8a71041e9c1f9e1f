#include "foundation/MathTools.h"

#include <gtest/gtest.h>

using namespace jx::foundation;

TEST(MathTools, NiceStepsTable)
{
    struct {
        double X, Up, Down;
    } Cases[] = {{0, 1, 1},       {1, 2, 1},          {2, 5, 2},          {5, 10, 5},
                 {7, 10, 5},      {150, 200, 100},    {999, 1000, 500},   {0.25, 0.5, 0.2},
                 {-0.3, -0.5, -0.2}, {0.001, 0.002, 0.001}, {1e-9, 2e-9, 1e-9}, {3e6, 5e6, 2e6}};
    for (const auto& C : Cases) {
        EXPECT_DOUBLE_EQ(NiceUp(C.X), C.Up) << C.X;
        EXPECT_DOUBLE_EQ(NiceDown(C.X), C.Down) << C.X;
    }
}

TEST(MathTools, SmallHelpers)
{
    EXPECT_EQ(IMax(3, -4), 3);
    EXPECT_EQ(IMin(3, -4), -4);
    int32_t A = 1, B = 2;
    ISwap(A, B);
    EXPECT_EQ(A, 2);
    EXPECT_EQ(B, 1);
    EXPECT_EQ(FSign(-0.1), -1);
    EXPECT_EQ(FSign(0.0), 0);
    EXPECT_EQ(FSign(7.0), 1);
    EXPECT_NEAR(FLogN(2, 8), 3, 1e-12);
    EXPECT_NEAR(FPower(10, 3), 1000, 1e-9);
    for (int I : {3, 9, 14})
        EXPECT_EQ(GetHelpContext(I), 0);
}
