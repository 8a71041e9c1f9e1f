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

void Put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
int32_t Get32(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
void PutStr(uint8_t* p, const QByteArray& s, int max)
{
    const int n = std::min<int>(s.size(), max);
    p[0] = static_cast<uint8_t>(n);
    std::memcpy(p + 1, s.constData(), n);
}
QByteArray GetStr(const uint8_t* p, int max)
{
    const int n = std::min<int>(p[0], max);
    return QByteArray(reinterpret_cast<const char*>(p + 1), n);
}

void PutSpecs(uint8_t* p, const TArraySpecs& s)
{
    std::memset(p, 0, SizeOfArraySpecs);
    for (int d = 0; d < MaxArrayDims; ++d) {
        p[2 * d] = s.Bounds[d][0];
        p[2 * d + 1] = s.Bounds[d][1];
    }
    Put32(p + 20, s.Dims);
    Put32(p + 24, s.ElSize);
}
TArraySpecs GetSpecs(const uint8_t* p)
{
    TArraySpecs s;
    for (int d = 0; d < MaxArrayDims; ++d) {
        s.Bounds[d][0] = p[2 * d];
        s.Bounds[d][1] = p[2 * d + 1];
    }
    s.Dims = Get32(p + 20);
    s.ElSize = Get32(p + 24);
    return s;
}

bool ValidSpecs(const TArraySpecs& s)
{
    if (s.Dims < 1 || s.Dims > MaxArrayDims) return false;
    if (s.ElSize != SizeOfReal && s.ElSize != SizeOfInt && s.ElSize != SizeOfBool && s.ElSize != SizeOfStr)
        return false;
    for (int d = 0; d < s.Dims; ++d)
        if (s.Bounds[d][0] > s.Bounds[d][1]) return false;
    return true;
}

bool ValidSize(int n)
{
    return n == SizeOfBool || n == SizeOfInt || n == SizeOfReal || n == SizeOfStr || n == SizeOfText;
}

QByteArray HeaderBytes(const THeader& h)
{
    QByteArray b(SizeOfHeader, '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    PutStr(p, h.Name, MaxHeaderText);
    PutStr(p + 41, h.Version, MaxHeaderText);
    return b;
}

// Reads an 82-byte header; false when a length byte is out of range.
bool ReadHeader(const QByteArray& data, THeader& h)
{
    if (data.size() < SizeOfHeader) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    if (p[0] > MaxHeaderText || p[41] > MaxHeaderText) return false;
    h.Name = GetStr(p, MaxHeaderText);
    h.Version = GetStr(p + 41, MaxHeaderText);
    return true;
}

} // namespace

// ---- class data -----------------------------------------------------------

void TParseObj::ToBytes(uint8_t* p) const
{
    std::memset(p, 0, SizeOfClassData);
    switch (obClass) {
    case RWVars: p[0] = static_cast<uint8_t>(Type); Put32(p + 4, SetFunc ? 1 : 0); Put32(p + 8, GetFunc ? 1 : 0); break;
    case RVars: p[0] = static_cast<uint8_t>(Type); Put32(p + 4, GetFunc ? 1 : 0); break;
    case FarProcCall: case FarFuncCall:
        Put32(p, ExecFunc ? 1 : 0);
        PutStr(p + 4, parStr, MaxParams);
        if (obClass == FarFuncCall) p[25] = static_cast<uint8_t>(fVarType);
        break;
    case RConst: std::memcpy(p, &rc, 8); break;
    case IConst: Put32(p, ic); break;
    case BConst: p[0] = bc ? 1 : 0; break;
    case SConst: PutStr(p, sc, MaxStrConst); break;
    case LocProcCall: case LocFuncCall:
        PutStr(p + 4, parStr, MaxParams);
        if (obClass == LocFuncCall) { p[25] = static_cast<uint8_t>(fVarType); Put32(p + 28, fVarAdr); }
        Put32(p + 32, fVarSize);
        Put32(p + 36, lJmpAdr);
        break;
    case VarObject: case LocVarObj: case LocConstObj:
        p[0] = static_cast<uint8_t>(Type);
        Put32(p + 4, vAdr);
        Put32(p + 8, vSize);
        p[16] = static_cast<uint8_t>(arType);
        break;
    }
}

void TParseObj::FromBytes(const uint8_t* p)
{
    auto type = [](uint8_t b) { return b == 0xFF ? vtNone : static_cast<VarTypes>(b); };
    switch (obClass) {
    case RWVars: case RVars: Type = type(p[0]); break;
    case FarProcCall: case FarFuncCall:
        parStr = GetStr(p + 4, MaxParams);
        if (obClass == FarFuncCall) fVarType = type(p[25]);
        break;
    case RConst: std::memcpy(&rc, p, 8); break;
    case IConst: ic = Get32(p); break;
    case BConst: bc = p[0] != 0; break;
    case SConst: sc = GetStr(p, MaxStrConst); break;
    case LocProcCall: case LocFuncCall:
        parStr = GetStr(p + 4, MaxParams);
        if (obClass == LocFuncCall) { fVarType = type(p[25]); fVarAdr = Get32(p + 28); }
        fVarSize = Get32(p + 32);
        lJmpAdr = Get32(p + 36);
        break;
    case VarObject: case LocVarObj: case LocConstObj:
        Type = type(p[0]);
        vAdr = Get32(p + 4);
        vSize = Get32(p + 8);
        arType = type(p[16]);
        break;
    }
}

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

QString TSeqParser::ErrorText(int Code, const QByteArray& Name)
{
    switch (Code) {
    case 1: return "Identifier unknown !";
    case 2: return "Left Parenthesis expected !";
    case 3: return "ErrorCount in Expression";
    case 5: return "Semicolon expected !";
    case 6: return "<DO> expected !";
    case 7: return "Number expected !";
    case 9: return "  :=  expected !";
    case 10: return " Point expected !";
    case 11: return " No Assignement allowed !";
    case 12: return " begin expected !";
    case 13: return " Read Variable not allowed here !";
    case 14: return " Unexpected End of File !";
    case 15: return " END expected !";
    case 16: return " UNTIL expected !";
    case 17: return " This Type is not expected !";
    case 18: return " Parameter expected !";
    case 19: return " Identifier expected !";
    case 20: return " = expectected !";
    case 21: return " Type = [ REAL , INTEGER, BOOLEAN ] expected !";
    case 22: return " ':' expectected !";
    case 23: return " Identifer " + QString::fromLatin1(Name) + " already defined !";
    case 24: return " Internal ErrorCount : Illegal Parameter Definition ";
    case 25: return " Illegal Operation";
    case 26: return " THEN expected !";
    case 27: return " Operation with this Type not possible ! ";
    case 30: return " Illegal Number Format ";
    case 31: return " AnsiString constant exceeds line";
    case 32: return "Right Parenthesis expected !";
    case 35: return " Identbuffer exceeds Length";
    case 44: return " [ expected";
    case 45: return " ] expected";
    case 46: return " '..' expected";
    case 47: return "Lower Bound greater then higher Bound";
    case 48: return "Range Check error";
    case 49: return "TO expected ";
    case 50: return "additional Index expected ";
    case 100: return " Variable expected ";
    case 101: return " OF expected";
    case 104: return " Link Error, Jump Address not defined";
    default: return QString();
    }
}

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
    if (e == 30 || e == 31) {
        Scanner->ErrorCode = 0;
        Error(e);
    }
}

