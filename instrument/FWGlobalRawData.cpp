// Raw-data saving and loading of the data module: the current block with its settings
// companion, and a saved block processed again with the settings it was recorded with.
#include "instrument/FWGlobal.h"

#include <QDir>
#include <QFileInfo>

#include "foundation/WinTools.h"
#include "instrument/RawDataSaving.h"
#include "platform/UiServices.h"
#include "signal/RawDataFiles.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;

void TFWGlobal::SetRawDataTrgLevel(double ALevel)
{
    FCycle.FRawDataTrgLevel = ALevel;
    // The cycle makes the block in its thread and holds it while it processes it; a block
    // made later takes the level from the field.
    jx::foundation::TFWRawData* Block = FCycle.RawDataPtr.load();
    if (Block && Block->TryLock(FMain.RawDataLockTimeout)) {
        Block->Params.TrgLevel = ALevel;
        Block->Signal();
    }
}

bool TFWGlobal::SaveRawData()
{
    QString Folder = !FMain.RawDataFolder.isEmpty() ? FMain.RawDataFolder
                     : !FMain.Options.DocumentsFolder.isEmpty() ? FMain.Options.DocumentsFolder
                                                          : QDir::currentPath();
    QString Fn = jx::foundation::UniqueFileName(QDir(Folder).filePath(QStringLiteral("RawData.csv")));
    if (!jx::platform::UiServices().SaveFileName(QStringLiteral("Save Raw Data"), QStringLiteral("*.csv"), Folder, Fn) ||
        Fn.isEmpty())
        return false;
    if (QFileInfo(Fn).suffix().isEmpty())
        Fn += QStringLiteral(".csv");
    return SaveRawDataTo(Fn);
}

bool TFWGlobal::SaveRawDataTo(const QString& AFileName)
{
    if (FMain.IsETHDevice) {
        if (!FUIData)
            return false;
        try {
            // The cycle scales the next block into it under the working record's lock.
            std::lock_guard<TJXResultsExt> Lock(*FJXResults);
            FUIData->WriteDataToASCIIFile(AFileName);
        } catch (...) {
            return false;
        }
        return true;
    }
    std::vector<uint32_t> Block;
    if (jx::foundation::TFWRawData* Raw = FCycle.RawDataPtr.load()) {
        // The cycle replaces the block while it holds the unit's buffer: copy under both locks,
        // waiting a bounded time, and write the files after releasing them.
        jx::foundation::TFWRawData* DevBuf = FMeasDev ? FMeasDev->RawData() : nullptr;
        if (DevBuf && !DevBuf->TryLock(FMain.RawDataLockTimeout)) {
            DbgLog(3, nullptr, QStringLiteral("SaveRawData: block busy"));
            return false;
        }
        const bool Own = Raw->TryLock(FMain.RawDataLockTimeout);
        if (Own) {
            Block.assign(Raw->Data(), Raw->Data() + Raw->GetNrOfElements());
            Raw->Signal();
        }
        if (DevBuf)
            DevBuf->Signal();
        if (!Own) {
            DbgLog(3, nullptr, QStringLiteral("SaveRawData: block busy"));
            return false;
        }
    } else if (FSim.FSimulation) {
        jx::foundation::TFWRawData Sim(0, 0);
        if (!PackSimRawBlock(FCycle.ExtractedData, Sim))
            return false;
        Block.assign(Sim.Data(), Sim.Data() + Sim.GetNrOfElements());
    } else
        return false;
    if (Block.empty())
        return false;
    TRawChannels Channels{std::move(Block)};
    const uint32_t Count = uint32_t(Channels[0].size());
    if (!WriteRawDataFiles(AFileName, false, ChsArrayOf(Channels), Count, 0))
        return false;
    TRawDataSettings S;
    S.Cn = GetCn();
    S.RefShuntIdx = FRef->ShuntIdx();
    S.RefGainIdx = FRef->GainIdx();
    S.TestShuntIdx = FTest->ShuntIdx();
    S.TestGainIdx = FTest->GainIdx();
    return WriteRawDataSettings(AFileName, S);
}

