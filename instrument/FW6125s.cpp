#include "instrument/FW6125s.h"

#include "foundation/LogFile.h"
#include "foundation/WinTools.h"
#include "instrument/FWGlobal.h"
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

uint32_t Swap(uint32_t V) { return jx::bus::SwapQuadlet(V); }

void ProgramLog(const QString& Text)
{
    if (FWUnit().ProgramLog)
        FWUnit().ProgramLog->WriteLog(Text);
}

// Waits Ms milliseconds; in the main thread the events go on meanwhile.
void DelayProcessing(uint32_t Ms)
{
    QDeadlineTimer Until(Ms);
    const bool Main = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    while (!Until.hasExpired()) {
        if (Main)
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::max<qint64>(1, Until.remainingTime())));
        QThread::msleep(uint32_t(std::min<qint64>(5, std::max<qint64>(0, Until.remainingTime()))));
    }
}

} // namespace

// ---------------------------------------------------------------- reset thread

TFWBusResetThread::TFWBusResetThread(TFWBus& Bus) : TQVThread(true), FBus(Bus) {}

TFWBusResetThread::~TFWBusResetThread() { Shutdown(); }

void TFWBusResetThread::Execute()
{
    TVhpd Client(FBus.Backend());
    QString OpenPath;
    uint32_t Generation = 0;
    bool HaveGeneration = false;
    while (CheckSuspended()) {
        const QString Path = FBus.SelDevicePath();
        if (Path.isEmpty()) {
            Client.Close();
            OpenPath.clear();
            QThread::msleep(50);
            continue;
        }
        if (Path != OpenPath || !Client.IsOpen()) {
            Client.Close();
            TVhpdDeviceList List{{Path}};
            if (Client.Open(0, &List, pf::Fw1394InterfaceGuid()) != 0) {
                OpenPath.clear();
                QThread::msleep(100);
                continue;
            }
            OpenPath = Path;
            HaveGeneration = Client.GetResetGenerationCount(Generation) == 0;
        }
        const uint32_t S = Client.WaitForResetNotification(200);
        bool Reset = S == pf::VHPD_STATUS_BUS_RESET;
        uint32_t Now = 0;
        if (Client.GetResetGenerationCount(Now) == 0) {
            Reset = Reset || (HaveGeneration && Now != Generation);
            Generation = Now;
            HaveGeneration = true;
        }
        if (Reset && !Terminated())
            pf::PostMessage(FBus.MsgWnd(), WM_FW_BUS_RESET, 0, 0);
        else if (S != pf::VHPD_STATUS_REQUEST_TIMEOUT && S != pf::VHPD_STATUS_BUS_RESET) {
            // The node went away or the driver refused: open again after a pause.
            Client.Close();
            OpenPath.clear();
            QThread::msleep(100);
        }
    }
    Client.Close();
}

// ---------------------------------------------------------------- bus

std::atomic<TFWBus*> TFWBus::FBusRef{nullptr};

TFWBus* TFWBus::Bus() { return FBusRef.load(); }

TFWBus::TFWBus(pf::IFw1394Backend* Backend, QObject* Parent)
    : QObject(Parent), FBackend(Backend ? Backend : pf::DefaultFw1394Backend())
{
    TFWBus* Expected = nullptr;
    if (!FBusRef.compare_exchange_strong(Expected, this))
        throw std::logic_error("TFWBus.Create: only one TFWBus possible");
    FActive = true;
    FWBusResetThread = jx::foundation::TQVThread::New<TFWBusResetThread>(*this);
    FMsgWnd = std::make_unique<pf::TNotifyTarget>();
    FMsgWnd->SetHandler([this](TMessage& M) { WndProc(M); });
    FTimer.setSingleShot(false);
    FTimer.setInterval(ScanFinishedDelay);
    connect(&FTimer, &QTimer::timeout, this, &TFWBus::OnScanTimer);
    // Arrival and removal of nodes: the driver's device list, watched.
    if (FBackend)
        FKnownPaths = FBackend->DeviceInterfaces(pf::Fw1394InterfaceGuid());
    FPollTimer.setInterval(500);
    connect(&FPollTimer, &QTimer::timeout, this, &TFWBus::PollDeviceInterfaces);
    FPollTimer.start();
    if (!FBackend)
        Trace(3, QStringLiteral("RegisterDeviceNotification failed, errcode:%08X\r\n"), {int(pf::VHPD_STATUS_DEVICE_NOT_FOUND)});
}

