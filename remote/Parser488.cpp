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
    std::lock_guard<std::mutex> L(FLock);
    FRENPassword = P;
}

void TParser488::SetRENPasswordProtected(const TRemotePassword& AValue)
{
    std::lock_guard<std::mutex> L(FLock);
    FRENPassword = AValue;
}

TRemotePassword TParser488::GetRENPassword() const
{
    std::lock_guard<std::mutex> L(FLock);
    return FRENPassword;
}

QByteArray TParser488::GetIdentifier() const
{
    std::lock_guard<std::mutex> L(FLock);
    return FIdentifier;
}

void TParser488::SetIdentifier(const QByteArray& AValue)
{
    std::lock_guard<std::mutex> L(FLock);
    FIdentifier = AValue;
}

QString TParser488::LastError() const
{
    std::lock_guard<std::mutex> L(FLock);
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
        std::lock_guard<std::mutex> L(FLock);
        FLastError = QStringLiteral("Act Device not assigned");
        return false;
    }
    RCStatus = 0;
    rcvStr.clear();
    FLineTooLong = false;
    try {
        Dev->Open();
    } catch (const std::exception& E) {
        std::lock_guard<std::mutex> L(FLock);
        FLastError = QString::fromLocal8Bit(E.what());
        return false;
    }
    {
        // A serial port that did not open keeps the server waiting for it;
        // the reason stays readable.
        std::lock_guard<std::mutex> L(FLock);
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
    for (char C : AText)
        if (!FOutBuf->PutByte(uint8_t(C))) {
            DrainOutput();
            FOutBuf->PutByte(uint8_t(C));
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

void TParser488::CommonExecProc(TCommandBase* pCmd, int32_t& ACmdId, bool IsAnswer)
{
    auto IntArg = [pCmd] { return dynamic_cast<TLIntArg*>(pCmd); };
    auto Query = [&](TRegisterId R) {
        if (auto* A = IntArg())
            A->SetValue(FRegisters.TakeMasked(R));
    };
    auto Mask = [&](TRegisterId R, uint16_t Extra) {
        auto* A = IntArg();
        if (!A)
            return;
        if (IsAnswer)
            A->SetValue(FRegisters.GetMask(R));
        else
            FRegisters.SetMask(R, uint16_t((A->GetValue() & 255) | Extra));
    };
    switch (ACmdId) {
    case 2: Query(rgSTB); break;
    case 4: Query(rgESR); break;
    case 6: Query(rgISR); break;
    case 8: Query(rgCMR); break;
    case 9: Query(rgEXR); break;
    case 10: Query(rgDDR); break;
    case 11: Query(rgQYR); break;
    case 3: Mask(rgSTB, stbRQS); break;
    case 5: Mask(rgESR, 0); break;
    case 7: Mask(rgISR, 0); break;
    case 12: PutToOutput(GetIdentifier()); break;
    case 14:
        if (IsAnswer)
            if (auto* A = IntArg())
                A->SetValue(0);
        break;
    case 18: // remote enable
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
        break;
    case 19: // go to local
        FRemoteState = false;
        FRegisters.ClearISRBits(isrRemote);
        if (OnGTL)
            OnGTL(this);
        break;
    case 20: {
        QByteArray S;
        if (FList)
            FList->GetCommandHeaders(S);
        SendLine(S);
        break;
    }
    case 21: {
        TIOBuffer Temp(cTempBufSize);
        QByteArray S;
        int N = 0;
        FInSettingsWalk = true;
        if (FList)
            FList->GetSettings(S, N, &Temp, 7);
        FInSettingsWalk = false;
        SendLine(S);
        break;
    }
    case 42:
        if (auto* E = dynamic_cast<TEnumWArg*>(pCmd)) {
            if (IsAnswer)
                E->SetValue(FReplyError ? 1 : 0);
            else
                FReplyError = E->GetValue() == 1;
        }
        break;
    default: break;
    }
    if (OnExecProc)
        OnExecProc(pCmd, ACmdId, IsAnswer);
    ReplySuccess(pCmd, IsAnswer);
}

TCommandBase* TParser488::NewCommonCommands(TCommandBase* ANext)
{
    auto H = [this](TCommandBase* P, int32_t& Id, bool A) { CommonExecProc(P, Id, A); };
    auto Reg = [&](uint16_t Mask, const char* Ident, uint16_t ArgExec, int32_t Id, TCommandBase* Next) {
        return NewCommand(Mask, Ident, 0, Next, NewLIntArg(5, ArgExec, Id, nullptr, 255, 0, H), nullptr);
    };
    TCommandBase* N = ANext;
    N = NewCommand(0, "HELP", 0, N, NewArgument(5, 0, 20, nullptr, H), nullptr);
    N = NewCommand(10, "SET", 0, N, NewArgument(5, 0, 21, nullptr, H), nullptr);
    N = NewCommand(10, "GTL", 19, N, nullptr, H);
    N = NewCommand(10, "REN", 18, N, NewStringArg(0, 10, 18, nullptr, H), H);
    N = NewCommand(0, "*TST", 0, N, NewByteArg(5, 0, 14, nullptr, H), nullptr);
    N = NewCommand(2, "*RST", 13, N, nullptr, H);
    N = NewCommand(0, "*IDN", 0, N, NewArgument(5, 0, 12, nullptr, H), nullptr);
    N = Reg(5, "QYR", 0, 11, N);
    N = Reg(5, "DDR", 0, 10, N);
    N = Reg(5, "EXR", 0, 9, N);
    N = Reg(5, "CMR", 0, 8, N);
    N = Reg(7, "ISE", 2, 7, N);
    N = Reg(5, "ISR", 0, 6, N);
    N = Reg(7, "*ESE", 2, 5, N);
    N = Reg(5, "*ESR", 0, 4, N);
    N = Reg(7, "*SRE", 2, 3, N);
    N = Reg(5, "*STB", 0, 2, N);
    N = NewCommand(10, "*WAI", 1, N, nullptr, H);
    return N;
}

TCommandBase* TParser488::NewDebugCommands(TCommandBase* ASub, TCommandBase* ANext)
{
    auto H = [this](TCommandBase* P, int32_t& Id, bool A) { CommonExecProc(P, Id, A); };
    TCommandBase* Reply = NewCommand(
        0xFFFF, "R~e~P~ly~ER~ror~", 0, ASub,
        NewEnumArg(5, 10, 42, nullptr, NewEnumLabel("ON", 1, NewEnumLabel("OFF", 0, nullptr)), H), nullptr);
    return NewCommand(0xFFFF, "D~e~B~u~G", 0, ANext, Reply, nullptr);
}

void TParser488::DrainOutput()
{
    if (!FOutBuf)
        return;
    uint8_t B;
    while (FOutBuf->GetByte(B))
        if (FAnswer.size() < cMaxAnswer)
            FAnswer.append(char(B));
}

QByteArray TParser488::ExecuteLine(const QByteArray& ALine)
{
    if (!RemoteThread)
        FExit = false; // parsing without the poll thread
    return ParseLine(ALine);
}

QByteArray TParser488::ParseLine(const QByteArray& ALine)
{
    BuildList();
    FAnswer.clear();
    FOutBuf->Clear();
    FInBuf->Clear();
    if (ALine.size() > cInBufSize || FLineTooLong) {
        // A line that does not fit is refused as a whole rather than cut.
        FLineTooLong = false;
        QByteArray Text;
        FList->Reset();
        ErrorHook(cmeParserError, 0, Text);
        return {};
    }
    for (char C : ALine)
        FInBuf->PutByte(uint8_t(C));
    FLineRemote = FRemoteState;
    const uint16_t ApplState = FLineRemote ? (smQueryRemote | smSetRemote) : (smQueryLocal | smSetLocal);
    int Steps = 0;
    do {
        FList->Parse(FInBuf.get(), FOutBuf.get(), true, ApplState);
        DrainOutput();
        if (++Steps > cMaxStepsPerLine || FExit) {
            FInBuf->Clear();
            FList->Reset();
            break;
        }
    } while (!(FInBuf->LastByte == 0 && FInBuf->IsEmpty() && FList->IsResting()));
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
