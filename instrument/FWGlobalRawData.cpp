// The raw-data store's view of the data module (RawDataStore.h), and the cycle's cut of a
// loaded simulation block.
#include "instrument/FWGlobalLinks.h"

#include "foundation/WinTools.h"
#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/RawDataStore.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;

// Lets the store save and replay blocks without knowing the module: it reads the present settings,
// puts recorded ones back, and runs a block through the normal calculation with CycleBlock,
// ProcessBlock and DropBlock.
class TFWGlobal::TLinks::TRawDataHost final : public IRawDataHost {
public:
    explicit TRawDataHost(TFWGlobal& AOwner) : G(AOwner) {}
    bool Simulation() const override { return G.FSim.Simulation(); }
    bool LiveLANUnit() const override { return G.FMain.IsETHDevice(); }
    QString DocumentsFolder() const override { return G.FMain.Options().DocumentsFolder; }
    jx::foundation::TFWRawData* RawBlock() const override { return G.FCycle.W.RawDataPtr.load(); }
    jx::foundation::TFWRawData* UnitBuffer() const override { return G.FMeasDev ? G.FMeasDev->RawData() : nullptr; }
    // Returns false both when there is no data to write and when writing throws, so no exception
    // reaches the store. The guard releases the record's lock in either case.
    bool WriteScaledBlock(const QString& AFileName) override
    {
        if (!G.FUIData)
            return false;
        try {
            // The cycle scales the next block into it under the working record's lock.
            std::lock_guard<TJXResultsExt> Lock(*G.FRecords.FWorking);
            G.FUIData->WriteDataToASCIIFile(AFileName);
        } catch (...) {
            return false;
        }
        return true;
    }
    bool PackSimulatedBlock(jx::foundation::TFWRawData& ABlock) override
    {
        return PackSimRawBlock(G.FCycle.W.ExtractedData, ABlock);
    }
    // The counterpart of ApplyRecordedSettings: the five values gathered here are the ones it puts
    // back.
    TRawDataSettings PresentSettings() const override
    {
        TRawDataSettings S;
        S.Cn = G.GetCn();
        S.RefShuntIdx = G.FRef->ShuntIdx();
        S.RefGainIdx = G.FRef->GainIdx();
        S.TestShuntIdx = G.FTest->ShuntIdx();
        S.TestGainIdx = G.FTest->GainIdx();
        return S;
    }
    // These are counts, not highest indices: with 7 test shunts the valid indices run from 0 to 6.
    TRawDataLimits SettingsLimits() const override
    {
        TRawDataLimits L;
        L.RefShunts = G.FRef->ShuntCount();
        L.RefGains = G.FRef->GainCount();
        L.TestShunts = G.FTest->ShuntCount();
        L.TestGains = G.FTest->GainCount();
        return L;
    }
    void ApplyRecordedSettings(const TRawDataSettings& S) override
    {
        // The settings carry no capacitor switch position, so a recorded Cn is stored under the
        // position selected now.
        const TCapSwitch Cap = G.MeasSet().CalcSettings.CapSwitch;
        if (G.GetCn() != S.Cn)
            G.MeasSettings().SetRefComponent(Cap, S.Cn);
        // The sensors are set first because the device calls below read the resulting shunt
        // records and gain indices back from them.
        G.FRef->SetShuntIdx(S.RefShuntIdx);
        G.FRef->SetGainIdx(S.RefGainIdx);
        G.FTest->SetShuntIdx(S.TestShuntIdx);
        G.FTest->SetGainIdx(S.TestGainIdx);
        // The calculation takes the gain stages from the device: the simulated one learns them
        // silently (a range notification would read the old gain back into the models).
        if (G.FSim.Simulation() && G.FMeasDev) {
            // The cast from stage index to gain code relies on Fill numbering the stages by index:
            // stage 2, gain 5, has code 2.
            G.FMeasDev->SetShuntREF(G.FRef->ActShuntRec().ShuntIdx, G.FRef->ActShuntRec().GainIdx, TFWGains(G.FRef->GainIdx()));
            G.FMeasDev->SetShuntDUT(G.FTest->ActShuntRec().ShuntIdx, G.FTest->ActShuntRec().GainIdx, TFWGains(G.FTest->GainIdx()));
        }
    }
    bool TryBeginCycle() override { return G.FProcessing.TryBeginCycle(); }
    void EndCycle() override { G.FProcessing.EndCycle(); }
    // Both sources of blocks must be at rest, the simulation's timer tick and the processing
    // cycle.
    bool CycleIdle() const override { return !G.FSim.Busy() && !G.FProcessing.CycleBusy(); }
    void NoteMeasChange() override { G.NoteMeasChange(); }
    void ResetAverages() override { G.ResetAverages(); }
    // Creates a block only if the cycle holds none. With one present, ACount and ATrgLevel are
    // ignored, so a block of another size needs DropBlock first.
    jx::foundation::TFWRawData& CycleBlock(int32_t ACount, double ATrgLevel) override
    {
        if (!G.FCycle.W.RawData) {
            auto Block = std::make_unique<jx::foundation::TFWRawData>(int32_t(G.FMeasDev ? G.FMeasDev->TxChannel() : 0), ACount);
            Block->Params.TrgLevel = ATrgLevel;
            Block->Signal();
            // The move leaves the local pointer empty, which is why the return goes through the
            // cycle's RawData.
            G.FProcessing.PutRawData(std::move(Block));
        }
        return *G.FCycle.W.RawData;
    }
    // A failed calculation is logged and ends here; the caller gets no sign of it.
    void ProcessBlock() override
    {
        try {
            G.FProcessing.DoProcessData();
        } catch (...) {
            DbgLog(3, nullptr, QStringLiteral("DoProcessData failed"));
        }
    }
    void DropBlock() override { G.FProcessing.PutRawData(nullptr); }
    // Posts the message without waiting for the windows to handle it; without a window list
    // nothing is sent.
    void NotifyNewRawData() override
    {
        if (G.FWinMsgList)
            G.FWinMsgList->PostNotifyAll(WM_CH_FAST_RAW_DATA, 0, 0);
    }

private:
    TFWGlobal& G;
};

std::unique_ptr<IRawDataHost> TFWGlobal::TLinks::MakeRawDataLink(TFWGlobal& G)
{
    return std::make_unique<TRawDataHost>(G);
}

// The way back from PackSimulatedBlock: the raw block is unpacked into the extracted channels and
// these are scaled.
void TFWGlobal::ExtractLoadedRawData()
{
    // The order matters: the block is tested before it is dereferenced, and scaling runs only if
    // unpacking succeeded.
    if (FSim.Simulation() && FCycle.W.RawData && UnpackSimRawBlock(FCycle.W.RawData->Data(), FCycle.W.RawData->GetNrOfElements(), FCycle.W.ExtractedData))
        FProcessing.ScaleExtractedData();
}

} // namespace jx::instrument
