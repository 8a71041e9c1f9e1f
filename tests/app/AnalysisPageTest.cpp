// The Analysis page of the program in simulation: every record shows on its
// chart at once, whether from the Record button or from a remote record.
#include "AppFixture.h"

#include "platform/NotifyTarget.h"
#include "views/JXAnalysisFrame.h"
#include "views/JXMessages.h"

using namespace jx::apptest;
using namespace jx::app;

namespace {

int ChartPoints(jx::views::TJXAnalysisFrame& F)
{
    int N = 0;
    for (QLineSeries* S : F.FChart1->GridSeries())
        N += int(S->count());
    return N;
}

TEST_F(TAppFixture, TenRecordsGiveTenChartPoints)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    Tick(5);
    jx::views::TJXAnalysisFrame& A = *Main().JXAnalysisFrame1;
    ASSERT_EQ(Main().AnalysisML, A.ML);
    EXPECT_TRUE(A.FChart1->XIsTime()) << "a new document charts over the record time";
    for (int i = 1; i <= 10; ++i) {
        if (i % 2)
            Manual().bnRecDataClick();
        else
            jx::platform::PostMessage(Manual().Handle(), jx::views::WM_REMOTE_RECORD);
        Tick(1);
        EXPECT_EQ(ChartPoints(A), i) << "record " << i;
    }
    EXPECT_EQ(A.ML->sgMeasData->RowCount(), 11);
}

} // namespace
