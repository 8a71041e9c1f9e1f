// The measurement settings of the instrument data module: the main thread's setters, their
// publication under the lock and the copy the processing cycle takes for its block.
#include "instrument/FWGlobalLinks.h"
#include "instrument/CurrentSensor.h"

#include <mutex>

#include <QThread>

namespace jx::instrument {

using namespace jx::signal;

// Which thread is the module's: the one the measurement settings belong to.
class TFWGlobal::TLinks::TMeasSettingsLink : public IMeasSettingsHost {
public:
    explicit TMeasSettingsLink(const TFWGlobal& AOwner) : FOwner(AOwner) {}
    bool OnMainThread() const override { return QThread::currentThread() == FOwner.thread(); }

private:
    const TFWGlobal& FOwner;
};

std::unique_ptr<IMeasSettingsHost> TFWGlobal::TLinks::MakeMeasSettingsLink(TFWGlobal& G)
{
    return std::make_unique<TMeasSettingsLink>(G);
}

const TFWMeasSettings& TFWGlobal::MeasSet() const
{
    return FMeasSettings.Get();
}

void TFWGlobal::TakeMeasSettings()
{
    if (FLinks->MeasSettings->OnMainThread())
        return; // the simulation's cycle reads the main thread's settings directly
    // The sensors' tables (calibration factors, auto-range levels) likewise.
    FRef->TakeTables();
    FTest->TakeTables();
    FMeasSettings.Take();
}

} // namespace jx::instrument
