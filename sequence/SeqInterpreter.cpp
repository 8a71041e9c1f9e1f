/*
 * Runs compiled instruction sequences on two stacks: a byte stack for values and variables, and a
 * stack of 16-bit entries for return places and frame bases. A timer tick calls Execute in
 * batches, which works on local copies of both stack tops and the code position and writes them
 * back before native routines, line handlers and the exit. Batch runs use a second instruction
 * array from FusedCode, in which common sequences are merged without moving any place, while
 * single steps use the stored code. A native routine that sets FProcState keeps its instruction
 * current and is called again on a later Execute until it clears it. Errors end a run by changing
 * FState, and StartInterpret resets the stacks only from the ready state, so from other states it
 * goes on where the run stopped.
 */
#include "sequence/SeqInterpreter.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstring>
#include <exception>

namespace jx::sequence {

namespace {
// Values lie unaligned on the byte stack, since a boolean takes one byte and an integer may follow
// it directly. Reading and writing through memcpy keeps this valid at any address.
inline int32_t RdI(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
inline void WrI(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
// Copies the common operand sizes with fixed-size moves.
inline void Copy(uint8_t* to, const uint8_t* from, int n)
{
    switch (n) {
    case 4: std::memcpy(to, from, 4); break;
    case 8: std::memcpy(to, from, 8); break;
    case 1: *to = *from; break;
    // Source and target may overlap here: a load checks its source only against the whole stack,
    // not against the current top, so memmove is needed.
    default: std::memmove(to, from, static_cast<size_t>(n)); break;
    }
}
inline double RdD(const uint8_t* p) { double v; std::memcpy(&v, p, 8); return v; }
inline void WrD(uint8_t* p, double v) { std::memcpy(p, &v, 8); }
// Zeroes new stack room; the common small sizes with fixed-size stores.
inline void Zero(uint8_t* to, int n)
{
    switch (n) {
    case 4: std::memset(to, 0, 4); break;
    case 8: std::memset(to, 0, 8); break;
    case 1: *to = 0; break;
    default: std::memset(to, 0, static_cast<size_t>(n)); break;
    }
}

// Combined instructions of batch runs: the kinds behind the stored ones (SeqOpcodes.h).
#define JX_SEQ_NO_STORED(Name, Mnemonic, Operands)
#define JX_SEQ_COMBINED_NAME(Shape, Variant, Replaces) fx##Shape##Variant,
// The combined kinds are numbered on from FctTypeCount, so stored and combined instructions share
// one Kind field and one jump table. Both this enum and the table come from JX_SEQ_KINDS and so
// keep the same order.
enum : uint8_t { fxBeforeFirst = FctTypeCount - 1, JX_SEQ_KINDS(JX_SEQ_NO_STORED, JX_SEQ_COMBINED_NAME) fxKindCount };
#undef JX_SEQ_COMBINED_NAME

// The two value types of the literal operations: integers wrap around.
struct TIntVal {
    using T = int32_t;
    static constexpr int Size = 4;
    static T Rd(const uint8_t* p) { return RdI(p); }
    static void Wr(uint8_t* p, T v) { WrI(p, v); }
    // The sum is formed in unsigned arithmetic because signed overflow is undefined in C++:
    // 2147483647 + 1 gives -2147483648 here, the same as L_IntOper does.
    static T Add(T l, T r) { return static_cast<T>(static_cast<uint32_t>(l) + static_cast<uint32_t>(r)); }
    static T Sub(T l, T r) { return static_cast<T>(static_cast<uint32_t>(l) - static_cast<uint32_t>(r)); }
    static T Mul(T l, T r) { return static_cast<T>(static_cast<uint32_t>(l) * static_cast<uint32_t>(r)); }
};
struct TRealVal {
    using T = double;
    static constexpr int Size = 8;
    static T Rd(const uint8_t* p) { return RdD(p); }
    static void Wr(uint8_t* p, T v) { WrD(p, v); }
    static T Add(T l, T r) { return l + r; }
    static T Sub(T l, T r) { return l - r; }
    static T Mul(T l, T r) { return l * r; }
};

// FusedCode asks this before merging a comparison with the jump behind it; an arithmetic result is
// no truth value and must not be merged that way.
bool IsCmpOp(uint8_t op)
{
    switch (op) {
    case NEqOp: case GtrOp: case LssOp: case GEqOp: case LEqOp: case EqlOp: return true;
    default: return false;
    }
}

// A comparison as the instructions push it.
inline bool Compare(uint8_t op, int32_t l, int32_t r)
{
    switch (op) {
    case NEqOp: return l != r;
    case GtrOp: return l > r;
    case LssOp: return l < r;
    case GEqOp: return l >= r;
    case LEqOp: return l <= r;
    default: return l == r;
    }
}

// Tells which operations may be merged with a literal operand. Division and modulo are left out
// because they need the zero check of the ordinary handlers, which the combined ones do not have.
// The answer is the same for integers and reals.
bool IsLitOp(uint8_t op, bool real)
{
    switch (op) {
    case AddOp: case SubOp: case MulOp: case NEqOp: case GtrOp: case LssOp: case GEqOp: case LEqOp: case EqlOp: return true;
    default: return false;
    }
    (void)real;
}

} // namespace

// The limit stays within 65535 so that a stack position fits the 16-bit entries a call saves. The
// 8 bytes beyond it let the combined move read a fixed 8 bytes for a 4-byte variable at the very
// end: with a limit of 1000 and a variable at 996, it reads up to byte 1003.
TDataStack::TDataStack(int AMaxStack)
    : data(static_cast<size_t>(std::clamp(AMaxStack, 1, 0xFFFF)) + 8, 0), MaxStack(std::clamp(AMaxStack, 1, 0xFFFF))
{
}

// A call saves two entries, its place and the frame base, so at least one call fits even with the
// smallest size.
TExecStack::TExecStack(int AMaxStack) : Stack(static_cast<size_t>(std::max(AMaxStack, 2)), 0), MaxStack(std::max(AMaxStack, 2)) {}

// ---- references -----------------------------------------------------------

double TStackVar::GetDouble() const { return FStack ? RdD(FStack->data.data() + FAdr) : 0.0; }
// A reference without a stack, as RefVar returns for a bad address, reads as zero, false or empty
// text and ignores writes. The accessors do not check the range again; RefVar has done so for the
// size it was given.
void TStackVar::SetDouble(double v) { if (FStack) WrD(FStack->data.data() + FAdr, v); }
int32_t TStackVar::GetInt() const { return FStack ? RdI(FStack->data.data() + FAdr) : 0; }
void TStackVar::SetInt(int32_t v) { if (FStack) WrI(FStack->data.data() + FAdr, v); }
bool TStackVar::GetBool() const { return FStack && FStack->data[FAdr] != 0; }
void TStackVar::SetBool(bool v) { if (FStack) FStack->data[FAdr] = v ? 1 : 0; }

// Text is stored as one length byte followed by its characters, so the copy may contain zero bytes
// and needs no terminator.
QByteArray TStackVar::GetStr() const
{
    if (!FStack) return {};
    const uint8_t* p = FStack->data.data() + FAdr;
    return QByteArray(reinterpret_cast<const char*>(p + 1), p[0]);
}

void TStackVar::SetStr(const QByteArray& s)
{
    if (!FStack) return;
    uint8_t* p = FStack->data.data() + FAdr;
    // Longer text is cut to what the fixed slot holds. Bytes behind a shorter text keep their old
    // content, which the length byte hides from readers.
    const int n = std::min<int>(s.size(), MaxStrLen);
    p[0] = static_cast<uint8_t>(n);
    std::memcpy(p + 1, s.constData(), n);
}

// ---- life cycle -----------------------------------------------------------

TSeqInterpreter::TSeqInterpreter(int AStackSize, int AExecSize, std::shared_ptr<TSeqCode> ACode, QObject* AParent)
    : QObject(AParent), DataStack(AStackSize), ExecStack(AExecSize), cd(std::move(ACode))
{
    FTimer.setInterval(0);
    connect(&FTimer, &QTimer::timeout, this, [this] { OnTimer(); });
}

TSeqInterpreter::~TSeqInterpreter()
{
    FTimer.stop();
    CloseAllFiles();
}

bool TSeqInterpreter::SetCode(std::shared_ptr<TSeqCode> ACode)
{
    // Execute keeps raw pointers into the code while it runs, so the code may not be exchanged
    // under it.
    if (IsBusy()) return false;
    cd = std::move(ACode);
    FExecAdr = 0;
    // The combined code is recognised by the address of its source object. New code could be
    // placed at the address of the released one, so the mark is cleared instead of relying on the
    // comparison.
    FFusedFor = nullptr;
    return true;
}

void TSeqInterpreter::SetState(int AState)
{
    if (AState == FState) return;
    const int old = FState;
    FState = AState;
    // The timer stops before the handler is told, and FState already holds the new value, so a
    // handler that starts the run again does not have its timer stopped afterwards.
    if (FState != stRunning) FTimer.stop();
    if (OnStateChanged) OnStateChanged(this, old, FState);
}

uint32_t TSeqInterpreter::TickCount()
{
    return platform::GetTickCount();
}

void TSeqInterpreter::StartInterpret()
{
    // Only a start from the ready state clears the stacks, the errors and the position. From
    // another state, such as a pause, everything is kept and the run continues at FExecAdr.
    if (FState == stReady) {
        FExecAdr = 0;
        DataStack.eos = 0;
        DataStack.MarkPos = 0;
        DataStack.ErrorCode = 0;
        ExecStack.eoe = 0;
        ExecStack.ErrorCode = 0;
        FProcState = 0;
        ProcObjects.reset();
        FFusedFor = nullptr;   // the combined code is built anew for the run
        // every file of an earlier run is closed, also those opened for reading
        CloseAllFiles();
    }
    FStartTime = TickCount();
    SetState(stRunning);
    FTimer.setInterval(0);
    FTimer.start();
}

void TSeqInterpreter::OnTimer()
{
    if (FState != stRunning) {
        FTimer.stop();
        return;
    }
    // Events can be processed while a native routine is still inside Execute; such a nested tick
    // must not start a second batch on the same stacks.
    if (inProcess) return;
    QElapsedTimer t;
    t.start();
    // Steps are run in portions of 1024 because reading the clock after each one would cost more
    // than the step. The tick ends once BatchTimeMs has passed, so that the event loop gets its
    // turn.
    do {
        Execute(1024);
        if (FProcState >= 1) break;   // a waiting routine is asked again on a later tick
    } while (FState == stRunning && !t.hasExpired(BatchTimeMs));
    // A waiting routine is asked again every 5 ms instead of at once, which keeps the wait from
    // using a whole processor core.
    if (FState == stRunning) FTimer.setInterval(FProcState >= 1 ? 5 : 0);
}

void TSeqInterpreter::Interpret()
{
    Execute(1);
    QCoreApplication::processEvents();
}

int TSeqInterpreter::RunSteps(int MaxSteps)
{
    return Execute(MaxSteps);
}

// Calls a native routine and turns an exception into the state stNativeError, so that none passes
// through Execute, which would leave inProcess set. An empty routine counts as success and does
// nothing; values pushed for it stay on the stack.
bool TSeqInterpreter::CallNative(const FuncType& F)
{
    if (!F) return true;
    try {
        F(this);
        return true;
    } catch (...) {
        // a failing native routine stops the script
        FProcState = 0;
        // The waiting state is dropped together with its objects, otherwise the next Execute would
        // call the failed routine again as if it were still in progress.
        ProcObjects.reset();
        SetState(stNativeError);
        return false;
    }
}

// ---- execution ------------------------------------------------------------

// Each instruction ends in a jump of its own to the next one (not one shared jump, which
// the branch predictor cannot follow).
__attribute__((optimize("no-crossjumping", "no-gcse", "no-tree-slp-vectorize", "no-if-conversion", "no-if-conversion2"))) int TSeqInterpreter::Execute(int MaxSteps)
{
    // The inProcess test refuses a nested call, for example from a native routine that handles
    // events: the outer call holds the stack tops in local variables and would overwrite the
    // changes of the inner one.
    if (FState != stRunning || inProcess) return 0;
    if (!cd || FExecAdr < 0 || FExecAdr >= cd->LastAdr) {
        SetState(stEnded);   // nothing (more) to run
        return 0;
    }
    const int count = cd->LastAdr;
    int steps = 0;
    if (FProcState >= 1) {
        // a native procedure is still in progress: ask it again
        const InstrType& i = cd->Code[FExecAdr];
        // FExecAdr still points at the Exec instruction that began the wait, so the same routine
        // is called again. It works directly on the stack objects, as no local copies exist yet.
        if (i.Kind == Exec) {
            inProcess = true;
            CallNative(cd->Routines[i.Ref]);
            inProcess = false;
        }
        // Only when the routine has cleared FProcState does the run move on. Errors it left in the
        // stacks are turned into the state first, so the end-of-code test below cannot replace
        // them with stEnded.
        if (FProcState == 0 && FState == stRunning) {
            if (ExecStack.ErrorCode) SetState(ExecStack.ErrorCode);
            else if (DataStack.ErrorCode) SetState(DataStack.ErrorCode);
            ++FExecAdr;
            if (FExecAdr >= count && FState == stRunning) SetState(stEnded);
        }
        return 1;
    }

    inProcess = true;
    const InstrType* const orig = cd->Code.data();
    // A single step must stop after each stored instruction, which a combined one would run past.
    // Both arrays have the same places, so FExecAdr stays valid when calls with one step and with
    // many alternate.
    const InstrType* const code = MaxSteps > 1 ? FusedCode() : orig;
    // Line marks with no one to tell are passed over in batch runs: skip[k + 1] is the
    // number of them from k + 1 on (they still count as steps).
    const uint8_t* skip = MaxSteps > 1 && !OnNewLine ? FLineMarks.data() : nullptr;
    // The raw pointers into both stacks are held for the whole call, also across native routines,
    // so neither vector may be resized while this runs.
    uint8_t* const d = DataStack.data.data();
    const int maxS = DataStack.MaxStack;
    uint16_t* const es = ExecStack.Stack.data();
    const int maxE = ExecStack.MaxStack;
    // The tops live in local variables for speed. Code that calls out must store them first and,
    // where the callee may push or pop, read them back afterwards.
    int eos = DataStack.eos;
    int eoe = ExecStack.eoe;
    int pc = FExecAdr;
    int derr = 0, eerr = 0;
    const InstrType* i = nullptr;

    // Threaded dispatch: every instruction jumps straight to the next one's code.
#define JX_SEQ_STORED_LABEL(Name, Mnemonic, Operands) &&L_##Name,
#define JX_SEQ_COMBINED_LABEL(Shape, Variant, Replaces) &&F_##Shape##Variant,
    // Indexed directly by Kind, so the order must match the stored kinds followed by the fx kinds.
    // A new kind belongs in JX_SEQ_KINDS, from which the labels, the numbers and the combined
    // handlers are made.
    static const void* const labels[fxKindCount] = {JX_SEQ_KINDS(JX_SEQ_STORED_LABEL, JX_SEQ_COMBINED_LABEL)};
#undef JX_SEQ_STORED_LABEL
#undef JX_SEQ_COMBINED_LABEL

// The step limit is tested before an instruction begins, not inside it. A combined one may
// therefore pass the limit: with 1022 of 1024 steps done, a loop step worth 9 ends at 1031, and
// this number is returned.
#define DISPATCH() do { if (steps >= MaxSteps) goto out; i = &code[pc]; ++steps; goto *labels[i->Kind]; } while (0)
// The skip is taken as a branch (not an addition of the loaded count), so that the next
// place does not wait for the load: one line mark, the common case, adds a constant.
#define NEXT() do { \
        if (skip) { \
            const int s_ = skip[pc + 1]; \
            if (__builtin_expect(s_ != 0, 0)) { \
                if (s_ == 1) { ++pc; ++steps; } else { pc += s_; steps += s_; } \
            } \
        } \
        if (++pc >= count) goto ended; \
        DISPATCH(); \
    } while (0)
// Used after anything that may have changed FState, such as a handler, a native routine or a
// runtime error. The plain NEXT leaves the test out, so it must not follow such a step. The
// position has already advanced when the run is left.
#define NEXT_CHECKED() do { if (++pc >= count) goto ended; if (FState != stRunning) goto out; DISPATCH(); } while (0)
#define NEED(n) do { if (eos < (n)) { derr = stStackError; goto fault; } } while (0)
// The top must stay strictly below the limit. With a limit of 100 and the top at 92, 4 more bytes
// fit but 8 are refused. DataToStack applies the same limit, so native routines and instructions
// agree.
#define ROOM(n) do { if (eos + (n) >= maxS) { derr = stStackError; goto fault; } } while (0)
#define EFAIL() do { eerr = stStackError; goto fault; } while (0)
#define DFAIL() do { derr = stStackError; goto fault; } while (0)
// Checks an address against the whole stack, not against the current top, as globals and locals
// are reached by address.
#define INRANGE(a, n) ((a) >= 0 && (a) + (n) <= maxS)
// The top entry of the exec stack is the frame base, the data position at the call. This expands
// to two statements, so it needs a block of its own and cannot be the body of an unbraced
// condition.
#define FRAME(var) if (eoe < 1) EFAIL(); const int var = es[eoe - 1]
// A return goes back behind a call: any other exec-stack entry (a frame base that a
// damaged code file pops instead) is refused as a stack error before it becomes the place.
#define RETURNS(r) ((r) < count && orig[(r)].Kind == Call)
// a combined instruction whose checks would not all pass runs as the original one
#define DEOPT() do { i = &orig[pc]; goto *labels[i->Kind]; } while (0)
// Pushes the result as one byte. The operands must already be in local variables, because the byte
// is written where the left one lay.
#define CMP(l, r) switch (i->Op) { \
    case NEqOp: d[eos++] = (l) != (r); break; case GtrOp: d[eos++] = (l) > (r); break; \
    case LssOp: d[eos++] = (l) < (r); break; case GEqOp: d[eos++] = (l) >= (r); break; \
    case LEqOp: d[eos++] = (l) <= (r); break; default: d[eos++] = (l) == (r); break; }

