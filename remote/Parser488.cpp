#include "remote/Parser488.h"

#include "platform/Clock.h"

#include <exception>

namespace jx::remote {

using jx::bus::TCommIFace;
using jx::platform::GetTickCount;
using jx::platform::TicksSince;

namespace {
// A line that stops making progress is abandoned after this many steps.
constexpr int cMaxStepsPerLine = 200000;
// An answer that grows beyond this is cut.
constexpr qsizetype cMaxAnswer = 1 << 20;
// An interface that returns at once without data is asked again after this pause.
constexpr uint32_t cIdlePauseMs = 20;

QByteArray TrimLine(const QByteArray& S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && uint8_t(S[b]) <= 32)
        ++b;
    while (e > b && uint8_t(S[e - 1]) <= 32)
        --e;
    return S.mid(b, e - b);
}
} // namespace

// ---------------------------------------------------------------- thread

T488RemoteThread::T488RemoteThread(TParser488* AParser) : TQVThread(false), Parser(AParser) {}

void T488RemoteThread::Execute()
{
    IsTerminated = false;
    while (!Terminated() && !DoExit) {
        if (Parser->GetEnabled()) {
            try {
                Parser->Poll();
            } catch (...) {
                // A failing handler must not end the server.
                Parser->RCStatus = 0;
                if (Parser->FList)
                    Parser->FList->Reset();
            }
        } else {
            Parser->FWake.WaitFor(5000);
        }
    }
    IsTerminated = true;
}

// ---------------------------------------------------------------- component

TParser488::TParser488(QObject* AOwner) : QObject(AOwner) {}

TParser488::~TParser488()
{
    Deactivate();
    FreeList();
}

void TParser488::SetRENPassword(const QByteArray& APlain)
{
    const TRemotePassword P = TRemotePassword::FromPlain(APlain);
    std::lock_guard<std::mutex> L(FIdentityLock);
    FRENPassword = P;
}

void TParser488::SetRENPasswordProtected(const TRemotePassword& AValue)
{
    std::lock_guard<std::mutex> L(FIdentityLock);
    FRENPassword = AValue;
}

TRemotePassword TParser488::GetRENPassword() const
{
    std::lock_guard<std::mutex> L(FIdentityLock);
    return FRENPassword;
}

QByteArray TParser488::GetIdentifier() const
{
    std::lock_guard<std::mutex> L(FIdentityLock);
    return FIdentifier;
}

void TParser488::SetIdentifier(const QByteArray& AValue)
{
    std::lock_guard<std::mutex> L(FIdentityLock);
    FIdentifier = AValue;
}

QString TParser488::LastError() const
{
    std::lock_guard<std::mutex> L(FIdentityLock);
    return FLastError;
}

void TParser488::SetActDevice(TCommIFace* AValue)
{
    if (AValue == FActDevice.data())
        return;
    Deactivate();
    if (FDestroyedConn)
        disconnect(FDestroyedConn);
    if (FDestroyingConn)
        disconnect(FDestroyingConn);
    FActDevice = AValue;
    if (AValue) {
        FDestroyingConn = connect(AValue, &TCommIFace::Destroying, this, [this] { DeviceDestroying(); },
                                  Qt::DirectConnection);
        FDestroyedConn = connect(AValue, &QObject::destroyed, this, [this] { DeviceDestroyed(); },
                                 Qt::DirectConnection);
    }
    UpdateRunning();
}

void TParser488::DeviceDestroying()
{
    // The interface is still whole: stop the poll thread the normal way
    // (closing the interface ends a waiting read) before its parts go.
    Deactivate();
    DeviceDestroyed();
}

void TParser488::DeviceDestroyed()
{
    // The interface is going: stop the thread without touching it again.
    if (RemoteThread) {
        FExit = true;
        RemoteThread->DoExit = true;
        FWake.SetEvent();
        RemoteThread.reset();
    }
    FDevice = nullptr;
    FActDevice = nullptr;
    FreeList();
}

void TParser488::SetActive(bool AValue)
{
    FActive = AValue;
    UpdateRunning();
}

void TParser488::SetEnabled(bool AValue)
{
    FEnabled = AValue;
    if (AValue)
        FActive = true;
    UpdateRunning();
}

void TParser488::UpdateRunning()
{
    const bool Want = FActive && FEnabled && FActDevice;
    if (Want && !RemoteThread)
        Activate();
    else if (!Want && RemoteThread)
        Deactivate();
}

