#include "sequence/SeqGenerator.h"

#include "sequence/SeqScanner.h"

namespace jx::sequence {

TSeqGenerator::TSeqGenerator(std::shared_ptr<TSeqCode> ACode, TSeqScanner* AScanner)
    : Scanner(AScanner), cd(std::move(ACode))
{
}

void TSeqGenerator::SetMemo(TSeqMemo* AMemo)
{
    FMemo = AMemo;
    if (FMemo) FMemo->Clear();
}

void TSeqGenerator::Simple(FctType kind)
{
    InstrType i;
    i.Kind = kind;
    Gen(i);
}

void TSeqGenerator::Two(FctType kind, int a, int b)
{
    InstrType i;
    i.Kind = kind;
    i.A = a;
    i.B = b;
    Gen(i);
}

void TSeqGenerator::OperOp(FctType kind, Operation op)
{
    InstrType i;
    i.Kind = kind;
    i.Op = op;
    Gen(i);
}

void TSeqGenerator::DoubleLitOp(double x)
{
    InstrType i;
    i.Kind = DoubleLit;
    i.X = x;
    Gen(i);
}

void TSeqGenerator::IntLitOp(int32_t v)
{
    InstrType i;
    i.Kind = IntLit;
    i.A = v;
    Gen(i);
}

void TSeqGenerator::BoolLitOp(bool b)
{
    InstrType i;
    i.Kind = BoolLit;
    i.Op = b ? 1 : 0;
    Gen(i);
}

void TSeqGenerator::StrLitOp(const QByteArray& s)
{
    if (ErrorCode) return;
    InstrType i;
    i.Kind = StrLit;
    i.Ref = cd->AddString(s);
    Gen(i);
}

void TSeqGenerator::ArrayOp(int adr, int arOp, const TArraySpecs& specs)
{
    if (ErrorCode) return;
    InstrType i;
    i.Kind = ArrOper;
    i.A = arOp;
    i.C = adr;
    i.Ref = cd->AddSpecs(specs);
    Gen(i);
}

void TSeqGenerator::ExecOp(const FuncType& fct, int namePos, int fctFlag)
{
    if (ErrorCode) return;
    InstrType i;
    i.Kind = Exec;
    i.A = fctFlag;
    i.B = namePos;
    i.Ref = cd->AddRoutine(fct);
    Gen(i);
}

void TSeqGenerator::Fixup(int index)
{
    if (index < 0 || index >= cd->LastAdr || (cd->Code[index].Kind != JmpC && cd->Code[index].Kind != JmpA)) {
        if (FMemo) FMemo->Add("Error in Fixup");
        return;
    }
    cd->Code[index].A = CodeAdr();
    if (FMemo) FMemo->Add(QString::asprintf("Fixup at %4d", index));
}

InstrType TSeqGenerator::GetLastCmd()
{
    if (cd->LastAdr == 0) return {};
    --cd->LastAdr;
    return cd->Code[cd->LastAdr];
}

void TSeqGenerator::Gen(const InstrType& I)
{
    if (ErrorCode) return;
    cd->Code[cd->LastAdr] = I;
    if (FMemo) FMemo->Add(ListingLine(*cd, cd->LastAdr, Scanner));
    ++cd->LastAdr;
    if (cd->LastAdr >= cd->MaxCode) {
        if (FMemo) FMemo->Add("Not enough memory to compile this sequence");
        ErrorCode = 1;
    }
}

QString TSeqGenerator::ListingLine(const TSeqCode& code, int index, const TSeqScanner* scanner)
{
    const InstrType& i = code.Code[index];
    QString s = QString::asprintf(" %d %8s  ", index, FctMnemonic(i.Kind));
    switch (FctOperands(i.Kind)) {
    case foReal: s += QString::asprintf("%3.3f", i.X); break;
    case foInt: s += QString::number(i.A); break;
    case foBool: s += i.Op ? "True" : "False"; break;
    case foStr: s += QString::fromLatin1(code.Str(i)); break;
    case foOper: s += OperationSymbol(i.Op); break;
    case foAdrSize: s += QString::asprintf("%d %5d", i.A, i.B); break;
    case foArray: s += QString::asprintf("%d %5d %5d", i.A, i.C, code.Spec(i).ElSize); break;
    case foFrame: s += QString::asprintf("%5d", i.B); break;
    case foExec:
        if (i.B == -1) s += "Initfunction";
        else if (i.B == -2) s += "Exitfunction";
        else if (scanner) s += QString::fromLatin1(scanner->GetIdent(i.B));
        break;
    case foNone: break;
    }
    return s;
}

} // namespace jx::sequence
