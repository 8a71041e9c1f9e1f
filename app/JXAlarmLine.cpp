/*
 * Tests the alarm states in rising order of precedence and lets each later match overwrite the
 * text of the one before, so the line shows one alarm at a time.
 */
#include "app/JXAlarmLine.h"

#include "foundation/JXConsts.h"

#include <QStringList>

namespace jx::app {

namespace JXConsts = jx::foundation::JXConsts;

QString AlarmLineText(const TAlarmState& A, bool Zavra, bool Simulation)
{
    // Stays empty if nothing matches.
    QString T;
    if (Zavra) {
        if (A.WatchDog) T = JXConsts::SWatchDog();
        if (A.PowerAmpFailed) T = JXConsts::SPowerAmpFailed();
        if (A.HandHeld) T = JXConsts::SHandHeld();
        if (A.Emergency) T = JXConsts::SEmergency();
        if (A.HVGroundNotConn) T = JXConsts::SHVGroundNotConn();
    }
    // Codes 1 to 4 pick the limit at E - 1, so code 3 gives "Amp.Limit>3kVA " and the remaining
    // time; codes 5 to 8 carry no time.
    const int E = A.PwrAmpSuperVisionError;
    if (E == 0 && !A.PwrAmpRemaining.isEmpty())
        T = QStringLiteral("Amp.Limit ") + QLatin1Char(' ') + A.PwrAmpRemaining;
    else if (E >= 1 && E <= 4)
        T = QStringLiteral("Amp.Limit>%1kVA ").arg(QStringList{"1.5", "2", "3", "4"}[E - 1]) + A.PwrAmpRemaining;
    else if (E == 5 || E == 6)
        T = QStringLiteral("HV Trafo Isek>%1mA").arg(E == 5 ? "300" : "450");
    else if (E == 7 || E == 8)
        T = QStringLiteral("Current Booster I > %1 A").arg(E == 7 ? "5" : "10");
    if (A.NotConnected && !Simulation) {
        // A supervision trip names its reason until the operator switches on again.
        T = JXConsts::SNotConnected();
        if (!A.SupervisionReason.isEmpty())
            T += QStringLiteral(": ") + A.SupervisionReason;
    }
    // Overflows are tested last and so hide every other alarm.
    if (A.OverflowRef) T = JXConsts::SOVL_REF();
    if (A.OverflowDut) T = JXConsts::SOVL_DUT();
    return T;
}

} // namespace jx::app
