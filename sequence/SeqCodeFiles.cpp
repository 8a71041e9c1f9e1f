// The compiled files of a script: the code file (".cod": a header, the
// instruction records with their strings and array descriptions) and the
// definition file (".def": the header and the symbol table), written and
// read back with every record checked, so that a damaged or foreign file is
// refused instead of run.
#include "sequence/SeqParser.h"

#include "platform/AtomicFile.h"
#include "sequence/SeqCodeCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace jx::sequence {

namespace {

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

QByteArray TSeqParser::GetDosPrgName(const QString& ADosName)
{
    QFile f(ADosName);
    if (!f.open(QIODevice::ReadOnly)) return {};
    THeader h;
    if (!ReadHeader(f.read(SizeOfHeader), h) || h.Version != Header.Version) return {};
    Header = h;
    return GetPrgName();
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
        switch (FctOperands(i.Kind)) {
        case foReal: std::memcpy(r + 8, &i.X, 8); break;
        case foBool: case foOper: r[1] = i.Op; break;
        case foStr: PutStr(r + 1, Code->Str(i), MaxStrLen); break;
        case foArray: Put32(r + 4, i.A); Put32(r + 12, i.C); break;
        case foExec: Put32(r + 4, i.A ? 1 : 0); Put32(r + 8, i.B); break;
        case foNone: case foInt: case foAdrSize: case foFrame: Put32(r + 4, i.A); Put32(r + 8, i.B); break;
        }
        out.append(reinterpret_cast<const char*>(r), SizeOfInstrRecord);
        if (FctOperands(i.Kind) == foStr) {
            const QByteArray& s = Code->Str(i);
            out.append(static_cast<char>(s.size()));
            out.append(s);
        } else if (FctOperands(i.Kind) == foArray) {
            uint8_t sp[SizeOfArraySpecs];
            PutSpecs(sp, Code->Spec(i));
            out.append(reinterpret_cast<const char*>(sp), SizeOfArraySpecs);
        }
    }
    if (!platform::WriteFileAtomic(fName, out)) return QFileInfo(fName).absoluteDir().exists() ? 5 : 3;
    return 0;
}

namespace {
// A code file holds at most ACodeSize records of 264 + 256 bytes.
qint64 CodeFileLimit(int ACodeSize)
{
    return SizeOfHeader + 2 + qint64(ACodeSize) * (SizeOfInstrRecord + 256 + SizeOfArraySpecs);
}
} // namespace

