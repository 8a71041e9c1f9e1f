#pragma once
// The remote-control server as a component: bound to one communication
// interface (a LAN server or a serial port), it owns the command tree, the
// parse list, the line buffers and the status registers, runs a poll thread
// that reads command lines, parses and executes them and answers on the same
// interface, and implements the common commands (status registers, identity,
// self-test, remote enable and go-to-local, help, settings, reply mode).
#include "bus/CommIFace.h"
#include "foundation/QVThread.h"
#include "platform/Sync.h"
#include "remote/CmdList.h"
#include "remote/CommandTable.h"
#include "remote/Register488.h"
#include "remote/RemotePassword.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace jx::remote {

class TParser488;

class T488RemoteThread : public jx::foundation::TQVThread {
public:
    explicit T488RemoteThread(TParser488* AParser);
    ~T488RemoteThread() override { Shutdown(); }

    TParser488* Parser;
    std::atomic<bool> DoExit{false};
    std::atomic<bool> IsTerminated{false};

protected:
    void Execute() override;
};

class TParser488 : public QObject {
    Q_OBJECT
public:
    static constexpr uint16_t cInBufSize = 1024;
    static constexpr uint16_t cOutBufSize = 256;
    static constexpr uint16_t cTempBufSize = 100;

    using TNotifyEvent = std::function<void(TParser488* Sender)>;
    using TBuildCmdTree = std::function<void(TParser488* Sender, TCommandBase*& ATree)>;

    explicit TParser488(QObject* AOwner = nullptr);
    ~TParser488() override;

    // The interface the server listens on. A running server moves to the
    // new interface; the server runs only while it is active, enabled and
    // has an interface.
    jx::bus::TCommIFace* GetActDevice() const { return FActDevice.data(); }
    void SetActDevice(jx::bus::TCommIFace* AValue);
    bool GetActive() const { return FActive && FActDevice; }
    void SetActive(bool AValue);
    // Disabled, the interface is closed (a LAN server stops listening) and
    // the poll thread ends; enabling opens it again.
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool AValue);
    // The interface is open and the poll thread runs.
    bool IsRunning() const { return bool(RemoteThread); }
    bool GetRemoteControlled() const { return GetActive() && FEnabled && FRemoteState; }
    void SetRemoteControlled(bool AValue) { FRemoteState = AValue; }
    bool GetRemoteState() const { return FRemoteState; }

    bool GetRENPasswordEnable() const { return FRENPasswordEnable; }
    void SetRENPasswordEnable(bool AValue) { FRENPasswordEnable = AValue; }
    void SetRENPassword(const QByteArray& APlain);
    void SetRENPasswordProtected(const TRemotePassword& AValue);
    TRemotePassword GetRENPassword() const;

    bool GetReplyError() const { return FReplyError; }
    void SetReplyError(bool AValue) { FReplyError = AValue; }

    QByteArray GetIdentifier() const;
    void SetIdentifier(const QByteArray& AValue);
    uint32_t DisconnectTimeout = 4; // seconds
    jx::foundation::TThreadPriority ThreadPriority = jx::foundation::tpHigher;

    TNotifyEvent OnReset, OnREN, OnGTL, OnCommTimeout;
    TBuildCmdTree OnBuildCommandTree;
    TCmd488ExecProc OnExecProc;
    // Observer of every line the server sends (answers and own lines).
    std::function<void(const QByteArray& ALine)> OnLineSent;

    TCommandBase* CommandTree() const { return FList ? FList->First : nullptr; }
    TStatus488& Registers() { return FRegisters; }
    TCmdList* CmdList() const { return FList.get(); }
    TIOBuffer* InputBuffer() const { return FInBuf.get(); }
    // Why the last activation failed ("" when it did not).
    QString LastError() const;
    // Set while the server is being stopped: work waiting for the main
    // thread gives up.
    bool ExitRequested() const { return FExit; }
    // The state the current line is parsed in (the remote state when it began).
    bool LineRemote() const { return FLineRemote; }
    // True while the settings query walks the tree.
    bool InSettingsWalk() const { return FInSettingsWalk; }
    // When the current line began to be parsed (the poll thread's own clock of
    // how long a line may wait for work it hands on).
    std::chrono::steady_clock::time_point LineStart() const { return FLineStart; }
    // The number of the current line (counted from 1 as the lines are parsed): what a
    // handler keeps for the rest of its line it marks with it.
    uint64_t LineNumber() const { return FLineNumber; }

    virtual void ReplySuccess(TCommandBase* pCmd, bool IsAnswer);
    virtual TCommandBase* NewCommonCommands(TCommandBase* ANext);
    virtual TCommandBase* NewDebugCommands(TCommandBase* ASub, TCommandBase* ANext);

    void PutToOutput(const QByteArray& AText);
    void SendLine(const QByteArray& AText);
    void ErrorHook(int32_t ACode, int32_t AnInfo, QByteArray& AText);
    void CommonExecProc(TCommandBase* pCmd, int32_t& ACmdId, bool IsAnswer);
    // One turn of the poll thread.
    void Poll();

    // Parses and executes one complete line as the poll thread does and
    // returns the buffered answer (the line the poll would send, untrimmed).
    // Builds the tree when the server has none; not while the poll runs.
    QByteArray ExecuteLine(const QByteArray& ALine);

