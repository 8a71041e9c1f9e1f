// The main window's alarm line: what it says for each alarm state, and that a
// supervision trip names its reason while its alarm stands.
#include "app/JXAlarmLine.h"
#include "foundation/JXConsts.h"

#include <gtest/gtest.h>

namespace {

using jx::app::AlarmLineText;
using jx::app::TAlarmState;
namespace JXConsts = jx::foundation::JXConsts;

// One table drives the test: each row feeds a state and two flags to AlarmLineText and compares
// the whole string, so a stray suffix fails too.
TEST(AlarmLine, TextPerAlarmState)
{
    struct TCase {
        const char* Name;
        TAlarmState State;
        // The same Emergency state gives its text with Zavra true and an empty line with it false;
        // Simulation true blanks the StreamLost text.
        bool Zavra, Simulation;
        QString Expected;
    };
    TAlarmState StreamLost;
    StreamLost.NotConnected = true;
    StreamLost.SupervisionReason = QStringLiteral("no data from the measuring unit");
    // Copying keeps NotConnected set, so only the reason after the colon differs.
    TAlarmState LinkBroken = StreamLost;
    LinkBroken.SupervisionReason = QStringLiteral("command channel to the measuring unit broken");
    // No reason is set here, and the expected text is SNotConnected alone, without a colon.
    TAlarmState Unplugged;
    Unplugged.NotConnected = true;
    TAlarmState Emergency;
    Emergency.Emergency = true;
    // Both alarms stand at once; the row expects SOVL_DUT without the trip's reason.
    TAlarmState OverflowOverTrip = StreamLost;
    OverflowOverTrip.OverflowDut = true;
    const TCase Cases[] = {
        {"no alarm", TAlarmState(), true, false, QString()},
        {"stream lost", StreamLost, true, false, JXConsts::SNotConnected() + ": no data from the measuring unit"},
        {"command channel broken", LinkBroken, true, false,
         JXConsts::SNotConnected() + ": command channel to the measuring unit broken"},
        {"not connected, no trip", Unplugged, true, false, JXConsts::SNotConnected()},
        {"simulation shows no connection alarm", StreamLost, true, true, QString()},
        {"emergency on a Zavra", Emergency, true, false, JXConsts::SEmergency()},
        {"emergency bit of another model", Emergency, false, false, QString()},
        {"an overflow is shown over the trip", OverflowOverTrip, true, false, JXConsts::SOVL_DUT()},
    };
    for (const TCase& C : Cases) {
        // Names the row in a failure message, as all rows share one EXPECT_EQ.
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(AlarmLineText(C.State, C.Zavra, C.Simulation), C.Expected);
    }
}

} // namespace
