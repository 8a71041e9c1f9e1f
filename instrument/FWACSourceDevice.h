#pragma once
// The PC itself as calibration source on the IEEE 1394 bus.
#include "instrument/FWDevice.h"
#include "instrument/FWIso.h"

#include <cstdint>
#include <memory>

namespace jx::instrument {

// The PC itself as calibration source: the command-register writes of the
// source protocol drive a TFWIsoTalker.
class TFWACSourceDevice : public TFWDevice {
public:
    explicit TFWACSourceDevice(TFWBus* Bus = TFWBus::Bus());
    ~TFWACSourceDevice() override;

    uint32_t AsyncWriteCmd(uint32_t aCmd, uint32_t aValue, uint32_t Delay = 0) override;
    uint32_t AsyncReadCSR(uint32_t aCmd, uint32_t& aValue) override;
    void ProcessMessage(uint32_t MsgCmd, intptr_t WParam, intptr_t LParam) override;
    void Start() override { AsyncWriteCmd(4, 1, 0); }
    void Stop() override { AsyncWriteCmd(4, 0, 0); }
    bool IsRunning() override;
    void SetAmplitude(uint32_t Value);
    void SetFrequency(double F);
    uint32_t Amplitude() const { return FAmplitude; }
    double Frequency() const { return FFrequency; }
    double VoltageEff() const;
    void SetVoltageEff(double U);
    int Channel() const { return FChannel; }
    TFWIsoTalker* Talker() const { return FTalker.get(); }
    TFWIsoTalker* IsoTalkerThread() const { return FTalker.get(); }

private:
    std::unique_ptr<TFWIsoTalker> FTalker;
    uint32_t FAmplitude = 0;
    double FFrequency = 50.0;
    int FChannel = 2;
    uint32_t FLastTalkerStamp = 0;
};

} // namespace jx::instrument