// ---- symbol table ---------------------------------------------------------

int TSeqParser::Lookup(int From) const
{
    for (int i = static_cast<int>(ObjList.size()) - 1; i >= From; --i)
        if (Scanner->Diff(ObjList[i]->Name, Scanner->idPos) == 0) return i;
    return -1;
}

bool TSeqParser::DeclareName(int& Pos, const std::vector<int>& List)
{
    bool dup = Lookup(FScopeStart) >= 0;
    for (int p : List)
        if (Scanner->Diff(p, Scanner->idPos) == 0) dup = true;
    if (dup) {
        FErrName = Scanner->GetIdent(Scanner->idPos);
        Error(23);
        return false;
    }
    Pos = Scanner->idPos;
    if (!Scanner->KeepId()) {
        Error(35);
        return false;
    }
    return true;
}

TParseObj* TSeqParser::AddObj(int Name, ObjectClass C)
{
    auto o = std::make_unique<TParseObj>();
    o->Name = Name;
    o->obClass = C;
    ObjList.push_back(std::move(o));
    return ObjList.back().get();
}

TParseObj* TSeqParser::GetParseObj(const QByteArray& AName)
{
    if (!Scanner) return nullptr;
    Scanner->AddToBuffer(AName);
    const int i = Lookup(0);
    return i >= 0 ? ObjList[i].get() : nullptr;
}

void TSeqParser::EnterHost(const QByteArray& Name, ObjectClass C, const std::function<void(TParseObj&)>& Fill)
{
    if (!Scanner) return;
    Scanner->AddToBuffer(Name);
    if (Lookup(0) >= 0) {
        FErrName = Scanner->GetIdent(Scanner->idPos);
        Error(23);
        return;
    }
    const int pos = Scanner->idPos;
    if (!Scanner->KeepId()) {
        Error(35);
        return;
    }
    Fill(*AddObj(pos, C));
}

void TSeqParser::CreatRWVarObj(const QByteArray& identStr, VarTypes v, FuncType setFunc, FuncType getFunc)
{
    EnterHost(identStr, RWVars, [&](TParseObj& o) { o.Type = v; o.SetFunc = setFunc; o.GetFunc = getFunc; });
}

void TSeqParser::CreatRVarObj(const QByteArray& identStr, VarTypes v, FuncType getFunc)
{
    EnterHost(identStr, RVars, [&](TParseObj& o) { o.Type = v; o.GetFunc = getFunc; });
}

