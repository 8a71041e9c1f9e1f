#pragma once
// A server with the common commands and a small instrument-like tree, run
// line by line without an interface: the answers, the lines the server sends
// itself and the handler calls are recorded.
#include "remote/Parser488.h"

#include <QByteArray>
#include <QList>
#include <mutex>
#include <vector>

namespace jx::remote::test {

struct THandlerCall {
    int32_t Id;
    bool IsAnswer;
    QByteArray Value;
};

class TParserFixture {
public:
    TParserFixture()
    {
        P.OnBuildCommandTree = [this](TParser488* S, TCommandBase*& Tree) {
            Tree = S->NewCommonCommands(S->NewDebugCommands(nullptr, BuildTree()));
        };
        P.OnLineSent = [this](const QByteArray& L) {
            std::lock_guard<std::mutex> G(Lock);
            Sent.append(L);
        };
    }

    QByteArray Run(const QByteArray& Line)
    {
        {
            std::lock_guard<std::mutex> G(Lock);
            Sent.clear();
        }
        Calls.clear();
        return P.ExecuteLine(Line);
    }

    uint16_t Reg(TRegisterId R) { return P.Registers().GetRegister(R); }
    void EnterRemote() { P.SetRemoteControlled(true); }

    TParser488 P;
    std::vector<THandlerCall> Calls;
    QList<QByteArray> Sent;
    std::mutex Lock;
    QByteArray LongText = QByteArray(600, 'x');

private:
    TCommandBase* BuildTree()
    {
        auto H = [this](TCommandBase* C, int32_t& Id, bool IsAnswer) {
            QByteArray V;
            if (auto* E = dynamic_cast<TEnumWArg*>(C))
                V = QByteArray::number(E->GetValue());
            else if (auto* D = dynamic_cast<TDoubleArg*>(C))
                V = FormatArgNumber(D->GetValue());
            else if (auto* S = dynamic_cast<TStringArg*>(C))
                V = S->GetString();
            else if (auto* I = dynamic_cast<TLIntArg*>(C))
                V = QByteArray::number(I->GetValue());
            if (Id == 200 && IsAnswer)
                static_cast<TStringArg*>(C)->SetString(LongText);
            Calls.push_back({Id, IsAnswer, V});
            P.ReplySuccess(C, IsAnswer);
        };
        auto OnOff = [] { return NewEnumLabel("OFF", 0, NewEnumLabel("ON", 1, nullptr)); };
        TCommandBase* N = nullptr;
        N = NewCommand(0xFFFF, "CNT", 0, N, NewLIntArg(5, 10, 201, nullptr, 1000, 0, H), nullptr);
        N = NewCommand(0xFFFF, "REC~ord~", 120, N, nullptr, H);
        N = NewCommand(0xFFFF, "LONG", 0, N, NewStringArg(5, 0, 200, nullptr, H), nullptr);
        N = NewCommand(0xFFFF, "LOAD", 0, N, NewStringArg(0, 2, 117, nullptr, H), nullptr);
        N = NewCommand(0xFFFF, "INSUL~ation~", 0, N,
                       NewCommand(0xFFFF, "TYPE", 0, nullptr, NewStringArg(5, 2, 112, nullptr, H), nullptr), nullptr);
        N = NewCommand(0xFFFF, "HV", 0, N, NewEnumArg(5, 2, 101, nullptr, OnOff(), H), nullptr);
        TCommandBase* Acs = NewCommand(0xFFFF, "REFV~oltage~", 0, nullptr, NewRealArg(5, 2, 103, nullptr, H), nullptr);
        Acs = NewCommand(0xFFFF, "FR~e~Q~uency~", 0, Acs, NewRealArg(5, 2, 104, nullptr, H), nullptr);
        Acs = NewCommand(0xFFFF, "MODE", 0, Acs,
                         NewEnumArg(5, 2, 102, nullptr,
                                    NewEnumLabel("INT~ern~", 0, NewEnumLabel("EXT~ern~", 1, nullptr)), H),
                         nullptr);
        N = NewCommand(0xFFFF, "ACS~ource~", 0, N, Acs, nullptr);
        return N;
    }
};

} // namespace jx::remote::test
