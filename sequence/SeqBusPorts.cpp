#include "sequence/SeqBusPorts.h"

#include "bus/GpibDevice.h"
#include "bus/RS232Device.h"

#include <algorithm>

namespace jx::sequence {

namespace {

class TSeqCommPort : public ISeqPort {
public:
    explicit TSeqCommPort(std::unique_ptr<bus::TCommIFace> AIFace) : FIFace(std::move(AIFace)) {}
    bool Open() override
    {
        FIFace->Open();
        return FIFace->IsOpen();
    }
    void Close() override { FIFace->Close(); }
    void SendStr(const QByteArray& Text) override { FIFace->SendStr(Text); }
    void ReceiveStr(QByteArray& Text) override { FIFace->ReceiveStr(Text); }

private:
    std::unique_ptr<bus::TCommIFace> FIFace;
};

uint16_t TimeOutOf(int ms) { return static_cast<uint16_t>(std::clamp(ms, 0, 0xFFFF)); }

} // namespace

std::unique_ptr<ISeqPort> TSeqBusPortFactory::CreateRS232(const TSeqRS232Settings& S)
{
    auto d = std::make_unique<bus::TRS232Device>();
    if (S.ComPort >= 0 && S.ComPort <= bus::rsCom20) d->SetComPort(static_cast<bus::TRs232Port>(S.ComPort));
    else d->SetDeviceName("COM" + QByteArray::number(S.ComPort + 1));
    d->SetBaudRate(static_cast<uint32_t>(std::max(S.BaudRate, 0)));
    d->SetDataBits(static_cast<uint8_t>(std::clamp(S.DataBits, 0, 255)));
    d->SetStopBits(static_cast<uint8_t>(std::clamp(S.StopBits, 0, 255)));
    d->SetParity(S.Parity == TSeqParity::None ? bus::rsNone : S.Parity == TSeqParity::Odd ? bus::rsOdd : bus::rsEven);
    d->SetProtocol(S.Protocol == TSeqHandshake::XonXoff ? bus::rsXOn_XOff
                   : S.Protocol == TSeqHandshake::RtsCts ? bus::rsRTS_CTS : bus::rsNoProtocol);
    d->SetEOS(S.EOS == TSeqTerminator::CRLF ? bus::eosCRLF : S.EOS == TSeqTerminator::CR ? bus::eosCR : bus::eosLF);
    d->SetTimeOut(TimeOutOf(S.TimeOut));
    return std::make_unique<TSeqCommPort>(std::move(d));
}

std::unique_ptr<ISeqPort> TSeqBusPortFactory::CreateGpib(const TSeqGpibSettings& S)
{
    auto d = std::make_unique<bus::TGpibDevice>();
    d->SetGPIBAddress(static_cast<bus::TGpibAddress>(std::clamp(S.GPIBAddress, 0, 255)));
    d->SetEOS(S.EOILF ? bus::eosEOILF : bus::eosEOI);
    d->SetTimeOut(TimeOutOf(S.TimeOut));
    return std::make_unique<TSeqCommPort>(std::move(d));
}

} // namespace jx::sequence
