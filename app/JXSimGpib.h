#pragma once
// The GPIB stand-in of a simulated run: a simulated board with a Datron 4700
// model at address 3, installed process-wide for as long as the object lives.
// While the data module calibrates with the outside calibrator, the model's
// AC current and frequency (output on) flow through both inputs.
#include "platform/GpibBoard.h"
#include "platform/GpibSim.h"

namespace jx::instrument { class TFWGlobal; }

namespace jx::app {

class TJXSimGpib {
public:
    static constexpr int DatronAddress = 3;

    explicit TJXSimGpib(jx::instrument::TFWGlobal& AFW);
    ~TJXSimGpib();
    TJXSimGpib(const TJXSimGpib&) = delete;
    TJXSimGpib& operator=(const TJXSimGpib&) = delete;

    jx::platform::TSimGpibBoard Board;
    jx::platform::TSimDatron4700 Datron;

    // The current the model drives now: false when its output is off or not an AC current.
    static bool DrivenCurrent(const jx::platform::TSimDatron4700& D, double& ACurrent, double& AFrequency);

private:
    jx::instrument::TFWGlobal& FW;
    jx::platform::IGpibBoard* FOld = nullptr;
};

} // namespace jx::app
