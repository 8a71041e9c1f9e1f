/*
 * Stands between the program's pages and the measuring core FW: it turns the core's state into
 * plain values and texts and passes commands on to it. List questions go to the catalogue,
 * measured values come from the records, and printing goes to the line printer if there is one.
 * The alarm state is put together afresh on each call from the unit, the amplifier supervision and
 * the signal processing. Commands that change the unit go through the page operations, which also
 * carry the notice to the pages when the high voltage has switched.
 */
#include "app/JXFWInstrument.h"
#include "app/JXVoltageSelectors.h"
#include "bus/GPTPrinters.h"
#include "foundation/LangManager.h"
#include "foundation/WinMsgList.h"
#include "platform/Paths.h"

#include <QFileInfo>

#include <cmath>
#include <utility>

#include "platform/Clock.h"
#include "platform/MessageIds.h"

#include <QGuiApplication>
#include <QScreen>
#include <mutex>

namespace jx::app {

using namespace jx::instrument;

QString TJXFWInstrument::CatalogCaption(int i) const
{
    // The index is checked here, so a stale or negative list position gives an empty caption.
    return i >= 0 && i < FW.Catalogue().Count() ? FW.Catalogue().Caption(i) : QString();
}

bool TJXFWInstrument::CatalogIsFormula(int i) const
{
    // A position outside the list and an entry without an item both end as null and get the same
    // answer; the getters below use the same test.
    const TMeasItem* Item = i >= 0 && i < FW.Catalogue().Count() ? FW.Catalogue().Item(i) : nullptr;
    return Item && Item->Idx == jx::signal::rlFormula;
}

QString TJXFWInstrument::CatalogUnit(int i) const
{
    const TMeasItem* Item = i >= 0 && i < FW.Catalogue().Count() ? FW.Catalogue().Item(i) : nullptr;
    return Item ? Item->GetUnit() : QString();
}

int TJXFWInstrument::CatalogFracLen(int i) const
{
    const TMeasItem* Item = i >= 0 && i < FW.Catalogue().Count() ? FW.Catalogue().Item(i) : nullptr;
    // Without an item the caller still gets a usable format of 3 decimals.
    return Item ? Item->FracLen : 3;
}

int TJXFWInstrument::CatalogFixedLen(int i) const
{
    const TMeasItem* Item = i >= 0 && i < FW.Catalogue().Count() ? FW.Catalogue().Item(i) : nullptr;
    return Item ? Item->FixedLen : 0;
}

QString TJXFWInstrument::GetMeasValueText(int i) const
{
    const TMeasItem* Item = i >= 0 && i < FW.Catalogue().Count() ? FW.Catalogue().Item(i) : nullptr;
    if (!Item)
        return QStringLiteral(" -- ");
    // Read from the reader copy under its lock (GetMeasValue takes it).
    QString Text;
    int Font = 0, Inv = 0;
    // The item is looked up by its own Idx, not by the list position i. Font and Inv are only
    // there to satisfy the call; their values are dropped.
    FW.Catalogue().DisplayValue(Text, Item->Idx, Font, Inv);
    return Text;
}

QString TJXFWInstrument::GetConnectionText() const
{
    QString Text;
    int Font = 0, Inv = 0;
    // The connection is asked for by its fixed signal index, so no list position has to be found
    // or checked.
    FW.Catalogue().DisplayValue(Text, jx::signal::rlConnection, Font, Inv);
    return Text;
}

jx::views::TLinePrinterMode TJXFWInstrument::GetLinePrinterMode() const
{
    // The case labels are the configuration's values, the results those of the views. A setting
    // with no case here counts as off, so a new mode needs its own line.
    switch (FW.Config().LinePrinterMode()) {
    case lpAlways: return jx::views::lpAlways;
    case lpManual: return jx::views::lpManual;
    default: return jx::views::lpOff;
    }
}

bool TJXFWInstrument::LinePrinterPaperEnd() const
{
    jx::bus::TGPTPrinter* P = FW.Main().LinePrinter();
    // False also when there is no printer, so it doesn't prove that paper is loaded.
    return P && P->IsPaperEnd();
}

void TJXFWInstrument::LinePrintLn(const QString& AText, uint8_t ASize)
{
    // Without a line printer the text is dropped silently.
    if (jx::bus::TGPTPrinter* P = FW.Main().LinePrinter())
        P->PrintLn(AText, ASize);
}

void TJXFWInstrument::LinePrintLowPowerMode()
{
    if (jx::bus::TGPTPrinter* P = FW.Main().LinePrinter())
        P->PrintLowPowerMode();
}

bool TJXFWInstrument::LinePrintPicture(const QString& AFileName, QString* AWhy)
{
    jx::bus::TGPTPrinter* P = FW.Main().LinePrinter();
    // Without a printer the result is false and AWhy is left untouched, so a failure may come
    // without a reason.
    return P && P->PrintGrafik(AFileName, false, AWhy);
}

void TJXFWInstrument::LinePrintPause(int AMs)
{
    if (jx::bus::TGPTPrinter* P = FW.Main().LinePrinter())
        P->Pause(AMs);
}

bool MakeLanguageText(const TFWGlobal& AFW, const QString& ASection, const QString& AName, QString& AValue)
{
    // With no language manager AValue keeps what the caller put in, and false tells the caller to
    // use that.
    jx::foundation::TLangManager* LM = AFW.LM();
    if (!LM)
        return false;
    LM->MakeText(ASection, AName, AValue, false);
    return true;
}

void TJXFWInstrument::SubscribeLanguage(jx::foundation::TLangComponent* AComponent)
{
    if (AComponent)
        AComponent->SetLanManager(FW.LM());
}

bool TJXFWInstrument::LanguageBuildMode() const
{
    jx::foundation::TLangManager* LM = FW.LM();
    return LM && LM->BuildLanguage();
}

void TJXFWInstrument::UnRegisterAllPages()
{
    if (jx::foundation::TWinMsgList* B = FW.WinMsgList())
        B->UnRegisterAll();
}

QString TJXFWInstrument::PrintLogoFile() const
{
    // The name is appended without a separator, so this relies on the folder ending in one.
    return jx::platform::GetExeFolder() + QStringLiteral("Lorvex.pcx");
}

QString TJXFWInstrument::PrintLabelOf(const QString& Caption) const
{
    // The first entry whose caption matches, whatever its case, wins; entries without an item are
    // skipped. No match gives an empty label.
    for (const auto& E : std::as_const(FW).Catalogue().Entries())
        if (E.Item && E.Caption.compare(Caption, Qt::CaseInsensitive) == 0)
            return E.Item->PrintLabel;
    return {};
}

jx::views::TMeasListInfo TJXFWInstrument::GetMeasListInfo() const
{
    // The frequency correction comes from the records' working values, the rest from the measuring
    // settings.
    jx::views::TMeasListInfo I;
    I.FreqCorrection = FW.Records().WorkingValues().FrequencyCorrection;
    I.StrayCalcWithParams = FW.MeasSet().StrayCalcWithParams;
    I.StrayY = {double(FW.MeasSet().StrayY.Real()), double(FW.MeasSet().StrayY.Imaginary())};
    I.CT_XEnable = FW.MeasSet().CT_XEnable;
    I.CT_XRatioHgh = FW.MeasSet().CT_XRatioHgh;
    I.CT_XRatioLow = FW.MeasSet().CT_XRatioLow;
    I.CCMeasuringMode = int(FW.MeasSet().CCMeasuringMode);
    return I;
}

double TJXFWInstrument::TempCorrectionFactor() const
{
    return FW.Records().TemperatureCorrection();
}

double TJXFWInstrument::NoiseFrequency() const
{
    return FW.Records().WorkingValues().NoiseFreq[0];
}

QString TJXFWInstrument::TitleText() const
{
    // One form on every page, after the user mode of now (the unit's title
    // text is made once, at model detection): the model name, in expert mode
    // followed by the build.
    QString T = FWUnit().InstrumentName.isEmpty() ? FW.ModelName() : FWUnit().InstrumentName;
    if (FW.Main().UserMode() == usrExpert)
        T += QStringLiteral(" - ") + QStringLiteral(" Build ") + FW.Main().Options().FileVersion;
    return T;
}

void TJXFWInstrument::CloseDevice()
{
    // The high voltage goes off before the device is let go.
    if (FW.IsHVOn())
        SetHVOn(false);
    FW.PageOps().CloseUnit();
}

void TJXFWInstrument::SetHVOn(bool A)
{
    // The state is compared before and after, so a request that changes nothing, such as switching
    // on twice or a switch-on that doesn't take effect, sends no message.
    const bool Was = FW.IsHVOn();
    if (A)
        FW.SetHVOn();
    else
        FW.SetHVOff();
    if (Was != FW.IsHVOn())
        FW.PageOps().NotifyPages(jx::WM_STATUS_CHANGED, 0, 0);
}

void TJXFWInstrument::SetEnableExtAveraging(bool A)
{
    FW.SwitchExtAveraging(A);
}

QString PwrAmpRemainingText(int AError, double ALastOnTime, double AOnDuration, double AOffDuration, double ANow)
{
    // Without an error the on-time budget runs down, after a power error the
    // cool-down; both count from the last switch-on. Only the current errors
    // show no time.
    if (ALastOnTime == 0 || AError > 4)
        return QString();
    // Times are in days. With no error, an on-duration of 30 minutes and a switch-on 10 minutes
    // ago, 20 minutes are left, giving 1200 s and "20:00". Once the time is used up the clamp
    // below holds it at "00:00".
    const double Left = (AError == 0 ? AOnDuration : AOffDuration) - (ANow - ALastOnTime);
    // "hh:mm:ss" of the span with the hours dropped.
    const qint64 Secs = qint64(std::llround(std::max(0.0, Left) * 86400.0)) % 86400;
    // The minutes are taken modulo 60, so 90 minutes left read "30:00".
    return QStringLiteral("%1:%2").arg((Secs / 60) % 60, 2, 10, QLatin1Char('0')).arg(Secs % 60, 2, 10, QLatin1Char('0'));
}

TAlarmState TJXFWInstrument::AlarmState() const
{
    TAlarmState S;
    const TPageOps::TPageUnitState D = FW.PageOps().PageUnitState();
    // The flags are copied only from a unit that is present; otherwise they keep the values
    // TAlarmState starts with.
    if (D.Present) {
        S.WatchDog = D.WatchDog;
        S.PowerAmpFailed = D.PWMFailed;
        S.HandHeld = D.HandHeldAlarm;
        S.Emergency = D.EmergencyAlarm;
        S.HVGroundNotConn = D.HVGNDAlarm;
    }
    // This code also decides below which duration counts down and whether a time is shown at all.
    S.PwrAmpSuperVisionError = int(FW.Cycle().PwrAmpSuperVisionError());
    S.PwrAmpRemaining = PwrAmpRemainingText(S.PwrAmpSuperVisionError, FW.Cycle().PwrAmpLastOnTime(), FW.Cycle().PwrAmpOnDuration(),
                                            FW.MeasSet().PwrAmpOffDuration, jx::platform::Now());
    // Also when the supervision switched the high voltage off: the unit was out of sight.
    S.NotConnected = !FW.Sim().Simulation() && (!D.Present || !D.Connected || D.Error != 0 || FW.Supervision().Alarm() != 0);
    // Filled in simulation too, but AlarmLineText shows it only together with the missing
    // connection.
    if (FW.Supervision().Alarm() != 0)
        S.SupervisionReason = FW.Supervision().AlarmText();
    S.OverflowRef = FW.Processing().IsOverflowRef();
    S.OverflowDut = FW.Processing().IsOverFlowTest();
    return S;
}

bool TJXFWInstrument::RunOnTouchScreen() const
{
    const QScreen* S = QGuiApplication::primaryScreen();
    // Without a primary screen the answer is false. The width is the available one, which leaves
    // out areas the desktop reserves.
    return S && TFWGlobal::RunOnTouchScreen(S->availableGeometry().width());
}

void TJXFWInstrument::SetRegulationMode(TRegulationMode M)
{
    // The mode is stored before the change is announced, so that whoever reacts reads the new one.
    FW.Source().SetRegulationModeValue(M);
    FW.SettingsChanged(false, 31);
}

void TJXFWInstrument::SetConnection(int C)
{
    // Guards the cast below: only 0 to 6 are accepted, and anything else leaves core and unit as
    // they were.
    if (C < 0 || C > 6)
        return;
    FW.SetActConnection(jx::signal::TConnection(C));
    // Sends the connection read back from the core rather than C, so the unit gets what the core
    // holds.
    FW.PageOps().SendUnitConnection(FW.ActConnection());
}

// The sequence page reads the reader copy, which the processing cycle fills
// under the same lock.
IJXInstrument::TSeqResults TJXFWInstrument::SeqResults() const
{
    TSeqResults R;
    // One snapshot serves all fields, so voltage, current and impedance belong together.
    const jx::instrument::TResultsRecords::TReaderSnapshot C = FW.Records().ReaderSnapshot();
    R.UEff = C.Values.UEff;
    R.ITestEff = C.Values.ITestEff;
    R.Zx = {double(C.Zx.Real()), double(C.Zx.Imaginary())};
    return R;
}

double TJXFWInstrument::SeqMeasData(int ASelector) const
{
    const jx::instrument::TResultsRecords::TReaderSnapshot C = FW.Records().ReaderSnapshot();
    // The numbers are the caller's selectors, so their order must not change. An unknown selector
    // gives 0.0, which can't be told from a measured zero.
    switch (ASelector) {
    case 0: return C.Values.TgDelta;
    case 1: return C.PowerFactor;
    case 2: return C.Values.UEff;
    case 3: return C.Values.TestCapPar;
    case 4: return C.Values.InsulationTemperature;
    case 5: return C.Values.RelativeHumidity;
    default: return 0.0;
    }
}

bool TJXFWInstrument::IsMeasuringAccurate() const
{
    // One answer for the pages, the sequences and the remote host.
    return FW.IsMeasuringAccurate();
}

bool TJXFWInstrument::ResonancePhase(double& ADeg) const
{
    const jx::signal::RJXgDResults C = FW.Records().ReaderValues();
    // Until the processed data are valid ADeg stays unchanged, so callers must test the result
    // first.
    if (!FW.Cycle().ProcessDataValid())
        return false;
    // From radians to degrees: pi / 2 becomes 90.
    ADeg = C.AmpCurrentPhi * 180.0 / M_PI;
    return true;
}

void TJXFWInstrument::ResetPhiSensorError()
{
    FW.Records().ResetPhiSensorError();
}

void TJXFWInstrument::SetStrayY(std::complex<double> Y)
{
    // Setting the admittance also switches the calculation with parameters on; GetMeasListInfo
    // reports both.
    FW.MeasSettings().SetStrayY(jx::signal::TComplexData(Y.real(), Y.imag()));
    FW.MeasSettings().SetStrayCalcWithParams(true);
}

QString TJXFWInstrument::ConfigFolder() const
{
    const QString F = jx::instrument::FWUnit().CFGFileName;
    // "/a/b/unit.cfg" gives "/a/b/". The empty name is caught first, as the added slash would
    // otherwise make it look like a folder.
    return F.isEmpty() ? QString() : QFileInfo(F).absolutePath() + QLatin1Char('/');
}

TVoltDialState TJXFWInstrument::VoltDialState() const { return VoltDialStateOf(FW); }

TSimObject TJXFWInstrument::SimObject() const
{
    TSimObject O;
    O.Capacitance = FW.Sim().Capacitance();
    O.Inductance = FW.Sim().Inductance();
    O.IsInductance = FW.Sim().IsInductance();
    O.FreqVariation = FW.Sim().FreqVariation();
    O.DoubleIntegrator = FW.Sim().DoubleIntegrator();
    O.Harmonics = FW.Sim().Harmonics();
    return O;
}

void TJXFWInstrument::SetSimObject(const TSimObject& AObject)
{
    // Every field is written, so a caller who wants to change one should start from SimObject().
    FW.Sim().SetCapacitance(AObject.Capacitance);
    FW.Sim().SetIsInductance(AObject.IsInductance);
    FW.Sim().SetInductance(AObject.Inductance);
    FW.Sim().SetFreqVariation(AObject.FreqVariation);
    FW.Sim().SetDoubleIntegrator(AObject.DoubleIntegrator);
    FW.Sim().SetHarmonics(AObject.Harmonics);
}

} // namespace jx::app
