#pragma once
// The instrument data module outside simulation with the LAN unit, inside
// network namespaces: the program's side at 192.168.0.44 creates its device,
// identifies and starts the emulated unit at 192.168.0.80, and drives the
// manual clock while the captured blocks come in.
#include "instrument/ETHDevice.h"
#include "tests/instrument/InstrumentFixture.h"
#include "tests/support/NetNsFixture.h"
#include "tests/support/NetNsPair.h"
#include "tests/support/UnitEmulator.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace jx::instrument::test {

using namespace jx::testsupport;

class TETHNetNsFixture : public jx::instrument::test::TInstrumentFixture {
protected:
    void SetUp() override
    {
        JX_CREATE_NETNS_OR_SKIP(Ns);
        TInstrumentFixture::SetUp();
        TETHDevice::InstallAsLANDevice();
    }
    void TearDown() override
    {
        // The module and its device go while the thread is still in the namespace.
        if (Global)
            TNetNsPair::RunHere(Ns.PcNs, [&] { Release(); });
        TFWGlobal::SetLANDeviceFactory(nullptr);
        TInstrumentFixture::TearDown();
    }
    // Lets the manual clock run while blocks come in, until ADone holds.
    bool RunUntil(const std::function<bool()>& ADone, int ASeconds = 60)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
        while (std::chrono::steady_clock::now() < end) {
            if (ADone())
                return true;
            Clock.Advance(250); // blocks are taken at most every 500 ms
            jx::instrument::test::ProcessPosted();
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
    std::unique_ptr<TUnitEmulator> StartUnit(const TUnitCircuit& ACircuit)
    {
        TUnitEmulatorConfig c;
        c.BindAddress = "192.168.0.80";
        c.CommandPort = 23;
        auto emu = std::make_unique<TUnitEmulator>(c);
        emu->SetCircuit(ACircuit);
        emu->SetFrameLimit(0);
        bool started = false;
        Ns.RunInUnit([&] { started = emu->Start(); });
        EXPECT_TRUE(started) << emu->Error();
        return started ? std::move(emu) : nullptr;
    }
    // Creates the module (in the computer's namespace) and runs the handshake;
    // True once the start-up has ended.
    bool StartUp(TETHDevice*& ADev, const QStringList& AArgs = {"/6145"})
    {
        TFWGlobal& g = Create(AArgs);
        ADev = dynamic_cast<TETHDevice*>(g.Device());
        if (!ADev)
            return false;
        ADev->Timer()->stop();
        ADev->OnTimer();
        Clock.Advance(5001);
        ADev->OnTimer();
        ADev->OnTimer();
        TETHDevice* dev = ADev;
        return RunUntil([&] { return dev->StartupState() == 0 && dev->CalibrationDone(); });
    }
    // High voltage on at AVolts (50 Hz), waiting until the regulator holds it.
    bool SwitchOn(TUnitEmulator& AEmu, double AVolts)
    {
        TFWGlobal& g = *Global;
        g.SetRegVoltPPart(0.5); // the factor of the delivered configuration
        g.SetACSourceFrequency(50);
        g.SetACVoltage(AVolts, true);
        const size_t from = AEmu.Lines().size();
        g.SetHVOn();
        // The unit logs a line before it acts on it.
        if (!AEmu.WaitForLine("HVON 1", 5000, from) || !WaitStill([&] { return AEmu.State().HVOn; }))
            return false;
        return RunUntil([&] { return std::abs(Served(jx::signal::rlUEff) - AVolts) < AVolts * 1e-3; }, 120);
    }
    // Waits for ABlocks more complete blocks.
    bool WaitBlocks(TETHDevice* ADev, uint32_t ABlocks)
    {
        const uint32_t blocks0 = ADev->Passed() / 153;
        return RunUntil([&] { return ADev->Passed() / 153 >= blocks0 + ABlocks; });
    }
    static bool HasLineSince(const TUnitEmulator& AEmu, const std::string& ALine, size_t AFrom)
    {
        const std::vector<std::string> lines = AEmu.Lines();
        for (size_t i = AFrom; i < lines.size(); ++i)
            if (lines[i] == ALine)
                return true;
        return false;
    }
    static TUnitCircuit OneNanoFarad()
    {
        TUnitCircuit circuit;
        circuit.Cn = 1.2345e-10; // the program's default standard capacitor
        circuit.Cx = 1e-9;
        circuit.TanDelta = 0.002;
        return circuit;
    }
    TNetNsPair Ns;
};

} // namespace jx::instrument::test