    DISPATCH();

L_DoubleLit: ROOM(8); WrD(d + eos, i->X); eos += 8; NEXT();
L_IntLit: ROOM(4); WrI(d + eos, i->A); eos += 4; NEXT();
L_BoolLit: ROOM(1); d[eos++] = i->Op; NEXT();
// A text takes its full slot however short it is. The bytes behind the characters are not cleared;
// readers go by the length byte.
L_StrLit: {
    ROOM(SizeOfStr);
    const QByteArray& str = cd->Strings[i->Ref];
    d[eos] = static_cast<uint8_t>(str.size());
    std::memcpy(d + eos + 1, str.constData(), str.size());
    eos += SizeOfStr;
    NEXT();
}
L_DoubleOper: {
    if (i->Op == NegOp) {
        NEED(8);
        WrD(d + eos - 8, -RdD(d + eos - 8));
        NEXT();
    }
    NEED(16);
    const double r = RdD(d + eos - 8), l = RdD(d + eos - 16);
    eos -= 16;
    switch (i->Op) {
    case MulOp: WrD(d + eos, l * r); eos += 8; break;
    case AddOp: WrD(d + eos, l + r); eos += 8; break;
    case SubOp: WrD(d + eos, l - r); eos += 8; break;
    case DivOp:
        if (r == 0.0) {
            // Both operands are already gone and no result is pushed. The changed state makes
            // NEXT_CHECKED leave, with the position behind the division.
            SetState(stDivByZero);
            NEXT_CHECKED();
        }
        WrD(d + eos, l / r);
        eos += 8;
        break;
    case NEqOp: case GtrOp: case LssOp: case GEqOp: case LEqOp: case EqlOp: CMP(l, r); break;
    default: break;   // other operations push nothing
    }
    NEXT();
}
L_IntOper: {
    if (i->Op == NegOp || i->Op == NotOp) {
        NEED(4);
        const uint32_t r = static_cast<uint32_t>(RdI(d + eos - 4));
        // For integers NotOp works on the bits, so 5 becomes -6; the logical negation is the one
        // in L_BoolOper. Negation is done unsigned so that the smallest integer wraps to itself.
        WrI(d + eos - 4, static_cast<int32_t>(i->Op == NegOp ? 0u - r : ~r));
        NEXT();
    }
    if (i->Op == CopyOp) {
        NEED(4);
        ROOM(4);
        std::memcpy(d + eos, d + eos - 4, 4);
        eos += 4;
        NEXT();
    }
    NEED(8);
    const int32_t r = RdI(d + eos - 4), l = RdI(d + eos - 8);
    const uint32_t ur = static_cast<uint32_t>(r), ul = static_cast<uint32_t>(l);
    eos -= 8;
    switch (i->Op) {
    case MulOp: WrI(d + eos, static_cast<int32_t>(ul * ur)); eos += 4; break;
    case AddOp: WrI(d + eos, static_cast<int32_t>(ul + ur)); eos += 4; break;
    case SubOp: WrI(d + eos, static_cast<int32_t>(ul - ur)); eos += 4; break;
    case DivOp: case ModOp:
        if (r == 0) {
            SetState(stDivByZero);
            NEXT_CHECKED();
        }
        // Dividing the smallest integer by -1 overflows and traps on common processors. The
        // quotient is therefore formed as an unsigned negation, which wraps, and the remainder is
        // 0 for every left operand.
        if (r == -1) WrI(d + eos, i->Op == DivOp ? static_cast<int32_t>(0u - ul) : 0);   // no overflow trap
        else WrI(d + eos, i->Op == DivOp ? l / r : l % r);
        eos += 4;
        break;
    case AndOp: WrI(d + eos, l & r); eos += 4; break;
    case OrOp: WrI(d + eos, l | r); eos += 4; break;
    case NEqOp: case GtrOp: case LssOp: case GEqOp: case LEqOp: case EqlOp: CMP(l, r); break;
    default: break;   // other operations push nothing
    }
    NEXT();
}
L_BoolOper:
    if (i->Op == NotOp) {
        NEED(1);
        d[eos - 1] = d[eos - 1] ? 0 : 1;
    } else {
        NEED(2);
        const bool r = d[eos - 1] != 0, l = d[eos - 2] != 0;
        --eos;
        d[eos - 1] = i->Op == AndOp ? (l && r) : (l || r);
    }
    NEXT();
L_StrOper: {
    NEED(2 * SizeOfStr);
    uint8_t* l = d + eos - 2 * SizeOfStr;
    uint8_t* r = d + eos - SizeOfStr;
    if (i->Op == AddOp) {
        // The joined text is cut at MaxStrLen: if the left one has room for 3 more characters and
        // the right one has 10, only its first 3 are appended.
        const int n = std::min<int>(MaxStrLen - l[0], r[0]);
        std::memmove(l + 1 + l[0], r + 1, n);
        l[0] = static_cast<uint8_t>(l[0] + n);
        eos -= SizeOfStr;
    } else {
        // Lengths are compared first, so memcmp looks only at characters that belong to both
        // texts. Any operation but EqlOp gives the answer for unequal.
        const bool eq = l[0] == r[0] && std::memcmp(l + 1, r + 1, l[0]) == 0;
        eos -= 2 * SizeOfStr;
        d[eos++] = i->Op == EqlOp ? eq : !eq;
    }
    NEXT();
}
L_IntToDouble: {
    NEED(4);
    ROOM(4);
    const int32_t v = RdI(d + eos - 4);
    // The 8-byte value starts where the 4-byte integer was, so the stack grows by 4 only. The
    // integer is read first because this write covers it.
    WrD(d + eos - 4, v);
    eos += 4;
    NEXT();
}
L_IntSwapDouble: {
    // Converts the integer lying below a real, needed when the left operand of a mixed operation
    // is the integer. With the top at 12, the integer at 0 becomes a real at 0 to 7 and the real
    // moves from 4 to 8. Both are read before writing, as old and new places overlap.
    NEED(12);
    ROOM(4);
    const double r = RdD(d + eos - 8);
    const int32_t l = RdI(d + eos - 12);
    WrD(d + eos - 12, l);
    WrD(d + eos - 4, r);
    eos += 4;
    NEXT();
}
L_Allocate:
    ROOM(i->A);
    Zero(d + eos, i->A);   // new storage starts zeroed (text variables closed)
    eos += i->A;
    NEXT();
L_Deallocate: NEED(i->A); eos -= i->A; NEXT();
L_Load:
    if (!INRANGE(i->A, i->B)) DFAIL();
    ROOM(i->B);
    Copy(d + eos, d + i->A, i->B);
    eos += i->B;
    NEXT();
L_Store:
    if (!INRANGE(i->A, i->B)) DFAIL();
    NEED(i->B);
    eos -= i->B;
    Copy(d + i->A, d + eos, i->B);
    NEXT();
L_StackLoad: {
    FRAME(frame);
    const int a = frame + i->A;
    if (!INRANGE(a, i->B)) DFAIL();
    ROOM(i->B);
    Copy(d + eos, d + a, i->B);
    eos += i->B;
    NEXT();
}
L_StackStore: {
    FRAME(frame);
    const int a = frame + i->A;
    if (!INRANGE(a, i->B)) DFAIL();
    NEED(i->B);
    eos -= i->B;
    Copy(d + a, d + eos, i->B);
    NEXT();
}
L_ArrOper: {
    const TArraySpecs& sp = cd->Specs[i->Ref];
    const int el = sp.ElSize;
    const bool store = i->A == arStoreGlobal || i->A == arStoreLocal;
    uint8_t val[SizeOfStr];
    // A value to store lies above the indices, so it is taken off and set aside before they can be
    // read.
    if (store) {
        NEED(el);
        eos -= el;
        std::memcpy(val, d + eos, el);
    }
    int offset = 0, mult = 1;
    // The last index was pushed last and varies fastest. With bounds 1..3 and 0..4, the indices 2
    // and 3 give 3 * 1 for the last dimension, then (2 - 1) * 5 for the first, so offset 8;
    // elements of 4 bytes then lie 32 bytes behind the base.
    for (int dd = sp.Dims - 1; dd >= 0; --dd) {
        NEED(4);
        eos -= 4;
        const int idx = RdI(d + eos);
        // Each index is checked against its own bounds. A check of the final offset alone would
        // accept an index too large in one dimension that lands in the next row.
        if (idx < sp.Bounds[dd][0] || idx > sp.Bounds[dd][1]) {
            SetState(stIndexError);
            NEXT_CHECKED();
        }
        offset += (idx - sp.Bounds[dd][0]) * mult;
        mult *= sp.Extent(dd);
    }
    int base = i->C;
    if (i->A == arLoadLocal || i->A == arStoreLocal || i->A == arAdrLocal) {
        FRAME(frame);
        base += frame;
    }
    const int a = base + offset * el;
    if (!INRANGE(a, el)) DFAIL();
    if (i->A == arLoadGlobal || i->A == arLoadLocal) {
        ROOM(el);
        // An element overlapping the top of the stack, where it would be
        // copied to, is refused: only a damaged code file places it there.
        if (a < eos + el && eos < a + el) DFAIL();
        std::memcpy(d + eos, d + a, el);
        eos += el;
    } else if (store) {
        std::memcpy(d + a, val, el);
    } else {
        ROOM(4);
        // The remaining kinds push the element's absolute stack address, which RefVar or the
        // fcData instructions can follow later.
        WrI(d + eos, a);
        eos += 4;
    }
    NEXT();
}
L_SetStack: {
    // With A equal to 0 the frame base is dropped, as on leaving a routine, so that the return
    // place is on top for Ret. Other values keep the frame and only adjust the data stack.
    if (i->A == 0) {
        if (eoe < 1) EFAIL();
        --eoe;
    }
    // B may be negative to release bytes: with the top at 60, a B of -20 leaves 40. The new top is
    // checked before anything is cleared.
    const int n = eos + i->B;
    if (n < 0 || n >= maxS) DFAIL();
    if (i->B > 0) Zero(d + eos, i->B);   // locals start zeroed
    eos = n;
    NEXT();
}
L_JmpC:
    NEED(1);
    --eos;
    // The jump is taken when the condition is false. The target is set one lower because NEXT adds
    // one; this also makes NEXT look up the line marks that begin at the target.
    if (!d[eos]) pc = i->A - 1;
    NEXT();
L_JmpA: pc = i->A - 1; NEXT();
L_Exec: {
    // The routine pops its parameters and pushes its result through the stack objects, so the
    // local copies are stored before the call and read back after it. MarkPos keeps the top as it
    // was at the first call, which the repeated calls of a waiting routine do not change.
    DataStack.eos = eos;
    ExecStack.eoe = eoe;
    FExecAdr = pc;
    DataStack.MarkPos = eos;
    FProcState = 0;
    CallNative(cd->Routines[i->Ref]);
    eos = DataStack.eos;
    eoe = ExecStack.eoe;
    if (skip && OnNewLine) skip = nullptr;   // the routine asked for the line marks
    if (FProcState != 0) goto out;   // the routine waits: the same instruction again later
    // Stack errors inside a native routine are only recorded by the access methods; here they
    // become the end of the run.
    derr = DataStack.ErrorCode;
    eerr = ExecStack.ErrorCode;
    if (derr || eerr) goto fault;
    NEXT_CHECKED();
}
L_AbsAdrToStack: {
    FRAME(frame);
    ROOM(4);
    WrI(d + eos, frame + i->A);
    eos += 4;
    NEXT();
}
L_AdrToStack: ROOM(4); WrI(d + eos, i->A); eos += 4; NEXT();
L_fcDataToStack: {
    FRAME(frame);
    const int ra = frame + i->A;
    if (!INRANGE(ra, 4)) DFAIL();
    // The variable in the frame holds the address of the data and not the data itself. Both the
    // place of the address and the address read from it are checked, as the latter comes from the
    // stack.
    const int a = RdI(d + ra);
    if (!INRANGE(a, i->B)) DFAIL();
    ROOM(i->B);
    Copy(d + eos, d + a, i->B);
    eos += i->B;
    NEXT();
}
L_fcDataFromStack: {
    FRAME(frame);
    const int ra = frame + i->A;
    if (!INRANGE(ra, 4)) DFAIL();
    const int a = RdI(d + ra);
    if (!INRANGE(a, i->B)) DFAIL();
    NEED(i->B);
    eos -= i->B;
    Copy(d + a, d + eos, i->B);
    NEXT();
}
L_Call:
    if (eoe + 2 > maxE) EFAIL();
    // The place saved is that of the call itself: a call at 10 with the top at 40 pushes 10 and
    // then 40. Ret takes 10 back and NEXT goes on at 11. Frame addresses count from 40, so a
    // negative A reaches values pushed before the call.
    es[eoe++] = static_cast<uint16_t>(pc);
    es[eoe++] = static_cast<uint16_t>(eos);
    pc = i->A - 1;
    NEXT();
L_Ret:
    if (eoe < 1 || !RETURNS(es[eoe - 1])) EFAIL();
    pc = es[--eoe];
    NEXT();
L_NewLine:
    if (OnNewLine) {
        // The handler may look at variables and position, so they are stored first. It may also
        // pause or stop the run, which the checked form of NEXT notices.
        DataStack.eos = eos;
        ExecStack.eoe = eoe;
        FExecAdr = pc;
        OnNewLine(this, i->A);
        if (!OnNewLine) skip = nullptr;
        NEXT_CHECKED();
    }
    NEXT();

// The combined instructions, one handler per shape (SeqOpcodes.h). Their variable is
// a global one at A, or one in the running routine's frame.
#define VAR_Global(a) const int a = i->A
// Without a frame the stored instruction runs and reports the stack error itself. As with every
// use of DEOPT in the handlers, this must come before stack, position or step count change, since
// the original starts again from them.
#define VAR_Local(a) if (eoe < 1) DEOPT(); const int a = es[eoe - 1] + i->A
// Load a,4; ILit k; IOpe +/-; Stor a,4 (k negated for -)
#define INC(V) VAR_##V(a); \
    if (!INRANGE(a, 4) || eos + 8 >= maxS) DEOPT(); \
    WrI(d + a, static_cast<int32_t>(static_cast<uint32_t>(RdI(d + a)) + static_cast<uint32_t>(i->B)))
// Stands for four instructions: one is counted by the dispatch and three here, and NEXT makes the
// fourth move of the position. The room for 8 bytes is demanded although nothing is pushed,
// because the originals would push two integers and fail without it.
#define SHAPE_Inc(V) { INC(V); pc += 3; steps += 3; NEXT(); }
// the loop's next step follows at once, without a dispatch of its own
#define SHAPE_IncForNext(V) { \
    INC(V); pc += 4; steps += 3; \
    if (steps >= MaxSteps) goto out; \
    ++steps; i = &code[pc]; \
    if (i->Kind == fxForNextGlobal) goto F_ForNextGlobal; \
    goto F_ForNextLocal; }
// The loop limit stays on top of the stack while the loop runs; the originals copy it, load the
// variable and compare. With a limit of 10, a variable of 10 enters the body at the fourth place
// after this one, and 11 goes to C. The stack is the same before and after.
#define SHAPE_ForTest(V) { \
    VAR_##V(a); \
    if (eos < 4 || !INRANGE(a, 4) || eos + 8 >= maxS) DEOPT(); \
    if (!(RdI(d + eos - 4) >= RdI(d + a))) pc = i->C - 1; \
    else pc += 3; \
    steps += 3; NEXT(); }
