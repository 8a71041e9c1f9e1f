#pragma once
// The built-in script library: constants, mathematics, texts, times, text
// files, serial and GPIB ports, error box, beep and a non-blocking wait.
// Register enters everything into a compiler before a compilation; Link
// re-binds the routines by name after compiled code was loaded.
#include "sequence/SeqPorts.h"
#include "sequence/SeqTypes.h"

#include <QByteArray>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace jx::sequence {

class TSeqParser;
class TSeqInterpreter;

class TSeqLibrary {
public:
    using TMathErrorHook = std::function<void(TSeqInterpreter*, const QByteArray& Routine)>;
    using TIOHook = std::function<int(TSeqInterpreter*, int IOResult, const QByteArray& Routine)>;
    // Enters (ALink false) or re-binds (ALink true) the run-time dialog routines.
    using TDialogEntries = std::function<void(TSeqParser&, bool ALink)>;

    TSeqLibrary();
    ~TSeqLibrary();
    // The program-wide library (hooks and port table live as long as the program).
    static TSeqLibrary& Instance();

    void Register(TSeqParser& AParser);
    void Link(TSeqParser& AParser);

    TMathErrorHook MathErrorHook;
    TIOHook IOHook;
    TDialogEntries DialogEntries;
    std::function<void(int Frequency, int Duration)> OnSound;
    std::function<void(const QByteArray& Text)> OnErrorWindow;
    // Creates the interfaces of RS232Open and IEEEOpen (the bus classes by
    // default); none: the slots stay empty.
    std::shared_ptr<ISeqPortFactory> PortFactory;

    static constexpr int PortSlots = 8;
    ISeqPort* Port(int Slot) const { return Slot >= 1 && Slot <= PortSlots ? FPorts[Slot - 1].get() : nullptr; }
    TSeqParser* Parser() const { return FParser; }

private:
    struct TEntry {
        const char* Name;
        const char* Sig;
        VarTypes Ret;   // vtNone for procedures
        FuncType Fn;
    };
    std::vector<TEntry> Routines();
    int IO(TSeqInterpreter* ip, int res, const char* routine);

    // routines with state
    void Wait(TSeqInterpreter* ip);
    void Open(TSeqInterpreter* ip);
    void Append(TSeqInterpreter* ip);
    void Close(TSeqInterpreter* ip);
    void Write(TSeqInterpreter* ip, bool Line);
    void Readln(TSeqInterpreter* ip);
    void Eof(TSeqInterpreter* ip);
    void RS232Open(TSeqInterpreter* ip);
    void IEEEOpen(TSeqInterpreter* ip);
    void PortSend(TSeqInterpreter* ip);
    void PortReceive(TSeqInterpreter* ip);

    TSeqParser* FParser = nullptr;
    std::array<std::unique_ptr<ISeqPort>, PortSlots> FPorts;
};

} // namespace jx::sequence
