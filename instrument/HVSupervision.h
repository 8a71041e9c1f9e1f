#pragma once
// Supervision of the unit while the high voltage is on, as the instrument runs it: no complete
// block for cSupervisionMs or a broken command channel switches the high voltage off (the
// set-point stays for the operator's next switch-on) and raises the alarm; once the stream is
// silent its last values are no longer shown. The alarm's reason stays until the operator
// switches on again, which is refused only while the cause lasts. The judgement itself is
// TStreamSupervision's (StreamSupervision.h); this object runs it on the unit's stream and acts.
//
// It reaches the rest of the instrument only through IHVSupervisionHost, which the data module
// implements (FWGlobal.cpp) and tests fake.
//
// Threads (no lock of its own):
// - main: the check every cSupervisionCheckMs (its timer), the switch-on (also from the remote
//   thread, through the module's switch-on);
// - capture (the processing cycle): the cycle's counts (NoteProcessed, NoteSkipped) and a trip
//   for a broken channel the cycle finds (Lost);
// - any thread that switches the high voltage off counts it (NoteSwitchedOff, an atomic).
#include <atomic>
#include <cstdint>
#include <memory>

#include <QString>

#include "instrument/StreamSupervision.h"

class QTimer;

namespace jx::instrument {

// What the supervision needs of the rest of the instrument.
class IHVSupervisionHost {
public:
    virtual ~IHVSupervisionHost() = default;
    // The supervision applies: outside simulation, for the models that switch their own source.
    virtual bool Applies() const = 0;
    // What the unit reports of its stream now (not supervised: no unit, or no capture open).
    virtual TStreamSupervision::TStream Stream() const = 0;
    virtual bool IsHVOn() const = 0;
    // Off at once; the set-point stays for the operator's next switch-on.
    virtual void SwitchHVOff() = 0;
    // The values the windows show (the reader copy, the mixed-frequency record) are cleared.
    virtual void ClearShownRecords() = 0;
    // A notification posted to every window (parameters 0).
    virtual void PostNotifyAll(uint32_t AMsg) = 0;
    // An ordinary settings change, not stored.
    virtual void SettingsChanged() = 0;
};

class THVSupervision {
public:
    // What tripped (the stream judge's reasons).
    enum TSupervisionAlarm { saNone = 0, saStreamLost = 1, saLinkBroken = 2 };
    static constexpr uint32_t cSupervisionMs = TStreamSupervision::cSilenceMs;
    static constexpr uint32_t cSupervisionCheckMs = TStreamSupervision::cCheckMs;

    explicit THVSupervision(IHVSupervisionHost& AHost);
    ~THVSupervision();
    THVSupervision(const THVSupervision&) = delete;
    THVSupervision& operator=(const THVSupervision&) = delete;

    // ---- main thread ----
    // The check every cSupervisionCheckMs from now on (StopTimer: none any more).
    void StartTimer();
    void StopTimer();
    // One check: a trip while the high voltage is on, the shown values of a silent stream, and
    // the windows hear when the cause of a standing alarm went or came back.
    void CheckSupervision();
    // The operator switched on (the alarm's cause has gone): the alarm ends and the stream is
    // judged from now on.
    void SwitchedOn();

    // ---- capture thread (and main) ----
    // The trip: off at once, the reason latched, the log written, the windows told.
    void SupervisionLost(int Reason);
    void NoteProcessed(uint32_t ATick, uint32_t ABlocks, uint32_t AGaps) { FJudge.NoteProcessed(ATick, ABlocks, AGaps); }
    void NoteSkipped(TStreamSupervision::TSkip AWhy) { FJudge.NoteSkipped(AWhy); }

    // ---- any thread ----
    int Alarm() const { return FJudge.Alarm(); }
    QString AlarmText() const { return TStreamSupervision::ReasonText(FJudge.Alarm()); }
    // The alarm is latched and its cause is still there.
    bool CauseLasts() const;
    // Switch-offs so far: a noise calibration switches on again at its end only when nothing
    // switched off meanwhile.
    void NoteSwitchedOff() { ++FHVOffCount; }
    uint32_t HVOffCount() const { return FHVOffCount.load(); }
    // The judge with its counts (for the trip's report and the tests).
    const TStreamSupervision& Judge() const { return FJudge; }

private:
    IHVSupervisionHost& FHost;
    TStreamSupervision FJudge;
    std::unique_ptr<QTimer> FTimer; // main thread
    std::atomic<uint32_t> FHVOffCount{0};
};

} // namespace jx::instrument
