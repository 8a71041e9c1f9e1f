// The results records' view of the data module, and what the pages do to the cycle's block
// beside the records: each operation takes the working record's lock inside, each reader
// returns a copy taken under it.
#include "instrument/FWGlobal.h"

namespace jx::instrument {

using jx::signal::TJXResultsExt;

class TFWGlobal::TRecordsLink final : public IResultsRecordsHost {
public:
    explicit TRecordsLink(const TFWGlobal& AOwner) : G(AOwner) {}
    bool ReadersShowMixed() const override { return G.FCycle.W.EnableExtAveraging && !G.FInService; }
    bool USTConnectionNow() const override { return IsUSTConnection(G.ActConnection()); }
    QString ConfigFileName() const override { return G.ConfigFileName(); }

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

int32_t TFWGlobal::ScaledBlockValids() const
{
    // The cycle scales each block into the data under the working record's lock.
    std::lock_guard<TJXResultsExt> Lock(*FRecords.FWorking);
    return FUIData ? FUIData->GetNrOfValids() : 0;
}

TFWGlobal::TBlockCopy TFWGlobal::CopyBlock(bool AScaled, bool ARaw) const
{
    TBlockCopy B;
    std::lock_guard<TJXResultsExt> Lock(*FRecords.FWorking);
    if (FUIData && AScaled)
        B.Scaled = jx::signal::TUIDoubleData::CreateCopyOfUIData(*FUIData);
    for (size_t c = 0; c < B.Raw.size() && ARaw; ++c)
        if (const jx::signal::TChannelData* E = FCycle.W.ExtractedData[c].get()) {
            B.Raw[c] = std::make_unique<jx::signal::TChannelData>(0);
            B.Raw[c]->Assign(*E);
        }
    return B;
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
