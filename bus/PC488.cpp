#include "bus/PC488.h"

#include "platform/GpibBoard.h"

#include <chrono>
#include <thread>

namespace jx::bus {

using jx::platform::GpibBoard;
using namespace jx::platform;

namespace {

void Wait(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

// Work buffer of the line receive: 255 bytes at most.
constexpr uint16_t MaxLine = 255;

} // namespace

// ---- controller -------------------------------------------------------------

TPC488Controller::TPC488Controller(QObject* AOwner) : TGpibBoard(AOwner)
{
    SetBoardParams(pcBoard1);
    FIOAddress = 696;
}

TPC488Controller::~TPC488Controller() { BeginDestroy(); }

TGpibBase* TPC488Controller::GetDevice() const
{
    TGpibBase* d = FDevice.data();
    return d ? d : const_cast<TPC488Controller*>(this);
}

void TPC488Controller::SetBoardParams(TPC488BoardNr ABoardNr)
{
    FBoardNr = ABoardNr;
    GpibBoard().BoardSelect(int(ABoardNr));
}

uint16_t TPC488Controller::BusTimeOut(uint16_t DeviceTimeOut)
{
    return DeviceTimeOut == 0 ? GpibBoardTimeOut : DeviceTimeOut;
}

void TPC488Controller::Open()
{
    FIsOpen = true;
    GpibBoard().SetPort(int(FBoardNr), FIOAddress);
    GpibBoard().BoardSelect(int(FBoardNr));
    GpibBoard().SetTimeOut(GpibBoardTimeOut);
    GpibBoard().Initialize(FGPIBAddress, 0);
}

void TPC488Controller::Close()
{
    int32_t st = 0;
    GpibBoard().Transmit("UNL UNT", st);
}

bool TPC488Controller::Present() { return GpibBoard().BoardPresent() == 1; }

QByteArray TPC488Controller::SendCommand(const QByteArray& AData, TEndOfSequence AEOS, uint8_t AAddress,
                                         bool AWithREN)
{
    QByteArray data = AData;
    data.replace('\'', "''");
    QByteArray suffix;
    switch (AEOS) {
    case eosCR:
        suffix = " 13";
        break;
    case eosLF:
        suffix = " 10";
        break;
    case eosCRLF:
        suffix = " 13 10";
        break;
    case eosEOI:
        // Every byte of the line goes; an empty line is an EOI alone.
        suffix = AData.isEmpty() ? QByteArray(" END") : QByteArray(" EOI 10");
        break;
    default:
        suffix = " EOI 10";
        break;
    }
    QByteArray cmd = AWithREN ? "REN UNL UNT MTA LISTEN " : "UNL UNT MTA LISTEN ";
    cmd += QByteArray::number(AAddress) + " DATA '" + data + "'" + suffix;
    return cmd;
}

void TPC488Controller::SendStr(const QByteArray& AString)
{
    TGpibBase* dev = GetDevice();
    TraceLine(dev->Output, AString);
    SetBoardParams(FBoardNr);
    Wait(10);
    GpibBoard().SetTimeOut(BusTimeOut(dev->GetTimeOut()));
    dev->Error(ceOk);
    if (dev->GetEOS() == eosEOI)
        GpibBoard().SetOutputEOS(0, 0);
    int32_t st = 0;
    GpibBoard().Transmit(SendCommand(AString, dev->GetEOS(), dev->GetGPIBAddress(), dev->GetSendWithREN()), st);
    if (st == gsTimeOut)
        dev->Error(ceTimeOut);
    else if (st != gsOk)
        dev->Error(ceGpibSendArray);
}

void TPC488Controller::ReceiveStr(QByteArray& AString)
{
    TGpibBase* dev = GetDevice();
    AString.clear();
    SetBoardParams(FBoardNr);
    Wait(5);
    dev->Error(ceOk);
    // The device's own terminator, as for sending.
    const TEndOfSequence eos = dev->GetEOS();
    uint8_t term = 0;
    if (eos == eosCR)
        term = 13;
    else if (eos == eosLF || eos == eosCRLF)
        term = 10;
    GpibBoard().SetInputEOS(term);
    GpibBoard().SetTimeOut(BusTimeOut(dev->GetTimeOut()));
    char buf[(MaxLine / 10 + 1) * 10 + 10];
    memset(buf, ' ', sizeof buf);
    uint16_t n = 0;
    int32_t st = 0;
    GpibBoard().Enter(buf, MaxLine, n, dev->GetGPIBAddress(), st);
    if (st == gsTimeOut) {
        dev->Error(ceTimeOut);
    } else if (st != gsOk) {
        dev->Error(ceInputOverflow);
    } else {
        AString = QByteArray(buf, std::min<uint16_t>(n, MaxLine));
        if (eos == eosEOILF && AString.endsWith('\n'))
            AString.chop(1);
        else if (eos == eosCRLF && AString.endsWith('\r'))
            AString.chop(1);
    }
    TraceLine(dev->Output, AString);
}

void TPC488Controller::SendData(void* Rec, uint16_t& MaxLength)
{
    TGpibBase* dev = GetDevice();
    SetBoardParams(FBoardNr);
    Wait(5);
    dev->Error(ceOk);
    QByteArray term;
    bool eoi = true;
    switch (dev->GetEOS()) {
    case eosCR:
        term = "\r";
        eoi = false;
        break;
    case eosLF:
        term = "\n";
        eoi = false;
        break;
    case eosCRLF:
        term = "\r\n";
        eoi = false;
        break;
    case eosEOI:
        break;
    default:
        term = "\n";
        break;
    }
    auto fail = [dev](int32_t st) {
        if (st == gsTimeOut)
            dev->Error(ceTimeOut);
        else if (st != gsOk)
            dev->Error(ceGpibSendArray);
        return st != gsOk;
    };
    GpibBoard().SetTimeOut(BusTimeOut(dev->GetTimeOut()));
    int32_t st = 0;
    GpibBoard().Transmit("UNL UNT MTA LISTEN " + QByteArray::number(dev->GetGPIBAddress()), st);
    if (fail(st))
        return;
    const char* bytes = static_cast<const char*>(Rec);
    if (!term.isEmpty()) {
        if (MaxLength > 0) {
            GpibBoard().TArray(bytes, MaxLength, false, st);
            if (fail(st))
                return;
        }
        GpibBoard().TArray(term.constData(), uint16_t(term.size()), eoi, st);
    } else {
        GpibBoard().TArray(bytes, MaxLength, true, st);
    }
    fail(st);
}

void TPC488Controller::ReceiveData(void* Rec, uint16_t& MaxLength)
{
    TGpibBase* dev = GetDevice();
    SetBoardParams(FBoardNr);
    Wait(5);
    dev->Error(ceOk);
    GpibBoard().SetTimeOut(BusTimeOut(dev->GetTimeOut()));
    int32_t st = 0;
    GpibBoard().Transmit("UNL UNT MLA TALK " + QByteArray::number(dev->GetGPIBAddress()), st);
    if (st != gsOk) {
        // Without a talker nothing can be read.
        dev->Error(st == gsTimeOut ? ceTimeOut : ceInputOverflow);
        MaxLength = 0;
        return;
    }
    uint16_t n = 0;
    GpibBoard().RArray(static_cast<char*>(Rec), MaxLength, n, st);
    if (st == gsOk || st == gsEnd)
        dev->Error(ceOk);
    else if (st == gsTimeOut)
        dev->Error(ceTimeOut);
    else
        dev->Error(ceInputOverflow);
    MaxLength = std::min(n, MaxLength);
}

void TPC488Controller::GetSerialPollByte(uint8_t& AByte)
{
    TGpibBase* dev = GetDevice();
    SetBoardParams(FBoardNr);
    Wait(5);
    Error(ceOk);
    // A good poll must not carry the failure of an earlier transfer.
    dev->Error(ceOk);
    AByte = 0;
    uint8_t b = 0;
    int32_t st = 0;
    GpibBoard().SPoll(dev->GetGPIBAddress(), b, st);
    if (st != gsOk)
        dev->Error(ceSerialPoll);
    else
        AByte = b;
}

// ---- device ---------------------------------------------------------------

TPC488Device::TPC488Device(QObject* AOwner) : TGpibDevice(AOwner) {}

TPC488Device::~TPC488Device() { BeginDestroy(); }

TPC488Controller* TPC488Device::Bind()
{
    TPC488Controller* c = GetPC488Controller();
    if (c)
        c->SetDevice(this);
    return c;
}

void TPC488Device::Open()
{
    if (Bind()) {
        TGpibDevice::Open();
    } else {
        TGpibDevice::Open();
        GpibBoard().Initialize(FGPIBAddress, 2);
    }
}

void TPC488Device::Close()
{
    TGpibDevice::Close();
    if (TPC488Controller* c = GetPC488Controller())
        c->SetBoardParams(c->GetBoardNr());
    int32_t st = 0;
    GpibBoard().Transmit("GTL UNL UNT MTA LISTEN " + QByteArray::number(FGPIBAddress), st);
}

void TPC488Device::SendStr(const QByteArray& AString)
{
    if (TPC488Controller* c = Bind()) {
        c->SendStr(AString);
    } else {
        TCommIFace::SendStr(AString);
        Error(ceNoController);
    }
}

void TPC488Device::ReceiveStr(QByteArray& AString)
{
    if (TPC488Controller* c = Bind()) {
        c->SetBoardParams(c->GetBoardNr());
        Error(ceOk);
        c->ReceiveStr(AString);
    } else {
        AString.clear();
        Error(ceNoController);
    }
    TCommIFace::ReceiveStr(AString);
}

void TPC488Device::SendData(void* Rec, uint16_t& MaxLength)
{
    if (TPC488Controller* c = Bind()) {
        c->SendData(Rec, MaxLength);
    } else {
        MaxLength = 0;
        Error(ceNoController);
    }
}

void TPC488Device::ReceiveData(void* Rec, uint16_t& MaxLength)
{
    if (TPC488Controller* c = Bind()) {
        Error(ceOk);
        c->ReceiveData(Rec, MaxLength);
    } else {
        MaxLength = 0;
        Error(ceNoController);
    }
}

bool TPC488Device::Present()
{
    TPC488Controller* c = GetPC488Controller();
    if (!c)
        return false;
    return GpibBoard().ListenerPresent(FGPIBAddress) && c->Present();
}

void TPC488Device::GetSerialPollByte(uint8_t& AByte)
{
    Bind();
    TGpibDevice::GetSerialPollByte(AByte);
}

void TPC488Device::SetSerialPollByte(uint8_t AByte)
{
    if (TPC488Controller* c = GetPC488Controller())
        GpibBoard().PortOut(uint16_t(c->GetIOAddress() + 3), AByte);
    else
        Error(ceNoController);
}

} // namespace jx::bus
