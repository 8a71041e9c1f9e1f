/*
 * Logs measurement results in a ring of records and shows statistics, axis choices and file
 * commands for them. A new-results message reaches HandleMessage, which restores the saved axes
 * the first time and hands the reader's values to AddNewResults; that stores a reduced record and,
 * while the frame is visible, refreshes chart and labels. Quantities are worked out on reading,
 * through one table of getters, so a newly chosen axis also applies to records already stored. The
 * pop-up selector reports a choice to SelectItem, which saves it and redraws an existing chart.
 */
#include "views/JXLogFrames.h"

#include "foundation/JXConsts.h"
#include "foundation/MathTools.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/UiServices.h"
#include "platform/MessageIds.h"
#include "platform/ui/ProgramFont.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <cfloat>
#include <cmath>

namespace jx::views {

using namespace jx::signal;

// Gives a range whose ends practically coincide a small width by moving both bounds outwards, so
// that a chart axis does not collapse. A span above 1e-15 stays as it is.
void WidenEmptyRange(double& AMin, double& AMax)
{
    if (std::fabs(AMax - AMin) > 1e-15)
        return;
    double D = 1e-15;
    // Where 1e-15 is below the resolution of the value, widen relative to it.
    const double V = std::max(std::fabs(AMin), std::fabs(AMax));
    // Near 50 neighbouring doubles lie about 7e-15 apart, so adding 1e-15 changes nothing; D then
    // becomes 5e-11 and the range 1e-10 wide.
    if (AMax + D == AMax || AMin - D == AMin)
        D = V * 1e-12;
    AMax += D;
    AMin -= D;
}

namespace {

constexpr double RadToDeg = 180.0 / M_PI;
// Finite result for rlQF and rlQFAt20 when TgDelta is 0, where the division would give infinity.
constexpr double NoQF = 999990000000.0;

// Turns a tangent into the sine of the same angle and keeps its sign: 0.75 gives 0.75 / 1.25 =
// 0.6.
double PF(double X) { return X / std::sqrt(X * X + 1); }
// Division by the temperature-correction factor; no correction when it is 0.
double At20(double X, double K) { return K == 0 ? X : X / K; }

// The value of every kind, from a whole result record or from what the log
// keeps of one (the same fields under the same names).
template <class R> using TGetter = double (*)(const R& r, int Index);

// Returns the getter table for one record type, indexed by kind. It is built on the first call and
// then shared; a kind without an entry stays null, which KindValue reads as 0.
template <class R> const std::array<TGetter<R>, MeasValuesCount>& Getters()
{
    static const std::array<TGetter<R>, MeasValuesCount> G = [] {
        struct TKindValue {
            TMeasValues Kind;
            TGetter<R> Get;
        };
// The lambda captures nothing, which is what lets it convert to the plain function pointer
// TGetter. Expr can therefore use r but no outside variable.
#define F(K, Expr) {K, [](const R& r, int) -> double { return double(Expr); }}
        // Pairing kind and getter keeps this list independent of the enum's order. R is either the
        // full result or TLogRecord, so a field named here has to exist in both.
        const TKindValue KindValues[] = {
            F(rlTgDelta, r.TgDelta), F(rlTgDeltaAvg, r.AvgTgDelta), F(rlFrequency, r.Frequency), F(rlDeltaT, r.XOfs),
            F(rlXOfDeltaTCurves, r.XOfs), F(rlURefSensorPP, r.URefSensorPP), F(rlURefSensorRMS, r.URefSensorEff),
            F(rlURefSensor1st, r.URefSensorEff1st), F(rlUTestSensorPP, r.UTestSensorPP),
            F(rlUTestSensorRMS, r.UTestSensorEff), F(rlUTestSensor1st, r.UTestSensorEff1st), F(rlUEff, r.UEff),
            F(rlIEffRef, r.IRefEff), F(rlIEffTest, r.ITestEff), F(rlTestCapPar, r.TestCapPar),
            F(rlTestResPar, r.TestResPar), F(rlUMean, r.UMean), F(rlApparentPower, r.ApparentPower),
            F(rlActivePower, r.RealPower), F(rlReactivePower, r.ReactivePower), F(rlTestResSer, r.TestResSer),
            F(rlTestIndPar, r.TestIndPar), F(rlTestIndSer, r.TestIndSer), F(rlNoiseFreq, r.NoiseFreq[0]),
            F(rlNoisePhi, r.NoisePhi[0]), F(rlNoiseRatio, r.NoiseRatio[0]), F(rlInsulTemp, r.InsulationTemperature),
            F(rlRelHumidity, r.RelativeHumidity), F(rlAmbientTemp, r.AmbientTemperature), F(rlURefStart, r.URefStart),
            F(rlUTestStart, r.UTestStart), F(rlDSensorFreq, r.DSensorFreq), F(rlUDCRef, r.URefSensorDC),
            F(rlUDCTest, r.UTestSensorDC), F(rlFreqCorr, r.FrequencyCorrection), F(rlLamdaTgD, r.Lamda.TgDelta),
            F(rlLamdaPF, r.Lamda.PowerFactor), F(rlLamdaReactPwr, r.Lamda.ReactivePower),
            F(rlLamdaRealPwr, r.Lamda.RealPower), F(rlLamdaAppPwr, r.Lamda.ApparentPower), F(rlRefADCMax, r.RefADCMax),
            F(rlRefADCMin, r.RefADCMin), F(rlRefADCEff, r.RefADCEff), F(rlTestADCMax, r.TestADCMax),
            F(rlTestADCMin, r.TestADCMin), F(rlTestADCEff, r.TestADCEff), F(rlRatioErrorPC, r.RatioErrorPC),
            F(rlRatioErrorRCF, r.RatioCorrectionFactor), F(rlPhaseErrorCRad, r.PhaseErrorCRad), F(rlIPXabs, r.IPXAbs),
            F(rlIPXrel, r.IPXRel), F(rlISXabs, r.ISXAbs), F(rlISXrel, r.ISXRel), F(rlImagn, r.Imagn), F(rlIfe, r.Ife),
            F(rlAmpCurrentEff, r.AmpCurrentEff), F(rlMainsFrequency, r.MainsFrequency), F(rlNrOfValids, r.NrOfValids),
            // in degrees
            F(rlPhi, r.Phi * RadToDeg), F(rlPhiSensor, r.PhiSensor * RadToDeg), F(rlPhiSensorLF, r.PhiSensorLF * RadToDeg),
            F(rlPhiSensorHF, r.PhiSensorHF * RadToDeg), F(rlPhiSensorLP, r.PhiSensorLP * RadToDeg),
            F(rlMixedPhiSensor, r.MixedPhiSensor * RadToDeg), F(rlPhiSensorCorr, r.PhiSensorCorr * RadToDeg),
            // derived
            F(rlPowerFactor, PF(r.TgDelta)), F(rlTgDeltaAt20, At20(r.TgDelta, r.TemperatureCorrection)),
            F(rlPowerFactAt20, At20(PF(r.TgDelta), r.TemperatureCorrection)), F(rlTgDeltaPC, r.TgDelta * 100),
            F(rlPowerFactPC, PF(r.TgDelta) * 100), F(rlTgDeltaAt20PC, At20(r.TgDelta, r.TemperatureCorrection) * 100),
            F(rlPowerFactAt20PC, At20(PF(r.TgDelta), r.TemperatureCorrection) * 100),
            F(rlTgD20LF, At20(r.TgDelta, r.TemperatureCorrection) * r.FrequencyCorrection),
            F(rlPF20LF, At20(PF(r.TgDelta), r.TemperatureCorrection) * r.FrequencyCorrection),
            F(rlTgD20PCLF, At20(r.TgDelta, r.TemperatureCorrection) * r.FrequencyCorrection * 100),
            F(rlPF20PCLF, At20(PF(r.TgDelta), r.TemperatureCorrection) * r.FrequencyCorrection * 100),
            F(rlPwrAt2_5kV, r.UEff == 0 ? 0.0 : (2500 / r.UEff) * (2500 / r.UEff) * r.RealPower),
            F(rlPwrAt10kV, r.UEff == 0 ? 0.0 : (10000 / r.UEff) * (10000 / r.UEff) * r.RealPower),
            F(rlQF, r.TgDelta == 0 ? NoQF : 1 / r.TgDelta),
            F(rlQFAt20, r.TgDelta == 0 ? NoQF : r.TemperatureCorrection / r.TgDelta),
            F(rlURMSSqrt3, std::sqrt(3.0) * r.UEff), F(rlPhaseMinSec, std::fabs(r.Phi * RadToDeg)),
            {rlPhaseErrorMin,
             [](const R& r, int) {
                 // Leaves the seconds that remain after whole degrees and whole minutes, without
                 // sign: 1.2625 degrees has 15.75 minutes past the degree, and the 0.75 minute
                 // gives 45.
                 const double d = std::fabs(r.PhiSensor) * RadToDeg;
                 const double m = (d - std::floor(d)) * 60;
                 return (m - std::floor(m)) * 60;
             }},
            F(rlSensDiffUEff, r.URefSensorEff == 0 ? 0.0 : (1 - r.UTestSensorEff / r.URefSensorEff) * 1000000),
            F(rlSensDiffIEff, r.IRefEff == 0 ? 0.0 : (1 - r.ITestEff / r.IRefEff) * 1000000),
            {rlIndex, [](const R&, int Index) { return double(Index); }},
};
#undef F
        // The empty braces set the pointers to null, so kinds missing from the list above can be
        // recognised.
        std::array<TGetter<R>, MeasValuesCount> A{};
        for (const TKindValue& K : KindValues)
            A[K.Kind] = K.Get;
        return A;
    }();
    return G;
}

// Looks up the getter and applies it to the record. Kinds past the table's end or without a getter
// give 0; negative kinds have to be sorted out by the caller, as WriteToFile and SelectItem do.
template <class R> double KindValue(TMeasValues Kind, const R& Rec, int Index)
{
    if (int(Kind) >= MeasValuesCount)
        return 0;
    const TGetter<R> G = Getters<R>()[Kind];
    return G ? G(Rec, Index) : 0;
}

QChar ListSeparator()
{
    // The locale's list separator: ";" where the decimal separator is a comma.
    return QLocale().decimalPoint() == QStringLiteral(",") ? QLatin1Char(';') : QLatin1Char(',');
}

} // namespace

// ---- the log ---------------------------------------------------------------------------------

TLogRecord TLogRecord::From(const RJXgDResults& R)
{
    TLogRecord L{};
// Copies a field under its own name, converted to double. A field that a getter reads must be
// copied here as well: if it is left out the code still compiles, but the log shows the field's
// initial value instead of the measured one. Of the noise arrays, element 0 alone is kept, the one
// the getters read.
#define C(N) L.N = double(R.N);
    C(TgDelta) C(AvgTgDelta) C(Frequency) C(XOfs) C(URefSensorPP) C(URefSensorEff) C(URefSensorEff1st)
    C(UTestSensorPP) C(UTestSensorEff) C(UTestSensorEff1st) C(UEff) C(IRefEff) C(ITestEff) C(TestCapPar)
    C(TestResPar) C(UMean) C(ApparentPower) C(RealPower) C(ReactivePower) C(TestResSer) C(TestIndPar)
    C(TestIndSer) C(InsulationTemperature) C(RelativeHumidity) C(AmbientTemperature) C(URefStart) C(UTestStart)
    C(DSensorFreq) C(URefSensorDC) C(UTestSensorDC) C(FrequencyCorrection) C(TemperatureCorrection) C(RefADCMax)
    C(RefADCMin) C(RefADCEff) C(TestADCMax) C(TestADCMin) C(TestADCEff) C(RatioErrorPC) C(RatioCorrectionFactor)
    C(PhaseErrorCRad) C(IPXAbs) C(IPXRel) C(ISXAbs) C(ISXRel) C(Imagn) C(Ife) C(AmpCurrentEff) C(MainsFrequency)
    C(Phi) C(PhiSensor) C(PhiSensorLF) C(PhiSensorHF) C(PhiSensorLP) C(MixedPhiSensor) C(PhiSensorCorr)
    C(NoiseFreq[0]) C(NoiseRatio[0]) C(NoisePhi[0]) C(Lamda.TgDelta) C(Lamda.PowerFactor) C(Lamda.ReactivePower)
    C(Lamda.RealPower) C(Lamda.ApparentPower)
#undef C
    L.NrOfValids = R.NrOfValids;
    return L;
}

// Evaluates a kind directly from a full result, without the log. Index matters to rlIndex alone,
// which returns it as the value.
double ResultValue(TMeasValues Kind, const RJXgDResults& R, int Index)
{
    return KindValue(Kind, R, Index);
}

// A capacity below 1 is raised to 1, because the ring positions are taken modulo FMaxCount and 0
// would divide by zero.
TJXResultList::TJXResultList(int AMaxCount, IJXSignalSource* AList)
    : FMeasValList(AList), FMaxCount(std::max(AMaxCount, 1))
{
}

// Appends a record; once the ring is full, the newest takes the place of the oldest.
void TJXResultList::Add(const RJXgDResults& Result)
{
    const TLogRecord Res = TLogRecord::From(Result);
    if (FCount == FMaxCount) {
        // With room for 3 and A, B, C stored, D overwrites slot 0 and FStart becomes 1. Item(0) is
        // then B, and Item(2) finds D in slot (1 + 2) % 3 = 0. FCount stays at the maximum.
        FItems[size_t(FStart)] = Res;
        FStart = (FStart + 1) % FMaxCount;
        return;
    }
    // Until the ring is full its records start at 0: it grows with them, up
    // to the maximum at once, instead of holding the maximum from the start.
    if (size_t(FCount) == FItems.size()) {
        // For a maximum of 1000 the requested capacities run 16, 32, 64 and so on to 512, and then
        // 1000 instead of 1024.
        if (FItems.size() == FItems.capacity())
            FItems.reserve(std::min(size_t(FMaxCount), std::max<size_t>(16, FItems.capacity() * 2)));
        FItems.push_back(Res);
    } else {
        // After Clear the old slots still exist, so they are overwritten before the vector grows
        // again.
        FItems[size_t(FCount)] = Res;
    }
    ++FCount;
}

// Forgets the records but keeps their memory. FStart has to return to 0 because Add fills a ring
// that is not full from slot 0 and writes at FCount.
void TJXResultList::Clear()
{
    FStart = 0;
    FCount = 0;
}

// Index 0 is the oldest record and FCount - 1 the newest. The index is not checked here; GetValue
// does that before calling. While the ring is filling, FStart is 0 and the index is the slot
// itself.
const TLogRecord& TJXResultList::Item(int Index) const
{
    return FItems[size_t((FStart + Index) % FMaxCount)];
}

// An index outside the log gives 0, so callers need no check of their own for an empty log.
double TJXResultList::GetValue(TMeasValues Kind, int Index) const
{
    if (Index < 0 || Index >= FCount)
        return 0;
    return KindValue(Kind, Item(Index), Index);
}

// Scans the whole log on each call. An empty log returns the huge start value, so check the count
// first, as SetScope does. A NaN never replaces M, since comparisons with it are false.
double TJXResultList::GetMin(TMeasValues Kind) const
{
    double M = 1.7e308;
    for (int i = 0; i < FCount; ++i)
        M = std::min(M, GetValue(Kind, i));
    return M;
}

// Mirror of GetMin: an empty log gives -1.7e308, and NaN values are passed over.
double TJXResultList::GetMax(TMeasValues Kind) const
{
    double M = -1.7e308;
    for (int i = 0; i < FCount; ++i)
        M = std::max(M, GetValue(Kind, i));
    return M;
}

// Arithmetic mean of the quantity on the Y axis; an empty log gives 0 instead of dividing by zero.
double TJXResultList::GetMW() const
{
    if (FCount == 0)
        return 0;
    double S = 0;
    for (int i = 0; i < FCount; ++i)
        S += GetValue(YSelection, i);
    return S / FCount;
}

// Mean absolute distance from the average: for 1, 2 and 6 the average is 3, the distances are 2, 1
// and 3, and the result is 2.
double TJXResultList::GetMWAbw() const
{
    if (FCount == 0)
        return 0;
    const double M = GetMW();
    double S = 0;
    for (int i = 0; i < FCount; ++i)
        S += std::fabs(GetValue(YSelection, i) - M);
    return S / FCount;
}

// Sample standard deviation, dividing by one less than the count, so fewer than two records give
// 0. For 1, 2 and 6 the squares add up to 14, and the root of 14 / 2 is about 2.65.
double TJXResultList::GetStdAbw() const
{
    if (FCount < 2)
        return 0;
    const double M = GetMW();
    double S = 0;
    for (int i = 0; i < FCount; ++i) {
        const double D = GetValue(YSelection, i) - M;
        S += D * D;
    }
    return std::sqrt(S / (FCount - 1));
}

double TJXResultList::GetLast() const
{
    // On an empty log this asks for index -1, which GetValue answers with 0.
    return GetValue(YSelection, FCount - 1);
}

// Returns the position in the catalogue, not the kind's number; -1 means that the kind is not
// offered or no catalogue is set. Callers use the position to fetch caption and unit.
int TJXResultList::FindIdx(TMeasValues Kind) const
{
    if (!FMeasValList)
        return -1;
    for (int i = 0; i < FMeasValList->CatalogCount(); ++i)
        if (FMeasValList->CatalogKind(i) == int(Kind))
            return i;
    return -1;
}

QString TJXResultList::GetUnit(TMeasValues Kind) const
{
    const int I = FindIdx(Kind);
    return I < 0 ? QString() : FMeasValList->CatalogUnit(I);
}

// Tells SetScope which kinds to plot unscaled and without an SI prefix: the ratios listed here and
// anything whose catalogue unit is a percent sign. A kind missing from the catalogue has an empty
// unit and so is scaled unless listed.
bool TJXResultList::IsFix(TMeasValues Kind) const
{
    switch (Kind) {
    case rlTgDelta: case rlPowerFactor: case rlTgDeltaAt20: case rlPowerFactAt20: case rlTgD20LF: case rlQF:
    case rlQFAt20:
        return true;
    default:
        return GetUnit(Kind).trimmed() == QStringLiteral("%");
    }
}

// Changes the selection alone; saving it, relabelling the buttons and redrawing are left to the
// caller.
void TJXResultList::SetSelection(TMeasValues X, TMeasValues Y)
{
    XSelection = X;
    YSelection = Y;
}

// Writes the log as text, one column per captioned catalogue entry and one line per record, oldest
// first. Returns false after telling the user when the file can't be written.
bool TJXResultList::WriteToFile(const QString& FileName) const
{
    const QString Sep = QString(ListSeparator()) + QLatin1Char(' ');
    QString Text;
    std::vector<int> Kinds;
    const int N = FMeasValList ? FMeasValList->CatalogCount() : 0;
    for (int i = 0; i < N; ++i) {
        const QString C = FMeasValList->CatalogCaption(i);
        // Entries with a blank caption are separators in the selector and get no column. Kinds
        // collects the rest in header order, so values stay under their captions.
        if (C.trimmed().isEmpty())
            continue;
        Text += C + Sep;
        Kinds.push_back(FMeasValList->CatalogKind(i));
    }
    Text += QStringLiteral("\r\n");
    for (int r = 0; r < FCount; ++r) {
        // A negative kind is written as 0 rather than looked up, which keeps the columns aligned
        // and the getter table from being indexed below its start. The last cell ends with a
        // separator too, as in the header.
        for (int K : Kinds)
            Text += QString::asprintf("%.15g", K < 0 ? 0.0 : GetValue(TMeasValues(K), r)) + Sep;
        Text += QStringLiteral("\r\n");
    }
    if (jx::platform::WriteFileAtomic(FileName, jx::platform::StringToCp1252(Text)))
        return true;
    QString Msg = jx::foundation::JXConsts::SErrWritingFile();
    Msg.replace(QStringLiteral("%s"), FileName);
    jx::platform::UiServices().MessageBox(Msg, QString(), {jx::platform::mbOK}, jx::platform::mtError,
                                          jx::platform::mbOK);
    return false;
}

// ---- the selector ----------------------------------------------------------------------------

TItemSelector::TItemSelector(TJXLogFrame* AFrame)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), Frame(AFrame)
{
    // The selector is a top-level window without a parent, so the frame deletes it in its own
    // destructor.
    setObjectName(QStringLiteral("ItemSelector"));
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(2, 2, 2, 2);
    lbItems = new QListWidget(this);
    lbItems->setObjectName(QStringLiteral("lbItems"));
    QFont F(jx::platform::ProgramFontFamily());
    lbItems->setFont(F);
    L->addWidget(lbItems);
    connect(lbItems, &QListWidget::itemClicked, this, [this](QListWidgetItem* I) { ChooseItem(lbItems->row(I)); });
}