void TParser488::BuildList()
{
    if (FList)
        return;
    TCommandBase* Tree = nullptr;
    if (OnBuildCommandTree)
        OnBuildCommandTree(this, Tree);
    FList = std::make_unique<TCmdList>(Tree);
    FList->OnError = [this](int32_t ACode, int32_t AnInfo, QByteArray& AText) { ErrorHook(ACode, AnInfo, AText); };
    if (!FInBuf)
        FInBuf = std::make_unique<TIOBuffer>(cInBufSize);
    if (!FOutBuf)
        FOutBuf = std::make_unique<TIOBuffer>(cOutBufSize);
}

void TParser488::FreeList()
{
    FList.reset();
    FInBuf.reset();
    FOutBuf.reset();
}

bool TParser488::Activate()
{
    TCommIFace* Dev = FActDevice.data();
    if (!Dev) {
        std::lock_guard<std::mutex> L(FIdentityLock);
        FLastError = QStringLiteral("Act Device not assigned");
        return false;
    }
    RCStatus = 0;
    rcvStr.clear();
    FLineTooLong = false;
    try {
        Dev->Open();
    } catch (const std::exception& E) {
        std::lock_guard<std::mutex> L(FIdentityLock);
        FLastError = QString::fromLocal8Bit(E.what());
        return false;
    }
    {
        // A serial port that did not open keeps the server waiting for it;
        // the reason stays readable.
        std::lock_guard<std::mutex> L(FIdentityLock);
        FLastError = Dev->IsOpen() ? QString()
                                   : QStringLiteral("Interface not open (error %1)").arg(Dev->ErrorCode);
    }
    FRegisters.InitRegisters488();
    FreeList(); // every activation builds a new tree
    BuildList();
    FDevice = Dev;
    FExit = false;
    FWake.ResetEvent();
    RemoteThread = jx::foundation::TQVThread::New<T488RemoteThread>(this);
    RemoteThread->SetPriority(ThreadPriority);
    return true;
}

void TParser488::Deactivate()
{
    if (RemoteThread) {
        {
            // A reopen after a failed send is either done before the
            // interface is closed below, or not at all.
            std::lock_guard<std::mutex> L(FReopenLock);
            FExit = true;
        }
        RemoteThread->DoExit = true;
        FWake.SetEvent();
        if (FDevice)
            FDevice->Close(); // ends a waiting read
        RemoteThread.reset(); // waits for the loop to end
    }
    FDevice = nullptr;
    FreeList();
}

void TParser488::PutToOutput(const QByteArray& AText)
{
    if (!FOutBuf)
        return;
    // In runs as large as the buffer takes, draining it in between.
    const char* P = AText.constData();
    int N = int(AText.size());
    for (;;) {
        const int n = FOutBuf->PutBytes(P, N);
        P += n;
        N -= n;
        if (N == 0)
            break;
        DrainOutput();
    }
}

void TParser488::SendLine(const QByteArray& AText)
{
    if (OnLineSent)
        OnLineSent(AText);
    TCommIFace* Dev = FDevice;
    if (!Dev)
        return;
    Dev->SendStr(AText);
    if (Dev->ErrorCode == jx::bus::ceTimeOut) {
        std::lock_guard<std::mutex> L(FReopenLock);
        try {
            if (!FExit) // not while the server is being stopped
                Dev->Open();
        } catch (...) {
        }
        FRegisters.SetISRBits(isrSendFailed);
    }
}

void TParser488::ErrorHook(int32_t ACode, int32_t AnInfo, QByteArray& AText)
{
    // Refusals are judged by the state the line is parsed in.
    RemoteErrorText(FRegisters, FInBuf.get(), FLineRemote, ACode, AnInfo, AText);
    if (FReplyError && ACode != 0)
        SendLine(AText + ' ');
}

void TParser488::ReplySuccess(TCommandBase* pCmd, bool IsAnswer)
{
    if (IsAnswer || !FReplyError || FInSettingsWalk || !pCmd || pCmd->ErrorCode != 0 || pCmd->SubCmd)
        return;
    TCommandBase* N = (pCmd->IsArgument() && pCmd->Owner) ? pCmd->Owner : pCmd;
    SendLine('"' + N->GetIdent(true) + "\" Done");
}

void TParser488::AcceptREN()
{
    FRemoteState = true;
    FRegisters.SetISRBits(isrRemote);
    iLastComm = GetTickCount();
    if (OnREN)
        OnREN(this);
}

// ---------------------------------------------------------------- common commands

namespace {
using TRow = TCmdRow<TParser488>;
constexpr TLabelSpec cOnOff[] = {{"ON", 1}, {"OFF", 0}};
} // namespace

