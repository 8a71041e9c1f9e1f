#pragma once
// The communication interfaces the script's port routines drive (serial and
// GPIB). The library creates them through a factory, so that the program
// binds its bus classes here and the port table stays independent of them.
#include <QByteArray>
#include <memory>

namespace jx::sequence {

class ISeqPort {
public:
    virtual ~ISeqPort() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Sends the text followed by the interface's terminator.
    virtual void SendStr(const QByteArray& Text) = 0;
    // One line without its terminator (what came until the time-out otherwise).
    virtual void ReceiveStr(QByteArray& Text) = 0;
};

enum class TSeqParity { None, Odd, Even };
enum class TSeqHandshake { None, RtsCts, XonXoff };
enum class TSeqTerminator { CR, LF, CRLF };

struct TSeqRS232Settings {
    int ComPort = 0;   // 0-based: 0 is COM1
    int BaudRate = 9600;
    int DataBits = 8;
    int StopBits = 1;
    TSeqParity Parity = TSeqParity::None;
    TSeqHandshake Protocol = TSeqHandshake::None;
    TSeqTerminator EOS = TSeqTerminator::LF;
    int TimeOut = 1000;   // ms
};

struct TSeqGpibSettings {
    int GPIBAddress = 3;
    bool EOILF = false;   // EOI with LF, else EOI alone
    int TimeOut = 1000;
};

class ISeqPortFactory {
public:
    virtual ~ISeqPortFactory() = default;
    virtual std::unique_ptr<ISeqPort> CreateRS232(const TSeqRS232Settings& S) = 0;
    virtual std::unique_ptr<ISeqPort> CreateGpib(const TSeqGpibSettings& S) = 0;
};

} // namespace jx::sequence
