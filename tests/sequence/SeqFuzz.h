#pragma once
// Fuzz bodies for the compiler and the code loader. Compiled code is run for
// a bounded number of steps with harmless host routines only (no files).
#include "sequence/SeqInterpreter.h"
#include "sequence/SeqParser.h"

#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace jx::sequence::fuzz {

inline void EnterFuzzHost(TSeqParser& p, bool link)
{
    const FuncType popS = [](TSeqInterpreter* ip) { ip->StrFromStack(); };
    const FuncType popI = [](TSeqInterpreter* ip) { ip->IntFromStack(); };
    const FuncType refS = [](TSeqInterpreter* ip) { TStackVar v = ip->PStrStackVar(); v.SetStr(v.GetStr() + "x"); ip->BoolToStack(true); };
    const FuncType getI = [](TSeqInterpreter* ip) { ip->IntToStack(1); };
    p.SetInitFunc([](TSeqInterpreter*) {});
    p.SetExitFunc([](TSeqInterpreter*) {});
    if (link) {
        p.Link("Out", popS);
        p.Link("OutI", popI);
        p.Link("Poke", refS);
        p.Link("RW", popI, getI);
        return;
    }
    p.CreatCallFuncObj("Out", "S", popS);
    p.CreatCallFuncObj("OutI", "I", popI);
    p.CreatFuncReturnObj("Poke", "s", vtBool, refS);
    p.CreatRWVarObj("RW", vtInt, popI, getI);
    p.CreateIntConst("K", 3);
}

inline void RunBounded(TSeqInterpreter& ip, int steps)
{
    ip.SetState(stReady);
    ip.StartInterpret();
    for (int n = 0; n < steps && ip.IsRunning(); n += 1000) ip.RunSteps(1000);
    ip.Break();
}