// the increment, the jump back and the loop test in one
#define SHAPE_ForNext(V) { \
    VAR_##V(a); \
    if (eos < 4 || !INRANGE(a, 4) || eos + 8 >= maxS) DEOPT(); \
    WrI(d + a, static_cast<int32_t>(static_cast<uint32_t>(RdI(d + a)) + static_cast<uint32_t>(i->B))); \
    if (!(RdI(d + eos - 4) >= RdI(d + a))) pc = i->C - 1; \
    else pc = i->Ref + 3; \
    steps += 8; NEXT(); }
// a literal operation on the value on top: the literal pushed, the operation applied
#define LIT_Int i->A
#define LIT_Real i->X
// The result replaces the operand in place. A comparison is narrower than its operand, so it drops
// the operand first and then pushes one byte.
#define SHAPE_LitOp(V) { \
    using TY = T##V##Val; \
    if (eos < TY::Size || eos + TY::Size >= maxS) DEOPT(); \
    const TY::T l = TY::Rd(d + eos - TY::Size), r = LIT_##V; \
    switch (i->Op) { \
    case AddOp: TY::Wr(d + eos - TY::Size, TY::Add(l, r)); break; \
    case SubOp: TY::Wr(d + eos - TY::Size, TY::Sub(l, r)); break; \
    case MulOp: TY::Wr(d + eos - TY::Size, TY::Mul(l, r)); break; \
    default: eos -= TY::Size; CMP(l, r); break; } \
    ++pc; ++steps; NEXT(); }
