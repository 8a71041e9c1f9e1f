#pragma once
// The checks a code store read from a file passes before it may run: every
// operand in its range, every jump and call target inside the code, and the
// exec-stack discipline of calls and returns along every path, so that the
// interpreter never meets an instruction it cannot execute within its stacks.
#include "sequence/SeqCode.h"

#include <vector>

namespace jx::sequence {

// True when the first Count instructions of ACode pass. AStackSize is the data
// stack the code runs on; AEntries are the entries of the script routines
// that the host may run on their own (ExecLocProc).
bool CheckCode(const TSeqCode& ACode, int Count, int AStackSize, const std::vector<int>& AEntries);

} // namespace jx::sequence
