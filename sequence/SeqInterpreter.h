#pragma once
// The p-code interpreter: a byte-addressed data stack (globals, frames,
// operands) and an exec stack of 16-bit entries (return addresses, frame
// bases). It runs on the main thread's event loop: a zero-interval timer
// executes a bounded batch of instructions per tick, so that the window
// system, timers and a stop button are served between batches.
#include "sequence/SeqCode.h"
#include "sequence/SeqTypes.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QFile;

namespace jx::sequence {

// Interpreter states.
enum : int {
    stReady = 1, stRunning = 2, stBreak = 3, stEnded = 4, stHalted = 5,
    stDivByZero = -1, stStackError = -2, stNativeError = -3, stIndexError = -4
};

// Text-file variable layout (268 bytes).
constexpr int TextModeOffset = 260;
constexpr int TextRefOffset = 264;
constexpr uint16_t fmInput = 0xD7B1, fmOutput = 0xD7B2, fmClosed = 0;

class TDataStack {
public:
    explicit TDataStack(int AMaxStack);
    std::vector<uint8_t> data;
    int eos = 0;
    int MarkPos = 0;
    int MaxStack = 0;
    int ErrorCode = 0;
};

class TExecStack {
public:
    explicit TExecStack(int AMaxStack);
    std::vector<uint16_t> Stack;
    int eoe = 0;
    int MaxStack = 0;
    int ErrorCode = 0;
};

// A script variable reached through its data-stack address.
class TStackVar {
public:
    TStackVar() = default;
    TStackVar(TDataStack* AStack, int AAdr, int ASize) : FStack(AStack), FAdr(AAdr), FSize(ASize) {}
    bool IsValid() const { return FStack != nullptr; }
    int Adr() const { return FAdr; }
    double GetDouble() const;
    void SetDouble(double v);
    int32_t GetInt() const;
    void SetInt(int32_t v);
    bool GetBool() const;
    void SetBool(bool v);
    QByteArray GetStr() const;
    void SetStr(const QByteArray& s);
    uint8_t* Data() { return FStack ? FStack->data.data() + FAdr : nullptr; }

private:
    TDataStack* FStack = nullptr;
    int FAdr = 0;
    int FSize = 0;
};

class TSeqInterpreter : public QObject {
    Q_OBJECT
public:
    using TSILineEvent = std::function<void(TSeqInterpreter* Sender, int ALine)>;
    using TSIMessageEvent = std::function<void(TSeqInterpreter* Sender, const QString& Text)>;
    using TSIStateEvent = std::function<void(TSeqInterpreter* Sender, int oldState, int NewState)>;

    TSeqInterpreter(int AStackSize, int AExecSize, std::shared_ptr<TSeqCode> ACode, QObject* AParent = nullptr);
    ~TSeqInterpreter() override;

    // Refused (false) while a script runs.
    bool SetCode(std::shared_ptr<TSeqCode> ACode);
    std::shared_ptr<TSeqCode> GetCode() const { return cd; }
    bool HasCode() const { return cd && cd->LastAdr > 0; }

    void StartInterpret();
    // One step, then pending events are processed.
    void Interpret();
    // Executes up to MaxSteps instructions without processing events; the
    // number executed. A waiting native procedure is called once per call.
    int RunSteps(int MaxSteps);
    // Runs the script procedure at AnAdr to its return in the calling thread;
    // true when it returned normally.
    bool ExecLocProc(int AnAdr);
    void Break() { SetState(stBreak); }
    bool IsRunning() const { return FState == stRunning; }
    // A run is in progress or an instruction is being executed.
    bool IsBusy() const { return FState == stRunning || inProcess; }
    void SeqMessage(const QString& Text) { if (FOnSeqMessage) FOnSeqMessage(this, Text); }

    int State() const { return FState; }
    void SetState(int AState);
    int ProcState() const { return FProcState; }
    void SetProcState(int AState) { FProcState = AState; }
    uint32_t StartTime() const { return FStartTime; }
    int ExecAdr() const { return FExecAdr; }
    int Tag = 0;
    int Priority = 0;
    std::any ProcObjects;   // working data of a native procedure in progress

    TSILineEvent OnNewLine;
    TSIMessageEvent FOnSeqMessage;
    TSIStateEvent OnStateChanged;
    void SetOnSeqMessage(TSIMessageEvent E) { FOnSeqMessage = std::move(E); }

    // Stack access for native routines.
    double DoubleFromStack();
    int32_t IntFromStack();
    bool BoolFromStack();
    QByteArray StrFromStack();
    void DataFromStack(void* AData, int ASize);
    void DoubleToStack(double v);
    void IntToStack(int32_t v);
    void BoolToStack(bool v);
    void StrToStack(const QByteArray& s);
    void DataToStack(const void* AData, int ASize);
    TStackVar PDoubleStackVar() { return RefVar(SizeOfReal); }
    TStackVar PIntStackVar() { return RefVar(SizeOfInt); }
    TStackVar PStrStackVar() { return RefVar(SizeOfStr); }
    TStackVar PBoolStackVar() { return RefVar(SizeOfBool); }
    TStackVar PTextStackVar() { return RefVar(SizeOfText); }
    void MarkStack() { DataStack.MarkPos = DataStack.eos; }
    void ReleaseStack() { DataStack.eos = DataStack.MarkPos; }
    int GetStackSize() const { return DataStack.MaxStack - DataStack.eos; }
    bool StoreData(int Adr, const void* AData, int ASize);
    bool LoadData(int Adr, void* AData, int ASize) const;

    // Open text files of the script, by the handle kept in the variable.
    uint32_t AddTextFile(std::unique_ptr<QFile> AFile, uint16_t AMode, bool AListed);
    QFile* TextFile(uint32_t Handle, uint16_t* AMode = nullptr) const;
    // Closes and forgets the file; the I/O result (0 when it was open).
    int CloseTextFile(uint32_t Handle);
    std::vector<uint32_t> FileList() const;
    void CloseOpenFiles();
    void CloseAllFiles();

    static uint32_t TickCount();
    // Longest batch of one timer tick, in milliseconds.
    int BatchTimeMs = 10;

    TDataStack DataStack;
    TExecStack ExecStack;

private:
    TStackVar RefVar(int ASize);
    // Batch runs use a copy of the code in which common instruction
    // sequences start with one combined instruction (same effect, same
    // checks; the original instructions stay in place behind it).
    const InstrType* FusedCode();
    bool CallNative(const FuncType& F);
    int Execute(int MaxSteps);
    void OnTimer();

    std::shared_ptr<TSeqCode> cd;
    int FExecAdr = 0;
    int FState = stReady;
    int FProcState = 0;
    uint32_t FStartTime = 0;
    bool inProcess = false;
    QTimer FTimer;
    struct TTextFileRec {
        std::unique_ptr<QFile> File;
        uint16_t Mode = 0;
        bool Listed = false;
    };
    std::map<uint32_t, TTextFileRec> FFiles;
    std::vector<InstrType> FFused;
    std::vector<uint8_t> FLineMarks;   // per place: the line marks that follow it, for batch runs
    const TSeqCode* FFusedFor = nullptr;
    int FFusedCount = -1;
    uint32_t FNextHandle = 1;
};

} // namespace jx::sequence
