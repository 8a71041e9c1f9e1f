#pragma once
// TCP client of the communication-interface family: the command channel of
// the LAN measuring unit. Blocking reads with poll() time-outs; the time-out
// of a receive counts from the last piece that arrived.
#include "bus/CommIFace.h"

#include <QByteArray>

namespace jx::bus {

class TLANDevice : public TCommIFace {
    Q_OBJECT
public:
    explicit TLANDevice(QObject* AOwner = nullptr);
    ~TLANDevice() override;

    using TCommIFace::Open;
    // Connects to Address (or Host when no address is set); with WithPing the
    // peer must first answer an ICMP echo within 200 ms.
    void Open(bool WithPing);
    void Close() override;
    bool ClearBuff() override;
    void ReadCh(char& Ch) override;
    void WriteCh(char Ch) override;
    void SendStr(const QByteArray& AString) override;
    void ReceiveStr(QByteArray& AString) override;
    // Copies up to MaxLength bytes into Rec; on return MaxLength is the number
    // of bytes stored.
    void ReceiveData(void* Rec, uint16_t& MaxLength) override;
    bool Present() override;
    // A receive of some client is running now (the one that a second caller is refused by).
    static bool ReceiveRunning();

    QByteArray GetHost() const { return FHost; }
    void SetHost(const QByteArray& Value) { FHost = Value; }
    QByteArray GetAddress() const { return FAddress; }
    void SetAddress(const QByteArray& Value) { FAddress = Value; }
    uint32_t GetPort() const { return FPort; }
    void SetPort(uint32_t Value) { FPort = Value; }
    // Connect time-out in ms (the platform's default is used by the original
    // socket layer; a silent peer must not stall the caller for minutes).
    uint32_t ConnectTimeOut = 5000;

private:
    void CloseSocket();
    bool Connected() const { return FSocket >= 0; }
    // Reads what is waiting (up to Max bytes), waiting at most Ms for the
    // first byte. Returns bytes read, 0 on time-out, -1 on a dead connection.
    int ReadSome(char* Buf, int Max, int Ms);

    QByteArray FHost;
    QByteArray FAddress;
    uint32_t FPort = 0;
    int FSocket = -1;
    // Bytes that came after the end of what a receive took: the start of the
    // next answer, kept for the next receive.
    QByteArray FRx;
};

} // namespace jx::bus
