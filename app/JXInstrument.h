#pragma once
// IJXInstrument: what the main window and its pages read from and tell the
// instrument data module. One adapter over TFWGlobal implements it; until
// that module is part of the program, TJXSimInstrument stands in for it in
// simulation.
#include "document/QVXML.h"
#include "instrument/FWTypes.h"
#include "sequence/SequenceRun.h"
#include "signal/CalcTypes.h"
#include "views/MeasSource.h"
#include "views/PageBus.h"
#include "views/SignalSource.h"

#include <QString>
#include <complex>

namespace jx::foundation {
class TLangComponent;
}
namespace jx::instrument {
class ICalibPageUnit;
}

namespace jx::app {

// The modes and the reference-capacitor switch are the data module's own
// types; the pages name their values without the folder's namespace.
using jx::instrument::TJXStartupMode;
using jx::instrument::TJXUserMode;
using jx::instrument::TRegulationMode;
using jx::signal::TCapSwitch;
using enum jx::instrument::TJXUserMode;
using enum jx::instrument::TJXStartupMode;
using enum jx::instrument::TRegulationMode;
using enum jx::signal::TCapSwitch;

// Alarm sources the main window's alarm label shows.
struct TAlarmState {
    bool WatchDog = false, PowerAmpFailed = false, HandHeld = false, Emergency = false, HVGroundNotConn = false;
    int PwrAmpSuperVisionError = 0;
    QString PwrAmpRemaining; // "mm:ss" of the remaining on or off time, empty when none
    bool NotConnected = false;
    // Why the supervision switched the high voltage off, while its alarm stands.
    QString SupervisionReason;
    bool OverflowRef = false, OverflowDut = false;
};

// What the voltage track bars show and set: the source's set-point and limit in the
// measuring mode (and in simulation), the calibration source's output in the calibration
// modes. Taken at once, so that one reading of the bar sees one state.
struct TVoltDialState {
    int Mode = -1;         // the unit's operating mode, the measuring mode in simulation; -1 without a unit
    bool Measuring = false; // the measuring mode or simulation: the set-point's scale
    double RefACVoltage = 0, MaxACVoltage = 0;
    int DeviceOpMode = -1; // the unit's own operating mode (-1 without a unit)
    double DACFullScale = 0, DACVoltageEff = 0, DACAmplitude = 0, DACFrequency = 0, ACSMaxVoltageEff = 0;
};

// The simulated test object of the simulation window.
struct TSimObject {
    double Capacitance = 0, Inductance = 0;
    bool IsInductance = false, FreqVariation = false, DoubleIntegrator = false, Harmonics = false;
};

// The pages' notification bus (IPageBus) is the data module's.
class IJXInstrument : public jx::views::IJXMeasSource, public jx::sequence::ISeqRunUnit, public jx::views::IPageBus {
public:
    // Declared by both interfaces: one function serves both.
    bool IsZavra() const override = 0;
    bool IsSimulation() const override = 0;
    void SetMeasuringStopped(bool AValue) override = 0;
    // Settings change: posts WM_SETTINGS_CHANGED and, with AStore, writes the configuration.
    void SettingsChanged(bool AStore, int ACode) override = 0;
    bool ExpertUser() const override { return UserMode() == usrExpert; }

    // Identity.
    virtual int JXModel() const = 0;
    virtual QString ModelName() const = 0;
    virtual QString JXModelStr() const = 0;
    virtual QString SerialNr() const = 0;
    virtual QString SWVersion() const = 0;
    virtual QString LastCalibrationDate() const = 0;
    virtual void SetLastCalibrationDate(const QString& ADate) = 0;
    // Stores the current settings as the factory settings (false when they could not be written).
    virtual bool SaveToFactorySettings() = 0;
    virtual QString TitleText() const = 0;
    bool IsOilTester() const override { return JXModel() == 6115; }
    virtual bool IsETHDevice() const = 0;
    virtual QString DeviceIdentification() const { return QString(); }

    // Device and start-up.
    virtual bool DeviceConnected() const = 0;
    virtual bool DeviceCalibrated() const = 0;
    virtual void CloseDevice() = 0;
    virtual TJXStartupMode StartupMode() const = 0;

    // Modes and state.
    virtual bool InService() const = 0;
    virtual void SetInService(bool A) = 0;
    virtual TJXUserMode UserMode() const = 0;
    virtual void SetUserMode(TJXUserMode A) = 0;
    virtual bool ResonatingInductanceEnabled() const = 0;
    virtual TAlarmState AlarmState() const = 0;
    virtual bool RunOnTouchScreen() const = 0;
    virtual bool OnScreenInput() const = 0;
    virtual bool RemoteControlled() const = 0;
    virtual bool CheckUserPassword(const QString& ACandidate) const = 0;
    // Stores a new user password (only its salted digest is kept).
    virtual void SetUserPassword(const QString& /*APlain*/) {}

    // Source settings of the manual page (the voltage, frequency, connection
    // and high voltage that the sequence run sets too are in ISeqRunUnit).
    virtual double RefACCurrent() const = 0;
    virtual void SetACCurrent(double I, bool ApplyNow) = 0;
    // The limits raised for this run only (simulation), not to be lowered by
    // a document's stored limit.
    virtual bool HasRunVoltageLimits() const { return false; }
    virtual double UserMaxACVoltage() const = 0;
    virtual void SetUserMaxACVoltage(double /*V*/) {}
    virtual double GetMaxSystemACVoltage() const = 0;
    virtual double MaxACCurrent() const = 0;
    virtual double GetMaxSystemACCurrent() const = 0;
    virtual double MinFrequency() const = 0;
    virtual double MaxFrequency() const = 0;
    virtual double ACSourceFrequency() const = 0;
    virtual double ACVoltRiseSpeed() const = 0;
    virtual void SetACVoltRiseSpeed(double V) = 0;
    virtual TRegulationMode RegulationMode() const = 0;
    virtual void SetRegulationMode(TRegulationMode M) = 0;
    virtual bool AutoVoltageEnabled() const = 0;
    virtual TCapSwitch NominalCapSwitch() const = 0;
    virtual double RefCapacitance() const = 0;
    virtual double TempCorrectionFactor() const = 0;

