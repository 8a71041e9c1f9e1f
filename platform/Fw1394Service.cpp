/*
 * Sends on/off requests for the host controller to the backend named by an atomic pointer, or to a
 * process-wide recording one while that pointer is null. An override swaps the pointer and its
 * destructor puts the old one back, so nested overrides must end in reverse order.
 */
#include "platform/Fw1394Service.h"

#include <atomic>

namespace jx::platform {

namespace {
std::atomic<IOhciControllerBackend*> GBackend{nullptr};
} // namespace

bool TSimOhciController::Enable(bool AEnable)
{
    std::lock_guard<std::mutex> l(FCallsLock);
    FCalls.push_back(AEnable);
    return true;
}

std::vector<bool> TSimOhciController::Calls() const
{
    std::lock_guard<std::mutex> l(FCallsLock);
    return FCalls;
}

void TSimOhciController::Clear()
{
    std::lock_guard<std::mutex> l(FCallsLock);
    FCalls.clear();
}

TSimOhciController& SimOhciController()
{
    static TSimOhciController S;
    return S;
}

IOhciControllerBackend& OhciControllerBackend()
{
    // One load serves both the test and the dereference, so a swap in between cannot yield null
    // here.
    IOhciControllerBackend* B = GBackend.load();
    return B ? *B : SimOhciController();
}

bool EnableOHCIController(bool AEnable) { return OhciControllerBackend().Enable(AEnable); }

TOhciControllerOverride::TOhciControllerOverride(IOhciControllerBackend& ABackend) : FOld(GBackend.load())
{
    GBackend = &ABackend;
}

TOhciControllerOverride::~TOhciControllerOverride() { GBackend = FOld; }

} // namespace jx::platform
