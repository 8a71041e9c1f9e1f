/*
 * Plays a strip printer on a descriptor: a thread reads what arrives, keeps it raw and decodes it
 * byte by byte into events. FLock guards the raw bytes, the decoder state and the results, and the
 * waiting calls sleep on FChanged, signalled after each chunk. MakePcx stands apart and builds a
 * run-length coded picture in memory.
 */
#include "tests/support/PrinterModel.h"

#include <chrono>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace jx::testsupport {

TPrinterModel::TPrinterModel(int MasterFd) : FFd(MasterFd)
{
    // Started in the body, when the other members are initialised, because Run uses them at once.
    FThread = std::thread([this] { Run(); });
}

TPrinterModel::~TPrinterModel()
{
    FStop = true;
    FThread.join();
}

void TPrinterModel::SendStatus(char Status)
{
    [[maybe_unused]] ssize_t n = ::write(FFd, &Status, 1);
}

QByteArray TPrinterModel::Raw() const
{
    std::lock_guard<std::mutex> l(FLock);
    return FRaw;
}

QList<TPrinterEvent> TPrinterModel::Events() const
{
    std::lock_guard<std::mutex> l(FLock);
    return FEvents;
}

QByteArray TPrinterModel::Garbage() const
{
    std::lock_guard<std::mutex> l(FLock);
    return FGarbage;
}

// N counts from construction, not from this call, so bytes that came earlier satisfy the wait at
// once.
bool TPrinterModel::WaitRaw(qsizetype N, int Ms) const
{
    std::unique_lock<std::mutex> l(FLock);
    return FChanged.wait_for(l, std::chrono::milliseconds(Ms), [&] { return FRaw.size() >= N; });
}

bool TPrinterModel::WaitEvents(qsizetype N, int Ms) const
{
    std::unique_lock<std::mutex> l(FLock);
    return FChanged.wait_for(l, std::chrono::milliseconds(Ms), [&] { return FEvents.size() >= N; });
}

void TPrinterModel::Run()
{
    for (; !FStop; ++FRounds) {
        pollfd p{FFd, POLLIN, 0};
        // The timeout lets an idle loop notice FStop, so the destructor's join waits about 20 ms.
        // An idle pass still counts in FRounds, which WaitDrained relies on.
        if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        char Buf[512];
        const ssize_t n = ::read(FFd, Buf, sizeof Buf);
        if (n <= 0)
            continue;
        {
            std::lock_guard<std::mutex> l(FLock);
            for (ssize_t i = 0; i < n; ++i) {
                FRaw.append(Buf[i]);
                Decode(Buf[i]);
            }
        }
        FChanged.notify_all();
    }
}

