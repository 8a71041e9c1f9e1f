#pragma once
// The seven 16-bit event registers of the remote-control server (status
// byte, standard event status, instrument status, command, execution,
// device-dependent and query errors) with their masks and the summary chain
// up to the request-service bit, and the error texts of the command language.
#include "remote/IOObjects.h"

#include <QByteArray>
#include <cstdint>
#include <mutex>

namespace jx::remote {

class TRegister488 {
public:
    void SetRegister(uint16_t W, uint16_t Bits) { FRegWord = uint16_t((FRegWord & ~Bits) | (W & Bits)); }
    void SetMask(uint16_t W, uint16_t Bits) { FMask = uint16_t((FMask & ~Bits) | (W & Bits)); }
    uint16_t GetRegister() const { return FRegWord; }
    uint16_t GetMask() const { return FMask; }
    uint16_t GetMaskedRegister() const { return uint16_t(FRegWord & FMask); }
    // Decimal text; the value is taken only when the conversion succeeds.
    void StrSetRegister(const QByteArray& S);
    void StrSetMask(const QByteArray& S);
    QByteArray StrGetRegister() const { return QByteArray::number(FRegWord); }
    QByteArray StrGetMask() const { return QByteArray::number(FMask); }
    QByteArray StrGetMaskedRegister() const { return QByteArray::number(GetMaskedRegister()); }

private:
    uint16_t FRegWord = 0;
    uint16_t FMask = 0xFFFF;
};

enum TRegisterId { rgSTB, rgESR, rgISR, rgCMR, rgEXR, rgDDR, rgQYR, rgCount };

// Bits in use.
enum : uint16_t {
    stbISR = 1, stbESR = 32, stbRQS = 64,
    esrDDR = 8, esrEXR = 16, esrCMR = 32,
    cmrUnknownCommand = 1, cmrInvalidArgument = 2, cmrIllegalSyntax = 4, cmrParserError = 8, cmrWrongPassword = 16,
    exrRefusedQueryRemote = 1, exrRefusedQueryLocal = 2, exrRefusedSetRemote = 3, exrRefusedSetLocal = 4,
    exrOutOfRange = 5, exrTooManyArguments = 6,
    ddrNotNow = 1, ddrDocumentFailed = 2, ddrInsulationUnknown = 4,
    isrRemote = 4, isrSendFailed = 8,
};

// The register set of one server. Every routine, summary propagation
// included, is one indivisible update (the poll thread and the main thread
// both set bits).
class TStatus488 {
public:
    TStatus488() { InitRegisters488(); }

    // All registers 0 and the masks of a fresh activation.
    void InitRegisters488();
    // Every register value 0; the masks stay.
    void ClearRegisters488();

    void SetSTBBits(uint16_t Bits);
    void SetESRBits(uint16_t Bits);
    void SetISRBits(uint16_t Bits);
    void SetCMRBits(uint16_t Bits);
    void SetEXRBits(uint16_t Bits);
    void SetDDRBits(uint16_t Bits);
    void ClearISRBits(uint16_t Bits);

    // The masked value, then the register cleared (the register queries).
    uint16_t TakeMasked(TRegisterId R);
    uint16_t GetRegister(TRegisterId R) const;
    uint16_t GetMask(TRegisterId R) const;
    void SetMask(TRegisterId R, uint16_t W);

private:
    void SetSTBBitsLocked(uint16_t Bits);
    void SetESRBitsLocked(uint16_t Bits);
    void SetLowerLocked(TRegisterId R, uint16_t Bits, uint16_t ESRBit);

    mutable std::mutex FRegistersLock;
    TRegister488 FReg[rgCount];
};

// Text of an error code (the error texts of the command language); sets the
// register bits of the error and, for the errors that end the line, reads
// the rest of InBuf out. RemoteState selects the bits of refused settings
// and queries.
void RemoteErrorText(TStatus488& Regs, TIOBase* InBuf, bool RemoteState, int32_t ACode, int32_t AnInfo,
                     QByteArray& AText);

} // namespace jx::remote
