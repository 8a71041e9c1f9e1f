// The symbol table of the script compiler: names are looked up from the
// innermost scope outwards; the program enters its host routines, variables
// and constants before a compile and links their functions after a load.
#include "sequence/SeqParser.h"

namespace jx::sequence {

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
        Error(seAlreadyDefined);
        return false;
    }
    Pos = Scanner->idPos;
    if (!Scanner->KeepId()) {
        Error(seIdentifierTooLong);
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
        Error(seAlreadyDefined);
        return;
    }
    const int pos = Scanner->idPos;
    if (!Scanner->KeepId()) {
        Error(seIdentifierTooLong);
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
        Error(seLinkUnknownName);
        return;
    }
    TParseObj& o = *ObjList[i];
    switch (o.obClass) {
    case RWVars: o.SetFunc = std::move(First); o.GetFunc = std::move(Second); break;
    case RVars: o.GetFunc = std::move(First); break;
    case FarProcCall: case FarFuncCall: o.ExecFunc = std::move(First); break;
    default: Error(seLinkWrongClass); break;
    }
}

QByteArray TSeqParser::GetPrgName() const
{
    QByteArray n = Header.Name;
    n.replace('_', ' ');
    return n;
}

} // namespace jx::sequence
