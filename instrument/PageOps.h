#pragma once
// The data module's operations for the pages: the pages reach the measuring unit, the two
// inputs, the notification bus and the tool windows' objects only through these; readings are
// copies taken at once, every change a named call that does nothing without its object. The
// data module composes one (PageOps()); it works on the module's public operations.
#include <cstdint>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "instrument/FWTypes.h"
#include "signal/CalcTypes.h"

class QObject;

namespace jx::platform {
class TNotifyTarget;
}

namespace jx::instrument {

class TFWGlobal;
class TExtCalcSweep;

class TPageOps {
public:
    explicit TPageOps(TFWGlobal& AModule) : G(AModule) {}
    TPageOps(const TPageOps&) = delete;
    TPageOps& operator=(const TPageOps&) = delete;

    // The measuring unit as the pages show it (Present false and the defaults without one).
    struct TPageUnitState {
        bool Present = false;
        int OpMode = -1;
        int GainREF = 0, GainDUT = 0;
        uint32_t DACAmplitude = 0, DeviceStatus = 0;
        double DACVoltageEff = 0, DACFrequency = 0, DACFullScale = 0, ACSMaxVoltageEff = 0, ADCFullScale = 0;
        bool Connected = false, CalibrationDone = false;
        int32_t Error = 0;
        bool WatchDog = false, PWMFailed = false, HandHeldAlarm = false, EmergencyAlarm = false, HVGNDAlarm = false;
        QString DeviceId;
    };
    TPageUnitState PageUnitState() const;
    // One input (the reference input when ARef): its range, its shunt names in list order
    // and the gain chain of its active shunt and gain stage (ChainValid false when either
    // index lies outside its list); the gains as the result calculation takes them.
    struct TPageInputState {
        bool Present = false;
        int ShuntIdx = -1;
        QStringList ShuntNames;
        bool ChainValid = false;
        double ShuntGainInit = 0, ShuntGainFact = 0, StageGainInit = 0, StageGainFact = 0;
        double ActShunt = 0, ActGain = 0, CountsPerVolt = 0;
    };
    TPageInputState PageInputState(bool ARef) const;
    // The unit's gain stages: line (channel 3), power amplifier (channel 4), both inputs.
    enum TPageGainStage { gsLine, gsPA, gsREF, gsDUT };
    void SetUnitGain(TPageGainStage AStage, TFWGains AGain);
    void SetUnitDACAmplitude(uint32_t AValue);
    void SetUnitDACVoltageEff(double AValue);
    void SetUnitDACFrequency(double AValue);
    // Tells the unit the connection (the module's own is set by SetConnection).
    void SendUnitConnection(jx::signal::TConnection AConnection);
    void CloseUnit();
    // Selects the shunt at list position AIdx of an input: the sensor's index, the unit's
    // shunt gain and hardware range number, then a settings change. A position beyond
    // the shunt list is refused (false): nothing changes.
    bool SelectShunt(bool ARef, int AIdx);

    // The notification bus (nothing happens before it exists and after it is gone).
    void RegisterPage(jx::platform::TNotifyTarget* AHandle);
    void UnRegisterPage(jx::platform::TNotifyTarget* AHandle);
    void NotifyPages(uint32_t AMsg, intptr_t AWParam = 0, intptr_t ALParam = 0);
    void PostToPages(uint32_t AMsg, intptr_t AWParam = 0, intptr_t ALParam = 0, const QVariant& AData = {});

    bool HasActiveLinePrinter() const;

    // The instrument interface: LAN unit or IEEE 1394 unit, their counters.
    struct TPageLinkState {
        bool Lan = false, FireWire = false;
        uint32_t Passed = 0, Failed = 0;
        uint64_t SentBytes = 0, RecvBytes = 0, SentPackets = 0, RecvPackets = 0;
    };
    TPageLinkState PageLinkState() const;
    // The LAN unit's command channel echoes what it sends to AOutput and what it
    // receives to AInput; Release clears the windows that are still these.
    void SetLinkTraceWindows(QObject* AOutput, QObject* AInput);
    void ReleaseLinkTraceWindows(QObject* AOutput, QObject* AInput);
    // One exchange on the LAN unit's command channel (a query reads one answer line);
    // false when it failed or there is no LAN unit.
    bool SendLinkLine(const QByteArray& ALine, bool AQuery);
    // A register of the IEEE 1394 unit; false without one or when it failed.
    bool ReadUnitRegister(uint32_t AAddress, uint32_t& AValue);
    bool WriteUnitRegister(uint32_t AAddress, uint32_t AValue);

    // The extended calculation's sweep is released only by the one that holds it.
    void ReleaseExtCalc(TExtCalcSweep* ASweep);

private:
    TFWGlobal& G;
};

} // namespace jx::instrument
