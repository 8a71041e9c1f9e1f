/*
 * Presents the program's TJXFWInstrument to the setup page through the ISetupInstrument interface.
 * The adapter holds a reference to that instrument and no settings of its own, so there is no
 * second copy of a setting to keep in step. The instrument type is only declared here, which keeps
 * its header out of the setup page's includes.
 */
#pragma once
// The setup page's view of the instrument data module TFWGlobal: the
// program's ISetupInstrument.
#include "app/JXSetupInstrument.h"

namespace jx::app {

// A declaration is enough while the class only stores a reference; an inline body here that called
// into FI would need the full definition.
class TJXFWInstrument;

class TJXFWSetupInstrument : public ISetupInstrument {
public:
    // The program's instrument: its data module, its test document and its remote state.
    explicit TJXFWSetupInstrument(TJXFWInstrument& AInstrument) : FI(AInstrument) {}

    TSetupState State() const override;
    double MainsFrequency() const override;
    bool IsAlarm() override;
    QString UnitHostAddress() const override;
    TSetupLanguages Languages() const override;
    int MeasValueIndex(const QString& ACaption) const override;

    jx::document::TQVXML* Document() override;
    bool RemoteControlled() const override;
    QString ModelName() const override;
    QString CFGFileName() const override;
    bool LanguageBuildMode() const override;
    bool HasActiveLinePrinter() const override;

    void SelectCapacitor(jx::signal::TCapSwitch C) override;
    void SetCapacitance(jx::signal::TCapSwitch C, double AValue) override;
    void SetCapacitorEntry(jx::signal::TCapSwitch C, double ATanD, double ACnLen, double ACxLen) override;
    void SetCnCableLength(jx::signal::TCapSwitch C, double ALen) override;
    void ApplyTestCableLength() override;

    void SetExternalACSource(bool A) override;
    void SwitchBoosterSupply(bool ABooster) override;
    void SimulateBoosterCable(bool AConnected) override;
    void SetHVOff() override;
    void SetResonatingInductanceEnabled(bool A) override;

    void SetCurrentComparator(const TSetupCurrentComparator& ACC) override;
    void SetStray(const TSetupStray& AStray) override;
    void SetMainFreq(double AFreq) override;
    void SetOptions(const TSetupOptions& AOptions) override;
    void SetLanguage(int ALanguage) override;
    void StopLoadingSettingsFromXML() override;

    // An empty optional means that no value is given, which zero could not express: 0 is a real
    // temperature.
    void SetClimate(std::optional<double> AInsulationTemp, std::optional<double> AAmbientTemp,
                    std::optional<double> ARelHumidity) override;
    void SetTemperatureCorrection(double K) override;
    void SetTemperatureUnit(const QString& AUnit) override;
    void ChangeTemperatureUnit(bool ToCelsius) override;

    void SettingsChanged(bool AStore, int ACode) override;
    void LoadFactorySettings() override;
    void SendNotifyAll(uint32_t AMsg, intptr_t AWParam, intptr_t ALParam) override;
    void PostNotifyAll(uint32_t AMsg, intptr_t AWParam, intptr_t ALParam) override;

private:
    // Not owned: the instrument must outlive this adapter. Constness does not pass through a
    // reference, so the const members above can still call non-const members of the instrument.
    TJXFWInstrument& FI;
};

} // namespace jx::app