TFWBus::~TFWBus()
{
    FActive = false;
    FTimer.stop();
    FPollTimer.stop();
    // The thread posts to the window: it ends first.
    FWBusResetThread.reset();
    {
        std::lock_guard<std::mutex> L(FSelMutex);
        FSelDevice.reset();
        FSelPath.clear();
    }
    for (TFWDevice* D : RegDevList)
        D->FBus = nullptr;
    RegDevList.clear();
    ActDevList.clear();
    FMsgWnd.reset();
    TFWBus* Self = this;
    FBusRef.compare_exchange_strong(Self, nullptr);
}

void TFWBus::Trace(int Level, const QString& Fmt, const pf::TFormatArgs& Args) { DbgLog(Level, nullptr, Fmt, Args); }

QString TFWBus::SelDevicePath() const
{
    std::lock_guard<std::mutex> L(FSelMutex);
    return FSelPath;
}

void TFWBus::RegisterDevice(TFWDevice* ADevice)
{
    if (ADevice && std::find(RegDevList.begin(), RegDevList.end(), ADevice) == RegDevList.end())
        RegDevList.push_back(ADevice);
}

void TFWBus::UnRegisterDevice(TFWDevice* ADevice) { ForgetDevice(ADevice); }

void TFWBus::ForgetDevice(TFWDevice* ADevice)
{
    RegDevList.erase(std::remove(RegDevList.begin(), RegDevList.end(), ADevice), RegDevList.end());
    ActDevList.erase(std::remove(ActDevList.begin(), ActDevList.end(), ADevice), ActDevList.end());
    for (TFWDevice* D : RegDevList)
        D->Notification(ADevice);
}

void TFWBus::NotifyDevices(uint32_t MsgCmd, intptr_t WParam, intptr_t LParam)
{
    if (InProc)
        return;
    InProc = true;
    // A device may leave the list while handling the message.
    const std::vector<TFWDevice*> List = ActDevList;
    for (TFWDevice* D : List)
        if (std::find(ActDevList.begin(), ActDevList.end(), D) != ActDevList.end())
            D->ProcessMessage(MsgCmd, WParam, LParam);
    InProc = false;
}

void TFWBus::NotifyRegDevices(uint32_t MsgCmd, intptr_t WParam, intptr_t LParam)
{
    const std::vector<TFWDevice*> List = RegDevList;
    for (TFWDevice* D : List)
        if (std::find(RegDevList.begin(), RegDevList.end(), D) != RegDevList.end())
            D->ProcessMessage(MsgCmd, WParam, LParam);
}

void TFWBus::NotifyDevices(TMessage& Msg)
{
    NotifyDevices(Msg.Msg, Msg.WParam, Msg.LParam);
    if (OnFWNotify)
        OnFWNotify(Msg);
}

bool TFWBus::ForceBusReset(bool LocalNode)
{
    if (!FSelDevice)
        return false;
    NotifyDevices(WM_DEVICECHANGE, 0, 0);
    FSelDevice->ForceBusReset(LocalNode ? 0x200 : 0x100);
    return true;
}

void TFWBus::NotifyBusReset()
{
    Trace(0, QStringLiteral("- B U S  R E S E T -\r\n"));
    TryScanDevices();
}

QString TFWBus::EnableOHCIController(bool Enable)
{
    // Disabling the host controller has no counterpart: the enable is a long
    // bus reset of the local card, which makes every node identify again.
    if (!Enable)
        return QStringLiteral("OHCI disable: nothing to do");
    TVhpd Card(FBackend);
    uint32_t S = Card.OpenBusDevice(0);
    if (S == 0)
        S = Card.ForceBusReset(0);
    Card.Close();
    ++FOHCIResets;   // the enables done
    return S == 0 ? QStringLiteral("OHCI enable: done") : QStringLiteral("OHCI enable failed: ") + TVhpd::ErrorText(S);
}

void TFWBus::OHCIReset(bool ForceIt)
{
    if (ForceIt) {
        EnableOHCIController(false);
        EnableOHCIController(true);
        Trace(3, QStringLiteral("OHCI Reset"));
        ProgramLog(QStringLiteral("OHCI Reset"));
    } else {
        ForceOHCIReset = true;
    }
    FTimer.setInterval(OHCIResetDelay);
    FTimer.start();
}