// a variable loaded, a literal pushed, the operation applied
#define LOAD_LIT(V, TY, LIT) { \
    VAR_##V(a); \
    if (!INRANGE(a, TY::Size) || eos + 2 * TY::Size >= maxS) DEOPT(); \
    const TY::T l = TY::Rd(d + a), r = LIT; \
    switch (i->Op) { \
    case AddOp: TY::Wr(d + eos, TY::Add(l, r)); eos += TY::Size; break; \
    case SubOp: TY::Wr(d + eos, TY::Sub(l, r)); eos += TY::Size; break; \
    case MulOp: TY::Wr(d + eos, TY::Mul(l, r)); eos += TY::Size; break; \
    default: CMP(l, r); break; } \
    pc += 2; steps += 2; NEXT(); }
// The literal comes from C because A holds the variable's address here. Reals have their literal
// in X.
#define SHAPE_LoadLitInt(V) LOAD_LIT(V, TIntVal, i->C)
#define SHAPE_LoadLitReal(V) LOAD_LIT(V, TRealVal, i->X)
// the line marks before the jump are passed over only without a line handler
#define SHAPE_CmpJmp(V) \
    if (!skip) goto F_LoadLitInt##V; \
    { \
        VAR_##V(a); \
        if (!INRANGE(a, 4) || eos + 8 >= maxS) DEOPT(); \
        const bool t = Compare(i->Op, RdI(d + a), i->C); \
        steps += i->B - pc; \
        pc = t ? i->B : i->Ref - 1; \
        NEXT(); \
    }
