#pragma once
// IJXSignalSource: what the live signal views (value displays, scope, result
// log, signal analysis) need from the instrument data module. Everything a
// view draws is a copy taken under the owner's lock: the last block under the
// working record's lock (the processing cycle fills it there), the reader
// copy's and the working record's values under their own locks. The program's
// adapter over TFWGlobal implements it; tests give a fake. The views join
// and notify the pages through its bus operations (IPageBus).
#include "signal/CalcTypes.h"
#include "signal/MeasValues.h"
#include "signal/UIData.h"
#include "signal/UIDoubleData.h"
#include "views/PageBus.h"

#include <QString>
#include <memory>

namespace jx::document {
class TQVXML;
}

namespace jx::views {

// The last block: the scaled four channels (with their trigger position) and
// the extracted raw channels.
struct TSignalBlock {
    std::unique_ptr<jx::signal::TUIDoubleData> Scaled; // null without data
    jx::signal::TChannelDataArray Raw;                 // null entries without data
};

// The calculator's inside signals of the working record.
struct TFilterSignals {
    std::unique_ptr<jx::signal::TDoubleData> CosU1, SinU1, CosI1, SinI1, CosU, SinU, CosI, SinI, DatIC, DatUR, DatIR,
        Phases, ResU, ResI, FullResU, FullResI;
    double PhiSensor = 0, MixedPhiSensor = 0, Frequency = 0, URef = 0, MUTest = 0, UTest = 0;
    int NrOfValids = 0, MixedCount = 0;
    // Running averages: the phi-sensor angle's mean, deviation and count, the
    // mixed-frequency angle's mean and deviation (radians, as averaged).
    double RunAvgValue = 0, RunAvgStdDev = 0, RunAvgMixed = 0, RunAvgMixedStdDev = 0;
    int RunAvgCount = 0;
};

// Display hints of a measured value.
struct TMeasText {
    QString Text;
    int FontSize = 0;
    int InvFigure = 0;
};

enum TSignalOpMode { somMeasure = 0, somOther = 1 };
enum TSignalCalMode { scmOff = 0, scmIntern = 1, scmExtern = 2 };

class IJXSignalSource : public IPageBus {
public:
    virtual ~IJXSignalSource() = default;

    // ---- copies
    // The parts asked for: the scaled channels, the raw channels, or both.
    virtual TSignalBlock CopyBlock(bool AScaled = true, bool ARaw = true) = 0;
    virtual jx::signal::RJXgDResults ReaderValues() = 0;
    virtual jx::signal::RJXgDResults WorkingValues() = 0;
    virtual TFilterSignals CopyFilterSignals() = 0;

    // ---- catalogue
    virtual int CatalogCount() const = 0;
    virtual QString CatalogCaption(int AIndex) const = 0;
    // The kind of the entry (-1 for a separator without item).
    virtual int CatalogKind(int AIndex) const = 0;
    virtual QString CatalogUnit(int AIndex) const = 0;
    // The display text of a value formatted as the kind.
    virtual QString FormatValue(jx::signal::TMeasValues AKind, double AValue) = 0;
    // The display text of the reader copy's value of the kind, with its hints.
    virtual TMeasText GetMeasValue(jx::signal::TMeasValues AKind) = 0;
    virtual int MeasUEffIdx() const = 0;
    virtual int MeasIEffIdx() const = 0;

    // ---- state
    virtual bool IsOverflow() = 0;
    virtual bool IsMeasuringAccurate() const = 0;
    virtual bool DataValid() = 0;
    virtual bool NoSignal() const = 0;
    virtual bool IsMeasuringStopped() const = 0;
    virtual void SetMeasuringStopped(bool AValue) = 0;
    virtual bool IsSimulation() const = 0;
    virtual bool IsExpert() const = 0;
    virtual bool IsZavra() const = 0;
    virtual int JXModel() const = 0;
    virtual TSignalOpMode OpMode() const = 0;
    virtual TSignalCalMode CalibrationMode() const = 0;
    virtual bool CurrentRegulation() const = 0;
    virtual QString ModelName() const = 0;

    // ---- sensors and limits
    virtual double RefShunt() const = 0;
    virtual double RefGain() const = 0;
    virtual double TestShunt() const = 0;
    virtual double TestGain() const = 0;
    // The gains the calculator divides the scaled samples by: ADC counts per
    // sensor volt of the input's range in use (gain stages and ADC included).
    virtual double RefCountsPerVolt() const = 0;
    virtual double TestCountsPerVolt() const = 0;
    // Scale factors of the working record (ADC value to sensor volts).
    virtual double RefScale() = 0;
    virtual double TestScale() = 0;
    virtual double GetCn() const = 0;
    virtual double ADCMaxVolt() const = 0;
    virtual double MinFrequency() const = 0;
    virtual double MaxFrequency() const = 0;
    virtual QString IIRFilterName() const = 0;

    // ---- actions
    virtual bool SaveRawData() = 0;
    // Loads a raw-data recording (with its ".cfg" companion) and calculates it;
    // false when the file does not read (nothing changed then).
    virtual bool LoadRawData(const QString& AFileName) = 0;
    // Empty when a recording may be loaded now, else the reason why not.
    virtual QString RawDataLoadRefusal() const { return {}; }
    virtual bool EnableAutoRange() const = 0;
    virtual void SetEnableAutoRange(bool A) = 0;
    virtual void ResetAverages() = 0;
    virtual void SettingsChanged(bool AStore, int ACode) = 0;
    // Reads the IIR matrix file into the working record (replaced under its
    // lock); false when it does not read.
    virtual bool LoadIIRMatrix(const QString& AFileName) = 0;
    virtual bool HasRawData() const = 0;
    // A loaded recording is calculated in place of the live signal.
    virtual bool IsReplayingRawData() const { return false; }

    // ---- where things live
    virtual QString CFGFileName() const = 0;
    virtual QString ProgramFolder() const = 0;
    virtual jx::document::TQVXML* Document() = 0;
    // Default name of a new, unnamed test document.
    virtual QString DefaultDocName() const = 0;
};

} // namespace jx::views