void TSeqParser::CreatCallFuncObj(const QByteArray& IdentStr, const QByteArray& paramStr, FuncType AnExec)
{
    EnterHost(IdentStr, FarProcCall, [&](TParseObj& o) { o.parStr = paramStr.left(MaxParams); o.ExecFunc = AnExec; });
}

void TSeqParser::CreatFuncReturnObj(const QByteArray& IdentStr, const QByteArray& paramStr, VarTypes retType, FuncType AnExec)
{
    EnterHost(IdentStr, FarFuncCall, [&](TParseObj& o) {
        o.parStr = paramStr.left(MaxParams);
        o.fVarType = retType;
        o.ExecFunc = AnExec;
    });
}

void TSeqParser::CreateRealConst(const QByteArray& IdentStr, double re)
{
    EnterHost(IdentStr, RConst, [&](TParseObj& o) { o.rc = re; o.Type = vtReal; });
}

void TSeqParser::CreateIntConst(const QByteArray& IdentStr, int32_t i)
{
    EnterHost(IdentStr, IConst, [&](TParseObj& o) { o.ic = i; o.Type = vtInt; });
}

void TSeqParser::CreateBoolConst(const QByteArray& IdentStr, bool b)
{
    EnterHost(IdentStr, BConst, [&](TParseObj& o) { o.bc = b; o.Type = vtBool; });
}

void TSeqParser::CreateStrConst(const QByteArray& IdentStr, const QByteArray& str)
{
    EnterHost(IdentStr, SConst, [&](TParseObj& o) { o.sc = str.left(MaxStrConst); o.Type = vtStr; });
}

void TSeqParser::Link(const QByteArray& IdentStr, FuncType First, FuncType Second)
{
    if (!Scanner) return;
    Scanner->AddToBuffer(IdentStr);
    const int i = Lookup(0);
    if (i < 0) {
        Error(40);
        return;
    }
    TParseObj& o = *ObjList[i];
    switch (o.obClass) {
    case RWVars: o.SetFunc = std::move(First); o.GetFunc = std::move(Second); break;
    case RVars: o.GetFunc = std::move(First); break;
    case FarProcCall: case FarFuncCall: o.ExecFunc = std::move(First); break;
    default: Error(41); break;
    }
}

QByteArray TSeqParser::GetPrgName() const
{
    QByteArray n = Header.Name;
    n.replace('_', ' ');
    return n;
}

QByteArray TSeqParser::GetDosPrgName(const QString& ADosName)
{
    QFile f(ADosName);
    if (!f.open(QIODevice::ReadOnly)) return {};
    THeader h;
    if (!ReadHeader(f.read(SizeOfHeader), h) || h.Version != Header.Version) return {};
    Header = h;
    return GetPrgName();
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
            Error(19);
            return true;
        }
        Header.Name = Scanner->GetIdent(Scanner->idPos).left(MaxHeaderText);
        GetSym();
        if (sym() != Semicolon) {
            Error(5);
            return true;
        }
        GetSym();
    }
    while (!ErrorCount && (sym() == VarDecl || sym() == ConstDecl || sym() == ProcSym))
        DeclGroup();
    if (ErrorCount) return true;
    MainBlock();
    if (ErrorCount) return true;
    if (sym() == eof) Error(14);
    else if (sym() != Pointtype) Error(10);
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
        if (sym() != Ident) { Error(19); return; }
        if (!DeclareName(pos, names)) return;
        names.push_back(pos);
        GetSym();
    }
    if (sym() != DoublePoint) { Error(22); return; }
    GetSym();
    VarTypes t = vtNone;
    TArraySpecs specs;
    VarTypes elType = vtNone;
    if (sym() == ArraySym) {
        if (names.size() > 1) { Error(44); return; }
        if (!ArrayType(specs, elType)) return;
        t = vtArray;
    } else if ((t = TypeOfKeyword(sym(), true)) == vtNone) {
        Error(21);
        return;
    }
    GetSym();
    if (sym() != Semicolon) { Error(5); return; }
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
    Error(17);
    return 0;
}

bool TSeqParser::ArrayType(TArraySpecs& Specs, VarTypes& ElType)
{
    GetSym();
    if (sym() != LBrackets) { Error(44); return false; }
    Specs = TArraySpecs();
    for (;;) {
        GetSym();
        const int low = Bound();
        if (ErrorCount) return false;
        if (sym() != TwoPoint) { Error(46); return false; }
        GetSym();
        const int high = Bound();
        if (ErrorCount) return false;
        if (low > high) { Error(47); return false; }
        if (low < 0 || high > 255) { Error(48); return false; }
        if (Specs.Dims >= MaxArrayDims) { Error(45); return false; }
        Specs.Bounds[Specs.Dims][0] = static_cast<uint8_t>(low);
        Specs.Bounds[Specs.Dims][1] = static_cast<uint8_t>(high);
        ++Specs.Dims;
        if (sym() == Comma) continue;
        if (sym() == RBrackets) break;
        Error(45);
        return false;
    }
    GetSym();
    if (sym() != OfSym) { Error(101); return false; }
    GetSym();
    if ((ElType = TypeOfKeyword(sym(), false)) == vtNone) { Error(17); return false; }
    Specs.ElSize = TypeSize(ElType);
    // data addresses are 16-bit: a larger array cannot be addressed
    int64_t total = Specs.ElSize;
    for (int d = 0; d < Specs.Dims; ++d) {
        total *= Specs.Extent(d);
        if (total > 0xFFFF) { Error(48); return false; }
    }
    return true;
}