void TFWBus::OnScanTimer()
{
    FTimer.stop();
    InProc = false;
    if (ForceOHCIReset) {
        EnableOHCIController(false);
        EnableOHCIController(true);
        Trace(3, QStringLiteral("OHCI Reset"));
        ProgramLog(QStringLiteral("OHCI Reset"));
        ForceOHCIReset = false;
    } else {
        NotifyDevices(WM_FW_SCAN_FINISHED, 0, 0);
    }
}

namespace {
// Releases the scan lock on every exit.
struct TScanLock {
    explicit TScanLock(TFWBus& B) : Bus(B) { Bus.Lock(); }
    ~TScanLock() { Bus.Unlock(); }
    TFWBus& Bus;
};
} // namespace

void TFWBus::ScanDevices()
{
    TScanLock Guard(*this);
    const QUuid Guid = pf::Fw1394InterfaceGuid();
    TVhpd Scan(FBackend);
    TVhpdDeviceList* List = Scan.CreateDeviceList(Guid);
    if (!List)
        throw std::runtime_error("CreateDeviceList failed");
    std::unique_ptr<TVhpdDeviceList, void (*)(TVhpdDeviceList*)> ListGuard(List, &TVhpd::DestroyDeviceList);

    FNumDevices = 0;
    {
        std::lock_guard<std::mutex> L(FSelMutex);
        FSelDevice.reset();
        FSelPath.clear();
    }
    for (TFWDevice* D : RegDevList)
        D->Vhpd().Close();
    ActDevList.clear();
    for (TFWDevice* D : RegDevList) {
        D->SetConnected(false);
        if (D->LocalNode()) {
            ActDevList.push_back(D);
            D->SetConnected(true);
        }
    }
    auto Fail = [](const QString& What, int N, uint32_t S) {
        throw std::runtime_error((What + QString::number(N) + QStringLiteral(" (") + TVhpd::ErrorText(S) + QStringLiteral(")"))
                                     .toStdString());
    };
    for (int N = 0; N < 64; ++N) {
        if (Scan.Open(N, List, Guid) != 0)
            continue;
        ++FNumDevices;
        pf::VHPD_GET_ADDR_FROM_DO Addr;
        uint32_t S = Scan.GetNodeAddress(Addr);
        if (S != 0)
            Fail(QStringLiteral("Failed to get address for device "), N, S);
        pf::VHPD_CONFIG_INFO_PARAMS Rom;
        S = Scan.GetDeviceInfoParams(Rom);
        if (S != 0)
            Fail(QStringLiteral("Failed to get Config ROM for device "), N, S);
        QString Vendor, Model;
        Scan.GetDeviceVendorString(Vendor);
        Scan.GetDeviceModelString(Model);
        if (N == 0) {
            pf::VHPD_DRIVER_INFO Info;
            S = Scan.GetDriverInfo(Info);
            if (S != 0)
                throw std::runtime_error(
                    (QStringLiteral("Failed to get driver information (") + TVhpd::ErrorText(S) + QStringLiteral(")")).toStdString());
            Trace(0, QStringLiteral("VHPD1394 \r\n  Version %d.%.2d (Build %d) %s\r\n"),
                  {int(Info.DriverVersion >> 8), int(Info.DriverVersion & 0xFF), int(Info.DriverBuildNumber),
                   (Info.Flags & 1) ? QStringLiteral("checked build") : QStringLiteral("release build")});
            Trace(0, QStringLiteral("  Interface Version %d.%d\r\n\r\n"), {int(Info.IFVersion >> 8), int(Info.IFVersion & 0xFF)});
            auto Sel = std::make_unique<TVhpd>(FBackend);
            if (Sel->Open(0, List, Guid) == 0) {
                std::lock_guard<std::mutex> L(FSelMutex);
                FSelDevice = std::move(Sel);
                FSelPath = List->Paths[0];
            }
        }
        // The seam's records carry the quadlets in host order.
        const uint32_t VendorQuad = Rom.ConfigRomHead.NodeID.HighPart;
        const uint32_t ChipQuad = Rom.ConfigRomHead.NodeID.LowPart;
        Trace(0, QStringLiteral("GUID %x-%x detected\r\n"), {int(VendorQuad), int(ChipQuad)});
        for (TFWDevice* D : RegDevList) {
            if (D->LocalNode() || !D->CheckDeviceGUID(VendorQuad, ChipQuad))
                continue;
            D->SetUniqID(Rom.ConfigRomHead.NodeID.Value());
            D->SetConnected(true);
            Trace(0, QStringLiteral("%s found.\r\n"), {D->Name()});
            D->Vhpd().Open(N, List, Guid);
            D->SetDeviceId(N);
            pf::VHPD_GET_ADDR_FROM_DO A;
            if (D->Vhpd().GetNodeAddress(A) == 0)
                D->SetNodeAdr(A.NodeAddr);
            if (std::find(ActDevList.begin(), ActDevList.end(), D) == ActDevList.end())
                ActDevList.push_back(D);
        }
        Scan.Close();
    }
    ListGuard.reset();
    if (FNumDevices > 0) {
        FTimer.setInterval(ScanFinishedDelay);
        FTimer.start();
        if (FWBusResetThread->GetSuspended())
            FWBusResetThread->Resume();
    } else {
        OHCIReset(true);
        ActDevList.clear();
    }
}

