// Supervision of the unit while the high voltage is on.
#include "instrument/HVSupervision.h"

#include <QTimer>

#include "foundation/WinTools.h"
#include "instrument/FWUnitGlobals.h"
#include "platform/Clock.h"
#include "platform/MessageIds.h"

namespace jx::instrument {

THVSupervision::THVSupervision(IHVSupervisionHost& AHost) : FHost(AHost) {}

THVSupervision::~THVSupervision() = default;

void THVSupervision::StartTimer()
{
    if (!FTimer) {
        FTimer = std::make_unique<QTimer>();
        FTimer->setInterval(int(cSupervisionCheckMs));
        QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { CheckSupervision(); });
    }
    FTimer->start();
}

void THVSupervision::StopTimer()
{
    if (FTimer)
        FTimer->stop();
}

bool THVSupervision::CauseLasts() const
{
    return FJudge.CauseLasts(jx::platform::GetTickCount(), FHost.Stream());
}

void THVSupervision::SwitchedOn()
{
    FJudge.Clear();
    FJudge.NoteSwitchedOn(jx::platform::GetTickCount());
}

void THVSupervision::CheckSupervision()
{
    if (!FHost.Applies())
        return;
    const TStreamSupervision::TStream S = FHost.Stream();
    if (!S.Supervised)
        return;
    const uint32_t Now = jx::platform::GetTickCount();
    if (FHost.IsHVOn()) {
        const TStreamSupervision::TReason R = FJudge.Judge(Now, S);
        if (R != TStreamSupervision::srNone)
            SupervisionLost(R);
    }
    // Once the stream is gone its last values are not shown as measured ones.
    if (FJudge.StreamWentSilent(Now, S)) {
        FHost.ClearShownRecords();
        FHost.PostNotifyAll(WM_NEW_RESULTS);
    }
    // An alarm whose cause has gone no longer blocks the switch-on: the windows hear of it.
    if (FJudge.CauseChanged(FJudge.CauseLasts(Now, S)))
        FHost.PostNotifyAll(WM_ALARMS_CHANGED);
}

void THVSupervision::SupervisionLost(int Reason)
{
    if (!FHost.IsHVOn())
        return;
    const TStreamSupervision::TStream S = FHost.Stream();
    const uint32_t Now = jx::platform::GetTickCount();
    FJudge.Trip(TStreamSupervision::TReason(Reason), S);
    // Off at once; the set-point stays for the operator's next switch-on.
    FHost.SwitchHVOff();
    const QString Text = QStringLiteral("High voltage switched off: ") + AlarmText();
    const QString Report = FJudge.Report(Now, S);
    jx::foundation::DebugStr(Text);
    jx::foundation::DebugStr(Report);
    if (FWUnit().ProgramLog) {
        FWUnit().ProgramLog->WriteLog(Text);
        FWUnit().ProgramLog->WriteLog(Report);
    }
    FHost.PostNotifyAll(WM_ALARMS_CHANGED);
    FHost.SettingsChanged();
}

} // namespace jx::instrument