// Reads 8 bytes in every case, so one fixed-size load serves both widths, and writes only B of
// them. The value passes through a buffer, so source and target may overlap.
#define SHAPE_Move(V) { \
    if (eoe < 1) DEOPT(); \
    const int from = es[eoe - 1] + i->A, to = es[eoe - 1] + i->C; \
    if (!INRANGE(from, i->B) || !INRANGE(to, i->B) || eos + i->B >= maxS) DEOPT(); \
    uint8_t v[8]; \
    std::memcpy(v, d + from, 8); \
    std::memcpy(d + to, v, static_cast<size_t>(i->B)); \
    ++pc; ++steps; NEXT(); }
#define SHAPE_LitRealStore(V) { \
    VAR_##V(a); \
    if (eos < 8 || eos + 8 >= maxS || !INRANGE(a, 8)) DEOPT(); \
    const double l = RdD(d + eos - 8), r = i->X; \
    const double v = i->Op == AddOp ? l + r : i->Op == SubOp ? l - r : l * r; \
    eos -= 8; \
    WrD(d + a, v); \
    pc += 2; steps += 2; NEXT(); }
// No room is checked because the originals never go above the present top: the operation turns 8
// bytes into 4, and the store takes those.
#define SHAPE_IntOpStore(V) { \
    if (eos < 8) DEOPT(); \
    VAR_##V(a); \
    if (!INRANGE(a, 4)) DEOPT(); \
    const uint32_t r = static_cast<uint32_t>(RdI(d + eos - 4)), l = static_cast<uint32_t>(RdI(d + eos - 8)); \
    const uint32_t v = i->Op == AddOp ? l + r : i->Op == SubOp ? l - r : l * r; \
    eos -= 8; \
    WrI(d + a, static_cast<int32_t>(v)); \
    ++pc; ++steps; NEXT(); }
