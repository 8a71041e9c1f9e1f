// The record timer's arrow buttons: stepping with wrap-around, typed digits,
// the repeat that speeds up while an arrow is held, and the switch.
#include "app/JXRecordOption.h"

#include <gtest/gtest.h>

using jx::app::TJXRecordOption;
using jx::touchui::TPanelButton;

TEST(RecordTimerArrowsTest, EachArrowStepsItsPartWithWrapAround)
{
    TJXRecordOption D;
    struct TCase { TPanelButton* TJXRecordOption::*Button; int Start; const char* Expected; };
    const TCase Cases[] = {
        {&TJXRecordOption::bnHourUp, 23 * 3600, "00:00:00"},
        {&TJXRecordOption::bnHourDown, 0, "23:00:00"},
        {&TJXRecordOption::bnMinUp, 59 * 60 + 5, "00:00:05"}, // no carry into the hours
        {&TJXRecordOption::bnMinDown, 3600, "01:59:00"},
        {&TJXRecordOption::bnSecUp, 12, "00:00:13"},
        {&TJXRecordOption::bnSecDown, 60, "00:01:59"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Expected);
        D.SetTimeSeconds(C.Start);
        TPanelButton* B = D.*C.Button;
        D.bnHourUpMouseDown(B);
        D.bnHourDownMouseUp();
        EXPECT_EQ(D.edTimer->text(), QString::fromLatin1(C.Expected));
        EXPECT_EQ(D.edTimer->text(), QStringLiteral("%1:%2:%3")
                                         .arg(D.hour, 2, 10, QLatin1Char('0'))
                                         .arg(D.min, 2, 10, QLatin1Char('0'))
                                         .arg(D.sec, 2, 10, QLatin1Char('0')));
    }
}

TEST(RecordTimerArrowsTest, AClickWithoutAHeldButtonDoesNothing)
{
    TJXRecordOption D;
    D.SetTimeSeconds(10);
    D.ArrowClick(D.bnSecUp);
    EXPECT_EQ(D.TimeSeconds(), 10);
    D.bnHourUpMouseDown(D.bnSecUp);
    D.ArrowClick(D.bnMinUp); // another button than the held one
    EXPECT_EQ(D.TimeSeconds(), 11);
}

TEST(RecordTimerArrowsTest, TypedDigitsCountForThePartWhoseArrowIsUsed)
{
    TJXRecordOption D;
    D.SetTimeSeconds(0);
    D.edTimer->setText(QStringLiteral("05:07:09"));
    D.bnHourUpMouseDown(D.bnMinUp);
    D.bnHourDownMouseUp();
    EXPECT_EQ(D.edTimer->text(), QStringLiteral("00:08:00"));
    EXPECT_EQ(D.TimeSeconds(), 8 * 60);
}

TEST(RecordTimerArrowsTest, HoldingAnArrowRepeatsFasterDownToFiftyMilliseconds)
{
    TJXRecordOption D;
    D.SetTimeSeconds(0);
    D.bnHourUpMouseDown(D.bnSecUp);
    EXPECT_TRUE(D.Timer1->isActive());
    EXPECT_EQ(D.Timer1->interval(), 200);
    std::vector<int> Intervals;
    for (int i = 0; i < 5; ++i) {
        D.Timer1Timer();
        Intervals.push_back(D.Timer1->interval());
    }
    EXPECT_EQ(Intervals, (std::vector<int>{150, 100, 50, 50, 50}));
    EXPECT_EQ(D.sec, 6) << "the press and five repeats";
    D.bnHourDownMouseUp();
    EXPECT_FALSE(D.Timer1->isActive());
    EXPECT_EQ(D.Timer1->interval(), 200);
    EXPECT_EQ(D.Selected, nullptr);
    D.Timer1Timer();
    EXPECT_EQ(D.sec, 6);
}

TEST(RecordTimerArrowsTest, TheSwitchShowsTheArrowsAndEnablesTheField)
{
    TJXRecordOption D;
    for (const bool On : {true, false}) {
        SCOPED_TRACE(On);
        D.bnOptions->SetState(On ? 1 : 0);
        D.bnOptionsClick();
        EXPECT_EQ(D.edTimer->isEnabled(), On);
        for (TPanelButton* B : {D.bnHourUp, D.bnHourDown, D.bnMinUp, D.bnMinDown, D.bnSecUp, D.bnSecDown})
            EXPECT_EQ(!B->isHidden(), On) << B->objectName().toStdString();
        EXPECT_EQ(D.TimerEnabled(), On);
    }
}
