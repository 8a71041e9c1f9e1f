#pragma once
// The command tree of the remote-control language: header nodes with long
// and short forms ("M~eas~DAT~a~" is MEASDATA or MDAT), typed argument nodes
// bound to outside variables, and the factories that build the tree bottom-up.
// The parse state machine that walks the tree is TCmdList (CmdList.h).
#include "remote/IOObjects.h"

#include <QByteArray>
#include <cstdint>
#include <functional>

namespace jx::remote {

class TCommandBase;
class TCmdList;

// Handler of a node: pCmd the node, ACmdId its id, IsAnswer True for a query.
using TCmd488ExecProc = std::function<void(TCommandBase* pCmd, int32_t& ACmdId, bool IsAnswer)>;

// State masks of AnswerOptions, ExecOptions and the state the parser passes.
enum : uint16_t {
    smQueryRemote = 1,
    smSetRemote = 2,
    smQueryLocal = 4,
    smSetLocal = 8,
    smAlways = 0xFFFF,
};

// Error codes of the command language.
enum : int32_t {
    cmeNoExecProc = 1,
    cmeInvalidArgument = 2,
    cmeNoAnswerProc = 3,
    cmeInvalidRange = 4,
    cmeNoStringEnd = 5,
    cmeInvalidCommand = 6,
    cmeNoMoreArguments = 7,
    cmeIllegalSyntax = 8,
    cmeParserError = 9,
    cmeInvalidExec = 10,
    cmeInvalidAnswer = 11,
    cmeWrongPassword = 12,
};

// Blanks of the language: the byte values 0 to 9 and 11 to 32 (not the line feed).
constexpr bool IsBlank488(uint8_t B) { return B <= 32 && B != 10; }

// Upper case of idents and arguments.
QByteArray UpCase488(const QByteArray& S);
// Long (Full) or short form of an ident with '~' marks.
QByteArray StripOptionalIdent(const QByteArray& S, bool Full);
// Number text of real arguments (fixed form, or the scientific form of
// width 23 for large and small values).
QByteArray FormatArgNumber(double X);
// The same text into Buf (room for cArgNumberMax bytes); returns its length.
constexpr int cArgNumberMax = 64;
int FormatArgNumber(double X, char* Buf);

// A header token normalised once for a lookup: blanks trimmed, ASCII
// letters upper-cased, in a fixed buffer. Valid is False for a token that
// does not fit or holds bytes beyond ASCII (those take the general path).
struct TIdentKey {
    static constexpr qsizetype cMax = 64;
    explicit TIdentKey(const QByteArray& AToken) : TIdentKey(AToken.constData(), AToken.size()) {}
    TIdentKey(const char* AToken, qsizetype ALength);
    char Text[cMax];
    qsizetype Length = 0;
    bool Valid = false;
    uint64_t Hash = 0; // IdentHash of Text (when Valid)
};

// The hash of a normalised ident the lookup tables use.
inline uint64_t IdentHash(const char* P, qsizetype N)
{
    uint64_t H = 14695981039346656037ull;
    for (qsizetype i = 0; i < N; ++i)
        H = (H ^ uint8_t(P[i])) * 1099511628211ull;
    return H;
}

inline TIdentKey::TIdentKey(const char* AToken, qsizetype ALength)
{
    qsizetype b = 0, e = ALength;
    while (b < e && IsBlank488(uint8_t(AToken[b])))
        ++b;
    while (e > b && IsBlank488(uint8_t(AToken[e - 1])))
        --e;
    if (e - b > cMax)
        return;
    uint64_t H = IdentHash(nullptr, 0);
    qsizetype n = 0;
    for (qsizetype i = b; i < e; ++i) {
        uint8_t C = uint8_t(AToken[i]);
        if (C >= 0x80)
            return;
        if (C >= 'a' && C <= 'z')
            C = uint8_t(C - 'a' + 'A');
        Text[n++] = char(C);
        H = (H ^ C) * 1099511628211ull; // as IdentHash
    }
    Length = n;
    Valid = true;
    Hash = H;
}
class TIdentIndex;


class TCommandBase {
public:
    TCommandBase(uint16_t AAnswerOptions, uint16_t AExecOptions, const QByteArray& AIdent, int32_t ACommandId,
                 TCommandBase* ANext, TCommandBase* ASubCmd, TCmd488ExecProc AExec);
    virtual ~TCommandBase();
    TCommandBase(const TCommandBase&) = delete;
    TCommandBase& operator=(const TCommandBase&) = delete;

