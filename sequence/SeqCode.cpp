#include "sequence/SeqCode.h"

namespace jx::sequence {

TSeqCode::TSeqCode(int AMaxCode) : MaxCode(AMaxCode < 1 ? 1 : AMaxCode), Code(MaxCode) {}

int TSeqCode::AddString(const QByteArray& S)
{
    Strings.push_back(S.left(MaxStrLen));
    return static_cast<int>(Strings.size()) - 1;
}

int TSeqCode::AddSpecs(const TArraySpecs& S)
{
    Specs.push_back(S);
    return static_cast<int>(Specs.size()) - 1;
}

int TSeqCode::AddRoutine(const FuncType& F)
{
    Routines.push_back(F);
    return static_cast<int>(Routines.size()) - 1;
}

void TSeqCode::Clear()
{
    LastAdr = 0;
    Strings.clear();
    Specs.clear();
    Routines.clear();
}

} // namespace jx::sequence
