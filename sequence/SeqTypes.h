#pragma once
// Shared types of the script language: symbols, p-code kinds, operations,
// object classes, type codes, the instruction record and the array description.
#include "sequence/SeqOpcodes.h"

#include <QByteArray>
#include <cstdint>
#include <functional>

namespace jx::sequence {

class TSeqInterpreter;

// A native routine: called by an Exec instruction with the interpreter.
using FuncType = std::function<void(TSeqInterpreter*)>;

enum Symboltype : uint8_t {
    NoSym, VarDecl, ParDecl, ConstDecl, BeginSym, StartSeq, EndSeq, NotSym, AndSym, MulSym,
    ModSym, DivSym, Plus, Minus, OrSym, NEq, Eql, Gtr, GEq, LEq,
    Lss, Comma, RParen, LParen, RBrackets, LBrackets, Semicolon, Becomes, ReNum, IntNum,
    StrConst, EndSym, IfSym, ThenSym, ElsIfSym, ElseSym, WhileSym, DoSym, ToSym, RepSym,
    UntSym, Times, DoublePoint, TwoPoint, DoubleSym, IntSym, BoolSym, StrSym, ArraySym, Texttype,
    CaseSym, OfSym, ProcSym, FuncSym, PrgSym, ForSym, Pointtype, Ident, eof
};

// The operands an instruction record holds (see SeqOpcodes.h), as the code file
// stores them and the listing shows them.
enum TFctOperands : uint8_t {
    foNone,      // nothing
    foInt,       // a 32-bit integer at 4 (a literal, size, target or line)
    foReal,      // a 64-bit real at 8
    foBool,      // a byte at 1: 0 false, 1 true
    foStr,       // a string: length byte at 1, the characters from 2, again behind the record
    foOper,      // an operation byte at 1
    foAdrSize,   // an address at 4, a size at 8
    foArray,     // the array operation at 4, the address at 12, the description behind the record
    foFrame,     // the keep flag at 4, the increment at 8
    foExec,      // the routine flag at 4, its name position at 8
};

#define JX_SEQ_STORED_NAME(Name, Mnemonic, Operands) Name,
#define JX_SEQ_STORED_ONE(Name, Mnemonic, Operands) +1
#define JX_SEQ_NO_COMBINED(Shape, Variant, Replaces)
enum FctType : uint8_t { JX_SEQ_KINDS(JX_SEQ_STORED_NAME, JX_SEQ_NO_COMBINED) };
constexpr int FctTypeCount = 0 JX_SEQ_KINDS(JX_SEQ_STORED_ONE, JX_SEQ_NO_COMBINED);
#undef JX_SEQ_STORED_NAME
#undef JX_SEQ_STORED_ONE
#undef JX_SEQ_NO_COMBINED
static_assert(FctTypeCount == 28 && NewLine == 27, "the kinds are the byte values of the code file");

enum Operation : uint8_t {
    MulOp, DivOp, ModOp, AddOp, SubOp, NegOp, NEqOp, GtrOp, LssOp, GEqOp, LEqOp, EqlOp,
    AndOp, OrOp, CopyOp, NotOp
};
constexpr int OperationCount = 16;

enum ObjectClass : uint8_t {
    RWVars, RVars, FarProcCall, FarFuncCall, RConst, IConst, BConst, SConst,
    LocProcCall, LocFuncCall, VarObject, LocVarObj, LocConstObj
};
constexpr int ObjectClassCount = 13;

// Type codes (VarTypes) and their storage sizes.
using VarTypes = int;
constexpr VarTypes vtNone = -1, vtReal = 0, vtInt = 1, vtBool = 2, vtStr = 3, vtArray = 4, vtText = 5;
constexpr int SizeOfReal = 8, SizeOfInt = 4, SizeOfBool = 1, SizeOfStr = 256, SizeOfText = 268, SizeOfAdr = 4;
int TypeSize(VarTypes t);

// Array operations of ArrOper.
enum : int {
    arLoadGlobal = 0, arStoreGlobal = 1, arLoadLocal = 2, arStoreLocal = 3,
    arAdrLocal = 6, arAdrGlobal = 7
};

constexpr int MaxArrayDims = 10;
constexpr int SizeOfArraySpecs = 28;
struct TArraySpecs {
    uint8_t Bounds[MaxArrayDims][2] = {};   // low, high per dimension
    int32_t Dims = 0;
    int32_t ElSize = 0;
    int Extent(int d) const { return Bounds[d][1] - Bounds[d][0] + 1; }
    int ElementCount() const;
};

// The instruction as the interpreter runs it. The operands named after their
// byte offset in the stored 264-byte record: A at 4, B at 8, C at 12.
// Ref indexes the code store's side tables (string, array description, routine).
struct InstrType {
    uint8_t Kind = 0;   // FctType
    uint8_t Op = 0;     // Op / BOp / SOp, or the BoolLit value
    uint16_t Pad = 0;
    int32_t A = 0;
    int32_t B = 0;
    int32_t C = 0;
    int32_t Ref = -1;
    double X = 0.0;
};
constexpr int SizeOfInstrRecord = 264;

constexpr int MaxHeaderText = 40;
struct THeader {
    QByteArray Name;     // program name, up to 40 characters
    QByteArray Version;  // version text, up to 40 characters
};
constexpr int SizeOfHeader = 82;

constexpr int MaxParams = 20;
constexpr int MaxStrConst = 80;
constexpr int MaxStrLen = 255;
constexpr int MaxStrLiteral = 79;

const char* FctMnemonic(int kind);
// The operands of a stored kind (foNone for any other value).
TFctOperands FctOperands(int kind);
const char* OperationSymbol(int op);

} // namespace jx::sequence
