#pragma once
// A session with the emulated LAN unit as the data module runs it outside
// simulation, for the namespace tests of the data module and of the whole
// program: the emulator at the unit's real address in its namespace, the
// start-up handshake on the manual clock, high voltage on until the regulator
// holds it. The caller says how its posted messages are delivered (APump).
#include "instrument/ETHDevice.h"
#include "instrument/FWGlobal.h"
#include "instrument/ValueCatalogue.h"
#include "platform/Clock.h"
#include "signal/MeasValues.h"
#include "tests/support/NetNsPair.h"
#include "tests/support/UnitEmulator.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include <QString>

#include <gtest/gtest.h>

namespace jx::testsupport {

class TLanUnitSession {
public:
    TLanUnitSession(jx::platform::TManualClock& AClock, std::function<void()> APump)
        : FClock(AClock), FPump(std::move(APump))
    {
    }

    // Lets the manual clock run while blocks come in, until ADone holds.
    bool RunUntil(const std::function<bool()>& ADone, int ASeconds = 60) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
        while (std::chrono::steady_clock::now() < end) {
            if (ADone())
                return true;
            FClock.Advance(250); // blocks are taken at most every 500 ms
            FPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ADone();
    }

    // Waits in real time, the manual clock standing, until ADone holds: for what
    // the unit takes from lines already sent.
    static bool WaitStill(const std::function<bool()>& ADone, int AMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
        while (!ADone() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ADone();
    }

    // The emulated unit at its real address with the given circuit, started in
    // the unit's namespace; streams without a frame limit.
    static std::unique_ptr<TUnitEmulator> StartUnit(TNetNsPair& ANs, const TUnitCircuit& ACircuit)
    {
        TUnitEmulatorConfig c;
        c.BindAddress = "192.168.0.80";
        c.CommandPort = 23;
        auto emu = std::make_unique<TUnitEmulator>(c);
        emu->SetCircuit(ACircuit);
        emu->SetFrameLimit(0);
        bool started = false;
        ANs.RunInUnit([&] { started = emu->Start(); });
        EXPECT_TRUE(started) << emu->Error();
        return started ? std::move(emu) : nullptr;
    }

    // The start-up handshake with the unit; True once it has ended.
    bool Handshake(jx::instrument::TETHDevice* ADev) const
    {
        if (!ADev)
            return false;
        ADev->Timer()->stop();
        ADev->OnTimer();
        FClock.Advance(5001);
        ADev->OnTimer(); // the identification starts
        ADev->Timer()->stop(); // the next tick is ours, after its outcome
        if (!Identified(ADev))
            return false;
        ADev->OnTimer();
        return RunUntil([&] { return ADev->StartupState() == 0 && ADev->CalibrationDone(); });
    }

    // Serves posted events, the manual clock standing, until the identification
    // the device timer started has ended; True when it found the unit.
    bool Identified(jx::instrument::TETHDevice* ADev, int AMs = 10000) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
        while (ADev->Identifying() && std::chrono::steady_clock::now() < end) {
            FPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FPump();
        return !ADev->Identifying() && ADev->StartupState() == 2;
    }

    // High voltage on at AVolts (50 Hz), waiting until the regulator holds it.
    bool SwitchOn(jx::instrument::TFWGlobal& AFW, TUnitEmulator& AEmu, double AVolts) const
    {
        AFW.Source().SetRegVoltPPart(0.5); // the factor of the delivered configuration
        AFW.Source().SetACSourceFrequency(50);
        AFW.Source().SetACVoltage(AVolts, true);
        const size_t from = AEmu.Lines().size();
        AFW.SetHVOn();
        // The unit logs a line before it acts on it.
        if (!AEmu.WaitForLine("HVON 1", 5000, from) || !WaitStill([&] { return AEmu.State().HVOn; }))
            return false;
        const auto U = [&] {
            QString Caption;
            int Font = 0, Inv = 0;
            return AFW.Catalogue().DisplayValue(Caption, jx::signal::rlUEff, Font, Inv);
        };
        return RunUntil([&] { return std::abs(U() - AVolts) < AVolts * 1e-3; }, 120);
    }

private:
    jx::platform::TManualClock& FClock;
    std::function<void()> FPump;
};

} // namespace jx::testsupport