void TSeqParser::ConstDeclaration()
{
    int pos = 0;
    if (!DeclareName(pos, {})) return;
    GetSym();
    if (sym() != Eql) { Error(20); return; }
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
        if (neg) { Error(3); return; }
        o.obClass = SConst; o.Type = vtStr; o.sc = Scanner->sVal.left(MaxStrConst);
        break;
    default: Error(7); return;
    }
    if (PendingLex()) return;
    GetSym();
    if (sym() != Semicolon) { Error(5); return; }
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
        if (sym() != Ident) { Error(19); return false; }
        std::vector<int> names;
        int pos = 0;
        if (!DeclareName(pos, names)) return false;
        names.push_back(pos);
        GetSym();
        while (sym() == Comma) {
            if (PendingLex()) return false;
            GetSym();
            if (sym() != Ident) { Error(19); return false; }
            if (!DeclareName(pos, names)) return false;
            names.push_back(pos);
            GetSym();
        }
        if (sym() != DoublePoint) { Error(22); return false; }
        GetSym();
        const VarTypes t = TypeOfKeyword(sym(), true);
        if (t == vtNone) { Error(21); return false; }
        GetSym();
        for (int n : names) {
            TParseObj* o = AddObj(n, isRef ? LocVarObj : LocConstObj);
            o->Type = t;
            o->vSize = TypeSize(t);
            Params.push_back(o);
            const char l = TypeLetter(t);
            Letters.append(isRef ? static_cast<char>(l + 32) : l);
        }
        if (Params.size() > MaxParams) { Error(24); return false; }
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
    if (sym() != Ident) { Error(19); return; }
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
        Error(2);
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
        if (sym() != DoublePoint) { Error(22); leave(); return; }
        GetSym();
        if ((proc->fVarType = TypeOfKeyword(sym(), false)) == vtNone) { Error(17); leave(); return; }
        GetSym();
    } else if (sym() == DoublePoint) {
        Error(17);
        leave();
        return;
    }
    if (sym() != Semicolon) { Error(5); leave(); return; }
    GetSym();
    FLocalSize = 0;
    while (!ErrorCount && (sym() == VarDecl || sym() == ParDecl || sym() == ConstDecl))
        Section(true);
    if (ErrorCount) { leave(); return; }
    if (sym() != BeginSym) { Error(12); leave(); return; }
    proc->fVarSize = FLocalSize;
    proc->lJmpAdr = Generator->CodeAdr();
    if (isFunc) proc->fVarAdr = -paramsSize - TypeSize(proc->fVarType);
    Generator->SetStackOp(true, FLocalSize);
    GetSym();
    Generator->LineOp(Scanner->SymLine);
    StatSeq();
    if (!ErrorCount) {
        if (sym() == eof) Error(14);
        else if (sym() != EndSym) Error(15);
    }
    if (!ErrorCount) {
        GetSym();
        if (sym() != Semicolon) Error(5);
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
    if (sym() != BeginSym && sym() != StartSeq) { Error(12); return; }
    GetSym();
    Generator->LineOp(Scanner->SymLine);
    StatSeq();
    if (ErrorCount) return;
    if (sym() == eof) { Error(14); return; }
    if (sym() != EndSym && sym() != EndSeq) { Error(15); return; }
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
        else if (sym() == eof) { Error(14); return; }
        else { Error(5); return; }
    }
}

