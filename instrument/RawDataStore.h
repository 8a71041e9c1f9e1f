#pragma once
// The raw data of the data module: saving the current block with its settings companion,
// loading a saved block and replaying it under the settings it was recorded with, and the
// trigger level of the raw-data block. The cycle's own block stays the cycle's; the store
// reaches it, and everything else of the module, only through IRawDataHost.
#include <atomic>
#include <cstdint>

#include <QString>

#include "foundation/FWRawData.h"
#include "instrument/RawDataSaving.h"
#include "signal/RawDataFiles.h"

namespace jx::instrument {

// What the raw-data store needs of the data module.
class IRawDataHost {
public:
    virtual ~IRawDataHost() = default;
    virtual bool Simulation() const = 0;
    virtual bool LiveLANUnit() const = 0;        // the LAN unit delivers the blocks
    virtual QString DocumentsFolder() const = 0; // proposed folder of a save without one of its own
    // The cycle's raw block as other threads see it, and the unit's buffer the cycle holds
    // while it processes a block (either null: none).
    virtual jx::foundation::TFWRawData* RawBlock() const = 0;
    virtual jx::foundation::TFWRawData* UnitBuffer() const = 0;
    // Writes the scaled block as a listing, under the working record's lock.
    virtual bool WriteScaledBlock(const QString& AFileName) = 0;
    // In simulation: the generated channels packed as one block.
    virtual bool PackSimulatedBlock(jx::foundation::TFWRawData& ABlock) = 0;
    // The ranges, gains and Cn in use, and the range models' limits a companion is checked against.
    virtual jx::signal::TRawDataSettings PresentSettings() const = 0;
    virtual TRawDataLimits SettingsLimits() const = 0;
    // A recording's ranges, gains and Cn into the range models, the simulated unit and the
    // calculator settings.
    virtual void ApplyRecordedSettings(const jx::signal::TRawDataSettings& ASettings) = 0;
    // The cycle, for a loaded block (main thread, while the unit's buffer is held).
    virtual bool TryBeginCycle() = 0;   // false: a cycle runs
    virtual void EndCycle() = 0;
    virtual bool CycleIdle() const = 0; // no cycle runs, simulated or loaded
    virtual void NoteMeasChange() = 0;
    virtual void ResetAverages() = 0;
    // The cycle's block, made for ACount quadlets with the trigger level when there is none.
    virtual jx::foundation::TFWRawData& CycleBlock(int32_t ACount, double ATrgLevel) = 0;
    virtual void ProcessBlock() = 0;    // the cycle on the block, failures logged
    virtual void DropBlock() = 0;
    virtual void NotifyNewRawData() = 0;
};

class TRawDataStore {
public:
    explicit TRawDataStore(IRawDataHost& AHost) : FHost(AHost) {}
    TRawDataStore(const TRawDataStore&) = delete;
    TRawDataStore& operator=(const TRawDataStore&) = delete;

    // Asks for a file name (proposed: the folder, else the documents folder) and saves there.
    bool Save();
    // The block with its settings companion: in live LAN operation the scaled block as a
    // listing, else the raw block (in simulation the generated channels). False: nothing saved.
    bool SaveTo(const QString& AFileName);
    // Loads a saved block and processes it under the settings it was recorded with; in
    // simulation it is then replayed at every tick until EndReplay or a switch-on.
    bool Load(const QString& AFileName);
    // In simulation a loaded block is processed at every tick in place of the simulated
    // signal: a replay, calculated under ReplaySettings, never under the live ones.
    bool IsReplaying() const { return FHost.Simulation() && FReplaying.load(); }
    // The block being calculated is a loaded recording (in live operation: the one block
    // Load processes). Any thread.
    bool IsReplayBlock() const { return FReplaying.load(); }
    // Ends a replay in simulation: the loaded block goes and a new count of changes starts.
    void EndReplay();
    jx::signal::TRawDataSettings ReplaySettings() const { return FReplaySettings; }
    // The recording's settings into the module, before each of its cycles.
    void ApplyReplaySettings() { FHost.ApplyRecordedSettings(FReplaySettings); }

    // Trigger level of the raw-data block (ADC counts), as the scope sets it; a block the
    // cycle makes later takes it too. Any thread.
    void SetTrgLevel(double ALevel);
    void SetTrgLevelValue(double ALevel) { FTrgLevel = ALevel; }
    double TrgLevel() const { return FTrgLevel.load(); }

    QString Folder() const { return FFolder; }
    void SetFolder(const QString& Value) { FFolder = Value; }
    uint32_t LockTimeout() const { return FLockTimeout; }
    void SetLockTimeout(uint32_t Value) { FLockTimeout = Value; }

private:
    IRawDataHost& FHost;
    // Written by Load and EndReplay in the main thread while no cycle runs elsewhere; the
    // cycle reads the flag (atomic) and the settings it guards.
    std::atomic<bool> FReplaying{false};
    jx::signal::TRawDataSettings FReplaySettings;
    std::atomic<double> FTrgLevel{0}; // set by the scope, taken by the cycle for a new block
    QString FFolder;                  // proposed folder of a save (empty: documents folder)
    uint32_t FLockTimeout = 3000;     // ms a raw-data operation waits for the running cycle
};

} // namespace jx::instrument
