#pragma once
// Common face of every line-oriented transport (serial port, GPIB, TCP server
// and client): open, close, send and receive a line or raw data, with a
// time-out, a line terminator and the error code of the last operation.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <mutex>

namespace jx::bus {

enum TEndOfSequence : uint8_t { eosCR = 0, eosLF = 1, eosCRLF = 2, eosEOI = 3, eosEOILF = 4, eosEOT = 5, eosNone = 6 };
enum TComDevice : uint8_t { dvRS232 = 0, dvGPIB = 1, dvLAN = 2 };

// Error codes shared by the family.
enum : int16_t {
    ceOk = 0,
    ceTimeOut = 3,
    ceSerialPoll = 4,
    ceGpibSendArray = 6,
    ceInputOverflow = 7,
    ceComOpen = 8,
    ceNoBoard = 12,
    ceNoController = 13,
    ceLAN = 14,
    ceNoData = 20,
};

// Process-wide observer of every Error() call: address of the interface's
// ErrorCode field and the new code. Empty unless an application installs one.
using TCommErrorHook = void (*)(const std::atomic<int16_t>* AErrorCode, int16_t ANewCode);
extern TCommErrorHook CommErrorHook;

// Trace window: a text control (QPlainTextEdit, QTextEdit, QLineEdit).
// Held weakly; a dead window is skipped.
using TTraceWindow = QPointer<QObject>;

// The trace window of one direction: set by the service views in the main
// thread, read by whichever thread runs an exchange.
class TTraceSlot {
public:
    TTraceSlot() = default;
    TTraceSlot(const TTraceSlot&) = delete;
    TTraceSlot& operator=(const TTraceSlot&) = delete;
    TTraceSlot& operator=(const TTraceWindow& AWindow)
    {
        std::lock_guard<std::mutex> l(FWindowLock);
        FWindow = AWindow;
        return *this;
    }
    TTraceSlot& operator=(QObject* AWindow) { return *this = TTraceWindow(AWindow); }
    TTraceSlot& operator=(std::nullptr_t) { return *this = TTraceWindow(); }
    TTraceWindow Get() const
    {
        std::lock_guard<std::mutex> l(FWindowLock);
        return FWindow;
    }
    operator TTraceWindow() const { return Get(); }
    QObject* data() const { return Get().data(); }
    bool isNull() const { return Get().isNull(); }

private:
    mutable std::mutex FWindowLock;
    TTraceWindow FWindow;
};

class TCommIFace : public QObject {
    Q_OBJECT
public:
    // A received line without terminator ends once it holds this many bytes
    // (ErrorCode ceInputOverflow, the bytes so far kept).
    static constexpr int cMaxLine = 65536;

    explicit TCommIFace(QObject* AOwner = nullptr);
    ~TCommIFace() override;

    virtual void Error(int16_t AnErrorCode);
    virtual void Open();
    virtual void Close();
    virtual bool ClearBuff();
    virtual void ReadCh(char& Ch);
    virtual void WriteCh(char Ch);
    virtual void SendStr(const QByteArray& AString);
    virtual void ReceiveStr(QByteArray& AString);
    // Rec is an untyped buffer; MaxLength is its size in elements (bytes,
    // or 16-bit elements for the serial port's ReceiveData).
    virtual void SendData(void* Rec, uint16_t& MaxLength);
    virtual void ReceiveData(void* Rec, uint16_t& MaxLength);
    virtual bool Present();

    uint16_t GetTimeOut() const { return FTimeOut; }
    virtual void SetTimeOut(uint16_t Value) { FTimeOut = Value; }
    TEndOfSequence GetEOS() const { return FEOS; }
    virtual void SetEOS(TEndOfSequence Value) { FEOS = Value; }
    bool IsOpen() const { return FIsOpen; }
    // The bytes that end a line: CR, LF (also after EOI), CR LF or EOT; none
    // for the other kinds.
    static QByteArray TerminatorOf(TEndOfSequence AEOS);

    TTraceSlot Input;   // receive trace
    TTraceSlot Output;  // send trace

    // While one exists in a thread, that thread's exchanges stay out of the
    // trace windows (the status poll); the other threads' are traced as ever.
    class TTraceMute {
    public:
        TTraceMute();
        ~TTraceMute();
        TTraceMute(const TTraceMute&) = delete;
        TTraceMute& operator=(const TTraceMute&) = delete;
    };
    // Set by whichever thread runs an exchange (a printer's worker, the status
    // poll of the capture thread, the main thread): an atomic.
    std::atomic<int16_t> ErrorCode{0};

signals:
    // Sent once at the start of a transport's destructor, while the object
    // is still whole: a user running a thread on it stops that thread here
    // (QObject::destroyed comes only after the transport's own parts are gone).
    void Destroying();

protected:
    // Called first in the destructor of every transport.
    void BeginDestroy();

    // Appends Text + CR LF to a trace window when one is set.
    static void TraceLine(const TTraceWindow& AWindow, const QByteArray& AText);

public:
    // Line assembly of a receive. AddToLine appends a piece that came; the
    // line is complete when it ends with ATerminator (removed then) or,
    // without a terminator, with every piece; without its terminator it
    // overflows at cMaxLine bytes.
    enum TLineState { lsOpen, lsComplete, lsOverflow };
    static TLineState AddToLine(QByteArray& ALine, const char* AData, qsizetype ASize, const QByteArray& ATerminator);
    // The same for a stream that may bring more than one line in a piece: the
    // line ends at its first terminator and what follows goes to ARest (for
    // the next receive).
    static TLineState AddToLine(QByteArray& ALine, const char* AData, qsizetype ASize, const QByteArray& ATerminator,
                                QByteArray& ARest);
    // The error code of a receive that ended in AState: none for a complete
    // line, ceInputOverflow, else a time-out.
    static int16_t LineError(TLineState AState);

protected:
    uint16_t FTimeOut = 1000;
    TEndOfSequence FEOS = eosCRLF;
    std::atomic<bool> FIsOpen{false};

private:
    bool FDestroying = false;
};

// Waits Milliseconds (measured with the tick counter) while processing the
// application's pending events; the loop runs at least once.
void Delay(uint32_t Milliseconds);

} // namespace jx::bus