// Takes a row of the list, closes the selector and passes the choice to the frame. Tag, set by
// AxisClick before showing, tells the frame which axis is meant: 0 for X, 1 for Y.
void TItemSelector::ChooseItem(int ARow)
{
    QListWidgetItem* I = lbItems->item(ARow);
    if (!I || I->text().trimmed().isEmpty())
        return; // a separator
    const int Kind = I->data(Qt::UserRole).toInt();
    // AxisClick compares this time with the next button click, so closing by a choice has to
    // record it just as closing by deactivation does.
    CloseTime = jx::platform::GetTickCount();
    hide();
    if (Frame)
        Frame->SelectItem(Tag, Kind, I->text());
}

// Closes the selector when another window becomes active, for example after a click beside it. The
// visibility test keeps a late deactivation from moving CloseTime once the selector is already
// hidden.
bool TItemSelector::event(QEvent* E)
{
    if (E->type() == QEvent::WindowDeactivate && isVisible()) {
        CloseTime = jx::platform::GetTickCount();
        hide();
    }
    return QWidget::event(E);
}

// ---- the frame -------------------------------------------------------------------------------

TJXLogFrame::TJXLogFrame(QWidget* Parent, IJXSignalSource& ASource, const QString& AName)
    : QWidget(Parent), FW(ASource)
{
    // The name also serves as the section in the settings file, so two frames with the same name
    // would share their axis selection.
    setObjectName(AName);
    resize(746, 413);
    // The log keeps the latest 1000 records; the signal source doubles as the catalogue for
    // captions and units.
    CTResList = new TJXResultList(1000, &FW);
    auto* L = new QGridLayout(this);
    bnYAxis = new QPushButton(QStringLiteral("Y Axis"), this);
    bnYAxis->setObjectName(QStringLiteral("bnYAxis"));
    bnXAxis = new QPushButton(QStringLiteral("X Axis"), this);
    bnXAxis->setObjectName(QStringLiteral("bnXAxis"));
    FLayout = L;
    // The chart itself is made when the frame is first shown (BuildScope).
    L->addWidget(bnYAxis, 0, 0, 2, 1);
    L->addWidget(bnXAxis, 1, 1, 1, 3);
    L->setColumnStretch(1, 1);
    auto* Stats = new QGridLayout;
    // Adds a title with its value label and returns the value label, which shows "--" until
    // AddNewResults fills it.
    auto Label = [&](const char* Name, const char* Title, int Row) {
        auto* T = new QLabel(QString::fromLatin1(Title), this);
        auto* V = new QLabel(QStringLiteral("--"), this);
        V->setObjectName(QString::fromLatin1(Name));
        Stats->addWidget(T, Row, 0);
        Stats->addWidget(V, Row, 1);
        return V;
    };
    lbValue = new QLabel(QStringLiteral("Value Title"), this);
    lbValue->setObjectName(QStringLiteral("lbValue"));
    Stats->addWidget(lbValue, 0, 0, 1, 2);
    lbMin = Label("lbMin", "Min", 1);
    lbMax = Label("lbMax", "Max", 2);
    lbCount = Label("lbCount", "Count", 3);
    lbMW = Label("lbMW", "Average", 4);
    lbLast = Label("lbLast", "Value", 5);
    lbStdAbw = Label("lbStdAbw", "Standard Deviation", 6);
    auto Button = [&](const char* Name, const char* Text, bool Checkable = false) {
        auto* B = new QPushButton(QString::fromLatin1(Text), this);
        B->setObjectName(QString::fromLatin1(Name));
        B->setCheckable(Checkable);
        return B;
    };
    bnClrResCurve = Button("bnClrResCurve", "Clear Curve");
    sbAutoScale = Button("sbAutoScale", "Auto Scale", true);
    cbRecord = Button("cbRecord", "Recording", true);
    cbRecord->setChecked(true);
    bnSaveRawData = Button("bnSaveRawData", "Save Raw Data");
    bnSaveResults = Button("bnSaveResults", "Save Log Data");
    bnLoadRawData = Button("bnLoadRawData", "Load Raw Data");
    bnLoadResults = Button("bnLoadResults", "Load Meas. Data");
    // Rows 0 to 6 hold the labels. The seven buttons take 7 to 13, the two group boxes 14 and 15,
    // and row 16 takes up the spare height. A label row added above means raising this start
    // value.
    int Row = 7;
    for (QPushButton* B : {bnClrResCurve, sbAutoScale, cbRecord, bnSaveRawData, bnSaveResults, bnLoadRawData,
                           bnLoadResults})
        Stats->addWidget(B, Row++, 0, 1, 2);
    // "Auto Hold" and the hidden "Average Settings": shown, without behaviour.
    auto Edit = [](QWidget* Parent, const char* Name) {
        auto* E = new QLineEdit(Parent);
        E->setObjectName(QString::fromLatin1(Name));
        return E;
    };
    gbAutoHold = new QGroupBox(QStringLiteral("Auto Hold"), this);
    gbAutoHold->setObjectName(QStringLiteral("gbAutoHold"));
    auto* Hold = new QGridLayout(gbAutoHold);
    cbLower = new QCheckBox(QStringLiteral("Tan <"), gbAutoHold);
    cbLower->setObjectName(QStringLiteral("cbLower"));
    edLower = Edit(gbAutoHold, "edLower");
    cbHigher = new QCheckBox(QStringLiteral("Tan >"), gbAutoHold);
    cbHigher->setObjectName(QStringLiteral("cbHigher"));
    edHigher = Edit(gbAutoHold, "edHigher");
    Hold->addWidget(cbLower, 0, 0);
    Hold->addWidget(edLower, 0, 1);
    Hold->addWidget(cbHigher, 1, 0);
    Hold->addWidget(edHigher, 1, 1);
    Stats->addWidget(gbAutoHold, Row++, 0, 1, 2);
    gbAvgSettings = new QGroupBox(QStringLiteral("Average Settings"), this);
    gbAvgSettings->setObjectName(QStringLiteral("gbAvgSettings"));
    auto* Avg = new QHBoxLayout(gbAvgSettings);
    edAvgUST = Edit(gbAvgSettings, "edAvgUST");
    edAvgGST = Edit(gbAvgSettings, "edAvgGST");
    Avg->addWidget(edAvgUST);
    Avg->addWidget(edAvgGST);
    gbAvgSettings->hide();
    Stats->addWidget(gbAvgSettings, Row++, 0, 1, 2);
    Stats->setRowStretch(Row, 1);
    L->addLayout(Stats, 0, 4, 2, 1);

    connect(bnClrResCurve, &QPushButton::clicked, this, [this] { bnClrResCurveClick(); });
    connect(sbAutoScale, &QPushButton::clicked, this, [this] { sbAutoScaleClick(); });
    connect(bnSaveRawData, &QPushButton::clicked, this, [this] { bnSaveRawDataClick(); });
    connect(bnSaveResults, &QPushButton::clicked, this, [this] { bnSaveResultsClick(); });
    connect(bnLoadRawData, &QPushButton::clicked, this, [this] { bnLoadRawDataClick(); });
    connect(bnXAxis, &QPushButton::clicked, this, [this] { AxisClick(0); });
    connect(bnYAxis, &QPushButton::clicked, this, [this] { AxisClick(1); });

    ItemSelector = new TItemSelector(this);
    // One and a half times the frame's height, at most the screen's: 413 gives 619. AxisClick sets
    // the width anew but keeps this height.
    ItemSelector->resize(bnXAxis->width(), int(std::min<double>(
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size().height() : 600, 1.5 * height())));
    ItemSelector->hide();
    // Has to follow the creation of ItemSelector, whose list it fills.
    SetAxisLabels();
    sbAutoScale->setChecked(CTResList->AdjustYScale);
    // The saved axes are read when the first result message arrives, not here.
    First = true;

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(AName + QStringLiteral("Handle"));
    // Connected last, because HandleMessage uses the log, the buttons and the selector created
    // above.
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
}

