// The record-timer dialog: interval in hh:mm:ss and its switch.
#include "app/JXRecordOption.h"

#include <QTimer>
#include <gtest/gtest.h>

using jx::app::TJXRecordOption;

TEST(RecordOptionTest, IntervalShowsAsHoursMinutesSeconds)
{
    TJXRecordOption D;
    D.SetTimeSeconds(3725);
    EXPECT_EQ(D.edTimer->text(), QStringLiteral("01:02:05"));
    EXPECT_EQ(D.TimeSeconds(), 3725);
    D.SetTimerEnabled(false);
    EXPECT_FALSE(D.edTimer->isEnabled());
    D.SetTimerEnabled(true);
    EXPECT_TRUE(D.edTimer->isEnabled());
}

TEST(RecordOptionTest, OkHandsBackTheIntervalCancelChangesNothing)
{
    for (const bool Ok : {true, false}) {
        TJXRecordOption D;
        QTimer::singleShot(0, &D, [&] {
            D.edTimer->setText(QStringLiteral("00:00:30"));
            if (Ok)
                D.accept();
            else
                D.reject();
        });
        int Seconds = 10;
        bool Enabled = true;
        EXPECT_EQ(D.Execute(Seconds, Enabled), Ok);
        EXPECT_EQ(Seconds, Ok ? 30 : 10);
        EXPECT_TRUE(Enabled);
    }
}
