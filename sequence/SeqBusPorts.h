#pragma once
// The script's port routines on the bus interfaces: serial ports through
// TRS232Device, GPIB through the board-less TGpibDevice.
#include "sequence/SeqPorts.h"

namespace jx::sequence {

class TSeqBusPortFactory : public ISeqPortFactory {
public:
    std::unique_ptr<ISeqPort> CreateRS232(const TSeqRS232Settings& S) override;
    std::unique_ptr<ISeqPort> CreateGpib(const TSeqGpibSettings& S) override;
};

} // namespace jx::sequence
