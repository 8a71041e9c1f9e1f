/*
 * Size, name and operand lookups for the shared script types. Both instruction tables are expanded
 * from the same kind list as the FctType enum, so they keep its order and length.
 */
#include "sequence/SeqTypes.h"

namespace jx::sequence {

int TypeSize(VarTypes t)
{
    switch (t) {
    case vtReal: return SizeOfReal;
    case vtInt: return SizeOfInt;
    case vtBool: return SizeOfBool;
    case vtStr: return SizeOfStr;
    case vtText: return SizeOfText;
    default: return 0;
    }
}

int TArraySpecs::ElementCount() const
{
    // Bounds 1..3 and 0..4 give 3 * 5 = 15, and no dimensions give 1. The loop also stops at
    // MaxArrayDims so that a larger Dims cannot read past Bounds.
    int n = 1;
    for (int d = 0; d < Dims && d < MaxArrayDims; ++d)
        n *= Extent(d);
    return n;
}

#define JX_SEQ_NO_COMBINED(Shape, Variant, Replaces)

const char* FctMnemonic(int kind)
{
#define JX_SEQ_MNEMONIC(Name, Mnemonic, Operands) Mnemonic,
    static const char* const names[FctTypeCount] = {JX_SEQ_KINDS(JX_SEQ_MNEMONIC, JX_SEQ_NO_COMBINED)};
#undef JX_SEQ_MNEMONIC
    return kind >= 0 && kind < FctTypeCount ? names[kind] : "?";
}

TFctOperands FctOperands(int kind)
{
#define JX_SEQ_OPERANDS(Name, Mnemonic, Operands) Operands,
    static const TFctOperands operands[FctTypeCount] = {JX_SEQ_KINDS(JX_SEQ_OPERANDS, JX_SEQ_NO_COMBINED)};
#undef JX_SEQ_OPERANDS
    return kind >= 0 && kind < FctTypeCount ? operands[kind] : foNone;
}

#undef JX_SEQ_NO_COMBINED

const char* OperationSymbol(int op)
{
    // Indexed by Operation, so the order must follow that enum: NegOp is 5 and gives "NEG".
    static const char* const names[OperationCount] = {
        "*", "/", "MOD", "+", "-", "NEG", "NEQ", ">", "<", ">=", "<=", "=", "AND", "OR", "COP", "NOT"};
    return op >= 0 && op < OperationCount ? names[op] : "?";
}

} // namespace jx::sequence