bool TFWBus::TryScanDevices()
{
    try {
        ScanDevices();
        return true;
    } catch (const std::exception& E) {
        Trace(3, QStringLiteral("%s\r\n"), {QString::fromStdString(E.what())});
        ProgramLog(QString::fromStdString(E.what()));
        return false;
    }
}

void TFWBus::PollDeviceInterfaces()
{
    if (!FBackend)
        return;
    const std::vector<QString> Now = FBackend->DeviceInterfaces(pf::Fw1394InterfaceGuid());
    const std::vector<QString> Before = FKnownPaths;
    FKnownPaths = Now;
    auto Broadcast = [this](uint32_t Event, const QString& Path) {
        TMessage M;
        M.Msg = WM_DEVICECHANGE;
        M.WParam = intptr_t(Event);
        M.Data = Path;
        FMsgWnd->Dispatch(M);
    };
    for (const QString& P : Before)
        if (std::find(Now.begin(), Now.end(), P) == Now.end())
            Broadcast(DBT_DEVICEREMOVECOMPLETE, P);
    for (const QString& P : Now)
        if (std::find(Before.begin(), Before.end(), P) == Before.end())
            Broadcast(DBT_DEVICEARRIVAL, P);
}

void TFWBus::WndProc(TMessage& Msg)
{
    const bool Block = Msg.Msg == WM_CH_RAW_DATA || Msg.Msg == WM_CH_FAST_RAW_DATA || Msg.Msg == WM_FW_DEVICE_STATUS ||
                       Msg.Msg == WM_FW_STARTUP_STATE;
    if (!FActive) {
        if (Block)
            NotifyDevices(Msg);
        return;
    }
    if (Msg.Msg == WM_DEVICECHANGE) {
        const QString Name = Msg.Data.toString();
        const uint32_t Event = uint32_t(Msg.WParam);
        const bool Broadcast = Name.size() >= 5 && (Event == DBT_DEVICEARRIVAL || Event == DBT_DEVICEQUERYREMOVE ||
                                                    Event == DBT_DEVICEREMOVEPENDING || Event == DBT_DEVICEREMOVECOMPLETE);
        if (Broadcast) {
            switch (Event) {
            case DBT_DEVICEARRIVAL:
                Trace(0, QStringLiteral("A new 1394 device has been plugged in and is now available.\r\n"));
                Trace(0, QStringLiteral("Device path is: %s.\r\n"), {Name});
                TryScanDevices();
                FLastDeviceChange = GetTickCount();
                break;
            case DBT_DEVICEQUERYREMOVE:
                Trace(0, QStringLiteral("MSG: DBT_DEVICEQUERYREMOVE -- Application returned success.\r\n"));
                break;
            case DBT_DEVICEREMOVEPENDING:
                Trace(0, QStringLiteral("MSG: DBT_DEVICEREMOVEPENDING.\r\n"));
                break;
            default:
                Trace(0, QStringLiteral("The 1394 device %s has been removed.\r\n"), {Name});
                Trace(0, QStringLiteral("Closing driver interface\r\n"));
                Trace(0, QStringLiteral("Device closed.\r\n"));
                TryScanDevices();
                break;
            }
            NotifyRegDevices(WM_DEVICECHANGE, intptr_t(Event), 0);
            if (OnFWNotify)
                OnFWNotify(Msg);
        }
        Msg.Result = 1;
        return;
    }
    if (Msg.Msg == WM_FW_BUS_RESET) {
        NotifyBusReset();
        return;
    }
    // The talker's request for a restart goes to the calibration source.
    if (Block || Msg.Msg == WM_PCACReInit)
        NotifyDevices(Msg);
}

