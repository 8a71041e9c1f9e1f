#pragma once
// The program in simulation whose data module drives, for the test, a LAN
// unit device connected to the unit emulator on 127.0.0.1: the pages'
// device writes become command lines the emulator records.
#include "bus/NetWorkTools.h"
#include "instrument/ETHDevice.h"
#include "tests/app/AppFixture.h"
#include "tests/support/UnitEmulator.h"

#include <QByteArray>
#include <string>
#include <vector>

namespace jx::apptest {

class TUnitDeviceFixture : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        if (!jx::bus::PingHost("127.0.0.1", 2000))
            GTEST_SKIP() << "no ICMP echo allowed here (the device opens with a ping check)";
        Start({"/SIM", "/6145"});
        Emu.SetFrameLimit(1);
        ASSERT_TRUE(Emu.Start()) << Emu.Error();
        Dev.Timer()->stop(); // the status poll runs only when a test asks for it
        Dev.SetIPHostAddress("127.0.0.1");
        Dev.LanDevice()->SetPort(Emu.CommandPort());
        Dev.Open();
        ASSERT_TRUE(Dev.LanDevice()->Present());
        OldDevice = FW().Device();
        OldACSDevice = FW().ACSDevice();
        FW().SetDevices(&Dev, &Dev);
    }
    void TearDown() override
    {
        if (OldDevice) {
            FW().SetDevices(OldDevice, OldACSDevice);
        }
        TAppFixture::TearDown();
    }
    // The lines the emulator got since AFrom, once every earlier line is in
    // (the identification query is answered after them).
    std::vector<std::string> LinesSince(size_t AFrom)
    {
        QByteArray a;
        Dev.Channel()->Query("*IDN?", a);
        std::vector<std::string> l = Emu.Lines();
        l.erase(l.begin(), l.begin() + std::ptrdiff_t(std::min(AFrom, l.size())));
        if (!l.empty() && l.back() == "*IDN?")
            l.pop_back();
        return l;
    }

    // The number of lines once every line sent so far has arrived.
    size_t Mark()
    {
        QByteArray a;
        Dev.Channel()->Query("*IDN?", a);
        return Emu.Lines().size();
    }

    jx::testsupport::TUnitEmulator Emu;
    jx::instrument::TETHDevice Dev;
    jx::instrument::T61xxDeviceAbstract* OldDevice = nullptr;
    jx::instrument::T61xxDeviceAbstract* OldACSDevice = nullptr;
};

} // namespace jx::apptest