int TSeqParser::LoadCode(const QString& fName, int ACodeSize)
{
    if (Busy()) return -1;
    QFile f(fName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return RefuseCode(ACodeSize, seCodeFileMissing);
    if (f.size() > CodeFileLimit(ACodeSize)) return RefuseCode(ACodeSize, seLinkError);
    return LoadCodeFromBytes(f.readAll(), ACodeSize);
}

int TSeqParser::RefuseCode(int ACodeSize, int AError)
{
    Code = std::make_shared<TSeqCode>(ACodeSize);
    Generator = std::make_unique<TSeqGenerator>(Code, Scanner.get());
    if (FCodeMemo) Generator->SetMemo(FCodeMemo);
    Code->Clear();
    Error(AError);
    return AError;
}

int TSeqParser::LoadCodeFromBytes(const QByteArray& data, int ACodeSize)
{
    if (Busy()) return -1;
    if (data.size() > CodeFileLimit(ACodeSize)) return RefuseCode(ACodeSize, seLinkError);
    Code = std::make_shared<TSeqCode>(ACodeSize);
    Generator = std::make_unique<TSeqGenerator>(Code, Scanner.get());
    if (FCodeMemo) Generator->SetMemo(FCodeMemo);
    auto fail = [&](int e) {
        Code->Clear();
        Error(e);
        return e;
    };
    THeader h;
    if (data.size() < SizeOfHeader) return fail(seUnexpectedEnd);
    if (!ReadHeader(data, h) || h.Version != Header.Version) return fail(seVersionMismatch);
    Header.Name = h.Name;
    if (data.size() < SizeOfHeader + 2) return fail(seUnexpectedEnd);
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const int size = data.size();
    int pos = SizeOfHeader;
    const int count = p[pos] | (p[pos + 1] << 8);
    pos += 2;
    if (count >= Code->MaxCode) return fail(seLinkError);
    const int fill = Scanner ? Scanner->idPos : 0;
    for (int n = 0; n < count; ++n) {
        if (size - pos < SizeOfInstrRecord) return fail(seUnexpectedEnd);
        const uint8_t* r = p + pos;
        pos += SizeOfInstrRecord;
        InstrType i;
        i.Kind = r[0];
        if (i.Kind >= FctTypeCount) return fail(seLinkError);
        switch (FctOperands(i.Kind)) {
        case foReal: std::memcpy(&i.X, r + 8, 8); break;
        case foBool: case foOper: i.Op = r[1]; break;
        case foStr: {
            if (size - pos < 1 || size - pos < 1 + p[pos]) return fail(seUnexpectedEnd);
            const int len = p[pos];
            i.Ref = Code->AddString(QByteArray(reinterpret_cast<const char*>(p + pos + 1), len));
            pos += 1 + len;
            break;
        }
        case foArray: {
            i.A = Get32(r + 4);
            i.C = Get32(r + 12);
            if (size - pos < SizeOfArraySpecs) return fail(seUnexpectedEnd);
            const TArraySpecs s = GetSpecs(p + pos);
            pos += SizeOfArraySpecs;
            if (!ValidSpecs(s)) return fail(seLinkError);
            i.Ref = Code->AddSpecs(s);
            break;
        }
        case foExec: {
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
                if (!o) return fail(seLinkError);
                switch (o->obClass) {
                case RWVars: fn = i.A ? o->SetFunc : o->GetFunc; break;
                case RVars: fn = o->GetFunc; break;
                case FarProcCall: case FarFuncCall: fn = o->ExecFunc; break;
                default: break;
                }
                if (!fn) return fail(seLinkError);
            }
            i.Ref = Code->AddRoutine(fn);
            break;
        }
        case foNone: case foInt: case foAdrSize: case foFrame: i.A = Get32(r + 4); i.B = Get32(r + 8); break;
        }
        Code->Code[n] = i;
        Code->LastAdr = static_cast<uint16_t>(n + 1);
    }
    if (!ValidateCode(count)) return fail(seLinkError);
    if (Generator->Memo())
        for (int n = 0; n < count; ++n)
            Generator->Memo()->Add(TSeqGenerator::ListingLine(*Code, n, Scanner.get()));
    return 0;
}

bool TSeqParser::ValidateCode(int count)
{
    // the script routines named in the definition file may be run on their own
    std::vector<int> entries;
    for (const auto& e : ObjList)
        if (e->obClass == LocProcCall || e->obClass == LocFuncCall) entries.push_back(e->lJmpAdr);
    return CheckCode(*Code, count, StackSize, entries);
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

namespace {
constexpr int DefEntrySize = 4 + 1 + SizeOfClassData;
// A definition file: the header, the identifier buffer, its fill and one entry per identifier at most.
constexpr qint64 DefFileLimit = SizeOfHeader + TSeqScanner::BufSize + 4 + qint64(TSeqScanner::BufSize) * DefEntrySize;
} // namespace

uint8_t TSeqParser::LoadDefinition(const QString& fName, bool CheckVersion)
{
    if (!Scanner || !ResetParser()) return static_cast<uint8_t>(-3);
    QFile f(fName);
    if (!f.open(QIODevice::ReadOnly)) return static_cast<uint8_t>(-3);
    if (f.size() > DefFileLimit) {
        ResetParser();
        Error(seLinkError);
        return static_cast<uint8_t>(-3);
    }
    return LoadDefinitionFromBytes(f.readAll(), CheckVersion);
}

uint8_t TSeqParser::LoadDefinitionFromBytes(const QByteArray& data, bool CheckVersion)
{
    if (!Scanner || !ResetParser()) return static_cast<uint8_t>(-3);
    constexpr int entrySize = DefEntrySize;
    auto refuse = [&] {
        ResetParser();
        Error(seLinkError);
        return static_cast<uint8_t>(-3);
    };
    if (data.size() > DefFileLimit) return refuse();
    THeader h;
    if (!ReadHeader(data, h)) return refuse();
    if (CheckVersion && h.Version != Header.Version) {
        Error(seVersionMismatch);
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
