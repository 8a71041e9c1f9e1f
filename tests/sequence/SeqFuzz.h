#pragma once
// Fuzz bodies for the compiler and the code loader. Compiled code is run for
// a bounded number of steps with harmless host routines only (no files).
#include "sequence/SeqInterpreter.h"
#include "sequence/SeqParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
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

// Input: 4 bytes little-endian length of the definition file, its bytes,
// then the code file.
inline int FuzzSeqLoader(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    uint32_t defLen = 0;
    std::memcpy(&defLen, data, 4);
    defLen = std::min<uint32_t>(defLen, static_cast<uint32_t>(size - 4));
    static QTemporaryDir dir;
    const QString def = dir.filePath("f.def"), cod = dir.filePath("f.cod");
    {
        QFile f(def);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data + 4), defLen);
        QFile c(cod);
        if (!c.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        c.write(reinterpret_cast<const char*>(data + 4 + defLen), static_cast<qint64>(size - 4 - defLen));
    }
    TSeqParser p("JXSeq 1.0", false);
    p.InitParser(4096, 0x4FFF);
    p.LoadDefinition(def, true);
    EnterFuzzHost(p, true);
    if (p.LoadCode(cod, 4096) == 0 && p.ErrorCount == 0) {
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