bool TFWGlobal::LoadRawData(const QString& fn)
{
    TRawChannels Buffers;
    uint32_t Count = 0;
    if (!ReadRawDataFile(fn, Buffers, Count) || Buffers.empty() || Count == 0 || Buffers[0].size() < Count)
        return false;

    // The companion's settings are checked, then applied before the block is processed, so the
    // block is calculated with the ranges and Cn it was recorded with.
    TRawDataSettings Current;
    Current.Cn = GetCn();
    Current.RefShuntIdx = FRef->ShuntIdx();
    Current.RefGainIdx = FRef->GainIdx();
    Current.TestShuntIdx = FTest->ShuntIdx();
    Current.TestGainIdx = FTest->GainIdx();
    TRawDataSettings Use = Current;
    TRawDataSettings Read = Current;
    if (ReadRawDataSettings(fn, Read)) {
        TRawDataLimits L;
        L.RefShunts = FRef->ShuntCount();
        L.RefGains = FRef->GainCount();
        L.TestShunts = FTest->ShuntCount();
        L.TestGains = FTest->GainCount();
        QStringList Rejected;
        if (!AcceptRawDataSettings(Read, L, Use, &Rejected))
            DbgLog(3, nullptr, QStringLiteral("LoadRawData: ignored settings ") + Rejected.join(u','));
    }

    // A live unit's cycle runs in the capture thread while it holds the unit's buffer: hold that
    // buffer (waiting a bounded time) so both cycles never overlap.
    jx::foundation::TFWRawData* DevBuf = FMeasDev ? FMeasDev->RawData() : nullptr;
    if (DevBuf && !DevBuf->TryLock(FMain.RawDataLockTimeout)) {
        DbgLog(3, nullptr, QStringLiteral("LoadRawData: cycle busy"));
        return false;
    }
    bool Done = false;
    if (!FCycleBusy) {
        FCycleBusy = true;
        // The block is calculated under the settings it was recorded with: they are applied
        // before it is processed, and in simulation before each of its later cycles too.
        FCycle.ReplaySettings = Use;
        FCycle.Replaying = true;
        ApplyReplaySettings();
        // A recording is a new measurement: the averages, the judgement and the accuracy start
        // again with its first block, and nothing from before the load is averaged with it.
        NoteMeasChange();
        ResetAverages();
        if (!FCycle.RawData) {
            auto Block = std::make_unique<jx::foundation::TFWRawData>(int32_t(FMeasDev ? FMeasDev->TxChannel() : 0), int32_t(Count));
            Block->Params.TrgLevel = FCycle.FRawDataTrgLevel;
            Block->Signal();
            PutRawData(std::move(Block));
        }
        if (FCycle.RawData->TryLock(FMain.RawDataLockTimeout)) {
            FCycle.RawData->AssignRawData(Buffers[0].data(), int32_t(Count));
            FCycle.RawData->Signal();
            Buffers.clear();
            try {
                DoProcessData();
            } catch (...) {
                DbgLog(3, nullptr, QStringLiteral("DoProcessData failed"));
            }
            Done = true;
        }
        // A live unit's next block replaces the loaded one: only the simulation replays on.
        if (!FSim.FSimulation || !Done)
            FCycle.Replaying = false;
        FCycleBusy = false;
    }
    if (DevBuf)
        DevBuf->Signal();
    if (Done && FWinMsgList)
        FWinMsgList->PostNotifyAll(WM_CH_FAST_RAW_DATA, 0, 0);
    return Done;
}

void TFWGlobal::EndReplay()
{
    if (!FSim.FSimulation || !FCycle.Replaying)
        return;
    // The generator measures again from the next tick; its blocks are a new measurement. The
    // loaded block goes with the replay (at the next tick when one runs now).
    FCycle.Replaying = false;
    NoteMeasChange();
    if (!FSimBusy && !FCycleBusy)
        PutRawData(nullptr);
}

jx::signal::TRawDataSettings TFWGlobal::ReplaySettings() const
{
    return FCycle.ReplaySettings;
}

void TFWGlobal::ApplyReplaySettings()
{
    const TRawDataSettings& S = FCycle.ReplaySettings;
    const TCapSwitch Cap = MeasSet().CalcSettings.CapSwitch;
    if (GetCn() != S.Cn)
        SetRefComponent(Cap, S.Cn);
    FRef->SetShuntIdx(S.RefShuntIdx);
    FRef->SetGainIdx(S.RefGainIdx);
    FTest->SetShuntIdx(S.TestShuntIdx);
    FTest->SetGainIdx(S.TestGainIdx);
    // The calculation takes the gain stages from the device: the simulated one learns them
    // silently (a range notification would read the old gain back into the models).
    if (FSim.FSimulation && FMeasDev) {
        FMeasDev->SetShuntREF(FRef->ActShuntRec().ShuntIdx, FRef->ActShuntRec().GainIdx, TFWGains(FRef->GainIdx()));
        FMeasDev->SetShuntDUT(FTest->ActShuntRec().ShuntIdx, FTest->ActShuntRec().GainIdx, TFWGains(FTest->GainIdx()));
    }
}

void TFWGlobal::ExtractLoadedRawData()
{
    if (FSim.FSimulation && FCycle.RawData && UnpackSimRawBlock(FCycle.RawData->Data(), FCycle.RawData->GetNrOfElements(), FCycle.ExtractedData))
        ScaleExtractedData();
}

} // namespace jx::instrument