// The first showing creates the chart and draws what has been logged. Later BuildScope returns at
// once, so records added while hidden appear with the next record or axis choice.
void TJXLogFrame::showEvent(QShowEvent* E)
{
    BuildScope();
    QWidget::showEvent(E);
}

TJXLogFrame::~TJXLogFrame()
{
    // Neither object is a Qt child of the frame, so both are deleted by hand.
    delete ItemSelector;
    delete CTResList;
}

void TJXLogFrame::HandleMessage(jx::platform::TMessage& M)
{
    if (M.Msg == WM_NEW_RESULTS) {
        if (First) {
            First = false;
            // Comes before the record is added, so that the first chart and statistics already use
            // the saved quantities.
            LoadSettings();
        }
        if (cbRecord->isChecked() && FW.DataValid() && !FW.IsMeasuringStopped())
            AddNewResults(FW.ReaderValues()); // a copy taken under the reader copy's lock
    } else if (M.Msg == WM_SETTINGS_CHANGED && M.LParam == 20) {
        // The catalogue may read differently after this change, so the captions are fetched again
        // and the selector is refilled.
        CTResList->SetMeasValList(&FW);
        SetAxisLabels();
    }
}

// Stores one result and brings the visible display up to date. The record goes in first, so the
// minimum, maximum and average below include it and never see an empty log.
void TJXLogFrame::AddNewResults(const RJXgDResults& Res)
{
    CTResList->Add(Res);
    if (!isVisible())
        return; // the log keeps growing while hidden
    BuildScope();
    // SetScope works out the axis factors by which DrawScope multiplies the points, so the order
    // of the two calls matters.
    CTResList->SetScope(Chart, Series1);
    CTResList->DrawScope(Chart, Series1);
    const TMeasValues Y = CTResList->YSelection;
    lbMin->setText(FW.FormatValue(Y, CTResList->GetMin(Y)));
    lbMax->setText(FW.FormatValue(Y, CTResList->GetMax(Y)));
    lbMW->setText(FW.FormatValue(Y, CTResList->GetMW()));
    lbLast->setText(FW.FormatValue(Y, CTResList->GetLast()));
    lbStdAbw->setText(FW.FormatValue(Y, CTResList->GetStdAbw()));
    lbCount->setText(QString::number(CTResList->Count()));
    lbValue->setText(bnYAxis->text());
}

