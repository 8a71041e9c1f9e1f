#include "sequence/SeqCodeCheck.h"

#include <cstdint>

namespace jx::sequence {

namespace {

bool ValidSize(int n)
{
    return n == SizeOfBool || n == SizeOfInt || n == SizeOfReal || n == SizeOfStr || n == SizeOfText;
}

bool IsLocalArrOp(int op) { return op == arLoadLocal || op == arStoreLocal || op == arAdrLocal; }

// The operands of one instruction.
bool CheckOperands(const TSeqCode& c, const InstrType& i, int count, int stack)
{
    auto inStack = [&](int64_t adr, int64_t len) { return adr >= 0 && len >= 0 && adr <= stack - len; };
    auto frameRel = [&](int adr) { return adr >= -stack && adr <= stack; };
    switch (i.Kind) {
    case BoolLit: return i.Op <= 1;
    case DoubleOper: return i.Op <= EqlOp && i.Op != ModOp;
    case IntOper: return i.Op < OperationCount;
    case BoolOper: return i.Op == AndOp || i.Op == OrOp || i.Op == NotOp;
    case StrOper: return i.Op == AddOp || i.Op == EqlOp || i.Op == NEqOp;
    case Allocate: case Deallocate: return inStack(0, i.A);
    case Load: case Store: return ValidSize(i.B) && inStack(i.A, i.B);
    case StackLoad: case StackStore: case fcDataToStack: case fcDataFromStack: return ValidSize(i.B) && frameRel(i.A);
    case ArrOper: {
        if (i.Ref < 0 || i.Ref >= static_cast<int>(c.Specs.size())) return false;
        const TArraySpecs& s = c.Specs[i.Ref];
        // the whole array fits the data stack (counted wide: ten dimensions of 256 overflow an int)
        int64_t total = s.ElSize;
        for (int d = 0; d < s.Dims && d < MaxArrayDims && total <= stack; ++d) total *= s.Extent(d);
        if (total > stack) return false;
        switch (i.A) {
        case arLoadGlobal: case arStoreGlobal: case arAdrGlobal: return inStack(i.C, total);
        case arLoadLocal: case arStoreLocal: case arAdrLocal: return frameRel(i.C);
        default: return false;
        }
    }
    case SetStack: return (i.A == 0 || i.A == 1) && frameRel(i.B);
    case JmpC: case JmpA: case Call: return i.A >= 0 && i.A < count;
    case AbsAdrToStack: return frameRel(i.A);
    case AdrToStack: return inStack(i.A, 0) && i.A < stack;
    case StrLit: return i.Ref >= 0 && i.Ref < static_cast<int>(c.Strings.size());
    case Exec: return i.Ref >= 0 && i.Ref < static_cast<int>(c.Routines.size());
    default: return i.Kind < FctTypeCount;
    }
}

// The exec stack along every path, counted in entries above those of the
// routine's caller: 0 in the main program, 2 in a routine's body (the return
// index and the frame base that its call pushed), 1 between the drop of the
// frame entry and the return. Each instruction is reached with one count only.
bool CheckFlow(const TSeqCode& c, int count, const std::vector<int>& entries)
{
    std::vector<int8_t> depth(static_cast<size_t>(count), -1);
    std::vector<int> work;
    auto reach = [&](int pc, int d) {
        if (pc < 0 || pc >= count) return false;
        if (depth[pc] < 0) {
            depth[pc] = static_cast<int8_t>(d);
            work.push_back(pc);
            return true;
        }
        return depth[pc] == d;
    };
    // a routine starts with the instruction that keeps its frame entry
    auto entry = [&](int pc) {
        return pc >= 0 && pc < count && c.Code[pc].Kind == SetStack && c.Code[pc].A == 1 && reach(pc, 2);
    };
    if (count > 0 && !reach(0, 0)) return false;
    for (int e : entries)
        if (!entry(e)) return false;
    while (!work.empty()) {
        const int pc = work.back();
        work.pop_back();
        const int d = depth[pc];
        const InstrType& i = c.Code[pc];
        if (d == 1 && i.Kind != Ret) return false;   // the frame entry is dropped right before the return
        int next = d;
        switch (i.Kind) {
        case Ret:
            if (d != 1) return false;
            continue;
        case SetStack:
            if (i.A == 0) {
                if (d != 2) return false;
                next = 1;
            }
            break;
        case Call:
            if (!entry(i.A)) return false;
            break;
        case JmpA:
            if (!reach(i.A, d)) return false;
            continue;
        case JmpC:
            if (!reach(i.A, d)) return false;
            break;
        case StackLoad: case StackStore: case AbsAdrToStack: case fcDataToStack: case fcDataFromStack:
            if (d != 2) return false;   // frame-relative: only inside a routine
            break;
        case ArrOper:
            if (IsLocalArrOp(i.A) && d != 2) return false;
            break;
        default: break;
        }
        if (pc + 1 == count) {
            if (next != 0) return false;   // only the main program runs off the end
        } else if (!reach(pc + 1, next)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool CheckCode(const TSeqCode& ACode, int Count, int AStackSize, const std::vector<int>& AEntries)
{
    if (Count < 0 || Count > static_cast<int>(ACode.Code.size())) return false;
    const int stack = AStackSize > 0 ? AStackSize : 0xFFFF;
    for (int n = 0; n < Count; ++n)
        if (!CheckOperands(ACode, ACode.Code[n], Count, stack)) return false;
    return CheckFlow(ACode, Count, AEntries);
}

} // namespace jx::sequence
