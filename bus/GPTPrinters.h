#pragma once
// Thermal strip printer on a serial port: text lines in single or double
// size, paper feed, low-power mode and 1-bit PCX pictures (the report logo).
//
// Everything the printer receives goes through one queue in call order and
// is written by the send thread under the printer's XON/XOFF flow control:
// XOFF and a paper-end report hold the queue until the next XON. Pictures
// are decoded and checked completely before their first line is queued, so a
// bad file prints nothing.
//
// Threads: Print*, PaperFeed, PrintGrafik, Open, Close and Active are called
// from the owner's (main) thread; the send thread only takes chunks from the
// queue (FSendLock) and reads status bytes. Flow-control state is atomic.
#include "bus/RS232Device.h"
#include "foundation/QVThread.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace jx::bus {

enum TPrintStatus { psOk = 0, psXOn = 1, psXOff = 2, psPaperEnd = 3 };
// Called from the thread that read the status byte (usually the send thread).
using TOnPrintNotify = std::function<void(TPrintStatus PrintStatus)>;

// Printer escape sequences and status bytes.
namespace prn {
constexpr char ESC = 27;
constexpr char XOn = 17;
constexpr char XOff = 19;
constexpr char PaperEnd = 'P';
constexpr int cMaxPictureLineBytes = 255; // the count of ESC "g" is one byte
constexpr int cPictureLinePauseMs = 50;
} // namespace prn

// The 128-byte ZSoft PCX header.
struct pcx_header {
    uint8_t Signatur = 0;
    uint8_t Version = 0;
    uint8_t Encoding = 0;
    uint8_t BitsPerPixel = 0;
    uint16_t Xmin = 0, Ymin = 0, Xmax = 0, Ymax = 0;
    uint16_t Hdpi = 0, Vdpi = 0;
    uint8_t ColorMap[48] = {};
    uint8_t Reserved = 0;
    uint8_t Nplanes = 0;
    uint16_t BytesPerLinePerPlane = 0;
    uint16_t PaletteInfo = 0;
    uint16_t HscreenSize = 0, VscreenSize = 0;
    uint8_t Dummy[54] = {};
};

// A PCX picture turned into printer lines ("ESC g n" + n bytes of dots).
// Text -> the printer's 8-bit code page (Windows-1252). A character the
// code page lacks never goes out as the bytes of another encoding: a Greek
// letter becomes its Latin letter (the printer's labels read "tan d" for
// tan delta, as in the Symbol font), any other character '?'.
QByteArray PrinterBytes(const QString& Text);

class TPCXImage {
public:
    enum TStatus { pcxOk = 0, pcxUnreadable = 2, pcxNotPCX = 3, pcxBadHeader = 4, pcxBadData = 5 };

    // Opens the file and reads the header.
    explicit TPCXImage(const QString& FileName);

    bool Invers = false; // print the pixels of value 1 instead of value 0
    QString PCXFile;
    pcx_header Header;

    TStatus Status() const { return FStatus; }
    // Why the picture cannot be printed ("" while it can).
    QString ErrorText() const { return FError; }
    // Decodes the whole picture into printer lines; False (and nothing in
    // Lines) when the header or the data are malformed.
    bool BuildLines(QList<QByteArray>& Lines);
    // Bytes of dots per printer line: every pixel from column 0 to Xmax.
    int LineBytes() const;

    // Parses a header; False with a reason for impossible geometry.
    static bool CheckHeader(const pcx_header& H, QString& Why);

private:
    bool Fail(TStatus S, const QString& Why);
    QByteArray FData; // the bytes after the header
    TStatus FStatus = pcxOk;
    QString FError;
};

// The send thread: writes queued chunks in small bursts, polls the status
// between bursts and pauses after chunks that ask for it.
class TPrintThread : public jx::foundation::TQVThread {
public:
    explicit TPrintThread(TRS232Device* AComDev);
    ~TPrintThread() override;

    // Appends bytes to the queue; PauseAfterMs is waited after the last one.
    void Send(const QByteArray& S, int PauseAfterMs = 0);
    // Status poll: reads one status byte (at most the port's time-out).
    bool Busy();
    // Bytes not yet written.
    qsizetype Pending() const;
    // Status polls started so far; lets a watcher see the loop go round.
    uint64_t Polls() const { return FPolls.load(); }
    // Ends the loop (also when suspended) and waits for it.
    void Stop();
    // Holds the queue while the port is closed or the printer absent: no
    // chunk is taken any more, and a burst already being written ends before
    // Hold(true) returns, so the caller may close the port then. Suspend only
    // parks the loop at its next round; a pass already running would still
    // take a chunk and write it into the closed port.
    void Hold(bool AHeld);

    std::atomic<bool> IsBusy{false};
    std::atomic<bool> IsPaperEnd{false};
    void SetStatusChanged(TOnPrintNotify Handler);
    TOnPrintNotify StatusChanged() const;

protected:
    void Execute() override;

private:
    struct TChunk {
        QByteArray Bytes;
        int PauseAfterMs = 0;
    };
    // Waits up to Ms or until Stop; AForWork: also until there is a chunk
    // to take (Send, or the end of a hold, wakes the loop).
    void WaitWake(int Ms, bool AForWork = false);

    TRS232Device* ComDev;
    mutable std::mutex FSendLock; // SendBuffer, FHeld, FWriting and FLastStatus
    std::condition_variable FWake;
    std::condition_variable FWritten; // FWriting became false
    std::deque<TChunk> SendBuffer;
    qsizetype FPending = 0;
    bool FStop = false;
    bool FHeld = true;     // created held, like the thread
    bool FWriting = false; // a burst taken from the queue is being written
    mutable std::mutex FHandlerLock;
    TOnPrintNotify FStatusChanged;
    TPrintStatus FLastStatus = psOk;
    std::atomic<uint64_t> FPolls{0};
};

class TGPTPrinter : public QObject {
    Q_OBJECT
public:
    explicit TGPTPrinter(QObject* AOwner = nullptr);
    ~TGPTPrinter() override;

    TRs232Port RS232Port() const { return FComPort; }
    void SetRS232Port(TRs232Port Value);
    TRS232Device* ComDev() const { return pComDev.get(); }

    void Open();
    void Close();
    // Present = the port is open and the printer answers (CTS on; a port
    // without modem lines counts while open). Lets the send thread run while
    // present and holds it between chunks otherwise.
    bool Active();
    bool CheckActive();
    bool Busy();
    bool IsPaperEnd() const;

    int Print(const QString& Text, uint8_t ASize);
    int PrintLn(const QString& Text, uint8_t ASize);
    void PrintSingleSize(const QString& Text);
    void PrintDoubleSize(const QString& Text);
    void PaperFeed();
    void PrintLowPowerMode();
    // Queues a pause: the following bytes go out Ms later.
    void Pause(int Ms);
    // Queues the picture's lines when the printer is active. False with
    // Why filled when the picture cannot be printed (then nothing is queued).
    bool PrintGrafik(const QString& FileName, bool Invers, QString* Why = nullptr);

    void SetOnStatusChanged(TOnPrintNotify Handler);
    TOnPrintNotify OnStatusChanged() const;
    TPrintThread* Thread() const { return PrintThread.get(); }

private:
    void Queue(const QByteArray& Bytes, int PauseAfterMs = 0);

    TRs232Port FComPort = rsCOM1;
    std::unique_ptr<TRS232Device> pComDev;
    jx::foundation::TQVThreadPtr<TPrintThread> PrintThread;
    bool FThreadHeld = true; // the thread is suspended by us (created suspended)
};

} // namespace jx::bus