    virtual void Reset();
    virtual void Error(int32_t ACode, int32_t AnInfo, QByteArray& AText);
    void Error(int32_t ACode, int32_t AnInfo = 0);
    // Executes the node as a setting; returns the next parser state (0 = done).
    virtual int ExecProc(TIOBase* InBuf, bool EndOfMessage, uint16_t AState);
    // Answers the node; returns the next parser state (0 = done).
    virtual int AnswerProc(TIOBase* OutBuf, uint16_t AState);
    virtual QByteArray GetIdent(bool Full) const;
    virtual bool CheckIdent(const QByteArray& S) const;
    // The same test for a token already trimmed and upper-cased (see
    // TIdentKey): compares without allocating.
    bool MatchesKey(const char* AUpper, qsizetype ALength) const
    {
        if (FUpLong.isEmpty())
            return false;
        return SameText(AUpper, ALength, FUpLong) || SameText(AUpper, ALength, FUpShort);
    }
    virtual bool IsArgument() const { return false; }
    // The long and short form, upper case ("" for an argument).
    const QByteArray& UpLong() const { return FUpLong; }
    const QByteArray& UpShort() const { return FUpShort; }

    // Writes InOutString into Buf byte by byte; keeps what the buffer refused.
    // True when nothing remains.
    bool PutString(TIOBase* Buf);
    void SetInOutString(const QByteArray& AString) { InOutString = AString; }

    int32_t CommandId;
    uint16_t AnswerOptions;
    uint16_t ExecOptions;
    QByteArray Ident;
    TCommandBase* Owner = nullptr;
    TCommandBase* Next;
    TCommandBase* SubCmd;
    TCmd488ExecProc Exec;
    int32_t ErrorCode = 0;
    QByteArray ErrorInfo;
    QByteArray InOutString;
    // The parse list that owns the tree (set when the list is created).
    TCmdList* List = nullptr;
    // On the first node of a chain: the list's lookup table of the chain.
    const TIdentIndex* ChainIndex = nullptr;

protected:
    void CallExec(bool IsAnswer);

private:
    static bool SameText(const char* A, qsizetype ALength, const QByteArray& B)
    {
        if (ALength != B.size())
            return false;
        const char* P = B.constData();
        for (qsizetype i = 0; i < ALength; ++i)
            if (A[i] != P[i])
                return false;
        return true;
    }
    QByteArray FUpLong, FUpShort;
};

class TCommand : public TCommandBase {
public:
    TCommand(uint16_t AExecOptions, const QByteArray& AIdent, int32_t ACommandId, TCommandBase* ANext,
             TCommandBase* ASubCmd, TCmd488ExecProc AExec);
};

// Argument node without ident. Its own parsing and answering do nothing
// (a handler writes the answer itself, as the identity query does).
class TArgument : public TCommandBase {
public:
    TArgument(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
              TCmd488ExecProc AExec);

    void Reset() override;
    int ExecProc(TIOBase* InBuf, bool EndOfMessage, uint16_t AState) override;
    int AnswerProc(TIOBase* OutBuf, uint16_t AState) override;
    bool IsArgument() const override { return true; }
    virtual int ParseArgument(TIOBase* InBuf, bool EndOfMessage);
    virtual int PutArgument(TIOBase* OutBuf);

protected:
    // The argument text: the look-ahead byte, then the bytes of CharSet.
    // False (text kept for later) when the input ran out without EndOfMessage.
    bool GetValidString(TParseText& S, TIOBase* InBuf, bool EndOfMessage, const TByteSet& CharSet);
    // Resets the node and reads the argument text.
    bool ReadArgumentText(TParseText& S, TIOBase* InBuf, bool EndOfMessage, const TByteSet& CharSet);
    // Formats done: writes InOutString, remembering a rest for the next call.
    int PutAnswer(TIOBase* OutBuf);
    // The same for an answer text of N bytes at P.
    int PutAnswer(TIOBase* OutBuf, const char* P, qsizetype N);

