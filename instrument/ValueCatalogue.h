#pragma once
// The measured-value catalogue: the captions the lists, displays and documents name the
// values by, each with its formatting, and the display query that turns a value of the
// shown results record into its text. The list belongs to the main thread; the display
// query runs there and in the remote server's thread, takes the shown record's lock for
// the time it reads it and keeps its per-kind display state in atomics. It sees the data
// module only through ICatalogueHost.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <QChar>
#include <QString>
#include <QStringList>

#include "instrument/MeasItem.h"
#include "signal/CalcTypes.h"
#include "signal/JXResultsExt.h"
#include "signal/MeasValues.h"

namespace jx::instrument {

class TCurrentSensor;

// One caption of the catalogue with its entry (no item for a separator).
struct TMeasListEntry {
    QString Caption;
    std::unique_ptr<TMeasItem> Item;
};

using TOnGetMeasValue = std::function<void(QString& ACaption, jx::signal::TMeasValues AMeasVal, int& FontSize,
                                           int& InvFigure)>;

// What the catalogue reads of the data module.
class ICatalogueHost {
public:
    virtual ~ICatalogueHost() = default;
    // The model family (fixed once the model is detected) and the operator's views.
    virtual bool IsZavra() const = 0;
    virtual bool Is6085() const = 0;
    virtual bool Is6125() const = 0;
    virtual bool ExpertView() const = 0;  // the user mode is expert
    virtual bool InService() const = 0;   // the service page is active
    // The record the displays show (the mixed-frequency record while the extended averaging
    // runs outside the service page, else the reader copy), the reader copy itself, and the
    // working record's temperature correction (asked while the shown record's lock is held:
    // it takes no record's lock).
    virtual jx::signal::TJXResultsExt& ShownRecord() = 0;
    virtual const jx::signal::TJXResultsExt& ReaderCopy() const = 0;
    virtual double WorkingTemperatureCorrection() const = 0;
    // The judgement of a record's block as every reader takes it (under the record's lock).
    virtual jx::signal::TMeasState ReadMeasState(const jx::signal::TJXResultsExt& R) const = 0;
    // The unit steps its ranges now; the unit gives no value (no signal while it measures,
    // or its start-up has not finished outside simulation).
    virtual bool UnitRanging() const = 0;
    virtual bool UnitGivesNoValue() const = 0;
    virtual jx::signal::TConnection ActConnection() const = 0;
    virtual jx::signal::TCapSwitch NominalCapSwitch() const = 0;
    virtual const jx::signal::TCalcSettings& CalcSettings() const = 0;
    virtual const TCurrentSensor& RefSensor() const = 0;
    virtual const TCurrentSensor& TestSensor() const = 0;
    virtual double ADCFullScale() const = 0;
    virtual bool HasNoise() const = 0;
    virtual int NrOfValids() const = 0;  // of the scaled block
};

class TValueCatalogue {
public:
    explicit TValueCatalogue(ICatalogueHost& AHost) : FHost(AHost) {}
    TValueCatalogue(const TValueCatalogue&) = delete;
    TValueCatalogue& operator=(const TValueCatalogue&) = delete;

    // The catalogue of the model and user mode (captions in the current language).
    void Init();
    void Free();
    // The catalogue becomes the given captions (documents of the other model family name
    // their own columns); a caption the catalogue knows keeps its value format.
    void AssignCaptions(const QStringList& ACaptions);
    void AssignSpaceLess();

    int Count() const { return int(FEntries.size()); }
    QString Caption(int i) const { return FEntries[size_t(i)].Caption; }
    const TMeasItem* Item(int i) const { return FEntries[size_t(i)].Item.get(); }
    const std::vector<TMeasListEntry>& Entries() const { return FEntries; }
    // The positions of the test voltage's and the test current's entries (-1: none).
    int UEffIdx() const { return FUEffIdx; }
    int IEffIdx() const { return FIEffIdx; }
    // The entry of a caption, blanks and case ignored (-1: none).
    int IndexOf(const QString& MeasValTitle) const;
    // A value in the format of the caption's entry (ADefault: no such entry).
    QString ValueText(const QString& MeasValTitle, double r, const QString& ADefault = {}) const;

    // The display query: the text, font size and inverted figure of a value of the shown
    // record, as the block's judgement allows; returns the number shown.
    double DisplayValue(QString& ACaption, jx::signal::TMeasValues AMeasVal, int& FontSize, int& InvFigure);
    // A given value in its kind's display format.
    QString FormatValue(double Value, jx::signal::TMeasValues AMeasVal);
    QString ShowVal(double Value, double Resolution, double MinValue, const QString& SUnit, bool& IsUpper) const;
    QString ShowCurr(double Value, int& FontSize, bool& IsUpper) const;
    QString ShowVolt(double Value, int& FontSize, bool& IsUpper, double MinVal) const;
    QString ShowCap(double Value, const QString& SUnit, int& FontSize, bool& IsUpper) const;
    QString ShowPwr(double Value, const QString& SUnit, int& FontSize, bool& IsUpper) const;
    QString ShowTg(double Value, const QString& SUnit, int& FontSize) const;
    // The growing row of squares shown for a value still being averaged (any thread).
    static QString ExtAccuracyLabel();

    void SetOnGetMeasValue(TOnGetMeasValue Value) { FOnGetMeasValue = std::move(Value); }
    QChar DecimalSeparator() const { return FDecimalSeparator; }
    void SetDecimalSeparator(QChar Value) { FDecimalSeparator = Value; }

private:
    ICatalogueHost& FHost;
    std::vector<TMeasListEntry> FEntries;
    QStringList FSpaceLess; // the captions without blanks, as IndexOf compares them
    int FUEffIdx = -1, FIEffIdx = -1;
    // Per kind: the hysteresis state of its SI prefix, kept from one display to the next
    // (atomics: the remote server's thread displays values too).
    std::array<std::atomic<bool>, jx::signal::MeasValuesCount> FUpper{};
    TOnGetMeasValue FOnGetMeasValue;
    QChar FDecimalSeparator = u'.';
};

} // namespace jx::instrument
