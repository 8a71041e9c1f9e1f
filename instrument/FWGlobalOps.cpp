// The results records' view of the data module, and what the pages do to the cycle's block
// beside the records.
#include "instrument/FWGlobalLinks.h"
#include "instrument/CurrentSensor.h"

namespace jx::instrument {

using jx::signal::TJXResultsExt;

class TFWGlobal::TLinks::TRecordsLink final : public IResultsRecordsHost {
public:
    explicit TRecordsLink(const TFWGlobal& AOwner) : G(AOwner) {}
    bool ReadersShowMixed() const override { return G.FCycle.W.EnableExtAveraging && !G.FInService; }
    bool USTConnectionNow() const override { return IsUSTConnection(G.ActConnection()); }
    QString ConfigFileName() const override { return G.ConfigFileName(); }
    const jx::signal::TUIDoubleData* ScaledBlock() const override { return G.FUIData.get(); }
    const jx::signal::TChannelDataArray& ExtractedChannels() const override { return G.FCycle.W.ExtractedData; }

private:
    const TFWGlobal& G;
};

std::unique_ptr<IResultsRecordsHost> TFWGlobal::TLinks::MakeRecordsLink(TFWGlobal& G)
{
    return std::make_unique<TRecordsLink>(G);
}

// What the results records' calculation needs of the module: the calculator run with the
// settings as the calling thread sees them, the unit's converter, the ranges and ratings, the
// working record's mains frequency and the files.
class TFWGlobal::TLinks::TResultsLink final : public jx::signal::IJXResultsHost {
public:
    explicit TResultsLink(TFWGlobal& AOwner) : G(AOwner) {}
    bool DCalcPhase(jx::signal::TUIDoubleData& AUIData, jx::signal::RJXgDResults& ARes) override
    {
        return G.FCycle.W.JXgDCalc &&
               G.FCycle.W.JXgDCalc->DCalcPhase(&AUIData, G.MeasSet().CalcSettings, G.MeasSet().CalcOptions, 0, ARes);
    }
    bool DCalcPhaseKeepsInput(const jx::signal::TUIDoubleData& AUIData) const override
    {
        return jx::signal::TJXgDCalculator::KeepsInput(AUIData, G.MeasSet().CalcOptions);
    }
    const jx::signal::TCalcSettings& GetCalcSettings() const override { return G.MeasSet().CalcSettings; }
    const jx::signal::TCalcOptRec& GetCalcOptions() const override { return G.MeasSet().CalcOptions; }
    double ADCFullScale() const override { return G.ADCFullScale(); }
    double ADCMaxVolt() const override { return G.ADCMaxVolt(); }
    bool InductancePhaseShift180() const override { return G.MeasSet().InductancePhaseShift180; }
    jx::signal::TConnection ActConnection() const override { return G.FActConnection.load(); }
    double RefActShuntGain() const override { return G.FRef->ActShuntGain(); }
    double RefActGain() const override { return G.FRef->ActGain(); }
    double TestActShuntGain() const override { return G.FTest->ActShuntGain(); }
    double TestActGain() const override { return G.FTest->ActGain(); }
    double CT_XRatioHgh() const override { return G.MeasSet().CT_XRatioHgh; }
    double CT_XRatioLow() const override { return G.MeasSet().CT_XRatioLow; }
    double CT_NRatioHgh() const override { return G.MeasSet().CT_NRatioHgh; }
    double CT_NRatioLow() const override { return G.MeasSet().CT_NRatioLow; }
    jx::signal::TExtended WorkingMainsFrequency() const override { return G.FProcessing.WorkingMainsFrequency(); }
    QString ModelName() const override { return FWUnit().InstrumentName; }
    QString CFGSWVersion() const override { return G.FConfig.CFGSWVersion(); }
    QString ConfigFileName() const override { return FWUnit().CFGFileName; }
    QString ProgramFolder() const override { return FWUnit().CFGFolder; }
    void RequestTerminate() override { G.FMain.RequestTerminate(); }

private:
    TFWGlobal& G;
};

std::unique_ptr<jx::signal::IJXResultsHost> TFWGlobal::TLinks::MakeResultsLink(TFWGlobal& G)
{
    return std::make_unique<TResultsLink>(G);
}

void TFWGlobal::SwitchExtAveraging(bool AOn)
{
    {
        // The switch itself: the filter, the sweep window and the source frequency follow it.
        std::lock_guard<TJXResultsExt> Lock(*FRecords.FWorking);
        SetEnableExtAveraging(AOn);
    }
    ResetAverages();
}

void TFWGlobal::SizeEmptySimulatedBlock(int32_t ANrOfValues)
{
    // Only in simulation, where no capture thread writes the block.
    if (!FSim.Simulation() || !FUIData)
        return;
    std::lock_guard<jx::signal::TUIDoubleData> Lock(*FUIData);
    if (FUIData->GetNrOfValids() > 0)
        return;
    for (auto C : {jx::signal::TUIChannel::U, jx::signal::TUIChannel::I})
        if (jx::signal::TDoubleData* D = FUIData->Channel(C)) {
            D->SetNrOfValues(ANrOfValues);
            D->NrOfValids = D->NrOfValues;
        }
}

} // namespace jx::instrument
