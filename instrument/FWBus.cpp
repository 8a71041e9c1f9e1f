#include "instrument/FWBus.h"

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
        std::lock_guard<std::mutex> L(FSelDeviceLock);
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
    std::lock_guard<std::mutex> L(FSelDeviceLock);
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
        WriteProgramLog(QStringLiteral("OHCI Reset"));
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
        WriteProgramLog(QStringLiteral("OHCI Reset"));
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
        std::lock_guard<std::mutex> L(FSelDeviceLock);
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
                std::lock_guard<std::mutex> L(FSelDeviceLock);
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
        WriteProgramLog(QString::fromStdString(E.what()));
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
    std::lock_guard<std::mutex> L(FBusClockLock);
    std::lock_guard<std::mutex> S(FSelDeviceLock);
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
    std::lock_guard<std::mutex> S(FSelDeviceLock);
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

} // namespace jx::instrument