double TFWBus::BusCycleTimeSeconds()
{
    std::lock_guard<std::mutex> L(FClockMutex);
    std::lock_guard<std::mutex> S(FSelMutex);
    if (!FSelDevice)
        return -1.0;
    uint32_t Raw = 0;
    const uint32_t St = FSelDevice->IsoQueryCycleTime(Raw);
    if (St != 0) {
        Trace(3, QStringLiteral("CylceTimeError: %s"), {TVhpd::ErrorText(St)});
        return -1.0;
    }
    return FClock.Seconds(Raw);
}

uint32_t TFWBus::BusCycleTimeRaw()
{
    std::lock_guard<std::mutex> S(FSelMutex);
    if (!FSelDevice)
        return 0;
    uint32_t Raw = 0;
    const uint32_t St = FSelDevice->IsoQueryCycleTime(Raw);
    if (St != 0) {
        Trace(3, QStringLiteral("CylceTimeError: %s"), {TVhpd::ErrorText(St)});
        return 0;
    }
    return Raw;
}

// ---------------------------------------------------------------- device

TFWDevice::TFWDevice(TFWBus* Bus) : FBus(Bus)
{
    if (!FBus)
        throw std::logic_error("TFWDevice.Create: at one TFWBus has to be available");
    FVhpd = std::make_unique<TVhpd>(FBus->Backend());
    FBus->RegisterDevice(this);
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
    if (FCancelIO)
        return 0;
    if (!Lock()) {
        // Never beside another transaction on this node.
        FireError(pf::VHPD_STATUS_REQUEST_TIMEOUT);
        return pf::VHPD_STATUS_REQUEST_TIMEOUT;
    }
    AsyncWrite.DestinationAddress.HighPart = cFWRegHigh;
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
    if (Delay != 0)
        DelayProcessing(Delay);
    Signal();
    return S;
}

uint32_t TFWDevice::AsyncReadBase(const QString& AProcStr, uint32_t DestAdrHgh, uint32_t DestAdrLow, uint32_t ACmd,
                                  uint32_t& aValue)
{
    if (FCancelIO)
        return 0;
    if (!Lock()) {
        FireError(pf::VHPD_STATUS_REQUEST_TIMEOUT);
        return pf::VHPD_STATUS_REQUEST_TIMEOUT;
    }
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
        FCancelIO = true;
        FScanFinished = false;
    } else if (MsgCmd == WM_FW_SCAN_FINISHED) {
        FCancelIO = false;
        Trace(0, QStringLiteral("FW_SCAN_FINISHED\r\n"));
        FScanFinished = true;
    }
    if (OnNotification) {
        TMessage M;
        M.Msg = MsgCmd;
        M.WParam = WParam;
        M.LParam = LParam;
        OnNotification(this, M);
    }
}

// ---------------------------------------------------------------- measuring unit

TFW6125::TFW6125(TFWBus* Bus) : TFWDevice(Bus)
{
    FTimer.setSingleShot(false);
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { OnWatchdogTimer(); });
    FCalibrationDone = false;
    FADCMaxVolt = 2.5;
    FADCFullScale = 0x800000;
    SetGUID(cFW6125GuidLow, cFW6125GuidHigh);
    FError = 0;
    NewListener();
    FStartupState = 1;
}

TFW6125::~TFW6125()
{
    FTimer.stop();
    SetRawData(nullptr);
    FListen.reset();
}

void TFW6125::NewListener()
{
    SetRawData(nullptr);
    FListen.reset();
    FListen = std::make_unique<TFWIsoListener>(FBus ? FBus->Backend() : nullptr, FName);
    // The data module takes each fast block through the device's raw data.
    SetRawData(&FListen->FastRawData());
}