// the frame entry dropped with the locals, then the return (one step more through a jump)
#define RETURN_STEPS_Direct 1
#define RETURN_STEPS_Jump 2
// The exec stack holds the call's place below the frame base, hence the test of the entry at eoe -
// 2 while both are still there. B is zero or negative and releases locals and parameters together.
#define SHAPE_Return(V) \
    if (eoe < 2 || eos + i->B < 0 || !RETURNS(es[eoe - 2])) DEOPT(); \
    eos += i->B; \
    --eoe; \
    pc = es[--eoe]; \
    steps += RETURN_STEPS_##V; \
    NEXT();
// the routine's entry keeps its frame and adds no locals: nothing to run there
#define SHAPE_Call(V) \
    if (eoe + 2 > maxE || eos >= maxS) DEOPT(); \
    es[eoe++] = static_cast<uint16_t>(pc); \
    es[eoe++] = static_cast<uint16_t>(eos); \
    pc = i->A; \
    ++steps; \
    NEXT();
// a real variable through two operations with literals into a real variable
#define SHAPE_LoadLitLitStore(V) { \
    const InstrType& st = code[i->Ref]; \
    VAR_##V(a); \
    const int to = st.A; \
    if (!INRANGE(a, 8) || eos + 16 >= maxS || !INRANGE(to, 8)) DEOPT(); \
    const double x = RdD(d + a), l = i->Op == AddOp ? x + i->X : i->Op == SubOp ? x - i->X : x * i->X; \
    WrD(d + to, st.Op == AddOp ? l + st.X : st.Op == SubOp ? l - st.X : l * st.X); \
    pc += 5; steps += 5; NEXT(); }
#define JX_SEQ_COMBINED_HANDLER(Shape, Variant, Replaces) F_##Shape##Variant: SHAPE_##Shape(Variant)

    JX_SEQ_KINDS(JX_SEQ_NO_STORED, JX_SEQ_COMBINED_HANDLER)

#undef JX_SEQ_COMBINED_HANDLER
#undef VAR_Global
#undef VAR_Local
#undef INC
#undef LIT_Int
#undef LIT_Real
#undef LOAD_LIT
#undef RETURN_STEPS_Direct
#undef RETURN_STEPS_Jump
#undef SHAPE_Inc
#undef SHAPE_IncForNext
#undef SHAPE_ForTest
#undef SHAPE_ForNext
#undef SHAPE_LitOp
#undef SHAPE_LoadLitInt
#undef SHAPE_LoadLitReal
#undef SHAPE_CmpJmp
#undef SHAPE_Move
#undef SHAPE_LitRealStore
#undef SHAPE_IntOpStore
#undef SHAPE_Return
#undef SHAPE_Call
#undef SHAPE_LoadLitLitStore

fault:
    // a stack error ends the run after this instruction
    if (eerr) {
        // An error of the exec stack takes precedence when both stacks report one.
        ExecStack.ErrorCode = eerr;
        SetState(eerr);
    } else {
        DataStack.ErrorCode = derr;
        SetState(derr);
    }
    // The position moves behind the failed instruction. When that is the end of the code, the
    // state already holds the error, so the label below does not turn it into stEnded.
    if (++pc < count) goto out;
ended:
    if (FState == stRunning) SetState(stEnded);
out:
#undef DISPATCH
#undef NEXT
#undef NEXT_CHECKED
#undef NEED
#undef ROOM
#undef EFAIL
#undef DFAIL
#undef INRANGE
#undef FRAME
#undef RETURNS
#undef DEOPT
#undef CMP
#undef JX_SEQ_NO_STORED
    // All ways out meet here. For a waiting routine pc still names its Exec instruction, so the
    // next call finds it again.
    DataStack.eos = eos;
    ExecStack.eoe = eoe;
    FExecAdr = pc;
    inProcess = false;
    return steps;
}

namespace {

// The number of line marks from place k on.
int FLineMarksAt(const InstrType* c, int n, int k)
{
    // The count stops at 255. With more marks than that, the place reached is still a line mark,
    // so the caller finds no jump there and does not merge.
    int m = 0;
    while (k + m < n && c[k + m].Kind == NewLine && m < 255) ++m;
    return m;
}

} // namespace

