#pragma once
// Tests and benchmarks only: the data module's three results records themselves, to set a
// record's fields before a step of the cycle or to read what the cycle left in them. The
// program reaches them only through the records' named operations (ResultsRecords.h).
#include <type_traits>

#include "instrument/FWGlobal.h"

namespace jx::instrument {

class TResultsRecordsTestSeam {
public:
    static jx::signal::TJXResultsExt* Working(const TFWGlobal& G) { return G.FRecords.FWorking.get(); }
    static jx::signal::TJXResultsExt* Mixed(const TFWGlobal& G) { return G.FRecords.FMixed.get(); }
    static jx::signal::TJXResultsExt* Reader(const TFWGlobal& G) { return G.FRecords.FReader.get(); }
    // Records of their own (a processing cycle on a fake host).
    static jx::signal::TJXResultsExt* Working(const TResultsRecords& R) { return R.FWorking.get(); }
    static jx::signal::TJXResultsExt* Mixed(const TResultsRecords& R) { return R.FMixed.get(); }
    static jx::signal::TJXResultsExt* Reader(const TResultsRecords& R) { return R.FReader.get(); }
};

namespace records_seam {
// The module, given as itself, a pointer or a smart pointer.
template <class P> const TFWGlobal& Module(const P& AModule)
{
    if constexpr (std::is_base_of_v<TFWGlobal, P>)
        return AModule;
    else
        return *AModule;
}
} // namespace records_seam

// The working record, the mixed-frequency record and the reader copy of a module.
template <class P> jx::signal::TJXResultsExt* WorkingRecordOf(const P& AModule)
{
    return TResultsRecordsTestSeam::Working(records_seam::Module(AModule));
}
template <class P> jx::signal::TJXResultsExt* MixedRecordOf(const P& AModule)
{
    return TResultsRecordsTestSeam::Mixed(records_seam::Module(AModule));
}
template <class P> jx::signal::TJXResultsExt* ReaderRecordOf(const P& AModule)
{
    return TResultsRecordsTestSeam::Reader(records_seam::Module(AModule));
}

} // namespace jx::instrument