    // Noise measured on the noise channel: its frequency in Hz, 0 when none.
    virtual double NoiseFrequency() const = 0;
    // Answers to the measuring-signal warnings.
    virtual void SetDiscardAccuracyMsg() = 0;
    virtual void SetDiscardNoSignalMsgCn() = 0;
    virtual void SetDiscardNoSignalMsgCx() = 0;

    virtual QString CFGFileName() const = 0;
    // Empties the pages' bus (the main window, when it closes).
    virtual void UnRegisterAllPages() = 0;
    virtual jx::document::TQVXML* Document() = 0;
    // The language the windows are translated with. A form's language
    // component is linked to it, so that the form is translated when it is
    // first shown and again after every language change (nothing without a
    // language manager).
    virtual void SubscribeLanguage(jx::foundation::TLangComponent* /*AComponent*/) {}
    // The text of ASection and AName in the chosen language: AValue holds the
    // English text and keeps it when the language has none (in the language
    // build mode it is written to the original-language file instead). False
    // without a language manager: AValue is untouched.
    virtual bool MakeText(const QString& /*ASection*/, const QString& /*AName*/, QString& /*AValue*/) { return false; }
    // The language build mode: every text is written to the original-language file.
    virtual bool LanguageBuildMode() const { return false; }
    // The instruction manual (a PDF document) of the model, opened at its page
    // of contents (HelpStartPage).
    virtual QString HelpFile() const { return QString(); }
    static constexpr int HelpStartPage = 7;
    // The unit works as the measuring instrument (not in a calibration mode).
    virtual bool InMeasureMode() const = 0;
    virtual void SetMaxACCurrent(double A) = 0;
    // Clears the power-amplifier supervision error (the power errors only when forced).
    virtual void PwrAmpResetError(bool ForceIt) = 0;
    // Trigger level of the raw-data block, in ADC counts.
    virtual void SetRawDataTrgLevel(double ALevel) = 0;
    virtual double RawDataTrgLevel() const = 0;

    // ---- what the sequence page reads and sets (the run's in ISeqRunUnit) ----
    // The device is in its measuring mode; the simulated unit counts as measuring.
    bool SeqDeviceMeasuring() const override { return InMeasureMode() || IsSimulation(); }
    virtual bool EnableAutoRange() const { return false; }
    virtual void SetEnableAutoRange(bool /*A*/) {}
    // Value of a script's GetMeasData selector (0 .. 5, 0.0 otherwise), from the reader copy.
    virtual double SeqMeasData(int /*ASelector*/) const { return 0; }
    // The catalogue entry's display text of a value (prefix and unit), its
    // unit and its digits, as the limits editor shows them.
    virtual QString CatalogValueStr(const QString& /*ACaption*/, double AValue) const
    {
        return QString::number(AValue);
    }
    virtual QString CatalogUnit(int /*AIndex*/) const { return QString(); }
    virtual int CatalogFracLen(int /*AIndex*/) const { return 3; }
    virtual int CatalogFixedLen(int /*AIndex*/) const { return 0; }
    // Stray admittance of the stray correction; the correction is switched on.
    virtual void SetStrayY(std::complex<double> /*Y*/) {}
    // Phase of the amplifier current in degrees (reader copy); false without
    // valid data of the last cycle.
    virtual bool ResonancePhase(double& /*ADeg*/) const { return false; }
    virtual bool InductancePhaseShift180() const { return false; }
    virtual void SetInductancePhaseShift180(bool /*A*/) {}
    virtual QChar SystemDecimalSeparator() const { return u'.'; }
    virtual QChar SystemListSeparator() const { return u';'; }
    // The picture folder of the document root.
    virtual QString BitmapPath() const { return QString(); }
    virtual QString DefaultDocName() const { return QString(); }
    // The program's command-line arguments (without the program name).
    virtual QStringList CommandLineArguments() const { return {}; }
    virtual void SetDefaultDocName(const QString& /*A*/) {}
    // The live signal views' access to the data module (none without one).
    virtual jx::views::IJXSignalSource* SignalSource() { return nullptr; }

    // The calibration page's access to the data module (none without one).
    virtual jx::instrument::ICalibPageUnit* CalibrationUnit() { return nullptr; }

    // ---- the voltage track bars and the simulation window ----
    virtual TVoltDialState VoltDialState() const { return {}; }
    // The phase of the simulated object's loss angle (rad), and the object itself.
    virtual double SimPhi() const { return 0; }
    virtual void SetSimPhi(double /*APhi*/) {}
    virtual TSimObject SimObject() const { return {}; }
    virtual void SetSimObject(const TSimObject& /*AObject*/) {}
    // Raises the voltage limits for this run only (the configuration keeps the operator's).
    virtual void SetRunVoltageLimits(double /*AMax*/) {}
    // An empty simulated block gets ANrOfValues values in its voltage and current channels.
    virtual void SizeEmptySimulatedBlock(int /*ANrOfValues*/) {}
};

} // namespace jx::app
