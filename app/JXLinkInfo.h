#pragma once
// IJXLinkInfo: what the "ETH Info" service page reads of the instrument
// interface and what it does there: the counters of the LAN unit, the command
// line over its command channel with the trace windows, the registers of an
// IEEE 1394 unit, the bus reset and the host controller's restart. Readings
// are copies taken at once. The program's adapter over the data module
// implements it (app/JXFWPageUnits.h); the tests put a fake in its place.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

class QObject;

namespace jx::platform {
class TNotifyTarget;
}

namespace jx::app {

struct TLinkCounters {
    bool Lan = false;      // the unit is the LAN instrument
    bool FireWire = false; // the unit is an IEEE 1394 instrument
    uint32_t Passed = 0, Failed = 0; // frames received in sequence, sequence breaks
    uint64_t SentBytes = 0, RecvBytes = 0, SentPackets = 0, RecvPackets = 0;
};

class IJXLinkInfo {
public:
    virtual ~IJXLinkInfo() = default;

    virtual uint32_t CycleTime() const = 0; // ms
    virtual TLinkCounters Counters() const = 0;
    virtual QString DeviceId() const = 0; // empty without a unit
    virtual bool InService() const = 0;

    // The LAN unit's command channel echoes what it sends to AOutput and what
    // it receives to AInput; Release clears those that are still these.
    virtual void SetTraceWindows(QObject* AOutput, QObject* AInput) = 0;
    virtual void ReleaseTraceWindows(QObject* AOutput, QObject* AInput) = 0;
    // One exchange on the LAN unit's command channel (a query reads one answer
    // line); false when it failed or there is no LAN unit.
    virtual bool SendLine(const QByteArray& ALine, bool AQuery) = 0;
    // A register of the IEEE 1394 unit; false without one or when it failed.
    virtual bool ReadRegister(uint32_t AAddress, uint32_t& AValue) = 0;
    virtual void WriteRegister(uint32_t AAddress, uint32_t AValue) = 0;
    // A bus reset from the local node, when there is an IEEE 1394 bus.
    virtual void ForceBusReset() = 0;
    // Disables and enables again the 1394 host controller; the lines to show.
    virtual QStringList RestartHostController() = 0;

    virtual void UnRegisterPage(jx::platform::TNotifyTarget* AHandle) = 0;
};

} // namespace jx::app
