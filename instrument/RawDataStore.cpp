// Raw-data saving and loading: the current block with its settings companion, and a saved
// block processed again with the settings it was recorded with.
#include "instrument/RawDataStore.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

#include "foundation/WinTools.h"
#include "platform/UiServices.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;

void TRawDataStore::SetTrgLevel(double ALevel)
{
    FTrgLevel = ALevel;
    // The cycle makes the block in its thread and holds it while it processes it; a block
    // made later takes the level from the field.
    jx::foundation::TFWRawData* Block = FHost.RawBlock();
    if (Block && Block->TryLock(FLockTimeout)) {
        Block->Params.TrgLevel = ALevel;
        Block->Signal();
    }
}

bool TRawDataStore::Save()
{
    const QString Docs = FHost.DocumentsFolder();
    QString Folder = !FFolder.isEmpty() ? FFolder : !Docs.isEmpty() ? Docs : QDir::currentPath();
    QString Fn = jx::foundation::UniqueFileName(QDir(Folder).filePath(QStringLiteral("RawData.csv")));
    if (!jx::platform::UiServices().SaveFileName(QStringLiteral("Save Raw Data"), QStringLiteral("*.csv"), Folder, Fn) ||
        Fn.isEmpty())
        return false;
    if (QFileInfo(Fn).suffix().isEmpty())
        Fn += QStringLiteral(".csv");
    return SaveTo(Fn);
}

bool TRawDataStore::SaveTo(const QString& AFileName)
{
    if (FHost.LiveLANUnit())
        return FHost.WriteScaledBlock(AFileName);
    std::vector<uint32_t> Block;
    if (jx::foundation::TFWRawData* Raw = FHost.RawBlock()) {
        // The cycle replaces the block while it holds the unit's buffer: copy under both locks,
        // waiting a bounded time, and write the files after releasing them.
        jx::foundation::TFWRawData* DevBuf = FHost.UnitBuffer();
        if (DevBuf && !DevBuf->TryLock(FLockTimeout)) {
            DbgLog(3, nullptr, QStringLiteral("SaveRawData: block busy"));
            return false;
        }
        const bool Own = Raw->TryLock(FLockTimeout);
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
    } else if (FHost.Simulation()) {
        jx::foundation::TFWRawData Sim(0, 0);
        if (!FHost.PackSimulatedBlock(Sim))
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
    return WriteRawDataSettings(AFileName, FHost.PresentSettings());
}

bool TRawDataStore::Load(const QString& AFileName)
{
    TRawChannels Buffers;
    uint32_t Count = 0;
    if (!ReadRawDataFile(AFileName, Buffers, Count) || Buffers.empty() || Count == 0 || Buffers[0].size() < Count)
        return false;

    // The companion's settings are checked, then applied before the block is processed, so the
    // block is calculated with the ranges and Cn it was recorded with.
    const TRawDataSettings Current = FHost.PresentSettings();
    TRawDataSettings Use = Current;
    TRawDataSettings Read = Current;
    if (ReadRawDataSettings(AFileName, Read)) {
        QStringList Rejected;
        if (!AcceptRawDataSettings(Read, FHost.SettingsLimits(), Use, &Rejected))
            DbgLog(3, nullptr, QStringLiteral("LoadRawData: ignored settings ") + Rejected.join(u','));
    }

    // A live unit's cycle runs in the capture thread while it holds the unit's buffer: hold that
    // buffer (waiting a bounded time) so both cycles never overlap.
    jx::foundation::TFWRawData* DevBuf = FHost.UnitBuffer();
    if (DevBuf && !DevBuf->TryLock(FLockTimeout)) {
        DbgLog(3, nullptr, QStringLiteral("LoadRawData: cycle busy"));
        return false;
    }
    bool Done = false;
    if (FHost.TryBeginCycle()) {
        // The block is calculated under the settings it was recorded with: they are applied
        // before it is processed, and in simulation before each of its later cycles too.
        FReplaySettings = Use;
        FReplaying = true;
        ApplyReplaySettings();
        // A recording is a new measurement: the averages, the judgement and the accuracy start
        // again with its first block, and nothing from before the load is averaged with it.
        FHost.NoteMeasChange();
        FHost.ResetAverages();
        jx::foundation::TFWRawData& Block = FHost.CycleBlock(int32_t(Count), FTrgLevel);
        if (Block.TryLock(FLockTimeout)) {
            Block.AssignRawData(Buffers[0].data(), int32_t(Count));
            Block.Signal();
            Buffers.clear();
            FHost.ProcessBlock();
            Done = true;
        }
        // A live unit's next block replaces the loaded one: only the simulation replays on.
        if (!FHost.Simulation() || !Done)
            FReplaying = false;
        FHost.EndCycle();
    }
    if (DevBuf)
        DevBuf->Signal();
    if (Done)
        FHost.NotifyNewRawData();
    return Done;
}

void TRawDataStore::EndReplay()
{
    if (!FHost.Simulation() || !FReplaying)
        return;
    // The generator measures again from the next tick; its blocks are a new measurement. The
    // loaded block goes with the replay (at the next tick when one runs now).
    FReplaying = false;
    FHost.NoteMeasChange();
    if (FHost.CycleIdle())
        FHost.DropBlock();
}

} // namespace jx::instrument
