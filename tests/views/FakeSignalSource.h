/*
 * Serves the signal source interface from plain public fields, so a test sets a field and the
 * window under test reads it through the matching getter. SetBlock generates the scaled block and
 * the raw channels from the same sines and puts both in place under Lock, while CopyBlock takes
 * its copies under the same lock. Requests to load, save or reset touch no file or device: they
 * are counted or recorded and return a result the test can preset. The filter signals are
 * generated anew on each call and do not depend on the block.
 */
#pragma once
// A signal source for the live views' tests: a small catalogue, a settable
// block of synthetic sines, result records and flags. Files go to a folder
// the test gives.
#include "views/SignalSource.h"

#include "tests/support/PagesOnList.h"

#include <QString>
#include <cmath>
#include <mutex>
#include <vector>

namespace jx::testviews {

using namespace jx::signal;

// One row of the catalogue. Unit is empty for values without a dimension and for separators.
struct TFakeEntry {
    QString Caption;
    int Kind; // -1: separator
    QString Unit;
};

// The order matters: MeasUEffIdx and MeasIEffIdx return the fixed positions 2 and 3, which are "U"
// and "I" here. The separator takes a position of its own, so "f" is number 5.
inline std::vector<TFakeEntry> DefaultCatalog()
{
    return {{"tan delta", rlTgDelta, ""}, {"Cx", rlTestCapPar, "F"}, {"U", rlUEff, "V"},
            {"I", rlIEffTest, "A"},       {"", -1, ""},               {"f", rlFrequency, "Hz"},
            {"PF %", rlPowerFactPC, "%"},  {"Index", rlIndex, ""},     {"Formula", rlFormula, ""},
            {"Default", rlDefault, ""}};
}

// Fills a channel with A sin(2 pi f t + Phase) plus harmonics (amplitude ratio, order).
inline void FillSine(TDoubleData& D, int N, double A, double F, double Phase = 0,
                     std::vector<std::pair<int, double>> Harmonics = {}, double Rate = 48000)
{
    D.SetNrOfValues(N);
    D.DeltaX = 1.0 / Rate;
    // Samples are numbered from 1, and sample 1 is at time 0. At 48000 per second a 50 Hz period
    // has 960 samples, so sample 961 starts the second one.
    for (int i = 1; i <= N; ++i) {
        const double t = (i - 1) / Rate;
        double V = A * std::sin(2 * M_PI * F * t + Phase);
        // Each pair holds the order first and then the ratio: {3, 0.1} with A = 1000 and F = 50
        // adds a sine of 100 at 150 Hz. Phase is added unchanged, not multiplied by the order.
        for (auto [n, r] : Harmonics)
            V += A * r * std::sin(2 * M_PI * F * n * t + Phase);
        D.SetValue(i, V);
    }
    D.NrOfValids = N;
}

class TFakeSignalSource : public jx::testsupport::TPagesOnList<jx::views::IJXSignalSource> {
public:
    // The body runs after all members have been initialised, so Lock and Raw can be used although
    // they are declared further down.
    TFakeSignalSource() { SetBlock(9600, 1000, 50); }

    std::vector<TFakeEntry> Catalog = DefaultCatalog();
    // Two separate sets of results. Changing one leaves the other alone, so a test must fill the
    // one its window reads.
    RJXgDResults Reader, Working;
    bool Overflow = false, Accurate = false, Valid = true, NoSig = false, Stopped = false, Sim = true,
         Expert = false, Zavra = false, CurrentReg = false, AutoRange = true, RawDataExists = true;
    int Model = 6105;
    int Copies = 0; // blocks copied (CopyBlock)
    jx::views::TSignalOpMode Mode = jx::views::somMeasure;
    jx::views::TSignalCalMode CalMode = jx::views::scmOff;
    double RShunt = 10, RGain = 1, TShunt = 100, TGain = 2, RScale = 1, TScale = 1, Cn = 100e-12, ADCMax = 10;
    // ADC counts per sensor volt: not the stage gains above, as on the unit.
    double RCounts = 100, TCounts = 400;
    // The frequency limits handed to the window; a working frequency of 2000, for example, lies
    // above them.
    double MinF = 5, MaxF = 1000;
    QString IIRName = QStringLiteral("IIR 0.153 Hz"), Folder, CfgFile, DocName = QStringLiteral("JX6105a");
    QStringList Loaded;                  // raw-data files asked for
    bool LoadResult = true;
    int SettingsChangedCalls = 0, ResetAveragesCalls = 0, SaveRawDataCalls = 0;
    // Not owned: the class never deletes it, so a test that sets it must keep the document alive
    // as long as it is used here.
    jx::document::TQVXML* Doc = nullptr;
    std::mutex Lock; // the owner's lock of the block (a second thread writes it)
    std::unique_ptr<TUIDoubleData> Block;
    TChannelDataArray Raw;