std::span<const TCmdRow<TParser488>> TParser488::CommonRows()
{
    using P = TParser488;
    using K = TArgKind;
    static const TRow Rows[] = {
        {.Header = "*WAI", .Id = TCmdId::Wait, .HeaderOptions = soSet, .Kind = K::None, .Handler = &P::NoAction},
        {"*STB", TCmdId::StatusByte, soQuery, K::Int, soQuery, soNone, &P::QueryStatusByte, {}, 0, 255},
        {"*SRE", TCmdId::ServiceRequestEnable, soQuerySetRemote, K::Int, soQuery, soSetRemote, &P::ServiceRequestMask,
            {}, 0, 255},
        {"*ESR", TCmdId::EventStatus, soQuery, K::Int, soQuery, soNone, &P::QueryEventStatus, {}, 0, 255},
        {"*ESE", TCmdId::EventStatusEnable, soQuerySetRemote, K::Int, soQuery, soSetRemote, &P::EventStatusMask, {}, 0,
            255},
        {"ISR", TCmdId::InstrumentStatus, soQuery, K::Int, soQuery, soNone, &P::QueryInstrumentStatus, {}, 0, 255},
        {"ISE", TCmdId::InstrumentStatusEnable, soQuerySetRemote, K::Int, soQuery, soSetRemote,
            &P::InstrumentStatusMask, {}, 0, 255},
        {"CMR", TCmdId::CommandErrors, soQuery, K::Int, soQuery, soNone, &P::QueryCommandErrors, {}, 0, 255},
        {"EXR", TCmdId::ExecutionErrors, soQuery, K::Int, soQuery, soNone, &P::QueryExecutionErrors, {}, 0, 255},
        {"DDR", TCmdId::DeviceErrors, soQuery, K::Int, soQuery, soNone, &P::QueryDeviceErrors, {}, 0, 255},
        {"QYR", TCmdId::QueryErrors, soQuery, K::Int, soQuery, soNone, &P::QueryQueryErrors, {}, 0, 255},
        {"*IDN", TCmdId::Identity, soNone, K::Plain, soQuery, soNone, &P::AnswerIdentity},
        {.Header = "*RST", .Id = TCmdId::Reset, .HeaderOptions = soSetRemote, .Kind = K::None, .Handler = &P::NoAction},
        {"*TST", TCmdId::SelfTest, soNone, K::Byte, soQuery, soNone, &P::AnswerSelfTest},
        {.Header = "REN",
            .Id = TCmdId::RemoteEnable,
            .HeaderOptions = soSet,
            .Kind = K::String,
            .AnswerOptions = soNone,
            .ExecOptions = soSet,
            .Handler = &P::RemoteEnable,
            .HeaderActs = true},
        {.Header = "GTL", .Id = TCmdId::GoToLocal, .HeaderOptions = soSet, .Kind = K::None, .Handler = &P::GoToLocal},
        {"SET", TCmdId::Settings, soSet, K::Plain, soQuery, soNone, &P::SendSettings},
        {"HELP", TCmdId::Help, soNone, K::Plain, soQuery, soNone, &P::SendHelp},
    };
    return Rows;
}

std::span<const TCmdRow<TParser488>> TParser488::DebugRows()
{
    using P = TParser488;
    static const TRow Rows[] = {
        {"D~e~B~u~G:R~e~P~ly~ER~ror~", TCmdId::ReplyError, soAlways, TArgKind::Enum, soQuery, soSet, &P::ReplyErrorMode,
            cOnOff},
    };
    return Rows;
}

TCmd488ExecProc TParser488::MakeExec(TCmdRow<TParser488>::THandler AHandler)
{
    return [this, AHandler](TCommandBase* pCmd, int32_t& ACmdId, bool IsAnswer) {
        (this->*AHandler)(pCmd, IsAnswer);
        if (OnExecProc)
            OnExecProc(pCmd, ACmdId, IsAnswer);
        ReplySuccess(pCmd, IsAnswer);
    };
}

void TParser488::CommonExecProc(TCommandBase* pCmd, int32_t& ACmdId, bool IsAnswer)
{
    for (const auto Rows : {CommonRows(), DebugRows()})
        for (const TRow& R : Rows)
            if (int32_t(R.Id) == ACmdId && R.Handler) {
                MakeExec(R.Handler)(pCmd, ACmdId, IsAnswer);
                return;
            }
    if (OnExecProc)
        OnExecProc(pCmd, ACmdId, IsAnswer);
    ReplySuccess(pCmd, IsAnswer);
}

void TParser488::QueryRegister(TCommandBase* pCmd, TRegisterId R)
{
    if (auto* A = dynamic_cast<TLIntArg*>(pCmd))
        A->SetValue(FRegisters.TakeMasked(R));
}