inline int FuzzSeqCompiler(const uint8_t* data, size_t size)
{
    TSeqParser p("JXSeq 1.0", false);
    p.Scanner->Quite = false;
    p.InitParser(4096, 0x4FFF);
    p.Scanner->OpenSourceText(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    p.ResetParser();
    EnterFuzzHost(p, false);
    p.Parse();
    if (p.ErrorCount == 0) {
        TSeqInterpreter ip(0x4FFF, 4096, p.Code);
        RunBounded(ip, 20000);
    }
    return 0;
}

// The loader's inputs are the two files in a compact form, so that a whole pair fits
// the fuzzer's inputs (4096 bytes): the definition file without the unused tail of its
// identifier buffer (8192 bytes, nearly all zero), the code file with the first 16 bytes
// of each 264-byte record (the loader reads no more of it; the expansion fills the rest
// with zeros). A compact form cut short gives a file cut short, which the loader must
// refuse as well.
//
// Definition: header, 2 bytes little-endian length n, n bytes of the buffer, the rest
// (fill and entries) as in the file.
inline QByteArray ExpandDefinition(const QByteArray& c)
{
    if (c.size() < SizeOfHeader + 2) return c;
    const auto* p = reinterpret_cast<const uint8_t*>(c.constData());
    const int n = std::min<int>({p[SizeOfHeader] | (p[SizeOfHeader + 1] << 8), TSeqScanner::BufSize,
                                 int(c.size()) - SizeOfHeader - 2});
    QByteArray d = c.left(SizeOfHeader);
    d.append(c.mid(SizeOfHeader + 2, n));
    d.append(QByteArray(TSeqScanner::BufSize - n, '\0'));
    d.append(c.mid(SizeOfHeader + 2 + n));
    return d;
}

inline QByteArray CompactDefinition(const QByteArray& d)
{
    if (d.size() < SizeOfHeader + TSeqScanner::BufSize) return d;
    const QByteArray buf = d.mid(SizeOfHeader, TSeqScanner::BufSize);
    int n = TSeqScanner::BufSize;
    while (n > 0 && buf[n - 1] == 0) --n;
    const uint16_t len = uint16_t(n);
    return d.left(SizeOfHeader) + QByteArray(reinterpret_cast<const char*>(&len), 2) + buf.left(n)
           + d.mid(SizeOfHeader + TSeqScanner::BufSize);
}

// Code: header and count, then per record its first 16 bytes and what follows the record
// in the file (a string's length byte and text, an array's description).
constexpr int CompactRecord = 16;

inline int RecordTail(const QByteArray& b, qsizetype at, uint8_t kind)
{
    switch (FctOperands(kind)) {
    case foStr: return at < b.size() ? 1 + uint8_t(b[at]) : 0;
    case foArray: return SizeOfArraySpecs;
    default: return 0;
    }
}

inline QByteArray ExpandCode(const QByteArray& c)
{
    QByteArray d = c.left(SizeOfHeader + 2);
    for (qsizetype pos = d.size(); pos < c.size();) {
        const uint8_t kind = uint8_t(c[pos]);
        const QByteArray rec = c.mid(pos, CompactRecord);
        pos += rec.size();
        d.append(rec);
        if (rec.size() < CompactRecord) break;
        d.append(QByteArray(SizeOfInstrRecord - CompactRecord, '\0'));
        const int tail = RecordTail(c, pos, kind);
        d.append(c.mid(pos, tail));
        pos += tail;
    }
    return d;
}

inline QByteArray CompactCode(const QByteArray& d)
{
    QByteArray c = d.left(SizeOfHeader + 2);
    qsizetype pos = c.size();
    for (; pos + SizeOfInstrRecord <= d.size();) {
        const uint8_t kind = uint8_t(d[pos]);
        c.append(d.mid(pos, CompactRecord));
        pos += SizeOfInstrRecord;
        const int tail = RecordTail(d, pos, kind);
        c.append(d.mid(pos, tail));
        pos += tail;
    }
    return c + d.mid(pos);
}

// An input of the loader from the two files: 4 bytes little-endian length of the compact
// definition, the compact definition, the compact code.
inline QByteArray LoaderInput(const QByteArray& def, const QByteArray& cod)
{
    const QByteArray d = CompactDefinition(def);
    const uint32_t n = uint32_t(d.size());
    return QByteArray(reinterpret_cast<const char*>(&n), 4) + d + CompactCode(cod);
}

inline int FuzzSeqLoader(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    uint32_t defLen = 0;
    std::memcpy(&defLen, data, 4);
    defLen = std::min<uint32_t>(defLen, static_cast<uint32_t>(size - 4));
    const char* in = reinterpret_cast<const char*>(data + 4);
    const QByteArray def = ExpandDefinition(QByteArray::fromRawData(in, qsizetype(defLen)));
    const QByteArray cod = ExpandCode(QByteArray::fromRawData(in + defLen, qsizetype(size - 4 - defLen)));
    // The store that InitParser makes is replaced by the one the code loads into: one
    // record is enough here (a store of 4096 records is 128 KB, which the address checker
    // maps and unmaps for every allocation).
    TSeqParser p("JXSeq 1.0", false);
    p.InitParser(1, 0x4FFF);
    p.LoadDefinitionFromBytes(def, true);
    EnterFuzzHost(p, true);
    if (p.LoadCodeFromBytes(cod, 4096) == 0 && p.ErrorCount == 0) {
        TSeqInterpreter ip(0x4FFF, 4096, p.Code);
        RunBounded(ip, 20000);
        // A script routine may loop for ever; the run processes events every few
        // thousand instructions (and on every wait), so a timer due at once breaks
        // it there, like the operator's stop would: each routine runs a bounded
        // number of instructions whatever the input.
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [&ip] { ip.Break(); });
        for (const auto& o : p.ObjList)
            if (o->obClass == LocProcCall && !ip.IsBusy()) {
                stop.start(0);
                ip.ExecLocProc(o->lJmpAdr);
            }
    }
    return 0;
}

} // namespace jx::sequence::fuzz
