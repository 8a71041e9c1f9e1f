#pragma once
// The data module's three results records and what the pages do to them: the working record
// (the processing cycle's), the mixed-frequency record and the reader copy. The records
// themselves are reached only by the processing cycle and the module's own code (and the test
// seam); every other caller changes them through the named operations below, which take the
// record's lock inside, and reads them only as copies taken under it.
//
// The records' locks: each record has its own (TJXResultsExt::FRecordLock, recursive), named
// here after the record it guards: the working record's lock, the mixed-frequency record's
// lock, the reader copy's lock. Their one order: the working record's lock before the
// mixed-frequency record's, that before the reader copy's, never the other way round. The
// cycle holds the working record's lock while it copies into a reader record; a reader that
// holds a reader record's lock (the remote server holds it over a whole answer) takes no other
// record's lock: what it needs of the working record is in the reader record (the block's
// judgement) or an atomic. The operations below that touch every record (the temperature
// unit) take one lock after the other.
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>

#include <QString>

#include "signal/CalcTypes.h"
#include "signal/JXResultsExt.h"
#include "signal/UIData.h"
#include "signal/UIDoubleData.h"

namespace jx::signal {
class TRunningAverage;
}

namespace jx::instrument {

// What the records' operations read of the rest of the data module.
class IResultsRecordsHost {
public:
    virtual ~IResultsRecordsHost() = default;
    // The readers are shown the mixed-frequency record (extended averaging outside the
    // service page) rather than the reader copy.
    virtual bool ReadersShowMixed() const = 0;
    // The connection in use is one of the UST family (else GST).
    virtual bool USTConnectionNow() const = 0;
    // The configuration file the records' settings go to (empty: none).
    virtual QString ConfigFileName() const = 0;
    // The blocks the working record's lock guards as well: the scaled block (null before it
    // exists) and the extracted channels the cycle scales it from.
    virtual const jx::signal::TUIDoubleData* ScaledBlock() const = 0;
    virtual const jx::signal::TChannelDataArray& ExtractedChannels() const = 0;
};

class TResultsRecords {
public:
    explicit TResultsRecords(const IResultsRecordsHost& AHost) : H(AHost) {}
    TResultsRecords(const TResultsRecords&) = delete;
    TResultsRecords& operator=(const TResultsRecords&) = delete;

    // Makes the three records in their order: working, mixed-frequency, reader copy.
    void Create(jx::signal::IJXResultsHost* AResultsHost);

