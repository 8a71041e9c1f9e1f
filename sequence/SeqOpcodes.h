#pragma once
// The table of the instruction kinds, from which the kinds and their count, the
// listing, the code file's records and the interpreter's handlers are built.
//
// JX_SEQ_KINDS(S, C) calls
// - S(Name, Mnemonic, Operands) for each stored kind, in the order of their byte
//   values in the code file: the listing's mnemonic and the operands the record
//   holds (TFctOperands, SeqTypes.h);
// - C(Shape, Variant, Replaces) for each combined kind that batch runs place in
//   front of a common sequence of stored instructions (named fx<Shape><Variant>):
//   its handler is the shape's one, for the variant (a global variable or one in
//   the running routine's frame, an integer or a real value, a return reached
//   directly or through a jump). Their rows are also the order of the handlers
//   in the interpreter's code, which the speed of the hot loops depends on.
#define JX_SEQ_KINDS(S, C) \
    S(DoubleLit, "RLit", foReal) \
    S(IntLit, "ILit", foInt) \
    S(BoolLit, "BLit", foBool) \
    S(StrLit, "StrL", foStr) \
    S(DoubleOper, "ROpe", foOper) \
    S(IntOper, "IOpe", foOper) \
    S(BoolOper, "BOpe", foOper) \
    S(StrOper, "SOpe", foOper) \
    S(IntToDouble, "ItoR", foNone) \
    S(IntSwapDouble, "ISwR", foNone) \
    S(Allocate, "Alct", foInt) \
    S(Deallocate, "Dalc", foInt) \
    S(Load, "Load", foAdrSize) \
    S(Store, "Stor", foAdrSize) \
    S(StackLoad, "StLd", foAdrSize) \
    S(StackStore, "StSt", foAdrSize) \
    S(ArrOper, "ArOp", foArray) \
    S(SetStack, "SetS", foFrame) \
    S(JmpC, "JmpC", foInt) \
    S(JmpA, "JmpA", foInt) \
    S(Exec, "Exec", foExec) \
    S(AbsAdrToStack, "AbsA", foAdrSize) \
    S(AdrToStack, "AtoS", foAdrSize) \
    S(fcDataToStack, "DtoS", foAdrSize) \
    S(fcDataFromStack, "DfrS", foAdrSize) \
    S(Call, "Call", foInt) \
    S(Ret, "Ret", foNone) \
    S(NewLine, "NewL", foInt) \
    C(Inc, Global, "Load a,4; ILit k; IOpe +/-; Stor a,4") \
    C(Inc, Local, "StLd a,4; ILit k; IOpe +/-; StSt a,4") \
    C(ForTest, Global, "IOpe COP; Load a,4; IOpe >=; JmpC t") \
    C(ForTest, Local, "IOpe COP; StLd a,4; IOpe >=; JmpC t") \
    C(LitOp, Real, "RLit x; ROpe op") \
    C(LitOp, Int, "ILit k; IOpe op") \
    C(IncForNext, Global, "fxIncGlobal right before a fxForNext (a loop body's last statement)") \
    C(IncForNext, Local, "fxIncLocal right before one") \
    C(ForNext, Global, "Load a,4; ILit k; IOpe +/-; Stor a,4; JmpA t, where t is fxForTestGlobal on a") \
    C(ForNext, Local, "the same on a frame variable, t fxForTestLocal") \
    C(LoadLitInt, Local, "StLd a,4; ILit k; IOpe op") \
    C(LoadLitInt, Global, "Load a,4; ILit k; IOpe op") \
    C(LoadLitReal, Local, "StLd a,8; RLit x; ROpe op") \
    C(LoadLitReal, Global, "Load a,8; RLit x; ROpe op") \
    C(CmpJmp, Global, "Load a,4; ILit k; IOpe cmp; line marks; JmpC t") \
    C(CmpJmp, Local, "StLd a,4; ILit k; IOpe cmp; line marks; JmpC t") \
    C(Move, Local, "StLd a,n; StSt b,n (n 4 or 8)") \
    C(LitRealStore, Global, "RLit x; ROpe +/-/*; Stor a,8") \
    C(IntOpStore, Local, "IOpe +/-/*; StSt a,4") \
    C(Return, Direct, "SetS 0,-n; Ret") \
    C(Return, Jump, "JmpA t, where t is fxReturnDirect") \
    C(LoadLitLitStore, Global, "Load a,8; RLit x; ROpe +/-/*; then fxLitRealStoreGlobal (at Ref)") \
    C(Call, Entry, "Call t, where t is SetS 1,0 (a routine without locals)")
