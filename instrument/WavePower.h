#pragma once
// Power values of the time signals themselves, so that harmonics count: the voltage across the
// test object and the current through it are rebuilt sample by sample from the two input
// channels (shunts, measuring cables and standard capacitor modelled by second-order
// recursive filters), then integrated over whole periods into RMS values, real, apparent and
// reactive power, the true power factor and the dissipation factor derived from them.
#include <array>
#include <cstdint>
#include <memory>

#include "signal/CalcTypes.h"
#include "signal/ChannelData.h"
#include "signal/DoubleData.h"
#include "signal/JXResultsExt.h"
#include "signal/UIDoubleData.h"

namespace jx::instrument {

// Circuit of one block: shunts in circuit, cable models of both paths, the standard capacitor
// and the current per ADC unit of both inputs.
struct TWavePowerCircuit {
    double RN = 0, RX = 0;
    jx::signal::TCableParams CableN, CableX;
    double Cn = 0;
    double RefCurrentPerUnit = 1, TestCurrentPerUnit = 1;
};

// The three display channels built from the rebuilt signals (applied voltage, test current,
// test-object voltage).
using TLamdaChannels = std::array<std::unique_ptr<jx::signal::TChannelData>, 3>;

// Subtracts the trapezoid mean of the valid values (all but the last) and updates the
// minimum and maximum. N: samples of the evaluated periods (its fraction weights the last).
void RemoveSignalMean(jx::signal::TDoubleData& S, double N);

// RMS values and powers over the first ACount samples of u and i; reactive power, power
// factor and tan delta only when the apparent power allows them (else they keep their values).
void CalcLamdaPowers(const jx::signal::TDoubleData& u, const jx::signal::TDoubleData& i, int32_t ACount, double N,
                     jx::signal::RLamdaValues& L);

// Rebuilds the four time signals of the record and computes its Lamda values. Nothing is
// written when the record does not describe whole periods. Always False (the result is not
// used).
bool CalcLamdaSignals(jx::signal::TJXResultsExt& R, const jx::signal::TUIDoubleData& UIData,
                      const TWavePowerCircuit& C);

// Turns the rebuilt applied voltage, test current and test-object voltage into three integer
// display channels (made or grown as needed), scaled to three quarters of full scale.
void AddLamdaChannels(const jx::signal::TJXResultsExt& R, TLamdaChannels& AChannels, double ADCFullScale);

} // namespace jx::instrument
