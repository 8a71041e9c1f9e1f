#pragma once
// GPIB members of the communication-interface family without a board
// library: the GPIB address, the remote-enable choice, the serial-poll
// operations, and a device that talks through a board. A bare TGpibDevice
// without a board only traces what it is given.
#include "bus/CommIFace.h"

#include <QPointer>

namespace jx::bus {

using TGpibAddress = uint8_t;

class TGpibBase : public TCommIFace {
    Q_OBJECT
public:
    explicit TGpibBase(QObject* AOwner = nullptr) : TCommIFace(AOwner) {}
    virtual void GetSerialPollByte(uint8_t& AByte) { (void)AByte; }
    virtual void SetSerialPollByte(uint8_t AByte) { (void)AByte; }

    TGpibAddress GetGPIBAddress() const { return FGPIBAddress; }
    void SetGPIBAddress(TGpibAddress Value) { FGPIBAddress = Value; }
    bool GetSendWithREN() const { return FSendWithREN; }
    void SetSendWithREN(bool Value) { FSendWithREN = Value; }

protected:
    TGpibAddress FGPIBAddress = 0;
    bool FSendWithREN = false;
};

class TGpibBoard : public TGpibBase {
    Q_OBJECT
public:
    explicit TGpibBoard(QObject* AOwner = nullptr) : TGpibBase(AOwner) { FGPIBAddress = 0; }
    void GetSerialPollByte(uint8_t& AByte) override { AByte = 0; }
    void SetSerialPollByte(uint8_t) override {}
};

class TGpibDevice : public TGpibBase {
    Q_OBJECT
public:
    explicit TGpibDevice(QObject* AOwner = nullptr) : TGpibBase(AOwner) { FGPIBAddress = 3; }

    void Open() override;
    void GetSerialPollByte(uint8_t& AByte) override;
    void SetSerialPollByte(uint8_t AByte) override;

    // The board it talks through; forgotten automatically when the board goes.
    TGpibBoard* GetGPIBBoard() const { return FGPIBBoard.data(); }
    void SetGPIBBoard(TGpibBoard* Value) { FGPIBBoard = Value; }

protected:
    QPointer<TGpibBoard> FGPIBBoard;
};

} // namespace jx::bus