    // The argument text being read (its storage is kept between lines).
    TParseText FText;

private:
    // After the value: only blanks, then ',' (when another argument
    // follows), ';' or the end of the line may stand there.
    bool CheckArgumentEnd(TIOBase* InBuf);
    bool FPending = false; // part of the answer still to be written
};

// Skips the rest of a program unit up to (not including) the next ';'
// outside quotes, or to the end of the input.
void SkipToUnitEnd(TIOBase* InBuf);

// A numeric argument bound to an outside variable: a real number (any
// number text, answered in the argument number format) or a whole number
// (digits only, no sign), each refused outside [AMin, AMax].
template <class T>
class TNumericArg : public TArgument {
public:
    TNumericArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext, T AMinV,
                T AMaxV, TCmd488ExecProc AExec)
        : TArgument(AAnswerOptions, AExecOptions, ACommandId, ANext, std::move(AExec)), AMin(AMinV), AMax(AMaxV)
    {
    }
    int ParseArgument(TIOBase* InBuf, bool EndOfMessage) override;
    int PutArgument(TIOBase* OutBuf) override;
    void SetVar(T* P) { FVar = P; }
    T GetValue() const { return FVar ? *FVar : Value; }
    virtual void SetValue(T V)
    {
        Value = V;
        if (FVar)
            *FVar = V;
    }

    T Value = 0;
    T* FVar = nullptr;
    T AMin, AMax;
};

extern template class TNumericArg<double>;
extern template class TNumericArg<int32_t>;
using TDoubleArg = TNumericArg<double>;
using TLIntArg = TNumericArg<int32_t>;

class TRealArg : public TDoubleArg {
public:
    TRealArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
             TCmd488ExecProc AExec);
};

class TByteArg : public TLIntArg {
public:
    TByteArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
             TCmd488ExecProc AExec);
    void SetVar(uint8_t* P) { PByte = P; }
    void SetValue(int32_t V) override;
    uint8_t* PByte = nullptr;
};

class TEnumLabel {
public:
    TEnumLabel(const QByteArray& ALbl, uint16_t AValue, TEnumLabel* ANext);
    QByteArray Lbl;
    uint16_t Value;
    TEnumLabel* Next;
    QByteArray UpLong, UpShort;
};

class TEnumWArg : public TArgument {
public:
    TEnumWArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
              TEnumLabel* AFirst, TCmd488ExecProc AExec);
    ~TEnumWArg() override;
    int ParseArgument(TIOBase* InBuf, bool EndOfMessage) override;
    int PutArgument(TIOBase* OutBuf) override;
    void SetVar(uint16_t* P) { eP = P; }
    uint16_t GetValue() const { return eP ? *eP : eVal; }
    void SetValue(uint16_t V);

    uint16_t eVal = 0;
    uint16_t* eP = nullptr;
    TEnumLabel* First;
};

class TStringArg : public TArgument {
public:
    TStringArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
               TCmd488ExecProc AExec);
    int ParseArgument(TIOBase* InBuf, bool EndOfMessage) override;
    int PutArgument(TIOBase* OutBuf) override;
    void SetVar(QByteArray* P) { pStr = P; }
    void SetString(const QByteArray& S);
    QByteArray GetString() const { return pStr ? *pStr : pS; }

    QByteArray pS;
    QByteArray* pStr = nullptr;
};

// Tree-building functions (every node receives its Next and SubCmd at creation).
TCommand* NewCommand(uint16_t AExecOptions, const QByteArray& AIdent, int32_t ACommandId, TCommandBase* ANext,
                     TCommandBase* ASubCmd, TCmd488ExecProc AExec);
TArgument* NewArgument(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                       TCmd488ExecProc AExec);
TRealArg* NewRealArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                     TCmd488ExecProc AExec);
TLIntArg* NewLIntArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                     int32_t AMax, int32_t AMin, TCmd488ExecProc AExec);
TByteArg* NewByteArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                     TCmd488ExecProc AExec);
TEnumLabel* NewEnumLabel(const QByteArray& ALabel, uint16_t AValue, TEnumLabel* ANext);
TEnumWArg* NewEnumArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                      TEnumLabel* AFirst, TCmd488ExecProc AExec);
TStringArg* NewStringArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                         TCmd488ExecProc AExec);

// Frees a node with its child chain and every following sibling.
void FreeCommandTree(TCommandBase* ANode);

} // namespace jx::remote
