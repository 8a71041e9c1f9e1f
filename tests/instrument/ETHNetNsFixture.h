#pragma once
// The instrument data module outside simulation with the LAN unit, inside
// network namespaces: the program's side at 192.168.0.44 creates its device,
// identifies and starts the emulated unit at 192.168.0.80, and drives the
// manual clock while the captured blocks come in.
#include "instrument/ETHDevice.h"
#include "tests/instrument/InstrumentFixture.h"
#include "tests/support/LanUnitSession.h"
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
        Devices = TETHDevice::LANDeviceFactory();
    }
    void TearDown() override
    {
        // The module and its device go while the thread is still in the namespace.
        if (Global)
            TNetNsPair::RunHere(Ns.PcNs, [&] { Release(); });
        TInstrumentFixture::TearDown();
    }
    // Lets the manual clock run while blocks come in, until ADone holds.
    bool RunUntil(const std::function<bool()>& ADone, int ASeconds = 60) const
    {
        return Session.RunUntil(ADone, ASeconds);
    }
    static bool WaitStill(const std::function<bool()>& ADone, int AMs = 5000)
    {
        return TLanUnitSession::WaitStill(ADone, AMs);
    }
    // The emulated unit at its real address with the given circuit.
    std::unique_ptr<TUnitEmulator> StartUnit(const TUnitCircuit& ACircuit)
    {
        return TLanUnitSession::StartUnit(Ns, ACircuit);
    }
    // Creates the module (in the computer's namespace) and runs the handshake;
    // True once the start-up has ended.
    bool StartUp(TETHDevice*& ADev, const QStringList& AArgs = {"/6145"})
    {
        TFWGlobal& g = Create(AArgs);
        ADev = dynamic_cast<TETHDevice*>(g.Device());
        return Session.Handshake(ADev);
    }
    // High voltage on at AVolts (50 Hz), waiting until the regulator holds it.
    bool SwitchOn(TUnitEmulator& AEmu, double AVolts) { return Session.SwitchOn(*Global, AEmu, AVolts); }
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
    TLanUnitSession Session{Clock, [] { jx::instrument::test::ProcessPosted(); }};
};

} // namespace jx::instrument::test
