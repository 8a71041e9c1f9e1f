#include "remote/Register488.h"

#include "remote/Cmd488Interpreter.h"

namespace jx::remote {

void TRegister488::StrSetRegister(const QByteArray& S)
{
    bool Ok = false;
    const int V = S.trimmed().toInt(&Ok);
    if (Ok)
        FRegWord = uint16_t(V);
}

void TRegister488::StrSetMask(const QByteArray& S)
{
    bool Ok = false;
    const int V = S.trimmed().toInt(&Ok);
    if (Ok)
        FMask = uint16_t(V);
}

void TStatus488::InitRegisters488()
{
    std::lock_guard<std::mutex> L(FRegistersLock);
    static constexpr uint16_t Masks[rgCount] = {255, 0xFFFF, 255, 255, 255, 255, 255};
    for (int i = 0; i < rgCount; ++i) {
        FReg[i].SetRegister(0, 0xFFFF);
        FReg[i].SetMask(Masks[i], 0xFFFF);
    }
}

void TStatus488::ClearRegisters488()
{
    std::lock_guard<std::mutex> L(FRegistersLock);
    for (auto& R : FReg)
        R.SetRegister(0, 0xFFFF);
}

void TStatus488::SetSTBBitsLocked(uint16_t Bits)
{
    TRegister488& STB = FReg[rgSTB];
    const uint16_t Before = STB.GetMaskedRegister();
    STB.SetRegister(0xFFFF, uint16_t(Bits & ~stbRQS));
    if (STB.GetMaskedRegister() != Before)
        STB.SetRegister(0xFFFF, stbRQS);
}

void TStatus488::SetESRBitsLocked(uint16_t Bits)
{
    TRegister488& ESR = FReg[rgESR];
    const uint16_t Before = ESR.GetMaskedRegister();
    ESR.SetRegister(0xFFFF, Bits);
    if (ESR.GetMaskedRegister() != Before)
        SetSTBBitsLocked(stbESR);
}

void TStatus488::SetLowerLocked(TRegisterId R, uint16_t Bits, uint16_t ESRBit)
{
    TRegister488& Reg = FReg[R];
    const uint16_t Before = Reg.GetMaskedRegister();
    Reg.SetRegister(0xFFFF, Bits);
    if (Reg.GetMaskedRegister() != Before)
        SetESRBitsLocked(ESRBit);
}

void TStatus488::SetSTBBits(uint16_t Bits)
{
    std::lock_guard<std::mutex> L(FRegistersLock);
    SetSTBBitsLocked(Bits);
}

void TStatus488::SetESRBits(uint16_t Bits)
{
    std::lock_guard<std::mutex> L(FRegistersLock);
    SetESRBitsLocked(Bits);
}

void TStatus488::SetISRBits(uint16_t Bits)
{
    std::lock_guard<std::mutex> L(FRegistersLock);
    TRegister488& ISR = FReg[rgISR];
    const uint16_t Before = ISR.GetMaskedRegister();
    ISR.SetRegister(0xFFFF, Bits);
    if (ISR.GetMaskedRegister() != Before)
        SetSTBBitsLocked(stbISR);
}

void TStatus488::ClearISRBits(uint16_t Bits)
{
    std::lock_guard<std::mutex> L(FRegistersLock);
    FReg[rgISR].SetRegister(0, Bits);
}

void TStatus488::SetCMRBits(uint16_t Bits)
{
    std::lock_guard<std::mutex> L(FRegistersLock);
    SetLowerLocked(rgCMR, Bits, esrCMR);
}

void TStatus488::SetEXRBits(uint16_t Bits)
{
    std::lock_guard<std::mutex> L(FRegistersLock);
    SetLowerLocked(rgEXR, Bits, esrEXR);
}

void TStatus488::SetDDRBits(uint16_t Bits)
{
    std::lock_guard<std::mutex> L(FRegistersLock);
    SetLowerLocked(rgDDR, Bits, esrDDR);
}

uint16_t TStatus488::TakeMasked(TRegisterId R)
{
    std::lock_guard<std::mutex> L(FRegistersLock);
    const uint16_t V = FReg[R].GetMaskedRegister();
    FReg[R].SetRegister(0, 0xFFFF);
    return V;
}

uint16_t TStatus488::GetRegister(TRegisterId R) const
{
    std::lock_guard<std::mutex> L(FRegistersLock);
    return FReg[R].GetRegister();
}

uint16_t TStatus488::GetMask(TRegisterId R) const
{
    std::lock_guard<std::mutex> L(FRegistersLock);
    return FReg[R].GetMask();
}

void TStatus488::SetMask(TRegisterId R, uint16_t W)
{
    std::lock_guard<std::mutex> L(FRegistersLock);
    FReg[R].SetMask(W, 0xFFFF);
}

void RemoteErrorText(TStatus488& Regs, TIOBase* InBuf, bool RemoteState, int32_t ACode, int32_t AnInfo,
                     QByteArray& AText)
{
    bool Discard = false;
    switch (ACode) {
    case 1: AText = "No Exec Proc"; break;
    case 2: AText = "Invalid Argument"; Regs.SetCMRBits(cmrInvalidArgument); break;
    case 3: AText = "No Answer Proc"; break;
    case 4: AText = "Invalid Range"; Regs.SetEXRBits(exrOutOfRange); break;
    case 5: AText = "No String End"; Regs.SetCMRBits(cmrInvalidArgument); break;
    case 6: AText = "Invalid Command"; Regs.SetCMRBits(cmrUnknownCommand); Discard = true; break;
    case 7: AText = "No more Arguments"; Regs.SetEXRBits(exrTooManyArguments); break;
    case 8: AText = "Illegal Syntax"; Regs.SetCMRBits(cmrIllegalSyntax); Discard = true; break;
    case 9: AText = "Parser Error"; Regs.SetCMRBits(cmrParserError); Discard = true; break;
    case 10:
        AText = "Invalid Exec";
        if (RemoteState) {
            if (!(AnInfo & (smQueryRemote | smSetRemote)))
                Regs.SetEXRBits(exrRefusedSetRemote);
        } else if (!(AnInfo & (smQueryLocal | smSetLocal))) {
            Regs.SetEXRBits(exrRefusedSetLocal);
        }
        break;
    case 11:
        AText = "Invalid Anwser";
        if (RemoteState) {
            if (!(AnInfo & (smQueryRemote | smSetRemote)))
                Regs.SetEXRBits(exrRefusedQueryRemote);
        } else if (!(AnInfo & (smQueryLocal | smSetLocal))) {
            Regs.SetEXRBits(exrRefusedQueryLocal);
        }
        break;
    case 12: AText = "Wrong Password"; Regs.SetCMRBits(cmrWrongPassword); break;
    default: AText = "Error: " + QByteArray::number(ACode); break;
    }
    if (Discard && InBuf) {
        uint8_t B;
        while (InBuf->GetByte(B)) {
        }
    }
}

} // namespace jx::remote