void TSeqParser::Statement()
{
    if (ErrorCount) return;
    Trace("statement");
    if (++FDepth > MaxNesting) {
        Error(5);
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
    if (i < 0) { Error(1); return; }
    TParseObj* o = ObjList[i].get();
    Generator->LineOp(line);
    switch (o->obClass) {
    case VarObject: case LocVarObj: case LocConstObj: Assignment(o); break;
    case RWVars: {
        GetSym();
        if (sym() != Becomes) { Error(9); return; }
        GetSym();
        ConvertTo(Expression(), o->Type);
        if (!ErrorCount) Generator->ExecOp(o->SetFunc, o->Name, 1);
        break;
    }
    case RVars: Error(13); break;
    case LocFuncCall:
        if (o->fVarAdr == 0) { Error(11); return; }
        GetSym();
        if (sym() != Becomes) { Error(9); return; }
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
    default: Error(11); break;
    }
}

void TSeqParser::Assignment(TParseObj* o)
{
    GetSym();
    VarTypes target = o->Type;
    bool element = false;
    if (o->Type == vtArray) {
        if (sym() != LBrackets) { Error(44); return; }
        Indices(o);
        if (ErrorCount) return;
        target = o->arType;
        element = true;
    }
    if (sym() != Becomes) { Error(9); return; }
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
        if (Expression() != vtBool && !ErrorCount) Error(17);
        if (ErrorCount) return;
        Generator->LineOp(line);
        const int jc = Generator->CodeAdr();
        Generator->CondJmpOp(0);
        if (sym() != ThenSym) { Error(26); return; }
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
            if (sym() != EndSym) { Error(15); return; }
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
    if (Expression() != vtBool && !ErrorCount) Error(17);
    if (ErrorCount) return;
    const int exit = Generator->CodeAdr();
    Generator->CondJmpOp(0);
    if (sym() != DoSym) { Error(6); return; }
    GetSym();
    StatSeq();
    if (ErrorCount) return;
    if (sym() != EndSym) { Error(15); return; }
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
    if (sym() != UntSym) { Error(16); return; }
    GetSym();
    if (Expression() != vtBool && !ErrorCount) Error(17);
    if (ErrorCount) return;
    Generator->LineOp(line);
    Generator->CondJmpOp(top);
}

void TSeqParser::ForStatement()
{
    GetSym();
    if (sym() != Ident) { Error(17); return; }
    const int i = Lookup(0);
    if (i < 0) { Error(1); return; }
    TParseObj* v = ObjList[i].get();
    if (!IsVarClass(v->obClass) || v->Type != vtInt) { Error(17); return; }
    GetSym();
    if (sym() != Becomes) { Error(9); return; }
    GetSym();
    if (Expression() != vtInt && !ErrorCount) Error(17);
    if (ErrorCount) return;
    StoreScalar(v);
    if (sym() != ToSym) { Error(49); return; }
    GetSym();
    if (Expression() != vtInt && !ErrorCount) Error(17);
    if (ErrorCount) return;
    const int top = Generator->CodeAdr();
    Generator->IntOp(CopyOp);
    LoadScalar(v);
    Generator->IntOp(GEqOp);
    const int exit = Generator->CodeAdr();
    Generator->CondJmpOp(0);
    if (sym() != DoSym) { Error(6); return; }
    GetSym();
    StatSeq();
    if (ErrorCount) return;
    if (sym() != EndSym) { Error(15); return; }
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
    if (sym() == eof) { Error(14); return; }
    if (sym() != EndSym) { Error(15); return; }
    GetSym();
    if (sym() != Semicolon) { Error(5); return; }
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
        if (i < 0) { Error(1); return; }
        sel = ObjList[i].get();
        if (!IsVarClass(sel->obClass) || sel->Type != vtInt) { Error(17); return; }
    } else {
        Error(17);
        return;
    }
    if (ErrorCount) return;
    GetSym();
    if (sym() != OfSym) { Error(17); return; }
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
            else { Error(12); return; }
            if (ErrorCount) return;
            if (sym() != EndSym) { Error(15); return; }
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
            Error(22);
            return;
        }
        const int skip = Generator->CodeAdr();
        Generator->CondJmpOp(0);
        if (sym() == Semicolon) GetSym();
        else if (sym() == BeginSym) CaseBlock();
        else { Error(12); return; }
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
    Error(17);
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
    if (l == vtBool && r == vtBool) Error(25);
    else if (l != r) Error(17);
    else if (l == vtInt) Generator->IntOp(op);
    else if (l == vtReal) Generator->DoubleOp(op);
    else if (l == vtStr) {
        if (op == EqlOp || op == NEqOp) Generator->StrOp(op);
        else Error(25);
    } else Error(17);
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
        else { Error(17); return vtNone; }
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
    if (l != r) { Error(17); return vtNone; }
    switch (l) {
    case vtReal:
        switch (op) {
        case Plus: Generator->DoubleOp(AddOp); break;
        case Minus: Generator->DoubleOp(SubOp); break;
        case MulSym: Generator->DoubleOp(MulOp); break;
        case DivSym: Generator->DoubleOp(DivOp); break;
        default: Error(27); return vtNone;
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
        default: Error(27); return vtNone;
        }
        return vtInt;
    case vtBool:
        if (op == AndSym) Generator->BoolOp(AndOp);
        else if (op == OrSym) Generator->BoolOp(OrOp);
        else { Error(27); return vtNone; }
        return vtBool;
    case vtStr:
        if (op != Plus) { Error(27); return vtNone; }
        Generator->StrOp(AddOp);
        return vtStr;
    default:
        Error(27);
        return vtNone;
    }
}

