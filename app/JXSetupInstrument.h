#pragma once
// ISetupInstrument: what the setup page reads from and tells the instrument
// data module and the program. The page reads the settings it shows as one
// TSetupState, taken at once, and changes them through named operations;
// it holds no reference into the data module. The program's adapter is
// TJXFWSetupInstrument (app/JXFWSetupInstrument.h); tests give a fake.
#include "instrument/FWTypes.h"
#include "signal/CalcTypes.h"
#include "signal/VarExtCmplx.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace jx::document {
class TQVXML;
}

namespace jx::app {

// One reference capacitor: its capacitance (F), tan delta at 50 Hz and the
// length of its cable (m).
struct TSetupCn {
    double Value = 0;
    double TanD = 0;
    double CableLen = 0;
};

// The current comparator's paths, its measuring configuration and the cable
// resistances of the configurations C and D.
struct TSetupCurrentComparator {
    bool XEnable = false, XPhaseShift180 = false, NEnable = false;
    double XRatioLow = 1, XRatioHgh = 1, NRatioLow = 1, NRatioHgh = 1;
    jx::instrument::TCCMeasuringMode Mode = jx::instrument::ccConfA;
    double TestCableResistor = 0, HVCableResistor = 0;
};

// The stray-capacitance correction of the extended GST accuracy.
struct TSetupStray {
    jx::signal::TComplexData Y;
    double TestVoltage = 0;
    bool WithParams = false;
};

// The operator's options of the Options tab.
struct TSetupOptions {
    jx::instrument::TJXStartupMode StartupMode = jx::instrument::smSelect;
    jx::instrument::TJXLinePrinterMode LinePrinterMode = jx::instrument::lpNoPrint;
    jx::instrument::TJXUserInterface UserInterface = jx::instrument::uiStandard;
    jx::instrument::TJXUserInputList UserInputList = jx::instrument::uiNoList;
};

// The languages of the language manager and where its files are.
struct TSetupLanguages {
    QStringList Names;  // the language files, in the order of the language numbers
    QString AppFile;    // the program's language file in use
    QString Folder;     // the folder of the language files
};

// Everything the setup page shows of the data module, read at once.
struct TSetupState {
    // Identity and modes.
    int Model = 0;
    bool Zavra = false, OilTester = false, Simulation = false;
    jx::instrument::TJXUserMode UserMode = jx::instrument::usrNormal;
    QString SerialNr, LastCalibrationDate;
    // The unit's state.
    bool HVOn = false, CBConnected = false;
    // The reference capacitors and cables.
    jx::signal::TCapSwitch NominalCap = jx::signal::capIntern;
    TSetupCn Cn[jx::signal::CapSwitchCount];
    double CxLen = 0;
    bool ExternalACSource = false, ResonatingInductance = false;
    TSetupCurrentComparator CC;
    TSetupStray Stray;
    double MainFreq = 0; // the test-frequency detection (0: off)
    // Options.
    int Language = 0;
    TSetupOptions Options;
    bool LoadSettingsFromXML = false;
    // The working results record: its temperature unit ("°C" or "°F") and
    // the temperature-correction factor.
    QString TemperatureUnit;
    double TemperatureCorrection = 1;
};

class ISetupInstrument {
public:
    virtual ~ISetupInstrument() = default;

    // ---- reading
    virtual TSetupState State() const = 0;
    // The mains frequency measured last (Hz, 0 when none).
    virtual double MainsFrequency() const = 0;
    // An alarm stands (emergency, hand-held switch, HV ground, supervision, broken link).
    virtual bool IsAlarm() = 0;
    // The address of the measuring unit's host (the page shows the other addresses).
    virtual QString UnitHostAddress() const = 0;
    virtual TSetupLanguages Languages() const = 0;
    // Index of a measured value of the catalogue (-1 when unknown).
    virtual int MeasValueIndex(const QString& ACaption) const = 0;

    // ---- the program's side: the test document, the remote state, the configuration file
    virtual jx::document::TQVXML* Document() = 0;
    virtual bool RemoteControlled() const = 0;
    virtual QString ModelName() const = 0;
    virtual QString CFGFileName() const = 0;
    virtual bool HasActiveLinePrinter() const = 0;
    // The program writes its language files (every text as it is made).
    virtual bool LanguageBuildMode() const { return false; }

    // ---- the reference capacitor and the cables
    virtual void SelectCapacitor(jx::signal::TCapSwitch C) = 0;
    virtual void SetCapacitance(jx::signal::TCapSwitch C, double AValue) = 0;
    // Tan delta and the cable lengths of capacitor C together (the measuring
    // cable's length is the test object's).
    virtual void SetCapacitorEntry(jx::signal::TCapSwitch C, double ATanD, double ACnLen, double ACxLen) = 0;
    virtual void SetCnCableLength(jx::signal::TCapSwitch C, double ALen) = 0;
    // The measuring cable's length becomes every measuring path's.
    virtual void ApplyTestCableLength() = 0;

    // ---- supply and booster
    virtual void SetExternalACSource(bool A) = 0;
    // The current booster in use: the internal supply without the automatic
    // voltage; out of use: the internal supply with the automatic voltage.
    virtual void SwitchBoosterSupply(bool ABooster) = 0;
    // In simulation the booster's cable is what the page says.
    virtual void SimulateBoosterCable(bool AConnected) = 0;
    virtual void SetHVOff() = 0;
    virtual void SetResonatingInductanceEnabled(bool A) = 0;

    // ---- current comparator, stray correction, test frequency, options
    virtual void SetCurrentComparator(const TSetupCurrentComparator& ACC) = 0;
    virtual void SetStray(const TSetupStray& AStray) = 0;
    virtual void SetMainFreq(double AFreq) = 0;
    virtual void SetOptions(const TSetupOptions& AOptions) = 0;
    // Switches the language (and tells the windows) when it is another one.
    virtual void SetLanguage(int ALanguage) = 0;
    // Documents no longer bring the current comparator and the external Cn;
    // the configuration is stored.
    virtual void StopLoadingSettingsFromXML() = 0;

    // ---- the working results record
    virtual void SetClimate(std::optional<double> AInsulationTemp, std::optional<double> AAmbientTemp,
                            std::optional<double> ARelHumidity) = 0;
    virtual void SetTemperatureCorrection(double K) = 0;
    virtual void SetTemperatureUnit(const QString& AUnit) = 0;
    // The record's unit and temperatures to Celsius or Fahrenheit.
    virtual void ChangeTemperatureUnit(bool ToCelsius) = 0;

    // ---- settings and notifications
    // Posts WM_SETTINGS_CHANGED and, with AStore, writes the configuration.
    virtual void SettingsChanged(bool AStore, int ACode) = 0;
    virtual void LoadFactorySettings() = 0;
    virtual void SendNotifyAll(uint32_t AMsg, intptr_t AWParam, intptr_t ALParam) = 0;
    virtual void PostNotifyAll(uint32_t AMsg, intptr_t AWParam, intptr_t ALParam) = 0;
};

} // namespace jx::app
