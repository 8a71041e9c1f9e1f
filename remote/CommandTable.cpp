/*
 * Makes the nodes of a command tree and links siblings through Next, in row order. A row's levels
 * are found or added first, then its argument is made and passed into its header, which is
 * appended to the last level's chain. Chain heads come by reference, so the first node of an empty
 * chain becomes its head.
 */
#include "remote/CommandTable.h"

namespace jx::remote::detail {

TCommandBase* FindOrAddLevel(TCommandBase*& Head, TCommandBase* Parent, const QByteArray& Ident)
{
    TCommandBase* Last = nullptr;
    for (TCommandBase* N = Head; N; N = N->Next) {
        // Idents are compared byte for byte, marks included: "REFV~oltage~" and "REFV" become two
        // levels. An argument node is never taken as a level.
        if (N->Ident == Ident && !N->IsArgument())
            return N;
        Last = N;
    }
    TCommandBase* L = NewCommand(smAlways, Ident, 0, nullptr, nullptr, nullptr);
    L->Owner = Parent;
    (Last ? Last->Next : Head) = L;
    return L;
}

void AppendChain(TCommandBase*& Head, TCommandBase* AParent, TCommandBase* ANode)
{
    TCommandBase** Tail = &Head;
    while (*Tail)
        Tail = &(*Tail)->Next;
    *Tail = ANode;
    // Starts at ANode, not at Head, so nodes already in the chain keep their owner.
    for (TCommandBase* N = ANode; N; N = N->Next)
        N->Owner = AParent;
}

TEnumLabel* NewLabels(std::span<const TLabelSpec> ALabels)
{
    TEnumLabel* First = nullptr;
    // Each new label goes in front of those made before, so walking backwards keeps the order of
    // the specs; an empty span gives null.
    for (auto It = ALabels.rbegin(); It != ALabels.rend(); ++It)
        First = NewEnumLabel(It->Label, It->Value, First);
    return First;
}

TCommandBase* NewArgumentNode(TArgKind AKind, uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t AId,
                              std::span<const TLabelSpec> ALabels, int32_t AMin, int32_t AMax, TCmd488ExecProc AExec)
{
    switch (AKind) {
    case TArgKind::None: return nullptr;
    case TArgKind::Plain: return NewArgument(AAnswerOptions, AExecOptions, AId, nullptr, std::move(AExec));
    case TArgKind::Real: return NewRealArg(AAnswerOptions, AExecOptions, AId, nullptr, std::move(AExec));
    case TArgKind::Int: return NewLIntArg(AAnswerOptions, AExecOptions, AId, nullptr, AMax, AMin, std::move(AExec));
    case TArgKind::Byte: return NewByteArg(AAnswerOptions, AExecOptions, AId, nullptr, std::move(AExec));
    case TArgKind::Enum:
        return NewEnumArg(AAnswerOptions, AExecOptions, AId, nullptr, NewLabels(ALabels), std::move(AExec));
    case TArgKind::String: return NewStringArg(AAnswerOptions, AExecOptions, AId, nullptr, std::move(AExec));
    }
    return nullptr;
}

TCommandBase* NewHeaderNode(uint16_t AOptions, const QByteArray& AIdent, int32_t AId, TCommandBase* AArg,
                            TCmd488ExecProc AExec)
{
    return NewCommand(AOptions, AIdent, AId, nullptr, AArg, std::move(AExec));
}

} // namespace jx::remote::detail
