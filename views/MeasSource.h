#pragma once
// What the measurement lists and pages need from the instrument data module:
// the measured-value catalogue and the display texts of the reader copy.
// The instrument data module's adapter implements it; tests give their own.
#include <QString>
#include <QStringList>
#include <complex>
#include <cstdint>

namespace jx::document {
class TQVXML;
}

namespace jx::views {

// Strip-printer modes of the instrument settings.
enum TLinePrinterMode { lpOff = 0, lpManual = 1, lpAlways = 2 };

// Instrument values written into the test conditions of a series.
struct TMeasListInfo {
    double FreqCorrection = 1.0;       // frequency-correction factor of the working record
    bool StrayCalcWithParams = false;  // stray-capacitance correction on
    std::complex<double> StrayY;       // stray admittance
    bool CT_XEnable = false;           // current comparator enabled
    double CT_XRatioHgh = 1, CT_XRatioLow = 1;
    int CCMeasuringMode = 0;           // ccConfA .. ccConfD
};

class IJXMeasSource {
public:
    virtual ~IJXMeasSource() = default;

    // Measured-value catalogue: captions in catalogue order.
    virtual int CatalogCount() const = 0;
    virtual QString CatalogCaption(int AIndex) const = 0;
    // True when the entry at AIndex is the formula column.
    virtual bool CatalogIsFormula(int AIndex) const = 0;
    // Position of the entry whose caption equals ACaption (blanks ignored), -1 if none.
    virtual int GetMeasValueIdx(const QString& ACaption) const = 0;
    // Display text of the catalogue entry's value, read from the reader copy
    // under its lock (" -- " when unavailable).
    virtual QString GetMeasValueText(int AIndex) const = 0;
    // Display text of the test connection.
    virtual QString GetConnectionText() const = 0;

    virtual bool IsZavra() const = 0;
    virtual bool IsSimulation() const = 0;
    virtual bool GetMeasuringStopped() const = 0;
    virtual void SetMeasuringStopped(bool AValue) = 0;
    virtual TLinePrinterMode GetLinePrinterMode() const { return lpOff; }
    // The strip printer: one is connected and can print (none: nothing is
    // printed); it reports paper end; a text line with its character-size
    // code; its low-power mode; a 1-bit PCX picture, not
    // inverted (false with the reason in AWhy when it was not printed); a
    // pause of its output of AMs milliseconds after what is queued.
    virtual bool HasActiveLinePrinter() const { return false; }
    virtual bool LinePrinterPaperEnd() const { return false; }
    virtual void LinePrintLn(const QString& /*AText*/, uint8_t /*ASize*/) {}
    virtual void LinePrintLowPowerMode() {}
    virtual bool LinePrintPicture(const QString& /*AFileName*/, QString* /*AWhy*/) { return false; }
    virtual void LinePrintPause(int /*AMs*/) {}
    // The identity the strip printer's header shows, the picture printed on
    // top and the print label of a catalogue caption (any case; empty when
    // the entry has none).
    virtual int PrintModelCode() const { return 0; }
    virtual QString PrintSerialNr() const { return {}; }
    virtual QString PrintLogoFile() const { return {}; }
    virtual QString PrintLabelOf(const QString& /*Caption*/) const { return {}; }
    virtual TMeasListInfo GetMeasListInfo() const { return {}; }
    // On-screen input (the touch-screen user interface): texts are edited
    // on the on-screen keyboard.
    virtual bool OnScreenInput() const { return false; }
    // Documents of the other model family name their columns themselves:
    // the catalogue becomes the grid's header texts, in column order.
    virtual void AssignCatalogCaptions(const QStringList& /*Captions*/) {}

    // What the analysis views need besides: announcing a settings change
    // (stored with AStore), the model name for dialog captions, the folders
    // of the test documents (DataFolder), the document root and the
    // configuration, and the open test document.
    virtual void SettingsChanged(bool /*AStore*/, int /*ACode*/) {}
    virtual QString ModelName() const { return QString(); }
    virtual QString DataFolder() const { return QString(); }
    virtual QString DocumentRootFolder() const { return QString(); }
    virtual QString ConfigFolder() const { return QString(); }
    virtual jx::document::TQVXML* Document() { return nullptr; }
};

} // namespace jx::views
