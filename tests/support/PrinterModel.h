#pragma once
// The strip printer on the peer side of a pseudo-terminal: decodes what the
// program sends (size selections, text lines, picture lines, paper feed,
// low-power mode) and answers with status bytes (17 XON, 19 XOFF, "P"/"p"
// paper end) when the test says so.
#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace jx::testsupport {

struct TPrinterEvent {
    enum TKind { peText, pePicture, peFeed, peLowPower };
    TKind Kind = peText;
    int Size = 0;       // text: the size code in force (ESC "P" n or ESC "H" n)
    QByteArray Data;    // text without CR; picture: the dot bytes
    int Count = 0;      // picture: the count byte as sent
};

class TPrinterModel {
public:
    // MasterFd stays owned by the caller and must outlive the model.
    explicit TPrinterModel(int MasterFd);
    ~TPrinterModel();

    void SendStatus(char Status);
    // Everything received so far.
    QByteArray Raw() const;
    QList<TPrinterEvent> Events() const;
    // Waits until at least N bytes / events have come or Ms passed.
    bool WaitRaw(qsizetype N, int Ms = 5000) const;
    bool WaitEvents(qsizetype N, int Ms = 5000) const;
    // Waits until everything written to the terminal so far has been read
    // and decoded (or Ms passed).
    bool WaitDrained(int Ms = 5000) const;
    // A byte sequence the decoder did not understand (empty when none).
    QByteArray Garbage() const;

private:
    void Run();
    void Decode(char Ch); // under FLock

    int FFd;
    std::atomic<bool> FStop{false};
    std::atomic<uint64_t> FRounds{0}; // passes of the read loop
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    QByteArray FRaw, FPendingEsc, FText, FGarbage;
    int FSize = 0;
    int FPictureLeft = -1;
    TPrinterEvent FPicture;
    QList<TPrinterEvent> FEvents;
    std::thread FThread;
};

// A 1-bit PCX picture, RLE encoded; Pixel(x, y) gives the pixel values.
QByteArray MakePcx(int Width, int Height, int BitsPerPixel, const std::function<int(int, int)>& Pixel, int Xmin = 0);

} // namespace jx::testsupport