void TFW6125::Notification(TFWDevice* ADevice)
{
    if (ADevice && static_cast<TFWDevice*>(FACSource) == ADevice)
        FACSource = nullptr;
}

void TFW6125::ProcessMessage(uint32_t MsgCmd, intptr_t WParam, intptr_t LParam)
{
    TFWDevice::ProcessMessage(MsgCmd, WParam, LParam);
    if (InProc)
        return;
    InProc = true;
    switch (MsgCmd) {
    case WM_DEVICECHANGE:
        FTimer.stop();
        StopMeasurement();
        break;
    case WM_CH_RAW_DATA:
        if (FListen && WParam == intptr_t(FListen->Channel()))
            ++MeasCnt;
        break;
    case WM_CH_FAST_RAW_DATA:
        if (FListen && WParam == intptr_t(FListen->Channel()))
            ++FastMeasCnt;
        break;
    case WM_FW_SCAN_FINISHED:
        StartMeasurement();
        FStartupState = 2;
        break;
    default:
        break;
    }
    InProc = false;
}

void TFW6125::StartMeasurement()
{
    LastMeasCnt = -1;
    FastMeasCnt = MeasCnt = 0;
    if (Is6125()) {
        AsyncWriteCmd(16, TxChannel());
        AsyncWriteCmd(16, RvChannel() + 256);
        AsyncWriteCmd(20, 1);
        AsyncWriteCmd(20, 257);
    } else {
        AsyncWriteCmd(20, 2);
        AsyncWriteCmd(24, 2);
        AsyncWriteCmd(64, 34);
        AsyncWriteCmd(16, RvChannel());
        AsyncWriteCmd(12, TxChannel());
        AsyncWriteCmd(28, 48);
        AsyncWriteCmd(4, 1);
        AsyncWriteCmd(8, 1);
    }
    FTimer.start(500);
    SetSettings();
    SetRangeREF(2);
    SetRangeDUT(0);
    if (FError == 100 && FListen && FListen->IsRunning())
        NewListener();
    if (!FListen)
        NewListener();
    if (FListen->IsRunning()) {
        Trace(0, QStringLiteral("Thread %s already started\r\n"), {FName});
        return;
    }
    if (!FIsConnected)
        return;
    TFWIsoListener& L = *FListen;
    L.SetMaxBytesPerIsoFrame(Is6125() ? 176 : L.MaxBytesPerIsoFrame());
    L.SetMsgWnd(FBus ? FBus->MsgWnd() : nullptr);
    L.SetChannel(0);
    L.SetWaitForCalc(false);
    L.SetSynchOptions(true, 1, false, 0);
    uint32_t S = 0;
    try {
        L.SetRecordTime(3.3, 0.2);
        S = L.StartIsoChannel(FDeviceNumber);
    } catch (const std::exception& E) {
        Trace(3, QStringLiteral("%s\r\n"), {QString::fromStdString(E.what())});
        S = pf::VHPD_STATUS_FAILED;
    }
    if (S == 0)
        FError = 0;
    FTimer.start(1000);
    if (FBus)
        pf::PostMessage(FBus->MsgWnd(), WM_FW_DEVICE_STATUS, 0, 0);
}

void TFW6125::StopMeasurement()
{
    // The data module must not hold the block of a listener about to go.
    SetRawData(nullptr);
    FListen.reset();
}

void TFW6125::UpdateStatus()
{
    const int Level = jx::foundation::DbgLevel.load();
    jx::foundation::DbgLevel = std::max(Level, 3);
    uint32_t Q = 0;
    const uint32_t S = AsyncReadStatus(20, Q);
    FLastStatusUpdate = GetTickCount();
    jx::foundation::DbgLevel = Level;
    if (FCancelIO || S != 0 || Q == FFWSTATUS_2)
        return;
    FFWSTATUS_2 = Q;
    if (FOpMode == opMeasure) {
        FRangeREF = int32_t(Q & 7);
        FRangeDUT = int32_t((Q >> 8) & 7);
    }
    FGainREF = TFWGains((Q >> 4) & 3);
    FHW_OVL_REF = (Q >> 6) & 1;
    FGainDUT = TFWGains((Q >> 12) & 3);
    FHW_OVL_DUT = (Q >> 14) & 1;
    FRangeLINE = int32_t((Q >> 16) & 7);
    FGainLINE = TFWGains((Q >> 20) & 3);
    FRangePA = int32_t((Q >> 24) & 7);
    FGainPA = TFWGains((Q >> 28) & 3);
    if (FBus)
        pf::PostMessage(FBus->MsgWnd(), WM_FW_DEVICE_STATUS, 0, 0);
}

