#include "instrument/FW6125s.h"
#include "instrument/FWACSourceDevice.h"

#include "foundation/LogFile.h"
#include "foundation/WinTools.h"
#include "instrument/FWUnitGlobals.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace jx::instrument {

using jx::bus::TVhpd;
using jx::bus::TVhpdDeviceList;
using jx::foundation::DbgLog;
using jx::platform::GetTickCount;
using jx::platform::TMessage;
namespace pf = jx::platform;

// ---------------------------------------------------------------- measuring unit

TFW6125::TFW6125(TFWBus* Bus) : TFWDevice(Bus)
{
    FTimer.setSingleShot(false);
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { OnWatchdogTimer(); });
    FCalibrationDone = false;
    FADCMaxVolt = 2.5;
    FADCFullScale = 0x800000;
    SetGUID(cFW6125GuidLow, cFW6125GuidHigh);
    FError = 0;
    NewListener();
    FStartupState = 1;
}

TFW6125::~TFW6125()
{
    FTimer.stop();
    SetRawData(nullptr);
    FListen.reset();
}

void TFW6125::NewListener()
{
    SetRawData(nullptr);
    FListen.reset();
    FListen = std::make_unique<TFWIsoListener>(FBus ? FBus->Backend() : nullptr, FName);
    // The data module takes each fast block through the device's raw data.
    SetRawData(&FListen->FastRawData());
}

void TFW6125::Notification(TFWDevice* ADevice)
{
    if (ADevice && static_cast<TFWDevice*>(FACSource) == ADevice)
        FACSource = nullptr;
}

void TFW6125::ProcessMessage(uint32_t MsgCmd, intptr_t WParam, intptr_t LParam)
{
    TFWDevice::ProcessMessage(MsgCmd, WParam, LParam);
    if (InProc)
        return;
    InProc = true;
    switch (MsgCmd) {
    case WM_DEVICECHANGE:
        FTimer.stop();
        StopMeasurement();
        break;
    case WM_CH_RAW_DATA:
        if (FListen && WParam == intptr_t(FListen->Channel()))
            ++MeasCnt;
        break;
    case WM_CH_FAST_RAW_DATA:
        if (FListen && WParam == intptr_t(FListen->Channel()))
            ++FastMeasCnt;
        break;
    case WM_FW_SCAN_FINISHED:
        StartMeasurement();
        FStartupState = 2;
        break;
    default:
        break;
    }
    InProc = false;
}

void TFW6125::StartMeasurement()
{
    LastMeasCnt = -1;
    FastMeasCnt = MeasCnt = 0;
    if (Is6125()) {
        AsyncWriteCmd(16, TxChannel());
        AsyncWriteCmd(16, RvChannel() + 256);
        AsyncWriteCmd(20, 1);
        AsyncWriteCmd(20, 257);
    } else {
        AsyncWriteCmd(20, 2);
        AsyncWriteCmd(24, 2);
        AsyncWriteCmd(64, 34);
        AsyncWriteCmd(16, RvChannel());
        AsyncWriteCmd(12, TxChannel());
        AsyncWriteCmd(28, 48);
        AsyncWriteCmd(4, 1);
        AsyncWriteCmd(8, 1);
    }
    FTimer.start(500);
    SetSettings();
    SetRangeREF(2);
    SetRangeDUT(0);
    if (FError == 100 && FListen && FListen->IsRunning())
        NewListener();
    if (!FListen)
        NewListener();
    if (FListen->IsRunning()) {
        Trace(0, QStringLiteral("Thread %s already started\r\n"), {FName});
        return;
    }
    if (!FIsConnected)
        return;
    TFWIsoListener& L = *FListen;
    L.SetMaxBytesPerIsoFrame(Is6125() ? 176 : L.MaxBytesPerIsoFrame());
    L.SetMsgWnd(FBus ? FBus->MsgWnd() : nullptr);
    L.SetChannel(0);
    L.SetWaitForCalc(false);
    L.SetSynchOptions(true, 1, false, 0);
    uint32_t S = 0;
    try {
        L.SetRecordTime(3.3, 0.2);
        S = L.StartIsoChannel(FDeviceNumber);
    } catch (const std::exception& E) {
        Trace(3, QStringLiteral("%s\r\n"), {QString::fromStdString(E.what())});
        S = pf::VHPD_STATUS_FAILED;
    }
    if (S == 0)
        FError = 0;
    FTimer.start(1000);
    if (FBus)
        pf::PostMessage(FBus->MsgWnd(), WM_FW_DEVICE_STATUS, 0, 0);
}

void TFW6125::StopMeasurement()
{
    // The data module must not hold the block of a listener about to go.
    SetRawData(nullptr);
    FListen.reset();
}

