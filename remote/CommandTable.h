#pragma once
// Command tables: one row per command, from which the command tree is
// built. A row names the header path ("ACS~ource~:REFV~oltage~": levels
// separated by ':', the optional part of a level between '~' marks), the
// command id, the kind of its argument with range or labels, the state
// options of header and argument, and the handler. Rows with a common
// level prefix share its nodes; the tree keeps the order of the rows.
#include "remote/CommandIds.h"
#include "remote/Cmd488Interpreter.h"

#include <QByteArrayList>
#include <cstdint>
#include <span>
#include <vector>

namespace jx::remote {

// State options of the rows, named by what they allow.
enum : uint16_t {
    soNone = 0,
    soQuery = smQueryRemote | smQueryLocal,          // queried in both states
    soSetRemote = smSetRemote,                       // set in the remote state only
    soSet = smSetRemote | smSetLocal,                // set in both states
    soQuerySetRemote = soQuery | soSetRemote,        // both, and in the settings string
    soAlways = smAlways,
};

enum class TArgKind : uint8_t {
    None,   // the header acts itself
    Plain,  // an argument that only calls the handler (the handler answers)
    Real,   // a real number
    Int,    // a whole number in [Min, Max]
    Byte,   // a whole number in [0, 255]
    Enum,   // one of the labels
    String, // a quoted text
};

struct TLabelSpec {
    const char* Label;
    uint16_t Value;
};

template <class TOwner>
struct TCmdRow {
    using THandler = void (TOwner::*)(TCommandBase* pCmd, bool IsAnswer);

    const char* Header;
    TCmdId Id;
    uint16_t HeaderOptions; // execution options of the last header level
    TArgKind Kind;
    uint16_t AnswerOptions = 0; // of the argument
    uint16_t ExecOptions = 0;   // of the argument
    THandler Handler = nullptr;
    std::span<const TLabelSpec> Labels = {};
    int32_t Min = 0, Max = 0;
    // The header itself calls the handler too (a command that acts without
    // its argument, as the remote enable does).
    bool HeaderActs = false;
};

namespace detail {

// Finds the level Ident below Parent (the top level when Parent is null)
// in the chain at Head, or appends it.
TCommandBase* FindOrAddLevel(TCommandBase*& Head, TCommandBase* Parent, const QByteArray& Ident);
// Appends ANode (with its following siblings) at the end of the chain at
// Head; each gets AParent as its owner.
void AppendChain(TCommandBase*& Head, TCommandBase* AParent, TCommandBase* ANode);
TEnumLabel* NewLabels(std::span<const TLabelSpec> ALabels);
TCommandBase* NewArgumentNode(TArgKind AKind, uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t AId,
                              std::span<const TLabelSpec> ALabels, int32_t AMin, int32_t AMax, TCmd488ExecProc AExec);
TCommandBase* NewHeaderNode(uint16_t AOptions, const QByteArray& AIdent, int32_t AId, TCommandBase* AArg,
                            TCmd488ExecProc AExec);

} // namespace detail

// Builds the tree of the row groups (in order) with ANext appended at the
// top level. AMakeExec turns a row's handler into the node handler.
template <class TOwner>
using TCmdGroups = std::vector<std::span<const TCmdRow<TOwner>>>;

template <class TOwner, class TMakeExec>
TCommandBase* BuildCommandTree(const TCmdGroups<TOwner>& AGroups, TCommandBase* ANext, TMakeExec AMakeExec)
{
    TCommandBase* Head = nullptr;
    for (const auto& Group : AGroups)
        for (const TCmdRow<TOwner>& R : Group) {
            const QByteArray Path(R.Header);
            const QList<QByteArray> Levels = Path.split(':');
            TCommandBase* Parent = nullptr;
            TCommandBase** Chain = &Head;
            for (qsizetype i = 0; i + 1 < Levels.size(); ++i) {
                Parent = detail::FindOrAddLevel(*Chain, Parent, Levels[i]);
                Chain = &Parent->SubCmd;
            }
            const int32_t Id = int32_t(R.Id);
            TCmd488ExecProc Exec = R.Handler ? AMakeExec(R.Handler) : TCmd488ExecProc();
            TCommandBase* Arg = R.Kind == TArgKind::None
                                    ? nullptr
                                    : detail::NewArgumentNode(R.Kind, R.AnswerOptions, R.ExecOptions, Id, R.Labels,
                                                              R.Min, R.Max, Exec);
            const bool Acts = R.Kind == TArgKind::None || R.HeaderActs;
            TCommandBase* H =
                detail::NewHeaderNode(R.HeaderOptions, Levels.last(), Acts ? Id : 0, Arg, Acts ? Exec : nullptr);
            detail::AppendChain(*Chain, Parent, H);
        }
    if (ANext)
        detail::AppendChain(Head, nullptr, ANext);
    return Head;
}

} // namespace jx::remote