bool TFW6125::Held(int I)
{
    // An overload is held for 3000 ms from its rising edge.
    const bool Bit = I == 0 ? FHW_OVL_REF : FHW_OVL_DUT;
    const uint32_t Now = GetTickCount();
    if (Bit && !FPrevOvl[I]) {
        FHolding[I] = true;
        FHoldStart[I] = Now;
    }
    FPrevOvl[I] = Bit;
    if (FHolding[I] && Now - FHoldStart[I] >= 3000)
        FHolding[I] = false;
    return Bit || FHolding[I];
}

void TFW6125::OnWatchdogTimer()
{
    // 1. Start-up states.
    switch (FStartupState) {
    case 0:
        FTimer.setInterval(500);
        break;
    case 2:
        if (FCalibrationDone) {
            FStartupState = 0;
        } else {
            FStartupState = 3;
            FTimer.setInterval(4000);
        }
        break;
    case 3:
        if (FACSource)
            FStartupState = 4;
        break;
    case 4:
        FStartupState = 0;
        FCalibrationDone = true;
        break;
    default:
        break;
    }
    // 2.
    if (LastMeasCnt == -1 && FastMeasCnt > 1 && OnNotification) {
        TMessage M;
        M.Msg = WM_FW_TRANSMISSION_STARTED;
        OnNotification(this, M);
    }
    // 3.
    if (LastMeasCnt >= 0 && LastMeasCnt == FastMeasCnt) {
        FError = 100;
        Trace(3, QStringLiteral("%s: Transmission Stopped\r\n"), {FName});
        FireError(100);
        FTimer.setInterval(5000);
    } else if (FCancelIO && FScanFinished && FListen) {
        FCancelIO = false;
    }
    // 4.
    if (FBus) {
        if (FCancelIO) {
            if (GetTickCount() - FBus->LastDeviceChange() > 5000)
                FBus->ForceBusReset(true);
        } else {
            FBus->SetLastDeviceChange(GetTickCount());
        }
    }
    // 5.
    const uint32_t Now = GetTickCount();
    if (FBus && FBus->Active() && FACSource && Now - FLastSourceCheck > 3000) {
        if (!FACSource->IsRunning()) {
            FACSource->Stop();
            FACSource->Start();
            FACSource->SetFrequency(FACSource->Frequency());
            FACSource->SetAmplitude(FACSource->Amplitude());
        }
        FLastSourceCheck = Now;
    }
    // 6.
    if (FastMeasCnt > 0)
        LastMeasCnt = FastMeasCnt;
}

void TFW6125::InstallAs1394Device(pf::IFw1394Backend* Backend)
{
    TFWGlobal::LANDeviceFactory = [Backend](TFWGlobal& AGlobal) -> std::unique_ptr<T61xxDeviceAbstract> {
        auto Bus = std::make_unique<TFWBus>(Backend);
        TFWBus* B = Bus.get();
        B->OnFWNotify = [&AGlobal](TMessage& M) { AGlobal.WndProc(M); };
        auto Dev = std::make_unique<TFW6125>(B);
        Dev->AdoptBus(std::move(Bus));
        B->TryScanDevices();
        return Dev;
    };
    TFWGlobal::ACSDeviceFactory = [](TFWGlobal&) -> std::unique_ptr<T61xxDeviceAbstract> {
        auto Dev = std::make_unique<T61xxDeviceAbstract>();
        Dev->SetName(QStringLiteral("ACCalDevice"));
        Dev->SetDACChannel(2);
        return Dev;
    };
}

// ---------------------------------------------------------------- calibration source

TFWACSourceDevice::TFWACSourceDevice(TFWBus* Bus) : TFWDevice(Bus)
{
    FDACFullScale = 32768;
    FACSMaxVoltagePP = 5.0;
    FLocalNode = true;
}