VarTypes TSeqParser::Factor()
{
    if (ErrorCount) return vtNone;
    Trace("factor");
    if (++FDepth > MaxNesting) {
        Error(3);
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
        if (sym() != RParen) { Error(32); break; }
        GetSym();
        break;
    case NotSym:
        GetSym();
        t = Factor();
        if (ErrorCount) break;
        if (t == vtInt) Generator->IntOp(NotOp);
        else if (t == vtBool) Generator->BoolOp(NotOp);
        else Error(17);
        break;
    case Ident: {
        const int i = Lookup(0);
        if (i < 0) { Error(1); break; }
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
        default: Error(17); break;
        }
        break;
    }
    default: Error(3); break;
    }
    --FDepth;
    return ErrorCount ? vtNone : t;
}

VarTypes TSeqParser::LoadVar(TParseObj* o)
{
    GetSym();
    if (o->Type == vtArray) {
        // a whole array has no value of its own
        if (sym() != LBrackets) { Error(44); return vtNone; }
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
            else if (sym() == RBrackets) { Error(50); return; }
            else { Error(45); return; }
        }
        if (sym() != IntNum && sym() != Ident) { Error(17); return; }
        const int before = Generator->CodeAdr();
        if (Expression() != vtInt && !ErrorCount) Error(17);
        if (ErrorCount) return;
        // a constant index is checked against the bounds now
        if (Generator->CodeAdr() == before + 1 && Code->Code[before].Kind == IntLit) {
            const int v = Code->Code[before].A;
            if (v < s.Bounds[d][0] || v > s.Bounds[d][1]) { Error(48); return; }
        }
    }
    if (sym() != RBrackets) { Error(45); return; }
    GetSym();
}

void TSeqParser::CallArgs(TParseObj* o)
{
    const QByteArray& p = o->parStr;
    if (p.isEmpty()) return;
    for (char c : p)
        if (LetterType(c) == vtNone) { Error(24); return; }
    if (sym() != LParen) { Error(18); return; }
    for (int i = 0; i < p.size(); ++i) {
        GetSym();
        const char c = p[i];
        if (c >= 'A' && c <= 'Z') ConvertTo(Expression(), LetterType(c));
        else RefArgument(LetterType(c));
        if (ErrorCount) return;
        if (i < p.size() - 1 && sym() != Comma) { Error(18); return; }
    }
    if (sym() != RParen) { Error(32); return; }
    GetSym();
}

void TSeqParser::RefArgument(VarTypes T)
{
    if (sym() != Ident) { Error(100); return; }
    const int i = Lookup(0);
    if (i < 0) { Error(1); return; }
    TParseObj* o = ObjList[i].get();
    if (!IsVarClass(o->obClass)) { Error(100); return; }
    GetSym();
    if (o->Type == vtArray) {
        if (sym() != LBrackets) { Error(17); return; }
        Indices(o);
        if (ErrorCount) return;
        if (o->arType != T) { Error(17); return; }
        Generator->ArrayOp(o->vAdr, o->obClass == VarObject ? arAdrGlobal : arAdrLocal, o->ArSpecs);
        return;
    }
    if (o->Type != T) { Error(17); return; }
    switch (o->obClass) {
    case VarObject: Generator->AdrToStackOp(o->vAdr, true); break;
    case LocConstObj: Generator->AdrToStackOp(o->vAdr, false); break;
    case LocVarObj: Generator->StLoadOp(o->vAdr, SizeOfAdr); break;
    default: break;
    }
}

// ---- compiled files -------------------------------------------------------

int TSeqParser::StoreCode(const QString& fName)
{
    QByteArray out = HeaderBytes(Header);
    const uint16_t count = Code ? Code->LastAdr : 0;
    out.append(reinterpret_cast<const char*>(&count), 2);
    for (int n = 0; n < count; ++n) {
        const InstrType& i = Code->Code[n];
        uint8_t r[SizeOfInstrRecord] = {};
        r[0] = i.Kind;
        switch (i.Kind) {
        case DoubleLit: std::memcpy(r + 8, &i.X, 8); break;
        case BoolLit: case DoubleOper: case IntOper: case BoolOper: case StrOper: r[1] = i.Op; break;
        case StrLit: PutStr(r + 1, Code->Str(i), MaxStrLen); break;
        case ArrOper: Put32(r + 4, i.A); Put32(r + 12, i.C); break;
        case Exec: Put32(r + 4, i.A ? 1 : 0); Put32(r + 8, i.B); break;
        default: Put32(r + 4, i.A); Put32(r + 8, i.B); break;
        }
        out.append(reinterpret_cast<const char*>(r), SizeOfInstrRecord);
        if (i.Kind == StrLit) {
            const QByteArray& s = Code->Str(i);
            out.append(static_cast<char>(s.size()));
            out.append(s);
        } else if (i.Kind == ArrOper) {
            uint8_t sp[SizeOfArraySpecs];
            PutSpecs(sp, Code->Spec(i));
            out.append(reinterpret_cast<const char*>(sp), SizeOfArraySpecs);
        }
    }
    if (!platform::WriteFileAtomic(fName, out)) return QFileInfo(fName).absoluteDir().exists() ? 5 : 3;
    return 0;
}

