// The LAN unit live, inside network namespaces: the device at 192.168.0.44
// captures through libpcap the blocks that the emulator at 192.168.0.80
// streams, while a foreign sender on the same segment is ignored.
#include "instrument/ETHDevice.h"
#include "tests/support/NetNsFixture.h"
#include "tests/support/UnitEmulator.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace jx::instrument;
using namespace jx::testsupport;

namespace {

// The fixture gives the unit's side a second address, so one test can run the real stream and a
// competing sender on the same segment.
class ETHDeviceNetNsTest : public NetNsFixture {
protected:
    ETHDeviceNetNsTest() { Ns.ExtraUnitAddrs = {"192.168.0.99/24"}; }
};

// Sends 1028-byte datagrams that look like frames from another address.
void ForeignFrames(std::atomic<bool>& AStop)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    ::inet_pton(AF_INET, "192.168.0.99", &src.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(23451);
    ::inet_pton(AF_INET, "192.168.0.44", &dst.sin_addr);
    // Size and destination port are those of a real frame, so neither can be the reason for its
    // rejection.
    uint8_t frame[1028] = {};
    // Bytes 1 to 3 carry the number with the high byte first: 5000 is 0x1388, sent as 00 13 88.
    for (uint32_t seq = 5000; !AStop; ++seq) {
        frame[1] = uint8_t(seq >> 16);
        frame[2] = uint8_t(seq >> 8);
        frame[3] = uint8_t(seq);
        ::sendto(fd, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&dst), sizeof dst);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ::close(fd);
}

} // namespace

TEST_F(ETHDeviceNetNsTest, LiveCaptureOfBlocksFromTheUnit)
{
    TUnitEmulatorConfig c;
    c.BindAddress = "192.168.0.80";
    c.CommandPort = 23;
    TUnitEmulator emu(c);
    TUnitCircuit circuit;
    circuit.MainsVoltage = 0.5;
    emu.SetCircuit(circuit);
    // Six blocks of 153 frames, 918 in all; the test waits for only two of them.
    emu.SetFrameLimit(153 * 6);
    // A socket belongs to the namespace it is created in, so the emulator has to start inside the
    // unit's.
    ASSERT_TRUE(Ns.RunInUnit([&] { ASSERT_TRUE(emu.Start()) << emu.Error(); }));
    std::atomic<bool> stopForeign{false};
    std::thread foreign = TNetNsPair::StartIn(Ns.UnitNs, [&] { ForeignFrames(stopForeign); });

    TETHDevice dev; // the default addresses are the instrument network's
    dev.Timer()->stop();
    std::mutex m;
    std::condition_variable cv;
    int blocks = 0;
    dev.OnFWNotify = [&](jx::platform::TMessage& M) {
        if (M.Msg != jx::WM_CH_FAST_RAW_DATA)
            return;
        // The waiting code below reads the same counter, so it changes only under the mutex.
        std::lock_guard<std::mutex> l(m);
        ++blocks;
        cv.notify_all();
    };
    jx::signal::TChannelDataArray ext;
    // A failed ASSERT inside the lambda leaves only the lambda, so the code below it still runs.
    const bool ran = Ns.RunInPc([&] {
        dev.Open();
        ASSERT_TRUE(dev.LanDevice()->Present()) << "no connection to the unit";
        ASSERT_TRUE(dev.CheckConnection());
        dev.StartMeasurement();
        ASSERT_TRUE(dev.PCap()->IsOpen()) << dev.PCap()->MonitorPCap()->LastError().toStdString();
        {
            std::unique_lock<std::mutex> l(m);
            // The predicate also counts blocks that were complete before the wait began.
            ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(30), [&] { return blocks >= 2; }));
        }
        dev.UpdateStatus();
        EXPECT_TRUE(dev.IsPowerOk());
        dev.StopMeasurement();
        dev.RawData()->Lock();
        dev.ExtractData(ext);
        dev.RawData()->Signal();
        dev.Close();
    });
    // Stop and join come before the next ASSERT: returning with the thread still joinable would
    // terminate the program.
    stopForeign = true;
    foreign.join();
    ASSERT_TRUE(ran);
    EXPECT_EQ(dev.Failed(), 0u); // no foreign frame slipped into the numbering
    // Two blocks of 153 frames make 306.
    EXPECT_GE(dev.Passed(), 306u);
    ASSERT_TRUE(ext[2]);
    // One block holds 153 frames of 64 values per channel, 9792 in all.
    EXPECT_EQ(ext[2]->NrOfValids, 9792);
    EXPECT_GT(ext[2]->Max, 1000000); // the mains channel's 0.5 V
    // The line may still be on its way, so the emulator stops only after this wait.
    EXPECT_TRUE(emu.WaitForLine("UDP 0", 5000));
    emu.Stop();
}