const InstrType* TSeqInterpreter::FusedCode()
{
    const int n = cd->LastAdr;
    // The result is kept until the code object or its length changes. Instructions altered in
    // place are not noticed by this test; StartInterpret from the ready state and SetCode clear
    // the mark to force a rebuild.
    if (FFusedFor == cd.get() && FFusedCount == n) return FFused.data();
    FFused.assign(cd->Code.begin(), cd->Code.begin() + n);
    const InstrType* c = cd->Code.data();
    auto is = [&](int k, uint8_t kind, int op = -1) { return k < n && c[k].Kind == kind && (op < 0 || c[k].Op == op); };
    // Only the first place of a sequence gets the combined instruction and the following ones keep
    // their own, so a jump into the middle still works. Longer sequences are tested before shorter
    // ones with the same beginning, otherwise an increment would already match as load, literal
    // and operation.
    for (int k = 0; k < n; ++k) {
        InstrType f = c[k];
        if (k + 3 < n && (is(k, Load) || is(k, StackLoad)) && c[k].B == 4 && is(k + 1, IntLit) && is(k + 2, IntOper)
            && (c[k + 2].Op == AddOp || c[k + 2].Op == SubOp) && c[k + 3].Kind == (c[k].Kind == Load ? Store : StackStore)
            && c[k + 3].A == c[k].A && c[k + 3].B == 4) {
            f.Kind = c[k].Kind == Load ? fxIncGlobal : fxIncLocal;
            const uint32_t lit = static_cast<uint32_t>(c[k + 1].A);
            // A subtraction is stored as the addition of the negated literal: subtracting 5 gives
            // a B of -5. The negation is unsigned so that the smallest integer has a defined
            // result.
            f.B = static_cast<int32_t>(c[k + 2].Op == AddOp ? lit : 0u - lit);
        } else if (k + 3 < n && is(k, IntOper, CopyOp) && (is(k + 1, Load) || is(k + 1, StackLoad)) && c[k + 1].B == 4
                   && is(k + 2, IntOper, GEqOp) && is(k + 3, JmpC)) {
            // The record begins as a copy of the CopyOp instruction, so the variable's address and
            // the jump target must be taken over from the places behind it.
            f.Kind = c[k + 1].Kind == Load ? fxForTestGlobal : fxForTestLocal;
            f.A = c[k + 1].A;
            f.C = c[k + 3].A;
        } else if (k + 3 < n && (is(k, Load) || is(k, StackLoad)) && c[k].B == 4 && is(k + 1, IntLit)
                   && is(k + 2, IntOper) && IsCmpOp(c[k + 2].Op) && is(k + 3 + FLineMarksAt(c, n, k + 3), JmpC)) {
            // a comparison with a literal that decides a jump
            f.Kind = c[k].Kind == Load ? fxCmpJmpGlobal : fxCmpJmpLocal;
            f.Op = c[k + 2].Op;
            f.C = c[k + 1].A;
            // B becomes the place of the jump and Ref its target. For a comparison at 20 with two
            // line marks, the jump is at 25 and the handler counts 6 steps. Op, A and C are set as
            // for fxLoadLitInt, because the handler goes there when a line handler wants the
            // marks.
            f.B = k + 3 + FLineMarksAt(c, n, k + 3);
            f.Ref = c[f.B].A;
        } else if (k + 2 < n && (is(k, Load) || is(k, StackLoad)) && c[k].B == 4 && is(k + 1, IntLit)
                   && is(k + 2, IntOper) && IsLitOp(c[k + 2].Op, false)) {
            f.Kind = c[k].Kind == Load ? fxLoadLitIntGlobal : fxLoadLitIntLocal;
            f.Op = c[k + 2].Op;
            f.C = c[k + 1].A;
        } else if (k + 2 < n && (is(k, Load) || is(k, StackLoad)) && c[k].B == 8 && is(k + 1, DoubleLit)
                   && is(k + 2, DoubleOper) && IsLitOp(c[k + 2].Op, true)) {
            f.Kind = c[k].Kind == Load ? fxLoadLitRealGlobal : fxLoadLitRealLocal;
            f.Op = c[k + 2].Op;
            f.X = c[k + 1].X;
        } else if (k + 1 < n && is(k, StackLoad) && is(k + 1, StackStore) && c[k].B == c[k + 1].B
                   && (c[k].B == 4 || c[k].B == 8)) {
            f.Kind = fxMoveLocal;
            f.C = c[k + 1].A;
        } else if (k + 2 < n && is(k, DoubleLit) && is(k + 1, DoubleOper)
                   && (c[k + 1].Op == AddOp || c[k + 1].Op == SubOp || c[k + 1].Op == MulOp) && is(k + 2, Store)
                   && c[k + 2].B == 8) {
            f.Kind = fxLitRealStoreGlobal;
            f.Op = c[k + 1].Op;
            f.A = c[k + 2].A;
        } else if (k + 1 < n && is(k, IntOper) && (c[k].Op == AddOp || c[k].Op == SubOp || c[k].Op == MulOp)
                   && is(k + 1, StackStore) && c[k + 1].B == 4) {
            f.Kind = fxIntOpStoreLocal;
            f.A = c[k + 1].A;
        } else if (k + 1 < n && is(k, SetStack) && c[k].A == 0 && c[k].B <= 0 && is(k + 1, Ret)) {
            // B still holds the bytes to release, taken over from SetStack. Only values up to 0
            // qualify, since growing the stack would need clearing.
            f.Kind = fxReturnDirect;
        } else if (k + 1 < n && is(k, DoubleLit) && is(k + 1, DoubleOper) && IsLitOp(c[k + 1].Op, true)) {
            f.Kind = fxLitOpReal;
            f.Op = c[k + 1].Op;
        } else if (k + 1 < n && is(k, IntLit) && is(k + 1, IntOper) && IsLitOp(c[k + 1].Op, false)) {
            f.Kind = fxLitOpInt;
            f.Op = c[k + 1].Op;
        }
        FFused[k] = f;
    }
    // A loop variable's increment whose jump back meets the loop test on it: all three at once.
    for (int k = 0; k + 4 < n; ++k) {
        InstrType& f = FFused[k];
        if ((f.Kind != fxIncGlobal && f.Kind != fxIncLocal) || !is(k + 4, JmpA)) continue;
        const int t = c[k + 4].A;
        // The jump must lead to a test of the same variable, at the same address and of the same
        // global or local kind. The first pass has to be complete, because a loop test usually
        // lies before its increment but may lie anywhere.
        if (t < 0 || t >= n || FFused[t].Kind != (f.Kind == fxIncGlobal ? fxForTestGlobal : fxForTestLocal)
            || FFused[t].A != c[k].A) continue;
        f.Kind = f.Kind == fxIncGlobal ? fxForNextGlobal : fxForNextLocal;
        f.C = FFused[t].C;
        // Ref is the place of the test, so a continuing loop goes to Ref + 4, the start of the
        // body, and a finished one to C. This stands for 9 stored instructions: four of the
        // increment, the jump and four of the test.
        f.Ref = t;
    }
    // An increment that ends a loop body, right before the loop's next step.
    for (int k = 0; k + 4 < n; ++k) {
        InstrType& f = FFused[k];
        // The handler goes straight to the instruction four places on without looking at its kind
        // beyond global or local. This pass must therefore follow the one that creates the
        // fxForNext kinds.
        if ((f.Kind == fxIncGlobal || f.Kind == fxIncLocal)
            && (FFused[k + 4].Kind == fxForNextGlobal || FFused[k + 4].Kind == fxForNextLocal))
            f.Kind = f.Kind == fxIncGlobal ? fxIncForNextGlobal : fxIncForNextLocal;
    }
    // A real loaded through a literal operation, then through another into a variable.
    for (int k = 0; k + 3 < n; ++k) {
        InstrType& f = FFused[k];
        if (f.Kind == fxLoadLitRealGlobal && (f.Op == AddOp || f.Op == SubOp || f.Op == MulOp)
            && FFused[k + 3].Kind == fxLitRealStoreGlobal) {
            f.Kind = fxLoadLitLitStoreGlobal;
            // The second half is read through Ref from the combined array, because only there does
            // A hold the store address. The stored array has a plain literal at that place.
            f.Ref = k + 3;
        }
    }
    // Jumps to a return, and calls of a routine whose entry does nothing.
    for (int k = 0; k < n; ++k) {
        const int t = c[k].A;
        if (is(k, JmpA) && t >= 0 && t < n && FFused[t].Kind == fxReturnDirect) {
            // The whole record is copied so that the number of bytes to release comes along. The
            // separate kind counts the jump as one more step, and a fallback still runs the stored
            // jump at this place.
            FFused[k] = FFused[t];
            FFused[k].Kind = fxReturnJump;
        } else if (is(k, Call) && t >= 0 && t < n && is(t, SetStack) && c[t].A != 0 && c[t].B == 0) {
            // A remains the routine's entry. The handler continues one place behind it, passing
            // over a SetStack that keeps the frame and reserves nothing.
            FFused[k].Kind = fxCallEntry;
        }
    }
    // The run of line marks starting at each place (none past the last).
    FLineMarks.assign(static_cast<size_t>(n) + 1, 0);
    // Going backwards, each mark adds one to the count of its successor: marks at 5 and 6 give 2
    // and 1. The extra element at the end stays 0 so that NEXT may look one place past the last
    // instruction. From a run longer than 255, the rest is executed as ordinary line marks.
    for (int k = n - 1; k >= 0; --k)
        if (c[k].Kind == NewLine) FLineMarks[k] = static_cast<uint8_t>(std::min(FLineMarks[k + 1] + 1, 255));
    FFusedFor = cd.get();
    FFusedCount = n;
    return FFused.data();
}

