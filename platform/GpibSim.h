#pragma once
// Simulated GPIB board: interprets the bus command strings the program sends
// (REN, UNL, UNT, MTA, MLA, LISTEN n, TALK n, DATA with quoted text and byte
// codes, EOI, END, GTL), delivers the data to device models by address,
// reads their replies with the input terminator, and reports the statuses a
// real board reports (gsOk, gsError, gsTimeOut, gsEnd). Nothing waits: a
// time-out is reported at once.
//
// Device models are not owned; one model per primary address (0-30).
#include "platform/GpibBoard.h"

#include <QList>
#include <QMap>
#include <QString>
#include <mutex>

namespace jx::platform {

enum TSimDeviceMode {
    sdPresent,  // listens, talks when it has something to say
    sdAbsent,   // not on the bus: sends fail (no listener), reads and polls time out
    sdSilent,   // listens, but never talks: reads time out
    sdFailing,  // on the bus but stalls every handshake: sends and reads time out
};

class TSimGpibDevice {
public:
    virtual ~TSimGpibDevice() = default;

    TSimDeviceMode Mode() const { return FMode; }
    void SetMode(TSimDeviceMode Value) { FMode = Value; }
    uint8_t PollByte() const { return FPollByte; }
    void SetPollByte(uint8_t Value) { FPollByte = Value; }
    bool Remote() const { return FRemote; }

    // A message the device will talk next; EOI comes with its last byte.
    void QueueReply(const QByteArray& Message) { FReplies.append(Message); }
    // Every message received, without terminators, in order.
    const QList<QByteArray>& Messages() const { return FMessages; }
    void ClearMessages() { FMessages.clear(); }

protected:
    virtual void MessageReceived(const QByteArray& Message) { (void)Message; }

private:
    friend class TSimGpibBoard;
    // One byte from the bus; LF or CR ends a message, so does EOI.
    void Listen(char Byte, bool EOI);
    // EOI without a byte: ends the message in hand, even an empty one.
    void EndMessage();
    void Deliver();

    TSimDeviceMode FMode = sdPresent;
    uint8_t FPollByte = 0;
    bool FRemote = false;
    bool FJustEnded = false;
    QByteArray FInBuf;
    QList<QByteArray> FReplies;
    QList<QByteArray> FMessages;
};

class TSimGpibBoard : public IGpibBoard {
public:
    TSimGpibBoard();

    void AddDevice(int Address, TSimGpibDevice* Device);
    void RemoveDevice(int Address);
    // With false the board is gone: BoardPresent 0, every transfer gsError.
    // Safe while another thread uses the board, as are the read-outs below.
    void SetBoardPresent(bool Value)
    {
        std::lock_guard l(FBusLock);
        FBoardPresent = Value;
    }

    // Bus state after the last call.
    QList<int> Listeners() const { return Locked(FListeners); }
    int Talker() const { return Locked(FTalker); }  // device address, -1 for none or the board
    bool BoardTalks() const { return Locked(FBoardTalks); }
    bool RemoteEnable() const { return Locked(FREN); }
    // Data bytes of the last Transmit or TArray, and whether EOI was sent.
    QByteArray LastData() const { return Locked(FLastData); }
    bool LastEOI() const { return Locked(FLastEOI); }
    // Every command string transmitted, in order.
    QList<QByteArray> Commands() const { return Locked(FCommands); }
    uint16_t TimeOut() const { return Locked(FTimeOut); }
    QList<uint16_t> TimeOuts() const { return Locked(FTimeOuts); }
    int SelectedBoard() const { return Locked(FSelected); }
    uint16_t IOAddress(int BoardNr) const
    {
        std::lock_guard l(FBusLock);
        return FIOAddress.value(BoardNr, 0);
    }
    int InitializedAddress() const { return Locked(FOwnAddress); }
    int InitializedMode() const { return Locked(FMode); }
    uint8_t InputEOS() const { return Locked(FInputEOS); }
    QByteArray OutputEOS() const { return Locked(FOutputEOS); }

