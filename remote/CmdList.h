#pragma once
// The incremental parse state machine of a command line: each Parse call
// performs one step (read a header, a level or unit separator, an argument,
// or answer one), walks the command tree and calls the node handlers.
#include "remote/Cmd488Interpreter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace jx::remote {

// The lookup table of one chain of sibling nodes, built once: a normalised
// token finds the first node of the chain (in chain order) whose long or
// short form it is, as the walk along the chain would.
class TIdentIndex {
public:
    explicit TIdentIndex(TCommandBase* AHead);
    TCommandBase* Find(const TIdentKey& AKey) const { return Find(AKey.Hash, AKey.Text, AKey.Length); }
    // The same for an upper-case ident of N bytes at AText with its IdentHash.
    TCommandBase* Find(uint64_t AHash, const char* AText, qsizetype N) const;

private:
    struct TSlot {
        uint64_t Hash = 0;
        const QByteArray* Text = nullptr;
        TCommandBase* Node = nullptr;
    };
    void Insert(uint64_t AHash, const QByteArray* AText, TCommandBase* ANode);
    std::vector<TSlot> FSlots;
    size_t FMask = 0;
};

// Called for every error a node or the list reports: code, info, text.
using TErrorHook = std::function<void(int32_t ACode, int32_t AnInfo, QByteArray& AText)>;

class TCmdList final {
public:
    // Takes ownership of the tree starting at AFirst.
    explicit TCmdList(TCommandBase* AFirst);
    ~TCmdList();
    TCmdList(const TCmdList&) = delete;
    TCmdList& operator=(const TCmdList&) = delete;

    void Reset();
    void Error(int32_t ACode, int32_t AnInfo, QByteArray& AText);
    // One step of the parse.
    void Parse(TIOBase* InBuf, TIOBase* OutBuf, bool EndOfMessage, uint16_t ApplState);
    // Parses the complete line held in InBuf: the steps Parse would make
    // until the line is read and the list rests. After every step that left
    // bytes in OutBuf, AOnOutput(ACtx) takes them. False (the line
    // abandoned part way) after AMaxSteps steps or once AStop is set.
    bool ParseLine(TIOBuffer* InBuf, TIOBuffer* OutBuf, uint16_t ApplState, int AMaxSteps,
                   const std::atomic<bool>& AStop, void (*AOnOutput)(void*), void* ACtx);

    // Between lines: State 0, a header expected at the top level.
    bool IsResting() const { return State == 0 && NextParse == 2 && Current == First && CurString.empty(); }

    // The next single delimiter or word (not used by the parse itself).
    void GetSubStr(TIOBase* InBuf, QByteArray& S);
    // Long idents of the top level, each followed by ';'.
    void GetCommandHeaders(QByteArray& HlpStr) const;
    // The settings string: every node usable in AState with the answers of
    // its arguments (each cut to the temporary buffer's size).
    void GetSettings(QByteArray& SetStr, int& NrOfBytes, TIOBuffer* ATempBuf, uint16_t AState);

    void CallErrorHook(int32_t ACode, int32_t AnInfo, QByteArray& AText);

    TCommandBase* First;
    TCommandBase* Current;
    TParseText CurString;
    int State = 0;
    int NextParse = 2;
    int ParseUp = 0;
    int32_t ErrorCode = 0;
    QByteArray ErrorInfo;
    TErrorHook OnError;

private:
    template <class TIn>
    void Step(TIn* InBuf, TIOBase* OutBuf, bool EndOfMessage, uint16_t ApplState);
    void IndexChains(TCommandBase* AHead);
    void ListError(int32_t ACode);
    // The header token as the header step reads it (only '*', digits and
    // ASCII letters): upper-cased in place, with its IdentHash.
    static uint64_t NormaliseHeader(TParseText& AToken);
    // The first node of the chain from AStart whose long or short form is
    // the normalised token.
    static TCommandBase* FindFrom(TCommandBase* AStart, const TParseText& AUpper, uint64_t AHash);
    void WalkSettings(TCommandBase* ANode, QByteArray& Out, TIOBuffer* ATempBuf, uint16_t AState);
    std::vector<std::unique_ptr<TIdentIndex>> FIndexes;
};

} // namespace jx::remote
