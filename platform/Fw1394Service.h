#pragma once
// EnableOHCIController switches the 1394 host controller off or on through
// the installed backend. The default backend only records the calls (this
// system has no controller to switch); tests read them back.
#include <cstdint>
#include <mutex>
#include <vector>

namespace jx::platform {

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
    mutable std::mutex FCallsLock;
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
