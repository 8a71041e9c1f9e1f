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


// ---------------------------------------------------------------- calibration source

TFWACSourceDevice::TFWACSourceDevice(TFWBus* Bus) : TFWDevice(Bus)
{
    FDACFullScale = 32768;
    FACSMaxVoltagePP = 5.0;
    FLocalNode = true;
}

TFWACSourceDevice::~TFWACSourceDevice() { FTalker.reset(); }

uint32_t TFWACSourceDevice::AsyncWriteCmd(uint32_t aCmd, uint32_t aValue, uint32_t)
{
    if (!FBus || !FBus->HasDevices())
        return 0;
    switch (aCmd) {
    case 0:
        if (FTalker)
            FTalker->SetACAmplitude(0);
        break;
    case 4:
        if (aValue == 0) {
            jx::foundation::DebugStr(QStringLiteral("ACSource.Stop"));
            if (FChannel == 2 || FChannel == 3)
                FTalker.reset();
        } else if (aValue == 1 && FIsConnected) {
            jx::foundation::DebugStr(QStringLiteral("ACSource.Start"));
            if (FChannel == 2 || FChannel == 3) {
                if (!FTalker)
                    FTalker = std::make_unique<TFWIsoTalker>(FBus->Backend(), QStringLiteral("%1.IsoTalker").arg(FName));
                FTalker->SetChannel(uint32_t(FChannel));
                FTalker->SetMsgWnd(FBus->MsgWnd());
                FTalker->SetACFrequency(FFrequency);
                uint32_t S = 0;
                QString Text;
                try {
                    S = FTalker->StartIsoChannel(FDeviceNumber);
                    if (S != 0)
                        Text = TVhpd::ErrorText(S);
                } catch (const std::exception& E) {
                    S = pf::VHPD_STATUS_FAILED;
                    Text = QString::fromStdString(E.what());
                }
                if (S != 0) {
                    Trace(3, QStringLiteral("%s.IsoTalker : %s"), {FName, Text});
                    if (FChannel == 2)
                        FireError(S);
                } else {
                    FTalker->SetACAmplitude(FAmplitude);
                }
            }
        }
        break;
    case 12:
        FChannel = int(aValue);
        break;
    case 24:
        if (FTalker)
            FTalker->SetACFrequency(aValue / 10.0);
        break;
    case 52:
        if (FTalker)
            FTalker->SetACAmplitude(aValue);
        break;
    default:
        break;
    }
    return 0;
}

uint32_t TFWACSourceDevice::AsyncReadCSR(uint32_t, uint32_t& aValue)
{
    aValue = 0;
    return 0;
}

void TFWACSourceDevice::SetAmplitude(uint32_t Value)
{
    FAmplitude = Value;
    AsyncWriteCmd(52, Value, 0);
}

void TFWACSourceDevice::SetFrequency(double F)
{
    FFrequency = F;
    if (FTalker)
        FTalker->SetACFrequency(F);
}

bool TFWACSourceDevice::IsRunning()
{
    if (!FTalker || !FTalker->IsRunning())
        return false;
    const uint32_t Stamp = FTalker->TimeStamp();
    const bool Moved = Stamp != FLastTalkerStamp;
    FLastTalkerStamp = Stamp;
    return Moved;
}

double TFWACSourceDevice::VoltageEff() const
{
    return double(FAmplitude) / FDACFullScale * FACSMaxVoltagePP / (2 * std::sqrt(2.0));
}

void TFWACSourceDevice::SetVoltageEff(double U)
{
    // The DAC gives 0 .. its full scale: a voltage beyond either end is set at that end.
    double A = 2 * std::sqrt(2.0) * U / FACSMaxVoltagePP * FDACFullScale;
    if (!(A > 0))
        A = 0;
    FAmplitude = uint32_t(std::lround(std::min(A, double(FDACFullScale))));
}

void TFWACSourceDevice::ProcessMessage(uint32_t MsgCmd, intptr_t WParam, intptr_t LParam)
{
    TFWDevice::ProcessMessage(MsgCmd, WParam, LParam);
    switch (MsgCmd) {
    case WM_DEVICECHANGE:
        WriteProgramLog(QStringLiteral("WM_DEVICECHANGE"));
        Stop();
        break;
    case WM_PCACReInit:
        if (!FCancelIO) {
            Trace(3, QStringLiteral("%s : wm_PCACReInit\r\n"), {FName});
            WriteProgramLog(QStringLiteral("WM_PCACReInit"));
            FireError(101);
            Stop();
        }
        break;
    case WM_FW_SCAN_FINISHED:
        WriteProgramLog(QStringLiteral("WM_FW_SCAN_FINISHED"));
        SetAmplitude(FAmplitude);
        break;
    default:
        break;
    }
}

} // namespace jx::instrument
