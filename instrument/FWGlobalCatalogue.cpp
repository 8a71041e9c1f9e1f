// The measured-value catalogue's view of the data module (ValueCatalogue.h).
#include "instrument/FWGlobalLinks.h"
#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/ValueCatalogue.h"

namespace jx::instrument {

using namespace jx::signal;

// The catalogue reads the reader records themselves under their locks (a friend of the records).
class TFWCatalogueHost final : public ICatalogueHost {
public:
    TFWCatalogueHost(TFWGlobal& AOwner, TResultsRecords& ARecords) : G(AOwner), R(ARecords) {}
    bool IsZavra() const override { return G.IsZavra(); }
    bool Is6085() const override { return G.Is6085(); }
    bool Is6125() const override { return G.Is6125(); }
    bool ExpertView() const override { return G.Main().UserMode() == usrExpert; }
    bool InService() const override { return G.InService(); }
    TJXResultsExt& ShownRecord() override
    {
        return R.H.ReadersShowMixed() ? *R.FMixed : *R.FReader;
    }
    const TJXResultsExt& ReaderCopy() const override { return *R.FReader; }
    // It runs under the shown record's lock: the working record's lock may not be taken here.
    double WorkingTemperatureCorrection() const override { return R.PublishedTemperatureCorrection(); }
    TMeasState ReadMeasState(const TJXResultsExt& R) const override { return G.Processing().ReadMeasState(R); }
    bool UnitRanging() const override { return G.Device() && G.Device()->IsRanging(); }
    bool UnitGivesNoValue() const override
    {
        T61xxDeviceAbstract* D = G.Device();
        return (G.Processing().NoSignal() && D && D->OpMode() == opMeasure) || (!G.Sim().Simulation() && D && D->StartupState() != 0);
    }
    TConnection ActConnection() const override { return G.ActConnection(); }
    TCapSwitch NominalCapSwitch() const override { return G.NominalCapSwitch(); }
    const TCalcSettings& CalcSettings() const override { return G.MeasSet().CalcSettings; }
    const TCurrentSensor& RefSensor() const override { return *G.Ref(); }
    const TCurrentSensor& TestSensor() const override { return *G.Test(); }
    double ADCFullScale() const override { return G.ADCFullScale(); }
    bool HasNoise() const override { return G.Processing().HasNoise(); }
    int NrOfValids() const override
    {
        const TUIDoubleData* D = G.UIData();
        return D && D->UData ? D->UData->NrOfValids : 0;
    }

private:
    TFWGlobal& G;
    TResultsRecords& R;
};

// The records are bound before they are constructed: the view reaches them only once the
// catalogue asks.
std::unique_ptr<ICatalogueHost> TFWGlobal::TLinks::MakeCatalogueLink(TFWGlobal& G)
{
    return std::make_unique<TFWCatalogueHost>(G, G.FRecords);
}

} // namespace jx::instrument
