/*
 * Opens a termios serial line and moves bytes over it with non-blocking reads and writes, using
 * poll for the waits. Open turns a port number or name into a device path, applies the line
 * settings and derives the terminator that SendStr appends and the receive methods look for. The
 * send and receive methods hold FPortLock for their whole run and go through ReadByte or WriteAll,
 * which expect that lock to be held already. Close and the destructor raise FClosing before they
 * ask for the lock, so a long receive gives it up early. The table of port paths is shared by the
 * whole process and has a lock of its own.
 */
#include "bus/RS232Device.h"

#include "bus/SocketTools.h"
#include "platform/IniFile.h"

#include <QMap>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace jx::bus {

namespace {

std::mutex gPortMapLock;
// Built on first use, so it is ready even for a call made during static initialisation. The
// reference is only good under gPortMapLock, which each caller takes first.
QMap<int, QByteArray>& PortMap()
{
    static QMap<int, QByteArray> m;
    return m;
}

// An unlisted rate clears Ok and still yields B9600, so a caller that ignores Ok would run the
// line at 9600.
speed_t BaudConstant(uint32_t Baud, bool& Ok)
{
    Ok = true;
    switch (Baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: Ok = false; return B9600;
    }
}

// Anything but 5, 6 or 7 gives eight data bits.
tcflag_t SizeFlag(uint8_t Bits)
{
    switch (Bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}


} // namespace

TRS232Device::TRS232Device(QObject* AOwner) : TCommIFace(AOwner) {}

TRS232Device::~TRS232Device()
{
    BeginDestroy();
    // Raised before the lock is requested, so a receive that holds the lock stops after its
    // current byte wait.
    FClosing = true;
    std::lock_guard<std::mutex> l(FPortLock);
    // Users close the port first; a port left open is not leaked all the same.
    if (ComHandle >= 0) {
        ::close(ComHandle);
        ComHandle = -1;
    }
}

// An empty path removes the entry, which puts the port back on its default path.
void TRS232Device::SetComPortPath(int ComNumber, const QByteArray& Path)
{
    std::lock_guard<std::mutex> l(gPortMapLock);
    if (Path.isEmpty())
        PortMap().remove(ComNumber);
    else
        PortMap().insert(ComNumber, Path);
}

QByteArray TRS232Device::ComPortPath(int ComNumber)
{
    {
        std::lock_guard<std::mutex> l(gPortMapLock);
        auto it = PortMap().constFind(ComNumber);
        if (it != PortMap().constEnd())
            return it.value();
    }
    // Port numbers count from 1 and the kernel's names from 0: port 3 without an entry gives
    // /dev/ttyS2.
    return "/dev/ttyS" + QByteArray::number(ComNumber - 1);
}

void TRS232Device::ResetComPortPaths()
{
    std::lock_guard<std::mutex> l(gPortMapLock);
    PortMap().clear();
}

// " com4 " is trimmed, its "4" is parsed and port 4 is looked up. "COM0" or "COMx" has no valid
// number and comes back trimmed, as if it were a path.
QByteArray TRS232Device::ResolvePortName(const QByteArray& Name)
{
    const QByteArray n = Name.trimmed();
    if (n.size() > 3 && n.left(3).toUpper() == "COM") {
        bool ok = false;
        const int nr = n.mid(3).toInt(&ok);
        if (ok && nr >= 1)
            return ComPortPath(nr);
    }
    return n;
}

// Adds to the table without clearing it. A key whose number is not within 1 to 20, or whose path
// is blank, is skipped.
void TRS232Device::LoadComPortPaths(jx::platform::TCustomIniFile& IniFile)
{
    const QString Section = QStringLiteral("ComPorts");
    for (const QString& Key : IniFile.ReadSection(Section)) {
        if (!Key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int nr = Key.mid(3).toInt(&ok);
        const QByteArray Path = IniFile.ReadString(Section, Key, QString()).trimmed().toUtf8();
        if (ok && nr >= 1 && nr <= 20 && !Path.isEmpty())
            SetComPortPath(nr, Path);
    }
}

QByteArray TRS232Device::DevicePath() const
{
    if (!FDeviceName.isEmpty())
        return ResolvePortName(FDeviceName);
    // The enum starts at 0 for rsCOM1, while the table counts from 1.
    return ComPortPath(int(FComPort) + 1);
}

void TRS232Device::Open()
{
    std::lock_guard<std::mutex> l(FPortLock);
    Error(0);
    if (ComHandle >= 0) {
        ::close(ComHandle);
        ComHandle = -1;
    }
    const QByteArray path = DevicePath();
    // O_NONBLOCK keeps the open from waiting for a carrier and lets ReadByte and WriteAll bound
    // their waits with poll. O_NOCTTY keeps the line from becoming the process's controlling
    // terminal.
    int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    bool ok = fd >= 0;
    // Not shared: a second opener of the same port is refused by the kernel.
    if (ok && ::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY)
        ok = false;
    termios tio{};
    // Starting from the driver's current settings keeps the fields that MakeLineSettings leaves
    // alone. It also refuses a path that is no terminal.
    if (ok && ::tcgetattr(fd, &tio) != 0)
        ok = false;
    bool baudOk = true;
    // Checked here because MakeLineSettings drops the flag and would quietly use 9600.
    BaudConstant(FBaudRate, baudOk);
    if (ok && !baudOk)
        ok = false;
    if (ok) {
        MakeLineSettings(tio);
        if (::tcsetattr(fd, TCSANOW, &tio) != 0)
            ok = false;
    }
    if (!ok) {
        if (fd >= 0)
            ::close(fd);
        Error(ceComOpen);
        TCommIFace::Close();
    } else {
        // DTR and RTS on (ignored by devices without modem lines).
        int bits = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(fd, TIOCMBIS, &bits);
        // Stored only after every step has succeeded, so a failed Open leaves ComHandle at -1.
        ComHandle = fd;
        TCommIFace::Open();
    }
    // EOI is no signal of a serial line: EOI with LF ends no line here.
    EndOfSeq = FEOS == eosEOILF ? QByteArray() : TerminatorOf(FEOS);
}

void TRS232Device::MakeLineSettings(termios& tio) const
{
    bool baudOk = true;
    const speed_t speed = BaudConstant(FBaudRate, baudOk);
    // Raw line, no handshake, no parity check on input; the chosen protocol
    // is kept as a setting only.
    tio.c_iflag = IGNBRK;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    // CREAD enables the receiver; CLOCAL makes the line ignore carrier, so a three-wire cable
    // works.
    tio.c_cflag = CREAD | CLOCAL | SizeFlag(FDataBits);
    if (FStopBits != 1)
        tio.c_cflag |= CSTOPB;
    // PARENB alone means even parity; PARODD switches it to odd.
    if (FParity == rsEven)
        tio.c_cflag |= PARENB;
    else if (FParity == rsOdd)
        tio.c_cflag |= PARENB | PARODD;
    // With both at 0 a read returns at once, with 0 when nothing is waiting. ReadByte depends on
    // this.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
}

void TRS232Device::Close()
{
    FClosing = true;
    std::lock_guard<std::mutex> l(FPortLock);
    TCommIFace::Close();
    if (ComHandle >= 0) {
        ::close(ComHandle);
        ComHandle = -1;
    }
    // Cleared while the lock is still held; left set, it would end every receive after the next
    // Open.
    FClosing = false;
}

bool TRS232Device::ReadByte(char& Ch, int Ms)
{
    if (ComHandle < 0)
        return false;
    // One fixed deadline for all rounds: with Ms 500 and a signal after 200 ms, the next poll
    // waits 300 ms, not 500 again.
    const int64_t end = SteadyMs() + Ms;
    // A dead line (e.g. the peer of a pseudo-terminal went away): wait out
    // the time-out like a silent line would, so callers that poll do not spin.
    auto waitOut = [&] {
        const int64_t left = end - SteadyMs();
        if (left > 0)
            ::poll(nullptr, 0, int(left));
    };
    bool readable = false; // the last poll reported input
    for (;;) {
        // Read before polling, so a byte already waiting is returned even when Ms is 0.
        ssize_t n = ::read(ComHandle, &Ch, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            if (errno == EIO)
                waitOut();
            return false;
        }
        // A raw line without a minimum count reads 0 while nothing is
        // waiting: wait for input. 0 although poll reported input is an end
        // of file.
        if (n == 0 && readable) {
            waitOut();
            return false;
        }
        const int64_t left = end - SteadyMs();
        if (left <= 0)
            return false;
        pollfd p{ComHandle, POLLIN, 0};
        int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno != EINTR)
            return false;
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL)))
            return false;
        // A hang-up with input still pending falls through, so the last bytes are read before the
        // line counts as dead.
        if (r > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) {
            waitOut();
            return false;
        }
        readable = r > 0 && (p.revents & POLLIN);
    }
}