TFWACSourceDevice::~TFWACSourceDevice() { FTalker.reset(); }

uint32_t TFWACSourceDevice::AsyncWriteCmd(uint32_t aCmd, uint32_t aValue, uint32_t)
{
    if (!FBus || !FBus->HasDevices())
        return 0;
    switch (aCmd) {
    case 0:
        if (FTalker)
            FTalker->SetACAmplitude(0);
        break;
    case 4:
        if (aValue == 0) {
            jx::foundation::DebugStr(QStringLiteral("ACSource.Stop"));
            if (FChannel == 2 || FChannel == 3)
                FTalker.reset();
        } else if (aValue == 1 && FIsConnected) {
            jx::foundation::DebugStr(QStringLiteral("ACSource.Start"));
            if (FChannel == 2 || FChannel == 3) {
                if (!FTalker)
                    FTalker = std::make_unique<TFWIsoTalker>(FBus->Backend(), QStringLiteral("%1.IsoTalker").arg(FName));
                FTalker->SetChannel(uint32_t(FChannel));
                FTalker->SetMsgWnd(FBus->MsgWnd());
                FTalker->SetACFrequency(FFrequency);
                uint32_t S = 0;
                QString Text;
                try {
                    S = FTalker->StartIsoChannel(FDeviceNumber);
                    if (S != 0)
                        Text = TVhpd::ErrorText(S);
                } catch (const std::exception& E) {
                    S = pf::VHPD_STATUS_FAILED;
                    Text = QString::fromStdString(E.what());
                }
                if (S != 0) {
                    Trace(3, QStringLiteral("%s.IsoTalker : %s"), {FName, Text});
                    if (FChannel == 2)
                        FireError(S);
                } else {
                    FTalker->SetACAmplitude(FAmplitude);
                }
            }
        }
        break;
    case 12:
        FChannel = int(aValue);
        break;
    case 24:
        if (FTalker)
            FTalker->SetACFrequency(aValue / 10.0);
        break;
    case 52:
        if (FTalker)
            FTalker->SetACAmplitude(aValue);
        break;
    default:
        break;
    }
    return 0;
}

uint32_t TFWACSourceDevice::AsyncReadCSR(uint32_t, uint32_t& aValue)
{
    aValue = 0;
    return 0;
}

void TFWACSourceDevice::SetAmplitude(uint32_t Value)
{
    FAmplitude = Value;
    AsyncWriteCmd(52, Value, 0);
}

void TFWACSourceDevice::SetFrequency(double F)
{
    FFrequency = F;
    if (FTalker)
        FTalker->SetACFrequency(F);
}

bool TFWACSourceDevice::IsRunning()
{
    if (!FTalker || !FTalker->IsRunning())
        return false;
    const uint32_t Stamp = FTalker->TimeStamp();
    const bool Moved = Stamp != FLastTalkerStamp;
    FLastTalkerStamp = Stamp;
    return Moved;
}

double TFWACSourceDevice::VoltageEff() const
{
    return double(FAmplitude) / FDACFullScale * FACSMaxVoltagePP / (2 * std::sqrt(2.0));
}

void TFWACSourceDevice::SetVoltageEff(double U)
{
    FAmplitude = uint32_t(std::lround(std::max(0.0, 2 * std::sqrt(2.0) * U / FACSMaxVoltagePP * FDACFullScale)));
}

void TFWACSourceDevice::ProcessMessage(uint32_t MsgCmd, intptr_t WParam, intptr_t LParam)
{
    TFWDevice::ProcessMessage(MsgCmd, WParam, LParam);
    switch (MsgCmd) {
    case WM_DEVICECHANGE:
        ProgramLog(QStringLiteral("WM_DEVICECHANGE"));
        Stop();
        break;
    case WM_PCACReInit:
        if (!FCancelIO) {
            Trace(3, QStringLiteral("%s : wm_PCACReInit\r\n"), {FName});
            ProgramLog(QStringLiteral("WM_PCACReInit"));
            FireError(101);
            Stop();
        }
        break;
    case WM_FW_SCAN_FINISHED:
        ProgramLog(QStringLiteral("WM_FW_SCAN_FINISHED"));
        SetAmplitude(FAmplitude);
        break;
    default:
        break;
    }
}

} // namespace jx::instrument
