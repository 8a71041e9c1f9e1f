/*
 * Serialises use of the GPIB board behind one process-wide mutex. Callers reach a front without
 * state of its own that takes the lock, looks up the installed backend and forwards the call.
 * Installing a backend takes the same lock, so a swap falls between two calls, not inside one. The
 * lock covers single calls only: between a Transmit and the RArray that relies on its addressing,
 * another thread's call can still slip in.
 */
#include "platform/GpibBoard.h"

#include <mutex>

namespace jx::platform {

namespace {

// The backends never call the front again (the simulated board's device
// models do not reach the board), so no call re-enters it.
std::mutex& BoardLock()
{
    // Not recursive: a backend that used GpibBoard() or SetGpibBoard inside a call would block on
    // its own thread's lock.
    static std::mutex m;
    return m;
}

TNoGpibBoard& NoBoard()
{
    static TNoGpibBoard b;
    return b;
}

// Returns the pointer by reference so that SetGpibBoard can assign through it. Read and written
// only with BoardLock held.
IGpibBoard*& Installed()
{
    static IGpibBoard* b = nullptr;
    return b;
}

// Evaluated anew on each call, so a reference kept from GpibBoard() follows later installs.
IGpibBoard& Backend() { return Installed() ? *Installed() : NoBoard(); }

// Every call under the one lock.
class TLockedBoard final : public IGpibBoard {
public:
    using L = std::lock_guard<std::mutex>;
    void SetPort(int BoardNr, uint16_t IOAddress) override
    {
        L l(BoardLock());
        Backend().SetPort(BoardNr, IOAddress);
    }
    void BoardSelect(int BoardNr) override
    {
        L l(BoardLock());
        Backend().BoardSelect(BoardNr);
    }
    void SetTimeOut(uint16_t Milliseconds) override
    {
        L l(BoardLock());
        Backend().SetTimeOut(Milliseconds);
    }
    void Initialize(int OwnAddress, int Mode) override
    {
        L l(BoardLock());
        Backend().Initialize(OwnAddress, Mode);
    }
    void Transmit(const QByteArray& Command, int32_t& Status) override
    {
        L l(BoardLock());
        Backend().Transmit(Command, Status);
    }
    void Enter(char* Buffer, uint16_t MaxCount, uint16_t& Received, int Address, int32_t& Status) override
    {
        L l(BoardLock());
        Backend().Enter(Buffer, MaxCount, Received, Address, Status);
    }
    void TArray(const char* Buffer, uint16_t Count, bool EOI, int32_t& Status) override
    {
        L l(BoardLock());
        Backend().TArray(Buffer, Count, EOI, Status);
    }
    void RArray(char* Buffer, uint16_t Count, uint16_t& Received, int32_t& Status) override
    {
        L l(BoardLock());
        Backend().RArray(Buffer, Count, Received, Status);
    }
    void SPoll(int Address, uint8_t& PollByte, int32_t& Status) override
    {
        L l(BoardLock());
        Backend().SPoll(Address, PollByte, Status);
    }
    void SetOutputEOS(uint8_t First, uint8_t Second) override
    {
        L l(BoardLock());
        Backend().SetOutputEOS(First, Second);
    }
    void SetInputEOS(uint8_t Byte) override
    {
        L l(BoardLock());
        Backend().SetInputEOS(Byte);
    }
    bool ListenerPresent(int Address) override
    {
        L l(BoardLock());
        return Backend().ListenerPresent(Address);
    }
    int BoardPresent() override
    {
        L l(BoardLock());
        return Backend().BoardPresent();
    }
    void PortOut(uint16_t Port, uint16_t Value) override
    {
        L l(BoardLock());
        Backend().PortOut(Port, Value);
    }
    uint16_t PortIn(uint16_t Port) override
    {
        L l(BoardLock());
        return Backend().PortIn(Port);
    }
};

} // namespace

IGpibBoard* SetGpibBoard(IGpibBoard* Board)
{
    std::lock_guard<std::mutex> l(BoardLock());
    // May be null, which stands for the default; handing it back later restores that default too.
    IGpibBoard* old = Installed();
    Installed() = Board;
    return old;
}

IGpibBoard& GpibBoard()
{
    static TLockedBoard front;
    return front;
}

} // namespace jx::platform
