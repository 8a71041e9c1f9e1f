// The grammar of the script language: a recursive-descent compiler that
// emits the interpreter's instructions while it reads the source. The
// symbol table is in SeqSymbols.cpp, the compiled files in SeqCodeFiles.cpp,
// the error texts in SeqErrors.cpp.
#include "sequence/SeqParser.h"

#include "sequence/SeqInterpreter.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>

namespace jx::sequence {

namespace {

constexpr int MaxNesting = 200;   // statements and factors nested deeper are refused

VarTypes LetterType(char c)
{
    switch (c) {
    case 'R': case 'r': return vtReal;
    case 'I': case 'i': return vtInt;
    case 'B': case 'b': return vtBool;
    case 'S': case 's': return vtStr;
    case 'T': case 't': return vtText;
    default: return vtNone;
    }
}

char TypeLetter(VarTypes t)
{
    switch (t) {
    case vtReal: return 'R';
    case vtInt: return 'I';
    case vtBool: return 'B';
    case vtStr: return 'S';
    case vtText: return 'T';
    default: return '?';
    }
}

// The type of a type keyword; vtNone when it is none of the allowed ones.
VarTypes TypeOfKeyword(Symboltype s, bool AllowText)
{
    switch (s) {
    case DoubleSym: return vtReal;
    case IntSym: return vtInt;
    case BoolSym: return vtBool;
    case StrSym: return vtStr;
    case Texttype: return AllowText ? vtText : vtNone;
    default: return vtNone;
    }
}

} // namespace

// ---- life cycle -----------------------------------------------------------

TSeqParser::TSeqParser(const QByteArray& AVersion, bool DisplayOn) : TSeqParser(AVersion, TNoScanner {})
{
    Scanner = std::make_unique<TSeqScanner>();
    Display = DisplayOn;
}

TSeqParser::TSeqParser(const QByteArray& AVersion, TNoScanner)
{
    Header.Version = AVersion.left(MaxHeaderText);
}

std::unique_ptr<TSeqParser> TSeqParser::InitNoScanner(const QByteArray& AVersion)
{
    return std::unique_ptr<TSeqParser>(new TSeqParser(AVersion, TNoScanner {}));
}

TSeqParser::~TSeqParser()
{
    FInterpreter = nullptr;
    DoneParser();
}

bool TSeqParser::Busy() const
{
    return FInterpreter && FInterpreter->IsBusy();
}

bool TSeqParser::InitParser(int ACodeSize, int AStackSize)
{
    if (Busy()) return false;
    if (Scanner && Scanner->Quite) QFile::remove(ErrMsgFile);
    Code = std::make_shared<TSeqCode>(ACodeSize);
    Generator = std::make_unique<TSeqGenerator>(Code, Scanner.get());
    if (FCodeMemo) Generator->SetMemo(FCodeMemo);
    StackSize = AStackSize;
    return ResetParser();
}

bool TSeqParser::ResetParser()
{
    if (Busy()) return false;
    ObjList.clear();
    ErrorCode = 0;
    ErrorCount = 0;
    dAdr = 0;
    FScopeStart = 0;
    FDepth = 0;
    if (Scanner) Scanner->Reset();
    return true;
}

void TSeqParser::DoneParser()
{
    ObjList.clear();
    ErrorCode = 0;
    ErrorCount = 0;
    if (Scanner) Scanner->Reset();
    Generator.reset();
}

void TSeqParser::SetCodeMemo(TSeqMemo* AMemo)
{
    FCodeMemo = AMemo;
    if (Generator) Generator->SetMemo(AMemo);
}

// ---- errors ---------------------------------------------------------------

QString TSeqParser::ErrorText(int Code, const QByteArray& Name) { return SeqErrorText(Code, Name); }

void TSeqParser::Error(int AnErrorCode)
{
    ErrorCode = AnErrorCode;
    if (ErrorCount > 0 || AnErrorCode == 0) return;
    ++ErrorCount;
    const QString text = ErrorText(AnErrorCode, FErrName);
    if (Scanner) {
        Scanner->Mark(1, text);
        if (Scanner->Quite) {
            platform::WriteFileAtomic(ErrMsgFile, QString("%1:%2  %3:%4\r\n").arg(Scanner->Line).arg(Scanner->Colum).arg(AnErrorCode).arg(text).toLatin1());
        }
    }
}

void TSeqParser::CheckError()
{
    if (Generator && Generator->ErrorCode && ErrorCount == 0) {
        ++ErrorCount;
        if (Scanner) Scanner->Mark(32, "Sequence too big");
    }
}

QString TSeqParser::ErrorMsg() const
{
    return Scanner ? Scanner->lastError : ErrorText(ErrorCode);
}

bool TSeqParser::PendingLex()
{
    const int e = Scanner->ErrorCode;
    if (!e) return false;
    Scanner->ErrorCode = 0;
    Error(e);
    return true;
}

void TSeqParser::CheckLex()
{
    const int e = Scanner->ErrorCode;
    if (e == seNumberFormat || e == seStringExceedsLine) {
        Scanner->ErrorCode = 0;
        Error(e);
    }
}

// ---- program structure ----------------------------------------------------

bool TSeqParser::Parse()
{
    if (!Scanner || !Generator || Busy()) return false;
    FScopeStart = 0;
    FDepth = 0;
    GetSym();
    Generator->LineOp(Scanner->SymLine);
    Generator->ExecOp(InitFunc, -1);
    if (sym() == PrgSym) {
        Scanner->IsUpcase = false;
        GetSym();
        Scanner->IsUpcase = true;
        if (sym() != Ident) {
            Error(seIdentifierExpected);
            return true;
        }
        Header.Name = Scanner->GetIdent(Scanner->idPos).left(MaxHeaderText);
        GetSym();
        if (sym() != Semicolon) {
            Error(seSemicolonExpected);
            return true;
        }
        GetSym();
    }
    while (!ErrorCount && (sym() == VarDecl || sym() == ConstDecl || sym() == ProcSym))
        DeclGroup();
    if (ErrorCount) return true;
    MainBlock();
    if (ErrorCount) return true;
    if (sym() == eof) Error(seUnexpectedEnd);
    else if (sym() != Pointtype) Error(sePointExpected);
    if (ErrorCount) return true;
    Generator->LineOp(Scanner->SymLine);
    Generator->ExecOp(ExitFunc, -2);
    CheckError();
    return true;
}

void TSeqParser::DeclGroup()
{
    while (!ErrorCount && (sym() == VarDecl || sym() == ParDecl || sym() == ConstDecl))
        Section(false);
    CheckError();
    if (ErrorCount) return;
    const int jmp = Generator->CodeAdr();
    Generator->AbsJmpOp(0);
    while (!ErrorCount && (sym() == ProcSym || sym() == FuncSym)) {
        ProcDeclaration();
        CheckError();
    }
    if (!ErrorCount) Generator->Fixup(jmp);
}

void TSeqParser::Section(bool Local)
{
    const bool isConst = sym() == ConstDecl;
    GetSym();
    while (!ErrorCount && sym() == Ident) {
        if (isConst) ConstDeclaration();
        else VarDeclaration(Local);
        CheckError();
    }
}

void TSeqParser::VarDeclaration(bool Local)
{
    std::vector<int> names;
    int pos = 0;
    if (!DeclareName(pos, names)) return;
    names.push_back(pos);
    GetSym();
    while (sym() == Comma) {
        if (PendingLex()) return;
        GetSym();
        if (sym() != Ident) { Error(seIdentifierExpected); return; }
        if (!DeclareName(pos, names)) return;
        names.push_back(pos);
        GetSym();
    }
    if (sym() != DoublePoint) { Error(seColonExpected); return; }
    GetSym();
    VarTypes t = vtNone;
    TArraySpecs specs;
    VarTypes elType = vtNone;
    if (sym() == ArraySym) {
        if (names.size() > 1) { Error(seLeftBracketExpected); return; }
        if (!ArrayType(specs, elType)) return;
        t = vtArray;
    } else if ((t = TypeOfKeyword(sym(), true)) == vtNone) {
        Error(seTypeExpected);
        return;
    }
    GetSym();
    if (sym() != Semicolon) { Error(seSemicolonExpected); return; }
    GetSym();
    const int size = t == vtArray ? specs.ElementCount() * specs.ElSize : TypeSize(t);
    for (int n : names) {
        TParseObj* o = AddObj(n, Local ? LocConstObj : VarObject);
        o->Type = t;
        o->vSize = size;
        o->ArSpecs = specs;
        o->arType = elType;
        if (Local) {
            o->vAdr = FLocalSize;
            FLocalSize += size;
            continue;
        }
        o->vAdr = dAdr;
        dAdr += size;
        Generator->AllocOp(size);
        switch (t) {
        case vtReal: Generator->DoubleLitOp(0.0); break;
        case vtInt: Generator->IntLitOp(0); break;
        case vtBool: Generator->BoolLitOp(false); break;
        case vtStr: Generator->StrLitOp(QByteArray()); break;
        default: continue;   // arrays and text variables are only allocated
        }
        Generator->StoreOp(o->vAdr, size);
    }
}

// An integer literal or integer constant (array bounds, CASE labels).
int TSeqParser::Bound()
{
    if (sym() == IntNum) {
        CheckLex();
        const int v = Scanner->intVal;
        GetSym();
        return v;
    }
    if (sym() == Ident) {
        const int i = Lookup(0);
        if (i >= 0 && ObjList[i]->obClass == IConst) {
            GetSym();
            return ObjList[i]->ic;
        }
    }
    Error(seTypeNotExpected);
    return 0;
}

bool TSeqParser::ArrayType(TArraySpecs& Specs, VarTypes& ElType)
{
    GetSym();
    if (sym() != LBrackets) { Error(seLeftBracketExpected); return false; }
    Specs = TArraySpecs();
    for (;;) {
        GetSym();
        const int low = Bound();
        if (ErrorCount) return false;
        if (sym() != TwoPoint) { Error(seRangeDotsExpected); return false; }
        GetSym();
        const int high = Bound();
        if (ErrorCount) return false;
        if (low > high) { Error(seBoundsReversed); return false; }
        if (low < 0 || high > 255) { Error(seRangeCheck); return false; }
        if (Specs.Dims >= MaxArrayDims) { Error(seRightBracketExpected); return false; }
        Specs.Bounds[Specs.Dims][0] = static_cast<uint8_t>(low);
        Specs.Bounds[Specs.Dims][1] = static_cast<uint8_t>(high);
        ++Specs.Dims;
        if (sym() == Comma) continue;
        if (sym() == RBrackets) break;
        Error(seRightBracketExpected);
        return false;
    }
    GetSym();
    if (sym() != OfSym) { Error(seOfExpected); return false; }
    GetSym();
    if ((ElType = TypeOfKeyword(sym(), false)) == vtNone) { Error(seTypeNotExpected); return false; }
    Specs.ElSize = TypeSize(ElType);
    // data addresses are 16-bit: a larger array cannot be addressed
    int64_t total = Specs.ElSize;
    for (int d = 0; d < Specs.Dims; ++d) {
        total *= Specs.Extent(d);
        if (total > 0xFFFF) { Error(seRangeCheck); return false; }
    }
    return true;
}

void TSeqParser::ConstDeclaration()
{
    int pos = 0;
    if (!DeclareName(pos, {})) return;
    GetSym();
    if (sym() != Eql) { Error(seEqualExpected); return; }
    GetSym();
    bool neg = false;
    if (sym() == Minus) {
        neg = true;
        GetSym();
    }
    TParseObj o;
    switch (sym()) {
    case IntNum: o.obClass = IConst; o.Type = vtInt; o.ic = neg ? static_cast<int32_t>(0u - static_cast<uint32_t>(Scanner->intVal)) : Scanner->intVal; break;
    case ReNum: o.obClass = RConst; o.Type = vtReal; o.rc = neg ? -Scanner->reVal : Scanner->reVal; break;
    case StrConst:
        if (neg) { Error(seExpressionError); return; }
        o.obClass = SConst; o.Type = vtStr; o.sc = Scanner->sVal.left(MaxStrConst);
        break;
    default: Error(seNumberExpected); return;
    }
    if (PendingLex()) return;
    GetSym();
    if (sym() != Semicolon) { Error(seSemicolonExpected); return; }
    GetSym();
    TParseObj* n = AddObj(pos, o.obClass);
    o.Name = pos;
    *n = o;
}

bool TSeqParser::ParamList(QByteArray& Letters, std::vector<TParseObj*>& Params)
{
    GetSym();
    for (;;) {
        bool isRef = false;
        if (sym() == VarDecl) {
            isRef = true;
            GetSym();
        }
        if (sym() != Ident) { Error(seIdentifierExpected); return false; }
        std::vector<int> names;
        int pos = 0;
        if (!DeclareName(pos, names)) return false;
        names.push_back(pos);
        GetSym();
        while (sym() == Comma) {
            if (PendingLex()) return false;
            GetSym();
            if (sym() != Ident) { Error(seIdentifierExpected); return false; }
            if (!DeclareName(pos, names)) return false;
            names.push_back(pos);
            GetSym();
        }
        if (sym() != DoublePoint) { Error(seColonExpected); return false; }
        GetSym();
        const VarTypes t = TypeOfKeyword(sym(), true);
        if (t == vtNone) { Error(seTypeExpected); return false; }
        GetSym();
        for (int n : names) {
            TParseObj* o = AddObj(n, isRef ? LocVarObj : LocConstObj);
            o->Type = t;
            o->vSize = TypeSize(t);
            Params.push_back(o);
            const char l = TypeLetter(t);
            Letters.append(isRef ? static_cast<char>(l + 32) : l);
        }
        if (Params.size() > MaxParams) { Error(seIllegalParameters); return false; }
        if (sym() == Semicolon) { GetSym(); continue; }
        if (sym() == RParen) { GetSym(); return true; }
        if (sym() == VarDecl) continue;
        Error(sym() == Ident ? 5 : 32);
        return false;
    }
}

void TSeqParser::ProcDeclaration()
{
    const bool isFunc = sym() == FuncSym;
    GetSym();
    if (sym() != Ident) { Error(seIdentifierExpected); return; }
    int pos = 0;
    FScopeStart = 0;
    if (!DeclareName(pos, {})) return;
    GetSym();
    TParseObj* proc = AddObj(pos, isFunc ? LocFuncCall : LocProcCall);
    const int procIndex = static_cast<int>(ObjList.size()) - 1;
    FScopeStart = procIndex;
    std::vector<TParseObj*> params;
    QByteArray letters;
    auto leave = [&] {
        ObjList.resize(procIndex + 1);
        FScopeStart = 0;
        proc->fVarAdr = 0;
    };
    if (sym() == LParen) {
        if (!ParamList(letters, params)) { leave(); return; }
    } else if (sym() != Semicolon && sym() != DoublePoint) {
        Error(seLeftParenExpected);
        leave();
        return;
    }
    // parameters lie below the frame base, the last one ending at it
    int off = 0;
    for (auto it = params.rbegin(); it != params.rend(); ++it) {
        off -= (*it)->obClass == LocVarObj ? SizeOfAdr : (*it)->vSize;
        (*it)->vAdr = off;
    }
    const int paramsSize = -off;
    proc->parStr = letters;
    if (isFunc) {
        if (sym() != DoublePoint) { Error(seColonExpected); leave(); return; }
        GetSym();
        if ((proc->fVarType = TypeOfKeyword(sym(), false)) == vtNone) { Error(seTypeNotExpected); leave(); return; }
        GetSym();
    } else if (sym() == DoublePoint) {
        Error(seTypeNotExpected);
        leave();
        return;
    }
    if (sym() != Semicolon) { Error(seSemicolonExpected); leave(); return; }
    GetSym();
    FLocalSize = 0;
    while (!ErrorCount && (sym() == VarDecl || sym() == ParDecl || sym() == ConstDecl))
        Section(true);
    if (ErrorCount) { leave(); return; }
    if (sym() != BeginSym) { Error(seBeginExpected); leave(); return; }
    proc->fVarSize = FLocalSize;
    proc->lJmpAdr = Generator->CodeAdr();
    if (isFunc) proc->fVarAdr = -paramsSize - TypeSize(proc->fVarType);
    Generator->SetStackOp(true, FLocalSize);
    GetSym();
    Generator->LineOp(Scanner->SymLine);
    StatSeq();
    if (!ErrorCount) {
        if (sym() == eof) Error(seUnexpectedEnd);
        else if (sym() != EndSym) Error(seEndExpected);
    }
    if (!ErrorCount) {
        GetSym();
        if (sym() != Semicolon) Error(seSemicolonExpected);
        else GetSym();
    }
    if (!ErrorCount) {
        Generator->SetStackOp(false, -(FLocalSize + paramsSize));
        Generator->RetOp();
    }
    leave();
}

void TSeqParser::MainBlock()
{
    if (sym() != BeginSym && sym() != StartSeq) { Error(seBeginExpected); return; }
    GetSym();
    Generator->LineOp(Scanner->SymLine);
    StatSeq();
    if (ErrorCount) return;
    if (sym() == eof) { Error(seUnexpectedEnd); return; }
    if (sym() != EndSym && sym() != EndSeq) { Error(seEndExpected); return; }
    Generator->LineOp(Scanner->SymLine);
    GetSym();
}

// ---- statements -----------------------------------------------------------

void TSeqParser::StatSeq()
{
    for (;;) {
        if (ErrorCount) return;
        switch (sym()) {
        case EndSym: case EndSeq: case ElseSym: case ElsIfSym: case UntSym: case eof: return;
        default: break;
        }
        Statement();
        if (ErrorCount) return;
        if (sym() == Semicolon) GetSym();
        else if (sym() == eof) { Error(seUnexpectedEnd); return; }
        else { Error(seSemicolonExpected); return; }
    }
}

void TSeqParser::Statement()
{
    if (ErrorCount) return;
    Trace("statement");
    if (++FDepth > MaxNesting) {
        Error(seSemicolonExpected);
        --FDepth;
        return;
    }
    switch (sym()) {
    case IfSym: IfStatement(); break;
    case WhileSym: WhileStatement(); break;
    case RepSym: RepeatStatement(); break;
    case CaseSym: CaseStatement(); break;
    case ForSym: ForStatement(); break;
    case Ident: IdentStatement(); break;
    default: break;   // empty statement
    }
    --FDepth;
}

void TSeqParser::IdentStatement()
{
    const int line = Scanner->SymLine;
    const int i = Lookup(0);
    if (i < 0) { Error(seUnknownIdentifier); return; }
    TParseObj* o = ObjList[i].get();
    Generator->LineOp(line);
    switch (o->obClass) {
    case VarObject: case LocVarObj: case LocConstObj: Assignment(o); break;
    case RWVars: {
        GetSym();
        if (sym() != Becomes) { Error(seAssignExpected); return; }
        GetSym();
        ConvertTo(Expression(), o->Type);
        if (!ErrorCount) Generator->ExecOp(o->SetFunc, o->Name, 1);
        break;
    }
    case RVars: Error(seReadVariableNotAllowed); break;
    case LocFuncCall:
        if (o->fVarAdr == 0) { Error(seNoAssignment); return; }
        GetSym();
        if (sym() != Becomes) { Error(seAssignExpected); return; }
        GetSym();
        ConvertTo(Expression(), o->fVarType);
        if (!ErrorCount) Generator->StStoreOp(o->fVarAdr, TypeSize(o->fVarType));
        break;
    case FarProcCall: case LocProcCall:
        GetSym();
        CallArgs(o);
        if (ErrorCount) return;
        if (o->obClass == LocProcCall) Generator->CallOp(o->lJmpAdr);
        else Generator->ExecOp(o->ExecFunc, o->Name, 1);
        break;
    default: Error(seNoAssignment); break;
    }
}

void TSeqParser::Assignment(TParseObj* o)
{
    GetSym();
    VarTypes target = o->Type;
    bool element = false;
    if (o->Type == vtArray) {
        if (sym() != LBrackets) { Error(seLeftBracketExpected); return; }
        Indices(o);
        if (ErrorCount) return;
        target = o->arType;
        element = true;
    }
    if (sym() != Becomes) { Error(seAssignExpected); return; }
    GetSym();
    ConvertTo(Expression(), target);
    if (ErrorCount) return;
    if (element)
        Generator->ArrayOp(o->vAdr, o->obClass == VarObject ? arStoreGlobal : arStoreLocal, o->ArSpecs);
    else
        StoreScalar(o);
}

void TSeqParser::StoreScalar(TParseObj* o)
{
    const int size = TypeSize(o->Type);
    switch (o->obClass) {
    case VarObject: Generator->StoreOp(o->vAdr, size); break;
    case LocConstObj: Generator->StStoreOp(o->vAdr, size); break;
    case LocVarObj: Generator->DataFromStackOp(o->vAdr, size); break;
    default: break;
    }
}

void TSeqParser::LoadScalar(TParseObj* o)
{
    const int size = TypeSize(o->Type);
    switch (o->obClass) {
    case VarObject: Generator->LoadOp(o->vAdr, size); break;
    case LocConstObj: Generator->StLoadOp(o->vAdr, size); break;
    case LocVarObj: Generator->DataToStackOp(o->vAdr, size); break;
    default: break;
    }
}

void TSeqParser::IfStatement()
{
    std::vector<int> ends;
    int line = Scanner->SymLine;
    GetSym();
    for (;;) {
        if (Expression() != vtBool && !ErrorCount) Error(seTypeNotExpected);
        if (ErrorCount) return;
        Generator->LineOp(line);
        const int jc = Generator->CodeAdr();
        Generator->CondJmpOp(0);
        if (sym() != ThenSym) { Error(seThenExpected); return; }
        GetSym();
        StatSeq();
        if (ErrorCount) return;
        if (sym() == ElsIfSym) {
            ends.push_back(Generator->CodeAdr());
            Generator->AbsJmpOp(0);
            Generator->Fixup(jc);
            line = Scanner->SymLine;
            GetSym();
            continue;
        }
        if (sym() == ElseSym) {
            ends.push_back(Generator->CodeAdr());
            Generator->AbsJmpOp(0);
            Generator->Fixup(jc);
            GetSym();
            StatSeq();
            if (ErrorCount) return;
            if (sym() != EndSym) { Error(seEndExpected); return; }
            break;
        }
        if (sym() == EndSym) {
            Generator->Fixup(jc);
            break;
        }
        Error(sym() == eof ? 5 : 15);
        return;
    }
    GetSym();
    for (int e : ends) Generator->Fixup(e);
}

void TSeqParser::WhileStatement()
{
    const int top = Generator->CodeAdr();
    const int line = Scanner->SymLine;
    GetSym();
    Generator->LineOp(line);
    if (Expression() != vtBool && !ErrorCount) Error(seTypeNotExpected);
    if (ErrorCount) return;
    const int exit = Generator->CodeAdr();
    Generator->CondJmpOp(0);
    if (sym() != DoSym) { Error(seDoExpected); return; }
    GetSym();
    StatSeq();
    if (ErrorCount) return;
    if (sym() != EndSym) { Error(seEndExpected); return; }
    GetSym();
    Generator->AbsJmpOp(top);
    Generator->Fixup(exit);
}

void TSeqParser::RepeatStatement()
{
    const int top = Generator->CodeAdr();
    const int line = Scanner->SymLine;
    GetSym();
    StatSeq();
    if (ErrorCount) return;
    if (sym() != UntSym) { Error(seUntilExpected); return; }
    GetSym();
    if (Expression() != vtBool && !ErrorCount) Error(seTypeNotExpected);
    if (ErrorCount) return;
    Generator->LineOp(line);
    Generator->CondJmpOp(top);
}

void TSeqParser::ForStatement()
{
    GetSym();
    if (sym() != Ident) { Error(seTypeNotExpected); return; }
    const int i = Lookup(0);
    if (i < 0) { Error(seUnknownIdentifier); return; }
    TParseObj* v = ObjList[i].get();
    if (!IsVarClass(v->obClass) || v->Type != vtInt) { Error(seTypeNotExpected); return; }
    GetSym();
    if (sym() != Becomes) { Error(seAssignExpected); return; }
    GetSym();
    if (Expression() != vtInt && !ErrorCount) Error(seTypeNotExpected);
    if (ErrorCount) return;
    StoreScalar(v);
    if (sym() != ToSym) { Error(seToExpected); return; }
    GetSym();
    if (Expression() != vtInt && !ErrorCount) Error(seTypeNotExpected);
    if (ErrorCount) return;
    const int top = Generator->CodeAdr();
    Generator->IntOp(CopyOp);
    LoadScalar(v);
    Generator->IntOp(GEqOp);
    const int exit = Generator->CodeAdr();
    Generator->CondJmpOp(0);
    if (sym() != DoSym) { Error(seDoExpected); return; }
    GetSym();
    StatSeq();
    if (ErrorCount) return;
    if (sym() != EndSym) { Error(seEndExpected); return; }
    GetSym();
    LoadScalar(v);
    Generator->IntLitOp(1);
    Generator->IntOp(AddOp);
    StoreScalar(v);
    Generator->AbsJmpOp(top);
    Generator->Fixup(exit);
    Generator->SetStackOp(true, -SizeOfInt);
}

void TSeqParser::CaseBlock()
{
    GetSym();
    Generator->LineOp(Scanner->SymLine);
    StatSeq();
    if (ErrorCount) return;
    if (sym() == eof) { Error(seUnexpectedEnd); return; }
    if (sym() != EndSym) { Error(seEndExpected); return; }
    GetSym();
    if (sym() != Semicolon) { Error(seSemicolonExpected); return; }
    GetSym();
}

void TSeqParser::CaseStatement()
{
    GetSym();
    bool literal = false;
    int32_t litVal = 0;
    TParseObj* sel = nullptr;
    if (sym() == IntNum) {
        CheckLex();
        literal = true;
        litVal = Scanner->intVal;
    } else if (sym() == Ident) {
        const int i = Lookup(0);
        if (i < 0) { Error(seUnknownIdentifier); return; }
        sel = ObjList[i].get();
        if (!IsVarClass(sel->obClass) || sel->Type != vtInt) { Error(seTypeNotExpected); return; }
    } else {
        Error(seTypeNotExpected);
        return;
    }
    if (ErrorCount) return;
    GetSym();
    if (sym() != OfSym) { Error(seTypeNotExpected); return; }
    GetSym();
    auto loadSel = [&] {
        if (literal) Generator->IntLitOp(litVal);
        else LoadScalar(sel);
    };
    std::vector<int> ends;
    for (;;) {
        if (ErrorCount) return;
        if (sym() == EndSym) break;
        if (sym() == ElseSym) {
            GetSym();
            if (sym() == Semicolon) GetSym();
            else if (sym() == BeginSym) CaseBlock();
            else { Error(seBeginExpected); return; }
            if (ErrorCount) return;
            if (sym() != EndSym) { Error(seEndExpected); return; }
            break;
        }
        if (sym() != IntNum && sym() != Ident) { Error(sym() == eof ? 15 : 22); return; }
        bool first = true;
        for (;;) {
            const int low = Bound();
            if (ErrorCount) return;
            loadSel();
            if (sym() == TwoPoint) {
                GetSym();
                const int high = Bound();
                if (ErrorCount) return;
                Generator->IntLitOp(low);
                Generator->IntOp(GEqOp);
                loadSel();
                Generator->IntLitOp(high);
                Generator->IntOp(LEqOp);
                Generator->BoolOp(AndOp);
            } else {
                Generator->IntLitOp(low);
                Generator->IntOp(EqlOp);
            }
            if (!first) Generator->BoolOp(OrOp);
            first = false;
            if (sym() == Comma) { GetSym(); continue; }
            if (sym() == DoublePoint) { GetSym(); break; }
            Error(seColonExpected);
            return;
        }
        const int skip = Generator->CodeAdr();
        Generator->CondJmpOp(0);
        if (sym() == Semicolon) GetSym();
        else if (sym() == BeginSym) CaseBlock();
        else { Error(seBeginExpected); return; }
        if (ErrorCount) return;
        ends.push_back(Generator->CodeAdr());
        Generator->AbsJmpOp(0);
        Generator->Fixup(skip);
    }
    GetSym();
    for (int e : ends) Generator->Fixup(e);
}

// ---- expressions ----------------------------------------------------------

void TSeqParser::ConvertTo(VarTypes From, VarTypes To)
{
    if (ErrorCount) return;
    if (From == To) return;
    if (From == vtInt && To == vtReal) {
        Generator->IntToDoubleConvOp();
        return;
    }
    Error(seTypeNotExpected);
}

VarTypes TSeqParser::Expression()
{
    if (ErrorCount) return vtNone;
    Trace("expression");
    VarTypes l = SimpleExpression();
    Operation op;
    switch (sym()) {
    case Eql: op = EqlOp; break;
    case NEq: op = NEqOp; break;
    case Lss: op = LssOp; break;
    case LEq: op = LEqOp; break;
    case Gtr: op = GtrOp; break;
    case GEq: op = GEqOp; break;
    default: vType = l; return l;
    }
    if (ErrorCount) return vtNone;
    GetSym();
    VarTypes r = SimpleExpression();
    if (ErrorCount) return vtNone;
    if (l == vtInt && r == vtReal) { Generator->IntSwapDoubleConvOp(); l = vtReal; }
    else if (l == vtReal && r == vtInt) { Generator->IntToDoubleConvOp(); r = vtReal; }
    if (l == vtBool && r == vtBool) Error(seIllegalOperation);
    else if (l != r) Error(seTypeNotExpected);
    else if (l == vtInt) Generator->IntOp(op);
    else if (l == vtReal) Generator->DoubleOp(op);
    else if (l == vtStr) {
        if (op == EqlOp || op == NEqOp) Generator->StrOp(op);
        else Error(seIllegalOperation);
    } else Error(seTypeNotExpected);
    CheckError();
    vType = ErrorCount ? vtNone : vtBool;
    return vType;
}

VarTypes TSeqParser::SimpleExpression()
{
    Symboltype sign = NoSym;
    if (sym() == Plus || sym() == Minus) {
        sign = sym();
        GetSym();
    }
    VarTypes t = Term();
    if (ErrorCount) return vtNone;
    if (sign == Minus) {
        if (t == vtInt) Generator->IntOp(NegOp);
        else if (t == vtReal) Generator->DoubleOp(NegOp);
        else { Error(seTypeNotExpected); return vtNone; }
    }
    while (!ErrorCount && (sym() == Plus || sym() == Minus || sym() == OrSym)) {
        const Symboltype op = sym();
        GetSym();
        const VarTypes r = Term();
        if (ErrorCount) return vtNone;
        t = Combine(op, t, r);
    }
    return ErrorCount ? vtNone : t;
}

VarTypes TSeqParser::Term()
{
    Trace("term");
    VarTypes t = Factor();
    while (!ErrorCount && (sym() == MulSym || sym() == DivSym || sym() == ModSym || sym() == AndSym)) {
        const Symboltype op = sym();
        GetSym();
        const VarTypes r = Factor();
        if (ErrorCount) return vtNone;
        t = Combine(op, t, r);
    }
    return ErrorCount ? vtNone : t;
}

VarTypes TSeqParser::Combine(Symboltype op, VarTypes l, VarTypes r)
{
    if (l == vtInt && r == vtReal) { Generator->IntSwapDoubleConvOp(); l = vtReal; }
    else if (l == vtReal && r == vtInt) { Generator->IntToDoubleConvOp(); r = vtReal; }
    if (l != r) { Error(seTypeNotExpected); return vtNone; }
    switch (l) {
    case vtReal:
        switch (op) {
        case Plus: Generator->DoubleOp(AddOp); break;
        case Minus: Generator->DoubleOp(SubOp); break;
        case MulSym: Generator->DoubleOp(MulOp); break;
        case DivSym: Generator->DoubleOp(DivOp); break;
        default: Error(seTypeMismatch); return vtNone;
        }
        return vtReal;
    case vtInt:
        switch (op) {
        case Plus: Generator->IntOp(AddOp); break;
        case Minus: Generator->IntOp(SubOp); break;
        case MulSym: Generator->IntOp(MulOp); break;
        case ModSym: Generator->IntOp(ModOp); break;
        case AndSym: Generator->IntOp(AndOp); break;
        case OrSym: Generator->IntOp(OrOp); break;
        case DivSym:
            Generator->IntToDoubleConvOp();
            Generator->IntSwapDoubleConvOp();
            Generator->DoubleOp(DivOp);
            return vtReal;
        default: Error(seTypeMismatch); return vtNone;
        }
        return vtInt;
    case vtBool:
        if (op == AndSym) Generator->BoolOp(AndOp);
        else if (op == OrSym) Generator->BoolOp(OrOp);
        else { Error(seTypeMismatch); return vtNone; }
        return vtBool;
    case vtStr:
        if (op != Plus) { Error(seTypeMismatch); return vtNone; }
        Generator->StrOp(AddOp);
        return vtStr;
    default:
        Error(seTypeMismatch);
        return vtNone;
    }
}

VarTypes TSeqParser::Factor()
{
    if (ErrorCount) return vtNone;
    Trace("factor");
    if (++FDepth > MaxNesting) {
        Error(seExpressionError);
        --FDepth;
        return vtNone;
    }
    VarTypes t = vtNone;
    switch (sym()) {
    case IntNum:
        CheckLex();
        Generator->IntLitOp(Scanner->intVal);
        GetSym();
        t = vtInt;
        break;
    case ReNum:
        CheckLex();
        Generator->DoubleLitOp(Scanner->reVal);
        GetSym();
        t = vtReal;
        break;
    case StrConst:
        CheckLex();
        Generator->StrLitOp(Scanner->sVal);
        GetSym();
        t = vtStr;
        break;
    case LParen:
        GetSym();
        t = Expression();
        if (ErrorCount) break;
        if (sym() != RParen) { Error(seRightParenExpected); break; }
        GetSym();
        break;
    case NotSym:
        GetSym();
        t = Factor();
        if (ErrorCount) break;
        if (t == vtInt) Generator->IntOp(NotOp);
        else if (t == vtBool) Generator->BoolOp(NotOp);
        else Error(seTypeNotExpected);
        break;
    case Ident: {
        const int i = Lookup(0);
        if (i < 0) { Error(seUnknownIdentifier); break; }
        TParseObj* o = ObjList[i].get();
        switch (o->obClass) {
        case RConst: Generator->DoubleLitOp(o->rc); GetSym(); t = vtReal; break;
        case IConst: Generator->IntLitOp(o->ic); GetSym(); t = vtInt; break;
        case BConst: Generator->BoolLitOp(o->bc); GetSym(); t = vtBool; break;
        case SConst: Generator->StrLitOp(o->sc); GetSym(); t = vtStr; break;
        case VarObject: case LocVarObj: case LocConstObj: t = LoadVar(o); break;
        case RWVars: Generator->ExecOp(o->GetFunc, o->Name, 0); GetSym(); t = o->Type; break;
        case RVars: Generator->ExecOp(o->GetFunc, o->Name, 1); GetSym(); t = o->Type; break;
        case FarFuncCall:
            GetSym();
            CallArgs(o);
            if (!ErrorCount) Generator->ExecOp(o->ExecFunc, o->Name, 1);
            t = o->fVarType;
            break;
        case LocFuncCall:
            GetSym();
            Generator->SetStackOp(true, TypeSize(o->fVarType));
            CallArgs(o);
            if (!ErrorCount) Generator->CallOp(o->lJmpAdr);
            t = o->fVarType;
            break;
        default: Error(seTypeNotExpected); break;
        }
        break;
    }
    default: Error(seExpressionError); break;
    }
    --FDepth;
    return ErrorCount ? vtNone : t;
}

VarTypes TSeqParser::LoadVar(TParseObj* o)
{
    GetSym();
    if (o->Type == vtArray) {
        // a whole array has no value of its own
        if (sym() != LBrackets) { Error(seLeftBracketExpected); return vtNone; }
        Indices(o);
        if (ErrorCount) return vtNone;
        Generator->ArrayOp(o->vAdr, o->obClass == VarObject ? arLoadGlobal : arLoadLocal, o->ArSpecs);
        return o->arType;
    }
    LoadScalar(o);
    return o->Type;
}

void TSeqParser::Indices(TParseObj* o)
{
    GetSym();   // past "["
    const TArraySpecs& s = o->ArSpecs;
    for (int d = 0; d < s.Dims; ++d) {
        if (d > 0) {
            if (sym() == Comma) GetSym();
            else if (sym() == RBrackets) { Error(seIndexExpected); return; }
            else { Error(seRightBracketExpected); return; }
        }
        if (sym() != IntNum && sym() != Ident) { Error(seTypeNotExpected); return; }
        const int before = Generator->CodeAdr();
        if (Expression() != vtInt && !ErrorCount) Error(seTypeNotExpected);
        if (ErrorCount) return;
        // an index that begins with an integer literal or constant has that
        // first value checked against the bounds now
        if (Generator->CodeAdr() > before && Code->Code[before].Kind == IntLit) {
            const int v = Code->Code[before].A;
            if (v < s.Bounds[d][0] || v > s.Bounds[d][1]) { Error(seRangeCheck); return; }
        }
    }
    if (sym() != RBrackets) { Error(seRightBracketExpected); return; }
    GetSym();
}

void TSeqParser::CallArgs(TParseObj* o)
{
    const QByteArray& p = o->parStr;
    if (p.isEmpty()) return;
    for (char c : p)
        if (LetterType(c) == vtNone) { Error(seIllegalParameters); return; }
    if (sym() != LParen) { Error(seParameterExpected); return; }
    for (int i = 0; i < p.size(); ++i) {
        GetSym();
        const char c = p[i];
        if (c >= 'A' && c <= 'Z') ConvertTo(Expression(), LetterType(c));
        else RefArgument(LetterType(c));
        if (ErrorCount) return;
        if (i < p.size() - 1 && sym() != Comma) { Error(seParameterExpected); return; }
    }
    if (sym() != RParen) { Error(seRightParenExpected); return; }
    GetSym();
}

void TSeqParser::RefArgument(VarTypes T)
{
    if (sym() != Ident) { Error(seVariableExpected); return; }
    const int i = Lookup(0);
    if (i < 0) { Error(seUnknownIdentifier); return; }
    TParseObj* o = ObjList[i].get();
    if (!IsVarClass(o->obClass)) { Error(seVariableExpected); return; }
    GetSym();
    if (o->Type == vtArray) {
        if (sym() != LBrackets) { Error(seTypeNotExpected); return; }
        Indices(o);
        if (ErrorCount) return;
        if (o->arType != T) { Error(seTypeNotExpected); return; }
        Generator->ArrayOp(o->vAdr, o->obClass == VarObject ? arAdrGlobal : arAdrLocal, o->ArSpecs);
        return;
    }
    if (o->Type != T) { Error(seTypeNotExpected); return; }
    switch (o->obClass) {
    case VarObject: Generator->AdrToStackOp(o->vAdr, true); break;
    case LocConstObj: Generator->AdrToStackOp(o->vAdr, false); break;
    case LocVarObj: Generator->StLoadOp(o->vAdr, SizeOfAdr); break;
    default: break;
    }
}

} // namespace jx::sequence