void TParser488::RegisterMask(TCommandBase* pCmd, bool IsAnswer, TRegisterId R, uint16_t AExtra)
{
    auto* A = dynamic_cast<TLIntArg*>(pCmd);
    if (!A)
        return;
    if (IsAnswer)
        A->SetValue(FRegisters.GetMask(R));
    else
        FRegisters.SetMask(R, uint16_t((A->GetValue() & 255) | AExtra));
}

void TParser488::NoAction(TCommandBase*, bool) {}
void TParser488::QueryStatusByte(TCommandBase* pCmd, bool) { QueryRegister(pCmd, rgSTB); }
void TParser488::QueryEventStatus(TCommandBase* pCmd, bool) { QueryRegister(pCmd, rgESR); }
void TParser488::QueryInstrumentStatus(TCommandBase* pCmd, bool) { QueryRegister(pCmd, rgISR); }
void TParser488::QueryCommandErrors(TCommandBase* pCmd, bool) { QueryRegister(pCmd, rgCMR); }
void TParser488::QueryExecutionErrors(TCommandBase* pCmd, bool) { QueryRegister(pCmd, rgEXR); }
void TParser488::QueryDeviceErrors(TCommandBase* pCmd, bool) { QueryRegister(pCmd, rgDDR); }
void TParser488::QueryQueryErrors(TCommandBase* pCmd, bool) { QueryRegister(pCmd, rgQYR); }
void TParser488::ServiceRequestMask(TCommandBase* pCmd, bool IsAnswer) { RegisterMask(pCmd, IsAnswer, rgSTB, stbRQS); }
void TParser488::EventStatusMask(TCommandBase* pCmd, bool IsAnswer) { RegisterMask(pCmd, IsAnswer, rgESR, 0); }
void TParser488::InstrumentStatusMask(TCommandBase* pCmd, bool IsAnswer) { RegisterMask(pCmd, IsAnswer, rgISR, 0); }
void TParser488::AnswerIdentity(TCommandBase*, bool)
{
    // Written out under the lock rather than copied (the output takes no lock).
    std::lock_guard<std::mutex> L(FIdentityLock);
    PutToOutput(FIdentifier);
}

void TParser488::AnswerSelfTest(TCommandBase* pCmd, bool IsAnswer)
{
    if (IsAnswer)
        if (auto* A = dynamic_cast<TLIntArg*>(pCmd))
            A->SetValue(0);
}

void TParser488::RemoteEnable(TCommandBase* pCmd, bool)
{
    if (!FRENPasswordEnable) {
        // "REN?" is a refused query, not a remote enable.
        const bool Query = !pCmd->IsArgument() && FInBuf && FInBuf->LastByte == '?';
        if (!Query && (!pCmd->IsArgument() || pCmd->ErrorCode == 0))
            AcceptREN();
    } else if (!pCmd->IsArgument()) {
        if (FInBuf && FInBuf->LastByte == 0)
            pCmd->Error(cmeWrongPassword, 0);
    } else {
        auto* S = dynamic_cast<TStringArg*>(pCmd);
        const TRemotePassword P = GetRENPassword();
        if (S && P.IsSet() && P.Verify(S->GetString()))
            AcceptREN();
        else
            pCmd->Error(cmeWrongPassword, 0);
    }
}

void TParser488::GoToLocal(TCommandBase*, bool)
{
    FRemoteState = false;
    FRegisters.ClearISRBits(isrRemote);
    if (OnGTL)
        OnGTL(this);
}

void TParser488::SendHelp(TCommandBase*, bool)
{
    QByteArray S;
    if (FList)
        FList->GetCommandHeaders(S);
    SendLine(S);
}

void TParser488::SendSettings(TCommandBase*, bool)
{
    TIOBuffer Temp(cTempBufSize);
    QByteArray S;
    int N = 0;
    FInSettingsWalk = true;
    if (FList)
        FList->GetSettings(S, N, &Temp, 7);
    FInSettingsWalk = false;
    SendLine(S);
}

void TParser488::ReplyErrorMode(TCommandBase* pCmd, bool IsAnswer)
{
    if (auto* E = dynamic_cast<TEnumWArg*>(pCmd)) {
        if (IsAnswer)
            E->SetValue(FReplyError ? 1 : 0);
        else
            FReplyError = E->GetValue() == 1;
    }
}

TCommandBase* TParser488::NewCommonCommands(TCommandBase* ANext)
{
    return BuildCommandTree<TParser488>({CommonRows()}, ANext, [this](auto H) { return MakeExec(H); });
}