bool TPrinterModel::WaitDrained(int Ms) const
{
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    for (;;) {
        int Unread = -1;
        if (::ioctl(FFd, FIONREAD, &Unread) == 0 && Unread == 0) {
            // A read that had already returned is decoded by the end of the
            // loop pass after next.
            const uint64_t R = FRounds.load() + 2;
            // With FRounds at 7 this waits for 9: the pass under way may still be decoding, the
            // one after it is whole. Idle passes last up to 20 ms each, so a short Ms can run out
            // here with nothing left unread.
            while (FRounds.load() < R && std::chrono::steady_clock::now() < End)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return FRounds.load() >= R;
        }
        if (std::chrono::steady_clock::now() >= End)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TPrinterModel::Decode(char Ch)
{
    // Comes before the escape check because dot bytes may be 27 or 13 and must not start a command
    // or end a line.
    if (FPictureLeft >= 0) {
        FPicture.Data.append(Ch);
        if (--FPictureLeft == 0) {
            FEvents.append(FPicture);
            FPictureLeft = -1;
        }
        return;
    }
    if (!FPendingEsc.isEmpty()) {
        FPendingEsc.append(Ch);
        // A reference, so E has to be used before Done empties the buffer.
        const QByteArray& E = FPendingEsc;
        const char Cmd = E.size() > 1 ? E[1] : 0;
        auto Done = [&] { FPendingEsc.clear(); };
        switch (Cmd) {
        case 'P':
        case 'H':
            if (E.size() == 3) {
                FSize = uint8_t(E[2]);
                Done();
            }
            return;
        case 'F':
            if (E.size() == 4) {
                if (E[2] == 0 && E[3] == 'x')
                    FEvents.append({TPrinterEvent::peFeed, FSize, {}, 0});
                else
                    FGarbage += E;
                Done();
            }
            return;
        case '[':
            if (E.size() == 4) {
                if (E[2] == 64 && E[3] == 24)
                    FEvents.append({TPrinterEvent::peLowPower, FSize, {}, 0});
                else
                    FGarbage += E;
                Done();
            }
            return;
        case 'g':
            if (E.size() == 3) {
                FPicture = {TPrinterEvent::pePicture, FSize, {}, uint8_t(E[2])};
                Done();
                // A count of 0 is reported now; entering picture mode with it would swallow the
                // next byte and lose the event.
                if (FPicture.Count == 0)
                    FEvents.append(FPicture);
                else
                    FPictureLeft = FPicture.Count;
            }
            return;
        default:
            FGarbage += E;
            Done();
            return;
        }
    }
    if (Ch == 27) {
        FPendingEsc.append(Ch);
    } else if (Ch == '\r') {
        // The line gets the size in force at its CR, even if the size changed midway.
        FEvents.append({TPrinterEvent::peText, FSize, FText, 0});
        FText.clear();
    } else {
        FText.append(Ch);
    }
}

QByteArray MakePcx(int Width, int Height, int BitsPerPixel, const std::function<int(int, int)>& Pixel, int Xmin)
{
    // Rounds up to whole 16-bit words: 17 pixels of 1 bit give 2 words, 4 bytes.
    const int Bpl = ((Width * BitsPerPixel + 15) / 16) * 2; // even, as the format asks
    QByteArray H(128, '\0');
    auto Put16 = [&](int At, int V) {
        H[At] = char(V & 0xFF);
        H[At + 1] = char((V >> 8) & 0xFF);
    };
    H[0] = 10;
    H[1] = 5;
    H[2] = 1;
    H[3] = char(BitsPerPixel);
    Put16(4, Xmin);
    Put16(6, 0);
    Put16(8, Xmin + Width - 1);
    Put16(10, Height - 1);
    Put16(12, 203);
    Put16(14, 203);
    H[65] = 1;
    Put16(66, Bpl);
    Put16(68, 1);
    QByteArray Out = H;
    for (int y = 0; y < Height; ++y) {
        QByteArray Line(Bpl, '\0');
        for (int x = 0; x < Width; ++x) {
            const int V = Pixel(x, y) & ((1 << BitsPerPixel) - 1);
            const int Bit = x * BitsPerPixel;
            // The leftmost pixel takes the highest bits: at 1 bit, x = 10 lands in byte 1, shifted
            // by 5. A pixel must not straddle two bytes.
            Line[Bit / 8] = char(uint8_t(Line[Bit / 8]) | (V << (8 - BitsPerPixel - Bit % 8)));
        }
        // Runs of equal bytes, at most 63 long; single bytes below 192 plain.
        for (int i = 0; i < Bpl;) {
            int n = 1;
            while (i + n < Bpl && n < 63 && Line[i + n] == Line[i])
                ++n;
            const uint8_t B = uint8_t(Line[i]);
            // A lone byte from 192 up would read as a run count, so it is sent as a run of one:
            // 255 becomes 193, 255.
            if (n > 1 || B >= 192) {
                Out.append(char(192 + n));
                Out.append(char(B));
            } else {
                Out.append(char(B));
            }
            i += n;
        }
    }
    return Out;
}

} // namespace jx::testsupport