int TSeqParser::LoadCode(const QString& fName, int ACodeSize)
{
    if (Busy()) return -1;
    Code = std::make_shared<TSeqCode>(ACodeSize);
    Generator = std::make_unique<TSeqGenerator>(Code, Scanner.get());
    if (FCodeMemo) Generator->SetMemo(FCodeMemo);
    auto fail = [&](int e) {
        Code->Clear();
        Error(e);
        return e;
    };
    QFile f(fName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return fail(103);
    // a code file holds at most ACodeSize records of 264 + 256 bytes
    const qint64 limit = SizeOfHeader + 2 + qint64(ACodeSize) * (SizeOfInstrRecord + 256 + SizeOfArraySpecs);
    if (f.size() > limit) return fail(104);
    const QByteArray data = f.readAll();
    THeader h;
    if (data.size() < SizeOfHeader) return fail(14);
    if (!ReadHeader(data, h) || h.Version != Header.Version) return fail(42);
    Header.Name = h.Name;
    if (data.size() < SizeOfHeader + 2) return fail(14);
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const int size = data.size();
    int pos = SizeOfHeader;
    const int count = p[pos] | (p[pos + 1] << 8);
    pos += 2;
    if (count >= Code->MaxCode) return fail(104);
    const int fill = Scanner ? Scanner->idPos : 0;
    for (int n = 0; n < count; ++n) {
        if (size - pos < SizeOfInstrRecord) return fail(14);
        const uint8_t* r = p + pos;
        pos += SizeOfInstrRecord;
        InstrType i;
        i.Kind = r[0];
        if (i.Kind >= FctTypeCount) return fail(104);
        switch (i.Kind) {
        case DoubleLit: std::memcpy(&i.X, r + 8, 8); break;
        case BoolLit: case DoubleOper: case IntOper: case BoolOper: case StrOper: i.Op = r[1]; break;
        case StrLit: {
            if (size - pos < 1 || size - pos < 1 + p[pos]) return fail(14);
            const int len = p[pos];
            i.Ref = Code->AddString(QByteArray(reinterpret_cast<const char*>(p + pos + 1), len));
            pos += 1 + len;
            break;
        }
        case ArrOper: {
            i.A = Get32(r + 4);
            i.C = Get32(r + 12);
            if (size - pos < SizeOfArraySpecs) return fail(14);
            const TArraySpecs s = GetSpecs(p + pos);
            pos += SizeOfArraySpecs;
            if (!ValidSpecs(s)) return fail(104);
            i.Ref = Code->AddSpecs(s);
            break;
        }
        case Exec: {
            i.A = Get32(r + 4) ? 1 : 0;
            i.B = Get32(r + 8);
            FuncType fn;
            if (i.B == -1) fn = InitFunc;
            else if (i.B == -2) fn = ExitFunc;
            else {
                const TParseObj* o = nullptr;
                if (i.B >= 0 && i.B < fill)
                    for (const auto& e : ObjList)
                        if (e->Name == i.B) { o = e.get(); break; }
                if (!o) return fail(104);
                switch (o->obClass) {
                case RWVars: fn = i.A ? o->SetFunc : o->GetFunc; break;
                case RVars: fn = o->GetFunc; break;
                case FarProcCall: case FarFuncCall: fn = o->ExecFunc; break;
                default: break;
                }
                if (!fn) return fail(104);
            }
            i.Ref = Code->AddRoutine(fn);
            break;
        }
        default: i.A = Get32(r + 4); i.B = Get32(r + 8); break;
        }
        Code->Code[n] = i;
        Code->LastAdr = static_cast<uint16_t>(n + 1);
    }
    if (!ValidateCode(count)) return fail(104);
    // script procedures named in the definition file must start inside the code
    for (const auto& e : ObjList)
        if ((e->obClass == LocProcCall || e->obClass == LocFuncCall) && (e->lJmpAdr < 0 || e->lJmpAdr >= count))
            return fail(104);
    if (Generator->Memo())
        for (int n = 0; n < count; ++n)
            Generator->Memo()->Add(TSeqGenerator::ListingLine(*Code, n, Scanner.get()));
    return 0;
}

bool TSeqParser::ValidateCode(int count)
{
    const int stack = StackSize > 0 ? StackSize : 0xFFFF;
    auto inStack = [&](int adr, int len) { return adr >= 0 && len >= 0 && adr <= stack - len; };
    auto frameRel = [&](int adr) { return adr >= -stack && adr <= stack; };
    for (int n = 0; n < count; ++n) {
        const InstrType& i = Code->Code[n];
        switch (i.Kind) {
        case BoolLit: if (i.Op > 1) return false; break;
        case DoubleOper:
            if (i.Op > EqlOp || i.Op == ModOp) return false;
            break;
        case IntOper: if (i.Op >= OperationCount) return false; break;
        case BoolOper: if (i.Op != AndOp && i.Op != OrOp && i.Op != NotOp) return false; break;
        case StrOper: if (i.Op != AddOp && i.Op != EqlOp && i.Op != NEqOp) return false; break;
        case Allocate: case Deallocate: if (!inStack(0, i.A)) return false; break;
        case Load: case Store: if (!ValidSize(i.B) || !inStack(i.A, i.B)) return false; break;
        case StackLoad: case StackStore: case fcDataToStack: case fcDataFromStack:
            if (!ValidSize(i.B) || !frameRel(i.A)) return false;
            break;
        case ArrOper: {
            const TArraySpecs& s = Code->Spec(i);
            const int total = s.ElementCount() * s.ElSize;
            switch (i.A) {
            case arLoadGlobal: case arStoreGlobal: case arAdrGlobal: if (!inStack(i.C, total)) return false; break;
            case arLoadLocal: case arStoreLocal: case arAdrLocal: if (!frameRel(i.C)) return false; break;
            default: return false;
            }
            break;
        }
        case SetStack: if ((i.A != 0 && i.A != 1) || !frameRel(i.B)) return false; break;
        case JmpC: case JmpA: case Call: if (i.A < 0 || i.A >= count) return false; break;
        case AbsAdrToStack: if (!frameRel(i.A)) return false; break;
        case AdrToStack: if (!inStack(i.A, 0) || i.A >= stack) return false; break;
        default: break;
        }
    }
    return true;
}

int TSeqParser::StoreDefinition(const QString& fName)
{
    if (ObjList.empty() || !Scanner) return 0;
    QByteArray out = HeaderBytes(Header);
    out.append(reinterpret_cast<const char*>(Scanner->buf.data()), TSeqScanner::BufSize);
    const int32_t fill = Scanner->idPos;
    out.append(reinterpret_cast<const char*>(&fill), 4);
    for (const auto& o : ObjList) {
        uint8_t e[4 + 1 + SizeOfClassData];
        Put32(e, o->Name);
        e[4] = o->obClass;
        o->ToBytes(e + 5);
        out.append(reinterpret_cast<const char*>(e), sizeof e);
    }
    return platform::WriteFileAtomic(fName, out) ? 0 : -3;
}

uint8_t TSeqParser::LoadDefinition(const QString& fName, bool CheckVersion)
{
    if (!Scanner || !ResetParser()) return static_cast<uint8_t>(-3);
    QFile f(fName);
    if (!f.open(QIODevice::ReadOnly)) return static_cast<uint8_t>(-3);
    constexpr int entrySize = 4 + 1 + SizeOfClassData;
    const qint64 limit = SizeOfHeader + TSeqScanner::BufSize + 4 + qint64(TSeqScanner::BufSize) * entrySize;
    auto refuse = [&] {
        ResetParser();
        Error(104);
        return static_cast<uint8_t>(-3);
    };
    if (f.size() > limit) return refuse();
    const QByteArray data = f.readAll();
    THeader h;
    if (!ReadHeader(data, h)) return refuse();
    if (CheckVersion && h.Version != Header.Version) {
        Error(42);
        return static_cast<uint8_t>(-2);
    }
    if (data.size() < SizeOfHeader + TSeqScanner::BufSize + 4) return refuse();
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const uint8_t* b = p + SizeOfHeader;
    const int32_t fill = Get32(b + TSeqScanner::BufSize);
    const int keyEnd = Scanner->idPos;   // the keywords entered by Reset
    if (fill < keyEnd || fill > TSeqScanner::BufSize || std::memcmp(b, Scanner->buf.data(), keyEnd) != 0)
        return refuse();
    std::vector<std::unique_ptr<TParseObj>> list;
    int pos = SizeOfHeader + TSeqScanner::BufSize + 4;
    while (data.size() - pos >= entrySize) {
        const uint8_t* e = p + pos;
        pos += entrySize;
        auto o = std::make_unique<TParseObj>();
        o->Name = Get32(e);
        if (e[4] >= ObjectClassCount) return refuse();
        o->obClass = static_cast<ObjectClass>(e[4]);
        if (o->Name < keyEnd || o->Name >= fill || o->Name + 1 + b[o->Name] > fill) return refuse();
        uint8_t cls[SizeOfClassData];
        std::memcpy(cls, e + 5, SizeOfClassData);
        std::memset(cls, 0, 12);   // routine references have no meaning in the file
        if ((o->obClass == FarProcCall || o->obClass == FarFuncCall || o->obClass == LocProcCall
             || o->obClass == LocFuncCall) && cls[4] > MaxParams)
            return refuse();
        if (o->obClass == SConst && cls[0] > MaxStrConst) return refuse();
        o->FromBytes(cls);
        list.push_back(std::move(o));
    }
    Header.Name = h.Name;
    if (!CheckVersion) Header.Version = h.Version;
    std::memcpy(Scanner->buf.data(), b, TSeqScanner::BufSize);
    Scanner->idPos = fill;
    ObjList = std::move(list);
    return 0;
}

} // namespace jx::sequence