// Refreshes both button texts and refills the selector from the catalogue. A selected kind the
// catalogue lacks leaves the plain axis name on its button.
void TJXLogFrame::SetAxisLabels()
{
    auto Caption = [this](TMeasValues K, const char* Default) {
        const int I = CTResList->FindIdx(K);
        return I < 0 ? QString::fromLatin1(Default) : FW.CatalogCaption(I);
    };
    bnXAxis->setText(Caption(CTResList->XSelection, "X Axis"));
    bnYAxis->setText(Caption(CTResList->YSelection, "Y Axis"));
    ItemSelector->lbItems->clear();
    // Separators get a row as well, so the row number equals the catalogue index; AxisClick relies
    // on this to mark the current quantity.
    for (int i = 0; i < FW.CatalogCount(); ++i) {
        auto* I = new QListWidgetItem(FW.CatalogCaption(i), ItemSelector->lbItems);
        const int K = FW.CatalogKind(i);
        // A blank entry carries -1, a kind that SelectItem refuses.
        I->setData(Qt::UserRole, FW.CatalogCaption(i).trimmed().isEmpty() ? -1 : K);
        I->setSizeHint(QSize(0, 40));
    }
}

// Restores the axis selection from the section named after this frame. Missing or unusable entries
// leave the current selection; the chart is not redrawn here.
void TJXLogFrame::LoadSettings()
{
    jx::platform::TMemIniFile Ini(FW.CFGFileName());
    auto Read = [&](const char* Key, TMeasValues Default) {
        const int V = Ini.ReadInteger(objectName(), QString::fromLatin1(Key), int(Default));
        // A kind the catalogue does not offer gives the default.
        return V >= 0 && V < MeasValuesCount && CTResList->FindIdx(TMeasValues(V)) >= 0 ? TMeasValues(V) : Default;
    };
    const TMeasValues X = Read("XSelection", CTResList->XSelection);
    const TMeasValues Y = Read("YSelection", CTResList->YSelection);
    CTResList->SetSelection(X, Y);
    SetAxisLabels();
}

