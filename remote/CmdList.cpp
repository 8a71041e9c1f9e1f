/*
 * Walks the command tree over a byte input, one small step per call, and turns the text into
 * ExecProc and AnswerProc calls on the nodes. State selects the work of a step; while it is 0,
 * NextParse tells which piece of syntax is expected. Current marks the place in the tree and
 * CurString collects the token being read. The constructor takes over the tree and builds a hash
 * table for its sibling chains, so idents and links must stay unchanged afterwards. Syntax errors
 * go through ListError, which reports and then returns to the root. The settings walk at the end
 * bypasses State but uses the same argument nodes.
 */
#include "remote/CmdList.h"

#include <algorithm>

namespace jx::remote {

namespace {

// '?' and ':' are left out, so they end a header and remain for the step that decides between
// query, parameter and sublevel.
constexpr TByteSet cHeaderChars = TByteSet::Of([](uint8_t B) {
    return B == '*' || (B >= '0' && B <= '9') || (B >= 'A' && B <= 'Z') || (B >= 'a' && B <= 'z');
});
constexpr TByteSet cLevelChars = TByteSet::Of([](uint8_t B) { return B == ':'; });
constexpr TByteSet cArgSepChars = TByteSet::Of([](uint8_t B) { return B == ',' || IsBlank488(B); });
constexpr TByteSet cUnitSepChars = TByteSet::Of([](uint8_t B) { return B == ';' || IsBlank488(B); });

// The separator sets include blanks, so a whole run like " , " arrives as one token. The count
// then tells one separator (1) from blanks alone (0) or a doubled one such as ",," (2).
int NonBlankCount(const TParseText& S)
{
    int n = 0;
    for (char C : S)
        if (!IsBlank488(uint8_t(C)))
            ++n;
    return n;
}

// Siblings are handled by the loop and children by recursion, so the call depth follows the depth
// of the tree and not the length of a chain.
void SetOwnerList(TCommandBase* N, TCmdList* L)
{
    for (; N; N = N->Next) {
        N->List = L;
        SetOwnerList(N->SubCmd, L);
    }
}

} // namespace

// Each node counts for two entries, its long and short form. The size is a power of two, so that
// FMask can replace a modulo, and at least twice the entries: 5 nodes give n = 10 and 32 slots.
// The table can therefore never fill up, and the free slots are what ends the probing loops. Slots
// point at the nodes' own strings, so the nodes must outlive any lookup.
TIdentIndex::TIdentIndex(TCommandBase* AHead)
{
    size_t n = 0;
    for (TCommandBase* N = AHead; N; N = N->Next)
        n += 2;
    size_t Size = 8;
    while (Size < 2 * n)
        Size *= 2;
    FSlots.resize(Size);
    FMask = Size - 1;
    for (TCommandBase* N = AHead; N; N = N->Next) {
        if (N->UpLong().isEmpty())
            continue; // never matches
        for (const QByteArray* T : {&N->UpLong(), &N->UpShort()})
            Insert(IdentHash(T->constData(), T->size()), T, N);
    }
}

// Linear probing from the hash position. Keeping the entry already present gives the earlier
// sibling precedence, as a walk along the chain would, and also drops the second entry of an ident
// whose long and short forms are equal.
void TIdentIndex::Insert(uint64_t AHash, const QByteArray* AText, TCommandBase* ANode)
{
    size_t i = AHash & FMask;
    for (; FSlots[i].Node; i = (i + 1) & FMask)
        if (FSlots[i].Hash == AHash && *FSlots[i].Text == *AText)
            return; // an earlier node of the chain has this form already
    FSlots[i] = {AHash, AText, ANode};
}

// AText must already be upper case and AHash computed from exactly these N bytes. A free slot
// proves the ident absent, which holds because entries are never removed.
TCommandBase* TIdentIndex::Find(uint64_t AHash, const char* AText, qsizetype N) const
{
    for (size_t i = AHash & FMask; FSlots[i].Node; i = (i + 1) & FMask) {
        const TSlot& S = FSlots[i];
        if (S.Hash == AHash && S.Text->size() == N) {
            // Idents are short: compared in place.
            const char* T = S.Text->constData();
            qsizetype k = 0;
            while (k < N && T[k] == AText[k])
                ++k;
            if (k == N)
                return S.Node;
        }
    }
    return nullptr;
}

TCmdList::TCmdList(TCommandBase* AFirst) : First(AFirst), Current(AFirst)
{
    CurString.reserve(64);
    SetOwnerList(First, this);
    IndexChains(First);
}

// The table hangs on the first node of a chain, so a search has to start there to profit from it.
// A chain that already has a table is left alone together with its children. The nodes keep plain
// pointers; FIndexes owns the tables.
void TCmdList::IndexChains(TCommandBase* AHead)
{
    if (!AHead || AHead->ChainIndex)
        return;
    FIndexes.push_back(std::make_unique<TIdentIndex>(AHead));
    AHead->ChainIndex = FIndexes.back().get();
    for (TCommandBase* N = AHead; N; N = N->Next)
        IndexChains(N->SubCmd);
}

// The list owns the tree, so callers must not free the nodes or use them after this.
TCmdList::~TCmdList() { FreeCommandTree(First); }

void TCmdList::Reset()
{
    Current = First;
    CurString.clear(); // keeps the storage
    State = 0;
    NextParse = 2;
    ParseUp = 0;
    ErrorCode = 0;
    if (!ErrorInfo.isNull())
        ErrorInfo.clear();
}

void TCmdList::CallErrorHook(int32_t ACode, int32_t AnInfo, QByteArray& AText)
{
    if (OnError)
        OnError(ACode, AnInfo, AText);
}

// The code is stored before the hook runs, so a hook that reads ErrorCode sees the new error.
void TCmdList::Error(int32_t ACode, int32_t AnInfo, QByteArray& AText)
{
    ErrorCode = ACode;
    CallErrorHook(ACode, AnInfo, AText);
}

// The hook is called before Reset, while Current and CurString still show where parsing failed.
void TCmdList::ListError(int32_t ACode)
{
    QByteArray Text;
    Error(ACode, 0, Text);
    Reset();
    ErrorCode = ACode; // Reset clears it; keep it readable after the step
}

namespace {
// Starts with the look-ahead byte, which an earlier read has already taken from the input, then
// adds the run that follows. The token counts as complete when a byte outside the set ended it or
// no more input will come. On False, Token keeps what was read so far.
template <class TIn>
bool ParseBuf(TParseText& Token, TIn* InBuf, bool EndOfMessage, const TByteSet& CharSet)
{
    if (InBuf->LastByte != 0 && CharSet(InBuf->LastByte))
        Token.push_back(char(InBuf->LastByte));
    const bool Outside = InBuf->ReadRun(CharSet, Token);
    return !Token.empty() && (Outside || EndOfMessage);
}
} // namespace

// Changes the token in place and hashes it in the same pass, "Meas" becoming "MEAS". The formula
// must stay equal to IdentHash, or no table lookup would find its entry.
uint64_t TCmdList::NormaliseHeader(TParseText& AToken)
{
    // No blanks to trim and nothing beyond ASCII: the header character set
    // lets neither in, so the key is the token itself, upper-cased.
    uint64_t H = IdentHash(nullptr, 0);
    for (char& C : AToken) {
        if (C >= 'a' && C <= 'z')
            C = char(C - 'a' + 'A');
        H = (H ^ uint8_t(C)) * 1099511628211ull; // as IdentHash
    }
    return H;
}

// The linear search serves a start node without a table; both ways return the first matching
// sibling.
TCommandBase* TCmdList::FindFrom(TCommandBase* AStart, const TParseText& AUpper, uint64_t AHash)
{
    // A chain the list has indexed is looked up in its table.
    const auto N = qsizetype(AUpper.size());
    if (AStart && AStart->ChainIndex)
        return AStart->ChainIndex->Find(AHash, AUpper.data(), N);
    for (TCommandBase* C = AStart; C; C = C->Next)
        if (C->MatchesKey(AUpper.data(), N))
            return C;
    return nullptr;
}

// For "A:B 1,2;" the path is: header A (State 2), ':' (NextParse 3), header B (State 2), blank
// (NextParse 7), argument (State 5), ',' (NextParse 8), argument (State 5), ';' (NextParse 9),
// then NextParse 1 for the next header. A nonzero result of ExecProc or AnswerProc becomes the
// next State, which lets a node ask to be called again.
template <class TIn>
[[gnu::always_inline]] inline void TCmdList::Step(TIn* InBuf, TIOBase* OutBuf, bool EndOfMessage, uint16_t ApplState)
{
    ErrorCode = 0;
    if (!First || !Current || !InBuf) {
        ListError(cmeParserError);
        return;
    }
    switch (State) {
    case 0:
        switch (NextParse) {
        case 2: // header at the current level
            if (ParseBuf(CurString, InBuf, EndOfMessage, cHeaderChars)) {
                if (TCommandBase* N = FindFrom(Current, CurString, NormaliseHeader(CurString))) {
                    Current = N;
                    CurString.clear(); // keeps the storage
                    State = 2;
                } else {
                    ListError(cmeInvalidCommand);
                }
            }
            break;
        // In "A:B 1;C 2" Current is still the argument of B. Its chain has no idents, so the
        // search moves to the chain of B, where C is found, and would go on to the chain of A. The
        // error comes after the top chain has failed too.
        case 1: // header after ';': this level first, then the levels above
            if (ParseBuf(CurString, InBuf, EndOfMessage, cHeaderChars)) {
                TCommandBase* Level = Current;
                const uint64_t Hash = NormaliseHeader(CurString);
                for (;;) {
                    TCommandBase* Start = Level->Owner ? Level->Owner->SubCmd : First;
                    if (TCommandBase* N = FindFrom(Start, CurString, Hash)) {
                        Current = N;
                        CurString.clear(); // keeps the storage
                        State = 2;
                        break;
                    }
                    if (!Level->Owner) {
                        ListError(cmeInvalidCommand);
                        break;
                    }
                    Level = Level->Owner;
                }
            }
            break;
        case 3: // ':' expected
            if (ParseBuf(CurString, InBuf, EndOfMessage, cLevelChars)) {
                CurString.clear(); // keeps the storage
                Current = Current->SubCmd;
                NextParse = 2;
            } else if (CurString.empty() && InBuf->LastByte != 0) {
                ListError(cmeIllegalSyntax); // another character where ':' belongs
            }
            break;
        case 7: { // parameter or query
            const uint8_t B = InBuf->LastByte;
            // The ';' is not consumed here, because the end-of-unit step needs it as its
            // look-ahead byte.
            if (B == ';') {
                // The parameters are left out: the unit ends here (a header
                // like REN has already acted).
                NextParse = 9;
                break;
            }
            uint8_t Dummy;
            // Takes the blank or '?' out of the look-ahead; B was saved before and still decides
            // the branch.
            InBuf->GetByte(Dummy);
            if (B == ' ') {
                Current = Current->SubCmd;
                State = 5;
            } else if (B == '?') {
                Current = Current->SubCmd;
                State = 7;
            } else {
                ListError(cmeIllegalSyntax);
            }
            break;
        }
        case 8: // ',' expected
            if (ParseBuf(CurString, InBuf, EndOfMessage, cArgSepChars)) {
                const int n = NonBlankCount(CurString);
                CurString.clear(); // keeps the storage
                if (n == 1) {
                    if (Current->Next) {
                        Current = Current->Next;
                        State = 5;
                    } else {
                        ListError(cmeNoMoreArguments);
                    }
                } else {
                    ListError(cmeIllegalSyntax);
                }
            }
            break;
        case 9: { // end of unit
            const bool Complete = ParseBuf(CurString, InBuf, EndOfMessage, cUnitSepChars);
            if (Complete) {
                const int n = NonBlankCount(CurString);
                CurString.clear(); // keeps the storage
                if (n == 1)
                    NextParse = 1;
                else if (n == 0 && InBuf->LastByte == 0)
                    Reset(); // only blanks up to the end of the line
                else
                    ListError(cmeIllegalSyntax);
            } else if (EndOfMessage) {
                Reset();
            }
            break;
        }
        default:
            ListError(cmeParserError);
            break;
        }
        break;
    case 2: // header found
        State = Current->ExecProc(InBuf, EndOfMessage, ApplState);
        // The first child decides what may follow: an ident calls for ':', an argument with a
        // handler for a parameter or '?', and anything else ends the unit.
        if (State == 0) {
            TCommandBase* S = Current->SubCmd;
            if (!S)
                NextParse = 9;
            else if (!S->Ident.isEmpty())
                NextParse = 3;
            else if (S->Exec)
                NextParse = 7;
            else
                NextParse = 9;
        }
        break;
    case 5: // argument to set
        State = Current->ExecProc(InBuf, EndOfMessage, ApplState);
        if (State == 0)
            NextParse = Current->Next ? 8 : 9;
        break;
    case 7: // argument to answer
        if (!OutBuf) {
            ListError(cmeParserError);
            break;
        }
        State = Current->AnswerProc(OutBuf, ApplState);
        if (State == 0) {
            if (Current->Next) {
                // The comma has a State of its own because the input may already be used up while
                // answers are outstanding; with State 0 the check at the end of the step would
                // reset the parser.
                State = 4;
            } else {
                NextParse = 9;
                // The ';' separates this answer from later ones and is left out when just blanks
                // remain.
                if (!InBuf->RestIsBlank())
                    OutBuf->PutByte(';');
            }
        }
        break;
    case 4: // next answer
        if (!OutBuf) {
            // A refused comma leaves State at 4, so the next step tries again.
            ListError(cmeParserError);
        } else if (OutBuf->PutByte(',')) {
            if (Current->Next) {
                Current = Current->Next;
                State = 7;
            } else {
                State = 0;
                NextParse = 9;
            }
        }
        break;
    default:
        ListError(cmeParserError);
        break;
    }
    // Ends a line that stops after a complete element, such as a header without parameters. A
    // header just found has State 2 and so is still executed first.
    if (InBuf->LastByte == 0 && State == 0)
        Reset();
}

void TCmdList::Parse(TIOBase* InBuf, TIOBase* OutBuf, bool EndOfMessage, uint16_t ApplState)
{
    Step(InBuf, OutBuf, EndOfMessage, ApplState);
}

// Both buffers must exist, and InBuf must hold the whole line, since EndOfMessage is passed as
// True. AOnOutput runs after each step that leaves output waiting. The limit is tested before the
// end of the line: with AMaxSteps = 3 a fourth step returns False even if it finished the line.
// False leaves the parse position as it stands.
bool TCmdList::ParseLine(TIOBuffer* InBuf, TIOBuffer* OutBuf, uint16_t ApplState, int AMaxSteps,
                         const std::atomic<bool>& AStop, void (*AOnOutput)(void*), void* ACtx)
{
    int Steps = 0;
    do {
        Step(InBuf, OutBuf, true, ApplState);
        if (!OutBuf->IsEmpty())
            AOnOutput(ACtx);
        if (++Steps > AMaxSteps || AStop)
            return false;
    } while (!(InBuf->LastByte == 0 && InBuf->IsEmpty() && IsResting()));
    return true;
}

// A delimiter in the look-ahead is returned alone. Otherwise leading blanks are skipped and the
// text is returned with the delimiter that ends it, so "AB,C" gives "AB,".
void TCmdList::GetSubStr(TIOBase* InBuf, QByteArray& S)
{
    S.clear();
    if (!InBuf)
        return;
    auto IsDelim = [](uint8_t B) { return B == ' ' || B == ',' || B == ':' || B == ';' || B == '?'; };
    uint8_t B = InBuf->LastByte;
    if (IsDelim(B)) {
        S.append(char(B));
        InBuf->GetByte(B);
        return;
    }
    while (B != 0 && IsBlank488(B))
        if (!InBuf->GetByte(B))
            B = 0;
    while (B != 0) {
        S.append(char(B));
        // The size test lets a delimiter standing directly after skipped blanks begin the text
        // instead of ending it.
        if (IsDelim(B) && S.size() > 1)
            break;
        if (!InBuf->GetByte(B))
            break;
    }
}

void TCmdList::GetCommandHeaders(QByteArray& HlpStr) const
{
    HlpStr.clear();
    for (TCommandBase* N = First; N; N = N->Next)
        HlpStr += N->GetIdent(true) + ';';
}

// Writes the tree in the form the parser reads, for example "A:B 1;C 2;D 3" with C beside B and D
// beside A; the upward search after ';' finds D again.
void TCmdList::WalkSettings(TCommandBase* ANode, QByteArray& Out, TIOBuffer* ATempBuf, uint16_t AState)
{
    for (TCommandBase* N = ANode; N; N = N->Next) {
        // Every bit of AState must occur in one of the two masks: for AState 3, masks 1 and 2 pass
        // together, but 2 alone does not. A skipped node takes its children with it.
        if (((N->AnswerOptions | N->ExecOptions) & AState) != AState)
            continue;
        // A query changes nothing: the walk only writes what it passes; a
        // header with a handler (REC) is named, not executed.
        Out += N->GetIdent(true);
        if (N->SubCmd && !N->SubCmd->IsArgument()) {
            Out += ':';
            WalkSettings(N->SubCmd, Out, ATempBuf, AState);
        } else if (N->SubCmd) {
            Out += ' ';
            for (TCommandBase* A = N->SubCmd; A; A = A->Next) {
                // The comma is written before the set-only test, so positions are kept: a set-only
                // second argument of three gives "1,,3".
                if (A != N->SubCmd)
                    Out += ',';
                ATempBuf->Clear();
                // A set-only argument (LOAD, SAVE) has no value to tell.
                if (A->AnswerOptions == 0)
                    continue;
                A->AnswerProc(ATempBuf, 0xFFFF);
                A->Reset(); // an answer longer than the buffer is cut here
                uint8_t B;
                while (ATempBuf->GetByte(B))
                    Out += char(B);
            }
        }
        if (N->Next)
            Out += ';';
    }
}

// ATempBuf is scratch space whose old content is lost. Without it the result is an empty string
// and a count of 0.
void TCmdList::GetSettings(QByteArray& SetStr, int& NrOfBytes, TIOBuffer* ATempBuf, uint16_t AState)
{
    // One walk builds the string; its length is the byte count. (Walking
    // twice would run the handlers of executed nodes twice.)
    SetStr.clear();
    NrOfBytes = 0;
    if (!ATempBuf)
        return;
    ATempBuf->Clear();
    WalkSettings(First, SetStr, ATempBuf, AState);
    NrOfBytes = int(SetStr.size());
}

} // namespace jx::remote
