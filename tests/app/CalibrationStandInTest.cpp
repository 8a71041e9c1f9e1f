// The GPIB stand-in of a simulated run: the calibration page finds a board and
// the calibrator, and the simulated unit measures the calibrator's current.
#include "platform/GpibBoard.h"
#include "tests/app/AppFixture.h"
#include "views/JXCalibration.h"
#include "tests/support/ResultsRecordsSeam.h"

using namespace jx::app;
using namespace jx::apptest;

// Both tests start the program with /SIM, build the calibration page and work through its frame.
// The first presses the Datron check, reads the button captions and then destroys the program to
// see the board disappear. The second sets up the calibrator object directly, lets simulated
// cycles run and compares the reader record with the current and frequency that were set.
TEST_F(TAppFixture, SimulatedRunHasABoardWithTheCalibratorAtAddressThree)
{
    Start({"/SIM"});
    Main().BuildPage(pgCalibration);
    jx::views::TJXCalibFrame* P = Main().JXCalibFrame1;
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(jx::platform::GpibBoard().BoardPresent(), 1);
    P->bnDatronCheckClick();
    EXPECT_EQ(P->bnIEEE488->Caption(), "IEEE 488  Present");
    EXPECT_EQ(P->bnDatronPresent->Caption(), "Datron  Present");
    EXPECT_EQ(P->bnDatronActivate->Caption(), "Datron  Remote");
    Program.reset();
    EXPECT_EQ(jx::platform::GpibBoard().BoardPresent(), 0) << "the stand-in goes with the program";
}

TEST_F(TAppFixture, SimulatedUnitMeasuresTheCalibratorCurrentUnderExternalCalibration)
{
    Start({"/SIM"});
    Main().BuildPage(pgCalibration);
    jx::views::TJXCalibFrame* P = Main().JXCalibFrame1;
    ASSERT_NE(P, nullptr);
    P->Datron4700->SetActive(true);
    ASSERT_TRUE(P->Datron4700->SetACCurrent(0.002));
    ASSERT_TRUE(P->Datron4700->SetFrequency(60));
    ASSERT_TRUE(P->Datron4700->SetPowerOn(true));
    FW().Main().SetCalibrationMode(jx::instrument::calExtern);
    FW().SetEnableAutoRange(false);
    // Results follow the new source settings after some cycles: 8 cycles of 300 ms move the manual
    // clock on by 2400 ms.
    Tick(8);
    const jx::signal::RJXgDResults V = ReaderRecordOf(FW())->GetValues();
    EXPECT_NEAR(V.Frequency, 60, 0.1);
    // The tolerance is 2 % of the set value, so 0.00196 to 0.00204 passes.
    EXPECT_NEAR(V.IRefEff, 0.002, 0.002 * 0.02);
    EXPECT_NEAR(V.ITestEff, 0.002, 0.002 * 0.02);
    // Output off: no current.
    ASSERT_TRUE(P->Datron4700->SetPowerOn(false));
    Tick(8);
    EXPECT_LT(ReaderRecordOf(FW())->GetValues().IRefEff, 1e-6);
}
