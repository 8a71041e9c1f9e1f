/*
 * Carries out single quadlet reads and writes on a node's registers, one at a time per device. A
 * transaction checks FCancelIO, takes the event lock, fills the request structure kept in the
 * object, runs synchronously and releases the lock; a failed status is traced and raises the error
 * event. ProcessMessage steers this from the bus's messages: a device change blocks new
 * transactions, a finished scan admits them again.
 */
#include "instrument/FWDevice.h"

#include "foundation/LogFile.h"
#include "foundation/WinTools.h"
#include "instrument/FWUnitGlobals.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace jx::instrument {

using jx::bus::TVhpd;
using jx::bus::TVhpdDeviceList;
using jx::foundation::DbgLog;
using jx::platform::GetTickCount;
using jx::platform::TMessage;
namespace pf = jx::platform;

namespace {

uint32_t Swap(uint32_t V) { return jx::foundation::SwapQuadlet(V); }

// Waits Ms milliseconds; in the main thread the events go on meanwhile.
void DelayProcessing(uint32_t Ms)
{
    QDeadlineTimer Until(Ms);
    const bool Main = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    while (!Until.hasExpired()) {
        if (Main)
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::max<qint64>(1, Until.remainingTime())));
        // Sleeping at most 5 ms a round brings the main thread back to its events soon. The inner
        // clamp keeps a negative remainder out of the unsigned conversion.
        QThread::msleep(uint32_t(std::min<qint64>(5, std::max<qint64>(0, Until.remainingTime()))));
    }
}

} // namespace

// ---------------------------------------------------------------- device

TFWDevice::TFWDevice(TFWBus* Bus) : FBus(Bus)
{
    if (!FBus)
        throw std::logic_error("TFWDevice.Create: at one TFWBus has to be available");
    FVhpd = std::make_unique<TVhpd>(FBus->Backend());
    // The bus lists its devices by raw pointer, so the destructor has to take this one out again
    // before the object goes.
    FBus->RegisterDevice(this);
    // Set directly, since SetConnected would post a status message for the change.
    FIsConnected = true;
}

TFWDevice::~TFWDevice()
{
    if (FBus)
        FBus->UnRegisterDevice(this);
    FVhpd.reset();
    // An adopted bus goes last: the device has left it above.
    FOwnedBus.reset();
}

void TFWDevice::AdoptBus(std::unique_ptr<TFWBus> ABus) { FOwnedBus = std::move(ABus); }

void TFWDevice::Trace(int Level, const QString& Fmt, const pf::TFormatArgs& Args) { DbgLog(Level, nullptr, Fmt, Args); }

void TFWDevice::FireError(uint32_t Status)
{
    if (FOnError)
        FOnError(this, Status);
}

bool TFWDevice::Lock()
{
    // After a timeout the lock is not held: the caller must return without Signal, or it would let
    // a second transaction in beside the running one.
    if (evInDevice.WaitFor(cFWLockTimeoutMs) == pf::wrSignaled)
        return true;
    Trace(3, QStringLiteral("%s: Lock Error"), {FName});
    return false;
}

void TFWDevice::SetConnected(bool Value)
{
    if (Value == FIsConnected)
        return;
    FIsConnected = Value;
    if (FBus)
        pf::PostMessage(FBus->MsgWnd(), WM_FW_DEVICE_STATUS, 0, 0);
}

uint32_t TFWDevice::AsyncWriteCmd(uint32_t aCmd, uint32_t aValue, uint32_t Delay)
{
    // A cancelled write returns 0 without an error event, so 0 alone does not show that the
    // register was written.
    if (FCancelIO)
        return 0;
    if (!Lock()) {
        // Never beside another transaction on this node.
        FireError(pf::VHPD_STATUS_REQUEST_TIMEOUT);
        return pf::VHPD_STATUS_REQUEST_TIMEOUT;
    }
    AsyncWrite.DestinationAddress.HighPart = cFWRegHigh;
    // aCmd is a byte offset into the command block: 0x10 addresses 0xF0000B10.
    AsyncWrite.DestinationAddress.LowPart = cFWCommandBase + aCmd;
    AsyncWrite.BlockSize = 4;
    AsyncWrite.Flags = 0;
    uint32_t Value = FDoSwapBytes ? Swap(aValue) : aValue;
    uint32_t Bytes = 0;
    const uint32_t S = FVhpd->AsyncWriteSync(AsyncWrite, &Value, FTransactionTimeout, &Bytes, 4);
    if (S != 0) {
        Trace(3, QStringLiteral("AsyncWriteCmd %s failed %s\r\n"), {FName, TVhpd::ErrorText(S)});
        FireError(S);
    } else if (Bytes != 4) {
        Trace(3, QStringLiteral("AsyncWriteCmd %s returned invalid number of bytes (Exp %d), Got %d\r\n"), {FName, 4, int(Bytes)});
        FireError(pf::VHPD_STATUS_FAILED);
    } else {
        Trace(0, QStringLiteral("%-12s, %-20s, Cmd 0x%-4x, Value 0x%-4x\r\n"),
              {FName, QStringLiteral("WriteCmd"), int(aCmd), int(aValue)});
    }
    // The pause is taken with the lock still held, so no other thread's transaction reaches this
    // node within Delay milliseconds, also after a failed write.
    if (Delay != 0)
        DelayProcessing(Delay);
    Signal();
    return S;
}

