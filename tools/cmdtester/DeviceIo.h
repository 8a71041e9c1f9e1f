#pragma once
// The serial and GPIB traffic of the command tester runs in one worker
// thread, job after job, so that a blocking read never freezes the window
// and two transfers never overlap on a device. Each job may send a line and
// may then read one; its result is delivered to the receiver's thread.
#include "bus/CommIFace.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace jx::cmdtester {

struct TIoResult {
    bool Sent = false;      // the job sent a line
    int16_t SendError = 0;
    bool Read = false;      // the job read a line
    bool CheckedPresent = false;
    bool Present = true;    // the device reported itself present (GPIB)
    int16_t ReadError = 0;
    QByteArray Text;        // the line read
};

struct TIoJob {
    jx::bus::TCommIFace* Device = nullptr;
    bool Send = false;
    QByteArray Line;
    bool Read = false;
    bool CheckPresent = false; // ask Present() before the read
};

class TDeviceIo {
public:
    using TDone = std::function<void(const TIoResult&)>;

    // Results are delivered through Receiver's event loop; Receiver must outlive this object.
    explicit TDeviceIo(QObject* Receiver);
    ~TDeviceIo();
    TDeviceIo(const TDeviceIo&) = delete;
    TDeviceIo& operator=(const TDeviceIo&) = delete;

    void Run(const TIoJob& Job, TDone Done);
    // Jobs queued or running, or results not yet delivered (main thread).
    bool Busy() const { return FOutstanding > 0; }
    // Blocks until no job runs or waits (results may still be on their way).
    void WaitIdle();

private:
    void Loop();

    QObject* FReceiver; // outlives this object
    int FOutstanding = 0;
    std::mutex FJobsLock;
    std::condition_variable FCond;
    std::condition_variable FIdle;
    std::deque<std::pair<TIoJob, TDone>> FJobs;
    bool FRunning = false; // a job is being worked on
    bool FStop = false;
    std::thread FThread;
};

} // namespace jx::cmdtester
