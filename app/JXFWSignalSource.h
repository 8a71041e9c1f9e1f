/*
 * Connects the live signal views to the data module TFWGlobal. Most members are one-line forwards
 * to its parts, such as the records, the catalogue, the cycle and the ranging, so an answer is
 * fetched at the time of the call and not cached here. Work that needs copying, a null check or a
 * condition is in the source file. Two things are supplied after construction: the
 * IsSequenceRunning callback and the test document. The base class TJXFWPageBus receives the same
 * data module.
 */
#pragma once
// The live views' access to the instrument data module. The last block is
// copied under the working record's lock, under which the processing cycle
// fills the scaled and extracted data; values come from the records' own locks.
#include "app/JXFWPageBus.h"
#include "instrument/FWGlobal.h"
#include "instrument/RawDataStore.h"
#include "instrument/ValueCatalogue.h"
#include "views/SignalSource.h"

#include <functional>

namespace jx::app {

class TJXFWSignalSource : public TJXFWPageBus<jx::views::IJXSignalSource> {
public:
    // The module is kept by reference in FW, so it must outlive this object.
    explicit TJXFWSignalSource(jx::instrument::TFWGlobal& AFW) : TJXFWPageBus(AFW), FW(AFW) {}
    jx::instrument::TFWGlobal& FW;

    jx::views::TSignalBlock CopyBlock(bool AScaled = true, bool ARaw = true) override;
    jx::signal::RJXgDResults ReaderValues() override;
    jx::signal::RJXgDResults WorkingValues() override;
    jx::views::TFilterSignals CopyFilterSignals() override;

    int CatalogCount() const override { return FW.Catalogue().Count(); }
    QString CatalogCaption(int i) const override { return FW.Catalogue().Caption(i); }
    int CatalogKind(int i) const override;
    QString CatalogUnit(int i) const override;
    // The arguments change places on the way: the interface passes kind then value, the catalogue
    // takes value then kind.
    QString FormatValue(jx::signal::TMeasValues AKind, double AValue) override { return FW.Catalogue().FormatValue(AValue, AKind); }
    jx::views::TMeasText GetMeasValue(jx::signal::TMeasValues AKind) override;
    int MeasUEffIdx() const override { return FW.Catalogue().UEffIdx(); }
    int MeasIEffIdx() const override { return FW.Catalogue().IEffIdx(); }

    bool IsOverflow() override { return FW.IsOverflow(); }
    bool IsMeasuringAccurate() const override { return FW.IsMeasuringAccurate(); }
    bool DataValid() override { return FW.DataValid(); }
    bool NoSignal() const override { return FW.Processing().NoSignal(); }
    bool IsMeasuringStopped() const override { return FW.Cycle().IsMeasuringStopped(); }
    // Changes go through the data module itself, although the state is read from its cycle;
    // SetEnableAutoRange and EnableAutoRange are split in the same way.
    void SetMeasuringStopped(bool A) override { FW.SetIsMeasuringStopped(A); }
    bool IsSimulation() const override { return FW.Sim().Simulation(); }
    bool IsExpert() const override { return FW.Main().UserMode() == jx::instrument::usrExpert; }
    bool IsZavra() const override { return FW.IsZavra(); }
    int JXModel() const override { return FW.Config().JXModel(); }
    jx::views::TSignalOpMode OpMode() const override;
    // Converted by number, not by name: both enumerations must give a calibration mode the same
    // value. A mode added to one has to be added to the other at the same position.
    jx::views::TSignalCalMode CalibrationMode() const override { return jx::views::TSignalCalMode(FW.Main().CalibrationMode()); }
    bool CurrentRegulation() const override { return FW.Source().RegulationMode() == jx::instrument::rmCurrent; }
    QString ModelName() const override { return FW.ModelName(); }

    // In this group, true selects the reference input and false the test input. Each call fetches
    // the input state anew, so a shunt and a gain read one after the other need not come from the
    // same moment.
    double RefShunt() const override { return FW.PageOps().PageInputState(true).ActShunt; }
    double RefGain() const override { return FW.PageOps().PageInputState(true).ActGain; }
    double TestShunt() const override { return FW.PageOps().PageInputState(false).ActShunt; }
    double TestGain() const override { return FW.PageOps().PageInputState(false).ActGain; }
    double RefCountsPerVolt() const override { return FW.PageOps().PageInputState(true).CountsPerVolt; }
    double TestCountsPerVolt() const override { return FW.PageOps().PageInputState(false).CountsPerVolt; }
    double RefScale() override;
    double TestScale() override;
    double GetCn() const override { return FW.GetCn(); }
    double ADCMaxVolt() const override { return FW.ADCMaxVolt(); }
    double MinFrequency() const override { return FW.Main().MinFrequency(); }
    double MaxFrequency() const override { return FW.Main().MaxFrequency(); }
    QString IIRFilterName() const override { return FW.IIRFilterName(); }

    bool SaveRawData() override { return FW.RawStore().Save(); }
    bool LoadRawData(const QString& AFileName) override;
    QString RawDataLoadRefusal() const override;
    // Set by the main window: a loaded block would replace the signal a
    // running sequence waits on.
    std::function<bool()> IsSequenceRunning;
    bool EnableAutoRange() const override { return FW.Range().EnableAutoRange(); }
    void SetEnableAutoRange(bool A) override { FW.SetEnableAutoRange(A); }
    void ResetAverages() override { FW.ResetAverages(); }
    // The code is cut to 16 bits: 65535 passes unchanged, 65537 arrives as 1 and -1 as 65535.
    // Codes must therefore lie within 0 to 65535.
    void SettingsChanged(bool AStore, int ACode) override { FW.SettingsChanged(AStore, uint16_t(ACode)); }
    bool LoadIIRMatrix(const QString& AFileName) override;
    // The cycle has made its raw block (or a recording was loaded).
    bool HasRawData() const override { return FW.Cycle().RawData() != nullptr; }
    // Separate from HasRawData, which is also true for a block that the cycle measured itself.
    bool IsReplayingRawData() const override { return FW.RawStore().IsReplaying(); }

    QString CFGFileName() const override;
    QString ProgramFolder() const override { return FW.ProgramFolder(); }
    // Null until SetDocument has been called, so callers must check the result.
    jx::document::TQVXML* Document() override { return FDocument; }
    // The open test document (the program's; none until it hands one over).
    void SetDocument(jx::document::TQVXML* ADocument) { FDocument = ADocument; }
    QString DefaultDocName() const override;

private:
    // Not owned and never deleted here.
    jx::document::TQVXML* FDocument = nullptr;
};

} // namespace jx::app