private:
    friend class T488RemoteThread;
    // The common and debug commands of every tree, and their handlers.
    static std::span<const TCmdRow<TParser488>> CommonRows();
    static std::span<const TCmdRow<TParser488>> DebugRows();
    TCmd488ExecProc MakeExec(TCmdRow<TParser488>::THandler AHandler);
    void QueryRegister(TCommandBase* pCmd, TRegisterId R);
    void RegisterMask(TCommandBase* pCmd, bool IsAnswer, TRegisterId R, uint16_t AExtra);
    void NoAction(TCommandBase* pCmd, bool IsAnswer);
    void QueryStatusByte(TCommandBase* pCmd, bool IsAnswer);
    void QueryEventStatus(TCommandBase* pCmd, bool IsAnswer);
    void QueryInstrumentStatus(TCommandBase* pCmd, bool IsAnswer);
    void QueryCommandErrors(TCommandBase* pCmd, bool IsAnswer);
    void QueryExecutionErrors(TCommandBase* pCmd, bool IsAnswer);
    void QueryDeviceErrors(TCommandBase* pCmd, bool IsAnswer);
    void QueryQueryErrors(TCommandBase* pCmd, bool IsAnswer);
    void ServiceRequestMask(TCommandBase* pCmd, bool IsAnswer);
    void EventStatusMask(TCommandBase* pCmd, bool IsAnswer);
    void InstrumentStatusMask(TCommandBase* pCmd, bool IsAnswer);
    void AnswerIdentity(TCommandBase* pCmd, bool IsAnswer);
    void AnswerSelfTest(TCommandBase* pCmd, bool IsAnswer);
    void RemoteEnable(TCommandBase* pCmd, bool IsAnswer);
    void GoToLocal(TCommandBase* pCmd, bool IsAnswer);
    void SendHelp(TCommandBase* pCmd, bool IsAnswer);
    void SendSettings(TCommandBase* pCmd, bool IsAnswer);
    void ReplyErrorMode(TCommandBase* pCmd, bool IsAnswer);

    void UpdateRunning();
    bool Activate();
    void Deactivate();
    void BuildList();
    void FreeList();
    void DrainOutput();
    // ExecuteLine's work, as the poll thread runs it.
    QByteArray ParseLine(const QByteArray& ALine);
    void SendAnswer(const QByteArray& AText);
    void AcceptREN();
    void DeviceDestroying();
    void DeviceDestroyed();

    std::atomic<bool> FActive{false};
    std::atomic<bool> FEnabled{true};
    std::atomic<bool> FRemoteState{false};
    std::atomic<bool> FReplyError{false};
    std::atomic<bool> FRENPasswordEnable{false};
    std::atomic<bool> FExit{false};
    bool FInSettingsWalk = false;
    bool FLineRemote = false; // the state the current line is parsed in
    std::chrono::steady_clock::time_point FLineStart{};
    uint64_t FLineNumber = 0;
    std::atomic<uint32_t> iLastComm{0};
    int RCStatus = 0;
    QByteArray rcvStr;
    bool FLineTooLong = false;
    QPointer<jx::bus::TCommIFace> FActDevice;
    jx::bus::TCommIFace* FDevice = nullptr; // the interface the poll thread uses
    QMetaObject::Connection FDestroyedConn, FDestroyingConn;

    mutable std::mutex FIdentityLock; // password, identifier, last error
    std::mutex FReopenLock;   // the stop request against SendLine's reopen
    TRemotePassword FRENPassword;
    QByteArray FIdentifier = "Kestrow Test AG, TParser488, 0, 1.0";
    QString FLastError;

    TStatus488 FRegisters;
    std::unique_ptr<TCmdList> FList;
    std::unique_ptr<TIOBuffer> FInBuf, FOutBuf;
    QByteArray FAnswer;
    jx::platform::TEvent FWake{true, false};
    jx::foundation::TQVThreadPtr<T488RemoteThread> RemoteThread;
};

} // namespace jx::remote