void TFW6125::UpdateStatus()
{
    const int Level = jx::foundation::DbgLevel.load();
    jx::foundation::DbgLevel = std::max(Level, 3);
    uint32_t Q = 0;
    const uint32_t S = AsyncReadStatus(20, Q);
    FLastStatusUpdate = GetTickCount();
    jx::foundation::DbgLevel = Level;
    if (FCancelIO || S != 0 || Q == FFWSTATUS_2)
        return;
    FFWSTATUS_2 = Q;
    if (FOpMode == opMeasure) {
        FRangeREF = int32_t(Q & 7);
        FRangeDUT = int32_t((Q >> 8) & 7);
    }
    FGainREF = TFWGains((Q >> 4) & 3);
    FHW_OVL_REF = (Q >> 6) & 1;
    FGainDUT = TFWGains((Q >> 12) & 3);
    FHW_OVL_DUT = (Q >> 14) & 1;
    FRangeLINE = int32_t((Q >> 16) & 7);
    FGainLINE = TFWGains((Q >> 20) & 3);
    FRangePA = int32_t((Q >> 24) & 7);
    FGainPA = TFWGains((Q >> 28) & 3);
    if (FBus)
        pf::PostMessage(FBus->MsgWnd(), WM_FW_DEVICE_STATUS, 0, 0);
}

bool TFW6125::Held(int I)
{
    // An overload is held for 3000 ms from its rising edge.
    const bool Bit = I == 0 ? FHW_OVL_REF : FHW_OVL_DUT;
    const uint32_t Now = GetTickCount();
    if (Bit && !FPrevOvl[I]) {
        FHolding[I] = true;
        FHoldStart[I] = Now;
    }
    FPrevOvl[I] = Bit;
    if (FHolding[I] && Now - FHoldStart[I] >= 3000)
        FHolding[I] = false;
    return Bit || FHolding[I];
}

void TFW6125::OnWatchdogTimer()
{
    // 1. Start-up states.
    switch (FStartupState) {
    case 0:
        FTimer.setInterval(500);
        break;
    case 2:
        if (FCalibrationDone) {
            FStartupState = 0;
        } else {
            FStartupState = 3;
            FTimer.setInterval(4000);
        }
        break;
    case 3:
        if (FACSource)
            FStartupState = 4;
        break;
    case 4:
        FStartupState = 0;
        FCalibrationDone = true;
        break;
    default:
        break;
    }
    // 2.
    if (LastMeasCnt == -1 && FastMeasCnt > 1 && OnNotification) {
        TMessage M;
        M.Msg = WM_FW_TRANSMISSION_STARTED;
        OnNotification(this, M);
    }
    // 3.
    if (LastMeasCnt >= 0 && LastMeasCnt == FastMeasCnt) {
        FError = 100;
        Trace(3, QStringLiteral("%s: Transmission Stopped\r\n"), {FName});
        FireError(100);
        FTimer.setInterval(5000);
    } else if (FCancelIO && FScanFinished && FListen) {
        FCancelIO = false;
    }
    // 4.
    if (FBus) {
        if (FCancelIO) {
            if (GetTickCount() - FBus->LastDeviceChange() > 5000)
                FBus->ForceBusReset(true);
        } else {
            FBus->SetLastDeviceChange(GetTickCount());
        }
    }
    // 5.
    const uint32_t Now = GetTickCount();
    if (FBus && FBus->Active() && FACSource && Now - FLastSourceCheck > 3000) {
        if (!FACSource->IsRunning()) {
            FACSource->Stop();
            FACSource->Start();
            FACSource->SetFrequency(FACSource->Frequency());
            FACSource->SetAmplitude(FACSource->Amplitude());
        }
        FLastSourceCheck = Now;
    }
    // 6.
    if (FastMeasCnt > 0)
        LastMeasCnt = FastMeasCnt;
}

TDeviceFactory TFW6125::DeviceFactory1394(pf::IFw1394Backend* Backend)
{
    TDeviceFactory F;
    F.Measuring = [Backend](IDeviceHost& AHost) -> std::unique_ptr<T61xxDeviceAbstract> {
        auto Bus = std::make_unique<TFWBus>(Backend);
        TFWBus* B = Bus.get();
        B->OnFWNotify = [&AHost](TMessage& M) { AHost.DeviceNotify(M); };
        auto Dev = std::make_unique<TFW6125>(B);
        Dev->AdoptBus(std::move(Bus));
        B->TryScanDevices();
        return Dev;
    };
    F.Source = [](IDeviceHost&) -> std::unique_ptr<T61xxDeviceAbstract> {
        auto Dev = std::make_unique<T61xxDeviceAbstract>();
        Dev->SetName(QStringLiteral("ACCalDevice"));
        Dev->SetDACChannel(2);
        return Dev;
    };
    return F;
}

} // namespace jx::instrument
