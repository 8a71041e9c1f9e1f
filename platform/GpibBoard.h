#pragma once
// The GPIB board: the calls of the board driver library (board selection,
// time-out, bus command strings, line and byte-array transfers, serial poll,
// terminators, presence) and the port access to the board's serial-poll
// response register. One board backend is installed for the whole process;
// GpibBoard() hands out a front that holds one lock around every call, so
// two threads never run a board call at the same time.
//
// Backends: TNoGpibBoard (the default: no board, every call fails) and
// TSimGpibBoard (platform/GpibSim.h). A real board joins here.
#include <QByteArray>
#include <cstdint>

namespace jx::platform {

// Status values of the board calls.
enum : int32_t {
    gsOk = 0,       // done
    gsError = 2,    // transfer or command error (no listener, bad command text, no board)
    gsTimeOut = 8,  // the bus handshake did not complete in the time-out
    gsEnd = 32,     // byte-array receive ended by EOI
};

// Time-out the board uses when it is told 0 or is (re)initialised.
constexpr uint16_t GpibBoardTimeOut = 4000;

class IGpibBoard {
public:
    virtual ~IGpibBoard() = default;

    // Where board BoardNr (0-3) sits.
    virtual void SetPort(int BoardNr, uint16_t IOAddress) = 0;
    // Makes BoardNr the current board.
    virtual void BoardSelect(int BoardNr) = 0;
    // Bus time-out of the following calls, milliseconds.
    virtual void SetTimeOut(uint16_t Milliseconds) = 0;
    // Initialises the board with its own address; Mode 0 = system controller,
    // 2 = device without controller.
    virtual void Initialize(int OwnAddress, int Mode) = 0;
    // Executes a bus command string ("UNL UNT MTA LISTEN 3 DATA 'x' 13").
    virtual void Transmit(const QByteArray& Command, int32_t& Status) = 0;
    // Reads a message from the device at Address until the input terminator,
    // EOI or MaxCount bytes; the terminator byte is not stored.
    virtual void Enter(char* Buffer, uint16_t MaxCount, uint16_t& Received, int Address, int32_t& Status) = 0;
    // Sends raw bytes to the addressed listeners, EOI on the last byte when asked.
    virtual void TArray(const char* Buffer, uint16_t Count, bool EOI, int32_t& Status) = 0;
    // Reads raw bytes from the addressed talker (gsEnd when EOI ended it).
    virtual void RArray(char* Buffer, uint16_t Count, uint16_t& Received, int32_t& Status) = 0;
    // Serial poll of the device at Address.
    virtual void SPoll(int Address, uint8_t& PollByte, int32_t& Status) = 0;
    // Output terminator bytes (0, 0 = none) and input terminator (0 = none).
    virtual void SetOutputEOS(uint8_t First, uint8_t Second) = 0;
    virtual void SetInputEOS(uint8_t Byte) = 0;
    // A device answers at Address.
    virtual bool ListenerPresent(int Address) = 0;
    // 1 when a board is present.
    virtual int BoardPresent() = 0;
    // The board's I/O ports (the serial-poll response register at base + 3).
    virtual void PortOut(uint16_t Port, uint16_t Value) = 0;
    virtual uint16_t PortIn(uint16_t Port) = 0;
};

// No board: every transfer fails with gsError, nothing is present.
class TNoGpibBoard : public IGpibBoard {
public:
    void SetPort(int, uint16_t) override {}
    void BoardSelect(int) override {}
    void SetTimeOut(uint16_t) override {}
    void Initialize(int, int) override {}
    void Transmit(const QByteArray&, int32_t& Status) override { Status = gsError; }
    void Enter(char*, uint16_t, uint16_t& Received, int, int32_t& Status) override
    {
        Received = 0;
        Status = gsError;
    }
    void TArray(const char*, uint16_t, bool, int32_t& Status) override { Status = gsError; }
    void RArray(char*, uint16_t, uint16_t& Received, int32_t& Status) override
    {
        Received = 0;
        Status = gsError;
    }
    void SPoll(int, uint8_t& PollByte, int32_t& Status) override
    {
        PollByte = 0;
        Status = gsError;
    }
    void SetOutputEOS(uint8_t, uint8_t) override {}
    void SetInputEOS(uint8_t) override {}
    bool ListenerPresent(int) override { return false; }
    int BoardPresent() override { return 0; }
    void PortOut(uint16_t, uint16_t) override {}
    uint16_t PortIn(uint16_t) override { return 0; }
};

// Installs a backend (not owned; nullptr restores TNoGpibBoard). Returns the
// previous one. Waits for a running call to finish.
IGpibBoard* SetGpibBoard(IGpibBoard* Board);
// The locked front of the installed backend.
IGpibBoard& GpibBoard();

// Installs a backend for the lifetime of the object.
class TGpibBoardOverride {
public:
    explicit TGpibBoardOverride(IGpibBoard& B) : FOld(SetGpibBoard(&B)) {}
    ~TGpibBoardOverride() { SetGpibBoard(FOld); }
    TGpibBoardOverride(const TGpibBoardOverride&) = delete;
    TGpibBoardOverride& operator=(const TGpibBoardOverride&) = delete;

private:
    IGpibBoard* FOld;
};

} // namespace jx::platform
