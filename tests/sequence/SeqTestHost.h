#pragma once
// A small script host for the tests: a compiler with the built-in library and
// output routines (Out, OutI, OutR, OutB) that record what a script prints.
#include "sequence/SeqCodeCheck.h"
#include "sequence/SeqInterpreter.h"
#include "sequence/SeqLibrary.h"
#include "sequence/SeqParser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <climits>
#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QStringList& l, std::ostream* os) { *os << "[" << l.join("|").toStdString() << "]"; }

namespace jx::sequence::test {

class TSeqTestHost {
public:
    static constexpr const char* Version = "JXSeq 1.0";
    TSeqParser P {Version, false};
    TSeqInterpreter I {0x4FFF, 4096, nullptr};
    TSeqLibrary Lib;
    QStringList Out;
    QStringList Lines;   // numbers reported by OnNewLine
    int MathErrors = 0;
    QList<int> IOResults;
    int32_t RWValue = 0;   // the host variable RW; RO reads 77

    TSeqTestHost()
    {
        P.SetInterpreter(&I);
        Lib.MathErrorHook = [this](TSeqInterpreter*, const QByteArray&) { ++MathErrors; };
        Lib.IOHook = [this](TSeqInterpreter*, int res, const QByteArray&) { IOResults << res; return res; };
    }

    void EnterHost()
    {
        P.SetInitFunc([](TSeqInterpreter*) {});
        P.SetExitFunc([](TSeqInterpreter*) {});
        Lib.Register(P);
        P.CreatCallFuncObj("Out", "S", [this](TSeqInterpreter* ip) { Out << QString::fromLatin1(ip->StrFromStack()); });
        P.CreatCallFuncObj("OutI", "I", [this](TSeqInterpreter* ip) { Out << QString::number(ip->IntFromStack()); });
        P.CreatCallFuncObj("OutR", "R", [this](TSeqInterpreter* ip) { Out << QString::number(ip->DoubleFromStack(), 'g', 15); });
        P.CreatCallFuncObj("OutB", "B", [this](TSeqInterpreter* ip) { Out << (ip->BoolFromStack() ? "TRUE" : "FALSE"); });
        P.CreatRWVarObj("RW", vtInt, [this](TSeqInterpreter* ip) { RWValue = ip->IntFromStack(); },
                        [this](TSeqInterpreter* ip) { ip->IntToStack(RWValue); });
        P.CreatRVarObj("RO", vtInt, [](TSeqInterpreter* ip) { ip->IntToStack(77); });
    }

    void LinkHost()
    {
        P.SetInitFunc([](TSeqInterpreter*) {});
        P.SetExitFunc([](TSeqInterpreter*) {});
        Lib.Link(P);
        P.Link("Out", [this](TSeqInterpreter* ip) { Out << QString::fromLatin1(ip->StrFromStack()); });
        P.Link("OutI", [this](TSeqInterpreter* ip) { Out << QString::number(ip->IntFromStack()); });
        P.Link("OutR", [this](TSeqInterpreter* ip) { Out << QString::number(ip->DoubleFromStack(), 'g', 15); });
        P.Link("OutB", [this](TSeqInterpreter* ip) { Out << (ip->BoolFromStack() ? "TRUE" : "FALSE"); });
        P.Link("RW", [this](TSeqInterpreter* ip) { RWValue = ip->IntFromStack(); }, [this](TSeqInterpreter* ip) { ip->IntToStack(RWValue); });
        P.Link("RO", [](TSeqInterpreter* ip) { ip->IntToStack(77); });
    }

    // Compiles the source; the first error's code (0 when it compiled).
    std::function<void(TSeqParser&)> ExtraHost;

    int Compile(const QByteArray& Source, int CodeSize = 4096)
    {
        P.InitParser(CodeSize, 0x4FFF);
        P.Scanner->OpenSourceText(Source);
        P.ResetParser();
        EnterHost();
        if (ExtraHost) ExtraHost(P);
        P.Parse();
        P.Scanner->CloseSourceFile();
        I.SetCode(P.Code);
        if (!P.ErrorCount) {
            // every compiled program passes the checks of a loaded code file (on any data
            // stack: some tests compile storage beyond it on purpose)
            std::vector<int> entries;
            for (const auto& o : P.ObjList)
                if (o->obClass == LocProcCall || o->obClass == LocFuncCall) entries.push_back(o->lJmpAdr);
            EXPECT_TRUE(CheckCode(*P.Code, P.Code->LastAdr, INT_MAX, entries)) << Source.left(60).constData();
        }
        return P.ErrorCount ? (P.ErrorCode ? P.ErrorCode : -1) : 0;
    }

    QString Error() const { return P.ErrorMsg(); }

    // Runs the main program to its end in this thread; the final state.
    int Run(int MaxSteps = 50000000)
    {
        Out.clear();
        I.SetState(stReady);
        I.StartInterpret();
        long long n = 0;
        while (I.IsRunning() && n < MaxSteps) n += I.RunSteps(100000) + 1;
        return I.State();
    }

    // Compiles and runs; the output, or "ERR <code>" / "STATE <state>" lines.
    QStringList CompileRun(const QByteArray& Source)
    {
        const int e = Compile(Source);
        if (e) return {QString("ERR %1").arg(e)};
        const int st = Run();
        QStringList r = Out;
        if (st != stEnded) r << QString("STATE %1").arg(st);
        return r;
    }
};

// Wraps statements into a program.
inline QByteArray Prog(const QByteArray& Decls, const QByteArray& Body)
{
    return "PROGRAM T;\n" + Decls + "\nBEGIN\n" + Body + "\nEND.";
}

} // namespace jx::sequence::test