    // A block of N samples: channel 0 with amplitude A, channel 1 with A / 2 shifted
    // by 90 degrees, mains and amplifier small; trigger at sample 1.
    void SetBlock(int N, double A, double F, std::vector<std::pair<int, double>> H = {})
    {
        // Built completely before the lock is taken, so a reader in another thread is held up only
        // for the two moves at the end.
        auto B = std::make_unique<TUIDoubleData>(N, true);
        FillSine(*B->UData, N, A, F, 0, H);
        FillSine(*B->IData, N, A / 2, F, M_PI / 2, H);
        // Mains and amplifier get no harmonics, so H affects only the first two channels. With A =
        // 1000 the four amplitudes are 1000, 500, 100 and 200.
        FillSine(*B->MainsData, N, A / 10, F);
        FillSine(*B->AmpData, N, A / 5, F);
        B->UData->TrgPos = 1;
        TChannelDataArray R;
        for (int c = 0; c < 4; ++c) {
            R[size_t(c)] = std::make_unique<TChannelData>(N);
            const TDoubleData* S = B->Channel(TUIChannel(c));
            // The conversion to an integer drops the fraction: for A = 1000 and 50 Hz, sample 2 is
            // about 6.545 scaled and 6 raw. Raw and scaled data therefore agree only to within one
            // count.
            for (int i = 1; i <= N; ++i)
                R[size_t(c)]->SetValue(i, int32_t(S->GetValue(i)));
            R[size_t(c)]->TrgPos = 1;
            R[size_t(c)]->DeltaX = 1.0L / 48000;
        }
        // One lock covers both moves, so a reader cannot get the new scaled block together with
        // the old raw channels.
        std::lock_guard<std::mutex> G(Lock);
        Block = std::move(B);
        Raw = std::move(R);
    }

    jx::views::TSignalBlock CopyBlock(bool AScaled = true, bool ARaw = true) override
    {
        std::lock_guard<std::mutex> G(Lock);
        // Counts calls, including those that return an empty result because there is no block or
        // neither part was asked for.
        ++Copies;
        jx::views::TSignalBlock B;
        if (Block && AScaled)
            B.Scaled = TUIDoubleData::CreateCopyOfUIData(*Block);
        // The loop condition includes ARaw, so without it no raw channel is copied and the entries
        // stay empty.
        for (int c = 0; c < 4 && ARaw; ++c)
            if (Raw[size_t(c)]) {
                B.Raw[size_t(c)] = std::make_unique<TChannelData>(0);
                B.Raw[size_t(c)]->Assign(*Raw[size_t(c)]);
            }
        return B;
    }
    // The returned copy is made before the guard is released. A test that changes Reader or
    // Working while another thread reads them must take Lock itself.
    RJXgDResults ReaderValues() override { std::lock_guard<std::mutex> G(Lock); return Reader; }
    RJXgDResults WorkingValues() override { std::lock_guard<std::mutex> G(Lock); return Working; }
    jx::views::TFilterSignals CopyFilterSignals() override
    {
        jx::views::TFilterSignals S;
        S.CosU1 = std::make_unique<TDoubleData>(0, true);
        FillSine(*S.CosU1, 100, 1, 50);
        S.CosI1 = std::make_unique<TDoubleData>(0, true);
        // The current is 0.1 radians ahead of the voltage, so the two signals can be told apart
        // and a phase between them is not zero.
        FillSine(*S.CosI1, 100, 1, 50, 0.1);
        S.ResU = std::make_unique<TDoubleData>(0, true);
        FillSine(*S.ResU, 100, 2, 50);
        S.ResI = std::make_unique<TDoubleData>(0, true);
        FillSine(*S.ResI, 100, 2, 50);
        S.Frequency = 50;
        // Set independently of the 100 samples in each series, so the two numbers must not be
        // expected to match.
        S.NrOfValids = 12;
        return S;
    }

