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
    int n = 1;
    for (int d = 0; d < Dims && d < MaxArrayDims; ++d)
        n *= Extent(d);
    return n;
}

const char* FctMnemonic(int kind)
{
    static const char* const names[FctTypeCount] = {
        "RLit", "ILit", "BLit", "StrL", "ROpe", "IOpe", "BOpe", "SOpe", "ItoR", "ISwR",
        "Alct", "Dalc", "Load", "Stor", "StLd", "StSt", "ArOp", "SetS", "JmpC", "JmpA",
        "Exec", "AbsA", "AtoS", "DtoS", "DfrS", "Call", "Ret", "NewL"};
    return kind >= 0 && kind < FctTypeCount ? names[kind] : "?";
}

const char* OperationSymbol(int op)
{
    static const char* const names[OperationCount] = {
        "*", "/", "MOD", "+", "-", "NEG", "NEQ", ">", "<", ">=", "<=", "=", "AND", "OR", "COP", "NOT"};
    return op >= 0 && op < OperationCount ? names[op] : "?";
}

} // namespace jx::sequence