    void SetPort(int BoardNr, uint16_t IOAddress) override;
    void BoardSelect(int BoardNr) override;
    void SetTimeOut(uint16_t Milliseconds) override;
    void Initialize(int OwnAddress, int Mode) override;
    void Transmit(const QByteArray& Command, int32_t& Status) override;
    void Enter(char* Buffer, uint16_t MaxCount, uint16_t& Received, int Address, int32_t& Status) override;
    void TArray(const char* Buffer, uint16_t Count, bool EOI, int32_t& Status) override;
    void RArray(char* Buffer, uint16_t Count, uint16_t& Received, int32_t& Status) override;
    void SPoll(int Address, uint8_t& PollByte, int32_t& Status) override;
    void SetOutputEOS(uint8_t First, uint8_t Second) override;
    void SetInputEOS(uint8_t Byte) override;
    bool ListenerPresent(int Address) override;
    int BoardPresent() override;
    void PortOut(uint16_t Port, uint16_t Value) override;
    uint16_t PortIn(uint16_t Port) override;

private:
    // A copy of a member taken under the board's lock.
    template <typename T>
    T Locked(const T& Member) const
    {
        std::lock_guard l(FBusLock);
        return Member;
    }
    TSimGpibDevice* DeviceAt(int Address) const { return FDevices.value(Address, nullptr); }
    // Status of sending data to the addressed listeners.
    int32_t CanSend() const;
    void SendByte(char Byte, bool EOI);
    void SendEnd();
    // Reads from Device into Buffer; Status gsOk or gsEnd (EOI seen), gsTimeOut.
    void ReadFrom(TSimGpibDevice* Device, char* Buffer, uint16_t MaxCount, uint8_t StopByte,
                  uint16_t& Received, bool& SawEOI, int32_t& Status);

    // Every call of the board as a whole; the device models it delivers to
    // under it never call the board.
    mutable std::mutex FBusLock;
    QMap<int, TSimGpibDevice*> FDevices;
    bool FBoardPresent = true;
    QList<int> FListeners;
    int FTalker = -1;
    bool FBoardTalks = false;
    bool FBoardListens = false;
    bool FREN = false;
    QByteArray FLastData;
    bool FLastEOI = false;
    QList<QByteArray> FCommands;
    uint16_t FTimeOut = GpibBoardTimeOut;
    QList<uint16_t> FTimeOuts;
    int FSelected = 0;
    QMap<int, uint16_t> FIOAddress;
    int FOwnAddress = -1;
    int FMode = -1;
    uint8_t FInputEOS = 0;
    QByteArray FOutputEOS;
    QMap<uint16_t, uint16_t> FPorts;
};

// Model of the calibrator: takes "O0=", "O1=", "F<f>R0M<value>=" (f: 0 DC
// voltage, 1 AC voltage, 2 DC current, 3 AC current) and "H<hertz>=".
// A value must be a plain decimal number with "."; anything else is refused
// and leaves the state as it was.
class TSimDatron4700 : public TSimGpibDevice {
public:
    enum TFunction { fnDCVoltage = 0, fnACVoltage = 1, fnDCCurrent = 2, fnACCurrent = 3 };

    TFunction Function() const { return FFunction; }
    double Value() const { return FValue; }
    double Frequency() const { return FFrequency; }
    bool OutputOn() const { return FOutputOn; }
    // The AC current it drives now (0 with the output off or another function).
    double ACCurrentOut() const { return FOutputOn && FFunction == fnACCurrent ? FValue : 0.0; }

    // Every line received, and the lines refused.
    QList<QByteArray> Lines() const { return Messages(); }
    const QList<QByteArray>& Refused() const { return FRefused; }

protected:
    void MessageReceived(const QByteArray& Message) override;

private:
    TFunction FFunction = fnDCVoltage;
    double FValue = 0.0;
    double FFrequency = 50.0;
    bool FOutputOn = false;
    QList<QByteArray> FRefused;
};

} // namespace jx::platform
