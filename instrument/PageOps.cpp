// The data module's operations for the pages: what they read of the measuring
// unit, the two inputs and the instrument interface, and the named changes
// they make there.
#include "instrument/PageOps.h"

#include "instrument/FWGlobal.h"

#include "bus/WinPCapUDP.h"
#include "instrument/ETHDevice.h"
#include "instrument/FWDevice.h"
#include "instrument/CurrentSensor.h"

namespace jx::instrument {

// Fills a value copy field by field from the device object. The result holds no pointer to the
// unit, so a page may keep it after the unit has been closed.
TPageOps::TPageUnitState TPageOps::PageUnitState() const
{
    TPageUnitState S;
    const T61xxDeviceAbstract* D = G.Device();
    // Without a unit the defaults go back: Present is false and OpMode is -1, so callers check
    // Present before they use the zeros in the other fields.
    if (!D)
        return S;
    S.Present = true;
    S.OpMode = int(D->OpMode());
    S.GainREF = int(D->GainREF());
    S.GainDUT = int(D->GainDUT());
    S.DACAmplitude = D->DACAmplitude();
    S.DeviceStatus = D->DeviceStatus();
    S.DACVoltageEff = D->GetDACVoltageEff();
    S.DACFrequency = D->DACFrequency();
    S.DACFullScale = D->DACFullScale();
    S.ACSMaxVoltageEff = D->ACSMaxVoltageEff();
    S.ADCFullScale = D->ADCFullScale();
    S.Connected = D->IsConnected();
    S.CalibrationDone = D->CalibrationDone();
    S.Error = D->Error();
    S.WatchDog = D->IsWatchDogOn();
    S.PWMFailed = D->IsPWMFailed();
    S.HandHeldAlarm = D->IsHandHeldAlarm();
    S.EmergencyAlarm = D->IsEmergencyAlarm();
    S.HVGNDAlarm = D->IsHVGNDAlarm();
    S.DeviceId = D->DeviceId();
    return S;
}

TPageOps::TPageInputState TPageOps::PageInputState(bool ARef) const
{
    TPageInputState S;
    const TCurrentSensor* C = ARef ? G.Ref() : G.Test();
    if (!C)
        return S;
    S.Present = true;
    S.ShuntIdx = C->ShuntIdx();
    // The names keep the order of the shunt list, so a position in ShuntNames is the AIdx that
    // SelectShunt expects.
    for (const auto& Sh : C->Shunts)
        S.ShuntNames << Sh->Name;
    const int Sh = C->ShuntIdx(), Ga = C->GainIdx();
    // Both indexes are checked before either list is accessed. With 4 shunts, an index of -1 or 4
    // leaves ChainValid false and the four chain gains at 0, while the fields below are still
    // filled in.
    if (Sh >= 0 && Sh < int(C->Shunts.size()) && Ga >= 0 && Ga < int(C->Gains.size())) {
        S.ChainValid = true;
        S.ShuntGainInit = C->Shunts[size_t(Sh)]->GainInit;
        S.ShuntGainFact = C->Shunts[size_t(Sh)]->GainFact;
        S.StageGainInit = C->Gains[size_t(Ga)]->GainInit;
        S.StageGainFact = C->Gains[size_t(Ga)]->GainFact;
    }
    S.ActShunt = C->ActShunt();
    // The total gain is the product of the two stages: a shunt gain of 10 and a stage gain of 5
    // give 50.
    S.ActGain = C->ActShuntGain() * C->ActGain();
    // As the result calculation takes them: corrected gains while measuring (and
    // in simulation), the bare stage gains in the calibration modes.
    const bool Measure = G.Source().OpMode() == opMeasure || G.Sim().Simulation();
    S.CountsPerVolt = Measure ? C->CorrGain() : C->CalCorrGain();
    return S;
}

// Passes the gain to the unit alone. Unlike SelectShunt, it neither updates the input's sensor
// object nor reports a settings change.
void TPageOps::SetUnitGain(TPageGainStage AStage, TFWGains AGain)
{
    T61xxDeviceAbstract* D = G.Device();
    if (!D)
        return;
    switch (AStage) {
    case gsLine:
        D->SetGainLINE(AGain);
        break;
    case gsPA:
        D->SetGainPA(AGain);
        break;
    case gsREF:
        D->SetGainREF(AGain);
        break;
    case gsDUT:
        D->SetGainDUT(AGain);
        break;
    }
}

void TPageOps::SetUnitDACAmplitude(uint32_t AValue)
{
    if (T61xxDeviceAbstract* D = G.Device())
        D->SetDACAmplitude(AValue);
}

void TPageOps::SetUnitDACVoltageEff(double AValue)
{
    if (T61xxDeviceAbstract* D = G.Device())
        D->SetDACVoltageEff(AValue);
}

void TPageOps::SetUnitDACFrequency(double AValue)
{
    if (T61xxDeviceAbstract* D = G.Device())
        D->SetDACFrequency(AValue);
}

void TPageOps::SendUnitConnection(jx::signal::TConnection AConnection)
{
    if (T61xxDeviceAbstract* D = G.Device())
        D->SetConnection(AConnection);
}

void TPageOps::CloseUnit()
{
    if (T61xxDeviceAbstract* D = G.Device())
        D->Close();
}

bool TPageOps::SelectShunt(bool ARef, int AIdx)
{
    TCurrentSensor* S = ARef ? G.Ref() : G.Test();
    // The order of the tests matters: SetShuntIdx runs only for an existing input and a position
    // inside its list, and its own refusal also ends the call before the unit is addressed.
    if (!S || AIdx < 0 || AIdx >= int(S->Shunts.size()) || !S->SetShuntIdx(AIdx))
        return false;
    // The unit is optional here. Without one the sensor's new selection stands, the settings
    // change is still reported and the result is true.
    if (T61xxDeviceAbstract* D = G.Device()) {
        // AIdx is a position in the list, whereas the unit needs the entry's own GainIdx and
        // ShuntIdx. The two numberings need not agree, so AIdx itself must not be sent.
        const TShunt& Sh = *S->Shunts[size_t(AIdx)];
        if (ARef) {
            D->SetShuntGainREF(Sh.GainIdx);
            D->SetRangeREF(Sh.ShuntIdx);
        } else {
            D->SetShuntGainDUT(Sh.GainIdx);
            D->SetRangeDUT(Sh.ShuntIdx);
        }
    }
    G.SettingsChanged(false, 0);
    return true;
}

void TPageOps::RegisterPage(jx::platform::TNotifyTarget* AHandle)
{
    if (jx::foundation::TWinMsgList* B = G.WinMsgList())
        B->RegisterHWND(AHandle);
}

void TPageOps::UnRegisterPage(jx::platform::TNotifyTarget* AHandle)
{
    if (jx::foundation::TWinMsgList* B = G.WinMsgList())
        B->UnRegisterHWND(AHandle);
}

void TPageOps::NotifyPages(uint32_t AMsg, intptr_t AWParam, intptr_t ALParam)
{
    if (jx::foundation::TWinMsgList* B = G.WinMsgList())
        B->SendNotifyAll(AMsg, AWParam, ALParam);
}

void TPageOps::PostToPages(uint32_t AMsg, intptr_t AWParam, intptr_t ALParam, const QVariant& AData)
{
    if (jx::foundation::TWinMsgList* B = G.WinMsgList())
        B->PostNotifyAll(AMsg, AWParam, ALParam, AData);
}

bool TPageOps::HasActiveLinePrinter() const
{
    jx::bus::TGPTPrinter* P = G.Main().LinePrinter();
    return P && P->Active();
}

TPageOps::TPageLinkState TPageOps::PageLinkState() const
{
    TPageLinkState S;
    // D may be null: dynamic_cast then yields null as well, so both interface flags stay false and
    // the counters stay 0.
    T61xxDeviceAbstract* D = G.Device();
    S.FireWire = dynamic_cast<TFWDevice*>(D) != nullptr;
    if (auto* E = dynamic_cast<TETHDevice*>(D)) {
        S.Lan = true;
        S.Passed = E->Passed();
        S.Failed = E->Failed();
        // Taken by reference, so the live counters are read. Each is loaded on its own, and
        // traffic between two loads can make bytes and packets differ slightly in time.
        const jx::bus::TPcapMonitor& P = *E->PCap()->MonitorPCap();
        S.SentBytes = P.TotSendBytes.load();
        S.RecvBytes = P.TotRecvBytes.load();
        S.SentPackets = P.TotSendPackets.load();
        S.RecvPackets = P.TotRecvPackets.load();
    }
    return S;
}

void TPageOps::SetLinkTraceWindows(QObject* AOutput, QObject* AInput)
{
    auto* E = dynamic_cast<TETHDevice*>(G.Device());
    if (!E)
        return;
    jx::bus::TLANDevice* Lan = E->LanDevice();
    // Assigned only when the window differs from the present one. A null argument clears that
    // direction.
    if (Lan->Output.Get().data() != AOutput)
        Lan->Output = AOutput;
    if (Lan->Input.Get().data() != AInput)
        Lan->Input = AInput;
}

void TPageOps::ReleaseLinkTraceWindows(QObject* AOutput, QObject* AInput)
{
    auto* E = dynamic_cast<TETHDevice*>(G.Device());
    if (!E)
        return;
    jx::bus::TLANDevice* Lan = E->LanDevice();
    // Each direction is compared separately. If another page has meanwhile set its own output
    // window, that one stays, while an input window that is still the caller's is cleared.
    if (Lan->Output.Get().data() == AOutput)
        Lan->Output = nullptr;
    if (Lan->Input.Get().data() == AInput)
        Lan->Input = nullptr;
}

bool TPageOps::SendLinkLine(const QByteArray& ALine, bool AQuery)
{
    auto* E = dynamic_cast<TETHDevice*>(G.Device());
    if (!E)
        return false;
    // One exchange under the channel's lock: the status poll never comes in
    // between a query and its answer.
    if (AQuery) {
        QByteArray Answer;
        // The answer is read so that it does not stay in the channel, then dropped: the caller
        // learns only whether the exchange succeeded.
        return E->Channel()->Query(ALine, Answer);
    }
    return E->Channel()->Send(ALine);
}

bool TPageOps::ReadUnitRegister(uint32_t AAddress, uint32_t& AValue)
{
    auto* D = dynamic_cast<TFWDevice*>(G.Device());
    // A return code of 0 means success. Without an IEEE 1394 unit the call is not made and AValue
    // keeps the caller's value.
    return D && D->AsyncReadStatus(AAddress, AValue) == 0;
}

bool TPageOps::WriteUnitRegister(uint32_t AAddress, uint32_t AValue)
{
    auto* D = dynamic_cast<TFWDevice*>(G.Device());
    return D && D->AsyncWriteCmd(AAddress, AValue, 0) == 0;
}

void TPageOps::ReleaseExtCalc(TExtCalcSweep* ASweep)
{
    // The pointer is only compared, not dereferenced or deleted. A sweep that another has replaced
    // in the cycle thus cannot detach its successor when it is released late.
    if (G.Cycle().ExtCalc() == ASweep)
        G.Cycle().SetExtCalc(nullptr);
}

} // namespace jx::instrument
