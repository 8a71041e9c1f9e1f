#pragma once
// The p-code emitter: builds instruction records, appends them to a code store
// and writes the listing line of each.
#include "sequence/SeqCode.h"
#include "sequence/SeqMemo.h"

#include <QString>
#include <memory>

namespace jx::sequence {

class TSeqScanner;

class TSeqGenerator {
public:
    TSeqGenerator(std::shared_ptr<TSeqCode> ACode, TSeqScanner* AScanner);

    void DoubleLitOp(double x);
    void IntLitOp(int32_t i);
    void BoolLitOp(bool b);
    void StrLitOp(const QByteArray& s);
    void DoubleOp(Operation op) { OperOp(DoubleOper, op); }
    void IntOp(Operation op) { OperOp(IntOper, op); }
    void BoolOp(Operation op) { OperOp(BoolOper, op); }
    void StrOp(Operation op) { OperOp(StrOper, op); }
    void IntToDoubleConvOp() { Simple(IntToDouble); }
    void IntSwapDoubleConvOp() { Simple(IntSwapDouble); }
    void AllocOp(int size) { Two(Allocate, size, 0); }
    void DeAllocOp(int size) { Two(Deallocate, size, 0); }
    void LoadOp(int adr, int size) { Two(Load, adr, size); }
    void StoreOp(int adr, int size) { Two(Store, adr, size); }
    void StLoadOp(int adr, int size) { Two(StackLoad, adr, size); }
    void StStoreOp(int adr, int size) { Two(StackStore, adr, size); }
    void ArrayOp(int adr, int arOp, const TArraySpecs& specs);
    void SetStackOp(bool keep, int incr) { Two(SetStack, keep ? 1 : 0, incr); }
    void CondJmpOp(int target) { Two(JmpC, target, 0); }
    void AbsJmpOp(int target) { Two(JmpA, target, 0); }
    void CallOp(int target) { Two(Call, target, 0); }
    void RetOp() { Simple(Ret); }
    // fctFlag: 0 when the routine is a read-write variable's getter, 1 otherwise.
    void ExecOp(const FuncType& fct, int namePos, int fctFlag = 1);
    void AdrToStackOp(int adr, bool isAbsolute) { Two(isAbsolute ? AdrToStack : AbsAdrToStack, adr, 0); }
    void DataToStackOp(int adr, int size) { Two(fcDataToStack, adr, size); }
    void DataFromStackOp(int adr, int size) { Two(fcDataFromStack, adr, size); }
    void LineOp(int line) { Two(NewLine, line, 0); }

    int CodeAdr() const { return cd->LastAdr; }
    void Fixup(int index);
    InstrType GetLastCmd();
    void Gen(const InstrType& I);

    TSeqMemo* Memo() const { return FMemo; }
    void SetMemo(TSeqMemo* AMemo);
    // The listing line of one instruction of a store.
    static QString ListingLine(const TSeqCode& code, int index, const TSeqScanner* scanner);

    int ErrorCode = 0;
    TSeqScanner* Scanner = nullptr;
    std::shared_ptr<TSeqCode> cd;

private:
    void OperOp(FctType kind, Operation op);
    void Simple(FctType kind);
    void Two(FctType kind, int a, int b);
    TSeqMemo* FMemo = nullptr;
};

} // namespace jx::sequence