// The command, CSR and status readers all end here and differ only in the base address; AProcStr
// serves the traces alone.
uint32_t TFWDevice::AsyncReadBase(const QString& AProcStr, uint32_t DestAdrHgh, uint32_t DestAdrLow, uint32_t ACmd,
                                  uint32_t& aValue)
{
    if (FCancelIO)
        return 0;
    if (!Lock()) {
        FireError(pf::VHPD_STATUS_REQUEST_TIMEOUT);
        return pf::VHPD_STATUS_REQUEST_TIMEOUT;
    }
    // From here on a failed or short read leaves 0 in aValue, while the two early returns above
    // leave the caller's value untouched.
    aValue = 0;
    AsyncRead.DestinationAddress.HighPart = DestAdrHgh;
    AsyncRead.DestinationAddress.LowPart = DestAdrLow + ACmd;
    AsyncRead.BlockSize = 4;
    AsyncRead.Flags = 0;
    uint32_t Q = 0, Bytes = 0;
    const uint32_t S = FVhpd->AsyncReadSync(AsyncRead, &Q, FTransactionTimeout, &Bytes, 4);
    if (S != 0) {
        Trace(3, QStringLiteral("%-20s, %s failed %s\r\n"), {FName, AProcStr, TVhpd::ErrorText(S)});
        FireError(S);
    } else if (Bytes != 4) {
        Trace(3, QStringLiteral("%-20s%-20s returned invalid number of bytes (Exp %d), Got %d\r\n"),
              {FName, AProcStr, 4, int(Bytes)});
    } else {
        aValue = FDoSwapBytes ? Swap(Q) : Q;
        Trace(0, QStringLiteral("%-12s, %-20s, Cmd 0x%-4x, Value 0x%-4x\r\n"), {FName, AProcStr, int(ACmd), int(aValue)});
    }
    Signal();
    return S;
}

uint32_t TFWDevice::AsyncReadCmd(uint32_t aCmd, uint32_t& aValue)
{
    return AsyncReadBase(QStringLiteral("AsyncReadCmd"), cFWRegHigh, cFWCommandBase, aCmd, aValue);
}

uint32_t TFWDevice::AsyncReadCSR(uint32_t aCmd, uint32_t& aValue)
{
    // With the CSR base 0xF0000000, aCmd 0x400 reads 0xF0000400.
    return AsyncReadBase(QStringLiteral("AsyncReadCSR"), cFWRegHigh, cFWCsrBase, aCmd, aValue);
}

uint32_t TFWDevice::AsyncReadStatus(uint32_t aCmd, uint32_t& aValue)
{
    return AsyncReadBase(QStringLiteral("ReadStatus"), cFWRegHigh, cFWStatusBase, aCmd, aValue);
}

void TFWDevice::ProcessMessage(uint32_t MsgCmd, intptr_t WParam, intptr_t LParam)
{
    if (MsgCmd == WM_DEVICECHANGE) {
        Trace(0, QStringLiteral("%s: WM_DEVICECHANGE\r\n"), {FName});
        // The flag is tested only at the start of a transaction, so one already under way runs to
        // its end.
        FCancelIO = true;
        FScanFinished = false;
    } else if (MsgCmd == WM_FW_SCAN_FINISHED) {
        FCancelIO = false;
        Trace(0, QStringLiteral("FW_SCAN_FINISHED\r\n"));
        FScanFinished = true;
    }
    // The flags are set before the handler runs, so it sees the new state. It gets a local
    // message, and what it writes there does not go back to the caller.
    if (OnNotification) {
        TMessage M;
        M.Msg = MsgCmd;
        M.WParam = WParam;
        M.LParam = LParam;
        OnNotification(this, M);
    }
}

} // namespace jx::instrument
