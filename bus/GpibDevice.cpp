#include "bus/GpibDevice.h"

namespace jx::bus {

void TGpibDevice::Open()
{
    TCommIFace::Open();
    if (FGPIBBoard)
        FGPIBBoard->Open();
}

void TGpibDevice::GetSerialPollByte(uint8_t& AByte)
{
    if (FGPIBBoard)
        FGPIBBoard->GetSerialPollByte(AByte);
    else
        Error(ceNoBoard);
}

void TGpibDevice::SetSerialPollByte(uint8_t AByte)
{
    if (FGPIBBoard)
        FGPIBBoard->SetSerialPollByte(AByte);
    else
        Error(ceNoBoard);
}

} // namespace jx::bus