    int CatalogCount() const override { return int(Catalog.size()); }
    // The index is not checked here or in the two getters below, so callers must stay within 0 and
    // CatalogCount() - 1.
    QString CatalogCaption(int i) const override { return Catalog[size_t(i)].Caption; }
    int CatalogKind(int i) const override { return Catalog[size_t(i)].Kind; }
    QString CatalogUnit(int i) const override { return Catalog[size_t(i)].Unit; }
    QString FormatValue(TMeasValues K, double V) override
    {
        // The number of the kind is part of the text, so a test can see which kind was formatted
        // and not just the value. Six significant digits are kept: 1234567 becomes 1.23457e+06.
        return QString::number(V, 'g', 6) + QStringLiteral(" k%1").arg(int(K));
    }
    jx::views::TMeasText GetMeasValue(TMeasValues K) override
    {
        ++MeasValueCalls;
        // The text has blanks at both ends and an ampersand, which Qt can take as a shortcut mark
        // in labels and buttons. A view has to deal with both to show it as it is.
        return {QStringLiteral(" 1.234 & %1 ").arg(int(K)), 24, 2};
    }
    int MeasValueCalls = 0;
    int MeasUEffIdx() const override { return 2; }
    int MeasIEffIdx() const override { return 3; }

    bool IsOverflow() override { return Overflow; }
    bool IsMeasuringAccurate() const override { return Accurate; }
    bool DataValid() override { return Valid; }
    bool NoSignal() const override { return NoSig; }
    bool IsMeasuringStopped() const override { return Stopped; }
    void SetMeasuringStopped(bool A) override { Stopped = A; }
    bool IsSimulation() const override { return Sim; }
    bool IsExpert() const override { return Expert; }
    bool IsZavra() const override { return Zavra; }
    int JXModel() const override { return Model; }
    jx::views::TSignalOpMode OpMode() const override { return Mode; }
    jx::views::TSignalCalMode CalibrationMode() const override { return CalMode; }
    bool CurrentRegulation() const override { return CurrentReg; }
    QString ModelName() const override { return QStringLiteral("JX6105a"); }

    double RefShunt() const override { return RShunt; }
    double RefGain() const override { return RGain; }
    double TestShunt() const override { return TShunt; }
    double TestGain() const override { return TGain; }
    double RefCountsPerVolt() const override { return RCounts; }
    double TestCountsPerVolt() const override { return TCounts; }
    double RefScale() override { return RScale; }
    double TestScale() override { return TScale; }
    double GetCn() const override { return Cn; }
    double ADCMaxVolt() const override { return ADCMax; }
    double MinFrequency() const override { return MinF; }
    double MaxFrequency() const override { return MaxF; }
    QString IIRFilterName() const override { return IIRName; }

    bool SaveRawData() override { ++SaveRawDataCalls; return true; }
    // The name is recorded even if loading is set to fail, but only a successful load switches the
    // automatic range off.
    bool LoadRawData(const QString& F) override { Loaded << F; if (LoadResult) AutoRange = false; return LoadResult; }
    bool EnableAutoRange() const override { return AutoRange; }
    void SetEnableAutoRange(bool A) override { AutoRange = A; }
    void ResetAverages() override { ++ResetAveragesCalls; }
    void SettingsChanged(bool, int) override { ++SettingsChangedCalls; }
    // The path is noted before the preset result is returned, so a test can check where the matrix
    // was looked for in the failing case too.
    bool LoadIIRMatrix(const QString& F) override { IIRAsked << F; return IIRResult; }
    QStringList IIRAsked;
    bool IIRResult = true;
    bool HasRawData() const override { return RawDataExists; }

    QString CFGFileName() const override { return CfgFile; }
    QString ProgramFolder() const override { return Folder; }
    jx::document::TQVXML* Document() override { return Doc; }
    QString DefaultDocName() const override { return DocName; }
};

} // namespace jx::testviews
