#pragma once
// A pseudo-terminal pair in raw mode: the program opens the slave path as its
// serial port, the test plays the peer on the master side. With KeepSlaveOpen
// the test holds the slave open as well (until CloseSlave), so that what it
// writes before the program opens the port is kept for it.
#include <QByteArray>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace jx::testsupport {

class TPtyPair {
public:
    explicit TPtyPair(bool KeepSlaveOpen = false)
    {
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (::openpty(&FMaster, &FSlave, name, &raw, nullptr) == 0) {
            FSlavePath = name;
            if (!KeepSlaveOpen)
                CloseSlave(); // the program opens it by name
        }
    }
    ~TPtyPair()
    {
        CloseSlave();
        CloseMaster();
    }
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;
    bool IsValid() const { return FMaster >= 0 && !FSlavePath.isEmpty(); }
    QByteArray SlavePath() const { return FSlavePath; }
    int MasterFd() const { return FMaster; }
    // Writes what the line takes within Ms; returns the bytes written.
    qsizetype WriteSome(const QByteArray& AData, int Ms = 50)
    {
        pollfd p{FMaster, POLLOUT, 0};
        if (::poll(&p, 1, Ms) <= 0 || !(p.revents & POLLOUT))
            return 0;
        const ssize_t n = ::write(FMaster, AData.constData(), size_t(AData.size()));
        return n > 0 ? n : 0;
    }
    void Write(const QByteArray& AData) { [[maybe_unused]] ssize_t n = ::write(FMaster, AData.constData(), size_t(AData.size())); }
    // Reads what the program sent until Expected bytes came or Ms passed.
    QByteArray Read(int Expected, int Ms = 3000)
    {
        QByteArray out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        while (out.size() < Expected && std::chrono::steady_clock::now() < end) {
            pollfd p{FMaster, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[4096];
                ssize_t n = ::read(FMaster, buf, sizeof buf);
                if (n > 0)
                    out.append(buf, n);
            }
        }
        return out;
    }
    // Reads what the program sent until it ends with End or Ms passed.
    QByteArray ReadUntil(const QByteArray& End, int Ms = 3000)
    {
        QByteArray out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        while (!out.endsWith(End) && std::chrono::steady_clock::now() < end)
            out += Read(1, 50);
        return out;
    }
    void CloseSlave()
    {
        if (FSlave >= 0) {
            ::close(FSlave);
            FSlave = -1;
        }
    }
    void CloseMaster()
    {
        if (FMaster >= 0) {
            ::close(FMaster);
            FMaster = -1;
        }
    }

private:
    int FMaster = -1;
    int FSlave = -1;
    QByteArray FSlavePath;
};

} // namespace jx::testsupport