TCommandBase* TParser488::NewDebugCommands(TCommandBase* ASub, TCommandBase* ANext)
{
    TCommandBase* Debug = BuildCommandTree<TParser488>({DebugRows()}, nullptr, [this](auto H) { return MakeExec(H); });
    if (ASub)
        detail::AppendChain(Debug->SubCmd, Debug, ASub);
    if (ANext)
        detail::AppendChain(Debug, nullptr, ANext);
    return Debug;
}

void TParser488::DrainOutput()
{
    if (!FOutBuf)
        return;
    FOutBuf->TakeAll(FAnswer, cMaxAnswer);
}

QByteArray TParser488::ExecuteLine(const QByteArray& ALine)
{
    if (!RemoteThread && FExit)
        FExit = false; // parsing without the poll thread
    return ParseLine(ALine);
}

QByteArray TParser488::ParseLine(const QByteArray& ALine)
{
    BuildList();
    ++FLineNumber;
    if (!FAnswer.isEmpty())
        FAnswer.resize(0); // keeps the storage
    FOutBuf->Clear();
    if (ALine.size() > cInBufSize || FLineTooLong) {
        FInBuf->Clear();
        // A line that does not fit is refused as a whole rather than cut.
        FLineTooLong = false;
        QByteArray Text;
        FList->Reset();
        ErrorHook(cmeParserError, 0, Text);
        return {};
    }
    FInBuf->Assign(ALine.constData(), int(ALine.size())); // the line fits: one copy
    FLineRemote = FRemoteState;
    FLineStart = std::chrono::steady_clock::now();
    const uint16_t ApplState = FLineRemote ? (smQueryRemote | smSetRemote) : (smQueryLocal | smSetLocal);
    auto Drain = [](void* ASelf) { static_cast<TParser488*>(ASelf)->DrainOutput(); };
    if (!FList->ParseLine(FInBuf.get(), FOutBuf.get(), ApplState, cMaxStepsPerLine, FExit, Drain, this)) {
        FInBuf->Clear();
        FList->Reset();
    }
    if (FAnswer.isEmpty())
        return {}; // no answer: the buffer is not shared
    return FAnswer;
}

void TParser488::SendAnswer(const QByteArray& AText)
{
    const QByteArray Line = TrimLine(AText);
    if (Line.isEmpty())
        return;
    if (OnLineSent)
        OnLineSent(Line);
    TCommIFace* Dev = FDevice;
    for (int i = 0; i < 128 && Dev && !FExit; ++i) {
        Dev->SendStr(Line);
        if (Dev->ErrorCode == 0)
            break;
    }
}

void TParser488::Poll()
{
    if (!FEnabled)
        return;
    if (FRemoteState && OnCommTimeout && TicksSince(iLastComm) > DisconnectTimeout * 1000u) {
        FRemoteState = false;
        OnCommTimeout(this);
    }
    TCommIFace* Dev = FDevice;
    if (!Dev)
        return;
    if (RCStatus == 0) {
        rcvStr.clear();
        RCStatus = 1;
    }
    if (RCStatus == 1) {
        QByteArray S;
        const uint32_t Start = GetTickCount();
        Dev->ReceiveStr(S);
        if (FExit)
            return;
        rcvStr.append(S);
        if (rcvStr.size() > cInBufSize) {
            // Keep only the fact that this line is too long.
            FLineTooLong = true;
            rcvStr.clear();
        }
        if (Dev->ErrorCode == 0) {
            iLastComm = GetTickCount();
            RCStatus = 2;
        } else if (Dev->ErrorCode == jx::bus::ceInputOverflow) {
            // The interface dropped a line for its length: the host learns
            // that its command was not executed (once per line), and the
            // next line follows at once.
            iLastComm = GetTickCount();
            FLineTooLong = false;
            rcvStr.clear();
            RCStatus = 0;
            FLineRemote = FRemoteState;
            QByteArray Text;
            if (FList)
                FList->Reset();
            ErrorHook(cmeParserError, 0, Text);
            return;
        } else {
            // An interface that does not wait (a closed port) must not make
            // the loop spin.
            if (S.isEmpty() && TicksSince(Start) < cIdlePauseMs)
                FWake.WaitFor(cIdlePauseMs);
            return;
        }
    }
    if (RCStatus == 2) {
        // Not ExecuteLine: the main thread owns RemoteThread, and a stop
        // request must not be undone here.
        const QByteArray Answer = ParseLine(rcvStr);
        SendAnswer(Answer);
        RCStatus = 0;
    }
}

} // namespace jx::remote
