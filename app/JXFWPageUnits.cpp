/*
 * Collects instrument state for the voltage dial, the hand control and the interface page, and
 * carries their commands back to the data module. Reading works by snapshot: PageOps() or another
 * part of TFWGlobal is asked once, and the answer is copied field by field into the plain
 * structure that the pages know. Nothing is kept between calls, so each call shows the state of
 * its own moment. The commands to reset or restart the 1394 bus are the exception to the route
 * through TFWGlobal, as they go to the current TFWBus.
 */
#include "app/JXFWPageUnits.h"

#include "app/JXVoltageSelectors.h"
#include "instrument/FWBus.h"
#include "platform/Fw1394Service.h"

namespace jx::app {

using jx::instrument::TFWGlobal;
using jx::instrument::TPageOps;

TVoltDialState VoltDialStateOf(const TFWGlobal& FW)
{
    // One snapshot serves the whole function, so the mode and the DAC figures belong together.
    const TPageOps::TPageUnitState U = FW.PageOps().PageUnitState();
    TVoltDialState S;
    // Simulation overrides the unit: the mode then reads as opMeasure whatever the unit reports.
    S.Mode = FW.Sim().Simulation() ? int(jx::instrument::opMeasure) : U.OpMode;
    // This flag follows the mode of Source(), while Mode follows the unit, so outside simulation
    // the two can differ.
    S.Measuring = FW.Source().OpMode() == jx::instrument::opMeasure || FW.Sim().Simulation();
    S.RefACVoltage = FW.Source().RefACVoltage();
    S.MaxACVoltage = FW.Source().MaxACVoltage();
    // Without a unit the device fields keep the defaults of TVoltDialState. The reference and
    // maximum voltage above are filled in either case, because they come from Source().
    if (U.Present) {
        S.DeviceOpMode = U.OpMode;
        S.DACFullScale = U.DACFullScale;
        S.DACVoltageEff = U.DACVoltageEff;
        S.DACAmplitude = U.DACAmplitude;
        S.DACFrequency = U.DACFrequency;
        S.ACSMaxVoltageEff = U.ACSMaxVoltageEff;
    }
    return S;
}

// The call inside does not recurse: its first argument is a TVoltDialState, which selects the
// overload of the voltage selectors.
void SetVoltTrackBar(const TFWGlobal& FW, QLabel* Title, QLabel* Value, QSlider* TrackBar)
{
    SetVoltTrackBar(VoltDialStateOf(FW), Title, Value, TrackBar);
}

double GetVoltTrackBar(const TFWGlobal& FW, QLabel* Title, QLabel* Value, QSlider* TrackBar)
{
    return GetVoltTrackBar(VoltDialStateOf(FW), Title, Value, TrackBar);
}

// ---- hand control -----------------------------------------------------------------------

THandUnit TJXFWHandControl::Unit() const
{
    // Copied even when no unit is there. The caller has to look at Present before it trusts the
    // other fields.
    const TPageOps::TPageUnitState S = FW.PageOps().PageUnitState();
    THandUnit U;
    U.Present = S.Present;
    U.OpMode = S.OpMode;
    U.GainREF = S.GainREF;
    U.GainDUT = S.GainDUT;
    U.DACAmplitude = S.DACAmplitude;
    U.DeviceStatus = S.DeviceStatus;
    U.DACVoltageEff = S.DACVoltageEff;
    U.DACFrequency = S.DACFrequency;
    U.DACFullScale = S.DACFullScale;
    U.ACSMaxVoltageEff = S.ACSMaxVoltageEff;
    U.ADCFullScale = S.ADCFullScale;
    return U;
}

THandInput TJXFWHandControl::Input(bool ARef) const
{
    const TPageOps::TPageInputState S = FW.PageOps().PageInputState(ARef);
    THandInput I;
    I.Present = S.Present;
    I.ShuntIdx = S.ShuntIdx;
    I.ShuntNames = S.ShuntNames;
    I.ChainValid = S.ChainValid;
    I.ShuntGainInit = S.ShuntGainInit;
    I.ShuntGainFact = S.ShuntGainFact;
    I.StageGainInit = S.StageGainInit;
    I.StageGainFact = S.StageGainFact;
    return I;
}

THandOptions TJXFWHandControl::Options() const
{
    THandOptions O;
    // Read from the calculation options, but SetOptions() writes it through MeasSettings().
    O.MainFreq = FW.GetCalcOptions().cMainFreq;
    O.EnableAutoRange = FW.Range().EnableAutoRange();
    O.InverseSignal = FW.MeasSet().InverseSignal;
    O.FreqFromTestSensor = FW.MeasSet().FreqFromTestSensor;
    O.RegVoltPPart = FW.Source().RegVoltPPart();
    O.RegVoltIPart = FW.Source().RegVoltIPart();
    O.RegCurrPPart = FW.Source().RegCurrPPart();
    O.RegCurrIPart = FW.Source().RegCurrIPart();
    O.RegVoltIndPPart = FW.Source().RegVoltIndPPart();
    O.FrequencyVariation = FW.Main().FrequencyVariation();
    O.MinMaxDetection = FW.Main().MinMaxDetection();
    O.MixedPhiSensor = FW.Main().MixedPhiSensor();
    O.ContPhiSensor = FW.Main().ContPhiSensor();
    return O;
}

// Writes every field that Options() reads, changed or not. Callers should therefore start from
// Options(), alter what they need and pass the whole structure back; a freshly made one would
// overwrite the other settings. Nothing is stored here, that takes StoreSettings().
void TJXFWHandControl::SetOptions(const THandOptions& O)
{
    FW.SetEnableAutoRange(O.EnableAutoRange);
    FW.MeasSettings().SetInverseSignal(O.InverseSignal);
    FW.MeasSettings().SetFreqFromTestSensor(O.FreqFromTestSensor);
    FW.MeasSettings().SetMainFreq(O.MainFreq);
    FW.Source().SetRegVoltPPart(O.RegVoltPPart);
    FW.Source().SetRegVoltIPart(O.RegVoltIPart);
    FW.Source().SetRegCurrPPart(O.RegCurrPPart);
    FW.Source().SetRegCurrIPart(O.RegCurrIPart);
    FW.Source().SetRegVoltIndPPart(O.RegVoltIndPPart);
    FW.Main().SetMinMaxDetection(O.MinMaxDetection);
    FW.Main().SetContPhiSensor(O.ContPhiSensor);
    FW.Main().SetFrequencyVariation(O.FrequencyVariation);
    FW.Main().SetMixedPhiSensor(O.MixedPhiSensor);
}

void TJXFWHandControl::StoreSettings()
{
    // The results records have a store step of their own, which runs before that of the module.
    // Dropping either call leaves part of the settings unstored.
    FW.Records().StoreResultsSettings();
    FW.StoreSettings();
}

void TJXFWHandControl::SetUnitGain(THandGainStage AStage, int AGain)
{
    // Indexed by THandGainStage, so the entries must stay in the order of that enum: value 0 gives
    // gsLine, value 2 gives gsREF. A new stage needs a new entry here, because the index is not
    // checked.
    static constexpr TPageOps::TPageGainStage Stages[] = {TPageOps::gsLine, TPageOps::gsPA, TPageOps::gsREF,
                                                           TPageOps::gsDUT};
    FW.PageOps().SetUnitGain(Stages[AStage], jx::instrument::TFWGains(AGain));
}

void TJXFWHandControl::SetHVOn(bool AOn)
{
    if (AOn)
        FW.SetHVOn();
    else
        FW.SetHVOff();
}

void TJXFWHandControl::NoiseReset()
{
    FW.NoiseReset(jx::instrument::nsResetOnlineAuto);
}

// ---- interface information ------------------------------------------------------------

TLinkCounters TJXFWLinkInfo::Counters() const
{
    // A single snapshot, so that counters such as Passed and Failed match each other.
    const TPageOps::TPageLinkState S = FW.PageOps().PageLinkState();
    TLinkCounters C;
    C.Lan = S.Lan;
    C.FireWire = S.FireWire;
    C.Passed = S.Passed;
    C.Failed = S.Failed;
    C.SentBytes = S.SentBytes;
    C.RecvBytes = S.RecvBytes;
    C.SentPackets = S.SentPackets;
    C.RecvPackets = S.RecvPackets;
    return C;
}

QString TJXFWLinkInfo::DeviceId() const
{
    // A null result means that there is no unit. Callers have to ask isNull() to tell this from a
    // unit whose identification is empty.
    const TPageOps::TPageUnitState U = FW.PageOps().PageUnitState();
    if (!U.Present)
        return QString();
    // Never null with a unit: the page shows even an empty answer.
    return U.DeviceId.isNull() ? QStringLiteral("") : U.DeviceId;
}

void TJXFWLinkInfo::ForceBusReset()
{
    // Without a bus the request is silently dropped.
    if (jx::instrument::TFWBus* B = jx::instrument::TFWBus::Bus())
        B->ForceBusReset(true);
}

QStringList TJXFWLinkInfo::RestartHostController()
{
    // With a 1394 bus its host controller; otherwise the platform's call.
    QStringList Lines;
    if (jx::instrument::TFWBus* B = jx::instrument::TFWBus::Bus()) {
        // Off first, then on, which makes it a restart. Each step adds the bus's answer to the
        // lines, so the off answer stands before the on answer.
        for (bool On : {false, true})
            Lines << B->EnableOHCIController(On);
        return Lines;
    }
    // The platform's calls add no text, so on this path the returned list is empty. An empty list
    // thus does not mean that nothing was done.
    jx::platform::EnableOHCIController(false);
    jx::platform::EnableOHCIController(true);
    return Lines;
}

} // namespace jx::app
