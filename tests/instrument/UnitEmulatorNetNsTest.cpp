// The emulator as the real unit inside network namespaces: 192.168.0.80,
// command port 23, sample stream to port 23451 of the computer at 192.168.0.44.
#include "tests/support/NetNsFixture.h"
#include "tests/support/UnitEmulator.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace jx::testsupport;

TEST_F(NetNsFixture, EmulatorServesAsTheUnitAtItsFixedAddress)
{
    TUnitEmulatorConfig c;
    c.BindAddress = "192.168.0.80";
    c.CommandPort = 23;
    TUnitEmulator emu(c);
    // Its sockets belong to the namespace in which they are made.
    ASSERT_TRUE(Ns.RunInUnit([&] { ASSERT_TRUE(emu.Start()) << emu.Error(); }));
    emu.SetFrameLimit(20);
    bool ran = Ns.RunInPc([&] {
        const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(23451);
        ::inet_pton(AF_INET, "192.168.0.44", &sa.sin_addr);
        ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);

        const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in unit{};
        unit.sin_family = AF_INET;
        unit.sin_port = htons(23);
        ::inet_pton(AF_INET, "192.168.0.80", &unit.sin_addr);
        ASSERT_EQ(::connect(tcp, reinterpret_cast<sockaddr*>(&unit), sizeof unit), 0);
        const std::string q = "*IDN?\r\nUDP 1\r\n";
        ASSERT_EQ(::send(tcp, q.data(), q.size(), MSG_NOSIGNAL), ssize_t(q.size()));
        std::string answer;
        while (answer.find("\r\n") == std::string::npos) {
            pollfd p{tcp, POLLIN, 0};
            ASSERT_GT(::poll(&p, 1, 5000), 0);
            char b[256];
            const ssize_t n = ::recv(tcp, b, sizeof b, 0);
            ASSERT_GT(n, 0);
            answer.append(b, size_t(n));
        }
        EXPECT_NE(answer.find("Zavra"), std::string::npos);
        for (uint32_t i = 1; i <= 20; ++i) {
            pollfd p{udp, POLLIN, 0};
            ASSERT_GT(::poll(&p, 1, 5000), 0);
            uint8_t buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            ASSERT_EQ(n, 1028);
            EXPECT_EQ(uint32_t(buf[1]) << 16 | uint32_t(buf[2]) << 8 | buf[3], i);
            char text[INET_ADDRSTRLEN];
            EXPECT_STREQ(::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text), "192.168.0.80");
        }
        ::close(tcp);
        ::close(udp);
    });
    ASSERT_TRUE(ran);
    emu.Stop();
}