bool TRS232Device::WriteAll(const char* Data, size_t Len)
{
    if (ComHandle < 0)
        return false;
    // Enough time for the bytes at the line's rate, and at least TimeOut.
    const int64_t lineMs = FBaudRate ? int64_t(Len) * 11 * 1000 / FBaudRate : 0;
    // Eleven bits are reckoned per byte: 1000 bytes at 9600 baud add 1145 ms, so with a TimeOut of
    // 500 the limit is 1000 + 1145 = 2145 ms.
    const int64_t end = SteadyMs() + std::max<int64_t>(FTimeOut, 1000) + lineMs;
    size_t done = 0;
    while (done < Len) {
        ssize_t n = ::write(ComHandle, Data + done, Len - done);
        if (n > 0) {
            // The driver may take only part of the data; the next write goes on from there.
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const int64_t left = end - SteadyMs();
        if (left <= 0)
            return false;
        pollfd p{ComHandle, POLLOUT, 0};
        int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno != EINTR)
            return false;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
    return true;
}

void TRS232Device::SendStr(const QByteArray& AString)
{
    std::lock_guard<std::mutex> l(FPortLock);
    ErrorCode = 0;
    const QByteArray line = AString + EndOfSeq;
    if (ComHandle >= 0 && !WriteAll(line.constData(), size_t(line.size())))
        Error(ceTimeOut);
    // The base gets the line with its terminator, whether or not the write succeeded.
    TCommIFace::SendStr(line);
}

// TimeOut applies to each byte, not to the line, so a slow but steady sender can keep this call
// going far longer.
void TRS232Device::ReceiveStr(QByteArray& AString)
{
    std::lock_guard<std::mutex> l(FPortLock);
    Error(0);
    AString.clear();
    if (ComHandle < 0) {
        Error(ceTimeOut); // a closed port never answers
    } else {
        TLineState state = lsOpen;
        char ch = 0;
        // NUL bytes are dropped; nothing, or no terminator, in time is a time-out.
        while (state == lsOpen && !FClosing && ReadByte(ch, FTimeOut))
            state = AddToLine(AString, &ch, ch != 0 ? 1 : 0, EndOfSeq);
        Error(LineError(state));
    }
    TCommIFace::ReceiveStr(AString);
}

// Each byte fills one 16-bit element. A closed port, a null Rec or a MaxLength of 0 returns a
// count of 0 with no time-out set.
void TRS232Device::ReceiveData(void* Rec, uint16_t& MaxLength)
{
    std::lock_guard<std::mutex> l(FPortLock);
    Error(0);
    uint16_t count = 0;
    if (ComHandle >= 0 && Rec && MaxLength > 0) {
        auto* out = static_cast<uint16_t*>(Rec);
        // A plain byte copy for the terminator test, since the caller's buffer holds 16-bit
        // elements.
        QByteArray seen;
        char ch = 0;
        for (;;) {
            if (FClosing || !ReadByte(ch, FTimeOut)) {
                // Without a terminator a pause after data ends the block.
                if (count == 0 || !EndOfSeq.isEmpty())
                    Error(ceTimeOut);
                break;
            }
            // The cast stops sign extension: byte E9 hex is stored as 00E9, not FFE9.
            out[count] = uint8_t(ch);
            seen.append(ch);
            ++count;
            if (!EndOfSeq.isEmpty() && seen.size() >= EndOfSeq.size() && seen.endsWith(EndOfSeq))
                break;
            // A full buffer ends the block without an error; later bytes stay in the driver for
            // the next call.
            if (count >= MaxLength)
                break;
        }
    }
    MaxLength = count;
}

bool TRS232Device::ClearBuff()
{
    if (ComHandle < 0)
        return false;
    // Discards input received but not yet read; output still being sent is untouched.
    return ::tcflush(ComHandle, TCIFLUSH) == 0;
}

bool TRS232Device::Present()
{
    int bits = 0;
    if (ComHandle < 0)
        return false;
    if (::ioctl(ComHandle, TIOCMGET, &bits) != 0)
        // A driver without modem lines (a pseudo-terminal, some USB
        // adapters): the device counts as present while it is open.
        return errno == ENOTTY || errno == EINVAL;
    // With modem lines, the far end counts as present while it holds CTS on.
    return (bits & TIOCM_CTS) != 0;
}

// On a time-out Ch keeps the value it had.
void TRS232Device::ReadCh(char& Ch)
{
    std::lock_guard<std::mutex> l(FPortLock);
    Error(0);
    if (ComHandle >= 0)
        Error(ReadByte(Ch, FTimeOut) ? 0 : ceTimeOut);
}

void TRS232Device::WriteCh(char Ch)
{
    std::lock_guard<std::mutex> l(FPortLock);
    Error(0);
    if (ComHandle >= 0)
        Error(WriteAll(&Ch, 1) ? 0 : ceTimeOut);
}

bool TRS232Device::GetGetCommState(termios& DCB)
{
    return ComHandle >= 0 && ::tcgetattr(ComHandle, &DCB) == 0;
}

void TRS232Device::LoadSettings(jx::platform::TCustomIniFile& IniFile, const QString& Section)
{
    // Despite its name it does not move a value to the nearest limit: DataBits=9 keeps the current
    // setting. A missing key also keeps it, as the current value is the default.
    auto clampByte = [](int v, int lo, int hi, uint8_t keep) { return v < lo || v > hi ? keep : uint8_t(v); };
    FComPort = TRs232Port(clampByte(IniFile.ReadInteger(Section, "ComPort", FComPort), 0, 19, FComPort));
    // Any positive rate is accepted here; one that BaudConstant does not list makes Open fail.
    const int baud = IniFile.ReadInteger(Section, "BaudRate", int(FBaudRate));
    if (baud > 0)
        FBaudRate = uint32_t(baud);
    FParity = TRs232Parity(clampByte(IniFile.ReadInteger(Section, "Parity", FParity), 0, 2, FParity));
    FStopBits = clampByte(IniFile.ReadInteger(Section, "StopBits", FStopBits), 0, 255, FStopBits);
    FDataBits = clampByte(IniFile.ReadInteger(Section, "DataBits", FDataBits), 5, 8, FDataBits);
    FProtocol = TRs232Protocol(clampByte(IniFile.ReadInteger(Section, "Protocol", FProtocol), 0, 2, FProtocol));
}

// The port is written as its enum value, so rsCOM3 is stored as 2, which is what LoadSettings
// expects. DeviceName is not saved.
void TRS232Device::StoreSettings(jx::platform::TCustomIniFile& IniFile, const QString& Section)
{
    IniFile.WriteInteger(Section, "ComPort", FComPort);
    IniFile.WriteInteger(Section, "BaudRate", int(FBaudRate));
    IniFile.WriteInteger(Section, "Parity", FParity);
    IniFile.WriteInteger(Section, "StopBits", FStopBits);
    IniFile.WriteInteger(Section, "DataBits", FDataBits);
    IniFile.WriteInteger(Section, "Protocol", FProtocol);
}

} // namespace jx::bus
