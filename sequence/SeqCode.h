#pragma once
// The code store: a fixed number of instruction records, the count in use, and
// the side tables that hold string literals, array descriptions and routines.
#include "sequence/SeqTypes.h"

#include <QByteArray>
#include <vector>

namespace jx::sequence {

class TSeqCode {
public:
    explicit TSeqCode(int AMaxCode);

    int MaxCode = 0;
    std::vector<InstrType> Code;
    uint16_t LastAdr = 0;
    std::vector<QByteArray> Strings;
    std::vector<TArraySpecs> Specs;
    std::vector<FuncType> Routines;

    int Count() const { return LastAdr; }
    const QByteArray& Str(const InstrType& I) const { return Strings[I.Ref]; }
    const TArraySpecs& Spec(const InstrType& I) const { return Specs[I.Ref]; }
    int AddString(const QByteArray& S);
    int AddSpecs(const TArraySpecs& S);
    int AddRoutine(const FuncType& F);
    // Empties the store (no instructions, no side tables).
    void Clear();
};

} // namespace jx::sequence
