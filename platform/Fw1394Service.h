#pragma once
// Service access to an instrument on the IEEE 1394 bus, for the interface
// diagnostics page: single registers of the device, a bus reset, the trace
// windows of bus and device, and the switching of the host controller.
//
// The 1394 device classes implement IFw1394Registers (the page finds it on
// the measuring device by a cast); the bus object registers itself with
// SetFw1394Bus while it exists. Without them (the LAN unit, simulation)
// the page's register controls do nothing.
//
// EnableOHCIController switches the 1394 host controller off or on through
// the installed backend. The default backend only records the calls (this
// system has no controller to switch); tests read them back.
#include <QObject>
#include <cstdint>
#include <mutex>
#include <vector>

namespace jx::platform {

class IFw1394Registers {
public:
    virtual ~IFw1394Registers() = default;
    // Reads the status register at AAddress; false when the read failed.
    virtual bool AsyncReadStatus(uint32_t AAddress, uint32_t& AValue) = 0;
    // Writes the command register at AAddress.
    virtual bool AsyncWriteCmd(uint32_t AAddress, uint32_t AValue, uint32_t AFlags) = 0;
    // The device's trace window (nullptr: none).
    virtual void SetTraceWindow(QObject* AWindow) = 0;
};

class IFw1394Bus {
public:
    virtual ~IFw1394Bus() = default;
    // Forces a bus reset, from the local node when ALocalNode is true.
    virtual void ForceBusReset(bool ALocalNode) = 0;
    // The bus's trace window (nullptr: none).
    virtual void SetTraceWindow(QObject* AWindow) = 0;
};

// The bus object of the program while one exists (nullptr otherwise).
IFw1394Bus* Fw1394Bus();
void SetFw1394Bus(IFw1394Bus* ABus);

class IOhciControllerBackend {
public:
    virtual ~IOhciControllerBackend() = default;
    virtual bool Enable(bool AEnable) = 0;
};

// Records every call and reports success.
class TSimOhciController : public IOhciControllerBackend {
public:
    bool Enable(bool AEnable) override;
    std::vector<bool> Calls() const;
    void Clear();

private:
    mutable std::mutex FLock;
    std::vector<bool> FCalls;
};

// Switches the 1394 host controller off (false) or on (true); true when done.
bool EnableOHCIController(bool AEnable);
// The installed backend (the process's recording one unless replaced).
IOhciControllerBackend& OhciControllerBackend();
TSimOhciController& SimOhciController();
// Replaces the backend while it lives.
class TOhciControllerOverride {
public:
    explicit TOhciControllerOverride(IOhciControllerBackend& ABackend);
    ~TOhciControllerOverride();
    TOhciControllerOverride(const TOhciControllerOverride&) = delete;
    TOhciControllerOverride& operator=(const TOhciControllerOverride&) = delete;

private:
    IOhciControllerBackend* FOld;
};

} // namespace jx::platform
