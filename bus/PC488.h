#pragma once
// GPIB controller board and device on the installed board backend
// (platform/GpibBoard.h). The controller does the bus work for whichever
// device uses it: the device's address, terminator, time-out, trace windows
// and error code come from the controller's Device link, which every
// transfer of a TPC488Device sets to itself.
#include "bus/GpibDevice.h"

namespace jx::bus {

enum TPC488BoardNr : uint8_t { pcBoard1 = 0, pcBoard2 = 1, pcBoard3 = 2, pcBoard4 = 3 };

class TPC488Controller : public TGpibBoard {
    Q_OBJECT
public:
    explicit TPC488Controller(QObject* AOwner = nullptr);
    ~TPC488Controller() override;

    TPC488BoardNr GetBoardNr() const { return FBoardNr; }
    // Stores the board number and makes that board current.
    virtual void SetBoardParams(TPC488BoardNr ABoardNr);
    uint16_t GetIOAddress() const { return FIOAddress; }
    void SetIOAddress(uint16_t Value) { FIOAddress = Value; }
    // The object whose settings the next operation uses (the controller itself when none).
    TGpibBase* GetDevice() const;
    void SetDevice(TGpibBase* Value) { FDevice = Value; }

    void Open() override;
    void Close() override;
    bool Present() override;
    void SendStr(const QByteArray& AString) override;
    void ReceiveStr(QByteArray& AString) override;
    void SendData(void* Rec, uint16_t& MaxLength) override;
    void ReceiveData(void* Rec, uint16_t& MaxLength) override;
    void GetSerialPollByte(uint8_t& AByte) override;

    // A time-out of 0 stands for the board's own time-out: no call waits without bound.
    static uint16_t BusTimeOut(uint16_t DeviceTimeOut);
    // The command string that sends AData to the device at AAddress.
    static QByteArray SendCommand(const QByteArray& AData, TEndOfSequence AEOS, uint8_t AAddress, bool AWithREN);

private:
    TPC488BoardNr FBoardNr = pcBoard1;
    uint16_t FIOAddress = 696;
    QPointer<TGpibBase> FDevice;
};

class TPC488Device : public TGpibDevice {
    Q_OBJECT
public:
    explicit TPC488Device(QObject* AOwner = nullptr);
    ~TPC488Device() override;

    TPC488Controller* GetPC488Controller() const { return qobject_cast<TPC488Controller*>(FGPIBBoard.data()); }
    void SetGPIBBoard(TPC488Controller* Value) { FGPIBBoard = Value; }

    void Open() override;
    void Close() override;
    void SendStr(const QByteArray& AString) override;
    void ReceiveStr(QByteArray& AString) override;
    void SendData(void* Rec, uint16_t& MaxLength) override;
    void ReceiveData(void* Rec, uint16_t& MaxLength) override;
    bool Present() override;
    void GetSerialPollByte(uint8_t& AByte) override;
    void SetSerialPollByte(uint8_t AByte) override;

private:
    // The controller with its Device link set to this device, or none.
    TPC488Controller* Bind();
};

} // namespace jx::bus