    // The cable lengths of the setup page (m): the standard capacitor's cable of ACn and the
    // test object's cable.
    void SetCableLengths(jx::signal::TCapSwitch ACn, double ACnLen, double ACxLen);
    // The cable length of one standard capacitor alone (a capacitor chosen from the list).
    void SetCnCableLength(jx::signal::TCapSwitch ACn, double ALen);
    // The test object's cable length becomes the length of the three input cables.
    void ApplyTestCableLength();
    struct TCableLengths {
        double CnLen[jx::signal::CapSwitchCount] = {0, 0, 0, 0};
        double CxLen = 0;
    };
    TCableLengths CableLengths() const;
    // The test object's climate of the setup page (in the page's temperature unit); a
    // value that is not given stays as it is.
    void SetClimate(std::optional<double> AInsulationTemp, std::optional<double> AAmbientTemp,
                    std::optional<double> ARelHumidity);
    // The temperature-correction factor K the result calculation applies.
    void SetTemperatureCorrection(double K);
    double TemperatureCorrection() const;
    // The same factor as last set, without any lock (any thread): the copy the setter publishes
    // under the working record's lock, for readers that hold a reader record's lock and so may
    // not take the working record's (the catalogue's display query, the remote server).
    double PublishedTemperatureCorrection() const { return FTemperatureCorrection.load(); }
    // The unit text ("°C" or "°F") of every results record; the readers' copy answers the host.
    void SetTemperatureUnit(const QString& AUnit);
    // The operator's unit switch: the working record's temperatures are converted when the
    // unit changes, then every record takes the new unit.
    void ChangeTemperatureUnit(bool ToCelsius);
    QString TemperatureUnit() const;       // of the working record
    QString ReaderTemperatureUnit() const; // of the readers' copy
    // The working record's values and the readers' copy's values.
    jx::signal::RJXgDResults WorkingValues() const;
    jx::signal::RJXgDResults ReaderValues() const;
    // What the sequence page reads of the readers' copy.
    struct TReaderSnapshot {
        jx::signal::RJXgDResults Values;
        jx::signal::TComplexData Zx;
        double PowerFactor = 0; // of the single values, not the averages
    };
    TReaderSnapshot ReaderSnapshot() const;
    // Locks the record the readers use (the mixed-frequency record while extended averaging
    // is on outside the service page, else the readers' copy) until the lock is let go; the
    // value reads take the same re-entrant lock again.
    std::unique_lock<jx::signal::TJXResultsExt> LockReaderRecord() const;
    // Runs ARead on the working record under its lock: for a reader that copies more than
    // the values (the calculator's inside signals). ARead copies and keeps no reference.
    void ReadWorkingRecord(const std::function<void(const jx::signal::TJXResultsExt&)>& ARead) const;
    // A user's filter matrix in place of the IIR filter's.
    void SetIIRMatrix(jx::signal::TDoubleMatrix AMatrix);
    // Writes the working record's settings (cables, averaging) into the configuration.
    void StoreResultsSettings();
    // Clears the accuracy error of the phase sensor's running average.
    void ResetPhiSensorError();
    // The scales of the reference and the test channel of the last block.
    struct TChannelScales {
        double Ref = 0, Test = 0;
    };
    TChannelScales ChannelScales() const;
    // The valid values of the scaled block, and a copy of it and of the extracted channels
    // (taken together, under the working record's lock).
    int32_t ScaledBlockValids() const;
    struct TBlockCopy {
        std::unique_ptr<jx::signal::TUIDoubleData> Scaled; // null without data
        jx::signal::TChannelDataArray Raw;                 // null entries without data
    };
    TBlockCopy CopyBlock(bool AScaled, bool ARaw) const;
    // The working record's dissipation-factor average: copied into each of ATo (nothing
    // without one), and its depth (1 without one).
    void AssignTgAverage(std::initializer_list<jx::signal::TRunningAverage*> ATo) const;
    int TgAverageDepth() const;
    // The calibration page's averaging and cable settings: the running average of the
    // connection family in use (UST or GST), or with AMixed the mixed-frequency record's
    // phase average, its switch, and the coating of the input cables.
    struct TAveragingSetup {
        bool EnableAveraging = true;
        double Deep = 0, ClearRange = 0, MinStdDev = 0, MinAccCount = 0;
        static constexpr int Cables = 5;
        jx::signal::TCableParams Cable[Cables];
    };
    TAveragingSetup AveragingSetup(bool AMixed) const;
    // Takes the edited setup (the depth at least 1, the cables' coating only) and sets the
    // averaging parameters again.
    void SetAveragingSetup(bool AMixed, const TAveragingSetup& ASetup);
    // The phase average the calibration page's line shows: the mixed-frequency record's with
    // AMixed, else the working record's (false without one).
    struct TPhaseAverageInfo {
        int32_t Count = 0;
        double LastVal = 0, MeanVal = 0, StdDev = 0;
        bool Accuracy = false;
        int32_t MixedCount = 0;
    };
    bool PhaseAverageInfo(bool AMixed, TPhaseAverageInfo& AInfo) const;

private:
    // The module's cycle code, its view for the catalogue and the tests' seam reach the
    // records themselves.
    friend class TFWGlobal;
    friend class TProcessingCycle;
    friend class TFWCatalogueHost;
    friend class TResultsRecordsTestSeam;
    const IResultsRecordsHost& H;
    std::unique_ptr<jx::signal::TJXResultsExt> FWorking, FMixed, FReader;
    // The working record's temperature correction as SetTemperatureCorrection left it (a new
    // record starts at 1).
    std::atomic<double> FTemperatureCorrection{1.0};
};

} // namespace jx::instrument
