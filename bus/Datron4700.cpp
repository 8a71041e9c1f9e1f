#include "bus/Datron4700.h"

#include "platform/DelphiFormat.h"
#include "platform/FormatSettings.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace jx::bus {

TDatron4700::TDatron4700(QObject* AOwner) : QObject(AOwner) {}

TDatron4700::~TDatron4700()
{
    if (ComDev) {
        ComDev->Input = nullptr;
        ComDev->Output = nullptr;
    }
    SetActive(false);
}

QByteArray TDatron4700::ValueText(double Value)
{
    // The calibrator reads "." only.
    return jx::platform::FloatToStr(Value, jx::platform::TFormatSettings{}).toLatin1();
}

QByteArray TDatron4700::WholeHertz(double Value)
{
    if (!std::isfinite(Value))
        return QByteArray("0");
    // rint rounds halves to the even neighbour in the default rounding mode.
    double r = std::rint(std::clamp(Value, -1e15, 1e15));
    return QByteArray::number(static_cast<long long>(r));
}

bool TDatron4700::SendStr(const QByteArray& AString)
{
    if (!ComDev)
        return false;
    ComDev->SendStr(AString);
    return ComDev->ErrorCode == ceOk;
}

bool TDatron4700::ReceiveStr(QByteArray& AString)
{
    if (!ComDev)
        return false;
    ComDev->ReceiveStr(AString);
    return ComDev->ErrorCode == ceOk;
}

bool TDatron4700::SendSource(const char* Prefix, double Value)
{
    bool ok = SendStr(QByteArray(Prefix) + ValueText(Value) + "=");
    // Every source setting is followed by the frequency.
    return SetFrequency(FFrequency) && ok;
}

bool TDatron4700::SetDCVoltage(double Value)
{
    FDCVoltage = Value;
    return SendSource("F0R0M", Value);
}

bool TDatron4700::SetACVoltage(double Value)
{
    FACVoltage = Value;
    return SendSource("F1R0M", Value);
}

bool TDatron4700::SetDCCurrent(double Value)
{
    FDCCurrent = Value;
    return SendSource("F2R0M", Value);
}

bool TDatron4700::SetACCurrent(double Value)
{
    FACCurrent = Value;
    return SendSource("F3R0M", Value);
}

bool TDatron4700::SetFrequency(double Value)
{
    FFrequency = Value;
    return SendStr("H" + WholeHertz(Value) + "=");
}

bool TDatron4700::SetPowerOn(bool Value)
{
    FPowerOn = Value;
    return SendStr(Value ? "O1=" : "O0=");
}

bool TDatron4700::GetActive() { return ComDev && ComDev->Present(); }

void TDatron4700::HandTraces()
{
    if (ComDev) {
        ComDev->Input = FInput;
        ComDev->Output = FOutput;
    }
}

void TDatron4700::SetActive(bool Value)
{
    if (Value) {
        if (!ComDev)
            return;
        ComDev->Open();
        HandTraces();
        FActive = ComDev->Present();
        return;
    }
    if (!ComDev) {
        FActive = false;
        return;
    }
    SetACVoltage(0.0);
    SetPowerOn(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (ComDev)
        ComDev->Close();
    FActive = false;
}

bool TDatron4700::GetRemoteActive() const { return ComDev && ComDev->IsOpen(); }

void TDatron4700::SetRemoteActive(bool Value)
{
    if (!ComDev)
        return;
    if (Value) {
        ComDev->Open();
    } else {
        SetPowerOn(false);
        ComDev->Close();
    }
}

void TDatron4700::SetInput(const TTraceWindow& Value)
{
    FInput = Value;
    HandTraces();
}

void TDatron4700::SetOutput(const TTraceWindow& Value)
{
    FOutput = Value;
    HandTraces();
}

} // namespace jx::bus
