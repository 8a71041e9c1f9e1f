#pragma once
// Serial-port member of the communication-interface family, on POSIX termios
// with poll(): every byte wait lasts at most TimeOut ms. "COMn" maps to a
// device path through a settable table (default "/dev/ttyS<n-1>"); a full
// device path may be given instead through DeviceName.
#include "bus/CommIFace.h"

#include <QByteArray>
#include <atomic>
#include <mutex>

#include <termios.h>

namespace jx::platform { class TCustomIniFile; }

namespace jx::bus {

enum TRs232Port : uint8_t {
    rsCOM1, rsCOM2, rsCOM3, rsCOM4, rsCOM5, rsCOM6, rsCOM7, rsCOM8, rsCOM9, rsCom10,
    rsCOM11, rsCOM12, rsCOM13, rsCOM14, rsCOM15, rsCOM16, rsCOM17, rsCOM18, rsCOM19, rsCom20
};
enum TRs232Parity : uint8_t { rsNone = 0, rsOdd = 1, rsEven = 2 };
enum TRs232Protocol : uint8_t { rsNoProtocol = 0, rsRTS_CTS = 1, rsXOn_XOff = 2 };

class TRS232Device : public TCommIFace {
    Q_OBJECT
public:
    // ReceiveStr stops a line without terminator at this many bytes
    // (ErrorCode 7, the bytes so far kept); the next call reads on.

    explicit TRS232Device(QObject* AOwner = nullptr);
    ~TRS232Device() override;

    void Open() override;
    void Close() override;
    bool ClearBuff() override;
    void ReadCh(char& Ch) override;
    void WriteCh(char Ch) override;
    void SendStr(const QByteArray& AString) override;
    void ReceiveStr(QByteArray& AString) override;
    // Rec holds MaxLength 16-bit elements; on return MaxLength is the number
    // of bytes received (the terminator included).
    void ReceiveData(void* Rec, uint16_t& MaxLength) override;
    bool Present() override;

    // The line settings Open applies (baud rate, size, parity, stop bits).
    void MakeLineSettings(termios& DCB) const;
    // Current line settings of the open port; False when the port is closed.
    bool GetGetCommState(termios& DCB);

    TRs232Port GetComPort() const { return FComPort; }
    void SetComPort(TRs232Port Value) { FComPort = Value; }
    uint32_t GetBaudRate() const { return FBaudRate; }
    void SetBaudRate(uint32_t Value) { FBaudRate = Value; }
    TRs232Parity GetParity() const { return FParity; }
    void SetParity(TRs232Parity Value) { FParity = Value; }
    uint8_t GetStopBits() const { return FStopBits; }
    void SetStopBits(uint8_t Value) { FStopBits = Value; }
    uint8_t GetDataBits() const { return FDataBits; }
    void SetDataBits(uint8_t Value) { FDataBits = Value; }
    TRs232Protocol GetProtocol() const { return FProtocol; }
    void SetProtocol(TRs232Protocol Value) { FProtocol = Value; }
    // Empty: the port follows ComPort. Otherwise "COMn" or a device path.
    QByteArray GetDeviceName() const { return FDeviceName; }
    void SetDeviceName(const QByteArray& Value) { FDeviceName = Value; }
    QByteArray GetEndOfSeq() const { return EndOfSeq; }

    // Path of the device that Open would use.
    QByteArray DevicePath() const;

    // Process-wide map of port numbers (1-20) to device paths.
    static void SetComPortPath(int ComNumber, const QByteArray& Path);
    static QByteArray ComPortPath(int ComNumber);
    static void ResetComPortPaths();
    // "COMn" (any case) → the mapped path; a path is returned unchanged.
    static QByteArray ResolvePortName(const QByteArray& Name);
    // Reads the "[ComPorts]" section ("COM3=/dev/ttyUSB0") into the map;
    // ports not named keep "/dev/ttyS<n-1>".
    static void LoadComPortPaths(jx::platform::TCustomIniFile& IniFile);

    void LoadSettings(jx::platform::TCustomIniFile& IniFile, const QString& Section);
    void StoreSettings(jx::platform::TCustomIniFile& IniFile, const QString& Section);

private:
    // Waits up to Ms for one byte; True when one was read.
    bool ReadByte(char& Ch, int Ms);
    // Writes all bytes; False on any failure or when the port stays blocked.
    bool WriteAll(const char* Data, size_t Len);

    int ComHandle = -1;
    TRs232Port FComPort = rsCOM1;
    uint32_t FBaudRate = 9600;
    TRs232Parity FParity = rsNone;
    uint8_t FStopBits = 1;
    uint8_t FDataBits = 8;
    TRs232Protocol FProtocol = rsNoProtocol;
    QByteArray FDeviceName;
    QByteArray EndOfSeq;
    // Held for each port operation as a whole. Nothing under it takes it
    // again: the base's trace and error code take no lock of the port.
    std::mutex FPortLock;
    // Set while Close waits for the lock: a receive in another thread ends
    // at its next byte instead of reading on as long as bytes come.
    std::atomic<bool> FClosing{false};
};

} // namespace jx::bus
