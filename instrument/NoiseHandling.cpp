#include "instrument/NoiseHandling.h"

#include <cmath>

namespace jx::instrument {

namespace {
constexpr double c5Deg = 0.0872664626;
constexpr double c22_5Deg = 0.3926990817;

bool Within(double v, double Limit) { return v >= -Limit && v <= Limit; }
} // namespace

TNoiseMethodChoice ChooseNoiseMethod(const TNoiseMethodInput& In)
{
    TNoiseMethodChoice C;
    C.MinMaxDetection = In.MinMaxDetection;
    C.MixedPhiSensor = In.MixedPhiSensor;
    const bool MinMax5 = In.MinMaxCount > 0 && Within(In.MinMaxMax, c5Deg) && Within(In.MinMaxMin, c5Deg);
    if (std::fabs(In.NoiseFreq) <= 1e-12) {
        C.MinMaxDetection = C.MixedPhiSensor = false;
    } else if (In.Delta < In.MinDeltaFreq && MinMax5) {
        if (In.VoltageWithin10) {
            C.MinMaxDetection = true;
            C.MixedPhiSensor = false;
        }
    } else if (In.Delta > 20) {
        C.MinMaxDetection = C.MixedPhiSensor = false;
    } else if (In.Delta >= 2.75) {
        C.Filter = TNoiseFilterChoice::Filter1Hz;
        C.MinMaxDetection = false;
        C.MixedPhiSensor = true;
    } else {
        C.Filter = TNoiseFilterChoice::Filter0_153Hz;
        if (In.VoltageStabilized && !In.ExtAveraging && C.MinMaxDetection && !In.NoSignalCx && In.MinMaxCount > 0) {
            if (Within(In.MinMaxMax, c22_5Deg) && Within(In.MinMaxMin, c22_5Deg)) {
                if (In.Delta < In.MinDeltaFreq && MinMax5) {
                    C.MinMaxDetection = true;
                    C.MixedPhiSensor = false;
                } else {
                    C.MinMaxDetection = false;
                    C.MixedPhiSensor = true;
                }
            } else if (!In.DiscardAccuracyMsg)
                C.PostAccuracyMessage = true;
        } else if (!In.VoltageStabilized && In.VoltageWithin10 && In.Delta < In.MinDeltaFreq) {
            C.MinMaxDetection = true;
            C.MixedPhiSensor = false;
        }
    }
    return C;
}

} // namespace jx::instrument
