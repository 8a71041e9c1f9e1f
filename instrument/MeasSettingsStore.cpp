// The measurement settings: publication under the lock and the cycle's copy per block.
#include "instrument/MeasSettingsStore.h"

namespace jx::instrument {

const TFWMeasSettings& TMeasSettingsStore::Get() const
{
    if (FHost.OnMainThread())
        return FMain;
    if (OnCycleThread())
        return FCycle;
    // Any other thread (a status or remote thread) reads a copy of its own.
    thread_local TFWMeasSettings Copy;
    std::lock_guard<std::mutex> Lock(FPublishedLock);
    Copy = FPublished;
    return Copy;
}

TFWMeasSettings& TMeasSettingsStore::Own()
{
    if (FHost.OnMainThread())
        return FMain;
    return FCycle;
}

void TMeasSettingsStore::Publish()
{
    std::lock_guard<std::mutex> Lock(FPublishedLock);
    FPublished = FMain;
    ++FGeneration;
}

bool TMeasSettingsStore::Take()
{
    if (FHost.OnMainThread())
        return false;
    FCycleThread = std::this_thread::get_id();
    if (FGeneration.load() == FCycleGeneration)
        return false;
    std::lock_guard<std::mutex> Lock(FPublishedLock);
    FCycle.TakeFrom(FPublished, FMaxFreqHeld);
    FCycleGeneration = FGeneration.load();
    return true;
}

} // namespace jx::instrument