// Section and keys must match those in LoadSettings. The kinds are stored as enum numbers, so
// renumbering the enum would change the meaning of saved settings.
void TJXLogFrame::StoreSettings()
{
    jx::platform::TMemIniFile Ini(FW.CFGFileName());
    Ini.WriteInteger(objectName(), QStringLiteral("XSelection"), int(CTResList->XSelection));
    Ini.WriteInteger(objectName(), QStringLiteral("YSelection"), int(CTResList->YSelection));
    Ini.UpdateFile();
}

void TJXLogFrame::DataToFields()
{
    // setChecked does not emit clicked, so sbAutoScaleClick is not run by this.
    sbAutoScale->setChecked(CTResList->AdjustYScale);
    SetAxisLabels();
}

void TJXLogFrame::bnClrResCurveClick()
{
    // The chart keeps the old points until the next record arrives.
    CTResList->Clear();
}

// Takes effect the next time SetScope runs. Switched off, the Y axis keeps its last range while
// the X axis still follows the data.
void TJXLogFrame::sbAutoScaleClick()
{
    CTResList->AdjustYScale = sbAutoScale->isChecked();
}

void TJXLogFrame::bnSaveRawDataClick()
{
    FW.SaveRawData();
}

// Saves the log with measuring stopped, so that HandleMessage adds no records while the file
// dialog is open.
void TJXLogFrame::bnSaveResultsClick()
{
    // The earlier state is put back at the end, so a measurement that was already stopped stays
    // stopped.
    const bool Old = FW.IsMeasuringStopped();
    FW.SetMeasuringStopped(true);
    if (SaveWaitMs > 0) {
        // A local event loop waits out the time while messages and repainting go on; a plain sleep
        // would freeze the window.
        QEventLoop Loop;
        QTimer::singleShot(SaveWaitMs, &Loop, &QEventLoop::quit);
        Loop.exec();
    }
    QString Folder = FW.ProgramFolder();
    // An empty folder gets no slash, since "/Log.csv" would point to the root.
    if (!Folder.isEmpty() && !Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    QString Name = jx::foundation::UniqueFileName(Folder + QStringLiteral("Log.csv"));
    // Name goes in as the proposal and comes back as the user's choice. Cancelling skips the
    // writing but still reaches the line that restores the measuring state.
    if (jx::platform::UiServices().SaveFileName(QStringLiteral("Save Raw Data"),
                                                QStringLiteral("Comma Separated Values|*.CSV"), Folder, Name))
        CTResList->WriteToFile(Name);
    FW.SetMeasuringStopped(Old);
}

void TJXLogFrame::bnLoadRawDataClick()
{
    // A non-empty text is the reason why loading is not possible now; it is shown before the user
    // has to pick a file.
    const QString Refusal = FW.RawDataLoadRefusal();
    if (!Refusal.isEmpty()) {
        jx::platform::UiServices().MessageBox(Refusal, QString(), {jx::platform::mbOK}, jx::platform::mtInformation,
                                              jx::platform::mbOK);
        return;
    }
    QString Name;
    if (!jx::platform::UiServices().OpenFileName(QString(),
                                                 QStringLiteral("Comma Separated Values|*.CSV|Binary CSV|*.DCSV"),
                                                 FW.ProgramFolder(), Name))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Caption = QStringLiteral("C Tan Delta [") + Name + QLatin1Char(']');
    const bool Ok = FW.LoadRawData(Name);
    // A failed load leaves settings and averages untouched and is reported below.
    if (Ok) {
        FW.SettingsChanged(true, 0);
        FW.ResetAverages();
    }
    // Override cursors are stacked, so each one set needs one restore; doing it before the message
    // box gives that box the normal cursor.
    QApplication::restoreOverrideCursor();
    if (!Ok) {
        QString Msg = jx::foundation::JXConsts::SErrOpenFile();
        Msg.replace(QStringLiteral("%s"), Name);
        jx::platform::UiServices().MessageBox(Msg, QString(), {jx::platform::mbOK}, jx::platform::mtError,
                                              jx::platform::mbOK);
    }
}

// Opens the selector for one axis, 0 for X and 1 for Y. A press on an axis button while the
// selector is open first deactivates and hides it; without the 500 ms test the same click would
// open it again. A CloseTime of 0 means that it has not been closed yet.
void TJXLogFrame::AxisClick(int ATag)
{
    // The click that closed the selector is not a new choice.
    if (jx::platform::GetTickCount() - ItemSelector->CloseTime < 500 && ItemSelector->CloseTime != 0)
        return;
    SetAxisLabels();
    ItemSelector->Tag = ATag;
    QWidget* B = ATag == 0 ? static_cast<QWidget*>(bnXAxis) : bnYAxis;
    ItemSelector->lbItems->setFont(bnYAxis->font());
    // As wide as its longest quantity ("DF % (tanδ) @ 20°C" and "DF % (tan δ)"
    // must be told apart), within the screen.
    QListWidget* L = ItemSelector->lbItems;
    int Need = bnXAxis->width();
    Need = std::max(Need, L->sizeHintForColumn(0));
    Need += 2 * L->frameWidth() + L->verticalScrollBar()->sizeHint().width() + 8 +
            ItemSelector->layout()->contentsMargins().left() + ItemSelector->layout()->contentsMargins().right();
    const QRect Screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 800, 600);
    ItemSelector->resize(std::min(Need, Screen.width()), ItemSelector->height());
    QPoint P = B->mapToGlobal(QPoint(20, 20));
    // Moves the selector up where it would run off the screen: with the bottom at 599, a height of
    // 400 and a wanted top of 450, it starts at 199. The outer maximum lets the top edge win if
    // the list is taller than the screen.
    P.setY(std::max(Screen.top(), std::min(P.y(), Screen.bottom() - ItemSelector->height())));
    // QRect::right() is one less than left plus width, hence the 1 added.
    P.setX(std::max(Screen.left(), std::min(P.x(), Screen.right() + 1 - ItemSelector->width())));
    ItemSelector->move(P);
    // Serves as the row to mark; -1 leaves none current.
    const int Cur = CTResList->FindIdx(ATag == 0 ? CTResList->XSelection : CTResList->YSelection);
    ItemSelector->lbItems->setCurrentRow(Cur);
    ItemSelector->show();
    // The selector has to become the active window, or it would get no deactivation event to close
    // it.
    ItemSelector->activateWindow();
}

// Applies a choice from the selector to one axis and saves it at once. Separators and kinds
// outside the enum's range are ignored, which keeps the later cast to TMeasValues valid.
void TJXLogFrame::SelectItem(int ATag, int AKind, const QString& AText)
{
    if (AKind < 0 || AKind >= MeasValuesCount || AText.trimmed().isEmpty())
        return;
    if (ATag == 0) {
        CTResList->XSelection = TMeasValues(AKind);
        bnXAxis->setText(AText);
    } else {
        CTResList->YSelection = TMeasValues(AKind);
        bnYAxis->setText(AText);
    }
    StoreSettings();
    // Without a chart nothing is drawn: it draws the records when it is made.
    if (Chart) {
        // The stored records are rescaled and redrawn for the new quantity without waiting for a
        // result. The statistics labels follow with the next record.
        CTResList->SetScope(Chart, Series1);
        CTResList->DrawScope(Chart, Series1);
    }
    FW.SettingsChanged(true, 0);
}

} // namespace jx::views
