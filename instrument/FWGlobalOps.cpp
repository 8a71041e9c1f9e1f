// The results records' view of the data module, and what the pages do to the cycle's block
// beside the records.
#include "instrument/FWGlobal.h"

namespace jx::instrument {

using jx::signal::TJXResultsExt;

class TFWGlobal::TRecordsLink final : public IResultsRecordsHost {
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

std::unique_ptr<IResultsRecordsHost> TFWGlobal::MakeRecordsLink() { return std::make_unique<TRecordsLink>(*this); }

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