// Runs one routine of the script to its end before returning, driving the steps itself. Returns
// true only if the routine reached its own return; the state is then stEnded, the position is
// restored and the data stack is left as the routine left it.
bool TSeqInterpreter::ExecLocProc(int AnAdr)
{
    if (!cd || AnAdr < 0 || AnAdr >= cd->LastAdr || IsBusy()) return false;
    FProcState = 0;   // a routine abandoned by a stop makes no further claim
    ProcObjects.reset();
    DataStack.ErrorCode = 0;
    ExecStack.ErrorCode = 0;
    const int saveEoe = ExecStack.eoe, saveEos = DataStack.eos, saveAdr = FExecAdr;
    if (ExecStack.eoe + 2 > ExecStack.MaxStack) {
        SetState(stStackError);
        return false;
    }
    // Builds the two entries a call would push, so that frame addresses inside the routine work.
    // The saved place need not be a call, which is why the final Ret must not be executed.
    ExecStack.Stack[ExecStack.eoe++] = static_cast<uint16_t>(FExecAdr);
    ExecStack.Stack[ExecStack.eoe++] = static_cast<uint16_t>(DataStack.eos);
    FExecAdr = AnAdr;
    SetState(stRunning);
    FTimer.stop();   // this loop drives the steps
    int nesting = 0;
    int sinceEvents = 0;
    while (FState == stRunning) {
        if (FProcState == 0 && FExecAdr >= 0 && FExecAdr < cd->LastAdr) {
            // The instruction is looked at before it runs. Single steps use the stored code, so
            // every Call and Ret is seen here and none is hidden in a combined instruction. A
            // waiting routine is not looked at again.
            const uint8_t k = cd->Code[FExecAdr].Kind;
            if (k == Call) ++nesting;
            else if (k == Ret) {
                // A return without an open inner call belongs to the routine itself. It ends the
                // loop here, because Execute would refuse to go back to a place that holds no
                // call.
                if (nesting == 0) {
                    SetState(stEnded);
                    break;
                }
                --nesting;
            }
        }
        Execute(1);
        if (FProcState >= 1) {
            QCoreApplication::processEvents();
            // The pause keeps the wait from spinning while the events that may finish the routine
            // are handled.
            QThread::msleep(1);
            sinceEvents = 0;
        } else if (++sinceEvents >= 4096) {
            QCoreApplication::processEvents();
            sinceEvents = 0;
        }
    }
    // After a proper end the frame base is gone and only the saved place remains, hence exactly
    // one entry more than before. Code that merely ran past its last instruction also ends with
    // stEnded but normally fails this test.
    if (FState == stEnded && ExecStack.eoe == saveEoe + 1) {
        FExecAdr = ExecStack.Stack[--ExecStack.eoe];
        return true;
    }
    // an abnormal end leaves the stacks as they were before the call
    ExecStack.eoe = saveEoe;
    DataStack.eos = saveEos;
    FExecAdr = saveAdr;
    return false;
}

// ---- stack access ---------------------------------------------------------

void TSeqInterpreter::DataFromStack(void* AData, int ASize)
{
    if (ASize < 0 || DataStack.eos < ASize) {
        DataStack.ErrorCode = stStackError;
        // The buffer is filled with zeros so that callers get 0, false or empty text and never
        // uninitialised bytes. The top stays where it was, and Execute ends the run once the
        // native routine returns.
        std::memset(AData, 0, std::max(ASize, 0));
        return;
    }
    DataStack.eos -= ASize;
    std::memcpy(AData, DataStack.data.data() + DataStack.eos, ASize);
}

void TSeqInterpreter::DataToStack(const void* AData, int ASize)
{
    if (ASize < 0 || DataStack.eos + ASize >= DataStack.MaxStack) {
        DataStack.ErrorCode = stStackError;
        return;
    }
    std::memcpy(DataStack.data.data() + DataStack.eos, AData, ASize);
    DataStack.eos += ASize;
}

double TSeqInterpreter::DoubleFromStack() { uint8_t b[8]; DataFromStack(b, 8); return RdD(b); }
int32_t TSeqInterpreter::IntFromStack() { uint8_t b[4]; DataFromStack(b, 4); return RdI(b); }
bool TSeqInterpreter::BoolFromStack() { uint8_t b = 0; DataFromStack(&b, 1); return b != 0; }

QByteArray TSeqInterpreter::StrFromStack()
{
    uint8_t b[SizeOfStr];
    DataFromStack(b, SizeOfStr);
    return QByteArray(reinterpret_cast<const char*>(b + 1), b[0]);
}

void TSeqInterpreter::DoubleToStack(double v) { uint8_t b[8]; WrD(b, v); DataToStack(b, 8); }
void TSeqInterpreter::IntToStack(int32_t v) { uint8_t b[4]; WrI(b, v); DataToStack(b, 4); }
void TSeqInterpreter::BoolToStack(bool v) { const uint8_t b = v ? 1 : 0; DataToStack(&b, 1); }

void TSeqInterpreter::StrToStack(const QByteArray& s)
{
    // The slot is pushed in full size whatever the length, as the instructions for text count on
    // SizeOfStr bytes. Clearing it first keeps the rest from being uninitialised memory.
    uint8_t b[SizeOfStr] = {};
    const int n = std::min<int>(s.size(), MaxStrLen);
    b[0] = static_cast<uint8_t>(n);
    std::memcpy(b + 1, s.constData(), n);
    DataToStack(b, SizeOfStr);
}

// Takes an address off the stack, as the address instructions push it, and returns a reference to
// the variable there. An error recorded earlier also gives an empty reference, since the popped
// value may then be the substitute 0, which would be a valid address.
TStackVar TSeqInterpreter::RefVar(int ASize)
{
    const int a = IntFromStack();
    if (DataStack.ErrorCode || a < 0 || a + ASize > DataStack.MaxStack) {
        DataStack.ErrorCode = stStackError;
        return {};
    }
    return TStackVar(&DataStack, a, ASize);
}

// Works on an absolute stack address and leaves the top alone. A range outside the stack is
// refused with false and records no stack error, so a running script is not affected.
bool TSeqInterpreter::StoreData(int Adr, const void* AData, int ASize)
{
    if (Adr < 0 || ASize < 0 || Adr + ASize > DataStack.MaxStack) return false;
    std::memcpy(DataStack.data.data() + Adr, AData, ASize);
    return true;
}

bool TSeqInterpreter::LoadData(int Adr, void* AData, int ASize) const
{
    if (Adr < 0 || ASize < 0 || Adr + ASize > DataStack.MaxStack) return false;
    std::memcpy(AData, DataStack.data.data() + Adr, ASize);
    return true;
}

// ---- text files -----------------------------------------------------------

uint32_t TSeqInterpreter::AddTextFile(std::unique_ptr<QFile> AFile, uint16_t AMode, bool AListed)
{
    const uint32_t h = FNextHandle++;
    // Handle 0 is never given out, so the counter skips it when it wraps around.
    if (FNextHandle == 0) FNextHandle = 1;
    FFiles[h] = TTextFileRec {std::move(AFile), AMode, AListed};
    return h;
}

// The file stays owned by the table; the pointer is valid only until the handle is closed. AMode
// may be null and is not written for an unknown handle.
QFile* TSeqInterpreter::TextFile(uint32_t Handle, uint16_t* AMode) const
{
    const auto it = FFiles.find(Handle);
    if (it == FFiles.end()) return nullptr;
    if (AMode) *AMode = it->second.Mode;
    return it->second.File.get();
}

// Returns 0 on success, 103 for a handle not in the table and 101 if buffered output could not be
// flushed. Also after a failed flush the file is closed and its handle removed.
int TSeqInterpreter::CloseTextFile(uint32_t Handle)
{
    const auto it = FFiles.find(Handle);
    if (it == FFiles.end()) return 103;
    QFile* f = it->second.File.get();
    int res = 0;
    // Flushing is done separately because close reports no result, and only for files open for
    // writing.
    if (f->openMode() & QIODevice::WriteOnly) {
        if (!f->flush()) res = 101;
    }
    f->close();
    FFiles.erase(it);
    return res;
}

std::vector<uint32_t> TSeqInterpreter::FileList() const
{
    std::vector<uint32_t> r;
    for (const auto& [h, rec] : FFiles)
        if (rec.Listed) r.push_back(h);
    return r;
}

void TSeqInterpreter::CloseOpenFiles()
{
    // FileList returns a copy of the handles, so entries can be erased from the table during the
    // loop. Files added as not listed stay open; CloseAllFiles closes those as well.
    for (uint32_t h : FileList()) CloseTextFile(h);
}

// Takes the first entry again each time, as closing erases it and makes its iterator invalid. The
// loop ends even if a flush fails, because the entry is removed in that case too.
void TSeqInterpreter::CloseAllFiles()
{
    while (!FFiles.empty()) CloseTextFile(FFiles.begin()->first);
}

} // namespace jx::sequence
