/*
 * Runs a loop that watches the device path chosen by the last scan through a driver client of its
 * own, and hands each reset to the main thread as a posted message. The path is read anew in every
 * round, so a scan that picks another node makes the loop close and reopen its client.
 */
#include "instrument/FWBusResetThread.h"

#include "instrument/FWBus.h"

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

// ---------------------------------------------------------------- reset thread

TFWBusResetThread::TFWBusResetThread(TFWBus& Bus) : TQVThread(true), FBus(Bus) {}

// Shutdown is called here and not left to the base class, because Execute uses FBus and must not
// outlive this part of the object.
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
            // This count is the baseline for the comparison below: with 7 stored and 8 read later,
            // a wait that merely timed out still posts a reset. Without a baseline the first count
            // read is only stored.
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

} // namespace jx::instrument
